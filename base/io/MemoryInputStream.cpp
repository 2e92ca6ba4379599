#include "base/io/MemoryInputStream.h"

#include "base/common/Exception.h"
#include "base/io/SeekTarget.h"

#include <algorithm>
#include <cstring>

namespace Velmix::Io {

void MemoryInputStream::set(const void* data, std::int64_t size) {
    m_data = static_cast<const unsigned char*>(data);
    m_size = std::max<std::int64_t>(size, 0);
    m_pos = 0;
    m_end = false;
}

void MemoryInputStream::checkSet() const {
    if (!m_data) {
        throw Exception(u"Using unitialized MemoryInputStream");
    }
}

std::int64_t MemoryInputStream::tellg() const {
    checkSet();
    return m_pos;
}

void MemoryInputStream::seekg(std::int64_t offset, SeekOrigin origin) {
    checkSet();
    std::int64_t target = 0;
    if (!seekTarget(offset, origin, m_size, [this] { return m_pos; }, target)) {
        VELMIX_STOP();
    }
    if (target < 0 || target > m_size) {
        throw Exception(u"MemoryInputStream: seeking outside memory boundaries.");
    }
    m_pos = target;
    m_end = false;
}

std::int64_t MemoryInputStream::readImpl(void* destination, std::int64_t n) {
    checkSet();
    const std::int64_t left = m_size - m_pos;
    if (n > left) {
        n = left;
        m_end = true;
    }
    std::memcpy(destination, m_data + m_pos, size_t(n));
    m_pos += n;
    return n;
}

bool MemoryInputStream::eofImpl() const {
    checkSet();
    return m_end;
}

} // namespace Velmix::Io

#include "standalone/PackFileInputStream.h"

#include "base/common/Exception.h"
#include "base/io/SeekTarget.h"
#include "standalone/PackKeystream.h"

#include <algorithm>

namespace Velmix {

PackFileInputStream::PackFileInputStream(const FilePath& packFile, std::int64_t baseOffset, std::int64_t length,
                                         std::uint64_t startState)
    : m_packFile(packFile),
      m_file(packFile, Io::FileInputStream::SHARE_READ),
      m_baseOffset(baseOffset),
      m_length(length),
      m_startState(startState),
      m_state(startState) {
    m_file.seekg(baseOffset, Io::SeekOrigin::BEGINNING);
}

std::int64_t PackFileInputStream::tellg() const {
    return m_position;
}

void PackFileInputStream::seekg(std::int64_t offset, Io::SeekOrigin origin) {
    std::int64_t target = 0;
    if (!Io::seekTarget(offset, origin, m_length, [this] { return m_position; }, target)) {
        VELMIX_STOP();
    }
    if (target < 0 || target > m_length) {
        throw Exception::fileAccess(m_packFile);
    }
    m_file.seekg(m_baseOffset + target, Io::SeekOrigin::BEGINNING);
    m_position = target;
    m_state = PackKeystream::advance(m_startState, target);
    m_end = false;
}

std::int64_t PackFileInputStream::readImpl(void* destination, std::int64_t n) {
    const std::int64_t count = std::min(n, m_length - m_position);
    if (count > 0) {
        if (m_file.read(destination, count) != count) {
            throw Exception::fileAccess(m_packFile);
        }
        m_state = PackKeystream::apply(m_state, static_cast<std::uint8_t*>(destination), count);
        m_position += count;
    }
    if (count < n) {
        m_end = true;
    }
    return std::max<std::int64_t>(count, 0);
}

bool PackFileInputStream::eofImpl() const {
    return m_end;
}

} // namespace Velmix

#include "core/components/frameBuffer/MyInputStream.h"

#include <Iex.h>

#include <cstring>

namespace Velmix {

MyInputStream::MyInputStream(const std::uint8_t* bytes, std::int64_t count)
    : Imf::IStream("{memory}"), m_bytes(bytes), m_size(count > 0 ? std::uint64_t(count) : 0) {}

void MyInputStream::require(int n) const {
    // A position past the end (after a seek) leaves nothing to read.
    if (n < 0 || m_position > m_size || m_size - m_position < std::uint64_t(n)) {
        throw Iex::InputExc("Unexpected end of file.");
    }
}

bool MyInputStream::read(char c[], int n) {
    require(n);
    std::memcpy(c, m_bytes + m_position, std::size_t(n));
    m_position += std::uint64_t(n);
    return m_position < m_size;
}

char* MyInputStream::readMemoryMapped(int n) {
    require(n);
    // The library only reads through the pointer.
    char* data = const_cast<char*>(reinterpret_cast<const char*>(m_bytes + m_position));
    m_position += std::uint64_t(n);
    return data;
}

} // namespace Velmix

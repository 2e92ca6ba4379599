#pragma once
// Buffered byte source for the pixel data of the image readers: one stream read per 64 KiB instead
// of one per byte. Reads ahead of what it hands out, so the stream's position afterwards is not
// defined; use it only for the rest of a file.

#include "base/common/Exception.h"
#include "base/io/BinaryInputStream.h"

#include <cstdint>
#include <cstring>

namespace Velmix::Detail {

class StreamByteReader {
public:
    explicit StreamByteReader(Io::BinaryInputStream& stream) : m_stream(stream) {}
    StreamByteReader(const StreamByteReader&) = delete;
    StreamByteReader& operator=(const StreamByteReader&) = delete;

    /// The next byte; throws "Could not load object from the stream." at the end of the data.
    std::uint8_t next() {
        if (m_position == m_count && !fill(1)) {
            throwEnd();
        }
        return m_buffer[m_position++];
    }

    /// The next n (<= 64) bytes without consuming them; throws like next() when fewer remain.
    const std::uint8_t* peek(int n) {
        if (m_count - m_position < n && !fill(n)) {
            throwEnd();
        }
        return m_buffer + m_position;
    }

    void skip(int n) { m_position += n; }

    /// Copies n bytes; when fewer remain throws Exception(message).
    void read(void* destination, int n, const char16_t* message) {
        if (m_count - m_position < n && !fill(n)) {
            throw Exception(message);
        }
        std::memcpy(destination, m_buffer + m_position, std::size_t(n));
        m_position += n;
    }

private:
    static constexpr int SIZE = 65536;

    [[noreturn]] static void throwEnd() { throw Exception(u"Could not load object from the stream."); }

    /// Moves the unread bytes to the front and reads until at least n are buffered or the data ends.
    bool fill(int n) {
        const int left = m_count - m_position;
        std::memmove(m_buffer, m_buffer + m_position, std::size_t(left));
        m_position = 0;
        m_count = left;
        while (m_count < n) {
            const std::int64_t got = m_stream.read(m_buffer + m_count, SIZE - m_count);
            if (got <= 0) {
                return false;
            }
            m_count += int(got);
        }
        return true;
    }

    Io::BinaryInputStream& m_stream;
    int m_position = 0;
    int m_count = 0;
    std::uint8_t m_buffer[SIZE];
};

} // namespace Velmix::Detail

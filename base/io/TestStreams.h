#pragma once
// Test helpers: in-memory streams without seeking, and the message of an expected exception.

#include "base/common/Exception.h"
#include "base/io/BinaryInputStream.h"
#include "base/io/BinaryOutputStream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Velmix::Io {

/// A non-seekable source over a copy of bytes; hands out at most maxChunk bytes per readImpl, so
/// readers see the short reads of pipes and sockets. The end is reported after a short read.
class ByteSource : public BinaryInputStream {
public:
    explicit ByteSource(std::string bytes, std::int64_t maxChunk = 1 << 30)
        : m_bytes(std::move(bytes)), m_maxChunk(maxChunk) {}

    std::int64_t position() const noexcept { return m_pos; }
    int implCalls() const noexcept { return m_calls; }

protected:
    std::int64_t readImpl(void* destination, std::int64_t n) override {
        ++m_calls;
        const std::int64_t left = std::int64_t(m_bytes.size()) - m_pos;
        const std::int64_t count = std::min({n, left, m_maxChunk});
        std::memcpy(destination, m_bytes.data() + m_pos, size_t(count));
        m_pos += count;
        m_end = m_end || n > left;
        return count;
    }
    bool eofImpl() const override { return m_end; }

private:
    std::string m_bytes;
    std::int64_t m_maxChunk;
    std::int64_t m_pos = 0;
    int m_calls = 0;
    bool m_end = false;
};

/// A sink that collects bytes in memory and counts flushes.
class ByteSink : public BinaryOutputStream {
public:
    const std::string& bytes() const noexcept { return m_bytes; }
    int flushes() const noexcept { return m_flushes; }
    void flush() override { ++m_flushes; }

protected:
    void writeImpl(const void* data, std::int64_t n) override {
        m_bytes.append(static_cast<const char*>(data), size_t(n));
    }

private:
    std::string m_bytes;
    int m_flushes = 0;
};

/// The UTF-8 message of the Exception f throws; "<no exception>" when it returns.
template <typename F> std::string thrownMessage(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.getMessage().toUtf8();
    }
    return "<no exception>";
}

} // namespace Velmix::Io

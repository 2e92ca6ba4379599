/*
 * Implements reading with give-back on top of a source that can only move forward. Bytes given
 * back wait in a heap buffer that read() drains before it asks readImpl() for the remainder, and
 * eof() stays false while they wait. Each read sets the limit for the putBack() calls after it,
 * and each of those lowers it.
 */
#include "base/io/BinaryInputStream.h"

#include "base/common/Exception.h"

#include <algorithm>
#include <cstring>

namespace Velmix::Io {

BinaryInputStream::~BinaryInputStream() {
    releasePutBack();
}

void BinaryInputStream::releasePutBack() noexcept {
    velmixFree(m_putBack);
    m_putBack = nullptr;
    m_putBackCapacity = 0;
    m_putBackCount = 0;
    m_putBackPos = 0;
}

std::int64_t BinaryInputStream::read(void* destination, std::int64_t n) {
    // Cleared first, so an empty read, or one whose readImpl() throws, leaves nothing that may be
    // given back.
    m_lastReadCount = 0;
    if (!destination || n <= 0) {
        return 0;
    }
    auto* out = static_cast<unsigned char*>(destination);
    std::int64_t done = 0;
    if (hasPutBackBytes()) {
        done = std::min(m_putBackCount - m_putBackPos, n);
        std::memcpy(out, m_putBack + m_putBackPos, size_t(done));
        m_putBackPos += done;
        if (m_putBackPos == m_putBackCount) {
            releasePutBack();
        }
    }
    if (done < n) {
        done += readImpl(out + done, n - done);
    }
    m_lastReadCount = done;
    return done;
}

bool BinaryInputStream::eof() const {
    return !hasPutBackBytes() && eofImpl();
}

void BinaryInputStream::putBack(const void* data, std::int64_t n) {
    if (!data || n <= 0) {
        return;
    }
    if (n > m_lastReadCount) {
        throw Exception(
            u"Io::BinaryInputStream::putBack() - putting back more than acquired during the last read.");
    }
    // Stepping back copies nothing: with 0123 buffered and 2 bytes read, giving back 2 moves the
    // position from 2 to 0.
    if (hasPutBackBytes() && m_putBackPos >= n) {
        // The last read came from the buffer, so the bytes are still in front of the position.
        m_putBackPos -= n;
    } else {
        // Given-back bytes go in front of whatever still waits (a tail given back in pieces).
        const std::int64_t waiting = m_putBackCount - m_putBackPos;
        const std::int64_t needed = n + waiting;
        // Waiting bytes force new storage even if the old would fit, since they move to offset n.
        // With cd waiting, giving back ab allocates 4 bytes and yields abcd; the old block is
        // freed only after that copy.
        if (needed > m_putBackCapacity || waiting > 0) {
            const std::int64_t capacity = std::max(2 * m_putBackCapacity, needed);
            auto* storage = static_cast<unsigned char*>(velmixMalloc(std::uint64_t(capacity)));
            if (waiting > 0) {
                std::memcpy(storage + n, m_putBack + m_putBackPos, size_t(waiting));
            }
            velmixFree(m_putBack);
            m_putBack = storage;
            m_putBackCapacity = capacity;
        }
        std::memcpy(m_putBack, data, size_t(n));
        m_putBackCount = needed;
        m_putBackPos = 0;
    }
    m_lastReadCount -= n;
}

} // namespace Velmix::Io

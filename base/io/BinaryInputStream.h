#pragma once
// The byte source every format reader is written against.
//
// read() hands out bytes given back through putBack() first, then asks readImpl() for the rest.
// The put-back storage exists only while given-back bytes wait; seekable streams seek back
// instead and never fill it. A stream belongs to one thread at a time and locks nothing.

#include "base/common/Memory.h"

#include <cstdint>

namespace Velmix::Io {

class BinaryInputStream : public Polymorphic {
public:
    BinaryInputStream() = default;
    BinaryInputStream(const BinaryInputStream&) = delete;
    BinaryInputStream& operator=(const BinaryInputStream&) = delete;
    ~BinaryInputStream() override;

    /// Reads up to n bytes into destination; fewer only at the end of the data. Returns 0 for a
    /// null destination or n <= 0. The count becomes the limit of the following putBack().
    std::int64_t read(void* destination, std::int64_t n);

    /// False while given-back bytes wait; otherwise whether the source reported its end, which
    /// happens only after a read asked for more than was left.
    bool eof() const;

    /// Makes the next reads return these n bytes first. They must be the tail of what the last
    /// read returned: giving back more than is left of that read throws Exception. Null data or
    /// n <= 0 does nothing.
    virtual void putBack(const void* data, std::int64_t n);

    /// True while given-back bytes wait to be read.
    bool hasPutBackBytes() const noexcept { return m_putBackPos < m_putBackCount; }

protected:
    /// Reads up to n (> 0) bytes from the source; fewer only at its end.
    virtual std::int64_t readImpl(void* destination, std::int64_t n) = 0;
    /// Whether the source reported its end.
    virtual bool eofImpl() const = 0;

private:
    void releasePutBack() noexcept;

    unsigned char* m_putBack = nullptr;
    std::int64_t m_putBackCapacity = 0;
    std::int64_t m_putBackCount = 0;
    std::int64_t m_putBackPos = 0;
    /// What the last read returned minus what was given back since: the putBack() limit.
    std::int64_t m_lastReadCount = 0;
};

} // namespace Velmix::Io

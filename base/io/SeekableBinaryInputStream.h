#pragma once
// An input stream with a position. Giving bytes back is a seek backwards, so the bytes are read
// again from the source whatever was passed, and no put-back storage is ever used.

#include "base/io/BinaryInputStream.h"
#include "base/io/StreamTypes.h"

namespace Velmix::Io {

class SeekableBinaryInputStream : public BinaryInputStream {
public:
    /// Seeks back by n bytes; null data or n <= 0 does nothing. No limit applies beyond the
    /// stream's own seek checks.
    void putBack(const void* data, std::int64_t n) override;

    /// The position of the next byte read.
    virtual std::int64_t tellg() const = 0;
    /// Moves the position to offset from origin; throws Exception for a target the stream
    /// cannot reach.
    virtual void seekg(std::int64_t offset, SeekOrigin origin) = 0;
};

} // namespace Velmix::Io

#pragma once
// An output stream with a position.

#include "base/io/BinaryOutputStream.h"
#include "base/io/StreamTypes.h"

namespace Velmix::Io {

class SeekableBinaryOutputStream : public BinaryOutputStream {
public:
    /// The position of the next byte written.
    virtual std::int64_t tellp() const = 0;
    /// Moves the position to offset from origin; throws Exception on failure.
    virtual void seekp(std::int64_t offset, SeekOrigin origin) = 0;
};

} // namespace Velmix::Io

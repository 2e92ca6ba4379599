#pragma once
// The byte sink every format writer is written against. A stream belongs to one thread at a time.

#include "base/common/Memory.h"

#include <cstdint>

namespace Velmix::Io {

class BinaryOutputStream : public Polymorphic {
public:
    BinaryOutputStream() = default;
    BinaryOutputStream(const BinaryOutputStream&) = delete;
    BinaryOutputStream& operator=(const BinaryOutputStream&) = delete;
    ~BinaryOutputStream() override = default;

    /// Pushes buffered bytes towards their destination; the base does nothing.
    virtual void flush() {}

    /// Writes n bytes; null data or n <= 0 does nothing. Failures throw Exception.
    void write(const void* data, std::int64_t n) {
        if (data && n > 0) {
            writeImpl(data, n);
        }
    }

protected:
    /// Writes n (> 0) bytes.
    virtual void writeImpl(const void* data, std::int64_t n) = 0;
};

/// Flushes the stream and returns it (a manipulator).
inline BinaryOutputStream& flush(BinaryOutputStream& stream) {
    stream.flush();
    return stream;
}

} // namespace Velmix::Io

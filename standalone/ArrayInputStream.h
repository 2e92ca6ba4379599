#pragma once
// A seekable input stream over a byte array that it owns (moved in at construction, freed with
// the stream). An empty array gives an empty stream: reads return 0 and set the end flag.

#include "base/common/Array.h"
#include "base/io/MemoryInputStream.h"

#include <cstdint>

namespace Velmix::Io {

class ArrayInputStream : public MemoryInputStream {
public:
    using ByteArray = Array<std::uint8_t, HeapAllocator, std::int64_t>;

    explicit ArrayInputStream(ByteArray&& bytes);

private:
    ByteArray m_bytes;
};

} // namespace Velmix::Io

#pragma once
// One processor cache as the processor describes it (CPUID leaf 4, or 0x8000001D on processors that
// report caches there).

#include <cstdint>

namespace Velmix {

struct ProcessorCacheDescriptor {
    /// 1 data, 2 instruction, 3 unified.
    std::int32_t type = 0;
    std::int32_t level = 0;
    /// Associativity; 0 for a fully associative cache.
    std::int32_t ways = 0;
    bool writeBackInvalidate = false;
    /// Bytes per line.
    std::int32_t lineSize = 0;
    /// Sets times ways.
    std::int32_t lineCount = 0;

    bool operator==(const ProcessorCacheDescriptor&) const = default;
};

} // namespace Velmix

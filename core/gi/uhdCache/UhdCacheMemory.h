#pragma once
// Storage of the UHD cache's records and trees: large blocks on huge pages where the system grants
// them. A lookup reads a few lines at random out of megabytes of records, leaves and nodes; on
// small pages nearly every one of those reads would also miss the translation buffer.

#include "base/common/Memory.h"

#include <cstddef>
#include <cstdint>

namespace Velmix {

/// Container allocator of the UHD cache's large arrays.
template <typename T>
struct UhdCacheAllocator {
    using value_type = T;

    UhdCacheAllocator() = default;
    template <typename U>
    UhdCacheAllocator(const UhdCacheAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return LargeAllocator::allocate<T>(std::uint64_t(count)); }
    void deallocate(T* ptr, std::size_t) noexcept { LargeAllocator::deallocate(ptr); }

    template <typename U>
    bool operator==(const UhdCacheAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace Velmix

#include "base/common/Memory.h"

#include "base/common/BadAllocation.h"

#include <cstdlib>

#include <sys/mman.h>

namespace Velmix {

void* velmixMalloc(std::uint64_t size) {
    // malloc(0) may return null; a zero-byte request still yields a unique block.
    void* ptr = std::malloc(size == 0 ? 1 : size);
    if (!ptr) {
        throw BadAllocation(size);
    }
    return ptr;
}

void* velmixMallocAligned(std::uint64_t size, std::uint64_t alignment) {
    if (alignment < sizeof(void*)) {
        alignment = sizeof(void*);
    }
    if (size > UINT64_MAX - alignment) {
        throw BadAllocation(size);
    }
    // aligned_alloc wants a size that is a multiple of the alignment; free() releases the block.
    const std::uint64_t rounded = (size == 0 ? alignment : (size + alignment - 1) / alignment * alignment);
    void* ptr = std::aligned_alloc(alignment, rounded);
    if (!ptr) {
        throw BadAllocation(rounded);
    }
    return ptr;
}

void* velmixMallocLarge(std::uint64_t size, std::uint64_t alignment) {
    constexpr std::uint64_t HUGE_PAGE = std::uint64_t(2) << 20;
    if (size < 2 * HUGE_PAGE) {
        return velmixMallocAligned(size, alignment);
    }
    if (size > UINT64_MAX - HUGE_PAGE) {
        throw BadAllocation(size);
    }
    const std::uint64_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* ptr = velmixMallocAligned(rounded, alignment > HUGE_PAGE ? alignment : HUGE_PAGE);
    // Advice only: without transparent huge pages the block stays on small pages.
    madvise(ptr, rounded, MADV_HUGEPAGE);
    return ptr;
}

void velmixFree(void* ptr) noexcept {
    std::free(ptr);
}

} // namespace Velmix

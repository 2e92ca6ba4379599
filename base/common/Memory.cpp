#include "base/common/Memory.h"

#include "base/common/BadAllocation.h"

#include <cstdlib>

namespace Velmix {

void* velmixMalloc(std::uint64_t size) {
    // malloc(0) may return null; a zero-byte request still yields a unique block.
    void* ptr = std::malloc(size == 0 ? 1 : size);
    if (!ptr) {
        throw BadAllocation();
    }
    return ptr;
}

void* velmixMallocAligned(std::uint64_t size, std::uint64_t alignment) {
    if (alignment < sizeof(void*)) {
        alignment = sizeof(void*);
    }
    if (size > UINT64_MAX - alignment) {
        throw BadAllocation();
    }
    // aligned_alloc wants a size that is a multiple of the alignment; free() releases the block.
    const std::uint64_t rounded = (size == 0 ? alignment : (size + alignment - 1) / alignment * alignment);
    void* ptr = std::aligned_alloc(alignment, rounded);
    if (!ptr) {
        throw BadAllocation();
    }
    return ptr;
}

void velmixFree(void* ptr) noexcept {
    std::free(ptr);
}

} // namespace Velmix

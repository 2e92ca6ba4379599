#include "base/common/Memory.h"

#include <cstdlib>

namespace Velmix {

void* velmixMalloc(std::uint64_t size) {
    // malloc(0) may return null; a zero-byte request still yields a unique block.
    void* ptr = std::malloc(size == 0 ? 1 : size);
    if (!ptr) {
        throw std::bad_alloc();
    }
    return ptr;
}

void velmixFree(void* ptr) noexcept {
    std::free(ptr);
}

} // namespace Velmix

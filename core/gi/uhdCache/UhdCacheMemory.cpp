#include "core/gi/uhdCache/UhdCacheMemory.h"

#include <sys/mman.h>

namespace Velmix {

void* Detail::allocateUhdBlock(std::uint64_t size, std::uint64_t alignment) {
    constexpr std::uint64_t HUGE_PAGE = std::uint64_t(2) << 20;
    if (size < 2 * HUGE_PAGE) {
        return velmixMallocAligned(size, alignment);
    }
    const std::uint64_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* ptr = velmixMallocAligned(rounded, HUGE_PAGE);
    // Advice only: without transparent huge pages the block stays on small pages.
    madvise(ptr, rounded, MADV_HUGEPAGE);
    return ptr;
}

} // namespace Velmix

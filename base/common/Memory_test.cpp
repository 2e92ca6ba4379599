#include "base/common/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace Velmix {

TEST(MemoryTest, BlocksAreSixteenByteAligned) {
    for (std::uint64_t size : {1u, 3u, 16u, 17u, 1000u, 4096u}) {
        void* p = velmixMalloc(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << "size " << size;
        velmixFree(p);
    }
}

TEST(MemoryTest, FailureThrowsBadAlloc) {
    EXPECT_THROW(velmixMalloc(std::numeric_limits<std::uint64_t>::max() / 2), std::bad_alloc);
    velmixFree(nullptr);
}

} // namespace Velmix

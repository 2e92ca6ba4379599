#include "base/common/Memory.h"

#include "base/common/Array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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

// Every way an allocation of the library fails reports the same text.
TEST(MemoryTest, FailedAllocationsSayBadAllocation) {
    const auto messageOf = [](const auto& allocate) -> std::string {
        try {
            allocate();
        } catch (const std::bad_alloc& e) {
            return e.what();
        }
        return "(no exception)";
    };
    constexpr std::uint64_t TOO_MUCH = std::numeric_limits<std::uint64_t>::max() / 2;
    EXPECT_EQ(messageOf([&] { velmixMalloc(TOO_MUCH); }), "bad allocation");
    EXPECT_EQ(messageOf([&] { velmixMallocAligned(TOO_MUCH, 64); }), "bad allocation");
    EXPECT_EQ(messageOf([] { velmixMallocAligned(std::numeric_limits<std::uint64_t>::max() - 8, 64); }),
              "bad allocation");
    EXPECT_EQ(messageOf([] { Array<int, HeapAllocator, std::int64_t> a(std::int64_t(1) << 60); }), "bad allocation");
    EXPECT_EQ(messageOf([] { Array<int, HeapAllocator, std::int64_t> a(std::int64_t(1) << 62); }), "bad allocation");
}

} // namespace Velmix

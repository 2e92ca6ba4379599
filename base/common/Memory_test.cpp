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

// Large blocks start on a huge page and hold the whole request; small ones keep the alignment asked for.
TEST(MemoryTest, LargeBlocksStartOnAHugePage) {
    constexpr std::uint64_t HUGE_PAGE = std::uint64_t(2) << 20;
    struct Case {
        std::uint64_t size;
        std::uint64_t alignment;
        std::uint64_t startsOn;
    };
    const Case cases[] = {
        {1000, 128, 128},
        {2 * HUGE_PAGE - 1, 64, 64},
        {2 * HUGE_PAGE, 16, HUGE_PAGE},
        {5 * HUGE_PAGE + 3, 128, HUGE_PAGE},
    };
    for (const Case& c : cases) {
        auto* block = static_cast<unsigned char*>(velmixMallocLarge(c.size, c.alignment));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % c.startsOn, 0u) << c.size;
        block[0] = 1;
        block[c.size - 1] = 2;
        EXPECT_EQ(block[0] + block[c.size - 1], 3);
        velmixFree(block);
    }
}

// Every way an allocation of the library fails reports the same text, with the size of the
// request where it has one.
TEST(MemoryTest, FailedAllocationsSayBadAllocationAndTheSize) {
    const auto messageOf = [](const auto& allocate) -> std::string {
        try {
            allocate();
        } catch (const std::bad_alloc& e) {
            return e.what();
        }
        return "(no exception)";
    };
    constexpr std::uint64_t TOO_MUCH = std::numeric_limits<std::uint64_t>::max() / 2;
    EXPECT_EQ(messageOf([&] { velmixMalloc(TOO_MUCH); }), "bad allocation of 9223372036854775807 bytes");
    EXPECT_EQ(messageOf([&] { velmixMallocAligned(TOO_MUCH, 64); }), "bad allocation of 9223372036854775808 bytes");
    EXPECT_EQ(messageOf([] { velmixMallocAligned(std::numeric_limits<std::uint64_t>::max() - 8, 64); }),
              "bad allocation of 18446744073709551607 bytes");
    EXPECT_EQ(messageOf([&] { velmixMallocLarge(TOO_MUCH, 128); }), "bad allocation of 9223372036854775808 bytes");
    EXPECT_EQ(messageOf([] { velmixMallocLarge(std::numeric_limits<std::uint64_t>::max() - 8, 16); }),
              "bad allocation of 18446744073709551607 bytes");
    EXPECT_EQ(messageOf([] { Array<int, HeapAllocator, std::int64_t> a(std::int64_t(1) << 60); }),
              "bad allocation of 4611686018427387904 bytes");
    // A size that does not even fit in 64 bits has none to name.
    EXPECT_EQ(messageOf([] { Array<int, HeapAllocator, std::int64_t> a(std::int64_t(1) << 62); }), "bad allocation");
}

} // namespace Velmix

/*
 * Checks the column-major layout through element addresses, the clamping of sizes that are not
 * positive, when resize keeps its storage, and that copies own their elements.
 */
#include "base/geometry/Bitmap.h"
#include "base/geometry/Rgb.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Velmix {
namespace {

TEST(Bitmap, ElementsAreStoredColumnAfterColumn) {
    // Index (2, 1) is 5 in row order as well (1 * 3 + 2), so the other addresses are what tell the
    // layouts apart: (0, 1) would be 3 and (1, 0) would be 1.
    Bitmap<float> b(3, 2);
    EXPECT_EQ(b.getElementsCount(), 6);
    EXPECT_EQ(&b(2, 1), b.data() + 5);
    EXPECT_EQ(&b(0, 1), b.data() + 1);
    EXPECT_EQ(&b(1, 0), b.data() + 2);
    EXPECT_EQ(&b[Pixel(2, 0)], b.data() + 4);
    EXPECT_EQ(b.getSize(), Pixel(3, 2));
}

TEST(Bitmap, EmptyWhenTheAreaIsNotPositive) {
    // In (-2, -3) the raw product is +6, so each side must be clamped before multiplying.
    for (const Pixel size : {Pixel(0, 5), Pixel(5, 0), Pixel(-1, 4), Pixel(-2, -3)}) {
        Bitmap<float> b(size.x, size.y);
        EXPECT_TRUE(b.isEmpty()) << size.x << " x " << size.y;
        EXPECT_EQ(b.data(), nullptr);
        // Width times height stays the element count.
        EXPECT_EQ(std::int64_t(b.getWidth()) * b.getHeight(), 0);
    }
}

TEST(Bitmap, ResizingToTheSameCountKeepsStorageAndContents) {
    Bitmap<Rgb> b(4, 1);
    for (int x = 0; x < 4; ++x) {
        b(x, 0) = Rgb(float(x), 0.f, 0.f);
    }
    const Rgb* storage = b.data();
    // Four-lane elements are read with aligned loads.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(storage) % 16, 0u);
    // The count stays 4, so nothing moves: (1, 1) is now element 1 * 2 + 1 = 3, written earlier as
    // (3, 0).
    b.resize(2, 2);
    EXPECT_EQ(b.data(), storage);
    EXPECT_EQ(b.getWidth(), 2);
    EXPECT_EQ(b.getHeight(), 2);
    // Same storage seen as 2 columns of 2.
    EXPECT_EQ(b(1, 1).r(), 3.f);

    // Nine elements differ from four, which forces a reallocation; old reds 1 to 3 would show up
    // in the first column and at (1, 0).
    b.resize(3, 3);
    EXPECT_EQ(b.getElementsCount(), 9);
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(b(x, y).r(), 0.f) << "old contents kept at " << x << ", " << y;
        }
    }
    b.resize(0, 0);
    EXPECT_TRUE(b.isEmpty());
}

TEST(Bitmap, CopiesAreIndependent) {
    Bitmap<float> a(2, 2);
    a.fill(1.f);
    Bitmap<float> copy(a);
    a(1, 1) = 5.f;
    EXPECT_EQ(copy(1, 1), 1.f);
    EXPECT_EQ(copy.getWidth(), 2);
}

// Two 32-bit sizes take 8 bytes, leaving 16 for the array member.
static_assert(sizeof(Bitmap<float>) == 24);

} // namespace
} // namespace Velmix

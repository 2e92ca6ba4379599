/*
 * Exercises the owning array, the inline array and the view, mainly by watching storage pointers
 * and element counts when a resize or copy succeeds or throws. An element type with a static live
 * count and a static failure countdown makes construction and destruction observable. The fixture
 * resets both before a test and expects the live count to be zero afterwards, so arrays of that
 * type must be local to the test body.
 */
#include "base/common/Array.h"
#include "base/common/String.h"

#include <gtest/gtest.h>

#include <new>

namespace Velmix {

namespace {

// Counts live instances and can be told to throw on the n-th construction.
struct Tracked {
    static inline int live = 0;
    // Number of constructions that still succeed; at 0 each further one throws, and a negative
    // value turns failure off. With 2, two pass and the third throws. It stays at 0 after a throw,
    // so tests set it back to -1.
    static inline int constructionsUntilThrow = -1;
    int value = 0;

    static void maybeThrow() {
        if (constructionsUntilThrow == 0) {
            throw std::bad_alloc();
        }
        if (constructionsUntilThrow > 0) {
            --constructionsUntilThrow;
        }
    }
    Tracked() {
        // Throws before the count goes up: no destructor runs for an object whose constructor
        // threw, so counting first would leave live one too high.
        maybeThrow();
        ++live;
    }
    explicit Tracked(int v) : value(v) {
        maybeThrow();
        ++live;
    }
    // Declaring a copy constructor suppresses the implicit move, so reallocate copies these
    // elements and the originals stay intact if it fails.
    Tracked(const Tracked& other) : value(other.value) {
        maybeThrow();
        ++live;
    }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};

class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tracked::live = 0;
        Tracked::constructionsUntilThrow = -1;
    }
    void TearDown() override {
        Tracked::constructionsUntilThrow = -1;
        EXPECT_EQ(Tracked::live, 0) << "leaked or double-destroyed elements";
    }
};

} // namespace

TEST_F(ArrayTest, ReallocateKeepsPrefixAndConstructsTheRest) {
    Array<String> a(2);
    a[0] = u"x";
    a[1] = u"y";
    a.reallocate(4, true);
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[0], String(u"x"));
    EXPECT_EQ(a[1], String(u"y"));
    EXPECT_TRUE(a[2].isEmpty());

    a.reallocate(1, true);
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0], String(u"x"));

    a.reallocate(3, false);
    EXPECT_TRUE(a[0].isEmpty());
}

TEST_F(ArrayTest, ReallocateToSameSizeKeepsStorageAndToZeroFreesIt) {
    Array<int> a(3);
    int* before = a.data();
    a.reallocate(3, true);
    EXPECT_EQ(a.data(), before);
    a.reallocate(0, true);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0);
}

TEST_F(ArrayTest, FailedReallocateLeavesArrayUnchangedAndLeaksNothing) {
    {
        Array<Tracked> a(3);
        for (int i = 0; i < 3; ++i) {
            a[i].value = i + 10;
        }
        Tracked* before = a.data();
        // Keeping copies 3 elements, then default-constructs the rest: fail on the 5th construction.
        Tracked::constructionsUntilThrow = 4;
        // Three copies and one default construction take the countdown from 4 to 0 and the fifth
        // throws. Those four are destroyed and the new block is freed before the array's own
        // fields change.
        EXPECT_THROW(a.reallocate(8, true), std::bad_alloc);
        Tracked::constructionsUntilThrow = -1;
        EXPECT_EQ(a.data(), before);
        ASSERT_EQ(a.size(), 3);
        EXPECT_EQ(a[2].value, 12);
        EXPECT_EQ(Tracked::live, 3);
    }
    {
        // More memory than the address space holds: the allocator reports failure.
        Array<int, HeapAllocator, std::int64_t> a(4);
        EXPECT_THROW(a.reallocate(std::int64_t(1) << 60, true), std::bad_alloc);
        EXPECT_EQ(a.size(), 4);
    }
}

TEST_F(ArrayTest, CopyAssignmentReplacesStorageOnlyWhenSizesDiffer) {
    Array<Tracked> a(2);
    Array<Tracked> b(2);
    b[0].value = 1;
    b[1].value = 2;
    Tracked* storage = a.data();
    a = b;
    EXPECT_EQ(a.data(), storage);
    EXPECT_EQ(a[1].value, 2);

    Array<Tracked> c(5);
    a = c;
    EXPECT_EQ(a.size(), 5);
    a = a;
    EXPECT_EQ(a.size(), 5);

    Array<Tracked> moved(std::move(a));
    EXPECT_EQ(moved.size(), 5);
    EXPECT_EQ(a.data(), nullptr);
}

TEST_F(ArrayTest, FailedCopyLeavesTargetUnchanged) {
    Array<Tracked> a(1);
    a[0].value = 7;
    Array<Tracked> b(3);
    Tracked::constructionsUntilThrow = 2;
    // Sizes 1 and 3 differ, so a temporary is built first; its third element throws before the
    // swap.
    EXPECT_THROW(a = b, std::bad_alloc);
    Tracked::constructionsUntilThrow = -1;
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].value, 7);
}

TEST(StaticArrayTest, AggregateInitialisation) {
    StaticArray<String, 3> names = {u"base", u"reflect", u"refract"};
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(names[2], String(u"refract"));
    int count = 0;
    for (const String& name : names) {
        count += name.length();
    }
    EXPECT_EQ(count, 4 + 7 + 7);
}

TEST(ArrayViewTest, ViewsContainersWithoutCopying) {
    Array<int> a = {1, 2, 3};
    ArrayView<int> view(a);
    view[1] = 20;
    EXPECT_EQ(a[1], 20);
    EXPECT_EQ(view.size(), 3);

    const unsigned char bytes[] = {4, 5};
    ArrayView<const unsigned char> byteView(bytes);
    EXPECT_EQ(byteView.size(), 2);
    EXPECT_EQ(byteView[1], 5);

    // A const array yields const int*, which converts only to a view of const elements.
    ArrayView<const int> constView(static_cast<const Array<int>&>(a));
    EXPECT_EQ(constView.data(), a.data());
}

} // namespace Velmix

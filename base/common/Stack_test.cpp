/*
 * Checks Stack's growth, element lifetime, editing operations and copying. Stack<int> shows order
 * and capacity, while String and SharedPtr elements reveal wrong copies or references kept in
 * unused slots. Several steps rely on the stack being exactly full or not full, so changing the
 * number of pushes changes which branch of push runs.
 */
#include "base/common/Stack.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"

#include <gtest/gtest.h>

#include <new>

namespace Velmix {

TEST(StackTest, CapacityDoublesWhenPushingOneAtATime) {
    Stack<int> stack;
    // Growth takes max(2 * capacity, needed): 0 gives 1, then 2, then 4; the fourth push still
    // fits, and the fifth gives 8.
    const int expected[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        stack.push(i);
        EXPECT_EQ(stack.capacity(), expected[i]) << "after push " << i + 1;
    }
    EXPECT_EQ(stack.size(), 5);
    EXPECT_EQ(stack.top(), 4);
}

TEST(StackTest, PushingOwnElementWhenFullCopiesBeforeReallocating) {
    Stack<String> stack;
    stack.push(String(u"first element, long enough to live on the heap"));
    // Size and capacity are both 1, so the next push must reallocate while its argument refers to
    // the old storage.
    ASSERT_EQ(stack.size(), stack.capacity());
    stack.push(stack[0]);
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack[1], stack[0]);

    stack.push(u"third");
    ASSERT_EQ(stack.size(), 3);
    ASSERT_EQ(stack.capacity(), 4);
    stack.push(stack[2]); // not full: plain copy
    stack.push(stack[1]); // full again
    EXPECT_EQ(stack[3], String(u"third"));
    EXPECT_EQ(stack[4], stack[0]);
}

TEST(StackTest, PopReleasesTheElement) {
    auto shared = makeShared<int>(5);
    Stack<SharedPtr<int>> stack;
    stack.push(shared);
    EXPECT_EQ(shared.useCount(), 2);
    SharedPtr<int> popped = stack.pop();
    EXPECT_EQ(*popped, 5);
    popped.reset();
    // The storage is kept after pop, so a slot that was not emptied would still hold a second
    // reference.
    EXPECT_EQ(shared.useCount(), 1);
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(stack.capacity(), 1);
}

TEST(StackTest, InsertRemoveAndFind) {
    Stack<int> stack = {1, 2, 4};
    stack.insert(2, 3);
    stack.insert(0, 0);
    // An index equal to size() appends: the stack holds 0 to 4 here and 5 goes to the end.
    stack.insert(5, 5);
    ASSERT_EQ(stack.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(stack[i], i);
    }
    stack.removeAt(0);
    EXPECT_EQ(stack[0], 1);
    EXPECT_EQ(stack.size(), 5);
    EXPECT_EQ(stack.find(4), 3);
    EXPECT_EQ(stack.find(42), -1);
    // The last element, 5, replaces the 1 at index 0, which leaves 5, 2, 3, 4.
    stack.removeAtUnordered(0);
    EXPECT_EQ(stack[0], 5);
    EXPECT_FALSE(stack.contains(1));
}

TEST(StackTest, FailedGrowthLeavesStackUnchanged) {
    struct Big {
        char bytes[1 << 16];
        bool operator==(const Big&) const = default;
    };
    Stack<Big> stack;
    stack.push(Big{{1}});
    // About 2^47 bytes: more than the address space holds.
    EXPECT_THROW(stack.reserve(2147483647), std::bad_alloc);
    EXPECT_EQ(stack.size(), 1);
    EXPECT_EQ(stack.capacity(), 1);
    EXPECT_EQ(stack[0].bytes[0], 1);
}

TEST(StackTest, CopyAndMove) {
    Stack<String> a = {u"a", u"b"};
    Stack<String> b(a);
    EXPECT_EQ(a, b);
    b.push(u"c");
    Stack<String> c(std::move(b));
    EXPECT_EQ(c.size(), 3);
    // The move sets the source's count to 0, so b can be asked for its size afterwards.
    EXPECT_EQ(b.size(), 0);
    a = c;
    EXPECT_EQ(a[2], String(u"c"));
    c.clear();
    EXPECT_TRUE(c.isEmpty());
}

} // namespace Velmix

#include "base/common/AutoPtr.h"

#include <gtest/gtest.h>

namespace Velmix {

namespace {

struct CountingDeleter {
    int* calls;
    void operator()(int* object) const {
        ++*calls;
        delete object;
    }
};

struct Base : Polymorphic {
    static inline int destroyed = 0;
    ~Base() override { ++destroyed; }
};
struct Derived : Base {};

} // namespace

TEST(AutoPtrTest, DeleterRunsOnceAndNeverOnEmpty) {
    int calls = 0;
    { AutoPtr<int, CountingDeleter> empty(nullptr, CountingDeleter{&calls}); }
    EXPECT_EQ(calls, 0);
    {
        AutoPtr<int, CountingDeleter> owner(new int(3), CountingDeleter{&calls});
        AutoPtr<int, CountingDeleter> moved(std::move(owner));
        EXPECT_EQ(owner.get(), nullptr);
        EXPECT_EQ(*moved, 3);
        moved.reset(new int(4));
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(calls, 2);
}

TEST(AutoPtrTest, DeletesThroughVirtualDestructor) {
    Base::destroyed = 0;
    {
        AutoPtr<Base> base = makeAuto<Derived>();
        AutoPtr<Base> other;
        other = std::move(base);
        EXPECT_FALSE(base);
        Base* raw = other.release();
        EXPECT_EQ(Base::destroyed, 0);
        other.reset(raw);
    }
    EXPECT_EQ(Base::destroyed, 1);
}

} // namespace Velmix

/*
 * Checks how SharedPtr and WeakPtr count references, cast, lock and destroy, using small classes
 * derived from Polymorphic. Counted keeps a static tally of living objects, so a test sees the
 * destruction itself and not just a use count. The tests share that tally, so those that read it
 * set it to 0 first. The last test drives worker threads and the main thread through one barrier
 * in lockstep, and both sides must make the same three waits per round or the test hangs.
 */
#include "base/common/SharedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Velmix {

namespace {

// The implicit copy constructor does not raise live although the destructor lowers it, so tests
// copy pointers to a Counted and not the object.
struct Counted : Polymorphic {
    // Atomic because in the threaded test a worker may run the destructor.
    static inline std::atomic<int> live{0};
    int value;
    explicit Counted(int v = 0) : value(v) { ++live; }
    ~Counted() override { --live; }
};

struct Derived : Counted {
    Derived() : Counted(7) {}
};

// Shares just Polymorphic with Counted, which makes it a cast target that has to fail.
struct Other : Polymorphic {};

struct Throwing : Polymorphic {
    Throwing() { throw std::runtime_error("constructor failed"); }
};

struct Self : Polymorphic, EnableSharedFromThis<Self> {
    int value = 3;
};

// A second base first, so that the Counted part is not at the start of the object.
struct Padding {
    virtual ~Padding() = default;
    double pad[3] = {};
};
struct MultiDerived : Padding, Counted {};

} // namespace

TEST(SharedPtrTest, LastReleaseDestroysObjectAndWeakKeepsBlock) {
    Counted::live = 0;
    // Declared outside the block so that it outlives both strong pointers.
    WeakPtr<Counted> weak;
    {
        SharedPtr<Counted> a = makeShared<Counted>(5);
        SharedPtr<Counted> b = a;
        weak = a;
        EXPECT_EQ(a.useCount(), 2);
        // The temporary from lock() is a third owner until the end of this statement, so the count
        // of 2 has to be read before or after it.
        EXPECT_EQ(weak.lock()->value, 5);
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_EQ(Counted::live, 0);
    EXPECT_TRUE(weak.isExpired());
    EXPECT_FALSE(weak.lock());
    weak.reset(); // frees the block (the sanitizer build checks nothing leaks)
}

TEST(SharedPtrTest, SelfAssignmentKeepsCounts) {
    SharedPtr<Counted> a = makeShared<Counted>(1);
    SharedPtr<Counted>& alias = a;
    // Releasing the old target before taking the new one would drop the only reference and destroy
    // the object here.
    a = alias;
    EXPECT_EQ(a.useCount(), 1);
    // Clearing the source after taking its pointer would leave a empty, hence the ASSERT before
    // the dereference.
    a = std::move(alias);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(a.useCount(), 1);
}

TEST(SharedPtrTest, ThrowingConstructorFreesBlock) {
    // The assertion sees just the exception; a block left behind would show up only in a leak
    // check.
    EXPECT_THROW(makeShared<Throwing>(), std::runtime_error);
}

TEST(SharedPtrTest, AdoptedPointerAndCasts) {
    Counted::live = 0;
    {
        SharedPtr<Counted> base(new Derived());
        SharedPtr<Derived> derived = base.dynamicCast<Derived>();
        ASSERT_TRUE(derived);
        EXPECT_EQ(derived->value, 7);
        EXPECT_EQ(base.useCount(), 2);
        // A failed cast gives an empty pointer and must not leave an extra reference, so the count
        // stays at 2.
        EXPECT_FALSE(base.dynamicCast<Other>());
        EXPECT_EQ(base.useCount(), 2);
        SharedPtr<Counted> back = derived;
        EXPECT_EQ(back, base);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(SharedPtrTest, WeakPointerToSecondBaseLocksToRightAddress) {
    SharedPtr<MultiDerived> object = makeShared<MultiDerived>();
    object->value = 11;
    // The conversion moves the address from the start of the object to its Counted part.
    SharedPtr<Counted> base = object;
    WeakPtr<Counted> weak = base;
    SharedPtr<Counted> locked = weak.lock();
    ASSERT_TRUE(locked);
    // Locking has to restore the address of the Counted part; the start of the object would make
    // value read the wrong bytes.
    EXPECT_EQ(locked.get(), base.get());
    EXPECT_EQ(locked->value, 11);
}

TEST(SharedPtrTest, SharedFromThis) {
    SharedPtr<Self> self = makeShared<Self>();
    SharedPtr<Self> again = self->sharedFromThis();
    EXPECT_EQ(again, self);
    EXPECT_EQ(self.useCount(), 2);
    again.reset();

    Self* raw = new Self();
    // With no owner yet, the result is an empty pointer and not an exception.
    EXPECT_FALSE(raw->sharedFromThis());
    // Adoption links the object to its new block, so from here on adopted deletes it and raw must
    // not be deleted by hand.
    SharedPtr<Self> adopted(raw);
    EXPECT_EQ(raw->sharedFromThis(), adopted);

    // A copy of the object is not owned by the original's block.
    Self copy(*self);
    EXPECT_FALSE(copy.sharedFromThis());
}

// 32 threads copy, move and release pointers to one object and lock weak pointers while the last
// strong reference is released on some thread. Run under the sanitizer build as well.
TEST(SharedPtrTest, ConcurrentCopyReleaseAndLockRacingLastRelease) {
    constexpr int THREADS = 32;
    constexpr int ROUNDS = 1500;
    Counted::live = 0;

    SharedPtr<Counted> current;
    WeakPtr<Counted> currentWeak;
    // One place more than the workers, for the main thread: 33 arrivals open each phase.
    std::barrier sync(THREADS + 1);
    std::atomic<int> badValues{0};
    std::atomic<int> lockedAfterRelease{0};
    int aliveAfterRound = 0;

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and stays valid until the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round) {
                sync.arrive_and_wait(); // the round's object is published
                // Many threads may read current at once because the main thread does not touch it
                // between the first and second wait.
                SharedPtr<Counted> mine = current;
                WeakPtr<Counted> myWeak = currentWeak;
                sync.arrive_and_wait(); // everyone holds references; the main thread lets go
                if (t % 2 == 0) {
                    for (int i = 0; i < 8; ++i) {
                        SharedPtr<Counted> copy = mine;
                        SharedPtr<Counted> moved = std::move(copy);
                        // Each round's object holds the round number, so a stale or destroyed
                        // object would show as a different value.
                        badValues += moved->value != round;
                    }
                    mine.reset();
                } else {
                    // Dropping the strong pointer first lets the locks below run before, during or
                    // after the last release. Both outcomes of lock() are valid, so just a
                    // successful one is checked.
                    mine.reset();
                    for (int i = 0; i < 8; ++i) {
                        if (SharedPtr<Counted> locked = myWeak.lock()) {
                            badValues += locked->value != round;
                        }
                        WeakPtr<Counted> weakCopy = myWeak;
                    }
                }
                // mine is empty by now, but myWeak lives to the end of the iteration, so the block
                // may outlast the main thread's checks while the object may not.
                sync.arrive_and_wait(); // round done
            }
        });
    }
    for (int round = 0; round < ROUNDS; ++round) {
        current = makeShared<Counted>(round);
        currentWeak = current;
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        current.reset(); // races with the workers' releases and locks
        sync.arrive_and_wait();
        // After the third wait no strong pointer is left, so a successful lock here would mean a
        // revived object.
        lockedAfterRelease += bool(currentWeak.lock());
        currentWeak.reset();
        aliveAfterRound += Counted::live.load() != 0;
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(badValues.load(), 0);
    EXPECT_EQ(lockedAfterRelease.load(), 0);
    EXPECT_EQ(aliveAfterRound, 0);
}

} // namespace Velmix

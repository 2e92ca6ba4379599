#include "host/objects/Animatable.h"

#include "host/objects/Hold.h"
#include "host/objects/Notifications.h"
#include "host/objects/SuspendAll.h"
#include "host/testing/HostTesting.h"
#include "host/ui/HostWindows.h"

namespace Velmix::Host {
namespace {

using namespace Testing;

/// A target that records the messages of its targets and answers as told.
class Listener : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    int NumRefs() override { return int(refs.size()); }
    RefTargetHandle GetReference(int i) override { return refs[std::size_t(i)]; }
    void SetReference(int i, RefTargetHandle target) override { refs[std::size_t(i)] = target; }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, BOOL) override {
        messages.push_back(message);
        return answer;
    }
    std::vector<ReferenceTarget*> refs = std::vector<ReferenceTarget*>(2, nullptr);
    std::vector<RefMessage> messages;
    RefResult answer = REF_SUCCEED;
};

TEST(References, TargetsWithoutDependentsAreDeletedAndDeletionClearsSlots) {
    auto* owner = new Listener();
    auto* held = new Listener();
    auto* shared = new Listener();
    owner->ReplaceReference(0, held);
    owner->ReplaceReference(1, shared);
    held->ReplaceReference(0, shared);
    // Replacing drops the old target when nothing else depends on it.
    owner->ReplaceReference(0, nullptr);
    EXPECT_FALSE(IsLiveTarget(held));
    EXPECT_TRUE(IsLiveTarget(shared));
    EXPECT_EQ(shared->Dependents().size(), 1u);
    // Deleting a target empties every slot that held it and tells the holder once.
    shared->DeleteMe();
    EXPECT_EQ(owner->refs[1], nullptr);
    EXPECT_EQ(owner->messages, (std::vector<RefMessage>{REFMSG_TARGET_DELETED}));
    // A reference slot that does not exist is refused.
    EXPECT_EQ(owner->ReplaceReference(5, new Listener()), REF_FAIL);
    owner->DeleteMe();
}

TEST(References, MessagesPropagateUntilADependentStopsThemAndCyclesEnd) {
    auto* bottom = new Listener();
    auto* middle = new Listener();
    auto* top = new Listener();
    middle->ReplaceReference(0, bottom);
    top->ReplaceReference(0, middle);
    // A cycle back to the bottom must not loop.
    bottom->ReplaceReference(0, top);
    bottom->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_EQ(middle->messages.size(), 1u);
    EXPECT_EQ(top->messages.size(), 1u);
    middle->answer = REF_STOP;
    bottom->NotifyDependents(FOREVER, PART_ALL, REFMSG_USER + 1);
    EXPECT_EQ(middle->messages.size(), 2u);
    EXPECT_EQ(top->messages.size(), 1u);
    bottom->ReplaceReference(0, nullptr, false);
    // Deleting the top drops the chain below it: each target loses its last dependent in turn.
    top->DeleteMe();
    EXPECT_FALSE(IsLiveTarget(middle));
    EXPECT_FALSE(IsLiveTarget(bottom));
}

/// A target that clones (its references through the remap), or refuses to when cloneable is off;
/// live counts the objects of the class.
class Copyable : public Listener {
public:
    explicit Copyable(bool canClone = true) : cloneable(canClone) { ++live; }
    ~Copyable() override { --live; }
    ReferenceTarget* Clone(RemapDir& remap) override {
        if (!cloneable) {
            return nullptr;
        }
        auto* copy = new Copyable();
        for (int i = 0; i < NumRefs(); ++i) {
            copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
        }
        return copy;
    }
    bool cloneable;
    static inline int live = 0;
};

TEST(References, AHierarchyClonesWholeOrNotAtAll) {
    auto* root = new Copyable();
    auto* child = new Copyable();
    auto* shared = new Copyable();
    root->ReplaceReference(0, child);
    root->ReplaceReference(1, shared);
    child->ReplaceReference(0, shared);
    // A target met twice is cloned once, and the copies share it as the originals do.
    auto* copy = static_cast<Copyable*>(CloneRefHierarchyComplete(root));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Copyable::live, 6);
    EXPECT_NE(copy->refs[1], shared);
    EXPECT_EQ(static_cast<Copyable*>(copy->refs[0])->refs[0], copy->refs[1]);
    copy->DeleteMe();
    EXPECT_EQ(Copyable::live, 3);

    // A part that cannot clone leaves an empty slot in the plain clone, and the complete clone
    // gives nothing and keeps no partial copy.
    child->ReplaceReference(1, new Copyable(false));
    RemapDir remap;
    auto* partial = static_cast<Copyable*>(remap.CloneRef(root));
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(remap.FailedClones(), 1);
    EXPECT_EQ(static_cast<Copyable*>(partial->refs[0])->refs[1], nullptr);
    partial->DeleteMe();
    const int before = Copyable::live;
    EXPECT_EQ(CloneRefHierarchyComplete(root), nullptr);
    EXPECT_EQ(Copyable::live, before);
    EXPECT_EQ(CloneRefHierarchyComplete(nullptr), nullptr);
    root->DeleteMe();
    EXPECT_EQ(Copyable::live, 0);
}

TEST(Hold, SuspensionRecordsNothingUntilItsScopeEnds) {
    struct Counted : RestoreObj {
        explicit Counted(int& restored) : count(restored) {}
        void Restore(int) override { ++count; }
        void Redo() override {}
        int& count;
    };
    int restored = 0;
    theHold.Begin();
    {
        SuspendAll suspend(true);
        EXPECT_TRUE(theHold.IsSuspended());
        EXPECT_FALSE(theHold.Holding());
        theHold.Put(new Counted(restored));
        {
            // A scope that does not ask for the hold leaves the suspension as it is.
            SuspendAll other(false);
            other.Resume();
            EXPECT_TRUE(theHold.IsSuspended());
        }
    }
    EXPECT_FALSE(theHold.IsSuspended());
    EXPECT_TRUE(theHold.Holding());
    theHold.Put(new Counted(restored));
    {
        SuspendAll suspend(true);
        suspend.Resume();
        EXPECT_FALSE(theHold.IsSuspended());
    }
    EXPECT_FALSE(theHold.IsSuspended());
    theHold.Cancel();
    // Only the change made while holding was recorded.
    EXPECT_EQ(restored, 1);
}

TEST(Hold, NestedHoldsAcceptOnceAndCancelUndoesAtOnce) {
    struct Counter : RestoreObj {
        explicit Counter(int& value) : value(value) { ++value; }
        void Restore(int) override { --value; }
        void Redo() override { ++value; }
        int& value;
    };
    Hold hold;
    int value = 0;
    hold.Put(new Counter(value));
    EXPECT_EQ(hold.UndoCount(), 0);
    hold.Begin();
    hold.Begin();
    hold.Put(new Counter(value));
    hold.Accept(u"inner");
    EXPECT_EQ(hold.UndoCount(), 0);
    hold.Put(new Counter(value));
    hold.Accept(u"outer");
    EXPECT_EQ(hold.LastRecordName(), u"outer");
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(hold.Undo());
    EXPECT_EQ(value, 1);
    hold.Begin();
    hold.Put(new Counter(value));
    hold.Cancel();
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(hold.Undo());
}

TEST(Notifications, CallbacksRemovedDuringABroadcastAreNotCalled) {
    static std::vector<int> calls;
    calls.clear();
    NOTIFYPROC first = [](void* param, NotifyInfo* info) {
        calls.push_back(1);
        UnRegisterNotification(*static_cast<NOTIFYPROC*>(param), nullptr, info->intcode);
    };
    static NOTIFYPROC second = [](void*, NotifyInfo*) { calls.push_back(2); };
    const int before = RegisteredNotificationCount();
    RegisterNotification(first, &second, 500);
    RegisterNotification(second, nullptr, 500);
    RegisterNotification(second, nullptr, 500);
    EXPECT_EQ(RegisteredNotificationCount(), before + 2);
    BroadcastNotification(500);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    UnRegisterNotification(first, &second, 500);
    EXPECT_EQ(RegisteredNotificationCount(), before);
}

TEST(HostWindows, PostedMessagesRunInOrderAndDroppedOnesReachTheirOwner) {
    static std::vector<std::pair<unsigned, unsigned>> seen;
    seen.clear();
    WNDPROC procedure = [](HWND, unsigned message, WPARAM wParam, LPARAM) -> LRESULT {
        seen.emplace_back(message == WM_NCDESTROY_DROPPED ? HostWindowDroppedMessage() : message,
                          unsigned(wParam) + (message == WM_NCDESTROY_DROPPED ? 100 : 0));
        return 0;
    };
    ASSERT_TRUE(RegisterHostWindowClass(u"TestWindowClass", procedure, nullptr));
    EXPECT_FALSE(RegisterHostWindowClass(u"TestWindowClass", procedure, nullptr));
    HWND window = CreateHostWindow(u"TestWindowClass", u"", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CreateHostWindow(u"NoSuchClass", u"", nullptr), nullptr);
    EXPECT_FALSE(UnregisterHostWindowClass(u"TestWindowClass", nullptr));
    PostHostMessage(window, WM_USER + 1, 1, 0);
    PostHostMessage(window, WM_USER + 2, 2, 0);
    EXPECT_EQ(ProcessHostMessages(1), 1);
    PostHostMessage(window, WM_USER + 3, 3, 0);
    EXPECT_TRUE(DestroyHostWindow(window));
    EXPECT_FALSE(PostHostMessage(window, WM_USER, 0, 0));
    EXPECT_EQ(ProcessHostMessages(), 0);
    const std::vector<std::pair<unsigned, unsigned>> expected = {
        {WM_USER + 1, 1}, {WM_USER + 2, 102}, {WM_USER + 3, 103}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(UnregisterHostWindowClass(u"TestWindowClass", nullptr));
}

} // namespace
} // namespace Velmix::Host

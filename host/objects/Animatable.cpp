/*
 * Maintains the reference graph as two mirrored lists: a maker's m_targets and a target's
 * m_dependents, each with one entry per filled slot. ReplaceReference updates both sides and may
 * delete a target that lost its last dependent; that target's destructors then tell its remaining
 * dependents and release its own targets, so one dropped reference can take down a whole chain. A
 * set of live addresses lets release loops notice objects that vanished on the way. Messages climb
 * from target to dependents, while cloning descends through a RemapDir that remembers the copies
 * already made.
 */
#include "host/objects/Animatable.h"

#include "host/materials/MtlBase.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace Velmix::Host {

namespace {

// Targets alive now: a maker that releases several targets checks each is still alive before it
// may delete it (releasing one may have deleted another).
struct LiveTargets {
    std::mutex lock;
    std::unordered_set<const ReferenceTarget*> targets;
};

LiveTargets& liveTargets() {
    // Allocated once and never destroyed, so targets that die during program exit can still take
    // themselves out of the set.
    static LiveTargets* live = new LiveTargets();
    return *live;
}

bool isAlive(const ReferenceTarget* target) {
    LiveTargets& live = liveTargets();
    std::lock_guard<std::mutex> guard(live.lock);
    return live.targets.count(target) != 0;
}

template <typename T>
void eraseOne(std::vector<T*>& list, T* item) {
    // Removes the first match only, because the lists carry one entry per slot: a target held in
    // two slots needs two calls. A missing item changes nothing.
    auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) {
        list.erase(found);
    }
}

class ThreadSafety : public TexmapThreadSafe {
public:
    void SetThreadSafe(int feature, bool safe) override {
        // Bit number feature holds the declaration, so declaring feature 3 safe sets the value 8.
        // Numbers outside 0 to 31 are ignored, as shifting a 32-bit value that far is undefined;
        // undeclared features answer false.
        if (feature >= 0 && feature < 32) {
            m_features = safe ? (m_features | (1u << feature)) : (m_features & ~(1u << feature));
        }
    }
    bool IsThreadSafe(int feature) override { return feature >= 0 && feature < 32 && (m_features >> feature) & 1u; }

private:
    std::uint32_t m_features = 0;
};

// The declarations of materials and maps, kept by the host beside the objects.
std::map<const ReferenceTarget*, std::unique_ptr<ThreadSafety>>& threadSafety() {
    static auto* declarations = new std::map<const ReferenceTarget*, std::unique_ptr<ThreadSafety>>();
    return *declarations;
}

} // namespace

BaseInterface::~BaseInterface() = default;

Animatable::~Animatable() = default;

// ReferenceMaker ------------------------------------------------------------------------------

ReferenceMaker::~ReferenceMaker() {
    std::vector<ReferenceTarget*> targets;
    // Emptying the member first means nothing that runs during the releases below finds the old
    // entries in this half-destroyed maker.
    targets.swap(m_targets);
    for (ReferenceTarget* target : targets) {
        eraseOne(target->m_dependents, static_cast<ReferenceMaker*>(this));
    }
    // Duplicates may go only now, after every slot's entry was removed from its target. For slots
    // holding A, B, A the loop above erases three entries, then A and B are each considered once;
    // sorting is needed because unique drops only adjacent equals.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (ReferenceTarget* target : targets) {
        if (isAlive(target)) {
            target->MaybeAutoDelete();
        }
    }
}

RefResult ReferenceMaker::ReplaceReference(int i, RefTargetHandle target, bool deleteOld) {
    if (i < 0 || i >= NumRefs()) {
        return REF_FAIL;
    }
    ReferenceTarget* old = GetReference(i);
    if (old == target) {
        return REF_SUCCEED;
    }
    // The new target is stored and registered before the old one is released. If old holds the
    // only other reference to target, deleting old first would delete target as well.
    SetReference(i, target);
    if (target) {
        m_targets.push_back(target);
        target->m_dependents.push_back(this);
    }
    if (old) {
        eraseOne(m_targets, old);
        eraseOne(old->m_dependents, static_cast<ReferenceMaker*>(this));
        if (deleteOld) {
            old->MaybeAutoDelete();
        }
    }
    return REF_SUCCEED;
}

void ReferenceMaker::DeleteAllRefsFromMe() {
    for (int i = 0; i < NumRefs(); ++i) {
        DeleteReference(i);
    }
}

void ReferenceMaker::ReleaseTarget(ReferenceTarget* target) {
    // Without an entry in m_targets there is no reference to give up, so a null or unrelated
    // target is left untouched.
    if (!target || std::find(m_targets.begin(), m_targets.end(), target) == m_targets.end()) {
        return;
    }
    eraseOne(m_targets, target);
    eraseOne(target->m_dependents, static_cast<ReferenceMaker*>(this));
    target->MaybeAutoDelete();
}

void ReferenceMaker::TargetDeleted(ReferenceTarget* target) {
    // Called once per maker however many slots hold the target, so the loop must visit them all.
    // The target is only compared, never dereferenced, since its derived parts may already be
    // destroyed.
    for (int i = 0; i < NumRefs(); ++i) {
        if (GetReference(i) == target) {
            SetReference(i, nullptr);
            eraseOne(m_targets, target);
        }
    }
    // Slots the maker no longer reports (a shrunken list) still drop their bookkeeping.
    while (std::find(m_targets.begin(), m_targets.end(), target) != m_targets.end()) {
        eraseOne(m_targets, target);
    }
}

// ReferenceTarget -----------------------------------------------------------------------------

ReferenceTarget::ReferenceTarget() {
    LiveTargets& live = liveTargets();
    std::lock_guard<std::mutex> guard(live.lock);
    live.targets.insert(this);
}

ReferenceTarget::~ReferenceTarget() {
    m_deleting = true;
    {
        LiveTargets& live = liveTargets();
        std::lock_guard<std::mutex> guard(live.lock);
        live.targets.erase(this);
    }
    threadSafety().erase(this);
    NotifyTargetDeleted();
}

void ReferenceTarget::NotifyTargetDeleted() {
    std::vector<ReferenceMaker*> dependents;
    // The swap leaves m_dependents empty, so the destructor's call after DeleteMe does not tell
    // the same makers again. Both callers set m_deleting first; otherwise a maker dropping its
    // reference in response could trigger a second deletion through MaybeAutoDelete.
    dependents.swap(m_dependents);
    // A maker that holds this target in several slots hears of its deletion once.
    std::vector<ReferenceMaker*> seen;
    std::erase_if(dependents, [&seen](ReferenceMaker* maker) {
        if (std::find(seen.begin(), seen.end(), maker) != seen.end()) {
            return true;
        }
        seen.push_back(maker);
        return false;
    });
    PartID part = PART_ALL;
    // Two passes: every dependent gets the message while the slots still hold the target, and only
    // then are they cleared.
    for (ReferenceMaker* dependent : dependents) {
        dependent->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED, 1);
    }
    for (ReferenceMaker* dependent : dependents) {
        dependent->TargetDeleted(this);
    }
}

BaseInterface* ReferenceTarget::GetInterface(Interface_ID id) {
    if (id == TexmapThreadSafe::ID) {
        const SClass_ID superClass = SuperClassID();
        if (superClass == TEXMAP_CLASS_ID || superClass == MATERIAL_CLASS_ID) {
            // The declaration is created on first request and owned by the map. The pointer stays
            // the same until the target's destructor erases the entry, so callers must not keep it
            // longer.
            std::unique_ptr<ThreadSafety>& declaration = threadSafety()[this];
            if (!declaration) {
                declaration = std::make_unique<ThreadSafety>();
            }
            return declaration.get();
        }
    }
    return nullptr;
}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInterval, PartID partId, RefMessage message,
                                            SClass_ID notifyClass, BOOL propagate, RefTargetHandle origin) {
    if (m_notifying) {
        return REF_SUCCEED;
    }
    m_notifying = true;
    // Iterates over a copy because a handler may add or remove references, which would invalidate
    // iterators into m_dependents.
    const std::vector<ReferenceMaker*> dependents = m_dependents;
    for (ReferenceMaker* dependent : dependents) {
        // Each dependent gets its own copy of partId, so a handler's change travels up through
        // that dependent only and does not reach its siblings.
        PartID part = partId;
        const RefResult result =
            dependent->NotifyRefChanged(changeInterval, origin ? origin : this, part, message, propagate);
        if (propagate && result == REF_SUCCEED && dependent->IsRefTarget()) {
            static_cast<ReferenceTarget*>(dependent)->NotifyDependents(changeInterval, part, message, notifyClass,
                                                                       propagate, nullptr);
        }
    }
    m_notifying = false;
    return REF_SUCCEED;
}

void ReferenceTarget::MaybeAutoDelete() {
    if (m_dependents.empty() && !m_deleting) {
        m_deleting = true;
        DeleteThis();
    }
}

void ReferenceTarget::DeleteMe() {
    if (m_deleting) {
        return;
    }
    m_deleting = true;
    // The dependents hear of the deletion while the object is still whole.
    NotifyTargetDeleted();
    // Must run before DeleteThis, while the virtual slot methods of the derived class still work.
    DeleteAllRefsFromMe();
    DeleteThis();
}

// RemapDir ------------------------------------------------------------------------------------

ReferenceTarget* RemapDir::CloneRef(ReferenceTarget* from) {
    if (!from) {
        return nullptr;
    }
    if (ReferenceTarget* existing = FindMapping(from)) {
        return existing;
    }
    ReferenceTarget* clone = from->Clone(*this);
    if (clone) {
        // Entered only after Clone returns; a Clone that registered its copy earlier keeps that
        // entry, because AddEntry ignores a source already mapped. A failed source is not entered,
        // so asking for it from two slots calls Clone twice and counts 2.
        AddEntry(from, clone);
    } else {
        ++m_failed;
    }
    return clone;
}

ReferenceTarget* RemapDir::FindMapping(ReferenceTarget* from) const {
    for (const auto& [source, copy] : m_entries) {
        if (source == from) {
            return copy;
        }
    }
    return nullptr;
}

void RemapDir::AddEntry(ReferenceTarget* from, ReferenceTarget* to) {
    if (!FindMapping(from)) {
        m_entries.emplace_back(from, to);
    }
}

// Looks up the address without dereferencing it, so a pointer to a deleted target may be passed.
bool IsLiveTarget(const ReferenceTarget* target) { return target && isAlive(target); }

ReferenceTarget* CloneRefHierarchy(ReferenceTarget* target) {
    RemapDir remap;
    return remap.CloneRef(target);
}

ReferenceTarget* CloneRefHierarchyComplete(ReferenceTarget* target) {
    RemapDir remap;
    ReferenceTarget* clone = remap.CloneRef(target);
    if (clone && remap.FailedClones() > 0) {
        // Deletes the root copy if no maker holds it; its destructor then releases the copies
        // below, which go in the same way.
        clone->MaybeAutoDelete();
        return nullptr;
    }
    return clone;
}

} // namespace Velmix::Host

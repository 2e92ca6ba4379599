#pragma once
// The reference system of the host layer: every scene object is an Animatable; ReferenceMakers
// hold numbered references to ReferenceTargets, and every target keeps the list of makers that
// depend on it so that it can notify them of changes and of its deletion.
//
// Ownership: a target with no dependents left is deleted (MaybeAutoDelete) when a maker drops it
// through ReplaceReference, DeleteReference or its own destruction; scene nodes are owned by the
// node tree instead. Makers change their references only through ReplaceReference and
// DeleteReference; SetReference is the storage callback they implement.
//
// Thread rules: the reference graph is changed and notified on the host's user-interface thread
// only.

#include "host/objects/HostTypes.h"

#include <vector>

namespace Velmix::Host {

class Animatable;
class AssetEnumCallback;
class BaseInterface;
class IObjParam;
class IParamBlock2;
class ILoad;
class ISave;
class ReferenceMaker;
class ReferenceTarget;
class RemapDir;

using RefTargetHandle = ReferenceTarget*;
using RefMakerHandle = ReferenceMaker*;

/// Lifetime of interfaces handed out by GetInterface.
enum LifetimeType : int {
    noRelease = 0,
    immediateRelease = 1,
    wantsRelease = 2,
    serverControlled = 3,
};

/// Root of every interface an object hands out through GetInterface(Interface_ID).
class BaseInterface {
public:
    virtual ~BaseInterface();
    virtual BaseInterface* GetInterface(Interface_ID id) { return id == GetID() ? this : nullptr; }
    virtual Interface_ID GetID() { return Interface_ID(); }
    virtual LifetimeType LifetimeControl() { return noRelease; }
    virtual BOOL RegisterNotifyCallback(void* callback) { return 0; }
    virtual void UnRegisterNotifyCallback(void* callback) {}
    virtual BaseInterface* AcquireInterface() { return this; }
    virtual void ReleaseInterface() {}
    virtual void DeleteInterface() {}
    virtual BaseInterface* CloneInterface(void* remapDir = nullptr) { return nullptr; }
};

class Animatable {
public:
    Animatable() = default;
    Animatable(const Animatable&) = delete;
    Animatable& operator=(const Animatable&) = delete;
    virtual ~Animatable();

    /// Deletes the object; the object is made by the module that defines its class.
    virtual void DeleteThis() { delete this; }
    virtual Class_ID ClassID() { return Class_ID(); }
    /// Whether the object is of the class or derived from it.
    virtual BOOL IsSubClassOf(Class_ID id) { return ClassID() == id ? 1 : 0; }
    virtual SClass_ID SuperClassID() = 0;
    virtual void GetClassName(MSTR& name) { name.clear(); }

    virtual int NumSubs() { return 0; }
    virtual Animatable* SubAnim(int i) { return nullptr; }
    virtual MSTR SubAnimName(int i) { return MSTR(); }
    /// Children in the node hierarchy (nodes only).
    virtual int NumChildren() { return 0; }

    /// An interface by id; none by default.
    virtual BaseInterface* GetInterface(Interface_ID id) { return nullptr; }
    /// An interface by numeric id (controller interfaces); none by default.
    virtual void* GetInterface(ULONG id) { return nullptr; }

    /// Parameter blocks of the object (ids as their descriptors give them).
    virtual int NumParamBlocks() { return 0; }
    virtual IParamBlock2* GetParamBlock(int i) { return nullptr; }
    virtual IParamBlock2* GetParamBlockByID(BlockID id) { return nullptr; }
    /// The command panel opens and closes the object's parameters (the layer has no panel).
    virtual void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {}
    virtual void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {}

    /// Told before and after a render; answers 0.
    virtual int RenderBegin(TimeValue t, ULONG flags = 0) { return 0; }
    virtual int RenderEnd(TimeValue t) { return 0; }

    /// Tells callback the files the object uses (FILE_ENUM_* flags, AssetEnum.h); nothing by
    /// default. Reference makers go on into their references.
    virtual void EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {}

    /// True for ReferenceMaker and ReferenceTarget.
    virtual bool IsRefMaker() { return false; }
    virtual bool IsRefTarget() { return false; }

    /// Flags the host keeps for every object (saved with it in scene files).
    DWORD GetAFlags() const { return m_aflags; }
    void SetAFlag(DWORD mask) { m_aflags |= mask; }
    void ClearAFlag(DWORD mask) { m_aflags &= ~mask; }
    BOOL TestAFlag(DWORD mask) const { return (m_aflags & mask) != 0; }

private:
    DWORD m_aflags = 0;
};

class ReferenceMaker : public Animatable {
public:
    ~ReferenceMaker() override;

    bool IsRefMaker() override { return true; }

    virtual int NumRefs() { return 0; }
    virtual RefTargetHandle GetReference(int i) { return nullptr; }

    /// The files of every reference, unless FILE_ENUM_DONT_RECURSE. With FILE_ENUM_CHECK_AWORK1 a
    /// maker already marked A_WORK1 is skipped, else marked (EnumerateAssets clears the marks).
    void EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) override;
    /// Stores reference i; called by ReplaceReference and DeleteReference, never directly.
    virtual void SetReference(int i, RefTargetHandle target) {}

    /// Makes target reference i (null clears it). The previous target, when it has no dependent
    /// left and deleteOld is set, is deleted. REF_FAIL for an index outside NumRefs.
    RefResult ReplaceReference(int i, RefTargetHandle target, bool deleteOld = true);
    RefResult DeleteReference(int i) { return ReplaceReference(i, nullptr, true); }
    /// Clears every reference.
    void DeleteAllRefsFromMe();

    /// A target of this maker changed; REF_SUCCEED lets the message go on to this maker's own
    /// dependents.
    virtual RefResult NotifyRefChanged(const Interval& changeInterval, RefTargetHandle target, PartID& partId,
                                       RefMessage message, BOOL propagate) {
        return REF_SUCCEED;
    }

    virtual IOResult Save(ISave* isave) { return IO_OK; }
    virtual IOResult Load(ILoad* iload) { return IO_OK; }

    /// Whether reference target is a real dependency (cloned and saved with this maker).
    virtual BOOL IsRealDependency(ReferenceTarget* target) { return 1; }

    /// A referenced target is being deleted: every reference slot to it is cleared.
    void TargetDeleted(ReferenceTarget* target);

protected:
    /// Forgets one reference to target that no slot reports any more (a maker whose slots were
    /// rearranged), deleting target when nothing else depends on it.
    void ReleaseTarget(ReferenceTarget* target);

private:
    friend class ReferenceTarget;
    // Targets this maker depends on, once per reference slot that holds them.
    std::vector<ReferenceTarget*> m_targets;
};

class ReferenceTarget : public ReferenceMaker {
public:
    ReferenceTarget();
    ~ReferenceTarget() override;

    bool IsRefTarget() override { return true; }

    /// Interfaces the host keeps for objects: for materials and maps the thread-safety
    /// declaration (TexmapThreadSafe); none otherwise.
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;

    /// Sends message to every dependent; with propagate, dependents that answer REF_SUCCEED pass it
    /// on to their own dependents. A target already notifying is not notified again (cycles).
    RefResult NotifyDependents(const Interval& changeInterval, PartID partId, RefMessage message,
                               SClass_ID notifyClass = 0xfffffff0, BOOL propagate = 1,
                               RefTargetHandle origin = nullptr);

    /// A copy made through remap (which clones the references); none by default.
    virtual ReferenceTarget* Clone(RemapDir& remap) { return nullptr; }
    /// Lets the base classes copy their own state from one object to its clone.
    virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {}

    /// Deletes the object when nothing depends on it any more.
    virtual void MaybeAutoDelete();
    /// Tells the dependents, drops every reference to and from this object and deletes it.
    void DeleteMe();

    const std::vector<ReferenceMaker*>& Dependents() const { return m_dependents; }

private:
    friend class ReferenceMaker;
    /// Sends REFMSG_TARGET_DELETED to every dependent and lets them drop this target.
    void NotifyTargetDeleted();
    std::vector<ReferenceMaker*> m_dependents;
    bool m_notifying = false;
    bool m_deleting = false;
};

/// The copies made during one clone operation, so that shared references stay shared.
class RemapDir {
public:
    /// The clone of from (made on first request through Clone); null gives null.
    ReferenceTarget* CloneRef(ReferenceTarget* from);
    /// The clone already made of from, or null.
    ReferenceTarget* FindMapping(ReferenceTarget* from) const;
    void AddEntry(ReferenceTarget* from, ReferenceTarget* to);
    /// Targets whose Clone gave nothing during this operation: their places in the copy are empty.
    int FailedClones() const { return m_failed; }

private:
    std::vector<std::pair<ReferenceTarget*, ReferenceTarget*>> m_entries;
    int m_failed = 0;
};

/// target when it is of the superclass (or null), else null: reference setters store only
/// targets of the kind their slot holds, whatever a damaged file says.
inline ReferenceTarget* TargetOfKind(ReferenceTarget* target, SClass_ID superClass) {
    return target && target->SuperClassID() == superClass ? target : nullptr;
}

/// Whether target is an existing object (not yet deleted).
bool IsLiveTarget(const ReferenceTarget* target);

/// Clones target with a fresh RemapDir.
ReferenceTarget* CloneRefHierarchy(ReferenceTarget* target);
/// Clones target with a fresh RemapDir only when every target below it clones: otherwise the
/// partial copy is deleted and the answer is null.
ReferenceTarget* CloneRefHierarchyComplete(ReferenceTarget* target);

} // namespace Velmix::Host

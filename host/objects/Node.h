#pragma once
// Scene nodes: a tree under the scene's root node. A node has a name, a unique handle, a
// transform controller (reference 0), an object (reference 1), a material (reference 2), a wire
// colour, an object (G-buffer) id, visibility and render flags, group flags, and its children,
// which it owns. The world transform is the controller's value followed by the parent's world
// transform; the object transform adds the node's object offset.
//
// Thread rules: the tree changes on the user-interface thread; EvalWorldState caches its result
// and is therefore serialised by its callers.

#include "host/objects/Animatable.h"
#include "host/objects/HostMath.h"
#include "host/objects/Object.h"
#include "host/objects/Tab.h"

#include <memory>
#include <vector>

namespace Velmix::Host {

class Control;
class Mtl;

class INode : public ReferenceTarget {
public:
    INode();
    ~INode() override;

    SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
    Class_ID ClassID() override { return NODE_CID; }
    void GetClassName(MSTR& name) override { name = u"Node"; }
    /// Nodes belong to the node tree, not to their dependents.
    void MaybeAutoDelete() override {}

    const MCHAR* GetName() const { return m_name.c_str(); }
    void SetName(const MSTR& name);
    /// Unique among the nodes of the process; kept by scene files.
    ULONG GetHandle() const { return m_handle; }

    // Hierarchy.
    virtual INode* GetParentNode() { return m_parent; }
    virtual int NumberOfChildren() { return int(m_children.size()); }
    int NumChildren() override { return NumberOfChildren(); }
    virtual INode* GetChildNode(int i);
    /// Makes child a child of this node (detaching it from its old parent); nothing for the root
    /// node or an ancestor of this node.
    virtual void AttachChild(INode* child);
    /// Detaches from the parent; the node is then owned by the caller.
    virtual void Detach();
    virtual BOOL IsRootNode() { return m_isRoot ? 1 : 0; }

    // Transform.
    virtual Control* GetTMController() { return m_controller; }
    virtual BOOL SetTMController(Control* controller);
    virtual Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
    virtual void SetNodeTM(TimeValue t, const Matrix3& tm);
    virtual Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr);
    /// The object transform after space warps (the layer has none: the object transform).
    virtual Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr) { return GetObjectTM(t, valid); }
    /// The node a look-at transform controller aims this node at (looked for through transform
    /// wrappers); null when the node has none.
    virtual INode* GetTarget();
    /// Marks the node as the target of another node (made by a light or camera); its object is
    /// usually the standard target object.
    virtual void SetIsTarget(BOOL target) { m_isTarget = target != 0; }
    /// Marked as a target, or holding the standard target object.
    virtual BOOL IsTarget();
    void SetObjectOffset(const Matrix3& offset) { m_objectOffset = offset; }
    const Matrix3& GetObjectOffset() const { return m_objectOffset; }

    // Object and material.
    virtual Object* GetObjectRef() { return m_object; }
    virtual void SetObjectRef(Object* object) { ReplaceReference(1, object); }
    /// The object evaluated at t (through its modifiers); the result stays valid until the next
    /// evaluation of this node. Serialised (SerialSection).
    virtual const ObjectState& EvalWorldState(TimeValue t, BOOL evalHidden = 1);
    virtual Mtl* GetMtl() { return m_material; }
    virtual void SetMtl(Mtl* material);

    // Display and render flags.
    virtual DWORD GetWireColor() { return m_wireColor; }
    virtual void SetWireColor(DWORD rgb) { m_wireColor = rgb; }
    virtual int GetGBufID() { return m_gbufId; }
    virtual void SetGBufID(int id) { m_gbufId = id; }
    virtual int IsHidden() { return m_hidden ? 1 : 0; }
    virtual void Hide(BOOL hide) { m_hidden = hide != 0; }
    /// hide for the renderer when forRenderer (the layer makes no difference).
    virtual int IsHidden(DWORD flags, BOOL forRenderer) { return IsHidden(); }
    virtual int IsFrozen() { return m_frozen ? 1 : 0; }
    virtual void Freeze(BOOL freeze) { m_frozen = freeze != 0; }
    virtual int Renderable() { return m_renderable ? 1 : 0; }
    virtual void SetRenderable(BOOL renderable) { m_renderable = renderable != 0; }
    /// Seen by camera rays; seen by reflections and refractions.
    virtual BOOL GetPrimaryVisibility() { return m_primaryVisible ? 1 : 0; }
    virtual void SetPrimaryVisibility(BOOL on) { m_primaryVisible = on != 0; }
    virtual BOOL GetSecondaryVisibility() { return m_secondaryVisible ? 1 : 0; }
    virtual void SetSecondaryVisibility(BOOL on) { m_secondaryVisible = on != 0; }
    virtual int CastShadows() { return m_castShadows ? 1 : 0; }
    virtual void SetCastShadows(BOOL on) { m_castShadows = on != 0; }
    /// The visibility track: 1 opaque, 0 invisible.
    virtual float GetVisibility(TimeValue t, Interval* valid = nullptr) { return m_visibility; }
    virtual void SetVisibility(TimeValue t, float visibility) { m_visibility = visibility; }
    virtual int Selected();
    /// Set by a hit on the line from a light or camera to its target: a click then picks the
    /// node and its target together. Cleared by the viewport before each hit test.
    virtual int GetTargetNodePair() { return m_targetNodePair ? 1 : 0; }
    virtual void SetTargetNodePair(int onOff) { m_targetNodePair = onOff != 0; }
    /// Shown as a dependent of the selection (the viewport's show-dependencies mode).
    virtual int Dependent() { return m_dependent ? 1 : 0; }
    void SetDependent(BOOL dependent) { m_dependent = dependent != 0; }

    // Groups.
    virtual BOOL IsGroupMember() { return m_groupMember ? 1 : 0; }
    virtual BOOL IsGroupHead() { return m_groupHead ? 1 : 0; }
    virtual BOOL IsOpenGroupMember() { return 0; }
    virtual BOOL IsOpenGroupHead() { return 0; }
    void SetGroupMember(BOOL member) { m_groupMember = member != 0; }
    void SetGroupHead(BOOL head) { m_groupHead = head != 0; }

    // Externally referenced scenes: the layer keeps their file names on the root node (set by
    // the program, not saved) and reads none of them, so no record has a tree.
    virtual int GetXRefFileCount() { return int(m_xrefFiles.size()); }
    virtual INode* GetXRefTree(int i) { return nullptr; }
    virtual MSTR GetXRefFileName(int i);
    virtual BOOL IsSceneXRefNode() { return 0; }
    /// Fills files with the XRef scene files that do not exist; 1 when there is any.
    virtual BOOL GetMissingXRefFiles(Tab<MSTR>& files);
    void AddXRefFile(const MSTR& file) { m_xrefFiles.push_back(file); }

    /// The node's texture-baking properties (INodeBakeProperties::ID), made on first request.
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;

    int NumRefs() override { return 3; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(const Interval& changeInterval, RefTargetHandle target, PartID& partId,
                               RefMessage message, BOOL propagate) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // The layer's own.
    /// Marks the scene's root node.
    void SetRootNode(bool root) { m_isRoot = root; }
    /// Drops the children without deleting them (a failed load takes the nodes apart itself).
    void ForgetChildren();
    /// Looks up a node of the process by handle; null when none.
    static INode* FindByHandle(ULONG handle);

private:
    class ChildLinker;

    MSTR m_name;
    ULONG m_handle;
    INode* m_parent = nullptr;
    std::vector<INode*> m_children;
    bool m_isRoot = false;
    Control* m_controller = nullptr;
    Object* m_object = nullptr;
    Mtl* m_material = nullptr;
    Matrix3 m_objectOffset;
    DWORD m_wireColor = 0x808080;
    int m_gbufId = 0;
    bool m_hidden = false;
    bool m_frozen = false;
    bool m_renderable = true;
    bool m_primaryVisible = true;
    bool m_secondaryVisible = true;
    bool m_castShadows = true;
    float m_visibility = 1.f;
    std::unique_ptr<BaseInterface> m_bakeProperties;
    bool m_groupHead = false;
    std::vector<MSTR> m_xrefFiles;
    bool m_groupMember = false;
    bool m_isTarget = false;
    bool m_targetNodePair = false;
    bool m_dependent = false;
    ObjectState m_state;
    std::vector<ReferenceTarget*> m_loadedChildren;
};

} // namespace Velmix::Host

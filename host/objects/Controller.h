#pragma once
// Transform controllers of nodes: the default one (a stored local transform, or keys of it: while
// the animate mode is on (ParamBlock2.h), or once it has keys, a write at a time sets a key there,
// and reads between keys interpolate position and scale linearly and rotation spherically), the
// look-at one
// (a stored position, oriented so that its -Z axis points at a target node), and a wrapper that
// holds one replaceable sub-controller and hands out the wrapper interface (numeric id 0x12D0)
// through which tools replace what it wraps. The default one takes its translation from a position
// sub-controller when it has one (Constraints.h: constant positions, lists, path and attachment
// constraints).

#include "host/objects/Animatable.h"
#include "host/objects/HostMath.h"

#include <utility>
#include <vector>

namespace Velmix::Host {

class INode;

class Control : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return CTRL_MATRIX3_CLASS_ID; }
    /// Transform controllers: the local transform at t (relative to the parent node). Position
    /// controllers: the translation by their position. Narrows valid.
    virtual void GetValue(TimeValue t, Matrix3& tm, Interval& valid) = 0;
    virtual void SetValue(TimeValue t, const Matrix3& tm) = 0;
    /// The node's world transform at t, given its parent's (identity without a parent): by
    /// default the local transform times parentTM. Controllers that place the node in the world
    /// themselves (constraints) answer it directly.
    virtual void GetNodeValue(TimeValue t, const Matrix3& parentTM, Matrix3& world, Interval& valid);
    /// Makes the node's world transform at t world (SetValue with the local transform by default).
    virtual void SetNodeValue(TimeValue t, const Matrix3& world, const Matrix3& parentTM);
    /// Position controllers: the position at t in the node's parent space (parentTM: the parent's
    /// world transform). By default the translation of GetValue.
    virtual Point3 GetPosition(TimeValue t, const Matrix3& parentTM, Interval& valid);
    /// A transform controller's sub-controllers; null when it has none in that slot.
    virtual Control* GetPositionController() { return nullptr; }
    virtual Control* GetRotationController() { return nullptr; }
    virtual Control* GetScaleController() { return nullptr; }
    /// Puts a position controller (CTRL_POSITION_CLASS_ID) in the position slot; false when the
    /// controller has no such slot or c is no position controller.
    virtual BOOL SetPositionController(Control* c) { return 0; }
    /// Takes over the value of another controller.
    virtual void Copy(Control* from);
    /// Look-at controllers: the node looked at. Others answer false / null.
    virtual BOOL SetTarget(INode* target) { return 0; }
    virtual INode* GetTarget() { return nullptr; }
    /// Keys of an animated controller, in time order.
    virtual int NumKeys() { return 0; }
    virtual TimeValue GetKeyTime(int i) { return 0; }
};

/// The wrapper interface of controllers that hold one sub-controller (numeric id 0x12D0).
class ITransformWrapper {
public:
    static constexpr ULONG ID = 0x12D0;
    virtual ~ITransformWrapper();
    /// Whether the sub-controller may be replaced.
    virtual BOOL CanReplaceSubController() = 0;
    /// Replaces the sub-controller.
    virtual void ReplaceSubController(Control* controller) = 0;
    virtual Control* GetSubController() = 0;
};

/// The default transform controller: its stored (or keyed) transform, whose translation a
/// position sub-controller (reference 0, empty by default) gives when there is one.
class PRSControl : public Control {
public:
    Class_ID ClassID() override { return PRS_CONTROL_CID; }
    void GetClassName(MSTR& name) override { name = u"Position/Rotation/Scale"; }
    void GetValue(TimeValue t, Matrix3& tm, Interval& valid) override;
    void SetValue(TimeValue t, const Matrix3& tm) override;
    void GetNodeValue(TimeValue t, const Matrix3& parentTM, Matrix3& world, Interval& valid) override;
    Control* GetPositionController() override { return m_position; }
    BOOL SetPositionController(Control* c) override;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? m_position : nullptr; }
    void SetReference(int i, RefTargetHandle target) override;
    int NumKeys() override { return int(m_keys.size()); }
    TimeValue GetKeyTime(int i) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    /// The stored or keyed transform, without the position sub-controller.
    void ownValue(TimeValue t, Matrix3& tm, Interval& valid);

    Matrix3 m_tm;
    std::vector<std::pair<TimeValue, Matrix3>> m_keys;
    Control* m_position = nullptr;
};

/// Reference 0 is the target node.
class LookAtControl : public Control {
public:
    ~LookAtControl() override;
    Class_ID ClassID() override { return LOOKAT_CONTROL_CID; }
    void GetClassName(MSTR& name) override { name = u"LookAt"; }
    void GetValue(TimeValue t, Matrix3& tm, Interval& valid) override;
    void SetValue(TimeValue t, const Matrix3& tm) override { m_position = tm.GetTrans(); }
    BOOL SetTarget(INode* target) override;
    INode* GetTarget() override { return m_target; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Point3 m_position;
    INode* m_target = nullptr;
};

/// Reference 0 is the wrapped controller.
class WrapperControl : public Control, public ITransformWrapper {
public:
    explicit WrapperControl(bool replaceable = true) : m_replaceable(replaceable) {}
    Class_ID ClassID() override { return WRAPPER_CONTROL_CID; }
    void GetClassName(MSTR& name) override { name = u"Transform Wrapper"; }
    void* GetInterface(ULONG id) override;
    using ReferenceTarget::GetInterface;
    void GetValue(TimeValue t, Matrix3& tm, Interval& valid) override;
    void SetValue(TimeValue t, const Matrix3& tm) override;
    BOOL CanReplaceSubController() override { return m_replaceable ? 1 : 0; }
    void ReplaceSubController(Control* controller) override { ReplaceReference(0, controller); }
    Control* GetSubController() override { return m_sub; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    bool m_replaceable;
    Control* m_sub = nullptr;
};

Control* NewDefaultMatrix3Controller();
Control* CreateLookatControl();

} // namespace Velmix::Host

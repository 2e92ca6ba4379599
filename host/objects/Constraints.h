#pragma once
// Controllers whose value depends on other nodes, and the position controllers a transform
// controller's position slot holds (PRSControl::SetPositionController):
// - PositionValueControl: a stored position.
// - PositionListControl (IListControl): the sum of its entries' positions, in order.
// - PathConstraint (IPathPosition): the point at `percent` (0 to 1, by length) along the path of
//   each target node, weighted. A target whose object is a LineShape gives its polyline (in the
//   target's object space); any other target is a path of one point, its position.
// - AttachmentConstraint (IAttachCtrl): a point of one face of the object node's render mesh
//   (barycentric coordinates u, v: (1 - u - v) a + u b + v c), where that node puts it.
// - LinkConstraint (ILinkCtrl): a transform controller whose node moves with its link node of
//   the time (each link from its start time on, the latest started one); each link keeps the
//   offset the node had to it when it was added. Before the first link, the node keeps its own
//   transform under its hierarchy parent.
// Constraint positions are world positions, taken into the node's parent space.
//
// A constraint passes on changes of its nodes that move what it gives: their transforms (path
// and attachment: also their objects' changes), and a node that it loses or gains; nothing else
// (a material, a name) reaches the constrained node. Nodes that constrain each other in a circle
// end at the first repeat: the inner evaluation leaves the node out.
//
// LineShape: a polyline of points (object space) that does not render; paths are made of it.
//
// Thread rules: the user-interface thread, like the nodes they read.

#include "host/objects/BlockClass.h"
#include "host/objects/Controller.h"
#include "host/objects/Object.h"

#include <vector>

namespace Velmix::Host {

class ClassDesc;
class FPFunctionInterface;
class Interface;

constexpr Class_ID POSITION_VALUE_CID(0x5e1a0001, 0x0c7d2b01);
constexpr Class_ID POSITION_LIST_CID(0x5e1a0002, 0x0c7d2b01);
constexpr Class_ID LINE_SHAPE_CID(0x5e1a0003, 0x0c7d2b01);
constexpr Class_ID PATH_CONSTRAINT_CID(0x2011, 0);
constexpr Class_ID LINK_CONSTRAINT_CID(0x873fe764, 0xaabe8601);
constexpr Class_ID ATTACHMENT_CONSTRAINT_CID(0xbb27e611, 0xa72f43e7);

/// The entries of a list controller (numeric interface id 0x12D1 of Animatable::GetInterface).
class IListControl {
public:
    static constexpr ULONG ID = 0x12D1;
    virtual ~IListControl();
    virtual int GetListCount() = 0;
    virtual Control* GetSubCtrl(int i) = 0;
    /// Adds an entry at the end; false when the controller does not take it.
    virtual BOOL AppendItem(Control* c) = 0;
};

/// The targets of a path constraint (class PATH_CONSTRAINT_CID).
class IPathPosition : public Control {
public:
    virtual int GetNumTargets() = 0;
    virtual INode* GetNode(int i) = 0;
    virtual float GetTargetWeight(int i) = 0;
    virtual BOOL AppendTarget(INode* target, float weight = 1.f) = 0;
};

/// The link nodes of a link constraint (class LINK_CONSTRAINT_CID), in the order of their start.
class ILinkCtrl : public Control {
public:
    virtual int GetNumTargets() = 0;
    virtual INode* GetNode(int i) = 0;
    virtual TimeValue GetLinkTime(int i) = 0;
    /// Links the node from time on (the node stays where it is at that time).
    virtual BOOL AddNewLink(INode* node, TimeValue time) = 0;
};

/// The node an attachment constraint (class ATTACHMENT_CONSTRAINT_CID) sits on.
class IAttachCtrl : public Control {
public:
    virtual INode* GetObject() = 0;
    virtual BOOL SetObject(INode* node) = 0;
};

class PositionValueControl : public Control {
public:
    explicit PositionValueControl(const Point3& position = Point3()) : m_position(position) {}
    SClass_ID SuperClassID() override { return CTRL_POSITION_CLASS_ID; }
    Class_ID ClassID() override { return POSITION_VALUE_CID; }
    void GetClassName(MSTR& name) override { name = u"Position Value"; }
    void GetValue(TimeValue t, Matrix3& tm, Interval& valid) override { tm = Matrix3::Translation(m_position); }
    void SetValue(TimeValue t, const Matrix3& tm) override;
    Point3 GetPosition(TimeValue, const Matrix3&, Interval&) override { return m_position; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Point3 m_position;
};

class PositionListControl : public Control, public IListControl {
public:
    ~PositionListControl() override;
    SClass_ID SuperClassID() override { return CTRL_POSITION_CLASS_ID; }
    Class_ID ClassID() override { return POSITION_LIST_CID; }
    void GetClassName(MSTR& name) override { name = u"Position List"; }
    void* GetInterface(ULONG id) override;
    using Control::GetInterface;
    void GetValue(TimeValue t, Matrix3& tm, Interval& valid) override;
    /// Sets the first entry.
    void SetValue(TimeValue t, const Matrix3& tm) override;
    Point3 GetPosition(TimeValue t, const Matrix3& parentTM, Interval& valid) override;
    int GetListCount() override { return int(m_entries.size()); }
    Control* GetSubCtrl(int i) override;
    /// Takes position controllers only.
    BOOL AppendItem(Control* c) override;
    int NumRefs() override { return int(m_entries.size()); }
    RefTargetHandle GetReference(int i) override { return GetSubCtrl(i); }
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    std::vector<Control*> m_entries;
};

class PathConstraint : public IPathPosition {
public:
    ~PathConstraint() override;
    SClass_ID SuperClassID() override { return CTRL_POSITION_CLASS_ID; }
    Class_ID ClassID() override { return PATH_CONSTRAINT_CID; }
    void GetClassName(MSTR& name) override { name = u"Path Constraint"; }
    void GetValue(TimeValue t, Matrix3& tm, Interval& valid) override;
    void SetValue(TimeValue, const Matrix3&) override {}
    Point3 GetPosition(TimeValue t, const Matrix3& parentTM, Interval& valid) override;
    int GetNumTargets() override { return int(m_targets.size()); }
    INode* GetNode(int i) override;
    float GetTargetWeight(int i) override;
    BOOL AppendTarget(INode* target, float weight = 1.f) override;
    float GetPercent() const { return m_percent; }
    /// Clamped to [0, 1].
    void SetPercent(float percent);
    int NumRefs() override { return int(m_targets.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(const Interval& changeInterval, RefTargetHandle target, PartID& partId,
                               RefMessage message, BOOL propagate) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    std::vector<INode*> m_targets;
    std::vector<float> m_weights;
    float m_percent = 0.f;
};

class AttachmentConstraint : public IAttachCtrl {
public:
    ~AttachmentConstraint() override;
    SClass_ID SuperClassID() override { return CTRL_POSITION_CLASS_ID; }
    Class_ID ClassID() override { return ATTACHMENT_CONSTRAINT_CID; }
    void GetClassName(MSTR& name) override { name = u"Attachment"; }
    void GetValue(TimeValue t, Matrix3& tm, Interval& valid) override;
    void SetValue(TimeValue, const Matrix3&) override {}
    Point3 GetPosition(TimeValue t, const Matrix3& parentTM, Interval& valid) override;
    INode* GetObject() override { return m_node; }
    BOOL SetObject(INode* node) override;
    /// The face of the object's render mesh and the barycentric coordinates on it.
    void SetFace(int face, float u, float v);
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(const Interval& changeInterval, RefTargetHandle target, PartID& partId,
                               RefMessage message, BOOL propagate) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    INode* m_node = nullptr;
    int m_face = 0;
    float m_u = 0.f;
    float m_v = 0.f;
};

class LinkConstraint : public ILinkCtrl {
public:
    ~LinkConstraint() override;
    Class_ID ClassID() override { return LINK_CONSTRAINT_CID; }
    void GetClassName(MSTR& name) override { name = u"Link Constraint"; }
    /// The world transform (the controller answers for its node's place in the world).
    void GetValue(TimeValue t, Matrix3& tm, Interval& valid) override;
    void SetValue(TimeValue t, const Matrix3& tm) override;
    void GetNodeValue(TimeValue t, const Matrix3& parentTM, Matrix3& world, Interval& valid) override;
    void SetNodeValue(TimeValue t, const Matrix3& world, const Matrix3& parentTM) override;
    int GetNumTargets() override { return int(m_links.size()); }
    INode* GetNode(int i) override;
    TimeValue GetLinkTime(int i) override;
    BOOL AddNewLink(INode* node, TimeValue time) override;
    int NumRefs() override { return int(m_links.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(const Interval& changeInterval, RefTargetHandle target, PartID& partId,
                               RefMessage message, BOOL propagate) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    struct Link {
        INode* node = nullptr;
        TimeValue start = 0;
        /// The node's transform relative to the link node.
        Matrix3 offset;
    };
    /// The link in effect at t (the latest started one whose node exists); -1 before the first.
    int active(TimeValue t) const;

    std::vector<Link> m_links;
    /// The node's transform under its hierarchy parent before the first link.
    Matrix3 m_own;
};

/// A polyline of points in its object space; renders nothing, draws its lines in viewports.
class LineShape : public WithParamBlock<GeomObject> {
public:
    enum Param : ParamID { POINTS = 1 };

    LineShape();
    Class_ID ClassID() override { return LINE_SHAPE_CID; }
    void GetClassName(MSTR& name) override { name = u"Line"; }
    const MCHAR* GetObjectName() override { return u"Line"; }
    int IsRenderable() override { return 0; }
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;
    Box3 GetBoundingBox(TimeValue t) override;
    int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*) override { return 0; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    std::vector<Point3> Points(TimeValue t);
    void AddPoint(const Point3& p);
    /// The point at fraction (0 to 1) of the polyline's length; its first point when it has no
    /// length.
    Point3 PointAt(TimeValue t, float fraction);

    static ClassDesc2& classDesc();
};

/// The class descriptors of these controllers and of the line, for the class directory.
std::vector<ClassDesc*> ConstraintClasses();

/// Adds the host's functions that make lines and constrain nodes (createLine, addLinePoint,
/// constrainToPath, addPathTarget, attachToFace, addPositionOffset, linkTo) to its published
/// interface.
void AddConstraintFunctions(FPFunctionInterface& functions, Interface& host);

} // namespace Velmix::Host

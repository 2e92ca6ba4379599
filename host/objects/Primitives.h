#pragma once
// The layer's parametric objects and mesh builders: the Sphere (radius and segments, mapping
// channel 1, one smoothing group) and the box mesh of the host's createBox (mapping channel 1,
// one smoothing group per side).

#include "host/objects/BlockClass.h"
#include "host/objects/Object.h"

namespace Velmix::Host {

/// A box of the given edge length centred on the origin: 8 vertices, 12 faces.
void BuildBoxMesh(Mesh& mesh, float size);
/// A sphere of the radius around the origin with the given segments around (at least 4; half as
/// many rings), its poles on the z axis.
void BuildSphereMesh(Mesh& mesh, float radius, int segments);

class SphereObject : public WithParamBlock<GeomObject> {
public:
    enum Param : ParamID { RADIUS = 1, SEGMENTS = 2 };

    SphereObject();
    Class_ID ClassID() override { return SPHERE_CID; }
    void GetClassName(MSTR& name) override { name = u"Sphere"; }
    Interval ObjectValidity(TimeValue t) override;
    BOOL CanConvertToType(Class_ID id) override { return id == TRIOBJ_CID ? 1 : 0; }
    /// A new TriObject of the sphere's mesh.
    Object* ConvertToType(TimeValue t, Class_ID id) override;
    Box3 GetBoundingBox(TimeValue t) override;
    /// A new mesh the caller deletes.
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    void SetRadius(float radius) { pblock->SetValue(RADIUS, 0, radius); }
    void SetSegments(int segments) { pblock->SetValue(SEGMENTS, 0, segments); }

    static ClassDesc2& classDesc();
};

/// The standard target: the point a look-at controller aims a light or camera node at. It has
/// no parameters and renders nothing; the viewport shows it as a small box.
class TargetObject : public GeomObject {
public:
    /// Edge length of the box drawn for it (scene units).
    static constexpr float MARKER_SIZE = 4.f;

    Class_ID ClassID() override { return TARGET_CID; }
    void GetClassName(MSTR& name) override { name = u"Target"; }
    const MCHAR* GetObjectName() override { return u"Target"; }
    int IsRenderable() override { return 0; }
    Box3 GetBoundingBox(TimeValue t) override;
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;
    int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    static ClassDesc2& classDesc();

private:
    /// The box's twelve edges; stops at the first hit while picking.
    void drawMarker(GraphicsWindow* gw);
};

} // namespace Velmix::Host

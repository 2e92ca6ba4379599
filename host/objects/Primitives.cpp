/*
 * Builds box and sphere triangle meshes and implements the sphere and target scene objects. The
 * sphere reads its radius and segment count from its parameter block at the asked time and hands
 * them to the mesh builder, once for conversion to a triangle object and once for rendering, so
 * both give the same geometry. The target has no mesh: its display and its hit test set the node's
 * transform and then share one routine that draws the edges of a small cube, and its bounding box
 * has the same size.
 */
#include "host/objects/Primitives.h"

#include "base/geometry/MathConstants.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostSerial.h"
#include "host/objects/Node.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/Viewports.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmix::Host {

void BuildBoxMesh(Mesh& mesh, float size) {
    const float h = size * 0.5f;
    mesh = Mesh();
    // The low three bits of the index pick the sign on x, y and z, which is the numbering the
    // quads table relies on. Vertex 5 (binary 101) is (h, -h, h).
    for (int i = 0; i < 8; ++i) {
        mesh.verts.push_back(Point3(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
    }
    // Each side: two faces, its own smoothing group and the full [0, 1] square of channel 1.
    const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    mesh.setNumMaps(2);
    MeshMap& uv = mesh.maps[1];
    uv.tv = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
    for (int side = 0; side < 6; ++side) {
        const auto& q = quads[side];
        // The quad is split along the diagonal from q[0] to q[2]. The edge flags leave that
        // diagonal out in both faces, so only the outline of the side counts as visible edges.
        Face a{{q[0], q[1], q[2]}, 1u << side};
        a.flags = EDGE_A | EDGE_B;
        Face b{{q[0], q[2], q[3]}, 1u << side};
        b.flags = EDGE_B | EDGE_C;
        mesh.faces.push_back(a);
        mesh.faces.push_back(b);
        uv.tf.push_back(TVFace{{0, 1, 2}});
        uv.tf.push_back(TVFace{{0, 2, 3}});
    }
}

void BuildSphereMesh(Mesh& mesh, float radius, int segments) {
    using Math::PI;
    // The clamp bounds the memory used and keeps at least two rings, so there is always one ring
    // between the poles to build the caps on.
    segments = std::clamp(segments, 4, 2000);
    const int rings = std::max(segments / 2, 2);
    mesh = Mesh();
    // Vertices: the poles and (rings - 1) rings of `segments` vertices.
    mesh.verts.push_back(Point3(0.f, 0.f, radius));
    // With the default 32 segments there are 16 rings, so this loop writes 15 * 32 = 480 vertices
    // and the poles bring the total to 482.
    for (int r = 1; r < rings; ++r) {
        const float theta = PI * float(r) / float(rings);
        for (int s = 0; s < segments; ++s) {
            const float phi = 2.f * PI * float(s) / float(segments);
            mesh.verts.push_back(Point3(radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                                        radius * std::cos(theta)));
        }
    }
    mesh.verts.push_back(Point3(0.f, 0.f, -radius));
    const std::uint32_t south = std::uint32_t(mesh.verts.size() - 1);
    // Ring r starts at index 1 + (r - 1) * segments, after the north pole. The modulo joins the
    // last column to the first: with 32 segments, ringVertex(1, 32) is vertex 1 again.
    auto ringVertex = [&](int r, int s) { return std::uint32_t(1 + (r - 1) * segments + (s % segments)); };
    // Mapping: (segments + 1) x (rings + 1) grid; u around, v from the south pole up.
    mesh.setNumMaps(2);
    MeshMap& uv = mesh.maps[1];
    // The column s == segments repeats the positions of column 0 but has u = 1 instead of 0.
    // Without it the last strip of faces would run from u = 31/32 back to 0 and squeeze the whole
    // texture into itself.
    for (int r = 0; r <= rings; ++r) {
        for (int s = 0; s <= segments; ++s) {
            uv.tv.push_back(Point3(float(s) / float(segments), 1.f - float(r) / float(rings), 0.f));
        }
    }
    auto uvIndex = [&](int r, int s) { return std::uint32_t(r * (segments + 1) + s); };
    // Pushes the face and its mapping face together, because entry n of uv.tf belongs to entry n
    // of mesh.faces.
    auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t ta, std::uint32_t tb,
                   std::uint32_t tc) {
        Face f{{a, b, c}, 1u};
        mesh.faces.push_back(f);
        uv.tf.push_back(TVFace{{ta, tb, tc}});
    };
    for (int s = 0; s < segments; ++s) {
        add(0, ringVertex(1, s), ringVertex(1, s + 1), uvIndex(0, s), uvIndex(1, s), uvIndex(1, s + 1));
    }
    // Each cell between two inner rings becomes two triangles. With 4 segments there are only 2
    // rings, so this loop adds nothing and the two caps meet at the single ring.
    for (int r = 1; r < rings - 1; ++r) {
        for (int s = 0; s < segments; ++s) {
            add(ringVertex(r, s), ringVertex(r + 1, s), ringVertex(r + 1, s + 1), uvIndex(r, s), uvIndex(r + 1, s),
                uvIndex(r + 1, s + 1));
            add(ringVertex(r, s), ringVertex(r + 1, s + 1), ringVertex(r, s + 1), uvIndex(r, s), uvIndex(r + 1, s + 1),
                uvIndex(r, s + 1));
        }
    }
    for (int s = 0; s < segments; ++s) {
        add(ringVertex(rings - 1, s), south, ringVertex(rings - 1, s + 1), uvIndex(rings - 1, s), uvIndex(rings, s),
            uvIndex(rings - 1, s + 1));
    }
}

ClassDesc2& SphereObject::classDesc() {
    static SimpleClassDesc<SphereObject> desc(u"Sphere", GEOMOBJECT_CLASS_ID, SPHERE_CID, u"Standard Primitives");
    // Built once, on the first call. It points at desc, so it is declared after it and is
    // destroyed before it.
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"sphere", u"Sphere", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(RADIUS, u"radius", TYPE_WORLD, FloatValue(25.f), P_ANIMATABLE));
        b->AddParam(MakeParam(SEGMENTS, u"segs", TYPE_INT, IntValue(32)));
        return b;
    }();
    (void)block;
    return desc;
}

SphereObject::SphereObject() { classDesc().MakeAutoParamBlocks(this); }

// Without a parameter block nothing can change over time, hence FOREVER.
Interval SphereObject::ObjectValidity(TimeValue t) { return pblock ? pblock->GetValidity(t) : FOREVER; }

Box3 SphereObject::GetBoundingBox(TimeValue t) {
    const float r = pblock->GetFloat(RADIUS, t);
    Box3 box;
    box += Point3(-r, -r, -r);
    box += Point3(r, r, r);
    return box;
}

// Nothing is cached: every successful call builds a new object for the radius and segments at time
// t.
Object* SphereObject::ConvertToType(TimeValue t, Class_ID id) {
    if (id != TRIOBJ_CID) {
        return nullptr;
    }
    SerialSection section("SphereObject::ConvertToType");
    TriObject* tri = CreateNewTriObject();
    BuildSphereMesh(tri->mesh, pblock->GetFloat(RADIUS, t), pblock->GetInt(SEGMENTS, t));
    return tri;
}

Mesh* SphereObject::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
    SerialSection section("SphereObject::GetRenderMesh");
    auto* mesh = new Mesh();
    BuildSphereMesh(*mesh, pblock->GetFloat(RADIUS, t), pblock->GetInt(SEGMENTS, t));
    // Tells the caller that the mesh is its own to delete.
    needDelete = 1;
    return mesh;
}

ReferenceTarget* SphereObject::Clone(RemapDir& remap) {
    auto* copy = new SphereObject();
    // The constructor has already made a block with default values; this puts the clone of the
    // source's block in its place.
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// Target ---------------------------------------------------------------------------------------

ClassDesc2& TargetObject::classDesc() {
    static SimpleClassDesc<TargetObject> desc(u"Target", GEOMOBJECT_CLASS_ID, TARGET_CID);
    return desc;
}

Box3 TargetObject::GetBoundingBox(TimeValue) {
    const float h = 0.5f * MARKER_SIZE;
    Box3 box;
    box += Point3(-h, -h, -h);
    box += Point3(h, h, h);
    return box;
}

Mesh* TargetObject::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    // There is no mesh, so the caller has nothing to delete.
    needDelete = 0;
    return nullptr;
}

// Corners use the same bit numbering as the box mesh. Each corner is joined to the neighbours that
// have one more bit set, so an edge is drawn once and not from both ends: corner 1 draws 1-3 and
// 1-5, corner 7 draws none.
void TargetObject::drawMarker(GraphicsWindow* gw) {
    const float h = 0.5f * MARKER_SIZE;
    const auto corner = [h](int k) {
        return Point3((k & 1) ? h : -h, (k & 2) ? h : -h, (k & 4) ? h : -h);
    };
    gw->startSegments();
    for (int k = 0; k < 8; ++k) {
        for (int bit : {1, 2, 4}) {
            if (k & bit) {
                continue;
            }
            const Point3 ends[2] = {corner(k), corner(k | bit)};
            gw->segment(ends, 1);
            if (gw->checkHitCode()) {
                // The early exit also has to close the segment run opened above.
                gw->endSegments();
                return;
            }
        }
    }
    gw->endSegments();
}

int TargetObject::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw || !node) {
        return 0;
    }
    gw->setTransform(node->GetObjectTM(t));
    // Selection wins over frozen, and frozen over the node's own wire colour.
    const Point3 colour = node->Selected()     ? GetUIColor(COLOR_SELECTION)
                          : node->IsFrozen() ? GetUIColor(COLOR_FREEZE)
                                             : WireColorToPoint3(node->GetWireColor());
    gw->setColor(LINE_COLOR, colour);
    drawMarker(gw);
    return 0;
}

int TargetObject::HitTest(TimeValue t, INode* node, int type, int crossing, int, IPoint2* p, ViewExp* vpt) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw || !node || !p) {
        return 0;
    }
    gw->setTransform(node->GetObjectTM(t));
    HitRegion region;
    MakeHitRegion(region, type, crossing, 4, p);
    gw->setHitRegion(&region);
    const DWORD limits = gw->getRndLimits();
    gw->setRndLimits(limits | GW_PICK);
    // A hit code left from an earlier test would make drawMarker stop after its first edge and
    // report a false hit.
    gw->clearHitCode();
    drawMarker(gw);
    const int hit = gw->checkHitCode();
    // Puts back the caller's limits, so later drawing is not taken for picking.
    gw->setRndLimits(limits);
    return hit;
}

ReferenceTarget* TargetObject::Clone(RemapDir& remap) {
    auto* copy = new TargetObject();
    BaseClone(this, copy, remap);
    return copy;
}

} // namespace Velmix::Host

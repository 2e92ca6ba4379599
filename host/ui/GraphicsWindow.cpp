/*
 * Turns drawing calls into primitives and either stores them for later drawing or tests them
 * against a pick region. The drawing calls and the mesh functions build a ViewportPrimitive and
 * hand it to add, which stamps it with the current transform and node, computes its world points,
 * and then records it or passes it to hitTest. The transform, colours and node are read at the
 * moment of the call, so they must be set before drawing. Hit testing projects the world points
 * through worldToScreen and so also depends on the last setView. Hits accumulate in the window
 * until clearHitCode, which separates one pick from the next.
 */
#include "host/ui/GraphicsWindow.h"

#include "host/objects/Object.h"

#include <algorithm>
#include <cmath>

namespace Velmix::Host {

void MakeHitRegion(HitRegion& region, int type, int crossing, int epsilon, const IPoint2* p) {
    // Starting from a default region keeps a reused one from carrying over old corners or an old
    // type. With a null p the result stays a point region at the default position.
    region = HitRegion();
    region.crossing = crossing;
    region.epsilon = epsilon;
    if (!p) {
        return;
    }
    if (type == HITTYPE_BOX) {
        region.type = RECT_RGN;
        // The corners may come in any order, since hitTest sorts them by minimum and maximum.
        region.corner0 = p[0];
        region.corner1 = p[1];
    } else if (type == HITTYPE_CIRCLE) {
        region.type = CIRCLE_RGN;
        region.point = p[0];
        // The radius takes the place of the epsilon passed in, because hitTest compares distances
        // with epsilon for circles and points alike. With p[0].x = 100 and p[1].x = 130 the radius
        // is 30 pixels.
        region.epsilon = std::abs(p[1].x - p[0].x);
    } else {
        region.type = POINT_RGN;
        region.point = p[0];
    }
}

Point3 GetUIColor(int which) {
    switch (which) {
    case COLOR_SELECTION:
        return Point3(1.f, 1.f, 1.f);
    case COLOR_SUBSELECTION:
        return Point3(1.f, 0.f, 0.f);
    case COLOR_FREEZE:
        return Point3(0.53f, 0.53f, 0.53f);
    default:
        return Point3(0.5f, 0.5f, 0.5f);
    }
}

// A caller notes the recording's size before drawing and passes it as first, so just the
// primitives added since then get the key. If nothing was added, the loop does not run.
void GraphicsWindow::markConsolidated(std::size_t first, const void* key) {
    for (std::size_t i = first; i < m_recording.primitives.size(); ++i) {
        m_recording.primitives[i].consolidationKey = key;
    }
}

Point3 GetColorManColor(int id) {
    return id == COLORMAN_SHOW_DEPENDENCIES ? Point3(1.f, 0.5f, 0.f) : Point3(0.5f, 0.5f, 0.5f);
}

int ViewportRecording::Count(ViewportPrimitive::Kind kind) const {
    return int(std::count_if(primitives.begin(), primitives.end(),
                             [&](const ViewportPrimitive& p) { return p.kind == kind; }));
}

void GraphicsWindow::setView(const Matrix3& worldToView, bool perspective, float fov, float orthoWidth, int width,
                             int height) {
    m_worldToView = worldToView;
    m_perspective = perspective;
    m_fov = fov;
    m_orthoWidth = orthoWidth;
    // At least one pixel each way, because the projection code divides by the width or by a focal
    // length derived from it.
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
}

// On success screen.z holds the distance along the view, which hitTest uses as depth. On false,
// screen is left untouched.
bool GraphicsWindow::worldToScreen(const Point3& world, Point3& screen) const {
    const Point3 v = m_worldToView.PointTransform(world);
    const float half = 0.5f * float(m_width);
    if (m_perspective) {
        // Visible points have a negative z in view space. The small margin keeps the division by
        // -v.z below finite and positive.
        if (v.z > -1e-4f) {
            return false;
        }
        // The field of view spans the window's width, and the same focal length serves both axes.
        // A 640 pixel window at 90 degrees gives 320 / tan(45) = 320, so one unit at distance 100
        // covers 3.2 pixels.
        const float focal = half / std::tan(0.5f * m_fov);
        screen = Point3(half + v.x / -v.z * focal, 0.5f * float(m_height) - v.y / -v.z * focal, -v.z);
        return true;
    }
    // A parallel view has no behind test: its points all project, and the depth may be negative.
    // The lower bound on the width prevents a division by zero.
    const float scale = float(m_width) / std::max(m_orthoWidth, 1e-6f);
    screen = Point3(half + v.x * scale, 0.5f * float(m_height) - v.y * scale, -v.z);
    return true;
}

// Undoes the projection of worldToScreen, with the same focal length or scale. The direction comes
// back with unit length.
void GraphicsWindow::screenToRay(float sx, float sy, Point3& origin, Point3& direction) const {
    const Matrix3 viewToWorld = Inverse(m_worldToView);
    const float half = 0.5f * float(m_width);
    if (m_perspective) {
        const float focal = half / std::tan(0.5f * m_fov);
        const Point3 d((sx - half) / focal, (0.5f * float(m_height) - sy) / focal, -1.f);
        // In perspective the rays share the eye as their origin and differ in direction.
        origin = viewToWorld.GetTrans();
        direction = Normalize(viewToWorld.VectorTransform(d));
        return;
    }
    const float scale = std::max(m_orthoWidth, 1e-6f) / float(m_width);
    // In a parallel view it is the reverse: the origin slides across the view plane while the
    // direction stays the same.
    origin = viewToWorld.PointTransform(Point3((sx - half) * scale, (0.5f * float(m_height) - sy) * scale, 0.f));
    direction = Normalize(viewToWorld.VectorTransform(Point3(0.f, 0.f, -1.f)));
}

void GraphicsWindow::setColor(ColorType type, float r, float g, float b) {
    // The type indexes a four-element array, so a value outside the enumeration is ignored here;
    // getColor answers it with a default point.
    if (type >= LINE_COLOR && type <= CLEAR_COLOR) {
        m_colours[type] = Point3(r, g, b);
    }
}

Point3 GraphicsWindow::getColor(ColorType type) const {
    return type >= LINE_COLOR && type <= CLEAR_COLOR ? m_colours[type] : Point3();
}

void GraphicsWindow::polyline(int ct, const Point3* xyz, const Point3* rgb, int closed, const int* es) {
    if (ct <= 0 || !xyz) {
        return;
    }
    ViewportPrimitive p;
    p.kind = ViewportPrimitive::POLYLINE;
    // The points are copied, so the caller's array need not outlive the call. When given, rgb and
    // es must also hold ct entries, even for an open line.
    p.points.assign(xyz, xyz + ct);
    if (rgb) {
        p.colours.assign(rgb, rgb + ct);
    } else {
        p.colours.push_back(m_colours[LINE_COLOR]);
    }
    p.closed = closed != 0;
    if (es) {
        p.edgeStates.assign(es, es + ct);
    }
    add(std::move(p));
}

void GraphicsWindow::segment(const Point3* xyz, int vis) {
    if (!xyz || !vis) {
        return;
    }
    ViewportPrimitive p;
    p.kind = ViewportPrimitive::SEGMENT;
    p.points.assign(xyz, xyz + 2);
    p.colours.push_back(m_colours[LINE_COLOR]);
    add(std::move(p));
}

void GraphicsWindow::marker(const Point3* xyz, MarkerType type) {
    if (!xyz) {
        return;
    }
    ViewportPrimitive p;
    p.kind = ViewportPrimitive::MARKER;
    p.points.push_back(*xyz);
    p.colours.push_back(m_colours[LINE_COLOR]);
    p.marker = int(type);
    add(std::move(p));
}

void GraphicsWindow::text(const Point3* xyz, const MCHAR* s) {
    if (!xyz || !s) {
        return;
    }
    ViewportPrimitive p;
    p.kind = ViewportPrimitive::TEXT;
    p.points.push_back(*xyz);
    p.colours.push_back(m_colours[TEXT_COLOR]);
    p.text = s;
    add(std::move(p));
}

void GraphicsWindow::triangle(const Point3* xyz, const Point3* rgb) {
    if (!xyz) {
        return;
    }
    ViewportPrimitive p;
    p.kind = ViewportPrimitive::TRIANGLE;
    p.points.assign(xyz, xyz + 3);
    if (rgb) {
        p.colours.assign(rgb, rgb + 3);
    } else {
        // Without corner colours a triangle takes the material's diffuse colour, not FILL_COLOR.
        p.colours.push_back(m_material.Kd);
    }
    add(std::move(p));
}

void GraphicsWindow::setHitRegion(const HitRegion* region) {
    // A null region ends picking even while GW_PICK is set, since picking() needs both. A given
    // region is copied, so later changes to the caller's struct have no effect until it is set
    // again.
    m_hasRegion = region != nullptr;
    if (region) {
        m_region = *region;
    }
}

void GraphicsWindow::clearHitCode() {
    m_hit = false;
    // Larger than any expected depth, so the first hit replaces it when hitTest takes the minimum.
    m_hitDistance = 1e30f;
}

void GraphicsWindow::add(ViewportPrimitive primitive) {
    primitive.transform = m_transform;
    primitive.node = m_node;
    primitive.world.clear();
    for (const Point3& p : primitive.points) {
        primitive.world.push_back(m_transform.PointTransform(p));
    }
    // Picking returns before the recording is touched, so a pick pass leaves the recorded picture
    // as it was.
    if (picking()) {
        hitTest(primitive);
        return;
    }
    m_recording.primitives.push_back(std::move(primitive));
}

namespace {

// Projects the point onto the line through a and b and clamps to the ends. For a = (0, 0), b =
// (10, 0) and the point (4, 3), t is 0.4 and the distance 3. A zero-length segment gives the
// distance to a.
float distanceToSegment(float px, float py, const Point3& a, const Point3& b, float& depth) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0.f ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.f;
    t = std::clamp(t, 0.f, 1.f);
    const float x = a.x + t * dx - px, y = a.y + t * dy - py;
    depth = a.z + t * (b.z - a.z);
    return std::sqrt(x * x + y * y);
}

// Uses barycentric weights. Dividing by the signed d cancels the winding, so both orientations
// work, and points on an edge count as inside. A triangle seen edge-on has no area and is refused,
// which leaves it to the edge test in hitTest.
bool insideTriangle(float px, float py, const Point3& a, const Point3& b, const Point3& c, float& depth) {
    const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (std::fabs(d) < 1e-12f) {
        return false;
    }
    const float l0 = ((b.y - c.y) * (px - c.x) + (c.x - b.x) * (py - c.y)) / d;
    const float l1 = ((c.y - a.y) * (px - c.x) + (a.x - c.x) * (py - c.y)) / d;
    const float l2 = 1.f - l0 - l1;
    if (l0 < 0.f || l1 < 0.f || l2 < 0.f) {
        return false;
    }
    depth = l0 * a.z + l1 * b.z + l2 * c.z;
    return true;
}

} // namespace

bool GraphicsWindow::hitTest(const ViewportPrimitive& primitive) {
    std::vector<Point3> screen;
    for (const Point3& w : primitive.world) {
        Point3 s;
        // One point behind a perspective view rules out the whole primitive.
        if (!worldToScreen(w, s)) {
            return false;
        }
        screen.push_back(s);
    }
    if (screen.empty()) {
        return false;
    }
    bool hit = false;
    float depth = 1e30f;
    if (m_region.type == RECT_RGN) {
        const float x0 = float(std::min(m_region.corner0.x, m_region.corner1.x));
        const float x1 = float(std::max(m_region.corner0.x, m_region.corner1.x));
        const float y0 = float(std::min(m_region.corner0.y, m_region.corner1.y));
        const float y1 = float(std::max(m_region.corner0.y, m_region.corner1.y));
        bool any = false, all = true;
        for (const Point3& s : screen) {
            const bool in = s.x >= x0 && s.x <= x1 && s.y >= y0 && s.y <= y1;
            any = any || in;
            all = all && in;
            depth = std::min(depth, s.z);
        }
        // Crossing needs one projected point in the box, otherwise every point must be in it.
        hit = m_region.crossing ? any : all;
    } else {
        const float px = float(m_region.point.x), py = float(m_region.point.y), eps = float(m_region.epsilon);
        const bool lines = primitive.kind == ViewportPrimitive::POLYLINE || primitive.kind == ViewportPrimitive::SEGMENT ||
                           primitive.kind == ViewportPrimitive::MESH_EDGE;
        const bool faces = primitive.kind == ViewportPrimitive::TRIANGLE || primitive.kind == ViewportPrimitive::MESH_FACE;
        if (faces && screen.size() >= 3) {
            float d = 0.f;
            if (insideTriangle(px, py, screen[0], screen[1], screen[2], d)) {
                hit = true;
                depth = d;
            }
        }
        // A face missed by the inside test can still be hit within epsilon of its outline.
        if (lines || (faces && !hit)) {
            const std::size_t n = screen.size();
            // Four points make four segments when closed and three when open; the modulo below
            // joins the last point to the first. Faces always use the closed form.
            const std::size_t segments = lines ? (primitive.closed ? n : n - 1) : n;
            for (std::size_t i = 0; i < segments && n > 1; ++i) {
                float d = 0.f;
                if (distanceToSegment(px, py, screen[i], screen[(i + 1) % n], d) <= eps) {
                    hit = true;
                    depth = std::min(depth, d);
                }
            }
        }
        // Markers and text are tested at their anchor point alone, whatever their drawn size.
        if (!lines && !faces) {
            const float dx = screen[0].x - px, dy = screen[0].y - py;
            if (std::sqrt(dx * dx + dy * dy) <= eps) {
                hit = true;
                depth = screen[0].z;
            }
        }
    }
    if (hit) {
        m_hit = true;
        m_hitDistance = std::min(m_hitDistance, depth);
    }
    return hit;
}

void Mesh::render(GraphicsWindow* gw, Material* material, HostRect*, int, int) {
    if (!gw) {
        return;
    }
    const bool wire = (gw->getRndLimits() & GW_WIREFRAME) != 0;
    const Point3 faceColour = material ? material->Kd : gw->getMaterial()->Kd;
    for (const Face& face : faces) {
        // Faces with an index past the vertex array are skipped like hidden ones, so the lookups
        // below stay in range.
        if (face.Hidden() || face.v[0] >= verts.size() || face.v[1] >= verts.size() || face.v[2] >= verts.size()) {
            continue;
        }
        if (!wire) {
            ViewportPrimitive p;
            p.kind = ViewportPrimitive::MESH_FACE;
            p.points = {verts[face.v[0]], verts[face.v[1]], verts[face.v[2]]};
            p.colours.push_back(faceColour);
            gw->add(std::move(p));
        }
        for (int k = 0; k < 3; ++k) {
            // Edge k runs from corner k to the next, so k = 2 joins v[2] to v[0]. Each face
            // records its own flagged edges, so an edge flagged in two faces appears twice.
            if (!(face.flags & (EDGE_A << k))) {
                continue;
            }
            ViewportPrimitive p;
            p.kind = ViewportPrimitive::MESH_EDGE;
            p.points = {verts[face.v[k]], verts[face.v[(k + 1) % 3]]};
            p.colours.push_back(gw->getColor(LINE_COLOR));
            gw->add(std::move(p));
        }
    }
}

BOOL Mesh::select(GraphicsWindow* gw, Material* material, HitRegion* region, int abortOnHit, int numMat) {
    if (!gw) {
        return 0;
    }
    const DWORD limits = gw->getRndLimits();
    gw->setRndLimits(limits | GW_PICK);
    gw->setHitRegion(region);
    for (const Face& face : faces) {
        if (face.Hidden() || face.v[0] >= verts.size() || face.v[1] >= verts.size() || face.v[2] >= verts.size()) {
            continue;
        }
        ViewportPrimitive p;
        // In wireframe the three corners go in as one closed outline, so the inside of the face
        // does not count as a hit.
        p.kind = (limits & GW_WIREFRAME) ? ViewportPrimitive::MESH_EDGE : ViewportPrimitive::MESH_FACE;
        p.points = {verts[face.v[0]], verts[face.v[1]], verts[face.v[2]]};
        p.closed = true;
        gw->add(std::move(p));
        if (abortOnHit && gw->checkHitCode()) {
            break;
        }
    }
    // The caller's limits come back, but the hit code and region stay set. The result therefore
    // includes hits made before this call unless the caller cleared them.
    gw->setRndLimits(limits);
    return gw->checkHitCode();
}

} // namespace Velmix::Host

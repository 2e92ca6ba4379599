// The proxy in the viewports: an icon while it has no file, else the cached sample as a solid box,
// a wire box, a point cloud or the full mesh, through render items and through the graphics window
// (drawing and hit tests).

#include "hostutils/Proxy/Proxy.h"

#include "hostutils/Proxy/CustomMarkerRenderItem.h"

#include "base/common/Exception.h"
#include "host/objects/Node.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/Viewports.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmix {

namespace {

using namespace Host;

// The bits of the index choose the side on each axis: bit 0 for x, bit 1 for y, bit 2 for z.
// Corner 5, binary 101, is thus max x, min y, max z. BOX_EDGES and the quads in buildBoxMesh rely
// on this numbering.
std::array<Point3, 8> boxCorners(const Box3& b) {
    std::array<Point3, 8> c;
    for (int i = 0; i < 8; ++i) {
        c[std::size_t(i)] =
            Point3((i & 1) ? b.pmax.x : b.pmin.x, (i & 2) ? b.pmax.y : b.pmin.y, (i & 4) ? b.pmax.z : b.pmin.z);
    }
    return c;
}

// The two ends of an edge differ in one bit: the first four edges run along x, the next four along
// y and the last four along z.
constexpr int BOX_EDGES[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

/// The icon, rebuilt in the node's colour whenever it is shown.
class IconItem : public SplineRenderItem {
public:
    explicit IconItem(Proxy* proxy) : m_proxy(proxy) {}
    void Realize(DrawContext& context) override {
        INode* node = context.GetCurrentNode();
        if (!node) {
            return;
        }
        const Color colour = nodeLineItemColour(node);
        // Realize can run repeatedly on one item; without clearing, the new lines would be added
        // to the old ones.
        ClearLines();
        const auto lines = m_proxy->iconLines(context.GetTime());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Only the first strip, the square, is closed; the two diagonals stay open lines.
            AddLineStrip(lines[i].data(), colour, lines[i].size(), i == 0, false);
        }
    }

private:
    Proxy* m_proxy;
};

/// The twelve edges of the cached box.
class WireBoxItem : public SplineRenderItem {
public:
    // The lines are fixed at construction. A changed box or colour therefore needs a new item,
    // which UpdatePerNodeItems makes on each call.
    WireBoxItem(const Box3& box, const Color& colour) {
        const auto c = boxCorners(box);
        for (const auto& e : BOX_EDGES) {
            const Point3 line[2] = {c[std::size_t(e[0])], c[std::size_t(e[1])]};
            AddLineStrip(line, colour, 2, false, false);
        }
    }
};

/// The drawn share of the cached points, rebuilt while dirty (always, on an older device).
class PointCloudItem : public CustomMarkerRenderItem {
public:
    explicit PointCloudItem(Proxy* proxy) : m_proxy(proxy) {}
    void Realize(DrawContext& context) override {
        if (m_dirty) {
            ClearMarkers();
            // Without a node there is no colour to draw in, so the old markers are gone and none
            // are added.
            if (INode* node = context.GetCurrentNode()) {
                const Color colour = nodeLineItemColour(node);
                const int n = m_proxy->drawnPointCount();
                for (int i = 0; i < n; ++i) {
                    AddMarker(m_proxy->points()[std::size_t(i)], DOT_MRKR, colour);
                }
            }
        }
        // Runs even when nothing was rebuilt, since the base class does the rest of the work with
        // the markers at hand.
        CustomMarkerRenderItem::Realize(context);
    }

private:
    Proxy* m_proxy;
};

} // namespace

void buildBoxMesh(Mesh& mesh, const Box3& box) {
    // The mesh is replaced first, so an empty box leaves an empty mesh and not the previous box.
    mesh = Mesh();
    if (box.IsEmpty()) {
        return;
    }
    const auto c = boxCorners(box);
    mesh.verts.assign(c.begin(), c.end());
    // Two triangles per side, counter-clockwise seen from outside; the diagonal edge hidden.
    constexpr std::uint32_t QUADS[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::uint32_t group = 1;
    for (const auto& q : QUADS) {
        Face a;
        a.v[0] = q[0];
        a.v[1] = q[1];
        a.v[2] = q[2];
        // The third edge, from the last corner back to the first, stays hidden. For {0, 2, 3, 1}
        // the triangles are 0, 2, 3 and 3, 1, 0, and both have the diagonal between 3 and 0 as
        // that edge.
        a.flags = EDGE_A | EDGE_B;
        a.smGroup = group;
        Face b;
        b.v[0] = q[2];
        b.v[1] = q[3];
        b.v[2] = q[0];
        b.flags = EDGE_A | EDGE_B;
        b.smGroup = group;
        mesh.faces.push_back(a);
        mesh.faces.push_back(b);
        // Each side gets a bit of its own, from 1 up to 32, so normals are not smoothed across the
        // box's edges.
        group <<= 1;
    }
}

std::vector<std::vector<Point3>> Proxy::iconLines(TimeValue t) {
    const float s = pblock ? pblock->GetFloat(VIEWPORT_ICON_SIZE, t) : 1.f;
    const float d = 0.8f * s;
    // A square with a cross in it, flat at z = 0. For a size of 10 the square reaches from -10 to
    // 10 and the diagonals from -8 to 8. The square must come first, as the drawing code closes
    // strip 0 only.
    return {{{-s, -s, 0}, {-s, s, 0}, {s, s, 0}, {s, -s, 0}}, {{d, d, 0}, {-d, -d, 0}}, {{d, -d, 0}, {-d, d, 0}}};
}

Box3 Proxy::iconBox(TimeValue t) {
    const float s = pblock ? pblock->GetFloat(VIEWPORT_ICON_SIZE, t) : 1.f;
    Box3 box;
    box += Point3(-s, -s, 0.f);
    // The icon is flat, but its box gets a height of a fifth of the size, so that it is not
    // degenerate.
    box += Point3(s, s, 0.2f * s);
    return box;
}

void Proxy::GetDeformBBox(TimeValue t, Box3& box, const Matrix3* tm) {
    // m_bounds belongs to the cached sample, so the cache must be brought to time t before it is
    // read.
    updateCache(t);
    // Bounds that are empty or turned over in y or z, as when nothing is loaded, are replaced by
    // the icon's box, so the object keeps an extent in the viewport.
    const Box3 local = !m_bounds.IsEmpty() && m_bounds.pmin.y <= m_bounds.pmax.y && m_bounds.pmin.z <= m_bounds.pmax.z
                           ? m_bounds
                           : iconBox(t);
    box.Init();
    if (!tm) {
        box = local;
        return;
    }
    // Under a rotation any corner can become the outermost one, so all eight are transformed; min
    // and max alone would give a wrong box.
    for (const Point3& p : boxCorners(local)) {
        box += tm->PointTransform(p);
    }
}

void Proxy::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) { GetDeformBBox(t, box); }

void Proxy::GetWorldBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box) {
    const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
    GetDeformBBox(t, box, &tm);
}

// Counts what the viewport shows, not what the file holds: 12 triangles for the solid box, none
// for wire box and points. The icon is reported as 8 vertices without faces.
bool Proxy::PolygonCount(TimeValue t, int& faces, int& vertices) {
    updateCache(t);
    if (!hasValidFile()) {
        faces = 0;
        vertices = 8;
        return true;
    }
    switch (pblock->GetInt(PREVIZ_TYPE, t)) {
    case 0:
        faces = 12;
        vertices = 8;
        break;
    case 1:
        faces = 0;
        vertices = 8;
        break;
    case 2:
        faces = 0;
        vertices = drawnPointCount();
        break;
    case 3:
        faces = m_displayMesh.getNumFaces();
        vertices = m_displayMesh.getNumVerts();
        break;
    default:
        break;
    }
    return true;
}

// Draws and hit tests with the same code: with a null region it draws and returns 0, with a region
// it returns the hit result. The callers must have run updateCache for t, since only cached data
// is used here.
int Proxy::drawGeometry(TimeValue t, INode* node, GraphicsWindow* gw, int flags, HitRegion* region) {
    gw->setTransform(node ? node->GetObjectTM(t) : Matrix3());
    if (!hasValidFile()) {
        const auto lines = iconLines(t);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            gw->polyline(int(lines[i].size()), lines[i].data(), nullptr, i == 0 ? 1 : 0, nullptr);
        }
        return region ? gw->checkHitCode() : 0;
    }
    Material material;
    switch (pblock->GetInt(PREVIZ_TYPE, t)) {
    case 0:
    case 3: {
        Mesh& mesh = pblock->GetInt(PREVIZ_TYPE, t) == 0 ? m_boxMesh : m_displayMesh;
        if (region) {
            // Mesh hits come from select() directly; the other displays draw their lines or
            // markers and then read the hit code at the end.
            return mesh.select(gw, &material, region, (flags & HIT_ABORTONHIT) != 0 ? 1 : 0);
        }
        // In the retained display the render items show the meshes.
        if (!GetInterface(IOBJECT_DISPLAY2_INTERFACE_ID)) {
            mesh.render(gw, &material, nullptr, 0x7fffffff, 1);
        }
        return 0;
    }
    case 1: {
        const auto c = boxCorners(m_bounds);
        for (const auto& e : BOX_EDGES) {
            const Point3 line[2] = {c[std::size_t(e[0])], c[std::size_t(e[1])]};
            gw->polyline(2, line, nullptr, 0, nullptr);
        }
        break;
    }
    case 2: {
        gw->startMarkers();
        const int n = drawnPointCount();
        for (int i = 0; i < n; ++i) {
            gw->marker(&m_points[std::size_t(i)], MarkerType(13));
        }
        gw->endMarkers();
        break;
    }
    default:
        VELMIX_STOP();
    }
    return region ? gw->checkHitCode() : 0;
}

int Proxy::Display(TimeValue t, INode* node, ViewExp* vpt, int flags) {
    updateCache(t);
    // Being displayed ends the creation state, which otherwise would keep proxyPickFromRollout
    // from starting if creating() still held.
    m_creating = false;
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw) {
        return 0;
    }
    gw->setColor(LINE_COLOR, nodeLineColour(node, false));
    drawGeometry(t, node, gw, flags, nullptr);
    return 0;
}

int Proxy::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    updateCache(t);
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw) {
        return 0;
    }
    HitRegion region;
    MakeHitRegion(region, type, crossing, 4, p);
    gw->setHitRegion(&region);
    const DWORD limits = gw->getRndLimits();
    // Lighting is turned off and picking turned on for the test only. The old limits are put back
    // below, or later drawing in this window would run in pick mode.
    gw->setRndLimits((limits & ~GW_ILLUM) | GW_PICK);
    // A hit left from an earlier object would otherwise be counted as a hit on this one.
    gw->clearHitCode();
    const int hit = drawGeometry(t, node, gw, flags, &region);
    gw->setRndLimits(limits);
    return hit;
}

bool Proxy::PrepareDisplay(const UpdateDisplayContext& context) {
    // The icon has no mesh to prepare; UpdatePerNodeItems builds its item without help from here.
    if (!hasValidFile()) {
        return true;
    }
    updateCache(context.GetDisplayTime());
    switch (pblock->GetInt(PREVIZ_TYPE, context.GetDisplayTime())) {
    case 1:
        // The wire box has no mesh to prepare either; only the key that UpdatePerNodeItems
        // attaches to its item is updated.
        m_wireBoxKey.Update(0);
        return true;
    case 2:
        return true;
    case 0:
    case 3: {
        // The choice between the two meshes must match the one in UpdatePerNodeItems, which takes
        // render items from the mesh prepared here.
        Mesh& mesh = pblock->GetInt(PREVIZ_TYPE, context.GetDisplayTime()) == 0 ? m_boxMesh : m_displayMesh;
        auto* display = static_cast<IMeshDisplay2*>(mesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID));
        if (!display) {
            return false;
        }
        GenerateMeshRenderItemsContext generate;
        generate.time = context.GetDisplayTime();
        generate.wireframe = context.wireframeView;
        return display->PrepareDisplay(generate);
    }
    default:
        VELMIX_STOP();
    }
}

bool Proxy::UpdatePerNodeItems(const UpdateDisplayContext& context, UpdateNodeContext& nodeContext,
                               IRenderItemContainer& target) {
    // The container may hold items of an earlier display type, which would be shown together with
    // the new ones.
    target.ClearAllRenderItems();
    // Shown in a viewport, the object is no longer being created (as in the legacy display).
    m_creating = false;
    // Puts the icon, wire box and point items in the gizmo visibility group. The items of the
    // solid box and the full mesh come from the mesh itself and do not pass through here.
    auto wrap = [](std::shared_ptr<ICustomRenderItem> item) {
        RenderItemHandle handle(std::move(item));
        handle.SetVisibilityGroup(RenderItemVisible_Gizmo);
        return handle;
    };
    if (!hasValidFile()) {
        RenderItemHandle icon = wrap(std::make_shared<IconItem>(this));
        icon.SetConsolidationData({SPLINE_CONSOLIDATION, &m_iconKey});
        target.AddRenderItem(icon);
        return true;
    }
    const TimeValue t = context.GetDisplayTime();
    updateCache(t);
    switch (pblock->GetInt(PREVIZ_TYPE, t)) {
    case 1: {
        RenderItemHandle box =
            wrap(std::make_shared<WireBoxItem>(m_bounds, nodeLineItemColour(nodeContext.GetRenderNode())));
        box.SetConsolidationData({MESH_EDGE_CONSOLIDATION, &m_wireBoxKey});
        target.AddRenderItem(box);
        return true;
    }
    case 2:
        // Gets no consolidation data, unlike the icon and the wire box.
        target.AddRenderItem(wrap(std::make_shared<PointCloudItem>(this)));
        return true;
    case 0:
    case 3: {
        Mesh& mesh = pblock->GetInt(PREVIZ_TYPE, t) == 0 ? m_boxMesh : m_displayMesh;
        auto* display = static_cast<IMeshDisplay2*>(mesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID));
        if (!display) {
            return false;
        }
        GenerateMeshRenderItemsContext generate;
        generate.time = t;
        // For the solid box and the full mesh, shaded or wireframe follows the view, with the same
        // settings as in PrepareDisplay.
        generate.wireframe = context.wireframeView;
        return display->GetRenderItems(generate, nodeContext, target);
    }
    default:
        VELMIX_STOP();
    }
}

} // namespace Velmix

// The scatter in the viewports: an icon at the pivot and a preview of the displayed share of the
// instances (dots, solid boxes, wire boxes, full meshes or point clouds) drawn and hit-tested
// through the graphics window; the bounding boxes and the polygon count follow what is drawn.
// Whatever the instance count, at most VIEWPORT_PRIMITIVE_BUDGET primitives of instances are
// drawn (viewportPlan): every path draws the plan's preview for the first plan.drawn entries of
// the displayed list, so the viewport's memory and time stay bounded.

#include "hostutils/Scatter/ScatterObject.h"

#include "base/common/Exception.h"
#include "base/geometry/Pos.h"
#include "host/objects/Node.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/RenderItems.h"
#include "host/ui/Viewports.h"
#include "hostutils/MeshBuilders/MeshBuilders.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace Velmix {

namespace {

using namespace Host;

Point3 toPoint3(const Float4& f) { return Point3(f[0], f[1], f[2]); }

// Bit 0 of the index picks x, bit 1 y and bit 2 z, so corner 5 is (hi.x, lo.y, hi.z). WireBoxItem
// uses a different corner order for its edge table, so the two cannot be swapped.
std::array<Point3, 8> corners(const Point3& lo, const Point3& hi) {
    std::array<Point3, 8> c;
    for (int i = 0; i < 8; ++i) {
        c[std::size_t(i)] = Point3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    }
    return c;
}

/// The transform that scales x, y, z by the box's size and moves by its minimum: the unit box
/// onto the object's box.
AffineTm unitBoxToObjectBox(const ScatteredObject& object) {
    // The unit box runs from 0 to 1: (0, 0, 0) lands on boxMin and (1, 1, 1) on boxMin + size =
    // boxMax. The fourth value of each row is the move.
    const Float4 size = object.boxMax - object.boxMin;
    return AffineTm(size[0], 0.f, 0.f, object.boxMin[0], 0.f, size[1], 0.f, object.boxMin[1], 0.f, 0.f, size[2],
                    object.boxMin[2]);
}

/// The monogram's two open strips on the icon's grid (i across, j up).
constexpr int GLYPH_1[8][2] = {{0, 8}, {0, 7}, {1, 4}, {2, 0}, {3, 4}, {4, 7}, {4, 8}, {3, 8}};
constexpr int GLYPH_2[12][2] = {{6, 8}, {7, 8}, {8, 5}, {9, 8}, {10, 8}, {8, 4},
                                {10, 0}, {9, 0}, {8, 3}, {7, 0}, {6, 0}, {8, 4}};

// Callers cast the result to ScatterPreview, so a value outside 0 to 5 stops here instead of
// reaching their switches. A missing parameter block reads as type 0.
int previewOf(IParamBlock2* block, TimeValue t) {
    const int type = block ? block->GetInt(Scatter::PREVIZ_TYPE, t) : 0;
    if (type < 0 || type > 5) {
        VELMIX_STOP();
    }
    return type;
}

/// The icon; its lines are built once.
class IconItem : public SplineRenderItem {
public:
    // The item keeps a plain pointer and reads the scatter when it is realized, so the scatter
    // must outlive it.
    explicit IconItem(Scatter* scatter) : m_scatter(scatter) {}
    void Realize(DrawContext& context) override {
        INode* node = context.GetCurrentNode();
        // Leaving before m_build is cleared means that a realization without a node is tried again
        // later.
        if (!node || !m_build) {
            return;
        }
        ClearLines();
        const Color colour = nodeLineItemColour(node);
        const float s = m_scatter->pblock ? m_scatter->pblock->GetFloat(Scatter::ICON_SIZE, context.GetTime()) : 1.f;
        const auto lines = m_scatter->iconLines(s);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The first four strips, three circles and the square, are closed; the two glyph
            // strips stay open. This rests on the order in which iconLines returns them.
            AddLineStrip(lines[i].data(), colour, lines[i].size(), i < 4, false);
        }
        m_build = false;
    }

private:
    Scatter* m_scatter;
    bool m_build = true;
};

/// The displayed instances' wire boxes as one line list; built once.
class WireBoxItem : public SplineRenderItem {
public:
    explicit WireBoxItem(Scatter* scatter) : m_scatter(scatter) {}
    void Realize(DrawContext& context) override {
        INode* node = context.GetCurrentNode();
        if (!node || !m_build) {
            return;
        }
        // Cleared before the empty case below, so a scatter with nothing to draw is not worked out
        // again by this item. UpdatePerNodeItems makes a new item when the display changes.
        m_build = false;
        ClearLines();
        const Stack<int>& shown = m_scatter->displayedInstances();
        // Asks for the wire box plan, not the chosen preview: the item also stands in for meshes
        // and point clouds over the budget, and viewportPlan gives the same count on both ways.
        const int drawn = m_scatter->viewportPlan(int(ScatterPreview::WIRE_BOX)).drawn;
        if (drawn == 0) {
            return;
        }
        // Instance transforms give world positions, while the item's lines are kept in the node's
        // object space, so every corner is taken back through the inverse.
        const Matrix3 toObject = Inverse(node->GetObjectTM(context.GetTime()));
        const Point3 c = nodeLineColour(node, true);
        // Rounds to the nearest step and clamps: 0.5 becomes int(127.5 + 0.5) = 128, and a
        // component above 1 stays at 255 and cannot spill into the next byte.
        auto channel = [](float v) { return DWORD(std::clamp(int(v * 255.f + 0.5f), 0, 255)); };
        // The first component goes in the lowest byte: (1, 0.5, 0) packs to 0x0080FF.
        const DWORD packed = channel(c.x) | channel(c.y) << 8 | channel(c.z) << 16;
        // Edges index the corner list below: 0 to 3 go round the low z face, 4 to 7 round the high
        // one, and the last four pairs join them. Changing the order of either list means changing
        // both.
        constexpr int EDGES[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        std::vector<Point3> positions;
        std::vector<int> pairs;
        positions.reserve(8 * std::size_t(drawn));
        // Twelve edges with two ends each make 24 indices per box.
        pairs.reserve(24 * std::size_t(drawn));
        const ScatterData& data = m_scatter->data();
        for (int k = 0; k < drawn; ++k) {
            const ScatterInstance& instance = data.instances[shown[k]];
            const ScatteredObject& object = data.objects[instance.objectIndex];
            const AffineTm tm = instanceTransform(data, instance, m_scatter->snapshot());
            const Float4 lo = object.boxMin, hi = object.boxMax;
            const Float4 corners[8] = {{lo[0], lo[1], lo[2], 1}, {lo[0], hi[1], lo[2], 1}, {hi[0], hi[1], lo[2], 1},
                                       {hi[0], lo[1], lo[2], 1}, {lo[0], lo[1], hi[2], 1}, {lo[0], hi[1], hi[2], 1},
                                       {hi[0], hi[1], hi[2], 1}, {hi[0], lo[1], hi[2], 1}};
            // The corners of all boxes share one list, so the edge indices are shifted by what is
            // already there: edge {0, 1} of the second box becomes 8, 9.
            const int base = int(positions.size());
            for (const Float4& corner : corners) {
                positions.push_back(toObject.PointTransform(toPoint3((tm * Pos(corner[0], corner[1], corner[2])).asFloat4())));
            }
            for (const auto& e : EDGES) {
                pairs.push_back(base + e[0]);
                pairs.push_back(base + e[1]);
            }
        }
        // The list takes a colour per position, so the single packed colour is repeated.
        AddLineList(positions, std::vector<DWORD>(positions.size(), packed), pairs);
    }

private:
    Scatter* m_scatter;
    bool m_build = true;
};

/// One dot per displayed instance, rebuilt at every realization.
class DotsItem : public MarkerRenderItem {
public:
    explicit DotsItem(Scatter* scatter) : m_scatter(scatter) {}
    void Realize(DrawContext& context) override {
        INode* node = context.GetCurrentNode();
        if (!node) {
            return;
        }
        // The dots are added afresh each time; without the clear they would pile up from one
        // realization to the next.
        ClearMarkers();
        const Matrix3 toObject = Inverse(node->GetObjectTM(context.GetTime()));
        const Color colour = nodeLineItemColour(node);
        const Stack<int>& shown = m_scatter->displayedInstances();
        const int drawn = m_scatter->viewportPlan(int(ScatterPreview::DOT)).drawn;
        for (int k = 0; k < drawn; ++k) {
            const Point3 p = toPoint3(m_scatter->data().instances[shown[k]].position);
            // Positions are in world space and need the same way back to object space as the wire
            // boxes, but no instance transform.
            AddMarker(toObject.PointTransform(p), 21, colour);
        }
    }

private:
    Scatter* m_scatter;
};

/// The shown share of every displayed instance's point cloud, rebuilt at every realization.
class PointCloudItem : public MarkerRenderItem {
public:
    explicit PointCloudItem(Scatter* scatter) : m_scatter(scatter) {}
    void Realize(DrawContext& context) override {
        INode* node = context.GetCurrentNode();
        if (!node) {
            return;
        }
        ClearMarkers();
        const Matrix3 toObject = Inverse(node->GetObjectTM(context.GetTime()));
        const Color colour = nodeLineItemColour(node);
        const ScatterData& data = m_scatter->data();
        const auto& clouds = m_scatter->pointClouds();
        // The share comes from the last parameter snapshot, the same value viewportPlan uses to
        // count the points.
        const float share = m_scatter->snapshot().pointCloudFraction;
        const Stack<int>& shown = m_scatter->displayedInstances();
        const int drawn = m_scatter->viewportPlan(int(ScatterPreview::POINT_CLOUD)).drawn;
        for (int k = 0; k < drawn; ++k) {
            const ScatterInstance& instance = data.instances[shown[k]];
            const std::size_t o = std::size_t(instance.objectIndex);
            // The clouds are indexed by object. An object past the end of the list has no cloud,
            // so its instance is left out.
            if (o >= clouds.size()) {
                continue;
            }
            const AffineTm tm = instanceTransform(data, instance, m_scatter->snapshot());
            // Shows the first n points of the cloud, rounded down: 10 points at a share of 0.25
            // give 2. Raising the share adds points and keeps those already shown.
            const int n = int(float(clouds[o].size()) * share);
            for (int i = 0; i < n; ++i) {
                const Float4& c = clouds[o][std::size_t(i)];
                AddMarker(toObject.PointTransform(toPoint3((tm * Pos(c[0], c[1], c[2])).asFloat4())), 21, colour);
            }
        }
    }

private:
    Scatter* m_scatter;
};

RenderItemHandle gizmo(std::shared_ptr<ICustomRenderItem> item) {
    RenderItemHandle handle(std::move(item));
    handle.SetVisibilityGroup(RenderItemVisible_Gizmo);
    return handle;
}

// The result can be null when the mesh offers no such interface, so every caller tests it before
// use.
IMeshDisplay2* meshDisplay(Mesh& mesh) {
    return static_cast<IMeshDisplay2*>(mesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID));
}

} // namespace

// The strips lie in object space at z = 0, and s scales them all about the pivot. IconItem and
// drawLegacy close the strips with index below 4, so the circles and the square must come before
// the glyphs.
std::vector<std::vector<Point3>> Scatter::iconLines(float s) const {
    std::vector<std::vector<Point3>> lines;
    const struct {
        float cx, cy, r;
    } circles[3] = {{-0.4f, -0.35f, 0.5f}, {0.35f, 0.15f, 0.6f}, {-0.2f, -0.3f, 0.4f}};
    for (const auto& c : circles) {
        std::vector<Point3> strip;
        for (int i = 0; i < m_circleTable.size(); ++i) {
            strip.emplace_back((c.cx + c.r * m_circleTable[i][0]) * s, (c.cy + c.r * m_circleTable[i][1]) * s, 0.f);
        }
        lines.push_back(std::move(strip));
    }
    lines.push_back({{-s, -s, 0.f}, {s, -s, 0.f}, {s, s, 0.f}, {-s, s, 0.f}});
    auto glyph = [s](const auto& points) {
        std::vector<Point3> strip;
        for (const auto& p : points) {
            // Each grid step is 0.05: cell (0, 0) lands at (0.36, -0.93) and (10, 8) at (0.86,
            // -0.53), before scaling by s. This keeps both glyphs in the lower right of the
            // square.
            strip.emplace_back((0.05f * float(p[0]) + 0.36f) * s, (0.05f * float(p[1]) - 0.93f) * s, 0.f);
        }
        return strip;
    };
    lines.push_back(glyph(GLYPH_1));
    lines.push_back(glyph(GLYPH_2));
    return lines;
}

Box3 Scatter::iconBox(TimeValue t) {
    const float s = pblock ? pblock->GetFloat(ICON_SIZE, t) : 1.f;
    Box3 box;
    box += Point3(-s, -s, 0.f);
    // The box rises to z = s although the strips are flat, so for a positive size it has volume.
    box += Point3(s, s, s);
    return box;
}

// Fills the displayed list and the counts for the fraction in m_params, so a caller has to refresh
// m_params first, as Display, PrepareDisplay and PolygonCount do.
void Scatter::rebuildDisplayedInstances() {
    const float x = m_params.displayedFraction;
    // The list is kept per fraction. New instances under an unchanged fraction do not rebuild it
    // unless m_displayedForFraction is set to another number as well. A NaN on either side keeps
    // the old list.
    if (x == m_displayedForFraction || std::isnan(x) || std::isnan(m_displayedForFraction)) {
        return;
    }
    m_displayedInstances.clear();
    m_displayedCount = 0;
    m_displayedPerObject.assign(std::size_t(m_data.objects.size()), 0);
    const int n = int(m_data.instances.size());
    // The viewport never draws more instances than primitives of its budget.
    const int listed = std::min(n, VIEWPORT_PRIMITIVE_BUDGET);
    // Reserves twice the expected number, within 0 and the cap: 1000 instances at 0.1 reserve 200.
    // It is only a guess at the size; the loop decides what is listed.
    m_displayedInstances.reserve(std::clamp(int(2.f * float(n) * x), 0, listed));
    for (int i = 0; i < n; ++i) {
        const ScatterInstance& instance = m_data.instances[i];
        // Each instance is compared through its own stored number, so a larger fraction only adds
        // instances: one shown at 0.3 is still shown at 0.5.
        if (instance.displayRandom <= x) {
            // The counts run on after the list is full, because viewportPlan needs the cost of all
            // displayed instances and not just of the listed ones.
            ++m_displayedCount;
            if (std::size_t(instance.objectIndex) < m_displayedPerObject.size()) {
                ++m_displayedPerObject[std::size_t(instance.objectIndex)];
            }
            if (m_displayedInstances.size() < listed) {
                m_displayedInstances.push(i);
            }
        }
    }
    m_displayedForFraction = x;
}

// Works only from the lists and geometry as they stand and refreshes nothing. Callers bring the
// displayed list, and for meshes or clouds the preview geometry, up to date first.
Scatter::ViewportPlan Scatter::viewportPlan(int previzType) const {
    ViewportPlan plan;
    plan.preview = ScatterPreview(previzType);
    const int listed = m_displayedInstances.size();
    if (plan.preview == ScatterPreview::NONE) {
        return plan;
    }
    if (plan.preview == ScatterPreview::FULL || plan.preview == ScatterPreview::POINT_CLOUD) {
        // Primitives of every displayed instance: its object's mesh faces or drawn cloud points.
        double total = 0.0;
        // The sum goes over objects, not instances, so its cost does not grow with the instance
        // count.
        for (std::size_t o = 0; o < m_displayedPerObject.size(); ++o) {
            double each = 0.0;
            if (plan.preview == ScatterPreview::FULL) {
                // Missing geometry counts as zero. With meshes not yet built the total would be
                // too low and the plan would wrongly stay within the budget, which is why
                // buildPreviewGeometry has to come first.
                each = o < m_previewMeshes.size() ? double(m_previewMeshes[o].getNumFaces()) : 0.0;
            } else if (o < m_pointClouds.size()) {
                // Rounds down per cloud, as the drawing loops do when they cut the cloud to its
                // shown share.
                each = std::floor(double(m_pointClouds[o].size()) * double(m_params.pointCloudFraction));
            }
            // Held in double because the product can pass the int range: 100000 instances of a
            // mesh with 50000 faces make 5,000,000,000.
            total += double(m_displayedPerObject[o]) * each;
        }
        // All or nothing: either every listed instance gets its mesh or cloud, or all of them fall
        // back to wire boxes, so the view does not mix the two.
        if (total <= double(VIEWPORT_PRIMITIVE_BUDGET)) {
            plan.drawn = listed;
            return plan;
        }
        plan.preview = ScatterPreview::WIRE_BOX;
    }
    const int each = plan.preview == ScatterPreview::DOT ? 1 : BOX_PRIMITIVES;
    // The division rounds down to stay within the budget. With a budget of 100 and 12 per box, for
    // example, 8 boxes would be drawn, using 96.
    plan.drawn = std::min(listed, VIEWPORT_PRIMITIVE_BUDGET / each);
    return plan;
}

void Scatter::buildPreviewGeometry(TimeValue t) {
    // Cleared at the start, so an object that gives no mesh below is not tried again on every
    // redraw, only after the flag is set anew.
    m_previewStale = false;
    const int count = int(m_data.objects.size());
    // One slot per object, even for those without a node, since instances look up their geometry
    // by object index. Slots not filled below stay empty and draw nothing.
    m_previewMeshes.assign(std::size_t(count), Mesh());
    m_pointClouds.assign(std::size_t(count), Array<Float4>());
    for (int i = 0; i < count; ++i) {
        INode* node = m_data.objects[i].node;
        bool mustDelete = false;
        TriObject* tri = node ? getTriObjectFromNode(node, t, mustDelete) : nullptr;
        if (!tri) {
            continue;
        }
        // The mesh is copied before the converted object may be deleted, and later steps use only
        // the copy.
        m_previewMeshes[std::size_t(i)] = tri->GetMesh();
        // The conversion sets mustDelete when it made a temporary object, which then has to be
        // freed here. Otherwise the object belongs to the node and must stay.
        if (mustDelete) {
            tri->DeleteThis();
        }
        m_pointClouds[std::size_t(i)] =
            sampleMeshPoints(m_previewMeshes[std::size_t(i)], std::size_t(POINT_CLOUD_SIZE));
    }
}

// Returns a world space box, empty when the preview is off or nothing is drawn. Both bounding box
// methods build on it and must handle the empty box.
Box3 Scatter::instancesBoundingBox(TimeValue t) {
    regenerateIfStale(t);
    Box3 box;
    const int type = previewOf(pblock, t);
    if (type == int(ScatterPreview::NONE)) {
        return box;
    }
    // The box of what is drawn; dots cover the positions, every other preview the boxes.
    const int drawn = viewportPlan(type).drawn;
    // Uses the drawn count, not the listed one, so instances dropped by the budget do not widen
    // the box.
    for (int k = 0; k < drawn; ++k) {
        const ScatterInstance& instance = m_data.instances[m_displayedInstances[k]];
        if (type == int(ScatterPreview::DOT)) {
            box += toPoint3(instance.position);
            continue;
        }
        const ScatteredObject& object = m_data.objects[instance.objectIndex];
        const AffineTm tm = instanceTransform(m_data, instance, m_params);
        // All eight corners are transformed because under a rotation the extremes need not come
        // from the two corners lo and hi.
        for (const Point3& c : corners(toPoint3(object.boxMin), toPoint3(object.boxMax))) {
            box += toPoint3((tm * Pos(c.x, c.y, c.z)).asFloat4());
        }
    }
    return box;
}

void Scatter::GetWorldBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box) {
    const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
    const Box3 icon = iconBox(t);
    box.Init();
    // The icon box is in object space and needs the node's transform; the instances box below is
    // already in world space and is added as it is.
    for (const Point3& c : corners(icon.pmin, icon.pmax)) {
        box += tm.PointTransform(c);
    }
    const Box3 instances = instancesBoundingBox(t);
    // An empty box has no meaningful corners, and adding them would spoil the result.
    if (!instances.IsEmpty()) {
        box += instances.pmin;
        box += instances.pmax;
    }
}

void Scatter::GetLocalBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box) {
    const Box3 instances = instancesBoundingBox(t);
    box = iconBox(t);
    // Passes when no axis is inverted, so a flat box or a single point, such as one dot, still
    // counts.
    if (instances.pmin.x <= instances.pmax.x && instances.pmin.y <= instances.pmax.y &&
        instances.pmin.z <= instances.pmax.z) {
        const Matrix3 inverse = Inverse(node ? node->GetObjectTM(t) : Matrix3());
        // Puts a box round the turned world box, so under a rotation the result can be larger than
        // the instances need, but not smaller.
        for (const Point3& c : corners(instances.pmin, instances.pmax)) {
            box += inverse.PointTransform(c);
        }
    }
}

bool Scatter::PolygonCount(TimeValue t, int& faces, int& vertices) {
    faces = 0;
    // 100 vertices for the icon's three circles and its square. They are reported even when the
    // preview is off.
    vertices = 3 * 32 + 4;
    // The snapshot comes first, since the rebuild reads the fraction from it.
    m_params = makeParamSnapshot(t);
    rebuildDisplayedInstances();
    const int chosen = previewOf(pblock, t);
    if (chosen == int(ScatterPreview::NONE)) {
        return true;
    }
    // The faces and points have to exist before viewportPlan adds them up.
    if ((chosen == int(ScatterPreview::FULL) || chosen == int(ScatterPreview::POINT_CLOUD)) && m_previewStale) {
        buildPreviewGeometry(t);
    }
    const ViewportPlan plan = viewportPlan(chosen);
    const int objects = int(m_data.objects.size());
    // Faces and vertices are worked out once per object, so the loop over instances only looks
    // them up.
    std::vector<std::pair<int, int>> pairs(static_cast<std::size_t>(objects));
    for (int i = 0; i < objects; ++i) {
        auto& pair = pairs[std::size_t(i)];
        // Follows the plan and not the chosen type, so a mesh preview that fell back counts as
        // wire boxes: no faces and 8 vertices each.
        switch (plan.preview) {
        case ScatterPreview::DOT:
            pair = {0, 1};
            break;
        case ScatterPreview::BOX:
            pair = {12, 8};
            break;
        case ScatterPreview::WIRE_BOX:
            pair = {0, 8};
            break;
        case ScatterPreview::FULL:
            pair = std::size_t(i) < m_previewMeshes.size()
                       ? std::pair{m_previewMeshes[std::size_t(i)].getNumFaces(),
                                   m_previewMeshes[std::size_t(i)].getNumVerts()}
                       : std::pair{0, 0};
            break;
        case ScatterPreview::POINT_CLOUD:
            pair = {0, int(m_params.pointCloudFraction * float(POINT_CLOUD_SIZE))};
            break;
        default:
            VELMIX_STOP();
        }
    }
    // Only drawn instances count: two solid boxes give 24 faces and 100 + 2 x 8 = 116 vertices.
    for (int k = 0; k < plan.drawn; ++k) {
        const int object = m_data.instances[m_displayedInstances[k]].objectIndex;
        faces += pairs[std::size_t(object)].first;
        vertices += pairs[std::size_t(object)].second;
    }
    return true;
}

// Draws one instance, or tests it when region is given. Only the mesh previews return a hit
// themselves; markers and wire boxes return 0, and drawLegacy learns of their hits from the
// window's hit code. The preview is read from m_params.previzType, which drawLegacy sets for the
// length of its loop.
int Scatter::drawInstanceLegacy(TimeValue t, int index, GraphicsWindow* gw, HitRegion* region, int flags) {
    const ScatterInstance& instance = m_data.instances[index];
    const ScatteredObject& object = m_data.objects[instance.objectIndex];
    Material material;
    const int abortOnHit = (flags & HIT_ABORTONHIT) != 0 ? 1 : 0;
    switch (ScatterPreview(m_params.previzType)) {
    case ScatterPreview::DOT: {
        const Point3 p = toPoint3(instance.position);
        // The position is in world space, so this relies on the default transform that drawLegacy
        // sets before it starts the markers.
        gw->marker(&p, MarkerType(13));
        return 0;
    }
    case ScatterPreview::BOX: {
        // Read from right to left: the unit box is first fitted to the object's box, then placed
        // by the instance transform.
        gw->setTransform(scatterToMatrix3(instanceTransform(m_data, instance, m_params) * unitBoxToObjectBox(object)));
        if (region) {
            // With a region the mesh is only tested, not rendered.
            return m_unitBoxMesh.select(gw, &material, region, abortOnHit);
        }
        m_unitBoxMesh.render(gw, &material, nullptr, 255, 1);
        return 0;
    }
    case ScatterPreview::WIRE_BOX: {
        gw->setTransform(scatterToMatrix3(instanceTransform(m_data, instance, m_params)));
        MeshBox box;
        box.min = object.boxMin;
        box.max = object.boxMax;
        drawWireBox(gw, box);
        return 0;
    }
    case ScatterPreview::FULL: {
        const std::size_t o = std::size_t(instance.objectIndex);
        if (o >= m_previewMeshes.size()) {
            return 0;
        }
        gw->setTransform(scatterToMatrix3(instanceTransform(m_data, instance, m_params)));
        if (region) {
            return m_previewMeshes[o].select(gw, &material, region, abortOnHit);
        }
        m_previewMeshes[o].render(gw, &material, nullptr, 255, 1);
        return 0;
    }
    case ScatterPreview::POINT_CLOUD: {
        const std::size_t o = std::size_t(instance.objectIndex);
        if (o >= m_pointClouds.size()) {
            return 0;
        }
        const Array<Float4>& cloud = m_pointClouds[o];
        const AffineTm tm = instanceTransform(m_data, instance, m_params);
        const int n = int(float(cloud.size()) * m_params.pointCloudFraction);
        for (int i = 0; i < n; ++i) {
            const Float4& c = cloud[std::size_t(i)];
            // The points are transformed here and not through the window, because the markers of
            // all instances share the one transform set in drawLegacy.
            const Point3 p = toPoint3((tm * Pos(c[0], c[1], c[2])).asFloat4());
            gw->marker(&p, MarkerType(13));
        }
        return 0;
    }
    default:
        VELMIX_STOP();
    }
}

// The common path of Display and HitTest: without a region it draws, with one it tests the same
// shapes. Both thus cover the same instances and icon lines.
int Scatter::drawLegacy(TimeValue t, INode* node, GraphicsWindow* gw, HitRegion* region, int flags) {
    const int chosen = previewOf(pblock, t);
    int hit = 0;
    if (chosen != int(ScatterPreview::NONE)) {
        if ((chosen == int(ScatterPreview::FULL) || chosen == int(ScatterPreview::POINT_CLOUD)) && m_previewStale) {
            buildPreviewGeometry(t);
        }
        const ViewportPlan plan = viewportPlan(chosen);
        const int type = int(plan.preview);
        // drawInstanceLegacy reads the preview from m_params, so the plan's preview, perhaps a
        // fallback, replaces the chosen one during the loop and is put back after it.
        m_params.previzType = type;
        const bool markers = type == int(ScatterPreview::DOT) || type == int(ScatterPreview::POINT_CLOUD);
        if (markers) {
            // Set once for the whole batch, as marker positions are already in world space.
            gw->setTransform(Matrix3());
            gw->startMarkers();
        }
        for (int k = 0; k < plan.drawn; ++k) {
            hit |= drawInstanceLegacy(t, m_displayedInstances[k], gw, region, flags);
            // One hit answers a test, so the loop ends early. When drawing there is no region, and
            // all planned instances are visited.
            if (region && (hit || gw->checkHitCode())) {
                break;
            }
        }
        if (markers) {
            // The early exit above leaves only the loop, so a started marker batch is closed in
            // that case too.
            gw->endMarkers();
        }
        m_params.previzType = chosen;
    }
    // The loop may have left the transform of its last instance in the window, while the icon
    // needs the node's own.
    gw->setTransform(node ? node->GetObjectTM(t) : Matrix3());
    const float s = pblock ? pblock->GetFloat(ICON_SIZE, t) : 1.f;
    const auto lines = iconLines(s);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        gw->polyline(int(lines[i].size()), lines[i].data(), nullptr, i < 4 ? 1 : 0, nullptr);
    }
    // Drawing returns 0. A test returns 1 when a mesh reported a hit or the window's hit code is
    // set, which includes the icon lines, so the scatter can be picked with the preview off.
    return region ? (hit || gw->checkHitCode() ? 1 : 0) : 0;
}

int Scatter::Display(TimeValue t, INode* node, ViewExp* vpt, int flags) {
    // Each step feeds the next: instances first, then the snapshot, then the displayed list that
    // depends on both.
    regenerateIfStale(t);
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw) {
        return 0;
    }
    gw->setColor(LINE_COLOR, nodeLineColour(node, false));
    m_params = makeParamSnapshot(t);
    rebuildDisplayedInstances();
    drawLegacy(t, node, gw, nullptr, flags);
    return 0;
}

// Tests against the parameters and the displayed list as the last update left them; unlike Display
// it refreshes neither.
int Scatter::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw) {
        return 0;
    }
    gw->setTransform(node ? node->GetObjectTM(t) : Matrix3());
    HitRegion region;
    MakeHitRegion(region, type, crossing, 4, p);
    gw->setHitRegion(&region);
    // Kept to be restored after the test, so that picking does not change how the window draws
    // next.
    const DWORD limits = gw->getRndLimits();
    // Lighting is of no use to a pick, so it is switched off while pick mode is on.
    gw->setRndLimits((limits & ~GW_ILLUM) | GW_PICK);
    // An earlier hit left in the window would count as one of this test, because drawLegacy reads
    // the same code.
    gw->clearHitCode();
    const int hit = drawLegacy(t, node, gw, &region, flags);
    gw->setRndLimits(limits);
    return hit;
}

// Brings instances, parameters, displayed list and preview geometry up to date. UpdatePerNodeItems
// uses them without refreshing, so it has to run after this.
bool Scatter::PrepareDisplay(const UpdateDisplayContext& context) {
    const TimeValue t = context.GetDisplayTime();
    regenerateIfStale(t);
    m_params = makeParamSnapshot(t);
    rebuildDisplayedInstances();
    const int type = previewOf(pblock, t);
    if ((type == int(ScatterPreview::FULL) || type == int(ScatterPreview::POINT_CLOUD)) && m_previewStale) {
        buildPreviewGeometry(t);
    }
    GenerateMeshRenderItemsContext generate;
    generate.time = t;
    generate.wireframe = context.wireframeView;
    // Prepares for what the plan shows: when meshes are over the budget, wire boxes are drawn and
    // no mesh needs preparing.
    const ScatterPreview shown = viewportPlan(type).preview;
    if (shown == ScatterPreview::FULL) {
        // Taken by reference, since the display data must be prepared on the stored mesh that
        // UpdatePerNodeItems asks later.
        for (Mesh& mesh : m_previewMeshes) {
            IMeshDisplay2* display = meshDisplay(mesh);
            if (!display || !display->PrepareDisplay(generate)) {
                return false;
            }
        }
    } else if (shown == ScatterPreview::BOX) {
        IMeshDisplay2* display = meshDisplay(m_unitBoxMesh);
        return display && display->PrepareDisplay(generate);
    }
    return true;
}

bool Scatter::UpdatePerNodeItems(const UpdateDisplayContext& context, UpdateNodeContext& nodeContext,
                                 IRenderItemContainer& target) {
    // The items are made anew below; without this the earlier ones would be shown as well.
    target.ClearAllRenderItems();
    const TimeValue t = context.GetDisplayTime();
    const ViewportPlan plan = viewportPlan(previewOf(pblock, t));
    GenerateMeshRenderItemsContext generate;
    generate.time = t;
    generate.wireframe = context.wireframeView;
    // Each instance shows the items of its mesh under its own matrix.
    auto addInstanced = [&](const RenderItemContainer& items, const AffineTm& tm) {
        for (std::size_t i = 0; i < items.GetNumberOfRenderItems(); ++i) {
            // Each instance wraps the same mesh items in a handle of its own, so the mesh is not
            // copied per instance and only the matrix differs.
            RenderItemHandle decorated = RenderItemHandleDecorator(items.GetRenderItem(i));
            // The instance transform already leads to world space, so the matrix is given as
            // absolute and not relative to the node.
            decorated.SetAbsoluteMatrix(scatterToMatrix3(tm));
            target.AddRenderItem(decorated);
        }
    };
    switch (plan.preview) {
    case ScatterPreview::NONE:
        break;
    case ScatterPreview::DOT:
        target.AddRenderItem(gizmo(std::make_shared<DotsItem>(this)));
        break;
    case ScatterPreview::BOX: {
        IMeshDisplay2* display = meshDisplay(m_unitBoxMesh);
        RenderItemContainer boxItems;
        // The unit box's items are fetched once and reused for every instance below.
        if (!display || !display->GetRenderItems(generate, nodeContext, boxItems)) {
            return false;
        }
        for (int k = 0; k < plan.drawn; ++k) {
            const ScatterInstance& instance = m_data.instances[m_displayedInstances[k]];
            addInstanced(boxItems, instanceTransform(m_data, instance, m_params) *
                                       unitBoxToObjectBox(m_data.objects[instance.objectIndex]));
        }
        break;
    }
    case ScatterPreview::WIRE_BOX:
        // One item holds the boxes of all instances, unlike the solid preview, which adds items
        // per instance.
        target.AddRenderItem(gizmo(std::make_shared<WireBoxItem>(this)));
        break;
    case ScatterPreview::FULL: {
        // Filled once per object and then shared by all its instances. The index matches the
        // preview meshes and thus the object index.
        std::vector<RenderItemContainer> perObject(m_previewMeshes.size());
        for (std::size_t o = 0; o < m_previewMeshes.size(); ++o) {
            IMeshDisplay2* display = meshDisplay(m_previewMeshes[o]);
            if (!display) {
                return false;
            }
            display->GetRenderItems(generate, nodeContext, perObject[o]);
        }
        for (int k = 0; k < plan.drawn; ++k) {
            const ScatterInstance& instance = m_data.instances[m_displayedInstances[k]];
            const std::size_t o = std::size_t(instance.objectIndex);
            if (o < perObject.size()) {
                addInstanced(perObject[o], instanceTransform(m_data, instance, m_params));
            }
        }
        break;
    }
    case ScatterPreview::POINT_CLOUD:
        target.AddRenderItem(gizmo(std::make_shared<PointCloudItem>(this)));
        break;
    default:
        VELMIX_STOP();
    }
    // Reached from every preview that did not fail, also with the preview off, so an empty scatter
    // still shows its icon.
    target.AddRenderItem(gizmo(std::make_shared<IconItem>(this)));
    return true;
}

} // namespace Velmix

// The light through the viewport's render items: the shape's visible edges, the gizmo and the
// target line as spline items (built once per per-node update), and the shaded shape kept for the
// per-view update.

#include "hostutils/Light/Light.h"

#include "host/objects/Controller.h"
#include "host/objects/Node.h"
#include "host/ui/RenderItems.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using namespace Host;
namespace E = LightEmission;

// Packs red into the lowest byte, then green, then blue, after clamping each channel to 0..1.
// Yellow (1, 1, 0) gives 255 + 255 * 256 = 65535.
DWORD pack(const Color& c) {
    const auto channel = [](float v) { return DWORD(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return channel(c.r) + channel(c.g) * 256 + channel(c.b) * 65536;
}

/// The node's look-at target, or null.
INode* targetOf(INode* node) { return node ? node->GetTarget() : nullptr; }

} // namespace

/// The gizmo: direction lines or the IES web, built while its flag is set.
class Light::LinesItem : public SplineRenderItem {
public:
    // Takes the colour as it is now and is not told of later changes. A new colour or shape
    // reaches the screen because UpdatePerNodeItems creates a fresh item, whose build flag is set
    // again.
    LinesItem(Light* light, const Color& colour) : m_light(light), m_colour(colour) {}
    void Realize(DrawContext& context) override {
        INode* node = context.GetCurrentNode();
        if (!m_build || !node) {
            // The flag stays set when there is no node, so the next realisation tries again.
            return;
        }
        ClearLines();
        Gizmo gizmo = m_light->buildGizmo(context.GetTime());
        for (std::size_t i = 0; i < gizmo.polylines.size(); ++i) {
            AddLineStrip(gizmo.polylines[i].data(), m_colour, gizmo.polylines[i].size(), gizmo.closed[i], false);
        }
        // The segments hold start and end points in turn, so they go in as separate lines, unlike
        // the connected strips above. With an IES web this list is empty.
        AddLineStrip(gizmo.segments.data(), m_colour, gizmo.segments.size(), false, true);
        m_build = false;
    }

private:
    Light* m_light;
    Color m_colour;
    bool m_build = true;
};

/// The line from the light to its target, rebuilt at every realisation.
class Light::TargetLineItem : public SplineRenderItem {
public:
    void Realize(DrawContext& context) override {
        INode* node = context.GetCurrentNode();
        if (node) {
            // Clears the pair mark that HitTest sets, so an earlier hit on the line does not
            // outlast a redraw.
            node->SetTargetNodePair(0);
        }
        ClearLines();
        INode* target = targetOf(node);
        if (!node || !target) {
            return;
        }
        const TimeValue t = context.GetTime();
        // The length is the distance between the two nodes' positions at this time. The line
        // itself is laid along the light's own -z, from its origin: a target 50 units away ends it
        // at (0, 0, -50).
        const float d = (node->GetNodeTM(t).GetTrans() - target->GetNodeTM(t).GetTrans()).Length();
        const Point3 line[2] = {Point3(0.f, 0.f, 0.f), Point3(0.f, 0.f, -d)};
        AddLineStrip(line, Color(76.f / 255.f, 180.f / 255.f, 252.f / 255.f), 2, false, false);
    }
    /// A hit on the line picks the light together with its target.
    void HitTest(DrawContext& context) override {
        if (INode* node = context.GetCurrentNode()) {
            node->SetTargetNodePair(1);
        }
    }
};

/// The shape mesh's visible edges, each once, built while its flag is set.
class Light::MeshEdgeItem : public SplineRenderItem {
public:
    MeshEdgeItem(Light* light, const Color& colour) : m_light(light), m_colour(colour) {}
    // Collects the edges in a list per lower vertex, then flattens the lists into index pairs. For
    // the rectangle's faces (0, 2, 1) and (2, 0, 3) the diagonal 0-2 is hidden, and the pairs come
    // out as 0-1, 0-3, 1-2, 2-3.
    void Realize(DrawContext& context) override {
        if (!m_build) {
            return;
        }
        m_build = false;
        if (!context.GetCurrentNode()) {
            return;
        }
        const Mesh& mesh = m_light->shapeMesh(context.GetTime());
        const std::size_t n = mesh.verts.size();
        // Each edge once, as (lower, higher), in order of the lower vertex.
        std::vector<std::vector<int>> higher(n);
        for (const Face& f : mesh.faces) {
            for (int k = 0; k < 3; ++k) {
                // Edge k runs from corner k to the next one, and its visibility bit is EDGE_A
                // shifted by k, so the three edge flags must stay consecutive bits in that order.
                if (!(f.flags & (EDGE_A << k))) {
                    continue;
                }
                const std::uint32_t a = f.v[k], b = f.v[(k + 1) % 3];
                // Skips indices outside the vertex array, which would overrun the lists, and edges
                // whose two ends are the same vertex.
                if (a >= n || b >= n || a == b) {
                    continue;
                }
                // Two faces walk a shared edge in opposite directions. Filing it under its lower
                // vertex makes both forms equal, so the search below finds the duplicate.
                std::vector<int>& list = higher[std::min(a, b)];
                const int other = int(std::max(a, b));
                if (std::find(list.begin(), list.end(), other) == list.end()) {
                    list.push_back(other);
                }
            }
        }
        std::vector<int> pairs;
        for (std::size_t low = 0; low < n; ++low) {
            for (const int high : higher[low]) {
                pairs.push_back(int(low));
                pairs.push_back(high);
            }
        }
        ClearLines();
        // Every vertex gets the same packed colour, because the colour list runs parallel to the
        // vertices, not to the edges.
        AddLineList(mesh.verts, std::vector<DWORD>(n, pack(m_colour)), pairs);
    }

private:
    Light* m_light;
    Color m_colour;
    bool m_build = true;
};

// Splits the light's display by how long each part holds. The edges, the gizmo and the target line
// are added per node; the shaded shape is prepared in the same pass but parked in the light, and
// UpdatePerViewItems hands it to each view that is not in wireframe.
class Light::DisplayInterface : public IObjectDisplay2 {
public:
    explicit DisplayInterface(Light* light) : m_light(light) {}
    unsigned long GetObjectDisplayRequirement() const override { return ObjectDisplayRequireUpdatePerViewItems; }
    bool PrepareDisplay(const UpdateDisplayContext&) override { return true; }
    bool UpdatePerNodeItems(const UpdateDisplayContext& context, UpdateNodeContext& nodeContext,
                            IRenderItemContainer& target) override {
        target.ClearAllRenderItems();
        // Dropped before the early returns, so a light that has lost its node, its block or its
        // size leaves no old shaded shape for the per-view update.
        m_light->m_shadedItem.Release();
        const TimeValue t = context.GetDisplayTime();
        INode* node = nodeContext.GetRenderNode();
        IParamBlock2* block = m_light->pblock;
        if (!node || !block) {
            return true;
        }
        const bool wireframe = block->GetInt(E::VIEWPORT_WIREFRAME, t) != 0;
        // The area has to be current before LinesItem builds its direction lines, since their
        // length depends on it. The size test follows at once, and a light without size shows no
        // items.
        m_light->computeEmitterArea(t, node->GetObjectTM(t));
        if (!m_light->hasSize(t)) {
            return true;
        }
        const bool on = m_light->GetUseLight() != 0;
        Point3 wire = on ? Point3(1.f, 1.f, 0.f) : Point3(0.f, 0.f, 0.f);
        if (node->Selected()) {
            wire = GetUIColor(COLOR_SELECTION);
        } else if (node->IsFrozen()) {
            wire = GetUIColor(COLOR_FREEZE);
        }
        const Color wireColour(wire.x, wire.y, wire.z);
        Mesh& mesh = m_light->shapeMesh(t);
        auto* meshDisplay = dynamic_cast<IMeshDisplay2*>(mesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID));
        if (!meshDisplay) {
            return false;
        }
        RenderItemHandle edges(std::make_shared<MeshEdgeItem>(m_light, wireColour));
        // With the light's own wireframe option on, the edges are its only outline and join the
        // gizmo group. Otherwise they belong to the wireframe group, and the shaded shape stands
        // for the light in the other views.
        edges.SetVisibilityGroup(wireframe ? RenderItemVisible_Gizmo : RenderItemVisible_Wireframe);
        target.AddRenderItem(edges);
        RenderItemHandle lines(std::make_shared<LinesItem>(m_light, wireColour));
        lines.SetVisibilityGroup(RenderItemVisible_Gizmo);
        target.AddRenderItem(lines);
        RenderItemHandle targetLine(std::make_shared<TargetLineItem>());
        targetLine.SetVisibilityGroup(RenderItemVisible_Gizmo);
        target.AddRenderItem(targetLine);
        if (!wireframe) {
            Interval valid = FOREVER;
            Point3 c = m_light->GetRGBColor(t, valid);
            if (node->IsFrozen()) {
                c = GetUIColor(COLOR_FREEZE);
            } else if (!on && !node->Selected()) {
                c = Point3(0.f, 0.f, 0.f);
            }
            GenerateMeshRenderItemsContext generate{t, false};
            RenderItemContainer made;
            // Any step that fails or yields no item simply leaves the shaded shape unset: the
            // lines already added stay, and the per-view update then adds nothing.
            if (meshDisplay->PrepareDisplay(generate) && meshDisplay->GetRenderItems(generate, nodeContext, made) &&
                made.GetNumberOfRenderItems() > 0) {
                // Only the first generated item is used. The decorator wraps it so that its
                // visibility group can be set here.
                RenderItemHandle shaded = RenderItemHandleDecorator(made.GetRenderItem(0));
                if (auto* item = dynamic_cast<MeshRenderItem*>(shaded.Get())) {
                    item->SetColor(Color(c.x, c.y, c.z));
                }
                shaded.SetVisibilityGroup(RenderItemVisible_Gizmo);
                // Kept in the light instead of being added to target, because whether it is wanted
                // depends on the view.
                m_light->m_shadedItem = shaded;
            }
        }
        return true;
    }
    bool UpdatePerViewItems(const UpdateDisplayContext& context, UpdateNodeContext&, UpdateViewContext& view,
                            IRenderItemContainer& target) override {
        // The option is read again at the view's time, since an animated value may differ from the
        // one the items were prepared with. False means nothing was added for this view.
        if (!m_light->m_shadedItem.IsValid() || view.IsWireframe() || !m_light->pblock ||
            m_light->pblock->GetInt(E::VIEWPORT_WIREFRAME, context.GetDisplayTime())) {
            return false;
        }
        target.AddRenderItem(m_light->m_shadedItem);
        return true;
    }

private:
    Light* m_light;
};

Light::DisplayPointer Light::makeDisplayInterface() { return DisplayPointer(new DisplayInterface(this)); }

Host::BaseInterface* Light::displayInterface() { return m_display.get(); }

// Defined here because DisplayInterface is a complete type only in this file, and delete needs the
// complete type to run its destructor.
void Light::DisplayInterfaceDeleter::operator()(DisplayInterface* display) const { delete display; }

} // namespace Velmix

/*
 * Turns render items into viewport primitives and adds them to a graphics window.
 * RecordRenderItems walks a container, realises each item, sets its transform and calls Display,
 * which by default collects object-space primitives from Record and moves them into the window.
 * Spline, marker and mesh items differ in how they are filled beforehand and in what Record makes
 * of that. A mesh hands out its item through the display interface that Mesh::GetInterface
 * answers.
 */
#include "host/ui/RenderItems.h"

#include "host/objects/Node.h"
#include "host/objects/Object.h"

namespace Velmix::Host {

ICustomRenderItem::~ICustomRenderItem() = default;
IRenderItemContainer::~IRenderItemContainer() = default;
ConsolidationKey::~ConsolidationKey() = default;

IDisplayManager* GetIDisplayManager() {
    static IDisplayManager manager;
    return &manager;
}

void ICustomRenderItem::Display(DrawContext& context) {
    if (!context.window) {
        return;
    }
    std::vector<ViewportPrimitive> primitives;
    Record(primitives);
    for (ViewportPrimitive& p : primitives) {
        context.window->add(std::move(p));
    }
}

namespace {

Point3 toPoint(const Color& c) { return Point3(c.r, c.g, c.b); }

class MeshDisplay : public IMeshDisplay2 {
public:
    bool PrepareDisplay(const GenerateMeshRenderItemsContext&) override { return mesh != nullptr; }
    bool GetRenderItems(const GenerateMeshRenderItemsContext&, UpdateNodeContext&, IRenderItemContainer& target) override {
        if (!mesh) {
            return false;
        }
        // The item copies the mesh, so it stays valid when this display object is pointed at
        // another one.
        target.AddRenderItem(RenderItemHandle(std::make_shared<MeshRenderItem>(*mesh, Color(0.5f, 0.5f, 0.5f))));
        return true;
    }
    Mesh* mesh = nullptr;
};

} // namespace

void SplineRenderItem::AddLineStrip(const Point3* points, const Color& colour, std::size_t count, bool closed,
                                    bool segmented) {
    if (!points || count == 0) {
        return;
    }
    if (segmented) {
        for (std::size_t i = 0; i + 1 < count; i += 2) {
            m_lines.push_back(Line{{points[i], points[i + 1]}, colour, false});
        }
        return;
    }
    m_lines.push_back(Line{std::vector<Point3>(points, points + count), colour, closed});
}

void SplineRenderItem::AddLineList(const std::vector<Point3>& positions, const std::vector<DWORD>& colours,
                                   const std::vector<int>& pairs) {
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const int a = pairs[i], b = pairs[i + 1];
        if (a < 0 || b < 0 || std::size_t(a) >= positions.size() || std::size_t(b) >= positions.size()) {
            continue;
        }
        // The whole line takes the colour of its first vertex, or white when colours has no entry
        // for it.
        const Point3 c = std::size_t(a) < colours.size() ? WireColorToPoint3(colours[std::size_t(a)]) : Point3(1, 1, 1);
        m_lines.push_back(Line{{positions[std::size_t(a)], positions[std::size_t(b)]}, Color(c.x, c.y, c.z), false});
    }
}

void SplineRenderItem::Record(std::vector<ViewportPrimitive>& out) {
    for (const Line& line : m_lines) {
        ViewportPrimitive p;
        p.kind = ViewportPrimitive::POLYLINE;
        p.points = line.points;
        p.colours.push_back(toPoint(line.colour));
        p.closed = line.closed;
        out.push_back(std::move(p));
    }
}

void MarkerRenderItem::AddMarker(const Point3& position, int type, const Color& colour) {
    m_markers.push_back(Mark{position, type, colour});
}

void MarkerRenderItem::Record(std::vector<ViewportPrimitive>& out) {
    for (const Mark& mark : m_markers) {
        ViewportPrimitive p;
        p.kind = ViewportPrimitive::MARKER;
        p.points.push_back(mark.position);
        p.colours.push_back(toPoint(mark.colour));
        p.marker = mark.type;
        out.push_back(std::move(p));
    }
}

MeshRenderItem::MeshRenderItem(const Mesh& mesh, const Color& colour) : m_mesh(std::make_unique<Mesh>(mesh)), m_colour(colour) {}
// Defined here because the header only declares Mesh, and unique_ptr needs the complete type to
// delete it.
MeshRenderItem::~MeshRenderItem() = default;

void MeshRenderItem::Record(std::vector<ViewportPrimitive>& out) {
    const auto& verts = m_mesh->verts;
    for (const Face& face : m_mesh->faces) {
        if (face.Hidden() || face.v[0] >= verts.size() || face.v[1] >= verts.size() || face.v[2] >= verts.size()) {
            continue;
        }
        ViewportPrimitive p;
        p.kind = ViewportPrimitive::MESH_FACE;
        p.points = {verts[face.v[0]], verts[face.v[1]], verts[face.v[2]]};
        p.colours.push_back(toPoint(m_colour));
        out.push_back(std::move(p));
    }
}

BaseInterface* Mesh::GetInterface(Interface_ID id) {
    if (id == IMESH_DISPLAY2_INTERFACE_ID) {
        static MeshDisplay display;
        // One object serves all meshes and points at the mesh asked last, so take its items before
        // asking another mesh.
        display.mesh = this;
        return &display;
    }
    return nullptr;
}

void RecordRenderItems(const IRenderItemContainer& items, INode* node, TimeValue t, GraphicsWindow& gw,
                       bool wireframeView) {
    const Matrix3 objectTM = node ? node->GetObjectTM(t) : Matrix3();
    const Matrix3 saved = gw.getTransform();
    for (std::size_t i = 0; i < items.GetNumberOfRenderItems(); ++i) {
        const RenderItemHandle handle = items.GetRenderItem(i);
        ICustomRenderItem* item = handle.Get();
        // Items start in the shaded group, so a wireframe view leaves out those that were given no
        // other group.
        if (!item || (wireframeView && item->visibilityGroup == RenderItemVisible_Shaded)) {
            continue;
        }
        DrawContext context{node, t, &gw};
        item->Realize(context);
        // Absolute is tested first because SetAbsoluteMatrix leaves an earlier offset flag set.
        gw.setTransform(handle.absolute() ? handle.matrix() : handle.offset() ? handle.matrix() * objectTM : objectTM);
        // Counted after Realize and just before Display, so the key is marked from the item's own
        // first primitive: with 10 already recorded, marking starts at index 10.
        const std::size_t first = gw.recording().primitives.size();
        item->Display(context);
        gw.markConsolidated(first, handle.GetConsolidationData().key);
    }
    gw.setTransform(saved);
}

} // namespace Velmix::Host

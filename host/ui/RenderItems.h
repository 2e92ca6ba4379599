#pragma once
// Viewport render items: what objects that display through IObjectDisplay2 hand the viewport
// instead of drawing into its graphics window. An object fills a container per node (and per
// view) with items: spline items (line strips), marker items, mesh items that a mesh generates
// through IMeshDisplay2, custom items built at realisation, and decorators that give an item
// another transform or visibility group. The viewport realises each item with a draw context
// and records what it holds into the graphics window's recording (GraphicsWindow.h), under the
// node's object transform unless a decorator says otherwise.
//
// Thread rules: the user-interface thread.

#include "host/objects/Animatable.h"
#include "host/ui/GraphicsWindow.h"

#include <memory>
#include <vector>

namespace Velmix::Host {

class INode;
class Mesh;
class ViewExp;

constexpr Interface_ID IOBJECT_DISPLAY2_INTERFACE_ID{0x40b4a1f1, 0x28a05a2d};
constexpr Interface_ID IMESH_DISPLAY2_INTERFACE_ID{0x177b2945, 0x776a1f62};

/// What GetObjectDisplayRequirement answers.
constexpr unsigned long ObjectDisplayRequireLegacyDisplayMode = 0x1;
constexpr unsigned long ObjectDisplayRequireUpdatePerViewItems = 0x2;

// Visibility groups of items.
constexpr int RenderItemVisible_Shaded = 1;
constexpr int RenderItemVisible_Wireframe = 2;
constexpr int RenderItemVisible_Gizmo = 3;

struct UpdateDisplayContext {
    TimeValue displayTime = 0;
    bool wireframeView = false;
    TimeValue GetDisplayTime() const { return displayTime; }
};

struct UpdateNodeContext {
    INode* node = nullptr;
    INode* GetRenderNode() const { return node; }
};

struct UpdateViewContext {
    ViewExp* view = nullptr;
    bool wireframe = false;
    bool IsWireframe() const { return wireframe; }
};

struct DrawContext {
    INode* node = nullptr;
    TimeValue time = 0;
    /// The viewport's graphics window (the legacy drawing path), its transform set for the item.
    GraphicsWindow* window = nullptr;
    INode* GetCurrentNode() const { return node; }
    TimeValue GetTime() const { return time; }
    GraphicsWindow* GetLegacyWindow() const { return window; }
};

/// The display manager: the graphics device's feature level (110 unless set; devices below
/// 50 lack the vertex buffers that marker items draw from) and whether viewports run retained
/// (render items; true unless set).
class IDisplayManager {
public:
    int GetDeviceFeatureLevel() const { return m_featureLevel; }
    void SetDeviceFeatureLevel(int level) { m_featureLevel = level; }
    bool IsRetainedModeEnabled() const { return m_retained; }
    void SetRetainedModeEnabled(bool on) { m_retained = on; }

private:
    int m_featureLevel = 110;
    bool m_retained = true;
};
/// The host's display manager (one for the process).
IDisplayManager* GetIDisplayManager();

/// What lets the viewport draw items of many nodes as one batch: items handed in with the same
/// key and strategy share it. A key lives with its owner; Update tells it the items changed.
class ConsolidationKey {
public:
    virtual ~ConsolidationKey();
    void Update(int what) { ++m_updates; }
    int updates() const { return m_updates; }

private:
    int m_updates = 0;
};
class SplineItemKey : public ConsolidationKey {};
class MeshEdgeKey : public ConsolidationKey {};

enum ConsolidationStrategy : int { NO_CONSOLIDATION = 0, SPLINE_CONSOLIDATION = 1, MESH_EDGE_CONSOLIDATION = 2 };
struct ConsolidationData {
    ConsolidationStrategy strategy = NO_CONSOLIDATION;
    const ConsolidationKey* key = nullptr;
};

/// One item; Realize builds its content (custom items) before it is shown.
class ICustomRenderItem {
public:
    virtual ~ICustomRenderItem();
    virtual void Realize(DrawContext& context) {}
    /// Tells the item it was hit (a spline item's hit notification).
    virtual void HitTest(DrawContext& context) {}
    /// The item's content in the layer's recording form (object space).
    virtual void Record(std::vector<ViewportPrimitive>& out) = 0;
    /// Shows the item: by default its recording goes into the context's window.
    virtual void Display(DrawContext& context);

    int visibilityGroup = RenderItemVisible_Shaded;
};

/// Line strips, each with its colour.
class SplineRenderItem : public ICustomRenderItem {
public:
    void ClearLines() { m_lines.clear(); }
    /// count points; closed joins the last to the first; segmented draws pairs as separate lines.
    void AddLineStrip(const Point3* points, const Color& colour, std::size_t count, bool closed, bool segmented);
    /// An index list of line pairs over positions, with per-vertex colours (0x00bbggrr).
    void AddLineList(const std::vector<Point3>& positions, const std::vector<DWORD>& colours,
                     const std::vector<int>& pairs);
    std::size_t NumLines() const { return m_lines.size(); }
    void Record(std::vector<ViewportPrimitive>& out) override;

private:
    struct Line {
        std::vector<Point3> points;
        Color colour;
        bool closed = false;
    };
    std::vector<Line> m_lines;
};

/// Markers, each with its type and colour.
class MarkerRenderItem : public ICustomRenderItem {
public:
    void ClearMarkers() { m_markers.clear(); }
    void AddMarker(const Point3& position, int type, const Color& colour);
    std::size_t NumMarkers() const { return m_markers.size(); }
    void Record(std::vector<ViewportPrimitive>& out) override;

protected:
    struct Mark {
        Point3 position;
        int type = 0;
        Color colour;
    };
    std::vector<Mark> m_markers;
};

/// A mesh's faces (and visible edges) in one colour.
class MeshRenderItem : public ICustomRenderItem {
public:
    MeshRenderItem(const Mesh& mesh, const Color& colour);
    ~MeshRenderItem() override;
    void SetColor(const Color& colour) { m_colour = colour; }
    void Record(std::vector<ViewportPrimitive>& out) override;

private:
    std::unique_ptr<Mesh> m_mesh;
    Color m_colour;
};

/// A shared handle to an item; empty when it holds none.
class RenderItemHandle {
public:
    RenderItemHandle() = default;
    explicit RenderItemHandle(std::shared_ptr<ICustomRenderItem> item) : m_item(std::move(item)) {}
    bool IsValid() const { return m_item != nullptr; }
    void Release() { m_item.reset(); }
    ICustomRenderItem* Get() const { return m_item.get(); }
    void SetVisibilityGroup(int group) {
        if (m_item) {
            m_item->visibilityGroup = group;
        }
    }
    /// The transform the item is shown with instead of the node's (absolute) or after it.
    void SetAbsoluteMatrix(const Matrix3& tm) {
        m_absolute = true;
        m_matrix = tm;
    }
    void SetOffsetMatrix(const Matrix3& tm) {
        m_absolute = false;
        m_offset = true;
        m_matrix = tm;
    }
    bool absolute() const { return m_absolute; }
    bool offset() const { return m_offset; }
    const Matrix3& matrix() const { return m_matrix; }
    void SetConsolidationData(const ConsolidationData& data) { m_consolidation = data; }
    const ConsolidationData& GetConsolidationData() const { return m_consolidation; }

private:
    std::shared_ptr<ICustomRenderItem> m_item;
    ConsolidationData m_consolidation;
    bool m_absolute = false;
    bool m_offset = false;
    Matrix3 m_matrix;
};

/// A decorator: another handle to the same item with its own transform.
inline RenderItemHandle RenderItemHandleDecorator(const RenderItemHandle& item) { return item; }

using RenderItemHandleArray = std::vector<RenderItemHandle>;

class IRenderItemContainer {
public:
    virtual ~IRenderItemContainer();
    virtual void AddRenderItem(const RenderItemHandle& item) = 0;
    virtual void AddRenderItems(const RenderItemHandleArray& items) = 0;
    virtual void ClearAllRenderItems() = 0;
    virtual std::size_t GetNumberOfRenderItems() const = 0;
    virtual RenderItemHandle GetRenderItem(std::size_t i) const = 0;
};

/// The layer's container.
class RenderItemContainer : public IRenderItemContainer {
public:
    void AddRenderItem(const RenderItemHandle& item) override {
        if (item.IsValid()) {
            m_items.push_back(item);
        }
    }
    void AddRenderItems(const RenderItemHandleArray& items) override {
        for (const RenderItemHandle& item : items) {
            AddRenderItem(item);
        }
    }
    void ClearAllRenderItems() override { m_items.clear(); }
    std::size_t GetNumberOfRenderItems() const override { return m_items.size(); }
    RenderItemHandle GetRenderItem(std::size_t i) const override {
        return i < m_items.size() ? m_items[i] : RenderItemHandle();
    }

private:
    RenderItemHandleArray m_items;
};

/// The display interface of objects that hand the viewport render items.
class IObjectDisplay2 : public BaseInterface {
public:
    Interface_ID GetID() override { return IOBJECT_DISPLAY2_INTERFACE_ID; }
    virtual unsigned long GetObjectDisplayRequirement() const { return 0; }
    virtual bool PrepareDisplay(const UpdateDisplayContext& context) { return true; }
    virtual bool UpdatePerNodeItems(const UpdateDisplayContext& context, UpdateNodeContext& node,
                                    IRenderItemContainer& target) = 0;
    virtual bool UpdatePerViewItems(const UpdateDisplayContext& context, UpdateNodeContext& node,
                                    UpdateViewContext& view, IRenderItemContainer& target) {
        return false;
    }
};

struct GenerateMeshRenderItemsContext {
    TimeValue time = 0;
    bool wireframe = false;
};

/// What a mesh answers for IMESH_DISPLAY2_INTERFACE_ID (Mesh::GetInterface).
class IMeshDisplay2 : public BaseInterface {
public:
    Interface_ID GetID() override { return IMESH_DISPLAY2_INTERFACE_ID; }
    virtual bool PrepareDisplay(const GenerateMeshRenderItemsContext& context) = 0;
    /// Adds one mesh item (faces in the grey of the viewport material).
    virtual bool GetRenderItems(const GenerateMeshRenderItemsContext& context, UpdateNodeContext& node,
                                IRenderItemContainer& target) = 0;
};

/// Realises the items of a container and records them for node at t into the window.
void RecordRenderItems(const IRenderItemContainer& items, INode* node, TimeValue t, GraphicsWindow& gw,
                       bool wireframeView);

} // namespace Velmix::Host

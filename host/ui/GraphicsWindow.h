#pragma once
// The graphics window of a viewport as objects draw into it: a transform (object to world), line,
// fill and text colours, a material, rendering limits, and the primitives (polylines, segments,
// markers, text, triangles, meshes). The layer renders nothing on the spot: it records every
// primitive with its transform, colour and world points (ViewportRecording), which a program
// draws later through the active camera (UiDrawing.h). In pick mode (GW_PICK set with a hit
// region) primitives are hit tested against the region instead of recorded: the hit code and the
// distance of the nearest hit are kept until cleared.
//
// Screen coordinates: pixels of the window, x right, y down; views look along -z of their view
// space (world to view: ViewExp::GetAffineTM).
//
// Thread rules: the user-interface thread.

#include "host/objects/HostMath.h"
#include "host/objects/HostTypes.h"

#include <vector>

namespace Velmix::Host {

class INode;
class Mesh;

// Rendering limits.
constexpr DWORD GW_WIREFRAME = 0x1;
constexpr DWORD GW_ILLUM = 0x2;
constexpr DWORD GW_FLAT = 0x4;
constexpr DWORD GW_SPECULAR = 0x8;
constexpr DWORD GW_TEXTURE = 0x10;
constexpr DWORD GW_Z_BUFFER = 0x20;
constexpr DWORD GW_BACKCULL = 0x100;
constexpr DWORD GW_PICK = 0x1000;
constexpr DWORD GW_BOX_MODE = 0x2000;
constexpr DWORD GW_ALL_EDGES = 0x4000;

// Colours of setColor.
enum ColorType : int { LINE_COLOR = 0, FILL_COLOR = 1, TEXT_COLOR = 2, CLEAR_COLOR = 3 };

// Marker shapes (any number is recorded as given).
enum MarkerType : int {
    POINT_MRKR = 0,
    HOLLOW_BOX_MRKR = 1,
    PLUS_SIGN_MRKR = 2,
    ASTERISK_MRKR = 3,
    X_MRKR = 4,
    BIG_BOX_MRKR = 5,
    CIRCLE_MRKR = 6,
    TRIANGLE_MRKR = 7,
    DIAMOND_MRKR = 8,
    SM_HOLLOW_BOX_MRKR = 9,
    SM_CIRCLE_MRKR = 10,
    DOT_MRKR = 21,
};

// Hit regions.
constexpr int POINT_RGN = 0x1;
constexpr int RECT_RGN = 0x2;
constexpr int CIRCLE_RGN = 0x4;
// Hit test types and flags of HitTest calls.
constexpr int HITTYPE_POINT = 1;
constexpr int HITTYPE_BOX = 2;
constexpr int HITTYPE_CIRCLE = 3;
constexpr int HIT_SELONLY = 0x1;
constexpr int HIT_UNSELONLY = 0x2;
constexpr int HIT_ABORTONHIT = 0x8;

struct HitRegion {
    int type = POINT_RGN;
    /// Crossing: a box hits what it touches; else only what lies inside it.
    int crossing = 1;
    /// Pixels around a point that still hit.
    int epsilon = 4;
    IPoint2 point;
    /// A box region's corners.
    IPoint2 corner0;
    IPoint2 corner1;
};

/// A hit region of a hit-test call (type HITTYPE_POINT: the point with epsilon; HITTYPE_BOX: p
/// and p + 1 are the corners).
void MakeHitRegion(HitRegion& region, int type, int crossing, int epsilon, const IPoint2* p);

/// The viewport's material.
struct Material {
    Point3 Ka{0.f, 0.f, 0.f};
    Point3 Kd{0.5f, 0.5f, 0.5f};
    Point3 Ks{0.9f, 0.9f, 0.9f};
    float shininess = 0.f;
    float shinStrength = 0.f;
    float opacity = 1.f;
    float selfIllum = 0.f;
};

/// The host's user-interface colours.
constexpr int COLOR_SELECTION = 0;
constexpr int COLOR_SUBSELECTION = 1;
constexpr int COLOR_FREEZE = 2;
Point3 GetUIColor(int which);
/// The colour manager's colour for the nodes shown as dependents.
constexpr int COLORMAN_SHOW_DEPENDENCIES = 64;
/// A colour of the host's colour manager by id (grey for an id the layer does not know).
Point3 GetColorManColor(int id);

/// One recorded primitive.
struct ViewportPrimitive {
    enum Kind { POLYLINE, SEGMENT, MARKER, TEXT, TRIANGLE, MESH_FACE, MESH_EDGE };
    Kind kind = POLYLINE;
    /// The transform it was drawn with and its points in that frame and in the world.
    Matrix3 transform;
    std::vector<Point3> points;
    std::vector<Point3> world;
    /// One colour per point (polylines with per-point colours), else the current colour once.
    std::vector<Point3> colours;
    bool closed = false;
    /// A polyline's edge states as given (empty when none were).
    std::vector<int> edgeStates;
    int marker = 0;
    MSTR text;
    /// The node being drawn (set by the host around each node's display).
    INode* node = nullptr;
    /// The key of the render item it came from when the item was handed in for consolidation.
    const void* consolidationKey = nullptr;
};

/// What a viewport shows: the primitives in drawing order.
struct ViewportRecording {
    std::vector<ViewportPrimitive> primitives;
    /// Primitives of a kind.
    int Count(ViewportPrimitive::Kind kind) const;
};

class GraphicsWindow {
public:
    GraphicsWindow() = default;

    // The view: world to view, projection and window size (set by the viewport).
    void setView(const Matrix3& worldToView, bool perspective, float fov, float orthoWidth, int width, int height);
    int getWinSizeX() const { return m_width; }
    int getWinSizeY() const { return m_height; }
    bool isPerspectiveView() const { return m_perspective; }
    /// World to screen: false when the point is behind the view. depth: distance along the view.
    bool worldToScreen(const Point3& world, Point3& screen) const;
    /// The ray (view origin and world direction) through a screen point.
    void screenToRay(float sx, float sy, Point3& origin, Point3& direction) const;
    const Matrix3& viewTM() const { return m_worldToView; }

    void setTransform(const Matrix3& objectToWorld) { m_transform = objectToWorld; }
    Matrix3 getTransform() const { return m_transform; }
    void setColor(ColorType type, float r, float g, float b);
    void setColor(ColorType type, const Point3& colour) { setColor(type, colour.x, colour.y, colour.z); }
    Point3 getColor(ColorType type) const;
    void setRndLimits(DWORD limits) { m_limits = limits; }
    DWORD getRndLimits() const { return m_limits; }
    DWORD getRndMode() const { return m_limits; }
    void setMaterial(const Material& material, int index = 0) { m_material = material; }
    Material* getMaterial() { return &m_material; }

    /// A polyline of ct points; rgb (optional) one colour per point; closed joins the last point
    /// to the first; es (edge states) is recorded as given.
    void polyline(int ct, const Point3* xyz, const Point3* rgb, int closed, const int* es);
    void startSegments() {}
    void segment(const Point3* xyz, int vis);
    void endSegments() {}
    void startMarkers() {}
    void marker(const Point3* xyz, MarkerType type);
    void endMarkers() {}
    void text(const Point3* xyz, const MCHAR* s);
    void startTriangles() {}
    void triangle(const Point3* xyz, const Point3* rgb);
    void endTriangles() {}

    // Pick mode.
    void setHitRegion(const HitRegion* region);
    void clearHitCode();
    BOOL checkHitCode() const { return m_hit ? 1 : 0; }
    void setHitCode(BOOL hit) { m_hit = hit != 0; }
    /// Depth of the nearest hit since clearHitCode.
    float getHitDistance() const { return m_hitDistance; }
    bool picking() const { return (m_limits & GW_PICK) && m_hasRegion; }

    // Recording.
    const ViewportRecording& recording() const { return m_recording; }
    void clearRecording() { m_recording.primitives.clear(); }
    /// The node the next primitives belong to.
    void setCurrentNode(INode* node) { m_node = node; }
    /// Records or hit tests one primitive (the drawing calls and Mesh::render end here).
    void add(ViewportPrimitive primitive);
    /// Gives the primitives recorded from index first on the consolidation key.
    void markConsolidated(std::size_t first, const void* key);

private:
    bool hitTest(const ViewportPrimitive& primitive);

    Matrix3 m_worldToView;
    bool m_perspective = true;
    float m_fov = 0.7853982f;
    float m_orthoWidth = 200.f;
    int m_width = 640;
    int m_height = 480;
    Matrix3 m_transform;
    Point3 m_colours[4] = {{1, 1, 1}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, {0, 0, 0}};
    DWORD m_limits = GW_Z_BUFFER | GW_ILLUM;
    Material m_material;
    HitRegion m_region;
    bool m_hasRegion = false;
    bool m_hit = false;
    float m_hitDistance = 1e30f;
    INode* m_node = nullptr;
    ViewportRecording m_recording;
};

} // namespace Velmix::Host

#pragma once
// Viewports as renderers see them: the view of a viewport (ViewExp: its transform, projection,
// field of view, focus distance and camera) and extended views that plug-ins register
// (ViewWindow: a child window the host places in a viewport).
//
// Thread rules: the user-interface thread.

#include "host/objects/HostMath.h"
#include "host/objects/Tab.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/HostWindows.h"

#include <functional>
#include <memory>

namespace Velmix::Host {

class INode;
class PickNodeCallback;

class ViewExp {
public:
    virtual ~ViewExp();
    /// World to view.
    virtual Matrix3 GetAffineTM() = 0;
    virtual BOOL IsPerspView() = 0;
    /// Horizontal field of view in radians.
    virtual float GetFOV() = 0;
    virtual float GetFocalDist() = 0;
    /// The camera node the viewport looks through; null for a free view.
    virtual INode* GetViewCamera() = 0;

    // Drawing, hit testing and creation (GraphicsWindow.h, CommandPanel.h).
    /// The viewport's graphics window; null when it has none.
    virtual GraphicsWindow* getGW() { return nullptr; }
    virtual BOOL IsWire() { return 0; }
    /// The construction plane (plane to world); the world's XY plane by default.
    virtual void GetConstructionTM(Matrix3& tm) { tm = Matrix3(); }
    /// The point of the construction plane under the screen point, in plane coordinates (out: the
    /// snapped screen point). plane2d: another plane to use.
    virtual Point3 SnapPoint(IPoint2 in, IPoint2& out, Matrix3* plane2d = nullptr, DWORD flags = 0) {
        out = in;
        return Point3();
    }
    virtual float SnapLength(float length) { return length; }
    /// How far the mouse moved from sp1 to sp2 along dir through base (plane coordinates).
    virtual float GetCPDisp(const Point3& base, const Point3& dir, IPoint2 sp1, IPoint2 sp2, BOOL snap = 0) {
        return 0.f;
    }
    /// World size of one pixel at the point.
    virtual float GetScreenScaleFactor(const Point3& world) { return 1.f; }
    /// The nearest node under the screen point that the filter takes; null for none. The hit
    /// stays available through GetClosestHit.
    virtual INode* PickNode(IPoint2 m, PickNodeCallback* filter = nullptr) { return nullptr; }
    virtual INode* GetClosestHit() { return nullptr; }
};

class ViewExp13 : public ViewExp {
public:
    virtual float GetZoom() = 0;
    /// The region and blow-up rectangles as fractions of the view: top, left, bottom, right.
    virtual void GetRegionRect(float rect[4]) = 0;
    virtual void GetBlowupRect(float rect[4]) = 0;
};

/// The layer's viewport: values set by the host program; it draws the scene into its graphics
/// window (Redraw) and picks nodes through their hit tests.
class HostViewport : public ViewExp13 {
public:
    HostViewport();
    ~HostViewport() override;
    Matrix3 GetAffineTM() override { return affineTM; }
    BOOL IsPerspView() override { return perspective ? 1 : 0; }
    float GetFOV() override { return fov; }
    float GetFocalDist() override { return focalDist; }
    INode* GetViewCamera() override { return camera; }
    float GetZoom() override { return zoom; }
    void GetRegionRect(float rect[4]) override;
    void GetBlowupRect(float rect[4]) override;
    GraphicsWindow* getGW() override;
    BOOL IsWire() override { return wireframe ? 1 : 0; }
    Point3 SnapPoint(IPoint2 in, IPoint2& out, Matrix3* plane2d = nullptr, DWORD flags = 0) override;
    float GetCPDisp(const Point3& base, const Point3& dir, IPoint2 sp1, IPoint2 sp2, BOOL snap = 0) override;
    float GetScreenScaleFactor(const Point3& world) override;
    INode* PickNode(IPoint2 m, PickNodeCallback* filter = nullptr) override;
    INode* GetClosestHit() override { return m_closestHit; }
    /// What a click at m selects: the nearest node hit (through the filter) and, when the hit was
    /// on its line to a target (GetTargetNodePair), that target too. Empty when nothing is hit.
    void PickSelection(IPoint2 m, INodeTab& nodes, PickNodeCallback* filter = nullptr);

    /// Draws every shown node of the scene under root at t into the graphics window (after
    /// clearing it): objects through their render items (RenderItems.h) or their Display (both
    /// when the object asks for the legacy display too), then the modifiers of their stacks. Through the camera when one is set (its transform and field
    /// of view at t), else through affineTM.
    void Redraw(INode* root, TimeValue t);
    /// The world-to-view transform and field of view used at t.
    Matrix3 ViewTM(TimeValue t);
    float ViewFOV(TimeValue t);

    /// The scene PickNode searches and the time it tests at.
    INode* sceneRoot = nullptr;
    TimeValue time = 0;
    int width = 640;
    int height = 480;
    bool wireframe = false;
    Matrix3 affineTM;
    bool perspective = true;
    float fov = 0.7853982f;
    float focalDist = 100.f;
    float zoom = 1.f;
    INode* camera = nullptr;
    float regionRect[4] = {0.f, 0.f, 1.f, 1.f};
    float blowupRect[4] = {0.f, 0.f, 1.f, 1.f};

private:
    void updateView(TimeValue t);
    std::unique_ptr<GraphicsWindow> m_gw;
    INode* m_closestHit = nullptr;
};

/// An extended view of a plug-in that a viewport may show.
class ViewWindow {
public:
    virtual ~ViewWindow();
    /// The name the host lists the view under.
    virtual const MCHAR* GetName() = 0;
    /// Makes the view's window as a child of parent; returns it.
    virtual HWND CreateViewWindow(HWND parent, int x, int y, int width, int height) = 0;
    virtual void DestroyViewWindow(HWND window) = 0;
    virtual BOOL CanCreate() { return 1; }
    /// How many more views can be made; -1 for any number.
    virtual int NumberCanCreate() { return -1; }
    virtual Class_ID GetClassID() { return Class_ID(); }
};

} // namespace Velmix::Host

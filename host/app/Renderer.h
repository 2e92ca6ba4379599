#pragma once
// The render protocol: the host opens a renderer on the scene and a view, asks it to render each
// frame into a bitmap, and closes it. Progress and abort go through RendProgressCallback.

#include "host/objects/Animatable.h"
#include "host/objects/HostMath.h"

#include <cstdint>

namespace Velmix::Host {

class Bitmap;
class INode;
class IRendParams;
class RendParamDlg;
class Renderer;
class Texmap;

class Atmospheric;
class IRenderElement;
class IRenderElementMgr;
class ToneOperator;

enum RendType : int {
    RENDTYPE_NORMAL = 0,
    RENDTYPE_REGION = 1,
    RENDTYPE_BLOWUP = 2,
    RENDTYPE_SELECT = 3,
    RENDTYPE_REGIONCROP = 4,
    RENDTYPE_REGION_SEL = 5,
    RENDTYPE_CROP_SEL = 6,
    RENDTYPE_BAKE_SEL = 7,
    RENDTYPE_BAKE_ALL = 8,
    RENDTYPE_BAKE_SEL_CROP = 9,
};

/// The command of RendParams::Execute that asks whether the render elements are to be left out
/// of this render (non-zero: leave them out).
constexpr int RENDPARAMS_SKIP_ELEMENTS = 200;

constexpr int PROJ_PERSPECTIVE = 0;
constexpr int PROJ_PARALLEL = 1;

/// How the frame is seen: world-to-view transform and projection.
struct ViewParams {
    Matrix3 affineTM;
    int projType = PROJ_PERSPECTIVE;
    float hither = 1.f;
    float yon = 1000.f;
    float distance = 100.f;
    float zoom = 1.f;
    float fov = 0.7853982f;
    float nearRange = 0.f;
    float farRange = 1000.f;
};

/// The render job's parameters, filled by the host before Open.
class RendParams {
public:
    virtual ~RendParams();
    /// Host queries of the job (command codes); 0 for every code the host does not answer.
    virtual std::intptr_t Execute(int command, std::uintptr_t arg1 = 0, std::uintptr_t arg2 = 0) { return 0; }
    /// The render elements of the job; null when there is no manager.
    virtual IRenderElementMgr* GetRenderElementMgr() { return elementMgr; }
    void SetRenderElementMgr(IRenderElementMgr* manager) { elementMgr = manager; }

    RendType rendType = RENDTYPE_NORMAL;
    int width = 640;
    int height = 480;
    float devAspect = 1.f;
    int nRegxmin = 0, nRegxmax = 0, nRegymin = 0, nRegymax = 0;
    BOOL isNetRender = 0;
    BOOL inMtlEdit = 0;
    BOOL rendHidden = 0;
    BOOL useDisplacement = 1;
    BOOL atmospherics = 1;
    Texmap* envMap = nullptr;
    Atmospheric* atmos = nullptr;
    ToneOperator* pToneOp = nullptr;
    BOOL force2Side = 0;
    BOOL fieldRender = 0;
    BOOL fieldOrder = 0;
    /// Bit 3: hide frozen objects.
    DWORD extraFlags = 0;
    TimeValue firstFrame = 0;
    TimeValue frameDur = 160;
    IRenderElementMgr* elementMgr = nullptr;
};

constexpr DWORD RENDER_HIDE_FROZEN = 0x8;

/// How a renderer's own view projects points; the host asks it for render meshes.
class View {
public:
    virtual ~View();
    /// A point of view space to screen coordinates.
    virtual Point2 ViewToScreen(Point3 p) = 0;
    /// True when the render is to stop.
    virtual BOOL CheckForRenderAbort() { return 0; }
    virtual int Execute(int command, void* arg1 = nullptr, void* arg2 = nullptr, void* arg3 = nullptr) { return 0; }

    Matrix3 worldToView;
    Matrix3 affineTM;
    int projType = -1;
    float fov = 0.f;
    float pixelSize = 1.f;
    float screenW = 640.f;
    float screenH = 480.f;
    DWORD flags = 1;
};

/// The view of render meshes asked for outside a render (by the host's own objects): a point's
/// screen coordinates are its x and y.
class PlainView : public View {
public:
    Point2 ViewToScreen(Point3 p) override { return Point2(p.x, p.y); }
};

class ShadeContext;

/// What the host's shading code knows of the render in progress: the frame, the camera, the
/// environment and the render elements. Renderers derive their render context from it.
class RenderGlobalContext {
public:
    virtual ~RenderGlobalContext();
    /// The anti-aliasing filter's size.
    virtual float GetAAFilterSize() { return 0.f; }
    /// The environment seen by rays that leave the scene.
    virtual AColor EvalGlobalEnvironMap(ShadeContext& sc, const Point3& dir, BOOL applyAtmos) {
        return AColor(0.f, 0.f, 0.f, 1.f);
    }
    /// The view of the render; null when it has none.
    virtual ViewParams* GetViewParams() { return nullptr; }
    virtual IRenderElementMgr* GetRenderElementMgr() { return renderElementMgr; }
    virtual void SetRenderElementMgr(IRenderElementMgr* manager) { renderElementMgr = manager; }
    virtual int NRenderElements();
    virtual IRenderElement* GetRenderElement(int n);
    virtual Color GlobalLightLevel() { return globalLightLevel; }
    virtual std::intptr_t Execute(int command, std::uintptr_t arg1 = 0, std::uintptr_t arg2 = 0) { return 0; }

    Renderer* renderer = nullptr;
    /// PROJ_PERSPECTIVE or PROJ_PARALLEL.
    int projType = PROJ_PERSPECTIVE;
    int devWidth = 0;
    int devHeight = 0;
    float xscale = 1.f, yscale = 1.f;
    float xc = 0.f, yc = 0.f;
    BOOL antialias = 1;
    Matrix3 camToWorld;
    Matrix3 worldToCam;
    float nearRange = 0.f;
    float farRange = 1e30f;
    float devAspect = 1.f;
    float frameDur = 1.f;
    Texmap* envMap = nullptr;
    Color globalLightLevel{1.f, 1.f, 1.f};
    Atmospheric* atmos = nullptr;
    ToneOperator* pToneOp = nullptr;
    TimeValue time = 0;
    BOOL wireMode = 0;
    float wire_thick = 1.f;
    BOOL force2Side = 0;
    BOOL inMtlEdit = 0;
    BOOL fieldRender = 0;
    BOOL first_field = 1;
    BOOL field_order = 0;
    BOOL objMotBlur = 0;
    int nBlurFrames = 1;

private:
    IRenderElementMgr* renderElementMgr = nullptr;
};

/// Per-frame parameters.
struct FrameRendParams {
    float relSubFrameDuration = 1.f;
    float frameDuration = 1.f;
    Color ambient;
    Color background;
    int regxmin = 0, regxmax = 0, regymin = 0, regymax = 0;
    /// The layer's own: a renderer that wrote the frame's scene to files instead of rendering it
    /// names the scene file here; the host then writes no image for the frame.
    MSTR exportedScene;
};

constexpr int RENDPROG_ABORT = 0;
constexpr int RENDPROG_CONTINUE = 1;

class RendProgressCallback {
public:
    virtual ~RendProgressCallback();
    /// The title of the host's progress display.
    virtual void SetTitle(const MCHAR* title) = 0;
    /// done out of total; RENDPROG_CONTINUE to go on, anything else asks to abort.
    virtual int Progress(int done, int total) = 0;
};

class Renderer : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }
    /// Prepares a job over the scene (its root node) seen from viewNode (null: the view
    /// parameters). Non-zero on success.
    virtual int Open(INode* scene, INode* viewNode, ViewParams* view, RendParams& params, HWND window,
                     void* defaultLights = nullptr, int defaultLightCount = 0,
                     RendProgressCallback* progress = nullptr) = 0;
    /// Renders the frame at t into bitmap. Non-zero on success.
    virtual int Render(TimeValue t, Bitmap* bitmap, FrameRendParams& frameParams, HWND window,
                       RendProgressCallback* progress = nullptr, ViewParams* view = nullptr) = 0;
    virtual void Close(HWND window, RendProgressCallback* progress = nullptr) = 0;
    virtual void ResetParams() {}
    /// The renderer's settings dialog for the render setup window (prog: the variant shown while a
    /// render runs); null when it has none. The host deletes it with DeleteThis.
    virtual RendParamDlg* CreateParamDialog(IRendParams* params, BOOL prog = 0) { return nullptr; }

    // What the host asks a renderer about itself (the host's defaults below).
    virtual bool ApplyRenderEffects(TimeValue t, Bitmap* bitmap, bool updateDisplay = true) { return false; }
    virtual BOOL SupportsTexureBaking() { return 0; }
    virtual bool IsStopSupported() const { return false; }
    virtual void StopRendering() {}
    /// Whether the renderer needs one of the host's services (codes 1 to 6).
    virtual bool HasRequirement(int requirement) { return false; }
    virtual bool CompatibleWithAnyRenderElement() const { return false; }
    virtual bool CompatibleWithRenderElement(IRenderElement& element) const { return false; }
    virtual MSTR GetVendorInformation() const { return MSTR(); }
    virtual MSTR GetPlatformInformation() const { return MSTR(); }
};

} // namespace Velmix::Host

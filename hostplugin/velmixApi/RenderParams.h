#pragma once
// One render job of the renderer: the host's render context of the job (RenderGlobalContext)
// with everything derived from Open and Render and from the settings: time, view, shutter and
// motion blur, material override, texture filtering, the interactive and baking flags, and the
// view host maps project through (VelmixView). The renderer keeps one for its renders.
//
// Thread rules: filled on the user-interface thread before a frame; read-only while it renders
// (render threads read it through the shading contexts and the map bridge).

#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/thread/StandbyThread.h"
#include "core/api/PixelRect.h"
#include "host/app/Renderer.h"
#include "host/objects/Lights.h"

#include <climits>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Velmix {

namespace Host {
class Modifier;
class ViewExp;
} // namespace Host

class MaxSettings;
class ProductRenderer;

class RenderParams : public Host::RenderGlobalContext {
public:
    /// The host View of the job: projects points for render meshes and answers the abort check.
    class VelmixView : public Host::View {
    public:
        VelmixView();
        Host::Point2 ViewToScreen(Host::Point3 p) override;
        /// True when the core of the active render has a stop request.
        Host::BOOL CheckForRenderAbort() override;
        int Execute(int, void*, void*, void*) override { return 0; }
    };

    RenderParams();
    ~RenderParams() override;
    RenderParams(const RenderParams&) = delete;
    RenderParams& operator=(const RenderParams&) = delete;

    float GetAAFilterSize() override { return 0.f; }
    Host::AColor EvalGlobalEnvironMap(Host::ShadeContext&, const Host::Point3&, Host::BOOL) override {
        return Host::AColor(0.f, 0.f, 0.f, 1.f);
    }
    Host::ViewParams* GetViewParams() override { return &viewParams; }

    /// The job opened by VelmixMax::Open.
    void setupFromOpen(ProductRenderer* owner, Host::INode* sceneRoot, Host::INode* viewNode, Host::RendParams& rp,
                       int defaultLightCount, Host::DefaultLight* lights, MaxSettings& settings);

    /// The job's render thread (runs only the core's frame render).
    StandbyThread renderThread;
    Host::ViewParams viewParams;
    /// A copy of the parameters of Open (their host answers taken when copied: skipElements).
    Host::RendParams rendParams;
    Host::FrameRendParams frameParams;
    Host::INode* sceneRoot = nullptr;
    /// The camera node; null for a free view.
    Host::INode* viewNode = nullptr;
    Stack<Host::DefaultLight*> defaultLights;
    /// The answer of the parameters of Open to RENDPARAMS_SKIP_ELEMENTS.
    bool skipElements = false;
    int texmapFiltering = 0;
    bool alphaAlwaysSolid = false;
    bool substituteMaps = false;
    bool interactive = false;
    bool cloneMaps = true;
    bool velocityWithoutBlur = false;
    Host::INode* bakeNode = nullptr;
    Host::Mtl* overrideMaterial = nullptr;
    std::set<Host::INode*> overrideExclusion;
    bool overrideInclude = false;
    bool preserveDisplacement = false;
    /// Position of the frame time inside the shutter, 0 to 1.
    float shutterOffset = std::numeric_limits<float>::quiet_NaN();
    /// Seconds.
    float shutterDuration = std::numeric_limits<float>::quiet_NaN();
    bool cameraMotionBlur = true;
    bool geometryMotionBlur = true;
    int transformSegments = -1;
    int geometrySegments = -1;
    Host::TimeValue frameTime = 0;
    Host::TimeValue shutterOpen = INT_MIN;
    Host::TimeValue shutterClose = INT_MIN;
    /// Render hidden objects (from the host's parameters of Open).
    bool renderHidden = false;
    VelmixView view;

    /// True the first time the job reports about key (a missing file is named once, however many
    /// maps use it); safe from any thread (maps are made on translation workers too). Open starts
    /// the job's reports afresh.
    bool firstReportOf(const String& key);

private:
    std::mutex m_reportLock;
    std::set<std::string> m_reported;
};

/// The view and shutter of one frame (every step reads the given settings at t).
void setupViewAndShutter(RenderParams& params, Host::TimeValue t, const Host::FrameRendParams& frp,
                         const Host::ViewParams& vp, MaxSettings& settings);
/// Whether a velocity render element asks for one motion segment without blur.
bool velocityWithoutBlur(RenderParams& params);
/// View parameters of a viewport and its camera node (null for a free view).
void makeViewParams(Host::ViewParams& out, Host::ViewExp* view, Host::INode*& viewNode);
/// The viewport to render.
Host::ViewExp* getActiveViewExp();
/// The host's selection, in its order.
Stack<Host::INode*> getSelectedNodes();
/// The camera node's name, "Free ortho view" or "Free perspective view".
String getViewName(const RenderParams& params);
/// The enabled modifiers of the class on the node's stack, top first.
Stack<Host::Modifier*> findModifiers(Host::INode* node, Host::Class_ID id);

} // namespace Velmix

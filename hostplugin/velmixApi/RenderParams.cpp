/*
 * Turns what the host passes for a render job, together with the renderer's settings, into the
 * state the job renders with. setupFromOpen comes first and fills what holds for the whole job;
 * setupViewAndShutter builds on it for one frame time. In the latter, later sources replace
 * earlier ones: settings, then the camera, then a camera modifier, then the velocity element rule,
 * and the shutter ticks are computed from the result. The free functions at the end fetch
 * viewport, selection and modifier data from the host.
 */
#include "hostplugin/velmixApi/RenderParams.h"

#include "core/api/ICore.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/app/RenderElements.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "host/ui/Viewports.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/ProductRenderer.h"
#include "hostplugin/velmixApi/RenderRecord.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

constexpr int CAMERA_MOD_SHUTTER_SPEED = 206;

/// colorMap.shutterSpeed; a speed that is not above 0 would make the shutter endless: the
/// descriptor's default is used instead, with a warning.
float shutterSpeedOf(MaxSettings& settings, Host::TimeValue t) {
    const float speed = settings.getValueAt(Setting::COLOR_MAP_SHUTTER_SPEED, t).getFloat();
    // The comparison rejects zero, negative speeds and NaN; isfinite rejects infinity, which would
    // give a shutter of zero length. A speed of 50 passes and becomes 1 / 50 = 0.02 s in
    // setupViewAndShutter.
    if (speed > 0.f && std::isfinite(speed)) {
        return speed;
    }
    const PropertyDescriptor* descriptor = PropertyDescriptor::get(Setting::COLOR_MAP_SHUTTER_SPEED);
    const float fallback = descriptor ? descriptor->defaultValue.getFloat() : 50.f;
    logWarning(10, "The shutter speed " + toString(speed) + " is not above 0; the shutter is open for 1/" +
                       toString(fallback) + " s instead.",
               LogAttachment(), 0);
    return fallback;
}

} // namespace

// VelmixView ---------------------------------------------------------------------------------

RenderParams::VelmixView::VelmixView() {
    projType = -1;
    fov = 0.f;
    flags = 1;
}

// Takes a point in view space and returns an offset from the view's centre, with y flipped.
// Perspective divides by the depth: (1, 2, -4) in an 800 by 600 view gives (0.25 * 800, -(0.5 *
// 600)) = (200, -300). A parallel view skips the division.
Host::Point2 RenderParams::VelmixView::ViewToScreen(Host::Point3 p) {
    float x = p.x, y = p.y;
    if (projType != Host::PROJ_PARALLEL) {
        const float z = std::fabs(p.z);
        x /= z;
        y /= z;
    }
    return Host::Point2(x * screenW, -(y * screenH));
}

// Asks for the environment's active render, since the view holds no link to a job. Without an
// environment, an active render or a core the answer is 0 and rendering goes on.
Host::BOOL RenderParams::VelmixView::CheckForRenderAbort() {
    MaxEnvironment* environment = MaxEnvironment::get();
    RenderRecord* active = environment ? environment->activeRender() : nullptr;
    return active && active->core && active->core->isStopRequested() ? 1 : 0;
}

// RenderParams -------------------------------------------------------------------------------

RenderParams::RenderParams() {
    projType = -1;
    xscale = yscale = 1.f;
    xc = yc = 0.f;
    antialias = 1;
    nearRange = 0.f;
    farRange = std::numeric_limits<float>::infinity();
    frameDur = 1.f;
    wire_thick = 1.f;
    first_field = 1;
    objMotBlur = 0;
    nBlurFrames = 1;
}

RenderParams::~RenderParams() = default;

void RenderParams::setupFromOpen(ProductRenderer* owner, Host::INode* root, Host::INode* camera, Host::RendParams& rp,
                                 int defaultLightCount, Host::DefaultLight* lights, MaxSettings& settings) {
    {
        std::lock_guard<std::mutex> guard(m_reportLock);
        m_reported.clear();
    }
    sceneRoot = root;
    rendParams = rp;
    skipElements = rp.Execute(Host::RENDPARAMS_SKIP_ELEMENTS) != 0;
    viewNode = camera;
    interactive = settings.get(RendererSetting::IS_INTERACTIVE).getBool();
    cloneMaps = settings.get(RendererSetting::CLONE_TEXMAPS).getBool();
    if (rp.rendType == Host::RENDTYPE_BAKE_SEL || rp.rendType == Host::RENDTYPE_BAKE_ALL ||
        rp.rendType == Host::RENDTYPE_BAKE_SEL_CROP) {
        // Without a selection there is nothing to bake: no bake node.
        const Stack<Host::INode*> selected = getSelectedNodes();
        bakeNode = selected.isEmpty() ? nullptr : selected[0];
        settings.set(RendererSetting::IS_BAKING, PropertyValue(true));
    } else {
        bakeNode = nullptr;
        // Written in both branches, because the settings outlast the job and a flag left from an
        // earlier bake would mark this render as baking too.
        settings.set(RendererSetting::IS_BAKING, PropertyValue(false));
    }
    renderer = owner;
    devWidth = rp.width;
    devHeight = rp.height;
    // With a null manager velocityWithoutBlur finds no elements, so a job that skips them does not
    // get the velocity shutter.
    SetRenderElementMgr(skipElements ? nullptr : rp.GetRenderElementMgr());
    force2Side = rp.force2Side;
    inMtlEdit = rp.inMtlEdit;
    fieldRender = rp.fieldRender;
    field_order = rp.fieldOrder;
    atmos = rp.atmos;
    pToneOp = rp.pToneOp;
    envMap = rp.envMap;
    renderHidden = rp.rendHidden != 0;
    devAspect = rp.height > 0 ? float(rp.width) / float(rp.height) : 1.f;
    defaultLights.clear();
    // Stores pointers into the caller's array, not copies, so the array must live as long as the
    // job uses the lights. A null array leaves the list empty whatever the count.
    for (int i = 0; i < defaultLightCount && lights; ++i) {
        defaultLights.push(&lights[i]);
    }
}

void setupViewAndShutter(RenderParams& params, Host::TimeValue t, const Host::FrameRendParams& frp,
                         const Host::ViewParams& vp, MaxSettings& settings) {
    params.frameParams = frp;
    params.frameTime = t;
    params.time = t;
    params.geometryMotionBlur = settings.getValueAt(RendererSetting::MB_USE_GEOMETRY, t).getBool();
    params.cameraMotionBlur = settings.getValueAt(RendererSetting::MB_USE_CAMERA, t).getBool();
    params.transformSegments = settings.getValueAt(RendererSetting::MB_SEGMENTS_TRANSFORM, t).getInt();
    params.geometrySegments = settings.getValueAt(RendererSetting::MB_SEGMENTS_GEOMETRY, t).getInt();
    params.shutterDuration = 1.f / shutterSpeedOf(settings, t);
    // Maps -1 to 1 onto 0 to 1: -1 gives 0 and the shutter closes at the frame time, 0 gives 0.5
    // and centres it, 1 gives 1 and opens it at the frame time.
    params.shutterOffset = (settings.getValueAt(RendererSetting::MB_FRAME_OFFSET, t).getFloat() + 1.f) * 0.5f;

    // Emptied before the branch, so a material editor job, which takes no override, does not keep
    // nodes from an earlier setup.
    params.overrideExclusion.clear();
    if (params.inMtlEdit) {
        params.overrideMaterial = nullptr;
        params.preserveDisplacement = false;
    } else {
        params.overrideMaterial = settings.getValueAt(RendererSetting::MTL_OVERRIDE_ENABLED, t).getBool()
                                      ? settings.getMtlParam(RendererSetting::MTL_OVERRIDE)
                                      : nullptr;
        params.preserveDisplacement =
            settings.getValueAt(RendererSetting::MTL_OVERRIDE_PRESERVE_DISPLACEMENT, t).getBool();
        ExcludedNodes list;
        if (Host::IParamBlock2* block = settings.getBlock()) {
            loadNodeListFromParamBlock(block, Host::ParamID(RendererSetting::OVERRIDE_MTL_EXCLUDE),
                                       Host::ParamID(RendererSetting::MTL_OVERRIDE_INCLUDE_MODE), list);
        }
        for (int i = 0; i < list.nodes.size(); ++i) {
            params.overrideExclusion.insert(static_cast<Host::INode*>(const_cast<void*>(list.nodes[i])));
        }
        params.overrideInclude = list.included;
    }
    params.texmapFiltering = settings.getValueAt(RendererSetting::TEXMAP_FILTERING, t).getInt();
    params.alphaAlwaysSolid = settings.getValueAt(RendererSetting::ALPHA_ALWAYS_SOLID, t).getBool();
    params.substituteMaps = settings.getValueAt(RendererSetting::SUBSTITUTE_TEXMAPS, t).getBool();
    params.viewParams = vp;

    // A free view keeps the parameters passed in, and so does a node whose evaluated object is not
    // a camera.
    if (Host::INode* node = params.viewNode) {
        Host::Object* object = node->EvalWorldState(t, 1).obj;
        if (object && object->SuperClassID() == Host::CAMERA_CLASS_ID) {
            auto* camera = static_cast<Host::CameraObject*>(object);
            Host::Interval valid = Host::FOREVER;
            Host::CameraState state;
            camera->EvalCameraState(t, valid, &state);
            // The node's matrix leads from camera space to world space; the view needs the
            // opposite direction.
            params.viewParams.affineTM = Host::Inverse(node->GetNodeTM(t));
            params.viewParams.distance = camera->GetTDist(t);
            params.viewParams.fov = camera->GetFOV(t);
            params.viewParams.farRange = camera->GetEnvRange(t, 1);
            params.viewParams.nearRange = camera->GetEnvRange(t, 0);
            params.viewParams.projType = camera->IsOrtho() ? Host::PROJ_PARALLEL : Host::PROJ_PERSPECTIVE;
            if (auto* physical = dynamic_cast<Host::IPhysicalCamera*>(camera)) {
                // The camera answers in frames, the field holds seconds: half a frame at 25 frames
                // per second is 0.5 / 25 = 0.02 s.
                params.shutterDuration = physical->GetShutterDurationInFrames(t, valid) / float(Host::GetFrameRate());
                // Same mapping as for the setting, but clamped: an offset of 1.5 frames gives
                // 1.25, which becomes 1.
                params.shutterOffset = std::clamp((physical->GetShutterOffsetInFrames(t, valid) + 1.f) * 0.5f, 0.f, 1.f);
                params.cameraMotionBlur = params.geometryMotionBlur = physical->GetMotionBlurEnabled(t, valid) != 0;
            }
            const Stack<Host::Modifier*> modifiers = findModifiers(node, Contract::CAMERA_MOD_CLASS_ID);
            if (!modifiers.isEmpty()) {
                // Only the topmost enabled modifier counts. Its speed also replaces a physical
                // camera's duration set above, while that camera's offset and blur flags stay.
                Host::IParamBlock2* block = modifiers[0]->GetParamBlock(0);
                const float speed = block ? block->GetFloat(CAMERA_MOD_SHUTTER_SPEED, t) : 0.f;
                // A modifier without a positive speed keeps the render's shutter.
                if (speed > 0.f) {
                    params.shutterDuration = 1.f / speed;
                }
            }
        }
    }
    params.projType = params.viewParams.projType;

    // Must come after the camera block, which can still switch blur on or off, and before the
    // lines below that force both flags on.
    params.velocityWithoutBlur = velocityWithoutBlur(params);
    // Stored when false as well, so that a frame without the velocity rule undoes what an earlier
    // frame left in the settings.
    settings.set(Setting::SHADING_DISABLE_MOTION_BLUR, PropertyValue(params.velocityWithoutBlur));
    if (params.velocityWithoutBlur) {
        // One segment and offset 1 make the shutter run from the frame time onwards. The flags
        // must be true here, or the check below would set both segment counts to -1.
        params.transformSegments = params.geometrySegments = 1;
        params.cameraMotionBlur = params.geometryMotionBlur = true;
        params.shutterOffset = 1.f;
    }

    RenderParams::VelmixView& view = params.view;
    view.screenW = float(params.devWidth);
    view.screenH = float(params.devHeight);
    view.worldToView = params.viewParams.affineTM;
    view.affineTM = params.viewParams.affineTM;
    view.projType = params.viewParams.projType == Host::PROJ_PARALLEL ? 1 : 0;
    view.fov = params.viewParams.projType == Host::PROJ_PARALLEL ? 0.7853982f : params.viewParams.fov;
    view.pixelSize = 10.f;
    view.flags = 1;
    params.worldToCam = params.viewParams.affineTM;
    params.camToWorld = Host::Inverse(params.viewParams.affineTM);

    const float d = params.shutterDuration * float(Host::TICKS_PER_SECOND);
    // -1 stands for no motion segments and needs both kinds of blur to be off; with one of them
    // on, both counts keep their values.
    if (!params.cameraMotionBlur && !params.geometryMotionBlur) {
        params.transformSegments = params.geometrySegments = -1;
    }
    // The offset splits the length d around the frame time t. With d = 96 ticks and offset 0.25
    // the shutter opens at t - 0.75 * 96 = t - 72 and closes at t + 24, so the two lie d apart,
    // apart from the rounding to whole ticks.
    params.shutterOpen = int(float(t) - (1.f - params.shutterOffset) * d);
    params.shutterClose = int(params.shutterOffset * d + float(t));
    if (params.inMtlEdit) {
        params.cameraMotionBlur = params.geometryMotionBlur = false;
    }
}

// The insertion reports whether the key was new, so test and record are one step under the lock:
// of two threads naming the same file at once, one gets true and the other false.
bool RenderParams::firstReportOf(const String& key) {
    std::lock_guard<std::mutex> guard(m_reportLock);
    return m_reported.insert(key.toUtf8()).second;
}

// Reads the blur flags as they are at the call, so the result depends on when setupViewAndShutter
// asks. Blur of either kind, the material editor or an interactive job rules it out; otherwise one
// enabled velocity element is enough, provided the manager's elements are active.
bool velocityWithoutBlur(RenderParams& params) {
    if (params.cameraMotionBlur || params.geometryMotionBlur || params.inMtlEdit || params.interactive) {
        return false;
    }
    Host::IRenderElementMgr* manager = params.GetRenderElementMgr();
    if (!manager || !manager->GetElementsActive()) {
        return false;
    }
    for (int i = 0; i < manager->NumRenderElements(); ++i) {
        Host::ReferenceTarget* target = manager->GetRenderElement(i);
        // The manager hands out general reference targets; this test must precede the static_cast,
        // which does not check the type itself.
        if (!target || target->SuperClassID() != Host::RENDER_ELEMENT_CLASS_ID) {
            continue;
        }
        auto* element = static_cast<Host::IRenderElement*>(target);
        if (element->IsEnabled() && element->ClassID() == HostClassIds::VELOCITY_ELEMENT) {
            return true;
        }
    }
    return false;
}

// The view is used without a null test, while getActiveViewExp can return null, so its result has
// to be tested before it is passed here.
void makeViewParams(Host::ViewParams& out, Host::ViewExp* view, Host::INode*& viewNode) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    out.affineTM = view->GetAffineTM();
    out.projType = view->IsPerspView() ? Host::PROJ_PERSPECTIVE : Host::PROJ_PARALLEL;
    // NaN marks these four as not supplied by the viewport; comparisons such as < or > with it are
    // false. For a camera node setupViewAndShutter later replaces nearRange and farRange in the
    // job's copy.
    out.hither = out.yon = out.nearRange = out.farRange = nan;
    out.distance = view->GetFocalDist();
    out.fov = view->GetFOV();
    auto* view13 = dynamic_cast<Host::ViewExp13*>(view);
    out.zoom = view13 ? view13->GetZoom() : out.fov;
    viewNode = view->GetViewCamera();
}

Host::ViewExp* getActiveViewExp() {
    Host::Interface* host = Host::GetCOREInterface();
    return host ? host->GetActiveViewExp() : nullptr;
}

// Order matters to setupFromOpen, which takes the first entry as the bake node. The list is empty
// without a host or a selection.
Stack<Host::INode*> getSelectedNodes() {
    Stack<Host::INode*> nodes;
    if (Host::Interface* host = Host::GetCOREInterface11()) {
        for (int i = 0; i < host->GetSelNodeCount(); ++i) {
            nodes.push(host->GetSelNode(i));
        }
    }
    return nodes;
}

// Without a camera node the name depends on viewParams, so these must be filled first, as
// setupViewAndShutter does.
String getViewName(const RenderParams& params) {
    if (params.viewNode) {
        return Host::fromHost(params.viewNode->GetName());
    }
    return params.viewParams.projType == Host::PROJ_PARALLEL ? String("Free ortho view") : String("Free perspective view");
}

// Follows the chain of derived objects from the outermost inwards and stops at the first object of
// another kind. If the outer one holds A and B and the inner one C, all enabled and of the class,
// the result is A, B, C. A null node gives an empty list.
Stack<Host::Modifier*> findModifiers(Host::INode* node, Host::Class_ID id) {
    Stack<Host::Modifier*> found;
    Host::Object* object = node ? node->GetObjectRef() : nullptr;
    while (object && object->SuperClassID() == Host::GEN_DERIVOB_CLASS_ID) {
        auto* derived = static_cast<Host::IDerivedObject*>(object);
        for (int i = 0; i < derived->NumModifiers(); ++i) {
            Host::Modifier* modifier = derived->GetModifier(i);
            // Either flag excludes a modifier, so one that is switched off just for rendering is
            // left out as well.
            if (modifier && modifier->ClassID() == id &&
                !modifier->TestAFlag(Host::Modifier::A_MOD_DISABLED | Host::Modifier::A_MOD_DISABLED_IN_RENDER)) {
                found.push(modifier);
            }
        }
        object = derived->GetObjRef();
    }
    return found;
}

} // namespace Velmix

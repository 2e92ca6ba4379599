/*
 * Fills the scene's CameraData for a render from a host camera node, raw view parameters or an
 * object to be baked. setupCamera drives it: it resets the camera, takes defaults from the
 * settings, lets the node or view overwrite them, turns the result into a bake camera if asked,
 * and last applies the bokeh settings and the image region. Later steps win over earlier ones, so
 * their order matters. Exposure values do not go into the camera but into scene overrides on the
 * settings. Motion is stored as samples of transform, field of view and focus taken at the shared
 * times of keyTime.
 */
#include "hostplugin/parsers/CameraParser.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/geometry/MathConstants.h"
#include "core/api/CameraData.h"
#include "core/api/IScene.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/app/RenderElements.h"
#include "host/materials/MtlBase.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "host/ui/Viewports.h"
#include "hostplugin/HostConversions.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/PluginTemplate/UvwContext.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>
#include <limits>
#include <vector>

namespace Velmix {

namespace {

constexpr int UNITS_MILLIMETERS = 3;

// The camera modifier's parameters.
enum CameraModParam : Host::ParamID {
    USE_OVERRIDE_FOCUS = 101, OVERRIDE_FOCUS_DISTANCE = 102, TYPE_OVERRIDE = 200, USE_TYPE_OVERRIDE = 201, ISO = 202,
    F_STOP = 203, SENSOR_WIDTH = 204, SHUTTER_SPEED = 206, CYLINDER_HEIGHT = 207, HIGHLIGHT_COMPRESSION = 211,
    COLOR_TINT = 212, CONTRAST = 213, WHITE_BALANCE = 214, SIMPLE_EXPOSURE = 215, OVERRIDE_TONE_MAPPING = 216,
    OVERRIDE_DOF_OFF = 217, OVERRIDE_SIMPLE_EXPOSURE = 218, VR_ENABLE = 250, VR_EYE_SEPARATION = 251,
    VR_FRONT_OFFSET = 252, VR_CONVERGENCE_DISTANCE = 253, VR_CONVERGENCE_SOURCE = 255
};

// Gives the length of one scene unit in millimetres, by which widths in millimetres are divided:
// 36 mm at 10 mm per unit is 3.6 units. Without a host interface, or with a scale that is not
// positive, it returns 1, so callers can divide by it.
float masterScaleMm() {
    Host::Interface* host = Host::GetCOREInterface();
    const double scale = host ? host->GetMasterScale(UNITS_MILLIMETERS) : 1.0;
    return scale > 0.0 ? float(scale) : 1.f;
}

/// Sample times of n segments over the shutter, truncated to ticks (in whole numbers: in floats a
/// sample that falls on a tick can land on its neighbour).
Host::TimeValue keyTime(const RenderParams& params, int i, int n) {
    // Sample 0 falls on the opening and sample n on the closing of the shutter. For a shutter from
    // 0 to 5 with n = 2, sample 1 is 5 / 2 = 2. The 64-bit products keep large tick values from
    // overflowing, and n must be at least 1.
    return Host::TimeValue((std::int64_t(params.shutterOpen) * (n - i) + std::int64_t(params.shutterClose) * i) / n);
}

// Cuts a value from the host to the range the setting declares. Where the setting has no
// descriptor, or its minimum is not a float, there is no range to apply and the value passes
// unchanged.
float clampToDescriptor(int id, float value) {
    const PropertyDescriptor* descriptor = PropertyDescriptor::get(id);
    if (!descriptor || descriptor->minValue.getType() != PropertyValue::FLOAT) {
        return value;
    }
    return std::clamp(value, descriptor->minValue.getFloat(), descriptor->maxValue.getFloat());
}

/// The modifier's overrides (camera motion: the camera moves over the shutter).
void applyCameraModOverrides(Host::Modifier* modifier, bool cameraMotion, RenderParams& params,
                             MaxSettings& settings, CameraData& camera) {
    // Runs after the node's own values are in place and before the camera is created, so whatever
    // is written here replaces them. Without a parameter block they all stay as they are.
    Host::IParamBlock2* block = modifier->GetParamBlock(0);
    if (!block) {
        return;
    }
    const Host::TimeValue t = params.time;
    if (block->GetInt(OVERRIDE_TONE_MAPPING, t)) {
        settings.setSceneOverride(Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION,
                                  PropertyValue(block->GetFloat(HIGHLIGHT_COMPRESSION, t)));
        const Host::Color tint = block->GetColor(COLOR_TINT, t);
        settings.setSceneOverride(Setting::COLOR_MAP_TINT, PropertyValue(Float4(tint.r, tint.g, tint.b, 1.f)));
        settings.setSceneOverride(Setting::COLOR_MAP_CONTRAST, PropertyValue(block->GetFloat(CONTRAST, t)));
        settings.setSceneOverride(Setting::COLOR_MAP_COLOR_TEMP, PropertyValue(block->GetFloat(WHITE_BALANCE, t)));
    }
    if (block->GetInt(OVERRIDE_SIMPLE_EXPOSURE, t)) {
        settings.setSceneOverride(Setting::COLOR_MAP_SIMPLE_EXPOSURE, PropertyValue(block->GetFloat(SIMPLE_EXPOSURE, t)));
    }
    // Sensor width, shutter speed, f-stop, ISO and cylinder height have no switch of their own: a
    // modifier with a parameter block sets them in any case.
    camera.filmWidth = block->GetFloat(SENSOR_WIDTH, t) / masterScaleMm();
    settings.setSceneOverride(Setting::COLOR_MAP_SHUTTER_SPEED, PropertyValue(block->GetFloat(SHUTTER_SPEED, t)));
    settings.setSceneOverride(Setting::COLOR_MAP_F_STOP, PropertyValue(block->GetFloat(F_STOP, t)));
    settings.setSceneOverride(Setting::COLOR_MAP_ISO, PropertyValue(block->GetFloat(ISO, t)));
    camera.cylindricalHeight = block->GetFloat(CYLINDER_HEIGHT, t);
    // The type has to be settled before the VR block below, which applies to spherical cameras
    // only, and before parseCameraNode picks the kind of camera to create.
    if (block->GetInt(USE_TYPE_OVERRIDE, t)) {
        camera.type = std::uint8_t(block->GetInt(TYPE_OVERRIDE, t));
    }
    if (block->GetInt(OVERRIDE_DOF_OFF, t)) {
        camera.dofEnabled = false;
    }
    if (block->GetInt(USE_OVERRIDE_FOCUS, 0)) {
        if (cameraMotion) {
            // Same segment count and times as for the transform in parseCameraNode, so sample i of
            // the focus belongs to sample i of the camera's position.
            const int n = std::max(params.transformSegments, 1);
            camera.focalDist.setSamplesCount(n + 1);
            for (int i = 0; i <= n; ++i) {
                camera.focalDist.setSample(i, block->GetFloat(OVERRIDE_FOCUS_DISTANCE, keyTime(params, i, n)));
            }
        } else {
            camera.focalDist.setValue(block->GetFloat(OVERRIDE_FOCUS_DISTANCE, t));
        }
    }
    if (camera.type == CameraData::SPHERICAL && block->GetInt(VR_ENABLE, t)) {
        camera.vrEnabled = true;
        camera.vrEyeSeparation = block->GetFloat(VR_EYE_SEPARATION, t);
        camera.vrFrontOffset = block->GetFloat(VR_FRONT_OFFSET, t);
        switch (block->GetInt(VR_CONVERGENCE_SOURCE, t)) {
        case 0:
            // Source 0 converges at infinity, whatever distance the modifier holds.
            camera.vrConvergenceDistance = std::numeric_limits<float>::infinity();
            break;
        case 1:
            camera.vrConvergenceDistance = block->GetFloat(VR_CONVERGENCE_DISTANCE, t);
            break;
        case 2:
            // Source 2 follows the focus, so the focus override above must already be applied. An
            // animated focus is taken at the middle of the shutter: 4 samples give m = 1.5, the
            // mean of samples 1 and 2, while 3 samples give m = 1, exactly sample 1. The min keeps
            // the upper index inside the array.
            if (camera.focalDist.isAnimated()) {
                const int count = camera.focalDist.getSamplesCount();
                const float m = float(count - 1) / 2.f;
                const int k = int(std::floor(m));
                const float f = m - float(k);
                const float a = camera.focalDist.getSample(k);
                const float b = camera.focalDist.getSample(std::min(k + 1, count - 1));
                camera.vrConvergenceDistance = a + (b - a) * f;
            } else {
                camera.vrConvergenceDistance = camera.focalDist.getInlineValue();
            }
            break;
        default:
            VELMIX_STOP();
        }
    }
}

} // namespace

// Renders the texture into a square bokeh image of side by side pixels. An empty image is the sign
// of failure: callers look at its width to learn whether there is a usable shape. The texture must
// be loaded and updated for time t beforehand, as nothing here does it.
void createBokehImage(Host::Texmap* texture, CameraData& camera, int side, Host::TimeValue t) {
    if (!texture || side <= 0) {
        DEBUG_PRINT("Trying to create DOF shape, but texmap is nullptr");
        camera.bokehImage = Bitmap<Float4, 1>();
        return;
    }
    camera.bokehImage.resize(side, side);
    UvwContext context(t);
    bool visible = false;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            // Samples at pixel centres with u mirrored: for side 4, column 0 reads u = 1 - 0.125 =
            // 0.875 and column 3 reads 0.125. v rises with the row.
            const Host::Point3 uvw(1.f - (float(j) + 0.5f) / float(side), (float(i) + 0.5f) / float(side), 0.f);
            context.SetUVW(uvw);
            context.position = uvw;
            Host::AColor c = texture->EvalColor(context);
            // The negated comparison also catches NaN, which fails every ordering test. One bad
            // channel turns the whole pixel black with zero alpha.
            const auto bad = [](float v) { return !(v >= 0.f) || v > 1e30f; };
            if (bad(c.r) || bad(c.g) || bad(c.b)) {
                c = Host::AColor(0.f, 0.f, 0.f, 0.f);
            }
            camera.bokehImage(j, i) = Float4(c.r, c.g, c.b, c.a);
            // A single pixel with a mean above 0.01 is enough to keep the image. An all but black
            // one would let no light through the aperture, so it is dropped after the loop.
            visible = visible || (c.r + c.g + c.b) / 3.f > 0.01f;
        }
    }
    if (!visible) {
        DEBUG_PRINT("Entire texmap is black");
        camera.bokehImage = Bitmap<Float4, 1>();
    }
}

// Used when there is no camera node. The view's matrix is taken as it stands, while
// parseCameraNode has to invert the node's. The focus distance is left alone, so the one
// setupCamera took from the settings remains.
void parseViewParamsCamera(const Host::ViewParams& view, CameraData& camera) {
    const AnimatedType<AffineTm> tm(toAffineTm(view.affineTM));
    switch (view.projType) {
    case Host::PROJ_PERSPECTIVE:
        camera.createPerspective(tm, AnimatedType<float>(view.fov));
        break;
    case Host::PROJ_PARALLEL:
        camera.orthoPlaceOutsideScene = true;
        camera.createOrtho(tm, view.zoom * 400.f);
        break;
    default:
        VELMIX_STOP();
    }
}

// Reads a live viewport instead of stored parameters. A perspective view brings its own focus
// distance; any other view gets a fixed orthographic width of 800, independent of its zoom.
void parseViewExpCamera(Host::ViewExp& view, CameraData& camera) {
    const AnimatedType<AffineTm> tm(toAffineTm(view.GetAffineTM()));
    if (view.IsPerspView()) {
        camera.focalDist.setValue(view.GetFocalDist());
        camera.createPerspective(tm, AnimatedType<float>(view.GetFOV()));
    } else {
        camera.orthoPlaceOutsideScene = true;
        camera.createOrtho(tm, 800.f);
    }
}

// Reads a host camera in layers: the generic camera, then the physical camera's extras, then the
// modifier's overrides, and only then creates the camera from the collected transform and field of
// view. The node must evaluate to a camera object; anything else stops.
void parseCameraNode(Host::INode* node, RenderParams& params, MaxSettings& settings, CameraData& camera) {
    const Host::TimeValue t = params.time;
    Host::Object* object = node->EvalWorldState(t, 1).obj;
    if (!object || object->SuperClassID() != Host::CAMERA_CLASS_ID) {
        VELMIX_STOP();
    }
    auto* host = static_cast<Host::CameraObject*>(object);
    // Brings the target distance up to date for this time before GetTDist is read further down.
    host->UpdateTargDistance(t, node);
    const Stack<Host::Modifier*> modifiers = findModifiers(node, Contract::CAMERA_MOD_CLASS_ID);
    // Only the first camera modifier found has an effect; others on the same node are not looked
    // at.
    Host::Modifier* modifier = modifiers.isEmpty() ? nullptr : modifiers[0];
    Host::Interval valid = object->ObjectValidity(t);
    if (modifier) {
        Host::BaseInterface* found = modifier->GetInterface(Contract::TemplateInterface::ID);
        // The ID is compared before the cast because static_cast itself checks nothing.
        if (found && found->GetID() == Contract::TemplateInterface::ID) {
            valid &= static_cast<Contract::TemplateInterface*>(found)->Validity(t);
        }
    }
    // The call also narrows the validity to the node's own animation, so it must come before the
    // motion test. The inverse turns the camera's placement into the world-to-camera transform.
    const AffineTm still = toAffineTm(node->GetObjTMAfterWSM(t, &valid)).inverse();
    // Samples are taken only if something changes while the shutter is open: object, modifier and
    // transform must all be valid at both ends to count as still. With a validity of 0 to 100 and
    // a shutter from -80 to 80, the camera counts as moving.
    const bool motion = params.cameraMotionBlur && !(valid.InInterval(params.shutterOpen) && valid.InInterval(params.shutterClose));
    AnimatedType<AffineTm> transform(still);
    AnimatedType<float> fov(host->GetFOV(t));
    camera.focalDist.setValue(host->GetTDist(t));
    if (motion) {
        const int n = std::max(params.transformSegments, 1);
        // All three values get the same n + 1 samples, which offsetFocus relies on when it
        // rewrites them by key.
        transform.setSamplesCount(n + 1);
        fov.setSamplesCount(n + 1);
        camera.focalDist.setSamplesCount(n + 1);
        for (int i = 0; i <= n; ++i) {
            const Host::TimeValue ti = keyTime(params, i, n);
            transform.setSample(i, toAffineTm(node->GetObjTMAfterWSM(ti)).inverse());
            fov.setSample(i, host->GetFOV(ti));
            camera.focalDist.setSample(i, host->GetTDist(ti));
        }
    }
    if (host->GetManualClip() && host->ClassID() != HostClassIds::NO_MANUAL_CLIP_CAMERA) {
        camera.minT = host->GetClipDist(t, 0);
        camera.maxT = host->GetClipDist(t, 1);
    }
    camera.type = host->IsOrtho() ? CameraData::ORTHOGRAPHIC : CameraData::PERSPECTIVE;
    Host::Interval ignored = Host::FOREVER;
    // This is only reported; parsing goes on and the effect itself is not carried over.
    if (host->GetMultiPassEffectEnabled(t, ignored)) {
        logObjectError(node, 26,
                       "Multi-Pass Effect is enabled in the currently rendered camera. This is not supported by "
                       "Velmix and will cause random behavior.",
                       "Select camera");
    }
    if (auto* physical = dynamic_cast<Host::IPhysicalCamera*>(host)) {
        // Corrects one key for a shifted film plane. With film width and focal length both 36 and
        // focus 100, s is 100; an offset of (0.75, 0) gives e = sqrt(75 * 75 + 100 * 100) = 125.
        // The focus becomes 125 and the tangent of the half angle shrinks by 100 / 125 = 0.8.
        // Without an offset only the focus is replaced and the field of view stays.
        const auto offsetFocus = [&](int key, Host::TimeValue at) {
            const Host::Point2 offset = physical->GetFilmPlaneOffset(at, ignored);
            const float focus = physical->GetFocusDistance(at, ignored);
            if (offset.x != 0.f || offset.y != 0.f) {
                const float f = physical->GetEffectiveLensFocalLength(at, ignored);
                const float s = physical->GetFilmWidth(at, ignored) * focus / f;
                const float e = std::sqrt((s * offset.x) * (s * offset.x) + (s * offset.y) * (s * offset.y) + focus * focus);
                fov.setSample(key, 2.f * std::atan((focus / e) * std::tan(fov.getSample(key) / 2.f)));
                camera.focalDist.setSample(key, e);
            } else {
                camera.focalDist.setSample(key, focus);
            }
        };
        if (fov.isAnimated()) {
            // The segment count is taken back from the samples, so the times are the very ones
            // used when the field of view was filled.
            const int n = fov.getSamplesCount() - 1;
            for (int i = 0; i <= n; ++i) {
                offsetFocus(i, keyTime(params, i, n));
            }
        } else {
            offsetFocus(0, t);
        }
        settings.setSceneOverride(Setting::COLOR_MAP_F_STOP, PropertyValue(physical->GetLensApertureFNumber(t, ignored)));
        // Turns a duration in frames into a speed per second: 30 frames per second and half a
        // frame give 60, that is 1/60 s.
        settings.setSceneOverride(Setting::COLOR_MAP_SHUTTER_SPEED,
                                  PropertyValue(float(Host::GetFrameRate()) / physical->GetShutterDurationInFrames(t, ignored)));
        auto* tone = dynamic_cast<Host::IPhysicalCameraToneOperator*>(params.pToneOp);
        // Exposure, ISO and white balance come from the camera only while the physical camera's
        // tone operator is the active one. The exposure value changes sign, as a higher EV means a
        // darker image.
        if (tone && tone->Active(t)) {
            settings.setSceneOverride(Setting::COLOR_MAP_SIMPLE_EXPOSURE,
                                      PropertyValue(clampToDescriptor(Setting::COLOR_MAP_SIMPLE_EXPOSURE,
                                                                      -physical->GetEffectiveEV(t, ignored))));
            settings.setSceneOverride(Setting::COLOR_MAP_ISO, PropertyValue(clampToDescriptor(
                                                                  Setting::COLOR_MAP_ISO, physical->GetEffectiveISO(t, ignored))));
            const Host::Color white = physical->GetWhiteBalanceColor(t, ignored);
            settings.setSceneOverride(Setting::COLOR_MAP_TINT, PropertyValue(Float4(white.r, white.g, white.b, 1.f)));
        }
        camera.filmWidth = physical->GetFilmWidth(t, ignored);
        camera.dofEnabled = physical->GetDOFEnabled(t, ignored) != 0;
        switch (physical->GetBokehShape(t, ignored)) {
        case 0:
            camera.bokehPolygonal = false;
            break;
        case 1:
            camera.bokehPolygonal = true;
            camera.blades = physical->GetBokehNumberOfBlades(t, ignored);
            // Degrees to radians: 90 becomes about 1.571.
            camera.bladeRotation = physical->GetBokehBladesRotationDegrees(t, ignored) * (Math::PI / 180.f);
            break;
        case 2:
            if (Host::Texmap* texture = physical->GetBokehTexture(t, ignored)) {
                // Files are loaded and the texture updated for this time first, because
                // createBokehImage evaluates it straight away.
                texture->LoadMapFiles(t);
                Host::Interval updated = Host::FOREVER;
                texture->Update(t, updated);
                createBokehImage(texture, camera, settings.getValueAt(RendererSetting::DOF_BOKEH_RESOLUTION, t).getInt(), t);
                // An empty image means that the texture gave no usable shape, and the flag then
                // stays off.
                camera.bokehPolygonal = camera.bokehImage.getWidth() > 0;
            } else {
                camera.bokehPolygonal = false;
            }
            break;
        default:
            VELMIX_STOP();
        }
    }
    if (modifier) {
        applyCameraModOverrides(modifier, motion, params, settings, camera);
    }
    switch (camera.type) {
    case CameraData::PERSPECTIVE:
        camera.createPerspective(transform, fov);
        break;
    case CameraData::ORTHOGRAPHIC:
        camera.orthoPlaceOutsideScene = false;
        // Width of the view at the target distance: a field of view of 90 degrees at distance 100
        // gives 1 * 100 * 2 = 200. It is taken at the frame time, so it does not vary over the
        // shutter.
        camera.createOrtho(transform, std::tan(host->GetFOV(t) / 2.f) * host->GetTDist(t) * 2.f);
        break;
    case CameraData::SPHERICAL:
    case CameraData::CYLINDRICAL: {
        // These types borrow the orthographic setup for their transform and roll. The type is kept
        // aside and put back, so the camera does not end up orthographic, and the roll is then
        // copied to the field of the type in use.
        const std::uint8_t type = camera.type;
        camera.createOrtho(transform, 100.f);
        camera.type = type;
        (type == CameraData::SPHERICAL ? camera.sphericalRoll : camera.cylindricalRoll) = camera.orthoRoll;
        break;
    }
    default:
        VELMIX_STOP();
    }
}

// Turns the camera into a bake camera whose triangles link each surface position and normal to a
// point in texture space. Positions and normals are brought into world space. An object that is no
// geometry, or lacks the map channel, yields no triangles and ends in the logged error.
void parseBakeCamera(RenderParams& params, CameraData& camera) {
    Host::INode* node = params.bakeNode;
    const Host::TimeValue t = params.time;
    camera.type = CameraData::BAKE_TEXTURE;
    auto* bake = static_cast<Host::INodeBakeProperties*>(node->GetInterface(Host::INodeBakeProperties::ID));
    camera.bakePadding = bake ? float(bake->GetNDilations()) : 0.f;
    const int channel = bake ? bake->GetBakeMapChannel() : 1;
    Host::Object* object = node->EvalWorldState(t, 1).obj;
    Host::Mesh mesh;
    if (object && object->SuperClassID() == Host::GEOMOBJECT_CLASS_ID) {
        Host::BOOL needDelete = 0;
        Host::Mesh* render = static_cast<Host::GeomObject*>(object)->GetRenderMesh(t, node, params.view, needDelete);
        if (render) {
            // The mesh is copied because the host may hand over a temporary, which has to be
            // deleted here, and because normals are added to it below.
            mesh = *render;
            if (needDelete) {
                render->DeleteThis();
            }
        }
    }
    mesh.SpecifyNormals();
    Host::MeshNormalSpec& normals = *mesh.GetSpecifiedNormals();
    // Has the normals computed where needed, before Normal and GetNormalIndex are used in the
    // loop.
    normals.CheckNormals();
    const Host::Matrix3 tm = node->GetObjTMAfterWSM(t);
    const Host::Matrix3 normalTm = Host::Inverse(tm);
    const Host::Point3 r0 = tm.GetRow(0), r1 = tm.GetRow(1), r2 = tm.GetRow(2);
    // A negative determinant of the three axes means that the transform mirrors, as a scale of -1
    // along x does, and so reverses the winding of each face.
    const bool mirrored = Host::DotProd(Host::CrossProd(r0, r1), r2) <= 0.f;
    const bool hasChannel = mesh.mapSupport(channel);
    // Gathered first and stored once: growing the camera's array per triangle copies it each time.
    std::vector<BakeTriangle> triangles;
    if (hasChannel) {
        triangles.reserve(std::size_t(mesh.getNumFaces()));
    }
    for (int f = 0; f < mesh.getNumFaces() && hasChannel; ++f) {
        int corners[3] = {0, 1, 2};
        // Swapping two corners restores the winding. Position, normal and texture coordinate are
        // all fetched through the same corner index, so they stay together.
        if (mirrored) {
            std::swap(corners[1], corners[2]);
        }
        Host::Point3 p[3], n[3];
        Vector2 uv[3];
        for (int k = 0; k < 3; ++k) {
            const int c = corners[k];
            p[k] = tm.PointTransform(mesh.verts[mesh.faces[std::size_t(f)].v[c]]);
            const Host::Point3& local = normals.Normal(normals.GetNormalIndex(f, c));
            // The transpose of the inverse: normals as columns of the inverse.
            n[k] = Host::Point3(Host::DotProd(local, normalTm.GetRow(0)), Host::DotProd(local, normalTm.GetRow(1)),
                                Host::DotProd(local, normalTm.GetRow(2)));
            const Host::Point3& t3 = mesh.maps[std::size_t(channel)].tv[mesh.maps[std::size_t(channel)].tf[std::size_t(f)].t[c]];
            uv[k] = Vector2(t3.x, t3.y);
        }
        const float du1 = uv[1].x - uv[0].x, dv1 = uv[1].y - uv[0].y;
        const float du2 = uv[2].x - uv[0].x, dv2 = uv[2].y - uv[0].y;
        // Twice the signed area in texture space. The corners (0,0), (1,0), (2,0) give 0 and the
        // triangle is skipped, as no texel could be mapped back to it; (0,0), (1,0), (0,1) give 1.
        // Written this way, the test also drops NaN coordinates.
        if (!(std::fabs(dv2 * du1 - du2 * dv1) > 0.f)) {
            continue;
        }
        BakeTriangle triangle;
        triangle.p0 = toPos(p[0]);
        triangle.edge1 = toPos(p[1]) - toPos(p[0]);
        triangle.edge2 = toPos(p[2]) - toPos(p[0]);
        triangle.uv0 = uv[0];
        triangle.uv1 = uv[1];
        triangle.uv2 = uv[2];
        triangle.normal0 = toDir(n[0]);
        triangle.normal1 = toDir(n[1]);
        triangle.normal2 = toDir(n[2]);
        triangles.push_back(triangle);
    }
    // New triangles go behind those already stored, so indices start at the old size.
    const int at = camera.bakeTriangles.size();
    camera.bakeTriangles.reallocate(at + int(triangles.size()), true);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        camera.bakeTriangles[at + int(i)] = triangles[i];
    }
    if (camera.bakeTriangles.size() == 0) {
        logError(45, "The baked object " + Host::fromHost(node->GetName()) + " has no valid triangles. Nothing will be rendered",
                 LogAttachment(), 0);
    }
}

// Entry point for a render. It overwrites the scene's camera completely, so nothing from an
// earlier frame remains.
void setupCamera(RenderParams& params, IScene& scene, MaxSettings& settings) {
    const Host::TimeValue t = params.time;
    CameraData& camera = scene.getCamera();
    camera = CameraData();
    camera.filmWidth = settings.getValueAt(RendererSetting::DOF_SENSOR_WIDTH, t).getFloat() / masterScaleMm();
    camera.dofEnabled = settings.getValueAt(RendererSetting::DOF_USE, t).getBool();
    camera.focalDist.setValue(settings.getValueAt(RendererSetting::DOF_FOCAL_DISTANCE, t).getFloat());
    if (params.viewNode) {
        parseCameraNode(params.viewNode, params, settings, camera);
    } else {
        parseViewParamsCamera(params.viewParams, camera);
    }
    // Comes after the node or view, whose camera type it must replace with the bake type.
    if (params.bakeNode) {
        parseBakeCamera(params, camera);
    }
    const float width = float(params.devWidth), height = float(params.devHeight);
    // A height of zero falls back to a square ratio instead of dividing by it.
    camera.originalAspectRatio = height > 0.f ? width / height : 1.f;
    // Read only now, since parsing the camera node may have set a scene override for the f-stop.
    camera.fstop = settings.getValueAt(Setting::COLOR_MAP_F_STOP, t).getFloat();
    // Shapes 1 and 2 from the settings replace what the camera node chose; any other value leaves
    // the node's choice in place.
    switch (settings.getValueAt(RendererSetting::DOF_BOKEH_SHAPE, t).getInt()) {
    case 1:
        camera.bokehPolygonal = true;
        camera.blades = settings.getValueAt(RendererSetting::DOF_BOKEH_BLADES, t).getInt();
        camera.bladeRotation = settings.getValueAt(RendererSetting::DOF_BOKEH_ROTATION, t).getFloat();
        break;
    case 2:
        DEBUG_PRINT("Doing custom bokeh shape");
        createBokehImage(settings.getTexmapParam(RendererSetting::DOF_BOKEH_TEXMAP), camera,
                         settings.getValueAt(RendererSetting::DOF_BOKEH_RESOLUTION, t).getInt(), t);
        if (camera.bokehImage.getWidth() > 0) {
            camera.bokehPolygonal = true;
        }
        break;
    default:
        break;
    }
    const Host::FrameRendParams& region = params.frameParams;
    const float l = float(region.regxmin), r = float(region.regxmax);
    const float top = float(region.regymin), bottom = float(region.regymax);
    switch (params.rendParams.rendType) {
    case Host::RENDTYPE_REGION:
        settings.setValue(Setting::IMAGE_REGION_START_X, PropertyValue(region.regxmin));
        // The host counts rows from the top, the region from the bottom, so the edges trade
        // places: with height 480, rows 100 to 200 become 280 to 380.
        settings.setValue(Setting::IMAGE_REGION_START_Y, PropertyValue(int(height - bottom)));
        settings.setValue(Setting::IMAGE_REGION_END_X, PropertyValue(region.regxmax));
        settings.setValue(Setting::IMAGE_REGION_END_Y, PropertyValue(int(height - top)));
        break;
    case Host::RENDTYPE_BLOWUP:
    case Host::RENDTYPE_REGIONCROP:
    case Host::RENDTYPE_BAKE_SEL_CROP: {
        // Here the region becomes fractions of the full image and goes into the camera, not into
        // the settings.
        camera.regionStart = Vector2(l / width, (height - bottom) / height);
        camera.regionEnd = Vector2(r / width, (height - top) / height);
        if (camera.type < CameraData::SPHERICAL) {
            // Adjusts the vertical span to the region's own aspect. For a 640 by 480 image and a
            // region 320 wide and 120 high, k is 2.667 / 1.333 = 2, so a y of 0.75 moves to 1.0,
            // measured from the centre at 0.5. The comparison relies on SPHERICAL following the
            // types that need this.
            const float k = ((r - l) / (bottom - top)) / (width / height);
            camera.regionStart.y = (camera.regionStart.y - 0.5f) * k + 0.5f;
            camera.regionEnd.y = (camera.regionEnd.y - 0.5f) * k + 0.5f;
        }
        // A crop shares the reset below, so that no pixel region left in the settings cuts the
        // image a second time.
        [[fallthrough]];
    }
    case Host::RENDTYPE_NORMAL:
    case Host::RENDTYPE_SELECT:
    case Host::RENDTYPE_BAKE_SEL:
    case Host::RENDTYPE_BAKE_ALL:
        for (int id : {Setting::IMAGE_REGION_START_X, Setting::IMAGE_REGION_START_Y, Setting::IMAGE_REGION_END_X,
                       Setting::IMAGE_REGION_END_Y}) {
            settings.set(id, PropertyValue(0));
        }
        break;
    default:
        VELMIX_STOP();
    }
    if (camera.type < CameraData::SPHERICAL) {
        const float aspect = params.rendParams.devAspect > 0.f ? params.rendParams.devAspect : 1.f;
        // Non-square pixels scale the vertical span about the centre, on top of any crop scaling:
        // a pixel aspect of 2 turns 0 to 1 into 0.25 to 0.75. The material editor is exempt, and
        // an aspect that is not positive counts as 1.
        const float k = params.inMtlEdit ? 1.f : 1.f / aspect;
        camera.regionStart.y = (camera.regionStart.y - 0.5f) * k + 0.5f;
        camera.regionEnd.y = (camera.regionEnd.y - 0.5f) * k + 0.5f;
    }
}

} // namespace Velmix

#pragma once
// The camera modifier: put on a camera, it overrides for renders through that camera the
// exposure, tone mapping, depth of field, focus distance and projection (with a stereo spherical
// mode). It leaves the camera object as it is; the renderer plug-in reads its parameter block
// when it translates the camera. In the viewports it draws the focus plane it asks for.
//
// Thread rules: the user-interface thread; renderers read the block while nothing changes it.

#include "host/objects/Object.h"
#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "hostutils/PluginTemplate/PluginTemplate.h"

#include <array>

namespace Velmix {

class CameraMod;
ClassDescCommon* getCameraModCd();

struct CameraModTraits {
    using Base = Host::Modifier;
    using Final = CameraMod;
    static ClassDescCommon* classDesc() { return getCameraModCd(); }
};

/// The block's parameters (ids are shared with saved scenes and the renderer plug-in).
enum CameraModParam : Host::ParamID {
    CM_REMOVED_A = 100,
    CM_USE_OVERRIDE_FOCUS = 101,
    CM_OVERRIDE_FOCUS_DISTANCE = 102,
    CM_TYPE_OVERRIDE = 200,
    CM_USE_TYPE_OVERRIDE = 201,
    CM_ISO = 202,
    CM_F_STOP = 203,
    CM_SENSOR_WIDTH = 204,
    CM_SHUTTER_SPEED = 206,
    CM_CYLINDER_HEIGHT = 207,
    CM_REMOVED_B = 208,
    CM_HIGHLIGHT_COMPRESSION = 211,
    CM_COLOR_TINT = 212,
    CM_CONTRAST = 213,
    CM_WHITE_BALANCE = 214,
    CM_SIMPLE_EXPOSURE = 215,
    CM_OVERRIDE_TONE_MAPPING = 216,
    CM_OVERRIDE_DOF_OFF = 217,
    CM_OVERRIDE_SIMPLE_EXPOSURE = 218,
    CM_VR_ENABLE = 250,
    CM_VR_EYE_SEPARATION = 251,
    CM_VR_FRONT_OFFSET = 252,
    CM_VR_CONVERGENCE_DISTANCE = 253,
    CM_VR_CONVERGENCE_SOURCE = 255,
};

/// The block version this build writes; blocks of 5656 to 5756 load as they are.
constexpr int CAMERA_MOD_BLOCK_VERSION = 5656;

/// The rollout's template and its control ids.
namespace CameraModUi {
constexpr int TEMPLATE = 2001;
enum Control : int {
    ISO_EDIT = 1001, ISO_SPIN, SHUTTER_EDIT, SHUTTER_SPIN, FSTOP_EDIT, FSTOP_SPIN, SENSOR_EDIT, SENSOR_SPIN,
    OVERRIDE_EXPOSURE, EXPOSURE_EDIT, EXPOSURE_SPIN,
    OVERRIDE_TONE_MAPPING, HIGHLIGHT_EDIT, HIGHLIGHT_SPIN, TINT, WHITE_BALANCE_EDIT, WHITE_BALANCE_SPIN, CONTRAST_EDIT,
    CONTRAST_SPIN,
    DOF_OFF, OVERRIDE_FOCUS, FOCUS_EDIT, FOCUS_SPIN,
    USE_TYPE_OVERRIDE, TYPE_LIST, CYLINDER_EDIT, CYLINDER_SPIN,
    VR_ENABLE, EYE_SEPARATION_EDIT, EYE_SEPARATION_SPIN, FRONT_OFFSET_EDIT, FRONT_OFFSET_SPIN, CONVERGE_OFF,
    CONVERGE_FOCAL, CONVERGE_AT, CONVERGENCE_EDIT, CONVERGENCE_SPIN,
};
} // namespace CameraModUi

class CameraMod : public PluginTemplate<CameraModTraits> {
public:
    /// The block's defaults; the eye separation is 63 mm in scene units.
    CameraMod();

    void BeginEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* prev) override;
    void EndEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* next) override;
    /// Registers the correction of older blocks, then loads as the template does.
    Host::IOResult Load(Host::ILoad* iload) override;
    /// Draws the override focus plane; returns 1.
    int Display(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, int flags, Host::ModContext* context) override;
    int Display(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, int flags) {
        return Display(t, node, vpt, flags, nullptr);
    }
    /// The focus plane's world box; box is left as it is when no plane is drawn.
    void GetWorldBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box,
                          Host::ModContext* context) override;
    void GetWorldBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) {
        GetWorldBoundBox(t, node, vpt, box, nullptr);
    }
    Host::CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }
    const Host::MCHAR* GetObjectName() override { return u"VelmixCameraMod"; }
    Host::ChannelMask ChannelsUsed() override { return 0x33; }
    Host::ChannelMask ChannelsChanged() override { return Host::ALL_CHANNELS; }
    Host::Class_ID InputType() override { return Host::defObjectClassID; }

private:
    /// The focus plane's transform and half extents at t; false when no plane is drawn.
    bool focusPlane(Host::TimeValue t, Host::INode* node, Host::Matrix3& tm, Host::Point3& corner);
};

/// The orthonormal matrix nearest to a non-singular 3x3 matrix given as rows (removes scale and
/// shear, keeps the rotation).
std::array<Host::Point3, 3> orthonormalizeMatrix(const std::array<Host::Point3, 3>& rows);

} // namespace Velmix

/*
 * Builds a camera modifier out of three cooperating parts: a parameter block whose definitions
 * also bind the rollout's controls, a dialog procedure that greys controls out from the block's
 * values, and viewport code that outlines the overridden focus plane. The block descriptor is
 * assembled once, in a file-level object, and every modifier reads its settings back through
 * pblock. Opening the modifier for editing registers the dialog template before the base class
 * takes over, because the rollout names that template by id. Loading queues a one-shot callback
 * that adjusts the block according to its saved version. Display and GetWorldBoundBox both get
 * their geometry from focusPlane, so the drawn outline and the reported box agree.
 */
#include "hostutils/CameraMod/CameraMod.h"

#include "host/app/Interface.h"
#include "host/app/Renderer.h"
#include "host/objects/BlockClass.h"
#include "host/objects/Node.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/Viewports.h"
#include "hostutils/PluginTemplate/DialogRows.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace Velmix {

namespace {

using namespace CameraModUi;

// Used as a spinner limit where a parameter has no bound on that side.
constexpr float INF = std::numeric_limits<float>::infinity();
// Passed to GetMasterScale by the constructor, which divides a length in millimetres by the
// result.
constexpr int UNITS_MILLIMETERS = 3;
// The orthonormalisation always runs iterations 0 to this one before it checks convergence.
constexpr int FIRST_CHECKED_ITERATION = 100;

class CameraModCd : public ClassDescCommon {
public:
    CameraModCd()
        : ClassDescCommon(u"Camera Modifiers", u"VelmixCameraMod", Host::OSM_CLASS_ID,
                          Contract::CAMERA_MOD_CLASS_ID) {}
    // The result travels as void*, so it is converted to Animatable* first: a caller may only cast
    // it back to that same type, and the base's address need not equal the CameraMod's.
    void* Create(Host::BOOL) override { return static_cast<Host::Animatable*>(new CameraMod()); }
};

/// Enables or disables controls, touching only those whose state differs.
void enableControls(Host::HWND dialog, std::initializer_list<int> ids, bool on) {
    // The rules run on every paint, so a control already in the wanted state gets no EnableWindow
    // call. An id that is absent from the dialog is skipped.
    for (int id : ids) {
        Host::HWND control = Host::GetDlgItem(dialog, id);
        if (control && (Host::IsWindowEnabled(control) != 0) != on) {
            Host::EnableWindow(control, on ? 1 : 0);
        }
    }
}

/// The exposure type of the current renderer when it is the product's (0 simple, 1
/// photographic); -1 for another renderer or none.
int productExposureType() {
    // The parameter id read below means something only in the product's own block, hence the class
    // id test before it. Any non-zero value is reported as 1, and a product renderer without a
    // block counts as 0.
    Host::Interface* host = Host::GetCOREInterface();
    Host::Renderer* renderer = host ? host->GetProductionRenderer(false) : nullptr;
    if (!renderer || renderer->ClassID() != Contract::RENDERER_CLASS_ID) {
        return -1;
    }
    Host::IParamBlock2* block = renderer->GetParamBlock(0);
    return block && block->GetInt(Contract::RENDERER_EXPOSURE_TYPE_PARAM, 0) != 0 ? 1 : 0;
}

/// The rollout's enabling rules, run whenever the rollout is painted.
class CameraModDlgProc : public Host::ParamMap2UserDlgProc {
public:
    // Everything is read afresh from the block and the current renderer at each paint. The object
    // keeps no state of its own, which is what lets one instance serve every rollout.
    Host::INT_PTR DlgProc(Host::TimeValue t, Host::IParamMap2* map, Host::HWND dialog, Host::UINT message,
                          Host::WPARAM, Host::LPARAM) override {
        Host::IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (message != Host::WM_PAINT || !block) {
            return 0;
        }
        const auto on = [&](Host::ParamID id) { return block->GetInt(id, t) != 0; };
        const bool typeOverride = on(CM_USE_TYPE_OVERRIDE);
        const int type = block->GetInt(CM_TYPE_OVERRIDE, t);
        // Type 3 is the cylindrical entry of the list. The height needs both the switch and that
        // entry: with the switch off, a stored 3 still leaves the height disabled.
        enableControls(dialog, {CYLINDER_EDIT, CYLINDER_SPIN}, typeOverride && type == 3);
        enableControls(dialog, {TYPE_LIST}, typeOverride);
        enableControls(dialog,
                       {HIGHLIGHT_EDIT, HIGHLIGHT_SPIN, TINT, WHITE_BALANCE_EDIT, WHITE_BALANCE_SPIN, CONTRAST_EDIT,
                        CONTRAST_SPIN},
                       on(CM_OVERRIDE_TONE_MAPPING));
        // The parameter forces depth of field off, so its sense is inverted here. The focus
        // distance then needs two conditions, this one and its own switch, and setting DOF_OFF
        // greys out the switch as well.
        const bool dofOn = !on(CM_OVERRIDE_DOF_OFF);
        enableControls(dialog, {OVERRIDE_FOCUS}, dofOn);
        enableControls(dialog, {FOCUS_EDIT, FOCUS_SPIN}, dofOn && on(CM_USE_OVERRIDE_FOCUS));
        // The conditions nest: the VR switch needs the spherical type (2), the eye controls also
        // need the VR switch, and the distance further needs convergence source 1. Turning the
        // type override off therefore disables the whole chain while the stored values stay as
        // they were.
        const bool spherical = typeOverride && type == 2;
        const bool vr = spherical && on(CM_VR_ENABLE);
        enableControls(dialog, {VR_ENABLE}, spherical);
        enableControls(dialog,
                       {EYE_SEPARATION_EDIT, EYE_SEPARATION_SPIN, FRONT_OFFSET_EDIT, FRONT_OFFSET_SPIN, CONVERGE_OFF,
                        CONVERGE_FOCAL, CONVERGE_AT},
                       vr);
        // 1 is the stored value of the "At:" radio button, not its position; the button stands
        // third. See radioValues in the block's constructor.
        enableControls(dialog, {CONVERGENCE_EDIT, CONVERGENCE_SPIN}, vr && block->GetInt(CM_VR_CONVERGENCE_SOURCE, t) == 1);
        const int exposure = productExposureType();
        const bool overrideExposure = on(CM_OVERRIDE_SIMPLE_EXPOSURE);
        // With the product renderer, ISO and the simple exposure exclude each other. Type 0 with
        // the override on gives ISO disabled, switch enabled, EV spinner enabled; type 1 gives ISO
        // enabled and both others disabled.
        if (exposure >= 0) {
            enableControls(dialog, {ISO_EDIT, ISO_SPIN}, exposure != 0);
            enableControls(dialog, {OVERRIDE_EXPOSURE}, exposure == 0);
            enableControls(dialog, {EXPOSURE_EDIT, EXPOSURE_SPIN}, exposure == 0 && overrideExposure);
        } else {
            // For any other renderer the OVERRIDE_EXPOSURE check box is not touched, so it keeps
            // the state it last had.
            enableControls(dialog, {ISO_EDIT, ISO_SPIN}, true);
            enableControls(dialog, {EXPOSURE_EDIT, EXPOSURE_SPIN}, overrideExposure);
        }
        return 0;
    }
    /// Shared by every rollout: nothing to free.
    void DeleteThis() override {}
};

// Defined ahead of the block descriptor, whose rollout stores this object's address.
CameraModDlgProc g_dlgProc;

// Describes the rollout in code and registers it under TEMPLATE, the id that the block's rollout
// entry refers to. It runs at each BeginEditParams.
void registerTemplate() {
    Host::DialogTemplate d;
    d.id = TEMPLATE;
    d.width = 160;
    d.title = u"Velmix Camera Modifier";
    using namespace DialogRows;
    // The spinner's id is taken as edit + 1, so each _SPIN in the Control enum must directly
    // follow its _EDIT: ISO_EDIT is 1001 and ISO_SPIN 1002. Inserting an id between such a pair
    // would bind the wrong control.
    const auto value = [](const Host::MCHAR* text, int edit) {
        return line({label(text, 82), spinner(edit, edit + 1, 49)});
    };
    // A switch with its spinner: the spinner keeps a label of its own (empty) after the switch.
    const auto switched = [](int id, const Host::MCHAR* text, int edit) {
        return line({check(id, text, 76), label(u"", 4), spinner(edit, edit + 1, 49)});
    };
    // WS_GROUP on the first convergence button starts a radio group in the Windows manner, and the
    // two buttons after it belong to the same group. The order of rows is purely visual;
    // parameters find their controls by id.
    LayOut(
        d,
        {group(u"Override camera settings", {value(u"ISO:", ISO_EDIT), value(u"Shutter speed[1/s]:", SHUTTER_EDIT),
                                             value(u"F-stop:", FSTOP_EDIT), value(u"Sensor width [mm]:", SENSOR_EDIT)}),
         group(u"Override simple exposure", {switched(OVERRIDE_EXPOSURE, u"Exposure (EV):", EXPOSURE_EDIT)}),
         group(u"Tone mapping",
               {line({check(OVERRIDE_TONE_MAPPING, u"Enable override", 120)}),
                value(u"Highlight compress:", HIGHLIGHT_EDIT), line({label(u"Color tint:", 82), swatch(TINT, 49)}),
                value(u"White balance [K]:", WHITE_BALANCE_EDIT), value(u"Contrast:", CONTRAST_EDIT)}),
         group(u"DOF:", {line({check(DOF_OFF, u"Force DOF off in this view")}),
                         switched(OVERRIDE_FOCUS, u"Override focus:", FOCUS_EDIT)}),
         group(u"Projection type", {line({check(USE_TYPE_OVERRIDE, u"Override:", 50), list(TYPE_LIST, 0, 40)}),
                                    value(u"Cylindrical height:", CYLINDER_EDIT)}),
         group(u"Spherical VR mod",
               {line({check(VR_ENABLE, u"Enable", 60)}), value(u"Eye separation:", EYE_SEPARATION_EDIT),
                value(u"Eye front offset:", FRONT_OFFSET_EDIT),
                group(u"Converge eyes", {line({radio(CONVERGE_OFF, u"Off (in infinity)", 120, Host::WS_GROUP)}),
                                         line({radio(CONVERGE_FOCAL, u"At focal distance", 120)}),
                                         line({radio(CONVERGE_AT, u"At:", 40), space(0),
                                               spinner(CONVERGENCE_EDIT, CONVERGENCE_SPIN, 49)})})})});
    Host::RegisterDialogTemplate(utilitiesModule(), d);
}

// Must stay above g_cameraModBlock: objects in one source file are constructed in order of
// definition, and the block descriptor is handed this object's address while it is being
// constructed.
CameraModCd g_cameraModCd;

// Separates the internal name from the displayed one, since the two may differ: useTypeOverride is
// shown as useOverrideType. Parameters made here are animatable unless a caller passes other
// flags.
Host::ParamDef param(Host::ParamID id, const Host::MCHAR* name, int type, const Host::MCHAR* display,
                     const Host::PB2Value& def, int flags = Host::P_ANIMATABLE) {
    Host::ParamDef d = Host::MakeParam(id, name, type, def, flags);
    d.local_name = display;
    return d;
}

// Takes the definition by value and returns the changed copy, so the helpers can be nested inside
// AddParam calls. It writes the float members of the range, so it suits TYPE_FLOAT and TYPE_WORLD;
// integer parameters set the i members themselves.
Host::ParamDef spinner(Host::ParamDef d, int edit, float low, float high) {
    d.ctrlType = Host::TYPE_SPINNER;
    // World distances get the edit type for scene units, and plain numbers such as the f-stop get
    // the float one.
    d.editType = d.type == Host::TYPE_WORLD ? Host::EDITTYPE_UNIVERSE : Host::EDITTYPE_FLOAT;
    // Relies on the same edit + 1 pairing of ids as the dialog template.
    d.ctrlIds = {edit, edit + 1};
    d.hasRange = true;
    d.range_low.f = low;
    d.range_high.f = high;
    return d;
}

Host::ParamDef checkbox(Host::ParamDef d, int id, const Host::MCHAR* tooltip = u"") {
    d.ctrlType = Host::TYPE_SINGLECHECKBOX;
    d.ctrlIds = {id};
    d.tooltip = tooltip;
    return d;
}

// Keeps a retired id declared as obsolete, so that the number stays taken and is not given to a
// new parameter with another meaning.
Host::ParamDef removed(Host::ParamID id) {
    return Host::MakeParam(id, u"removedParam", Host::TYPE_BOOL, Host::PB2Value(), Host::P_OBSOLETE);
}

// Holds the descriptor together with the code that fills it, so that constructing the single
// global instance completes the whole definition.
struct CameraModBlock {
    // The version given here is what a saved block carries, and CameraModPostLoad compares against
    // it after loading.
    Host::ParamBlockDesc2 desc{0,
                               u"CameraModPb",
                               u"Velmix Camera Modifier pbdesc",
                               &g_cameraModCd,
                               Host::P_AUTO_CONSTRUCT | Host::P_AUTO_UI | Host::P_VERSION,
                               CAMERA_MOD_BLOCK_VERSION,
                               0};
    CameraModBlock() {
        using namespace Host;
        desc.AddRollout(ParamRollout{0, TEMPLATE, u"Velmix Camera Modifier", 0, 1, &g_dlgProc});
        // The stored values are 2 and 3 rather than list positions: choosing the first entry
        // stores 2, the second 3. The dialog rules test for these same numbers, so items, range
        // and rules must change together. The default of 2 has an effect on the rollout only once
        // CM_USE_TYPE_OVERRIDE is on.
        ParamDef type = param(CM_TYPE_OVERRIDE, u"typeOverride", TYPE_INT, u"overrideType", IntValue(2));
        type.hasRange = true;
        type.range_low.i = 2;
        type.range_high.i = 3;
        type.ctrlType = TYPE_INT_COMBOBOX;
        type.ctrlIds = {TYPE_LIST};
        type.items = {{u"Spherical", 2}, {u"Cylindrical", 3}};
        desc.AddParam(type);
        desc.AddParam(checkbox(param(CM_USE_TYPE_OVERRIDE, u"useTypeOverride", TYPE_BOOL, u"useOverrideType", IntValue(0)),
                               USE_TYPE_OVERRIDE, u"Overrides the camera type with a special projection type"));
        // The range limits what the spinner can store: 900 typed for the f-stop ends up as 50.
        desc.AddParam(spinner(param(CM_F_STOP, u"fStop", TYPE_FLOAT, u"fStop", FloatValue(16.f)), FSTOP_EDIT, 0.01f, 50.f));
        desc.AddParam(spinner(param(CM_SENSOR_WIDTH, u"sensorWidth", TYPE_FLOAT, u"sensorWidth", FloatValue(35.f)),
                              SENSOR_EDIT, 0.001f, 999999.f));
        desc.AddParam(spinner(param(CM_ISO, u"iso", TYPE_FLOAT, u"iso", FloatValue(100.f)), ISO_EDIT, 0.00001f, INF));
        // Declares a retired id without a control; CM_REMOVED_B further down is handled alike.
        desc.AddParam(removed(CM_REMOVED_A));
        desc.AddParam(checkbox(param(CM_USE_OVERRIDE_FOCUS, u"useOverrideFocus", TYPE_BOOL, u"useOverrideFocus", IntValue(0)),
                               OVERRIDE_FOCUS));
        desc.AddParam(spinner(param(CM_OVERRIDE_FOCUS_DISTANCE, u"overrideFocusDistance", TYPE_WORLD,
                                    u"overrideFocusDistance", FloatValue(100.f)),
                              FOCUS_EDIT, 0.001f, INF));
        desc.AddParam(spinner(param(CM_SHUTTER_SPEED, u"shutterSpeed", TYPE_FLOAT, u"shutterSpeed", FloatValue(50.f)),
                              SHUTTER_EDIT, 0.001f, 99999.f));
        desc.AddParam(spinner(param(CM_CYLINDER_HEIGHT, u"cylinderHeight", TYPE_FLOAT, u"cylindricalCameraHeight",
                                    FloatValue(2.f)),
                              CYLINDER_EDIT, 0.001f, 99999.f));
        desc.AddParam(removed(CM_REMOVED_B));
        desc.AddParam(spinner(param(CM_HIGHLIGHT_COMPRESSION, u"highlightCompression", TYPE_FLOAT,
                                    u"highlightCompression", FloatValue(1.f)),
                              HIGHLIGHT_EDIT, 0.01f, 999.f));
        desc.AddParam(spinner(param(CM_CONTRAST, u"contrast", TYPE_FLOAT, u"contrast", FloatValue(1.f)), CONTRAST_EDIT,
                              1.f, 99.f));
        desc.AddParam(spinner(param(CM_WHITE_BALANCE, u"whiteBalance", TYPE_FLOAT, u"whiteBalance", FloatValue(6500.f)),
                              WHITE_BALANCE_EDIT, 1100.f, 99999.f));
        desc.AddParam(spinner(param(CM_SIMPLE_EXPOSURE, u"simpleExposure", TYPE_FLOAT, u"exposureEv", FloatValue(0.f)),
                              EXPOSURE_EDIT, -20.f, 20.f));
        ParamDef tint = param(CM_COLOR_TINT, u"colorTint", TYPE_RGBA, u"colorTint", ColorValue(1.f, 1.f, 1.f));
        tint.ctrlType = TYPE_COLORSWATCH;
        tint.ctrlIds = {TINT};
        desc.AddParam(tint);
        desc.AddParam(checkbox(param(CM_OVERRIDE_TONE_MAPPING, u"overrideToneMapping", TYPE_BOOL,
                                     u"toneMapping_enableOverride", IntValue(0)),
                               OVERRIDE_TONE_MAPPING,
                               u"When enabled, the tone mapping values below will be used. When disabled, the global "
                               u"settings will be used instead."));
        desc.AddParam(checkbox(param(CM_OVERRIDE_DOF_OFF, u"overrideDofOff", TYPE_BOOL, u"forceDofOffInThisView",
                                     IntValue(0)),
                               DOF_OFF));
        // New modifiers start with this off. CameraModPostLoad is the place that turns it on for
        // blocks of other versions.
        desc.AddParam(checkbox(param(CM_OVERRIDE_SIMPLE_EXPOSURE, u"overrideSimpleExposure", TYPE_BOOL,
                                     u"overrideSimpleExposure", IntValue(0)),
                               OVERRIDE_EXPOSURE));
        desc.AddParam(checkbox(param(CM_VR_ENABLE, u"vrEnable", TYPE_BOOL, u"Enable Spherical VR", IntValue(0)), VR_ENABLE,
                               u"If enabled, two panorama images will be rendered at the same time that can be loaded "
                               u"into Samsung Gear VR or other virtual reality gadget."));
        // The 63 here is a raw number of scene units. The CameraMod constructor replaces it with
        // 63 millimetres converted to the scene's scale.
        ParamDef eyes = spinner(param(CM_VR_EYE_SEPARATION, u"vrEyeSeparation", TYPE_WORLD,
                                      u"VR eye separation (distance between cameras)", FloatValue(63.f)),
                                EYE_SEPARATION_EDIT, 0.f, INF);
        eyes.tooltip = u"Distance between left and right eye.";
        desc.AddParam(eyes);
        // The one distance with a range open on both sides, so the eyes may also be shifted
        // backwards.
        ParamDef front = spinner(param(CM_VR_FRONT_OFFSET, u"vrFrontOffset", TYPE_WORLD,
                                       u"VR eye front offset (displacement of cameras center from rotation axis)",
                                       FloatValue(0.f)),
                                 FRONT_OFFSET_EDIT, -INF, INF);
        front.tooltip = u"A distance the eyes are shifted forward from the vertical axis of rotation. There is "
                        u"usually no need to change this parameter.";
        desc.AddParam(front);
        ParamDef distance = spinner(param(CM_VR_CONVERGENCE_DISTANCE, u"vrConvergenceDistance", TYPE_WORLD,
                                          u"Distance in which the eyes meet", FloatValue(100.f)),
                                    CONVERGENCE_EDIT, 0.000001f, INF);
        distance.tooltip = u"Distance in which the eyes meet. This should be the average distance to walls in the "
                           u"scene. When in doubt, prefer larger values to smaller as they usually work better";
        desc.AddParam(distance);
        // Chooses between parallel eyes (0), a finite distance of the user's own (1) and the focal
        // distance (2).
        ParamDef source = param(CM_VR_CONVERGENCE_SOURCE, u"vrConvergenceDistanceSource", TYPE_INT,
                                u"VR Convergence distance type", IntValue(0));
        source.hasRange = true;
        source.range_low.i = 0;
        source.range_high.i = 2;
        source.ctrlType = TYPE_RADIO;
        source.ctrlIds = {CONVERGE_OFF, CONVERGE_FOCAL, CONVERGE_AT};
        // Pairs with ctrlIds by position: Off stores 0, "At focal distance" stores 2 and "At:"
        // stores 1. Reordering one list without the other would change what saved values mean.
        source.radioValues = {0, 2, 1};
        source.tooltip = u"If on, the eye directions will meet in some finite distance (as if they were looking at an "
                         u"object in that distance). If off, the eyes will be perfectly parallel.";
        desc.AddParam(source);
    }
};

CameraModBlock g_cameraModBlock;

/// Older blocks kept overriding the simple exposure: a block saved outside 5656..5756 gets the
/// override switched on once after loading.
class CameraModPostLoad : public Host::PostLoadCallback {
public:
    explicit CameraModPostLoad(CameraMod* modifier) : m_modifier(modifier) {}
    void proc(Host::ILoad*) override {
        // A missing block, or one without the post-load interface, leaves info null, and then
        // nothing is changed.
        Host::IParamBlock2* block = m_modifier->GetParamBlockByID(0);
        auto* info = block ? static_cast<Host::IParamBlock2PostLoadInfo*>(
                                 block->GetInterface(Host::IParamBlock2PostLoadInfo::ID))
                           : nullptr;
        if (info) {
            const int version = info->GetVersion();
            // Versions 5655 and 5757 get the override, while 5656 and 5756 do not. A later save
            // writes the current version, so a user who then switches the override off finds it
            // still off after the next load.
            if (version < CAMERA_MOD_BLOCK_VERSION || version > CAMERA_MOD_BLOCK_VERSION + 100) {
                block->SetValue(CM_OVERRIDE_SIMPLE_EXPOSURE, 0, 1, 0);
            }
        }
        // Runs on every path through proc, including the one where no block was found; nothing may
        // touch members after it.
        delete this;
    }

private:
    CameraMod* m_modifier;
};

} // namespace

ClassDescCommon* getCameraModCd() { return &g_cameraModCd; }

// The scale acts as millimetres per scene unit. At 25.4 (inches) the separation becomes 63 / 25.4,
// about 2.48 units; at 1 it stays 63. Without a host the scale is taken as 1, and a scale of zero
// or less skips the division and keeps the block's default.
CameraMod::CameraMod() {
    Host::Interface* host = Host::GetCOREInterface();
    const double scale = host ? host->GetMasterScale(UNITS_MILLIMETERS) : 1.0;
    if (pblock && scale > 0.0) {
        pblock->SetValue(CM_VR_EYE_SEPARATION, 0, float(63.0 / scale));
    }
}

void CameraMod::BeginEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* prev) {
    // The display change is announced for the current time only, or for time 0 when there is no
    // ip.
    const Host::TimeValue now = ip ? ip->GetTime() : 0;
    NotifyDependents(Host::Interval(now, now), Host::PART_ALL, Host::REFMSG_MOD_DISPLAY_ON);
    // Has to precede the base class call, since the template must exist under its id before a
    // rollout is built from it.
    registerTemplate();
    PluginTemplate::BeginEditParams(ip, flags, prev);
}

void CameraMod::EndEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* next) {
    const Host::TimeValue now = ip ? ip->GetTime() : 0;
    NotifyDependents(Host::Interval(now, now), Host::PART_ALL, Host::REFMSG_MOD_DISPLAY_OFF);
    PluginTemplate::EndEditParams(ip, flags, next);
}

Host::IOResult CameraMod::Load(Host::ILoad* iload) {
    // The block's saved version is not known yet at this point, so the check is queued to run
    // after loading. The callback deletes itself, hence the bare new.
    iload->RegisterPostLoadCallback(new CameraModPostLoad(this));
    return PluginTemplate::Load(iload);
}

// The shared gate and geometry for drawing and bounding. It gives false, with tm and corner
// untouched, unless the focus override is on, the node evaluates to a camera, and that camera
// shows its cone or is selected.
bool CameraMod::focusPlane(Host::TimeValue t, Host::INode* node, Host::Matrix3& tm, Host::Point3& corner) {
    if (!node || !pblock || !pblock->GetInt(CM_USE_OVERRIDE_FOCUS, t)) {
        return false;
    }
    // The evaluated object can be of another kind, because the modifier may sit on something that
    // is not a camera; the cast then yields null.
    auto* camera = dynamic_cast<Host::GenCamera*>(node->EvalWorldState(t).obj);
    if (!camera || !(camera->GetConeState() || node->Selected())) {
        return false;
    }
    const Host::Matrix3 nodeTm = node->GetNodeTM(t);
    // Scale and shear in the node's matrix would distort the plane: a scale of 2 along x would
    // draw a half width of 100 as 200. Only the axes are cleaned; the position row is taken over
    // as it is.
    const std::array<Host::Point3, 3> axes =
        orthonormalizeMatrix({nodeTm.GetRow(0), nodeTm.GetRow(1), nodeTm.GetRow(2)});
    tm = Host::Matrix3(axes[0], axes[1], axes[2], nodeTm.GetRow(3));
    Host::Interface* host = Host::GetCOREInterface();
    const float w = host ? float(host->GetRendWidth()) : 1.f;
    const float h = host ? float(host->GetRendHeight()) : 1.f;
    const float d = pblock->GetFloat(CM_OVERRIDE_FOCUS_DISTANCE, t);
    // The frustum's cross-section at the focus distance (the field of view is horizontal).
    const float x = std::tan(camera->GetFOV(t) / 2.f) * d;
    // The height follows the render size, not the viewport: at 1920 x 1080, 100 * 1080 / 1920 =
    // 56.25. A width of zero falls back to a square plane instead of dividing by it.
    const float y = w > 0.f ? x * h / w : x;
    // The depth is negative because a camera looks along its local -z axis.
    corner = Host::Point3(x, y, -d);
    return true;
}

int CameraMod::Display(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, int, Host::ModContext*) {
    Host::Matrix3 tm;
    Host::Point3 c;
    Host::GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw || !focusPlane(t, node, tm, c)) {
        return 1;
    }
    // The points below are in the camera's local space, so the transform has to be set before the
    // polyline is drawn.
    gw->setTransform(tm);
    gw->setColor(Host::LINE_COLOR, 0.f, 0.f, 1.f);
    // The corners go round the rectangle in order, so the outline does not cross itself; the 1
    // passed to polyline closes it.
    const Host::Point3 points[4] = {{c.x, c.y, c.z}, {c.x, -c.y, c.z}, {-c.x, -c.y, c.z}, {-c.x, c.y, c.z}};
    gw->polyline(4, points, nullptr, 1, nullptr);
    return 1;
}

void CameraMod::GetWorldBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp*, Host::Box3& box,
                                 Host::ModContext*) {
    Host::Matrix3 tm;
    Host::Point3 c;
    if (!focusPlane(t, node, tm, c)) {
        return;
    }
    Host::Box3 world;
    for (int k = 0; k < 8; ++k) {
        // Bits 0 and 1 of k pick the signs of x and y, so k = 1 gives (c.x, -c.y, c.z). The
        // corners are transformed one by one because a rotated plane's world box cannot be had
        // from two opposite corners alone.
        const Host::Point3 local((k & 1) ? c.x : -c.x, (k & 2) ? c.y : -c.y, c.z);
        world += tm.PointTransform(local);
    }
    // Replaces the caller's box rather than extending it.
    box = world;
}

// Averages the matrix with its inverse transpose until the two coincide, which is the case exactly
// when it is orthonormal. A uniform scale of 3 goes to (3 + 1/3) / 2 = 1.667, then 1.133, then
// 1.008, while the rotation is kept. The sign of the determinant is kept too, so a mirrored frame
// stays mirrored.
std::array<Host::Point3, 3> orthonormalizeMatrix(const std::array<Host::Point3, 3>& rows) {
    std::array<Host::Point3, 3> q = rows;
    for (int k = 0;; ++k) {
        // The inverse transpose: the cofactor matrix over the determinant.
        const std::array<Host::Point3, 3> cofactors = {Host::CrossProd(q[1], q[2]), Host::CrossProd(q[2], q[0]),
                                                       Host::CrossProd(q[0], q[1])};
        // Expanding the determinant along the first row reuses the first cofactor row. The input
        // must be non-singular, since the loop below divides by this value.
        const float det = Host::DotProd(q[0], cofactors[0]);
        std::array<Host::Point3, 3> inverseT;
        Host::Point3 change(0.f, 0.f, 0.f);
        for (int r = 0; r < 3; ++r) {
            inverseT[std::size_t(r)] = cofactors[std::size_t(r)] * (1.f / det);
            const Host::Point3 d = q[std::size_t(r)] - inverseT[std::size_t(r)];
            // Sums the absolute differences per column over the three rows; the largest of the
            // sums is the measure of convergence.
            change = change + Host::Point3(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
        }
        for (int r = 0; r < 3; ++r) {
            q[std::size_t(r)] = q[std::size_t(r)] * 0.5f + inverseT[std::size_t(r)] * 0.5f;
        }
        const float largest = std::max(change.x, std::max(change.y, change.z));
        // The comparison is negated so that a NaN in largest ends the loop too; written as largest
        // <= 0.001f it would be false for a NaN and never stop. The earliest exit is at k = 100,
        // after 101 passes, and q has by then already received the step just measured.
        if (k >= FIRST_CHECKED_ITERATION && !(largest > 0.001f)) {
            break;
        }
    }
    return q;
}

} // namespace Velmix

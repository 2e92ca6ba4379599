/*
 * Implements a sun light for the host: its parameters and rollout, creation by mouse, colour
 * evaluation, correction of old scenes and the viewport gizmo. The parameter block is the shared
 * state, and writing its targeted switch goes through SunAccessor to setTargeted, which adds or
 * removes a target node and moves the sun to suit. Colour has one path, evalSunColor, for the
 * realistic mode, reached from host light queries through GetRGBColor and from evalSun. Drawing,
 * picking and bounds take their length from getSunTargetDistance and their space from
 * gizmoTransform, so those must change together. The file-level objects depend on their order of
 * definition, because the block and the published interface attach themselves to the class
 * descriptor while they are constructed.
 */
#include "hostutils/SunObject/SunObject.h"

#include "base/common/Utils.h"
#include "base/geometry/ColorSpaces.h"
#include "core/api/SkyShader.h"
#include "core/api/Sun.h"
#include "host/app/FunctionPublishing.h"
#include "host/app/Interface.h"
#include "host/app/Renderer.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/Viewports.h"
#include "hostutils/LightMtl/LightMtl.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace Velmix {

namespace {

using namespace Host;
using C = SunObject;
namespace P = Contract::SunParam;

constexpr int CLASS_INDEX = 6;
/// The controller class by which the host's daylight system places its sun.
constexpr Class_ID DAYLIGHT_CONTROLLER_CID(0x4a1e6deb, 0x31c77d57);
/// The renderer's environment parameters: the background source, its own map and its switch.
constexpr ParamID RENDERER_BG_SOURCE = 1057;
constexpr ParamID RENDERER_BG_TEXMAP = 1001;
constexpr ParamID RENDERER_BG_TEXMAP_USE_MAIN = 1013;
// Used by the template and again on WM_INITDIALOG, so both must show the same text;
// addSkyEnvironment replaces it on the button once a map has been added.
const MCHAR* const ADD_ENVIRONMENT_TEXT = u"Add VelmixSky environment";

// Defined ahead of g_block and g_naturalLightClass: objects in one source file are constructed in
// order of definition, and both of those use this descriptor in their constructors.
TableClassDesc<SunObject> g_sunObjectCd(u"Velmix", CLASS_INDEX);

/// Repaints the rollout when the black-body temperature changes; targets or frees the sun when
/// `targeted` changes (setTargeted reads only the nodes and the target distance, so it runs
/// before the value is stored).
class SunAccessor : public PBAccessor {
public:
    void Set(PB2Value& value, ReferenceMaker* owner, ParamID id, int, TimeValue) override {
        auto* sun = dynamic_cast<SunObject*>(owner);
        if (!sun) {
            return;
        }
        if (id == P::BLACKBODY_TEMPERATURE && sun->pblock) {
            // The swatch is not bound to a parameter, so nothing else would refresh it:
            // invalidating the rollout leads to WM_PAINT, where SunProc computes the colour anew.
            sun->pblock->GetDesc()->InvalidateUI();
        } else if (id == P::TARGETED) {
            sun->setTargeted(value.i != 0);
        }
    }
};

SunAccessor g_accessor;

/// The rollout: the Kelvin preview, the include/exclude button, the button that puts a new sky
/// map into the environment and the targeting switch.
class SunProc : public ParamMap2UserDlgProc {
public:
    // Every path returns 0, so the parameter map goes on with its own handling of the message. The
    // sun is looked up from the map's block on each call and no pointer to it is kept, which lets
    // one static instance serve whichever sun is being edited.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        auto* sun = block ? dynamic_cast<SunObject*>(block->GetOwner()) : nullptr;
        if (!sun) {
            return 0;
        }
        switch (message) {
        case WM_INITDIALOG: {
            if (IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(window, C::IDC_KELVIN_SWATCH))) {
                // The swatch shows a colour derived from the temperature, so clicking it must not
                // open a colour picker.
                swatch->Disable();
                ReleaseIColorSwatch(swatch);
            }
            if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_ADD_ENVIRONMENT))) {
                button->SetText(ADD_ENVIRONMENT_TEXT);
                ReleaseICustButton(button);
            }
            // Outside a development environment the check box is merely hidden: the
            // separateSampling parameter stays in the block, is saved with the scene and keeps its
            // value.
            if (!Utils::isDevelopmentEnviro()) {
                ShowWindow(GetDlgItem(window, C::IDC_SEPARATE_SAMPLING), SW_HIDE);
            }
            // Targeting is offered while the sun has no node yet, or when its first node is not
            // placed by the daylight system. setTargeted leaves a daylight-driven node alone, so
            // an enabled box would change the value with no effect on the scene.
            const Array<INode*> nodes = getNodesOfObject(sun);
            MtlParams::enableControl(window, C::IDC_TARGETED, nodes.size() == 0 || !isDaylightDriven(nodes[0]));
            break;
        }
        case WM_PAINT: {
            if (IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(window, C::IDC_KELVIN_SWATCH))) {
                // Read at the time of the paint, so an animated temperature previews its value at
                // that frame.
                const Rgb c = sunKelvinToRgb(block->GetFloat(P::BLACKBODY_TEMPERATURE, t));
                // Clamping comes before rounding because the channels are packed by shifting, and
                // a value above 255 would spill into the next one. For example 1.2 becomes 306,
                // then 255, and 0.5 becomes 127.5, then 128. COLORREF keeps red in the lowest
                // byte.
                auto byte = [](float v) { return int(std::lround(std::clamp(v * 255.f, 0.f, 255.f))); };
                swatch->SetColor(COLORREF(byte(c.r()) | (byte(c.g()) << 8) | (byte(c.b()) << 16)), 0);
                ReleaseIColorSwatch(swatch);
            }
            if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_INCLUDE_EXCLUDE))) {
                button->SetText(exclusionListLabel(block, P::EXCLUDE_LIST, P::EXCLUDE_LIST_INCLUDE).c_str());
                ReleaseICustButton(button);
            }
            break;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) {
                break;
            }
            if (LOWORD(wParam) == C::IDC_INCLUDE_EXCLUDE) {
                editExclusionList(block, P::EXCLUDE_LIST, P::EXCLUDE_LIST_INCLUDE);
                // The button's label is computed on WM_PAINT from the list and its include flag,
                // so the repaint makes an edit show.
                map->Invalidate();
            } else if (LOWORD(wParam) == C::IDC_ADD_ENVIRONMENT) {
                addSkyEnvironment(window);
            }
            break;
        default:
            break;
        }
        return 0;
    }
    // Empty because g_sunProc is a static object: the usual "delete this" would free memory that
    // did not come from new.
    void DeleteThis() override {}

private:
    /// A new sky map as the environment: the renderer's own when it is the product's renderer
    /// and takes its background from its own slot, else the host's. A map already there is
    /// replaced only when the user confirms.
    static void addSkyEnvironment(HWND window) {
        Interface* host = GetCOREInterface();
        if (!host) {
            return;
        }
        Renderer* renderer = host->GetCurrentRenderer(false);
        // The class is compared before any parameter is read, since the RENDERER_BG_ IDs have
        // their meaning only in that renderer's block. With another renderer, or none,
        // rendererBlock is null, own is false and the host's environment slot is used.
        IParamBlock2* rendererBlock =
            renderer && renderer->ClassID() == Contract::RENDERER_CLASS_ID ? renderer->GetParamBlock(0) : nullptr;
        const bool own = rendererBlock && rendererBlock->GetInt(RENDERER_BG_SOURCE, 0) != 0;
        Texmap* current = own ? rendererBlock->GetTexmap(RENDERER_BG_TEXMAP, 0) : host->GetEnvironmentMap();
        if (current) {
            MSTR className;
            current->GetClassName(className);
            const MSTR question = MSTR(u"Really replace map '") + current->GetName() + u"' (" + className + u") in " +
                                  (own ? u"Velmix Environment rollout" : u"3ds Max environment rollout") +
                                  u" with new VelmixSky?";
            // Anything but OK returns before the sky is created, so cancelling changes nothing in
            // the scene and leaves no unused map behind.
            if (MessageBox(host->GetMAXHWnd(), question.c_str(), u"Velmix confirmation", MB_OKCANCEL) != IDOK) {
                return;
            }
        }
        auto* sky = static_cast<Texmap*>(CreateInstance(TEXMAP_CLASS_ID, Contract::SKY_CLASS_ID));
        if (!sky) {
            return;
        }
        sky->SetName(u"Skylight environment");
        // Each branch stores the map and then turns on the switch that makes the environment use
        // it; a stored map with its switch off would have no effect on the background.
        if (own) {
            rendererBlock->SetValue(RENDERER_BG_TEXMAP, 0, sky);
            rendererBlock->SetValue(RENDERER_BG_TEXMAP_USE_MAIN, 0, 1);
        } else {
            host->SetEnvironmentMap(sky);
            host->SetUseEnvironmentMap(1);
        }
        // Besides confirming the result, disabling the button keeps a second click from creating
        // another sky and asking to replace the one just made.
        if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_ADD_ENVIRONMENT))) {
            button->SetType(CBT_CHECK);
            button->SetCheck(1);
            button->SetText(u"Environment map added");
            button->Disable();
            ReleaseICustButton(button);
        }
    }
};

SunProc g_sunProc;

// Describes the rollout that g_block refers to by C::TEMPLATE. The control IDs here must match
// those given to the parameters in SunBlock, because the automatic UI binds by ID. The Kelvin
// swatch and the two buttons belong to no parameter and are handled by SunProc.
void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Sun";
    using namespace DialogRows;
    LayOut(t, {line({check(C::IDC_ON, u"On", 40), space(10), check(C::IDC_TARGETED, u"Targeted", 60), space(16),
                     check(C::IDC_SEPARATE_SAMPLING, u"Sep.sam.", 60)}),
               line({label(u"Intensity:", 40), spinner(C::IDC_INTENSITY_EDIT, C::IDC_INTENSITY_SPIN, 49), space(9),
                     label(u"Size:", 30), spinner(C::IDC_SIZE_EDIT, C::IDC_SIZE_SPIN, 49)}),
               group(u"Color",
                     {line({radio(C::IDC_MODE_DIRECT, u"Direct input", 76), swatch(C::IDC_COLOR_DIRECT)}),
                      line({radio(C::IDC_MODE_KELVIN, u"Kelvin temp", 76),
                            spinner(C::IDC_KELVIN_EDIT, C::IDC_KELVIN_SPIN, 49), swatch(C::IDC_KELVIN_SWATCH, 20)}),
                      line({radio(C::IDC_MODE_REALISTIC, u"Realistic", 76)})}),
               group(u"Visibility", {line({column(104, {line({check(C::IDC_VISIBLE_DIRECTLY, u"Visible directly")}),
                                                        line({check(C::IDC_VISIBLE_REFL, u"Visible in reflections")}),
                                                        line({check(C::IDC_VISIBLE_REFR, u"Visible in refractions")})}),
                                           check(C::IDC_TEXTURED, u"Textured", 80)})}),
               line({button(C::IDC_INCLUDE_EXCLUDE, u"Include/Exclude...", 100)}),
               line({button(C::IDC_ADD_ENVIRONMENT, ADD_ENVIRONMENT_TEXT, 140)})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

// Keeps a retired parameter declared under its old ID, so that values in old scenes still load and
// postLoadCorrection can read them. All of them share one name, hence the ID is the only way to
// tell them apart, and an ID must not be given to a new parameter.
ParamDef obsolete(ParamID id, int type, int flags = 0) {
    ParamDef d = MakeParam(id, u"removedParam", type, PB2Value(), P_OBSOLETE | flags);
    d.local_name = u"removedParam";
    return d;
}

/// The block: its parameters in declaration order, one rollout.
struct SunBlock {
    // P_AUTO_CONSTRUCT has the host create the block together with the object, as reference 0, the
    // last argument. P_VERSION saves BLOCK_VERSION with the block; the saved number later decides
    // which corrections postLoadCorrection applies.
    ParamBlockDesc2 desc{0, u"VelmixSunPb", u"Sun paramblock", &g_sunObjectCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    SunBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Sun", 0, 0, &g_sunProc});
        desc.AddParam(checkbox(P::ON, u"on", true, C::IDC_ON, u"on"));
        ParamDef d = checkbox(P::VISIBLE_DIRECTLY, u"visibleDirectly", true, C::IDC_VISIBLE_DIRECTLY, u"visibleDirectly");
        desc.AddParam(withTooltip(d, u"Makes the light directly visible to the camera."));
        desc.AddParam(checkbox(P::VISIBLE_REFL, u"visibleRefl", true, C::IDC_VISIBLE_REFL, u"visibleInReflections"));
        desc.AddParam(checkbox(P::VISIBLE_REFR, u"visibleRefr", true, C::IDC_VISIBLE_REFR, u"visibleInRefractions"));
        d = spinner(P::INTENSITY, u"intensity", TYPE_FLOAT, 1.f, 0.f, 9999.f, C::IDC_INTENSITY_EDIT,
                    C::IDC_INTENSITY_SPIN, u"intensity");
        desc.AddParam(withTooltip(d, u"Relative intensity of the sun object. Value of 1 creates the physically correct "
                                     u"sun illumination."));
        // The range and the radio buttons cover 0 to 2. A loaded block can hold other numbers,
        // which SunObject::colorMode handles, so code that needs the mode should ask that method
        // instead of reading the parameter.
        d = MakeParam(P::COLOR_MODE, u"colorMode", TYPE_INT, IntValue(Contract::SunParam::REALISTIC), P_ANIMATABLE);
        d.local_name = u"colorMode";
        d.hasRange = true;
        d.range_low.i = 0;
        d.range_high.i = 2;
        d.ctrlType = TYPE_RADIO;
        d.ctrlIds = {C::IDC_MODE_DIRECT, C::IDC_MODE_KELVIN, C::IDC_MODE_REALISTIC};
        d.radioValues = {0, 1, 2};
        desc.AddParam(d);
        desc.AddParam(swatch(P::COLOR_DIRECT, u"colorDirect", 1.f, 0.95f, 0.9f, C::IDC_COLOR_DIRECT, u"colorDirectInput"));
        d = spinner(P::BLACKBODY_TEMPERATURE, u"blackbodyTemperature", TYPE_FLOAT, 6500.f, 1000.f, 99999.f,
                    C::IDC_KELVIN_EDIT, C::IDC_KELVIN_SPIN, u"colorKelvinTemp");
        // The accessor repaints the rollout when the temperature changes, which keeps the preview
        // swatch in step with the spinner.
        d.accessor = &g_accessor;
        desc.AddParam(d);
        d = spinner(P::SIZE_MULTIPLIER, u"sizeMultiplier", TYPE_FLOAT, 1.f, 0.1f, 64.f, C::IDC_SIZE_EDIT, C::IDC_SIZE_SPIN,
                    u"size");
        desc.AddParam(withTooltip(d, u"Size of the emissive disk, relative to the real world Sun. The physically "
                                     u"plausible Sun or Moon objects have value 1"));
        // Read back by postLoadCorrection: the old switch decides whether the old angles are baked
        // into the nodes, and the old distance then becomes targetDistance.
        desc.AddParam(obsolete(P::OLD_DISTANCE, TYPE_FLOAT));
        desc.AddParam(obsolete(P::OLD_TARGETED, TYPE_BOOL));
        desc.AddParam(
            checkbox(P::SEPARATE_SAMPLING, u"separateSampling", true, C::IDC_SEPARATE_SAMPLING, u"separateSampling"));
        d = checkbox(P::TEXTURED, u"textured", false, C::IDC_TEXTURED, u"textured");
        desc.AddParam(withTooltip(d, u"When disabled, the sun disk has uniform color on its entire surface. When "
                                     u"enabled, there are subtle color differences towards its borders/horizon. "
                                     u"Enabling this option can slow down rendering and produces no visible difference "
                                     u"except when the sun is viewed directly in detail, so there is usually no need to "
                                     u"enable it."));
        // The list has no control of its own. The Include/Exclude button edits it together with
        // the flag that follows, which says whether the listed nodes are included or excluded.
        d = MakeParam(P::EXCLUDE_LIST, u"excludeList", TYPE_INODE_TAB, PB2Value(), P_VARIABLE_SIZE);
        d.local_name = u"excludeList";
        desc.AddParam(d);
        desc.AddParam(checkbox(P::EXCLUDE_LIST_INCLUDE, u"excludeListIncludeMod", false, 0, u"excludeListIncludeMode",
                               P_ANIMATABLE | P_RESET_DEFAULT));
        // Old scenes may hold the two angles animated: their keys are read back and baked.
        desc.AddParam(obsolete(P::OLD_AZIMUTH, TYPE_ANGLE, P_ANIMATABLE));
        desc.AddParam(obsolete(P::OLD_ZENITH_ANGLE, TYPE_ANGLE, P_ANIMATABLE));
        d = checkbox(P::TARGETED, u"targeted", false, C::IDC_TARGETED, u"targeted");
        // Through the accessor every write of this value, from the check box, a script or the
        // creation callback, also makes or removes the target node, so the value and the scene
        // change together.
        d.accessor = &g_accessor;
        desc.AddParam(d);
        // The distance that applies while there is no target. setTargeted writes it when it
        // removes a target and uses it to place the sun when a target is added; while a target
        // exists, the distance is measured between the nodes instead.
        d = MakeParam(P::TARGET_DISTANCE, u"targetDistance", TYPE_FLOAT, FloatValue(0.f), P_ANIMATABLE);
        d.local_name = u"targetDistance";
        desc.AddParam(d);
    }
};

// Must follow g_sunObjectCd, g_sunProc and g_accessor, whose addresses its constructor hands to
// the descriptor.
SunBlock g_block;

/// The nodes of the sun in scene order; while a scene loads (it is not in place yet) the nodes
/// that hold it, in the order they took it.
Array<INode*> nodesOf(Host::Object* object) {
    const Array<INode*> inScene = getNodesOfObject(object);
    if (inScene.size() > 0) {
        return inScene;
    }
    std::vector<INode*> holders;
    for (ReferenceMaker* maker : object->Dependents()) {
        auto* node = dynamic_cast<INode*>(maker);
        // Dependents may include nodes that refer to the sun in some other way, for instance by
        // listing it; a node counts as holding the sun only if its object reference is this very
        // object.
        if (node && node->GetObjectRef() == object) {
            holders.push_back(node);
        }
    }
    Array<INode*> nodes(int(holders.size()), nullptr);
    for (std::size_t i = 0; i < holders.size(); ++i) {
        nodes[int(i)] = holders[i];
    }
    return nodes;
}

/// The sun's first node, or null.
INode* firstNode(Host::Object* object) {
    const Array<INode*> nodes = nodesOf(object);
    return nodes.size() > 0 ? nodes[0] : nullptr;
}

float meanAxisLength(const Matrix3& m) {
    return ((m.GetRow(0)).Length() + (m.GetRow(1)).Length() + (m.GetRow(2)).Length()) / 3.f;
}

// The sign of the scalar triple product of the axes: negative for a mirrored matrix, such as one
// with a single axis scaled by -1.
bool negativeParity(const Matrix3& m) { return DotProd(CrossProd(m.GetRow(0), m.GetRow(1)), m.GetRow(2)) < 0.f; }

/// M moved along its own z axis by d world units (for a matrix of mean axis length s).
Matrix3 movedAlongZ(const Matrix3& m, float d) {
    // The offset passes through the matrix, which scales it again, so d is first divided by the
    // axis length. At uniform scale 2, d = 10 gives local 5, and the point moves 10 in the world.
    // The distance is exact when the z axis has the mean length. A matrix with all axes zero gives
    // local 0 and stays where it is, without a division by zero.
    const float s = meanAxisLength(m);
    float local = s > 0.f ? d / s : 0.f;
    // A mirrored matrix is moved against its z row: at unit size d = 10 gives local -10.
    // setTargeted uses this function for both adding and removing a target, so the two moves keep
    // cancelling each other.
    if (negativeParity(m)) {
        local = -local;
    }
    Matrix3 moved = m;
    moved.SetTrans(m.PointTransform(Point3(0.f, 0.f, local)));
    return moved;
}

Matrix3 withoutScale(const Matrix3& m) {
    Matrix3 r = m;
    for (int i = 0; i < 3; ++i) {
        const float length = (m.GetRow(i)).Length();
        // A zero axis has no direction to normalise and is left as it is. The translation comes
        // from the copy of m and does not change.
        if (length > 0.f) {
            r.SetRow(i, m.GetRow(i) * (1.f / length));
        }
    }
    return r;
}

/// The node's space for the gizmo: its object transform, without scale when it has a target.
Matrix3 gizmoTransform(INode* node, TimeValue t) {
    const Matrix3 tm = node->GetObjectTM(t);
    // With a target the gizmo is built from the distance between two nodes, already in world
    // units, so scaling it again would draw it at the wrong size. Without a target the length is
    // the targetDistance parameter, which counts in the object's own space and does follow its
    // scale.
    return sunTargetOf(node) ? withoutScale(tm) : tm;
}

Dir sunDirectionOr(const Dir& d, const Dir& fallback) {
    // A zero, NaN or infinite length fails the test and yields the fallback, so the caller always
    // gets finite components. For example (0, 0, 2) becomes (0, 0, 1).
    const float length = d.length();
    return length > 0.f && std::isfinite(length) ? Dir(d.x() / length, d.y() / length, d.z() / length) : fallback;
}

/// The sun's creation by mouse: the first click places it and its target, the drag moves the
/// target, and the last move raises the sun above the target.
class SunCreateCallBack : public CreateMouseCallBack {
public:
    int proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) override {
        if (msg == MOUSE_ABORT) {
            return CREATE_ABORT;
        }
        // The sun is bound by GetCreateMouseCallBack; without that, or without a view, the event
        // is ignored and creation goes on waiting.
        if ((msg != MOUSE_POINT && msg != MOUSE_MOVE) || !sun || !vpt) {
            return CREATE_CONTINUE;
        }
        IPoint2 snapped;
        const Point3 p = vpt->SnapPoint(m, snapped, nullptr, SNAP_IN_3D);
        const TimeValue now = GetCOREInterface() ? GetCOREInterface()->GetTime() : 0;
        switch (point) {
        case 0: {
            mat = Matrix3::Translation(p + Point3(0.f, 0.f, 0.001f));
            if (INode* node = firstNode(sun)) {
                node->SetNodeTM(now, mat);
            }
            // Writing the value runs SunAccessor, and through it setTargeted, which creates the
            // target node. The target can therefore be looked up only after this line, and the sun
            // needs to be held by a node by then.
            sun->pblock->SetValue(P::TARGETED, 0, 1);
            INode* node = firstNode(sun);
            target = node ? sunTargetOf(node) : nullptr;
            if (target) {
                target->SetNodeTM(now, mat);
            }
            break;
        }
        case 1:
            // Updated on each move of the drag, so the next step starts from the last place of the
            // target.
            remembered = p;
            if (target) {
                target->SetNodeTM(now, Matrix3::Translation(p + Point3(0.f, 0.f, 0.001f)));
            }
            break;
        case 2: {
            // The height is the distance the mouse has travelled from the target's place, never
            // negative; x and y stay those of the first click. With the target dropped at (5, 0,
            // 0) and the mouse at (5, 4, 0), h is 4 and the sun gets z = 4.001. The 0.001 is the
            // same lift that the target received.
            const float h = (p - remembered).Length();
            Point3 at = mat.GetTrans();
            at.z = remembered.z + 0.001f + h;
            mat.SetTrans(at);
            return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
        }
        default:
            break;
        }
        return CREATE_CONTINUE;
    }

    // Not owned. Both node and sun pointers are reset by GetCreateMouseCallBack before a new
    // creation begins.
    SunObject* sun = nullptr;
    Point3 remembered;
    INode* target = nullptr;
};

// One instance serves all suns, so just one creation can be in progress at a time.
SunCreateCallBack g_createCallBack;

/// Tells the host's daylight system that the class can act as its sun and never as its sky.
struct NaturalLightClass : FPFunctionInterface {
    NaturalLightClass() : FPFunctionInterface(Contract::NATURAL_LIGHT_CLASS_INTERFACE_ID, u"NaturalLightClass") {
        AddFunction(u"isSun", TYPE_BOOL, {}, [](const FPParams&) { return FPValue::Bool(true); });
        AddFunction(u"isSky", TYPE_BOOL, {}, [](const FPParams&) { return FPValue::Bool(false); });
        g_sunObjectCd.AddInterface(this);
    }
};

NaturalLightClass g_naturalLightClass;

} // namespace

// The address of a static object, which callers must not delete.
ClassDescCommon* getSunObjectCd() { return &g_sunObjectCd; }

// The swatch, the viewport colour and the rendered colour all come through here, so they agree for
// a given temperature. Values below 1, including zero and negative ones, are raised to 1 before
// the black-body formula sees them.
Rgb sunKelvinToRgb(float temperature) {
    return blackbodyLinRgbNormalised(std::max(temperature, 1.f), Rgb(0.f, 0.f, 0.f));
}

bool isDaylightDriven(INode* node) {
    Control* controller = node ? node->GetTMController() : nullptr;
    if (!controller) {
        return false;
    }
    if (controller->ClassID() == DAYLIGHT_CONTROLLER_CID) {
        return true;
    }
    // The daylight controller may sit inside a transform wrapper. One level is looked through; a
    // wrapper within a wrapper is not recognised.
    auto* wrapper = dynamic_cast<ITransformWrapper*>(controller);
    Control* sub = wrapper ? wrapper->GetSubController() : nullptr;
    return sub && sub->ClassID() == DAYLIGHT_CONTROLLER_CID;
}

INode* sunTargetOf(INode* node) { return node ? node->GetTarget() : nullptr; }

// The length from the sun to what it shines at, from the first source that applies: the daylight
// controller, the target node, or the stored parameter. The order matters, because targetDistance
// keeps its old value while a target exists. A null node gives 0.
float getSunTargetDistance(INode* node, TimeValue t) {
    if (!node) {
        return 0.f;
    }
    if (isDaylightDriven(node)) {
        // The object's position includes the node's object offset and the controller's does not,
        // so their difference is how far the daylight system has set the sun from the centre.
        Matrix3 centre;
        Interval valid = FOREVER;
        node->GetTMController()->GetValue(t, centre, valid);
        return (node->GetObjectTM(t).GetTrans() - centre.GetTrans()).Length();
    }
    if (INode* target = sunTargetOf(node)) {
        return (target->GetNodeTM(t).GetTrans() - node->GetNodeTM(t).GetTrans()).Length();
    }
    auto* sun = dynamic_cast<SunObject*>(node->GetObjectRef());
    return sun && sun->pblock ? sun->pblock->GetFloat(P::TARGET_DISTANCE, t) : 0.f;
}

SunObject::SunObject() {
    // A unit circle in 32 points, starting at (1, 0) and running counter-clockwise: i = 8 gives
    // about (0, 1). The gizmo reads it at 2 * k for k below 16, so the size and that step must
    // stay in agreement.
    for (int i = 0; i < 32; ++i) {
        const double a = double(i) * 2.0 * std::numbers::pi / 32.0;
        circle[std::size_t(i)] = {float(std::cos(a)), float(std::sin(a))};
    }
}

int SunObject::colorMode(TimeValue t, Interval& valid) {
    int mode = Contract::SunParam::REALISTIC;
    if (!pblock) {
        return mode;
    }
    pblock->GetValue(P::COLOR_MODE, t, mode, valid);
    // These two values are rewritten in the block, so the message comes up once for a sun and not
    // at each query. In quiet mode the message is left out, but the value is converted all the
    // same.
    if (mode == 3 || mode == 4) {
        Interface* host = GetCOREInterface();
        if (host && !host->GetQuietMode()) {
            MessageBox(host->GetMAXHWnd(), u"Obsolete sun parameters detected. Please resave", u"Velmix warning", MB_OK);
        }
        pblock->SetValue(P::COLOR_MODE, 0, int(Contract::SunParam::REALISTIC));
        mode = Contract::SunParam::REALISTIC;
    }
    // A value no version wrote (a damaged file): shown and rendered as realistic, and kept, so
    // that no host query fails on it.
    if (mode < 0 || mode > 2) {
        mode = Contract::SunParam::REALISTIC;
    }
    return mode;
}

// Gives the colour in units of radiance. The direct and Kelvin modes return their colour times
// SUN_RADIANCE_SCALE and ignore sky, direction and samples; the realistic mode averages the sky
// model over the disc. Intensity and the on switch are not applied, and valid is narrowed by the
// parameters that were read.
Rgb SunObject::evalSunColor(TimeValue t, Texmap* sky, const Dir& direction, Interval& valid, int samples) {
    const int mode = colorMode(t, valid);
    if (mode == Contract::SunParam::DIRECT) {
        Color c;
        pblock->GetValue(P::COLOR_DIRECT, t, c, valid);
        return Rgb(c.r, c.g, c.b) * Contract::SUN_RADIANCE_SCALE;
    }
    if (mode == Contract::SunParam::KELVIN) {
        float kelvin = 6500.f;
        pblock->GetValue(P::BLACKBODY_TEMPERATURE, t, kelvin, valid);
        return sunKelvinToRgb(kelvin) * Contract::SUN_RADIANCE_SCALE;
    }
    SkyParams params;
    if (sky) {
        if (auto* source = dynamic_cast<Contract::SkySource*>(sky)) {
            // The update comes first, so that the sky's parameters are those of time t. Without a
            // sky, or with a map that is no SkySource, the default SkyParams are used.
            sky->Update(t, valid);
            params = source->skyParams();
        }
    }
    // Set after the copy above, which would otherwise bring in the map's own setting.
    params.skyAffectGround = false;
    Sun sun;
    // A scaled node's axis is not of unit length; the sky model takes angles from it.
    sun.dirTo = sunDirectionOr(direction, Dir(0.f, 0.f, 1.f));
    sun.color = Rgb(0.f, 0.f, 0.f);
    float size = 1.f;
    pblock->GetValue(P::SIZE_MULTIPLIER, t, size, valid);
    sun.sizeMult = size;
    sun.active = false;
    sun.separateSampling = true;
    SkyShader shader;
    // The shader is given the addresses of two locals, so it has to finish its work before this
    // function returns.
    shader.init(&params, &sun);
    return shader.avgSunColor(samples);
}

// The colour that the host shows and uses in viewports. The three modes come out on one scale:
// direct and Kelvin leave out the radiance factor, and realistic divides it away. Display gamma is
// applied last to the result of any mode.
Point3 SunObject::GetRGBColor(TimeValue t, Interval& valid) {
    const int mode = colorMode(t, valid);
    Point3 c;
    if (mode == Contract::SunParam::DIRECT) {
        pblock->GetValue(P::COLOR_DIRECT, t, c, valid);
    } else if (mode == Contract::SunParam::KELVIN) {
        float kelvin = 6500.f;
        pblock->GetValue(P::BLACKBODY_TEMPERATURE, t, kelvin, valid);
        const Rgb k = sunKelvinToRgb(kelvin);
        c = Point3(k.r(), k.g(), k.b());
    } else {
        // A sun that no node holds looks straight down from the zenith.
        INode* node = firstNode(this);
        const Point3 z = node ? node->GetObjTMAfterWSM(t).GetRow(2) : Point3(0.f, 0.f, 1.f);
        const Rgb r = evalSunColor(t, nullptr, Dir(z.x, z.y, z.z), valid, DISPLAY_SAMPLES) *
                      (1.f / Contract::SUN_RADIANCE_SCALE);
        c = Point3(std::max(r.r(), 0.f), std::max(r.g(), 0.f), std::max(r.b(), 0.f));
    }
    if (gammaMgr.IsEnabled()) {
        const float inverse = 1.f / gammaMgr.GetDisplayGamma();
        // Negative components are raised to 0 because a fractional power of a negative number is
        // NaN. At a display gamma of 2.2, a component of 0.5 becomes about 0.73.
        c = Point3(std::pow(std::max(c.x, 0.f), inverse), std::pow(std::max(c.y, 0.f), inverse),
                   std::pow(std::max(c.z, 0.f), inverse));
    }
    return c;
}

// Writes the direct colour and leaves the mode alone, so the change is visible only when the sun
// is in direct mode.
void SunObject::SetRGBColor(TimeValue t, const Point3& colour) { pblock->SetValue(P::COLOR_DIRECT, t, colour); }

// A sun without a block counts as off. GetIntensity relies on this: it returns 0 before it would
// touch a null block.
BOOL SunObject::GetUseLight() { return pblock && pblock->GetInt(P::ON, 0) != 0 ? 1 : 0; }

void SunObject::SetUseLight(int on) { pblock->SetValue(P::ON, 0, on ? 1 : 0); }

float SunObject::GetIntensity(TimeValue t, Interval& valid) {
    if (!GetUseLight()) {
        return 0.f;
    }
    float intensity = 0.f;
    pblock->GetValue(P::INTENSITY, t, intensity, valid);
    return intensity;
}

void SunObject::SetIntensity(TimeValue t, float intensity) { pblock->SetValue(P::INTENSITY, t, intensity); }

// Node exclusions are kept in the block's excludeList and are not reported through this list,
// which is handed out empty.
ExclList& SunObject::GetExclusionList() {
    // Handed out by reference: whatever a caller did to it is undone at the next request.
    static ExclList shared;
    shared = ExclList();
    return shared;
}

BOOL SunObject::GetAffectSpecular() { return pblock && pblock->GetInt(P::VISIBLE_REFL, 0) != 0 ? 1 : 0; }

// Instances share one object, so the host gets the distance of the first node; a sun without nodes
// reports 0.
float SunObject::GetTDist(TimeValue t) { return getSunTargetDistance(firstNode(this), t); }

// Presents the sun to the viewport as a directional light with attenuation off. The colour and the
// intensity narrow valid; a sun that is off still reports its colour, with intensity 0.
RefResult SunObject::EvalLightState(TimeValue t, Interval& valid, LightState* state) {
    if (!state) {
        return REF_FAIL;
    }
    state->type = DIRECT_LGT;
    state->on = GetUseLight();
    const Point3 colour = GetRGBColor(t, valid);
    state->color = Color(colour.x, colour.y, colour.z);
    state->intens = GetIntensity(t, valid);
    // The beam is made very wide, and equal hot and falloff sizes leave no soft edge between them.
    state->hotsize = 100000.f;
    state->fallsize = 100000.f;
    state->shape = CIRCLE_LIGHT;
    state->aspect = 1.f;
    state->overshoot = 1;
    state->shadow = 1;
    state->affectDiffuse = 1;
    state->affectSpecular = GetAffectSpecular();
    state->ambientOnly = 0;
    state->useNearAtten = 0;
    state->nearAttenStart = 0.f;
    state->nearAttenEnd = 0.f;
    state->useAtten = 0;
    state->attenStart = 1.f;
    state->attenEnd = 0.f;
    return REF_SUCCEED;
}

// Loading ---------------------------------------------------------------------------------------

namespace {

class SunPostLoad : public PostLoadCallback {
public:
    explicit SunPostLoad(SunObject* sun) : m_sun(sun) {}
    void proc(ILoad*) override {
        if (m_sun->pblock && m_sun->pblock->GetInterface(IParamBlock2PostLoadInfo::ID)) {
            m_sun->postLoadCorrection(MtlParams::savedBlockVersion(m_sun->pblock));
        }
        // The callback owns itself: it must be created with new, as Load does, and no member may
        // be used after this line.
        delete this;
    }

private:
    SunObject* m_sun;
};

/// The rotation that takes +z to where the azimuth and angle from the zenith (radians) point.
Matrix3 oldAnglesRotation(float phi, float theta) {
    // For phi = 0 and theta = 90 degrees the direction is (1, 0, 0), the axis (0, 1, 0) and the
    // angle 90 degrees. The third row then comes out as (1, 0, 0), so +z is taken to the
    // direction.
    const Point3 direction(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    Matrix3 m;
    // Close to the zenith, within about 0.08 degrees, the axis (-y, x, 0) has almost no length and
    // cannot be normalised reliably, so the matrix keeps its default value.
    if (std::cos(theta) < 0.999999f) {
        // The rotation about the normalised axis (-y, x, 0) that takes +z to the direction.
        const Point3 axis = Normalize(Point3(-direction.y, direction.x, 0.f));
        // Rounding can push the cosine just above 1, where acos would return NaN.
        const float angle = std::acos(std::min(direction.z, 1.f));
        const float c = std::cos(angle), s = std::sin(angle), k = 1.f - c;
        const float x = axis.x, y = axis.y, z = axis.z;
        // Rows are the images of the axes (row vectors times the matrix).
        m = Matrix3(Point3(c + x * x * k, x * y * k + z * s, x * z * k - y * s),
                    Point3(y * x * k - z * s, c + y * y * k, y * z * k + x * s),
                    Point3(z * x * k + y * s, z * y * k - x * s, c + z * z * k), Point3(0.f, 0.f, 0.f));
    }
    return m;
}

/// Keys each node of the sun over the animation range so that its z axis points where the old
/// azimuth and angle from the zenith said, keeping its position: a key per frame while the
/// angles change, one key where they do not.
void bakeOldAngles(SunObject* sun) {
    Interface* host = GetCOREInterface();
    const TimeValue now = host ? host->GetTime() : 0;
    const Interval range = host ? host->GetAnimRange() : Interval(0, 0);
    const TimeValue frame = GetTicksPerFrame();
    for (INode* node : nodesOf(sun)) {
        // Taken once, at the current time, and written into each key, so the baked sun turns in
        // place.
        const Point3 position = node->GetNodeTM(now).GetTrans();
        // With animate mode on, SetNodeTM writes keys instead of shifting the whole track.
        // SuspendAnimate and ResumeAnimate have to stay paired around the loop, so that the user's
        // own animate setting comes back.
        SuspendAnimate();
        SetAnimateMode(true);
        // In 64 bits: a range that ends near the largest time still ends the loop.
        for (std::int64_t t = range.Start(); t <= range.End();) {
            // Begins as FOREVER on each pass, and the two reads narrow it to the span where both
            // angles hold. With 160 ticks a frame and t = 0, a span ending at 850 moves t to 800;
            // a span of a single instant moves it to 160. Angles that never change end the loop
            // after one key.
            Interval valid = FOREVER;
            float phi = 0.f, theta = 0.f;
            sun->pblock->GetValue(P::OLD_AZIMUTH, TimeValue(t), phi, valid);
            sun->pblock->GetValue(P::OLD_ZENITH_ANGLE, TimeValue(t), theta, valid);
            Matrix3 placed = oldAnglesRotation(phi, theta);
            placed.SetTrans(position);
            node->SetNodeTM(TimeValue(t), placed);
            // The next frame, or the whole frame where the angles start to change again.
            t = std::max(t + frame, std::int64_t(valid.End()) / frame * frame);
        }
        ResumeAnimate();
    }
}

} // namespace

IOResult SunObject::Load(ILoad* iload) {
    // One correction per load of this sun, however often the loader calls Load.
    if (!m_postLoadPending) {
        m_postLoadPending = true;
        // The corrections need the loaded parameter values and the nodes, so they wait until the
        // host has finished loading. postLoadCorrection clears the flag, which lets a later load
        // register again.
        iload->RegisterPostLoadCallback(new SunPostLoad(this));
    }
    return PluginTemplate::Load(iload);
}

void SunObject::postLoadCorrection(int version) {
    m_postLoadPending = false;
    if (!pblock) {
        return;
    }
    // The steps add up: versions below 1000 or above 1102 go through all three, 1000 through the
    // last two, 1001 through the last, and 1002 to 1102 through none. Their order matters, since
    // the bake takes angles in radians, which the first step produces.
    const bool oldest = version < 1000 || version > 1102;
    if (oldest) {
        // Degrees in the oldest layout, at every key of an animated angle.
        for (const ParamID id : {P::OLD_ZENITH_ANGLE, P::OLD_AZIMUTH}) {
            // An angle without keys has one constant value, converted at time 0. Otherwise each
            // key is read and written at its own time, once, for instance from 90 to about 1.571;
            // converting a value twice would spoil it.
            std::vector<TimeValue> times = pblock->KeyTimes(id);
            if (times.empty()) {
                times.push_back(0);
            }
            for (const TimeValue t : times) {
                pblock->SetValue(id, t, pblock->GetFloat(id, t) * float(std::numbers::pi / 180.0));
            }
        }
    }
    if (oldest || version == 1000) {
        if (pblock->GetInt(P::OLD_TARGETED, 0) != 0) {
            // The old distance moves to its new parameter, which the untargeted gizmo and
            // setTargeted read.
            pblock->SetValue(P::TARGET_DISTANCE, 0, pblock->GetFloat(P::OLD_DISTANCE, 0));
            bakeOldAngles(this);
        }
    }
    if (oldest || version == 1000 || version == 1001) {
        INode* node = firstNode(this);
        if (node) {
            // The scene decides, not the stored switch: when the two disagree, the parameter is
            // changed to say whether the first node has a target.
            const bool hasTarget = sunTargetOf(node) != nullptr;
            if ((pblock->GetInt(P::TARGETED, 0) != 0) != hasTarget) {
                // The nodes already are as the value says: setTargeted leaves them.
                pblock->SetValue(P::TARGETED, 0, hasTarget ? 1 : 0);
            }
        }
    }
}

// Viewport ----------------------------------------------------------------------------------------

SunObject::Gizmo SunObject::gizmo(TimeValue t, INode* node) {
    // A null node, a missing block or a daylight-driven sun returns an empty gizmo, so callers
    // loop over nothing and need no test of their own.
    Gizmo g;
    if (!node || !pblock || isDaylightDriven(node)) {
        return g;
    }
    const float d = getSunTargetDistance(node, t);
    // The sine of the disc's half angle is its radius per unit of distance: with r = 0.01 and d =
    // 100, the disc gets radius 1. GetLocalBoundBox repeats this expression, and the two must
    // change together.
    const float r = std::sin((pblock->GetFloat(P::SIZE_MULTIPLIER, t) + 1e-6f) * Sun::PROJECTED_HALF_ANGLE);
    const bool targeted = sunTargetOf(node) != nullptr;
    // With a target the node itself stands at the sun, so the disc lies at the origin and the
    // target at -d. Without one the node stands at the point being lit, and the disc is drawn d
    // above it.
    const float z0 = targeted ? 0.f : d;
    std::vector<Point3> disc;
    for (const auto& p : circle) {
        disc.emplace_back(p[0] * d * r, p[1] * d * r, z0);
    }
    // Sixteen rays from the centre to every second point of the circle; the highest index used is
    // 30.
    for (int k = 0; k < 16; ++k) {
        g.segments.push_back({Point3(0.f, 0.f, z0), disc[std::size_t(2 * k)]});
    }
    std::vector<Point3> star;
    for (int k = 0; k < 16; ++k) {
        const auto& p = circle[std::size_t(2 * k)];
        // The star ignores the size multiplier, so the sun stays visible when its true disc is
        // tiny. Its points alternate between two radii: for d = 100 they are 3.9 and 6.
        const float radius = 0.06f * d * (k % 2 == 0 ? 0.65f : 1.f);
        star.emplace_back(p[0] * radius, p[1] * radius, z0);
    }
    // The rays above read from disc, so it may be moved away only after they have been built.
    g.closed.push_back(std::move(disc));
    g.closed.push_back(std::move(star));
    // A line from the disc down to the node, ending in two crossed arrowheads with their tips at
    // the origin. For d = 100 each head is 10 high and 10 wide.
    if (!targeted) {
        g.segments.push_back({Point3(0.f, 0.f, d), Point3(0.f, 0.f, 0.f)});
        g.closed.push_back({Point3(0.f, 0.f, 0.f), Point3(0.f, 0.05f * d, 0.1f * d), Point3(0.f, -0.05f * d, 0.1f * d)});
        g.closed.push_back({Point3(0.f, 0.f, 0.f), Point3(0.05f * d, 0.f, 0.1f * d), Point3(-0.05f * d, 0.f, 0.1f * d)});
    } else {
        // Kept apart from the other segments because the line has its own colour and because a hit
        // on it also picks the target.
        g.targetLine.push_back({Point3(0.f, 0.f, 0.f), Point3(0.f, 0.f, -d)});
    }
    return g;
}

// Selection wins over frozen and dependent, and those win over the on state: yellow for a sun that
// is on, black for one that is off. A null node falls through to the last case.
Point3 SunObject::gizmoColour(INode* node) {
    if (node && node->Selected()) {
        return GetUIColor(COLOR_SELECTION);
    }
    if (node && (node->IsFrozen() || node->Dependent())) {
        return GetUIColor(COLOR_FREEZE);
    }
    return GetUseLight() ? Point3(1.f, 1.f, 0.f) : Point3(0.f, 0.f, 0.f);
}

namespace {

const Point3 TARGET_LINE_BLUE(76.f / 255.f, 180.f / 255.f, 252.f / 255.f);

/// The target line's colour among render items: dependency, selection, freeze, else blue (the
/// window path always draws it blue).
Point3 targetLineColour(INode* node) {
    return node->Dependent()  ? GetColorManColor(COLORMAN_SHOW_DEPENDENCIES)
           : node->Selected() ? GetUIColor(COLOR_SELECTION)
           : node->IsFrozen() ? GetUIColor(COLOR_FREEZE)
                              : TARGET_LINE_BLUE;
}

Color toColor(const Point3& p) { return Color(p.x, p.y, p.z); }

} // namespace

class SunObject::LinesItem : public SplineRenderItem {
public:
    explicit LinesItem(SunObject* sun) : m_sun(sun) {}
    void Realize(DrawContext& context) override {
        // The item is realised again and again, so lines from the previous pass must go first or
        // they would pile up.
        ClearLines();
        INode* node = context.GetCurrentNode();
        const Gizmo g = m_sun->gizmo(context.GetTime(), node);
        const Color colour = toColor(m_sun->gizmoColour(node));
        for (const auto& strip : g.closed) {
            AddLineStrip(strip.data(), colour, strip.size(), true, false);
        }
        for (const auto& segment : g.segments) {
            AddLineStrip(segment.data(), colour, 2, false, false);
        }
    }

private:
    SunObject* m_sun;
};

class SunObject::TargetLineItem : public SplineRenderItem {
public:
    explicit TargetLineItem(SunObject* sun) : m_sun(sun) {}
    void Realize(DrawContext& context) override {
        INode* node = context.GetCurrentNode();
        if (node) {
            // Clears the mark that HitTest sets, so a pick of the line does not stay in force for
            // later ones.
            node->SetTargetNodePair(0);
        }
        ClearLines();
        const Gizmo g = m_sun->gizmo(context.GetTime(), node);
        for (const auto& segment : g.targetLine) {
            // targetLineColour uses the node without a test. That holds because a null node gives
            // an empty gizmo, and this loop then does not run.
            AddLineStrip(segment.data(), toColor(targetLineColour(node)), 2, false, false);
        }
    }
    /// A hit on the line picks the sun together with its target.
    void HitTest(DrawContext& context) override {
        if (INode* node = context.GetCurrentNode()) {
            node->SetTargetNodePair(1);
        }
    }

private:
    SunObject* m_sun;
};

bool SunObject::UpdatePerNodeItems(const UpdateDisplayContext& context, UpdateNodeContext& nodeContext,
                                   IRenderItemContainer& target) {
    INode* node = nodeContext.GetRenderNode();
    if (!node) {
        return false;
    }
    // The absolute matrix replaces the node's own transform. Drawing, picking and the world bounds
    // all use gizmoTransform, which is what keeps them in the same place.
    const Matrix3 tm = gizmoTransform(node, context.GetDisplayTime());
    for (RenderItemHandle handle : {RenderItemHandle(std::make_shared<LinesItem>(this)),
                                    RenderItemHandle(std::make_shared<TargetLineItem>(this))}) {
        handle.SetVisibilityGroup(RenderItemVisible_Gizmo);
        // The node's space without its scale when it has a target.
        handle.SetAbsoluteMatrix(tm);
        target.AddRenderItem(handle);
    }
    return true;
}

// Display and HitTest share this drawing, so what can be picked is exactly what is seen. For a
// pick, the caller must have cleared the hit code beforehand.
void SunObject::drawGizmo(TimeValue t, INode* node, GraphicsWindow& gw, bool pick) {
    const Gizmo g = gizmo(t, node);
    gw.setTransform(gizmoTransform(node, t));
    gw.setColor(LINE_COLOR, gizmoColour(node));
    for (const auto& strip : g.closed) {
        gw.polyline(int(strip.size()), strip.data(), nullptr, 1, nullptr);
    }
    for (const auto& segment : g.segments) {
        gw.segment(segment.data(), 1);
    }
    // A hit on the sun itself ends the pick here, before the target line is drawn. A hit code
    // found further down can therefore come only from that line, and just then the target is
    // picked too.
    if (pick && gw.checkHitCode()) {
        return;
    }
    if (!g.targetLine.empty()) {
        gw.setColor(LINE_COLOR, TARGET_LINE_BLUE);
        for (const auto& segment : g.targetLine) {
            gw.segment(segment.data(), 1);
        }
        if (pick && node && gw.checkHitCode()) {
            node->SetTargetNodePair(1);
        }
    }
}

int SunObject::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw || !node) {
        return 0;
    }
    const DWORD limits = gw->getRndLimits();
    // Of the view's own limits only the z-buffer flag is kept while the gizmo is drawn; the saved
    // value is put back afterwards, so that objects drawn later are not affected.
    gw->setRndLimits((limits & GW_Z_BUFFER) | 0x200101);
    drawGizmo(t, node, *gw, false);
    gw->setRndLimits(limits);
    return 0;
}

int SunObject::HitTest(TimeValue t, INode* node, int type, int crossing, int, IPoint2* p, ViewExp* vpt) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw || !node || !p) {
        return 0;
    }
    HitRegion region;
    MakeHitRegion(region, type, crossing, 4, p);
    gw->setHitRegion(&region);
    const DWORD limits = gw->getRndLimits();
    // With GW_PICK the drawing calls test against the hit region instead of painting. The region
    // and limits are set and old hits cleared before drawing, and the code is read right after it.
    gw->setRndLimits((limits & ~GW_ILLUM) | GW_PICK);
    gw->clearHitCode();
    drawGizmo(t, node, *gw, true);
    const int hit = gw->checkHitCode();
    gw->setRndLimits(limits);
    return hit;
}

void SunObject::GetLocalBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box) {
    box.Init();
    if (!node || !pblock) {
        return;
    }
    const float d = getSunTargetDistance(node, t);
    const float r = std::sin((pblock->GetFloat(P::SIZE_MULTIPLIER, t) + 1e-6f) * Sun::PROJECTED_HALF_ANGLE);
    // The half width covers the larger of disc and star: with d = 100 and r = 0.01 it is 6, which
    // also takes in the arrowheads at 5.
    const float f = std::max(r, 0.06f) * d;
    const bool daylight = isDaylightDriven(node);
    // For d = 100 the box runs from 0 to 100 without a target and from -100 to 0 with one,
    // matching z0 in gizmo. For a daylight-driven sun it is flat at z = 0.
    const float top = !daylight && !sunTargetOf(node) ? d : 0.f;
    const float bottom = daylight ? top : top - d;
    box += Point3(-f, -f, bottom);
    box += Point3(f, f, top);
}

void SunObject::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
    Box3 local;
    GetLocalBoundBox(t, node, vpt, local);
    box.Init();
    // An empty box has no meaningful corners, so transforming them would produce a box that is
    // wrong; the result stays empty.
    if (!node || local.IsEmpty()) {
        return;
    }
    const Matrix3 tm = gizmoTransform(node, t);
    // The three bits of k choose minimum or maximum for x, y and z: k = 5 is x max, y min, z max.
    // All eight corners are needed because a rotated box can reach furthest at any of them.
    for (int k = 0; k < 8; ++k) {
        box += tm.PointTransform(Point3((k & 1) ? local.pmax.x : local.pmin.x, (k & 2) ? local.pmax.y : local.pmin.y,
                                        (k & 4) ? local.pmax.z : local.pmin.z));
    }
}

CreateMouseCallBack* SunObject::GetCreateMouseCallBack() {
    g_createCallBack.sun = this;
    // Cleared so that the new creation cannot drag the target of the previous sun.
    g_createCallBack.target = nullptr;
    return &g_createCallBack;
}

void SunObject::setTargeted(bool on) {
    Interface* host = GetCOREInterface();
    const TimeValue now = host ? host->GetTime() : 0;
    for (INode* node : getNodesOfObject(this)) {
        INode* target = sunTargetOf(node);
        // A first node already in the wanted state, or driven by daylight, ends the whole loop.
        // This also makes a repeated call with the same value harmless, as when a script writes
        // the switch twice.
        if ((target != nullptr) == on || isDaylightDriven(node)) {
            break;
        }
        if (on) {
            // The old transform is kept for the target: the sun moves up its z axis by d and the
            // target takes its former place. From the origin, unrotated and with d = 100, the sun
            // goes to z = 100 and the target to 0, so the drawn disc stays where it was.
            const Matrix3 m = node->GetNodeTM(now);
            const float d = pblock->GetFloat(P::TARGET_DISTANCE, now);
            node->SetNodeTM(0, movedAlongZ(m, d));
            auto* object = static_cast<Object*>(CreateInstance(GEOMOBJECT_CLASS_ID, TARGET_CID));
            if (!object || !host) {
                continue;
            }
            INode* made = host->CreateObjectNode(object, (MSTR(node->GetName()) + u".Target").c_str());
            made->SetWireColor(0x0000ffff);
            // The target is in its place before the look-at controller is attached, so the sun
            // turns towards the right point from the start.
            made->SetNodeTM(now, m);
            setLookAtController(node, made);
            made->SetIsTarget(1);
        } else {
            // The reverse of the branch above, and its order matters. Distance and transform are
            // read while the target and its controller still exist; the controller is replaced
            // before the target is deleted; the transform is then written to the new controller.
            // The sun ends up where the target stood, and the stored distance keeps its disc in
            // place.
            const float d = getSunTargetDistance(node, now);
            const Matrix3 m = movedAlongZ(node->GetNodeTM(now), -d);
            replaceLookAtController(node);
            if (target) {
                target->DeleteMe();
            }
            node->SetNodeTM(0, m);
            pblock->SetValue(P::TARGET_DISTANCE, 0, d);
        }
    }
}

// Both interfaces are members of the sun, so a returned pointer is valid only as long as the sun
// itself.
BaseInterface* SunObject::GetInterface(Interface_ID id) {
    if (id == Contract::IEmbrixSunInterface::ID) {
        return &m_sunInterface;
    }
    if (id == IOBJECT_DISPLAY2_INTERFACE_ID) {
        return &m_display;
    }
    return PluginTemplate::GetInterface(id);
}

BOOL SunObject::SunInterfaceImpl::evalSun(TimeValue t, INode* node, Matrix3& tm, Rgb& color, float& sizeMultiplier) {
    if (!node || !m_sun->pblock) {
        return 0;
    }
    // The third row is the node's z axis after world-space modifiers, which points from the scene
    // towards the sun. It may carry the node's scale; evalSunColor normalises it.
    tm = node->GetObjTMAfterWSM(t);
    const Point3 z = tm.GetRow(2);
    Interval valid = FOREVER;
    // No sky is passed, so the realistic mode works with default sky parameters. The colour keeps
    // its radiance scale, and intensity and the on switch are left for the caller to apply.
    color = m_sun->evalSunColor(t, nullptr, Dir(z.x, z.y, z.z), valid, 1000);
    return m_sun->pblock->GetValue(P::SIZE_MULTIPLIER, t, sizeMultiplier, valid);
}

ParamDlg* SunObject::CreateParamDlg(HWND editor, IMtlParams* params) {
    // The template has to exist before the base class opens the rollout that names it. Either this
    // method or BeginEditParams can be the first to open it, so both register.
    registerTemplate();
    return PluginTemplate::CreateParamDlg(editor, params);
}

void SunObject::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    registerTemplate();
    PluginTemplate::BeginEditParams(ip, flags, prev);
}

} // namespace Velmix

/*
 * Implements a light whose parameters live in one block and whose emitter geometry comes from a
 * replaceable shape object. Writes to certain parameters pass through an accessor to the light,
 * which then swaps the shape, marks the IES profile for reloading, converts the intensity or makes
 * and removes target nodes. The emitter area is measured by computeEmitterArea and cached, and
 * both the viewport intensity and the unit conversion depend on it. Reset, cloning and loading
 * start from resetState, and loading ends in a post-load callback that applies the values read.
 */
#include "hostutils/Light/Light.h"

#include "base/geometry/FourLaneMath.h"
#include "base/geometry/MathConstants.h"
#include "host/app/Interface.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "host/scene/AssetResolution.h"
#include "host/scene/SaveLoad.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostShell.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/RenderItems.h"
#include "host/ui/Viewports.h"
#include "hostutils/LightMtl/LightMtl.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using namespace Host;
using C = Light;
namespace E = LightEmission;

constexpr int CLASS_INDEX = 1;

TableClassDesc<Light> g_lightCd(u"Velmix", CLASS_INDEX);

/// Receives the changes of the parameters the light follows.
class LightAccessor : public PBAccessor {
public:
    // The owner can be null or of another type; the cast then gives null and the change is
    // ignored.
    void Set(PB2Value& value, ReferenceMaker* owner, ParamID id, int, TimeValue t) override {
        auto* light = dynamic_cast<Light*>(owner);
        if (!light) {
            return;
        }
        switch (id) {
        case E::SHAPE:
            // Keeps the number within the four shapes: 7 becomes 3 and -1 becomes 0.
            light->onShapeChanged(std::clamp(value.i, 0, 3));
            break;
        case E::IES_ON:
        // Switching the profile on or off and naming another file both discard what was loaded.
        case E::IES_FILE:
            light->onIesChanged();
            break;
        case E::INTENSITY_UNITS:
            // Only the new units arrive here. The light remembers the previous ones itself, which
            // the conversion needs.
            light->onUnitsChanged(value.i, t);
            break;
        case E::TARGETED:
            light->updateTarget(value.i != 0);
            break;
        default:
            break;
        }
    }
};

// One accessor serves all lights: it holds no state and learns from the owner which light is
// meant.
LightAccessor g_accessor;

/// Enables the size and emission controls the chosen shape uses and shows the black-body colour.
class LightMainProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (!block) {
            return 0;
        }
        // The controls are brought up to date at each paint, so a change of shape needs no more
        // than a repaint to show here.
        if (message == WM_PAINT) {
            const int shape = block->GetInt(E::SHAPE, t);
            // A sphere uses width and segments, a rectangle width, height and directionality, a
            // disk width, directionality and segments, and a cylinder width, height and segments.
            const bool flat = shape == E::RECTANGLE || shape == E::DISK;
            MtlParams::enableControl(window, C::IDC_SEGMENTS_SPIN, shape != E::RECTANGLE);
            MtlParams::enableControl(window, C::IDC_SEGMENTS_EDIT, shape != E::RECTANGLE);
            MtlParams::enableControl(window, C::IDC_DIRECTIONALITY_SPIN, flat);
            MtlParams::enableControl(window, C::IDC_DIRECTIONALITY_EDIT, flat);
            MtlParams::enableControl(window, C::IDC_TWOSIDED, flat);
            const bool tall = shape == E::RECTANGLE || shape == E::CYLINDER;
            MtlParams::enableControl(window, C::IDC_HEIGHT_SPIN, tall);
            MtlParams::enableControl(window, C::IDC_HEIGHT_EDIT, tall);
            auto* light = dynamic_cast<Light*>(block->GetOwner());
            // A target belongs to a node, so the box stays disabled until the light is placed in
            // the scene.
            MtlParams::enableControl(window, C::IDC_TARGETED, light && light->hasNode());
            if (IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(window, C::IDC_KELVIN_SWATCH))) {
                const Color c = E::kelvinToRgb(block->GetFloat(E::BLACKBODY_TEMP, t));
                // Rounds each channel to a step of 1/255: 0.5 becomes 127.5, then 128, then about
                // 0.502. Clamping comes first, so channels above 1 show as full.
                swatch->SetColor(Color(std::round(std::clamp(c.r * 255.f, 0.f, 255.f)) / 255.f,
                                       std::round(std::clamp(c.g * 255.f, 0.f, 255.f)) / 255.f,
                                       std::round(std::clamp(c.b * 255.f, 0.f, 255.f)) / 255.f),
                                 0);
                // The swatch only displays a colour computed from the temperature, so the user
                // cannot edit it.
                swatch->Enable(0);
                ReleaseIColorSwatch(swatch);
            }
            if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_EXCLUDE))) {
                button->SetText(exclusionListLabel(block, E::EXCLUDE_LIST, E::EXCLUDE_INCLUDE).c_str());
                ReleaseICustButton(button);
            }
        } else if (message == WM_COMMAND && LOWORD(wParam) == C::IDC_EXCLUDE && HIWORD(wParam) == BN_CLICKED) {
            editExclusionList(block, E::EXCLUDE_LIST, E::EXCLUDE_INCLUDE);
            // The button's label is set while painting, so a repaint is what shows the edited
            // list.
            map->Invalidate();
        }
        return 0;
    }
    void DeleteThis() override {}
};

/// Shows the loaded profile's name on the file button and its description below it; a right
/// click on the button offers to clear the file or to show it in its folder.
class LightIesProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        auto* light = block ? dynamic_cast<Light*>(block->GetOwner()) : nullptr;
        if (!light) {
            return 0;
        }
        if (message == WM_INITDIALOG) {
            if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_IES_FILE))) {
                // Asks the button to report right clicks, which the BN_RIGHTCLICK branch below
                // waits for.
                button->SetRightClickNotify(1);
                ReleaseICustButton(button);
            }
            return 0;
        }
        if (message == WM_COMMAND && LOWORD(wParam) == C::IDC_IES_FILE && HIWORD(wParam) == BN_RIGHTCLICK) {
            showFileMenu(window, block);
            return 0;
        }
        if (message != WM_PAINT) {
            return 0;
        }
        // Loads the file only if it is marked for reloading, so ordinary repaints do not read it
        // again. It has to run before the label and the description are fetched.
        light->refreshIes();
        if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_IES_FILE))) {
            button->SetText(toHost(light->iesLabel()).c_str());
            ReleaseICustButton(button);
        }
        SetWindowText(GetDlgItem(window, C::IDC_IES_INFO),
                      light->iesInfo().isEmpty() ? u"[no file loaded]" : toHost(light->iesInfo()).c_str());
        MtlParams::enableControl(window, C::IDC_IES_SHARP, block->GetInt(E::IES_ON, t) != 0);
        return 0;
    }
    void DeleteThis() override {}

private:
    static void showFileMenu(HWND window, IParamBlock2* block) {
        const String file = getParamBlockString(block, E::IES_FILE, 0);
        // With no file named there is nothing to clear or to show, so no menu opens.
        if (file.isEmpty()) {
            return;
        }
        const int chosen = DoPopupMenu(window, {u"Clear", u"Open in folder..."});
        if (chosen == 0) {
            // This write goes through the accessor, which drops the loaded profile; the next paint
            // then reports that no file is selected.
            block->SetValue(E::IES_FILE, 0, u"");
        } else if (chosen == 1) {
            // Nothing opens when the name cannot be resolved to a path.
            if (const FilePath path = E::resolveLightFile(file); !path.isEmpty()) {
                ShellShowInFolder(toHost(path.nativeStr()));
            }
        }
    }
};

LightMainProc g_mainProc;
LightIesProc g_iesProc;

void registerTemplates() {
    // The templates are registered on the first call; later calls return at once.
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    DialogTemplate d;
    d.id = C::MAIN_TEMPLATE;
    d.width = 107;
    d.title = u"Velmix Light";
    using namespace DialogRows;
    // Places the spinner at the edit's id plus one, so every pair passed through here must have
    // adjacent ids, edit first.
    const auto value = [](const MCHAR* text, int edit) { return line({label(text, 55), spinner(edit, edit + 1)}); };
    const auto on = [](int id, const MCHAR* text) { return line({check(id, text)}); };
    const Spacing narrow{.side = 4, .cellGap = 1, .groupIndent = 1};
    LayOut(
        d,
        {line({check(C::IDC_ON, u"On", 40), check(C::IDC_TARGETED, u"Targeted")}),
         line({button(C::IDC_EXCLUDE, u"Include/Exclude...")}),
         group(u"Intensity",
               {line({spinner(C::IDC_INTENSITY_EDIT, C::IDC_INTENSITY_SPIN, 59)}), line({list(C::IDC_UNITS, 0, 60)})}),
         group(u"Color", {line({radio(C::IDC_MODE_DIRECT, u"Direct input:", 64, WS_GROUP), swatch(C::IDC_COLOR, 0)}),
                          line({radio(C::IDC_MODE_KELVIN, u"Kelvin temp:", 50),
                                spinner(C::IDC_KELVIN_EDIT, C::IDC_KELVIN_SPIN, 33), swatch(C::IDC_KELVIN_SWATCH, 0)}),
                          line({radio(C::IDC_MODE_TEXMAP, u"Texmap:", 40), mapButton(C::IDC_TEXMAP)})}),
         group(u"Shape", {line({list(C::IDC_SHAPE, 0, 60)}), value(u"Width/radius:", C::IDC_WIDTH_EDIT),
                          value(u"Height:", C::IDC_HEIGHT_EDIT), value(u"Directionality:", C::IDC_DIRECTIONALITY_EDIT),
                          value(u"Segments:", C::IDC_SEGMENTS_EDIT), on(C::IDC_TWOSIDED, u"Emit on both sides")}),
         group(u"Visibility",
               {on(C::IDC_VISIBLE_DIRECTLY, u"Visible directly"), on(C::IDC_VISIBLE_REFL, u"Visible in reflections"),
                on(C::IDC_VISIBLE_REFR, u"Visible in refractions"), on(C::IDC_OCCLUDE, u"Occlude other lights"),
                on(C::IDC_SHADOWCATCHER, u"Shadowcatcher illuminator")}),
         group(u"Viewport", {value(u"Gizmo size:", C::IDC_GIZMO_EDIT), on(C::IDC_WIREFRAME, u"Wireframe")})},
        narrow);
    RegisterDialogTemplate(utilitiesModule(), d);
    DialogTemplate ies;
    ies.id = C::IES_TEMPLATE;
    ies.width = 107;
    ies.title = u"IES";
    LayOut(ies,
           {line({check(C::IDC_IES_ON, u"On", 30), mapButton(C::IDC_IES_FILE)}),
            line({check(C::IDC_IES_SHARP, u"Keep sharp patterns")}),
            line({label(C::IDC_IES_INFO, u"[no file loaded]", 0, 34)})},
           narrow);
    RegisterDialogTemplate(utilitiesModule(), ies);
}

/// The block: its parameters, two rollouts with the procedures above.
struct LightBlock {
    ParamBlockDesc2 desc{0, u"VelmixLightPb", u"Light base paramblock", &g_lightCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    LightBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::MAIN_TEMPLATE, u"Velmix Light", 0, 0, &g_mainProc});
        desc.AddRollout(ParamRollout{1, C::IES_TEMPLATE, u"IES", 0, 1, &g_iesProc});
        // Adds one parameter to a rollout, 0 for the main one and 1 for IES. The definition is
        // taken by value, so changing it here does not affect the caller's.
        const auto add = [this](ParamDef d, const MCHAR* tooltip = nullptr, int map = 0) {
            d.mapId = map;
            if (tooltip) {
                d.tooltip = tooltip;
            }
            desc.AddParam(d);
        };
        // Attaches the accessor. A parameter added without it can be written without the light
        // being told, as intensity is.
        const auto setter = [](ParamDef d) {
            d.accessor = &g_accessor;
            return d;
        };
        add(checkbox(E::ON, u"on", true, C::IDC_ON, u"on"));
        // The listed numbers are what the block stores; they must agree with the shape constants
        // and with the 0 to 3 clamps used elsewhere.
        add(setter(comboBox(E::SHAPE, u"shape", 0, 0, 3, C::IDC_SHAPE,
                            {{u"Sphere", 0}, {u"Rectangle", 1}, {u"Disk", 2}, {u"Cylinder", 3}}, u"shape")));
        add(checkbox(E::VISIBLE_DIRECTLY, u"visibleDirectly", true, C::IDC_VISIBLE_DIRECTLY, u"visibleDirectly"),
            u"Makes the light directly visible to the camera.");
        add(checkbox(E::VISIBLE_REFL, u"visibleRefl", true, C::IDC_VISIBLE_REFL, u"visibleInReflections"));
        add(checkbox(E::VISIBLE_REFR, u"visibleRefr", true, C::IDC_VISIBLE_REFR, u"visibleInRefractions"));
        add(checkbox(E::OCCLUDE_OTHER_LIGHTS, u"occludeOtherLights", true, C::IDC_OCCLUDE, u"occludeOtherLights"),
            u"When enabled, this light blocks shadow rays from other lights in the scene. That is to say, its "
            u"geometry casts shadows when other lights shine at it.");
        add(swatch(E::COLOR, u"color", 1.f, 1.f, 1.f, C::IDC_COLOR, u"colorDirectInput"));
        add(spinner(E::INTENSITY, u"intensity", TYPE_FLOAT, 50.f, 0.f, 999999.f, C::IDC_INTENSITY_EDIT,
                    C::IDC_INTENSITY_SPIN, u"intensity"));
        ParamDef mode = MakeParam(E::COLOR_MODE, u"colorMode", TYPE_INT, IntValue(0), P_ANIMATABLE);
        mode.local_name = u"colorMode";
        mode.ctrlType = TYPE_RADIO;
        mode.ctrlIds = {C::IDC_MODE_DIRECT, C::IDC_MODE_KELVIN, C::IDC_MODE_TEXMAP};
        // Paired with the control ids by position: the first button stores 0, the second 1, the
        // third 2.
        mode.radioValues = {0, 1, 2};
        mode.hasRange = true;
        mode.range_low.i = 0;
        mode.range_high.i = 2;
        add(mode);
        // The order shown is not the order stored: candela is listed second but stored as 2, and
        // lumen is listed third but stored as 1.
        add(setter(comboBox(E::INTENSITY_UNITS, u"intensityUnits", 0, 0, 3, C::IDC_UNITS,
                            {{u"Default: W/(sr.m^2)", 0}, {u"Candela (cd)", 2}, {u"Lumen (lm)", 1}, {u"Lux (lx)", 3}},
                            u"intensityUnits")),
            u"Physical units for the light emission. The default option (W/(sr.m^2)) is in Velmix equal to the "
            u"\"image units\"");
        add(setter(spinner(E::BLACKBODY_TEMP, u"blackbodyTemp", TYPE_FLOAT, 6500.f, 1000.f, 99999.f,
                           C::IDC_KELVIN_EDIT, C::IDC_KELVIN_SPIN, u"colorKevinTemp")));
        // Has no control of its own; the list is edited through the Include/Exclude button.
        ParamDef list = MakeParam(E::EXCLUDE_LIST, u"excludeList", TYPE_INODE_TAB, PB2Value(), P_VARIABLE_SIZE);
        list.local_name = u"excludeList";
        add(list);
        add(checkbox(E::EXCLUDE_INCLUDE, u"excludeIncludeMod", false, 0, u"excludeIncludeMode",
                     P_ANIMATABLE | P_RESET_DEFAULT));
        add(setter(checkbox(E::TARGETED, u"targeted", false, C::IDC_TARGETED, u"targeted")));
        // Also without a control: updateTarget reads it to place a new target and writes it when a
        // target is removed.
        ParamDef distance = MakeParam(E::TARGET_DISTANCE, u"targetDistance", TYPE_FLOAT, FloatValue(100.f), P_ANIMATABLE);
        distance.local_name = u"targetDistance";
        add(distance);
        const float inf = std::numeric_limits<float>::infinity();
        add(spinner(E::HEIGHT, u"height", TYPE_WORLD, 10.f, 0.f, inf, C::IDC_HEIGHT_EDIT, C::IDC_HEIGHT_SPIN,
                    u"height"));
        add(spinner(E::WIDTH, u"width", TYPE_WORLD, 10.f, 0.f, inf, C::IDC_WIDTH_EDIT, C::IDC_WIDTH_SPIN,
                    u"widthRadius"));
        add(spinner(E::DIRECTIONALITY, u"directionality", TYPE_FLOAT, 0.f, 0.f, 1.f, C::IDC_DIRECTIONALITY_EDIT,
                    C::IDC_DIRECTIONALITY_SPIN, u"directionality"),
            u"How concentrated should the light emission be around the normal. Higher values create a spotlight "
            u"effect. Note that higher values can make the emitter appear black to camera. Although surprising, "
            u"this is the correct, unbiased behavior");
        // The helper is given zeros as floating-point limits, so the default and the range are
        // replaced below by integers: 16, within 3 to 128.
        ParamDef segments = spinner(E::SEGMENTS, u"segments", TYPE_INT, 0.f, 0.f, 0.f, C::IDC_SEGMENTS_EDIT,
                                    C::IDC_SEGMENTS_SPIN, u"segments");
        segments.def = IntValue(16);
        segments.range_low = IntValue(3);
        segments.range_high = IntValue(128);
        segments.editType = EDITTYPE_INT;
        add(segments, u"How many segments will the geometry of the light have. NOTE: when possible, spheres are "
                      u"represented as ideal spheres during rendering, ignoring this value.");
        add(setter(checkbox(E::IES_ON, u"iesOn", true, C::IDC_IES_ON, u"iesOn")), nullptr, 1);
        ParamDef file = MakeParam(E::IES_FILE, u"iesFile", TYPE_FILENAME, PB2Value(), P_ANIMATABLE);
        file.local_name = u"iesFile";
        file.ctrlType = TYPE_FILEOPENBUTTON;
        file.ctrlIds = {C::IDC_IES_FILE};
        file.fileTypes = u"IES files (*.ies)|*.ies|";
        add(setter(file), nullptr, 1);
        add(checkbox(E::IES_SHARPNESS, u"iesSharpnessFake", true, C::IDC_IES_SHARP, u"iesKeepSharpPatterns"),
            u"A fake that modifies the light emission to preserve sharp illumination patterns even with large area "
            u"lights. These patterns would otherwise get more blurred with increasing the light size.",
            1);
        add(spinner(E::GIZMO_SIZE, u"gizmoDisplaySize", TYPE_FLOAT, 1.f, 0.f, 99.f, C::IDC_GIZMO_EDIT,
                    C::IDC_GIZMO_SPIN, u"viewportGizmoSize"),
            u"Size of the viewport lines/gonioweb indicating direction of light emission. Set to 0 to disable them.");
        add(mapButton(E::TEXMAP, u"texmap", 0, C::IDC_TEXMAP, u"colorTexmap"));
        add(checkbox(E::SHADOWCATCHER_ILLUMINATOR, u"shadowcatcherIlluminator", false, C::IDC_SHADOWCATCHER,
                     u"shadowcatcherIlluminator"),
            u"Used in combination with shadow catcher materials. If enabled, this light illuminates the shadow "
            u"catcher instead of casting shadows on it. Enable for CG lights that are being added to the footage "
            u"and are not present in the 2D backplate/footage.");
        add(checkbox(E::TWOSIDED, u"twosidedEmission", false, C::IDC_TWOSIDED, u"emitOnBothSides"),
            u"When enabled, the light emits also on the back side, when disabled, it is black on the back side.");
        add(checkbox(E::VIEWPORT_WIREFRAME, u"viewportWireframe", false, C::IDC_WIREFRAME, u"viewportWireframe"),
            u"When enabled, the light is drawn in the viewport in wireframe. Has no effect on the rendering.");
    }
};

LightBlock g_block;

} // namespace

ClassDescCommon* getLightCd() { return &g_lightCd; }
Array<TexmapSlot> LightTraits::texmapSlots() { return {}; }

// Interfaces ---------------------------------------------------------------------------------

class Light::ShapeInterface : public Contract::LightShapeInterface {
public:
    explicit ShapeInterface(Light* light) : m_light(light) {}
    const Mesh* GetShapeMesh(TimeValue t) override { return &m_light->shapeMesh(t); }

private:
    // Not owned. The light owns this object through m_shapeInterface, so the light outlives it.
    Light* m_light;
};

class Light::EmbrixInterface : public IEmbrixLightInterface {
public:
    explicit EmbrixInterface(Light* light) : m_light(light) {}
    void getLightMesh(TimeValue t, Mesh*& mesh, bool& needDelete) override {
        // The mesh stays with the light's shape object, so the caller must not free it.
        needDelete = false;
        mesh = &m_light->shapeMesh(t);
    }
    void getEmission(TimeValue t, const Matrix3& tm, float colour[3], float& intensity, Texmap*& map) override {
        // Measured first because the emission depends on the area. The call also refreshes the
        // cached area and units that GetIntensity and onUnitsChanged use.
        const float area = m_light->computeEmitterArea(t, tm);
        // Gathered only because the evaluation asks for an interval; this interface has no way to
        // hand it on.
        Interval valid = FOREVER;
        const E::Emission e = E::evaluateEmission(m_light->pblock, t, area, valid);
        colour[0] = e.colour[0];
        colour[1] = e.colour[1];
        colour[2] = e.colour[2];
        intensity = e.intensity;
        map = e.map;
    }

private:
    Light* m_light;
};

// Light --------------------------------------------------------------------------------------

Light::Light()
    : m_shapeInterface(std::make_unique<ShapeInterface>(this)),
      m_embrixInterface(std::make_unique<EmbrixInterface>(this)), m_display(makeDisplayInterface()) {
    resetState();
}

// Defined here, where the two interface classes are complete, since their unique_ptr members need
// the full types to delete them.
Light::~Light() = default;

// Puts the derived state back to that of a new light. In the block it writes only the targeted
// switch; the other values stay, and the shape is built from them.
void Light::resetState() {
    // Through the block, so that a light whose node has a target loses it.
    if (pblock) {
        pblock->SetValue(E::TARGETED, 0, 0);
    }
    m_shape = makeLightType(this, pblock ? std::clamp(pblock->GetInt(E::SHAPE, 0), 0, 3) : 0);
    m_iesInfo = String();
    m_iesLabel = String("None");
    m_area = 0.f;
    // Minus one means that no units have been seen yet, so the next units change is recorded
    // without converting the intensity.
    m_cachedUnits = -1;
    m_iesReload = true;
    m_ies = nullptr;
    m_gizmoBounds.Init();
}

BaseInterface* Light::GetInterface(Interface_ID id) {
    if (id == IEmbrixLightInterface::ID) {
        return m_embrixInterface.get();
    }
    if (id == Contract::LightShapeInterface::ID) {
        return m_shapeInterface.get();
    }
    if (id == IOBJECT_DISPLAY2_INTERFACE_ID) {
        return displayInterface();
    }
    // Ids that are not the light's own go to the base class.
    return PluginTemplate<LightTraits>::GetInterface(id);
}

Abstract::LightType& Light::shapeObject() {
    const int wanted = pblock ? pblock->GetInt(E::SHAPE, 0) : 0;
    // A loaded or undone block may name another shape than the one last made.
    if (!m_shape || (wanted != m_shape->shape() && wanted >= 0 && wanted <= 3)) {
        // With a shape already made, an out-of-range number leaves it in place: 7 with a disk
        // keeps the disk. Only a light without a shape falls back to the clamped number, here 3.
        m_shape = makeLightType(this, std::clamp(wanted, 0, 3));
    }
    return *m_shape;
}

Mesh& Light::shapeMesh(TimeValue t) { return shapeObject().getMesh(t); }

void Light::onShapeChanged(int shape) {
    // Writing the same shape again keeps the present object.
    if (!m_shape || m_shape->shape() != shape) {
        m_shape = makeLightType(this, shape);
    }
}

void Light::onIesChanged() {
    // Only marks the profile; the file is read at the next refreshIes, so several changes in a row
    // cost one load.
    m_iesReload = true;
    m_ies = nullptr;
}

void Light::onUnitsChanged(int units, TimeValue t) {
    // Converts only when the old units are known and an area has been measured. Otherwise the
    // number stays as it is and takes on the new units.
    if (units != m_cachedUnits && m_cachedUnits != -1 && m_area > 0.f && pblock) {
        const float value = pblock->GetFloat(E::INTENSITY, t);
        // The intensity has no accessor, so this write does not come back here.
        pblock->SetValue(E::INTENSITY, t,
                         E::convertUnits(m_cachedUnits, units, m_area, value, pblock->GetInt(E::SHAPE, t)));
    }
    // Recorded last because the conversion above needs the old units, and recorded even when
    // nothing was converted.
    m_cachedUnits = units;
}

// Sums half the length of each triangle's edge cross product, after applying the given axes. A 2
// by 3 rectangle of two triangles gives 3 + 3 = 6, and with a scale of 2 along both sides 24.
// Besides returning the area it caches it, together with the units it was measured under.
float Light::computeEmitterArea(TimeValue t, const Matrix3& axes) {
    const Mesh& mesh = shapeMesh(t);
    double area = 0.0;
    // Transforms as a vector, leaving out the translation, which has no effect on an area.
    const auto place = [&axes](const Point3& p) { return axes.VectorTransform(p); };
    for (const Face& f : mesh.faces) {
        // A face that names a vertex past the end is left out, so that it cannot read beyond the
        // array.
        if (f.v[0] >= mesh.verts.size() || f.v[1] >= mesh.verts.size() || f.v[2] >= mesh.verts.size()) {
            continue;
        }
        const Point3 a = place(mesh.verts[f.v[0]]);
        const Point3 b = place(mesh.verts[f.v[1]]);
        const Point3 c = place(mesh.verts[f.v[2]]);
        area += 0.5 * double(CrossProd(b - a, c - a).Length());
    }
    // A result that is not finite is stored as 0, which GetIntensity and onUnitsChanged take to
    // mean that no area is known.
    m_area = std::isfinite(area) ? float(area) : 0.f;
    if (pblock) {
        // From here on the units are known, so the next change of units can convert the intensity.
        m_cachedUnits = pblock->GetInt(E::INTENSITY_UNITS, t);
    }
    return m_area;
}

// Tells whether the dimensions the shape uses are large enough and finite; width counts for every
// shape, height for the rectangle and the cylinder.
bool Light::hasSize(TimeValue t) {
    if (!pblock) {
        return false;
    }
    const int shape = pblock->GetInt(E::SHAPE, t);
    const float width = pblock->GetFloat(E::WIDTH, t);
    const float height = pblock->GetFloat(E::HEIGHT, t);
    // The negated comparison also rejects a width that is not a number, which a plain "less than"
    // would let through.
    if (!(width > E::MIN_SIZE) || !std::isfinite(width)) {
        return false;
    }
    if ((shape == E::RECTANGLE || shape == E::CYLINDER) && (!(height > E::MIN_SIZE) || !std::isfinite(height))) {
        return false;
    }
    return true;
}

void Light::refreshIes() {
    // Returns when a profile is loaded or when nothing has changed since the last attempt.
    if (m_ies || !m_iesReload) {
        return;
    }
    // Cleared before loading, so that an empty or invalid file is not read again at every paint.
    m_iesReload = false;
    const E::IesProfile loaded = E::loadIes(pblock, true);
    const String file = pblock ? getParamBlockString(pblock, E::IES_FILE, 0) : String();
    switch (loaded.status) {
    case E::IES_NONE:
        m_iesLabel = String("None");
        m_iesInfo = String("No IES file selected.");
        break;
    case E::IES_MISSING:
        m_iesLabel = String("[MISSING FILE]");
        m_iesInfo = String("File \"") + file + String("\" was not found.");
        // Marked again, so that a missing file is picked up if it appears later. An invalid one
        // waits for a parameter change.
        m_iesReload = true;
        break;
    case E::IES_INVALID:
        m_iesLabel = String("[INVALID FILE]");
        m_iesInfo = String("File \"") + file + String("\" is invalid: ") + loaded.info;
        break;
    case E::IES_LOADED:
        m_iesLabel = loaded.label;
        m_iesInfo = loaded.info;
        m_ies = loaded.profile;
        break;
    default:
        VELMIX_STOP();
    }
}

BOOL Light::GetUseLight() { return pblock && pblock->GetInt(E::ON, 0) ? 1 : 0; }

void Light::SetUseLight(int on) {
    if (pblock) {
        pblock->SetValue(E::ON, 0, on ? 1 : 0);
    }
}

void Light::SetRGBColor(TimeValue t, const Point3& colour) {
    if (pblock) {
        pblock->SetValue(E::COLOR, t, colour);
    }
}

void Light::SetIntensity(TimeValue t, float intensity) {
    if (pblock) {
        pblock->SetValue(E::INTENSITY, t, intensity);
    }
}

// Fixed values that agree with those EvalLightState fills in, where both attenuation switches are
// off.
float Light::GetAtten(TimeValue, int which) {
    switch (which) {
    case ATTEN1_END:
    case ATTEN_START:
        return 100.f;
    case ATTEN_END:
        return 200.f;
    default:
        return 0.f;
    }
}

ExclList& Light::GetExclusionList() {
    // Handed out by reference: whatever a caller did to it is undone at the next request.
    static ExclList shared;
    // The list is shared by all lights and emptied for each request, so a caller must not keep the
    // reference. The light's real exclusions are in its block.
    shared = ExclList();
    return shared;
}

// Gives one colour for the chosen colour mode, corrected for the display when gamma is enabled.
// Every parameter read on the way narrows the interval.
Point3 Light::GetRGBColor(TimeValue t, Interval& valid) {
    if (!pblock) {
        return Point3(1.f, 1.f, 1.f);
    }
    int mode = 0;
    pblock->GetValue(E::COLOR_MODE, t, mode, valid);
    Color c;
    switch (mode) {
    case E::DIRECT:
    // The direct colour stands in when a map is chosen; the map is not evaluated here.
    case E::TEXMAP_MODE:
        pblock->GetValue(E::COLOR, t, c, valid);
        break;
    case E::KELVIN: {
        float kelvin = 6500.f;
        pblock->GetValue(E::BLACKBODY_TEMP, t, kelvin, valid);
        c = E::kelvinToRgb(kelvin);
        break;
    }
    default:
        VELMIX_STOP();
    }
    // Negative channels are cut off before the power below, which has no real result for them.
    Point3 colour(std::max(c.r, 0.f), std::max(c.g, 0.f), std::max(c.b, 0.f));
    if (gammaMgr.IsEnabled()) {
        // With a display gamma of 2.2 the exponent is about 0.455, so 0.5 becomes roughly 0.73.
        const float inverse = 1.f / gammaMgr.GetDisplayGamma();
        const Float4 corrected = powApprox(Float4(colour.x, colour.y, colour.z, 1.f), Float4(inverse));
        colour = Point3(corrected[0], corrected[1], corrected[2]);
    }
    return colour;
}

// Turns the intensity parameter into a viewport value according to its units, the shape and the
// emitter area. The area is the cached one, so computeEmitterArea should have run for the light's
// node before.
float Light::GetIntensity(TimeValue t, Interval& valid) {
    if (!pblock || !pblock->GetInt(E::ON, t)) {
        return 0.f;
    }
    float v = 0.f;
    int units = 0;
    pblock->GetValue(E::INTENSITY, t, v, valid);
    pblock->GetValue(E::INTENSITY_UNITS, t, units, valid);
    // A negative or non-finite intensity gives no light, so it cannot reach the product below.
    if (!std::isfinite(v) || v < 0.f) {
        return 0.f;
    }
    const int shape = pblock->GetInt(E::SHAPE, 0);
    // The number of scene units in a metre: with a unit of 0.01 metre k is 100, and k * k, used
    // for areas, is 10000.
    const double k = 1.0 / E::metresPerUnit();
    float c = 1.f, d = 0.5f;
    if (shape == E::RECTANGLE || shape == E::DISK) {
        const float D = pblock->GetFloat(E::DIRECTIONALITY, t);
        // Grows with the cube of the directionality: 0 gives 1, 0.5 gives 13.375 and 1 gives 100.
        // Sphere and cylinder keep the factor 1.
        c = D * D * D * 99.f + 1.f;
        d = 1.f;
    }
    double f = 0.0;
    switch (units) {
    case E::RADIANCE:
        // For radiance and lux a larger emitter gives a larger value; the lumen factor does not
        // depend on the area.
        f = m_area;
        break;
    case E::LUMEN:
        f = k * k * E::PER_LUMEN;
        break;
    case E::CANDELA:
        // Scales by the ratio of the surface to the outline area, or by 1 when no area is known,
        // which also avoids dividing by it.
        f = k * k * E::PER_CANDELA * (m_area > 0.f ? m_area / E::outlineArea(shape, m_area) : 1.0);
        break;
    case E::LUX:
        f = m_area * E::PER_LUMEN;
        break;
    default:
        VELMIX_STOP();
    }
    if (m_area <= 0.f) {
        // Without a measured area the value is provisional. The empty interval keeps it from being
        // reused, so the host asks again.
        valid.SetEmpty();
    }
    return float(double(v) * 68300.0 * c * d * f);
}

int Light::Type() {
    const int shape = pblock ? pblock->GetInt(E::SHAPE, 0) : 0;
    // The flat shapes are shown as spots, the sphere and the cylinder as omni lights.
    return shape == E::RECTANGLE || shape == E::DISK ? SPOT_LGT : OMNI_LGT;
}

int Light::GetSpotShape() { return pblock && pblock->GetInt(E::SHAPE, 0) == E::RECTANGLE ? RECT_LIGHT : CIRCLE_LIGHT; }

RefResult Light::EvalLightState(TimeValue t, Interval& valid, LightState* state) {
    if (!state) {
        return REF_FAIL;
    }
    state->on = GetUseLight();
    // Colour and intensity are the two values here that narrow the interval; the rest are
    // constants or are read without it.
    const Point3 colour = GetRGBColor(t, valid);
    state->color = Color(colour.x, colour.y, colour.z);
    state->intens = GetIntensity(t, valid);
    state->hotsize = GetHotspot(t);
    state->fallsize = GetFallsize(t);
    state->shape = GetSpotShape();
    state->aspect = 1.f;
    state->overshoot = 0;
    state->shadow = 1;
    state->ambientOnly = 0;
    state->affectDiffuse = 1;
    state->affectSpecular = GetAffectSpecular();
    state->useNearAtten = 0;
    state->nearAttenStart = 0.f;
    state->nearAttenEnd = 100.f;
    state->useAtten = 0;
    state->attenStart = 100.f;
    state->attenEnd = 200.f;
    if (state->extra == 256) {
        state->extra |= 0x20;
    }
    state->type = Type();
    return REF_SUCCEED;
}

float Light::GetFallsize(TimeValue) {
    // Directionality 0 gives 162, 0.5 gives 90 and 1 gives 18; without a block it counts as 0.
    return 18.f + 144.f * (1.f - (pblock ? pblock->GetFloat(E::DIRECTIONALITY, 0) : 0.f));
}

RefResult Light::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage, BOOL) {
    return REF_SUCCEED;
}

bool Light::hasNode() {
    // Searches only until a node is found. The answer is then kept, as the main rollout asks at
    // every paint.
    if (!m_hasNode && getNodesOfObject(this).size() > 0) {
        m_hasNode = true;
    }
    return m_hasNode;
}

void Light::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    // The templates have to exist before the base class opens the rollouts that name them.
    registerTemplates();
    PluginTemplate<LightTraits>::BeginEditParams(ip, flags, prev);
}

void Light::Reset() {
    // The base class goes first, because resetState builds the shape from whatever the block then
    // holds.
    PluginTemplate<LightTraits>::Reset();
    resetState();
}

ReferenceTarget* Light::Clone(RemapDir& remap) {
    auto* clone = static_cast<Light*>(PluginTemplate<LightTraits>::Clone(remap));
    // Rebuilds the clone's derived state from its own block. This also writes its targeted switch
    // as 0, so the switch is copied over again below.
    clone->resetState();
    // The clone has no node yet, so this makes no target node of its own.
    if (clone->pblock && pblock) {
        clone->pblock->SetValue(E::TARGETED, 0, pblock->GetInt(E::TARGETED, 0));
    }
    return clone;
}

// Gives the light's nodes a target or takes it away. On creation the target is placed along the
// light's axis at the stored distance; on removal the present distance is stored and the node
// keeps its position and direction.
void Light::updateTarget(bool on) {
    if (m_inPostLoad || !pblock) {
        return;
    }
    Interface* host = GetCOREInterface();
    const TimeValue now = host ? host->GetTime() : 0;
    for (INode* node : getNodesOfObject(this)) {
        INode* target = node->GetTarget();
        // A node that already has what is asked ends the walk, so writing the same value twice
        // makes no second target.
        if ((target != nullptr) == on) {
            break;
        }
        if (on) {
            Matrix3 tm = node->GetNodeTM(now);
            // The light points along its negative z axis: a distance of 100 puts the target at (0,
            // 0, -100) in the node's space.
            tm.SetTrans(tm.PointTransform(Point3(0.f, 0.f, -pblock->GetFloat(E::TARGET_DISTANCE, now))));
            auto* object = static_cast<Object*>(CreateInstance(GEOMOBJECT_CLASS_ID, TARGET_CID));
            if (!object || !host) {
                continue;
            }
            // A node called Lamp gets a target called Lamp.Target.
            INode* made = host->CreateObjectNode(object, (MSTR(node->GetName()) + u".Target").c_str());
            made->SetNodeTM(now, tm);
            made->SetWireColor(0x0000ffff);
            setLookAtController(node, made);
            made->SetIsTarget(1);
        } else {
            // The transform and the distance are read while the target still exists; after the
            // deletion neither could be found this way.
            const Matrix3 kept = node->GetNodeTM(now);
            const float d = (kept.GetTrans() - target->GetNodeTM(now).GetTrans()).Length();
            target->DeleteMe();
            replaceLookAtController(node);
            // Replacing the controller may change the node's transform, so the one kept above is
            // set again afterwards.
            node->SetNodeTM(0, kept);
            // Stored so that turning the target on again puts it at the same distance.
            pblock->SetValue(E::TARGET_DISTANCE, 0, d);
        }
    }
}

float Light::targetDistance(INode* node, TimeValue t) {
    INode* target = node ? node->GetTarget() : nullptr;
    // The distance between the two nodes' positions, or 0 when there is no node or no target.
    return target ? (node->GetNodeTM(t).GetTrans() - target->GetNodeTM(t).GetTrans()).Length() : 0.f;
}

namespace {

/// Applies the loaded parameters once the scene has loaded.
class LightPostLoad : public PostLoadCallback {
public:
    explicit LightPostLoad(Light* light) : m_light(light) {}
    void proc(ILoad*) override {
        m_light->applyLoadedParameters();
        // The callback frees itself, so it must be made with new, run once and not be used
        // afterwards.
        delete this;
    }

private:
    Light* m_light;
};

} // namespace

IOResult Light::Load(ILoad* iload) {
    // Clears the state of any earlier contents before the block is read.
    resetState();
    const IOResult result = PluginTemplate<LightTraits>::Load(iload);
    // The shape made by resetState may not fit the loaded values; shapeObject makes a new one when
    // it is next needed.
    m_shape = nullptr;
    // Registers one callback even if Load runs again before it fires; applyLoadedParameters clears
    // the flag.
    if (!m_postLoadPending) {
        m_postLoadPending = true;
        iload->RegisterPostLoadCallback(new LightPostLoad(this));
    }
    return result;
}

void Light::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
    // When the caller asks for this check, an object already marked is skipped, so its files are
    // not listed twice.
    if ((flags & FILE_ENUM_CHECK_AWORK1) && TestAFlag(A_WORK1)) {
        return;
    }
    enumFileParameter(pblock, E::IES_FILE, kPhotometricAsset, callback, flags);
    PluginTemplate<LightTraits>::EnumAuxFiles(callback, flags);
}

void Light::applyLoadedParameters() {
    // Cleared before the block is tested, so that a later load can register its callback in either
    // case.
    m_postLoadPending = false;
    if (!pblock) {
        return;
    }
    // What the parameter hooks do for the loaded values, except that the file's target node
    // stays as it is.
    m_inPostLoad = true;
    onShapeChanged(std::clamp(pblock->GetInt(E::SHAPE, 0), 0, 3));
    onIesChanged();
    // Set directly and not through onUnitsChanged, which could convert an intensity that the file
    // already holds in these units.
    m_cachedUnits = pblock->GetInt(E::INTENSITY_UNITS, 0);
    updateTarget(pblock->GetInt(E::TARGETED, 0) != 0);
    m_inPostLoad = false;
}

CreateMouseCallBack* Light::GetCreateMouseCallBack() { return shapeObject().getCreateCallback(); }

Box3 Light::GetBoundingBox(TimeValue t) {
    // Called for its effect: the shape's mesh is brought to time t before its bounds are read.
    shapeMesh(t);
    Box3 box = shapeObject().getBounds();
    // Empty after a reset; once set, its two opposite corners are enough to widen the box.
    if (!m_gizmoBounds.IsEmpty()) {
        box += m_gizmoBounds.pmin;
        box += m_gizmoBounds.pmax;
    }
    return box;
}

void Light::GetLocalBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box) {
    if (node) {
        m_hasNode = true;
        // The host's request for bounds also refreshes the cached area with the node's own scale,
        // which gives GetIntensity an area to work with.
        computeEmitterArea(t, node->GetObjectTM(t));
    }
    box = GetBoundingBox(t);
    if (node && node->GetTarget()) {
        // Takes in the target's point on the negative z axis, so that a line drawn to the target
        // lies inside the box.
        box += Point3(0.f, 0.f, -targetDistance(node, t));
    }
}

void Light::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
    Box3 local;
    GetLocalBoundBox(t, node, vpt, local);
    box.Init();
    // An empty local box has no usable corners, so the world box stays empty too.
    if (local.IsEmpty()) {
        return;
    }
    const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
    // The three bits of i choose the low or the high end on x, y and z: 5 takes x high, y low and
    // z high. All eight corners are needed because a rotation can make any of them the outermost.
    for (int i = 0; i < 8; ++i) {
        box += tm.PointTransform(Point3((i & 1) ? local.pmax.x : local.pmin.x, (i & 2) ? local.pmax.y : local.pmin.y,
                                        (i & 4) ? local.pmax.z : local.pmin.z));
    }
}

} // namespace Velmix

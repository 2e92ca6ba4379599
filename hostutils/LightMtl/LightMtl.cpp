/*
 * Ties the light material to the host: its class descriptor, its parameter block, its rollout and
 * the colour it reports as self-illumination. File-scope objects build the descriptor, the dialog
 * procedure and the block in that order, and the block keeps pointers to the other two. The dialog
 * layout is registered later, when an editor asks for the dialog. Layout, parameters and dialog
 * procedure meet only through the ids in LightMtl, so a changed id must fit in all three. Loading
 * an older block raises two legacy flags, one of which decides whether the legacy switch can be
 * used.
 */
#include "hostutils/LightMtl/LightMtl.h"

#include "base/common/Exception.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>

namespace Velmix {

namespace {

using namespace Host;
using C = LightMtl;

constexpr int CLASS_INDEX = 11;

TableClassDesc<LightMtl> g_lightMtlCd(u"Velmix", CLASS_INDEX);

/// Enables the emission controls while the material emits; the legacy switch only for materials
/// whose look came from an older version and that do not emit. Names the include/exclude list on
/// its button. Keeps no state of its own, so one procedure serves every open rollout.
class LightMtlDlgProc : public ParamMap2UserDlgProc {
public:
    // Reads all its state from the block behind the map it is given, so rollouts of different
    // materials do not disturb each other. A map without a block is left alone. The result is 0 on
    // every path, also after the button click has been dealt with.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (!block) {
            return 0;
        }
        // Control states are worked out again at each paint instead of when a parameter changes. A
        // change therefore shows once the rollout is repainted, whatever caused it.
        if (message == WM_PAINT) {
            const bool emit = block->GetInt(C::EMIT_LIGHT, t) != 0;
            // These settings matter only to an emitter. The intensity, colour, map, opacity and
            // visibility controls are not in the list and stay usable for a plain backdrop.
            for (const int id : {int(C::IDC_OCCLUDE_OTHER), int(C::IDC_TWOSIDED), int(C::IDC_SHADOWCATCHER_ILLUMINATOR),
                                 int(C::IDC_INCLUDE_EXCLUDE), int(C::IDC_DIRECTIONALITY_EDIT),
                                 int(C::IDC_DIRECTIONALITY_SPIN)}) {
                MtlParams::enableControl(window, id, emit);
            }
            // The two conditions are separate: an old material that emits has the switch greyed
            // out, and gets it back as soon as Emit Light is cleared.
            MtlParams::enableControl(window, C::IDC_LEGACY_MODE, !emit && block->GetInt(C::LEGACY_REFLECTION, t) != 0);
            // The button is taken for the call and given back at once: nothing outlives the window.
            if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_INCLUDE_EXCLUDE))) {
                // The label is a temporary string that lives until SetText returns, so its
                // character pointer must not be kept beyond this statement.
                button->SetText(exclusionListLabel(block, C::EXCLUDE_LIST, C::EXCLUDE_LIST_INCLUDE).c_str());
                ReleaseICustButton(button);
            }
        } else if (message == WM_COMMAND && LOWORD(wParam) == C::IDC_INCLUDE_EXCLUDE && HIWORD(wParam) == BN_CLICKED) {
            editExclusionList(block, C::EXCLUDE_LIST, C::EXCLUDE_LIST_INCLUDE);
            // The label is written only while painting, so the repaint asked for here is what
            // brings the new object count onto the button.
            map->Invalidate();
        }
        return 0;
    }
    /// Shared by every rollout of the class: it lives with the library.
    void DeleteThis() override {}
};

LightMtlDlgProc g_dlgProc;

// Lays out the rollout and hands it to the host under the id that the block's rollout names. It
// runs on every CreateParamDlg call, not once per session.
void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Light Material";
    using namespace DialogRows;
    // Two columns of switches.
    const auto pair = [](int left, const MCHAR* leftText, int right, const MCHAR* rightText) {
        // The fixed width of 98 on the left box makes the right boxes of all pairs start at the
        // same place. The single switches further down use the same width.
        return line({check(left, leftText, 98), check(right, rightText)});
    };
    // Rows appear in the order written here, which is independent of the order in which the block
    // declares its parameters. A control left out here would leave its parameter without a visible
    // control.
    LayOut(t,
           {line({label(u"Intensity:", 49), space(12), label(u"Color:", 30), space(6), label(u"Texmap:")}, -2),
            line({spinner(C::IDC_INTENSITY_EDIT, C::IDC_INTENSITY_SPIN, 49), space(12), swatch(C::IDC_COLOR), space(6),
                  mapButton(C::IDC_TEXMAP), check(C::IDC_TEXMAP_ON, u"", 12)}),
            group(u"Opacity", {line({check(C::IDC_OPACITY_ON, u"", 12), mapButton(C::IDC_OPACITY_MAP, 120)})}),
            group(u"Light emission",
                  {pair(C::IDC_EMIT_LIGHT, u"Emit Light", C::IDC_OCCLUDE_OTHER, u"Occlude other lights"),
                   pair(C::IDC_TWOSIDED, u"Emit on both sides", C::IDC_SHADOWCATCHER_ILLUMINATOR,
                        u"Shadowcatcher illuminator"),
                   line({label(u"Directionality:", 52), spinner(C::IDC_DIRECTIONALITY_EDIT, C::IDC_DIRECTIONALITY_SPIN),
                         space(0), button(C::IDC_INCLUDE_EXCLUDE, u"Include/Exclude...", 98)})}),
            group(u"Visibility",
                  {pair(C::IDC_VISIBLE_DIRECT, u"Visible directly", C::IDC_AFFECT_ALPHA, u"Visible to alpha channel"),
                   pair(C::IDC_VISIBLE_REFL, u"Visible in reflections", C::IDC_VISIBLE_IN_MASKS,
                        u"Visible in masking elements"),
                   line({check(C::IDC_VISIBLE_REFRACT, u"Visible in refractions", 98)})}),
            line({check(C::IDC_LEGACY_MODE, u"Legacy mode", 98)})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

/// The block: its parameters in declaration order, one rollout with the procedure above.
struct LightMtlBlock {
    // BLOCK_VERSION goes into the descriptor here and into the upgrade check in Load. Both must
    // use the same constant, or freshly saved blocks could be taken for old ones.
    ParamBlockDesc2 desc{0, u"LightMtlPb", u"LightMtl paramblock", &g_lightMtlCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    // MtlParams and DialogRows both offer spinner, swatch and mapButton. Each namespace is opened
    // only inside the function that needs it, which keeps these calls unambiguous.
    LightMtlBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Light Material", 0, 0, &g_dlgProc});
        // Negative intensities are accepted and stored, down to -10000. GetSelfIllumColor raises
        // them to 0 only for its own result and leaves the block as it is.
        ParamDef d = spinner(C::INTENSITY, u"intensity", TYPE_FLOAT, 1.f, -10000.f, 10000.f, C::IDC_INTENSITY_EDIT,
                             C::IDC_INTENSITY_SPIN, u"intensity");
        desc.AddParam(d);
        desc.AddParam(checkbox(C::TEXMAP_ON, u"texmapOn", true, C::IDC_TEXMAP_ON, u"texmapOn"));
        // The 0 here and the 1 given to the opacity map follow the order of the entries in
        // texmapSlots, so the two places must be reordered together.
        desc.AddParam(mapButton(C::TEXMAP, u"texmap", 0, C::IDC_TEXMAP, u"texmap"));
        desc.AddParam(swatch(C::COLOR, u"color", 1.f, 1.f, 1.f, C::IDC_COLOR, u"color"));
        d = checkbox(C::AFFECT_ALPHA, u"affectAlpha", true, C::IDC_AFFECT_ALPHA, u"visibleToAlphaChannel");
        desc.AddParam(withTooltip(d, u"When enabled, then the light will be displayed opaque (white) in the alpha channel."));
        d = checkbox(C::OCCLUDE_OTHER, u"occludeOther", true, C::IDC_OCCLUDE_OTHER, u"occludeOtherLights");
        desc.AddParam(withTooltip(d, u"When enabled, this light blocks shadow rays from other lights in the scene. That "
                                     u"is to say, its geometry casts shadows when other lights shine at it."));
        d = checkbox(C::EMIT_LIGHT, u"emitLight", true, C::IDC_EMIT_LIGHT, u"emitLight");
        desc.AddParam(withTooltip(d, u"When on, then this light is a proper emitter, casting illumination into the scene. "
                                     u"Disable to create a camera back-plate that does not alter the scene lighting"));
        desc.AddParam(checkbox(C::VISIBLE_REFL, u"visibleRefl", true, C::IDC_VISIBLE_REFL, u"visibleInReflections"));
        d = checkbox(C::VISIBLE_DIRECT, u"visibleDirect", true, C::IDC_VISIBLE_DIRECT, u"visibleDirectly");
        desc.AddParam(withTooltip(d, u"Makes the light directly visible to the camera."));
        desc.AddParam(
            checkbox(C::VISIBLE_REFRACT, u"visibleRefract", true, C::IDC_VISIBLE_REFRACT, u"visibleInRefractions"));
        desc.AddParam(mapButton(C::OPACITY_TEXMAP, u"opacityTexmap", 1, C::IDC_OPACITY_MAP, u"opacityTexmap"));
        desc.AddParam(checkbox(C::OPACITY_TEXMAP_ON, u"opacityTexmapOn", true, C::IDC_OPACITY_ON, u"opacityTexmapOn"));
        d = spinner(C::DIRECTIONALITY, u"directionality", TYPE_FLOAT, 0.f, 0.f, 1.f, C::IDC_DIRECTIONALITY_EDIT,
                    C::IDC_DIRECTIONALITY_SPIN, u"directionality");
        desc.AddParam(withTooltip(d, u"How concentrated should the light emission be around the normal. Higher values "
                                     u"create a spotlight effect. Note that higher values can make the emitter appear "
                                     u"black to camera. Although surprising, this is the correct, unbiased behavior"));
        // The node list grows and shrinks with the user's choice and has no control of its own. It
        // is edited through the Include/Exclude button, which the dialog procedure handles itself.
        d = MakeParam(C::EXCLUDE_LIST, u"excludeList", TYPE_INODE_TAB, PB2Value(), P_VARIABLE_SIZE);
        d.local_name = u"excludeList";
        desc.AddParam(d);
        // Turns the list from "all but these" into "only these". Control id 0 means no checkbox:
        // the mode is handed to editExclusionList together with the list.
        desc.AddParam(checkbox(C::EXCLUDE_LIST_INCLUDE, u"excludeListIncludeMod", false, 0, u"excludeListIncludeType",
                               P_ANIMATABLE | P_RESET_DEFAULT));
        d = checkbox(C::VISIBLE_IN_MASKS, u"visibleInMasks", true, C::IDC_VISIBLE_IN_MASKS, u"visibleInMaskingElements");
        desc.AddParam(withTooltip(d, u"When disabled, the material will not show in any masking render element (ID, "
                                     u"mask, source color, ...). It will still show in the beauty and VxESSENTIAL "
                                     u"render elements."));
        d = checkbox(C::SHADOWCATCHER_ILLUMINATOR, u"shadowcatcherIlluminator", false, C::IDC_SHADOWCATCHER_ILLUMINATOR,
                     u"shadowcatcherIlluminator");
        desc.AddParam(withTooltip(d, u"Used in combination with shadow catcher materials. If enabled, this light "
                                     u"illuminates the shadow catcher instead of casting shadows on it. Enable for CG "
                                     u"lights that are being added to the footage and are not present in the 2D "
                                     u"backplate/footage."));
        d = checkbox(C::TWOSIDED_EMISSION, u"twosidedEmission", false, C::IDC_TWOSIDED, u"emitOnBothSides");
        desc.AddParam(withTooltip(d, u"When enabled, the light emits also on the back side. When disabled, it is black "
                                     u"on the back side."));
        d = checkbox(C::LEGACY_MODE, u"legacyMode", false, C::IDC_LEGACY_MODE, u"legacyMode");
        desc.AddParam(withTooltip(d, u"Preserves the look of materials saved in previous version of Velmix, even if the "
                                     u"shading model changed between versions. This checkbox is enabled automatically "
                                     u"for materials saved with a previous version to preserve their look.\n\nUncheck "
                                     u"it to make your old materials use the latest shading model (which may possibly "
                                     u"change their look)."));
        // Remembers that the material came from an older version, apart from legacyMode, which the
        // user may change. Since the rollout has no control for it, a user who clears legacyMode
        // can still tick it again.
        d = checkbox(C::LEGACY_REFLECTION, u"legacyReflection", false, 0, u"", P_ANIMATABLE | P_INVISIBLE);
        desc.AddParam(d);
    }
};

// Must stay below g_lightMtlCd and g_dlgProc: objects in one source file are constructed in order
// of definition, and this constructor passes on the addresses of both.
LightMtlBlock g_block;

} // namespace

// The descriptor is local to this file, so other code, such as LightMtlTraits::classDesc, reaches
// it through this function.
ClassDescCommon* getLightMtlCd() { return &g_lightMtlCd; }

// The block must not be null. One node in include mode gives "1 object included...", and an empty
// list in exclude mode gives "0 objects excluded...".
MSTR exclusionListLabel(IParamBlock2* block, ParamID listParam, ParamID includeParam) {
    const int n = block->Count(listParam);
    // An includeParam of 0 stands for a list without an include mode, which then always reads as
    // excluded.
    const bool include = includeParam != 0 && block->GetInt(includeParam, 0) != 0;
    return toHost(toString(n) + (n == 1 ? " object " : " objects ") + (include ? "included..." : "excluded..."));
}

// The numbers are the ids of each map and its switch: TEXMAP and TEXMAP_ON, then OPACITY_TEXMAP
// and OPACITY_TEXMAP_ON. They are written as literals, so a change to the enum has to be repeated
// here.
Array<TexmapSlot> LightMtlTraits::texmapSlots() { return {{u"Texmap", 111, 112}, {u"Opacity", 150, 151}}; }

// The upgrade step is registered before the base class reads the data, so that it is in place when
// the block's saved version becomes known.
IOResult LightMtl::Load(ILoad* iload) {
    MtlParams::registerVersionUpgrade(iload, this, BLOCK_VERSION, [](IParamBlock2* block) {
        // Both flags are needed: this one keeps the legacy switch available, the next one turns
        // the legacy look on.
        block->SetValue(LEGACY_REFLECTION, 0, 1, 0);
        block->SetValue(LEGACY_MODE, 0, 1, 0);
    });
    return TexmapTemplate<LightMtlTraits>::Load(iload);
}

void LightMtl::Update(TimeValue t, Interval& valid) { updateMapsAndBlock(t, valid); }

// The template comes first because the rollout description holds only its id, which has to be
// known by the time the base class builds the dialog.
ParamDlg* LightMtl::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<LightMtlTraits>::CreateParamDlg(editor, params);
}

// Ignores both arguments and reads the block at time 0, so animated values do not show. Emit Light
// is not consulted either: a backdrop that lights nothing still reports its colour. Without a
// block the result is black.
Color LightMtl::GetSelfIllumColor(int, BOOL) {
    if (!pblock || (pblock->GetInt(TEXMAP_ON, 0) != 0 && pblock->GetTexmap(TEXMAP, 0))) {
        return Color();
    }
    const Color c = pblock->GetColor(COLOR, 0);
    // There is no upper limit: colour (1, 0.5, 0) at intensity 2 gives (2, 1, 0), while intensity
    // -2 gives black.
    const float intensity = std::max(pblock->GetFloat(INTENSITY, 0), 0.f);
    return Color(c.r * intensity, c.g * intensity, c.b * intensity);
}

// Plain average of the three channels without luminance weights: (2, 1, 0) gives 1. It can exceed
// 1, and it is 0 whenever the colour comes back black.
float LightMtl::GetSelfIllum(int mtlNum, BOOL backFace) {
    const Color c = GetSelfIllumColor(mtlNum, backFace);
    return (c.r + c.g + c.b) / 3.f;
}

// This material has no ambient, specular or shininess to store, and its getters return fixed
// values. These three setters stop, whereas SetDiffuse quietly accepts the call.
void LightMtl::SetAmbient(Color, TimeValue) { VELMIX_STOP(); }
void LightMtl::SetSpecular(Color, TimeValue) { VELMIX_STOP(); }
void LightMtl::SetShininess(float, TimeValue) { VELMIX_STOP(); }

} // namespace Velmix

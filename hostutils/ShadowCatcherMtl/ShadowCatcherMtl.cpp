/*
 * Sets up the parameter block and rollout of the shadow catcher material and derives from that
 * block the simple shading values the host may ask a material for. The class descriptor, dialog
 * procedure and parameter block are built in that order during static initialisation, while the
 * dialog layout is registered when CreateParamDlg runs. Ids tie the pieces together: controls in
 * the layout are bound to parameters by Control id, and the texture slots repeat the Param ids of
 * the maps. The getters defined here read the block at time 0 and return a default when there is
 * none.
 */
#include "hostutils/ShadowCatcherMtl/ShadowCatcherMtl.h"

#include "base/common/Exception.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>

namespace Velmix {

namespace {

using namespace Host;
using C = ShadowCatcherMtl;

constexpr int CLASS_INDEX = 22;

// Defined ahead of g_block, whose descriptor takes its address; globals of one source file are
// constructed in the order of their definitions.
TableClassDesc<ShadowCatcherMtl> g_shadowCatcherMtlCd(u"Velmix", CLASS_INDEX);

/// The off-screen controls apply only to the screen projection, and then only without the
/// environment; the aspect-ratio switch is never available.
class ShadowCatcherMtlDlgProc : public ParamMap2UserDlgProc {
public:
    // Refreshes the enabled states on each WM_PAINT, so a change to either controlling parameter
    // shows at the next repaint. A map without a block changes nothing. The result is 0 for every
    // message, WM_PAINT included.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (message == WM_PAINT && block) {
            const bool screen = block->GetInt(C::PROJECTION_MODE, 0) == 0;
            const bool enviro = block->GetInt(C::USE_ENVIRO_OFFSCREEN, t) != 0;
            for (const int id : {int(C::IDC_OFFSCREEN_MAP), int(C::IDC_OFFSCREEN_COLOR), int(C::IDC_OFFSCREEN_LABEL)}) {
                // With the block's defaults, projection mode 0 and the environment switch on, both
                // flags are true and these three controls start disabled; clearing the switch
                // enables them.
                MtlParams::enableControl(window, id, screen && !enviro);
            }
            MtlParams::enableControl(window, C::IDC_PRESERVE_ASPECT, false);
            // The switch depends on the projection mode alone. Tying it to its own value, as
            // above, would grey it out once it is on and leave no way to clear it in the dialog.
            MtlParams::enableControl(window, C::IDC_USE_ENVIRO_OFFSCREEN, screen);
        }
        return 0;
    }
    // The instance in use is the global g_dlgProc, not a heap object, so a request to delete it
    // must do nothing.
    void DeleteThis() override {}
};

ShadowCatcherMtlDlgProc g_dlgProc;

// Builds the layout that the block's rollout names by C::TEMPLATE. A control's id here must equal
// the one given to its parameter in ShadowCatcherMtlBlock, since the id is the link between them.
void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Shadow Catcher Material";
    using namespace DialogRows;
    // A row for a value that can also take a map; the shared widths keep the three rows that use
    // it aligned.
    const auto mapped = [](const MCHAR* text, int edit, int spin, int map) {
        return line({label(text, 50), spinner(edit, spin, 45), mapButton(map)});
    };
    LayOut(
        t,
        {group(
             u"Matte/Shadow",
             {line({label(u"Enviro/Backplate:", 70), swatch(C::IDC_BACKPLATE_COLOR), mapButton(C::IDC_BACKPLATE_MAP)}),
              line({label(u"Projection mode:", 70), list(C::IDC_PROJECTION_MODE, 0, 10)}),
              line({label(u"Alpha mode:", 70), list(C::IDC_ALPHA_MODE, 0, 10)}),
              line({label(u"Shadow amount:", 70), spinner(C::IDC_SHADOW_AMOUNT_EDIT, C::IDC_SHADOW_AMOUNT_SPIN, 45)}),
              line({label(u"NOTE: When Alpha mode is set to \"For compositing\", directly visibile color of "
                          u"Shadow catcher material will be overriden to black. To compose the render "
                          u"correctly, make sure to override directlly visible environment color to black as "
                          u"well.",
                          0, 40)})}),
         group(u"Reflection properties",
               {line({label(u"Level:", 50), spinner(C::IDC_REFLECT_LEVEL_EDIT, C::IDC_REFLECT_LEVEL_SPIN, 45),
                      check(C::IDC_PROJECT_REFLECTION_MAPS, u"Use matte projection mode")}),
                line({label(u"Color:", 50), swatch(C::IDC_REFLECT_COLOR, 45), mapButton(C::IDC_REFLECT_COLOR_MAP)}),
                mapped(u"Fresnel IOR:", C::IDC_REFLECT_IOR_EDIT, C::IDC_REFLECT_IOR_SPIN, C::IDC_REFLECT_IOR_MAP),
                mapped(u"Glossiness:", C::IDC_REFLECT_GLOSS_EDIT, C::IDC_REFLECT_GLOSS_SPIN, C::IDC_REFLECT_GLOSS_MAP),
                mapped(u"Bump:", C::IDC_BUMP_EDIT, C::IDC_BUMP_SPIN, C::IDC_BUMP_MAP)}),
         group(u"Project backplate options",
               {line({check(C::IDC_USE_ENVIRO_OFFSCREEN, u"Use enviro for off-screen rays")}),
                line({check(C::IDC_PRESERVE_ASPECT, u"Preserve aspect ratio")}),
                line({label(C::IDC_OFFSCREEN_LABEL, u"Off-screen color:", 70), swatch(C::IDC_OFFSCREEN_COLOR),
                      mapButton(C::IDC_OFFSCREEN_MAP)})})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

// Holds the block descriptor and fills it once. The desc member is initialised before the
// constructor body runs, so the body can add the rollout first and then the parameters that belong
// to its controls.
struct ShadowCatcherMtlBlock {
    ParamBlockDesc2 desc{0, u"ShadowCatcherPb", u"Shadow catcher mtl paramblock", &g_shadowCatcherMtlCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    ShadowCatcherMtlBlock() {
        using namespace MtlParams;
        const MCHAR* const backplateTip = u"The back plate for compositing - a real world photo.";
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Shadow Catcher Material", 0, 0, &g_dlgProc});
        ParamDef d = swatch(C::BACKPLATE_COLOR, u"backplateColor", 0.5f, 0.5f, 0.5f, C::IDC_BACKPLATE_COLOR,
                            u"enviroBackplateColor");
        desc.AddParam(withTooltip(d, backplateTip));
        // The third argument, 0 here, equals the map's position in texmapSlots(), where the
        // backplate comes first. The two lists have to stay in step.
        d = mapButton(C::BACKPLATE_TEXMAP, u"backplateTexmap", 0, C::IDC_BACKPLATE_MAP, u"enviroBackplateTexmap");
        desc.AddParam(withTooltip(d, backplateTip));
        desc.AddParam(swatch(C::COLOR_REFLECT, u"colorReflect", 1.f, 1.f, 1.f, C::IDC_REFLECT_COLOR, u"reflectionColor"));
        // The range runs from 0.1 to 10, so the spinner cannot reach zero.
        d = spinner(C::SHADOW_AMOUNT, u"shadowAmount", TYPE_FLOAT, 1.f, 0.1f, 10.f, C::IDC_SHADOW_AMOUNT_EDIT,
                    C::IDC_SHADOW_AMOUNT_SPIN, u"shadowAmount");
        desc.AddParam(withTooltip(d, u"How much light is bounced off the shadow catcher onto other objects (a relative "
                                     u"value). Increasing the value will force less light bouncing, therefore making "
                                     u"shadows darker."));
        desc.AddParam(spinner(C::REFLECT_LEVEL, u"reflectLevel", TYPE_FLOAT, 0.f, 0.f, 1.f, C::IDC_REFLECT_LEVEL_EDIT,
                              C::IDC_REFLECT_LEVEL_SPIN, u"reflectionLevel"));
        // The upper limit is also the value the tooltip gives for switching the Fresnel effect
        // off; a lower limit would take that setting out of the dialog's reach.
        d = spinner(C::REFLECT_IOR, u"reflectIor", TYPE_FLOAT, 1.52f, 1.f, 999.f, C::IDC_REFLECT_IOR_EDIT,
                    C::IDC_REFLECT_IOR_SPIN, u"reflectionFresnelIor");
        desc.AddParam(withTooltip(d, u"Index of refraction (IOR) for Fresnel reflections.\n\nThis controls the amount of "
                                     u"material reflection in a physically plausible way. Higher values create stronger "
                                     u"reflection. Set to 999 to disable the fresnel effect (i.e. to create a "
                                     u"mirror-like material)."));
        desc.AddParam(spinner(C::REFLECT_GLOSSINESS, u"reflectGlossiness", TYPE_FLOAT, 0.5f, 0.f, 1.f,
                              C::IDC_REFLECT_GLOSS_EDIT, C::IDC_REFLECT_GLOSS_SPIN, u"reflectionGlossiness"));
        // Stored values run from 1 to 3, so they are not list positions: the first entry, which is
        // the default, is stored as 1.
        d = comboBox(C::ALPHA_MODE, u"alphaMode", 1, 1, 3, C::IDC_ALPHA_MODE,
                     {{u"Always solid", 1}, {u"For compositing", 2}, {u"Always transparent", 3}}, u"alphaMode");
        desc.AddParam(withTooltip(d, u"How the shadow catcher is displayed in the alpha channel. Note that using the "
                                     u"option \"For compositing\" also makes the shadow catcher black for direct rays, "
                                     u"which is required for correct workflow."));
        d = mapButton(C::OFFSCREEN_MAP, u"ofscreenMap", 1, C::IDC_OFFSCREEN_MAP, u"offscreenTexmap");
        desc.AddParam(withTooltip(d, u"Use this map for off-view rays when using simple backplate."));
        // Values start at 0 here, unlike the alpha mode. DlgProc recognises the screen projection
        // by comparing with 0, so that entry's number cannot change on its own.
        d = comboBox(C::PROJECTION_MODE, u"projectionMode", 0, 0, 2, C::IDC_PROJECTION_MODE,
                     {{u"Screen projection onto geometry", 0},
                      {u"Enviro projection onto geometry", 1},
                      {u"Do not alter projection", 2}},
                     u"projectionMode");
        desc.AddParam(withTooltip(d, u"How to handle projection for secondary (reflected) rays that hit the material. "
                                     u"This generally needs to be set to correspond with the backplate projection "
                                     u"(simple backplate or 360\u00b0 enviro map) to get correct reflections of the "
                                     u"shadow catcher on scene objects."));
        desc.AddParam(checkbox(C::PRESERVE_ASPECT_RATIO, u"preserveAspectRatio", false, C::IDC_PRESERVE_ASPECT,
                               u"preserveAspectRatio"));
        d = checkbox(C::USE_ENVIRO_OFFSCREEN, u"useEnviroOffscreen", true, C::IDC_USE_ENVIRO_OFFSCREEN,
                     u"useEnviroForOffScreenRays");
        desc.AddParam(withTooltip(d, u"Use scene environment for off-view rays when using simple backplate."));
        d = swatch(C::OFFSCREEN_COLOR, u"offscreenColor", 1.f, 1.f, 1.f, C::IDC_OFFSCREEN_COLOR, u"offScreenColor");
        desc.AddParam(withTooltip(d, u"Use this color for off-view rays when using simple backplate."));
        desc.AddParam(mapButton(C::FRESNEL_IOR_TEXMAP, u"fresnelIorTexmap", 2, C::IDC_REFLECT_IOR_MAP,
                                u"reflectionFresnelIorTexmap"));
        desc.AddParam(mapButton(C::REFLECT_GLOSSINESS_TEXMAP, u"reflectGlossinessTexmap", 3, C::IDC_REFLECT_GLOSS_MAP,
                                u"reflectionGlossinessTexmap"));
        // Slot 5 is added before slot 4 below. The order of the AddParam calls does not set the
        // slot; the number follows texmapSlots(), where the bump map is fifth and the reflection
        // colour sixth.
        desc.AddParam(mapButton(C::REFLECT_COLOR_TEXMAP, u"reflectColorTexmap", 5, C::IDC_REFLECT_COLOR_MAP,
                                u"reflectionColorTexmap"));
        desc.AddParam(mapButton(C::BUMP, u"bump", 4, C::IDC_BUMP_MAP, u"bumpTexmap"));
        // The default of 1 is in the present scale; Load brings amounts from other block versions
        // to it.
        desc.AddParam(spinner(C::BUMP_AMOUNT, u"bumpAmount", TYPE_FLOAT, 1.f, 0.f, 999.f, C::IDC_BUMP_EDIT,
                              C::IDC_BUMP_SPIN, u"bumpAmount"));
        d = checkbox(C::PROJECT_REFLECTION_MAPS, u"projectReflectionMaps", true, C::IDC_PROJECT_REFLECTION_MAPS,
                     u"useMatteProjectionMode");
        desc.AddParam(withTooltip(d, u"When enabled, all maps use the camera projection specified by \"Projection "
                                     u"mode\" above. When disabled, only the self-illumination slot uses it and others "
                                     u"are not projected."));
    }
};

// Comes after g_shadowCatcherMtlCd and g_dlgProc because its constructor passes on the addresses
// of both.
ShadowCatcherMtlBlock g_block;

} // namespace

ClassDescCommon* getShadowCatcherMtlCd() { return &g_shadowCatcherMtlCd; }

// An entry's position is the slot index used by the mapButton definitions, and its number is the
// map's Param id, for example 302 for BACKPLATE_TEXMAP. Adding a new map at the end, as index 6,
// leaves the existing indices unchanged.
Array<TexmapSlot> ShadowCatcherMtlTraits::texmapSlots() {
    return {{u"Backplate", 302},     {u"Off-screen map", 350}, {u"Fresnel IOR", 351},
            {u"Reflect gloss.", 352}, {u"Bump", 353},           {u"Reflect color", 354}};
}

// The upgrade is registered before the base Load runs, so that it is already known when the base
// class does the loading.
IOResult ShadowCatcherMtl::Load(ILoad* iload) {
    MtlParams::registerVersionUpgrade(iload, this, BLOCK_VERSION, [](IParamBlock2* block) {
        // Reads and writes the value at time 0: a stored 0.25 becomes 1.
        block->SetValue(BUMP_AMOUNT, 0, block->GetFloat(BUMP_AMOUNT, 0) * 4.f, 0);
    });
    return TexmapTemplate<ShadowCatcherMtlTraits>::Load(iload);
}

void ShadowCatcherMtl::Update(TimeValue t, Interval& valid) { updateMapsAndBlock(t, valid); }

// The template has to be registered before the base class creates the dialog whose rollout refers
// to it.
ParamDlg* ShadowCatcherMtl::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<ShadowCatcherMtlTraits>::CreateParamDlg(editor, params);
}

// The default shadow amount 1 gives a grey of about 0.33 and the upper limit 10 about 3.33; the
// result is not clamped to 1.
Color ShadowCatcherMtl::GetDiffuse(int, BOOL) {
    const float v = pblock ? pblock->GetFloat(SHADOW_AMOUNT, 0) * 0.33333334f : 0.f;
    return Color(v, v, v);
}

// Multiplies each channel by the reflection level, so at the default level 0 the colour has no
// effect. The reflection colour map is not consulted.
Color ShadowCatcherMtl::GetSpecular(int, BOOL) {
    if (!pblock) {
        return Color();
    }
    const Color c = pblock->GetColor(COLOR_REFLECT, 0);
    const float level = pblock->GetFloat(REFLECT_LEVEL, 0);
    return Color(c.r * level, c.g * level, c.b * level);
}

// The floor of 0.01 keeps a glossiness of 0 from returning zero; a missing block does return 0.
float ShadowCatcherMtl::GetShininess(int, BOOL) {
    return pblock ? std::max(pblock->GetFloat(REFLECT_GLOSSINESS, 0), 0.01f) : 0.f;
}

float ShadowCatcherMtl::GetShinStr(int, BOOL) {
    if (!pblock) {
        return 0.f;
    }
    // The index is divided by 16 and capped at 1, so values from 16 upwards, 999 included, give
    // the same strength. With the defaults, 1.52 gives 0.095, times 10 and the glossiness 0.5
    // makes 0.475. The floor of 0.05 keeps the result above zero at glossiness 0.
    return std::min(pblock->GetFloat(REFLECT_IOR, 0) * 0.0625f, 1.f) * 10.f *
           std::max(pblock->GetFloat(REFLECT_GLOSSINESS, 0), 0.05f);
}

Color ShadowCatcherMtl::GetSelfIllumColor(int, BOOL) {
    return pblock ? pblock->GetColor(BACKPLATE_COLOR, 0) : Color();
}

// Plain average of the channels without luminance weights; the default backplate grey gives 0.5.
// Going through GetSelfIllumColor keeps the two answers consistent, also without a block.
float ShadowCatcherMtl::GetSelfIllum(int mtlNum, BOOL backFace) {
    const Color c = GetSelfIllumColor(mtlNum, backFace);
    return (c.r + c.g + c.b) / 3.f;
}

// These three end in VELMIX_STOP() and write nothing to the block, whereas SetDiffuse in the
// header silently ignores its call.
void ShadowCatcherMtl::SetAmbient(Color, TimeValue) { VELMIX_STOP(); }
void ShadowCatcherMtl::SetSpecular(Color, TimeValue) { VELMIX_STOP(); }
void ShadowCatcherMtl::SetShininess(float, TimeValue) { VELMIX_STOP(); }

} // namespace Velmix

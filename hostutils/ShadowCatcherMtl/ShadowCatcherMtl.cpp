#include "hostutils/ShadowCatcherMtl/ShadowCatcherMtl.h"

#include "base/common/Exception.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>

namespace Velmix {

namespace {

using namespace Host;
using C = ShadowCatcherMtl;

constexpr int CLASS_INDEX = 22;

TableClassDesc<ShadowCatcherMtl> g_shadowCatcherMtlCd(u"Velmix", CLASS_INDEX);

/// The off-screen controls apply only to the screen projection, and then only without the
/// environment; the aspect-ratio switch is never available.
class ShadowCatcherMtlDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (message == WM_PAINT && block) {
            const bool screen = block->GetInt(C::PROJECTION_MODE, 0) == 0;
            const bool enviro = block->GetInt(C::USE_ENVIRO_OFFSCREEN, t) != 0;
            for (const int id : {int(C::IDC_OFFSCREEN_MAP), int(C::IDC_OFFSCREEN_COLOR), int(C::IDC_OFFSCREEN_LABEL)}) {
                MtlParams::enableControl(window, id, screen && !enviro);
            }
            MtlParams::enableControl(window, C::IDC_PRESERVE_ASPECT, false);
            MtlParams::enableControl(window, C::IDC_USE_ENVIRO_OFFSCREEN, screen);
        }
        return 0;
    }
    void DeleteThis() override {}
};

ShadowCatcherMtlDlgProc g_dlgProc;

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.height = 236;
    t.title = u"Velmix Shadow Catcher Material";
    auto& c = t.controls;
    c.push_back(MakeDialogControl(0, WC_BUTTON, u"Matte/Shadow", 4, 2, 212, 90, BS_GROUPBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Enviro/Backplate:", 10, 14, 70, 10));
    c.push_back(MakeDialogControl(C::IDC_BACKPLATE_COLOR, COLORSWATCHWINDOWCLASS, u"", 84, 13, 30, 10));
    c.push_back(MakeDialogControl(C::IDC_BACKPLATE_MAP, CUSTBUTTONWINDOWCLASS, u"None", 118, 13, 92, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Projection mode:", 10, 27, 70, 10));
    c.push_back(MakeDialogControl(C::IDC_PROJECTION_MODE, WC_COMBOBOX, u"", 84, 26, 126, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Alpha mode:", 10, 40, 70, 10));
    c.push_back(MakeDialogControl(C::IDC_ALPHA_MODE, WC_COMBOBOX, u"", 84, 39, 126, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Shadow amount:", 10, 53, 70, 10));
    c.push_back(MakeDialogControl(C::IDC_SHADOW_AMOUNT_EDIT, CUSTEDITWINDOWCLASS, u"", 84, 52, 36, 10));
    c.push_back(MakeDialogControl(C::IDC_SHADOW_AMOUNT_SPIN, SPINNERWINDOWCLASS, u"", 121, 52, 8, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC,
                                  u"NOTE: When Alpha mode is set to \"For compositing\", directly visibile color of "
                                  u"Shadow catcher material will be overriden to black. To compose the render "
                                  u"correctly, make sure to override directlly visible environment color to black as "
                                  u"well.",
                                  10, 65, 200, 24));
    c.push_back(MakeDialogControl(0, WC_BUTTON, u"Reflection properties", 4, 96, 212, 80, BS_GROUPBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Level:", 10, 108, 50, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_LEVEL_EDIT, CUSTEDITWINDOWCLASS, u"", 64, 107, 36, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_LEVEL_SPIN, SPINNERWINDOWCLASS, u"", 101, 107, 8, 10));
    c.push_back(MakeDialogControl(C::IDC_PROJECT_REFLECTION_MAPS, WC_BUTTON, u"Use matte projection mode", 118, 107,
                                  94, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Color:", 10, 121, 50, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_COLOR, COLORSWATCHWINDOWCLASS, u"", 64, 120, 45, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_COLOR_MAP, CUSTBUTTONWINDOWCLASS, u"None", 118, 120, 92, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Fresnel IOR:", 10, 134, 50, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_IOR_EDIT, CUSTEDITWINDOWCLASS, u"", 64, 133, 36, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_IOR_SPIN, SPINNERWINDOWCLASS, u"", 101, 133, 8, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_IOR_MAP, CUSTBUTTONWINDOWCLASS, u"None", 118, 133, 92, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Glossiness:", 10, 147, 50, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_GLOSS_EDIT, CUSTEDITWINDOWCLASS, u"", 64, 146, 36, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_GLOSS_SPIN, SPINNERWINDOWCLASS, u"", 101, 146, 8, 10));
    c.push_back(MakeDialogControl(C::IDC_REFLECT_GLOSS_MAP, CUSTBUTTONWINDOWCLASS, u"None", 118, 146, 92, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Bump:", 10, 160, 50, 10));
    c.push_back(MakeDialogControl(C::IDC_BUMP_EDIT, CUSTEDITWINDOWCLASS, u"", 64, 159, 36, 10));
    c.push_back(MakeDialogControl(C::IDC_BUMP_SPIN, SPINNERWINDOWCLASS, u"", 101, 159, 8, 10));
    c.push_back(MakeDialogControl(C::IDC_BUMP_MAP, CUSTBUTTONWINDOWCLASS, u"None", 118, 159, 92, 10));
    c.push_back(MakeDialogControl(0, WC_BUTTON, u"Project backplate options", 4, 180, 212, 52, BS_GROUPBOX));
    c.push_back(MakeDialogControl(C::IDC_USE_ENVIRO_OFFSCREEN, WC_BUTTON, u"Use enviro for off-screen rays", 10, 192,
                                  120, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(C::IDC_PRESERVE_ASPECT, WC_BUTTON, u"Preserve aspect ratio", 10, 204, 120, 10,
                                  BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(C::IDC_OFFSCREEN_LABEL, WC_STATIC, u"Off-screen color:", 10, 217, 64, 10));
    c.push_back(MakeDialogControl(C::IDC_OFFSCREEN_COLOR, COLORSWATCHWINDOWCLASS, u"", 76, 216, 30, 10));
    c.push_back(MakeDialogControl(C::IDC_OFFSCREEN_MAP, CUSTBUTTONWINDOWCLASS, u"None", 118, 216, 92, 10));
    RegisterDialogTemplate(utilitiesModule(), t);
}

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
        d = mapButton(C::BACKPLATE_TEXMAP, u"backplateTexmap", 0, C::IDC_BACKPLATE_MAP, u"enviroBackplateTexmap");
        desc.AddParam(withTooltip(d, backplateTip));
        desc.AddParam(swatch(C::COLOR_REFLECT, u"colorReflect", 1.f, 1.f, 1.f, C::IDC_REFLECT_COLOR, u"reflectionColor"));
        d = spinner(C::SHADOW_AMOUNT, u"shadowAmount", TYPE_FLOAT, 1.f, 0.1f, 10.f, C::IDC_SHADOW_AMOUNT_EDIT,
                    C::IDC_SHADOW_AMOUNT_SPIN, u"shadowAmount");
        desc.AddParam(withTooltip(d, u"How much light is bounced off the shadow catcher onto other objects (a relative "
                                     u"value). Increasing the value will force less light bouncing, therefore making "
                                     u"shadows darker."));
        desc.AddParam(spinner(C::REFLECT_LEVEL, u"reflectLevel", TYPE_FLOAT, 0.f, 0.f, 1.f, C::IDC_REFLECT_LEVEL_EDIT,
                              C::IDC_REFLECT_LEVEL_SPIN, u"reflectionLevel"));
        d = spinner(C::REFLECT_IOR, u"reflectIor", TYPE_FLOAT, 1.52f, 1.f, 999.f, C::IDC_REFLECT_IOR_EDIT,
                    C::IDC_REFLECT_IOR_SPIN, u"reflectionFresnelIor");
        desc.AddParam(withTooltip(d, u"Index of refraction (IOR) for Fresnel reflections.\n\nThis controls the amount of "
                                     u"material reflection in a physically plausible way. Higher values create stronger "
                                     u"reflection. Set to 999 to disable the fresnel effect (i.e. to create a "
                                     u"mirror-like material)."));
        desc.AddParam(spinner(C::REFLECT_GLOSSINESS, u"reflectGlossiness", TYPE_FLOAT, 0.5f, 0.f, 1.f,
                              C::IDC_REFLECT_GLOSS_EDIT, C::IDC_REFLECT_GLOSS_SPIN, u"reflectionGlossiness"));
        d = comboBox(C::ALPHA_MODE, u"alphaMode", 1, 1, 3, C::IDC_ALPHA_MODE,
                     {{u"Always solid", 1}, {u"For compositing", 2}, {u"Always transparent", 3}}, u"alphaMode");
        desc.AddParam(withTooltip(d, u"How the shadow catcher is displayed in the alpha channel. Note that using the "
                                     u"option \"For compositing\" also makes the shadow catcher black for direct rays, "
                                     u"which is required for correct workflow."));
        d = mapButton(C::OFFSCREEN_MAP, u"ofscreenMap", 1, C::IDC_OFFSCREEN_MAP, u"offscreenTexmap");
        desc.AddParam(withTooltip(d, u"Use this map for off-view rays when using simple backplate."));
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
        desc.AddParam(mapButton(C::REFLECT_COLOR_TEXMAP, u"reflectColorTexmap", 5, C::IDC_REFLECT_COLOR_MAP,
                                u"reflectionColorTexmap"));
        desc.AddParam(mapButton(C::BUMP, u"bump", 4, C::IDC_BUMP_MAP, u"bumpTexmap"));
        desc.AddParam(spinner(C::BUMP_AMOUNT, u"bumpAmount", TYPE_FLOAT, 1.f, 0.f, 999.f, C::IDC_BUMP_EDIT,
                              C::IDC_BUMP_SPIN, u"bumpAmount"));
        d = checkbox(C::PROJECT_REFLECTION_MAPS, u"projectReflectionMaps", true, C::IDC_PROJECT_REFLECTION_MAPS,
                     u"useMatteProjectionMode");
        desc.AddParam(withTooltip(d, u"When enabled, all maps use the camera projection specified by \"Projection "
                                     u"mode\" above. When disabled, only the self-illumination slot uses it and others "
                                     u"are not projected."));
    }
};

ShadowCatcherMtlBlock g_block;

} // namespace

ClassDescCommon* getShadowCatcherMtlCd() { return &g_shadowCatcherMtlCd; }

Array<TexmapSlot> ShadowCatcherMtlTraits::texmapSlots() {
    return {{u"Backplate", 302},     {u"Off-screen map", 350}, {u"Fresnel IOR", 351},
            {u"Reflect gloss.", 352}, {u"Bump", 353},           {u"Reflect color", 354}};
}

IOResult ShadowCatcherMtl::Load(ILoad* iload) {
    MtlParams::registerVersionUpgrade(iload, this, BLOCK_VERSION, [](IParamBlock2* block) {
        block->SetValue(BUMP_AMOUNT, 0, block->GetFloat(BUMP_AMOUNT, 0) * 4.f, 0);
    });
    return TexmapTemplate<ShadowCatcherMtlTraits>::Load(iload);
}

void ShadowCatcherMtl::Update(TimeValue t, Interval& valid) { updateMapsAndBlock(t, valid); }

ParamDlg* ShadowCatcherMtl::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<ShadowCatcherMtlTraits>::CreateParamDlg(editor, params);
}

Color ShadowCatcherMtl::GetDiffuse(int, BOOL) {
    const float v = pblock ? pblock->GetFloat(SHADOW_AMOUNT, 0) * 0.33333334f : 0.f;
    return Color(v, v, v);
}

Color ShadowCatcherMtl::GetSpecular(int, BOOL) {
    if (!pblock) {
        return Color();
    }
    const Color c = pblock->GetColor(COLOR_REFLECT, 0);
    const float level = pblock->GetFloat(REFLECT_LEVEL, 0);
    return Color(c.r * level, c.g * level, c.b * level);
}

float ShadowCatcherMtl::GetShininess(int, BOOL) {
    return pblock ? std::max(pblock->GetFloat(REFLECT_GLOSSINESS, 0), 0.01f) : 0.f;
}

float ShadowCatcherMtl::GetShinStr(int, BOOL) {
    if (!pblock) {
        return 0.f;
    }
    return std::min(pblock->GetFloat(REFLECT_IOR, 0) * 0.0625f, 1.f) * 10.f *
           std::max(pblock->GetFloat(REFLECT_GLOSSINESS, 0), 0.05f);
}

Color ShadowCatcherMtl::GetSelfIllumColor(int, BOOL) {
    return pblock ? pblock->GetColor(BACKPLATE_COLOR, 0) : Color();
}

float ShadowCatcherMtl::GetSelfIllum(int mtlNum, BOOL backFace) {
    const Color c = GetSelfIllumColor(mtlNum, backFace);
    return (c.r + c.g + c.b) / 3.f;
}

void ShadowCatcherMtl::SetAmbient(Color, TimeValue) { VELMIX_STOP(); }
void ShadowCatcherMtl::SetSpecular(Color, TimeValue) { VELMIX_STOP(); }
void ShadowCatcherMtl::SetShininess(float, TimeValue) { VELMIX_STOP(); }

} // namespace Velmix

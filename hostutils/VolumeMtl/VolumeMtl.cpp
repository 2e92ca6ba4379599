#include "hostutils/VolumeMtl/VolumeMtl.h"

#include "base/common/Exception.h"
#include "host/app/Interface.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/contract/PluginContract.h"

#include <limits>

namespace Velmix {

namespace {

using namespace Host;
using C = VolumeMtl;

constexpr int CLASS_INDEX = 8;

TableClassDesc<VolumeMtl> g_volumeMtlCd(u"Velmix", CLASS_INDEX);

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.height = 124;
    t.title = u"Velmix Volumetric Material";
    auto& c = t.controls;
    c.push_back(MakeDialogControl(0, WC_BUTTON, u"Absorption", 4, 2, 212, 38, BS_GROUPBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Color:", 10, 14, 40, 10));
    c.push_back(MakeDialogControl(C::IDC_ABSORPTION_COLOR, COLORSWATCHWINDOWCLASS, u"", 54, 13, 30, 10));
    c.push_back(MakeDialogControl(C::IDC_ABSORPTION_MAP, CUSTBUTTONWINDOWCLASS, u"None", 90, 13, 100, 10));
    c.push_back(MakeDialogControl(C::IDC_ABSORPTION_MAP_ON, WC_BUTTON, u"", 196, 13, 12, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Distance:", 10, 27, 40, 10));
    c.push_back(MakeDialogControl(C::IDC_ABSORPTION_DIST_EDIT, CUSTEDITWINDOWCLASS, u"", 54, 26, 40, 10));
    c.push_back(MakeDialogControl(C::IDC_ABSORPTION_DIST_SPIN, SPINNERWINDOWCLASS, u"", 95, 26, 8, 10));
    c.push_back(MakeDialogControl(0, WC_BUTTON, u"Scattering", 4, 44, 212, 40, BS_GROUPBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Color:", 10, 56, 40, 10));
    c.push_back(MakeDialogControl(C::IDC_SCATTERING_COLOR, COLORSWATCHWINDOWCLASS, u"", 54, 55, 30, 10));
    c.push_back(MakeDialogControl(C::IDC_SCATTERING_MAP, CUSTBUTTONWINDOWCLASS, u"None", 90, 55, 100, 10));
    c.push_back(MakeDialogControl(C::IDC_SCATTERING_MAP_ON, WC_BUTTON, u"", 196, 55, 12, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Directionality:", 10, 69, 50, 10));
    c.push_back(MakeDialogControl(C::IDC_DIRECTIONALITY_EDIT, CUSTEDITWINDOWCLASS, u"", 62, 68, 32, 10));
    c.push_back(MakeDialogControl(C::IDC_DIRECTIONALITY_SPIN, SPINNERWINDOWCLASS, u"", 95, 68, 8, 10));
    c.push_back(MakeDialogControl(C::IDC_SINGLE_BOUNCE, WC_BUTTON, u"Single bounce only", 110, 68, 100, 10,
                                  BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(0, WC_BUTTON, u"Emission", 4, 88, 212, 32, BS_GROUPBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Distance:", 10, 100, 40, 10));
    c.push_back(MakeDialogControl(C::IDC_EMISSION_DIST_EDIT, CUSTEDITWINDOWCLASS, u"", 54, 99, 40, 10));
    c.push_back(MakeDialogControl(C::IDC_EMISSION_DIST_SPIN, SPINNERWINDOWCLASS, u"", 95, 99, 8, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Color:", 120, 100, 30, 10));
    c.push_back(MakeDialogControl(C::IDC_EMISSION_COLOR, COLORSWATCHWINDOWCLASS, u"", 150, 99, 30, 10));
    RegisterDialogTemplate(utilitiesModule(), t);
}

struct VolumeMtlBlock {
    ParamBlockDesc2 desc{0, u"VolumeMtlPb", u"VOlumeMtl paramblock", &g_volumeMtlCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    VolumeMtlBlock() {
        using namespace MtlParams;
        const float infinity = std::numeric_limits<float>::max();
        const MCHAR* const emissionTip =
            u"Emission from the volume (glowing plasma effect). Controlled by setting the \"color\" that is emitted "
            u"from each \"distance\" of ray traveling in the medium. Lower distance values will make the effect "
            u"stronger. Distance 0 is a special value that will disable the effect completely.";
        const MCHAR* const absorptionTip =
            u"Absorption is controlled by setting the \"color\" that an originally white ray will have after "
            u"traveling the specified \"distance\" in the medium. Lower distance values will make the effect "
            u"stronger. Distance 0 is a special value that will disable the effect completely.";
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Volumetric Material", 0, 0, nullptr});
        ParamDef d = swatch(C::EMISSION_COLOR, u"emissionColor", 1.f, 1.f, 1.f, C::IDC_EMISSION_COLOR, u"emissionColor");
        desc.AddParam(withTooltip(d, emissionTip));
        d = swatch(C::ABSORPTION_COLOR, u"absorptionColor", 0.5f, 0.5f, 0.5f, C::IDC_ABSORPTION_COLOR,
                   u"absorptionColor");
        desc.AddParam(withTooltip(d, absorptionTip));
        d = spinner(C::ABSORPTION_DIST, u"absorptionDist", TYPE_WORLD, 0.f, 0.f, infinity, C::IDC_ABSORPTION_DIST_EDIT,
                    C::IDC_ABSORPTION_DIST_SPIN, u"absorptionDistance");
        desc.AddParam(withTooltip(d, absorptionTip));
        d = spinner(C::EMISSION_DIST, u"emissionDist", TYPE_WORLD, 0.f, 0.f, infinity, C::IDC_EMISSION_DIST_EDIT,
                    C::IDC_EMISSION_DIST_SPIN, u"emissionDistance");
        desc.AddParam(withTooltip(d, emissionTip));
        d = swatch(C::SCATTERING_COLOR, u"scatteringColor", 0.f, 0.f, 0.f, C::IDC_SCATTERING_COLOR, u"scatteringColor");
        desc.AddParam(withTooltip(d, u"Strength and color tint of the volumetric scattering inside the material. "
                                     u"Setting non-black value will enable volumetric scattering/SSS effect for this "
                                     u"material. Each time light scatters inside the material, it gets multiplied by "
                                     u"this value."));
        d = spinner(C::SCATTERING_DIRECTIONALITY, u"scatteringDirectionality", TYPE_FLOAT, 0.f, -0.99f, 0.99f,
                    C::IDC_DIRECTIONALITY_EDIT, C::IDC_DIRECTIONALITY_SPIN, u"scatteringDirectionality");
        desc.AddParam(withTooltip(d, u"Directionality of scattering.\n\n0 produces isotropic (\"diffuse\") scattering, "
                                     u"positive values produce forward scattering, and negative values produce "
                                     u"backward scattering. Default value of 0 is suitable for most media, with the "
                                     u"exception of clouds, where higher positive number produces the effect of silver "
                                     u"lining. Values close to 1 or -1 increase the amount of image noise."));
        desc.AddParam(checkbox(C::ABSORPTION_COLOR_TEXMAP_ON, u"absorptionColorTexmapOn", true, C::IDC_ABSORPTION_MAP_ON,
                               u"absorptionColorTexmapOn"));
        desc.AddParam(checkbox(C::SCATTERING_COLOR_TEXMAP_ON, u"scatteringColorTexmapOn", true, C::IDC_SCATTERING_MAP_ON,
                               u"scatteringColorTexmapOn"));
        desc.AddParam(mapButton(C::ABSORPTION_COLOR_TEXMAP, u"absorptionColorTexmap", 0, C::IDC_ABSORPTION_MAP,
                                u"absorptionColorTexmap"));
        desc.AddParam(mapButton(C::SCATTERING_COLOR_TEXMAP, u"scatteringColorTexmap", 1, C::IDC_SCATTERING_MAP,
                                u"scatteringColorTexmap"));
        d = checkbox(C::SINGLE_BOUNCE, u"singleBounce", false, C::IDC_SINGLE_BOUNCE, u"singleBounceOnly");
        desc.AddParam(withTooltip(d, u"When enabled, only single bounce (direct lighting) will be scattered in the "
                                     u"medium. This results in a biased (darker), but faster rendering. Useful e.g. for "
                                     u"rendering god rays."));
    }
};

VolumeMtlBlock g_block;

TimeValue hostTime() {
    Interface* host = GetCOREInterface();
    return host ? host->GetTime() : 0;
}

} // namespace

ClassDescCommon* getVolumeMtlCd() { return &g_volumeMtlCd; }

Array<TexmapSlot> VolumeMtlTraits::texmapSlots() { return {{u"Absorption", 206, 208}, {u"Scattering", 205, 207}}; }

IOResult VolumeMtl::Load(ILoad* iload) {
    MtlParams::registerVersionUpgrade(iload, this, BLOCK_VERSION, [](IParamBlock2* block) {
        block->SetValue(ABSORPTION_DIST, 0, block->GetFloat(ABSORPTION_DIST, 0) * 1.442695f, 0);
    });
    return TexmapTemplate<VolumeMtlTraits>::Load(iload);
}

void VolumeMtl::Update(TimeValue t, Interval& valid) { updateMapsAndBlock(t, valid); }

ParamDlg* VolumeMtl::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<VolumeMtlTraits>::CreateParamDlg(editor, params);
}

Color VolumeMtl::GetDiffuse(int, BOOL) {
    if (pblock && pblock->GetFloat(ABSORPTION_DIST, 0) > 0.f) {
        return pblock->GetColor(ABSORPTION_COLOR, hostTime());
    }
    return Color(1.f, 1.f, 1.f);
}

Color VolumeMtl::GetSelfIllumColor(int, BOOL) {
    if (pblock && pblock->GetFloat(EMISSION_DIST, 0) > 0.f) {
        return pblock->GetColor(EMISSION_COLOR, hostTime());
    }
    return Color();
}

void VolumeMtl::SetAmbient(Color, TimeValue) { VELMIX_STOP(); }
void VolumeMtl::SetSpecular(Color, TimeValue) { VELMIX_STOP(); }
void VolumeMtl::SetShininess(float, TimeValue) { VELMIX_STOP(); }

} // namespace Velmix

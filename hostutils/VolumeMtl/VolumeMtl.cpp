/*
 * Describes a volumetric material to the host as a parameter block with a dialog, and answers the
 * host's shading queries with plain colours read from that block. The class descriptor and the
 * block description are built during static initialisation, while the dialog template is
 * registered later, when an editor asks for the rollout. Numeric ids tie the parts together, so an
 * id must agree between the template, the block description and the map slots. Loading goes
 * through a version upgrade that rescales one stored distance. A distance of 0 is the off state
 * for absorption and emission, and the colour getters follow it.
 */
#include "hostutils/VolumeMtl/VolumeMtl.h"

#include "base/common/Exception.h"
#include "host/app/Interface.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/PluginContract.h"

#include <limits>

namespace Velmix {

namespace {

using namespace Host;
using C = VolumeMtl;

constexpr int CLASS_INDEX = 8;

// Must stay above g_block: objects of one source file are constructed in order of definition, and
// the block description is handed this object's address.
TableClassDesc<VolumeMtl> g_volumeMtlCd(u"Velmix", CLASS_INDEX);

// Lays out the dialog under the id that the rollout in VolumeMtlBlock names. The control ids used
// here are the ones the parameters bind to, so a control left out here would leave its parameter
// without a place in the dialog.
void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Volumetric Material";
    using namespace DialogRows;
    // Absorption and scattering share this row of swatch, map button and map switch. Emission has
    // no map parameters, so its row is written out separately.
    const auto colour = [](int swatchId, int map, int on) {
        return line({label(u"Color:", 50), swatch(swatchId, 41), mapButton(map), check(on, u"", 12)});
    };
    LayOut(t,
           {group(u"Absorption",
                  {colour(C::IDC_ABSORPTION_COLOR, C::IDC_ABSORPTION_MAP, C::IDC_ABSORPTION_MAP_ON),
                   line({label(u"Distance:", 50), spinner(C::IDC_ABSORPTION_DIST_EDIT, C::IDC_ABSORPTION_DIST_SPIN)})}),
            group(u"Scattering",
                  {colour(C::IDC_SCATTERING_COLOR, C::IDC_SCATTERING_MAP, C::IDC_SCATTERING_MAP_ON),
                   line({label(u"Directionality:", 50), spinner(C::IDC_DIRECTIONALITY_EDIT, C::IDC_DIRECTIONALITY_SPIN),
                         check(C::IDC_SINGLE_BOUNCE, u"Single bounce only", 100)})}),
            group(u"Emission",
                  {line({label(u"Distance:", 50), spinner(C::IDC_EMISSION_DIST_EDIT, C::IDC_EMISSION_DIST_SPIN),
                         space(4), label(u"Color:", 30), swatch(C::IDC_EMISSION_COLOR)})})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

// Builds the parameter description in its constructor, so that defining g_block is enough to
// complete it. The member desc is initialised before the constructor body runs, which is what lets
// the body add to it.
struct VolumeMtlBlock {
    ParamBlockDesc2 desc{0, u"VolumeMtlPb", u"VOlumeMtl paramblock", &g_volumeMtlCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    VolumeMtlBlock() {
        using namespace MtlParams;
        // The largest finite float, not an IEEE infinity: the distance spinners have no practical
        // upper limit, yet their range stays finite.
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
        // One ParamDef variable is reused for several parameters, so it has to be assigned afresh
        // before each AddParam that takes it. The colour and the distance of an effect share a
        // tooltip because neither has a meaning without the other.
        ParamDef d = swatch(C::EMISSION_COLOR, u"emissionColor", 1.f, 1.f, 1.f, C::IDC_EMISSION_COLOR, u"emissionColor");
        desc.AddParam(withTooltip(d, emissionTip));
        d = swatch(C::ABSORPTION_COLOR, u"absorptionColor", 0.5f, 0.5f, 0.5f, C::IDC_ABSORPTION_COLOR,
                   u"absorptionColor");
        desc.AddParam(withTooltip(d, absorptionTip));
        // The arguments after the type are default, low and high. With a default of 0 a new
        // material has no absorption until the user enters a distance; the same holds for emission
        // below.
        d = spinner(C::ABSORPTION_DIST, u"absorptionDist", TYPE_WORLD, 0.f, 0.f, infinity, C::IDC_ABSORPTION_DIST_EDIT,
                    C::IDC_ABSORPTION_DIST_SPIN, u"absorptionDistance");
        desc.AddParam(withTooltip(d, absorptionTip));
        d = spinner(C::EMISSION_DIST, u"emissionDist", TYPE_WORLD, 0.f, 0.f, infinity, C::IDC_EMISSION_DIST_EDIT,
                    C::IDC_EMISSION_DIST_SPIN, u"emissionDistance");
        desc.AddParam(withTooltip(d, emissionTip));
        // Black is the default and means no scattering, so this effect is switched by its colour,
        // where the other two are switched by their distance.
        d = swatch(C::SCATTERING_COLOR, u"scatteringColor", 0.f, 0.f, 0.f, C::IDC_SCATTERING_COLOR, u"scatteringColor");
        desc.AddParam(withTooltip(d, u"Strength and color tint of the volumetric scattering inside the material. "
                                     u"Setting non-black value will enable volumetric scattering/SSS effect for this "
                                     u"material. Each time light scatters inside the material, it gets multiplied by "
                                     u"this value."));
        // The range stops at 0.99 on both sides, so that fully forward or fully backward
        // scattering, at 1 and -1, cannot be entered.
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
        // The 0 here and the 1 for scattering follow the order of the entries in texmapSlots;
        // reorder both together.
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

// The getters below receive no time from the host, so they use its current time, or 0 when there
// is no interface to ask.
TimeValue hostTime() {
    Interface* host = GetCOREInterface();
    return host ? host->GetTime() : 0;
}

} // namespace

ClassDescCommon* getVolumeMtlCd() { return &g_volumeMtlCd; }

// The numbers are the ParamIDs of the map and of its switch: 206 and 208 for absorption, 205 and
// 207 for scattering. They are literals, so a change to the Param enum must be repeated here.
Array<TexmapSlot> VolumeMtlTraits::texmapSlots() { return {{u"Absorption", 206, 208}, {u"Scattering", 205, 207}}; }

// The upgrade is registered ahead of the base class's Load so that it is in place while the block
// is being loaded.
IOResult VolumeMtl::Load(ILoad* iload) {
    MtlParams::registerVersionUpgrade(iload, this, BLOCK_VERSION, [](IParamBlock2* block) {
        // The factor is 1 / ln 2, so a stored distance of 10 becomes 14.42695. A distance of 0
        // stays 0, which keeps absorption off in materials that had it off.
        block->SetValue(ABSORPTION_DIST, 0, block->GetFloat(ABSORPTION_DIST, 0) * 1.442695f, 0);
    });
    return TexmapTemplate<VolumeMtlTraits>::Load(iload);
}

// Nothing is cached here; the colour getters read the block again on each call.
void VolumeMtl::Update(TimeValue t, Interval& valid) { updateMapsAndBlock(t, valid); }

ParamDlg* VolumeMtl::CreateParamDlg(HWND editor, IMtlParams* params) {
    // Comes first because the base class's dialog refers to the template by its id.
    registerTemplate();
    return TexmapTemplate<VolumeMtlTraits>::CreateParamDlg(editor, params);
}

// A missing block counts as absorption off. A material with default values has distance 0 and
// therefore gives white, not its default grey of 0.5.
Color VolumeMtl::GetDiffuse(int, BOOL) {
    if (pblock && pblock->GetFloat(ABSORPTION_DIST, 0) > 0.f) {
        return pblock->GetColor(ABSORPTION_COLOR, hostTime());
    }
    return Color(1.f, 1.f, 1.f);
}

// The distance test matters here because the default emission colour is white: without it a new
// material would look self-lit in the host.
Color VolumeMtl::GetSelfIllumColor(int, BOOL) {
    if (pblock && pblock->GetFloat(EMISSION_DIST, 0) > 0.f) {
        return pblock->GetColor(EMISSION_COLOR, hostTime());
    }
    return Color();
}

// These three stop when called, unlike SetDiffuse, which ignores its argument. None of them writes
// to the block.
void VolumeMtl::SetAmbient(Color, TimeValue) { VELMIX_STOP(); }
void VolumeMtl::SetSpecular(Color, TimeValue) { VELMIX_STOP(); }
void VolumeMtl::SetShininess(float, TimeValue) { VELMIX_STOP(); }

} // namespace Velmix

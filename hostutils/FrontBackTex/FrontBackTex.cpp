/*
 * Shades a surface with one of two colour-or-map pairs, chosen at each point by whether its front
 * or its back shows. Update copies the block's values for a time into the two-element member
 * arrays, index 0 for the front and 1 for the back. The evaluation methods read only those arrays,
 * so Update has to run before them. The parameter block and the dialog template are declared apart
 * and meet through shared control ids.
 */
#include "hostutils/FrontBackTex/FrontBackTex.h"

#include "core/api/IShadeContext.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/RenderShadePoint.h"

namespace Velmix {

namespace {

using namespace Host;
using C = FrontBackTex;

constexpr int CLASS_INDEX = 18;

// Stands above g_block, which is handed its address: namespace-scope objects of one source file
// are constructed in the order they are defined.
TableClassDesc<FrontBackTex> g_frontBackTexCd(TEXMAP_CAT_COMP, CLASS_INDEX);

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Front/Back Texmap";
    using namespace DialogRows;
    const struct {
        const char16_t* group;
        int colour, map, on;
    } sides[2] = {{u"Front face side", C::IDC_FRONT_COLOR, C::IDC_FRONT_MAP, C::IDC_FRONT_MAP_ON},
                  {u"Back face side", C::IDC_BACK_COLOR, C::IDC_BACK_MAP, C::IDC_BACK_MAP_ON}};
    std::vector<Row> rows;
    for (const auto& side : sides) {
        rows.push_back(group(
            side.group, {line({swatch(side.colour, 40, 11), mapButton(side.map, 0, 11), check(side.on, u"", 12)})}));
    }
    LayOut(t, rows);
    RegisterDialogTemplate(utilitiesModule(), t);
}

struct FrontBackTexBlock {
    ParamBlockDesc2 desc{0, u"VelmixFrontBackPb", u"FrontBackMapCD", &g_frontBackTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    FrontBackTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Front/Back Texmap", 0, 0, nullptr});
        desc.AddParam(swatch(C::FRONT_COLOR, u"frontColor", 0.7f, 0.3f, 0.3f, C::IDC_FRONT_COLOR, u"frontFaceSideColor"));
        desc.AddParam(swatch(C::BACK_COLOR, u"backColor", 0.3f, 0.7f, 0.3f, C::IDC_BACK_COLOR, u"backFaceSideColor"));
        desc.AddParam(checkbox(C::FRONT_TEXMAP_ON, u"frontTexmapOn", true, C::IDC_FRONT_MAP_ON,
                               u"frontFaceSideTexmapOn"));
        desc.AddParam(checkbox(C::BACK_TEXMAP_ON, u"backTexmapOn", true, C::IDC_BACK_MAP_ON, u"backFacdeSideTexmapOn"));
        desc.AddParam(mapButton(C::FRONT_TEXMAP, u"frontTexmap", 0, C::IDC_FRONT_MAP, u"frontFaceSideTexmap"));
        desc.AddParam(mapButton(C::BACK_TEXMAP, u"backTexmap", 1, C::IDC_BACK_MAP, u"backFaceSideTexmap"));
    }
};

FrontBackTexBlock g_block;

} // namespace

ClassDescCommon* getFrontBackTexCd() { return &g_frontBackTexCd; }

void FrontBackTex::Update(TimeValue t, Interval& valid) {
    const ParamID colours[2] = {FRONT_COLOR, BACK_COLOR};
    const ParamID switches[2] = {FRONT_TEXMAP_ON, BACK_TEXMAP_ON};
    const ParamID maps[2] = {FRONT_TEXMAP, BACK_TEXMAP};
    for (int side = 0; side < 2; ++side) {
        pblock->GetValue(colours[side], t, m_colors[side], valid);
        // Cleared first, so that a side whose switch is off falls back to its colour and does not
        // keep the map of an earlier Update.
        m_maps[side] = nullptr;
        int on = 0;
        pblock->GetValue(switches[side], t, on, valid);
        if (on) {
            pblock->GetValue(maps[side], t, m_maps[side], valid);
        }
        const Color& c = m_colors[side];
        // The plain average of the channels: 0.7, 0.3, 0.3 gives about 0.433.
        m_monos[side] = c.r * 0.33333334f + c.g * 0.33333334f + c.b * 0.33333334f;
    }
    // A map whose switch is off is null here, so it is neither updated nor able to narrow the
    // validity.
    for (Texmap* map : m_maps) {
        if (map) {
            map->Update(t, valid);
        }
    }
}

bool FrontBackTex::backSide(ShadeContext& sc) {
    if (isRenderSurfaceContext(sc)) {
        const IShadeContext* core = renderSurfacePointOf(sc);
        // A render context with no core point behind it counts as the front.
        return core && core->isBackFace();
    }
    if (sc.InMtlEditor()) {
        // Written as a negation, so that u of exactly 0.5, and a u that is not a number, count as
        // the back.
        return !(sc.UVW(0).x < 0.5f);
    }
    return false;
}

AColor FrontBackTex::EvalColor(ShadeContext& sc) {
    if (!sc.doMaps) {
        // With maps off the result is opaque black, even for a side that has just a colour.
        return AColor(0.f, 0.f, 0.f, 1.f);
    }
    const int side = backSide(sc) ? 1 : 0;
    if (m_maps[side]) {
        return m_maps[side]->EvalColor(sc);
    }
    const Color& c = m_colors[side];
    return AColor(c.r, c.g, c.b, 1.f);
}

float FrontBackTex::EvalMono(ShadeContext& sc) {
    if (!sc.doMaps) {
        return 0.f;
    }
    const int side = backSide(sc) ? 1 : 0;
    // A map answers with its own mono value; the cached average serves a side without one.
    return m_maps[side] ? m_maps[side]->EvalMono(sc) : m_monos[side];
}

Point3 FrontBackTex::EvalNormalPerturb(ShadeContext& sc) {
    if (!sc.doMaps) {
        return Point3();
    }
    const int side = backSide(sc) ? 1 : 0;
    return m_maps[side] ? m_maps[side]->EvalNormalPerturb(sc) : Point3();
}

ParamDlg* FrontBackTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    // The template has to be registered before the base class builds the dialog from it.
    registerTemplate();
    return TexmapTemplate<FrontBackTexTraits>::CreateParamDlg(editor, params);
}

// Maps are taken from this object's own block and not from the other's cache, so the block must
// already hold them when this is called. The switches are not consulted; the next Update applies
// them.
void FrontBackTex::copyCache(const FrontBackTex& from) {
    for (int side = 0; side < 2; ++side) {
        m_colors[side] = from.m_colors[side];
        m_monos[side] = from.m_monos[side];
    }
    m_maps[0] = pblock->GetTexmap(FRONT_TEXMAP, 0);
    m_maps[1] = pblock->GetTexmap(BACK_TEXMAP, 0);
}

} // namespace Velmix

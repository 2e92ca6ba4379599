/*
 * Picks one of four colours or maps by the kind of ray that reaches the shading point. Update
 * copies the parameters into arrays indexed by kind; the evaluation methods ask rayKind for the
 * index and read those arrays. Update must therefore run before evaluation and before exportMap,
 * which uses the same cache. The viewport methods read the parameter block instead and need no
 * Update.
 */
#include "hostutils/RaySwitchTex/RaySwitchTex.h"

#include "base/xml/XmlWriterNode.h"
#include "core/api/IShadeContext.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/RenderShadePoint.h"

#include <cmath>

namespace Velmix {

namespace {

using namespace Host;
using C = RaySwitchTex;

constexpr int CLASS_INDEX = 20;

TableClassDesc<RaySwitchTex> g_raySwitchTexCd(TEXMAP_CAT_COMP, CLASS_INDEX);

// A row feeds both the dialog and the block: registerTemplate places its two controls, and
// RaySwitchTexBlock binds two parameters to the same ids. The parameter ids come from kind, not
// from the row's position, so rows can be reordered without moving a parameter.
struct KindRow {
    const char16_t* label;
    int kind;
    int colourControl;
    int mapControl;
    const char16_t* colourName;
    const char16_t* colourShown;
    const char16_t* mapName;
    const char16_t* mapShown;
};

/// In the rollout's order.
constexpr KindRow ROWS[] = {
    {u"Global illumination:", C::GI, C::IDC_GI_COLOR, C::IDC_GI_MAP, u"giColor", u"globalIlluminationColor",
     u"giTexmap", u"globalIlluminationTexmap"},
    {u"Reflect:", C::REFLECT, C::IDC_REFLECT_COLOR, C::IDC_REFLECT_MAP, u"reflectColor", u"reflectColor",
     u"reflectTexmap", u"reflectTexmap"},
    {u"Refract:", C::REFRACT, C::IDC_REFRACT_COLOR, C::IDC_REFRACT_MAP, u"refractColor", u"refractColor",
     u"refractTexmap", u"refractTexmap"},
    {u"Direct visibility:", C::DIRECT, C::IDC_DIRECT_COLOR, C::IDC_DIRECT_MAP, u"directColor",
     u"directVisibilityColor", u"directTexmap", u"directVisibilityTexmap"},
};

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Ray Switcher Texmap";
    using namespace DialogRows;
    std::vector<Row> rows = {line({label(u"Different colors/textures will be used for different ray types:")})};
    for (const KindRow& row : ROWS) {
        rows.push_back(
            line({label(row.label, 70), swatch(row.colourControl, 30, 11), mapButton(row.mapControl, 0, 11)}));
    }
    LayOut(t, rows);
    RegisterDialogTemplate(utilitiesModule(), t);
}

// The constructor adds the parameters, so the block is complete as soon as the static g_block
// exists. It refers to g_raySwitchTexCd, which is defined earlier in this file and so is
// constructed first.
struct RaySwitchTexBlock {
    ParamBlockDesc2 desc{0, u"RaySwitchTexPb", u"RayswitchPb", &g_raySwitchTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    RaySwitchTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Ray Switcher Texmap", 0, 0, nullptr});
        for (const KindRow& row : ROWS) {
            desc.AddParam(swatch(ParamID(C::COLOR + row.kind), row.colourName, 0.f, 0.f, 0.f, row.colourControl,
                                 row.colourShown));
        }
        for (const KindRow& row : ROWS) {
            desc.AddParam(
                mapButton(ParamID(C::TEXMAP + row.kind), row.mapName, row.kind, row.mapControl, row.mapShown));
        }
    }
};

RaySwitchTexBlock g_block;

} // namespace

ClassDescCommon* getRaySwitchTexCd() { return &g_raySwitchTexCd; }

void RaySwitchTex::Update(TimeValue t, Interval& valid) {
    for (int i = 0; i < KIND_COUNT; ++i) {
        pblock->GetValue(ParamID(TEXMAP + i), t, m_maps[i], valid);
        pblock->GetValue(ParamID(COLOR + i), t, m_colors[i], valid);
        // The mono value is the plain average of the channels, not a luminance: (0.4, 0.4, 0)
        // gives about 0.267.
        m_monos[i] = m_colors[i].r * 0.33333334f + m_colors[i].g * 0.33333334f + m_colors[i].b * 0.33333334f;
    }
    // A map in several slots is updated once.
    for (int i = 0; i < KIND_COUNT; ++i) {
        bool seen = false;
        // Only lower slots are compared, so the first holder does the update. With one map in
        // slots 1 and 2, i = 1 updates it and i = 2 finds it at k = 1. Empty slots also match each
        // other, but the null test below skips them anyway.
        for (int k = 0; k < i; ++k) {
            seen = seen || m_maps[k] == m_maps[i];
        }
        if (m_maps[i] && !seen) {
            m_maps[i]->Update(t, valid);
        }
    }
    valid &= Validity(t);
}

// A render point is tested first, so the strips matter only in the material editor outside such a
// point. The result indexes the arrays without a further check, which is why each path must end in
// 0 to 3.
int RaySwitchTex::rayKind(ShadeContext& sc) {
    if (isRenderSurfaceContext(sc)) {
        const IShadeContext* core = renderSurfacePointOf(sc);
        const int type = core ? core->getRayType() : GI;
        // The core reports 0 to 3; anything else is taken as global illumination.
        return type >= GI && type < KIND_COUNT ? type : GI;
    }
    if (sc.InMtlEditor()) {
        const float u = sc.UVW(0).x;
        // An infinite u would become NaN in fmod, and converting NaN to int is undefined, so such
        // values leave here.
        if (!std::isfinite(u)) {
            return GI;
        }
        // Negative coordinates continue the strips to the left (-0.1 is the direct strip).
        const double strip = std::floor(double(u) * 4.0);
        // fmod keeps the sign of its first argument, so 4 is added and the remainder taken again.
        // For u = -0.1 the strip is -1, which becomes 3; for u = 0.6 it is 2 and stays 2; u = 1
        // gives 4 and wraps to 0.
        return int(std::fmod(std::fmod(strip, 4.0) + 4.0, 4.0));
    }
    return GI;
}

AColor RaySwitchTex::EvalColor(ShadeContext& sc) {
    const int i = rayKind(sc);
    // A map replaces the colour entirely, its alpha included; nothing is multiplied or blended.
    if (m_maps[i]) {
        return m_maps[i]->EvalColor(sc);
    }
    return AColor(m_colors[i].r, m_colors[i].g, m_colors[i].b, 1.f);
}

float RaySwitchTex::EvalMono(ShadeContext& sc) {
    const int i = rayKind(sc);
    // The map is asked for its own mono value, which need not be the average of its colour.
    return m_maps[i] ? m_maps[i]->EvalMono(sc) : m_monos[i];
}

Point3 RaySwitchTex::EvalNormalPerturb(ShadeContext& sc) {
    const int i = rayKind(sc);
    // A plain colour has no slope, so its perturbation is zero.
    return m_maps[i] ? m_maps[i]->EvalNormalPerturb(sc) : Point3();
}

Texmap* RaySwitchTex::viewportMap() {
    // The maps come from the block and not from m_maps, so the viewport finds them even before the
    // first Update.
    for (const int kind : {GI, DIRECT, REFLECT, REFRACT}) {
        if (Texmap* map = pblock->GetTexmap(ParamID(TEXMAP + kind), 0)) {
            return map;
        }
    }
    return nullptr;
}

BOOL RaySwitchTex::SupportTexDisplay() {
    Texmap* map = viewportMap();
    return map ? map->SupportTexDisplay() : 0;
}

std::uintptr_t RaySwitchTex::GetActiveTexHandle(TimeValue t, TexHandleMaker& maker) {
    Texmap* map = viewportMap();
    return map ? map->GetActiveTexHandle(t, maker) : 0;
}

ViewportImage* RaySwitchTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker& maker, Interval& valid, BOOL mono,
                                             int forceWidth, int forceHeight) {
    // The caller's interval is overwritten: without a map the null answer holds at all times, and
    // with one the map starts from FOREVER.
    valid = FOREVER;
    Texmap* map = viewportMap();
    return map ? map->GetVPDisplayDIB(t, maker, valid, mono, forceWidth, forceHeight) : nullptr;
}

ParamDlg* RaySwitchTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    // The rollout refers to this template by id, so it is registered before the base class creates
    // the dialog.
    registerTemplate();
    return TexmapTemplate<RaySwitchTexTraits>::CreateParamDlg(editor, params);
}

bool RaySwitchTex::exportMap(IResourceManager&, const Contract::ChildMapExporter& exportChild,
                             XmlWriterNode& element) {
    element.addAttribute("class", "RaySwitcher");
    element.addAttribute("originalMapClass", "RaySwitchTex");
    const struct {
        const char* name;
        int kind;
    } slots[] = {{"direct", DIRECT}, {"reflect", REFLECT}, {"refract", REFRACT}, {"base", GI}};
    // Each slot hands over both its map and its colour, so exportChild has the colour for a slot
    // whose map is null. Global illumination goes out under the name "base".
    for (const auto& slot : slots) {
        XmlWriterNode& map = element.addChild(slot.name).addChild("map");
        const Color& c = m_colors[slot.kind];
        exportChild(m_maps[slot.kind], Rgb(c.r, c.g, c.b), map);
    }
    return true;
}

void RaySwitchTex::copyCache(const RaySwitchTex& from) {
    for (int i = 0; i < KIND_COUNT; ++i) {
        m_colors[i] = from.m_colors[i];
        m_monos[i] = from.m_monos[i];
        // The map pointers are not copied: they come from this object's own block, since a copy
        // can refer to other maps than its source. The block must be filled before this call.
        m_maps[i] = pblock->GetTexmap(ParamID(TEXMAP + i), 0);
    }
}

} // namespace Velmix

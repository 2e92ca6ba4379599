/*
 * Implements a texture map that combines a top and a base layer and blends the outcome back over
 * the base. Update reads the parameter block at a given time and caches plain values and map
 * pointers; the evaluations and the export work from that cache, so they see a change of the block
 * after the next Update. Colours go through layer, combine and the amount blend in EvalColor,
 * while bumps take a parallel path in EvalNormalPerturb. exportMap writes the same computation as
 * nested elements for four of the operations and declines the others.
 */
#include "hostutils/MixTex/MixTex.h"

#include "base/common/Exception.h"
#include "base/xml/XmlWriterNode.h"
#include "host/materials/ShadeContext.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/UvwContext.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using namespace Host;
using C = MixTex;

constexpr int CLASS_INDEX = 13;
constexpr int BLOCK_VERSION = 1983712;

TableClassDesc<MixTex> g_mixTexCd(TEXMAP_CAT_COMP, CLASS_INDEX);

/// Single-precision minimum and maximum that keep the second operand when the first is not a
/// number (min(NaN, 1) is 1).
float fmin2(float a, float b) { return a < b ? a : b; }
float fmax2(float a, float b) { return a > b ? a : b; }

/// A non-finite channel (a gamma of a negative base, say) becomes 0: nothing invalid leaves the map.
float finite(float v) { return std::isfinite(v) ? v : 0.f; }

// Lays out the rollout's dialog and registers it under TEMPLATE, the ID that the block's rollout
// names. The control IDs used here must match those given to the parameters in MixTexBlock, or a
// parameter has no control to show it.
void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 216;
    t.title = u"Velmix Mixture Texmap";
    using namespace DialogRows;
    std::vector<Row> rows = {
        group(u"Mix parameters", {line({label(u"Mix Operation:", 56), list(C::IDC_OPERATION, 100, 80)}),
                                  line({label(u"Mix amount:", 56), spinner(C::IDC_AMOUNT_EDIT, C::IDC_AMOUNT_SPIN),
                                        mapButton(C::IDC_TEXMAP_MIX), check(C::IDC_TEXMAP_MIX_ON, u"", 10)})})};
    for (const bool top : {true, false}) {
        rows.push_back(group(
            top ? u"Top layer" : u"Base layer",
            {line({label(u"Input:", 56), swatch(top ? C::IDC_COLOR_TOP : C::IDC_COLOR_BOTTOM, 41),
                   mapButton(top ? C::IDC_TEXMAP_TOP : C::IDC_TEXMAP_BOTTOM),
                   check(top ? C::IDC_TEXMAP_TOP_ON : C::IDC_TEXMAP_BOTTOM_ON, u"", 10)}),
             line({label(u"Multiplier:", 56),
                   spinner(top ? C::IDC_MULTIPLIER_TOP_EDIT : C::IDC_MULTIPLIER_BOTTOM_EDIT,
                           top ? C::IDC_MULTIPLIER_TOP_SPIN : C::IDC_MULTIPLIER_BOTTOM_SPIN)}),
             line({label(u"Contrast:", 56), spinner(top ? C::IDC_OFFSET_TOP_EDIT : C::IDC_OFFSET_BOTTOM_EDIT,
                                                    top ? C::IDC_OFFSET_TOP_SPIN : C::IDC_OFFSET_BOTTOM_SPIN)})}));
    }
    LayOut(t, rows);
    RegisterDialogTemplate(utilitiesModule(), t);
}

struct MixTexBlock {
    ParamBlockDesc2 desc{0, u"VelmixMixPb", u"Paramblock mixture Texmap", &g_mixTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, BLOCK_VERSION, 0};
    MixTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Mixture Texmap", 0, 0, nullptr});
        // Update hands the chosen item's value to combine as the operation, so these numbers must
        // agree with the operation constants; a value without a case there makes combine throw.
        desc.AddParam(comboBox(C::OPERATION, u"mixOperation", 0, 0, 13, C::IDC_OPERATION,
                               {{u"Add", 0},
                                {u"Subtract", 1},
                                {u"Multiply", 2},
                                {u"Divide", 3},
                                {u"Minimum", 4},
                                {u"Maximum", 5},
                                {u"Mix", 6},
                                {u"Gamma", 7},
                                {u"Difference", 8},
                                {u"Screen", 9},
                                {u"Overlay", 10},
                                {u"Color dodge", 11},
                                {u"Color burn", 12},
                                {u"Linear burn", 13}},
                               u"mixOperation"));
        // The limits 0 and 1 hold for this constant; a map in the mix slot is not clamped when it
        // is evaluated.
        desc.AddParam(spinner(C::AMOUNT, u"mixAmount", TYPE_FLOAT, 1.f, 0.f, 1.f, C::IDC_AMOUNT_EDIT,
                              C::IDC_AMOUNT_SPIN, u"mixAmount"));
        desc.AddParam(spinner(C::MULTIPLIER_TOP, u"multiplierTop", TYPE_FLOAT, 1.f, -100000.f, 100000.f,
                              C::IDC_MULTIPLIER_TOP_EDIT, C::IDC_MULTIPLIER_TOP_SPIN, u"topLayerMultiplier"));
        desc.AddParam(spinner(C::MULTIPLIER_BOTTOM, u"scaleBottom", TYPE_FLOAT, 1.f, -100000.f, 100000.f,
                              C::IDC_MULTIPLIER_BOTTOM_EDIT, C::IDC_MULTIPLIER_BOTTOM_SPIN, u"baseLayerMultiplier"));
        desc.AddParam(spinner(C::OFFSET_TOP, u"offsetTop", TYPE_FLOAT, 0.f, -10.f, 10.f, C::IDC_OFFSET_TOP_EDIT,
                              C::IDC_OFFSET_TOP_SPIN, u"topLayerContrast"));
        desc.AddParam(spinner(C::OFFSET_BOTTOM, u"offfsetBottom", TYPE_FLOAT, 0.f, -100000.f, 100000.f,
                              C::IDC_OFFSET_BOTTOM_EDIT, C::IDC_OFFSET_BOTTOM_SPIN, u"baseLayerContrast"));
        desc.AddParam(mapButton(C::TEXMAP_TOP, u"texmapTop", 0, C::IDC_TEXMAP_TOP, u"topLayerTexmap"));
        desc.AddParam(mapButton(C::TEXMAP_BOTTOM, u"texmapBottom", 1, C::IDC_TEXMAP_BOTTOM, u"baseLayerTexmap"));
        desc.AddParam(mapButton(C::TEXMAP_MIX, u"texmapMix", 2, C::IDC_TEXMAP_MIX, u"mixAmountTexmap"));
        desc.AddParam(swatch(C::COLOR_BOTTOM, u"colorBottom", 0.f, 0.f, 0.f, C::IDC_COLOR_BOTTOM, u"baseLayerColor"));
        desc.AddParam(swatch(C::COLOR_TOP, u"colorTop", 1.f, 1.f, 1.f, C::IDC_COLOR_TOP, u"topLayercolor"));
        desc.AddParam(checkbox(C::TEXMAP_MIX_ON, u"texmapMixOn", true, C::IDC_TEXMAP_MIX_ON, u"texmapMixOn"));
        desc.AddParam(checkbox(C::TEXMAP_TOP_ON, u"texmapTopOn", true, C::IDC_TEXMAP_TOP_ON, u"texmapTopOn"));
        desc.AddParam(checkbox(C::TEXMAP_BOTTOM_ON, u"texmapBottomOn", true, C::IDC_TEXMAP_BOTTOM_ON,
                               u"texmapBottomOn"));
    }
};

MixTexBlock g_block;

String triple(float v) { return toString(v) + " " + toString(v) + " " + toString(v); }

} // namespace

ClassDescCommon* getMixTexCd() { return &g_mixTexCd; }

Array<TexmapSlot> MixTexTraits::texmapSlots() {
    return {{u"Top", 206, 212}, {u"Bottom", 207, 213}, {u"Mix", 210, 211}};
}

ViewportImage* MixTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker&, Interval& valid, BOOL, int, int) {
    return uvwPreviewImage(*this, t, valid, u"VelmixMixTemp");
}

// Fills the cache for time t and narrows valid to the span in which it holds. Without a block both
// stay as they are.
void MixTex::Update(TimeValue t, Interval& valid) {
    if (!pblock) {
        return;
    }
    m_operation = pblock->GetInt(OPERATION, t);
    m_amount = pblock->GetFloat(AMOUNT, t);
    m_topMultiplier = pblock->GetFloat(MULTIPLIER_TOP, t);
    m_baseMultiplier = pblock->GetFloat(MULTIPLIER_BOTTOM, t);
    // + 0 turns the -0 of a zero contrast into 0.
    m_topOffset = -0.1f * pblock->GetFloat(OFFSET_TOP, t) + 0.f;
    // Contrast 1 gives an offset of -0.1, which layer adds to each colour channel: more contrast
    // means a darker layer.
    m_baseOffset = -0.1f * pblock->GetFloat(OFFSET_BOTTOM, t) + 0.f;
    const Color top = pblock->GetColor(COLOR_TOP, t);
    const Color base = pblock->GetColor(COLOR_BOTTOM, t);
    m_topColor = AColor(top.r, top.g, top.b, 1.f);
    m_baseColor = AColor(base.r, base.g, base.b, 1.f);
    // A map that is switched off is cached as null, the same as an empty slot, so one null test
    // later falls back to the colour or the constant amount.
    m_topMap = pblock->GetInt(TEXMAP_TOP_ON, t) != 0 ? pblock->GetTexmap(TEXMAP_TOP, t) : nullptr;
    m_baseMap = pblock->GetInt(TEXMAP_BOTTOM_ON, t) != 0 ? pblock->GetTexmap(TEXMAP_BOTTOM, t) : nullptr;
    m_amountMap = pblock->GetInt(TEXMAP_MIX_ON, t) != 0 ? pblock->GetTexmap(TEXMAP_MIX, t) : nullptr;
    // Updating the maps in use lets them narrow valid; a switched-off map is left out, since it
    // has no effect on the result.
    for (Texmap* map : {m_topMap, m_baseMap, m_amountMap}) {
        if (map) {
            map->Update(t, valid);
        }
    }
    valid &= pblock->GetValidity(t);
}

// The map pointers come from this object's own block, since those of the source follow the
// source's references. The offsets are copied already scaled by -0.1 and must not be scaled again.
void MixTex::copyCache(const MixTex& from) {
    m_operation = from.m_operation;
    m_amount = from.m_amount;
    m_topMultiplier = from.m_topMultiplier;
    m_baseMultiplier = from.m_baseMultiplier;
    m_topOffset = from.m_topOffset;
    m_baseOffset = from.m_baseOffset;
    m_topColor = from.m_topColor;
    m_baseColor = from.m_baseColor;
    if (pblock) {
        m_topMap = pblock->GetTexmap(TEXMAP_TOP, 0);
        m_baseMap = pblock->GetTexmap(TEXMAP_BOTTOM, 0);
        m_amountMap = pblock->GetTexmap(TEXMAP_MIX, 0);
    }
}

// Scales first and shifts afterwards: a white colour with multiplier 2 and offset -0.1 gives 1.9.
// Alpha is neither scaled nor shifted; without a map it is 1.
MixLayer MixTex::layer(Texmap* map, const AColor& color, float multiplier, float offset, ShadeContext& sc) const {
    const AColor c = map ? map->EvalColor(sc) : color;
    return MixLayer{offset + multiplier * c.r, offset + multiplier * c.g, offset + multiplier * c.b,
                    map ? c.a : 1.f};
}

// Colour channels are combined one by one, then alpha by a rule of its own. The base is the left
// operand, so subtract is base minus top. The colour loop throws on an unknown operation, so the
// alpha switch's default meets screen, overlay, dodge and burn, which keep the base's alpha.
MixLayer MixTex::combine(int operation, const MixLayer& base, const MixLayer& top) {
    const float B[3] = {base.r, base.g, base.b};
    const float T[3] = {top.r, top.g, top.b};
    const float aB = base.alpha;
    const float aT = top.alpha;
    float R[3];
    float aR = 0.f;
    for (int k = 0; k < 3; ++k) {
        const float b = B[k];
        const float t = T[k];
        switch (operation) {
        case ADD: R[k] = b + t; break;
        case SUBTRACT: R[k] = b - t; break;
        case MULTIPLY: R[k] = b * t; break;
        // The floor keeps a black or negative top from dividing by zero or turning the sign: 0.5
        // over 0 gives 0.5 / 0.002 = 250.
        case DIVIDE: R[k] = b / fmax2(t, 0.002f); break;
        case MINIMUM: R[k] = std::min(b, t); break;
        case MAXIMUM: R[k] = std::max(b, t); break;
        case MIX: R[k] = t; break;
        // Base 0.4 and top 0.2 give 0.4 to the power 5 = 0.01024. A negative base or a zero top
        // may give a value that is not finite; EvalColor turns that into 0.
        case GAMMA: R[k] = std::pow(b, 1.f / t); break;
        case DIFFERENCE: R[k] = std::fabs(b - t); break;
        case SCREEN: R[k] = 1.f - (1.f - b) * (1.f - t); break;
        // Base 0.4, top 0.2: 2 * 0.2 * 0.4 = 0.16. Base 0.6, top 0.7: 1 - 2 * 0.4 * 0.3 = 0.76.
        // Both branches give t at b = 0.5, so they join without a step.
        case OVERLAY: R[k] = b < 0.5f ? 2.f * t * b : 1.f - 2.f * (1.f - b) * (1.f - t); break;
        case COLOR_DODGE: R[k] = b / fmax2(1.f - t, 0.000001f); break;
        case COLOR_BURN: R[k] = 1.f - (1.f - b) / fmax2(t, 0.000001f); break;
        case LINEAR_BURN: R[k] = b + t - 1.f; break;
        default: throw Exception(u"Internal error in MixTex (line 175)");
        }
    }
    switch (operation) {
    case ADD: aR = fmin2(aT + aB, 1.f); break;
    case SUBTRACT: aR = fmin2(aB - aT, 1.f); break;
    case MULTIPLY: aR = fmin2(aT * aB, 1.f); break;
    // Two zero alphas give 0 / 0, which is not a number; fmin2 then returns its second operand, so
    // the alpha is 1. The operand order matters here.
    case DIVIDE: aR = fmin2(aB / aT, 1.f); break;
    case MINIMUM: aR = std::min(aT, aB); break;
    case MAXIMUM: aR = std::max(aT, aB); break;
    case MIX: aR = aT; break;
    case GAMMA: aR = std::pow(aB, 1.f / aT); break;
    case DIFFERENCE: aR = 1.f; break;
    case LINEAR_BURN: aR = aT + aB - 1.f; break;
    default: aR = aB; break;
    }
    return MixLayer{R[0], R[1], R[2], aR};
}

AColor MixTex::EvalColor(ShadeContext& sc) {
    const MixLayer base = layer(m_baseMap, m_baseColor, m_baseMultiplier, m_baseOffset, sc);
    const MixLayer top = layer(m_topMap, m_topColor, m_topMultiplier, m_topOffset, sc);
    // The weight is not clamped: 0 gives the base, 1 the full operation, and a map value of 2
    // extrapolates past it.
    const float m = m_amountMap ? m_amountMap->EvalMono(sc) : m_amount;
    const MixLayer r = combine(m_operation, base, top);
    // Mix with base 0.4 and top 0.2 at 0.25 gives 0.75 * 0.4 + 0.25 * 0.2 = 0.35. The finite test
    // comes after the blend, so it also catches input maps that return invalid values.
    return AColor(finite((1.f - m) * base.r + m * r.r), finite((1.f - m) * base.g + m * r.g),
                  finite((1.f - m) * base.b + m * r.b), finite((1.f - m) * base.alpha + m * r.alpha));
}

float MixTex::EvalMono(ShadeContext& sc) {
    const AColor c = EvalColor(sc);
    return (c.r + c.g + c.b) / 3.f;
}

// The offsets are left out, since adding a constant does not change a slope, while the multipliers
// scale it. A layer without a map is flat and gives a zero vector.
Point3 MixTex::EvalNormalPerturb(ShadeContext& sc) {
    const Point3 pB = m_baseMap ? m_baseMap->EvalNormalPerturb(sc) * m_baseMultiplier : Point3();
    const Point3 pT = m_topMap ? m_topMap->EvalNormalPerturb(sc) * m_topMultiplier : Point3();
    const float m = m_amountMap ? m_amountMap->EvalMono(sc) : m_amount;
    Point3 P;
    switch (m_operation) {
    case ADD: P = pB + pT; break;
    case SUBTRACT:
    case DIFFERENCE: P = pB - pT; break;
    case MULTIPLY: P = Point3(pB.x * pT.x, pB.y * pT.y, pB.z * pT.z); break;
    case MINIMUM: P = Point3(std::min(pB.x, pT.x), std::min(pB.y, pT.y), std::min(pB.z, pT.z)); break;
    case MAXIMUM: P = Point3(std::max(pB.x, pT.x), std::max(pB.y, pT.y), std::max(pB.z, pT.z)); break;
    case MIX: P = pT; break;
    // These return at once, so the base's own perturbation is dropped too, whatever the amount.
    case DIVIDE:
    case GAMMA:
    case SCREEN:
    case OVERLAY:
    case COLOR_DODGE:
    case COLOR_BURN:
    case LINEAR_BURN: return Point3();
    default: throw Exception(u"Internal error in MixTex (line 233)");
    }
    const Point3 r = pB * (1.f - m) + P * m;
    return Point3(finite(r.x), finite(r.y), finite(r.z));
}

// The template must be registered before the base class builds the rollout, which refers to it by
// ID.
ParamDlg* MixTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<MixTexTraits>::CreateParamDlg(editor, params);
}

void MixTex::exportLayer(const Contract::ChildMapExporter& exportChild, XmlWriterNode& map, Texmap* texmap,
                         const AColor& color, float multiplier, float offset) const {
    const Rgb fallback(color.r, color.g, color.b);
    // A neutral layer writes its child straight into map. Otherwise map becomes a ToneMap around
    // the child, so the caller must pass a fresh element.
    if (multiplier == 1.f && offset == 0.f) {
        exportChild(texmap, fallback, map);
        return;
    }
    map.addAttribute(u"class", u"ToneMap");
    map.addAttribute(u"originalMapClass", u"MixTex");
    map.addChild(u"multiplier", triple(multiplier));
    if (offset != 0.f) {
        map.addChild(u"offset", triple(offset));
    }
    exportChild(texmap, fallback, map.addChild(u"child").addChild(u"map"));
}

bool MixTex::exportMap(IResourceManager&, const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) {
    const char16_t* name = nullptr;
    switch (m_operation) {
    case ADD: name = u"add"; break;
    case SUBTRACT: name = u"sub"; break;
    case MULTIPLY: name = u"mul"; break;
    case MIX: name = u"mix"; break;
    // Nothing has been written yet at this point, so a caller that gets false still has an
    // untouched element.
    default: return false;
    }
    // The core's mix reads "sub" as a - b and "mix" as (1 - amountB) a + amountB b: the base layer
    // is "a" and the top layer "b", so that the export computes what the map does. An operation
    // other than mix that is not applied in full becomes a mix of the base and that operation.
    const Rgb amountFallback(m_amount, m_amount, m_amount);
    // An amount map counts as partial whatever it holds, since its value is not known before
    // shading. Subtract at 0.5 is partial; add at 1 without a map is not.
    const bool partial = m_operation != MIX && (m_amountMap || m_amount != 1.f);
    element.addAttribute(u"class", u"mix");
    element.addAttribute(u"originalMapClass", u"MixTex");
    // inner is the element that receives the operation's own a and b: the outer one, or the nested
    // mix when the operation is partial. In the partial case the base is therefore written twice,
    // as the outer a and the inner a.
    XmlWriterNode* inner = &element;
    if (m_operation == MIX || partial) {
        element.addChild(u"operation", u"mix");
        exportChild(m_amountMap, amountFallback, element.addChild(u"amountB").addChild(u"map"));
        if (partial) {
            exportLayer(exportChild, element.addChild(u"a").addChild(u"map"), m_baseMap, m_baseColor,
                        m_baseMultiplier, m_baseOffset);
            inner = &element.addChild(u"b").addChild(u"map");
            inner->addAttribute(u"class", u"mix");
            inner->addAttribute(u"originalMapClass", u"MixTex");
            inner->addChild(u"operation", name);
        }
    } else {
        element.addChild(u"operation", name);
    }
    exportLayer(exportChild, inner->addChild(u"a").addChild(u"map"), m_baseMap, m_baseColor, m_baseMultiplier,
                m_baseOffset);
    exportLayer(exportChild, inner->addChild(u"b").addChild(u"map"), m_topMap, m_topColor, m_topMultiplier,
                m_topOffset);
    return true;
}

} // namespace Velmix

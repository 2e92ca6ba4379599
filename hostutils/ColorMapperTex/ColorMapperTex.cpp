/*
 * Maps the brightness of an input texture to a colour on a gradient. The gradient's points live in
 * the parameter block, each as a colour whose alpha is the position; the editing methods change
 * only that block. Update copies the points into a cache sorted by position, and EvalColor reads
 * the cache alone, so an edit shows only after the next Update. The mutex is held by the four
 * point-editing methods, which makes them exclude one another.
 */
#include "hostutils/ColorMapperTex/ColorMapperTex.h"

#include "host/materials/ShadeContext.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/ColorMapperTex/GradientWindow.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>

namespace Velmix {

namespace {

using namespace Host;
using C = ColorMapperTex;

constexpr int CLASS_INDEX = 29;
constexpr int BLOCK_VERSION = 1983712;

// Must stay above g_block, which takes its address: globals in one file are constructed in the
// order of their definition.
TableClassDesc<ColorMapperTex> g_colorMapperTexCd(TEXMAP_CAT_COLMOD, CLASS_INDEX);

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 216;
    t.title = u"Velmix Color Mapper";
    using namespace DialogRows;
    LayOut(t, {line({label(u"Experimental unstable stuff!")}),
               line({label(u"Input map:", 62), mapButton(C::IDC_INPUT_MAP)}),
               line({label(u"Interpolation type:", 62), list(C::IDC_INTERPOLATION, 100, 40)}),
               line({label(u"Apply preset:")})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

struct ColorMapperTexBlock {
    ParamBlockDesc2 desc{0, u"VelmixColorMapperPb", u"Color mapper paramblock", &g_colorMapperTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, BLOCK_VERSION, 0};
    ColorMapperTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Color Mapper", 0, 0, &colorMapperDlgProc()});
        desc.AddParam(mapButton(C::INPUT_MAP, u"inputMap", 0, C::IDC_INPUT_MAP, u"inputMap"));
        desc.AddParam(comboBox(C::INTERPOLATION_TYPE, u"interpolationType", 1, 0, 1, C::IDC_INTERPOLATION,
                               {{u"Nearest neighbour", 0}, {u"Linear", 1}}, u"interpolationType"));
        ParamDef points = MakeParam(C::POINTS, u"points", TYPE_FRGBA_TAB, ColorValue(0.5f, 0.5f, 0.5f),
                                    P_ANIMATABLE | P_VARIABLE_SIZE);
        points.local_name = u"points";
        // The colour default gives only three components, so the fourth, the point's position, is
        // set here to the middle of the gradient.
        points.def.w = 0.5f;
        desc.AddParam(points);
    }
};

ColorMapperTexBlock g_block;

} // namespace

ClassDescCommon* getColorMapperTexCd() { return &g_colorMapperTexCd; }

Array<TexmapSlot> ColorMapperTexTraits::texmapSlots() { return {{u"Tone mapping source", 111}}; }

ColorMapperTex::ColorMapperTex() { setDefaultGradient(); }

void ColorMapperTex::Update(TimeValue t, Interval& valid) {
    if (!pblock) {
        return;
    }
    m_inputMap = pblock->GetTexmap(INPUT_MAP, t);
    if (m_inputMap) {
        m_inputMap->Update(t, valid);
    }
    m_interpolationType = pblock->GetInt(INTERPOLATION_TYPE, t);
    const int count = pblock->Count(POINTS);
    // A negative count would turn into a huge size when converted to size_t, so it is raised to 0
    // first.
    std::vector<GradientEntry> entries(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const AColor p = pblock->GetAColor(POINTS, t, i);
        // The row number is kept because sorting loses it, and the editing methods address points
        // by table row.
        entries[std::size_t(i)] = GradientEntry{Float4(p.r, p.g, p.b, 0.f), p.a, i};
    }
    // gradientColor does a binary search, which needs ascending positions. Points at equal
    // positions may end up in either order, as std::sort is not stable.
    std::sort(entries.begin(), entries.end(),
              [](const GradientEntry& a, const GradientEntry& b) { return a.position < b.position; });
    m_entries = std::move(entries);
    valid &= pblock->GetValidity(t);
}

void ColorMapperTex::copyCache(const ColorMapperTex& from) {
    m_interpolationType = from.m_interpolationType;
    m_entries = from.m_entries;
    // The map is taken from this object's own reference, not from the source, whose input may be a
    // different object.
    m_inputMap = GetSubTexmap(0);
}

Float4 ColorMapperTex::gradientColor(float x) const {
    if (m_entries.empty()) {
        return Float4(0.f, 0.f, 0.f, 0.f);
    }
    const auto upper = std::upper_bound(m_entries.begin(), m_entries.end(), x,
                                        [](float value, const GradientEntry& e) { return value < e.position; });
    if (upper == m_entries.end()) {
        return m_entries.back().color;
    }
    if (upper == m_entries.begin()) {
        return upper->color;
    }
    // upper is the first point beyond x and q the last one at or before it, so the divisor is
    // above zero even with duplicate positions. With black at 0 and white at 1, x = 0.25 gives f =
    // 0.25 and a grey of 0.25; x = 1 finds no upper point and has already returned white.
    const GradientEntry& q = *(upper - 1);
    const float f = (x - q.position) / (upper->position - q.position);
    return q.color * (1.f - f) + upper->color * f;
}

AColor ColorMapperTex::EvalColor(ShadeContext& sc) {
    if (!m_inputMap) {
        return AColor(1.f, 0.f, 0.f, 1.f);
    }
    const AColor c = m_inputMap->EvalColor(sc);
    float b = (c.r + c.g + c.b) * 0.33333334f;
    b = std::clamp(b, 0.f, 1.f);
    // Only NaN differs from itself, and clamp lets it through because its comparisons are all
    // false. Left in, it would also fail each comparison in the search and pick the last colour; 0
    // picks the start of the gradient.
    if (!(b == b)) {
        b = 0.f;
    }
    const Float4 g = gradientColor(b);
    return AColor(g[0], g[1], g[2], 1.f);
}

float ColorMapperTex::EvalMono(ShadeContext& sc) {
    const AColor c = EvalColor(sc);
    // Without an input map EvalColor gives red, so the result is about 0.333 and not 0.
    return (c.r + c.g + c.b) * 0.33333334f;
}

ViewportImage* ColorMapperTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker& maker, Interval& valid, BOOL mono,
                                               int forceWidth, int forceHeight) {
    // The caller's interval is discarded and started afresh; Update and the input map then narrow
    // it.
    valid = FOREVER;
    Update(t, valid);
    return m_inputMap ? m_inputMap->GetVPDisplayDIB(t, maker, valid, mono, forceWidth, forceHeight) : nullptr;
}

void ColorMapperTex::Reset() {
    TexmapTemplate<ColorMapperTexTraits>::Reset();
    // Comes after the base reset, so that the two default points are what remains in the block.
    setDefaultGradient();
}

ParamDlg* ColorMapperTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<ColorMapperTexTraits>::CreateParamDlg(editor, params);
}

void ColorMapperTex::setDefaultGradient() {
    if (!pblock) {
        return;
    }
    // A black point at 0 and a white one at 1 turn the input into its own grey: (0.2, 0.4, 0.6)
    // averages 0.4 and comes out as 0.4 in each channel.
    pblock->SetCount(POINTS, 2);
    pblock->SetValue(POINTS, 0, AColor(0.f, 0.f, 0.f, 0.f), 0);
    pblock->SetValue(POINTS, 0, AColor(1.f, 1.f, 1.f, 1.f), 1);
}

void ColorMapperTex::addPoint(float position, const Float4& color, TimeValue t) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!pblock) {
        return;
    }
    const int n = pblock->Count(POINTS);
    // The new point goes into the last row whatever its position, so existing row numbers stay
    // valid; with two points it becomes row 2.
    pblock->SetCount(POINTS, n + 1);
    pblock->SetValue(POINTS, t, AColor(color[0], color[1], color[2], position), n);
}

void ColorMapperTex::removePoint(int index) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (pblock && index >= 0 && index < pblock->Count(POINTS)) {
        // Later rows move down by one, so row numbers a caller holds beyond index are stale
        // afterwards. An index out of range does nothing.
        pblock->Delete(POINTS, index, 1);
    }
}

void ColorMapperTex::setPointColor(int index, const Float4& color, TimeValue t) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (pblock && index >= 0 && index < pblock->Count(POINTS)) {
        // The row is read first because colour and position share one value; writing the colour
        // alone would lose the position in alpha.
        const AColor p = pblock->GetAColor(POINTS, t, index);
        pblock->SetValue(POINTS, t, AColor(color[0], color[1], color[2], p.a), index);
    }
}

void ColorMapperTex::setPointPosition(int index, float position, TimeValue t) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (pblock && index >= 0 && index < pblock->Count(POINTS)) {
        AColor p = pblock->GetAColor(POINTS, t, index);
        p.a = position;
        pblock->SetValue(POINTS, t, p, index);
    }
}

} // namespace Velmix

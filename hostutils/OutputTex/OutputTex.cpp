/*
 * Defines a one-input map whose settings live in a parameter block and reach the evaluations
 * through two cached members. Update fills the flag and the input pointer from the block;
 * EvalColor, EvalMono, EvalNormalPerturb and exportMap read only those members, so Update has to
 * run before them. The descriptor, the block and the dialog template are tied together by the same
 * ids, and CreateParamDlg registers the template before the base class builds the rollout.
 */
#include "hostutils/OutputTex/OutputTex.h"

#include "base/xml/XmlWriterNode.h"
#include "core/api/IShadeContext.h"
#include "host/materials/ShadeContext.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/UvwContext.h"
#include "hostutils/contract/PluginContract.h"
#include "hostutils/contract/RenderShadePoint.h"

namespace Velmix {

namespace {

using namespace Host;
using C = OutputTex;

constexpr int CLASS_INDEX = 16;
constexpr int BLOCK_VERSION = 1983712;

// Defined ahead of the parameter block because the block's constructor is handed this address, and
// globals of one file are constructed in order of definition.
TableClassDesc<OutputTex> g_outputTexCd(TEXMAP_CAT_COLMOD, CLASS_INDEX);

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 216;
    t.title = u"Velmix Colormapping Output Texmap";
    using namespace DialogRows;
    // The button has width 0, so it takes what the label leaves: 216 - 2 * 6 - 30 - 2 = 172 units,
    // ending at x = 210.
    LayOut(t, {line({label(u"Input:", 30), mapButton(C::IDC_INPUT)}),
               line({check(C::IDC_AFFECTED, u"Affected by tone mapping", 140)})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

struct OutputTexBlock {
    ParamBlockDesc2 desc{0, u"VelmixOutputTex", u"Map output pblock", &g_outputTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, BLOCK_VERSION, 0};
    OutputTexBlock() {
        using namespace MtlParams;
        // The rollout finds its dialog by this id, which must stay equal to the one
        // registerTemplate sets.
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Colormapping Output Texmap", 0, 0, nullptr});
        ParamDef d = checkbox(C::AFFECTED_BY_COLOR_MAPPING, u"affectedByColorMapping", false, C::IDC_AFFECTED,
                              u"affectedByColorMapping");
        desc.AddParam(withTooltip(
            d, u"When this checkbox is disabled, any post-production tone mapping is removed from this texture. This "
               u"can be useful for displaying an emission/backplate texture that exactly matches input bitmap in the "
               u"resulting render under any colormapping. For this feature to work correctly the colormapping cannot "
               u"be changed after the render is started."));
        desc.AddParam(mapButton(C::INPUT_TEXMAP, u"inputTexmap", 0, C::IDC_INPUT, u"inputTexmap"));
    }
};

OutputTexBlock g_block;

} // namespace

ClassDescCommon* getOutputTexCd() { return &g_outputTexCd; }

Array<TexmapSlot> OutputTexTraits::texmapSlots() { return {{u"Input", 100}}; }

ViewportImage* OutputTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker&, Interval& valid, BOOL, int, int) {
    return uvwPreviewImage(*this, t, valid, u"OutputTemp");
}

void OutputTex::Update(TimeValue t, Interval& valid) {
    if (!pblock) {
        return;
    }
    m_affectedByColorMapping = pblock->GetInt(AFFECTED_BY_COLOR_MAPPING, t) != 0;
    m_inputMap = pblock->GetTexmap(INPUT_TEXMAP, t);
    // Assigned before the input's Update, since assigning afterwards would discard whatever the
    // input had written into the interval.
    valid = Validity(t);
    if (m_inputMap) {
        m_inputMap->Update(t, valid);
    }
}

void OutputTex::copyCache(const OutputTex& from) {
    m_affectedByColorMapping = from.m_affectedByColorMapping;
    // Read from this object's own block at time 0 instead of taken from the other object's
    // pointer; without a block the input is null.
    m_inputMap = pblock ? pblock->GetTexmap(INPUT_TEXMAP, 0) : nullptr;
}

// Without an input the answer is black with alpha 0; with one, alpha is 1 on both paths and the
// input's own alpha is dropped.
AColor OutputTex::EvalColor(ShadeContext& sc) {
    if (!m_inputMap) {
        return AColor(0.f, 0.f, 0.f, 0.f);
    }
    const AColor c = m_inputMap->EvalColor(sc);
    if (!m_affectedByColorMapping) {
        // A null render point falls through to the unconverted colour below.
        if (const IShadeContext* core = renderPointOf(sc)) {
            const Rgb linear = core->fromDisplayLinear(Rgb(c.r, c.g, c.b));
            return AColor(linear.r(), linear.g(), linear.b(), 1.f);
        }
    }
    return AColor(c.r, c.g, c.b, 1.f);
}

float OutputTex::EvalMono(ShadeContext& sc) {
    if (!m_inputMap) {
        return 0.f;
    }
    const float m = m_inputMap->EvalMono(sc);
    if (!m_affectedByColorMapping) {
        if (const IShadeContext* core = renderPointOf(sc)) {
            const Rgb linear = core->fromDisplayLinear(Rgb(m, m, m));
            // The grey value is converted as a colour, whose channels may come back unequal, so
            // they are averaged: 0.2, 0.3 and 0.4 give 0.3.
            return (linear.r() + linear.g() + linear.b()) / 3.f;
        }
    }
    return m;
}

Point3 OutputTex::EvalNormalPerturb(ShadeContext& sc) {
    return m_inputMap ? m_inputMap->EvalNormalPerturb(sc) : Point3();
}

ParamDlg* OutputTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<OutputTexTraits>::CreateParamDlg(editor, params);
}

// An affected input needs no wrapper and is written straight into the given element. Otherwise the
// element becomes a ToneMap node with the removal switched on, and the input moves down into
// child/map. A null input is still passed to exportChild, together with black.
bool OutputTex::exportMap(IResourceManager&, const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) {
    const Rgb black(0.f, 0.f, 0.f);
    if (m_affectedByColorMapping) {
        exportChild(m_inputMap, black, element);
        return true;
    }
    element.addAttribute(u"class", u"ToneMap");
    element.addAttribute(u"originalMapClass", u"OutputTex");
    element.addChild(u"removeToneMapping", u"1");
    exportChild(m_inputMap, black, element.addChild(u"child").addChild(u"map"));
    return true;
}

} // namespace Velmix

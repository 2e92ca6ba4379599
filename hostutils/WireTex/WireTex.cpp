/*
 * Colours a surface point as edge, vertex or base, depending on the core's wire test. Update turns
 * the parameter block into a cache of colours, grey values and wire settings; evaluation and
 * export then work from that cache, so Update has to come first and again after a parameter
 * changes. EvalColor and EvalMono both go through classify, which keeps their choices in step. The
 * dialog side is separate: a static block description, a template registered on demand and a
 * stateless procedure that greys out controls.
 */
#include "hostutils/WireTex/WireTex.h"

#include "base/common/Exception.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IShadeContext.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/RenderShadePoint.h"

namespace Velmix {

namespace {

using namespace Host;
using C = WireTex;

constexpr int CLASS_INDEX = 12;

// Defined before g_block, which takes its address while being constructed.
TableClassDesc<WireTex> g_wireTexCd(TEXMAP_CAT_3D, CLASS_INDEX);

// The plain average of the channels, with no weighting for perceived brightness: (1, 0.5, 0) gives
// 0.5.
float monoOf(const Color& c) { return c.r * 0.33333334f + c.g * 0.33333334f + c.b * 0.33333334f; }

String colorText(const Color& c) { return toString(c.r) + " " + toString(c.g) + " " + toString(c.b); }

/// Enables each feature's colour and the width spinners of the chosen width mode while the
/// feature is on. Keeps no state.
class WireTexDlgProc : public ParamMap2UserDlgProc {
public:
    // The control states are worked out again from the block on each paint, so there is no need to
    // follow individual parameter changes. Other messages, and a map without a block, are left
    // alone.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (!block || message != WM_PAINT) {
            return 0;
        }
        const bool edges = block->GetInt(C::EDGES_ON, t) != 0;
        const bool vertices = block->GetInt(C::VERTICES_ON, t) != 0;
        // Mode 1 is world units and anything else counts as pixels, the same test as in Update.
        const bool world = block->GetInt(C::WIDTH_MODE, t) == 1;
        MtlParams::enableControl(window, C::IDC_EDGE_COLOR, edges);
        MtlParams::enableControl(window, C::IDC_ALL_EDGES, edges);
        MtlParams::enableControl(window, C::IDC_VERTEX_COLOR, vertices);
        // A width spinner needs its feature on and its own mode chosen. With edges on and mode 0,
        // the edge pixel spinner is enabled and the edge world spinner is disabled; with edges
        // off, both are disabled. The feature switches and the mode buttons are not touched, so
        // the user can always turn things back on.
        for (const int id : {int(C::IDC_EDGE_PIXELS_EDIT), int(C::IDC_EDGE_PIXELS_SPIN)}) {
            MtlParams::enableControl(window, id, edges && !world);
        }
        for (const int id : {int(C::IDC_EDGE_WORLD_EDIT), int(C::IDC_EDGE_WORLD_SPIN)}) {
            MtlParams::enableControl(window, id, edges && world);
        }
        for (const int id : {int(C::IDC_VERTEX_PIXELS_EDIT), int(C::IDC_VERTEX_PIXELS_SPIN)}) {
            MtlParams::enableControl(window, id, vertices && !world);
        }
        for (const int id : {int(C::IDC_VERTEX_WORLD_EDIT), int(C::IDC_VERTEX_WORLD_SPIN)}) {
            MtlParams::enableControl(window, id, vertices && world);
        }
        return 0;
    }
    // Left empty because the procedure is the static g_dlgProc, which must not be deleted.
    void DeleteThis() override {}
};

WireTexDlgProc g_dlgProc;

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Wire Texmap";
    using namespace DialogRows;
    // One entry per column. The members are filled by position and nearly all are ints, so a
    // swapped pair of ids would still compile; world ids come before pixel ids.
    const struct {
        const char16_t* title;
        int on, colour, worldEdit, worldSpin, pixelEdit, pixelSpin;
    } kinds[2] = {{u"Edges", C::IDC_EDGES_ON, C::IDC_EDGE_COLOR, C::IDC_EDGE_WORLD_EDIT, C::IDC_EDGE_WORLD_SPIN,
                   C::IDC_EDGE_PIXELS_EDIT, C::IDC_EDGE_PIXELS_SPIN},
                  {u"Vertices", C::IDC_VERTICES_ON, C::IDC_VERTEX_COLOR, C::IDC_VERTEX_WORLD_EDIT,
                   C::IDC_VERTEX_WORLD_SPIN, C::IDC_VERTEX_PIXELS_EDIT, C::IDC_VERTEX_PIXELS_SPIN}};
    // The width switches stand beside the spinners of the two columns, below their switch and swatch.
    std::vector<Cell> columns = {column(76, {line({}, 24), line({radio(C::IDC_WIDTH_WORLD, u"Width (world units):")}),
                                             line({radio(C::IDC_WIDTH_PIXELS, u"Width (pixels):")})})};
    for (const auto& kind : kinds) {
        // The world spinner stands above the pixel spinner to line up with the two radio buttons
        // in the first column. Changing the order in one place would put spinners beside the wrong
        // button.
        columns.push_back(column(60, {line({check(kind.on, kind.title)}), line({swatch(kind.colour, 40, 11)}),
                                      line({spinner(kind.worldEdit, kind.worldSpin, 49)}),
                                      line({spinner(kind.pixelEdit, kind.pixelSpin, 49)})}));
    }
    LayOut(t,
           {line({label(u"Base color:", 44), swatch(C::IDC_BASE_COLOR, 30, 11), mapButton(C::IDC_BASE_MAP, 0, 11),
                  check(C::IDC_BASE_MAP_ON, u"", 12)}),
            line(columns), line({space(76), check(C::IDC_ALL_EDGES, u"All edges", 60)})},
           Spacing{.side = 4});
    RegisterDialogTemplate(utilitiesModule(), t);
}

// Fills the description as part of constructing g_block, naming g_dlgProc as the procedure of the
// rollout.
struct WireTexBlock {
    ParamBlockDesc2 desc{0, u"VelmixWirePb", u"Wire tex paramblock", &g_wireTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    WireTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Wire Texmap", 0, 0, &g_dlgProc});
        desc.AddParam(swatch(C::BASE_COLOR, u"baseColor", 0.5f, 0.5f, 0.5f, C::IDC_BASE_COLOR, u"baseColor"));
        desc.AddParam(swatch(C::EDGE_COLOR, u"edgeColor", 0.f, 0.f, 0.f, C::IDC_EDGE_COLOR, u"edgeColor"));
        desc.AddParam(swatch(C::VERTEX_COLOR, u"vertexColor", 1.f, 1.f, 1.f, C::IDC_VERTEX_COLOR, u"vertexColor"));
        // Built by hand as a radio group. The default of 0 selects pixels, and the range admits
        // just the two modes.
        ParamDef d = MakeParam(C::WIDTH_MODE, u"widthMode", TYPE_INT, IntValue(0), P_ANIMATABLE);
        d.local_name = u"widthMode";
        d.hasRange = true;
        d.range_low.i = 0;
        d.range_high.i = 1;
        d.ctrlType = TYPE_RADIO;
        // Matched by position with radioValues: the pixel button stands for 0 and the world button
        // for 1. Update and the dialog procedure rely on this pairing.
        d.ctrlIds = {C::IDC_WIDTH_PIXELS, C::IDC_WIDTH_WORLD};
        d.radioValues = {0, 1};
        desc.AddParam(withTooltip(
            d, u"Determines the way to compute the thickness of edge/vertex coloring.\r\n\r\n-\"World\" means all "
               u"edges/vertices are the same width, measured in the world units.\r\n\r\n-\"Pixels\" means the width "
               u"changes so it is always projected to the same number of pixels in the result image."));
        d = checkbox(C::ALL_EDGES, u"allEdges", false, C::IDC_ALL_EDGES, u"allEdges");
        desc.AddParam(
            withTooltip(d, u"Shows all edges, including the hidden triangle mesh edges in quad/ngon geometry"));
        desc.AddParam(checkbox(C::VERTICES_ON, u"verticesOn", false, C::IDC_VERTICES_ON, u"verticesOn"));
        // Pixel and world widths are separate parameters, so switching the mode back and forth
        // loses neither value. The low limit of 0 is a valid entry, and Update treats it as
        // feature off.
        desc.AddParam(spinner(C::EDGE_WIDTH_PIXELS, u"edgeWidthPixels", TYPE_FLOAT, 0.3f, 0.f, 99.f,
                              C::IDC_EDGE_PIXELS_EDIT, C::IDC_EDGE_PIXELS_SPIN, u"edgesWidthPixels"));
        desc.AddParam(spinner(C::EDGE_WIDTH_WORLD, u"edgeWidthWorld", TYPE_WORLD, 1.f, 0.f, 1e30f,
                              C::IDC_EDGE_WORLD_EDIT, C::IDC_EDGE_WORLD_SPIN, u"edgesWidthWorldUnits"));
        desc.AddParam(spinner(C::VERTEX_WIDTH_PIXELS, u"vertexWidthPixels", TYPE_FLOAT, 0.3f, 0.f, 99.f,
                              C::IDC_VERTEX_PIXELS_EDIT, C::IDC_VERTEX_PIXELS_SPIN, u"vertexWidthPixels"));
        desc.AddParam(spinner(C::VERTEX_WIDTH_WORLD, u"vertexWidthWorld", TYPE_WORLD, 1.f, 0.f, 1e30f,
                              C::IDC_VERTEX_WORLD_EDIT, C::IDC_VERTEX_WORLD_SPIN, u"vertexWidthWorldUnits"));
        desc.AddParam(checkbox(C::EDGES_ON, u"edgesOn", true, C::IDC_EDGES_ON, u"edgesOn"));
        ParamDef map = mapButton(C::BASE_MAP, u"baseMap", 0, C::IDC_BASE_MAP, u"baseTexmap");
        desc.AddParam(map);
        desc.AddParam(checkbox(C::BASE_MAP_ON, u"baseMapOn", true, C::IDC_BASE_MAP_ON, u"baseMapOn"));
    }
};

WireTexBlock g_block;

} // namespace

ClassDescCommon* getWireTexCd() { return &g_wireTexCd; }

// Fills the cache that evaluation and export read. The same validity interval is passed through
// the reads and into the base map's own Update.
void WireTex::Update(TimeValue t, Interval& valid) {
    // Cleared first, so that a switched-off map leaves null behind. Evaluation takes null to mean
    // the base colour, and a pointer from an earlier Update must not survive.
    m_baseMap = nullptr;
    int baseOn = 0;
    pblock->GetValue(BASE_MAP_ON, t, baseOn, valid);
    if (baseOn) {
        pblock->GetValue(BASE_MAP, t, m_baseMap, valid);
    }
    if (m_baseMap) {
        m_baseMap->Update(t, valid);
    }
    pblock->GetValue(EDGE_COLOR, t, m_edgeColor, valid);
    pblock->GetValue(BASE_COLOR, t, m_baseColor, valid);
    pblock->GetValue(VERTEX_COLOR, t, m_vertexColor, valid);
    int mode = 0, allEdges = 0, edgesOn = 0, verticesOn = 0;
    pblock->GetValue(WIDTH_MODE, t, mode, valid);
    pblock->GetValue(ALL_EDGES, t, allEdges, valid);
    pblock->GetValue(EDGES_ON, t, edgesOn, valid);
    pblock->GetValue(VERTICES_ON, t, verticesOn, valid);
    m_wire.worldSpace = mode == 1;
    m_wire.allEdges = allEdges != 0;
    float edgeWidth = 0.f, vertexWidth = 0.f;
    // Just the widths of the current mode are read. With world width 2.5 and pixel width 0.3, mode
    // 1 caches 2.5 and mode 0 caches 0.3.
    pblock->GetValue(m_wire.worldSpace ? EDGE_WIDTH_WORLD : EDGE_WIDTH_PIXELS, t, edgeWidth, valid);
    pblock->GetValue(m_wire.worldSpace ? VERTEX_WIDTH_WORLD : VERTEX_WIDTH_PIXELS, t, vertexWidth, valid);
    m_wire.edgeWidth = edgeWidth;
    m_wire.vertexWidth = vertexWidth;
    // A width of 0 hides a feature even when its switch is on. The width itself is cached either
    // way, so the flags, not the widths, say what is shown.
    m_wire.verticesOn = verticesOn != 0 && vertexWidth > 0.f;
    m_wire.edgesOn = edgesOn != 0 && edgeWidth > 0.f;
    // Derived from the colours read above, so these lines must follow those reads. Computing them
    // here spares EvalMono the work at each point.
    m_edgeMono = monoOf(m_edgeColor);
    m_baseMono = monoOf(m_baseColor);
    m_vertexMono = monoOf(m_vertexColor);
}

// Without a core context for the point there are no triangles to test against, so the answer is
// NEITHER and the base shows.
WireShader::Result WireTex::classify(ShadeContext& sc) const {
    const IShadeContext* core = renderSurfacePointOf(sc);
    return core ? m_wire.eval(*core) : WireShader::NEITHER;
}

AColor WireTex::EvalColor(ShadeContext& sc) {
    switch (classify(sc)) {
    case WireShader::NEITHER:
        // A base map supplies its own alpha, whereas the plain colours are opaque with alpha 1.
        return m_baseMap ? m_baseMap->EvalColor(sc) : AColor(m_baseColor.r, m_baseColor.g, m_baseColor.b, 1.f);
    case WireShader::EDGE:
        return AColor(m_edgeColor.r, m_edgeColor.g, m_edgeColor.b, 1.f);
    case WireShader::VERTEX:
        return AColor(m_vertexColor.r, m_vertexColor.g, m_vertexColor.b, 1.f);
    default:
        // Stops on a value outside the three results, since there is no colour to return for it.
        VELMIX_STOP();
    }
}

float WireTex::EvalMono(ShadeContext& sc) {
    switch (classify(sc)) {
    case WireShader::NEITHER:
        // Asks the base map for its own grey value instead of averaging its colour, as the two may
        // differ.
        return m_baseMap ? m_baseMap->EvalMono(sc) : m_baseMono;
    case WireShader::EDGE:
        return m_edgeMono;
    case WireShader::VERTEX:
        return m_vertexMono;
    default:
        VELMIX_STOP();
    }
}

// No wire test is made here. Without a base map, or with its switch off, the perturbation is zero.
Point3 WireTex::EvalNormalPerturb(ShadeContext& sc) { return m_baseMap ? m_baseMap->EvalNormalPerturb(sc) : Point3(); }

ParamDlg* WireTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<WireTexTraits>::CreateParamDlg(editor, params);
}

// Writes the cached state rather than the block, so the result matches what the last Update
// prepared.
bool WireTex::exportMap(IResourceManager&, const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) {
    element.addAttribute("class", "Wire");
    element.addAttribute("originalMapClass", "WireTex");
    // The base colour goes along for the case that m_baseMap is null; a default texture exports it
    // as a Solid map of 0.5 0.5 0.5.
    exportChild(m_baseMap, Rgb(m_baseColor.r, m_baseColor.g, m_baseColor.b), element.addChild("base").addChild("map"));
    element.addChild("worldSpace", toString(m_wire.worldSpace));
    // A hidden feature is left out altogether, so an edge of width 0 produces neither a colour nor
    // a width element.
    if (m_wire.edgesOn) {
        element.addChild("edge", colorText(m_edgeColor));
        element.addChild("edgeWidth", toString(m_wire.edgeWidth));
    }
    if (m_wire.verticesOn) {
        element.addChild("vertex", colorText(m_vertexColor));
        element.addChild("vertexWidth", toString(m_wire.vertexWidth));
    }
    return true;
}

void WireTex::copyCache(const WireTex& from) {
    m_wire = from.m_wire;
    m_edgeColor = from.m_edgeColor;
    m_baseColor = from.m_baseColor;
    m_vertexColor = from.m_vertexColor;
    m_edgeMono = from.m_edgeMono;
    m_baseMono = from.m_baseMono;
    m_vertexMono = from.m_vertexMono;
    // The pointer is taken from this texture's own block, not from the other object's cache, so it
    // refers to the map this texture holds.
    m_baseMap = pblock->GetTexmap(BASE_MAP, 0);
}

} // namespace Velmix

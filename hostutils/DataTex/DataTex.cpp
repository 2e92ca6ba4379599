/*
 * Turns the geometric and diagnostic data of the current hit point into a colour, one mode at a
 * time. The mode list in the parameter block feeds Update, which caches the mode for this class
 * and for its debug shader; EvalColor then reads only that cache and the shading context. Some
 * modes are delegated to the debug shader, and the rest are computed here from the core's point or
 * the host's derivatives. exportMap works from the same cached mode, so Update or copyCache has to
 * run before it.
 */
#include "hostutils/DataTex/DataTex.h"

#include "base/common/Exception.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IShadeContext.h"
#include "host/materials/ShadeContext.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/PluginContract.h"
#include "hostutils/contract/RenderShadePoint.h"

#include <cmath>

namespace Velmix {

namespace {

using namespace Host;
using C = DataTex;

constexpr int CLASS_INDEX = 7;
constexpr int BLOCK_VERSION = 1983712;

// Defined ahead of the block below, which takes its address. Objects in one source file are
// constructed in the order of their definitions.
TableClassDesc<DataTex> g_dataTexCd(TEXMAP_CAT_2D, CLASS_INDEX);

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 216;
    t.title = u"Velmix Data Visualization Texmap";
    using namespace DialogRows;
    LayOut(t,
           {line({label(u"Mostly just debugging stuff")}), line({label(u"Mode:", 30), list(C::IDC_MODE, 150, 100)})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

struct DataTexBlock {
    ParamBlockDesc2 desc{0, u"VelmixDataTexCd", u"DataTex paramblock", &g_dataTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, BLOCK_VERSION, 0};
    DataTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Data Visualization Texmap", 0, 0, nullptr});
        // The number beside each label is what the block stores, not its place in the list: "Wire
        // color" is the eighth entry and stores 9. Entries can be reordered freely, but changing a
        // number changes what saved blocks mean.
        desc.AddParam(comboBox(C::MODE, u"mode", C::WIRE_COLOR, 0, 16, C::IDC_MODE,
                               {{u"[DEBUG] Primitive type", 0},
                                {u"[DEBUG] Material type", 1},
                                {u"[DEBUG] BSDF type", 2},
                                {u"[DEBUG] DUVW", 6},
                                {u"[DEBUG] Abs(DUVW)", 7},
                                {u"[DEBUG] Pixel:world ratio", 8},
                                {u"[DEBUG] Tangent", 16},
                                {u"Wire color", 9},
                                {u"World position", 10},
                                {u"Shading normal", 11},
                                {u"Geometry normal", 12},
                                {u"Dot product shading", 13},
                                {u"Z-depth", 14},
                                {u"Backside hit", 15},
                                {u"Instance ID", 5},
                                {u"Material ID", 3},
                                {u"Primitive ID", 4}},
                               u"mode"));
    }
};

DataTexBlock g_block;

AColor opaque(float r, float g, float b) { return AColor(r, g, b, 1.f); }
AColor grey(float v) { return AColor(v, v, v, 1.f); }

/// Mode 6's element: the mapping derivatives of channel 1.
void writeDuvw(XmlWriterNode& element) {
    element.addChild(u"mode", u"dUvw");
    XmlWriterNode& uv = element.addChild(u"uvMap");
    uv.addChild(u"mapChannel", u"1");
    uv.addChild(u"mode", u"uvw");
    // The core scales mapping derivatives by blur / 2; the host's are unscaled.
    uv.addChild(u"blur", u"2");
    // The attributes go on whichever element was passed in, which lets ABS_DUVW write the same
    // content into a nested map.
    element.addAttribute(u"class", u"Data");
    element.addAttribute(u"originalMapClass", u"DataTex");
}

} // namespace

ClassDescCommon* getDataTexCd() { return &g_dataTexCd; }

Array<TexmapSlot> DataTexTraits::texmapSlots() { return {}; }

// Writes the mode in both places that evaluation reads and narrows valid to the block's own
// validity. Without a block, the cached mode and the interval stay as they were.
void DataTex::Update(TimeValue t, Interval& valid) {
    if (!pblock) {
        return;
    }
    m_mode = pblock->GetInt(MODE, t);
    m_debugShader.mode = m_mode;
    valid &= pblock->GetValidity(t);
}

// Copies both cached modes together, so that the target evaluates and exports like the source
// before its own Update. The parameter block is not touched.
void DataTex::copyCache(const DataTex& from) {
    m_mode = from.m_mode;
    m_debugShader.mode = from.m_debugShader.mode;
}

AColor DataTex::EvalColor(ShadeContext& sc) {
    // A mode outside the list (a damaged or scripted block) shows nothing rather than failing a
    // render thread.
    const IShadeContext* core = renderSurfacePointOf(sc);
    // Null means the context has no render surface point to query. This test comes before the
    // first use of core.
    if (!core || m_mode < 0 || m_mode > TANGENT) {
        return opaque(0.f, 0.f, 0.f);
    }
    const Pos p = core->getPosition();
    const Pos e = core->getCameraPosition();
    switch (m_mode) {
    case PRIMITIVE_TYPE:
    case MATERIAL_TYPE:
    case BSDF_TYPE:
    case MATERIAL_ID:
    case PRIMITIVE_ID:
    case INSTANCE_ID: {
        // The debug shader chooses by its own copy of the mode, which is why Update keeps the two
        // equal.
        const Rgb c = m_debugShader.eval(*core);
        return opaque(c.r(), c.g(), c.b());
    }
    case DUVW: {
        const Point3 d = sc.DUVW(1);
        return opaque(d.x, d.y, d.z);
    }
    case ABS_DUVW: {
        // Per component, as the export's absolute value of mode 6 reads back.
        const Point3 d = sc.DUVW(1);
        return opaque(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
    }
    case PIXEL_WORLD_RATIO: {
        // Red is the footprint itself, green a hundredth of it and blue its logarithm to base 200.
        // A footprint of 200 gives (200, 2, 1).
        const float f = core->getFootprint(3.f);
        return opaque(f, 0.01f * f, std::log(f) / std::log(200.f));
    }
    case WIRE_COLOR: {
        Point3 colour;
        // The context writes the colour through the address passed as an integer, so the variable
        // must outlive the call.
        sc.Execute(INSTANCE_INFO_COMMAND, reinterpret_cast<std::uintptr_t>(&colour));
        return opaque(colour.x, colour.y, colour.z);
    }
    case WORLD_POSITION: return opaque(p.x(), p.y(), p.z());
    case SHADING_NORMAL: {
        const Dir n = core->getShadingNormal();
        // Maps components from -1..1 to 0..1: a normal of (0, 0, 1) becomes (0.5, 0.5, 1).
        return opaque((1.f + n.x()) / 2.f, (1.f + n.y()) / 2.f, (1.f + n.z()) / 2.f);
    }
    case GEOMETRY_NORMAL: {
        const Dir n = core->getGeometricNormal();
        return opaque((1.f + n.x()) / 2.f, (1.f + n.y()) / 2.f, (1.f + n.z()) / 2.f);
    }
    case DOT_PRODUCT: {
        const Dir toCamera = e - p;
        const Dir n = core->getShadingNormal();
        const float length = std::sqrt(toCamera.x() * toCamera.x() + toCamera.y() * toCamera.y() +
                                       toCamera.z() * toCamera.z());
        // At the camera's own position there is no direction to it.
        const float d = toCamera.x() * n.x() + toCamera.y() * n.y() + toCamera.z() * n.z();
        // The vector to the camera is not unit length, so the dot product is divided by its
        // length: (0, 0, 5) against a normal of (0, 0, 1) gives 5 / 5 = 1. The absolute value
        // makes both sides of a surface shade alike.
        return grey(length > 0.f ? std::fabs(d / length) : 0.f);
    }
    case Z_DEPTH: {
        const Dir d = p - e;
        // This is the straight-line distance to the camera, not the depth along the view axis: an
        // offset of (3, 4, 0) gives 5. It is not scaled, so values above 1 are normal.
        return grey(std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z()));
    }
    case BACKSIDE_HIT: return grey(core->isBackFace() ? 1.f : 0.f);
    case TANGENT: {
        Point3 dP[3];
        sc.DPdUVW(dP, 1);
        // Takes the x component of each of the three derivative vectors, not one whole vector.
        return opaque(dP[0].x, dP[1].x, dP[2].x);
    }
    default: return opaque(0.f, 0.f, 0.f);
    }
}

// The plain mean of the three channels, so grey modes return their value unchanged and a world
// position of (1, 2, 3) gives 2.
float DataTex::EvalMono(ShadeContext& sc) {
    const AColor c = EvalColor(sc);
    return (c.r + c.g + c.b) / 3.f;
}

ParamDlg* DataTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    // The template has to be registered before the base class builds the dialog from it.
    registerTemplate();
    return TexmapTemplate<DataTexTraits>::CreateParamDlg(editor, params);
}

// Returns true only when the element has been filled in. For other modes it returns false and
// leaves the element untouched.
bool DataTex::exportMap(IResourceManager&, const Contract::ChildMapExporter&, XmlWriterNode& element) {
    switch (m_mode) {
    case DUVW: writeDuvw(element); return true;
    case ABS_DUVW:
        element.addAttribute(u"class", u"ToneMap");
        element.addAttribute(u"originalMapClass", u"DataTex");
        element.addChild(u"abs", u"1");
        // The core applies abs to the result of a child map, so the mode 6 element is nested
        // inside the tone map.
        writeDuvw(element.addChild(u"child").addChild(u"map"));
        return true;
    case SHADING_NORMAL:
    case GEOMETRY_NORMAL:
    case DOT_PRODUCT:
    case Z_DEPTH: {
        const char16_t* names[] = {u"shadingNormal", u"geometryNormal", u"dotProduct", u"zDepth"};
        // The index relies on these four modes being consecutive and in the order of the names:
        // Z_DEPTH is 14 and SHADING_NORMAL 11, giving index 3, "zDepth".
        element.addChild(u"mode", names[m_mode - SHADING_NORMAL]);
        element.addAttribute(u"class", u"Data");
        element.addAttribute(u"originalMapClass", u"DataTex");
        return true;
    }
    default: return false;
    }
}

} // namespace Velmix

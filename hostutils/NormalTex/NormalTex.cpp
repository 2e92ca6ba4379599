/*
 * Turns an input image into a tangent-space normal, adds an optional bump map, and offers the
 * result as a colour, as a normal perturbation and as exported XML. Update() copies parameters and
 * sub-maps into members, and evaluation and export read only those, so it has to run before them.
 * The gamma warning takes a separate path: a change sets gammaRecheck, and the next paint of the
 * rollout runs the check and keeps its answer in gammaWarning.
 */
#include "hostutils/NormalTex/NormalTex.h"

#include "base/geometry/Float4.h"
#include "base/geometry/FourLaneMath.h"
#include "base/xml/XmlWriterNode.h"
#include "host/app/Interface.h"
#include "host/materials/ShadeContext.h"
#include "host/materials/TextureMaps.h"
#include "host/ui/HostWindows.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/NormalMapGamma.h"
#include "hostutils/PluginTemplate/UvwContext.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>

namespace Velmix {

namespace {

using namespace Host;
using C = NormalTex;

// The gamma check recognises a normal map by entry 19 of the class table, so this index and the
// one there have to change together.
constexpr int CLASS_INDEX = 19;
constexpr int BLOCK_VERSION = 1983712;

TableClassDesc<NormalTex> g_normalTexCd(TEXMAP_CAT_2D, CLASS_INDEX);

/// Reading the warning parameter runs the gamma check; setting the input, the added gamma or the
/// warning asks the rollout to check again.
class NormalPBAccessor : public PBAccessor {
public:
    void Get(PB2Value& value, ReferenceMaker* owner, ParamID id, int, TimeValue t, Interval&) override {
        // Computed afresh at each read; the other parameters that share this accessor keep the
        // value they came with.
        if (id == C::GAMMA_WARNING && owner) {
            value.i = hasWrongNormalMapGamma(static_cast<NormalTex*>(owner), t) ? 1 : 0;
        }
    }
    void Set(PB2Value&, ReferenceMaker* owner, ParamID, int, TimeValue) override {
        if (auto* map = static_cast<NormalTex*>(owner)) {
            // The flag is set before the UI is invalidated, so the paint that follows finds it.
            // The walk through the sub-maps is left to that paint and does not slow down the
            // setter.
            map->gammaRecheck = true;
            if (map->pblock) {
                map->pblock->GetDesc()->InvalidateUI();
            }
        }
    }
};

NormalPBAccessor g_accessor;

/// Shows the gamma warning while it holds; the check runs at a paint after a change.
class NormalTexDlgProx : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (message != WM_PAINT || !block) {
            return 0;
        }
        auto* owner = static_cast<NormalTex*>(block->GetOwner());
        if (!owner) {
            return 0;
        }
        // Clearing the flag makes later paints reuse the stored answer instead of walking the map
        // tree each time.
        if (owner->gammaRecheck) {
            owner->gammaRecheck = false;
            owner->gammaWarning = hasWrongNormalMapGamma(owner, t);
        }
        ShowWindow(GetDlgItem(window, C::IDC_GAMMA_WARNING), owner->gammaWarning ? SW_SHOW : SW_HIDE);
        return 0;
    }
    // Empty because g_dlgProc is a static object, which must not be deleted.
    void DeleteThis() override {}
};

NormalTexDlgProx g_dlgProc;

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 216;
    t.title = u"Velmix Normal Texmap";
    using namespace DialogRows;
    // The warning line starts hidden; painting the rollout shows or hides it.
    LayOut(t,
           {line({label(u"Input image:", 50), mapButton(C::IDC_NORMAL_MAP)}),
            line({label(u"Strength mult:", 50), spinner(C::IDC_MULTIPLIER_EDIT, C::IDC_MULTIPLIER_SPIN), space(4),
                  check(C::IDC_ADD_GAMMA, u"Add gamma to input")}),
            group(u"RGB channels manipulation",
                  {line({check(C::IDC_FLIP_RED, u"Flip red (X)", 56), check(C::IDC_FLIP_GREEN, u"Flip green (Y)", 62),
                         check(C::IDC_SWAP_RED_GREEN, u"Swap red and green")})}),
            group(u"Additional bump mapping", {line({spinner(C::IDC_BUMP_STRENGTH_EDIT, C::IDC_BUMP_STRENGTH_SPIN),
                                                     mapButton(C::IDC_BUMP_MAP), check(C::IDC_BUMP_ON, u"", 10)})}),
            line({label(C::IDC_GAMMA_WARNING,
                        u"WARNING: the input image used is probably loaded with incorrect gamma - normal "
                        u"map textures must be loaded with gamma overriden to 1.0, or the \"Add gamma\" "
                        u"option must be checked.",
                        0, 36, WS_HIDDEN)})},
           Spacing{.groupIndent = 2});
    RegisterDialogTemplate(utilitiesModule(), t);
}

struct NormalTexBlock {
    ParamBlockDesc2 desc{0, u"VelmixNormalPb", u"ParamBlock VelmixNormal", &g_normalTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, BLOCK_VERSION, 0};
    NormalTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Normal Texmap", 0, 0, &g_dlgProc});
        desc.AddParam(spinner(C::MULTIPLIER, u"multiplier", TYPE_FLOAT, 1.f, -999.f, 999.f, C::IDC_MULTIPLIER_EDIT,
                              C::IDC_MULTIPLIER_SPIN, u"strengthMult"));
        ParamDef d = mapButton(C::NORMAL_MAP, u"normalMap", 0, C::IDC_NORMAL_MAP, u"inputImage");
        d.accessor = &g_accessor;
        desc.AddParam(d);
        // Assigning a new definition replaces the previous one whole, accessor included, so the
        // accessor is set again after each assignment.
        d = checkbox(C::ADD_GAMMA, u"addGamma", false, C::IDC_ADD_GAMMA, u"addGammaToInput");
        d.accessor = &g_accessor;
        desc.AddParam(withTooltip(
            d, u"When enabled, adds sRGB gamma back to the linear input image.\n\nTextures are usually loaded without "
               u"gamma to get correct results in other slots, but normal maps are an exception - they MUST be loaded "
               u"with gamma, otherwise they will display incorrectly - so you need to either override their input "
               u"gamma to 1.0, or tick this checkbox."));
        desc.AddParam(checkbox(C::FLIP_RED, u"flipRed", false, C::IDC_FLIP_RED, u"flipRed"));
        desc.AddParam(checkbox(C::FLIP_GREEN, u"flipGreen", false, C::IDC_FLIP_GREEN, u"flipGreen"));
        desc.AddParam(checkbox(C::SWAP_RED_GREEN, u"swapRedGreen", false, C::IDC_SWAP_RED_GREEN, u"swapRedGreen"));
        // Has no control of its own (id 0) and is transient, since the accessor works out its
        // value on reading.
        d = checkbox(C::GAMMA_WARNING, u"gammaWarning", false, 0, u"gammaWarningDisplayed",
                     P_ANIMATABLE | P_TRANSIENT);
        d.accessor = &g_accessor;
        desc.AddParam(d);
        desc.AddParam(mapButton(C::ADDITIONAL_BUMP, u"additionalBump", 1, C::IDC_BUMP_MAP, u"additionalBumpTexmap"));
        desc.AddParam(checkbox(C::ADDITIONAL_BUMP_ON, u"additionalBumpOn", true, C::IDC_BUMP_ON, u"additionalBumpOn"));
        desc.AddParam(spinner(C::ADDITIONAL_BUMP_STRENGTH, u"additionalBumpStrength", TYPE_FLOAT, 1.f, -999.f, 999.f,
                              C::IDC_BUMP_STRENGTH_EDIT, C::IDC_BUMP_STRENGTH_SPIN, u"additionalBumpStrength"));
    }
};

// Has to stay below g_normalTexCd, g_accessor and g_dlgProc: statics of one source file are
// constructed in order of definition, and this constructor hands out the addresses of all three.
NormalTexBlock g_block;

String triple(float v) { return toString(v) + " " + toString(v) + " " + toString(v); }

} // namespace

ClassDescCommon* getNormalTexCd() { return &g_normalTexCd; }

// The order matters: the gamma check looks into slot 0, so the input image has to come first.
Array<TexmapSlot> NormalTexTraits::texmapSlots() { return {{u"Normal map", 500}, {u"Additional bump", 507, 509}}; }

ViewportImage* NormalTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker&, Interval& valid, BOOL, int, int) {
    return uvwPreviewImage(*this, t, valid, u"NormalTemp");
}

void NormalTex::Update(TimeValue t, Interval& valid) {
    if (!pblock) {
        return;
    }
    m_inputMap = pblock->GetTexmap(NORMAL_MAP, t);
    m_strength = pblock->GetFloat(MULTIPLIER, t);
    // The host has one gamma for files and display.
    const float fileGamma = gammaMgr.IsEnabled() ? gammaMgr.GetDisplayGamma() : 1.f;
    // A display gamma of 2.2 gives the exponent 1 / 2.2, about 0.4545. Gamma switched off, or a
    // gamma of 0 or less, gives 1, which decode() treats as nothing to do and which avoids a
    // division by zero.
    m_gammaExponent = pblock->GetInt(ADD_GAMMA, t) != 0 && fileGamma > 0.f ? 1.f / fileGamma : 1.f;
    m_flipGreen = pblock->GetInt(FLIP_GREEN, t) != 0;
    m_flipRed = pblock->GetInt(FLIP_RED, t) != 0;
    m_swapRedGreen = pblock->GetInt(SWAP_RED_GREEN, t) != 0;
    if (m_inputMap) {
        UVGen* uv = m_inputMap->GetTheUVGen();
        // The channel feeds the bump basis vectors and the export; an input without a UV generator
        // counts as channel 1.
        m_mapChannel = uv ? uv->GetMapChannel() : 1;
        m_inputMap->Update(t, valid);
    }
    // Cleared first, so a bump that is switched off or has strength 0 leaves a null pointer, which
    // evaluation and export take as no bump at all.
    m_bumpMap = nullptr;
    m_bumpStrength = pblock->GetFloat(ADDITIONAL_BUMP_STRENGTH, t);
    if (std::fabs(m_bumpStrength) > 0.f && pblock->GetInt(ADDITIONAL_BUMP_ON, t) != 0) {
        m_bumpMap = pblock->GetTexmap(ADDITIONAL_BUMP, t);
        if (m_bumpMap) {
            m_bumpMap->Update(t, valid);
        }
    }
    // A sub-map may have loaded another file since the last check, so each update asks for a new
    // one.
    gammaRecheck = true;
    valid = Validity(t);
    pblock->GetDesc()->InvalidateUI();
}

void NormalTex::copyCache(const NormalTex& from) {
    m_strength = from.m_strength;
    m_mapChannel = from.m_mapChannel;
    gammaWarning = from.gammaWarning;
    m_flipRed = from.m_flipRed;
    m_flipGreen = from.m_flipGreen;
    m_swapRedGreen = from.m_swapRedGreen;
    m_gammaExponent = from.m_gammaExponent;
    m_bumpStrength = from.m_bumpStrength;
    gammaRecheck = from.gammaRecheck;
    // The pointers are read from this map's own block instead of being copied, so a clone refers
    // to its own sub-maps. A pointer that was null in the source stays null, which keeps a
    // switched-off bump off.
    m_inputMap = from.m_inputMap && pblock ? pblock->GetTexmap(NORMAL_MAP, 0) : nullptr;
    m_bumpMap = from.m_bumpMap && pblock ? pblock->GetTexmap(ADDITIONAL_BUMP, 0) : nullptr;
}

// Needs a non-null m_inputMap; both callers test it first.
AColor NormalTex::decode(ShadeContext& sc) const {
    AColor c = m_inputMap->EvalColor(sc);
    // An exponent of exactly 1 skips the approximate power, so such input passes unchanged. Alpha
    // is not touched in either case.
    if (m_gammaExponent != 1.f) {
        const Float4 p = powApprox(Float4(c.r, c.g, c.b, 1.f), Float4(m_gammaExponent));
        c.r = p[0];
        c.g = p[1];
        c.b = p[2];
    }
    // The flips act on the input's channels before the swap. With red 0.2, green 0.7, flip red and
    // swap, red becomes 0.8 and ends up in green, giving (0.7, 0.8). Swapping first would give
    // (0.3, 0.2).
    if (m_flipRed) {
        c.r = 1.f - c.r;
    }
    if (m_flipGreen) {
        c.g = 1.f - c.g;
    }
    if (m_swapRedGreen) {
        std::swap(c.r, c.g);
    }
    return c;
}

AColor NormalTex::EvalColor(ShadeContext& sc) {
    if (!m_inputMap) {
        // The colour of an untilted normal, (0, 0, 1) mapped from [-1, 1] to [0, 1].
        return AColor(0.5f, 0.5f, 1.f, 0.f);
    }
    const AColor c = decode(sc);
    const float n[3] = {2.f * c.r - 1.f, 2.f * c.g - 1.f, 2.f * c.b - 1.f};
    const float z[3] = {0.f, 0.f, 1.f};
    float r[3];
    for (int k = 0; k < 3; ++k) {
        // Moves from the straight normal towards the decoded one by the strength: 0 gives (0.5,
        // 0.5, 1) and 1 gives the decoded colour back. Nothing is clamped, so a red of 0.75 at
        // strength 3 becomes (3 x 0.5 + 1) / 2 = 1.25.
        r[k] = (z[k] + m_strength * (n[k] - z[k]) + 1.f) / 2.f;
    }
    return AColor(r[0], r[1], r[2], 1.f);
}

float NormalTex::EvalMono(ShadeContext& sc) { return m_inputMap ? m_inputMap->EvalMono(sc) : 0.f; }

Point3 NormalTex::EvalNormalPerturb(ShadeContext& sc) {
    // For a small bump, the factor 0.25 is cancelled by the 4 at the end, so the sideways part
    // comes out as the bump map's own perturbation times the strength.
    const Point3 B = m_bumpMap ? m_bumpMap->EvalNormalPerturb(sc) * (0.25f * m_bumpStrength) : Point3();
    const Point3 N = sc.Normal();
    Point3 D;
    if (m_inputMap) {
        const AColor c = decode(sc);
        Point3 t(2.f * c.r - 1.f, 2.f * c.g - 1.f, 2.f * c.b - 1.f);
        // A mid-grey pixel decodes to a zero vector, whose division by length gives NaN. The
        // finite test below catches that and leaves D at zero.
        t = t * (1.f / t.Length());
        if (std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) {
            Point3 dP[2];
            sc.BumpBasisVectors(dP, 0, m_mapChannel);
            // Green above 0.5 tilts the normal against dP[1], because y enters with a minus sign.
            // The flat colour (0.5, 0.5, 1) gives w = N and so no offset for a unit normal.
            const Point3 w = dP[0] * t.x - dP[1] * t.y + N * t.z;
            const float length = w.Length();
            if (length > 0.f) {
                // D is an offset from N and not a normal, so the strength scales the tilt and a
                // negative strength reverses it.
                D = (w * (1.f / length) - N) * m_strength;
            }
        }
    }
    const Point3 sum = N + B;
    const float squared = DotProd(sum, sum);
    // A bump that exactly cancels N makes the sum zero; the factor is then 0 rather than infinite.
    const float inverse = squared > 0.f ? rsqrtApprox(Float4(squared))[0] : 0.f;
    const Point3 r = (sum * inverse + D - N) * 4.f;
    // A non-finite value from either sub-map ends here as no perturbation instead of spreading
    // into the shading.
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) ? r : Point3();
}

ParamDlg* NormalTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    // The template has to be registered before the base class builds the dialog from it.
    registerTemplate();
    return TexmapTemplate<NormalTexTraits>::CreateParamDlg(editor, params);
}

void NormalTex::exportBump(const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) const {
    element.addAttribute(u"class", u"ToneMap");
    // The one strength is written for all three channels, so 1.5 becomes "1.5 1.5 1.5".
    element.addChild(u"multiplier", triple(m_bumpStrength));
    element.addAttribute(u"originalMapClass", u"NormalTex");
    exportChild(m_bumpMap, Rgb(0.f, 0.f, 0.f), element.addChild(u"child").addChild(u"map"));
}

// Nests two maps: the outer ToneMap carries the strength, and the inner Normal map carries the
// channel and the input image. It expects m_inputMap to be set, which exportMap() checks.
void NormalTex::exportNormal(const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) const {
    element.addAttribute(u"class", u"ToneMap");
    element.addChild(u"multiplier", triple(m_strength));
    element.addAttribute(u"originalMapClass", u"NormalTex");
    XmlWriterNode& normal = element.addChild(u"child").addChild(u"map");
    normal.addAttribute(u"class", u"Normal");
    XmlWriterNode& uv = normal.addChild(u"uvMap");
    uv.addChild(u"mapChannel", toString(m_mapChannel));
    uv.addChild(u"mode", u"uvw");
    exportChild(m_inputMap, Rgb(0.f, 0.f, 0.f), normal.addChild(u"child").addChild(u"map"));
}

bool NormalTex::exportMap(IResourceManager&, const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) {
    // Returns before anything is written, so the element is still untouched when the caller gets
    // false.
    if (!m_inputMap && !m_bumpMap) {
        return false;
    }
    if (!m_inputMap) {
        exportBump(exportChild, element);
    } else if (!m_bumpMap) {
        exportNormal(exportChild, element);
    } else {
        // With both maps present, each is written as if it stood alone, and the Mix adds the two
        // results.
        element.addAttribute(u"class", u"Mix");
        element.addChild(u"operation", u"Add");
        element.addAttribute(u"originalMapClass", u"NormalTex");
        exportBump(exportChild, element.addChild(u"a").addChild(u"map"));
        exportNormal(exportChild, element.addChild(u"b").addChild(u"map"));
    }
    return true;
}

} // namespace Velmix

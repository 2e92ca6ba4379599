/*
 * Computes an offset to the shading normal that rounds edges within a radius, with an optional
 * bump map added. Update turns the parameters into a cache: the shader's settings, radius,
 * strength and two map pointers. perturbation combines them at a point of the core, and both
 * EvalColor and EvalNormalPerturb start from its result. A cached map pointer is null when its
 * switch is off or its amount makes it useless, so later code tests the pointer alone. exportMap
 * also writes from this cache and needs an earlier Update.
 */
#include "hostutils/RoundEdgesTex/RoundEdgesTex.h"

#include "base/common/Exception.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IShadeContext.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/LightMtl/LightMtl.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/contract/RenderShadePoint.h"

#include <cmath>
#include <immintrin.h>

namespace Velmix {

namespace {

using namespace Host;
using C = RoundEdgesTex;

constexpr int CLASS_INDEX = 27;

TableClassDesc<RoundEdgesTex> g_roundEdgesTexCd(TEXMAP_CAT_3D, CLASS_INDEX);

/// Enables the additional bump while it is on, names the exclusion list on its button and opens
/// the list's editor. Keeps no state: the button is taken for the call and given back at once.
class RoundEdgesDlgProc : public ParamMap2UserDlgProc {
public:
    // Returns 0 in each case, which for a dialog procedure means that the message was not
    // consumed, so the default handling, painting included, still follows.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (!block) {
            return 0;
        }
        if (message == WM_PAINT) {
            // The controls are brought up to date on each paint, so whatever invalidates the
            // dialog also refreshes them.
            const bool bump = block->GetInt(C::MAP_ON_ADDITIONAL, t) != 0;
            MtlParams::enableControl(window, C::IDC_BUMP_MAP, bump);
            MtlParams::enableControl(window, C::IDC_STRENGTH_SPIN, bump);
            if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_INCLUDE_EXCLUDE))) {
                button->SetText(exclusionListLabel(block, C::EXCLUDE_LIST, C::INCLUDE_MOD).c_str());
                ReleaseICustButton(button);
            }
        } else if (message == WM_COMMAND && LOWORD(wParam) == C::IDC_INCLUDE_EXCLUDE && HIWORD(wParam) == BN_CLICKED) {
            editExclusionList(block, C::EXCLUDE_LIST, C::INCLUDE_MOD);
            // The button's label is not set here. Invalidating the map leads to a paint message,
            // and that branch writes the label for the edited list.
            map->Invalidate();
        }
        return 0;
    }
    // The one instance is the static g_dlgProc, so a request to delete it must do nothing.
    void DeleteThis() override {}
};

RoundEdgesDlgProc g_dlgProc;

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Round Edges Texmap";
    using namespace DialogRows;
    LayOut(t, {line({label(u"Radius:", 42), spinner(C::IDC_RADIUS_EDIT, C::IDC_RADIUS_SPIN, 49),
                     mapButton(C::IDC_RADIUS_MAP, 0, 11), check(C::IDC_RADIUS_MAP_ON, u"", 12)}),
               line({label(u"Samples:", 42), spinner(C::IDC_SAMPLES_EDIT, C::IDC_SAMPLES_SPIN, 49)}),
               group(u"Additional bump mapping",
                     {line({spinner(C::IDC_STRENGTH_EDIT, C::IDC_STRENGTH_SPIN, 45), mapButton(C::IDC_BUMP_MAP, 0, 11),
                            check(C::IDC_BUMP_MAP_ON, u"", 12)})}),
               group(u"Effect excludes",
                     {line({radio(C::IDC_NO_EXCLUDES, u"No excludes")}),
                      line({radio(C::IDC_EXCLUDE_OTHERS, u"Exclude all other objects (same object only)")}),
                      line({radio(C::IDC_EXCLUDE_LIST, u"Use exclude list:", 76),
                            button(C::IDC_INCLUDE_EXCLUDE, u"[Include/exclude...]")})})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

// Declares each parameter along with the controls that registerTemplate places, tied by control
// id. The rollout refers to g_dlgProc, which is static and so outlives the dialogs.
struct RoundEdgesTexBlock {
    ParamBlockDesc2 desc{0, u"RoundEdgesTex", u"Round Edges Texmap paramblock", &g_roundEdgesTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    RoundEdgesTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Round Edges Texmap", 0, 0, &g_dlgProc});
        // A radius of 0 is allowed and turns the rounding off: Update then skips the radius map
        // and perturbation skips the shader.
        desc.AddParam(spinner(C::RADIUS, u"radius", TYPE_WORLD, 1.f, 0.f, 1e30f, C::IDC_RADIUS_EDIT, C::IDC_RADIUS_SPIN,
                              u"Radius of the effect"));
        ParamDef d = MakeParam(C::SAMPLES, u"samples", TYPE_INT, IntValue(10), P_ANIMATABLE);
        d.local_name = u"Number of samples to take";
        d.ctrlType = TYPE_SPINNER;
        d.ctrlIds = {C::IDC_SAMPLES_EDIT, C::IDC_SAMPLES_SPIN};
        d.hasRange = true;
        d.range_low.i = 1;
        d.range_high.i = 99;
        desc.AddParam(d);
        desc.AddParam(mapButton(C::MAP_RADIUS, u"mapRadius", 1, C::IDC_RADIUS_MAP, u"Radius texmap"));
        desc.AddParam(checkbox(C::MAP_ON_RADIUS, u"mapOnRadius", true, C::IDC_RADIUS_MAP_ON, u"Radius texmap enabled"));
        desc.AddParam(mapButton(C::MAP_ADDITIONAL_BUMP, u"mapAdditionalBump", 0, C::IDC_BUMP_MAP,
                                u"Additional bump map"));
        desc.AddParam(checkbox(C::MAP_ON_ADDITIONAL, u"mapOnAdditional", true, C::IDC_BUMP_MAP_ON,
                               u"Additional bump map enabled"));
        // A negative strength reverses the bump. Update treats values within 0.000001 of zero as
        // no bump at all.
        desc.AddParam(spinner(C::MAP_STRENGTH_ADDITIONAL, u"mapStrengthAdditional", TYPE_FLOAT, 1.f, -999.f, 999.f,
                              C::IDC_STRENGTH_EDIT, C::IDC_STRENGTH_SPIN, u"Strength of the additional bump map"));
        d = MakeParam(C::EXCLUDE_MODE, u"excludeMode", TYPE_INT, IntValue(0), P_ANIMATABLE);
        d.local_name = u"effectExclude";
        d.hasRange = true;
        d.range_low.i = 0;
        d.range_high.i = 2;
        d.ctrlType = TYPE_RADIO;
        d.ctrlIds = {C::IDC_NO_EXCLUDES, C::IDC_EXCLUDE_OTHERS, C::IDC_EXCLUDE_LIST};
        // Values pair with the buttons by position, so the third button, the exclude list, stores
        // 2. Update stops on a mode it doesn't know, so a new button needs a case there and a
        // wider range here.
        d.radioValues = {0, 1, 2};
        desc.AddParam(withTooltip(
            d, u"Different ways how to limit the effect.\r\n\r\n-\"No excludes\" - all nearby objects cause curvature "
               u"of edges.\r\n-\"Exclude all other objects\" - only the same object will cause curvature.\r\n-\"Use "
               u"exclude list\" excludes particular objects from curving the edges."));
        d = MakeParam(C::EXCLUDE_LIST, u"excludeList", TYPE_INODE_TAB, PB2Value(), P_VARIABLE_SIZE);
        d.local_name = u"excludeList";
        desc.AddParam(d);
        // The flag has no control of its own. It goes with the exclusion list: the list's editor,
        // the button's label and the loading in Update each take both ids.
        desc.AddParam(checkbox(C::INCLUDE_MOD, u"includeMod", false, 0, u"includeMod", P_ANIMATABLE | 0x20));
    }
};

RoundEdgesTexBlock g_block;

/// The processor's approximate 1 / sqrt(x) (about 12 bits), for four lanes.
__m128 fastRsqrt(__m128 x) { return _mm_rsqrt_ps(x); }

float dot3(__m128 a, __m128 b) {
    // _mm_store_ps needs an address aligned to 16 bytes, hence the alignas.
    alignas(16) float p[4];
    _mm_store_ps(p, _mm_mul_ps(a, b));
    // The fourth lane is left out of the sum, so its content never affects a length.
    return p[0] + p[1] + p[2];
}

__m128 lanes(const Point3& p) { return _mm_setr_ps(p.x, p.y, p.z, 0.f); }

Point3 point(__m128 v) {
    alignas(16) float p[4];
    _mm_store_ps(p, v);
    return Point3(p[0], p[1], p[2]);
}

} // namespace

ClassDescCommon* getRoundEdgesTexCd() { return &g_roundEdgesTexCd; }

// Each switch is read with valid before the code branches on it. The result therefore expires when
// an animated switch changes, even if the map behind it is off now.
void RoundEdgesTex::Update(TimeValue t, Interval& valid) {
    int samples = 10;
    pblock->GetValue(SAMPLES, t, samples, valid);
    m_shader.samples = samples;
    int mode = 0;
    pblock->GetValue(EXCLUDE_MODE, t, mode, valid);
    switch (mode) {
    case NO_EXCLUDES:
        m_shader.excludeMode = AoShader::LIST;
        // No excludes is the list mode with an empty list, which replaces the list an earlier
        // Update may have left in the shader.
        m_shader.setExcludeList(ExcludedNodes());
        break;
    case SAME_OBJECT_ONLY:
        m_shader.excludeMode = AoShader::OTHER;
        break;
    case USE_LIST: {
        m_shader.excludeMode = AoShader::LIST;
        ExcludedNodes nodes;
        loadNodeListFromParamBlock(pblock, EXCLUDE_LIST, INCLUDE_MOD, nodes);
        m_shader.setExcludeList(nodes);
        break;
    }
    default:
        VELMIX_STOP();
    }
    pblock->GetValue(RADIUS, t, m_radius, valid);
    // The pointer is cleared first, so that a map used by an earlier Update is dropped once it is
    // switched off or the radius becomes 0.
    m_radiusMap = nullptr;
    int radiusMapOn = 0;
    pblock->GetValue(MAP_ON_RADIUS, t, radiusMapOn, valid);
    // The map only scales the radius, so with a radius of 0 it could change nothing and is neither
    // fetched nor updated.
    if (m_radius > 0.f && radiusMapOn) {
        pblock->GetValue(MAP_RADIUS, t, m_radiusMap, valid);
        if (m_radiusMap) {
            m_radiusMap->Update(t, valid);
        }
    }
    m_bumpMap = nullptr;
    int bumpOn = 0;
    pblock->GetValue(MAP_ON_ADDITIONAL, t, bumpOn, valid);
    if (bumpOn) {
        pblock->GetValue(MAP_STRENGTH_ADDITIONAL, t, m_strength, valid);
        // A negligible strength leaves m_bumpMap null, which saves the map's update here and its
        // evaluation at each point.
        if (std::fabs(m_strength) > 0.000001f) {
            pblock->GetValue(MAP_ADDITIONAL_BUMP, t, m_bumpMap, valid);
            if (m_bumpMap) {
                m_bumpMap->Update(t, valid);
            }
        }
    }
}

// With shading normal N the result is normalize(N + bump) + round - N, the offset that takes N to
// the bent normal. Without a point of the core the shader has nothing to work on and the offset is
// zero, so EvalColor gives black there.
Point3 RoundEdgesTex::perturbation(ShadeContext& sc) const {
    const IShadeContext* core = renderPointOf(sc);
    if (!core) {
        return Point3();
    }
    __m128 bump = _mm_setzero_ps();
    if (m_bumpMap) {
        // The factor 0.25 is matched by the 4 in EvalNormalPerturb. With N = (0, 0, 1), strength 1
        // and a map perturbation of (0.04, 0, 0), the bump is 0.01 and the offset about (0.01, 0,
        // 0), which goes out as about 0.04 again.
        bump = _mm_mul_ps(lanes(m_bumpMap->EvalNormalPerturb(sc)), _mm_set1_ps(0.25f * m_strength));
    }
    __m128 round = _mm_setzero_ps();
    if (m_radius > 0.f) {
        // The map's value multiplies the radius and doesn't replace it: 0.5 with a radius of 2
        // gives 1.
        const float factor = m_radiusMap ? m_radiusMap->EvalMono(sc) : 1.f;
        const Dir d = m_shader.evalPerturbation(*core, factor * m_radius);
        round = _mm_setr_ps(d[0], d[1], d[2], 0.f);
    }
    const Dir n = core->getShadingNormal();
    const __m128 normal = _mm_setr_ps(n[0], n[1], n[2], 0.f);
    const __m128 bent = _mm_add_ps(normal, bump);
    // Only the normal with the bump is normalized; the rounding is added afterwards at full size.
    // The inverse root is approximate, so with no bump and no rounding the final difference is
    // near zero but need not be exactly zero.
    const __m128 unit = _mm_mul_ps(bent, fastRsqrt(_mm_set1_ps(dot3(bent, bent))));
    return point(_mm_sub_ps(_mm_add_ps(unit, round), normal));
}

AColor RoundEdgesTex::EvalColor(ShadeContext& sc) {
    const __m128 p = lanes(perturbation(sc));
    const float squared = dot3(p, p);
    float length = 0.f;
    // The length is the reciprocal of the inverse root, both by approximate instructions, so a
    // square of 0.04 gives about 0.2. A square of zero or NaN fails the test and leaves the length
    // at 0.
    if (squared > 0.f) {
        length = _mm_cvtss_f32(_mm_rcp_ss(_mm_rsqrt_ss(_mm_set_ss(squared))));
    }
    return AColor(length, length, length, 1.f);
}

// The factor applies to the whole offset. It cancels the 0.25 on the bump, while the rounding,
// which was not scaled down, comes out four times as large.
Point3 RoundEdgesTex::EvalNormalPerturb(ShadeContext& sc) { return perturbation(sc) * 4.f; }

ParamDlg* RoundEdgesTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    // The rollout finds its template by id, so the template is registered before the base class
    // creates the dialog.
    registerTemplate();
    return TexmapTemplate<RoundEdgesTexTraits>::CreateParamDlg(editor, params);
}

bool RoundEdgesTex::exportMap(IResourceManager&, const Contract::ChildMapExporter& exportChild,
                              XmlWriterNode& element) {
    element.addAttribute("class", "RoundEdges");
    element.addChild("samples", toString(m_shader.samples));
    element.addChild("maxRadius", toString(m_radius));
    element.addAttribute("originalMapClass", "RoundEdgesTex");
    // The pointer is null when the map is switched off or the radius is 0, and mappedRadius is
    // then left out. maxRadius is written either way.
    if (m_radiusMap) {
        exportChild(m_radiusMap, Rgb(0.f, 0.f, 0.f), element.addChild("mappedRadius").addChild("map"));
    }
    return true;
}

void RoundEdgesTex::copyCache(const RoundEdgesTex& from) {
    m_shader = from.m_shader;
    m_radius = from.m_radius;
    m_strength = from.m_strength;
    // The source's pointer only tells whether it used a map, which carries over its switch and
    // radius test. The pointer itself comes from this object's own block, since a copy can refer
    // to other maps, so the block must be filled before this call.
    m_radiusMap = from.m_radiusMap ? pblock->GetTexmap(MAP_RADIUS, 0) : nullptr;
    m_bumpMap = from.m_bumpMap ? pblock->GetTexmap(MAP_ADDITIONAL_BUMP, 0) : nullptr;
}

} // namespace Velmix

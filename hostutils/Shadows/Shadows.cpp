/*
 * Implements the shadow type's parameter block, its rollout and the generator that traces shadow
 * rays through the core. CreateShadowGenerator hands the block to a generator; Update then copies
 * the light's placement and the settings into members, and Sample works from those copies alone,
 * so Update has to run first. Sample reports the shadow through the transmission field of the
 * light context, not through its return value, which is 1 on every path. The block is declared
 * during static initialisation, the dialog template only when the first rollout is opened.
 */
#include "hostutils/Shadows/Shadows.h"

#include "core/api/BBox.h"
#include "core/api/IShadeContext.h"
#include "host/objects/Lights.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/LightShadow.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

constexpr int TABLE_INDEX = 2;
constexpr float QUARTER_PI = 0.78539816f;

TableClassDesc<Shadows> g_shadowsCd(u"Velmix", TABLE_INDEX);

// The descriptor is a function-local static, so it is built on the first call and every caller
// gets the same one.
Host::ParamBlockDesc2& shadowsBlock() {
    static Host::ParamBlockDesc2 block(0, u"VelmixShadowsPb", u"Velmix Shadows PB", &g_shadowsCd,
                                       Host::P_AUTO_CONSTRUCT | Host::P_AUTO_UI | Host::P_VERSION, 1983712, 0);
    // Initialising this static runs the lambda exactly once, which keeps later calls from adding
    // the parameters again.
    static const bool declared = [] {
        block.AddRollout(Host::ParamRollout{0, Shadows::TEMPLATE, u"Velmix Shadows", 0, 0, nullptr});
        Host::ParamDef area = Host::MakeParam(Shadows::AREA_SHADOWS, u"areaShadows", Host::TYPE_BOOL, Host::IntValue(0),
                                              Host::P_ANIMATABLE);
        area.local_name = u"useAreaShadows";
        area.ctrlType = Host::TYPE_SINGLECHECKBOX;
        area.ctrlIds = {Shadows::IDC_AREA_SHADOWS};
        area.tooltip = u"Enables fake area shadows, simulating sphere emitter. They take longer to compute, but "
                       u"produce more plausible visual effect";
        block.AddParam(area);
        Host::ParamDef radius = Host::MakeParam(Shadows::AREA_RADIUS, u"areaRadius", Host::TYPE_WORLD,
                                                Host::FloatValue(10.f), Host::P_ANIMATABLE);
        radius.local_name = u"areaRadius";
        radius.hasRange = true;
        // The spinner has a lower limit but no finite upper one; Update applies the same minimum
        // again.
        radius.range_low = Host::FloatValue(Shadows::MIN_RADIUS);
        radius.range_high = Host::FloatValue(std::numeric_limits<float>::infinity());
        radius.ctrlType = Host::TYPE_SPINNER;
        radius.editType = Host::EDITTYPE_UNIVERSE;
        radius.ctrlIds = {Shadows::IDC_RADIUS_EDIT, Shadows::IDC_RADIUS_SPIN};
        block.AddParam(radius);
        Host::ParamDef samples =
            Host::MakeParam(Shadows::SAMPLES, u"samples", Host::TYPE_INT, Host::IntValue(10), Host::P_ANIMATABLE);
        samples.local_name = u"areaSamples";
        samples.hasRange = true;
        samples.range_low = Host::IntValue(1);
        samples.range_high = Host::IntValue(999);
        samples.ctrlType = Host::TYPE_SPINNER;
        samples.editType = Host::EDITTYPE_INT;
        samples.ctrlIds = {Shadows::IDC_SAMPLES_EDIT, Shadows::IDC_SAMPLES_SPIN};
        samples.tooltip = u"How many samples to use when area shadows are turned on. Higher values take longer to "
                          u"compute, but produce more clean shadow boundaries.";
        block.AddParam(samples);
        return true;
    }();
    (void)declared;
    return block;
}

// Registers the template on the first call only. The flag is a plain bool without a lock, in line
// with the rule that the type is used on the user-interface thread.
void registerTemplate() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    Host::DialogTemplate d;
    d.id = Shadows::TEMPLATE;
    d.width = 107;
    d.title = u"Velmix Shadows";
    using namespace DialogRows;
    LayOut(d, {line({check(Shadows::IDC_AREA_SHADOWS, u"Use area (soft) shadows")}),
               line({label(u"Area radius:", 50), spinner(Shadows::IDC_RADIUS_EDIT, Shadows::IDC_RADIUS_SPIN, 43)}),
               line({label(u"Area samples:", 50), spinner(Shadows::IDC_SAMPLES_EDIT, Shadows::IDC_SAMPLES_SPIN, 43)})});
    Host::RegisterDialogTemplate(utilitiesModule(), d);
}

/// The block's rollout in a light's page; ends the map with the dialog.
class ShadowDlg : public Host::ShadowParamDlg {
public:
    // The template must be registered before the map that names it is created. If the interface is
    // not an IObjParam, m_map stays null and no rollout appears.
    ShadowDlg(Host::IParamBlock2* block, Host::Interface* ip) {
        registerTemplate();
        if (auto* objParam = dynamic_cast<Host::IObjParam*>(ip)) {
            // Among the light's standard rollouts, after those of the light itself.
            m_map = Host::CreateCPParamMap2(block, objParam, utilitiesModule(), Shadows::TEMPLATE, u"Velmix Shadows", 0,
                                            nullptr, Host::ROLLUP_CAT_STANDARD);
        }
    }
    ~ShadowDlg() override {
        if (m_map) {
            Host::DestroyCPParamMap2(m_map);
        }
    }
    // Requires an object made with new, as CreateShadowParamDlg does; the destructor then removes
    // the rollout.
    void DeleteThis() override { delete this; }
    Host::IParamMap2* map() const { return m_map; }

private:
    Host::IParamMap2* m_map = nullptr;
};

// Forces the declaration at static initialisation, after g_shadowsCd, whose address the block
// takes.
const bool g_blockDeclared = (shadowsBlock(), true);

/// The Shirley-Chiu concentric map of the unit square onto the unit disk.
void concentricDisk(float u, float v, float& x, float& y) {
    const float a = 2.f * u - 1.f;
    const float b = 2.f * v - 1.f;
    // At the centre both ratios below would be 0/0, so this case is answered directly.
    if (a == 0.f && b == 0.f) {
        x = y = 0.f;
        return;
    }
    float r, phi;
    // Comparing squares picks the larger magnitude, so the divisor is never zero. The radius may
    // be negative, which flips the point to the opposite side. For u = 1, v = 0.75, a is 1 and b
    // is 0.5, giving r = 1, phi = pi/8 and the point (0.924, 0.383).
    if (a * a > b * b) {
        r = a;
        phi = QUARTER_PI * (b / a);
    } else {
        r = b;
        phi = 2.f * QUARTER_PI - QUARTER_PI * (a / b);
    }
    x = r * std::cos(phi);
    y = r * std::sin(phi);
}

Float4 cross3(const Float4& a, const Float4& b) {
    return Float4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.f);
}

// Ignores the fourth component and returns zero for a zero vector instead of dividing by its
// length.
Float4 normalized(const Float4& v) {
    const float length = Dir(v & xyzMask()).length();
    return length > 0.f ? (v & xyzMask()) * Float4(1.f / length) : Float4(0.f);
}

} // namespace

ClassDescCommon* getShadowsCd() { return &g_shadowsCd; }

// Keeps plain pointers to the block and the light description and deletes neither, so both must
// still exist whenever Update is called.
class Shadows::VelmixShadowsGen : public Host::ShadowGenerator {
public:
    VelmixShadowsGen(Host::IParamBlock2* block, Host::ObjLightDesc* desc) : m_block(block), m_desc(desc) {}

    int Update(Host::TimeValue t, const Host::RendContext&, Host::RenderGlobalContext*, Host::Matrix3& lightToWorld,
               float, float, float) override {
        m_directional = m_desc && m_desc->ls.type == Host::DIRECT_LGT;
        const Host::Point3 p = lightToWorld.GetTrans();
        // Normalising removes the light's scale: a z axis of (3, 0, 0) becomes (1, 0, 0). This
        // axis points from the scene towards the light, as target() relies on.
        const Host::Point3 z = Host::Normalize(lightToWorld.VectorTransform(Host::Point3(0.f, 0.f, 1.f)));
        m_position = Float4(p.x, p.y, p.z, 0.f);
        m_direction = Float4(z.x, z.y, z.z, 0.f);
        // Directional lights get hard shadows even with area shadows on. The limits below also
        // hold for values that did not come through the spinners.
        if (!m_directional && m_block && m_block->GetInt(AREA_SHADOWS, t)) {
            m_radius = std::max(MIN_RADIUS, m_block->GetFloat(AREA_RADIUS, t));
            m_samples = std::clamp(m_block->GetInt(SAMPLES, t), 1, 999);
        } else {
            m_radius = 0.f;
            m_samples = 0;
        }
        return 1;
    }
    float Sample(Host::ShadeContext& sc, Host::Point3&, Host::Color&) override {
        LightShadow* light = lightShadowOf(sc);
        // Without the renderer's light context nothing is traced or written.
        if (!light || !light->core) {
            return 1.f;
        }
        const IShadeContext& core = *light->core;
        const Float4 p = core.getPosition().asFloat4() & xyzMask();
        Float4 sum(0.f);
        // Scales the ray count by the path weight and truncates: 10 samples at weight 0.25 give 2
        // rays. At weight 0 the minimum of one ray still applies, which also keeps the division by
        // n valid.
        const int n = m_samples > 0 ? std::max(1, int(core.getPathWeight() * float(m_samples))) : 1;
        for (int i = 0; i < n; ++i) {
            sum += core.traceShadow(Pos(target(core, p)), 0).asFloat4();
        }
        const Float4 mean = sum * Float4(1.f / float(n));
        for (int i = 0; i < 4; ++i) {
            light->transmission[i] = mean[i];
        }
        return 1.f;
    }

    bool directional() const { return m_directional; }
    float radius() const { return m_radius; }
    int samples() const { return m_samples; }

private:
    // Picks the end point of one shadow ray from p; with an area light each call draws a new
    // random point.
    Float4 target(const IShadeContext& core, const Float4& p) const {
        if (m_directional) {
            const BBox bounds = core.getSceneBounds();
            const float diagonal = Dir((bounds.maximum - bounds.minimum) & xyzMask()).length();
            // Going one scene diagonal along the axis takes the ray past the geometry for any
            // point inside the bounds; a box of 20 per side gives about 34.6. Bounds without a
            // finite diagonal use 1e6.
            return p + m_direction * Float4(std::isfinite(diagonal) ? diagonal : 1e6f);
        }
        if (m_radius <= 0.f) {
            return m_position;
        }
        const Float4 l = normalized(m_position - p);
        // A direction almost parallel to z would make the cross product nearly vanish, so x serves
        // as the helper axis there.
        const Float4 auxiliary = std::fabs(l[2]) > 0.999f ? Float4(1.f, 0.f, 0.f, 0.f) : Float4(0.f, 0.f, 1.f, 0.f);
        const Float4 u = normalized(cross3(l, auxiliary));
        const Float4 v = normalized(cross3(l, u));
        const Vector2 random = core.sample2D();
        float x = 0.f, y = 0.f;
        concentricDisk(random.x, random.y, x, y);
        // The disk is centred on the light and perpendicular to the line from p. If p coincides
        // with the light, u and v are zero and the target is the light's position.
        return m_position + (u * Float4(x * m_radius) + v * Float4(y * m_radius));
    }

    Host::IParamBlock2* m_block;
    Float4 m_position;
    Float4 m_direction{0.f, 0.f, 1.f, 0.f};
    bool m_directional = false;
    // Zero radius and zero samples together mean a hard shadow with a single ray.
    float m_radius = 0.f;
    int m_samples = 0;
    Host::ObjLightDesc* m_desc;
};

Host::ShadowParamDlg* Shadows::CreateShadowParamDlg(Host::Interface* ip) {
    return pblock ? new ShadowDlg(pblock, ip) : nullptr;
}

// The block may be null here; Update then falls back to hard shadows.
Host::ShadowGenerator* Shadows::CreateShadowGenerator(Host::LightObject*, Host::ObjLightDesc* desc, Host::ULONG) {
    return new VelmixShadowsGen(pblock, desc);
}

} // namespace Velmix

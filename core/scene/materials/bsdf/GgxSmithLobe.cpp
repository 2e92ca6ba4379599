#include "core/scene/materials/bsdf/GgxSmithLobe.h"

#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/LobeMath.h"

#include <cmath>

namespace Velmix {

using namespace LobeMath;

namespace {

/// Roughness to GGX alpha.
float ggxAlpha(float x) {
    const float p = ((0.0257436f * x - 0.0601807f) * x + 0.0821167f) * x + 0.0004f;
    const float q = ((-4.51819f * x + 13.2656f) * x - 12.9047f) * x + 4.26514f;
    return p / q;
}

/// Energy compensation over s_k = au^k + av^k.
float compensation(float au, float av) {
    float s[4];
    float pu = au;
    float pv = av;
    for (int k = 0; k < 4; ++k) {
        s[k] = pu + pv;
        pu *= au;
        pv *= av;
    }
    auto sum = [&s](float c0, float c1, float c2, float c3) { return ((c0 * s[0] + c1 * s[1]) + c2 * s[2]) + c3 * s[3]; };
    if (au > 0.5f && av > 0.5f) {
        return (sum(209.879f, -458.107f, 433.918f, -150.148f) - 67.4245f) /
               (sum(145.561f, -306.913f, 280.325f, -93.9296f) - 47.3564f);
    }
    return (sum(-27.7689f, 178.666f, -372.718f, 233.669f) + 11.7419f) /
           (sum(-26.4815f, 169.355f, -349.965f, 215.679f) + 11.667f);
}

/// Smith masking of one direction (local coordinates).
float smithG1(const Dir& x, float au, float av) {
    const float n2 = x.z() * x.z();
    if (n2 >= 0.999f) {
        return 1.f;
    }
    return 2.f / (1.f + std::sqrt(1.f + (au * au * x.x() * x.x() + av * av * x.y() * x.y()) / n2));
}

float ggxD(const Dir& h, float au, float av) {
    const float e = (h.x() * h.x()) / (au * au) + (h.y() * h.y()) / (av * av) + h.z() * h.z();
    return 1.f / (PI * au * av * e * e);
}

/// Albedo of the uncompensated isotropic lobe (white, Ng = N) over alpha and cos(view), for
/// capping the compensation where the fitted factor would create energy.
class AlbedoTable {
public:
    static constexpr int N = 16;
    static inline const float ALPHA_MAX = ggxAlpha(1.f);

    AlbedoTable() {
        const Dir n(0.f, 0.f, 1.f);
        const Dir u(1.f, 0.f, 0.f);
        const Dir v(0.f, 1.f, 0.f);
        constexpr int STRATA = 24;
        for (int i = 0; i <= N; ++i) {
            GgxSmithLobe lobe(Rgb(1.f, 1.f, 1.f), 1.f, 0.5f, u, v, n, 0, 1.f);
            lobe.p1 = lobe.p2 = std::max(ALPHA_MAX * float(i) / N, 1e-4f);
            for (int j = 0; j <= N; ++j) {
                const float mu = std::max(float(j) / N, 0.02f);
                const Dir wo(std::sqrt(1.f - mu * mu), 0.f, mu);
                double sum = 0.0;
                for (int a = 0; a < STRATA; ++a) {
                    for (int b = 0; b < STRATA; ++b) {
                        Dir d;
                        if (!lobe.sample(n, wo, (a + 0.5f) / STRATA, (b + 0.5f) / STRATA, d)) {
                            continue;
                        }
                        BsdfValue value;
                        float pdf = 0.f;
                        lobe.evaluate(n, wo, 1.f, &d, 1, &value, &pdf);
                        if (pdf > 0.f) {
                            sum += value.reflection.r() / pdf;
                        }
                    }
                }
                m_albedo[i][j] = float(sum / (STRATA * STRATA));
            }
        }
    }

    /// Bilinear in alpha and mu.
    float at(float alpha, float mu) const {
        const float fx = std::clamp(alpha / ALPHA_MAX, 0.f, 1.f) * N;
        const float fm = std::clamp(mu, 0.f, 1.f) * N;
        const int i = std::min(int(fx), N - 1);
        const int j = std::min(int(fm), N - 1);
        const float tx = fx - i;
        const float tm = fm - j;
        return (1.f - tx) * ((1.f - tm) * m_albedo[i][j] + tm * m_albedo[i][j + 1]) +
               tx * ((1.f - tm) * m_albedo[i + 1][j] + tm * m_albedo[i + 1][j + 1]);
    }

private:
    float m_albedo[N + 1][N + 1];
};

const AlbedoTable& albedoTable() {
    static const AlbedoTable table;
    return table;
}

} // namespace

GgxSmithLobe::GgxSmithLobe(const Rgb& lobeColor, float roughness, float anisotropy, const Dir& u, const Dir& v,
                           const Dir& n, int flags, float fresnelEta)
    : BsdfLobe(lobeColor, roughness, u, v, n, flags, fresnelEta) {
    float au;
    float av;
    anisotropicAlphas(roughness, anisotropy, au, av);
    p1 = ggxAlpha(au);
    p2 = ggxAlpha(av);
    if (flags & BsdfFlags::ENERGY_COMPENSATION) {
        const float k = compensation(au, av);
        color = Rgb(color.asFloat4() * Float4(k, k, k, 1.f));
        // Kept for the cap in evaluate.
        frame[1].set(3, k);
    }
}

bool GgxSmithLobe::sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const {
    const float au = p1;
    const float av = p2;
    const Dir lo = toLocal(wo);
    // Viewed from below the shading hemisphere no microfacet is visible.
    if (!(lo.z() > 1e-6f)) {
        return false;
    }
    const Dir s = normalize(Dir(au * lo.x(), av * lo.y(), lo.z()));
    float tanTheta = 0.f;
    float cosPhi = 1.f;
    float sinPhi = 0.f;
    if (s.z() < 0.99999f) {
        const float sinTheta = std::sqrt(1.f - s.z() * s.z());
        cosPhi = s.x() / sinTheta;
        sinPhi = s.y() / sinTheta;
        tanTheta = sinTheta / s.z();
    }
    float x;
    float y;
    if (tanTheta >= 1e-4f) {
        float a = u * (1.f + std::sqrt(1.f + tanTheta * tanTheta)) - 1.f;
        if (std::fabs(a) == 1.f) {
            a -= std::copysign(1e-6f, a);
        }
        const float t = 1.f / (a * a - 1.f);
        const float dd = std::sqrt(std::max(tanTheta * tanTheta * t * t - (a * a - tanTheta * tanTheta) * t, 0.f));
        x = t * tanTheta + dd;
        if (a < 0.f || x > 1.f / tanTheta) {
            x = t * tanTheta - dd;
        }
        const float z = 2.f * std::fabs(v - 0.5f);
        const float sign = v > 0.5f ? 1.f : -1.f;
        y = sign * std::sqrt(1.f + x * x) *
            ((((0.79023504f - 0.3657289f * z) * z - 0.42496583f) * z + 0.00015299885f) /
             ((((0.16950782f * z - 0.39720353f) * z - 0.23250054f) * z + 1.f) * z - 0.53982586f));
    } else {
        const float r = std::sqrt(std::max(u / (1.f - u), 0.f));
        x = r * std::cos(TWO_PI * v);
        y = r * std::sin(TWO_PI * v);
    }
    const float xr = x * cosPhi - y * sinPhi;
    const float yr = x * sinPhi + y * cosPhi;
    const Dir m = toWorld(normalize(Dir(-au * xr, -av * yr, 1.f)));
    return reflectAbout(m, ng, wo, out);
}

Dir GgxSmithLobe::sampleSpecular(const Dir& ng, const Dir& wo, float, Rgb& weight) const {
    return mirrorSpecular(ng, wo, weight);
}

void GgxSmithLobe::evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                            float* pdfs) const {
    const float au = p1;
    const float av = p2;
    const Dir lo = toLocal(wo);
    if (!(lo.z() > 1e-6f)) {
        return;
    }
    const float g1o = smithG1(lo, au, av);
    const Rgb col = colorRgb();
    // The fitted compensation does not depend on the directions and overshoots at grazing views of
    // rough lobes. Capping by the larger compensated albedo of the two directions keeps every
    // albedo at most 1 and the lobe symmetric.
    const bool capped = (bsdfFlags() & BsdfFlags::ENERGY_COMPENSATION) != 0;
    const float compensation = frame[1][3];
    const float alpha = std::sqrt(au * av);
    const float compensatedView = capped ? compensation * albedoTable().at(alpha, lo.z()) : 0.f;
    const bool microfacetFresnel = (bsdfFlags() & BsdfFlags::MICROFACET_FRESNEL) != 0;
    const float eta = fresnelIor();
    // The colour carries the Fresnel term about the normal; with the microfacet variant it is
    // replaced by that of the half vector. Without reflectance about the normal there is
    // nothing to replace.
    const float fresnelNormal = microfacetFresnel ? dielectricFresnel(lo.z(), eta) : 1.f;
    const bool replaceFresnel = microfacetFresnel && fresnelNormal > 1e-6f;
    for (int i = 0; i < count; ++i) {
        const Dir& d = dirs[i];
        const Dir ld = toLocal(d);
        Dir h;
        if (!(ld.z() > 0.f && dot(ng, d) > 0.f && halfVector(lo, ld, h))) {
            continue;
        }
        const float dist = ggxD(h, au, av);
        const float pdf = dist * g1o / (4.f * lo.z());
        float f = pdf * smithG1(ld, au, av);
        if (capped) {
            const float compensated = std::max(compensatedView, compensation * albedoTable().at(alpha, ld.z()));
            if (compensated > 1.f) {
                f /= compensated;
            }
        }
        if (replaceFresnel) {
            f *= dielectricFresnel(std::min(dot(h, lo), 1.f), eta) / fresnelNormal;
        }
        if (w * pdf > 1e-6f && std::isfinite(pdf) && std::isfinite(f)) {
            values[i].reflection += col * f;
            pdfs[i] += w * pdf;
        }
    }
}

} // namespace Velmix

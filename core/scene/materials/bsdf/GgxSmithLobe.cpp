#include "core/scene/materials/bsdf/GgxSmithLobe.h"

#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/LobeMath.h"

#include <algorithm>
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
/// capping the compensation where the fitted factor would create energy: entry [i][j] is the lobe
/// of alpha max(ALPHA_MAX i / 16, 1e-4) seen at cos(view) max(j / 16, 0.02), the mean of value /
/// density over its own samples at the 24 x 24 stratum centres (GgxSmithLobe_test.cpp recomputes
/// it so).
constexpr float ALBEDO_TABLE[GgxSmithLobe::ALBEDO_STEPS + 1][GgxSmithLobe::ALBEDO_STEPS + 1] = {
    {0x1.ffff2ep-1, 0x1.ffffecp-1, 0x1.fffffcp-1, 0x1p+0, 0x1p+0, 0x1p+0, 
     0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0, 
     0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0},
    {0x1.c3ca88p-1, 0x1.d4d48ap-1, 0x1.f59908p-1, 0x1.fc94a2p-1, 0x1.fe4f2cp-1, 0x1.ff00a8p-1, 
     0x1.ff5ad2p-1, 0x1.ff8f3ep-1, 0x1.ffb086p-1, 0x1.ffc704p-1, 0x1.ffd6f4p-1, 0x1.ffe2a8p-1, 
     0x1.ffeb82p-1, 0x1.fff25ep-1, 0x1.fff7cep-1, 0x1.fffc2cp-1, 0x1.ffffaap-1},
    {0x1.cf604ep-1, 0x1.c3bb4p-1, 0x1.d4c3a4p-1, 0x1.e85edep-1, 0x1.f5862p-1, 0x1.fa9b1cp-1, 
     0x1.fccb3p-1, 0x1.fdeaa6p-1, 0x1.fe92eep-1, 0x1.fefec2p-1, 0x1.ff4868p-1, 0x1.ff7d22p-1, 
     0x1.ffa446p-1, 0x1.ffc232p-1, 0x1.ffd998p-1, 0x1.ffec44p-1, 0x1.fff9bap-1},
    {0x1.d48d66p-1, 0x1.c30c7ep-1, 0x1.c835f2p-1, 0x1.d4950ap-1, 0x1.e0549ap-1, 0x1.ed5cc6p-1, 
     0x1.f53162p-1, 0x1.f961aep-1, 0x1.fbb32ap-1, 0x1.fd145cp-1, 0x1.fdf646p-1, 0x1.fe8fcap-1, 
     0x1.fefd4p-1, 0x1.ff4e4ep-1, 0x1.ff8c32p-1, 0x1.ffbc9ap-1, 0x1.ffd4eap-1},
    {0x1.d657ep-1, 0x1.c545cep-1, 0x1.c260ecp-1, 0x1.ca7b72p-1, 0x1.d3f2c8p-1, 0x1.dba12p-1, 
     0x1.e68724p-1, 0x1.eed43p-1, 0x1.f428bap-1, 0x1.f7ab9ap-1, 0x1.fa211p-1, 0x1.fbccc8p-1, 
     0x1.fcf9dep-1, 0x1.fdd44ep-1, 0x1.fe76f6p-1, 0x1.fef2dp-1, 0x1.fef67cp-1},
    {0x1.d647a4p-1, 0x1.c7f78p-1, 0x1.bf5aaap-1, 0x1.c2a20cp-1, 0x1.ca3674p-1, 0x1.d1e1bep-1, 
     0x1.d8110ap-1, 0x1.dfe054p-1, 0x1.e7b604p-1, 0x1.ede1acp-1, 0x1.f24d64p-1, 0x1.f55b8ep-1, 
     0x1.f779c2p-1, 0x1.f8f856p-1, 0x1.fa0cfep-1, 0x1.fada48p-1, 0x1.f4407cp-1},
    {0x1.d4f012p-1, 0x1.c894ap-1, 0x1.bd7d7ep-1, 0x1.bdcb62p-1, 0x1.c2cc44p-1, 0x1.c993c8p-1, 
     0x1.d02aa2p-1, 0x1.d5ba6cp-1, 0x1.db3f42p-1, 0x1.e23154p-1, 0x1.e84edp-1, 0x1.ed2d2cp-1, 
     0x1.f0d6d2p-1, 0x1.f3d5d4p-1, 0x1.f614b4p-1, 0x1.f7c68ep-1, 0x1.e927bcp-1},
    {0x1.d2a41p-1, 0x1.c79794p-1, 0x1.bb06p-1, 0x1.b8efaep-1, 0x1.bb4b72p-1, 0x1.c07686p-1, 
     0x1.c681ccp-1, 0x1.cc542ep-1, 0x1.d16a7cp-1, 0x1.d5af5ap-1, 0x1.db5c8cp-1, 0x1.e10ccep-1, 
     0x1.e615ep-1, 0x1.ea4728p-1, 0x1.edbc8ep-1, 0x1.f06df2p-1, 0x1.e6ea46p-1},
    {0x1.cfa2cp-1, 0x1.c57bb6p-1, 0x1.b800cap-1, 0x1.b3d2c2p-1, 0x1.b3fed4p-1, 0x1.b706e4p-1, 
     0x1.bbe3ecp-1, 0x1.c1429ap-1, 0x1.c66ca8p-1, 0x1.cb09d6p-1, 0x1.cefbaep-1, 0x1.d2f81p-1, 
     0x1.d7e1b6p-1, 0x1.dc98dap-1, 0x1.e0c552p-1, 0x1.e480d2p-1, 0x1.e127f6p-1},
    {0x1.cc1b2ep-1, 0x1.c27514p-1, 0x1.b503dp-1, 0x1.ae2f32p-1, 0x1.ac5fd8p-1, 0x1.adb516p-1, 
     0x1.b12366p-1, 0x1.b596fp-1, 0x1.ba6176p-1, 0x1.bf0e38p-1, 0x1.c35aeap-1, 0x1.c732a6p-1, 
     0x1.ca8686p-1, 0x1.ce7p-1, 0x1.d2bdf4p-1, 0x1.d6ea7cp-1, 0x1.d35b5p-1},
    {0x1.c82c54p-1, 0x1.becbecp-1, 0x1.b153bcp-1, 0x1.a8a2aep-1, 0x1.a55188p-1, 0x1.a4ca6p-1, 
     0x1.a6737ep-1, 0x1.a96e48p-1, 0x1.ad447cp-1, 0x1.b163bp-1, 0x1.b57a4ap-1, 0x1.b95684p-1, 
     0x1.bcdecap-1, 0x1.c00e34p-1, 0x1.c2e27ep-1, 0x1.c66c94p-1, 0x1.c9652p-1},
    {0x1.c3e912p-1, 0x1.baaaa6p-1, 0x1.ad477cp-1, 0x1.a33576p-1, 0x1.9ead4ep-1, 0x1.9ccd6ep-1, 
     0x1.9d1f4p-1, 0x1.9f5358p-1, 0x1.a27234p-1, 0x1.a61db8p-1, 0x1.aa1048p-1, 0x1.adfb5p-1, 
     0x1.b1b84ap-1, 0x1.b53098p-1, 0x1.b859a4p-1, 0x1.bb30a4p-1, 0x1.bfe544p-1},
    {0x1.bf5d4ap-1, 0x1.b62f7ap-1, 0x1.a8f9bep-1, 0x1.9e10eep-1, 0x1.98f6ap-1, 0x1.9705a2p-1, 
     0x1.969d5cp-1, 0x1.978facp-1, 0x1.99caf6p-1, 0x1.9ccd0ep-1, 0x1.a035c8p-1, 0x1.a3c95ap-1, 
     0x1.a75beep-1, 0x1.aacebp-1, 0x1.ae0d94p-1, 0x1.b10d2cp-1, 0x1.b12c32p-1},
    {0x1.ba9196p-1, 0x1.b169fep-1, 0x1.a4527cp-1, 0x1.996d3p-1, 0x1.9407acp-1, 0x1.912c2ap-1, 
     0x1.8fb8d2p-1, 0x1.8fb12p-1, 0x1.91001ep-1, 0x1.931c0ep-1, 0x1.95c4f2p-1, 0x1.98cdc6p-1, 
     0x1.9c17a4p-1, 0x1.9f6b36p-1, 0x1.a2af1ep-1, 0x1.a5d1fep-1, 0x1.a549eep-1},
    {0x1.b58d2ap-1, 0x1.ac5a66p-1, 0x1.9f5e52p-1, 0x1.9514c8p-1, 0x1.8e86fcp-1, 0x1.8ad232p-1, 
     0x1.886128p-1, 0x1.8751dep-1, 0x1.87756cp-1, 0x1.887fd2p-1, 0x1.8a5bc4p-1, 0x1.8cbe14p-1, 
     0x1.8f6f4p-1, 0x1.924cccp-1, 0x1.953d3ap-1, 0x1.984132p-1, 0x1.984798p-1},
    {0x1.b056b8p-1, 0x1.a70b5ep-1, 0x1.9a2f16p-1, 0x1.90242cp-1, 0x1.887c26p-1, 0x1.83f198p-1, 
     0x1.808b7cp-1, 0x1.7e7c3ep-1, 0x1.7d87e2p-1, 0x1.7d8e6ap-1, 0x1.7e565cp-1, 0x1.7fca3cp-1, 
     0x1.81d6ap-1, 0x1.843638p-1, 0x1.86bfccp-1, 0x1.89597ep-1, 0x1.88daf2p-1},
    {0x1.aaf4bap-1, 0x1.a18f2cp-1, 0x1.94e182p-1, 0x1.8ac142p-1, 0x1.820f9p-1, 0x1.7ca3cep-1, 
     0x1.785beep-1, 0x1.753f6ep-1, 0x1.735daap-1, 0x1.726c42p-1, 0x1.72581ep-1, 0x1.72f57ep-1, 
     0x1.740a8ep-1, 0x1.75a702p-1, 0x1.77a52ap-1, 0x1.79e3e2p-1, 0x1.7c474ep-1}
};

/// Bilinear in alpha and mu.
float tabulatedAlbedo(float alpha, float mu) {
    constexpr int N = GgxSmithLobe::ALBEDO_STEPS;
    const float fx = std::clamp(alpha / GgxSmithLobe::albedoAlphaMax(), 0.f, 1.f) * N;
    const float fm = std::clamp(mu, 0.f, 1.f) * N;
    const int i = std::min(int(fx), N - 1);
    const int j = std::min(int(fm), N - 1);
    const float tx = fx - i;
    const float tm = fm - j;
    return (1.f - tx) * ((1.f - tm) * ALBEDO_TABLE[i][j] + tm * ALBEDO_TABLE[i][j + 1]) +
           tx * ((1.f - tm) * ALBEDO_TABLE[i + 1][j] + tm * ALBEDO_TABLE[i + 1][j + 1]);
}

} // namespace

float GgxSmithLobe::albedoAlphaMax() {
    return ggxAlpha(1.f);
}

float GgxSmithLobe::albedoTableEntry(int i, int j) {
    return ALBEDO_TABLE[i][j];
}

GgxSmithLobe::Shape GgxSmithLobe::shapeOf(float roughness, float anisotropy, int flags) {
    float au;
    float av;
    anisotropicAlphas(roughness, anisotropy, au, av);
    Shape shape;
    shape.alphaU = ggxAlpha(au);
    shape.alphaV = ggxAlpha(av);
    if (flags & BsdfFlags::ENERGY_COMPENSATION) {
        shape.compensation = compensation(au, av);
    }
    return shape;
}

GgxSmithLobe::GgxSmithLobe(const Rgb& lobeColor, float roughness, float anisotropy, const Dir& u, const Dir& v,
                           const Dir& n, int flags, float fresnelEta)
    : GgxSmithLobe(lobeColor, roughness, shapeOf(roughness, anisotropy, flags), u, v, n, flags, fresnelEta) {}

GgxSmithLobe::GgxSmithLobe(const Rgb& lobeColor, float roughness, const Shape& shape, const Dir& u, const Dir& v,
                           const Dir& n, int flags, float fresnelEta)
    : BsdfLobe(lobeColor, roughness, u, v, n, flags, fresnelEta) {
    p1 = shape.alphaU;
    p2 = shape.alphaV;
    if (flags & BsdfFlags::ENERGY_COMPENSATION) {
        const float k = shape.compensation;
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
    const float compensatedView = capped ? compensation * tabulatedAlbedo(alpha, lo.z()) : 0.f;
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
            const float compensated = std::max(compensatedView, compensation * tabulatedAlbedo(alpha, ld.z()));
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

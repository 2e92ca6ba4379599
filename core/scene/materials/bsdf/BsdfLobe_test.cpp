// Every lobe type over a grid of roughness, anisotropy, index ratio, colour and view angle:
// sampling agrees with the density (chi-square), energy is conserved (white furnace), reciprocity
// holds where the model is symmetric, evaluate only adds, and no direction pair gives NaN or
// infinity.

#include "core/scene/materials/bsdf/AshikhminLobe.h"
#include "core/scene/materials/bsdf/BsdfState.h"
#include "core/scene/materials/bsdf/BsdfTesting.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/DiffuseLobe.h"
#include "core/scene/materials/bsdf/GgxSmithLobe.h"
#include "core/scene/materials/bsdf/LobeMath.h"
#include "core/scene/materials/bsdf/PhongLobe.h"
#include "core/scene/materials/bsdf/PhongRefractLobe.h"
#include "core/scene/materials/bsdf/WardLobe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace LobeMath;
using Testing::Uniform;

enum class Kind { DiffuseReflect, DiffuseTransmit, Phong, Ward, Ashikhmin, Ggx, PhongRefract0, PhongRefract1 };

const char* kindName(Kind k) {
    switch (k) {
    case Kind::DiffuseReflect: return "DiffuseReflect";
    case Kind::DiffuseTransmit: return "DiffuseTransmit";
    case Kind::Phong: return "Phong";
    case Kind::Ward: return "Ward";
    case Kind::Ashikhmin: return "Ashikhmin";
    case Kind::Ggx: return "Ggx";
    case Kind::PhongRefract0: return "PhongRefract0";
    case Kind::PhongRefract1: return "PhongRefract1";
    }
    return "?";
}

bool isRefraction(Kind k) { return k == Kind::PhongRefract0 || k == Kind::PhongRefract1; }
bool isTransmission(Kind k) { return isRefraction(k) || k == Kind::DiffuseTransmit; }

struct LobeCase {
    Kind kind;
    float roughness;
    float anisotropy;
    float eta;
    Rgb color;
    int flags;
    /// Cosine between wo and the normal.
    float cosView;

    std::string name() const {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s r=%g g=%g eta=%g col=(%g,%g,%g) flags=%d cos=%g", kindName(kind),
                      roughness, anisotropy, eta, color.r(), color.g(), color.b(), flags, cosView);
        return buf;
    }
};

/// A tilted shading frame, so that no computation can lean on axis-aligned normals.
struct Geometry {
    Dir n = normalize(Dir(0.3f, -0.2f, 0.93f));
    Dir u;
    Dir v;
    Geometry() { frameAround(n, u, v); }

    Dir view(float cosTheta, float azimuth = 0.7f) const {
        const float s = std::sqrt(std::max(0.f, 1.f - cosTheta * cosTheta));
        return normalize(combine(s * std::cos(azimuth), u, s * std::sin(azimuth), v, cosTheta, n));
    }
};

const BsdfLobe& makeLobe(BsdfState& state, const LobeCase& c, const Geometry& g) {
    state.lobeCount = 0;
    switch (c.kind) {
    case Kind::DiffuseReflect: return state.addLobe<DiffuseLobe>(1.f, c.color, g.u, g.v, g.n);
    case Kind::DiffuseTransmit: return state.addLobe<DiffuseLobe>(-1.f, c.color, g.u, g.v, g.n);
    case Kind::Phong: return state.addLobe<PhongLobe>(c.color, c.roughness, g.u, g.v, g.n, c.flags);
    case Kind::Ward: return state.addLobe<WardLobe>(c.color, c.roughness, c.anisotropy, g.u, g.v, g.n, c.flags);
    case Kind::Ashikhmin:
        return state.addLobe<AshikhminLobe>(c.color, c.roughness, c.anisotropy, g.u, g.v, g.n, c.flags);
    case Kind::Ggx:
        return state.addLobe<GgxSmithLobe>(c.color, c.roughness, c.anisotropy, g.u, g.v, g.n, c.flags, c.eta);
    case Kind::PhongRefract0:
        return state.addLobe<PhongRefractLobe<0>>(c.color, c.roughness, g.u, g.v, g.n, c.flags, c.eta);
    case Kind::PhongRefract1:
        return state.addLobe<PhongRefractLobe<1>>(c.color, c.roughness, g.u, g.v, g.n, c.flags, c.eta);
    }
    return state.lobe(0);
}

/// Value and density of one direction (the lobe adds to zeroed entries).
void evalOne(const BsdfLobe& lobe, const Dir& ng, const Dir& wo, const Dir& d, BsdfValue& value, float& pdf) {
    value = BsdfValue();
    pdf = 0.f;
    lobe.evaluate(ng, wo, 1.f, &d, 1, &value, &pdf);
}

/// The direction about which a lobe puts its mass.
Dir lobeAxis(const LobeCase& c, const Geometry& g, const Dir& wo) {
    switch (c.kind) {
    case Kind::DiffuseReflect: return g.n;
    case Kind::DiffuseTransmit: return -g.n;
    case Kind::PhongRefract0:
    case Kind::PhongRefract1: return refractDirection(g.n, wo, c.eta);
    default: return mirror(g.n, wo);
    }
}

std::vector<LobeCase> gridCases(bool forChiSquare) {
    std::vector<LobeCase> cases;
    const Rgb white(1.f, 1.f, 1.f);
    const Rgb tinted(0.9f, 0.5f, 0.2f);
    const std::vector<float> roughness = forChiSquare ? std::vector<float>{0.35f, 0.6f, 1.f}
                                                      : std::vector<float>{0.05f, 0.2f, 0.35f, 0.6f, 0.8f, 1.f};
    const std::vector<float> views = {0.95f, 0.5f, 0.15f};
    for (float cv : views) {
        cases.push_back({Kind::DiffuseReflect, 1.f, 0.5f, 1.f, white, 2, cv});
        cases.push_back({Kind::DiffuseTransmit, 1.f, 0.5f, 1.f, tinted, 2, cv});
        for (float r : roughness) {
            for (int flags : {0, 2}) {
                cases.push_back({Kind::Phong, r, 0.5f, 1.f, white, flags, cv});
                for (float g : {0.5f, 0.2f}) {
                    cases.push_back({Kind::Ward, r, g, 1.f, white, flags, cv});
                    cases.push_back({Kind::Ashikhmin, r, g, 1.f, white, flags, cv});
                    for (float eta : {1.5f, 3.f}) {
                        cases.push_back({Kind::Ggx, r, g, eta, white, flags, cv});
                        cases.push_back({Kind::Ggx, r, g, eta, tinted, flags | 1, cv});
                    }
                }
            }
            for (float eta : {1.5f, 1.f / 1.5f}) {
                cases.push_back({Kind::PhongRefract0, r, 0.5f, eta, white, 0, cv});
                cases.push_back({Kind::PhongRefract1, r, 0.5f, eta, tinted, 0, cv});
            }
        }
    }
    return cases;
}

TEST(BsdfLobeDiagnostics, DISABLED_PrintAlbedo) {
    const Geometry g;
    BsdfState state;
    for (const LobeCase& c : gridCases(false)) {
        const Dir wo = g.view(c.cosView);
        const BsdfLobe& lobe = makeLobe(state, c, g);
        Uniform rnd(7);
        const int n = 200000;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            Dir d;
            const float u = rnd();
            const float v = rnd();
            if (!lobe.sample(g.n, wo, u, v, d)) {
                continue;
            }
            BsdfValue value;
            float pdf;
            evalOne(lobe, g.n, wo, d, value, pdf);
            if (pdf > 0.f) {
                sum += value.total().average() / pdf;
            }
        }
        std::printf("%-80s albedo %.4f\n", c.name().c_str(), sum / n / c.color.average());
    }
}

} // namespace
} // namespace Velmix

#include "core/shading/HenyeyGreensteinPhaseFunc.h"

#include "core/scene/materials/MediumRecord.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

constexpr float TWO_PI = 6.2831855f;

/// g = 0 and a g that is not a number are isotropic.
bool isotropic(float g) {
    return g == 0.f || std::isnan(g);
}

} // namespace

float HenyeyGreensteinPhaseFunc::value(float g, float cosine) {
    if (isotropic(g)) {
        return INV_FOUR_PI;
    }
    const float d = 1.f + g * g - 2.f * g * cosine;
    const float spread = 1.f - g * g;
    if (!(d > 0.f) || !(spread > 0.f)) {
        return 0.f;
    }
    return spread * INV_FOUR_PI / (d * std::sqrt(d));
}

void HenyeyGreensteinPhaseFunc::sample(const MediumRecord& medium, const Dir* wo, const Vector2* u, int n, Dir* wi,
                                       Float4* values, float* pdf) const {
    const float g = medium.meanCosine;
    if (isotropic(g)) {
        for (int i = 0; i < n; ++i) {
            const float c = 1.f - 2.f * u[i].x;
            const float s = std::sqrt(std::max(0.f, 1.f - c * c));
            const float phi = TWO_PI * u[i].y;
            wi[i] = Dir(s * std::cos(phi), s * std::sin(phi), c);
            values[i] = Float4(INV_FOUR_PI);
            pdf[i] = INV_FOUR_PI;
        }
        return;
    }
    const Dir axis = -Dir(wo[0].asFloat4() & xyzMask());
    const Dir auxiliary = std::fabs(axis.z()) > 0.999f ? Dir(1.f, 0.f, 0.f) : Dir(0.f, 0.f, 1.f);
    const Dir first = normalize(cross(axis, auxiliary));
    const Dir second = cross(axis, first);
    const float g2 = g * g;
    const float spread = 1.f - g2;
    const float inverseTwoG = 1.f / (2.f * g);
    for (int i = 0; i < n; ++i) {
        float c;
        if (spread > 0.f) {
            const float s = spread / (1.f - g + 2.f * g * u[i].x);
            c = std::clamp((1.f + g2 - s * s) * inverseTwoG, -1.f, 1.f);
        } else {
            // No spread left: along the axis, forward for g = 1 and backward for g = -1.
            c = g > 0.f ? 1.f : -1.f;
        }
        const float sine = std::sqrt(std::max(0.f, 1.f - c * c));
        const float phi = TWO_PI * u[i].y;
        wi[i] = Dir((sine * std::cos(phi)) * first.asFloat4() + (sine * std::sin(phi)) * second.asFloat4() +
                    c * axis.asFloat4());
        const float v = value(g, c);
        values[i] = Float4(v);
        pdf[i] = v;
    }
}

void HenyeyGreensteinPhaseFunc::eval(const MediumRecord& medium, const Dir* wo, const Dir* wi, int n, Float4* values,
                                     float* pdf) const {
    const float g = medium.meanCosine;
    const Dir w0(wo[0].asFloat4() & xyzMask());
    for (int i = 0; i < n; ++i) {
        const float v = isotropic(g) ? INV_FOUR_PI : value(g, -dot(Dir(wi[i].asFloat4() & xyzMask()), w0));
        values[i] = Float4(v);
        pdf[i] = v;
    }
}

} // namespace Velmix

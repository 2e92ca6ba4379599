#include "core/shading/LightPaths.h"

#include "base/geometry/RandomMath.h"
#include "core/api/NativeMtlData.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/scene/ShadeContext.h"
#include "core/scene/ShadingMath.h"
#include "core/scene/lights/Light.h"
#include "core/scene/materials/NativeMtl.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

int pickEmittingLight(const DirectLightingCore& lighting, float& u) {
    const auto& table = lighting.lightPowers;
    const int n = int(table.size());
    if (n == 0) {
        return -1;
    }
    const float e = table[n - 1].cumulative * u;
    int lo = 0;
    int hi = n - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (table[mid].cumulative > e) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    const float previous = lo > 0 ? table[lo - 1].cumulative : 0.f;
    const float width = table[lo].cumulative - previous;
    u = width > 0.f ? std::clamp((e - previous) / width, 0.f, RandomMath::ONE_MINUS_EPSILON) : 0.f;
    return lo;
}

bool startLightPath(const DirectLightingCore& lighting, float time, const Vector2& choice, const Vector2& point,
                    LightPathStart& start) {
    start = LightPathStart();
    if (!(lighting.totalPower > 1e-6f)) {
        return false;
    }
    float u = choice.x;
    const int index = pickEmittingLight(lighting, u);
    if (index < 0) {
        return false;
    }
    const DirectLightingCore::LightPowerEntry& entry = lighting.lightPowers[index];
    if (entry.light == nullptr || !(entry.share > 0.f)) {
        return false;
    }
    start.light = entry.light;
    start.selection = entry.share;
    entry.light->sampleEmission(time, Vector2(u, choice.y), point, start.sample);
    const LightEmissionSample& s = start.sample;
    const Float4 normal = s.normal.asFloat4();
    start.surface = s.normal.hasFiniteXyz();
    start.cosine = start.surface ? std::fabs(normal[0] * s.direction.x() + normal[1] * s.direction.y() +
                                             normal[2] * s.direction.z())
                                 : 1.f;
    start.firstPdf = s.firstPdf * start.selection;
    const float density = s.firstPdf * s.secondPdf * start.selection;
    const Float4 radiance(s.radiance.r(), s.radiance.g(), s.radiance.b(), 0.f);
    if (!(density > 0.f) || !std::isfinite(density) ||
        !(radiance[0] > 0.f || radiance[1] > 0.f || radiance[2] > 0.f)) {
        return false;
    }
    start.power = radiance * (start.cosine / density);
    return Rgb(start.power).hasFiniteXyz();
}

bool isHybridGlass(const Abstract::Material* material) {
    if (material == nullptr || material == DEFERRED_HIT) {
        return false;
    }
    const auto* native = dynamic_cast<const NativeMtl*>(material);
    return native != nullptr && native->data.refract.glassMode == std::int32_t(GlassMode::Hybrid) &&
           NativeMtl::isPresent(native->data.refract.color);
}

bool refractsUnlikeLightPaths(const ShadeContext& c) {
    return c.rayType != ShadeContext::RAY_BASE && ShadingMath::anyPositive(ShadingMath::rgb(c.bsdfState.refraction.asFloat4())) &&
           isHybridGlass(c.material);
}

} // namespace Velmix

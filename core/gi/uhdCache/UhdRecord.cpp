#include "core/gi/uhdCache/UhdRecord.h"

#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingResult.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

/// Lanes that are NaN or infinite become 0.
Float4 finiteOrZero(const Float4& v) {
    Float4 out = v;
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(v[i])) {
            out.set(i, 0.f);
        }
    }
    return out;
}

} // namespace

UhdRecord UhdRecord::fromShading(const ShadeContext& c, const ShadingResult& result) {
    const BsdfState& bsdf = c.bsdfState;
    UhdRecord r;
    const Float4 dir = c.rayDirection.asFloat4();
    r.view = Float4(-dir[0], -dir[1], -dir[2], finiteOrZero(Float4(result.transparency))[0]);

    const float total = bsdf.specularAverage + bsdf.nonSpecularAverage;
    const float fraction = total > 0.f ? std::clamp(bsdf.roughAlbedo / total, 0.f, 1.f) : 0.f;
    const Float4 n = c.shadingNormal.asFloat4();
    r.normal = Float4(n[0], n[1], n[2], std::isfinite(fraction) ? fraction : 0.f);

    const Rgb* albedos[4] = {&bsdf.diffuse, &bsdf.translucency, &bsdf.reflection, &bsdf.refraction};
    for (int k = 0; k < 4; ++k) {
        const Float4 divisor = max(albedos[k]->asFloat4(), Float4(MIN_ALBEDO));
        r.direct[k] = finiteOrZero(result.direct[k].asFloat4() / divisor);
        r.indirect[k] = finiteOrZero(result.indirect[k].asFloat4() / divisor);
    }
    r.position = c.position.asFloat4();
    return r;
}

bool UhdRecord::isFinite() const {
    const auto finite = [](const Float4& v) {
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
    };
    bool ok = finite(view) && finite(normal) && finite(position);
    for (int k = 0; k < 4; ++k) {
        ok = ok && finite(direct[k]) && finite(indirect[k]);
    }
    return ok;
}

} // namespace Velmix

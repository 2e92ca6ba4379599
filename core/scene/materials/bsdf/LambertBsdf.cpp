#include "core/scene/materials/bsdf/LambertBsdf.h"

#include "core/scene/materials/NativeMtl.h"
#include "core/scene/materials/bsdf/BsdfParameters.h"
#include "core/scene/materials/bsdf/BsdfState.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/LobeMath.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

using namespace LobeMath;

void LambertBsdf::setup(ShadeContext& ctx, void* mapCache) const {
    fill(ctx.bsdfState, ctx.rayDirection, ctx.geometricNormal, ctx, mapCache);
}

void LambertBsdf::fill(BsdfState& state, const Dir& rayDirection, const Dir& geometricNormal,
                       const IShadeContext& mapContext, void* mapCache) const {
    // A ray travelling along the geometric normal sees the back of the surface: no albedo.
    const Rgb albedo = dot(geometricNormal, rayDirection) >= 0.f
                           ? Rgb()
                           : evalColorParameter(m_material->data.diffuse, mapContext, mapCache);
    state.diffuse = albedo;
    state.translucency = state.reflection = state.refraction = Rgb();
    state.specularAverage = state.specularMax = 0.f;
    state.nonSpecularAverage = state.roughAlbedo = albedo.average();
    state.nonSpecularMax = channelMax(albedo);
}

int LambertBsdf::sample(const BsdfState& state, const Dir&, const Vector2* u, int count, Dir* dirs,
                        BsdfValue* values, float* pdfs) const {
    const Dir n = state.shadingNormal;
    Dir t1, t2;
    frameAround(n, t1, t2);
    const Rgb f = state.diffuse / PI;
    for (int i = 0; i < count; ++i) {
        const Dir d = cosineHemisphere(u[i].x, u[i].y, t1, t2, n);
        const float c = dot(d, n);
        const float pdf = c * INV_PI;
        values[i] = BsdfValue();
        if (pdf > 0.f && dot(d, state.geometricNormal) > 0.f) {
            values[i].diffuse = f * c;
        }
        dirs[i] = d;
        pdfs[i] = pdf;
    }
    return count;
}

void LambertBsdf::evaluate(const BsdfState& state, const Dir&, const Dir* dirs, int count, BsdfValue* values,
                           float* pdfs) const {
    const Rgb f = state.diffuse / PI;
    for (int i = 0; i < count; ++i) {
        const float c = dot(dirs[i], state.shadingNormal);
        values[i] = BsdfValue();
        pdfs[i] = 0.f;
        if (c > 0.f && dot(dirs[i], state.geometricNormal) > 0.f) {
            values[i].diffuse = f * c;
            pdfs[i] = c * INV_PI;
        }
    }
}

int LambertBsdf::sampleSpecular(const BsdfState&, const Dir&, const float*, int, Dir*, Rgb*) const {
    return 0;
}

} // namespace Velmix

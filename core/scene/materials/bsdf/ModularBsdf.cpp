/*
 * Builds the weighted scattering parts of one shading point, then samples and evaluates them. The
 * constructor derives the lobe shapes that no map can change; setup copies the context into a
 * Point, and fill turns it into colours, a frame, lobes and summary sums in the state. sample
 * picks a component by weight and passes the kept directions to evaluate, so both report the same
 * mixture density. Lobes of roughness exactly 0 have weight 0 there and are reached through
 * sampleSpecular. These three read the state and not the material, and need its normals filled in
 * first.
 */
#include "core/scene/materials/bsdf/ModularBsdf.h"

#include "core/scene/materials/NativeMtl.h"
#include "core/scene/materials/bsdf/AshikhminLobe.h"
#include "core/scene/materials/bsdf/BsdfParameters.h"
#include "core/scene/materials/bsdf/BsdfState.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/GgxSmithLobe.h"
#include "core/scene/materials/bsdf/LobeMath.h"
#include "core/scene/materials/bsdf/PhongLobe.h"
#include "core/scene/materials/bsdf/PhongRefractLobe.h"
#include "core/scene/materials/bsdf/WardLobe.h"
#include "core/scene/ShadeContext.h"

#include "base/common/Exception.h"

#include <cmath>

namespace Velmix {

using namespace LobeMath;

namespace {

// Diffuse and translucency take slots 0 and 1 of the sampling table, so lobe k sits in slot 2 + k.
constexpr int MAX_COMPONENTS = 2 + BsdfState::MAX_LOBES;

/// Weight of a non-specular lobe in the sampling mixture: its colour average, at least 0.2.
float lobeWeight(const BsdfLobe& lobe) {
    // A roughness-0 lobe has no finite density, so it must not take a share of the mixture.
    if (lobe.roughness() == 0.f) {
        return 0.f;
    }
    const float a = lobe.colorRgb().average();
    // An average of 0.05 is drawn with weight 0.2, so dim lobes still get samples; a black lobe
    // gets none.
    return a > 1e-9f ? std::max(a, 0.2f) : 0.f;
}

Rgb channelMin1(const Rgb& c) { return min(c, Rgb(1.f, 1.f, 1.f)); }

/// Per-channel scale min(1, smallest channel of room / max(c, 1e-6)).
float fitScale(const Rgb& room, const Rgb& c) {
    // One factor for the three channels keeps the hue: room 0.4 and c 0.8 give 0.5. The floor
    // avoids a division by zero.
    return std::min(1.f, channelMin(room / max(c, Rgb(1e-6f, 1e-6f, 1e-6f))));
}

/// The reflection roughness of a glossiness; a shadow catcher's glossiness stays below 1.
float reflectRoughness(const NativeMtl& mtl, float gloss) {
    if (mtl.properties.shadowCatcherMode != 0) {
        // Even glossiness 1 then leaves a roughness above 0, which sends the lobe to sample and
        // not to sampleSpecular.
        gloss *= ONE_MINUS_EPSILON;
    }
    return 1.f - gloss;
}

} // namespace

// With a null material the type is -1 and the shapes keep their defaults. setup and fill
// dereference the material, so they must not be called on such an object.
ModularBsdf::ModularBsdf(const NativeMtl* material)
    : m_bsdfType(material ? material->data.reflect.bsdfType : -1), m_material(material) {
    if (material) {
        m_fixed = fixedShapesOf(*material, m_bsdfType);
    }
}

ModularBsdf::FixedShapes ModularBsdf::fixedShapesOf(const NativeMtl& mtl, std::int32_t bsdfType) {
    // The same values fill works out per point: a parameter without map is its clamped average.
    const NativeMtlData& data = mtl.data;
    FixedShapes fixed;
    // An anisotropy map matters only if the material is anisotropic; otherwise fill uses 0.5
    // whatever the map holds.
    if (!data.reflect.glossiness.hasMap() && !(mtl.anisotropic && data.reflect.anisotropy.hasMap())) {
        fixed.reflect = true;
        fixed.reflectRoughness = reflectRoughness(mtl, data.reflect.glossiness.getClampedAverage());
        fixed.anisotropy = mtl.anisotropic ? data.reflect.anisotropy.getClampedAverage() : 0.5f;
        if (bsdfType == std::int32_t(BsdfType::Phong)) {
            fixed.reflectExponent = phongExponent(fixed.reflectRoughness);
        } else if (bsdfType == std::int32_t(BsdfType::Ggx)) {
            fixed.ggx = GgxSmithLobe::shapeOf(fixed.reflectRoughness, fixed.anisotropy, data.bsdfFlags);
        } else if (bsdfType == std::int32_t(BsdfType::Ashikhmin)) {
            fixed.ashikhmin = AshikhminLobe::shapeOf(fixed.reflectRoughness, fixed.anisotropy, data.bsdfFlags);
        }
    }
    if (!data.refract.glossiness.hasMap()) {
        fixed.refract = true;
        fixed.refractRoughness = 1.f - data.refract.glossiness.getClampedAverage();
        // Glossiness 1 still gives a finite exponent, about 1e7, because phongExponent clamps the
        // roughness.
        fixed.refractExponent = phongExponent(fixed.refractRoughness);
    }
    return fixed;
}

void ModularBsdf::setup(ShadeContext& ctx, void* mapCache) const {
    Point point{ctx};
    point.rayDirection = ctx.rayDirection;
    point.shadingNormal = ctx.shadingNormal;
    point.geometricNormal = ctx.geometricNormal;
    point.depth = int(ctx.depth);
    point.flags = ctx.flags;
    point.specularChain = ctx.rayType;
    point.behindRefractIor = ctx.media.behind.refractIor;
    point.currentRefractIor = ctx.media.current.refractIor;
    point.behindFresnelIor = ctx.media.behind.fresnelIor;
    point.currentFresnelIor = ctx.media.current.fresnelIor;
    fill(ctx.bsdfState, point, mapCache);
}

// The order of the steps matters: the split needs the Fresnel-weighted reflection, the glass mode
// needs the split colours, and the lobes take the colours that result from both.
void ModularBsdf::fill(BsdfState& state, const Point& p, void* mapCache) const {
    const NativeMtl& mtl = *m_material;
    const NativeMtlData& data = mtl.data;
    const IShadeContext& ctx = p.ctx;
    const Dir n(p.shadingNormal.asFloat4() & xyzMask());

    // 1. Index ratios across the surface.
    float etaT = p.behindRefractIor / p.currentRefractIor;
    float etaF = p.behindFresnelIor / p.currentFresnelIor;
    // Written as a negation so that NaN is caught too. Going from index 1.5 to 1 gives 0.667, so
    // the Fresnel term then uses the refraction ratio.
    if (!(etaF >= 1.f)) {
        etaF = etaT;
    }
    // A ratio of 1 makes the Fresnel reflectance vanish, so from this depth on the reflection is
    // black and the refraction does not bend.
    if (p.depth >= mtl.iorDepthLimit) {
        etaT = etaF = 1.f;
    }
    // Media records hold indices >= 1, so the ratios are finite and positive; anything else is
    // taken as no change of medium.
    if (!(etaT > 0.f && std::isfinite(etaT))) {
        etaT = 1.f;
    }
    if (!(etaF > 0.f && std::isfinite(etaF))) {
        etaF = 1.f;
    }

    // 2. Fresnel reflectance about the shading normal.
    const float fresnel = dielectricFresnel(-dot(n, p.rayDirection), etaF);

    // 3. Colours.
    Rgb m = evalColorParameter(data.refract.color, ctx, mapCache);
    Rgb l = evalColorParameter(data.diffuse, ctx, mapCache);
    // Only the reflection is multiplied by the Fresnel term; the other parts receive the remainder
    // through the energy split.
    Rgb w = evalColorParameter(data.reflect.color, ctx, mapCache) * fresnel;
    Rgb h = evalColorParameter(data.translucency.color, ctx, mapCache);

    // 4. Energy split.
    const Rgb one(1.f, 1.f, 1.f);
    // Here a colour shrinks only if it exceeds the room left by those before it. With w 0.3 and m
    // 0.9 the refraction is scaled to 0.7, and nothing remains for translucency and diffuse.
    if (data.bsdfFlags & BsdfFlags::CLAMPED_SPLIT) {
        m *= fitScale(one - w, m);
        h *= fitScale(one - (w + m), h);
        l *= fitScale(one - (w + m + h), l);
    } else {
        // Here each part always takes a share of what is left. With w 0.2, m 0.5 and level 0.25, m
        // becomes 0.4, e is 0.4, and translucency and diffuse are scaled by 0.1 and 0.3.
        m *= 1.f - channelMax(w);
        const float s = evalScalarParameter(data.translucency.level, ctx, mapCache);
        const float e = 1.f - channelMax(w + m);
        h *= s * e;
        l *= (1.f - s) * e;
    }

    // 5. Glass mode.
    const std::int32_t glassMode = data.refract.glassMode;
    // An unknown mode is rejected before anything is written to the state.
    if (glassMode != std::int32_t(GlassMode::Caustics) && glassMode != std::int32_t(GlassMode::Thin) &&
        glassMode != std::int32_t(GlassMode::Hybrid)) {
        VELMIX_STOP();
    }
    if (glassMode == std::int32_t(GlassMode::Thin) ||
        (glassMode == std::int32_t(GlassMode::Hybrid) && p.specularChain == 0)) {
        // Spreads the refracted share over the other parts: w 0.04, l 0.36 and m 0.6 give a factor
        // of 2.5, hence w 0.1 and l 0.9. The floor keeps the division finite where m reaches 1,
        // and channelMin1 caps the results.
        const Rgb b = one / max(one - m, Rgb(1e-6f, 1e-6f, 1e-6f));
        l = channelMin1(l * b);
        h = channelMin1(h * b);
        w = channelMin1(w * b);
        // A black refraction makes step 9 add no lobe.
        m = Rgb();
    }

    // 6. State colours and running sums.
    state.lobeCount = 0;
    state.diffuse = l;
    state.translucency = h;
    state.reflection = w;
    state.refraction = m;
    Rgb specularSum;
    Rgb nonSpecularSum = l + h;
    // Diffuse and translucency count in full; each lobe later adds its colour average times its
    // roughness.
    state.roughAlbedo = (l + h).average();

    // 7. Lobe frame.
    Dir u, v;
    if (!mtl.anisotropic) {
        frameAround(n, u, v);
    } else {
        Dir a, b;
        if (data.reflect.anisotropyOrientationMode == std::int32_t(AnisotropyOrientationMode::Uvw)) {
            const AffineTm frame = ctx.getDpDuvw(data.reflect.anisotropyOrientationMappingChannel);
            a = Dir(frame(0, 0), frame(1, 0), frame(2, 0));
            b = Dir(frame(0, 1), frame(1, 1), frame(2, 1));
        } else {
            // The third column is the preferred orientation and the first column the alternative.
            const AffineTm inv = ctx.getInstanceInverseTm();
            a = Dir(inv(0, 2), inv(1, 2), inv(2, 2));
            b = Dir(inv(0, 0), inv(1, 0), inv(2, 0));
        }
        a = normalize(a);
        b = normalize(b);
        // Within about 2.6 degrees of the normal, a leaves almost nothing in the tangent plane, so
        // b takes over.
        const Dir r = std::fabs(dot(n, a)) > 0.999f ? b : a;
        // The double cross product is r minus its part along n, that is r projected into the
        // tangent plane.
        Dir t = normalize(cross(cross(n, r), n));
        Dir bv = normalize(cross(n, r));
        // A degenerate orientation (zero or parallel vectors) falls back to the plain frame.
        if (!(std::isfinite(t.x()) && std::isfinite(bv.x()) && std::isfinite(t.y()) && std::isfinite(bv.y()))) {
            frameAround(n, t, bv);
        }
        float cosT = mtl.anisotropyRotation(0, 0);
        float sinT = mtl.anisotropyRotation(0, 1);
        // A map replaces the material's own rotation and counts in full turns: 0.25 gives a
        // quarter turn, so u becomes -bv and v becomes t.
        if (data.reflect.anisoRotation.hasMap()) {
            const float theta = TWO_PI * evalUnclampedScalar(data.reflect.anisoRotation, ctx, mapCache);
            cosT = std::cos(theta);
            sinT = std::sin(theta);
        }
        u = Dir(cosT * t.asFloat4() - sinT * bv.asFloat4());
        v = Dir(sinT * t.asFloat4() + cosT * bv.asFloat4());
    }

    // 8. Reflection lobe.
    if (anyPositive(w)) {
        const bool fixed = m_fixed.reflect;
        float r;
        float g;
        // Both branches must lead to the same lobe for the same values; the fixed one merely saves
        // the work per point.
        if (fixed) {
            r = m_fixed.reflectRoughness;
            g = m_fixed.anisotropy;
        } else {
            r = reflectRoughness(mtl, evalScalarParameter(data.reflect.glossiness, ctx, mapCache));
            g = mtl.anisotropic ? evalScalarParameter(data.reflect.anisotropy, ctx, mapCache) : 0.5f;
        }
        const int flags = data.bsdfFlags;
        switch (m_bsdfType) {
        case std::int32_t(BsdfType::Phong):
            if (fixed) {
                state.addLobe<PhongLobe>(w, r, Exponent{m_fixed.reflectExponent}, u, v, n, flags);
            } else {
                state.addLobe<PhongLobe>(w, r, u, v, n, flags);
            }
            break;
        // Ward has no stored shape, so it takes r and g in both cases.
        case std::int32_t(BsdfType::Ward): state.addLobe<WardLobe>(w, r, g, u, v, n, flags); break;
        case std::int32_t(BsdfType::Ashikhmin):
            if (fixed) {
                state.addLobe<AshikhminLobe>(w, r, m_fixed.ashikhmin, u, v, n, flags);
            } else {
                state.addLobe<AshikhminLobe>(w, r, g, u, v, n, flags);
            }
            break;
        case std::int32_t(BsdfType::Ggx):
            if (fixed) {
                state.addLobe<GgxSmithLobe>(w, r, m_fixed.ggx, u, v, n, flags, etaF);
            } else {
                state.addLobe<GgxSmithLobe>(w, r, g, u, v, n, flags, etaF);
            }
            break;
        // Reached only when the reflection is not black; a material with a black reflection passes
        // with an unknown type.
        default: VELMIX_STOP();
        }
        state.roughAlbedo += r * w.average();
        (r == 0.f ? specularSum : nonSpecularSum) += w;
    }

    // 9. Refraction lobe.
    if (anyPositive(m)) {
        const bool fixed = m_fixed.refract;
        const float rt = fixed ? m_fixed.refractRoughness : 1.f - evalScalarParameter(data.refract.glossiness, ctx, mapCache);
        const Exponent exponent{fixed ? m_fixed.refractExponent : phongExponent(rt)};
        // Hybrid glass takes the unscaled variant whatever the flag says. Both variants bend by
        // etaT, while the energy split used the Fresnel ratio etaF.
        if ((p.flags & FLAG_UNSCALED_REFRACTION) || glassMode == std::int32_t(GlassMode::Hybrid)) {
            state.addLobe<PhongRefractLobe<0>>(m, rt, exponent, u, v, n, data.bsdfFlags, etaT);
        } else {
            state.addLobe<PhongRefractLobe<1>>(m, rt, exponent, u, v, n, data.bsdfFlags, etaT);
        }
        state.roughAlbedo += rt * m.average();
        (rt == 0.f ? specularSum : nonSpecularSum) += m;
    }

    // 10. Summaries.
    state.specularMax = channelMax(specularSum);
    state.nonSpecularMax = channelMax(nonSpecularSum);
    state.specularAverage = specularSum.average();
    state.nonSpecularAverage = nonSpecularSum.average();
}

// Returns the number of directions kept, packed from index 0; the arrays need room for count. The
// densities do not make up for dropped directions, so an average must divide by count and not by
// the result.
int ModularBsdf::sample(const BsdfState& state, const Dir& wo, const Vector2* u, int count, Dir* dirs,
                        BsdfValue* values, float* pdfs) const {
    float cumulative[MAX_COMPONENTS];
    const int components = 2 + state.lobeCount;
    float total = state.diffuse.average();
    cumulative[0] = total;
    total += state.translucency.average();
    cumulative[1] = total;
    for (int k = 0; k < state.lobeCount; ++k) {
        total += lobeWeight(state.lobe(k));
        cumulative[2 + k] = total;
    }
    // Also covers a state that holds nothing but specular lobes.
    if (!(total > 0.f)) {
        return 0;
    }
    const Dir n = state.shadingNormal;
    const Dir ng = state.geometricNormal;
    Dir t1, t2;
    frameAround(n, t1, t2);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const float x = u[i].x * total;
        int c = 0;
        // The strict comparison passes over entries of zero width, and the bound keeps c inside
        // the table if rounding lifts x to the total.
        while (c < components - 1 && !(cumulative[c] > x)) {
            ++c;
        }
        const float previous = c == 0 ? 0.f : cumulative[c - 1];
        const float width = cumulative[c] - previous;
        // Stretches the position inside the chosen slice back to [0, 1) so the number can be used
        // again. With weights 0.3, 0.1 and 0.6, an x of 0.35 picks translucency and gives uu 0.5.
        const float uu = width > 0.f ? std::min((x - previous) / width, ONE_MINUS_EPSILON) : 0.f;
        Dir d;
        bool usable;
        if (c == 0) {
            d = cosineHemisphere(uu, u[i].y, t1, t2, n);
            // A direction drawn about the shading normal can fall below the geometric surface; it
            // is dropped, as evaluate would give it no diffuse part.
            usable = dot(d, ng) > 0.f;
        } else if (c == 1) {
            d = -cosineHemisphere(uu, u[i].y, t1, t2, n);
            usable = dot(d, ng) < 0.f;
        } else {
            usable = state.lobe(c - 2).sample(ng, wo, uu, u[i].y, d);
        }
        if (usable) {
            dirs[kept++] = d;
        }
    }
    // Runs on the whole mixture and not just the picked component, since other parts may also
    // scatter into the same direction.
    evaluate(state, wo, dirs, kept, values, pdfs);
    return kept;
}

// pdfs first gathers densities multiplied by their component weights, and the division by the
// total weight comes last. The weights must match those in sample, or the reported density would
// no longer describe the drawn directions.
void ModularBsdf::evaluate(const BsdfState& state, const Dir& wo, const Dir* dirs, int count, BsdfValue* values,
                           float* pdfs) const {
    const float ad = state.diffuse.average();
    const float at = state.translucency.average();
    const Rgb fd = state.diffuse / PI;
    const Rgb ft = state.translucency / PI;
    const Dir n = state.shadingNormal;
    const Dir ng = state.geometricNormal;
    // The normals face the ray that arrived. With wo behind the surface (the density of the
    // reverse direction, from a direction the translucency sent through) the sides swap: the
    // diffuse part stays on wo's side and the translucent part on the other, as the sampler of a
    // ray arriving from there chooses them.
    const float side = dot(wo, ng) < 0.f ? -1.f : 1.f;
    for (int i = 0; i < count; ++i) {
        // This loop overwrites the outputs, so it has to run before the lobes.
        values[i] = BsdfValue();
        pdfs[i] = 0.f;
        const float c = side * dot(dirs[i], n);
        const float s = side * dot(dirs[i], ng);
        const float pd = c * ad * INV_PI;
        const float pt = -c * at * INV_PI;
        // Both cosines must agree on the side, as in sample; a direction between the shading and
        // geometric planes gets neither part. The threshold also drops grazing directions of
        // vanishing density.
        if (pd > 1e-6f && s > 0.f) {
            values[i].diffuse = fd * c;
            pdfs[i] = pd;
        } else if (pt > 1e-6f && s < 0.f) {
            values[i].translucency = ft * (-c);
            pdfs[i] = pt;
        }
    }
    float total = ad + at;
    for (int k = 0; k < state.lobeCount; ++k) {
        const BsdfLobe& lobe = state.lobe(k);
        const float wk = lobeWeight(lobe);
        // Skipping here leaves the total unchanged, in line with the zero weight the lobe has in
        // sample.
        if (lobe.roughness() == 0.f) {
            continue;
        }
        lobe.evaluate(ng, wo, wk, dirs, count, values, pdfs);
        total += wk;
    }
    if (total != 0.f) {
        const float inv = 1.f / total;
        for (int i = 0; i < count; ++i) {
            pdfs[i] *= inv;
        }
    }
}

// With enough numbers for all specular lobes, each non-black one is followed once at its plain
// weight; otherwise lobes are picked at random by colour. In both cases the caller adds up the
// weights, without averaging. Returns the number of entries written.
int ModularBsdf::sampleSpecular(const BsdfState& state, const Dir& wo, const float* u, int count, Dir* dirs,
                                Rgb* weights) const {
    float cumulative[BsdfState::MAX_LOBES];
    float total = 0.f;
    int specularCount = 0;
    for (int k = 0; k < state.lobeCount; ++k) {
        const BsdfLobe& lobe = state.lobe(k);
        if (lobe.roughness() == 0.f) {
            total += lobe.colorRgb().average();
            ++specularCount;
        }
        // A glossy lobe repeats the running total, which gives it zero width and keeps it from
        // being chosen below.
        cumulative[k] = total;
    }
    const Dir ng = state.geometricNormal;
    if (specularCount <= count) {
        int produced = 0;
        float previous = 0.f;
        for (int k = 0; k < state.lobeCount; ++k) {
            // A changed total marks a specular lobe that is not black. The exact comparison works
            // because unchanged entries are copies of the same value.
            if (cumulative[k] != previous) {
                dirs[produced] = state.lobe(k).sampleSpecular(ng, wo, u[produced], weights[produced]);
                ++produced;
            }
            previous = cumulative[k];
        }
        return produced;
    }
    if (!(total > 0.f)) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const float x = u[i] * total;
        int k = 0;
        while (k < state.lobeCount - 1 && !(cumulative[k] > x)) {
            ++k;
        }
        const float previous = k == 0 ? 0.f : cumulative[k - 1];
        const float width = cumulative[k] - previous;
        const float uu = std::min((x - previous) / width, ONE_MINUS_EPSILON);
        dirs[i] = state.lobe(k).sampleSpecular(ng, wo, uu, weights[i]);
        // Divides by the probability of the pick and by the number of picks. With averages 0.1 and
        // 0.3, one number 0.5 gives x 0.2, picks the second lobe with uu 0.333 and divides its
        // weight by 0.75.
        weights[i] /= (width / total) * float(count);
    }
    return count;
}

} // namespace Velmix

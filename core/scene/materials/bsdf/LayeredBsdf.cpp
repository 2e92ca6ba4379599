#include "core/scene/materials/bsdf/LayeredBsdf.h"

#include "core/scene/materials/MediumProperties.h"
#include "core/scene/materials/bsdf/BsdfParameters.h"
#include "core/scene/materials/bsdf/BsdfState.h"
#include "core/scene/materials/bsdf/DiffuseLobe.h"
#include "core/scene/materials/bsdf/LobeMath.h"
#include "core/structs/Tracing.h"
#include "core/scene/ShadeContext.h"
#include "core/scene/ShadingMath.h"
#include "core/structs/FrameContext.h"

namespace Velmix {

namespace {

/// Below this cosine to the point's normal a layer's normal counts as its own.
constexpr float SAME_NORMAL = 0.995f;

Rgb channelSum(const Rgb& c) {
    return Rgb(c.asFloat4() & xyzMask());
}

} // namespace

LayeredBsdf::LayeredBsdf(const Stack<LayeredMtl::Entry>& entries) : ModularBsdf(nullptr) {
    for (const LayeredMtl::Entry& entry : entries) {
        m_layers.push(Layer{entry.material->getBsdf(), entry.material.get(), entry.amount});
    }
}

void LayeredBsdf::setup(ShadeContext& ctx, void* mapCache) const {
    using LobeMath::frameAround;
    const MediumState savedMedia = ctx.media;
    Abstract::Material* const savedMaterial = ctx.material;
    const Dir n0 = ctx.shadingNormal;
    const Dir n0xyz = ShadingMath::xyzDir(n0.asFloat4());
    const Dir g = ShadingMath::xyzDir(ctx.geometricNormal.asFloat4());
    const Dir smooth = ShadingMath::xyzDir(ctx.smoothNormal.asFloat4());
    const Abstract::Tracing* tracer = ctx.session != nullptr ? &ctx.session->tracing() : nullptr;

    const ShadeContext* parent = ctx.parent;
    const bool crossed = parent != nullptr && parent->primitive != nullptr && parent->material != nullptr &&
                         parent->material->properties.mediumBoundary &&
                         dot(ctx.rayDirection, ShadingMath::xyzDir(parent->geometricNormal.asFloat4())) < 0.f;

    BsdfState& state = ctx.bsdfState;
    // The merged lobes wait here while every layer writes its own into the context.
    BsdfState merged;
    Rgb diffuse, translucency, reflection, refraction, specularSum, nonSpecularSum;
    float roughAlbedo = 0.f;
    float remaining = 1.f;

    for (int i = int(m_layers.size()) - 1; i >= 0; --i) {
        const Layer& layer = m_layers[i];
        const float amount = evalScalarParameter(layer.amount, ctx, mapCache);
        if (amount < 1e-6f) {
            continue;
        }
        const Rgb opacity = evalColorParameter(layer.material->properties.opacity, ctx, mapCache);
        const float coverage = (1.f - (Rgb(1.f, 1.f, 1.f) - opacity).average()) * amount;
        if (coverage < 1e-6f) {
            continue;
        }

        state.lobeCount = 0;
        state.isSetUp = false;
        state.diffuse = state.translucency = state.reflection = state.refraction = Rgb();
        ctx.material = const_cast<Abstract::Material*>(layer.material);
        evalMediumProperties(ctx.media, ctx, mapCache, parent != nullptr ? &parent->media : nullptr,
                             parent != nullptr ? parent->material : nullptr, crossed);
        ctx.shadingNormal = Dir(ShadingMath::withLane3(smooth.asFloat4(), n0[3]));
        layer.material->applyBump(ctx);
        Dir n = ShadingMath::xyzDir(ctx.shadingNormal.asFloat4());
        if (tracer != nullptr) {
            n = tracer->limitedShadingNormal(n, g, ShadingMath::xyzDir(ctx.rayDirection.asFloat4()));
        }
        ctx.shadingNormal = Dir(ShadingMath::withLane3(n.asFloat4(), n0[3]));
        if (layer.bsdf != nullptr) {
            layer.bsdf->setup(ctx, mapCache);
        }

        const float w = coverage * remaining;
        roughAlbedo += w * (state.diffuse + state.translucency).average();
        if (dot(n, n0xyz) < SAME_NORMAL) {
            // A layer bent away from the point's normal keeps its diffuse parts about its own.
            Dir t1, t2;
            frameAround(n, t1, t2);
            if (!merged.isFull() && LobeMath::anyPositive(state.diffuse)) {
                const Rgb c = state.diffuse * w;
                merged.addLobe<DiffuseLobe>(1.f, c, t1, t2, n);
                nonSpecularSum += c;
                state.diffuse = Rgb();
            }
            if (!merged.isFull() && LobeMath::anyPositive(state.translucency)) {
                const Rgb c = state.translucency * w;
                merged.addLobe<DiffuseLobe>(-1.f, c, t1, t2, n);
                nonSpecularSum += c;
                state.translucency = Rgb();
            }
        }
        diffuse += channelSum(state.diffuse) * w;
        translucency += channelSum(state.translucency) * w;
        reflection += channelSum(state.reflection) * w;
        refraction += channelSum(state.refraction) * w;
        for (int k = 0; k < state.lobeCount && !merged.isFull(); ++k) {
            BsdfLobe& lobe = merged.appendCopy(state.lobe(k));
            const float roughness = lobe.roughness();
            const Rgb scaled = lobe.colorRgb() * w;
            lobe.color = Rgb(ShadingMath::withLane3(scaled.asFloat4(), roughness));
            (roughness == 0.f ? specularSum : nonSpecularSum) += scaled;
            roughAlbedo += roughness * scaled.average();
        }
        remaining *= 1.f - coverage;
        if (remaining < 1e-6f) {
            break;
        }
    }

    ctx.material = savedMaterial;
    ctx.shadingNormal = n0;
    state.lobeCount = 0;
    for (int k = 0; k < merged.lobeCount; ++k) {
        state.appendCopy(merged.lobe(k));
    }
    state.diffuse = diffuse;
    state.translucency = translucency;
    state.reflection = reflection;
    state.refraction = refraction;
    state.roughAlbedo = roughAlbedo;
    nonSpecularSum += diffuse + translucency;
    state.specularAverage = specularSum.average();
    state.specularMax = LobeMath::channelMax(specularSum);
    state.nonSpecularAverage = nonSpecularSum.average();
    state.nonSpecularMax = LobeMath::channelMax(nonSpecularSum);
    ctx.media = savedMedia;
}

} // namespace Velmix

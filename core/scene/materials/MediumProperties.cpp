#include "core/scene/materials/MediumProperties.h"

#include "core/scene/Scene.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/bsdf/BsdfParameters.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"

#include <cmath>

namespace Velmix {

namespace {

float iorOf(const ColorOrMap& param, const IShadeContext& ctx, void* mapCache) {
    return normalizedIor(evalUnclampedScalar(param, ctx, mapCache));
}

MediumRecord sceneMedium(const MediumPoint& p, void* mapCache) {
    return p.globalMedium ? mediumRecordOf(p.globalMedium, nullptr, p.ctx, mapCache) : MediumRecord::DEFAULT;
}

} // namespace

MediumRecord mediumRecordOf(const Abstract::Material* m, const SceneInstance* instance, const IShadeContext& ctx,
                            void* mapCache) {
    if (!m) {
        return MediumRecord::DEFAULT;
    }
    const MaterialProperties& props = m->properties;
    MediumRecord r;
    r.material = m;
    r.instance = instance;
    if (!props.attenuationColor.hasMap() && !props.scatteringAlbedo.hasMap()) {
        r.attenuation = props.attenuationCoefficient;
        r.albedo = props.scatteringAlbedoWide;
    } else {
        const Rgb c = evalColorParameter(props.attenuationColor, ctx, mapCache);
        for (int i = 0; i < 3; ++i) {
            // Beer-Lambert: c is what remains after the attenuation distance.
            const float k = -std::log(std::max(c[i], 0.0001f)) / props.attenuationDist;
            r.attenuation.set(i, k > 0.f ? k : 0.f);
        }
        r.albedo = evalColorParameter(props.scatteringAlbedo, ctx, mapCache);
    }
    for (int i = 0; i < 3; ++i) {
        if (!(r.attenuation[i] > 0.f)) {
            r.albedo.set(i, 0.f);
        }
    }
    r.emission = props.volumeEmission;
    r.meanCosine = props.meanCosine;
    r.refractIor = iorOf(props.refractIor, ctx, mapCache);
    r.fresnelIor = iorOf(props.reflectIor, ctx, mapCache);
    r.volumeFlags = props.volumeFlags;
    return r;
}

void evalMediumProperties(MediumState& state, const MediumPoint& p, void* mapCache, const MediumState* parent,
                          const Abstract::Material* parentMaterial, bool crossed) {
    if (!p.hasPrimitive) {
        state.stackCount = 0;
        state.current = sceneMedium(p, mapCache);
        state.behind.refractIor = state.current.refractIor;
        state.behind.fresnelIor = state.current.fresnelIor;
        return;
    }

    if (crossed && parent) {
        state.current = parent->behind;
        int count = 0;
        bool left = false;
        for (int i = 0; i < parent->stackCount; ++i) {
            if (parent->stack[i].material == parentMaterial) {
                left = true;
            } else {
                state.stack[count++] = parent->stack[i];
            }
        }
        if (!left) {
            // Entering a third medium drops the outermost one.
            if (count == MediumState::MAX_STACK) {
                for (int i = 1; i < count; ++i) {
                    state.stack[i - 1] = state.stack[i];
                }
                --count;
            }
            state.stack[count++] = state.current;
        }
        state.stackCount = count;
    } else if (parent) {
        state.current = parent->current;
        state.stackCount = parent->stackCount;
        for (int i = 0; i < parent->stackCount; ++i) {
            state.stack[i] = parent->stack[i];
        }
    } else {
        state.stackCount = 0;
        state.current = sceneMedium(p, mapCache);
    }

    const Abstract::Material* e = p.material;
    if (!e) {
        // Nothing to be inside of: both sides see the same medium.
        state.behind.refractIor = state.current.refractIor;
        state.behind.fresnelIor = state.current.fresnelIor;
        return;
    }
    if (!e->properties.mediumBoundary) {
        const float n = iorOf(e->properties.reflectIor, p.ctx, mapCache);
        state.behind.refractIor = n;
        state.behind.fresnelIor = n;
        return;
    }
    int inside = -1;
    for (int i = 0; i < state.stackCount; ++i) {
        if (state.stack[i].material == e) {
            inside = i;
        }
    }
    if (inside >= 0) {
        // Inside e's medium: behind the surface lies the medium around it.
        int k = state.stackCount - 1;
        if (state.stack[k].material == e) {
            --k;
        }
        state.behind = k >= 0 ? state.stack[k] : sceneMedium(p, mapCache);
    } else {
        state.behind = mediumRecordOf(e, p.instance, p.ctx, mapCache);
    }
}

void evalMediumProperties(MediumState& state, const ShadeContext& ctx, void* mapCache, const MediumState* parent,
                          const Abstract::Material* parentMaterial, bool crossed) {
    MediumPoint p{ctx};
    p.hasPrimitive = ctx.primitive != nullptr;
    p.material = ctx.material;
    p.instance = ctx.instance;
    if (ctx.session && ctx.session->scene()) {
        p.globalMedium = ctx.session->scene()->getGlobalMedium();
    }
    evalMediumProperties(state, p, mapCache, parent, parentMaterial, crossed);
}

} // namespace Velmix

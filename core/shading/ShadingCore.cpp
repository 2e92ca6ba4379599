#include "core/shading/ShadingCore.h"

#include "base/common/Exception.h"
#include "core/api/LightShader.h"
#include "core/api/Logger.h"
#include "core/common/ColorMapping.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/EnviroLight.h"
#include "core/scene/materials/Material.h"
#include "core/shading/PrimaryGiSolver.h"
#include "core/shading/SecondaryGiSolver.h"
#include "core/scene/ShadeContext.h"
#include "core/scene/ShadingMath.h"
#include "core/shading/ShadingResult.h"
#include "core/structs/FrameContext.h"

#include <algorithm>
#include <limits>

namespace Velmix {

namespace {

/// Logger stages of the precomputations.
constexpr int STAGE_SECONDARY_GI = 5;
constexpr int STAGE_PRIMARY_GI = 6;

const void* objectOf(const Abstract::GiSolver* solver) {
    return solver != nullptr ? dynamic_cast<const void*>(solver) : nullptr;
}

/// Whether light (through its link list) lights the vertex's instance; a vertex without a surface
/// is always lit.
bool lightsVertex(const Abstract::Light& light, const ShadeContext* vertex) {
    return vertex == nullptr || vertex->primitive == nullptr || vertex->instance == nullptr ||
           light.illuminates(vertex->instance->getValue());
}

} // namespace

PathSettings::PathSettings(FrameContext& s, int samplingMode) : session(&s) {
    const FrameSettings& settings = s.frameSettings();
    giToAaRatio = float(settings.shading.giToAaRatio);
    samplesMult = settings.lights.samplesMult;
    maxRayDepth = settings.depth.shading;
    const float intensity = settings.shading.maxSampleIntensity;
    clampLimit = intensity < 1e-6f ? std::numeric_limits<float>::infinity() : intensity / s.colorMapping().meanScale;
    bsdfSamplesOn = samplingMode != LIGHTS_ONLY ? 1 : 0;
    lightSamplesOn = samplingMode != BSDF_ONLY ? 1 : 0;
}

ShadingCore::ShadingCore(FrameContext& s, AutoPtr<Abstract::PrimaryGiSolver> primaryGi,
                         AutoPtr<Abstract::SecondaryGiSolver> secondaryGi)
    : session(&s) {
    const FrameSettings& settings = s.frameSettings();
    enviroDistance = settings.lights.enviroDistance;
    tracer = &s.tracer();
    directLighting = &s.directLighting();
    pathSettings = PathSettings(s, settings.lights.samplingMode);
    maxRayDepth = settings.depth.shading;
    const Float4 exit = settings.shading.exitColor;
    exitColor = (linRGB2linWideRGBMatrix * Rgb(exit & xyzMask())).asFloat4() & xyzMask();
    const int ratio = settings.shading.giToAaRatio;
    secondaryThreshold = 2.f * std::min(1.f / float(ratio), 0.25f);

    primary = SharedPtr<Abstract::PrimaryGiSolver>(primaryGi.release());
    if (!primary || primary->needsSecondarySolver()) {
        secondary = SharedPtr<Abstract::SecondaryGiSolver>(secondaryGi.release());
    } else {
        secondary = primary.dynamicCast<Abstract::SecondaryGiSolver>();
    }
}

ShadingCore::~ShadingCore() = default;

bool ShadingCore::hasSeparateSecondary() const {
    return secondary && objectOf(secondary.get()) != objectOf(primary.get());
}

void ShadingCore::prepareBsdf(ShadeContext& c) {
    if (c.bsdfState.isSetUp || c.material == nullptr) {
        return;
    }
    if (const Abstract::Bsdf* bsdf = c.material->getBsdf()) {
        bsdf->setup(c, nullptr);
    }
    c.bsdfState.geometricNormal = ShadingMath::xyzDir(c.geometricNormal.asFloat4());
    c.bsdfState.shadingNormal = ShadingMath::xyzDir(c.shadingNormal.asFloat4());
    c.bsdfState.isSetUp = true;
}

const Abstract::GiSolver* ShadingCore::solverFor(const ShadeContext& ctx) const {
    if (secondaryThreshold > ctx.pathWeight || (ctx.flags & ShadeContext::FLAG_SECONDARY_GI)) {
        return secondary.get();
    }
    return primary.get();
}

void ShadingCore::precomputeGi() {
    if (session->state() == FrameContext::RUNNING && hasSeparateSecondary()) {
        if (session->logger() != nullptr) {
            session->logger()->setStage(STAGE_SECONDARY_GI);
        }
        secondary->precompute();
    }
    if (session->state() == FrameContext::RUNNING && primary) {
        if (session->logger() != nullptr) {
            session->logger()->setStage(STAGE_PRIMARY_GI);
        }
        primary->precompute();
    }
}

void ShadingCore::installSolver(const SharedPtr<Abstract::PrimaryGiSolver>& solver) {
    primary = solver;
    if (!solver || solver->needsSecondarySolver()) {
        return;
    }
    secondary = solver.dynamicCast<Abstract::SecondaryGiSolver>();
}

void ShadingCore::finishGi() {
    if (session->state() == FrameContext::CANCELLED) {
        return;
    }
    if (hasSeparateSecondary()) {
        secondary->afterRender();
    }
    if (primary) {
        primary->afterRender();
    }
}

int ShadingCore::hemisphereModeOf(const ShadeContext& vertex) {
    if (vertex.primitive != nullptr) {
        const BsdfState& state = vertex.bsdfState;
        return ShadingMath::anyPositive(state.translucency.asFloat4()) || ShadingMath::anyPositive(state.refraction.asFloat4())
                   ? 3
                   : 1;
    }
    if (vertex.material != nullptr) {
        return 0;
    }
    VELMIX_STOP();
}

Float4 ShadingCore::evalEnvironment(ShadeContext& ctx, float portalPdf, bool applyMis) const {
    return directLighting->evalEnvironment(ctx, portalPdf, applyMis).asFloat4();
}

Float4 ShadingCore::evalHitLightEmission(ShadeContext& ctx) const {
    const int index = ctx.primitive != nullptr ? ctx.primitive->lightIndex : -1;
    if (index < 0 || ctx.instance == nullptr || index >= int(ctx.instance->lights.size()) ||
        ctx.instance->lights[std::size_t(index)] == nullptr) {
        return Float4();
    }
    const Abstract::Light& light = *ctx.instance->lights[std::size_t(index)];
    ShadeContext* previous = ctx.parent;
    if (!lightsVertex(light, previous)) {
        return Float4();
    }
    // One-sided lights tell their sides apart by the surface's own normal; the tracer turned it
    // towards the ray on back-face hits.
    const Dir facing(ctx.geometricNormal.asFloat4() & xyzMask());
    const Rgb emitted = light.emittedRadiance(ctx.time, Pos(ctx.position.asFloat4() & xyzMask()),
                                              ctx.backFace ? -facing : facing, ctx.rayOrigin);
    float density = emitted[3];
    if (previous != nullptr) {
        const int mode = hemisphereModeOf(*previous);
        const Abstract::DirectLightingSolver* solver = directLighting->solver.get();
        if (solver == nullptr) {
            density = 0.f;
        } else {
            previous->lightCacheValid = 1;
            density *= solver->pickProbability(ctx.time, ctx.rayOrigin,
                                               Dir(previous->geometricNormal.asFloat4() & xyzMask()), mode, light,
                                               previous->lightCache);
        }
    }
    return ShadingMath::withLane3(emitted.asFloat4(), density);
}

void ShadingCore::addLightShaderContributions(ShadeContext& ctx, ShadingResult& result) const {
    const DirectLightingCore& lighting = *directLighting;
    if (lighting.lightShaders.isEmpty()) {
        return;
    }
    const SceneInstance* instance = ctx.getInstance();
    const std::uint64_t value = instance != nullptr ? instance->getValue() : 0;
    for (const DirectLightingCore::LightShaderEntry& entry : lighting.lightShaders) {
        if (entry.shader == nullptr || !entry.lights(value)) {
            continue;
        }
        Rgb light[4];
        Rgb transmission(1.f, 1.f, 1.f, 1.f);
        ctx.shadowCasters = entry.shadowCasters.isInForce() ? &entry.shadowCasters : nullptr;
        entry.shader->illuminate(ctx, light, transmission);
        ctx.shadowCasters = nullptr;
        const Float4 t = transmission.asFloat4() & xyzMask();
        Float4 sum;
        for (int i = 0; i < ShadingResult::COMPONENT_COUNT; ++i) {
            const Float4 c = light[i].asFloat4() & xyzMask();
            result.direct[i] += Rgb(c * t);
            sum += c;
        }
        result.shadows += Rgb((Float4(1.f) - t) * sum & xyzMask());
    }
}

} // namespace Velmix

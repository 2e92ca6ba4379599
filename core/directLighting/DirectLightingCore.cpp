#include "core/directLighting/DirectLightingCore.h"

#include "base/common/Exception.h"
#include "base/common/String.h"
#include "core/api/IStats.h"
#include "core/api/LightShader.h"
#include "core/api/RaySwitcherMap.h"
#include "core/common/Stats.h"
#include "core/directLighting/DirectLightingFactory.h"
#include "core/directLighting/DirectLightingSolver.h"
#include "core/directLighting/HierarchicalDirectSolver.h"
#include "core/directLighting/LightFactory.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/Triangle.h"
#include "core/scene/lights/EnviroLight.h"
#include "core/scene/lights/EnviroLights.h"
#include "core/scene/lights/SunSampler.h"
#include "core/scene/lights/TexturedSunSampler.h"
#include "core/scene/materials/Material.h"
#include "core/structs/Tracing.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"
#include "core/structs/FrameSettings.h"
#include "core/structs/PortalTriangle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <new>
#include <set>

namespace Velmix {

namespace {

constexpr float INV_FOUR_PI = 0.079577468f;

bool groupChanged(const GeometryGroup& group) {
    return group.primitivesChanged || group.materialsChanged || group.instancesChanged ||
           !group.displacementQueue.isEmpty();
}

bool emits(const Abstract::Material& material) {
    const MtlEmissionParams& emission = material.properties.emission;
    return !emission.disableSampling && (emission.color.hasMap() || emission.color.getAverage() >= 1e-6f);
}

/// Host instance values are the node handles of the include lists.
void linkTo(Abstract::Light& light, const ExcludedNodes& nodes) {
    light.linkedInstances.clear();
    for (const void* node : nodes.nodes) {
        light.linkedInstances.insert(std::uint64_t(reinterpret_cast<std::uintptr_t>(node)));
    }
    light.linksAreInclude = nodes.included;
}

Rgb withLane3(const Rgb& c, float w) {
    return Rgb(c.r(), c.g(), c.b(), w);
}

/// Portal triangles live in plain memory of the library allocator.
PortalTriangle* newPortal(const PortalTriangle& value) {
    void* memory = velmixMalloc(sizeof(PortalTriangle));
    return new (memory) PortalTriangle(value);
}

void freePortal(PortalTriangle* triangle) {
    if (triangle != nullptr) {
        triangle->~PortalTriangle();
        velmixFree(triangle);
    }
}

} // namespace

DirectLightingCore::~DirectLightingCore() {
    for (LightEntry& entry : lights) {
        delete entry.light;
    }
    for (PortalEntry& entry : portals) {
        freePortal(entry.triangle);
    }
    solver.reset();
}

void DirectLightingCore::removeLight(Abstract::Light* light) {
    for (std::int64_t i = 0; i < lights.size(); ++i) {
        if (lights[i].light == light) {
            lights.removeAt(i);
            break;
        }
    }
    delete light;
}

DirectLightingCore::EnvironmentInputs DirectLightingCore::currentEnvironmentInputs() const {
    EnvironmentInputs inputs;
    const FrameSettings::Lights& lights = session->frameSettings().lights;
    inputs.sceneBox = session->tracing().sceneBounds();
    inputs.samplerKind =
        int(ComponentsFactory::enviroSamplerKind(*session->scene(), session->frameSettings()));
    inputs.envResolution = lights.envResolution;
    inputs.enviroSolver = lights.enviroSolver;
    inputs.enviroSubdivThreshold = lights.enviroSubdivThreshold;
    inputs.samplesMult = lights.samplesMult;
    inputs.portalSampleFraction = lights.portalSampleFraction;
    return inputs;
}

bool DirectLightingCore::sameInputs(const EnvironmentInputs& a, const EnvironmentInputs& b) {
    const auto sameBox = [](const BBox& x, const BBox& y) {
        if (!x.isValid() || !y.isValid()) {
            return x.isValid() == y.isValid();
        }
        for (int i = 0; i < 3; ++i) {
            if (x.minimum[i] != y.minimum[i] || x.maximum[i] != y.maximum[i]) {
                return false;
            }
        }
        return true;
    };
    return a.samplerKind == b.samplerKind && a.envResolution == b.envResolution &&
           a.enviroSolver == b.enviroSolver && a.enviroSubdivThreshold == b.enviroSubdivThreshold &&
           a.samplesMult == b.samplesMult && a.portalSampleFraction == b.portalSampleFraction &&
           sameBox(a.sceneBox, b.sceneBox);
}

void DirectLightingCore::buildGroup(GeometryGroup& group, LightFactory& factory, bool& portalsMade) {
    for (Abstract::Primitive* p : group.primitives) {
        p->lightIndex = -1;
        p->portalIndex = -1;
    }
    bool hasEmitters = false;
    bool hasPortals = false;
    for (SceneInstance* instance : group.instances) {
        instance->lights.clear();
        instance->portals.clear();
        for (const MaterialSet& set : instance->materials) {
            if (const Abstract::Material* m = set.slots[0].get()) {
                hasEmitters = hasEmitters || emits(*m);
                hasPortals = hasPortals || m->properties.portal;
            }
        }
    }
    if (!hasEmitters && !hasPortals) {
        return;
    }
    if (!session->frameSettings().system.sceneExportPath.isEmpty()) {
        return;
    }

    int lightCounter = 0;
    int portalCounter = 0;
    for (Abstract::Primitive* p : group.primitives) {
        bool madeLight = false;
        bool madePortal = false;
        for (SceneInstance* instance : group.instances) {
            const Abstract::Material* m = instance->getMaterial(p->getMaterialId(), 0);
            if (!m) {
                continue;
            }
            if (p->canEmit() && emits(*m)) {
                p->lightIndex = lightCounter;
                AutoPtr<Abstract::Light> light = factory.createLight(*p, group, *instance);
                // A light of no area is none: the instance's list keeps its place empty.
                instance->lights.push_back(light.get());
                if (light) {
                    lights.push(LightEntry{light.release(), &group});
                }
                madeLight = true;
            }
            if (m->properties.portal) {
                if (const auto* triangle = dynamic_cast<const Triangle*>(p)) {
                    const AffineTm toWorld = instance->objectToWorld(0.5f);
                    Pos corners[3];
                    for (int c = 0; c < 3; ++c) {
                        corners[c] = toWorld * group.vertices[triangle->vertexIndices[c]];
                    }
                    PortalTriangle* portal =
                        newPortal(PortalTriangle::fromCorners(corners[0], corners[1], corners[2]));
                    p->portalIndex = portalCounter;
                    portals.push(PortalEntry{portal, &group});
                    instance->portals.push_back(portal);
                    madePortal = true;
                    portalsMade = true;
                }
            }
        }
        if (madeLight) {
            ++lightCounter;
            for (SceneInstance* instance : group.instances) {
                while (int(instance->lights.size()) < lightCounter) {
                    instance->lights.push_back(nullptr);
                }
            }
        }
        if (madePortal) {
            ++portalCounter;
            for (SceneInstance* instance : group.instances) {
                while (int(instance->portals.size()) < portalCounter) {
                    instance->portals.push_back(nullptr);
                }
            }
        }
    }
}

void DirectLightingCore::createLights(FrameContext* renderSession) {
    session = renderSession;
    Scene& scene = *session->scene();

    // Background overrides of the scene environment per ray type.
    std::fill(std::begin(environmentOverride), std::end(environmentOverride), false);
    if (const auto* switcher = dynamic_cast<const RaySwitcherMap*>(scene.environment.getMap().get())) {
        environmentOverride[1] = switcher->isOverridden(RayType::Reflect);
        environmentOverride[2] = switcher->isOverridden(RayType::Refract);
        environmentOverride[3] = switcher->isOverridden(RayType::Direct);
    }

    lightShaders.clear();
    {
        std::lock_guard<std::mutex> lock(scene.lightShadersLock);
        for (Abstract::LightShader* shader : scene.lightShaders) {
            lightShaders.push(
                LightShaderEntry{shader, ExcludedList(shader->includeExclude), ExcludedList(shader->shadowCasters)});
        }
    }
    volumeShaders.clear();
    {
        std::lock_guard<std::mutex> lock(scene.volumeShadersLock);
        for (Abstract::VolumeShader* shader : scene.volumeShaders) {
            volumeShaders.push(shader);
        }
    }

    // Keep what belongs to groups that still exist unchanged; the sun goes every frame.
    std::set<const GeometryGroup*> unchanged;
    {
        std::lock_guard<std::mutex> lock(scene.groupsLock);
        for (GeometryGroup* group : scene.geometryGroups) {
            if (!groupChanged(*group)) {
                unchanged.insert(group);
            }
        }
    }
    Stack<LightEntry> kept;
    for (const LightEntry& entry : lights) {
        const bool keep = entry.light == environmentLight ? true
                          : entry.group == nullptr        ? false
                                                          : unchanged.count(entry.group) != 0;
        if (keep) {
            kept.push(entry);
        } else {
            delete entry.light;
        }
    }
    lights = std::move(kept);
    sunLight = nullptr;

    bool portalsChanged = false;
    Stack<PortalEntry> keptPortals;
    for (const PortalEntry& entry : portals) {
        if (unchanged.count(entry.group) != 0) {
            keptPortals.push(entry);
        } else {
            freePortal(entry.triangle);
            portalsChanged = true;
        }
    }
    portals = std::move(keptPortals);

    // New lights and portals of the changed groups, in the order of the group ids.
    std::vector<GeometryGroup*> changed;
    {
        std::lock_guard<std::mutex> lock(scene.groupsLock);
        for (GeometryGroup* group : scene.geometryGroups) {
            if (unchanged.count(group) == 0) {
                changed.push_back(group);
            }
        }
    }
    std::sort(changed.begin(), changed.end(),
              [](const GeometryGroup* a, const GeometryGroup* b) { return a->getId() < b->getId(); });
    if (!changed.empty()) {
        LightFactory factory(*session);
        for (GeometryGroup* group : changed) {
            buildGroup(*group, factory, portalsChanged);
        }
    }

    // The environment light, when something it is built from changed.
    const EnvironmentInputs inputs = currentEnvironmentInputs();
    if (!environmentLight || scene.environmentChanged || portalsChanged ||
        !sameInputs(inputs, m_environmentInputs)) {
        if (environmentLight) {
            removeLight(environmentLight);
            environmentLight = nullptr;
        }
        AutoPtr<Abstract::EnviroLight> light = ComponentsFactory::createEnviroLight(*session);
        environmentLight = light.get();
        lights.push(LightEntry{light.release(), nullptr});
        m_environmentInputs = inputs;
        scene.environmentChanged = false;
    }

    const Sun& sun = scene.sun;
    if (sun.active && sun.enabled) {
        AutoPtr<Abstract::EnviroLight> light(
            sun.textured
                ? static_cast<Abstract::EnviroLight*>(new EnviroLight<TexturedSunSampler>(*session, {}))
                : static_cast<Abstract::EnviroLight*>(new EnviroLight<SunSampler>(*session, {})));
        linkTo(*light, sun.excluded);
        sunLight = light.get();
        lights.push(LightEntry{light.release(), nullptr});
    }

    solver.reset();
    solver = ComponentsFactory::createDirectSolver(*session);

    if (Stats* stats = session->statistics()) {
        std::uint64_t exportedLights = 0, exportedPortals = 0;
        if (!session->frameSettings().system.sceneExportPath.isEmpty()) {
            countExportedEmitters(exportedLights, exportedPortals);
        }
        stats->setSceneCounter(IStats::LIGHTS, std::uint64_t(lights.size()) + exportedLights);
        stats->setSceneCounter(IStats::PORTALS, std::uint64_t(portals.size()) + exportedPortals);
    }

    // Power distribution; a power that is not a finite positive number counts as none.
    lightPowers.clear();
    double sum = 0.0;
    for (std::int64_t i = 0; i < lights.size(); ++i) {
        Abstract::Light* light = lights[i].light;
        const float power = light->power();
        const float usable = power > 0.f && std::isfinite(power) ? power : 0.f;
        light->coreIndex = std::int32_t(i);
        lightPowers.push(LightPowerEntry{light, usable, 0.f});
        sum += double(usable);
    }
    totalPower = std::max(float(sum), 1e-6f);
    float running = 0.f;
    for (LightPowerEntry& entry : lightPowers) {
        entry.share = entry.share / totalPower;
        running += entry.share;
        entry.cumulative = running;
    }

    if (!solver->build(lightList())) {
        // Too many light groups for that solver: the hierarchical one takes any number.
        solver.reset();
        solver = AutoPtr<Abstract::DirectLightingSolver>(new HierarchicalDirectSolver(*session));
        solver->build(lightList());
    }
}

void DirectLightingCore::countExportedEmitters(std::uint64_t& lightCount, std::uint64_t& portalCount) const {
    // The pairs of primitive and instance buildGroup makes a light or a portal of.
    Scene& scene = *session->scene();
    std::lock_guard<std::mutex> lock(scene.groupsLock);
    for (const GeometryGroup* group : scene.geometryGroups) {
        for (const Abstract::Primitive* p : group->primitives) {
            for (const SceneInstance* instance : group->instances) {
                const Abstract::Material* m = instance->getMaterial(p->getMaterialId(), 0);
                if (!m) {
                    continue;
                }
                lightCount += p->canEmit() && emits(*m) ? 1 : 0;
                portalCount += m->properties.portal && dynamic_cast<const Triangle*>(p) ? 1 : 0;
            }
        }
    }
}

std::vector<PortalTriangle*> DirectLightingCore::portalTriangles() const {
    std::vector<PortalTriangle*> triangles;
    for (const PortalEntry& entry : portals) {
        triangles.push_back(entry.triangle);
    }
    return triangles;
}

void DirectLightingCore::precompute() {
    if (solver) {
        solver->precompute();
    }
}

Rgb DirectLightingCore::evalEnvironment(ShadeContext& ctx, float portalPdf, bool applyMis) const {
    ShadeContext* prev = ctx.parent;
    const bool misApplies = applyMis && prev != nullptr;
    int mode = 0;
    if (misApplies) {
        if (prev->primitive) {
            const Float4 zero(0.f);
            const bool transmits =
                (signMask(lessThan(zero, prev->bsdfState.translucency.asFloat4())) & 7) != 0 ||
                (signMask(lessThan(zero, prev->bsdfState.refraction.asFloat4())) & 7) != 0;
            mode = transmits ? 3 : 1;
        } else if (prev->material) {
            mode = 0;
        } else {
            VELMIX_STOP();
        }
    }
    const auto pick = [&](const Abstract::Light& light) {
        return solver ? solver->pickProbability(ctx.time, ctx.rayOrigin, prev->getGeometricNormal(), mode,
                                                light, prev->lightCache)
                      : 1.f;
    };
    const bool prevHit = prev != nullptr && prev->primitive != nullptr;
    const std::uint64_t receiver = prevHit ? prev->getInstanceValue() : 0;
    const int rayType = int(ctx.rayType);
    const Ray escaped(ctx.rayOrigin, -ctx.rayDirection);

    Rgb result(0.f, 0.f, 0.f, 0.f);
    ctx.flags |= ShadeContext::FLAG_ENVIRONMENT;
    if (environmentLight && !(prevHit && !environmentLight->illuminates(receiver))) {
        Rgb part;
        bool done = false;
        if (rayType != 0 && rayType < 4) {
            const RaySwitcherMap* overrideMap =
                prev && prev->material && prev->material != DEFERRED_HIT
                    ? dynamic_cast<const RaySwitcherMap*>(prev->material->properties.backgroundOverride.get())
                    : nullptr;
            if (overrideMap && overrideMap->isOverridden(RayType(rayType))) {
                float alpha = 1.f;
                part = withLane3(linRGB2linWideRGBMatrix * overrideMap->evalColor(ctx, nullptr, alpha),
                                 INV_FOUR_PI);
                done = true;
            } else if (environmentOverride[rayType]) {
                const ColorOrMap& environment = session->scene()->environment;
                Rgb colour = environment.getWideColor();
                if (environment.hasMap()) {
                    float alpha = 1.f;
                    const Rgb mapped = environment.getMap()->evalColor(ctx, nullptr, alpha);
                    colour = max(linRGB2linWideRGBMatrix * mapped, Rgb(0.f, 0.f, 0.f, 0.f)) * alpha +
                             environment.getWideColor() * (1.f - alpha);
                }
                part = withLane3(colour, INV_FOUR_PI);
                done = true;
            }
        }
        if (!done) {
            part = environmentLight->radianceForRay(ctx.time, escaped, portalPdf);
        }
        if (misApplies) {
            part.set(3, part[3] * pick(*environmentLight));
        }
        result = part;
    }
    ctx.flags &= ~ShadeContext::FLAG_ENVIRONMENT;

    if (sunLight) {
        const Sun& sun = session->scene()->sun;
        const bool hidden = (rayType == 3 && !sun.visibleDirect) || (rayType == 1 && !sun.visibleReflect) ||
                            (rayType == 2 && !sun.visibleRefract);
        if (!hidden && !(prevHit && !sunLight->illuminates(receiver))) {
            Rgb part = sunLight->radianceForRay(ctx.time, escaped, portalPdf);
            if (misApplies) {
                part.set(3, part[3] * pick(*sunLight));
            }
            result += part;
        }
    }
    return result;
}

} // namespace Velmix

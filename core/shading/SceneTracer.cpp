#include "core/shading/SceneTracer.h"

#include "base/common/Exception.h"
#include "base/common/String.h"
#include "base/common/Utils.h"
#include "base/geometry/ColorSpaces.h"
#include "base/geometry/FourLaneMath.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/common/Stats.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/scene/Scene.h"
#include "core/scene/displacement/Displacement.h"
#include "core/scene/displacement/DisplacementConfig.h"
#include "core/scene/embree/EmbreeCallbacks.h"
#include "core/scene/embree/EmbreeTriangleTable.h"
#include "core/scene/embree/TracingRay.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/MotionKeys.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/TriangleMath.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/MediumProperties.h"
#include "core/shading/FramePool.h"
#include "core/shading/ShadingCore.h"
#include "core/scene/ShadeContext.h"
#include "core/shading/VolumeShading.h"
#include "core/structs/FrameContext.h"
#include "core/structs/PortalTriangle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Velmix {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float HORIZON_SINE = 0.00785386f;
constexpr float HORIZON_COSINE = 0.99996918f;

Dir xyz(const Float4& v) { return Dir(v & xyzMask()); }

/// v with its xyz replaced by n, the fourth lane kept.
template <typename T>
T withXyz(const T& v, const Dir& n) {
    return T(select(xyzMask(), n.asFloat4(), v.asFloat4()));
}

bool isBlocker(const HitRecord& h) {
    if (h.material == DEFERRED_HIT) {
        return true;
    }
    return h.material->properties.castsShadows && h.transparency.r() <= 0.f && h.transparency.g() <= 0.f &&
           h.transparency.b() <= 0.f;
}

String formatFloat(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", double(v));
    return String(buffer);
}

/// Attenuation of a segment of length l through a medium of the extinction.
Float4 segmentAttenuation(const Rgb& extinction, float length) {
    if (extinction.r() <= 0.f && extinction.g() <= 0.f && extinction.b() <= 0.f) {
        return Float4(1.f, 1.f, 1.f, 1.f);
    }
    return exp(-length * extinction.asFloat4());
}

/// The working storage of a shadow query, leased from the thread's pool: a context and a hit
/// list of several kilobytes that a query would otherwise make anew (a query may nest through
/// the opacity maps it evaluates).
struct ShadowFrame {
    ShadeContext context;
    HitRecord hits[HIT_LIST_CAPACITY];
    /// The media in front of the surface being crossed.
    MediumState before;
};

/// Sorts the list by distance, equal distances keeping their order (lists are short: no buffer
/// to allocate, as a library stable sort would).
void sortByDistance(HitRecord* list, const TriangleHitEntry** entries, int n) {
    for (int i = 1; i < n; ++i) {
        if (!(list[i].distance() < list[i - 1].distance())) {
            continue;
        }
        const HitRecord moved = list[i];
        const TriangleHitEntry* movedEntry = entries[i];
        int j = i;
        while (j > 0 && moved.distance() < list[j - 1].distance()) {
            list[j] = list[j - 1];
            entries[j] = entries[j - 1];
            --j;
        }
        list[j] = moved;
        entries[j] = movedEntry;
    }
}

} // namespace

SceneTracer::SceneTracer() = default;
SceneTracer::~SceneTracer() = default;

float SceneTracer::epsilonFor(const Pos& origin, const ShadeContext* reference) const {
    const Dir o = xyz(origin.asFloat4());
    float l = std::sqrt(dot(o, o));
    if (reference != nullptr && reference->primitive != nullptr) {
        l = std::max(l, reference->group->epsilonFloor);
    }
    return l * m_epsilonScale;
}

void SceneTracer::countRay(const ShadeContext& c) const {
    Stats::count(m_stats, c.tally, c.threadIndex, IStats::RAYS);
}

int SceneTracer::collect(ShadeContext& c, HitRecord* list, const TriangleHitEntry** entries, int capacity,
                         bool occlusion, bool& stopped, const TriangleHitEntry** entry) const {
    stopped = false;
    const float start = c.rayStart;
    const float end = c.rayEnd;
    int count = 0;
    if (m_useEmbree) {
        const int n = m_embree.topSceneCount();
        if (n > 0) {
            const float x = c.time * float(n);
            const float sample = std::floor(x);
            const int index = std::clamp(int(sample), 0, n - 1);
            TracingRay tr(&c, c.rayEpsilon, list, capacity);
            tr.entries = entries;
            alignas(16) float origin[4];
            alignas(16) float direction[4];
            c.rayOrigin.asFloat4().store(origin);
            c.rayDirection.asFloat4().store(direction);
            tr.setRay(origin, direction, c.rayStart, c.rayEnd, std::clamp(x - sample, 0.f, 1.f));
            if (occlusion) {
                rtcOccluded1(m_embree.topScene(index), &tr.context, &tr.rayHit.ray);
            } else {
                rtcIntersect1(m_embree.topScene(index), &tr.context, &tr.rayHit);
            }
            const int records = m_embree.directRecordCount();
            if (records > 0 && !(occlusion && tr.rayHit.ray.tfar == -INF)) {
                EmbreeCallbacks::queryRecords(tr, m_embree.records().data(), m_embree.directSphereCount(), records,
                                              occlusion);
            }
            stopped = occlusion && tr.rayHit.ray.tfar == -INF;
            const TriangleHitEntry* resolved = tr.resolvePending();
            if (entry != nullptr) {
                *entry = resolved;
            }
            count = tr.hitCount;
        }
    } else {
        HitList hits{list, capacity, 0, occlusion};
        stopped = m_ownAcceleration.intersect(c, hits);
        count = hits.count;
        if (entries != nullptr) {
            std::fill(entries, entries + count, nullptr);
        }
    }
    c.rayStart = start;
    c.rayEnd = end;
    return count;
}

int SceneTracer::postProcess(ShadeContext& c, HitRecord* list, const TriangleHitEntry** entries, int n,
                             int completed) const {
    sortByDistance(list, entries, n);
    // Blockers behind the second-to-last entry hide the last one.
    while (n >= 3 && isBlocker(list[n - 2])) {
        --n;
    }
    for (int i = 0; i < std::min(n, completed); ++i) {
        if (list[i].material == DEFERRED_HIT) {
            c.hit() = list[i];
            completeHit(c, entries[i]);
            list[i] = c.hit();
        }
    }
    return n;
}

bool SceneTracer::intersect(ShadeContext& c) const {
    countRay(c);
    c.rayEpsilon = epsilonFor(c.rayOrigin, c.parent);
    bool stopped;
    const TriangleHitEntry* entry = nullptr;
    collect(c, nullptr, nullptr, 0, false, stopped, &entry);
    if (c.primitive == nullptr) {
        return false;
    }
    completeHit(c, entry);
    return true;
}

int SceneTracer::intersectFiltered(ShadeContext& c, HitRecord (&list)[HIT_LIST_CAPACITY]) const {
    return intersectFiltered(c, list, HIT_LIST_CAPACITY);
}

int SceneTracer::intersectFiltered(ShadeContext& c, HitRecord (&list)[HIT_LIST_CAPACITY], int completed) const {
    countRay(c);
    c.rayEpsilon = epsilonFor(c.rayOrigin, c.parent);
    bool stopped;
    const TriangleHitEntry* entries[HIT_LIST_CAPACITY];
    int n = collect(c, list, entries, HIT_LIST_CAPACITY, false, stopped);
    n = postProcess(c, list, entries, n, completed);
    c.primitive = nullptr;
    c.material = nullptr;
    return n;
}

void SceneTracer::completeEntry(ShadeContext& c, HitRecord& entry) const {
    if (entry.material == DEFERRED_HIT) {
        c.hit() = entry;
        completeHit(c);
        entry = c.hit();
    }
}

Rgb SceneTracer::opacityAt(const Abstract::Material& material, const ShadeContext& c) const {
    const ColorOrMap& opacity = material.properties.opacity;
    const Rgb base = opacity.getClampedWideColor();
    if (!opacity.hasMap()) {
        return base;
    }
    float alpha = 1.f;
    const Rgb mapped = opacity.getMap()->evalColor(c, nullptr, alpha);
    const Rgb clamped(clamp(mapped.asFloat4(), Float4(0.f), Float4(1.f)));
    const Rgb converted = (linRGB2linWideRGBMatrix * clamped) * linRGB2linWideRGBWhiteScale();
    return converted * alpha + base * (1.f - alpha);
}

void SceneTracer::completeHit(ShadeContext& c) const {
    c.material = c.instance->getMaterial(c.primitive->materialId, int(c.rayType));
    c.primitive->getSurface(c.time, *c.group, c.surface());
    finishHit(c);
}

void SceneTracer::completeTriangleHit(ShadeContext& c, const TriangleHitEntry& entry) const {
    c.material = c.instance->getMaterial(entry.materialId, int(c.rayType));
    Detail::triangleSurface(entry.corners, entry.normals, entry.mapStart, c.surface());
    finishHit(c);
}

void SceneTracer::finishHit(ShadeContext& c) const {
    SceneInstance& instance = *c.instance;
    const AffineTm worldToObject = instance.worldToObject(c.time);
    const AffineTm objectToWorld = instance.objectToWorld(c.time);
    const float t = c.position[3];
    c.position = Pos(select(xyzMask(), (objectToWorld * c.position).asFloat4(), Float4(t)));
    Dir n = normalize(transformNormal(worldToObject, xyz(c.shadingNormal.asFloat4())));
    Dir g = normalize(transformNormal(worldToObject, xyz(c.geometricNormal.asFloat4())));
    const Dir rayDirection = xyz(c.rayDirection.asFloat4());
    if (dot(g, rayDirection) > 0.f) {
        n = -n;
        g = -g;
        c.backFace = 1;
    } else {
        c.backFace = 0;
    }
    c.shadingNormal = withXyz(c.shadingNormal, n);
    c.smoothNormal = withXyz(c.smoothNormal, n);
    c.geometricNormal = withXyz(c.geometricNormal, g);

    if (c.rayType != ShadeContext::RAY_BASE && c.material != nullptr) {
        c.material->applyBump(c);
    }
    c.shadingNormal = withXyz(c.shadingNormal, limitShadingNormal(xyz(c.shadingNormal.asFloat4()), g, rayDirection));

    if (c.material != nullptr) {
        const Rgb opacity = opacityAt(*c.material, c);
        c.transparency = Rgb(select(xyzMask(), (Float4(1.f) - opacity.asFloat4()), c.transparency.asFloat4()));
    }
}

Dir SceneTracer::limitShadingNormal(Dir n, const Dir& g, const Dir& rayDirection) const {
    const float cosA = m_normalLimit[0];
    const float sinA = m_normalLimit[1];
    // Not more than A away from the geometric normal.
    const float gn = dot(g, n);
    if (gn < cosA) {
        n = gn > -0.999f ? cosA * g + sinA * normalize(n - gn * g) : g;
    }
    // The mirror direction must stay above the surface.
    const Dir d = normalize(rayDirection);
    const Dir r = d - 2.f * dot(d, n) * n;
    const float rg = dot(r, g);
    if (rg < 0.f) {
        const Dir lifted = r - 1.2f * rg * g;
        n = normalize(normalize(lifted) - d);
    }
    // Not beyond the view horizon: tilted at least about 0.45 degrees towards the viewer.
    const Dir v = -d;
    const float e = dot(v, n);
    if (e < m_horizonLimit[0]) {
        n = e > -0.999f ? m_horizonLimit[2] * v + m_horizonLimit[1] * normalize(n - e * v) : v;
    }
    return n;
}

Rgb SceneTracer::traceShadow(const ShadeContext& s0, const Dir& direction, int rayType, float distance,
                             float& portalDensitySum) const {
    portalDensitySum = 0.f;
    FrameLease<ShadowFrame> frame;
    ShadeContext& s = frame->context;
    s.reset();
    s.depth = s0.depth + 1;
    s.parent = const_cast<ShadeContext*>(&s0);
    s.copySampleFields(s0);
    s.shadowCasters = s0.shadowCasters;
    s.rayType = std::uint32_t(rayType);
    s.pathWeight = s0.pathWeight;
    s.rayOrigin = Pos(s0.position.asFloat4() & xyzMask());
    s.rayDirection = direction;
    s.rayStart = 0.f;
    s.rayEnd = distance * 0.9999f;
    countRay(s);
    s.rayEpsilon = epsilonFor(s.rayOrigin, &s0);
    if (!(s.rayEnd > 0.f)) {
        return Rgb(1.f, 1.f, 1.f, 1.f);
    }
    const Abstract::Material* sourceMaterial = s0.primitive != nullptr ? s0.material : nullptr;
    const bool inside = sourceMaterial != nullptr && sourceMaterial != DEFERRED_HIT &&
                        sourceMaterial->properties.mediumBoundary && dot(direction, xyz(s0.geometricNormal.asFloat4())) < 0.f;
    const bool catcher = s0.material != nullptr && s0.material != DEFERRED_HIT && s0.material->properties.shadowCatcherMode != 0;

    HitRecord* list = frame->hits;
    bool stopped = false;
    const TriangleHitEntry* entries[HIT_LIST_CAPACITY];
    int n = collect(s, list, entries, HIT_LIST_CAPACITY, !catcher, stopped);
    if (!catcher && stopped) {
        return Rgb(0.f, 0.f, 0.f, 0.f);
    }
    n = postProcess(s, list, entries, n, HIT_LIST_CAPACITY);

    Float4 transmittance(1.f, 1.f, 1.f, 1.f);
    const MediumState* before = &s0.media;
    const Abstract::Material* previousMaterial = s0.material == DEFERRED_HIT ? nullptr : s0.material;
    float previousDistance = 0.f;
    Pos segmentStart = s.rayOrigin;
    bool inMedium = inside;
    const Stack<Abstract::VolumeShader*>& volumeShaders = m_session->directLighting().volumeShaders;
    for (int i = 0; i < n; ++i) {
        s.hit() = list[i];
        const Abstract::Material& material = *s.material;
        if (catcher && material.properties.shadowCatcherMode != 0) {
            return Rgb(transmittance);
        }
        if (material.properties.castsShadows) {
            transmittance *= Float4(1.f) - (opacityAt(material, s).asFloat4() & xyzMask());
        }
        evalMediumProperties(s.media, s, nullptr, before, previousMaterial, inMedium);
        frame->before = s.media;
        before = &frame->before;

        const float t = s.distance();
        const Pos segmentEnd(s.position.asFloat4() & xyzMask());
        Float4 a = segmentAttenuation(s.media.current.attenuation, t - previousDistance);
        shadeVolumeSegment(volumeShaders, s, segmentStart, segmentEnd, a);

        if (material.properties.portal && rayType == 0 && s.primitive->portalIndex != -1) {
            const int index = s.primitive->portalIndex;
            if (index >= 0 && index < int(s.instance->portals.size()) && s.instance->portals[index] != nullptr) {
                const PortalTriangle& portal = *s.instance->portals[index];
                portalDensitySum += portal.selectionProbability * portal.density(s.rayOrigin, direction, t);
            }
        }
        previousMaterial = &material;
        inMedium = material.properties.mediumBoundary;
        previousDistance = t;
        segmentStart = segmentEnd;
        transmittance *= a;
    }

    const bool anyLeft = transmittance[0] > 0.f || transmittance[1] > 0.f || transmittance[2] > 0.f;
    if (anyLeft && s.rayEnd > previousDistance) {
        // Without a surface on the way the ray stays in the source's media: the volume shaders
        // see them in the context, the extinction is read from them in place.
        if (n == 0 && !volumeShaders.isEmpty()) {
            s.media = s0.media;
        }
        const MediumState& media = n == 0 ? s0.media : s.media;
        float end = s.rayEnd;
        if (end == INF) {
            end = previousDistance + m_enviroDistance;
        }
        const Rgb& extinction = inMedium ? media.behind.attenuation : media.current.attenuation;
        Float4 a = segmentAttenuation(extinction, end - previousDistance);
        const Pos segmentEnd = s.rayOrigin + direction * end;
        shadeVolumeSegment(volumeShaders, s, segmentStart, segmentEnd, a);
        transmittance *= a;
    }
    return Rgb(transmittance);
}

void SceneTracer::prepare(FrameContext& session) {
    m_session = &session;
    m_scene = session.scene();
    m_stats = session.statistics();
    const FrameSettings& settings = session.frameSettings();
    Abstract::Logger* logger = session.logger();
    Scene& scene = *m_scene;

    m_useEmbree = unsigned(settings.geometry.accelerationStructure) > 1u;
    m_horizonLimit[0] = HORIZON_SINE;
    m_horizonLimit[1] = HORIZON_COSINE;
    m_horizonLimit[2] = HORIZON_SINE;
    const float angle = settings.geometry.maxNormalDiff * 1.5707964f;
    m_normalLimit[0] = std::cos(angle);
    m_normalLimit[1] = std::sin(angle);
    m_normalLimit[2] = m_normalLimit[0];
    m_epsilonScale = std::pow(10.f, settings.geometry.shadowBias);
    m_enviroDistance = settings.lights.enviroDistance;

    m_cameraBounds = BBox();
    if (logger != nullptr) {
        logger->setStage(IStats::STAGE_DISPLACEMENT);
    }
    DEBUG_PRINT(String("Input geometry groups: ") + toString(int(scene.geometryGroups.size())));
    AutoPtr<DisplacementConfig> displacement;
    for (GeometryGroup* group : scene.geometryGroups) {
        if (group->hasChanged() && session.isRunning() && !group->displacementQueue.isEmpty()) {
            if (!displacement) {
                displacement.reset(new DisplacementConfig(settings, scene.camera, session.scheduler()));
            }
            Displacement::displaceGeometryGroup(*displacement, *group, session);
        }
    }
    displacement.reset();
    if (logger != nullptr) {
        logger->setStage(IStats::STAGE_GEOMETRY);
    }

    bool changed = false;
    for (GeometryGroup* group : scene.geometryGroups) {
        if (group->hasChanged()) {
            changed = true;
            // Hosts may fill the mapping data after the triangles: the indices that shading will
            // follow are checked before the group is traced.
            group->validateMapIndices();
            float floor = 0.1f;
            for (const SceneInstance* instance : group->instances) {
                floor = std::max(floor, instance->maxTranslation);
            }
            group->epsilonFloor = floor;
            group->localBounds = BBox();
            group->worldBounds = BBox();
            for (int i = 0; i < group->primitiveCount(); ++i) {
                group->localBounds.grow(group->primitive(i)->getBounds(*group, 0.f, 1.f));
            }
            if (group->localBounds.isValid() && group->instanceCount() > 0) {
                for (const SceneInstance* instance : group->instances) {
                    BBox box;
                    const int keys = instance->transform.getSamplesCount();
                    for (int k = 0; k < std::max(keys, 1); ++k) {
                        box.grow(group->localBounds.transformed(instance->transform.getSample(k)));
                    }
                    const bool finite = std::isfinite(box.minimum[0]) && std::isfinite(box.minimum[1]) &&
                                        std::isfinite(box.minimum[2]) && std::isfinite(box.maximum[0]) &&
                                        std::isfinite(box.maximum[1]) && std::isfinite(box.maximum[2]);
                    if (finite) {
                        group->worldBounds.grow(box);
                    }
                }
            }
        }
        m_cameraBounds.grow(group->worldBounds);
    }

    float largest = 0.f;
    for (int i = 0; i < 3; ++i) {
        largest = std::max({largest, std::fabs(m_cameraBounds.minimum[i]), std::fabs(m_cameraBounds.maximum[i])});
    }
    if (largest > 1e8f && m_cameraBounds.isValid() && logger != nullptr) {
        String text("Scene bounding box is too large, some shading artifacts may occur.\nScene bounding box is "
                    "(minX minY minZ maxX maxY maxZ): ");
        for (int i = 0; i < 3; ++i) {
            text += formatFloat(m_cameraBounds.minimum[i]) + String(" ");
        }
        for (int i = 0; i < 3; ++i) {
            text += formatFloat(m_cameraBounds.maximum[i]) + String(i < 2 ? " " : "");
        }
        logger->log(LogMessage(LogMessage::WARNING, -3, text, String()));
    }
    if (!m_cameraBounds.isValid()) {
        m_cameraBounds = BBox(Pos(-1.f, -1.f, -1.f), Pos(1.f, 1.f, 1.f));
    }
    m_geometryBounds = m_cameraBounds;
    m_cameraBounds.grow(scene.camera.origin.getValue(0.5f));
    const Float4 zero(0.f);
    const Dir diagonal = xyz(max(m_cameraBounds.maximum, zero) - min(m_cameraBounds.minimum, zero));
    m_sceneDiagonal = diagonal.length();

    const bool exporting = !settings.system.sceneExportPath.isEmpty();
    // A structure other than the one built last frame starts from nothing: the own hierarchy is
    // empty after Embree frames, and Embree's parts index primitive lists that the own builder
    // has reordered since.
    const bool switched = m_builtStructure != (m_useEmbree ? BUILT_EMBREE : BUILT_OWN);
    if (exporting && (changed || scene.geometryChanged)) {
        // An exported frame builds nothing but lowers the change flags: the next rendered frame
        // must build from nothing.
        m_builtStructure = BUILT_NONE;
    }
    if (!exporting && (changed || switched || scene.geometryChanged || scene.geometryGroups.empty())) {
        if (m_useEmbree) {
            if (switched) {
                m_embree.clear();
            }
            m_embree.update(session);
            m_ownAcceleration.clear();
            m_builtStructure = BUILT_EMBREE;
        } else {
            m_ownAcceleration.clear();
            m_ownAcceleration.build(session);
            m_builtStructure = BUILT_OWN;
        }
    }
    scene.geometryChanged = false;
}

bool SceneTracer::environmentRadiance(ShadeContext& background, Float4& radiance) const {
    ShadingCore* shading = background.session != nullptr ? background.session->shadingCore() : nullptr;
    if (shading == nullptr) {
        return false;
    }
    radiance = shading->evalEnvironment(background, 0.f, false);
    return true;
}

} // namespace Velmix

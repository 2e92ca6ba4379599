#include "core/scene/embree/EmbreeCallbacks.h"

#include "core/scene/bvh/BvhTraversal.h"
#include "core/scene/embree/EmbreeBuildSync.h"
#include "core/scene/embree/EmbreeGroupPart.h"
#include "core/scene/embree/EmbreeInstancedPrimitive.h"
#include "core/scene/embree/EmbreeNonanimatedPart.h"
#include "core/scene/embree/EmbreeTimeWindow.h"
#include "core/scene/embree/TracingRay.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/Sphere.h"
#include "core/scene/materials/Material.h"
#include "core/structs/Tracing.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"
#include "core/structs/HitListEviction.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <limits>

namespace Velmix::EmbreeCallbacks {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

bool allAtLeast(const Rgb& c, float v) { return c.r() >= v && c.g() >= v && c.b() >= v; }
bool anyAbove(const Rgb& c, float v) { return c.r() > v || c.g() > v || c.b() > v; }


bool alreadyListed(const TracingRay& tr, const Abstract::Primitive* primitive, const SceneInstance* instance) {
    for (int i = 0; i < tr.hitCount; ++i) {
        if (tr.hits[i].primitive == primitive && tr.hits[i].instance == instance) {
            return true;
        }
    }
    return false;
}

/// The material id of the group's primitive i of the part.
std::int32_t materialIdOf(const EmbreeGroupPart& part, int i) {
    const TriangleHitEntry* entry = part.triangleEntry(i);
    return entry != nullptr ? entry->materialId : part.group()->primitive(i)->materialId;
}

/// The rules a record callback applies to a hit it found (surface part already filled in
/// surface); true when the hit is accepted (it then ends the ray).
bool acceptRecordHit(TracingRay& tr, const HitSurface& surface, Abstract::Primitive* primitive, GeometryGroup* group,
                     SceneInstance* instance, const Abstract::Material& material) {
    ShadeContext& c = *tr.shadeContext;
    const bool notFull = tr.hitCount != tr.hitCapacity;
    const bool solid = material.properties.opaqueShadowBlocker;
    if (notFull && solid) {
        tr.noteEntry(tr.hitCount, nullptr);
    }
    HitRecord* slot = notFull && solid ? &tr.hits[tr.hitCount++] : &c.hit();
    if (slot == &c.hit()) {
        tr.pendingPart = nullptr;
    }
    slot->surface() = surface;
    slot->primitive = primitive;
    slot->group = group;
    slot->instance = instance;
    if (notFull) {
        if (solid) {
            slot->material = DEFERRED_HIT;
        } else {
            c.session->tracing().completeHitOf(c, nullptr);
            if (!material.properties.needsSpecialHandling && allAtLeast(c.transparency, 0.999999f)) {
                return false;
            }
            tr.noteEntry(tr.hitCount, nullptr);
            tr.hits[tr.hitCount++] = c.hit();
            if (!material.properties.castsShadows || anyAbove(c.transparency, 0.f)) {
                return false;
            }
        }
    }
    return true;
}

/// The box around b placed by the instance over the time window, as the rays see it at every
/// time of the window.
BBox boundsOverWindow(const SceneInstance& instance, const BBox& b, const EmbreeTimeWindow& window) {
    return instance.worldBoundsOver(b, window.timeStart, window.timeEnd);
}

void writeBounds(RTCBounds* out, const BBox& b) {
    out->lower_x = b.minimum[0];
    out->lower_y = b.minimum[1];
    out->lower_z = b.minimum[2];
    out->upper_x = b.maximum[0];
    out->upper_y = b.maximum[1];
    out->upper_z = b.maximum[2];
}

/// Traces the part's scene with the ray moved into the instance's space. Intersection queries
/// copy an accepted hit into the outer ray; occlusion queries mark the outer ray occluded.
template <bool OCCLUSION>
void traceInstanced(const EmbreeGroupPart& part, TracingRay& tr, RTCRay& outer, RTCHit* outerHit, unsigned item,
                    unsigned geomID, RTCScene scene, float localTime) {
    const ShadeContext& c = *tr.shadeContext;
    const SceneInstance& instance = *part.group()->instance(int(item));
    const AffineTm w = instance.worldToObject(c.time);
    const Pos o = w * c.rayOrigin;
    const Dir d = w * c.rayDirection;
    if (!o.hasFiniteXyz()) {
        return;
    }
    alignas(16) RTCRayHit local;
    RTCRay& ray = local.ray;
    ray.org_x = o.x();
    ray.org_y = o.y();
    ray.org_z = o.z();
    ray.dir_x = d.x();
    ray.dir_y = d.y();
    ray.dir_z = d.z();
    ray.tnear = outer.tnear;
    ray.tfar = outer.tfar;
    ray.time = localTime;
    ray.mask = std::uint32_t(-1);
    ray.id = 0;
    ray.flags = 0;
    local.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    local.hit.primID = RTC_INVALID_GEOMETRY_ID;
    local.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    const std::uint32_t savedItem = tr.item;
    tr.item = item;
    if constexpr (OCCLUSION) {
        rtcOccluded1(scene, &tr.context, &ray);
        if (ray.tfar == -INF) {
            outer.tfar = -INF;
        }
    } else {
        rtcIntersect1(scene, &tr.context, &local);
        if (local.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
            outer.tfar = ray.tfar;
            outerHit->geomID = geomID;
            outerHit->primID = item;
            outerHit->u = local.hit.u;
            outerHit->v = local.hit.v;
            outerHit->Ng_x = local.hit.Ng_x;
            outerHit->Ng_y = local.hit.Ng_y;
            outerHit->Ng_z = local.hit.Ng_z;
        }
    }
    tr.item = savedItem;
}

/// The motion scene and local time of a context time: s = floor(m t), local time m t - s.
RTCScene motionSceneAt(const EmbreeGroupPart& part, float time, float& localTime) {
    const int m = part.motionSceneCount();
    if (m == 0) {
        return nullptr;
    }
    const float x = float(m) * time;
    int s = int(std::floor(x));
    s = std::clamp(s, 0, m - 1);
    localTime = std::clamp(x - float(s), 0.f, 1.f);
    return part.motionScene(s);
}

/// Traces the shared scene (its triangles are already in world space) with a copy of the ray.
template <bool OCCLUSION>
void traceShared(const EmbreeNonanimatedPart& shared, TracingRay& tr, RTCRay& outer, RTCHit* outerHit,
                 unsigned geomID) {
    alignas(16) RTCRayHit local;
    local.ray = outer;
    local.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    local.hit.primID = RTC_INVALID_GEOMETRY_ID;
    local.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    if constexpr (OCCLUSION) {
        rtcOccluded1(shared.sharedScene(), &tr.context, &local.ray);
        if (local.ray.tfar == -INF) {
            outer.tfar = -INF;
        }
    } else {
        rtcIntersect1(shared.sharedScene(), &tr.context, &local);
        if (local.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
            outer.tfar = local.ray.tfar;
            *outerHit = local.hit;
            outerHit->geomID = geomID;
        }
    }
}

/// The query's ray between Embree's current limits, in the record's instance's object space.
RaySegment objectSegment(const EmbreeInstancedPrimitive& r, const TracingRay& tr, const RTCRay& ray) {
    const ShadeContext& c = *tr.shadeContext;
    const AffineTm w = r.instance->worldToObject(c.time);
    RaySegment segment;
    segment.origin = w * c.rayOrigin;
    segment.direction = w * c.rayDirection;
    segment.nearDistance = ray.tnear;
    segment.farDistance = ray.tfar;
    segment.epsilon = tr.epsilon;
    return segment;
}

/// The record's primitive against the ray in the instance's object space: the surface parts of
/// its hits, nearest first, and their count. A sphere reports its far side as well, for a
/// collecting query that goes on through the near one.
int sphereHits(const EmbreeInstancedPrimitive& r, const TracingRay& tr, const RTCRay& ray, HitSurface (&surfaces)[2]) {
    const int count = Sphere::intersectAll(objectSegment(r, tr, ray), surfaces);
    for (int i = 0; i < count; ++i) {
        HitSurface& surface = surfaces[i];
        surface.shadingNormal = Dir(Float4(0.f, 0.f, 0.f, 0.f));
        surface.mapIndexBase[0] = surface.mapIndexBase[1] = surface.mapIndexBase[2] = 0;
        surface.backFace = 0;
    }
    return count;
}

int primitiveHits(const EmbreeInstancedPrimitive& r, const TracingRay& tr, const RTCRay& ray,
                  HitSurface (&surfaces)[2]) {
    const float time = tr.shadeContext->time;
    return r.primitive->intersect(time, objectSegment(r, tr, ray), *r.group, surfaces[0]) ? 1 : 0;
}

/// The record r (item `item` of its user geometry) against a ray that may meet its world box.
template <bool OCCLUSION,
          int (*FIND)(const EmbreeInstancedPrimitive&, const TracingRay&, const RTCRay&, HitSurface (&)[2])>
void recordHits(const EmbreeInstancedPrimitive& r, TracingRay& tr, RTCRay& ray, RTCHit* hit, unsigned item,
                unsigned geomID) {
    HitSurface surfaces[2];
    const int count = FIND(r, tr, ray, surfaces);
    if (count == 0) {
        return;
    }
    const Abstract::Material* material = r.instance->getMaterial(r.primitive->materialId, int(tr.shadeContext->rayType));
    if (material == nullptr || !tr.shadeContext->blockedBy(r.instance->getValue())) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (!acceptRecordHit(tr, surfaces[i], r.primitive, r.group, r.instance, *material)) {
            continue;
        }
        if constexpr (OCCLUSION) {
            ray.tfar = -INF;
        } else {
            ray.tfar = surfaces[i].distance();
            hit->geomID = geomID;
            hit->primID = item;
            hit->u = 0.f;
            hit->v = 0.f;
        }
        return;
    }
}

template <bool OCCLUSION,
          int (*FIND)(const EmbreeInstancedPrimitive&, const TracingRay&, const RTCRay&, HitSurface (&)[2])>
void recordsQuery(void* userPtr, const RTCIntersectContext* context, RTCRay& ray, RTCHit* hit, unsigned item,
                  unsigned geomID) {
    const EmbreeInstancedPrimitive& r = static_cast<const EmbreeInstancedPrimitive*>(userPtr)[item];
    const float origin[3] = {ray.org_x, ray.org_y, ray.org_z};
    const float direction[3] = {ray.dir_x, ray.dir_y, ray.dir_z};
    if (r.mayHit(origin, direction, ray.tnear, ray.tfar)) {
        recordHits<OCCLUSION, FIND>(r, TracingRay::of(context), ray, hit, item, geomID);
    }
}

} // namespace

void triangleFilter(const RTCFilterFunctionNArguments* args) {
    if (args->valid[0] == 0) {
        return;
    }
    const EmbreeGroupPart& part = *static_cast<const EmbreeGroupPart*>(args->geometryUserPtr);
    TracingRay& tr = TracingRay::of(args->context);
    ShadeContext& c = *tr.shadeContext;
    // Single-ray queries: the N = 1 ray and hit are plain structures.
    const RTCRay& ray = *reinterpret_cast<const RTCRay*>(args->ray);
    const RTCHit& hit = *reinterpret_cast<const RTCHit*>(args->hit);

    // Grazing-angle guard: the self-intersection distance grows up to 20 times as the ray turns
    // parallel to the surface. A hit beyond the largest such distance passes whatever the angle.
    if (ray.tnear + 20.f * tr.epsilon > ray.tfar) {
        const Dir d(ray.dir_x, ray.dir_y, ray.dir_z);
        const Dir n(hit.Ng_x, hit.Ng_y, hit.Ng_z);
        const float lengths = dot(d, d) * dot(n, n);
        // With the product of the lengths well inside the normal range the cosine below is at
        // most 1 up to rounding and the factor at least one half: a hit nearer than half the
        // distance (the start surface itself) is refused as the full test would refuse it,
        // without its square root and division.
        if (lengths >= 1e-30f && ray.tnear + 0.5f * tr.epsilon > ray.tfar) {
            args->valid[0] = 0;
            return;
        }
        const float cosine = std::fabs(dot(d, n)) / std::sqrt(lengths);
        const float k = std::min(1.f / cosine, 20.f);
        if (ray.tnear + (std::isnan(k) ? 20.f : k) * tr.epsilon > ray.tfar) {
            args->valid[0] = 0;
            return;
        }
    }

    GeometryGroup* group = part.group();
    const int primitiveIndex = part.first() + int(hit.primID);
    SceneInstance* instance = part.isFlattened() ? part.instance() : group->instance(int(tr.item));
    if (c.shadowCasters != nullptr && !c.blockedBy(instance->getValue())) {
        args->valid[0] = 0;
        return;
    }

    if (tr.hitCapacity == 0) {
        // A plain nearest-hit query accepts every candidate that passes the guard and has a
        // material. With one material set every material id picks it, so the primitive (often
        // not in the cache) is read only once, for the hit that remains.
        const Abstract::Material* material = instance->materialCount() == 1
                                                 ? instance->getMaterial(0, int(c.rayType))
                                                 : instance->getMaterial(materialIdOf(part, primitiveIndex), int(c.rayType));
        if (material == nullptr) {
            args->valid[0] = 0;
            return;
        }
        c.position.set(3, ray.tfar);
        c.shadingNormal.set(3, 1.f - hit.u - hit.v);
        c.geometricNormal.set(3, hit.u);
        c.group = group;
        c.instance = instance;
        c.primitive = nullptr;
        tr.pendingPart = &part;
        tr.pendingPrimitive = primitiveIndex;
        return;
    }

    // One read of the part's completion data where it keeps them.
    const TriangleHitEntry* entry = part.triangleEntry(primitiveIndex);
    Abstract::Primitive* primitive = entry != nullptr ? entry->primitive : group->primitive(primitiveIndex);
    const int materialId = entry != nullptr ? entry->materialId : primitive->materialId;
    const Abstract::Material* material = instance->getMaterial(materialId, int(c.rayType));
    if (material == nullptr || alreadyListed(tr, primitive, instance)) {
        args->valid[0] = 0;
        return;
    }

    bool full = tr.hitCount == tr.hitCapacity;
    const bool solid = material->properties.opaqueShadowBlocker;
    if (full && tr.hitCapacity >= HIT_LIST_MIN_EVICTING_CAPACITY) {
        evictFromHitList(tr.hits, tr.hitCount);
        // The eviction reorders the list: its deferred entries are completed from the group.
        tr.forgetEntries();
        full = false;
    }
    if (!full && solid) {
        tr.noteEntry(tr.hitCount, entry);
    }
    HitRecord* slot = !full && solid ? &tr.hits[tr.hitCount++] : &c.hit();
    if (slot == &c.hit()) {
        tr.pendingPart = nullptr;
    }
    slot->position.set(3, ray.tfar);
    slot->shadingNormal.set(3, 1.f - hit.u - hit.v);
    slot->geometricNormal.set(3, hit.u);
    slot->primitive = primitive;
    slot->group = group;
    slot->instance = instance;
    if (full) {
        return;
    }
    if (solid) {
        slot->material = DEFERRED_HIT;
        return;
    }
    c.session->tracing().completeHitOf(c, entry);
    if (!material->properties.needsSpecialHandling && allAtLeast(c.transparency, 0.999999f)) {
        args->valid[0] = 0;
        return;
    }
    tr.noteEntry(tr.hitCount, nullptr);
    tr.hits[tr.hitCount++] = c.hit();
    if (!material->properties.castsShadows || anyAbove(c.transparency, 0.f)) {
        args->valid[0] = 0;
    }
}

void instancedPartBounds(const RTCBoundsFunctionArguments* args) {
    const EmbreeBuildSync::CallbackScope handOver;
    const EmbreeGroupPart& part = *static_cast<const EmbreeGroupPart*>(args->geometryUserPtr);
    const EmbreeTimeWindow& window = *part.timeWindow();
    BBox b;
    if (part.ownScene() != nullptr) {
        b = part.objectBounds();
    } else {
        const GeometryGroup& group = *part.group();
        for (int i = part.first(); i < part.end(); ++i) {
            b.grow(group.primitive(i)->getBounds(group, window.timeStart, window.timeEnd));
        }
    }
    const SceneInstance& instance = *part.group()->instance(int(args->primID));
    writeBounds(args->bounds_o, boundsOverWindow(instance, b, window));
}

void instancedPartIntersect(const RTCIntersectFunctionNArguments* args) {
    const EmbreeGroupPart& part = *static_cast<const EmbreeGroupPart*>(args->geometryUserPtr);
    TracingRay& tr = TracingRay::of(args->context);
    RTCRayHit& rayHit = *reinterpret_cast<RTCRayHit*>(args->rayhit);
    traceInstanced<false>(part, tr, rayHit.ray, &rayHit.hit, args->primID, args->geomID, part.ownScene(),
                          rayHit.ray.time);
}

void instancedPartOccluded(const RTCOccludedFunctionNArguments* args) {
    const EmbreeGroupPart& part = *static_cast<const EmbreeGroupPart*>(args->geometryUserPtr);
    TracingRay& tr = TracingRay::of(args->context);
    RTCRay& ray = *reinterpret_cast<RTCRay*>(args->ray);
    traceInstanced<true>(part, tr, ray, nullptr, args->primID, args->geomID, part.ownScene(), ray.time);
}

void instancedPartIntersectMotion(const RTCIntersectFunctionNArguments* args) {
    const EmbreeGroupPart& part = *static_cast<const EmbreeGroupPart*>(args->geometryUserPtr);
    TracingRay& tr = TracingRay::of(args->context);
    RTCRayHit& rayHit = *reinterpret_cast<RTCRayHit*>(args->rayhit);
    float localTime = 0.f;
    const RTCScene scene = motionSceneAt(part, tr.shadeContext->time, localTime);
    if (scene == nullptr) {
        return;
    }
    traceInstanced<false>(part, tr, rayHit.ray, &rayHit.hit, args->primID, args->geomID, scene, localTime);
}

void instancedPartOccludedMotion(const RTCOccludedFunctionNArguments* args) {
    const EmbreeGroupPart& part = *static_cast<const EmbreeGroupPart*>(args->geometryUserPtr);
    TracingRay& tr = TracingRay::of(args->context);
    float localTime = 0.f;
    const RTCScene scene = motionSceneAt(part, tr.shadeContext->time, localTime);
    if (scene == nullptr) {
        return;
    }
    traceInstanced<true>(part, tr, *reinterpret_cast<RTCRay*>(args->ray), nullptr, args->primID, args->geomID,
                         scene, localTime);
}

void sharedPartBounds(const RTCBoundsFunctionArguments* args) {
    const EmbreeBuildSync::CallbackScope handOver;
    const EmbreeNonanimatedPart& shared = *static_cast<const EmbreeNonanimatedPart*>(args->geometryUserPtr);
    writeBounds(args->bounds_o, shared.bounds());
}

void sharedPartIntersect(const RTCIntersectFunctionNArguments* args) {
    const EmbreeNonanimatedPart& shared = *static_cast<const EmbreeNonanimatedPart*>(args->geometryUserPtr);
    RTCRayHit& rayHit = *reinterpret_cast<RTCRayHit*>(args->rayhit);
    traceShared<false>(shared, TracingRay::of(args->context), rayHit.ray, &rayHit.hit, args->geomID);
}

void sharedPartOccluded(const RTCOccludedFunctionNArguments* args) {
    const EmbreeNonanimatedPart& shared = *static_cast<const EmbreeNonanimatedPart*>(args->geometryUserPtr);
    traceShared<true>(shared, TracingRay::of(args->context), *reinterpret_cast<RTCRay*>(args->ray), nullptr,
                      args->geomID);
}

void recordsBounds(const RTCBoundsFunctionArguments* args) {
    const EmbreeBuildSync::CallbackScope handOver;
    const EmbreeInstancedPrimitive& r = static_cast<const EmbreeInstancedPrimitive*>(args->geometryUserPtr)[args->primID];
    const EmbreeTimeWindow& window = *r.timeWindow;
    const BBox b = r.primitive->getBounds(*r.group, window.timeStart, window.timeEnd);
    writeBounds(args->bounds_o, boundsOverWindow(*r.instance, b, window));
}

void sphereRecordsIntersect(const RTCIntersectFunctionNArguments* args) {
    RTCRayHit& rayHit = *reinterpret_cast<RTCRayHit*>(args->rayhit);
    recordsQuery<false, sphereHits>(args->geometryUserPtr, args->context, rayHit.ray, &rayHit.hit, args->primID,
                                    args->geomID);
}

void sphereRecordsOccluded(const RTCOccludedFunctionNArguments* args) {
    recordsQuery<true, sphereHits>(args->geometryUserPtr, args->context, *reinterpret_cast<RTCRay*>(args->ray),
                                   nullptr, args->primID, args->geomID);
}

void primitiveRecordsIntersect(const RTCIntersectFunctionNArguments* args) {
    RTCRayHit& rayHit = *reinterpret_cast<RTCRayHit*>(args->rayhit);
    recordsQuery<false, primitiveHits>(args->geometryUserPtr, args->context, rayHit.ray, &rayHit.hit, args->primID,
                                       args->geomID);
}

void primitiveRecordsOccluded(const RTCOccludedFunctionNArguments* args) {
    recordsQuery<true, primitiveHits>(args->geometryUserPtr, args->context, *reinterpret_cast<RTCRay*>(args->ray),
                                      nullptr, args->primID, args->geomID);
}

void queryRecords(TracingRay& tr, const EmbreeInstancedPrimitive* records, int spheres, int count, bool occlusion) {
    RTCRayHit& rayHit = tr.rayHit;
    RTCRay& ray = rayHit.ray;
    // One reciprocal of the direction for every record's box (EmbreeInstancedPrimitive::mayHit).
    const Detail::SlabRay slab(Pos(ray.org_x, ray.org_y, ray.org_z), Dir(ray.dir_x, ray.dir_y, ray.dir_z));
    for (int i = 0; i < count; ++i) {
        const EmbreeInstancedPrimitive& r = records[i];
        if (r.worldBounds.isValid()) {
            float entry;
            float exit;
            Detail::slabTest(r.worldBounds.minimum, r.worldBounds.maximum, slab, entry, exit);
            if (std::max(entry, ray.tnear) > std::min(exit, ray.tfar)) {
                continue;
            }
        }
        // The geometry ID of a hit is not read after a top-scene query: any valid one will do.
        const bool sphere = i < spheres;
        const unsigned item = unsigned(sphere ? i : i - spheres);
        if (occlusion) {
            if (sphere) {
                recordHits<true, sphereHits>(r, tr, ray, nullptr, item, 0);
            } else {
                recordHits<true, primitiveHits>(r, tr, ray, nullptr, item, 0);
            }
            if (ray.tfar == -INF) {
                return;
            }
        } else if (sphere) {
            recordHits<false, sphereHits>(r, tr, ray, &rayHit.hit, item, 0);
        } else {
            recordHits<false, primitiveHits>(r, tr, ray, &rayHit.hit, item, 0);
        }
    }
}

} // namespace Velmix::EmbreeCallbacks

namespace Velmix {

EmbreeInstancedPrimitive EmbreeInstancedPrimitive::make(SceneInstance* instance, EmbreeTimeWindow* timeWindow,
                                                         Abstract::Primitive* primitive, GeometryGroup* group) {
    EmbreeInstancedPrimitive r{instance, timeWindow, primitive, group, BBox()};
    const BBox box = instance->worldBoundsOver(primitive->getBounds(*group, 0.f, 1.f), 0.f, 1.f);
    bool finite = box.isValid();
    for (int a = 0; a < 3; ++a) {
        finite = finite && std::isfinite(box.minimum[a]) && std::isfinite(box.maximum[a]);
    }
    if (finite) {
        // Room for the rounding of the transforms and of the primitive's own test.
        const Float4 size = box.maximum - box.minimum;
        const Float4 scale = max(abs(box.minimum), abs(box.maximum));
        const Float4 margin = size * 1e-3f + scale * 1e-4f + Float4(1e-6f);
        r.worldBounds = BBox(box.minimum - margin, box.maximum + margin);
    }
    return r;
}

bool EmbreeInstancedPrimitive::mayHit(const float (&origin)[3], const float (&direction)[3], float nearDistance,
                                      float farDistance) const {
    if (!worldBounds.isValid()) {
        return true;
    }
    // A zero direction lane with the origin on the box's face plane leaves that axis unbounded:
    // such a ray runs inside the plane, which the enlarged box keeps clear of the primitive.
    const Detail::SlabRay ray(Pos(origin[0], origin[1], origin[2]), Dir(direction[0], direction[1], direction[2]));
    float entry;
    float exit;
    Detail::slabTest(worldBounds.minimum, worldBounds.maximum, ray, entry, exit);
    return !(std::max(entry, nearDistance) > std::min(exit, farDistance));
}

const TriangleHitEntry* TracingRay::resolvePending() {
    if (pendingPart == nullptr) {
        return nullptr;
    }
    const TriangleHitEntry* entry = pendingPart->triangleEntry(pendingPrimitive);
    shadeContext->primitive = entry != nullptr ? entry->primitive : pendingPart->group()->primitive(pendingPrimitive);
    pendingPart = nullptr;
    return entry;
}

} // namespace Velmix

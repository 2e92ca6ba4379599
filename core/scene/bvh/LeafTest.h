#pragma once
// The test of one primitive of one instance against a query's object-space ray, shared by every
// own acceleration structure. It decides where a hit goes:
// - the material of the primitive's material id for the query's ray type must exist, else the
//   primitive is invisible to that ray type;
// - while the hit list has room, hits on solid occluders are recorded there without their surface
//   (DEFERRED_HIT) and end the ray; other hits are completed in the query's record, dropped when
//   fully transparent (unless the material keeps such hits), appended to the list, and end the
//   ray only on an opaque material that casts shadows;
// - with a full list, or a list without storage (a plain nearest-hit query), every hit lands in
//   the query's record and ends the ray;
// - a ray that goes on through a sphere meets its far side as a second hit.
// A hit that ends the ray shortens the query's and the object-space far distance to it; an
// any-hit query is then satisfied.
//
// Query is the shading context (or a record with the same fields): a HitRecord base, rayStart,
// rayEnd, rayEpsilon, time and rayType. complete(query) fills the query's hit record (material,
// world surface, transparency).

#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/Sphere.h"
#include "core/scene/materials/Material.h"
#include "core/structs/HitList.h"
#include "core/structs/HitListEviction.h"
#include "core/structs/HitRecord.h"
#include "core/structs/RaySegment.h"

#include <typeinfo>

namespace Velmix::Detail {

inline bool allAtLeast(const Rgb& value, float bound) {
    return value.r() >= bound && value.g() >= bound && value.b() >= bound;
}

inline bool allAtMost(const Rgb& value, float bound) {
    return value.r() <= bound && value.g() <= bound && value.b() <= bound;
}

/// Where one hit of the primitive goes; true when it ends the ray.
template <typename Query, typename Complete>
bool takeHit(Query& query, const HitSurface& surface, GeometryGroup& group, SceneInstance& instance,
             Abstract::Primitive& primitive, const Abstract::Material& material, HitList& hits,
             Complete& complete) {
    // A full list larger than five frees an entry, as the Embree filters do.
    if (hits.count == hits.capacity && hits.capacity >= HIT_LIST_MIN_EVICTING_CAPACITY) {
        evictFromHitList(hits.records, hits.count);
    }
    const bool room = hits.count != hits.capacity;
    const bool solid = material.properties.opaqueShadowBlocker;
    HitRecord& own = query;
    HitRecord& target = room && solid ? hits.records[hits.count++] : own;
    target.surface() = surface;
    target.primitive = &primitive;
    target.group = &group;
    target.instance = &instance;
    if (room) {
        if (solid) {
            target.material = DEFERRED_HIT;
        } else {
            complete(query);
            if (allAtLeast(own.transparency, 0.999999f) && !material.properties.needsSpecialHandling) {
                return false;
            }
            hits.records[hits.count++] = own;
            if (!material.properties.castsShadows || !allAtMost(own.transparency, 0.f)) {
                return false;
            }
        }
    }
    return true;
}

/// True when the query is satisfied (an any-hit query accepted a hit).
template <typename Query, typename Complete>
bool leafTest(Query& query, RaySegment& objectRay, GeometryGroup& group, SceneInstance& instance,
              Abstract::Primitive& primitive, HitList& hits, Complete& complete) {
    Abstract::Material* material = instance.getMaterial(primitive.materialId, int(query.rayType));
    if (!material || !query.blockedBy(instance.getValue())) {
        return false;
    }
    HitSurface surface;
    if (!primitive.intersect(query.time, objectRay, group, surface)) {
        return false;
    }
    if (!takeHit(query, surface, group, instance, primitive, *material, hits, complete)) {
        // A ray that goes on through a sphere meets its far side as well.
        HitSurface both[2];
        if (typeid(primitive) != typeid(Sphere) || Sphere::intersectAll(objectRay, both) < 2 ||
            !takeHit(query, both[1], group, instance, primitive, *material, hits, complete)) {
            return false;
        }
        surface = both[1];
    }
    const float t = surface.distance();
    query.rayEnd = t;
    objectRay.farDistance = t;
    return hits.anyHit;
}

/// The query's ray in the instance's object space at the query's time.
template <typename Query>
RaySegment objectSpaceRay(const Query& query, const SceneInstance& instance) {
    const AffineTm toObject = instance.worldToObject(query.time);
    RaySegment ray;
    ray.origin = toObject * query.rayOrigin;
    ray.direction = toObject * query.rayDirection;
    ray.nearDistance = query.rayStart;
    ray.farDistance = query.rayEnd;
    ray.epsilon = query.rayEpsilon;
    return ray;
}

} // namespace Velmix::Detail

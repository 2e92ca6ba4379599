#pragma once
// A query through the Embree scenes: Embree's intersect context (first, so that every callback
// gets back to the query from the context pointer Embree hands it), the querying shading
// context, the caller's hit list and the query's self-intersection distance, and the ray with
// its hit.
//
// One TracingRay lives on the querying thread's stack for one query; nested traces of instanced
// parts reuse it, so filters inside nested scenes collect into the same list.

#include "core/structs/HitRecord.h"

#include <embree3/rtcore.h>

#include <cstddef>
#include <cstdint>

namespace Velmix {

class EmbreeGroupPart;
class ShadeContext;
struct TriangleHitEntry;

struct TracingRay {
    RTCIntersectContext context;
    /// The querying context; never null during a query.
    ShadeContext* shadeContext = nullptr;
    /// The caller's hit array, or null.
    HitRecord* hits = nullptr;
    /// Entries of the array in use.
    std::int32_t hitCount = 0;
    /// Size of the array; 0 without one.
    std::int32_t hitCapacity = 0;
    /// Self-intersection distance of the query.
    float epsilon = 0.f;
    /// The instance index of the instanced part being traced (its user-geometry item).
    std::uint32_t item = RTC_INVALID_GEOMETRY_ID;
    /// A plain nearest-hit query (no list) leaves the accepted triangle's primitive to be looked
    /// up once after the traversal: the part and the index of the primitive in its group.
    const EmbreeGroupPart* pendingPart = nullptr;
    std::int32_t pendingPrimitive = -1;

    /// Beside the hit array, or null: the completion data of each deferred entry's triangle
    /// (null where the entry is completed or has none).
    const TriangleHitEntry** entries = nullptr;

    void noteEntry(int index, const TriangleHitEntry* entry) {
        if (entries != nullptr) {
            entries[index] = entry;
        }
    }
    void forgetEntries() {
        if (entries != nullptr) {
            for (int i = 0; i < hitCount; ++i) {
                entries[i] = nullptr;
            }
        }
    }

    /// The primitive of an accepted triangle left pending, written into the context; returns
    /// the triangle's completion data when its part keeps them, else null.
    const TriangleHitEntry* resolvePending();
    alignas(16) RTCRayHit rayHit;

    /// A ray from origin along direction over [tnear, tfar] at time, with no hit.
    TracingRay(ShadeContext* c, float eps, HitRecord* list, int capacity);

    void setRay(const float* origin, const float* direction, float tnear, float tfar, float time) {
        RTCRay& ray = rayHit.ray;
        ray.org_x = origin[0];
        ray.org_y = origin[1];
        ray.org_z = origin[2];
        ray.dir_x = direction[0];
        ray.dir_y = direction[1];
        ray.dir_z = direction[2];
        ray.tnear = tnear;
        ray.tfar = tfar;
        ray.time = time;
        ray.mask = std::uint32_t(-1);
        ray.id = 0;
        ray.flags = 0;
        rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rayHit.hit.primID = RTC_INVALID_GEOMETRY_ID;
        rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    }

    static TracingRay& of(const RTCIntersectContext* context) {
        return *const_cast<TracingRay*>(reinterpret_cast<const TracingRay*>(context));
    }
};

inline TracingRay::TracingRay(ShadeContext* c, float eps, HitRecord* list, int capacity)
    : shadeContext(c), hits(list), hitCount(0), hitCapacity(capacity), epsilon(eps) {
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
}

static_assert(offsetof(TracingRay, context) == 0, "callbacks find the query from its intersect context");

} // namespace Velmix

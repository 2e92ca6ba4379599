#pragma once
// What Embree calls back while it traverses the scenes: a filter on every triangle mesh, and
// bounds, intersect and occluded functions on every user geometry. They decide which surfaces
// count as hits, collect the hits a query asks for (TracingRay), reach instanced geometry through
// nested traces, and intersect the primitives Embree does not know (spheres, volume fractals).
//
// Acceptance: a filter rejects a candidate by clearing its valid flag; an intersect function
// accepts by shortening the ray to the hit and setting its geometry and primitive ID (an
// occluded function by setting the far distance to -infinity). Embree shortens the ray at every
// accepted hit, so later candidates farther away are not reported.
//
// Thread rules: called concurrently for different rays; they read scene data and write only the
// query's own context and hit list.

#include <embree3/rtcore.h>

namespace Velmix {
struct EmbreeInstancedPrimitive;
struct TracingRay;
} // namespace Velmix

namespace Velmix::EmbreeCallbacks {

/// Intersection and occlusion filter of every triangle mesh; user data: the EmbreeGroupPart.
void triangleFilter(const RTCFilterFunctionNArguments* args);

/// User geometry of an instanced part (item = instance index in the group).
void instancedPartBounds(const RTCBoundsFunctionArguments* args);
void instancedPartIntersect(const RTCIntersectFunctionNArguments* args);
void instancedPartOccluded(const RTCOccludedFunctionNArguments* args);
void instancedPartIntersectMotion(const RTCIntersectFunctionNArguments* args);
void instancedPartOccludedMotion(const RTCOccludedFunctionNArguments* args);

/// The shared part's one-item user geometry; user data: the EmbreeNonanimatedPart.
void sharedPartBounds(const RTCBoundsFunctionArguments* args);
void sharedPartIntersect(const RTCIntersectFunctionNArguments* args);
void sharedPartOccluded(const RTCOccludedFunctionNArguments* args);

/// The two record user geometries; user data: the first EmbreeInstancedPrimitive of the block.
/// A sphere that a collecting query goes on through offers its far side as a second candidate.
void recordsBounds(const RTCBoundsFunctionArguments* args);
void sphereRecordsIntersect(const RTCIntersectFunctionNArguments* args);
void sphereRecordsOccluded(const RTCOccludedFunctionNArguments* args);
void primitiveRecordsIntersect(const RTCIntersectFunctionNArguments* args);
void primitiveRecordsOccluded(const RTCOccludedFunctionNArguments* args);

/// The records that the top scenes leave out (EmbreeSceneAcc::directRecordCount), the first
/// `spheres` of them spheres, tested against the query's ray after the top scene's traversal
/// with the record callbacks' rules, as their user geometries would be tested there; an
/// occlusion query stops at the first record that occludes it.
void queryRecords(TracingRay& tr, const EmbreeInstancedPrimitive* records, int spheres, int count, bool occlusion);

} // namespace Velmix::EmbreeCallbacks

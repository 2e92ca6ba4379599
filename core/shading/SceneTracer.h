#pragma once
// The ray-casting service of a render session: closest-hit queries, queries that collect the
// surfaces along a ray, and shadow rays. It chooses between the Embree scenes and the own
// hierarchies, offsets rays against self-intersection by an epsilon relative to the origin's
// distance from the world origin, counts rays per thread, completes hits into shading points
// (material, world-space surface, normals corrected for shading, transparency) and computes the
// transmittance of shadow rays through transparent surfaces and media.
//
// Thread rules: prepare runs on the render thread before a frame; afterwards every rendering
// thread queries at once. A query writes only its own context, its list and the ray counter of
// its context's thread index.

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Rgb.h"
#include "core/api/BBox.h"
#include "core/scene/bvh/InstanceBvh.h"
#include "core/scene/embree/EmbreeSceneAcc.h"
#include "core/structs/HitRecord.h"
#include "core/structs/Tracing.h"


namespace Velmix {

namespace Abstract {
class Material;
class VolumeShader;
} // namespace Abstract

class FrameContext;
class Scene;
class SceneInstance;
class ShadeContext;
class Stats;
struct TriangleHitEntry;

class SceneTracer final : public Abstract::Tracing, public Noncopyable {
public:
    /// Empty Embree scenes and empty bounds.
    SceneTracer();
    ~SceneTracer();

    /// Makes the scene ready for tracing at the start of a frame: tracer settings, displacement,
    /// group and scene bounds, the size warning and the acceleration rebuild when the geometry
    /// changed. Passes exceptions on.
    void prepare(FrameContext& session);

    /// Closest hit along c's ray; on a hit c's hit record is completed. c must enter without a
    /// hit. c's ray start and end are unchanged; the hit distance is the position's fourth lane.
    bool intersect(ShadeContext& c) const;
    /// The surfaces along c's ray, sorted by distance and completed, with the blockers behind
    /// the nearest opaque one trimmed; c's own hit record is left empty. Returns the count.
    int intersectFiltered(ShadeContext& c, HitRecord (&list)[HIT_LIST_CAPACITY]) const;
    /// The same with only the first `completed` entries completed: the others may still hold
    /// DEFERRED_HIT, for callers that stop reading at an opaque surface and complete each entry
    /// when they reach it (completeEntry).
    int intersectFiltered(ShadeContext& c, HitRecord (&list)[HIT_LIST_CAPACITY], int completed) const;
    /// Completes a list entry left deferred, with c as the query's context (its hit fields are
    /// overwritten); a completed entry stays as it is.
    void completeEntry(ShadeContext& c, HitRecord& entry) const;
    /// Transmittance from source's hit position along direction up to 0.9999 x distance,
    /// through transparent surfaces, media and volume shaders. portalDensity receives the
    /// density of the environment portals the ray crosses (ray type 0 only).
    Rgb traceShadow(const ShadeContext& source, const Dir& direction, int rayType, float distance,
                    float& portalDensity) const;
    /// Fills c's hit record from its primitive, group, instance and ray: material for the ray
    /// type, world-space surface, facing and limited normals, transparency.
    void completeHit(ShadeContext& c) const;
    /// The same for a hit on a static triangle from the triangle's completion data (the
    /// primitive's own values): the primitive and the group are not read.
    void completeTriangleHit(ShadeContext& c, const TriangleHitEntry& entry) const;
    /// completeTriangleHit where the hit has its triangle's completion data, else completeHit.
    void completeHit(ShadeContext& c, const TriangleHitEntry* entry) const {
        if (entry != nullptr) {
            completeTriangleHit(c, *entry);
        } else {
            completeHit(c);
        }
    }

    /// The self-intersection distance of a ray from origin leaving reference's hit (or nothing).
    float epsilonFor(const Pos& origin, const ShadeContext* reference) const;

    bool usesEmbree() const { return m_useEmbree; }
    const EmbreeSceneAcc& embree() const { return m_embree; }
    const InstanceBvh& ownAcceleration() const { return m_ownAcceleration; }
    const BBox& geometryBounds() const { return m_geometryBounds; }
    const BBox& cameraBounds() const { return m_cameraBounds; }
    float sceneDiagonal() const { return m_sceneDiagonal; }
    float epsilonScale() const { return m_epsilonScale; }
    /// cos A and sin A of the largest allowed turn A between shading and geometric normal.
    float normalLimitCos() const { return m_normalLimit[0]; }
    float normalLimitSin() const { return m_normalLimit[1]; }

    /// The shading normal n limited against the geometric normal g and the view along the ray.
    Dir limitShadingNormal(Dir n, const Dir& g, const Dir& rayDirection) const;
    /// The material's opacity at c (its map evaluated when it has one), in the working space.
    Rgb opacityAt(const Abstract::Material& material, const ShadeContext& c) const;

    // Abstract::Tracing.
    const BBox& sceneBounds() const override { return m_geometryBounds; }
    void completeHitOf(ShadeContext& c, const TriangleHitEntry* entry) const override { completeHit(c, entry); }
    Rgb shadowTransmittance(const ShadeContext& source, const Dir& direction, int rayType, float distance,
                            float& portalDensity) const override {
        return traceShadow(source, direction, rayType, distance, portalDensity);
    }
    void normalLimit(float& cosine, float& sine) const override {
        cosine = m_normalLimit[0];
        sine = m_normalLimit[1];
    }
    Dir limitedShadingNormal(Dir n, const Dir& g, const Dir& rayDirection) const override {
        return limitShadingNormal(n, g, rayDirection);
    }
    bool environmentRadiance(ShadeContext& background, Float4& radiance) const override;

private:
    void countRay(const ShadeContext& c) const;
    /// Runs the query of c's ray with the list; the ray's start and end are restored. stopped
    /// tells whether an occlusion query ended at an accepted hit. Returns the list's count.
    /// With a list, entries (beside it) receives the completion data of its deferred entries
    /// (null where there are none); a plain nearest-hit query (no list) that ends on a static
    /// triangle with completion data sets entry to them, else to null.
    int collect(ShadeContext& c, HitRecord* list, const TriangleHitEntry** entries, int capacity, bool occlusion,
                bool& stopped, const TriangleHitEntry** entry = nullptr) const;
    /// What completeHit does once the material and the object-space surface are in c.
    void finishHit(ShadeContext& c) const;
    /// Sorts and trims a collected list and completes its first `completed` entries; returns the
    /// new count.
    int postProcess(ShadeContext& c, HitRecord* list, const TriangleHitEntry** entries, int n, int completed) const;

    /// Which structure the last rebuild made.
    enum BuiltStructure { BUILT_NONE, BUILT_EMBREE, BUILT_OWN };

    EmbreeSceneAcc m_embree;
    InstanceBvh m_ownAcceleration;
    BuiltStructure m_builtStructure = BUILT_NONE;
    bool m_useEmbree = true;
    Scene* m_scene = nullptr;
    FrameContext* m_session = nullptr;
    Stats* m_stats = nullptr;
    /// cos A, sin A, cos A.
    float m_normalLimit[3] = {1.f, 0.f, 1.f};
    /// Threshold (the sine of about 0.45 degrees), its cosine and its sine.
    float m_horizonLimit[3] = {0.00785386f, 0.99996918f, 0.00785386f};
    BBox m_geometryBounds;
    BBox m_cameraBounds;
    float m_sceneDiagonal = 0.f;
    float m_epsilonScale = 0.f;
    /// Length given to the last segment of a shadow ray that leaves the scene.
    float m_enviroDistance = 10000.f;
};

} // namespace Velmix

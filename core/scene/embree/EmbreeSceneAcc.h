#pragma once
// The scene's geometry handed to Embree for one render session: one top-level scene per
// motion-blur time sample, the per-group parts that feed them, a shared scene for static
// flattened geometry when there are several time samples, and the records of non-triangle
// primitives. Rebuilt incrementally once per frame by scene preparation; parts of unchanged
// groups keep their scenes and placements across frames, so a frame that only changed
// materials rebuilds nothing but the top scenes' commits.
//
// Thread rules: update and everything it calls run on the render thread (the commits spread over
// the session's scheduler); afterwards rendering threads only read the scenes.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "core/scene/embree/EmbreeInstancedPrimitive.h"
#include "core/scene/embree/EmbreeSceneFlags.h"
#include "core/scene/embree/EmbreeTimeWindow.h"

#include <embree3/rtcore.h>

#include <set>

namespace Velmix {

class EmbreeGroupPart;
class EmbreeNonanimatedPart;
class GeometryGroup;
class FrameContext;
class Scene;

class EmbreeSceneAcc : public Polymorphic, public Noncopyable {
public:
    EmbreeSceneAcc() = default;
    ~EmbreeSceneAcc() override;

    /// The per-frame incremental rebuild: drops parts and records of removed or changed groups,
    /// makes new ones for changed groups and rebuilds the top scenes.
    void update(FrameContext& session);

    /// Releases every scene, part and record; the next update builds every group anew.
    void clear();

    /// 1 + the instance counts of the instanced parts' groups + 1 for a non-empty shared part +
    /// the number of instanced-primitive records.
    int elementCount() const;

    int topSceneCount() const { return m_topScenes.size(); }
    /// The top scene of time sample i.
    RTCScene topScene(int i) const { return m_topScenes[i]; }
    const EmbreeTimeWindow& timeWindow() const { return m_timeWindow; }
    const EmbreeNonanimatedPart* sharedPart() const { return m_sharedPart; }
    /// The parts, in address order.
    const std::set<EmbreeGroupPart*>& parts() const { return m_parts; }
    const Array<EmbreeInstancedPrimitive, HeapAllocator, int>& records() const { return m_records; }

    /// Up to this many records are not handed to Embree: every query tests them itself after
    /// the top scene's traversal (directRecordCount). Each user geometry is a hierarchy of its
    /// own that Embree traverses for every ray beside the triangles': about four times the cost
    /// of one record's box test, which the hierarchy saves from three records on.
    static constexpr int DIRECT_RECORD_LIMIT = 2;
    /// The records that queries test themselves, spheres first (0 when Embree holds them).
    int directRecordCount() const { return m_directRecords; }
    int directSphereCount() const { return m_directSpheres; }

    /// A group counts as changed when its instances or primitives changed or it still has
    /// displaced triangles waiting; a change of materials alone does not count.
    static bool isGroupChanged(const GeometryGroup& group);

private:
    void rebuildTopScenes(FrameContext& session);
    void deleteRecordGeometries();

    EmbreeNonanimatedPart* m_sharedPart = nullptr;
    Array<RTCScene, HeapAllocator, int> m_topScenes;
    std::set<EmbreeGroupPart*> m_parts;
    Array<EmbreeInstancedPrimitive, HeapAllocator, int> m_records;
    EmbreeTimeWindow m_timeWindow;
    /// Per top scene, the geometry IDs of the sphere-record and other-record user geometries
    /// (-1: none). Embree reuses detached IDs, so they are kept per scene.
    Array<int, HeapAllocator, int> m_sphereGeometryIds;
    Array<int, HeapAllocator, int> m_otherGeometryIds;
    /// The records left out of the top scenes: all of them, the first m_directSpheres spheres,
    /// or none.
    int m_directRecords = 0;
    int m_directSpheres = 0;
    /// Set by clear: the next update treats every group as changed.
    bool m_rebuildAll = false;
};

} // namespace Velmix

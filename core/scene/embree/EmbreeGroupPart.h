#pragma once
// The triangles [first, end) of one geometry group as Embree geometry.
//
// A flattened part (instance set) carries one instance's copy of the range in world space,
// placed as a triangle mesh into a top scene or into the shared scene. An instanced part keeps
// the range in object space in its own scene (static triangles, reading the group's vertex
// array in place) or in one scene per motion segment when any vertex of the range moves (the
// segments divide every triangle's own key segments; still triangles repeat their corners);
// every top scene reaches it through a user geometry with one item per instance of the group,
// whose callbacks move the ray into the instance's space and trace the part's scene.
//
// Runs on the render thread; during rendering the part is only read by the callbacks.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "base/geometry/Pos.h"
#include "core/api/BBox.h"
#include "core/scene/embree/EmbreeSceneFlags.h"
#include "core/scene/embree/EmbreeTriangleTable.h"

#include <embree3/rtcore.h>

#include <cstdint>
#include <map>
#include <utility>

namespace Velmix {

class GeometryGroup;
class Scheduler;
class SceneInstance;
struct EmbreeTimeWindow;

class EmbreeGroupPart : public Noncopyable {
public:
    /// A flattened part when instance is not null, else an instanced part.
    EmbreeGroupPart(EmbreeTimeWindow* timeWindow, GeometryGroup* group, int first, int end, SceneInstance* instance);
    /// Releases the own and motion scenes. The part must have been removed from its scenes.
    ~EmbreeGroupPart();

    /// Instanced parts: builds and commits the object-space scene(s) unless they exist.
    void buildOwnScenes(const EmbreeSceneFlags& flags, Scheduler& scheduler);
    /// Places the part into scene unless it is there already: flattened parts as a world-space
    /// triangle mesh (bounds grows by every referenced vertex), instanced parts as a user
    /// geometry over the group's instances (bounds becomes the object bounds).
    void addToScene(RTCScene scene, BBox& bounds);
    /// Detaches the part's geometry from every scene it was placed in.
    void removeFromScenes();

    GeometryGroup* group() const { return m_group; }
    int first() const { return m_first; }
    int end() const { return m_end; }
    SceneInstance* instance() const { return m_instance; }
    bool isFlattened() const { return m_instance != nullptr; }
    EmbreeTimeWindow* timeWindow() const { return m_timeWindow; }
    RTCScene ownScene() const { return m_ownScene; }
    int motionSceneCount() const { return m_motionScenes.size(); }
    RTCScene motionScene(int i) const { return m_motionScenes[i]; }
    const BBox& objectBounds() const { return m_objectBounds; }
    bool isPlacedIn(RTCScene scene) const { return m_placements.count(scene) != 0; }
    /// A number no other part of the process had before (tells rebuilt parts from kept ones).
    std::uint64_t serial() const { return m_serial; }
    int placementCount() const { return int(m_placements.size()); }

    /// The completion data of the group's static triangles, shared by the group's parts over
    /// them; none for other parts or when memory is to be saved.
    void setTriangleTable(SharedPtr<EmbreeTriangleTable> table) {
        m_triangles = std::move(table);
        m_triangleEntries = m_triangles ? m_triangles->data() : nullptr;
    }
    /// The table's entry of the group's primitive i (a primitive of this part), or null.
    const TriangleHitEntry* triangleEntry(int i) const {
        return m_triangleEntries != nullptr ? m_triangleEntries + i : nullptr;
    }

private:
    void buildStaticScene(const EmbreeSceneFlags& flags, Scheduler& scheduler);
    void buildMotionScenes(int segments, const EmbreeSceneFlags& flags, Scheduler& scheduler);

    std::uint64_t m_serial;
    GeometryGroup* m_group;
    int m_first;
    int m_end;
    std::map<RTCScene, unsigned> m_placements;
    EmbreeTimeWindow* m_timeWindow;
    SceneInstance* m_instance;
    RTCScene m_ownScene = nullptr;
    BBox m_objectBounds;
    SharedPtr<EmbreeTriangleTable> m_triangles;
    const TriangleHitEntry* m_triangleEntries = nullptr;
    Array<RTCScene, HeapAllocator, int> m_motionScenes;
    /// 0, 1, 2, ... (three per triangle), the index buffer of the motion scenes.
    Array<std::uint32_t, HeapAllocator, int> m_identityIndices;
    /// Per segment boundary, three vertices per triangle of the range in range order.
    Array<Array<Pos, HeapAllocator, int>, HeapAllocator, int> m_keyVertices;
};

} // namespace Velmix

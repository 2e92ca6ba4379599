#pragma once
// The translation of the host scene into the core scene for one render job (SceneParser): the
// node walk, the work records of nodes and scattered instances (NodeEntry), the per-object groups
// translated in parallel on the core's workers and the list translated on the host thread, the
// book of the core objects made per node (SceneIndex), node materials, mesh geometry and node
// transforms, and the interactive update by change sets.
//
// Thread rules: the job's user-interface thread runs everything but the bodies of the parallel
// pass, which run on the core's workers. The parser lock serialises node evaluation, render-mesh
// creation and copying, material conversion and the host thread's polling of the host's user
// interface; the scene index takes its own locks for its records.

#include "base/common/SharedPtr.h"
#include "base/common/Stack.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/AnimatedType.h"
#include "base/geometry/Float4.h"
#include "core/api/IMaterialSet.h"
#include "host/objects/HostTypes.h"
#include "hostplugin/velmixApi/NodeRenderInfo.h"

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace Velmix {

namespace Abstract {
class LightShader;
class Map;
} // namespace Abstract

namespace Host {
class INode;
class Mesh;
class Mtl;
class Object;
class ParticleObject;
class Texmap;
} // namespace Host

class ICore;
class IGeometryGroup;
class IInstance;
class IScene;
class MaxInstanceData;
class MaxSettings;
class ReferenceManager;
class RenderParams;

/// The render's core, scene and settings, handed to every translator and converter.
struct TranslationContext {
    ICore* core = nullptr;
    IScene* scene = nullptr;
    MaxSettings* settings = nullptr;
};

/// One node, or one scattered instance, waiting to be translated.
struct NodeEntry {
    Host::INode* node = nullptr;
    /// The id its geometry group is made with.
    int id = 0;
    /// Transform samples over the shutter (object to world); not animated: the static one.
    AnimatedType<AffineTm> transform = AnimatedType<AffineTm>(AffineTm::IDENTITY);
    Float4 instanceColor;
    Host::Mtl* instanceMaterial = nullptr;
    /// The scatter, particle or instancer node of a scattered instance.
    Host::INode* owner = nullptr;
    int instanceIndex = -1;
    int instanceId = 0;
    bool scattered = false;
};

/// The displacement of one material id, as the mesh translation hands it to displaced triangles.
struct DisplacementRecord {
    SharedPtr<Abstract::Map> map;
    float levelMin = 0.f;
    float levelMax = 0.f;
    float waterLevel = -std::numeric_limits<float>::infinity();
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 1;
    std::uint8_t vectorFlag = 1;
    std::uint8_t vectorMode = 0;
    std::int32_t mapChannel = -1;
};

/// One evaluation of an object for the mesh translation.
struct MeshSample {
    Host::Mesh* mesh = nullptr;
    /// The translation deletes the mesh.
    bool ownsMesh = false;
    Host::TimeValue time = 0;
};

/// The core objects made for each node (by node handle), so that an update can remove them.
class SceneIndex {
public:
    SceneIndex() { clear(); }
    void addGroup(Host::INode* node, IGeometryGroup* group);
    void addLight(Host::INode* node, Abstract::LightShader* shader);
    void addScatterSource(Host::INode* node);
    void setInstance(Host::INode* node, IInstance* instance);
    /// Host thread only.
    IInstance* findInstance(Host::ULONG handle) const;
    /// Removes what was made for the node; adds the users of every destroyed group to rebuild.
    void removeNode(Host::ULONG handle, IScene& scene, std::set<Host::ULONG>& rebuild);
    void clear();

    std::map<Host::ULONG, std::set<IGeometryGroup*>> nodeGroups;
    std::map<IGeometryGroup*, std::set<Host::ULONG>> groupUsers;
    std::map<Host::ULONG, IInstance*> nodeInstances;
    std::map<Host::ULONG, Abstract::LightShader*> nodeLights;
    std::set<Host::ULONG> scatterSources;
    std::set<Host::ULONG> multiScatterNodes;
    Host::ULONG sunNode = 0;

private:
    mutable std::mutex m_groupLock;
    mutable std::mutex m_instanceLock;
    mutable std::mutex m_lightLock;
    mutable std::mutex m_scatterLock;
};

/// What one translation did: nodes translated (their core objects made again), instances only
/// moved, instances whose materials alone were swapped, deleted nodes removed.
struct UpdateCounts {
    int translatedNodes = 0;
    int movedInstances = 0;
    int materialSwaps = 0;
    int removedNodes = 0;
};

class SceneParser {
public:
    SceneParser(const TranslationContext& context, RenderParams& params, ReferenceManager* references);
    ~SceneParser();
    SceneParser(const SceneParser&) = delete;
    SceneParser& operator=(const SceneParser&) = delete;

    /// The whole scene, once per job.
    void translateAll();
    /// The common routine of the full and the incremental translation.
    void translate(std::map<Host::INode*, int> nodes, std::set<Host::INode*> moved,
                   std::set<Host::INode*> materialChanged, std::set<Host::ULONG> deletedHandles);
    /// The change sets the reference manager collected.
    void translateChanges();

    void translateEntries(Stack<NodeEntry>& entries);
    void convertNodeMaterials(const NodeEntry& entry, Stack<IMaterialSet>& materials, Stack<NodeRenderInfo>& infos,
                              Stack<DisplacementRecord>& displacements);
    void translateGlobals();
    /// A node holding a host standard or photometric light: at most one light shader.
    void translateHostLight(const NodeEntry& entry);
    /// A node holding the utilities plug-in's sun: the scene's sun record (the first one wins).
    void translateSun(const NodeEntry& entry);
    /// A node holding the product's area light: its emitting geometry group (ProductLight.cpp).
    void translateProductLight(const NodeEntry& entry);
    /// A node holding the utilities plug-in's volume fractal: a group of its one primitive
    /// (VolumeFractalTranslation.cpp).
    void translateVolumeFractal(const NodeEntry& entry);
    /// A node holding a particle system: one instance per particle (ParticleTranslation.cpp).
    void translateParticles(const NodeEntry& entry, Host::Object* evaluated);
    /// A node holding an instancer object: one instance per published instance with a shape.
    void translateInstancer(const NodeEntry& entry);
    /// Object-to-world transform samples of the node at the render time.
    AnimatedType<AffineTm> nodeTransform(Host::INode* node);
    /// The node's object sampled over the shutter into the group; true when triangles were added.
    bool sampleObjectMeshes(Host::INode* node, Host::Object* object, const Stack<DisplacementRecord>& displacements,
                            IGeometryGroup* group);

    std::recursive_mutex& lock() { return m_lock; }
    RenderParams& params() { return *m_params; }
    const TranslationContext& context() const { return m_context; }
    SceneIndex& index() { return m_index; }
    ReferenceManager* references() const { return m_references; }
    /// Nodes whose object id is the render-selected object id.
    const std::set<Host::INode*>& objectIdNodes() const { return m_objectIdNodes; }
    /// Nodes dropped by the zero-scale test in the current call.
    void addZeroScaleNode(Host::INode* node);
    int idCounter() const { return m_idCounter; }
    /// What the last translation did.
    const UpdateCounts& lastUpdate() const { return m_lastUpdate; }
    /// The host's messages and progress during a long expansion (production renders only).
    void keepHostAlive() { pollHostWhileWaiting(); }
    /// The translation id of a new entry.
    int takeEntryId() { return m_idCounter++; }

private:
    void walk(Host::INode* node, std::map<Host::INode*, int>& order, int& counter, bool xrefs);
    void collectDependencies(Host::INode* node, std::set<Host::INode*>& out);
    // The steps of translate, in their order.
    void addVolumeShaders();
    std::set<Host::ULONG> removeChangedNodes(const std::map<Host::INode*, int>& nodes,
                                             const std::set<Host::INode*>& moved,
                                             const std::set<Host::INode*>& materialChanged,
                                             const std::set<Host::ULONG>& deletedHandles);
    void moveInstances(const std::set<Host::INode*>& moved, std::set<Host::ULONG>& rebuild);
    void swapMaterials(const std::set<Host::INode*>& materialChanged, std::set<Host::ULONG>& rebuild);
    std::vector<Host::INode*> nodesToTranslate(const std::set<Host::ULONG>& rebuild,
                                               const std::map<Host::INode*, int>& nodes);
    Stack<NodeEntry> makeEntries(const std::vector<Host::INode*>& pending);
    Stack<NodeEntry> groupEntries(Stack<NodeEntry>& entries, const std::set<Host::INode*>& dependencies);
    void translateGroupsOnWorkers();
    void pollHostWhileWaiting();
    void reportZeroScaleNodes();
    /// Warns about each light made in this call whose include/exclude list leaves out every object.
    void reportLightsThatLightNothing();
    MaxInstanceData* createInstanceData(const NodeEntry& entry, const Stack<NodeRenderInfo>& infos);
    /// Adds the entry's instance of its node to group and indexes it: the group under the node
    /// (and under a scattered node's owner); a scattered node is indexed as a scatter source, any
    /// other node with its instance.
    IInstance* addIndexedInstance(const NodeEntry& entry, IGeometryGroup* group, const AnimatedType<AffineTm>& transform,
                                  MaxInstanceData* data);

    TranslationContext m_context;
    RenderParams* m_params;
    ReferenceManager* m_references;
    /// Set while translateAll runs: the whole scene is being built, whatever changed.
    bool m_translatingAll = false;
    SceneIndex m_index;
    std::recursive_mutex m_lock;
    std::set<Host::INode*> m_zeroScaleNodes;
    std::vector<std::pair<Host::INode*, Abstract::LightShader*>> m_newLights;
    std::set<Host::INode*> m_selectedNodes;
    std::set<Host::INode*> m_objectIdNodes;
    Stack<Stack<NodeEntry>> m_groups;
    int m_groupCount = 0;
    std::atomic<int> m_idCounter{0};
    std::map<NodeRenderInfo, std::pair<IMaterialSet, DisplacementRecord>, bool (*)(const NodeRenderInfo&, const NodeRenderInfo&)>
        m_materialCache{renderInfoLess};
    std::int64_t m_uiTick = 0;
    UpdateCounts m_lastUpdate;
};

/// The first sky map of the utilities plug-in in the map's tree (switched-off slots skipped).
Host::Texmap* findSkyTex(Host::Texmap* map);
/// The factor that keeps a sun's power independent of its size multiplier.
double sunSizeFactor(double sizeMultiplier);

/// The object at the bottom of the node's modifier stack (through an XRef object's evaluation).
Host::Object* getBaseObject(Host::INode* node, Host::TimeValue t);

/// The samples turned into the group's vertices, normals, mapping and triangles; true when at
/// least one triangle was added. node only names the object in messages. With particles (a
/// particle system sampled over the shutter) only the first sample holds a mesh: the later
/// samples are its vertices moved by the velocity of the particle each face belongs to (its
/// material id) for the time since the first sample.
bool buildGeometryGroup(SceneParser& parser, Host::INode* node, Stack<MeshSample>& samples,
                        const Stack<DisplacementRecord>& displacements, Host::ParticleObject* particles,
                        IGeometryGroup* group);

} // namespace Velmix

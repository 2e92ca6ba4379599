/*
 * Turns the host's node tree into the core scene and keeps it current: geometry groups with their
 * instances, lights, the sun, volume shaders, the global medium and the environment. A full
 * translation and an update both end in translate, which first removes what changed, then moves
 * instances or swaps materials in place where that is enough, and translates the remaining nodes
 * again. Those nodes become entries, split into per-object groups for worker threads and a rest
 * for the calling thread. SceneIndex outlives the single translation and links node handles to
 * what was built for them, so that an update knows what to destroy and who shared it. The
 * recursive m_lock covers host evaluation, material conversion and the material cache, which the
 * workers share.
 */
#include "hostplugin/parsers/SceneParser.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/geometry/ColorSpaces.h"
#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"
#include "base/thread/ThreadUtils.h"
#include "core/api/ICore.h"
#include "core/api/IGeometryGroup.h"
#include "core/api/IInstance.h"
#include "core/api/IScene.h"
#include "core/api/LightShader.h"
#include "core/api/RaySwitcherMap.h"
#include "core/api/Sun.h"
#include "host/app/Interface.h"
#include "host/materials/Atmospherics.h"
#include "host/materials/CompositeMaterials.h"
#include "host/materials/MtlBase.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/Constraints.h"
#include "host/objects/Controller.h"
#include "host/objects/HostText.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "host/objects/Particles.h"
#include "hostplugin/HostConversions.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/parsers/HostLights.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/parsers/ProxyTranslation.h"
#include "hostplugin/parsers/ReferenceManager.h"
#include "hostplugin/parsers/ScatterPluginBinding.h"
#include "hostplugin/parsers/ScatterSources.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Velmix {

namespace {

using Clock = std::chrono::steady_clock;

// Objects that makeEntries expands into copies instead of giving them an entry of their own. It
// tests the first two ids by name and sends whatever is left to expandInstancerB, so an id added
// here needs its own branch there.
constexpr Host::Class_ID SCATTER_CLASSES[] = {Contract::utilityClassId(u"VxScatter"), HostClassIds::OTHER_SCATTERS[0],
                                              HostClassIds::OTHER_SCATTERS[1]};
/// Objects evaluated on the main thread only.
constexpr Host::Class_ID MAIN_THREAD_CLASSES[] = {
    HostClassIds::PARTICLE_SYSTEM, HostClassIds::SKIPPED_OBJECTS[2], HostClassIds::INSTANCER,
    Contract::LIGHT_CLASS_ID, Contract::utilityClassId(u"VelmixSun"), Contract::utilityClassId(u"VxFractal"),
    HostClassIds::MAIN_THREAD_OBJECT, HostClassIds::XREF_OBJECT};

template <std::size_t N>
bool contains(const Host::Class_ID (&classes)[N], const Host::Class_ID& id) {
    // The array length is deduced from the argument, so a list can grow without a count to keep in
    // step.
    return std::find(std::begin(classes), std::end(classes), id) != std::end(classes);
}

// The cast is made after the superclass check, so a null target or a reference to something other
// than a node gives null, which the callers' add step drops.
Host::INode* nodeOf(Host::ReferenceTarget* target) {
    return target && target->SuperClassID() == Host::BASENODE_CLASS_ID ? static_cast<Host::INode*>(target) : nullptr;
}

/// Wrappers (Shell, Multi/Sub-Object) followed in a row before the chain counts as leading back
/// to itself; the material reached then goes to the conversion, which refuses it with a warning.
constexpr int MAX_WRAPPER_STEPS = 64;

/// The material used for a material id: multi-materials resolved by the id (null: a disabled or
/// empty slot).
Host::Mtl* resolveSubMaterial(Host::Mtl* material, int id, Host::TimeValue t) {
    // The original id is applied again at each nested multi-material. The step limit ends a chain
    // that loops; what is returned then is still a multi-material, and convertNodeMaterials
    // recognises the case by that.
    for (int steps = 0; material && material->IsMultiMtl() && steps < MAX_WRAPPER_STEPS; ++steps) {
        const int count = material->NumSubMtls();
        if (count <= 0) {
            return nullptr;
        }
        // Ids past the end use the last slot: with 3 sub-materials, id 7 becomes index 2. The
        // enabled check below compares with this clamped index, so a switched-off last slot also
        // empties the higher ids.
        const int index = std::min(id, count - 1);
        if (material->ClassID() == HostClassIds::MULTI_SUB_MTL) {
            if (Host::IParamBlock2* block = material->GetParamBlock(0)) {
                for (int slot = 0; slot < block->Count(Host::MultiMtl::ENABLED); ++slot) {
                    if (block->GetInt(Host::MultiMtl::IDS, t, slot) == index &&
                        block->GetInt(Host::MultiMtl::ENABLED, t, slot) == 0) {
                        return nullptr;
                    }
                }
            }
        }
        material = material->GetSubMtl(index);
    }
    return material;
}

Host::Mtl* throughShells(Host::Mtl* material, Host::TimeValue t) {
    // Follows the sub-material that the shell marks for rendering, or slot 0 when it has no
    // parameter block. An empty slot gives null, which ends the loop and is returned as no
    // material.
    for (int steps = 0; material && material->ClassID() == Host::SHELL_MATERIAL_CID && steps < MAX_WRAPPER_STEPS;
         ++steps) {
        Host::IParamBlock2* block = material->GetParamBlock(0);
        material = material->GetSubMtl(block ? block->GetInt(Host::ShellMtl::RENDER_INDEX, t) : 0);
    }
    return material;
}

// Walks the modifier stack from the node's object reference down through nested derived objects to
// the base. A listed modifier counts unless it is disabled, in general or for rendering.
// groupEntries keeps nodes with such a modifier off the workers.
bool hasPipelineModifier(Host::INode* node) {
    Host::Object* object = node->GetObjectRef();
    while (object && object->SuperClassID() == Host::GEN_DERIVOB_CLASS_ID) {
        auto* derived = static_cast<Host::IDerivedObject*>(object);
        for (int i = 0; i < derived->NumModifiers(); ++i) {
            Host::Modifier* modifier = derived->GetModifier(i);
            if (modifier && contains(HostClassIds::PIPELINE_MODIFIERS, modifier->ClassID()) &&
                !modifier->TestAFlag(Host::Modifier::A_MOD_DISABLED | Host::Modifier::A_MOD_DISABLED_IN_RENDER)) {
                return true;
            }
        }
        object = derived->GetObjRef();
    }
    return false;
}

/// A static transform of finite rows whose 3 x 3 part has a non-zero determinant.
bool isUsableTransform(const AffineTm& tm) {
    // Adding the rows checks them together: an infinity or NaN in one of them leaves the sum
    // non-finite, since infinity plus its opposite is NaN. The loop then tests four numbers
    // instead of twelve.
    const Float4 sum = tm[0] + tm[1] + tm[2];
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(sum[i])) {
            return false;
        }
    }
    // Expansion along the first row. A node flattened in one axis, say with scale (1, 1, 0), gives
    // exactly 0 and is refused, while a mirrored node has a negative determinant and passes.
    const float det = tm[0][0] * (tm[1][1] * tm[2][2] - tm[1][2] * tm[2][1]) -
                      tm[0][1] * (tm[1][0] * tm[2][2] - tm[1][2] * tm[2][0]) +
                      tm[0][2] * (tm[1][0] * tm[2][1] - tm[1][1] * tm[2][0]);
    return det != 0.f;
}

/// Process-wide clocks of the host thread's polling.
struct PollClocks {
    // Both clocks start at the first poll of the process, so the first abort check and the first
    // progress refresh come a full interval after it.
    Clock::time_point abort = Clock::now();
    Clock::time_point progress = Clock::now();
};

PollClocks& pollClocks() {
    // A function-local static, shared by successive parsers: a new translation goes on with the
    // running intervals instead of starting them again.
    static PollClocks clocks;
    return clocks;
}

/// A translator this build does not have yet: one warning per class and translation.
class MissingTranslators {
public:
    void note(const char* what, Host::INode* node) { m_nodes[what].push_back(node); }
    void report() {
        for (const auto& [what, nodes] : m_nodes) {
            String names;
            for (Host::INode* node : nodes) {
                names += "\n" + Host::fromHost(node->GetName());
            }
            logWarning(34, String(what) + " cannot be rendered by this build and are left out:" + names,
                       LogAttachment(), 0);
        }
        m_nodes.clear();
    }

private:
    std::map<const char*, std::vector<Host::INode*>> m_nodes;
};

} // namespace

// SceneIndex ---------------------------------------------------------------------------------

void SceneIndex::addGroup(Host::INode* node, IGeometryGroup* group) {
    // Workers register instances at the same time, so both maps change under one lock and stay
    // mirror images: the groups of a node, and the nodes of a group. They are sets, so a node with
    // a thousand copies in one group is recorded once.
    std::lock_guard<std::mutex> guard(m_groupLock);
    nodeGroups[node->GetHandle()].insert(group);
    groupUsers[group].insert(node->GetHandle());
}

void SceneIndex::addLight(Host::INode* node, Abstract::LightShader* shader) {
    std::lock_guard<std::mutex> guard(m_lightLock);
    // One shader is kept per node, and a second call for the same node replaces the entry without
    // removing the earlier shader from the scene. removeNode has to run before a light is
    // translated again.
    nodeLights[node->GetHandle()] = shader;
}

void SceneIndex::addScatterSource(Host::INode* node) {
    std::lock_guard<std::mutex> guard(m_scatterLock);
    scatterSources.insert(node->GetHandle());
}

void SceneIndex::setInstance(Host::INode* node, IInstance* instance) {
    std::lock_guard<std::mutex> guard(m_instanceLock);
    nodeInstances[node->GetHandle()] = instance;
}

IInstance* SceneIndex::findInstance(Host::ULONG handle) const {
    // Takes no lock. moveInstances and swapMaterials call it before translateGroupsOnWorkers
    // starts, while nothing else writes to the map.
    const auto found = nodeInstances.find(handle);
    return found == nodeInstances.end() ? nullptr : found->second;
}

// Undoes in the scene what was built for one node and adds to rebuild the nodes that lose geometry
// by it. If A and B share group G, removing A destroys G and puts both handles into rebuild. The
// node's own handle gets there only as a user of a destroyed group, so callers that need it
// translated again insert it themselves.
void SceneIndex::removeNode(Host::ULONG handle, IScene& scene, std::set<Host::ULONG>& rebuild) {
    nodeInstances.erase(handle);
    scatterSources.erase(handle);
    multiScatterNodes.erase(handle);
    const auto groups = nodeGroups.find(handle);
    if (groups != nodeGroups.end()) {
        for (IGeometryGroup* group : groups->second) {
            // Another node's removal may have destroyed a shared group already, and this node's
            // set still holds the pointer. The scene is asked before the pointer is used, so the
            // group is not destroyed twice.
            if (!scene.hasGeometryGroup(group)) {
                continue;
            }
            scene.destroyGeometryGroup(group);
            const auto users = groupUsers.find(group);
            if (users != groupUsers.end()) {
                rebuild.insert(users->second.begin(), users->second.end());
                groupUsers.erase(users);
            }
        }
        nodeGroups.erase(groups);
        // The sun and light branches below are reached by nodes that had no groups recorded.
        return;
    }
    // Handle 0 stands for no sun, so it must not match a cleared sunNode.
    if (handle == sunNode && handle != 0) {
        scene.getOptions().active = false;
        sunNode = 0;
        return;
    }
    const auto light = nodeLights.find(handle);
    if (light != nodeLights.end()) {
        scene.removeLightShader(light->second);
        nodeLights.erase(light);
    }
}

// Forgets the bookkeeping without touching the scene: groups, lights and instances stay there and
// can no longer be removed through the index.
void SceneIndex::clear() {
    nodeGroups.clear();
    groupUsers.clear();
    nodeInstances.clear();
    nodeLights.clear();
    scatterSources.clear();
    multiScatterNodes.clear();
    sunNode = 0;
}

// SceneParser ---------------------------------------------------------------------------------

SceneParser::SceneParser(const TranslationContext& context, RenderParams& params, ReferenceManager* references)
    : m_context(context), m_params(&params), m_references(references),
      m_uiTick(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count()) {}

SceneParser::~SceneParser() = default;

void SceneParser::addZeroScaleNode(Host::INode* node) {
    // Reached from translateEntries on several workers at once. The set keeps a node with many
    // scattered copies to one line of the warning.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_zeroScaleNodes.insert(node);
}

void SceneParser::walk(Host::INode* node, std::map<Host::INode*, int>& order, int& counter, bool xrefs) {
    // XRef trees hang on root nodes and are numbered before the root's own children. The flag is
    // passed down, so an XRef scene that has XRefs itself is followed too.
    if (node->IsRootNode() && xrefs) {
        for (int i = 0; i < node->GetXRefFileCount(); ++i) {
            if (Host::INode* tree = node->GetXRefTree(i)) {
                walk(tree, order, counter, xrefs);
            }
        }
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        if (Host::INode* child = node->GetChildNode(i)) {
            walk(child, order, counter, xrefs);
        }
    }
    // Children are numbered before their parent: a root with children A and B, where A has a child
    // A1, gives A1 0, A 1, B 2 and the root 3. A node met a second time keeps its first number and
    // uses up none.
    if (order.emplace(node, counter).second) {
        ++counter;
    }
}

// Hands over the whole tree as changed nodes, so whatever the index holds for them is removed and
// built again by the same path an update takes. The material editor's scene is walked without
// XRefs.
void SceneParser::translateAll() {
    std::map<Host::INode*, int> order;
    int counter = 0;
    if (m_params->sceneRoot) {
        walk(m_params->sceneRoot, order, counter, !m_params->inMtlEdit);
    }
    // translateGlobals reads this flag to build the environment even when the tracker reports no
    // change. It is reset on an exception as well, or later updates would pass for full
    // translations.
    m_translatingAll = true;
    try {
        translate(std::move(order), {}, {}, {});
    } catch (...) {
        m_translatingAll = false;
        throw;
    }
    m_translatingAll = false;
}

void SceneParser::translateChanges() {
    if (!m_references) {
        return;
    }
    // Changed nodes keep the walk order of the scene, so that the update translates as the full
    // translation would; nodes the walk does not reach any more come last.
    std::map<Host::INode*, int> order;
    // After the walk this is one more than the highest number given out. With 4 nodes walked they
    // hold 0 to 3, and an unreached node gets 4.
    int counter = 0;
    if (m_params->sceneRoot) {
        walk(m_params->sceneRoot, order, counter, !m_params->inMtlEdit);
    }
    std::map<Host::INode*, int> nodes;
    for (Host::INode* node : m_references->changedNodesForUpdate()) {
        const auto found = order.find(node);
        nodes[node] = found == order.end() ? counter : found->second;
    }
    for (Host::INode* node : m_references->retypedNodes) {
        const auto found = order.find(node);
        nodes[node] = found == order.end() ? counter : found->second;
    }
    std::set<Host::INode*> moved;
    for (Host::INode* node : m_references->movedNodes) {
        // A node that both changed and moved is translated again, which takes its new transform
        // too, so it is left out of the moves.
        if (!nodes.count(node)) {
            moved.insert(node);
        }
    }
    // The material changes go in unfiltered. swapMaterials leaves out the nodes that are being
    // rebuilt anyway.
    translate(std::move(nodes), std::move(moved), m_references->materialChangedNodes, m_references->deletedHandles);
}

namespace {

/// Controllers inside controllers deeper than this (a damaged file that nests a list in itself)
/// are not followed further.
constexpr int MAX_CONTROLLER_DEPTH = 32;

/// The nodes a transform controller depends on: at the top its position, scale and rotation
/// sub-controllers, below it the entries of list controllers, and by class the nodes of the
/// constraints and look-at controllers.
void followController(Host::Control* controller, bool top, int depth, std::set<Host::INode*>& out) {
    // Besides the depth limit, null ends the descent, as a transform controller need not have all
    // three sub-controllers.
    if (!controller || depth > MAX_CONTROLLER_DEPTH) {
        return;
    }
    if (top) {
        followController(controller->GetPositionController(), false, depth + 1, out);
        followController(controller->GetScaleController(), false, depth + 1, out);
        followController(controller->GetRotationController(), false, depth + 1, out);
    } else if (auto* list = static_cast<Host::IListControl*>(controller->GetInterface(Host::IListControl::ID))) {
        for (int i = 0; i < list->GetListCount(); ++i) {
            followController(list->GetSubCtrl(i), false, depth + 1, out);
        }
    }
    const auto add = [&out](Host::INode* node) {
        if (node) {
            out.insert(node);
        }
    };
    // Runs for the controller itself after its sub-controllers were followed, at the top level
    // too. A link constraint that is the node's transform controller is therefore found here.
    const Host::Class_ID id = controller->ClassID();
    if (id == HostClassIds::PATH_CONSTRAINT) {
        auto* path = static_cast<Host::IPathPosition*>(controller);
        for (int i = 0; i < path->GetNumTargets(); ++i) {
            add(path->GetNode(i));
        }
    } else if (id == HostClassIds::LOOK_AT_CONTROLLER) {
        add(nodeOf(controller->GetReference(0)));
    } else if (id == HostClassIds::LINK_CONSTRAINT) {
        auto* link = static_cast<Host::ILinkCtrl*>(controller);
        for (int i = 0; i < link->GetNumTargets(); ++i) {
            add(link->GetNode(i));
        }
    } else if (id == HostClassIds::ATTACHMENT_CONSTRAINT) {
        add(static_cast<Host::IAttachCtrl*>(controller)->GetObject());
    } else if (id == HostClassIds::REFERENCE2_NODE_CONTROLLER) {
        add(nodeOf(controller->GetReference(2)));
    } else {
        // The layer's own look-at controller names its target.
        add(controller->GetTarget());
    }
}

} // namespace

// Adds to the set without clearing it, so translate can gather the dependencies of a whole list of
// entries in one set.
void SceneParser::collectDependencies(Host::INode* node, std::set<Host::INode*>& out) {
    followController(node->GetTMController(), true, 0, out);
}

void SceneParser::pollHostWhileWaiting() {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    // Interactive and material-editor translations do not pump host events here. For the rest, the
    // 50 ms limit keeps the tight waiting loop in translateGroupsOnWorkers from spending its time
    // in the host.
    if (m_params->interactive || m_params->inMtlEdit || now - m_uiTick < 50) {
        return;
    }
    // Workers evaluate nodes and convert materials under the same lock, so host events are not
    // processed in the middle of that. It is recursive, so an event that leads back into the
    // parser on this thread can take it again.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (Host::Interface* host = Host::GetCOREInterface10()) {
        host->ProcessEvents();
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    MaxLogger* logger = environment ? environment->logger() : nullptr;
    PollClocks& clocks = pollClocks();
    const Clock::time_point time = Clock::now();
    // The logger is asked about an abort at most three times a second, although polls can come
    // every 50 ms.
    if (logger && time - clocks.abort >= std::chrono::milliseconds(333)) {
        clocks.abort = time;
        // The answer is a code: 0 goes on, 1 stops the render, 2 cancels it. A new code needs a
        // case here, because others run into VELMIX_STOP.
        switch (logger->reportProgress()) {
        case 0:
            break;
        case 1:
            m_context.core->stopRender();
            break;
        case 2:
            m_context.core->cancelRender();
            break;
        default:
            VELMIX_STOP();
        }
    }
    const Host::Interface* host = Host::GetCOREInterface();
    // Progress is refreshed twice a second for a user at the screen and every 10 seconds in a
    // network render.
    const auto interval = std::chrono::milliseconds(host && const_cast<Host::Interface*>(host)->IsNetRenderMode() ? 10000 : 500);
    if (logger && time - clocks.progress >= interval) {
        clocks.progress = time;
        logger->refreshProgress();
    }
    // Read again after the work, so the 50 ms run from the end of this poll. Slow event handling
    // would otherwise make the next poll due at once.
    m_uiTick = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void SceneParser::reportZeroScaleNodes() {
    if (m_zeroScaleNodes.empty()) {
        return;
    }
    String text = "Geometry object(s) with zero scale will be ignored.\nOffending scene node(s): ";
    Array<Host::ULONG> handles(int(m_zeroScaleNodes.size()));
    int i = 0;
    for (Host::INode* node : m_zeroScaleNodes) {
        text += Host::fromHost(node->GetName());
        const String xref = getXRefSceneFileName(node);
        if (!xref.isEmpty()) {
            text += " (part of XRef scene '" + xref + "')";
        }
        text += "\n";
        handles[i++] = node->GetHandle();
    }
    // The action can run long after the translation, when nodes may have been deleted. It
    // therefore keeps its own copy of the handles, looks the nodes up when it runs and passes over
    // those that no longer exist.
    auto select = [handles]() {
        Host::Interface* host = Host::GetCOREInterface11();
        if (!host) {
            return;
        }
        Array<Host::INode*> nodes;
        for (int k = 0; k < handles.size(); ++k) {
            if (Host::INode* node = host->GetINodeByHandle(handles[k])) {
                nodes.reallocate(nodes.size() + 1, true);
                nodes[nodes.size() - 1] = node;
            }
        }
        if (nodes.size() > 0) {
            selectNodes(nodes);
        }
    };
    LogAttachment attachment;
    attachment.label = "Select node(s)";
    attachment.action = makeFunction<void()>(std::move(select));
    logWarning(17, text, attachment, 0);
    m_zeroScaleNodes.clear();
}

// The order of the steps matters. Removal comes first because it decides which nodes must be
// rebuilt; moves and swaps then work on surviving instances and may add to that set. The set is
// complete before entries are made from it, and the entries before they are split between threads.
void SceneParser::translate(std::map<Host::INode*, int> nodes, std::set<Host::INode*> moved,
                            std::set<Host::INode*> materialChanged, std::set<Host::ULONG> deletedHandles) {
    RenderParams& params = *m_params;
    MissingTranslators missing;
    m_lastUpdate = UpdateCounts();
    m_lastUpdate.removedNodes = int(deletedHandles.size());
    const ProxyRenderScope proxies(params.sceneRoot, params.time);

    addVolumeShaders();
    // The selection of a render of selected objects.
    m_selectedNodes.clear();
    if (params.rendParams.rendType == Host::RENDTYPE_SELECT) {
        for (Host::INode* node : getSelectedNodes()) {
            m_selectedNodes.insert(node);
        }
    }
    std::set<Host::ULONG> rebuild = removeChangedNodes(nodes, moved, materialChanged, deletedHandles);
    moveInstances(moved, rebuild);
    swapMaterials(materialChanged, rebuild);
    Stack<NodeEntry> entries = makeEntries(nodesToTranslate(rebuild, nodes));
    // Nodes that other nodes' transforms depend on.
    std::set<Host::INode*> dependencies;
    // Gathered over the complete list before anything is grouped: an entry late in the list may
    // depend on an early one, which then has to stay on this thread.
    for (const NodeEntry& entry : entries) {
        if (m_context.core->isStopRequested()) {
            break;
        }
        collectDependencies(entry.node, dependencies);
    }
    Stack<NodeEntry> mainThread = groupEntries(entries, dependencies);
    m_zeroScaleNodes.clear();
    translateGroupsOnWorkers();
    translateEntries(mainThread);
    reportZeroScaleNodes();
    // Waits until both the workers and this thread are done, because it compares the new lights
    // with the geometry in the index.
    reportLightsThatLightNothing();
    missing.report();
    translateGlobals();
    // Moves the id counter on past this translation's entries. Above 0x40000000 (1,073,741,824,
    // about half the signed 32-bit range) it starts again at 0, which keeps ids away from
    // overflow.
    m_idCounter += entries.size();
    if (m_idCounter > 0x40000000) {
        m_idCounter = 0;
    }
    m_groupCount = 0;
    m_groups.clear();
    // The cached conversions serve one translation. If they were kept, an edited material could be
    // answered with its earlier conversion.
    m_materialCache.clear();
}

/// Volume shaders are rebuilt every time: one per active atmospheric effect.
void SceneParser::addVolumeShaders() {
    IScene& scene = *m_context.scene;
    RenderParams& params = *m_params;
    Host::Interface* host = Host::GetCOREInterface();
    // Cleared ahead of the early return, so a material-editor render, or a scene whose
    // atmospherics were switched off, ends with none.
    scene.clearVolumeShaders();
    if (params.inMtlEdit || !host || !host->GetRendAtmosphere()) {
        return;
    }
    for (int i = 0; i < host->NumAtmospheric(); ++i) {
        Host::ReferenceTarget* effect = host->GetAtmospheric(i);
        // Registered before the class and activity checks, so an inactive effect is tracked as
        // well.
        if (effect && m_references) {
            m_references->addTarget(effect, 0);
        }
        if (!effect || effect->SuperClassID() != Host::ATMOSPHERIC_CLASS_ID) {
            continue;
        }
        auto* atmospheric = static_cast<Host::Atmospheric*>(effect);
        if (atmospheric->Active(params.time)) {
            scene.addVolumeShader(new MaxAtmospheric(atmospheric, &params));
        }
    }
}

/// What changed is removed first; everything that shared a destroyed group is rebuilt. The
/// handles of the nodes to translate again.
std::set<Host::ULONG> SceneParser::removeChangedNodes(const std::map<Host::INode*, int>& nodes,
                                                      const std::set<Host::INode*>& moved,
                                                      const std::set<Host::INode*>& materialChanged,
                                                      const std::set<Host::ULONG>& deletedHandles) {
    IScene& scene = *m_context.scene;
    std::set<Host::ULONG> rebuild;
    // The changed nodes go in by themselves, because removeNode adds the users of destroyed groups
    // and a new node has none yet.
    for (const auto& [node, order] : nodes) {
        rebuild.insert(node->GetHandle());
    }
    bool multiScatterTouched = false;
    for (Host::INode* node : materialChanged) {
        const Host::ULONG handle = node->GetHandle();
        multiScatterTouched = multiScatterTouched || m_index.multiScatterNodes.count(handle) != 0;
        // The copies a scatter makes of a node carry the node's material: a scattered node is
        // translated again, with the scatters that use it, instead of having its materials swapped.
        if (m_index.scatterSources.count(handle)) {
            m_index.removeNode(handle, scene, rebuild);
        }
    }
    for (Host::INode* node : moved) {
        if (m_index.multiScatterNodes.count(node->GetHandle())) {
            multiScatterTouched = true;
            break;
        }
    }
    for (const auto& [node, order] : nodes) {
        const Host::ULONG handle = node->GetHandle();
        // Tested before removeNode, which sets sunNode back to 0. The flag makes translateGlobals
        // rebuild the environment later in the same translation.
        if (handle == m_index.sunNode && m_references) {
            m_references->environmentChanged = true;
        }
        multiScatterTouched = multiScatterTouched || m_index.multiScatterNodes.count(handle) != 0;
        m_index.removeNode(handle, scene, rebuild);
    }
    // Deleted nodes come as handles because the nodes themselves may be gone. Their former group
    // partners go into rebuild, and a handle that no longer leads to a node is dropped in
    // nodesToTranslate.
    for (Host::ULONG handle : deletedHandles) {
        multiScatterTouched = multiScatterTouched || m_index.multiScatterNodes.count(handle) != 0;
        m_index.removeNode(handle, scene, rebuild);
    }
    // These nodes are expanded together in one expandMultiScatter call, so touching one of them
    // removes the results of them all. The loop runs over a copy because removeNode erases from
    // the set.
    if (multiScatterTouched) {
        const std::set<Host::ULONG> copy = m_index.multiScatterNodes;
        for (Host::ULONG handle : copy) {
            m_index.removeNode(handle, scene, rebuild);
        }
    }
    return rebuild;
}

/// Nodes that only moved keep their instance.
void SceneParser::moveInstances(const std::set<Host::INode*>& moved, std::set<Host::ULONG>& rebuild) {
    for (Host::INode* node : moved) {
        const Host::ULONG handle = node->GetHandle();
        // The instance on record for such a node may belong to a group that was just destroyed, so
        // it must not be looked up. The new translation takes the current transform anyway.
        if (rebuild.count(handle)) {
            continue;
        }
        if (IInstance* instance = m_index.findInstance(handle)) {
            logMessage(LogMessage::STATUS, LogMessage::NO_CODE, "Moving geometry", LogAttachment(), 0);
            instance->setTransform(nodeTransform(node));
            ++m_lastUpdate.movedInstances;
        } else {
            // Nodes without an instance of their own land here, such as lights and the sources of
            // scatters. The handle is inserted explicitly, since removeNode adds just the users of
            // destroyed groups.
            rebuild.insert(handle);
            m_index.removeNode(handle, *m_context.scene, rebuild);
        }
    }
}

/// Nodes whose material alone changed get their materials swapped; a changed displacement
/// rebuilds the node.
void SceneParser::swapMaterials(const std::set<Host::INode*>& materialChanged, std::set<Host::ULONG>& rebuild) {
    for (Host::INode* node : materialChanged) {
        const Host::ULONG handle = node->GetHandle();
        // Nodes already in rebuild count as having no instance, because the recorded pointer may
        // be stale.
        IInstance* instance = rebuild.count(handle) ? nullptr : m_index.findInstance(handle);
        if (!instance) {
            continue;
        }
        NodeEntry entry;
        entry.node = node;
        Stack<IMaterialSet> sets;
        Stack<NodeRenderInfo> infos;
        Stack<DisplacementRecord> displacements;
        convertNodeMaterials(entry, sets, infos, displacements);
        auto* data = dynamic_cast<MaxInstanceData*>(instance->getInstanceData());
        const Stack<NodeRenderInfo> empty;
        // Without instance data of the expected type the old list is empty. The comparison below
        // is then skipped and the materials are swapped.
        const Stack<NodeRenderInfo>& old = data ? data->renderInfos : empty;
        bool differs = false;
        const int count = std::max(old.size(), infos.size());
        for (int i = 0; i < count && !differs && old.size() > 0 && infos.size() > 0; ++i) {
            // Displacement goes into the sampled meshes, so a material swap cannot change it.
            // Lists of different length are compared cyclically: with 2 old and 3 new entries, new
            // entry 2 is compared with old entry 0.
            differs = displacementDiffers(old[i % old.size()].displacement, infos[i % infos.size()].displacement);
        }
        if (differs) {
            rebuild.insert(handle);
            m_index.removeNode(handle, *m_context.scene, rebuild);
            continue;
        }
        logMessage(LogMessage::STATUS, LogMessage::NO_CODE, "changing only materials", LogAttachment(), 0);
        ++m_lastUpdate.materialSwaps;
        // The old list is emptied first, as the sets are appended in material id order and their
        // position has to match the id.
        instance->clearMaterials();
        for (const IMaterialSet& set : sets) {
            instance->addMaterial(set);
        }
    }
}

/// The nodes to translate, in walk order (nodes outside the walk first).
std::vector<Host::INode*> SceneParser::nodesToTranslate(const std::set<Host::ULONG>& rebuild,
                                                        const std::map<Host::INode*, int>& nodes) {
    Host::Interface* host = Host::GetCOREInterface();
    struct Pending {
        Host::INode* node;
        int order;
    };
    std::vector<Pending> pending;
    for (Host::ULONG handle : rebuild) {
        Host::INode* node = host ? host->GetINodeByHandle(handle) : Host::INode::FindByHandle(handle);
        if (!node && m_params->inMtlEdit) {
            // The material editor's sample scene is not part of the host's scene.
            node = Host::INode::FindByHandle(handle);
        }
        if (!node) {
            continue;
        }
        // The map holds the changed nodes, so a node drawn in by a shared group or a failed move
        // gets -1 and comes ahead of them. The stable sort keeps nodes of equal order in handle
        // order.
        const auto found = nodes.find(node);
        pending.push_back({node, found == nodes.end() ? -1 : found->second});
    }
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.order < b.order; });
    m_lastUpdate.translatedNodes = int(pending.size());
    std::vector<Host::INode*> result;
    result.reserve(pending.size());
    for (const Pending& item : pending) {
        result.push_back(item.node);
    }
    return result;
}

/// The entries of the nodes that render: hidden, unselected and skipped objects left out,
/// scatters and instancers expanded.
Stack<NodeEntry> SceneParser::makeEntries(const std::vector<Host::INode*>& pending) {
    const RenderParams& params = *m_params;
    const bool lightsRenderHidden = m_context.settings->get(RendererSetting::LIGHTS_RENDER_HIDDEN).getBool();
    Stack<NodeEntry> entries;
    bool multiScatterPresent = false;
    for (Host::INode* node : pending) {
        Host::Object* object = node->GetObjectRef();
        if (!object) {
            continue;
        }
        // Comes before the render, visibility and selection checks, so these nodes are recorded
        // whatever their state. They are expanded in one call after the loop, once the complete
        // set is known.
        if (object->ClassID() == HostClassIds::MULTISCATTER) {
            m_index.multiScatterNodes.insert(node->GetHandle());
            multiScatterPresent = true;
            continue;
        }
        if (!node->Renderable()) {
            continue;
        }
        if (!params.renderHidden) {
            // A frozen node counts as hidden when the render asks for frozen objects to be hidden.
            // With the setting on, a hidden light still goes on to the later checks.
            const bool hidden = node->IsHidden(0, 1) ||
                                (node->IsFrozen() && (params.rendParams.extraFlags & Host::RENDER_HIDE_FROZEN));
            if (hidden && !(object->SuperClassID() == Host::LIGHT_CLASS_ID && lightsRenderHidden)) {
                continue;
            }
        }
        if (params.rendParams.rendType == Host::RENDTYPE_SELECT && !m_selectedNodes.count(node)) {
            continue;
        }
        const Host::Class_ID id = object->ClassID();
        if (contains(HostClassIds::SKIPPED_OBJECTS, id)) {
            continue;
        }
        if (contains(SCATTER_CLASSES, id)) {
            if (id == Contract::SCATTER_CLASS_ID) {
                expandScatter(*this, node, entries);
            } else if (id == HostClassIds::OTHER_SCATTERS[0]) {
                expandInstancerA(*this, node, entries);
            } else {
                expandInstancerB(*this, node, entries);
            }
            continue;
        }
        NodeEntry entry;
        entry.node = node;
        // The id of the first entry that needs a piece of geometry becomes the id of its geometry
        // group in translateEntries.
        entry.id = m_idCounter++;
        entries.push(entry);
    }
    if (multiScatterPresent && isScatterPluginAvailable()) {
        expandMultiScatter(*this, scatterPlugin(), entries);
    }
    return entries;
}

/// Classification: per-object groups for the workers (m_groups), the rest, returned, for this
/// thread. Each entry's materials are converted and its transform taken here.
Stack<NodeEntry> SceneParser::groupEntries(Stack<NodeEntry>& entries, const std::set<Host::INode*>& dependencies) {
    const Host::TimeValue t = m_params->time;
    // Outside mode 2 the wanted id is -1, so nodes with a non-negative object id do not match and
    // drop out of m_objectIdNodes.
    const int mode = m_context.settings->get(RendererSetting::RENDER_SELECTED_MODE).getInt();
    const int wantedId =
        mode == 2 ? m_context.settings->getValueAt(RendererSetting::RENDER_SELECTED_OBJECT_ID, t).getInt() : -1;
    const bool multithreaded = m_context.settings->get(RendererSetting::MULTITHREADED_PARSING).getBool();
    Stack<NodeEntry> mainThread;
    std::map<Host::Object*, int> groupOfObject;
    m_groups.clear();
    m_groupCount = 0;
    for (NodeEntry& entry : entries) {
        if (m_context.core->isStopRequested()) {
            break;
        }
        Host::INode* node = entry.node;
        if (node->GetGBufID() == wantedId) {
            m_objectIdNodes.insert(node);
        } else {
            // The set outlives the translation, so a node whose id or whose wanted id has changed
            // must be taken out again.
            m_objectIdNodes.erase(node);
        }
        {
            // The results are dropped on purpose: the call fills m_materialCache. When
            // translateEntries converts the same node on a worker, it finds the material there, so
            // the conversion itself has run on this thread.
            Stack<IMaterialSet> sets;
            Stack<NodeRenderInfo> infos;
            Stack<DisplacementRecord> displacements;
            convertNodeMaterials(entry, sets, infos, displacements);
        }
        // Scattered entries keep the transform their expansion gave them; the node's own would put
        // the copies on top of their source.
        if (!entry.scattered) {
            entry.transform = nodeTransform(node);
        }
        Host::Object* base = getBaseObject(node, t);
        // A node goes to the workers when the setting allows it, no other entry's transform
        // depends on it, its base object is neither a light nor a main-thread class, and no
        // pipeline modifier is active on it.
        const bool parallel = multithreaded && !dependencies.count(node) && base &&
                              !contains(MAIN_THREAD_CLASSES, base->ClassID()) && !hasPipelineModifier(node) &&
                              base->SuperClassID() != Host::LIGHT_CLASS_ID;
        if (!parallel) {
            mainThread.push(entry);
            continue;
        }
        Host::Object* reference = node->GetObjectRef();
        // Entries with the same object reference share a group, so one worker handles them in turn
        // and can reuse the geometry. Fifty nodes instancing 3 objects make 3 groups. The count
        // before the insertion is the index of the new group.
        auto [found, added] = groupOfObject.try_emplace(reference, m_groupCount);
        if (added) {
            m_groups.push(Stack<NodeEntry>());
            ++m_groupCount;
        }
        m_groups[found->second].push(entry);
    }
    return mainThread;
}

/// The per-object groups on the core's workers, while this thread keeps the host alive.
void SceneParser::translateGroupsOnWorkers() {
    if (m_groupCount <= 0) {
        return;
    }
    const RenderParams& params = *m_params;
    // The body refers to this local counter, so the function must not return before the root task
    // has finished. Both branches below wait for it.
    std::atomic<int> done{0};
    const int groupCount = m_groupCount;
    MaxEnvironment* environment = MaxEnvironment::get();
    MaxLogger* logger = environment && !params.inMtlEdit ? environment->logger() : nullptr;
    ICore* core = m_context.core;
    auto body = [this, &done, groupCount, logger, core](int i) {
        // A cancelled render skips the groups not yet started.
        if (!core->isStopRequested()) {
            translateEntries(m_groups[i]);
        }
        // Skipped groups are counted too, so the progress still reaches 1 after a cancel.
        // fetch_add returns the value before the addition: the second of 4 groups to finish
        // reports 2 / 4 = 0.5.
        const int finished = done.fetch_add(1) + 1;
        if (logger) {
            logger->setProgress(float(finished) / float(groupCount));
        }
    };
    SharedPtr<Task> root = makeShared<Detail::ParallelForTask<int, decltype(body)>>(0, groupCount, body, 1);
    m_context.core->getScheduler()->submit(root, TASK_PRIORITY_DEFAULT);
    // pollHostWhileWaiting would return at once in these modes, so a plain wait replaces the loop.
    if (params.interactive || params.inMtlEdit) {
        root->wait();
    } else {
        while (!root->isFinished()) {
            pollHostWhileWaiting();
            Utils::yield();
        }
        root->wait();
    }
}

IInstance* SceneParser::addIndexedInstance(const NodeEntry& entry, IGeometryGroup* group,
                                           const AnimatedType<AffineTm>& transform, MaxInstanceData* data) {
    Host::INode* node = entry.node;
    IInstance* instance = group->addInstance(transform, std::uint64_t(reinterpret_cast<std::uintptr_t>(node)), data);
    m_index.addGroup(node, group);
    // The group is recorded for the owner as well, so a change to either the source or the scatter
    // destroys it and rebuilds both. No instance is set for the node, since it can have many
    // copies; a later move finds none and leads to a rebuild.
    if (entry.scattered) {
        if (entry.owner) {
            m_index.addGroup(entry.owner, group);
        }
        m_index.addScatterSource(node);
    } else {
        m_index.setInstance(node, instance);
    }
    return instance;
}

MaxInstanceData* SceneParser::createInstanceData(const NodeEntry& entry, const Stack<NodeRenderInfo>& infos) {
    Host::INode* node = entry.node;
    Float4 colour = entry.instanceColor;
    // An ordinary node takes its wire colour, with -1/255 in the fourth component. A scattered
    // copy keeps the colour its expansion gave it.
    if (!entry.scattered) {
        const Host::Point3 wire = Host::WireColorToPoint3(node->GetWireColor());
        colour = Float4(wire.x, wire.y, wire.z, -1.f / 255.f);
    }
    // A copy is shaded in the name of the scatter that made it, and falls back to its source node
    // when the entry has no owner.
    Host::INode* shading = entry.scattered && entry.owner ? entry.owner : node;
    // The object is built in memory from velmixMalloc, so a plain delete would not match its
    // allocation.
    void* memory = velmixMalloc(sizeof(MaxInstanceData));
    auto* data = new (memory) MaxInstanceData(node, node->GetGBufID(), colour, entry.instanceIndex, shading, infos);
    // An instance id of 0 means the copy has none, and the hash stays as the constructor left it.
    if (entry.scattered && entry.instanceId != 0) {
        data->hash = MaxInstanceData::computeHash(node, shading, entry.instanceId);
    }
    return data;
}

// Runs on several workers at once, one group each, and on the calling thread for the rest. The
// geometry map is local to the call and needs no lock; sharing across workers is not needed
// because groupEntries keeps an object reference within one list.
void SceneParser::translateEntries(Stack<NodeEntry>& entries) {
    RenderParams& params = *m_params;
    const Host::TimeValue t = params.time;
    IScene& scene = *m_context.scene;
    struct Key {
        Host::Object* object;
        Stack<NodeRenderInfo> infos;
    };
    // Two entries share geometry when they have the same evaluated object and the same
    // displacement for each material; other material differences do not split it. Lists repeat
    // cyclically, so one entry p equals p, p, p. std::less gives unrelated pointers a defined
    // order.
    const auto keyLess = [](const Key& a, const Key& b) {
        if (a.object != b.object) {
            return std::less<Host::Object*>()(a.object, b.object);
        }
        const int count = std::max(a.infos.size(), b.infos.size());
        for (int i = 0; i < count && a.infos.size() > 0 && b.infos.size() > 0; ++i) {
            const DisplacementInfo& da = a.infos[i % a.infos.size()].displacement;
            const DisplacementInfo& db = b.infos[i % b.infos.size()].displacement;
            if (displacementDiffers(da, db)) {
                return displacementLess(da, db);
            }
        }
        return false;
    };
    std::map<Key, IGeometryGroup*, decltype(keyLess)> geometry(keyLess);
    MissingTranslators missing;
    for (NodeEntry& entry : entries) {
        if (m_context.core->isStopRequested()) {
            break;
        }
        Host::INode* node = entry.node;
        Host::Object* object = nullptr;
        Host::SClass_ID superClass = 0;
        Host::Class_ID id;
        {
            // Host evaluation takes turns between the workers and with the event processing in
            // pollHostWhileWaiting. Superclass and class id are read before the lock is let go.
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            object = node->EvalWorldState(t, 1).obj;
            if (object) {
                superClass = object->SuperClassID();
                id = object->ClassID();
            }
        }
        if (!object) {
            continue;
        }
        const bool geometryClass = superClass == Host::GEOMOBJECT_CLASS_ID || object->CanConvertToType(Host::TRIOBJ_CID);
        Host::Object* reference = node->GetObjectRef();
        if (id == HostClassIds::INSTANCER && reference && reference->GetInterface(Host::INSTANCER_INTERFACE)) {
            translateInstancer(entry);
            continue;
        }
        if (id == HostClassIds::PARTICLE_SYSTEM) {
            translateParticles(entry, object);
            continue;
        }
        if (id == Contract::utilityClassId(u"VelmixSun")) {
            translateSun(entry);
            continue;
        }
        // Tested before the general light superclass, so that a light of this class goes to its
        // own translator and not to translateHostLight.
        if (id == Contract::LIGHT_CLASS_ID) {
            translateProductLight(entry);
            continue;
        }
        if (superClass == Host::LIGHT_CLASS_ID) {
            translateHostLight(entry);
            continue;
        }
        if (!geometryClass || !object->IsRenderable()) {
            continue;
        }
        // Static transforms are tested here, animated ones go through. Lights, the sun, particles
        // and instancers have left the loop by now, so the zero-scale warning concerns geometry.
        if (!entry.transform.isAnimated() && !isUsableTransform(entry.transform.getInlineValue())) {
            addZeroScaleNode(node);
            continue;
        }
        if (id == Contract::utilityClassId(u"VxFractal")) {
            translateVolumeFractal(entry);
            continue;
        }
        Stack<IMaterialSet> sets;
        Stack<NodeRenderInfo> infos;
        Stack<DisplacementRecord> displacements;
        // For entries that came through groupEntries the cache normally holds these conversions
        // already. The call mainly collects them in material id order.
        convertNodeMaterials(entry, sets, infos, displacements);
        Key key{object, infos};
        auto found = geometry.find(key);
        IGeometryGroup* group = nullptr;
        if (found == geometry.end()) {
            group = scene.createGeometryGroup(entry.id);
            if (!sampleObjectMeshes(node, object, displacements, group)) {
                scene.destroyGeometryGroup(group);
                group = nullptr;
            }
            // A failed sampling is stored as null, so later entries with the same key are skipped
            // without sampling the object again. The key is moved from here and must not be used
            // afterwards.
            geometry.emplace(std::move(key), group);
        } else {
            group = found->second;
        }
        if (!group) {
            continue;
        }
        // Created after the group is known to exist, so a skipped entry allocates nothing.
        MaxInstanceData* data = createInstanceData(entry, infos);
        IInstance* instance = addIndexedInstance(entry, group, entry.transform, data);
        for (const IMaterialSet& set : sets) {
            instance->addMaterial(set);
        }
    }
    missing.report();
}

// Fills three lists of equal length, one element per material id, so that position c means id c in
// each. The caller's lists are appended to and should start empty.
void SceneParser::convertNodeMaterials(const NodeEntry& entry, Stack<IMaterialSet>& materials,
                                       Stack<NodeRenderInfo>& infos, Stack<DisplacementRecord>& displacements) {
    RenderParams& params = *m_params;
    const Host::TimeValue t = params.time;
    Host::INode* node = entry.node;
    Host::Mtl* own = entry.scattered ? entry.instanceMaterial : node->GetMtl();
    Host::Mtl* chosen = own;
    if (params.overrideMaterial) {
        const bool listed = params.overrideExclusion.count(node) != 0;
        // In include mode the override goes to listed nodes, otherwise to those not on the list.
        // With A listed, include mode overrides A alone, and exclude mode overrides the others.
        if (listed == params.overrideInclude) {
            chosen = params.overrideMaterial;
        }
    }
    chosen = throughShells(chosen, t);
    own = throughShells(own, t);
    const auto idCount = [](Host::Mtl* m) { return m && m->IsMultiMtl() ? m->NumSubMtls() : 1; };
    // Both materials set the number of ids. A plain override over a node whose own material has 5
    // slots still gives 5 sets, so that with preserveDisplacement each id can keep the
    // displacement of its own slot.
    const int count = std::max(idCount(chosen), idCount(own));
    const Host::Color colour(entry.instanceColor[0], entry.instanceColor[1], entry.instanceColor[2]);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An empty multi-material still gets one pass, so the lists do not come out empty.
    for (int c = 0; c < std::max(count, 1); ++c) {
        Host::Mtl* m = resolveSubMaterial(chosen, c, t);
        Host::Mtl* d = resolveSubMaterial(own, c, t);
        NodeRenderInfo info(node, m, params.preserveDisplacement ? d : m, entry.scattered ? &colour : nullptr, t);
        infos.push(info);
        // A hit also skips the warnings below, so they are not repeated when translateEntries
        // converts the same node after groupEntries.
        const auto found = m_materialCache.find(info);
        if (found != m_materialCache.end()) {
            materials.push(found->second.first);
            displacements.push(found->second.second);
            continue;
        }
        Rgb override;
        const Rgb* overrideColour = nullptr;
        if (entry.scattered) {
            override = Rgb(colour.r, colour.g, colour.b);
            // A null chosen material resolves to null, so the two differ only when a material is
            // set and its slot for this id is not. That is why chosen can be dereferenced for the
            // message.
            overrideColour = &override;
        } else if ((chosen == nullptr) != (m == nullptr)) {
            overrideColour = &override;
            if (!params.inMtlEdit) {
                logObjectWarning(node, 32,
                                 "Material '" + Host::fromHost(chosen->GetName()) + "' has no material for material id " +
                                     toString(c) + " (its slot is empty or switched off); those faces render black.",
                                 "Select object");
            }
        }
        // resolveSubMaterial gives back a multi-material only when its step limit ran out, which
        // is the sign of a chain that loops.
        if (m && m->IsMultiMtl() && !params.inMtlEdit) {
            logObjectWarning(node, 32,
                             "Material '" + Host::fromHost(m->GetName()) +
                                 "' leads back to itself through its sub-materials and is rendered as unsupported.",
                             "Select object");
        }
        const IMaterialSet set = createMaterialSet(m, info.objState, params, &m_context, node, overrideColour);
        DisplacementRecord record;
        // Without a displacement map the record keeps its defaults, but it is still pushed to hold
        // the position of this id.
        if (Host::Texmap* map = info.displacement.map) {
            record.map = makeShared<MaxMap>(params, node, map, 0, 1.f, 1.f);
            record.levelMin = info.displacement.levelMin;
            record.levelMax = info.displacement.levelMax * info.displacement.vectorScale;
            record.waterLevel = info.displacement.waterLevel;
            record.flagA = info.displacement.flagA;
            record.flagB = info.displacement.flagB;
            record.vectorFlag = info.displacement.vectorFlag;
            record.vectorMode = info.displacement.vectorMode;
            record.mapChannel = info.displacement.mapChannel;
        }
        m_materialCache.emplace(info, std::make_pair(set, record));
        materials.push(set);
        displacements.push(record);
    }
}

void SceneParser::translateHostLight(const NodeEntry& entry) {
    Host::INode* node = entry.node;
    Host::Object* reference = node->GetObjectRef();
    // The shader is built from the node's object reference, so the reference itself has to be a
    // light; the evaluated object being one is not enough.
    if (!reference || reference->SuperClassID() != Host::LIGHT_CLASS_ID) {
        return;
    }
    auto* light = dynamic_cast<Host::GenLight*>(reference);
    if (!light || !light->GetUseLight()) {
        return;
    }
    const bool photometric = light->IsSubClassOf(HostClassIds::PHOTOMETRIC_LIGHT);
    const Host::Class_ID id = light->ClassID();
    // Besides photometric lights, five class ids are accepted: second part 0 and first part from
    // 0x1011 to 0x1015, both ends included.
    if (!photometric && (id.PartB() != 0 || id.PartA() < 0x1011 || id.PartA() > 0x1015)) {
        return;
    }
    // A light that can give no light is the scene's fault: said, and left out.
    Host::Interval valid = Host::FOREVER;
    const float intensity = light->GetIntensity(m_params->time, valid);
    const Host::Point3 colour = light->GetRGBColor(m_params->time, valid);
    const bool finite = std::isfinite(intensity) && std::isfinite(colour.x) && std::isfinite(colour.y) &&
                        std::isfinite(colour.z);
    // Written as !(x > 0) so that zero and negative values fail together. Colour (1, 0, 0) passes,
    // black fails on the sum, and (1, -0.2, 0) fails on its negative part although the sum is 0.8.
    if (!finite || !(intensity > 0.f) || colour.x < 0.f || colour.y < 0.f || colour.z < 0.f ||
        !(colour.x + colour.y + colour.z > 0.f)) {
        logObjectWarning(node, 71,
                         "The light has a zero, negative or invalid intensity or colour and gives no light; it is "
                         "left out.\nOffending light: " +
                             Host::fromHost(node->GetName()),
                         "Select light");
        return;
    }
    auto* shader = new MaxLight(light, node, m_params, photometric ? MaxLight::PHOTOMETRIC_MULTIPLIER : 1.f);
    m_context.scene->addLightShader(shader);
    // The index keeps the same pointer that the scene received, which is how removeNode can take
    // the shader out later.
    m_index.addLight(node, shader);
    if (shader->descriptor()) {
        // Appended without a lock: groupEntries keeps nodes with a light as base object on the
        // calling thread.
        m_newLights.emplace_back(node, shader);
    }
}

void SceneParser::reportLightsThatLightNothing() {
    // Taking the list out leaves the member empty, so a light is checked in the translation that
    // created it and not warned about again at later updates.
    const auto lights = std::move(m_newLights);
    m_newLights.clear();
    // With no geometry in the index every list would seem to leave out everything, so nothing is
    // reported.
    if (lights.empty() || m_index.nodeGroups.empty()) {
        return;
    }
    for (const auto& [node, shader] : lights) {
        const ExcludedNodes& filter = shader->includeExclude;
        std::set<Host::ULONG> listed;
        for (const void* n : filter.nodes) {
            listed.insert(static_cast<Host::INode*>(const_cast<void*>(n))->GetHandle());
        }
        bool lightsSomething = false;
        for (const auto& [handle, groups] : m_index.nodeGroups) {
            // An include list lights the nodes on it, an exclude list the others. Excluding A and
            // B in a scene of A, B and C still lights C, while without C the light is reported.
            // The index also covers geometry from earlier translations.
            if ((listed.count(handle) != 0) == filter.included) {
                lightsSomething = true;
                break;
            }
        }
        if (!lightsSomething) {
            logObjectWarning(node, 72,
                             "The light's include/exclude list leaves out every object of the scene: it lights "
                             "nothing.\nOffending light: " +
                                 Host::fromHost(node->GetName()),
                             "Select light");
        }
    }
}

void SceneParser::translateGlobals() {
    RenderParams& params = *m_params;
    IScene& scene = *m_context.scene;
    MaxSettings& settings = *m_context.settings;
    const Host::TimeValue t = params.time;
    const bool custom = settings.get(RendererSetting::MTL_EDITOR_CUSTOM).getBool();
    // The host's default lights are used in material-editor renders that do not use the custom
    // scene. Their colour is scaled by the intensity and converted from linear RGB to the
    // wide-gamut space.
    if (params.inMtlEdit && !custom) {
        for (Host::DefaultLight* light : params.defaultLights) {
            const Host::Point3 p = light->tm.GetTrans();
            const Host::Color c = light->ls.color * light->ls.intens;
            scene.addLightShader(new DefaultLight(Pos(p.x, p.y, p.z), linRGB2linWideRGBMatrix * Rgb(c.r, c.g, c.b, 1.f)));
        }
    }
    Host::IParamBlock2* block = settings.getBlock();
    Host::Mtl* medium = block ? block->GetMtl(Host::ParamID(RendererSetting::GLOBAL_VOLUME_MTL), t) : nullptr;
    if (medium && settings.getValueAt(RendererSetting::GLOBAL_VOLUME_MTL_USE, t).getBool()) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        scene.setGlobalMedium(createMaterialSet(medium, ObjState(), params, &m_context, nullptr, nullptr).materials[0]);
    } else {
        // Set to empty explicitly, because the scene may still hold the medium of an earlier
        // translation.
        scene.setGlobalMedium(SharedPtr<IMaterial>());
    }
    if (params.inMtlEdit) {
        // With the custom scene the environment is left as it is. Otherwise it comes from the
        // render parameters' map, with the background colour setting beside it.
        if (!custom) {
            const Float4 bg = settings.getValueAt(RendererSetting::BG_COLOR, t).getVector();
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            scene.setEnvironment(
                createMapFromTexmap(params, nullptr, params.rendParams.envMap, Rgb(bg[0], bg[1], bg[2]), 0, 1.f, 1.f).value);
        }
        return;
    }
    // The full translation always builds the environment; an update of an interactive session
    // keeps it unless the background, an override or the sun, or the settings were edited.
    if (params.interactive && !m_translatingAll &&
        !(m_references && (m_references->environmentChanged || m_references->settingsChanged))) {
        return;
    }
    // Held to the end, because the main background and the overrides below are all converted from
    // host maps.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Host::Color colour;
    Host::Texmap* background = settings.getBackground(t, colour);
    const ColorOrMap main =
        createMapFromTexmap(params, nullptr, background, Rgb(colour.r, colour.g, colour.b), 0, 1.f, 1.f).value;
    struct Override {
        int texmap;
        int use;
        int on;
        int colour;
        RayType type;
    };
    const Override overrides[] = {
        {RendererSetting::BG_TEXMAP_DIRECT, RendererSetting::BG_TEXMAP_USE_DIRECT, RendererSetting::BG_OVERRIDE_DIRECT,
         RendererSetting::BG_COLOR_DIRECT, RayType::Direct},
        {RendererSetting::BG_TEXMAP_REFLECT, RendererSetting::BG_TEXMAP_USE_REFLECT, RendererSetting::BG_OVERRIDE_REFLECT,
         RendererSetting::BG_COLOR_REFLECT, RayType::Reflect},
        {RendererSetting::BG_TEXMAP_REFRACT, RendererSetting::BG_TEXMAP_USE_REFRACT, RendererSetting::BG_OVERRIDE_REFRACT,
         RendererSetting::BG_COLOR_REFRACT, RayType::Refract},
    };
    SharedPtr<RaySwitcherMap> switcher;
    for (const Override& o : overrides) {
        Host::Texmap* texmap = settings.getValueAt(o.use, t).getBool() ? settings.getTexmapParam(o.texmap) : nullptr;
        // The null test matters: with a plain colour background both pointers are null, and a
        // colour override must still count. An override that uses the very map of the background
        // would change nothing and is left out.
        if (!settings.getValueAt(o.on, t).getBool() || (texmap && texmap == background)) {
            continue;
        }
        // Created at the first override that counts, with the main environment as its base answer,
        // so a scene without overrides gets the main environment directly.
        if (!switcher) {
            switcher = makeShared<RaySwitcherMap>(main);
        }
        const Float4 c = settings.getValueAt(o.colour, t).getVector();
        switcher->addOverride(createMapFromTexmap(params, nullptr, texmap, Rgb(c[0], c[1], c[2]), 0, 1.f, 1.f).value,
                              o.type);
    }
    if (switcher) {
        scene.setEnvironment(ColorOrMap(Rgb(1.f, 0.f, 0.f), switcher));
    } else {
        scene.setEnvironment(main);
    }
}

} // namespace Velmix

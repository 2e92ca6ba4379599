/*
 * Holds references to the objects a render uses and turns the host's messages into flags and node
 * sets that say what has to be translated again. Slots 0 to 2 are reserved, with the renderer in 0
 * and its parameter block in 1; track() takes slots from 3 upwards and sends RenderBegin, and
 * release() sends RenderEnd and drops the references. In interactive mode changes arrive through
 * NotifyRefChanged, notified, TimeChanged and viewportCheck, which may cancel the running render
 * through interruptCheck(). The flags and sets build up until clearChanges() empties them.
 */
#include "hostplugin/parsers/ReferenceManager.h"

#include "base/common/Utils.h"
#include "core/api/ICore.h"
#include "core/api/IStats.h"
#include "host/materials/MtlBase.h"
#include "host/objects/AssetEnum.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Notifications.h"
#include "host/objects/ParamBlock2.h"
#include "host/ui/Viewports.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Velmix {

namespace {

// The constructor registers and the destructor unregisters from this one table, so the two cannot
// drift apart. A code added here also needs a case in notified(), or it is ignored.
constexpr int NOTIFICATIONS[] = {Host::NOTIFY_VIEWPORT_CHANGE,       Host::NOTIFY_SYSTEM_PRE_RESET,
                                 Host::NOTIFY_SYSTEM_PRE_NEW,        Host::NOTIFY_FILE_PRE_OPEN,
                                 Host::NOTIFY_SYSTEM_SHUTDOWN,       Host::NOTIFY_SCENE_PRE_DELETED_NODE,
                                 Host::NOTIFY_SELECTIONSET_CHANGED};

class MissingFiles : public Host::AssetEnumCallback {
public:
    // Keeps a reference to the caller's set, which must outlive the callback; a file named by
    // several assets is stored once.
    explicit MissingFiles(std::set<String>& files) : m_files(files) {}
    void RecordAsset(const Host::AssetUser& asset) override {
        if (!asset.IsNull()) {
            m_files.insert(Host::fromHost(asset.GetFileName()));
        }
    }

private:
    std::set<String>& m_files;
};

// The super class id is checked before the static_cast, so a null or a target of another kind
// gives null and callers need only test the result.
Host::INode* asNode(Host::ReferenceTarget* target) {
    return target && target->SuperClassID() == Host::BASENODE_CLASS_ID ? static_cast<Host::INode*>(target) : nullptr;
}

Host::Mtl* asMaterial(Host::ReferenceTarget* target) {
    return target && target->SuperClassID() == Host::MATERIAL_CLASS_ID ? static_cast<Host::Mtl*>(target) : nullptr;
}

// Unlike the two casts above, this dereferences its argument: callers pass a non-null target.
bool isMtlBase(Host::ReferenceTarget* target) {
    const Host::SClass_ID kind = target->SuperClassID();
    return kind == Host::MATERIAL_CLASS_ID || kind == Host::TEXMAP_CLASS_ID;
}

// Searches the material and its sub-materials depth first. The depth limit ends the descent when a
// material graph leads back to itself.
bool containsMaterial(Host::Mtl* material, Host::Mtl* wanted, int depth = 0) {
    if (!material || depth > 64) {
        return false;
    }
    if (material == wanted) {
        return true;
    }
    for (int i = 0; i < material->NumSubMtls(); ++i) {
        if (containsMaterial(material->GetSubMtl(i), wanted, depth + 1)) {
            return true;
        }
    }
    return false;
}

bool relativelyEqual(float a, float b) {
    return std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), 1e-6f}) < 1e-4f;
}

} // namespace

// A monotonic clock, so changes of the system time cannot upset the intervals. Only differences
// between two results mean anything.
std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HostEnvironmentState readEnvironmentState(Host::TimeValue t) {
    HostEnvironmentState state;
    if (Host::Interface* host = Host::GetCOREInterface()) {
        Host::Interval valid = Host::FOREVER;
        state.background = host->GetBackGround(t, valid);
        state.useMap = host->GetUseEnvironmentMap() != 0;
        state.map = host->GetEnvironmentMap();
    }
    return state;
}

HostRenderOptions readHostRenderOptions() {
    // The layer has no render-settings page of its own: the host's options are read directly.
    HostRenderOptions options;
    if (Host::Interface* host = Host::GetCOREInterface()) {
        options.first = host->GetRendHidden() ? 1 : 0;
        options.second = host->GetRendDisplacement() ? 1 : 0;
        options.third = host->GetRendAtmosphere() ? 1 : 0;
    }
    return options;
}

// The three reserved slots exist from the start, so code that reads m_refs[0] or m_refs[1] needs
// no size check.
ReferenceManager::ReferenceManager() : m_refs(3, nullptr) {
    lastRenderEnd = checkTime = steadyMilliseconds();
}

ReferenceManager::ReferenceManager(Host::TimeValue t, Host::INode* sceneRoot, Host::IParamBlock2* block,
                                   MaxSettings* settings, bool materialEditor, ICore* core,
                                   Host::ReferenceTarget* renderer)
    : m_settings(settings), m_core(core), m_sceneRoot(sceneRoot), m_time(t), m_materialEditor(materialEditor) {
    lastRenderEnd = steadyMilliseconds();
    if (settings) {
        m_interactive = settings->get(RendererSetting::IS_INTERACTIVE).getBool();
        minRenderTime = settings->get(RendererSetting::INTERACTIVE_MIN_RENDER_TIME).getInt();
    }
    Host::Interface* host = Host::GetCOREInterface();
    // Only interactive renders listen to the host. m_registered remembers this, so the destructor
    // unregisters exactly when registration took place.
    if (m_interactive && host) {
        host->RegisterRedrawViewsCallback(this);
        host->RegisterTimeChangeCallback(this);
        for (int code : NOTIFICATIONS) {
            Host::RegisterNotification(&ReferenceManager::notified, this, code);
        }
        m_registered = true;
        // The view the render starts with: a later redraw compares with it.
        viewportCheck();
    }
    m_environment = readEnvironmentState(m_time);
    checkTime = steadyMilliseconds();
    m_refs.assign(3, nullptr);
    // A renderer without dependents is not referenced; slot 0 then stays null and
    // IsRealDependency() answers 0 for every target.
    if (renderer && !renderer->Dependents().empty()) {
        ReplaceReference(0, renderer, true);
    }
    if (block) {
        ReplaceReference(1, block, true);
    }
    // Read once the references are in place, so that checkHostState() compares with the state at
    // the end of construction and does not report earlier differences as changes.
    m_environment = readEnvironmentState(m_time);
    m_renderOptions = readHostRenderOptions();
}

ReferenceManager::~ReferenceManager() {
    if (m_registered) {
        if (Host::Interface* host = Host::GetCOREInterface()) {
            host->UnRegisterRedrawViewsCallback(this);
            host->UnRegisterTimeChangeCallback(this);
        }
        for (int code : NOTIFICATIONS) {
            Host::UnRegisterNotification(&ReferenceManager::notified, this, code);
        }
    }
}

Host::RefTargetHandle ReferenceManager::GetReference(int i) {
    return i >= 0 && i < int(m_refs.size()) ? m_refs[std::size_t(i)] : nullptr;
}

void ReferenceManager::SetReference(int i, Host::RefTargetHandle target) {
    if (i < 0 || i >= int(m_refs.size())) {
        return;
    }
    const bool held = m_refs[std::size_t(i)] != nullptr;
    m_refs[std::size_t(i)] = target;
    // Only a slot that held something is handed back, so clearing an empty slot twice cannot list
    // its index twice. Slots 0 to 2 are never recycled, since they have fixed meanings.
    if (!target && held && i > 2) {
        m_freeIndices.push_back(i);
    }
}

Host::BOOL ReferenceManager::IsRealDependency(Host::ReferenceTarget* target) {
    return target && target == m_refs[0] ? 1 : 0;
}

bool ReferenceManager::isReferenced(Host::ReferenceTarget* target) const {
    return std::find(m_refs.begin(), m_refs.end(), target) != m_refs.end();
}

void ReferenceManager::beginRenderPass() {
    m_passRunning = true;
    m_passTime = m_time;
}

void ReferenceManager::endRenderPass() {
    m_passRunning = false;
}

// Sends RenderBegin to the target and everything below it, parents first. The seen set stops
// shared or cyclic references from being visited again. Nodes below are skipped because track()
// handles nodes one by one.
void ReferenceManager::walkBegin(Host::ReferenceTarget* target, std::set<Host::ReferenceMaker*>& seen) {
    if (!target || !seen.insert(target).second) {
        return;
    }
    target->RenderBegin(m_passTime, 0);
    for (int i = 0; i < target->NumRefs(); ++i) {
        Host::ReferenceTarget* below = target->GetReference(i);
        if (below && below->SuperClassID() != Host::BASENODE_CLASS_ID) {
            walkBegin(below, seen);
        }
    }
}

void ReferenceManager::walkEnd(Host::ReferenceMaker* maker, std::set<Host::ReferenceMaker*>& seen, Host::TimeValue t) {
    if (!maker || !seen.insert(maker).second) {
        return;
    }
    maker->RenderEnd(t);
    for (int i = 0; i < maker->NumRefs(); ++i) {
        Host::ReferenceTarget* below = maker->GetReference(i);
        if (below && below->SuperClassID() != Host::BASENODE_CLASS_ID) {
            walkEnd(below, seen, t);
        }
    }
}

// Takes a target into the references, prepares it for rendering and, for a node, goes on to its
// material, XRef trees and children. A target already held ends the recursion. The began flag is
// shared by the whole recursion, so the pass begins once, at the first new target; a caller that
// finds it set has to end the pass.
void ReferenceManager::track(Host::ReferenceTarget* target, bool& began) {
    if (!target || isReferenced(target)) {
        return;
    }
    int index;
    if (!m_freeIndices.empty()) {
        index = m_freeIndices.back();
        m_freeIndices.pop_back();
    } else {
        index = int(m_refs.size());
        m_refs.push_back(nullptr);
    }
    // Material-editor renders walk materials and maps without holding them.
    if (!(m_materialEditor && isMtlBase(target))) {
        ReplaceReference(index, target, true);
    }
    ++trackedCount;
    // While translating is set, NotifyRefChanged() ignores all messages but deletions, so changes
    // caused by RenderBegin or Update are not taken for user edits. The old value is restored
    // rather than cleared, as a caller may have set it already.
    const bool wasTranslating = translating;
    translating = true;
    if (!began) {
        began = true;
        beginRenderPass();
    }
    std::set<Host::ReferenceMaker*> seen;
    walkBegin(target, seen);
    MissingFiles missing(missingAssets);
    Host::EnumerateAssets(*target, missing, Host::FILE_ENUM_RENDER | Host::FILE_ENUM_MISSING_ONLY);
    if (isMtlBase(target)) {
        // Update needs an interval to work on; its result is not used here.
        Host::Interval valid(Host::TimeValue(0x80000000), Host::TimeValue(0x80000000));
        static_cast<Host::MtlBase*>(target)->Update(m_time, valid);
    }
    translating = wasTranslating;
    if (Host::INode* node = asNode(target)) {
        track(node->GetMtl(), began);
        if (node->IsRootNode() && !m_materialEditor) {
            for (int i = 0; i < node->GetXRefFileCount(); ++i) {
                track(node->GetXRefTree(i), began);
            }
        }
        for (int i = 0; i < node->NumberOfChildren(); ++i) {
            track(node->GetChildNode(i), began);
        }
    }
}

const std::set<Host::INode*>& ReferenceManager::changedNodesForUpdate() {
    // Changed settings can affect every node, so all held nodes except the root join the set. They
    // stay in it until clearChanges().
    if (settingsChanged) {
        for (Host::ReferenceTarget* target : m_refs) {
            if (Host::INode* node = asNode(target); node && !node->IsRootNode()) {
                changedNodes.insert(node);
            }
        }
    }
    return changedNodes;
}

// Also ends the render pass. abortRequested is not reset here.
void ReferenceManager::clearChanges() {
    endRenderPass();
    missingAssets.clear();
    deletedHandles.clear();
    changedNodes.clear();
    movedNodes.clear();
    retypedNodes.clear();
    materialChangedNodes.clear();
    m_suppressed.clear();
    settingsChanged = sceneChanged = elementsChanged = environmentChanged = false;
}

void ReferenceManager::release() {
    Host::Interface* host = Host::GetCOREInterface();
    const Host::TimeValue t = host ? host->GetTime() : m_time;
    // One seen set serves all slots, so an object reached from several of them gets RenderEnd
    // once. The loop runs over a copy of the slots, and the references are dropped only after
    // every RenderEnd has been sent.
    std::set<Host::ReferenceMaker*> seen;
    for (Host::ReferenceTarget* target : std::vector<Host::ReferenceTarget*>(m_refs)) {
        walkEnd(target, seen, t);
    }
    DeleteAllRefsFromMe();
    m_freeIndices.clear();
}

void ReferenceManager::removeNode(Host::INode* node) {
    if (!node) {
        return;
    }
    // The pointer must leave every set, because it may dangle once the node is gone; only the
    // handle is kept to identify it later.
    changedNodes.erase(node);
    movedNodes.erase(node);
    retypedNodes.erase(node);
    materialChangedNodes.erase(node);
    m_suppressed.erase(node);
    deletedHandles.insert(node->GetHandle());
}

bool ReferenceManager::mayInterrupt() const {
    // Gives a render some time to show a result before a change cancels it. With minRenderTime
    // 100, a change is let through when the last render ended more than 200 ms ago, or when the
    // current rendering stage has lasted over 100 ms. A value of 0 or less always allows it.
    if (minRenderTime <= 0 || steadyMilliseconds() - lastRenderEnd > 2 * std::int64_t(minRenderTime)) {
        return true;
    }
    IStats* stats = m_core ? m_core->getStats() : nullptr;
    return stats && stats->getStageTime(IStats::STAGE_RENDERING) > minRenderTime;
}

void ReferenceManager::interruptCheck() {
    if (m_interactive && m_core && mayInterrupt()) {
        m_core->cancelRender();
    }
}

void ReferenceManager::TimeChanged(Host::TimeValue t) {
    interruptCheck();
    m_time = t;
    // A new time can alter any node, and this flag makes changedNodesForUpdate() return all of
    // them.
    settingsChanged = true;
}

void ReferenceManager::viewportCheck() {
    Host::ViewExp* view = getActiveViewExp();
    if (!view) {
        return;
    }
    Host::ViewParams params;
    Host::INode* viewNode = nullptr;
    makeViewParams(params, view, viewNode);
    // The area to render (the host's mode and the viewport's rectangle it uses) is part of the view.
    int areaMode = 0;
    // Modes that use neither rectangle keep this full-frame default, so editing an unused region
    // does not count as a change of view.
    std::array<float, 4> areaRect = {0.f, 0.f, 1.f, 1.f};
    if (auto* view13 = dynamic_cast<Host::ViewExp13*>(view)) {
        Host::Interface* host = Host::GetCOREInterface7();
        areaMode = host ? host->GetRenderType() : 0;
        if (areaMode == 2 || areaMode == 6) {
            view13->GetRegionRect(areaRect.data());
        } else if (areaMode == 4 || areaMode == 5) {
            view13->GetBlowupRect(areaRect.data());
        }
    }
    const bool same = m_viewKnown && viewNode == m_viewNode && params.affineTM == m_view.affineTM &&
                      params.projType == m_view.projType && relativelyEqual(params.distance, m_view.distance) &&
                      relativelyEqual(params.zoom, m_view.zoom) && relativelyEqual(params.fov, m_view.fov) &&
                      areaMode == m_areaMode && areaRect == m_areaRect;
    if (same) {
        return;
    }
    const bool first = !m_viewKnown;
    m_viewKnown = true;
    m_view = params;
    m_viewNode = viewNode;
    m_areaMode = areaMode;
    m_areaRect = areaRect;
    // The first view is only recorded, as there is nothing to compare it with; the constructor
    // relies on this to set the starting point without cancelling a render.
    if (!first) {
        interruptCheck();
        sceneChanged = true;
    }
}

void ReferenceManager::checkHostState() {
    const std::int64_t now = steadyMilliseconds();
    // Polls at most once per checkInterval. Early calls leave checkTime alone, so frequent calls
    // cannot keep postponing the check.
    if (now - checkTime < checkInterval) {
        return;
    }
    const HostEnvironmentState environment = readEnvironmentState(m_time);
    if (!(environment == m_environment)) {
        sceneChanged = environmentChanged = true;
        m_environment = environment;
    }
    const HostRenderOptions options = readHostRenderOptions();
    if (!(options == m_renderOptions)) {
        if (Host::Interface* host = Host::GetCOREInterface7()) {
            host->RenderOptionsChanged();
        }
        settingsChanged = true;
        m_renderOptions = options;
    }
    checkTime = now;
}

// Marks the nodes whose material is or contains this one. If it is the override material,
// settingsChanged is enough, since that brings in all held nodes, and the tree walk is skipped.
// useChangedSet chooses between a full update and a material-only one.
void ReferenceManager::markMaterialUsers(Host::Mtl* material, bool useChangedSet) {
    if (!material) {
        return;
    }
    if (auto* block = static_cast<Host::IParamBlock2*>(m_refs[1])) {
        Host::Interface* host = Host::GetCOREInterface();
        if (block->GetMtl(Host::ParamID(RendererSetting::MTL_OVERRIDE), host ? host->GetTime() : 0) == material) {
            settingsChanged = true;
            return;
        }
    }
    auto visit = [&](auto&& self, Host::INode* node) -> void {
        if (!node) {
            return;
        }
        for (int i = 0; i < node->NumberOfChildren(); ++i) {
            self(self, node->GetChildNode(i));
        }
        if (!node->IsRootNode() && containsMaterial(node->GetMtl(), material)) {
            (useChangedSet ? changedNodes : materialChangedNodes).insert(node);
        }
    };
    visit(visit, m_sceneRoot);
}

Host::RefResult ReferenceManager::NotifyRefChanged(const Host::Interval&, Host::RefTargetHandle target,
                                                   Host::PartID& part, Host::RefMessage message, Host::BOOL) {
    // The material-users message is answered with REF_STOP here as well as in its case below, so
    // it goes no further even when it is ignored. Deletions pass while translating, as missing one
    // would leave dangling pointers in the sets.
    if (!m_interactive || (translating && message != Host::REFMSG_TARGET_DELETED)) {
        return message == REFMSG_VELMIX_MATERIAL_USERS ? Host::REF_STOP : Host::REF_SUCCEED;
    }
    Host::INode* node = asNode(target);
    switch (message) {
    case Host::REFMSG_TARGET_DELETED:
        if (node) {
            char address[32];
            std::snprintf(address, sizeof(address), "%p", static_cast<void*>(node));
            DEBUG_PRINT(String("RefMgr::adding to deleted: ") + address);
            removeNode(node);
        }
        break;
    case Host::REFMSG_CHANGE: {
        if (part == 0 || !target || target->SuperClassID() == Host::PARAMETER_BLOCK2_CLASS_ID ||
            target->SuperClassID() == Host::RENDERER_CLASS_ID) {
            break;
        }
        if (node) {
            if (part == Host::PART_MTL) {
                // The material tells its own change.
                break;
            }
            interruptCheck();
            sceneChanged = true;
            // A change of object type puts the node in m_suppressed, and the next PART_ALL change
            // for that node is swallowed once, so it is not also listed as an ordinary change.
            // PART_ALL is compared on the low 32 bits only.
            if (part == Host::PART_OBJECT_TYPE) {
                retypedNodes.insert(node);
                m_suppressed.insert(node);
            } else if ((part & 0xffffffffu) == Host::PART_ALL && m_suppressed.count(node)) {
                m_suppressed.erase(node);
            } else if (part == Host::PART_TM) {
                // A full change outranks a move: a move after a change is not recorded, and a
                // change after a move takes the node out of movedNodes.
                if (!changedNodes.count(node)) {
                    movedNodes.insert(node);
                }
            } else {
                movedNodes.erase(node);
                changedNodes.insert(node);
            }
            break;
        }
        interruptCheck();
        sceneChanged = true;
        // A map as the target marks the environment, while a material marks the nodes that use it
        // for a material-only update.
        if (target->SuperClassID() == Host::TEXMAP_CLASS_ID) {
            environmentChanged = true;
        } else if (Host::Mtl* material = asMaterial(target)) {
            markMaterialUsers(material, false);
        }
        break;
    }
    case Host::REFMSG_NODE_LINK:
        if (node) {
            for (int i = 0; i < node->NumberOfChildren(); ++i) {
                Host::INode* child = node->GetChildNode(i);
                // A child not yet held is the one just linked. The search stops at the first such
                // child, and track() then takes in everything below it.
                if (child && !isReferenced(child)) {
                    interruptCheck();
                    bool began = false;
                    track(child, began);
                    if (began) {
                        endRenderPass();
                    }
                    // The new child and its hierarchy are translated.
                    auto mark = [&](auto&& self, Host::INode* n) -> void {
                        changedNodes.insert(n);
                        for (int c = 0; c < n->NumberOfChildren(); ++c) {
                            self(self, n->GetChildNode(c));
                        }
                    };
                    mark(mark, child);
                    sceneChanged = true;
                    break;
                }
            }
        }
        break;
    case Host::REFMSG_NODE_MATERIAL_CHANGED:
        if (node) {
            interruptCheck();
            sceneChanged = true;
            materialChangedNodes.insert(node);
            bool began = false;
            // The new material may never have been seen, so it is tracked at once; if it is null
            // or already held, began stays false and no pass is ended.
            track(node->GetMtl(), began);
            if (began) {
                endRenderPass();
            }
        }
        break;
    case REFMSG_VELMIX_SETTINGS:
        settingsChanged = true;
        break;
    case REFMSG_VELMIX_OTHER:
        environmentChanged = sceneChanged = true;
        break;
    case REFMSG_VELMIX_ELEMENTS:
        sceneChanged = elementsChanged = true;
        break;
    case REFMSG_VELMIX_MATERIAL_USERS:
        markMaterialUsers(asMaterial(target), true);
        return Host::REF_STOP;
    default:
        break;
    }
    return Host::REF_SUCCEED;
}

void ReferenceManager::notified(void* param, Host::NotifyInfo* info) {
    auto* self = static_cast<ReferenceManager*>(param);
    if (!self || !info) {
        return;
    }
    switch (info->intcode) {
    case Host::NOTIFY_VIEWPORT_CHANGE:
        self->viewportCheck();
        break;
    case Host::NOTIFY_SYSTEM_PRE_RESET:
    case Host::NOTIFY_SYSTEM_PRE_NEW:
    case Host::NOTIFY_FILE_PRE_OPEN:
    case Host::NOTIFY_SYSTEM_SHUTDOWN:
        // Only raises a flag: the callback itself neither releases references nor stops the
        // render.
        self->abortRequested = true;
        break;
    case Host::NOTIFY_SCENE_PRE_DELETED_NODE: {
        auto* node = static_cast<Host::INode*>(info->callParam);
        self->removeNode(node);
        // The render thread may reach the node through its instances: it stops before the node goes.
        if (node && self->stopRenderNow && self->deletedHandles.count(node->GetHandle())) {
            self->sceneChanged = true;
            self->stopRenderNow();
        }
        break;
    }
    case Host::NOTIFY_SELECTIONSET_CHANGED:
        // The selection matters only when the render is limited to selected nodes, which is mode 1
        // here.
        if (self->m_settings && self->m_settings->get(RendererSetting::RENDER_SELECTED_MODE).getInt() == 1) {
            self->sceneChanged = true;
        }
        break;
    default:
        break;
    }
}

} // namespace Velmix

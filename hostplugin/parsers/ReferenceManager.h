#pragma once
// The change tracker of a render: it references every item the render translates (the renderer
// and its parameter block, the scene's nodes with their materials, objects and controllers, the
// maps and materials the settings name), tells them that a render begins and ends, collects the
// files the host cannot find, and in interactive renders turns the host's reference messages,
// notifications, viewport redraws and time changes into flags and node sets. A change cancels
// the running render at once when the render has run long enough (the interrupt rule, see
// interruptCheck); the frame routine's poll then updates the core scene with the change sets.
//
// Thread rules: the user-interface thread (the host delivers messages and callbacks there). The
// only effect on another thread is the core's cancel.

#include "base/common/String.h"
#include "host/app/Interface.h"
#include "host/app/Renderer.h"
#include "host/objects/Animatable.h"
#include "host/objects/HostMath.h"

#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace Velmix {

namespace Host {
class INode;
class Mtl;
class IParamBlock2;
struct NotifyInfo;
} // namespace Host

class ICore;
class MaxSettings;

/// The host's environment as the interactive check compares it.
struct HostEnvironmentState {
    Host::Point3 background;
    bool useMap = false;
    Host::Texmap* map = nullptr;
    bool operator==(const HostEnvironmentState&) const = default;
};

/// The host's render options the interactive check compares.
struct HostRenderOptions {
    int first = 0;
    int second = 0;
    int third = 0;
    bool operator==(const HostRenderOptions&) const = default;
};

HostEnvironmentState readEnvironmentState(Host::TimeValue t);
HostRenderOptions readHostRenderOptions();

/// Messages the renderer sends through its parameter block (see VelmixMax::onParamChanged).
constexpr Host::RefMessage REFMSG_VELMIX_SETTINGS = 0x10290;
constexpr Host::RefMessage REFMSG_VELMIX_OTHER = 0x10291;
constexpr Host::RefMessage REFMSG_VELMIX_ELEMENTS = 0x10292;
/// Sent by the product's own materials: the nodes that use the material are translated again.
constexpr Host::RefMessage REFMSG_VELMIX_MATERIAL_USERS = 0x10293;

class ReferenceManager : public Host::ReferenceTarget, public Host::TimeChangeCallback, public Host::RedrawViewsCallback {
public:
    /// A production render's tracker without settings, core or host callbacks (translation tests).
    ReferenceManager();
    /// The tracker of one call of the frame routine. Interactive (isInteractive) trackers register
    /// the host callbacks and notifications they follow.
    ReferenceManager(Host::TimeValue t, Host::INode* sceneRoot, Host::IParamBlock2* block, MaxSettings* settings,
                     bool materialEditor, ICore* core, Host::ReferenceTarget* renderer);
    ~ReferenceManager() override;

    Host::SClass_ID SuperClassID() override { return Host::REF_TARGET_CLASS_ID; }
    int NumRefs() override { return int(m_refs.size()); }
    Host::RefTargetHandle GetReference(int i) override;
    void SetReference(int i, Host::RefTargetHandle target) override;
    Host::BOOL IsRealDependency(Host::ReferenceTarget* target) override;
    Host::RefResult NotifyRefChanged(const Host::Interval& interval, Host::RefTargetHandle target, Host::PartID& part,
                                     Host::RefMessage message, Host::BOOL propagate) override;
    void TimeChanged(Host::TimeValue t) override;
    void proc(Host::Interface* host) override { viewportCheck(); }

    /// Adds target and everything below it (a node: its material, XRef scenes of the root and its
    /// children). began: the caller's flag of the render-begin pass; a pass begins when it is false.
    void track(Host::ReferenceTarget* target, bool& began);
    /// A target (an atmospheric) whose changes are followed; null and repeats ignored.
    void addTarget(Host::ReferenceTarget* target, int flag) {
        bool began = true;
        track(target, began);
    }
    /// Begins and ends the render-begin pass of the frame routine's own tracking.
    void beginRenderPass();
    void endRenderPass();
    /// Cancels the running render when it has run long enough (interactive renders only).
    void interruptCheck();
    /// Whether the running render may be cancelled for a change now (the interrupt rule).
    bool mayInterrupt() const;
    bool hasChanges() const {
        return elementsChanged || sceneChanged || settingsChanged || !changedNodes.empty() || !movedNodes.empty() ||
               !retypedNodes.empty() || !materialChangedNodes.empty() || !deletedHandles.empty();
    }
    /// The nodes to translate again; with settingsChanged every referenced node.
    const std::set<Host::INode*>& changedNodesForUpdate();
    /// After every translation: ends the render-begin pass, empties the sets and the flags.
    void clearChanges();
    /// Render-end pass over every reference at the host's time, then drops them all.
    void release();
    void removeNode(Host::INode* node);
    /// The environment and render-option comparison of the frame routine (at most every check
    /// interval): marks the changes it finds.
    void checkHostState();
    /// The active viewport compared with the stored view; a change marks the scene changed.
    void viewportCheck();

    bool interactive() const { return m_interactive; }
    Host::TimeValue time() const { return m_time; }

    bool translating = false;
    bool settingsChanged = true;
    bool environmentChanged = true;
    bool elementsChanged = false;
    bool sceneChanged = false;
    bool abortRequested = false;
    /// Milliseconds a run renders before a change interrupts it.
    int minRenderTime = 0;
    /// Steady-clock milliseconds of the last end of the render thread (construction at first).
    std::int64_t lastRenderEnd = 0;
    /// Files the translation could not find (one line each in the error message).
    std::set<String> missingAssets;
    std::set<Host::INode*> changedNodes;
    /// Nodes whose transform alone changed: their instances move.
    std::set<Host::INode*> movedNodes;
    /// Nodes whose object changed its type.
    std::set<Host::INode*> retypedNodes;
    std::set<Host::INode*> materialChangedNodes;
    std::set<Host::ULONG> deletedHandles;
    /// Items tracked so far (the renderer and block not counted).
    int trackedCount = 0;
    int checkInterval = 250;
    /// Cancels the running render and waits until its thread has stopped (set by the frame
    /// routine; a node about to be deleted must not be reached by the render any more).
    std::function<void()> stopRenderNow;
    std::int64_t checkTime = 0;

private:
    static void notified(void* param, Host::NotifyInfo* info);
    void walkBegin(Host::ReferenceTarget* target, std::set<Host::ReferenceMaker*>& seen);
    void walkEnd(Host::ReferenceMaker* maker, std::set<Host::ReferenceMaker*>& seen, Host::TimeValue t);
    void markMaterialUsers(Host::Mtl* material, bool useChangedSet);
    bool isReferenced(Host::ReferenceTarget* target) const;

    MaxSettings* m_settings = nullptr;
    ICore* m_core = nullptr;
    Host::INode* m_sceneRoot = nullptr;
    Host::TimeValue m_time = 0;
    bool m_interactive = false;
    bool m_materialEditor = false;
    bool m_registered = false;
    bool m_passRunning = false;
    Host::TimeValue m_passTime = 0;
    Host::ViewParams m_view;
    Host::INode* m_viewNode = nullptr;
    bool m_viewKnown = false;
    int m_areaMode = 0;
    std::array<float, 4> m_areaRect = {0.f, 0.f, 1.f, 1.f};
    std::vector<Host::ReferenceTarget*> m_refs;
    std::vector<int> m_freeIndices;
    /// Nodes whose next all-parts change is ignored (after a change of the object's type).
    std::set<Host::INode*> m_suppressed;
    HostEnvironmentState m_environment;
    HostRenderOptions m_renderOptions;
    std::set<Host::INode*> m_allChanged;
};

/// Steady-clock milliseconds (interval measurements of interactive rendering).
std::int64_t steadyMilliseconds();

} // namespace Velmix

#pragma once
// The change tracker of interactive rendering: the items a render translated, the changes the
// host reported since, and the flags the frame routine and the translation read. This build
// tracks no changes: track and addTarget only count what they are given (track also collects the
// files the host cannot find), and the change sets stay empty, so an interactive render renders its first translation until it is stopped.
//
// Thread rules: the user-interface thread.

#include "base/common/String.h"
#include "host/HostTypes.h"

#include <map>
#include <set>

namespace Velmix {

namespace Host {
class INode;
class ReferenceTarget;
} // namespace Host

class ReferenceManager {
public:
    /// An item the render uses (began: the render starts). When the render starts, the files that
    /// the item and everything below it (a node: its children too) need and the host cannot find
    /// join missingAssets.
    void track(Host::ReferenceTarget* target, bool began);
    /// A reference target (an atmospheric) whose changes are followed; null and repeats ignored.
    void addTarget(Host::ReferenceTarget* target, int flag) {
        if (target) {
            targets.insert(target);
        }
    }
    bool hasChanges() const {
        return elementsChanged || sceneChanged || settingsChanged || !changedNodes.empty() || !movedNodes.empty() ||
               !materialChangedNodes.empty() || !deletedHandles.empty();
    }
    void clearChanges() {
        changedNodes.clear();
        movedNodes.clear();
        materialChangedNodes.clear();
        deletedHandles.clear();
        elementsChanged = sceneChanged = settingsChanged = environmentChanged = sunChanged = false;
    }

    bool translating = false;
    bool sunChanged = false;
    bool settingsChanged = false;
    bool environmentChanged = false;
    bool elementsChanged = false;
    bool sceneChanged = false;
    bool abortRequested = false;
    /// Milliseconds a run renders before a change interrupts it.
    int minRenderTime = 0;
    /// Files the translation could not find (one line each in the error message).
    std::set<String> missingAssets;
    std::map<Host::INode*, int> changedNodes;
    std::set<Host::INode*> movedNodes;
    std::set<Host::INode*> materialChangedNodes;
    std::set<Host::ULONG> deletedHandles;
    std::set<Host::ReferenceTarget*> targets;
    int trackedCount = 0;
};

} // namespace Velmix

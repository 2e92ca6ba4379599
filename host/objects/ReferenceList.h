#pragma once
// A reference maker that holds a growing list of targets, one reference each: what the host keeps
// alive on behalf of a list it owns (render element outputs, atmospheric effects).

#include "host/objects/Animatable.h"

#include <vector>

namespace Velmix::Host {

class ReferenceList : public ReferenceMaker {
public:
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    int NumRefs() override { return int(m_targets.size()); }
    RefTargetHandle GetReference(int i) override {
        return i >= 0 && i < int(m_targets.size()) ? m_targets[std::size_t(i)] : nullptr;
    }
    void SetReference(int i, RefTargetHandle target) override {
        if (i >= 0 && i < int(m_targets.size())) {
            m_targets[std::size_t(i)] = target;
        }
    }

    /// References target in a new slot at the end; the slot's index.
    int add(ReferenceTarget* target) {
        m_targets.push_back(nullptr);
        ReplaceReference(int(m_targets.size()) - 1, target);
        return int(m_targets.size()) - 1;
    }
    /// Drops every reference and slot.
    void clear() {
        DeleteAllRefsFromMe();
        m_targets.clear();
    }

private:
    std::vector<ReferenceTarget*> m_targets;
};

} // namespace Velmix::Host

#pragma once
// Suspends host services for a scope: with holdSuspend, the undo hold records nothing (Holding
// answers false) until the scope ends or Resume is called.
//
// Thread rules: the host's user-interface thread only.

#include "host/objects/Hold.h"

namespace Velmix::Host {

class SuspendAll {
public:
    explicit SuspendAll(bool holdSuspend = false) : m_hold(holdSuspend) {
        if (m_hold) {
            theHold.Suspend();
        }
    }
    SuspendAll(const SuspendAll&) = delete;
    SuspendAll& operator=(const SuspendAll&) = delete;
    ~SuspendAll() { Resume(); }

    /// Ends the suspension early; the end of the scope then does nothing.
    void Resume() {
        if (m_hold) {
            theHold.Resume();
            m_hold = false;
        }
    }

private:
    bool m_hold;
};

} // namespace Velmix::Host

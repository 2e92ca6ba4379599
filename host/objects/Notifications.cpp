/*
 * Keeps one process-wide list of callbacks and calls those registered for a code by walking the
 * list by index. Unregistering marks an entry first, and marked entries are erased only when no
 * broadcast is running, so a callback may unregister itself or start a nested broadcast.
 */
#include "host/objects/Notifications.h"

#include <vector>

namespace Velmix::Host {

namespace {

struct Registration {
    NOTIFYPROC proc;
    void* param;
    int code;
    bool removed;
};

std::vector<Registration>& registrations() {
    // Never deleted, so the list still exists when destructors of other static objects unregister
    // at exit.
    static std::vector<Registration>* list = new std::vector<Registration>();
    return *list;
}

// While a broadcast runs, removals only mark entries so that the broadcast's indices stay valid.
int g_broadcastDepth = 0;

void purge() {
    if (g_broadcastDepth == 0) {
        std::erase_if(registrations(), [](const Registration& r) { return r.removed; });
    }
}

} // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
    for (const Registration& r : registrations()) {
        // An entry marked removed is no duplicate: registering it again during a broadcast appends
        // a new one.
        if (!r.removed && r.proc == proc && r.param == param && r.code == code) {
            return 1;
        }
    }
    registrations().push_back({proc, param, code, false});
    return 1;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
    int found = 0;
    for (Registration& r : registrations()) {
        if (!r.removed && r.proc == proc && r.param == param && r.code == code) {
            r.removed = true;
            found = 1;
        }
    }
    purge();
    return found;
}

void BroadcastNotification(int code, void* callParam) {
    ++g_broadcastDepth;
    NotifyInfo info{code, callParam};
    // Callbacks registered during the broadcast are not called by it.
    const std::size_t count = registrations().size();
    for (std::size_t i = 0; i < count; ++i) {
        // The copy stays valid when the callback registers another one and the vector reallocates.
        const Registration r = registrations()[i];
        if (!r.removed && r.code == code) {
            r.proc(r.param, &info);
        }
    }
    --g_broadcastDepth;
    purge();
}

int RegisteredNotificationCount() {
    int count = 0;
    for (const Registration& r : registrations()) {
        count += r.removed ? 0 : 1;
    }
    return count;
}

} // namespace Velmix::Host

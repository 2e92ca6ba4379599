/*
 * Tracks which thread is inside a host operation through one process-wide owner id and a nesting
 * depth per thread. The first section on a thread claims the free owner slot, nested ones only
 * raise the depth, and the outermost destructor frees the slot. A failed claim is counted and
 * reported but never waits, so the operation that follows still runs.
 */
#include "host/objects/HostSerial.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Velmix::Host {

namespace {

std::atomic<std::thread::id> g_owner{std::thread::id()};
std::atomic<int> g_violations{0};
thread_local int t_depth = 0;

std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(const char*)>& handler() {
    static std::function<void(const char*)> current;
    return current;
}

void defaultHandler(const char* what) {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        std::fprintf(stderr, "host: %s called from two threads at once (the caller must serialise it)\n", what);
    }
}

} // namespace

SerialSection::SerialSection(const char* what) {
    if (t_depth > 0) {
        ++t_depth;
        m_owner = true;
        return;
    }
    // A default-constructed id belongs to no running thread and so marks the slot free; the
    // exchange succeeds only from that value.
    std::thread::id none;
    if (g_owner.compare_exchange_strong(none, std::this_thread::get_id())) {
        t_depth = 1;
        m_owner = true;
        return;
    }
    g_violations.fetch_add(1);
    std::function<void(const char*)> call;
    {
        // Copied under the lock but called after its release, so a handler may itself install
        // another without deadlocking.
        std::lock_guard<std::mutex> guard(handlerLock());
        call = handler();
    }
    if (call) {
        call(what);
    } else {
        defaultHandler(what);
    }
}

SerialSection::~SerialSection() {
    if (m_owner && --t_depth == 0) {
        g_owner.store(std::thread::id());
    }
}

int SerialViolationCount() { return g_violations.load(); }

void ResetSerialViolations() { g_violations.store(0); }

void SetSerialViolationHandler(std::function<void(const char*)> newHandler) {
    std::lock_guard<std::mutex> guard(handlerLock());
    handler() = std::move(newHandler);
}

} // namespace Velmix::Host

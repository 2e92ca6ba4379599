#pragma once

#include <new>

#include <oneapi/tbb/global_control.h>

namespace Velmix::Host {

/// The task threads that the plug-ins' ray-tracing library starts (oneTBB's workers), ended
/// before the program exits: left to end by themselves, some are still ending while the exit's
/// checks (LeakSanitizer's) walk the threads, which faults on a thread half gone. Made first in
/// main, so that it sees the scheduler from its start.
class TaskThreadsEnd {
public:
    TaskThreadsEnd() : m_handle(oneapi::tbb::attach{}) {}
    TaskThreadsEnd(const TaskThreadsEnd&) = delete;
    TaskThreadsEnd& operator=(const TaskThreadsEnd&) = delete;
    /// Once every plug-in is unloaded; nothing when the threads are still in use elsewhere.
    void waitForThem() {
        if (m_handle) {
            (void)oneapi::tbb::finalize(m_handle, std::nothrow);
        }
    }

private:
    oneapi::tbb::task_scheduler_handle m_handle;
};

} // namespace Velmix::Host

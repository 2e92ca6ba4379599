#pragma once
// One persistent thread that runs one job at a time and sleeps between jobs. The thread is made
// on the first invoke (with the configured stack size and name) and ends with the destructor.
//
// Thread rules: invoke, isRunning and waitForThis may be called from any thread; concurrent
// invoke calls run one after another, each waiting for the previous job to end before handing
// over its own. The destructor must not race with invoke.

#include "base/common/Function.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"

namespace Velmix {

namespace Detail {
struct StandbyThreadState;
}

class StandbyThread : public Noncopyable {
public:
    using Job = SharedPtr<Function<void()>>;

    StandbyThread();
    /// Waits for a running job, ends the thread and joins it.
    ~StandbyThread();

    /// Stack size in bytes (default 5 MB) and thread name for the creation of the thread; no effect
    /// once the thread exists.
    void configure(int stackSize, const String& name);

    /// Hands the job to the thread, making the thread first if needed, and returns once the thread
    /// has taken it (after the previous job has ended). With background set the job runs in
    /// background processing mode. An exception escaping the job is reported on standard error;
    /// the thread lives on.
    void invoke(const Job& job, bool background);

    /// Whether a job is held: from invoke until the job has returned.
    bool isRunning() const;

    /// Blocks until no job is held; returns at once when there is none or no thread exists.
    void waitForThis() const;

private:
    Detail::StandbyThreadState* m_state;
};

} // namespace Velmix

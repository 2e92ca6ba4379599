#pragma once
// The hand-over between a commit and the bounds callbacks Embree runs for it on the task threads
// of TBB: the commit starts tasks on those threads and returns once they have all ended, both
// through TBB's own atomics, which ThreadSanitizer does not see. Unseen, a callback's reads of the
// scene (its instances) look unordered with the scene's destruction after the render, and the
// report cannot be suppressed by library: a thread's history that old is often gone, so the
// reading stack is lost. In the ThreadSanitizer build the commit and the callbacks name the
// hand-over to it; in every other build these are empty.
//
// Thread rules: any thread; beforeCommit/afterCommit around rtcCommitScene, callbackBegins/
// callbackEnds at the start and end of every bounds callback.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace Velmix::EmbreeBuildSync {

#if defined(__SANITIZE_THREAD__)
inline char handOver;
inline void beforeCommit() { __tsan_release(&handOver); }
inline void afterCommit() { __tsan_acquire(&handOver); }
inline void callbackBegins() { __tsan_acquire(&handOver); }
inline void callbackEnds() { __tsan_release(&handOver); }
#else
inline void beforeCommit() {}
inline void afterCommit() {}
inline void callbackBegins() {}
inline void callbackEnds() {}
#endif

/// Marks a bounds callback's extent.
struct CallbackScope {
    CallbackScope() { callbackBegins(); }
    ~CallbackScope() { callbackEnds(); }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

} // namespace Velmix::EmbreeBuildSync

#pragma once
// Watches the machine's free memory on a background thread and calls a plain function while it is
// low, at most once per interval. Memory counts as low when the kernel's estimate of memory
// available without swapping (MemAvailable of /proc/meminfo) falls below a twentieth of the
// physical memory, at most 1 GiB. The watcher looks once a second.
//
// Thread rules: start, stop and the destructor are called from one thread at a time (any thread,
// but not the callback); the callback runs on the watcher thread, concurrently with the rest of
// the program.

#include "base/common/Memory.h"
#include "base/io/FilePath.h"

#include <cstdint>
#include <string>

namespace Velmix {

namespace Detail {
struct MemoryWatchState;

/// Whether a /proc/meminfo text reports low memory; false when it lacks MemTotal or MemAvailable.
bool isMemoryLow(const std::string& meminfo);
} // namespace Detail

class LowSystemMemoryChecker : public Noncopyable {
public:
    using Callback = void (*)();

    /// interval: the pause in milliseconds after each call of the callback.
    explicit LowSystemMemoryChecker(int interval = 10000);
    /// Reads another meminfo file and looks every pollMs milliseconds (tests).
    LowSystemMemoryChecker(int interval, const FilePath& meminfoFile, int pollMs);
    /// Stops the watcher.
    ~LowSystemMemoryChecker();

    /// Stops a running watcher, then watches with callback; a null callback leaves the checker idle.
    void start(Callback callback);
    /// Stops the watcher and waits for it to end; returns at once when none runs.
    void stop();

private:
    Detail::MemoryWatchState* m_state;
};

} // namespace Velmix

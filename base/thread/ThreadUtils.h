#pragma once
// Thread functions of the base library: logical processor count, naming, ids, the main-thread
// test, sleeping and yielding; below them the per-thread modes every pool thread sets up.

#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/thread/ThreadHandle.h"

#include <cstdint>
#include <string>

namespace Velmix {

namespace Utils {

/// Logical processors this process may run on (its CPU affinity set); computed once per process.
int getLogicalProcessorCount();

/// Spreads threads over the processors. Linux has no processor groups and no ideal-processor hint,
/// and its scheduler already balances threads over the allowed processors, so nothing is pinned.
void assignThreadsToProcessors(const Stack<ThreadHandle>& threads);

/// Names a thread for debuggers and tools; Linux keeps the first 15 bytes of the UTF-8 text.
void setThreadName(ThreadHandle thread, const String& name);

/// Kernel id of the calling thread.
std::uint32_t getThreadId();

/// Whether the calling thread is the one that loaded the library.
bool isMainThread();

/// Sleeps for ms milliseconds (nothing for 0 or less).
void sleep(int ms);

/// Gives up the rest of the time slice.
void yield();

} // namespace Utils

namespace Detail {

/// The longest prefix of a UTF-8 name that fits the 15 bytes Linux keeps, cut at a character boundary.
std::string shortThreadName(const std::string& utf8);

/// Sets flush-to-zero and then denormals-are-zero in the calling thread's MXCSR.
void setDenormalsFlushedToZero();

/// Background processing mode of the calling thread: the idle I/O class while on, the default
/// class after. CPU priority is left alone: without privileges Linux cannot raise it back.
/// Failures are ignored.
void setBackgroundMode(bool on);

/// Applies a relative thread priority: -15 idle, -1 below normal, 0 normal, 1 above normal,
/// 2 highest, as nice values relative to the thread that loaded the library. Raising a priority
/// needs privileges; a refusal is ignored.
void setThreadPriority(ThreadHandle thread, int level);

/// The nice value setThreadPriority gives for a level.
int niceForPriority(int level);

} // namespace Detail

} // namespace Velmix

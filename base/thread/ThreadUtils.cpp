#include "base/thread/ThreadUtils.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <thread>

namespace Velmix {

namespace {

std::uint32_t currentKernelId() {
    return std::uint32_t(::gettid());
}

// Taken when the library is loaded, on the loading thread.
const std::uint32_t s_mainThreadId = currentKernelId();
// The nice value thread priorities are relative to (Windows priorities are relative to the
// process's class; Linux keeps a nice value per thread).
const int s_baseNice = ::getpriority(PRIO_PROCESS, 0);

int countLogicalProcessors() {
    // The affinity set honours taskset and cgroup limits; the online count is the fallback.
    for (int maxCpus = 1024; maxCpus <= 65536; maxCpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(maxCpus);
        if (!set) {
            break;
        }
        const std::size_t size = CPU_ALLOC_SIZE(maxCpus);
        CPU_ZERO_S(size, set);
        if (::sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            if (count > 0) {
                return count;
            }
            break;
        }
        CPU_FREE(set);
        if (errno != EINVAL) {
            break;
        }
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

// I/O priority classes of ioprio_set(2).
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassNone = 0;
constexpr int kIoprioClassIdle = 3;

} // namespace

ThreadHandle ThreadHandle::current() noexcept {
    return ThreadHandle(::pthread_self(), ::gettid());
}

namespace Utils {

int getLogicalProcessorCount() {
    static std::atomic<int> s_count{-1};
    int count = s_count.load(std::memory_order_relaxed);
    if (count < 0) {
        count = countLogicalProcessors();
        s_count.store(count, std::memory_order_relaxed);
    }
    return count;
}

void assignThreadsToProcessors(const Stack<ThreadHandle>&) {
    // Windows gives each thread a processor group and an ideal processor (a soft hint). Linux has
    // one affinity set and no such hint; pinning would hurt as soon as other processes run, so the
    // threads keep the process's affinity and the kernel balances them.
}

void setThreadName(ThreadHandle thread, const String& name) {
    if (!thread.isValid()) {
        return;
    }
    const std::string shortName = Detail::shortThreadName(name.toUtf8());
    ::pthread_setname_np(thread.native(), shortName.c_str());
}

std::uint32_t getThreadId() {
    return currentKernelId();
}

bool isMainThread() {
    return currentKernelId() == s_mainThreadId;
}

void sleep(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void yield() {
    ::sched_yield();
}

} // namespace Utils

namespace Detail {

std::string shortThreadName(const std::string& utf8) {
    constexpr std::size_t kMaxBytes = 15;
    if (utf8.size() <= kMaxBytes) {
        return utf8;
    }
    std::size_t end = kMaxBytes;
    // Do not split a multi-byte character: back off over continuation bytes (10xxxxxx).
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        --end;
    }
    return utf8.substr(0, end);
}

void setDenormalsFlushedToZero() {
    _mm_setcsr(_mm_getcsr() | 0x8000);
    _mm_setcsr(_mm_getcsr() | 0x0040);
}

void setBackgroundMode(bool on) {
    const int ioClass = on ? kIoprioClassIdle : kIoprioClassNone;
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, ioClass << kIoprioClassShift);
}

int niceForPriority(int level) {
    int nice;
    switch (level) {
    case -15:
        return 19;
    case -1:
        nice = s_baseNice + 5;
        break;
    case 1:
        nice = s_baseNice - 5;
        break;
    case 2:
        nice = s_baseNice - 10;
        break;
    default:
        nice = s_baseNice;
        break;
    }
    return std::clamp(nice, -20, 19);
}

void setThreadPriority(ThreadHandle thread, int level) {
    if (!thread.isValid()) {
        return;
    }
    ::setpriority(PRIO_PROCESS, id_t(thread.kernelId()), niceForPriority(level));
}

} // namespace Detail

} // namespace Velmix

#pragma once
// Move-only owner of one native thread (pthreads), started with a chosen stack size.
//
// Thread rules: the starting thread returns from the constructor once the new thread has taken
// its own copies of the callable and the arguments, so those may live on the caller's stack.
// Destroying or assigning over a joinable Thread ends the program: join or detach it first.

#include "base/common/Memory.h"
#include "base/common/Optional.h"
#include "base/thread/ThreadHandle.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Velmix {

namespace Detail {

/// What a starting thread hands to the new one; lives on the starting thread's stack.
struct ThreadStartRecord {
    std::mutex lock;
    std::condition_variable signal;
    bool started = false;
    pid_t kernelId = 0;

    /// Called by the new thread once it has copied what it needs out of the record.
    void markStarted() noexcept;
};

template <typename Callable, typename... Args>
struct ThreadStartRecordOf : ThreadStartRecord {
    std::tuple<std::decay_t<Callable>, std::decay_t<Args>...> call;

    template <typename C, typename... A>
    explicit ThreadStartRecordOf(C&& callable, A&&... args)
        : call(std::forward<C>(callable), std::forward<A>(args)...) {}

    static void* routine(void* argument) noexcept {
        auto* record = static_cast<ThreadStartRecordOf*>(argument);
        auto call = std::move(record->call);
        record->markStarted();
        std::apply([](auto& callable, auto&... args) { std::invoke(std::move(callable), std::move(args)...); }, call);
        return nullptr;
    }
};

} // namespace Detail

class Thread : public Noncopyable {
public:
    Thread() noexcept = default;

    /// Starts a thread that runs callable(args...) with a stack of stackSize bytes (0: the
    /// system's default). Throws Exception when the system refuses to create the thread.
    template <typename Callable, typename... Args>
    explicit Thread(std::size_t stackSize, Callable&& callable, Args&&... args) {
        Detail::ThreadStartRecordOf<Callable, Args...> record(std::forward<Callable>(callable),
                                                              std::forward<Args>(args)...);
        start(stackSize, &Detail::ThreadStartRecordOf<Callable, Args...>::routine, record);
    }

    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();

    /// Waits for the thread to end, at most timeoutMs milliseconds when given. On a time-out
    /// returns false and stays joinable; otherwise becomes empty and returns true.
    bool join(Optional<int> timeoutMs = Optional<int>());

    /// Lets the thread run on without an owner; this Thread becomes empty.
    void detach();

    ThreadHandle handle() const noexcept { return m_handle; }
    bool isJoinable() const noexcept { return m_handle.isValid(); }

private:
    void start(std::size_t stackSize, void* (*routine)(void*), Detail::ThreadStartRecord& record);

    ThreadHandle m_handle;
};

} // namespace Velmix

#pragma once
// Move-only owner of one native thread (pthreads), started with a chosen stack size.
//
// Thread rules: the starting thread returns from the constructor once the new thread has taken
// its own copies of the callable and the arguments, so those may live on the caller's stack.
// startMany makes a number of threads at once and waits for them together.
// Destroying or assigning over a joinable Thread ends the program: join or detach it first.

#include "base/common/Memory.h"
#include "base/common/Optional.h"
#include "base/thread/ThreadHandle.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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

    /// Starts count threads, thread i running callable(i) with a stack of stackSize bytes, and
    /// appends them to threads in order. Each thread is made without waiting for the one before
    /// to be scheduled; all are awaited together at the end (a pool of workers starts in the time
    /// of about one start, not count of them). When the system refuses a thread, the ones
    /// already started are appended and the Exception is thrown.
    template <typename Callable>
    static void startMany(std::vector<Thread>& threads, int count, std::size_t stackSize, const Callable& callable);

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
    /// Makes the thread and returns at once; throws Exception when the system refuses it.
    static pthread_t create(std::size_t stackSize, void* (*routine)(void*), Detail::ThreadStartRecord& record);
    /// Waits until the record's thread has started; this Thread then owns it.
    void adopt(pthread_t thread, Detail::ThreadStartRecord& record);

    ThreadHandle m_handle;
};

template <typename Callable>
void Thread::startMany(std::vector<Thread>& threads, int count, std::size_t stackSize, const Callable& callable) {
    using Record = Detail::ThreadStartRecordOf<Callable, int>;
    threads.reserve(threads.size() + std::size_t(count > 0 ? count : 0));
    std::vector<std::unique_ptr<Record>> records;
    std::vector<pthread_t> created;
    records.reserve(std::size_t(count > 0 ? count : 0));
    created.reserve(records.capacity());
    // The records live until their threads have taken their copies, also on the way out.
    const auto adoptCreated = [&] {
        for (std::size_t k = 0; k < created.size(); ++k) {
            threads.emplace_back();
            threads.back().adopt(created[k], *records[k]);
        }
    };
    try {
        for (int i = 0; i < count; ++i) {
            records.push_back(std::make_unique<Record>(callable, i));
            created.push_back(create(stackSize, &Record::routine, *records.back()));
        }
    } catch (...) {
        adoptCreated();
        throw;
    }
    adoptCreated();
}

} // namespace Velmix

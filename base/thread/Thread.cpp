/*
 * Starts, joins and detaches native threads, with the handle's validity as the sole mark of
 * ownership. Starting passes a record to the new thread and blocks until that thread reports its
 * kernel id through it; only then is the handle set. Joining, detaching or moving away clears the
 * handle, which is what lets the destructor pass without ending the program.
 */
#include "base/thread/Thread.h"

#include "base/common/Exception.h"
#include "base/common/String.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

namespace Velmix {

namespace Detail {

void ThreadStartRecord::markStarted() noexcept {
    const pid_t id = ::gettid();
    std::lock_guard<std::mutex> guard(lock);
    // The id is taken on the new thread because gettid only reports the caller. Notifying while
    // the lock is held keeps the starter from returning, and destroying the record on its stack,
    // before the signal has been used.
    kernelId = id;
    started = true;
    signal.notify_one();
}

} // namespace Detail

namespace {

class ThreadAttributes {
public:
    ThreadAttributes() { ::pthread_attr_init(&m_attributes); }
    ~ThreadAttributes() { ::pthread_attr_destroy(&m_attributes); }
    pthread_attr_t* get() { return &m_attributes; }

private:
    pthread_attr_t m_attributes;
};

} // namespace

Thread::Thread(Thread&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = ThreadHandle();
}

Thread& Thread::operator=(Thread&& other) noexcept {
    // Without this test, assigning a joinable thread to itself would terminate.
    if (this != &other) {
        if (isJoinable()) {
            std::terminate();
        }
        m_handle = other.m_handle;
        other.m_handle = ThreadHandle();
    }
    return *this;
}

Thread::~Thread() {
    if (isJoinable()) {
        std::terminate();
    }
}

void Thread::start(std::size_t stackSize, void* (*routine)(void*), Detail::ThreadStartRecord& record) {
    adopt(create(stackSize, routine, record), record);
}

pthread_t Thread::create(std::size_t stackSize, void* (*routine)(void*), Detail::ThreadStartRecord& record) {
    ThreadAttributes attributes;
    if (stackSize > 0) {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        std::size_t size = std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN);
        // Rounds up to whole pages, as some systems refuse other sizes: 20000 bytes with 4096-byte
        // pages become 5 pages, 20480 bytes.
        size = (size + page - 1) / page * page;
        ::pthread_attr_setstacksize(attributes.get(), size);
    }
    pthread_t thread;
    const int error = ::pthread_create(&thread, attributes.get(), routine, &record);
    if (error != 0) {
        // No thread exists, so nobody will mark the record started: do not wait for it.
        throw Exception(String(u"Cannot start a thread: ") + String::fromUtf8(std::strerror(error)));
    }
    return thread;
}

void Thread::adopt(pthread_t thread, Detail::ThreadStartRecord& record) {
    std::unique_lock<std::mutex> guard(record.lock);
    // The flag covers a thread that reported before this wait began, as well as spurious wake-ups.
    record.signal.wait(guard, [&] { return record.started; });
    m_handle = ThreadHandle(thread, record.kernelId);
}

bool Thread::join(Optional<int> timeoutMs) {
    if (!isJoinable()) {
        return true;
    }
    int result;
    if (!timeoutMs.hasValue()) {
        result = ::pthread_join(m_handle.native(), nullptr);
    } else if (*timeoutMs <= 0) {
        result = ::pthread_tryjoin_np(m_handle.native(), nullptr);
    } else {
        // pthread_timedjoin_np counts on the real-time clock; its monotonic sibling is not known
        // to ThreadSanitizer, which then misses the join.
        timespec deadline;
        ::clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += *timeoutMs / 1000;
        deadline.tv_nsec += long(*timeoutMs % 1000) * 1000000L;
        // Both parts are below one second, so one carry is enough: 700 ms past the second plus a
        // 1500 ms timeout gives 1200 ms, stored as one more second and 200 ms.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        result = ::pthread_timedjoin_np(m_handle.native(), nullptr, &deadline);
    }
    // The timed join reports ETIMEDOUT and the try-join EBUSY; in both cases the thread still runs
    // and the handle must stay.
    if (result == ETIMEDOUT || result == EBUSY) {
        return false;
    }
    // Any other result means that the thread is gone.
    m_handle = ThreadHandle();
    return true;
}

void Thread::detach() {
    if (isJoinable()) {
        ::pthread_detach(m_handle.native());
        m_handle = ThreadHandle();
    }
}

} // namespace Velmix

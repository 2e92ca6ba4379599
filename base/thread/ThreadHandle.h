#pragma once
// A value that names one native thread. Copying it does not duplicate anything: the thread is
// owned by a Thread (or by nobody once detached), never by its handles.

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>

namespace Velmix {

class ThreadHandle {
public:
    ThreadHandle() noexcept = default;
    ThreadHandle(pthread_t thread, pid_t kernelId) noexcept : m_thread(thread), m_kernelId(kernelId), m_valid(true) {}

    /// The calling thread.
    static ThreadHandle current() noexcept;

    bool isValid() const noexcept { return m_valid; }
    pthread_t native() const noexcept { return m_thread; }
    /// The kernel's id of the thread (what priorities and I/O classes are set through).
    pid_t kernelId() const noexcept { return m_kernelId; }

    bool operator==(const ThreadHandle& other) const noexcept {
        return m_valid == other.m_valid && (!m_valid || m_kernelId == other.m_kernelId);
    }

private:
    pthread_t m_thread{};
    pid_t m_kernelId = 0;
    bool m_valid = false;
};

} // namespace Velmix

#pragma once
// Per-thread working frames of the recursive path step. Each nesting level of the step leases one
// frame (its hit list, media states and event tables, or a child context) from its thread's pool
// instead of keeping several kilobytes on the machine stack, so the deepest recursion the
// settings allow stays far inside a worker's stack. Frames are made when a thread first nests that
// deep and kept for the thread's life: after warm-up nothing is allocated per ray. Leased frames
// never move (each is its own allocation), so references into a parent level's frame stay valid.

#include <cstddef>
#include <memory>
#include <vector>

namespace Velmix {

template <typename T>
class FramePool {
public:
    /// The calling thread's pool.
    static FramePool& local() {
        // Constant-initialised and trivially destructible: no guard to test, one thread-local
        // load per lease (initial-exec model, core/CMakeLists.txt).
        thread_local constinit FramePool pool;
        return pool;
    }

    T& acquire() {
        if (m_used == m_count) [[unlikely]] {
            grow();
        }
        return *m_frames[m_used++];
    }
    void release() { --m_used; }
    /// Frames leased right now on this thread.
    std::size_t inUse() const { return m_used; }

private:
    /// The frames of one thread, freed when the thread ends.
    struct Owner {
        std::vector<std::unique_ptr<T>> frames;
        ~Owner() {
            FramePool& pool = local();
            pool.m_frames = nullptr;
            pool.m_count = 0;
        }
    };

    void grow() {
        thread_local Owner owner;
        owner.frames.push_back(std::make_unique<T>());
        m_frames = owner.frames.data();
        m_count = owner.frames.size();
    }

    const std::unique_ptr<T>* m_frames = nullptr;
    std::size_t m_used = 0;
    std::size_t m_count = 0;
};

/// Holds one frame of the calling thread's pool for a scope.
template <typename T>
class FrameLease {
public:
    FrameLease() : m_pool(FramePool<T>::local()), m_frame(m_pool.acquire()) {}
    ~FrameLease() { m_pool.release(); }
    FrameLease(const FrameLease&) = delete;
    FrameLease& operator=(const FrameLease&) = delete;

    T& operator*() const { return m_frame; }
    T* operator->() const { return &m_frame; }

private:
    FramePool<T>& m_pool;
    T& m_frame;
};

} // namespace Velmix

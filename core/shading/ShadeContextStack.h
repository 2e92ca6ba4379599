#pragma once
// The contexts of one worker's paths: element 0 is the root context, children are pushed above
// it. Storage grows but is never allocated per ray. Owned by one worker thread (or tracer).

#include "base/common/Memory.h"
#include "core/scene/ShadeContext.h"

#include <cstdint>

namespace Velmix {

class ShadeContextStack : public Noncopyable {
public:
    /// Reserves room for maxRayDepth + 1 contexts (`shading.maxRayDepth` of the session's
    /// settings, taken as at least 0) and appends the root context: session, thread index and flags set, no hit, no
    /// sampler, time 0.5, ray type 0, path weight 1, direction density 1000. The owner then sets
    /// the root's sampler and ray.
    ShadeContextStack(FrameContext& session, int threadIndex, std::uint32_t flags);
    ~ShadeContextStack();

    int size() const { return m_count; }
    int capacity() const { return m_capacity; }
    ShadeContext& operator[](int i) { return m_contexts[i]; }
    const ShadeContext& operator[](int i) const { return m_contexts[i]; }
    ShadeContext& root() { return m_contexts[0]; }
    ShadeContext& top() { return m_contexts[m_count - 1]; }

    /// Appends a fresh context, growing the storage to the larger of twice the capacity and
    /// maxRayDepth + 1 when it is full; the parent links of the moved contexts follow them.
    /// References to contexts taken before a growth do not.
    ShadeContext& push();
    /// Removes the top context; the root stays.
    void pop();
    /// Makes room for at least capacity contexts now, so that a path of that many vertices
    /// pushes without moving any context (references and parent links stay valid).
    void reserve(int capacity);
    /// Back to the root alone (count 1): no hit, BSDF not set up, empty light cache and media.
    void resetToRoot();

private:
    void grow(int capacity);

    ShadeContext* m_contexts = nullptr;
    int m_capacity = 0;
    int m_count = 0;
    int m_minCapacity = 1;
};

} // namespace Velmix

#include "core/shading/ShadeContextStack.h"

#include "core/structs/FrameContext.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace Velmix {

ShadeContextStack::ShadeContextStack(FrameContext& session, int threadIndex, std::uint32_t flags) {
    const int maxRayDepth = std::max(0, session.frameSettings().shading.maxRayDepth);
    m_minCapacity = maxRayDepth + 1;
    grow(m_minCapacity);
    ShadeContext& root = push();
    root.session = &session;
    root.threadIndex = threadIndex;
    root.flags = flags;
}

ShadeContextStack::~ShadeContextStack() {
    for (int i = 0; i < m_count; ++i) {
        m_contexts[i].~ShadeContext();
    }
    velmixFree(m_contexts);
    m_capacity = 0;
}

ShadeContext& ShadeContextStack::push() {
    if (m_count == m_capacity) {
        grow(std::max(2 * m_capacity, m_minCapacity));
    }
    // Default-initialized: the members start as a fresh context's, while the storage that counts
    // guard (index list, light estimates, BSDF lobes) is left unwritten instead of zeroing the
    // whole context (about 10 KB) for every vertex.
    return *new (m_contexts + m_count++) ShadeContext;
}

void ShadeContextStack::pop() {
    if (m_count > 1) {
        m_contexts[--m_count].~ShadeContext();
    }
}

void ShadeContextStack::reserve(int capacity) {
    if (capacity > m_capacity) {
        grow(capacity);
    }
    m_minCapacity = std::max(m_minCapacity, capacity);
}

void ShadeContextStack::resetToRoot() {
    while (m_count > 1) {
        pop();
    }
    ShadeContext& root = m_contexts[0];
    root.resetHit();
    root.lightCacheValid = 0;
    root.lightCache.invalidate();
    root.media.clear();
}

void ShadeContextStack::grow(int capacity) {
    auto* contexts = static_cast<ShadeContext*>(velmixMallocAligned(sizeof(ShadeContext) * std::size_t(capacity), alignof(ShadeContext)));
    const auto oldBegin = reinterpret_cast<std::uintptr_t>(m_contexts);
    const auto oldEnd = reinterpret_cast<std::uintptr_t>(m_contexts + m_count);
    for (int i = 0; i < m_count; ++i) {
        new (contexts + i) ShadeContext(m_contexts[i]);
        m_contexts[i].~ShadeContext();
    }
    // Parent links into the old storage follow the contexts.
    for (int i = 0; i < m_count; ++i) {
        ShadeContext*& parent = contexts[i].parent;
        const auto address = reinterpret_cast<std::uintptr_t>(parent);
        if (address >= oldBegin && address < oldEnd) {
            parent = contexts + (address - oldBegin) / sizeof(ShadeContext);
        }
    }
    velmixFree(m_contexts);
    m_contexts = contexts;
    m_capacity = capacity;
}

} // namespace Velmix

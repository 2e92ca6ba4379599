#pragma once
// The one allocator of all own objects and containers, and the root classes of own hierarchies.
// Every deliverable allocates through this library, so an object made in one may be freed in another.

#include "base/common/BadAllocation.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace Velmix {

/// Allocates n bytes, 16-byte aligned. Throws BadAllocation (a std::bad_alloc) when the system has no memory.
void* velmixMalloc(std::uint64_t size);

/// Allocates n bytes aligned to alignment (a power of two); released with velmixFree.
/// Throws BadAllocation (a std::bad_alloc) when the system has no memory.
void* velmixMallocAligned(std::uint64_t size, std::uint64_t alignment);

/// Allocates a large array read at random (a lookup table, a cache's records): like
/// velmixMallocAligned, but a block of two huge pages (2 MB each) or more starts on a huge page,
/// is rounded up to whole huge pages and is advised onto them, so that random reads do not also
/// miss the translation buffer. Released with velmixFree.
void* velmixMallocLarge(std::uint64_t size, std::uint64_t alignment);

/// Frees a block from velmixMalloc, velmixMallocAligned or velmixMallocLarge; null is allowed.
void velmixFree(void* ptr) noexcept;

/// Root of all own classes.
class Object {};

/// Root of every own class with virtual functions: virtual deleting destructor first,
/// class-level allocation through velmixMalloc / velmixFree.
class Polymorphic : public Object {
public:
    virtual ~Polymorphic() = default;

    static void* operator new(std::size_t size) { return velmixMalloc(size); }
    static void* operator new(std::size_t size, std::align_val_t alignment) {
        return velmixMallocAligned(size, std::uint64_t(alignment));
    }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* ptr) noexcept { velmixFree(ptr); }
    static void operator delete(void* ptr, std::align_val_t) noexcept { velmixFree(ptr); }
    static void operator delete(void*, void*) noexcept {}
};

/// Classes that must not be copied (streams, tasks, distribution objects).
class Noncopyable : public Object {
public:
    Noncopyable() = default;
    Noncopyable(const Noncopyable&) = delete;
    Noncopyable& operator=(const Noncopyable&) = delete;
};

/// The allocator of all containers.
struct HeapAllocator {
    template <typename T>
    static T* allocate(std::uint64_t count) {
        return static_cast<T*>(velmixMalloc(count * sizeof(T)));
    }
    static void deallocate(void* ptr) noexcept { velmixFree(ptr); }
};

/// The allocator of large arrays that renders read at random (velmixMallocLarge: on huge pages from
/// 4 MB on), blocks aligned to the type and to at least MIN_ALIGNMENT bytes.
template <std::uint64_t MIN_ALIGNMENT = 16>
struct LargeBlockAllocator {
    template <typename T>
    static T* allocate(std::uint64_t count) {
        constexpr std::uint64_t alignment = alignof(T) > MIN_ALIGNMENT ? alignof(T) : MIN_ALIGNMENT;
        return static_cast<T*>(velmixMallocLarge(count * sizeof(T), alignment));
    }
    static void deallocate(void* ptr) noexcept { velmixFree(ptr); }
};

/// Per-pixel arrays that renders touch at random, one entry per sample.
using LargeAllocator = LargeBlockAllocator<>;

} // namespace Velmix

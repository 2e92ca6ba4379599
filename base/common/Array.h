#pragma once
// Owning fixed-length array, inline fixed array and non-owning view.
// No bounds checks: callers keep indices valid. Not safe for concurrent modification.

#include "base/common/Memory.h"

#include <cstdint>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace Velmix {

namespace Detail {

/// Destroys count elements at ptr (nothing for trivially destructible types).
template <typename T, typename SizeType>
inline void destroyRange(T* ptr, SizeType count) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (SizeType i = 0; i < count; ++i) {
            ptr[i].~T();
        }
    }
}

/// Default-constructs count elements at ptr; on an exception the ones already built are destroyed.
template <typename T, typename SizeType>
inline void defaultConstructRange(T* ptr, SizeType count) {
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
        SizeType i = 0;
        try {
            for (; i < count; ++i) {
                new (ptr + i) T;
            }
        } catch (...) {
            destroyRange(ptr, i);
            throw;
        }
    }
}

/// Copy-constructs count elements from src into raw storage dst; strong guarantee.
template <typename T, typename SizeType>
inline void copyConstructRange(T* dst, const T* src, SizeType count) {
    SizeType i = 0;
    try {
        for (; i < count; ++i) {
            new (dst + i) T(src[i]);
        }
    } catch (...) {
        destroyRange(dst, i);
        throw;
    }
}

/// Moves (or copies when moving may throw) count elements into raw storage dst; src is unchanged
/// whenever an exception escapes.
template <typename T, typename SizeType>
inline void relocateConstructRange(T* dst, T* src, SizeType count) {
    SizeType i = 0;
    try {
        for (; i < count; ++i) {
            new (dst + i) T(std::move_if_noexcept(src[i]));
        }
    } catch (...) {
        destroyRange(dst, i);
        throw;
    }
}

template <typename Allocator, typename T, typename SizeType>
inline T* allocateElements(SizeType count) {
    // The product count * sizeof(T) must not wrap around.
    if (count < 0 || std::uint64_t(count) > UINT64_MAX / 2 / sizeof(T)) {
        throw BadAllocation();
    }
    return Allocator::template allocate<T>(std::uint64_t(count));
}

} // namespace Detail

/// Fixed-length owning array. All size() elements are constructed (plain types are left
/// uninitialised by sizing operations). An empty array holds a null pointer.
template <typename T, typename Allocator = HeapAllocator, typename SizeType = int>
class Array : public Object {
public:
    using ValueType = T;
    using Size = SizeType;

    Array() noexcept = default;

    explicit Array(SizeType size) { reallocate(size, false); }

    Array(SizeType size, const T& value) {
        if (size > 0) {
            T* storage = Detail::allocateElements<Allocator, T>(size);
            SizeType i = 0;
            try {
                for (; i < size; ++i) {
                    new (storage + i) T(value);
                }
            } catch (...) {
                Detail::destroyRange(storage, i);
                Allocator::deallocate(storage);
                throw;
            }
            m_data = storage;
            m_size = size;
        }
    }

    Array(std::initializer_list<T> values) { assignFrom(values.begin(), SizeType(values.size())); }

    Array(const Array& other) { assignFrom(other.m_data, other.m_size); }

    Array(Array&& other) noexcept : m_data(other.m_data), m_size(other.m_size) {
        other.m_data = nullptr;
        other.m_size = 0;
    }

    ~Array() { clear(); }

    /// Copy: new storage when the sizes differ, then element-wise copy.
    Array& operator=(const Array& other) {
        if (this != &other) {
            if (m_size != other.m_size) {
                Array copy(other);
                swap(copy);
            } else {
                for (SizeType i = 0; i < m_size; ++i) {
                    m_data[i] = other.m_data[i];
                }
            }
        }
        return *this;
    }

    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            clear();
            m_data = other.m_data;
            m_size = other.m_size;
            other.m_data = nullptr;
            other.m_size = 0;
        }
        return *this;
    }

    /// Makes the array hold exactly n elements. With keep, the first min(size, n) elements move
    /// over in order; the others are default-constructed. n == size does nothing; n == 0 frees
    /// everything. On failure (std::bad_alloc or a throwing element constructor) the array is
    /// unchanged.
    void reallocate(SizeType n, bool keep) {
        if (n == m_size) {
            return;
        }
        if (n <= 0) {
            clear();
            return;
        }
        T* storage = Detail::allocateElements<Allocator, T>(n);
        const SizeType kept = keep ? (m_size < n ? m_size : n) : SizeType(0);
        try {
            Detail::relocateConstructRange(storage, m_data, kept);
            try {
                Detail::defaultConstructRange(storage + kept, SizeType(n - kept));
            } catch (...) {
                Detail::destroyRange(storage, kept);
                throw;
            }
        } catch (...) {
            Allocator::deallocate(storage);
            throw;
        }
        Detail::destroyRange(m_data, m_size);
        Allocator::deallocate(m_data);
        m_data = storage;
        m_size = n;
    }

    /// Destroys every element and frees the storage.
    void clear() noexcept {
        if (m_data) {
            Detail::destroyRange(m_data, m_size);
            Allocator::deallocate(m_data);
        }
        m_data = nullptr;
        m_size = 0;
    }

    void swap(Array& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }

    /// Sets every element to value.
    void fill(const T& value) {
        for (SizeType i = 0; i < m_size; ++i) {
            m_data[i] = value;
        }
    }

    SizeType size() const noexcept { return m_size; }
    bool isEmpty() const noexcept { return m_size == 0; }
    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }

    T& operator[](SizeType index) noexcept { return m_data[index]; }
    const T& operator[](SizeType index) const noexcept { return m_data[index]; }

    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_size; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_size; }

    bool operator==(const Array& other) const {
        if (m_size != other.m_size) {
            return false;
        }
        for (SizeType i = 0; i < m_size; ++i) {
            if (!(m_data[i] == other.m_data[i])) {
                return false;
            }
        }
        return true;
    }

private:
    void assignFrom(const T* src, SizeType count) {
        if (count > 0) {
            T* storage = Detail::allocateElements<Allocator, T>(count);
            try {
                Detail::copyConstructRange(storage, src, count);
            } catch (...) {
                Allocator::deallocate(storage);
                throw;
            }
            m_data = storage;
            m_size = count;
        }
    }

    T* m_data = nullptr;
    SizeType m_size = 0;
};

/// N elements stored inline; an aggregate, so StaticArray<String, 2> a = {u"x", u"y"} works.
template <typename T, int N>
struct StaticArray {
    T m_items[N];

    static constexpr int size() noexcept { return N; }
    T* data() noexcept { return m_items; }
    const T* data() const noexcept { return m_items; }
    T& operator[](int index) noexcept { return m_items[index]; }
    const T& operator[](int index) const noexcept { return m_items[index]; }
    T* begin() noexcept { return m_items; }
    T* end() noexcept { return m_items + N; }
    const T* begin() const noexcept { return m_items; }
    const T* end() const noexcept { return m_items + N; }
};

/// Non-owning view of contiguous elements; the viewed storage must outlive it.
template <typename T>
class ArrayView {
public:
    constexpr ArrayView() noexcept = default;
    constexpr ArrayView(T* data, std::int64_t size) noexcept : m_data(data), m_size(size) {}

    template <int N>
    constexpr ArrayView(T (&items)[N]) noexcept : m_data(items), m_size(N) {}

    /// From any container with data() and size() (Array, Stack, StaticArray, a view of non-const T).
    template <typename Container,
              typename = std::enable_if_t<std::is_convertible_v<decltype(std::declval<Container&>().data()), T*>>>
    constexpr ArrayView(Container& container) noexcept
        : m_data(container.data()), m_size(std::int64_t(container.size())) {}

    constexpr std::int64_t size() const noexcept { return m_size; }
    constexpr bool isEmpty() const noexcept { return m_size == 0; }
    constexpr T* data() const noexcept { return m_data; }
    constexpr T& operator[](std::int64_t index) const noexcept { return m_data[index]; }
    constexpr T* begin() const noexcept { return m_data; }
    constexpr T* end() const noexcept { return m_data + m_size; }

private:
    T* m_data = nullptr;
    std::int64_t m_size = 0;
};

} // namespace Velmix

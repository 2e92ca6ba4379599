#pragma once
// Growable sequence over an Array. The capacity grows to max(2 * capacity, needed), so pushing
// one element at a time gives capacities 1, 2, 4, 8, ... No bounds checks.
// Slots at and beyond size() hold default values waiting for reuse.

#include "base/common/Array.h"

#include <initializer_list>
#include <limits>
#include <type_traits>
#include <utility>

namespace Velmix {

template <typename T, typename Allocator = HeapAllocator, typename SizeType = int>
class Stack : public Object {
public:
    using ValueType = T;
    using Size = SizeType;

    Stack() noexcept = default;

    Stack(std::initializer_list<T> values) : m_storage(values), m_count(m_storage.size()) {}

    /// Copies only the elements in use.
    Stack(const Stack& other) : m_storage(other.m_count) {
        for (SizeType i = 0; i < other.m_count; ++i) {
            m_storage[i] = other.m_storage[i];
        }
        m_count = other.m_count;
    }

    Stack(Stack&& other) noexcept : m_storage(std::move(other.m_storage)), m_count(other.m_count) {
        other.m_count = 0;
    }

    Stack& operator=(const Stack& other) {
        if (this != &other) {
            Stack copy(other);
            swap(copy);
        }
        return *this;
    }

    Stack& operator=(Stack&& other) noexcept {
        if (this != &other) {
            m_storage = std::move(other.m_storage);
            m_count = other.m_count;
            other.m_count = 0;
        }
        return *this;
    }

    void swap(Stack& other) noexcept {
        m_storage.swap(other.m_storage);
        std::swap(m_count, other.m_count);
    }

    SizeType size() const noexcept { return m_count; }
    SizeType capacity() const noexcept { return m_storage.size(); }
    bool isEmpty() const noexcept { return m_count == 0; }

    T* data() noexcept { return m_storage.data(); }
    const T* data() const noexcept { return m_storage.data(); }
    T& operator[](SizeType index) noexcept { return m_storage[index]; }
    const T& operator[](SizeType index) const noexcept { return m_storage[index]; }
    T* begin() noexcept { return m_storage.data(); }
    T* end() noexcept { return m_storage.data() + m_count; }
    const T* begin() const noexcept { return m_storage.data(); }
    const T* end() const noexcept { return m_storage.data() + m_count; }

    /// Last element; the stack must not be empty.
    T& top() noexcept { return m_storage[m_count - 1]; }
    const T& top() const noexcept { return m_storage[m_count - 1]; }

    /// Appends a copy. The value may be an element of this stack: it is copied before any
    /// reallocation. On failure the stack is unchanged.
    void push(const T& value) {
        if (m_count + 1 > m_storage.size()) {
            T copy(value);
            grow(m_count + 1);
            m_storage[m_count] = std::move(copy);
        } else {
            m_storage[m_count] = value;
        }
        ++m_count;
    }

    void push(T&& value) {
        if (m_count + 1 > m_storage.size()) {
            T moved(std::move(value));
            grow(m_count + 1);
            m_storage[m_count] = std::move(moved);
        } else {
            m_storage[m_count] = std::move(value);
        }
        ++m_count;
    }

    template <typename... Args>
    T& emplace(Args&&... args) {
        push(T(std::forward<Args>(args)...));
        return top();
    }

    /// Removes and returns the last element; the stack must not be empty. The freed slot is reset
    /// to a default value, so it holds no resources of the popped element.
    T pop() {
        --m_count;
        T result(std::move(m_storage[m_count]));
        if constexpr (!std::is_trivially_destructible_v<T>) {
            m_storage[m_count] = T();
        }
        return result;
    }

    /// Inserts value before index (0 <= index <= size()).
    void insert(SizeType index, T value) {
        push(std::move(value));
        for (SizeType i = m_count - 1; i > index; --i) {
            std::swap(m_storage[i], m_storage[i - 1]);
        }
    }

    /// Removes the element at index, keeping the order of the rest.
    void removeAt(SizeType index) {
        for (SizeType i = index; i + 1 < m_count; ++i) {
            m_storage[i] = std::move(m_storage[i + 1]);
        }
        pop();
    }

    /// Removes the element at index by moving the last element into its place (order not kept).
    void removeAtUnordered(SizeType index) {
        if (index != m_count - 1) {
            m_storage[index] = std::move(m_storage[m_count - 1]);
        }
        pop();
    }

    /// Index of the first element equal to value, or -1.
    template <typename U>
    SizeType find(const U& value) const {
        for (SizeType i = 0; i < m_count; ++i) {
            if (m_storage[i] == value) {
                return i;
            }
        }
        return SizeType(-1);
    }

    template <typename U>
    bool contains(const U& value) const {
        return find(value) >= 0;
    }

    /// Makes room for at least n elements without changing the count.
    void reserve(SizeType n) {
        if (n > m_storage.size()) {
            m_storage.reallocate(n, true);
        }
    }

    /// Sets the count to n; new elements are default values (from the storage, or default-
    /// constructed when growing). Growing reserves exactly n.
    void resize(SizeType n) {
        if (n > m_storage.size()) {
            m_storage.reallocate(n, true);
        }
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (SizeType i = n; i < m_count; ++i) {
                m_storage[i] = T();
            }
        }
        m_count = n < 0 ? SizeType(0) : n;
    }

    /// Sets the count to 0, keeping the storage; dropped elements are reset to default values.
    void clear() {
        resize(0);
    }

    /// Frees all storage.
    void release() noexcept {
        m_storage.clear();
        m_count = 0;
    }

    bool operator==(const Stack& other) const {
        if (m_count != other.m_count) {
            return false;
        }
        for (SizeType i = 0; i < m_count; ++i) {
            if (!(m_storage[i] == other.m_storage[i])) {
                return false;
            }
        }
        return true;
    }

private:
    void grow(SizeType needed) {
        // Doubling is done wide, so that it cannot overflow the size type.
        const long long doubled = 2LL * (long long)m_storage.size();
        const long long limit = (long long)(std::numeric_limits<SizeType>::max());
        const long long target = doubled > (long long)needed ? (doubled < limit ? doubled : limit) : (long long)needed;
        m_storage.reallocate(SizeType(target), true);
    }

    Array<T, Allocator, SizeType> m_storage;
    SizeType m_count = 0;
};

} // namespace Velmix

#pragma once
// Single-owner pointer. Move-only; the deleter runs once on a non-null object.

#include "base/common/SharedPtr.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace Velmix {

template <typename T, typename Deleter = Detail::DefaultDeleter>
class AutoPtr {
public:
    constexpr AutoPtr() noexcept = default;
    constexpr AutoPtr(std::nullptr_t) noexcept {}
    explicit AutoPtr(T* object) noexcept : m_object(object) {}
    AutoPtr(T* object, Deleter deleter) noexcept : m_object(object), m_deleter(std::move(deleter)) {}

    AutoPtr(const AutoPtr&) = delete;
    AutoPtr& operator=(const AutoPtr&) = delete;

    AutoPtr(AutoPtr&& other) noexcept : m_object(other.m_object), m_deleter(std::move(other.m_deleter)) {
        other.m_object = nullptr;
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    AutoPtr(AutoPtr<U, Deleter>&& other) noexcept : m_object(other.release()) {}

    ~AutoPtr() { reset(); }

    AutoPtr& operator=(AutoPtr&& other) noexcept {
        if (this != &other) {
            reset(other.m_object);
            other.m_object = nullptr;
            m_deleter = std::move(other.m_deleter);
        }
        return *this;
    }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    AutoPtr& operator=(AutoPtr<U, Deleter>&& other) noexcept {
        reset(other.release());
        return *this;
    }

    AutoPtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    /// Deletes the owned object (if any) and takes object instead.
    void reset(T* object = nullptr) noexcept {
        T* old = m_object;
        m_object = object;
        if (old && old != object) {
            m_deleter(old);
        }
    }

    /// Gives up ownership without deleting.
    [[nodiscard]] T* release() noexcept {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool operator==(std::nullptr_t) const noexcept { return m_object == nullptr; }

private:
    T* m_object = nullptr;
    [[no_unique_address]] Deleter m_deleter{};
};

template <typename T, typename... Args>
AutoPtr<T> makeAuto(Args&&... args) {
    return AutoPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace Velmix

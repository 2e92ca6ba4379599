#pragma once
// An optional value stored inline. get() on an empty Optional throws Exception
// "bad_optional_access"; operator* and operator-> do not check.

#include <optional>
#include <type_traits>
#include <utility>

namespace Velmix {

namespace Detail {
/// Throws Exception("bad_optional_access"); out of line so this header stays light.
[[noreturn]] void throwBadOptionalAccess();
} // namespace Detail

template <typename T>
class Optional {
public:
    constexpr Optional() noexcept = default;
    constexpr Optional(std::nullopt_t) noexcept {}

    template <typename U = T,
              typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                          !std::is_same_v<std::decay_t<U>, Optional<T>> &&
                                          !std::is_same_v<std::decay_t<U>, std::nullopt_t>>>
    constexpr Optional(U&& value) : m_value(std::in_place, std::forward<U>(value)) {}

    constexpr bool hasValue() const noexcept { return m_value.has_value(); }
    constexpr explicit operator bool() const noexcept { return m_value.has_value(); }

    T& get() & {
        if (!m_value) {
            Detail::throwBadOptionalAccess();
        }
        return *m_value;
    }
    const T& get() const& {
        if (!m_value) {
            Detail::throwBadOptionalAccess();
        }
        return *m_value;
    }
    T&& get() && {
        if (!m_value) {
            Detail::throwBadOptionalAccess();
        }
        return std::move(*m_value);
    }

    /// The value, or fallback when there is none.
    template <typename U>
    T getOr(U&& fallback) const& {
        return m_value ? *m_value : T(std::forward<U>(fallback));
    }

    T& operator*() noexcept { return *m_value; }
    const T& operator*() const noexcept { return *m_value; }
    T* operator->() noexcept { return &*m_value; }
    const T* operator->() const noexcept { return &*m_value; }

    template <typename... Args>
    T& emplace(Args&&... args) {
        return m_value.emplace(std::forward<Args>(args)...);
    }

    /// Destroys a held value.
    void reset() noexcept { m_value.reset(); }

    bool operator==(const Optional& other) const { return m_value == other.m_value; }

private:
    std::optional<T> m_value;
};

} // namespace Velmix

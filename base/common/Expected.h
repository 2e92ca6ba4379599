#pragma once
// Either a value or an error (usually Expected<T, String>), for operations that report a reason
// without throwing. Build an error with makeUnexpected(error).

#include <new>
#include <type_traits>
#include <utility>

namespace Velmix {

namespace Detail {
/// Throws Exception("bad_expected_access"); out of line so this header stays light.
[[noreturn]] void throwBadExpectedAccess();
} // namespace Detail

template <typename E>
struct Unexpected {
    E error;
};

template <typename E>
Unexpected<std::decay_t<E>> makeUnexpected(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

template <typename T, typename E>
class Expected {
public:
    template <typename U = T,
              typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                          !std::is_same_v<std::decay_t<U>, Expected> &&
                                          !std::is_same_v<std::decay_t<U>, Unexpected<E>>>>
    Expected(U&& value) : m_hasValue(true) {
        new (&m_value) T(std::forward<U>(value));
    }

    template <typename F, typename = std::enable_if_t<std::is_constructible_v<E, const F&>>>
    Expected(const Unexpected<F>& error) : m_hasValue(false) {
        new (&m_error) E(error.error);
    }

    template <typename F, typename = std::enable_if_t<std::is_constructible_v<E, F&&>>>
    Expected(Unexpected<F>&& error) : m_hasValue(false) {
        new (&m_error) E(std::move(error.error));
    }

    Expected(const Expected& other) : m_hasValue(other.m_hasValue) {
        if (m_hasValue) {
            new (&m_value) T(other.m_value);
        } else {
            new (&m_error) E(other.m_error);
        }
    }

    Expected(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                        std::is_nothrow_move_constructible_v<E>)
        : m_hasValue(other.m_hasValue) {
        if (m_hasValue) {
            new (&m_value) T(std::move(other.m_value));
        } else {
            new (&m_error) E(std::move(other.m_error));
        }
    }

    Expected& operator=(const Expected& other) {
        static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_constructible_v<E>,
                      "assignment needs value and error types that move without throwing");
        if (this != &other) {
            Expected copy(other);
            destroy();
            constructFrom(std::move(copy));
        }
        return *this;
    }

    Expected& operator=(Expected&& other) noexcept {
        static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_constructible_v<E>,
                      "assignment needs value and error types that move without throwing");
        if (this != &other) {
            destroy();
            constructFrom(std::move(other));
        }
        return *this;
    }

    ~Expected() { destroy(); }

    bool hasValue() const noexcept { return m_hasValue; }
    explicit operator bool() const noexcept { return m_hasValue; }

    /// The value; throws Exception "bad_expected_access" when an error is held.
    T& value() & {
        if (!m_hasValue) {
            Detail::throwBadExpectedAccess();
        }
        return m_value;
    }
    const T& value() const& {
        if (!m_hasValue) {
            Detail::throwBadExpectedAccess();
        }
        return m_value;
    }
    T&& value() && {
        if (!m_hasValue) {
            Detail::throwBadExpectedAccess();
        }
        return std::move(m_value);
    }

    /// The error; only when !hasValue().
    E& error() & noexcept { return m_error; }
    const E& error() const& noexcept { return m_error; }

    T& operator*() noexcept { return m_value; }
    const T& operator*() const noexcept { return m_value; }
    T* operator->() noexcept { return &m_value; }
    const T* operator->() const noexcept { return &m_value; }

private:
    void destroy() noexcept {
        if (m_hasValue) {
            m_value.~T();
        } else {
            m_error.~E();
        }
    }

    // Constructs from other after destroy(); cannot throw (checked by the assignments).
    void constructFrom(Expected&& other) noexcept {
        m_hasValue = other.m_hasValue;
        if (m_hasValue) {
            new (&m_value) T(std::move(other.m_value));
        } else {
            new (&m_error) E(std::move(other.m_error));
        }
    }

    union {
        T m_value;
        E m_error;
    };
    bool m_hasValue;
};

} // namespace Velmix

#pragma once
// Polymorphic callable. Passed by reference to enumerating functions, or held as
// SharedPtr<Function<...>> for stored callbacks (made with makeFunction).

#include "base/common/SharedPtr.h"

#include <type_traits>
#include <utility>

namespace Velmix {

template <typename Signature>
class Function;

template <typename Result, typename... Args>
class Function<Result(Args...)> : public Polymorphic {
public:
    virtual Result operator()(Args... args) const = 0;
};

/// Implements Function by holding a lambda (or any callable) by value.
template <typename Lambda, typename Signature>
class WrapperFunction;

template <typename Lambda, typename Result, typename... Args>
class WrapperFunction<Lambda, Result(Args...)> final : public Function<Result(Args...)> {
public:
    explicit WrapperFunction(Lambda lambda) : m_lambda(std::move(lambda)) {}

    Result operator()(Args... args) const override {
        if constexpr (std::is_void_v<Result>) {
            m_lambda(std::forward<Args>(args)...);
        } else {
            return m_lambda(std::forward<Args>(args)...);
        }
    }

private:
    // The call operator is const for callers; a lambda with state of its own may still change it.
    mutable Lambda m_lambda;
};

/// A Function object on the stack, for passing by reference: enumerate(wrapFunction<void(int)>(...)).
template <typename Signature, typename Lambda>
WrapperFunction<std::decay_t<Lambda>, Signature> wrapFunction(Lambda&& lambda) {
    return WrapperFunction<std::decay_t<Lambda>, Signature>(std::forward<Lambda>(lambda));
}

/// A shared Function object, for stored callbacks.
template <typename Signature, typename Lambda>
SharedPtr<Function<Signature>> makeFunction(Lambda&& lambda) {
    return makeShared<WrapperFunction<std::decay_t<Lambda>, Signature>>(std::forward<Lambda>(lambda));
}

} // namespace Velmix

#pragma once
// A bit set over an enum whose members are the bit values themselves.

#include <type_traits>

namespace Velmix {

template <typename Enum>
class Flags {
public:
    using Underlying = std::underlying_type_t<Enum>;

    constexpr Flags() noexcept = default;
    constexpr Flags(Enum value) noexcept : m_bits(Underlying(value)) {}
    constexpr explicit Flags(Underlying bits) noexcept : m_bits(bits) {}

    constexpr Underlying value() const noexcept { return m_bits; }
    constexpr bool isEmpty() const noexcept { return m_bits == 0; }
    constexpr explicit operator bool() const noexcept { return m_bits != 0; }

    /// True when any bit of flag is set.
    constexpr bool has(Flags flag) const noexcept { return (m_bits & flag.m_bits) != 0; }
    /// True when every bit of flags is set.
    constexpr bool hasAll(Flags flags) const noexcept { return (m_bits & flags.m_bits) == flags.m_bits; }

    constexpr Flags& set(Flags flags, bool on = true) noexcept {
        m_bits = on ? Underlying(m_bits | flags.m_bits) : Underlying(m_bits & ~flags.m_bits);
        return *this;
    }

    constexpr Flags operator|(Flags other) const noexcept { return Flags(Underlying(m_bits | other.m_bits)); }
    constexpr Flags operator&(Flags other) const noexcept { return Flags(Underlying(m_bits & other.m_bits)); }
    constexpr Flags operator^(Flags other) const noexcept { return Flags(Underlying(m_bits ^ other.m_bits)); }
    constexpr Flags operator~() const noexcept { return Flags(Underlying(~m_bits)); }
    constexpr Flags& operator|=(Flags other) noexcept {
        m_bits = Underlying(m_bits | other.m_bits);
        return *this;
    }
    constexpr Flags& operator&=(Flags other) noexcept {
        m_bits = Underlying(m_bits & other.m_bits);
        return *this;
    }
    constexpr bool operator==(const Flags& other) const noexcept = default;

private:
    Underlying m_bits = 0;
};

} // namespace Velmix

/// Declares Enum | Enum -> Flags<Enum>, so that Flags<E> f = E::A | E::B reads naturally.
#define VELMIX_DECLARE_FLAG_OPERATORS(Enum)                                                         \
    constexpr ::Velmix::Flags<Enum> operator|(Enum a, Enum b) noexcept {                            \
        return ::Velmix::Flags<Enum>(a) | b;                                                        \
    }

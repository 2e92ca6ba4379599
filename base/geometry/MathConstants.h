#pragma once
// The constants every part of the system shares, defined once: pi and the largest float below 1.

#include <numbers>

namespace Velmix::Math {

inline constexpr float PI = std::numbers::pi_v<float>;

/// The largest float below 1 (0x3F7FFFFE); random numbers that feed a division into a unit
/// interval, a logarithm or an inverse distribution are clamped to it, so that rescaled ones stay
/// inside [0, 1).
inline constexpr float ONE_MINUS_EPSILON = 0.99999988f;

} // namespace Velmix::Math

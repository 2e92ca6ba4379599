#pragma once
// The sampling curve shared by the separable window filters (Hann, Blackman-Harris): one axis's
// offset, in units of the half width, for a uniform number t, from a fitted logistic-like inverse
// with the constants of the window.

#include <cmath>

namespace Velmix::Detail {

struct WindowCurve {
    float a, b, c, k, m;

    float operator()(float t) const {
        if (t >= 0.5f) {
            const float q = (2.f * t - 1.f) * a + b;
            return m * std::log(q / (c - k * q));
        }
        const float q = (1.f - 2.f * t) * a + b;
        return -m * std::log(q / (c - k * q));
    }
};

} // namespace Velmix::Detail

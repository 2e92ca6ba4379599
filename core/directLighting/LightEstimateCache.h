#pragma once
// Per-shading-point working data of the direct-lighting solvers, embedded in every ShadeContext:
// running sums of light estimates that the solvers fill lazily at one point. Moving a context to
// a new point invalidates it.

namespace Velmix {

struct LightEstimateCache {
    static constexpr int CAPACITY = 255;

    /// Running sums of the estimates in list order.
    float estimates[CAPACITY];
    /// Valid entries; 0 means nothing is computed yet for this point.
    int count = 0;
    /// Reciprocal of the last running sum.
    float inverseTotal = 0.f;

    /// Forgets everything computed for the previous point.
    void invalidate() { count = 0; }
};

} // namespace Velmix

#pragma once
// Per-shading-point working data of the direct-lighting solvers, embedded in every ShadeContext:
// running sums of light estimates that the solvers fill lazily at one point, and the light cut
// of the hierarchical solver. Moving a context to a new point invalidates it.

#include "core/structs/LightCut.h"

#include <cstdint>

namespace Velmix {

struct LightEstimateCache {
    static constexpr int CAPACITY = 255;

    // The fields invalidate() touches come first, on one cache line.
    /// Valid entries; 0 means nothing is computed yet for this point.
    int count = 0;
    /// Reciprocal of the last running sum.
    float inverseTotal = 0.f;
    /// Set once the hierarchical solver has reset the cut for its use.
    std::uint8_t cutInUse = 0;
    /// Running sums of the estimates in list order.
    float estimates[CAPACITY];
    /// The hierarchical solver's cut; only valid while cutInUse is set.
    LightCut cut;

    /// Forgets everything computed for the previous point.
    void invalidate() {
        count = 0;
        if (cutInUse) {
            cut.reset();
        }
    }
};

} // namespace Velmix

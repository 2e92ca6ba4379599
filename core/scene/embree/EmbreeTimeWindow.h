#pragma once
// The motion-blur time window of the top scene being filled: which time sample, how many motion
// segments the animated instances have, and the sample's shutter interval. Bounds callbacks read
// it while a top scene is committed.

#include <climits>
#include <cstdint>
#include <limits>

namespace Velmix {

struct EmbreeTimeWindow {
    /// Index of the top scene being filled.
    std::int32_t sampleIndex = INT_MIN;
    /// Key count minus one of the animated instances; 0 without motion.
    std::int32_t motionSegments = INT_MIN;
    /// The sample's interval: i / n to (i + 1) / n for n = max(1, motion segments).
    float timeStart = std::numeric_limits<float>::quiet_NaN();
    float timeEnd = std::numeric_limits<float>::quiet_NaN();
};

} // namespace Velmix

#pragma once
// Frees one entry of a full hit list so that a collecting query keeps going past its capacity:
// sorted by distance, the middle entry (neither the nearest nor the farthest) with the highest
// mean transparency is replaced by the farthest entry; deferred (solid) entries are never chosen.
// When every middle entry is deferred, the farthest entry lies behind a solid surface and is the
// one dropped. Lists of capacity 5 or less are not evicted from.

#include "core/structs/HitRecord.h"

#include <algorithm>
#include <limits>

namespace Velmix {

/// Lists larger than this evict; smaller ones turn further hits into plain nearest hits.
constexpr int HIT_LIST_MIN_EVICTING_CAPACITY = 6;

/// Removes one entry of hits[0 .. count); count decreases by one.
inline void evictFromHitList(HitRecord* hits, int& count) {
    std::sort(hits, hits + count, [](const HitRecord& a, const HitRecord& b) { return a.distance() < b.distance(); });
    int chosen = -1;
    float best = -std::numeric_limits<float>::infinity();
    for (int i = 1; i <= count - 2; ++i) {
        if (hits[i].material == DEFERRED_HIT) {
            continue;
        }
        const Rgb& t = hits[i].transparency;
        const float mean = (t.r() + t.g() + t.b()) * (1.f / 3.f);
        // On equal means the later entry.
        if (mean >= best) {
            best = mean;
            chosen = i;
        }
    }
    if (chosen >= 0) {
        hits[chosen] = hits[count - 1];
    }
    --count;
}

} // namespace Velmix

#pragma once
// A caller's collection of candidate hits for one query. A list without storage (capacity 0)
// makes a plain nearest-hit query: every accepted hit lands in the querying context's record.

#include "core/structs/HitRecord.h"

namespace Velmix {

struct HitList {
    HitRecord* records = nullptr;
    int capacity = 0;
    int count = 0;
    /// Stop at the first accepted hit (occlusion queries).
    bool anyHit = false;

    bool isFull() const { return count == capacity; }
};

} // namespace Velmix

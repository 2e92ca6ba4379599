#pragma once
// Which media a path is inside, embedded in every shading context and copied with it.
// evalMediumProperties fills it when a context is filled for a new hit.

#include "core/scene/materials/MediumRecord.h"

#include <algorithm>

namespace Velmix {

struct MediumState {
    static constexpr int MAX_STACK = 2;

    /// The media the path is inside, innermost last; entries from stackCount on are unused and
    /// never read (copies and clears leave them as they are).
    MediumRecord stack[MAX_STACK];
    /// 0 .. MAX_STACK.
    int stackCount = 0;
    /// The medium on the far side of the surface.
    MediumRecord behind;
    /// The medium the ray travels in.
    MediumRecord current;

    MediumState() = default;
    MediumState(const MediumState& other) { copyFrom(other); }
    /// Copies the used stack entries, the count and both records: a path outside media copies
    /// two records, not the whole stack.
    MediumState& operator=(const MediumState& other) {
        if (this != &other) {
            copyFrom(other);
        }
        return *this;
    }

    /// Back to the state of a path in no medium (what a new MediumState holds): no stack entry,
    /// both records the default medium.
    void clear() {
        stackCount = 0;
        behind = MediumRecord();
        current = MediumRecord();
    }

    /// The state of a path in no medium.
    static const MediumState& none() { return NONE; }

private:
    void copyFrom(const MediumState& other) {
        const int count = std::clamp(other.stackCount, 0, MAX_STACK);
        for (int i = 0; i < count; ++i) {
            stack[i] = other.stack[i];
        }
        stackCount = other.stackCount;
        behind = other.behind;
        current = other.current;
    }

    static const MediumState NONE;
};

inline const MediumState MediumState::NONE{};

} // namespace Velmix

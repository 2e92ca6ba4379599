#pragma once
// An axis-aligned box in 3D: minimum and maximum corner. The empty box has +infinity as its
// minimum and -infinity as its maximum, so that growing it by any point gives that point.

#include "base/geometry/AffineTm.h"
#include "base/geometry/Pos.h"

#include <limits>

namespace Velmix {

struct BBox {
    Pos min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::infinity()};
    Pos max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity()};

    BBox() = default;
    BBox(const Pos& lo, const Pos& hi) : min(lo), max(hi) {}

    static BBox empty() { return BBox(); }

    /// Minimum <= maximum in x, y and z (false for the empty box and for NaN corners).
    bool isValid() const { return (signMask(lessEqual(min.asFloat4(), max.asFloat4())) & 7) == 7; }

    void grow(const Pos& p) {
        min = Pos(Velmix::min(min.asFloat4(), p.asFloat4()));
        max = Pos(Velmix::max(max.asFloat4(), p.asFloat4()));
    }
    void grow(const BBox& b) {
        min = Pos(Velmix::min(min.asFloat4(), b.min.asFloat4()));
        max = Pos(Velmix::max(max.asFloat4(), b.max.asFloat4()));
    }

    /// Corner i: bit 0 chooses x, bit 1 y, bit 2 z of the maximum.
    Pos corner(int i) const {
        return Pos((i & 1) ? max.x() : min.x(), (i & 2) ? max.y() : min.y(), (i & 4) ? max.z() : min.z());
    }

    /// The box around the eight corners transformed by tm.
    BBox transformed(const AffineTm& tm) const {
        BBox result;
        for (int i = 0; i < 8; ++i) {
            result.grow(tm * corner(i));
        }
        return result;
    }
};

} // namespace Velmix

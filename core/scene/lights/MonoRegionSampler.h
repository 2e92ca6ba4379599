#pragma once
// Importance sampling of a non-negative table over the unit square by rectangles of nearly equal
// cells. The table has `rows` rows along u and `columns` columns along v; cell (i, j) covers
// [i / rows, (i + 1) / rows) x [j / columns, (j + 1) / columns). Immutable after build.

#include "base/common/Array.h"

#include <cstdint>

namespace Velmix {

class MonoRegionSampler {
public:
    /// One rectangle of the unit square with the mean value of its cells.
    struct Region {
        float u0;
        float v0;
        float du;
        float dv;
        float value;
    };

    /// A region and where the random number fell inside its share.
    struct Pick {
        int region;
        /// In [0, 1).
        float fraction;
    };

    /// Merges runs of cells that differ from the run's first cell by less than 1e-4 into
    /// rectangles (a run along a row, grown over the following rows while all its cells still
    /// match), keeps those of positive weight (area x mean value) and builds the cumulative and
    /// guide tables. Cell (i, j) is table[i * columns + j]. Returns the integral of the table over
    /// the unit square, 0 for a table without a positive cell (then one region of value 1 covers
    /// the square). When cellRegions is given it receives, per cell, the index of the kept region
    /// that covers the cell, or -1.
    float build(const Array<float, HeapAllocator, std::int64_t>& table, int rows, int columns,
                Array<std::int32_t, HeapAllocator, std::int64_t>* cellRegions = nullptr);

    /// The region whose cumulative interval holds x * total, x in [0, 1).
    Pick pick(float x) const;

    const Array<Region>& regions() const { return m_regions; }
    /// Sum of the region weights (the integral of the table).
    float total() const { return m_cdf.size() == 0 ? 0.f : m_cdf[m_cdf.size() - 1]; }

private:
    Array<Region> m_regions;
    /// Running sums of the region weights.
    Array<float> m_cdf;
    /// Entry g: the first region whose running sum reaches g / m_guideScale.
    Array<std::int32_t> m_guide;
    float m_guideScale = 0.f;
};

} // namespace Velmix

#pragma once
// A goniometric intensity profile tabulated over the sphere of its own frame, with the tables
// that importance-sample it. Built once per profile and shared by every light that emits it;
// immutable after construction, read from all render threads.
//
// Cell (i, j), i < width (azimuth), j < height (polar), holds the profile at azimuth
// 2 pi (i + 0.5) / width and z = 1 - 2 (j + 0.5) / height. The unit square maps to directions by
// phi = 2 pi u, z = 1 - 2 v, which preserves area up to the factor 4 pi.
//
// The emitted radiance factor of a direction is the table interpolated bilinearly and divided by
// the table's mean, so that it averages to 1 over the sphere. Directions are drawn from
// rectangles of nearly equal cells of a covering table whose cell (i, j) holds the largest value
// the interpolation can read inside that cell; so every direction with a positive factor has a
// positive density, and density() gives exactly the density with which sample() draws.

#include "base/common/Array.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Vector.h"
#include "core/scene/lights/MonoRegionSampler.h"

#include <cstdint>

namespace Velmix {

namespace Abstract {
class DirectionDistribution;
}

class GonioTable {
public:
    /// Tabulates the profile at the resolution it proposes. Values below 0 count as 0.
    explicit GonioTable(const Abstract::DirectionDistribution& distribution);

    /// False when the profile has no positive value: such a profile emits nothing.
    bool emits() const { return m_mean > 0.f; }

    /// The radiance factor in a unit direction of the profile's frame (0 when nothing emits).
    float factor(const Dir& local) const;
    /// Density per unit solid angle with which sample() draws the unit local direction.
    float density(const Dir& local) const;
    /// A unit direction of the profile's frame drawn from a pair in [0, 1)^2.
    Dir sample(const Vector2& r) const;

    /// Cell (i, j) of the table.
    float cell(int i, int j) const { return m_table[std::int64_t(i) * m_height + j]; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    /// Mean of the table (its integral over the unit square).
    float mean() const { return m_mean; }
    /// 1 / mean; 0 when nothing emits.
    float invTotal() const { return m_invTotal; }
    /// 0.2 x 4 pi x mean / largest value: small for narrow beams.
    float spreadScale() const { return m_spreadScale; }
    /// The profile's main emission axis, (0, 0, 1) or (0, 0, -1).
    const Dir& axis() const { return m_axis; }
    /// The only hemisphere that receives light, or the zero vector when both do.
    const Dir& hemisphereAxis() const { return m_hemisphereAxis; }

private:
    /// The bilinearly interpolated table value.
    float interpolate(const Dir& local) const;

    Array<float, HeapAllocator, std::int64_t> m_table;
    int m_width = 1;
    int m_height = 1;
    float m_mean = 0.f;
    float m_invTotal = 0.f;
    float m_spreadScale = 0.f;
    Dir m_axis;
    Dir m_hemisphereAxis;
    MonoRegionSampler m_regions;
    /// Per cell the index of its region, -1 for cells that are never drawn.
    Array<std::int32_t, HeapAllocator, std::int64_t> m_cellRegions;
    /// Per region the density per unit solid angle of its directions.
    Array<float> m_regionDensity;
};

} // namespace Velmix

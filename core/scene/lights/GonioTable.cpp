#include "core/scene/lights/GonioTable.h"

#include "base/image/ies/DirectionDistribution.h"
#include "core/scene/lights/LightMath.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

/// The point of the unit square of a unit direction, clamped into the square.
struct SquarePoint {
    float u;
    float v;
};

SquarePoint toSquare(const Dir& l) {
    float phi = std::atan2(l.y(), l.x());
    if (phi < 0.f) {
        phi += Detail::TWO_PI;
    }
    const float u = phi * Detail::INV_TWO_PI;
    const float v = (1.f - l.z()) * 0.5f;
    return {std::fmin(std::fmax(u, 0.f), 1.f), std::fmin(std::fmax(v, 0.f), 1.f)};
}

} // namespace

GonioTable::GonioTable(const Abstract::DirectionDistribution& distribution) {
    const Abstract::DirectionDistribution::Resolution resolution = distribution.getResolution();
    m_width = std::max(resolution.azimuth, 1);
    m_height = std::max(resolution.polar, 1);
    const std::int64_t cells = std::int64_t(m_width) * m_height;
    m_table.reallocate(cells, false);
    double sum = 0.0;
    float largest = 0.f;
    for (int i = 0; i < m_width; ++i) {
        const Detail::Angle phi = Detail::turn((float(i) + 0.5f) / float(m_width));
        for (int j = 0; j < m_height; ++j) {
            const float z = 1.f - 2.f * (float(j) + 0.5f) / float(m_height);
            const float r = std::sqrt(std::fmax(0.f, 1.f - z * z));
            const float value = distribution.eval(Dir(r * phi.cos, r * phi.sin, z));
            // Negative intensities and NaNs are no light.
            const float kept = value > 0.f ? value : 0.f;
            m_table[std::int64_t(i) * m_height + j] = kept;
            sum += kept;
            largest = std::max(largest, kept);
        }
    }
    m_mean = float(sum / double(cells));
    m_axis = distribution.getPrincipalDirection();
    m_hemisphereAxis = distribution.getHemisphereDirection();
    if (!(m_mean > 0.f) || !std::isfinite(m_mean)) {
        m_mean = 0.f;
        return;
    }
    m_invTotal = 1.f / m_mean;
    m_spreadScale = Detail::FOUR_PI / (m_invTotal * largest) * 0.2f;

    // The covering table: within cell (i, j) the interpolation reads azimuth cells i - 1 to i + 1
    // and polar cells j and j + 1; j - 1 as well guards against rounding at the cell border.
    Array<float, HeapAllocator, std::int64_t> cover(cells);
    for (int i = 0; i < m_width; ++i) {
        for (int j = 0; j < m_height; ++j) {
            float value = 0.f;
            for (int di = -1; di <= 1; ++di) {
                const int a = (i + di + m_width) % m_width;
                for (int dj = -1; dj <= 1; ++dj) {
                    const int b = std::clamp(j + dj, 0, m_height - 1);
                    value = std::max(value, cell(a, b));
                }
            }
            cover[std::int64_t(i) * m_height + j] = value;
        }
    }
    const float coverTotal = m_regions.build(cover, m_width, m_height, &m_cellRegions);
    const Array<MonoRegionSampler::Region>& regions = m_regions.regions();
    m_regionDensity.reallocate(regions.size(), false);
    for (int k = 0; k < regions.size(); ++k) {
        m_regionDensity[k] = regions[k].value / coverTotal * Detail::INV_FOUR_PI;
    }
}

float GonioTable::interpolate(const Dir& l) const {
    const float h = float(m_height) * (1.f - l.z()) * 0.5f;
    if (!(h >= 0.f) || !(h <= float(m_height))) {
        // Not a unit direction (or NaN).
        return 0.f;
    }
    const int j0 = std::min(int(h), m_height - 1);
    const int j1 = std::min(j0 + 1, m_height - 1);
    const float a = h - std::floor(h);

    float phi = std::atan2(l.y(), l.x());
    if (phi < 0.f) {
        phi += Detail::TWO_PI;
    }
    const float p = phi * Detail::INV_TWO_PI * float(m_width) - 0.5f;
    const float floorP = std::floor(p);
    int i0 = int(floorP);
    if (i0 < 0) {
        i0 = m_width - 1;
    }
    i0 = std::min(i0, m_width - 1);
    const int i1 = i0 + 1 == m_width ? 0 : i0 + 1;
    const float b = p - floorP;
    return ((1.f - a) * cell(i0, j0) + a * cell(i0, j1)) * (1.f - b) +
           ((1.f - a) * cell(i1, j0) + a * cell(i1, j1)) * b;
}

float GonioTable::factor(const Dir& local) const {
    return interpolate(local) * m_invTotal;
}

float GonioTable::density(const Dir& local) const {
    if (!emits()) {
        return 0.f;
    }
    if (!std::isfinite(local.x()) || !std::isfinite(local.y()) || !std::isfinite(local.z())) {
        return 0.f;
    }
    const SquarePoint s = toSquare(local);
    const int i = std::min(int(s.u * float(m_width)), m_width - 1);
    const int j = std::min(int(s.v * float(m_height)), m_height - 1);
    const std::int32_t region = m_cellRegions[std::int64_t(i) * m_height + j];
    return region < 0 ? 0.f : m_regionDensity[region];
}

Dir GonioTable::sample(const Vector2& r) const {
    const MonoRegionSampler::Pick pick = m_regions.pick(r.x);
    const MonoRegionSampler::Region& region = m_regions.regions()[pick.region];
    const float u = region.u0 + pick.fraction * region.du;
    const float v = region.v0 + r.y * region.dv;
    const float cosTheta = 1.f - 2.f * v;
    const float sinTheta = std::sqrt(std::fmax(0.f, 1.f - cosTheta * cosTheta));
    const Detail::Angle phi = Detail::turn(u);
    return Dir(sinTheta * phi.cos, sinTheta * phi.sin, cosTheta);
}

} // namespace Velmix

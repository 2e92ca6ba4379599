/*
 * Turns a table into rectangles of nearly equal cells and draws one of them in proportion to its
 * weight. build sweeps the table in row order, consumes cells as rectangles claim them, and leaves
 * running sums of the weights plus a guide table that indexes into those sums. pick inverts the
 * running sums, with the guide narrowing the range it searches. build has to run before pick,
 * which reads the last running sum straight away.
 */
#include "core/scene/lights/MonoRegionSampler.h"

#include "core/scene/lights/LightMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Velmix {

namespace {

constexpr float TOLERANCE = 1e-4f;
/// Marks a cell that already belongs to a region; it never matches anything again.
constexpr float CONSUMED = -1e30f;

template <typename T>
Array<T> toArray(const std::vector<T>& values) {
    Array<T> result(int(values.size()));
    std::copy(values.begin(), values.end(), result.begin());
    return result;
}

} // namespace

float MonoRegionSampler::build(const Array<float, HeapAllocator, std::int64_t>& table, int rows, int columns,
                               Array<std::int32_t, HeapAllocator, std::int64_t>* cellRegions) {
    // Works on a copy because claimed cells are overwritten with CONSUMED.
    std::vector<float> cells(table.begin(), table.end());
    if (cellRegions) {
        cellRegions->reallocate(std::int64_t(rows) * columns, false);
        cellRegions->fill(-1);
    }
    const auto at = [&](int i, int j) -> float& { return cells[std::size_t(std::int64_t(i) * columns + j)]; };
    const auto matches = [](float value, float base) { return std::fabs(value - base) < TOLERANCE; };

    std::vector<Region> regions;
    std::vector<float> cdf;
    float integral = 0.f;
    for (int i = 0; i < rows; ++i) {
        int j = 0;
        while (j < columns) {
            const float base = at(i, j);
            if (base == CONSUMED) {
                ++j;
                continue;
            }
            int end = j + 1;
            // Cells are compared with the first cell of the run, not with their neighbour, so a
            // slow gradient cannot chain into one region: 1, 1.00006, 1.00012 splits before the
            // third cell.
            while (end < columns && matches(at(i, end), base)) {
                ++end;
            }
            int last = i + 1;
            while (last < rows) {
                bool all = true;
                for (int c = j; c < end && all; ++c) {
                    all = matches(at(last, c), base);
                }
                if (!all) {
                    break;
                }
                ++last;
            }
            double sum = 0.0;
            for (int r = i; r < last; ++r) {
                for (int c = j; c < end; ++c) {
                    sum += at(r, c);
                    at(r, c) = CONSUMED;
                }
            }
            const Region region{float(i) / float(rows), float(j) / float(columns), float(last - i) / float(rows),
                                float(end - j) / float(columns), float(sum / double((last - i) * (end - j)))};
            const float weight = region.du * region.dv * region.value;
            integral += weight;
            // A region without positive weight is dropped but its cells stay consumed, so they
            // keep -1 in cellRegions.
            if (weight > 0.f) {
                if (cellRegions) {
                    for (int r = i; r < last; ++r) {
                        for (int c = j; c < end; ++c) {
                            (*cellRegions)[std::int64_t(r) * columns + c] = std::int32_t(regions.size());
                        }
                    }
                }
                regions.push_back(region);
                cdf.push_back((cdf.empty() ? 0.f : cdf.back()) + weight);
            }
            j = end;
        }
    }
    // Keeps cdf.back() positive for the division below and gives pick a region to return; the
    // integral is not changed by it.
    if (regions.empty()) {
        regions.push_back(Region{0.f, 0.f, 1.f, 1.f, 1.f});
        cdf.push_back(1.f);
    }

    const int count = int(regions.size());
    // Four guide steps per region and a closing entry that stays at count. For running sums 0.25,
    // 1.25, 1.375, 2 there are 17 entries, the scale is 8, and entry 11 (target 1.375) is 2.
    const int entries = 4 * count + 1;
    m_guideScale = float(entries - 1) / cdf.back();
    std::vector<std::int32_t> guide(std::size_t(entries), count);
    int k = 0;
    for (int g = 0; g < entries - 1; ++g) {
        const float target = float(g) / m_guideScale;
        while (k < count && cdf[std::size_t(k)] < target) {
            ++k;
        }
        guide[std::size_t(g)] = k;
    }
    m_regions = toArray(regions);
    m_cdf = toArray(cdf);
    m_guide = toArray(guide);
    return integral;
}

MonoRegionSampler::Pick MonoRegionSampler::pick(float x) const {
    const int count = m_regions.size();
    const float q = x * m_cdf[count - 1];
    // The cap keeps g + 1 inside the guide table.
    const int g = std::min(int(q * m_guideScale), m_guide.size() - 2);
    // Rounding can put g one step off, so the range is widened by one region at both ends. Sums
    // 0.25, 1.25, 1.375, 2 and x = 0.7 give q = 1.4, g = 11, range [1, 4), region 3 and fraction
    // 0.025 / 0.625 = 0.04.
    const int lo = std::max(m_guide[g] - 1, 0);
    const int hi = std::min(m_guide[g + 1] + 1, count);
    // The first running sum above q; past the searched range only rounding can lead.
    int k = int(std::upper_bound(m_cdf.begin() + lo, m_cdf.begin() + hi, q) - m_cdf.begin());
    k = std::min(k, count - 1);
    const float before = k > 0 ? m_cdf[k - 1] : 0.f;
    const float fraction = (q - before) / (m_cdf[k] - before);
    return {k, std::fmin(std::fmax(fraction, 0.f), Detail::ONE_MINUS_EPSILON)};
}

} // namespace Velmix

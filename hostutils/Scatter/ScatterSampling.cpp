/*
 * Turns pairs of uniform numbers into surface points and bends those pairs so that points follow a
 * density map. buildDensityDistribution jitters a grid of (u, v) pairs, sampleTriangle makes a
 * point of each, ScatterMapContext evaluates the map there, and buildDensityCells merges the
 * values into cells with running sums and a lookup index. remapThroughDensity reads those tables,
 * so the distribution must be built first. Grid rows stand for u and columns for v throughout.
 */
#include "hostutils/Scatter/ScatterSampling.h"

#include "host/app/Interface.h"
#include "host/materials/MtlBase.h"
#include "hostutils/Scatter/RandomGenerators.h"
#include "hostutils/Scatter/ScatterGeneration.h"

#include <cmath>
#include <xmmintrin.h>

namespace Velmix {

namespace {

constexpr float MERGE_TOLERANCE = 1e-4f;
constexpr float BELOW_ONE = 0.99999988f;

Host::Point3 point3(const Float4& v) { return Host::Point3(v[0], v[1], v[2]); }

} // namespace

void DensityDistribution::clear() {
    cells.release();
    cumulative.release();
    index.release();
    scale = 0.f;
}

float buildDensityCells(float* grid, int rows, int columns, DensityDistribution& distribution) {
    distribution.clear();
    const float d = 1.f / float(rows);
    const float dPrime = 1.f / float(columns);
    float integral = 0.f;
    for (int i = 0; i < rows; ++i) {
        int j = 0;
        while (j < columns) {
            float* row = grid + std::size_t(i) * std::size_t(columns);
            const float b = row[j];
            if (b == DENSITY_TAKEN) {
                ++j;
                continue;
            }
            // Values are compared with the first one, b, not with their neighbour, so a slow
            // gradient can't drift into one cell: 0, 0.00008, 0.00016 splits before the third.
            // Taken grid cells hold -1e30 and fail the test, which keeps rectangles from
            // overlapping.
            int e = j + 1;
            while (e < columns && std::fabs(row[e] - b) < MERGE_TOLERANCE) {
                ++e;
            }
            float sum = 0.f;
            for (int c = j; c < e; ++c) {
                sum += row[c];
                row[c] = DENSITY_TAKEN;
            }
            int m = i + 1;
            for (; m < rows; ++m) {
                float* next = grid + std::size_t(m) * std::size_t(columns);
                bool same = true;
                for (int c = j; c < e && same; ++c) {
                    same = std::fabs(next[c] - b) < MERGE_TOLERANCE;
                }
                if (!same) {
                    break;
                }
                for (int c = j; c < e; ++c) {
                    sum += next[c];
                    next[c] = DENSITY_TAKEN;
                }
            }
            DensityCell cell;
            cell.x0 = float(i) * d;
            cell.y0 = float(j) * dPrime;
            cell.width = float(m) * d - float(i) * d;
            cell.height = float(e) * dPrime - float(j) * dPrime;
            cell.density = sum / float((e - j) * (m - i));
            const float mass = cell.width * cell.height * cell.density;
            integral += mass;
            // Zero and negative rectangles count in the returned integral but get no cell, so the
            // running sums below never fall.
            if (mass > 0.f) {
                distribution.cells.push(cell);
            }
            j = e;
        }
    }
    // The fallback cell keeps the last running sum above 0, as it is a divisor below. The returned
    // integral is still 0 or negative, which tells the caller that the map gave nothing.
    if (distribution.cells.isEmpty()) {
        distribution.cells.push(DensityCell{0.f, 0.f, 1.f, 1.f, 1.f});
    }
    const int cellCount = distribution.cells.size();
    distribution.cumulative.resize(cellCount);
    float running = 0.f;
    for (int k = 0; k < cellCount; ++k) {
        const DensityCell& cell = distribution.cells[k];
        running = cell.width * cell.height * cell.density + running;
        distribution.cumulative[k] = running;
    }
    const int entries = 4 * cellCount + 1;
    distribution.index.resize(entries);
    distribution.scale = float(entries - 1) / distribution.cumulative[cellCount - 1];
    int l = 0;
    // Thresholds rise with q, so l never has to go back. Cell masses 0.5 and 1 give sums 0.5 and
    // 1.5, 9 entries and a threshold step of 0.1875: entries 0 to 2 hold cell 0, entries 3 to 7
    // cell 1.
    for (int q = 0; q < entries; ++q) {
        const float threshold = float(q) / distribution.scale;
        while (l < cellCount && !(distribution.cumulative[l] >= threshold)) {
            ++l;
        }
        distribution.index[q] = l;
    }
    // remapThroughDensity uses the next entry as an exclusive end, so the last one must be the
    // cell count.
    distribution.index[entries - 1] = cellCount;
    return integral;
}

void remapThroughDensity(const DensityDistribution& distribution, float& u, float& v) {
    const int cellCount = distribution.cells.size();
    const int entries = distribution.index.size();
    const float x = u * distribution.cumulative[cellCount - 1];
    const float scaled = x * distribution.scale;
    // Stops at entries - 2 because index[k + 1] is read below; u = 1 would otherwise land on the
    // last entry.
    int k = scaled >= float(entries - 2) ? entries - 2 : int(scaled);
    if (k < 0) {
        k = 0;
    }
    int lo = distribution.index[k] - 1;
    if (lo < 0) {
        lo = 0;
    }
    // The sum at cell hi reaches the next threshold, so the search can stop there untested. With
    // sums 0.5 and 1.5, u = 0.5 gives x = 0.75, k = 4, lo = 0 and hi = 1: cell 1 is taken with t =
    // 0.25.
    const int hi = distribution.index[k + 1];
    int j = lo;
    while (j < hi && !(distribution.cumulative[j] > x)) {
        ++j;
    }
    if (j >= cellCount) {
        j = cellCount - 1;
    }
    const float prev = j > 0 ? distribution.cumulative[j - 1] : 0.f;
    float t = (x - prev) / (distribution.cumulative[j] - prev);
    t = t < 0.f ? 0.f : (t > BELOW_ONE ? BELOW_ONE : t);
    const DensityCell& cell = distribution.cells[j];
    u = cell.x0 + t * cell.width;
    v = cell.y0 + v * cell.height;
}

void sampleTriangle(const DistributionTriangle& triangle, float u, float v, TriangleSample& out) {
    // For u = 0 the first estimate is infinity and its reciprocal 0, so b is exactly 0 and the
    // point is corner 2. w0 is the remainder, so the weights add up to 1 despite the estimate's
    // error; u = 0.25, v = 0.5 gives about 0.25, 0.25, 0.5.
    const float b = _mm_cvtss_f32(_mm_rcp_ss(_mm_rsqrt_ss(_mm_set_ss(u))));
    const float w1 = v * b;
    const float w2 = 1.f - b;
    const float w0 = 1.f - w1 - w2;
    out.position = triangle.position0 + w1 * (triangle.position1 - triangle.position0) +
                   w2 * (triangle.position2 - triangle.position0);
    const Float4 n = w0 * triangle.normal0 + w1 * triangle.normal1 + w2 * triangle.normal2;
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    out.normal = length > 0.f ? Float4(n[0] / length, n[1] / length, n[2] / length, 0.f) : Float4(0.f, 0.f, 1.f, 0.f);
    const int channels = triangle.uvw.size();
    out.uvwCount = channels;
    if (channels > 3) {
        out.uvwMore.resize(channels - 3);
    }
    for (int k = 0; k < channels; ++k) {
        const CornerValues& c = triangle.uvw[k];
        const Float4 value = w0 * c.corner[0] + w1 * c.corner[1] + w2 * c.corner[2];
        if (k < 3) {
            out.uvwInline[k] = value;
        } else {
            out.uvwMore[k - 3] = value;
        }
    }
}

// m_context is given the address of m_camera, so m_camera must stay declared before it. Without a
// host interface the time is 0.
ScatterMapContext::ScatterMapContext(const Float4& viewPoint)
    : m_camera(point3(viewPoint)),
      m_context(Host::GetCOREInterface() ? Host::GetCOREInterface()->GetTime() : 0, true,
                std::isfinite(viewPoint[0]) && std::isfinite(viewPoint[1]) && std::isfinite(viewPoint[2]) ? &m_camera
                                                                                                            : nullptr) {}

float ScatterMapContext::evalMono(Host::Texmap* map, const TriangleSample& sample) {
    m_context.clearUvws();
    for (int k = 0; k < sample.uvwCount; ++k) {
        m_context.pushUvw(point3(sample.uvw(k)));
    }
    m_context.position = point3(sample.position);
    m_context.normal = point3(sample.normal);
    return map->EvalMono(m_context);
}

float buildDensityDistribution(DistributionTriangle& triangle, int samples, ScatterMapContext& context,
                               Xorshift64StarRng& stream) {
    // Rounds down to a square grid: 50 samples give n = 7 and 49 points. Counts below 1 are taken
    // as 1.
    int n = int(std::sqrt(float(samples < 1 ? 1 : samples)));
    if (n < 1) {
        n = 1;
    }
    const float d = 1.f / float(n);
    Array<float> grid(n * n);
    TriangleSample sample;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Two numbers are drawn per grid cell even without a map, so the stream advances
            // equally either way. The first draw moves v; swapping them changes the points a given
            // stream yields.
            const float r1 = xorshiftFloat(stream);
            const float r2 = xorshiftFloat(stream);
            const float u = r2 * d + float(i) * d;
            const float v = r1 * d + float(j) * d;
            sampleTriangle(triangle, u, v, sample);
            const float value = triangle.densityMap ? context.evalMono(triangle.densityMap, sample) : 1.f;
            // A map that answers NaN or infinity places nothing there.
            grid[i * n + j] = std::isfinite(value) ? value : 0.f;
        }
    }
    return buildDensityCells(grid.data(), n, n, triangle.densityDistribution);
}

float buildDensityDistribution(DistributionTriangle& triangle, int samples, const Float4& viewPoint,
                               Xorshift64StarRng& stream) {
    ScatterMapContext context(viewPoint);
    return buildDensityDistribution(triangle, samples, context, stream);
}

} // namespace Velmix

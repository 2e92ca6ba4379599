#pragma once
// Distribution sampling of scatter generation: choosing a table entry by weight, the mapping of
// two numbers to a point of a distribution triangle, surface and volume sampling, and the
// per-triangle density distribution built from the density map.
//
// A density distribution covers the unit square of a triangle's (u, v) parameters with
// rectangles of constant map value (cells), merged from a jittered n x n grid of map samples;
// sampling picks a cell by its share of the integral and a point in it, so regions where the map
// is 0 or below receive nothing.
//
// Thread rules: sampling only reads the tables and may run on any number of threads at once; a
// ScatterMapContext belongs to one thread. Building distributions runs on one thread.

#include "base/common/Stack.h"
#include "base/geometry/Float4.h"
#include "hostutils/Scatter/RandomGenerators.h"
#include "hostutils/PluginTemplate/UvwContext.h"

#include <cstdint>

namespace Velmix {

namespace Host {
class Texmap;
}

struct DistributionTriangle;
struct DistributionVolume;

/// A rectangle of the unit (u, v) square with the mean map value in it.
struct DensityCell {
    float x0;
    float y0;
    float width;
    float height;
    float density;
};

struct DensityDistribution {
    Stack<DensityCell> cells;
    /// Running sums of width * height * density.
    Stack<float> cumulative;
    /// 4 * cells + 1 entries: entry q holds the first cell whose cumulative value reaches q / scale.
    Stack<int> index;
    /// (entries of index - 1) / the last cumulative value.
    float scale = 0.f;

    bool isEmpty() const { return cells.isEmpty(); }
    void clear();
};

/// Marks a grid cell that already belongs to a rectangle.
constexpr float DENSITY_TAKEN = -1e30f;

/// Fills distribution from a rows x columns grid (row-major, overwritten with DENSITY_TAKEN):
/// neighbouring values within 1e-4 merge into rectangles scanned row by row; only rectangles of a
/// positive integral become cells, and when none does the whole square becomes one cell of density
/// 1. Returns the integral over the unit square (the mean value, negative values included).
float buildDensityCells(float* grid, int rows, int columns, DensityDistribution& distribution);

/// Remaps uniform (u, v) through the distribution: u picks the cell by its share of the integral
/// and the position across it, v the position along it.
void remapThroughDensity(const DensityDistribution& distribution, float& u, float& v);

/// The first entry k of running sums c[0 .. count - 1] with c[k] > t * c[count - 1] (the last when
/// float error runs past the end). Entries of weight 0 are never chosen. count > 0.
/// get(entry) gives an entry's running sum.
template <typename T, typename Get>
int chooseByWeight(const T* entries, int count, float t, Get get) {
    const float target = t * get(entries[count - 1]);
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (get(entries[mid]) > target) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo < count ? lo : count - 1;
}
inline int chooseByWeight(const float* cumulative, int count, float t) {
    return chooseByWeight(cumulative, count, t, [](float c) { return c; });
}

/// The triangle's point, unit normal and per-channel UVW at (u, v): with b = sqrt(u) (from the
/// processor's reciprocal square root estimate) the corner weights are (b (1 - v), v b, 1 - b).
struct TriangleSample {
    Float4 position;
    Float4 normal;
    /// The triangle's channels in order (inline room for three).
    int uvwCount = 0;
    Float4 uvwInline[3];
    Stack<Float4> uvwMore;

    const Float4& uvw(int k) const { return k < 3 ? uvwInline[k] : uvwMore[k - 3]; }
};
void sampleTriangle(const DistributionTriangle& triangle, float u, float v, TriangleSample& out);

/// The host map evaluation of scatter generation: a UvwContext at the host's current time with
/// the view point when its x, y and z are finite. Each evaluation replaces its UVW list, point and
/// normal by the sample's. Nothing is allocated per sample for up to four channels.
class ScatterMapContext {
public:
    explicit ScatterMapContext(const Float4& viewPoint);
    /// The map's mono value at the sample; map must not be null.
    float evalMono(Host::Texmap* map, const TriangleSample& sample);
    UvwContext& context() { return m_context; }

private:
    Host::Point3 m_camera;
    UvwContext m_context;
};

/// Samples the triangle's density map on a jittered grid of trunc(sqrt(samples))^2 cells (samples
/// >= 50) with numbers from stream, fills the triangle's density distribution and returns the
/// map's mean over the triangle.
float buildDensityDistribution(DistributionTriangle& triangle, int samples, const Float4& viewPoint,
                               Xorshift64StarRng& stream);
/// The same through the pass's one context.
float buildDensityDistribution(DistributionTriangle& triangle, int samples, ScatterMapContext& context,
                               Xorshift64StarRng& stream);

} // namespace Velmix

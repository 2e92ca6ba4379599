/*
 * Build walks the cells once to close runs and average their colours, then accumulates width times
 * luminance into running sums and fills a guide table over them. Pick scales u by the total, lets
 * the guide narrow the range of sums and ends with a binary search. It indexes the guide table, so
 * build has to come first.
 */
#include "core/scene/lights/RunDistribution.h"

#include "core/scene/lights/LightMath.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

float luminance(const Rgb& c) {
    return (c.r() + c.g() + c.b()) * 0.33333334f;
}

float largestDifference(const Float4& a, const Float4& b) {
    return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
}

} // namespace

Rgb RunDistribution::build(const Float4* cells, int n, float threshold) {
    m_runs.clear();
    m_cumulative.clear();
    m_guide.clear();
    Float4 mean;
    const float inverse = n > 0 ? 1.f / float(n) : 0.f;
    int start = 0;
    for (int i = 1; i <= n; ++i) {
        // Testing for the end first closes the last run without reading cells[n].
        if (i == n || largestDifference(cells[i], cells[start]) > threshold) {
            const Rgb colour(Float4(cells[start][0], cells[start][1], cells[start][2], 0.f));
            const float width = float(i - start) * inverse;
            m_runs.push_back(Run{float(start) * inverse, width, colour});
            mean += colour.asFloat4() * width;
            start = i;
        }
    }
    if (m_runs.empty()) {
        m_runs.push_back(Run{0.f, 1.f, Rgb(1.f, 1.f, 1.f, 1.f)});
    }

    float running = 0.f;
    for (const Run& run : m_runs) {
        running += run.width * luminance(run.colour);
        m_cumulative.push_back(running);
    }
    const int count = int(m_runs.size());
    const int g = 4 * count + 1;
    // Four slots per run plus a closing entry, which stays at count so that pick can read slot + 1
    // for the last slot too.
    m_guide.assign(std::size_t(g), count);
    m_guideScale = running > 0.f ? float(g - 1) / running : 0.f;
    if (running > 0.f) {
        int j = 0;
        for (int k = 0; k < g - 1; ++k) {
            while (j<count&& float(k) / m_guideScale> m_cumulative[std::size_t(j)]) {
                ++j;
            }
            m_guide[std::size_t(k)] = j;
        }
    }
    return Rgb(mean);
}

RunDistribution::Pick RunDistribution::pick(float u) const {
    const int count = int(m_runs.size());
    const int g = int(m_guide.size());
    const float x = u * total();
    const int slot = std::clamp(int(x * m_guideScale), 0, g - 2);
    const int first = std::max(m_guide[std::size_t(slot)] - 1, 0);
    const int last = std::min(m_guide[std::size_t(slot) + 1] + 1, count);
    const float* sums = m_cumulative.data();
    // An x equal to a sum goes to the next run, so a run of zero weight, whose sum repeats the
    // previous one, is passed over. With sums 1/3, 1/3, 4/3 and u = 0.3, x is 0.4 and k is 2.
    int k = int(std::upper_bound(sums + first, sums + last, x) - sums);
    // Rounding at the top stays in the last run that has weight.
    if (k >= count) {
        k = count - 1;
        while (k > 0 && !(sums[k] > sums[k - 1])) {
            --k;
        }
    }
    const float previous = k == 0 ? 0.f : sums[k - 1];
    const float step = sums[k] - previous;
    const float local = step > 0.f ? std::clamp((x - previous) / step, 0.f, Detail::ONE_MINUS_EPSILON) : 0.f;
    return Pick{k, local};
}

} // namespace Velmix

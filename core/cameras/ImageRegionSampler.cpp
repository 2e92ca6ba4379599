#include "core/cameras/ImageRegionSampler.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

/// Marks a pixel that already belongs to a rectangle.
constexpr float MERGED = -1e30f;

float maxDiff(const Float4& a, const Float4& b) {
    return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
}

} // namespace

float ImageRegionSampler::build(Bitmap<Float4, 1>& image) {
    m_regions.clear();
    const int w = image.getWidth();
    const int h = image.getHeight();
    const float invW = w > 0 ? 1.f / float(w) : 0.f;
    const float invH = h > 0 ? 1.f / float(h) : 0.f;
    float total = 0.f;
    for (int x = 0; x < w; ++x) {
        int y = 0;
        while (y < h) {
            const Float4 c = image(x, y);
            if (c[0] == MERGED || std::isnan(c[0])) {
                ++y;
                continue;
            }
            int k = y + 1;
            while (k < h && maxDiff(c, image(x, k)) <= tolerance) {
                ++k;
            }
            Float4 sum;
            int l = x;
            for (;;) {
                for (int r = y; r < k; ++r) {
                    sum += image(l, r);
                    image(l, r).set(0, MERGED);
                }
                ++l;
                if (l == w) {
                    break;
                }
                bool joins = true;
                for (int r = y; r < k && joins; ++r) {
                    joins = maxDiff(c, image(l, r)) <= tolerance;
                }
                if (!joins) {
                    break;
                }
            }
            ImageRegion region;
            region.x = float(x) * invW;
            region.y = float(y) * invH;
            region.width = float(l) * invW - float(x) * invW;
            region.height = float(k) * invH - float(y) * invH;
            region.color = sum / float((k - y) * (l - x));
            const float weight = region.weight();
            total += weight;
            if (weight > 0.f) {
                m_regions.push_back(region);
            }
            y = k;
        }
    }
    if (m_regions.empty()) {
        ImageRegion whole;
        whole.width = 1.f;
        whole.height = 1.f;
        whole.color = Float4(1.f);
        m_regions.push_back(whole);
    }

    const int count = int(m_regions.size());
    m_cumulativeWeights.reallocate(count, false);
    float running = 0.f;
    for (int i = 0; i < count; ++i) {
        running += m_regions[std::size_t(i)].weight();
        m_cumulativeWeights[i] = running;
    }
    // Cells 0, 4, 8, ..., 4 x count; the last one holds count.
    const int g = 4 * count + 1;
    m_guide.reallocate(count + 1, false);
    m_guideScale = float(g - 1) / m_cumulativeWeights[count - 1];
    int j = 0;
    for (int k = 0; k < g; k += 4) {
        while (j<count&& float(k) / m_guideScale> m_cumulativeWeights[j]) {
            ++j;
        }
        m_guide[k / 4] = j;
    }
    m_guide[count] = count;
    return total;
}

int ImageRegionSampler::cellStart(int i, int begin, int end) const {
    // The same start as the stored cells are built from; entries rise with the cell, so the
    // search gives what a table of every cell would hold.
    const float start = float(i) / m_guideScale;
    const float* weights = m_cumulativeWeights.data();
    return int(std::lower_bound(weights + begin, weights + end, start) - weights);
}

std::pair<const ImageRegion*, float> ImageRegionSampler::sample(float u) const {
    const int count = m_cumulativeWeights.size();
    const int g = 4 * count + 1;
    const float t = u * m_cumulativeWeights[count - 1];
    int i = int(t * m_guideScale);
    i = std::clamp(i, 0, g - 2);
    const int b = i >> 2;
    const int low = m_guide[b];
    const int high = m_guide[b + 1];
    const int entry = (i & 3) == 0 ? low : cellStart(i, low, high);
    const int nextEntry = ((i + 1) & 3) == 0 ? high : cellStart(i + 1, entry, high);
    const int first = std::max(entry - 1, 0);
    const int last = std::min(nextEntry + 1, count);
    const float* begin = m_cumulativeWeights.data();
    int k = int(std::upper_bound(begin + first, begin + last, t) - begin);
    // u at or beyond the top (rounding) stays in the last region.
    k = std::min(k, count - 1);
    const float prev = k > 0 ? m_cumulativeWeights[k - 1] : 0.f;
    const float step = m_cumulativeWeights[k] - prev;
    float inside = step > 0.f ? (t - prev) / step : 0.f;
    inside = std::clamp(inside, 0.f, 0.9999999f);
    return {&m_regions[std::size_t(k)], inside};
}

} // namespace Velmix

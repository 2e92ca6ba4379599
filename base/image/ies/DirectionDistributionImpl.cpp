/*
 * Looks up light intensity by direction in an angle table and condenses the table into a few
 * summary values. The constructor stores the table, takes its mean, lets getResolution turn the
 * steepest slopes into a sampling grid, and runs eval over that grid to settle the two direction
 * summaries. Later calls only read those results. getMeanCosine sits in the base class and repeats
 * the same sphere sampling through the virtual methods, so it works for other implementations too.
 */
#include "base/image/ies/DirectionDistributionImpl.h"

#include "base/common/Utils.h"
#include "base/common/String.h"
#include "base/geometry/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Velmix {

namespace {

using Math::PI;
constexpr float DEGREES = 57.2957764f;

/// Bracket of value in ascending angles: indices i0, i1 and the weight of i1.
struct Bracket {
    int i0;
    int i1;
    float t;
};

// upper_bound finds the first angle above value, so angles[i0] <= value < angles[i1] inside the
// table and repeated angles cannot cause a division by zero. With angles 0, 45, 90 and value 60, k
// is 2, giving i0 = 1, i1 = 2, t = 15/45. Values outside the table get t = 0 and take the nearest
// end entry.
Bracket bracket(const Array<float>& angles, float value) {
    const int n = angles.size();
    const float* begin = angles.data();
    const int k = int(std::upper_bound(begin, begin + n, value) - begin);
    const int i0 = std::max(k - 1, 0);
    const int i1 = std::min(i0 + 1, n - 1);
    const float t = i0 != i1 && value > angles[0] ? (value - angles[i0]) / (angles[i1] - angles[i0]) : 0.f;
    return {i0, i1, t};
}

/// 4 * trunc(x) as a step count; not-a-number gives 0 and huge values a count beyond every cap.
int proposal(float x) {
    const double p = 4.0 * std::trunc(double(x));
    // The negated test also catches not-a-number, which a plain p < 0 would let through to the int
    // conversion.
    if (!(p >= 0.0)) {
        return 0;
    }
    return p > 1e9 ? 1000000000 : int(p);
}

} // namespace

float Abstract::DirectionDistribution::getMeanCosine(const Dir& axis) const {
    const Resolution res = getResolution();
    std::vector<std::pair<float, float>> theta(std::size_t(res.polar));
    for (int j = 0; j < res.polar; ++j) {
        // Equal steps in the cosine cut the sphere into bands of equal area, so samples need no
        // sine weight. Four polar steps give 0.75, 0.25, -0.25, -0.75.
        const float cosTheta = 1.f - 2.f * (float(j) + 0.5f) * (1.f / float(res.polar));
        theta[std::size_t(j)] = {cosTheta, std::sqrt(std::max(0.f, 1.f - cosTheta * cosTheta))};
    }
    const float w0 = 12.566371f / (float(res.polar) * float(res.azimuth));
    double sum = 0.0;
    double total = 0.0;
    for (int i = 0; i < res.azimuth; ++i) {
        const float phi = (float(i) + 0.5f) * (1.f / float(res.azimuth)) * 2.f * PI;
        const float cosPhi = std::cos(phi);
        const float sinPhi = std::sin(phi);
        for (const auto& [cosTheta, sinTheta] : theta) {
            const Dir d(sinTheta * cosPhi, sinTheta * sinPhi, cosTheta);
            const float c = d.x() * axis.x() + d.y() * axis.y() + d.z() * axis.z();
            if (c >= 0.f) {
                const float w = eval(d) * w0;
                total += w;
                sum += double(c) * w;
            }
        }
    }
    return float(sum / total);
}

DirectionDistributionImpl::DirectionDistributionImpl(Array<float> vertical, Array<float> horizontal,
                                                     Bitmap<float, 1> table)
    : verticalAngles(std::move(vertical)), horizontalAngles(std::move(horizontal)), intensities(std::move(table)) {
    const int h = horizontalAngles.size();
    const int v = verticalAngles.size();
    double sum = 0.0;
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < v; ++j) {
            sum += intensities(i, j);
        }
    }
    // Must be set before getResolution runs below, which divides by it.
    average = float(sum / (double(intensities.getWidth()) * intensities.getHeight()));

    const Resolution res = getResolution();
    float s[3] = {0.f, 0.f, 0.f};
    double lower = 0.0;
    double upper = 0.0;
    for (int i = 0; i < res.azimuth; ++i) {
        const float phi = (float(i) + 0.5f) * (1.f / float(res.azimuth)) * 2.f * PI;
        for (int j = 0; j < res.polar; ++j) {
            // g runs from straight up to straight down; 0.5 is the horizon and counts as lower.
            const float g = (float(j) + 0.5f) * (1.f / float(res.polar));
            const float cosTheta = 1.f - 2.f * g;
            const float sinTheta = std::sqrt(std::max(0.f, 1.f - cosTheta * cosTheta));
            const Dir d(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta);
            const float intensity = eval(d);
            (g >= 0.5f ? lower : upper) += intensity;
            s[0] += intensity * d.x();
            s[1] += intensity * d.y();
            s[2] += intensity * d.z();
        }
    }
    // A single azimuth step samples only phi = PI, so the sideways sums have nothing to cancel
    // them and would pass for a real lean.
    if (res.azimuth == 1) {
        s[0] = s[1] = 0.f;
    }
    const bool significant = std::fabs(s[0]) >= 0.0001f || std::fabs(s[1]) >= 0.0001f || std::fabs(s[2]) >= 0.0001f;
    principalDirection = significant && s[2] > 0.f ? Dir(0.f, 0.f, 1.f) : Dir(0.f, 0.f, -1.f);
    const double t = 1.0 / (lower + upper);
    // A table without light makes t * upper not-a-number; the negated test then selects the
    // downward direction.
    if (!(t * upper >= 0.001)) {
        hemisphereDirection = Dir(0.f, 0.f, -1.f);
    } else if (t * lower >= 0.001) {
        hemisphereDirection = Dir(0.f, 0.f, 0.f);
    } else {
        hemisphereDirection = Dir(0.f, 0.f, 1.f);
    }
}

float DirectionDistributionImpl::eval(const Dir& d) const {
    // Rounding can push d.z() slightly past 1, where acos gives not-a-number, hence the clamp.
    const float vertical = (PI - std::acos(std::clamp(d.z(), -1.f, 1.f))) * DEGREES;
    const float lastVertical = verticalAngles[verticalAngles.size() - 1];
    // A profile that stops at the horizon emits nothing upwards; one that starts there, nothing
    // downwards.
    if (vertical > 90.f && lastVertical <= 90.f) {
        return 0.f;
    }
    if (vertical < 90.f && verticalAngles[0] >= 90.f) {
        return 0.f;
    }
    float phi = std::atan2(d.y(), d.x());
    if (phi < 0.f) {
        phi += 2.f * PI;
    }
    float horizontal = phi * DEGREES;
    // Tables that end at 180 degrees are mirrored about the 0-180 plane.
    if (std::fabs(horizontalAngles[horizontalAngles.size() - 1] - 180.f) < 0.0001f && horizontal > 180.f) {
        horizontal = 360.f - horizontal;
    }
    const Bracket hb = bracket(horizontalAngles, horizontal);
    const Bracket vb = bracket(verticalAngles, vertical);
    const float tv = vb.t;
    const float th = hb.t;
    // Interpolates vertically within each of the two horizontal columns, then blends them by th.
    // With one horizontal angle both columns are the same and phi has no effect.
    return (tv * intensities(hb.i0, vb.i1) + (1.f - tv) * intensities(hb.i0, vb.i0)) * (1.f - th) +
           ((1.f - tv) * intensities(hb.i1, vb.i0) + tv * intensities(hb.i1, vb.i1)) * th;
}

Abstract::DirectionDistribution::Resolution DirectionDistributionImpl::getResolution() const {
    const int h = horizontalAngles.size();
    const int v = verticalAngles.size();
    float maxH = 0.f;
    float maxV = 0.f;
    for (int i = 0; i < h; ++i) {
        // The last column is compared with the first, closing the circle: for 0, 90, 180, 270 the
        // step is -270, wrapped to 90.
        const int next = i + 1 == h ? 0 : i + 1;
        float step = horizontalAngles[next] - horizontalAngles[i];
        // Wraps the step into (0, 360]; a loop adding 360 would never end for huge angles.
        if (step <= 0.f) {
            step = std::fmod(step, 360.f) + 360.f;
            if (!(step > 0.f)) {
                step = 360.f;
            }
        }
        for (int j = 0; j + 1 < v; ++j) {
            maxH = std::max(maxH, std::fabs(intensities(next, j) - intensities(i, j)) / step);
            // Repeated vertical angles divide by zero here. Equal intensities give not-a-number,
            // which std::max drops because the running maximum comes first; unequal ones give
            // infinity, which ends at the cap.
            maxV = std::max(maxV, std::fabs(intensities(i, j + 1) - intensities(i, j)) /
                                      (verticalAngles[j + 1] - verticalAngles[j]));
        }
    }
    const int proposedH = proposal(maxH / average * 360.f);
    const int proposedV = proposal(maxV / average * 180.f);
    // The cap of 1000 limits only the proposal; the table's own size is the floor. A slope of 4
    // per degree with average 64 gives 11.25, so 44 polar steps, but a table of 181 vertical
    // angles keeps 181.
    const Resolution result{std::max(std::min(proposedH, 1000), h), std::max(std::min(proposedV, 1000), v)};
    DEBUG_PRINT(String(u"IES proposed res: ") + toString(proposedH) + u" " + toString(proposedV) +
                u", final res: " + toString(result.azimuth) + u" " + toString(result.polar));
    return result;
}

} // namespace Velmix

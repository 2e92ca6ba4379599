#pragma once
// A value over the shutter interval [0, 1] for motion blur. Not animated: no samples, the value
// lives inline. Animated: n >= 2 samples, sample i at time i / (n - 1), linearly interpolated.
// Copying copies the samples (new storage only when the counts differ) and the inline value.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/geometry/AffineTm.h"

namespace Velmix {

namespace Detail {

/// (1 - f) * a + f * b, lane by lane.
template <typename T>
inline T interpolate(const T& a, const T& b, float f) {
    return T((1.f - f) * a + f * b);
}

/// Each row separately; the result is not re-orthogonalised.
inline AffineTm interpolate(const AffineTm& a, const AffineTm& b, float f) {
    return AffineTm((1.f - f) * a[0] + f * b[0], (1.f - f) * a[1] + f * b[1], (1.f - f) * a[2] + f * b[2]);
}

} // namespace Detail

template <typename T, typename Allocator = HeapAllocator>
class AnimatedType {
public:
    AnimatedType() = default;
    /// Not animated, holding the value.
    explicit AnimatedType(const T& value) : m_value(value) {}

    /// 0 when not animated, else at least 2.
    int getSamplesCount() const { return m_samples.size(); }
    bool isAnimated() const { return m_samples.size() != 0; }

    /// Counts of 2 or more allocate that many samples (the old ones are not kept); 0 or 1 frees
    /// the samples and leaves the value not animated, in its inline value.
    void setSamplesCount(int count) {
        if (count >= 2) {
            m_samples.reallocate(count, false);
        } else {
            m_samples.clear();
        }
    }

    /// Sample i; when not animated, the inline value (for i = 0).
    const T& getSample(int i) const { return isAnimated() ? m_samples[i] : m_value; }
    T& getSample(int i) { return isAnimated() ? m_samples[i] : m_value; }
    void setSample(int i, const T& value) { getSample(i) = value; }

    /// The inline value, also while samples are held (it then stands for nothing).
    const T& getInlineValue() const { return m_value; }

    /// Makes the value not animated, holding value.
    void setValue(const T& value) {
        m_samples.clear();
        m_value = value;
    }

    /// The value at a time of the shutter interval. Times at or below 0 (and NaN) give the first
    /// sample, times at or above 1 the last.
    T getValue(float time) const {
        const int n = m_samples.size();
        if (n == 0) {
            return m_value;
        }
        if (!(time > 0.f)) {
            return m_samples[0];
        }
        const float d = float(n - 1) * time;
        const int i = int(d);
        if (i >= n - 1) {
            return m_samples[n - 1];
        }
        return Detail::interpolate(m_samples[i], m_samples[i + 1], d - float(i));
    }

private:
    Array<T, Allocator, int> m_samples;
    T m_value{};
};

} // namespace Velmix

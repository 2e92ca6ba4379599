#pragma once
// A running average of the processor speed, sampled at most once per interval. Samples of 0 or
// less (speed unknown) are ignored and the next update tries again. Used from one thread at a time.

#include "base/common/Function.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"

#include <cstdint>

namespace Velmix::Utils {

class CpuSpeedMonitor : public Noncopyable {
public:
    /// Samples a CpuSpeedSampler; interval in milliseconds of a monotonic clock.
    explicit CpuSpeedMonitor(int interval);
    /// Samples sample() and reads the time in milliseconds from clockMs() (tests).
    CpuSpeedMonitor(int interval, SharedPtr<Function<double()>> sample, SharedPtr<Function<std::int64_t()>> clockMs);

    /// Samples when at least the interval has passed since the last positive sample.
    void update();
    /// Mean of the positive samples (MHz); 0 before the first one.
    double getCurrentAverage() const;
    /// Forgets the samples; the time of the last sample stays.
    void reset();

private:
    SharedPtr<Function<double()>> m_sample;
    SharedPtr<Function<std::int64_t()>> m_clockMs;
    std::int64_t m_lastSampleTime;
    int m_interval;
    double m_total = 0.0;
    std::uint32_t m_count = 0;
};

} // namespace Velmix::Utils

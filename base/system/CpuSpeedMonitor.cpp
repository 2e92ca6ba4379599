#include "base/system/CpuSpeedMonitor.h"

#include "base/system/CpuSpeedSampler.h"

#include <chrono>

namespace Velmix::Utils {

namespace {

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CpuSpeedMonitor::CpuSpeedMonitor(int interval)
    : CpuSpeedMonitor(interval,
                      makeFunction<double()>([sampler = makeShared<CpuSpeedSampler>()] { return sampler->getCurrent(); }),
                      makeFunction<std::int64_t()>([] { return steadyMilliseconds(); })) {}

CpuSpeedMonitor::CpuSpeedMonitor(int interval, SharedPtr<Function<double()>> sample,
                                 SharedPtr<Function<std::int64_t()>> clockMs)
    : m_sample(std::move(sample)), m_clockMs(std::move(clockMs)), m_interval(interval) {
    // Far enough back that the first update samples.
    m_lastSampleTime = (*m_clockMs)() - interval - 1;
}

void CpuSpeedMonitor::update() {
    if ((*m_clockMs)() - m_lastSampleTime < m_interval) {
        return;
    }
    const double speed = (*m_sample)();
    if (speed > 0.0) {
        ++m_count;
        m_total += speed;
        m_lastSampleTime = (*m_clockMs)();
    }
}

double CpuSpeedMonitor::getCurrentAverage() const {
    return m_count == 0 ? 0.0 : m_total / m_count;
}

void CpuSpeedMonitor::reset() {
    m_total = 0.0;
    m_count = 0;
}

} // namespace Velmix::Utils

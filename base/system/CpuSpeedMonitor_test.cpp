#include "base/system/CpuSpeedMonitor.h"

#include "base/io/TestDirectory.h"
#include "base/system/CpuSpeedSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace Velmix::Utils {
namespace {

// A monitor over a scripted sampler and a hand-moved clock.
struct ScriptedMonitor {
    std::int64_t now = 5000;
    std::vector<double> samples; // returned in turn; the last one repeats
    int calls = 0;
    CpuSpeedMonitor monitor;

    ScriptedMonitor(int interval, std::vector<double> script)
        : samples(std::move(script)),
          monitor(interval, makeFunction<double()>([this] {
                      const double value = samples[std::min<std::size_t>(std::size_t(calls), samples.size() - 1)];
                      ++calls;
                      return value;
                  }),
                  makeFunction<std::int64_t()>([this] { return now; })) {}
};

TEST(CpuSpeedMonitorTest, SamplesOnTheFirstUpdateThenOncePerInterval) {
    ScriptedMonitor m(1000, {3000.0, 3200.0, 3400.0});
    EXPECT_EQ(m.monitor.getCurrentAverage(), 0.0);
    std::vector<int> sampledAt;
    for (int i = 0; i < 30; ++i) {
        const int before = m.calls;
        m.monitor.update();
        if (m.calls != before) {
            sampledAt.push_back(i);
        }
        m.now += 100;
    }
    EXPECT_EQ(sampledAt, (std::vector<int>{0, 10, 20}));
    EXPECT_DOUBLE_EQ(m.monitor.getCurrentAverage(), 3200.0);
}

TEST(CpuSpeedMonitorTest, ResetForgetsSamplesButKeepsTheSampleTime) {
    ScriptedMonitor m(1000, {2000.0});
    m.monitor.update();
    ASSERT_EQ(m.calls, 1);
    m.monitor.reset();
    EXPECT_EQ(m.monitor.getCurrentAverage(), 0.0);
    EXPECT_EQ(m.calls, 1);
    m.now += 999;
    m.monitor.update();
    EXPECT_EQ(m.calls, 1);
    m.now += 1;
    m.monitor.update();
    EXPECT_EQ(m.calls, 2);
    EXPECT_DOUBLE_EQ(m.monitor.getCurrentAverage(), 2000.0);
}

TEST(CpuSpeedMonitorTest, UnknownSpeedIsIgnoredAndRetriedAtTheNextUpdate) {
    ScriptedMonitor m(1000, {0.0, std::nan(""), -5.0, 2500.0});
    for (int i = 0; i < 3; ++i) {
        m.monitor.update();
        EXPECT_EQ(m.monitor.getCurrentAverage(), 0.0);
        m.now += 1;
    }
    EXPECT_EQ(m.calls, 3);
    m.monitor.update();
    EXPECT_EQ(m.calls, 4);
    EXPECT_DOUBLE_EQ(m.monitor.getCurrentAverage(), 2500.0);
    m.monitor.update();
    EXPECT_EQ(m.calls, 4);
}

class CpuSpeedSamplerTest : public ::testing::Test {
protected:
    void writeFile(const char* relative, const std::string& text) {
        const std::filesystem::path path = m_dir.native() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    TestDirectory m_dir;
};

TEST_F(CpuSpeedSamplerTest, MeanOfTheCurrentFrequencies) {
    writeFile("cpu/cpu0/cpufreq/scaling_cur_freq", "2000000\n");
    writeFile("cpu/cpu1/cpufreq/scaling_cur_freq", "3000000\n");
    writeFile("cpu/cpu2/online", "1\n"); // no cpufreq
    writeFile("cpu/cpufreq/policy0/scaling_cur_freq", "9000000\n");
    writeFile("cpuinfo", "cpu MHz\t\t: 1000.0\n");
    CpuSpeedSampler sampler(m_dir / u"cpu", m_dir / u"cpuinfo");
    EXPECT_DOUBLE_EQ(sampler.getCurrent(), 2500.0);
    writeFile("cpu/cpu1/cpufreq/scaling_cur_freq", "4000000\n");
    EXPECT_DOUBLE_EQ(sampler.getCurrent(), 3000.0);
}

TEST_F(CpuSpeedSamplerTest, FallsBackToCpuinfoThenToZero) {
    writeFile("cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2596.144\nprocessor\t: 1\ncpu MHz\t\t: 2403.856\n"
                         "cpu MHz\t\t: garbage\n");
    EXPECT_DOUBLE_EQ(CpuSpeedSampler(m_dir / u"nocpu", m_dir / u"cpuinfo").getCurrent(), 2500.0);
    EXPECT_EQ(CpuSpeedSampler(m_dir / u"nocpu", m_dir / u"missing").getCurrent(), 0.0);
}

TEST(CpuSpeedSamplerLiveTest, ThisMachineHasASpeed) {
    CpuSpeedSampler sampler;
    const double mhz = sampler.getCurrent();
    EXPECT_GT(mhz, 100.0);
    EXPECT_LT(mhz, 20000.0);
    CpuSpeedMonitor monitor(0);
    monitor.update();
    EXPECT_GT(monitor.getCurrentAverage(), 100.0);
}

} // namespace
} // namespace Velmix::Utils

#include "core/common/Stats.h"

#include "base/common/Exception.h"
#include "core/api/SettingIds.h"
#include "core/common/TestingHosts.h"
#include "core/structs/FrameSettings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Velmix {
namespace {

std::int32_t g_now = 0;
std::int32_t fakeClock() {
    return g_now;
}

class StatsTest : public ::testing::Test {
protected:
    void SetUp() override { g_now = 1000; }
};

TEST_F(StatsTest, ReenteredStageContinuesItsTime) {
    Stats stats(fakeClock);
    stats.setStage(7);
    g_now += 300;
    stats.setStage(8);
    g_now += 50;
    EXPECT_EQ(stats.getStageTime(7), 300);
    EXPECT_EQ(stats.getStageTime(8), 50);
    stats.setStage(7);
    g_now += 20;
    EXPECT_EQ(stats.getStageTime(7), 320);
    EXPECT_EQ(stats.getStageTime(8), 50);
    EXPECT_EQ(stats.getCurrentStage(), 7);
}

TEST_F(StatsTest, TotalTimeCountsTheRunningStageButNeverStageZero) {
    Stats stats(fakeClock);
    g_now += 1000; // stage 0 time
    stats.setStage(3);
    g_now += 40;
    stats.setStage(7);
    g_now += 60;
    EXPECT_EQ(stats.getStageTime(0), 1000);
    EXPECT_EQ(stats.getTotalTime(), 100);
    stats.reset();
    EXPECT_EQ(stats.getCurrentStage(), 0);
    EXPECT_EQ(stats.getStageTime(3), 0);
    EXPECT_EQ(stats.getStageFlag(), 0);
}

TEST_F(StatsTest, PerWorkerCountersAreSummedSceneCountersAreNot) {
    Stats stats(fakeClock);
    ASSERT_GE(stats.workerRecordCount(), 1);
    const int workers = stats.workerRecordCount();
    for (int worker = 0; worker < 3; ++worker) {
        stats.addCounter(worker % workers, IStats::UHD_RECORDS, std::uint64_t(worker + 1));
    }
    EXPECT_EQ(stats.getCounter(IStats::UHD_RECORDS), 6u);
    stats.setSceneCounter(IStats::UNIQUE_PRIMITIVES, 19);
    EXPECT_EQ(stats.getCounter(IStats::UNIQUE_PRIMITIVES), 19u);
    // An index outside the records counts into the first one instead of writing elsewhere.
    stats.addCounter(workers + 5, IStats::RAYS, 2);
    stats.addCounter(-1, IStats::RAYS, 3);
    EXPECT_EQ(stats.getCounter(IStats::RAYS), 5u);
}

TEST_F(StatsTest, ConcurrentWorkersLoseNoCounts) {
    Stats stats(fakeClock);
    const int workers = stats.workerRecordCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stats, t, workers] {
            for (int i = 0; i < 100000; ++i) {
                stats.addCounter(t % workers, IStats::SAMPLES, 1);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(stats.getCounter(IStats::SAMPLES), 400000u);
}

TEST_F(StatsTest, SnapshotsAndExrStats) {
    Stats stats(fakeClock);
    stats.addCounter(0, IStats::RAYS, 10);
    stats.addCounter(0, IStats::SAMPLES, 4);
    stats.addCounter(0, IStats::PASSES, 1);
    stats.setStage(7);
    g_now += 250;
    const IFrameBuffer::ExrStats first = stats.takeSnapshot(true);
    EXPECT_EQ(first.rays, 10u);
    EXPECT_EQ(first.samples, 4u);
    EXPECT_EQ(first.passes, 1u);
    EXPECT_EQ(first.renderTime, 250);
    EXPECT_FALSE(first.missingElements);
    const IFrameBuffer::ExrStats after = stats.getExrStats();
    EXPECT_EQ(after.rays, 0u);
    EXPECT_EQ(after.samples, 0u);
    EXPECT_EQ(after.passes, 0u);
    // The running stage keeps its time.
    EXPECT_EQ(after.renderTime, 250);
}

TEST_F(StatsTest, AddedExrStatsCountInWorkerZeroAndTheRenderingStage) {
    Stats stats(fakeClock);
    IFrameBuffer::ExrStats node;
    node.passes = 10;
    node.rays = 7;
    node.renderTime = 500;
    stats.addExrStats(node);
    EXPECT_EQ(stats.getCounter(IStats::PASSES), 10u);
    EXPECT_EQ(stats.getStageTime(7), 500);
    // While the rendering stage runs, added time survives leaving the stage.
    stats.setStage(7);
    g_now += 100;
    stats.addExrStats(node);
    EXPECT_EQ(stats.getStageTime(7), 1100);
    stats.setStage(9);
    EXPECT_EQ(stats.getStageTime(7), 1100);
}

class SummaryTest : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        PropertyDescriptor::clearRegistry();
        PropertyDescriptor::registerCoreDescriptors();
        settings = Testing::MapSettings::withDefaults();
        settings.set(Setting::IMAGE_WIDTH, PropertyValue(100));
        settings.set(Setting::IMAGE_HEIGHT, PropertyValue(50));
    }
    void TearDown() override { PropertyDescriptor::clearRegistry(); }

    /// The summary's values as the frame's record reads them from the settings.
    static Stats::SummaryFrame summaryOf(const Testing::MapSettings& settings) {
        const FrameSettings frame = FrameSettings::read(settings);
        return {frame.image.regionStart, frame.image.regionEnd, frame.shading.primarySolver,
                frame.shading.secondarySolver};
    }

    Testing::MapSettings settings;
};

TEST_F(SummaryTest, EndOfRenderList) {
    Stats stats(fakeClock);
    stats.setSceneCounter(IStats::UNIQUE_PRIMITIVES, 12);
    stats.setSceneCounter(IStats::PRIMITIVES, 3456789);
    stats.setSceneCounter(IStats::LIGHTS, 2);
    stats.addCounter(0, IStats::SAMPLES, 10000);
    stats.addCounter(0, IStats::RAYS, 30000);
    stats.setStage(7);
    g_now += 2000;
    settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(1));
    settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(1));
    Testing::RecordingLogger logger;
    stats.logSummary(logger, summaryOf(settings));
    const std::vector<String> expected = {
        u"Unique Primitives: 12",
        u"Primitives with instancing: 3456789",
        u"Area lights: 2",
        u"Geometry groups: 0",
        u"Materials: 0",
        u"Instances: 0",
        u"Portals: 0",
        u"Avg samples per pixel: 2",
        u"Avg rays per sample: 3",
        u"Rays/s: 15000",
        u"Samples/s: 5000",
    };
    EXPECT_EQ(logger.texts(), expected);
    for (const LogMessage& message : logger.messages) {
        EXPECT_EQ(message.type, LogMessage::STATISTICS);
        EXPECT_EQ(message.code, LogMessage::NO_CODE);
        EXPECT_TRUE(message.detail.isEmpty());
    }
}

// Samples per pixel count the pixels the render really covers: the region clamped to the image.
TEST_F(SummaryTest, SamplesPerPixelUseTheRegionClampedToTheImage) {
    struct Case {
        int startX, startY, endX, endY;
        const char16_t* line;
    };
    // The image is 100 x 50; 10000 samples.
    const Case cases[] = {
        {0, 0, 0, 0, u"Avg samples per pixel: 2"},
        {50, 0, 0, 0, u"Avg samples per pixel: 4"},
        {0, 0, 400, 0, u"Avg samples per pixel: 2"},
        {50, 25, 400, 100, u"Avg samples per pixel: 8"},
        {-50, -10, 0, 0, u"Avg samples per pixel: 2"},
    };
    for (const Case& c : cases) {
        settings.set(Setting::IMAGE_REGION_START_X, PropertyValue(c.startX));
        settings.set(Setting::IMAGE_REGION_START_Y, PropertyValue(c.startY));
        settings.set(Setting::IMAGE_REGION_END_X, PropertyValue(c.endX));
        settings.set(Setting::IMAGE_REGION_END_Y, PropertyValue(c.endY));
        Stats stats(fakeClock);
        stats.addCounter(0, IStats::SAMPLES, 10000);
        Testing::RecordingLogger logger;
        stats.logSummary(logger, summaryOf(settings));
        EXPECT_EQ(logger.texts()[7], String(c.line)) << c.startX << " " << c.startY << " " << c.endX << " " << c.endY;
    }
}

TEST_F(SummaryTest, SolverRowsAppearOncePerDistinctSolver) {
    struct Case {
        int primary, secondary;
        std::vector<String> rows;
    };
    const Case cases[] = {
        {4, 4, {u"UHDCache records: 0", u"UHDCache records added during viz: 0", u"UHDCache rejected %: 25"}},
        {2, 4,
         {u"Photons in Photon Map: 0", u"UHDCache records: 0", u"UHDCache records added during viz: 0",
          u"UHDCache rejected %: 25"}},
        {5, 0,
         {u"IC records: 0", u"IC records added during rendering: 0", u"IC interpolations attempted: 8",
          u"IC avg records reported per interpolation: 2", u"IC avg records really used per interpolation: 0.5",
          u"IC rejected records: 0"}},
        {3, 1, {}},
    };
    for (const Case& c : cases) {
        Stats stats(fakeClock);
        stats.addCounter(0, IStats::UHD_INTERPOLATIONS, 4);
        stats.addCounter(0, IStats::UHD_REJECTED, 1);
        stats.addCounter(0, IStats::IC_INTERPOLATIONS, 8);
        stats.addCounter(0, IStats::IC_RECORDS_REPORTED, 16);
        stats.addCounter(0, IStats::IC_RECORDS_USED, 4);
        settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(c.primary));
        settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(c.secondary));
        Testing::RecordingLogger logger;
        stats.logSummary(logger, summaryOf(settings));
        const std::vector<String> texts = logger.texts();
        ASSERT_EQ(texts.size(), 11 + c.rows.size()) << c.primary << " " << c.secondary;
        EXPECT_EQ(std::vector<String>(texts.begin() + 11, texts.end()), c.rows);
    }
}

TEST_F(SummaryTest, CacheWithoutLookupsRejectedNone) {
    Stats stats(fakeClock);
    settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(1));
    settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(4));
    Testing::RecordingLogger logger;
    stats.logSummary(logger, summaryOf(settings));
    EXPECT_EQ(logger.texts().back(), String(u"UHDCache rejected %: 0"));
}

TEST_F(SummaryTest, InvalidSolverStopsAndAnEmptyRenderPrintsZeroRates) {
    Stats stats(fakeClock);
    Stats::SummaryFrame invalid = summaryOf(settings);
    invalid.primarySolver = 6;
    Testing::RecordingLogger logger;
    EXPECT_THROW(stats.logSummary(logger, invalid), Exception);

    // A frame that drew no sample (a scene export) has no mean to divide out.
    settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
    settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(0));
    Testing::RecordingLogger empty;
    stats.logSummary(empty, summaryOf(settings));
    ASSERT_GE(empty.texts().size(), 11u);
    EXPECT_EQ(empty.texts()[7], String(u"Avg samples per pixel: 0"));
    EXPECT_EQ(empty.texts()[8], String(u"Avg rays per sample: 0"));
    EXPECT_EQ(empty.texts()[10], String(u"Samples/s: 0"));
}

TEST(StatsLine, FloatsUseSixSignificantDigits) {
    Testing::RecordingLogger logger;
    Stats::logStatLine(logger, u"x", 3456789.f);
    Stats::logStatLine(logger, u"y", std::uint64_t(3456789));
    EXPECT_EQ(logger.texts()[0], String(u"x: 3.45679e+06"));
    EXPECT_EQ(logger.texts()[1], String(u"y: 3456789"));
}

} // namespace
} // namespace Velmix

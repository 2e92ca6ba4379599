/*
 * Takes a Stats object through its stages with a clock set by hand and compares the whole status
 * line at each step.
 */
#include "standalone/RenderProgress.h"

#include "core/common/Stats.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

std::int32_t g_clockMs = 0;
std::int32_t testClock() {
    return g_clockMs;
}

TEST(RenderProgress, StatusFollowsTheStages) {
    Stats stats(testClock);
    EXPECT_EQ(RenderProgress::statusText(stats), String(u"Starting"));
    stats.setStage(IStats::STAGE_GEOMETRY);
    g_clockMs = 1500;
    EXPECT_EQ(RenderProgress::statusText(stats), String(u"Preparing geometry | 0:00:01"));
    stats.setStage(IStats::STAGE_RENDERING);
    // Nothing rendered yet: no division by a zero time.
    EXPECT_EQ(RenderProgress::statusText(stats), String(u"Rendering | pass 0 | 0:00:01 | 0 samples/s"));
    // Rendering began at 1500 ms, so its stage time is now 2000 ms, while the elapsed time counts
    // from the start. The samples of both slots add up to 3,000,000, which makes 1,500,000 per
    // second.
    g_clockMs = 3500;
    stats.addCounter(0, IStats::PASSES, 12);
    stats.addCounter(0, IStats::SAMPLES, 2'000'000);
    stats.addCounter(1, IStats::SAMPLES, 1'000'000);
    EXPECT_EQ(RenderProgress::statusText(stats), String(u"Rendering | pass 12 | 0:00:03 | 1,500,000 samples/s"));
    EXPECT_EQ(RenderProgress::statusText(stats, 0.254f),
              String(u"Rendering | pass 12 | 25% | 0:00:03 | 1,500,000 samples/s"));
}

} // namespace
} // namespace Velmix

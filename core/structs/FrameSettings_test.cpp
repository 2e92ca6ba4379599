/*
 * Runs the settings reader against an in-memory store filled with defaults and compares three
 * things: the returned record, the store afterwards and the logged messages. The first two tests
 * go through readAndWriteBack and cover clamping, reporting, the single read of each setting and
 * the untouched store after a throw. The last one uses the read-only path to check the derived
 * region and depth limits. Ranges and defaults come from the registered descriptors, so
 * registration has to precede every test.
 */
#include "core/structs/FrameSettings.h"

#include "core/api/SettingIds.h"
#include "core/common/TestingHosts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Velmix {
namespace {

using Testing::MapSettings;
using Testing::RecordingLogger;

class FrameSettingsTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The case table below already dereferences
    // descriptors while it is being built, so they must exist by then.
    static void SetUpTestSuite() { PropertyDescriptor::registerCoreDescriptors(); }
};

TEST_F(FrameSettingsTest, OutOfRangeValuesAreReportedClampedAndWrittenBackOnce) {
    // One bad value per case: what the store holds, what record and store must hold afterwards,
    // and a fragment the warning must contain.
    struct Case {
        int id;
        PropertyValue stored;
        PropertyValue expected;
        const char16_t* warning;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bound nearest to the value wins: 300 threads become 256, and a shadow bias of -1 lies
    // above its upper limit, so it drops to -2.
    const Case cases[] = {
        {Setting::SYSTEM_NUM_THREADS, PropertyValue(300), PropertyValue(256),
         u"'system.numThreads': value 300 is outside the range [-256, 256]"},
        {Setting::GEOMETRY_SHADOW_BIAS, PropertyValue(-1.f), PropertyValue(-2.f),
         u"'geometry.shadowBias': value -1 is outside the range [-8, -2]"},
        // An enumeration number no name stands for.
        {Setting::SYSTEM_RANDOM_SAMPLER, PropertyValue(12),
         PropertyValue(PropertyDescriptor::get(Setting::SYSTEM_RANDOM_SAMPLER)->maxValue.getInt()),
         u"'system.randomSampler': value 12"},
        {Setting::SHADING_PRIMARY_SOLVER, PropertyValue(-3), PropertyValue(0),
         u"'shading.primarySolver': value -3"},
        // NaN takes the default.
        {Setting::GEOMETRY_SHADOW_BIAS, PropertyValue(nan),
         PropertyDescriptor::get(Setting::GEOMETRY_SHADOW_BIAS)->defaultValue, u"'geometry.shadowBias'"},
        // A setting the record does not hold is clamped and written back all the same.
        {Setting::SYSTEM_VFB_UPDATE_INTERVAL, PropertyValue(-5),
         PropertyDescriptor::get(Setting::SYSTEM_VFB_UPDATE_INTERVAL)->minValue, u"'system.vfbUpdateInterval'"},
    };
    // Each case gets its own store and logger, because the checks expect exactly one clamped entry
    // and one message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        MapSettings settings = MapSettings::withDefaults();
        settings.set(c.id, c.stored);
        RecordingLogger logger;
        const FrameSettings record = FrameSettings::readAndWriteBack(settings, &logger);
        // ASSERT rather than EXPECT: the next lines index element 0, which an empty vector does
        // not have.
        ASSERT_EQ(record.clamped.size(), 1u);
        EXPECT_EQ(record.clamped[0].first, c.id);
        EXPECT_EQ(record.clamped[0].second, c.expected);
        EXPECT_EQ(settings.get(c.id), c.expected);
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].type, LogMessage::WARNING);
        EXPECT_TRUE(logger.messages[0].text.contains(c.warning)) << logger.messages[0].text.toUtf8();

        // Clamped once: the next frame reads the store quietly.
        EXPECT_TRUE(FrameSettings::readAndWriteBack(settings, &logger).clamped.empty());
        // Still the one message of the first read, so the second read added none.
        EXPECT_EQ(logger.messages.size(), 1u);
    }
}

TEST_F(FrameSettingsTest, AReadAsksForEachSettingOnceAndWritesNothingInRange) {
    MapSettings settings = MapSettings::withDefaults();
    // A copy, taken before the read, to compare the whole store with afterwards.
    const auto before = settings.values;
    RecordingLogger logger;
    const FrameSettings record = FrameSettings::readAndWriteBack(settings, &logger);
    EXPECT_TRUE(record.clamped.empty());
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_EQ(settings.values, before);
    for (const auto& [id, count] : settings.getsOf) {
        EXPECT_EQ(count, 1) << "setting " << id;
    }
    // Keeps the loop above from passing on an empty map: at least the image width must have been
    // asked for.
    EXPECT_EQ(settings.getsOf.count(Setting::IMAGE_WIDTH), 1u);

    // A value of another type throws, and nothing is written back.
    settings.set(Setting::IMAGE_WIDTH, PropertyValue(1.5f));
    // Out of range on purpose: a write-back would turn 300 into 256, so finding 300 after the
    // throw shows that nothing was written.
    settings.set(Setting::SYSTEM_NUM_THREADS, PropertyValue(300));
    EXPECT_THROW(FrameSettings::readAndWriteBack(settings, &logger), Exception);
    EXPECT_EQ(settings.get(Setting::SYSTEM_NUM_THREADS), PropertyValue(300));
}

// The record resolves what several users derive: the region (an end of 0 meaning the image's
// width or height, clamped to the image) and the path-depth limits of the engines and solvers.
TEST_F(FrameSettingsTest, RegionAndDepthsAreResolvedOnce) {
    // All rows use a 64 x 48 image. In the second, end x 0 becomes 64 while end y stays 20. In the
    // last, end (10, 5) lies before start (30, 20) and is raised to it, giving an empty region
    // instead of a negative size.
    const struct {
        int startX, startY, endX, endY;
        Pixel start, end;
    } regions[] = {
        {0, 0, 0, 0, {0, 0}, {64, 48}},
        {8, 4, 0, 20, {8, 4}, {64, 20}},
        // Beyond the image, and an end before the start.
        {60, 10, 5000, 9000, {60, 10}, {64, 48}},
        {70, 50, 80, 90, {64, 48}, {64, 48}},
        {30, 20, 10, 5, {30, 20}, {30, 20}},
    };
    for (const auto& c : regions) {
        MapSettings settings = MapSettings::withDefaults();
        settings.set(Setting::IMAGE_WIDTH, PropertyValue(64));
        settings.set(Setting::IMAGE_HEIGHT, PropertyValue(48));
        settings.set(Setting::IMAGE_REGION_START_X, PropertyValue(c.startX));
        settings.set(Setting::IMAGE_REGION_START_Y, PropertyValue(c.startY));
        settings.set(Setting::IMAGE_REGION_END_X, PropertyValue(c.endX));
        settings.set(Setting::IMAGE_REGION_END_Y, PropertyValue(c.endY));
        const FrameSettings record = FrameSettings::read(settings);
        EXPECT_EQ(record.image.resolution(), Pixel(64, 48));
        EXPECT_EQ(record.image.regionStart, c.start) << c.startX << " " << c.endX;
        EXPECT_EQ(record.image.regionEnd, c.end) << c.startX << " " << c.endX;
        EXPECT_EQ(record.image.regionRect(), PixelRect(c.start.x, c.start.y, c.end.x, c.end.y));
    }

    // The tracer limit is the ray depth minus 1. A photon depth below 1 falls back to the tracer
    // limit, so 25 and -1 give 24 and 24; otherwise it is reduced by 1 itself, so 10 and 4 give 9
    // and 3.
    const struct {
        int rayDepth, photonsDepth;
        int shading, tracer, photons;
    } depths[] = {
        {25, -1, 25, 24, 24},
        {1, 0, 1, 0, 0},
        {10, 4, 10, 9, 3},
    };
    for (const auto& c : depths) {
        MapSettings settings = MapSettings::withDefaults();
        settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(c.rayDepth));
        settings.set(Setting::GI_PHOTONS_DEPTH, PropertyValue(c.photonsDepth));
        const FrameSettings record = FrameSettings::read(settings);
        EXPECT_EQ(record.depth.shading, c.shading) << c.rayDepth;
        EXPECT_EQ(record.depth.tracer, c.tracer) << c.rayDepth;
        EXPECT_EQ(record.depth.photons, c.photons) << c.photonsDepth;
    }
}

} // namespace
} // namespace Velmix

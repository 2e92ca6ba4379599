#include "core/common/ColorMapping.h"
#include "core/structs/FrameSettings.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"
#include "core/api/SettingIds.h"
#include "core/common/TestingHosts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

class ColorMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        PropertyDescriptor::clearRegistry();
        PropertyDescriptor::registerCoreDescriptors();
        settings = Testing::MapSettings::withDefaults();
    }
    void TearDown() override { PropertyDescriptor::clearRegistry(); }

    Testing::MapSettings settings;
    Testing::RecordingLogger logger;
};

TEST_F(ColorMappingTest, DefaultsGiveTheIdentity) {
    const ColorMapping mapping(FrameSettings::read(settings, &logger).colorMap);
    EXPECT_FLOAT_EQ(mapping.exposure, 1.f);
    EXPECT_FLOAT_EQ(mapping.highlightFactor, 1.f);
    EXPECT_NEAR(mapping.invGamma, 0.4545f, 1e-4f);
    EXPECT_NEAR(mapping.meanScale, 1.f, 1e-5f);
    EXPECT_FALSE(mapping.contrastEnabled);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(mapping.matrix(r, c), r == c ? 1.f : 0.f, 1e-5f) << r << c;
        }
    }
    EXPECT_TRUE(logger.messages.empty());
}

TEST_F(ColorMappingTest, SimpleExposureScalesEveryRow) {
    for (float ev : {1.f, -1.f}) {
        settings.set(Setting::COLOR_MAP_SIMPLE_EXPOSURE, PropertyValue(ev));
        const ColorMapping mapping(FrameSettings::read(settings).colorMap);
        const ColorMapping base;
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(mapping.matrix(r, r), base.matrix(r, r) * std::pow(2.f, ev), 1e-5f);
        }
    }
}

TEST_F(ColorMappingTest, PhotographicExposure) {
    settings.set(Setting::COLOR_MAP_USE_PHOTOGRAPHIC, PropertyValue(true));
    const ColorMappingParams params = FrameSettings::read(settings).colorMap;
    EXPECT_FLOAT_EQ(params.exposureTime, 0.02f);
    const ColorMapping mapping(params);
    EXPECT_NEAR(mapping.exposure, 0.0445f, 1e-4f);
    EXPECT_NEAR(mapping.meanScale, mapping.exposure, 1e-5f);
}

TEST_F(ColorMappingTest, ZeroTintChannelKeepsTheInverseFinite) {
    settings.set(Setting::COLOR_MAP_TINT, PropertyValue(1.f, 0.f, 1.f));
    const ColorMappingParams params = FrameSettings::read(settings).colorMap;
    EXPECT_EQ(params.tint[1], 1e-6f);
    const ColorMapping mapping(params);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(std::isfinite(mapping.inverse(r, c)));
        }
    }
    EXPECT_NEAR(mapping.inverse(1, 1) * mapping.matrix(1, 1), 1.f, 1e-4f);
}

TEST_F(ColorMappingTest, ContrastCurve) {
    settings.set(Setting::COLOR_MAP_CONTRAST, PropertyValue(2.f));
    const ColorMapping mapping(FrameSettings::read(settings).colorMap);
    EXPECT_TRUE(mapping.contrastEnabled);
    EXPECT_NEAR(mapping.contrastScale, 2.164f, 1e-3f);
    EXPECT_FLOAT_EQ(mapping.contrastNegated, -2.f);
    // The curve maps 0 to 0 and 1 to 1.
    for (float x : {0.f, 1.f}) {
        const float y = mapping.contrastScale / (1.f + std::exp(mapping.contrastNegated * (x - 0.5f))) + mapping.contrastOffset;
        EXPECT_NEAR(y, x, 1e-5f);
    }
}

TEST_F(ColorMappingTest, WhiteBalanceAndOutOfRangeValues) {
    settings.set(Setting::COLOR_MAP_COLOR_TEMP, PropertyValue(3200.f));
    const ColorMapping warm(FrameSettings::read(settings).colorMap);
    const AffineTm expected = colorAdaptationTransform(3200.f, 6500.f);
    for (int r = 0; r < 3; ++r) {
        EXPECT_FLOAT_EQ(warm.matrix(r, r), expected(r, r));
    }
    // A gamma of 0 from a host is clamped to the setting's minimum and reported.
    settings.set(Setting::COLOR_MAP_GAMMA, PropertyValue(0.f));
    const ColorMappingParams params = FrameSettings::read(settings, &logger).colorMap;
    EXPECT_FLOAT_EQ(params.gamma, 0.1f);
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].type, LogMessage::WARNING);
    EXPECT_TRUE(logger.messages[0].text.contains(u"colorMap.gamma"));
    EXPECT_TRUE(logger.messages[0].text.contains(u"[0.1, 10]"));
}

TEST_F(ColorMappingTest, WrongTypeThrows) {
    settings.set(Setting::COLOR_MAP_TINT, PropertyValue(1.f));
    EXPECT_THROW(FrameSettings::read(settings).colorMap, Exception);
}

} // namespace
} // namespace Velmix

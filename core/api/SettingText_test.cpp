#include "core/api/SettingText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace Velmix {
namespace {

float fromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(SettingText, EveryFiniteFloatReadsBackExactly) {
    std::mt19937 random(1234);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        const float value = fromBits(random());
        if (!std::isfinite(value)) {
            continue;
        }
        const String text = Detail::formatSettingFloat(value);
        float back = 0.f;
        ASSERT_EQ(Detail::readStreamFloat(text, 0, back), text.length()) << text.toUtf8();
        ASSERT_EQ(std::memcmp(&back, &value, sizeof(value)), 0) << text.toUtf8();
        ++checked;
    }
    EXPECT_GT(checked, 190000);
    const float inf = std::numeric_limits<float>::infinity();
    for (float value : {inf, -inf, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()}) {
        float back = 0.f;
        const String text = Detail::formatSettingFloat(value);
        EXPECT_EQ(Detail::readStreamFloat(text, 0, back), text.length()) << text.toUtf8();
        EXPECT_EQ(back, value);
    }
}

TEST(SettingText, ShortValuesKeepTheirShortForm) {
    struct Case {
        float value;
        const char16_t* text;
    };
    const Case cases[] = {{0.55f, u"0.55"}, {100000.f, u"100000"}, {1e-05f, u"1e-05"}, {-6.07f, u"-6.07"},
                          {1234567.f, u"1234567"}, {0.1234567f, u"0.1234567"}, {2.2f, u"2.2"}, {0.f, u"0"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Detail::formatSettingFloat(c.value), String(c.text));
    }
}

TEST(SettingText, StreamRulesForNumbers) {
    struct IntCase {
        const char16_t* text;
        int end;
        int value;
    };
    const IntCase ints[] = {{u"  42abc", 4, 42}, {u"-2147483648", 11, -2147483647 - 1}, {u"2147483648", -1, 0},
                            {u"+7", 2, 7},       {u"- 7", -1, 0},                        {u"", -1, 0},
                            {u"\t\n9", 3, 9}};
    for (const IntCase& c : ints) {
        int value = 0;
        EXPECT_EQ(Detail::readStreamInt(c.text, 0, value), c.end) << String(c.text).toUtf8();
        if (c.end >= 0) {
            EXPECT_EQ(value, c.value);
        }
    }
    struct FloatCase {
        const char16_t* text;
        int end;
        float value;
    };
    const FloatCase floats[] = {{u" 1.5x", 4, 1.5f},   {u".5", 2, 0.5f},  {u"5.", 2, 5.f},    {u"-1e3,", 4, -1000.f},
                                {u"1e", -1, 0.f},      {u"1e99", -1, 0.f}, {u".", -1, 0.f},    {u"nan", -1, 0.f},
                                {u"+INF", 4, std::numeric_limits<float>::infinity()},
                                {u"-infinity", 9, -std::numeric_limits<float>::infinity()}};
    for (const FloatCase& c : floats) {
        float value = 0.f;
        EXPECT_EQ(Detail::readStreamFloat(c.text, 0, value), c.end) << String(c.text).toUtf8();
        if (c.end >= 0) {
            EXPECT_EQ(value, c.value) << String(c.text).toUtf8();
        }
    }
}

} // namespace
} // namespace Velmix

#include "core/api/IFrameBuffer.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

using ExrStats = IFrameBuffer::ExrStats;

ExrStats stats(std::uint64_t rays, std::uint64_t samples, std::uint64_t passes, std::int32_t time) {
    ExrStats s;
    s.rays = rays;
    s.samples = samples;
    s.passes = passes;
    s.renderTime = time;
    return s;
}

TEST(ExrStatsTest, TextFormRoundTrips) {
    const ExrStats s = stats(1000000, 2000, 3, 45000);
    EXPECT_EQ(s.toString(), String(u"1000000 2000 3 45000"));
    EXPECT_EQ(ExrStats::fromString(s.toString()), s);
    EXPECT_EQ(*ExrStats::parse(s.toString()), s);
    const ExrStats extreme = stats(18446744073709551615ull, 0, 7, -2147483647 - 1);
    EXPECT_EQ(extreme.toString(), String(u"18446744073709551615 0 7 -2147483648"));
    EXPECT_EQ(ExrStats::fromString(extreme.toString()), extreme);
    EXPECT_EQ(*ExrStats::parse(extreme.toString()), extreme);
}

TEST(ExrStatsTest, LenientReadingStopsAtTheFirstBadField) {
    const struct {
        const char16_t* text;
        ExrStats expected;
    } cases[] = {
        {u"", stats(0, 0, 0, 0)},
        {u"x", stats(0, 0, 0, 0)},
        {u"5 6", stats(5, 6, 0, 0)},
        {u"  5\t6\n7 8 9", stats(5, 6, 7, 8)},
        {u"5 x 7 8", stats(5, 0, 0, 0)},
        // A negative count is not wrapped into a huge one.
        {u"-5 6 7 8", stats(0, 0, 0, 0)},
        {u"1 2 3 99999999999", stats(1, 2, 3, 0)},
        {u"1 2 3 -45", stats(1, 2, 3, -45)},
    };
    for (const auto& c : cases) {
        const ExrStats s = ExrStats::fromString(c.text);
        EXPECT_EQ(s, c.expected) << String(c.text).toUtf8();
        EXPECT_FALSE(s.missingElements);
    }
}

TEST(ExrStatsTest, StrictParsingRefusesAnythingButTheFourFields) {
    for (const char16_t* bad :
         {u"", u"x", u"5 6", u"5 6 7", u"1 2 3 4 5", u"1 2 3 4x", u"1 2x 3 4", u"-1 2 3 4",
          u"1 2 3 2147483648", u"18446744073709551616 2 3 4", u"1,2,3,4"}) {
        EXPECT_FALSE(ExrStats::parse(bad).hasValue()) << String(bad).toUtf8();
    }
    EXPECT_EQ(*ExrStats::parse(u" 1 2 3 4\n"), stats(1, 2, 3, 4));
}

} // namespace
} // namespace Velmix

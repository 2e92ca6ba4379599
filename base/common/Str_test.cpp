/*
 * Checks the Str formatters and the Utils separators, mostly with tables of input and expected
 * text. Expected values that hold a locale separator are built from the same Utils functions the
 * code calls, so the tests do not depend on the locale of the machine. Clock-based results are
 * checked by length and separator positions alone. One test changes the process-wide numeric
 * locale and has to put it back for the tests after it.
 */
#include "base/common/Str.h"

#include "base/common/Exception.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

namespace Velmix {

namespace {
// Lets the getTime cases hold for a locale with a point as well as one with a comma.
String dp() {
    return toString(Utils::decimalPointCharacter());
}
} // namespace

TEST(StrTest, GetFormattedFixedDecimals) {
    struct Case {
        double value;
        int decimals;
        const char16_t* expected;
    };
    // The expected texts follow the stored binary value: 0.1 with 20 decimals shows the digits
    // beyond the rounded 0.1. Negative zero keeps its sign, -1 decimals selects six, and infinity
    // gets no decimals.
    const Case cases[] = {
        {3.14159, 2, u"3.14"},
        {2.5, 0, u"2"}, // round half to even, as the stream does
        {3.5, 0, u"4"},
        {-1.005, 1, u"-1.0"},
        {1234567.891, 3, u"1234567.891"},
        {0.0, 3, u"0.000"},
        {-0.0, 1, u"-0.0"},
        {1e21, 0, u"1000000000000000000000"},
        {0.1, 20, u"0.10000000000000000555"},
        {1.0 / 3.0, -1, u"0.333333"},
        {std::numeric_limits<double>::infinity(), 2, u"inf"},
    };
    for (const Case& c : cases) {
        // The streamed value and decimals tell which row of the table failed.
        EXPECT_EQ(Str::getFormatted(c.value, c.decimals), String(c.expected)) << c.value << " / " << c.decimals;
    }
    // Very many decimals are padded with zeros.
    const String many = Str::getFormatted(0.5, 2000);
    // "0." takes 2 characters and the decimals 2000, of which the last 900 are appended and not
    // converted.
    EXPECT_EQ(many.length(), 2002);
    EXPECT_TRUE(many.startsWith(u"0.5000"));
}

TEST(StrTest, GetFormattedCountGroupsThousands) {
    const String sep = toString(Utils::thousandsSeparatorCharacter());
    EXPECT_EQ(Str::getFormatted(std::uint64_t(0)), String(u"0"));
    EXPECT_EQ(Str::getFormatted(std::uint64_t(999)), String(u"999"));
    EXPECT_EQ(Str::getFormatted(std::uint64_t(1000)), u"1" + sep + u"000");
    EXPECT_EQ(Str::getFormatted(std::uint64_t(1234567)), u"1" + sep + u"234" + sep + u"567");
    // This count and the next one lie on both sides of the switch to millions.
    EXPECT_EQ(Str::getFormatted(std::uint64_t(99999999)), u"99" + sep + u"999" + sep + u"999");
    EXPECT_EQ(Str::getFormatted(std::uint64_t(100000000)), String(u"100 M"));
    EXPECT_EQ(Str::getFormatted(std::uint64_t(123456789)), String(u"123 M"));
    // 18446744073709551615 divided by 1000000 leaves 18446744073709, so this case covers grouping
    // and the suffix together.
    EXPECT_EQ(Str::getFormatted(std::numeric_limits<std::uint64_t>::max()),
              u"18" + sep + u"446" + sep + u"744" + sep + u"073" + sep + u"709 M");
}

TEST(StrTest, GetTime) {
    struct Case {
        int ms;
        char16_t separator;
        int decimals;
        String expected;
    };
    // The smallest int is 2147483648 ms without its sign: 596 hours leave 1883648 ms, which is 31
    // minutes and 23 seconds. Its absolute value does not fit an int, so this row fails if the
    // 64-bit step is lost. The row with 3723999 ms shows that decimals are cut and not rounded up
    // into the seconds.
    const Case cases[] = {
        {3723004, u':', 0, u"1:02:03"},
        {3723004, u':', 3, u"1:02:03" + dp() + u"004"},
        {3723999, u':', 2, u"1:02:03" + dp() + u"99"},
        {-61000, u':', 0, u"-0:01:01"},
        {360000000, u':', 0, u"100:00:00"},
        {0, u'-', 1, u"0-00-00" + dp() + u"0"},
        {500, u':', 1, u"0:00:00" + dp() + u"5"},
        {std::numeric_limits<int>::min(), u':', 0, u"-596:31:23"},
        {std::numeric_limits<int>::max(), u':', 0, u"596:31:23"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str::getTime(c.ms, c.separator, c.decimals), c.expected) << c.ms;
    }
}

TEST(StrTest, DatesAndTimestamps) {
    std::tm time{};
    time.tm_year = 124;
    time.tm_mon = 1;
    time.tm_mday = 9;
    EXPECT_EQ(Str::getIsoDate(time), String(u"2024-02-09"));
    // 1900 - 1800 is the year 100, printed without a leading zero.
    time.tm_year = -1800;
    EXPECT_EQ(Str::getIsoDate(time), String(u"100-02-09"));

    EXPECT_TRUE(Str::getTimestamp(Flags<TimestampFormat>()).isEmpty());
    const String date = Str::getTimestamp(TimestampFormat::DATE);
    EXPECT_EQ(date.length(), 10);
    EXPECT_EQ(date[4], u'-');
    const String clock = Str::getTimestamp(TimestampFormat::TIME);
    // ASSERT stops the test here, so that a text that is too short is not indexed below.
    ASSERT_EQ(clock.length(), 8);
    EXPECT_EQ(clock[2], u':');
    EXPECT_EQ(clock[5], u':');
    const String both = Str::getTimestamp(TimestampFormat::DATE | TimestampFormat::TIME);
    // 10 characters of date, one blank and 8 of time.
    ASSERT_EQ(both.length(), 19);
    EXPECT_EQ(both[10], u' ');
}

TEST(StrTest, GetRenderPassMessage) {
    EXPECT_EQ(Str::getRenderPassMessage(0, 0), String(u"Rendering initial pass"));
    EXPECT_EQ(Str::getRenderPassMessage(4, 0), String(u"Rendering pass 5"));
    EXPECT_EQ(Str::getRenderPassMessage(4, 10), String(u"Pass 5/10"));
    EXPECT_EQ(Str::getRenderPassMessage(0, 3), String(u"Pass 1/3"));
    // The pass number is raised by one for display, which would overflow in int here.
    EXPECT_EQ(Str::getRenderPassMessage(std::numeric_limits<int>::max(), 0), String(u"Rendering pass 2147483648"));
}

TEST(StrTest, GetExportString) {
    struct Case {
        const char16_t* input;
        const char16_t* expected;
    };
    // The row with a path shows that backslashes alone cause no quoting, and the row after the tab
    // shows that they are not doubled inside quotes.
    const Case cases[] = {
        {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
        {u"plain", u"plain"},
        {u"C:\\dir\\file", u"C:\\dir\\file"},
        {u"a\tb", u"\"a\tb\""},
        {u"a b\\c", u"\"a b\\c\""},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str::getExportString(c.input), String(c.expected));
    }
}

TEST(StrTest, ThrowReadExportedStringException) {
    try {
        Str::throwReadExportedStringException(u"bad token");
        // Reached only if the call returns; FAIL does not throw, so the handler below cannot
        // swallow it.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), String(u"bad token"));
    }
}

TEST(StrTest, EscapeFilename) {
    struct Case {
        const char16_t* input;
        const char16_t* expected;
    };
    // The fifth row holds all twelve replaced characters and expects twelve underscores. Question
    // mark and angle brackets are not in the set and stay, and "..." is not one of the two special
    // names.
    const Case cases[] = {
        {u".", u"_"},
        {u"..", u"__"},
        {u"...", u"..."},
        {u"a:b", u"a_b"},
        {u"*\"/\\[]:;|=,\n", u"____________"},
        {u"what?<x>", u"what?<x>"},
        {u"", u""},
        {u"name.ext", u"name.ext"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str::escapeFilename(c.input), String(c.expected));
    }
}

TEST(StrTest, EscapeForLogLeavesNoControlCharacterAndBoundsTheLine) {
    struct Case {
        String input;
        int maxLength;
        const char16_t* expected;
    };
    // The text with a NUL is given its length of 6, because a terminated literal would end at the
    // NUL. U+00A0 lies just above the last escaped character, U+009F, and must stay. In the last
    // row the limit of 2 counts line feeds, not the 8 characters they turn into.
    const Case cases[] = {
        {u"a\r\nb\tc", 1000, u"a\\x0d\\x0ab c"},
        // A terminal's escape sequences, a bell, DEL and the 8-bit control introducer.
        {u"\x1b]0;title\x07\x1b[2J\x7f\x9b", 1000, u"\\x1b]0;title\\x07\\x1b[2J\\x7f\\x9b"},
        {String(u"nul\0in", 6), 1000, u"nul\\x00in"},
        {u"caf\u00e9 \u4e2d \u00a0", 1000, u"caf\u00e9 \u4e2d \u00a0"},
        {u"abcdefgh", 3, u"abc... (5 more characters)"},
        {u"\n\n\n\n", 2, u"\\x0a\\x0a... (2 more characters)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str::escapeForLog(c.input, c.maxLength), String(c.expected)) << c.input.toUtf8();
    }
    // Uses the default limit of 1000; the ending "... (4000 more characters)" is 26 characters
    // long.
    EXPECT_EQ(Str::escapeForLog(String(std::string(5000, 'x').c_str())).length(), 1000 + 26);
}

TEST(StrTest, GetFormattedIgnoresProcessLocale) {
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
    // Both locales write a decimal comma. The second is tried only if the first is not installed;
    // with neither, the locale stays as it was and the check below still runs.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // EXPECT and not ASSERT, so that the locale is restored even after a failure.
    EXPECT_EQ(Str::getFormatted(2.25, 2), String(u"2.25"));
    std::setlocale(LC_NUMERIC, previousC.c_str());
}

TEST(StrTest, LocaleSeparatorsAreStable) {
    const char16_t point = Utils::decimalPointCharacter();
    EXPECT_NE(point, 0);
    EXPECT_EQ(Utils::decimalPointCharacter(), point);
    // 0 is a valid answer here, for a locale without grouping, so two calls are compared and the
    // value itself is not checked.
    EXPECT_EQ(Utils::thousandsSeparatorCharacter(), Utils::thousandsSeparatorCharacter());
}

} // namespace Velmix

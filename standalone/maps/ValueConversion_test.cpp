#include "standalone/maps/ValueConversion.h"

#include <gtest/gtest.h>

#include <locale>

namespace Velmix {
namespace {

TEST(ValueConversionTest, StreamRulesForOneNumber) {
    struct Case {
        const char16_t* text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {u" 2.5", true, 2.5f},  {u"1.5abc", true, 1.5f}, {u"-3e2", true, -300.f}, {u"+4", true, 4.f},
        {u"5.", true, 5.f},     {u"", false, 0.f},       {u"abc", false, 0.f},    {u"1,5", true, 1.f},
    };
    for (const Case& c : cases) {
        float value = -1.f;
        EXPECT_EQ(fromString(String(c.text), value), c.ok) << String(c.text).toUtf8();
        if (c.ok) {
            EXPECT_EQ(value, c.value) << String(c.text).toUtf8();
        }
    }
    int i = 0;
    EXPECT_TRUE(fromString(String(u"  -12x"), i));
    EXPECT_EQ(i, -12);
    EXPECT_FALSE(fromString(String(u"99999999999"), i));
}

TEST(ValueConversionTest, ThreeNumbersAndMatrices) {
    Rgb c;
    EXPECT_TRUE(fromString(String(u"1 2 3 4"), c));
    EXPECT_EQ(c.b(), 3.f);
    EXPECT_FALSE(fromString(String(u"1 2"), c));
    Dir d;
    EXPECT_TRUE(fromString(String(u"\n0.5\t-1  2e1"), d));
    EXPECT_EQ(d.z(), 20.f);
    Pos p;
    EXPECT_TRUE(fromString(String(u"7 8 9"), p));
    EXPECT_EQ(p.y(), 8.f);
    AffineTm tm;
    EXPECT_TRUE(fromString(String(u"1 2 3 4\n5 6 7 8\n9 10 11 12"), tm));
    EXPECT_EQ(tm(1, 3), 8.f);
    EXPECT_EQ(tm(2, 0), 9.f);
    EXPECT_FALSE(fromString(String(u"1 0 0 0 0 1 0 0 0 0 1"), tm));
}

TEST(ValueConversionTest, FlagsReadTheirFourWordsOnly) {
    struct Case {
        const char16_t* text;
        bool ok;
        bool value;
    };
    const Case cases[] = {
        {u"true", true, true},   {u" TRUE\n", true, true}, {u"1", true, true},     {u"False", true, false},
        {u"\t0 ", true, false}, {u"yes", false, false},   {u"10", false, false},  {u"", false, false},
        {u"true x", false, false},
    };
    for (const Case& c : cases) {
        for (const bool before : {false, true}) {
            bool value = before;
            EXPECT_EQ(fromString(String(c.text), value), c.ok) << String(c.text).toUtf8();
            EXPECT_EQ(value, c.ok ? c.value : before) << String(c.text).toUtf8();
        }
    }
}

TEST(ValueConversionTest, ChildrenReadOnlyWhenPresent) {
    const XmlReaderNode document(String(u"<a><b>2.5</b><c>x</c></a>"));
    const XmlReaderNode& a = *document.getChild(u"a");
    float value = -1.f;
    EXPECT_FALSE(readChild(a, u"missing", value));
    EXPECT_EQ(value, -1.f);
    EXPECT_TRUE(readChild(a, u"b", value));
    EXPECT_EQ(value, 2.5f);
    bool flag = true;
    EXPECT_FALSE(readChild(a, u"c", flag));
    EXPECT_TRUE(flag);
}

/// A locale that writes and reads "," as the decimal point.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(ValueConversionTest, NumbersReadInTheClassicLocaleWhateverTheGlobalOne) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    float value = 0.f;
    const bool ok = fromString(String(u"0.25"), value);
    Rgb c;
    const bool three = fromString(String(u"0.5 0.25 0.125"), c);
    std::locale::global(previous);
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 0.25f);
    EXPECT_TRUE(three);
    EXPECT_EQ(c.b(), 0.125f);
}

} // namespace
} // namespace Velmix

#include "base/common/Expected.h"
#include "base/common/Exception.h"

#include <gtest/gtest.h>

namespace Velmix {

namespace {

Expected<int, String> parseDigit(char16_t c) {
    if (c < u'0' || c > u'9') {
        return makeUnexpected(String(u"not a digit"));
    }
    return int(c - u'0');
}

} // namespace

TEST(ExpectedTest, ValueOrError) {
    Expected<int, String> good = parseDigit(u'7');
    ASSERT_TRUE(good.hasValue());
    EXPECT_EQ(good.value(), 7);

    Expected<int, String> bad = parseDigit(u'x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), String(u"not a digit"));
    EXPECT_THROW((void)bad.value(), Exception);

    bad = good;
    EXPECT_EQ(*bad, 7);
    good = parseDigit(u'-');
    EXPECT_FALSE(good.hasValue());
}

TEST(ExpectedTest, SameTypeForValueAndError) {
    Expected<String, String> value = String(u"v");
    Expected<String, String> error = makeUnexpected(String(u"e"));
    EXPECT_TRUE(value.hasValue());
    EXPECT_FALSE(error.hasValue());
    Expected<String, String> moved(std::move(error));
    EXPECT_EQ(moved.error(), String(u"e"));
}

} // namespace Velmix

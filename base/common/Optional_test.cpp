#include "base/common/Optional.h"
#include "base/common/Exception.h"
#include "base/common/SharedPtr.h"

#include <gtest/gtest.h>

namespace Velmix {

TEST(OptionalTest, GetWithoutValueThrows) {
    Optional<int> empty;
    EXPECT_FALSE(empty.hasValue());
    try {
        (void)empty.get();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), String(u"bad_optional_access"));
    }
    const Optional<String> constEmpty;
    EXPECT_THROW((void)constEmpty.get(), Exception);
    EXPECT_EQ(empty.getOr(4), 4);
}

TEST(OptionalTest, HoldsAndResetsValue) {
    auto shared = makeShared<int>(1);
    Optional<SharedPtr<int>> holder = shared;
    ASSERT_TRUE(holder);
    EXPECT_EQ(*holder.get(), 1);
    EXPECT_EQ(shared.useCount(), 2);
    holder.reset(); // destroys the held value
    EXPECT_FALSE(holder.hasValue());
    EXPECT_EQ(shared.useCount(), 1);

    Optional<String> text = String(u"x");
    EXPECT_EQ(text->length(), 1);
    text.emplace(u"yz");
    EXPECT_EQ(text.get(), String(u"yz"));
    EXPECT_EQ(Optional<int>(3), Optional<int>(3));
    EXPECT_FALSE(Optional<int>(3) == Optional<int>());
}

} // namespace Velmix

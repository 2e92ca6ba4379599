#include "standalone/maps/EnumTables.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

TEST(EnumTablesTest, NamesMatchWithAsciiLettersFolded) {
    EXPECT_EQ(enumFromString<UvMapper::WrapMode>(u"repeat"), 1);
    EXPECT_EQ(enumFromString<UvMapper::WrapMode>(u"MIRROR"), 2);
    EXPECT_EQ(enumFromString<UvMapper::WrapMode>(u"Repeat "), ENUM_NO_MATCH);
    EXPECT_EQ(enumFromString<UvMapper::WrapMode>(u""), ENUM_NO_MATCH);
    EXPECT_EQ(enumFromString<UvMapper::WrapMode>(u"Clam"), ENUM_NO_MATCH);
    EXPECT_EQ(enumFromString<UvMapper::MappingMode>(u"FORCEENVIRO"), 3);
    EXPECT_EQ(enumFromString<ShadowCatcherMtlData::ShadingMode>(u"finalnoalpha"), 3);
    // Only ASCII letters fold: a dotless capital I is not an "i".
    EXPECT_EQ(enumFromString<UvMapper::EnviroMode>(u"Spher\u0130cal"), ENUM_NO_MATCH);
}

TEST(EnumTablesTest, AllowedValuesInValueOrder) {
    EXPECT_EQ(joinAllowedValues(enumNames<UvMapper::WrapMode>()), u"'Clamp', 'Repeat', 'Mirror', ");
    EXPECT_EQ(joinAllowedValues(enumNames<UvMapper::MappingMode>()), u"'uvw', 'world', 'local', 'forceEnviro', ");
    EXPECT_TRUE(joinAllowedValues(Array<String>()).isEmpty());
}

} // namespace
} // namespace Velmix

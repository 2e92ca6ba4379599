#include "base/platform/gui/ResourceModule.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

const std::uint8_t FIRST[] = {1, 2, 3};
const std::uint8_t SECOND[] = {4, 5};

TEST(ResourceModuleTest, FindsResourcesByTypeAndId) {
    const ResourceModule module{{ResourceModule::Type::FILE, 7, FIRST},
                                {ResourceModule::Type::RCDATA, 8, SECOND}};

    const ArrayView<const std::uint8_t> file = module.find(ResourceModule::Type::FILE, 7);
    EXPECT_EQ(file.data(), FIRST);
    EXPECT_EQ(file.size(), 3);
    EXPECT_EQ(module.find(ResourceModule::Type::RCDATA, 8).data(), SECOND);

    // The type is part of the name: id 7 is no raw-data resource.
    EXPECT_EQ(module.find(ResourceModule::Type::RCDATA, 7).data(), nullptr);
    EXPECT_EQ(module.find(ResourceModule::Type::FILE, 9).data(), nullptr);
    EXPECT_TRUE(module.find(ResourceModule::Type::FILE, 9).isEmpty());
}

TEST(ResourceModuleTest, LaterAddReplacesAndIdZeroNamesNothing) {
    ResourceModule module;
    module.add(ResourceModule::Type::FILE, 65535, FIRST);
    module.add(ResourceModule::Type::FILE, 65535, SECOND);
    module.add(ResourceModule::Type::FILE, 0, FIRST);

    EXPECT_EQ(module.find(ResourceModule::Type::FILE, 65535).data(), SECOND);
    EXPECT_EQ(module.find(ResourceModule::Type::FILE, 0).data(), nullptr);
}

} // namespace
} // namespace Velmix

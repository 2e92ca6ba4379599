#include "base/system/GdiUtils.h"

#include "base/common/String.h"
#include "base/platform/gui/ImageTesting.h"
#include "base/platform/gui/ResourceModule.h"
#include "base/system/Lib.h"

#include <gtest/gtest.h>

#include <vector>

#include <wx/image.h>

namespace Velmix {
namespace {

std::vector<std::uint8_t> tinyPng() {
    wxImage picture(3, 1);
    picture.SetRGB(wxRect(0, 0, 3, 1), 1, 2, 3);
    return Testing::encodeImage(picture, wxBITMAP_TYPE_PNG);
}

// Without a display the library still starts, decodes resources and answers the display objects
// with null.
TEST(GdiUtilsNoDisplayTest, LibraryStartDecodesResourcesAndDisplayObjectsAreNull) {
    ASSERT_TRUE(Lib::startup());
    const std::vector<std::uint8_t> png = tinyPng();
    const ResourceModule module{{ResourceModule::Type::RCDATA, 5, ArrayView<const std::uint8_t>(png)}};

    const wxImage image = GdiUtils::Detail::loadImageFromResource(5, &module, RgbBytes());
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(GdiUtils::loadBitmapFromResource(5, &module, RgbBytes()), nullptr);
    EXPECT_EQ(GdiUtils::createFont(-16, 400, u"Arial"), nullptr);
    Lib::shutdown();
}

} // namespace
} // namespace Velmix

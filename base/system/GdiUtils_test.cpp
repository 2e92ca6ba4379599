#include "base/system/GdiUtils.h"

#include "base/common/String.h"
#include "base/platform/gui/ImageTesting.h"
#include "base/platform/gui/ResourceModule.h"
#include "base/platform/gui/WindowTestApp.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

namespace Velmix {
namespace {

using Testing::pixel;

// A 2 x 2 picture with one colour per pixel: red, green on top, blue, yellow below.
wxImage quadrants() {
    wxImage picture(2, 2);
    picture.SetRGB(0, 0, 255, 0, 0);
    picture.SetRGB(1, 0, 0, 255, 0);
    picture.SetRGB(0, 1, 0, 0, 255);
    picture.SetRGB(1, 1, 255, 255, 0);
    return picture;
}

// The quadrants with the top-left pixel half transparent, as PNG bytes.
std::vector<std::uint8_t> quadrantPng() {
    wxImage picture = quadrants();
    picture.InitAlpha();
    picture.SetAlpha(0, 0, 128);
    return Testing::encodeImage(picture, wxBITMAP_TYPE_PNG);
}

const RgbBytes WHITE(255, 255, 255);
const std::uint8_t NOT_AN_IMAGE[] = {1, 2, 3, 4, 5, 6, 7, 8};

class GdiUtilsTest : public ::testing::Test {
protected:
    // The decoders run before the fixture's picture is encoded and until it is gone.
    struct Decoders {
        Decoders() { GdiUtils::startup(); }
        ~Decoders() { GdiUtils::shutdown(); }
    } m_decoders;
    const std::vector<std::uint8_t> m_png = quadrantPng();
    const ResourceModule m_module{{ResourceModule::Type::RCDATA, 3507, ArrayView<const std::uint8_t>(m_png)},
                                  {ResourceModule::Type::FILE, 3508, ArrayView<const std::uint8_t>(m_png)},
                                  {ResourceModule::Type::RCDATA, 3509, NOT_AN_IMAGE}};
};

TEST_F(GdiUtilsTest, ResourcePictureIsLaidOverTheBackground) {
    for (std::uint32_t id : {3507u, 0x70000u + 3507u}) {
        const wxImage image = GdiUtils::Detail::loadImageFromResource(id, &m_module, WHITE);
        ASSERT_TRUE(image.IsOk()) << id;
        EXPECT_FALSE(image.HasAlpha());
        EXPECT_EQ(pixel(image, 0, 0), (std::array<int, 3>{255, 127, 127})) << id;
        EXPECT_EQ(pixel(image, 1, 1), (std::array<int, 3>{255, 255, 0})) << id;
    }
}

TEST_F(GdiUtilsTest, MissingOrUndecodableResourcesGiveNothing) {
    struct Case {
        const char* what;
        std::uint32_t id;
        NativeModule module;
    };
    const Case cases[] = {{"missing id", 3510, &m_module},
                          {"file resource is no raw data", 3508, &m_module},
                          {"not an image", 3509, &m_module},
                          {"no module", 3507, nullptr}};
    for (const Case& c : cases) {
        EXPECT_FALSE(GdiUtils::Detail::loadImageFromResource(c.id, c.module, WHITE).IsOk()) << c.what;
        EXPECT_EQ(GdiUtils::loadBitmapFromResource(c.id, c.module, WHITE), nullptr) << c.what;
    }
}

// Without a display the toolkit's bitmaps and fonts cannot exist: their makers give null.
class GdiUtilsWindowTest : public WindowTestApp {
protected:
    const char* noDisplayReason() const override { return nullptr; }
};

TEST_F(GdiUtilsWindowTest, BitmapFromResourceIsOpaqueOnTheBackground) {
    GdiUtils::startup();
    const std::vector<std::uint8_t> png = quadrantPng();
    const ResourceModule module{{ResourceModule::Type::RCDATA, 1, ArrayView<const std::uint8_t>(png)}};

    const auto bitmap = GdiUtils::loadBitmapFromResource(0x10001, &module, RgbBytes(0, 0, 0));
    if (headless()) {
        // The picture decodes; the bitmap it would become needs the display.
        EXPECT_TRUE(GdiUtils::Detail::loadImageFromResource(0x10001, &module, RgbBytes(0, 0, 0)).IsOk());
        EXPECT_EQ(bitmap, nullptr);
        GdiUtils::shutdown();
        return;
    }
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetSize(), wxSize(2, 2));
    const wxImage image = bitmap->ConvertToImage();
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_EQ(pixel(image, 0, 0), (std::array<int, 3>{128, 0, 0}));
    EXPECT_EQ(pixel(image, 1, 0), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(GdiUtils::loadBitmapFromResource(2, &module, RgbBytes(0, 0, 0)), nullptr);
    GdiUtils::shutdown();
}

TEST_F(GdiUtilsWindowTest, DrawBitmapStretchesTheWholeBitmapIntoTheRectangle) {
    VELMIX_SKIP_WITHOUT_DISPLAY("drawing into a bitmap needs one");
    const wxBitmap source(quadrants());

    wxBitmap target(40, 40, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        GdiUtils::drawBitmap(&dc, &source, wxRect(10, 10, 20, 20));
        // Nothing to draw: none of these may touch the target.
        GdiUtils::drawBitmap(&dc, nullptr, wxRect(0, 0, 40, 40));
        GdiUtils::drawBitmap(&dc, &source, wxRect(0, 0, 0, 40));
        GdiUtils::drawBitmap(nullptr, &source, wxRect(0, 0, 40, 40));
    }
    const wxImage drawn = target.ConvertToImage();

    // The middle of each quarter of the rectangle shows one source pixel; outside stays white.
    const std::pair<wxPoint, std::array<int, 3>> expected[] = {
        {{15, 15}, {255, 0, 0}},    {{25, 15}, {0, 255, 0}},     {{15, 25}, {0, 0, 255}},
        {{25, 25}, {255, 255, 0}},  {{5, 20}, {255, 255, 255}},  {{35, 20}, {255, 255, 255}},
        {{20, 5}, {255, 255, 255}}, {{20, 35}, {255, 255, 255}}, {{9, 9}, {255, 255, 255}},
        {{30, 30}, {255, 255, 255}}};
    for (const auto& [point, colour] : expected) {
        const std::array<int, 3> actual = pixel(drawn, point.x, point.y);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(actual[channel], colour[channel], 8)
                << point.x << "," << point.y << " channel " << channel;
        }
    }
}

TEST_F(GdiUtilsWindowTest, CreateFontGivesHeightWeightAndFace) {
    const auto arial = GdiUtils::createFont(-16, 600, u"Arial");
    if (headless()) {
        EXPECT_EQ(arial, nullptr);
        EXPECT_EQ(GdiUtils::createFont(12, 0, u""), nullptr);
        return;
    }
    ASSERT_NE(arial, nullptr);
    EXPECT_TRUE(arial->IsOk());
    EXPECT_EQ(arial->GetNumericWeight(), 600);
    EXPECT_EQ(arial->GetFaceName(), "Arial");
    EXPECT_FALSE(arial->GetStyle() == wxFONTSTYLE_ITALIC);
    EXPECT_FALSE(arial->GetUnderlined());

    struct Case {
        int weight;
        int expected;
    };
    for (const Case& c : {Case{0, 400}, Case{100, 100}, Case{900, 900}, Case{5000, 1000}, Case{-3, 1}}) {
        const auto font = GdiUtils::createFont(12, c.weight, u"");
        ASSERT_NE(font, nullptr) << c.weight;
        EXPECT_EQ(font->GetNumericWeight(), c.expected) << c.weight;
    }

    // Text in a font twice the height is about twice as tall, whichever sign the height has.
    wxBitmap canvas(10, 10, 24);
    wxMemoryDC dc(canvas);
    const auto textHeight = [&dc](int height) {
        dc.SetFont(*GdiUtils::createFont(height, 400, u"Arial"));
        return dc.GetTextExtent("Hg").y;
    };
    const int small = textHeight(-16);
    EXPECT_EQ(textHeight(16), small);
    EXPECT_GT(small, 12);
    EXPECT_NEAR(double(textHeight(-32)) / small, 2.0, 0.25);
}

} // namespace
} // namespace Velmix

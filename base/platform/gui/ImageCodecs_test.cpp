#include "base/platform/gui/ImageCodecs.h"

#include "base/platform/gui/ImageTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include <wx/colour.h>
#include <wx/image.h>
#include <wx/log.h>

namespace Velmix {
namespace {

using Testing::pixel;

class ImageCodecsTest : public ::testing::Test {
protected:
    void SetUp() override { ImageCodecs::startup(); }
    void TearDown() override { ImageCodecs::shutdown(); }
};

const RgbBytes BACKGROUND(10, 20, 30);

TEST_F(ImageCodecsTest, TransparencyTakesTheBackgroundColour) {
    // One colour under four alpha values: see-through, opaque and two partial ones.
    wxImage picture(4, 1);
    picture.SetRGB(wxRect(0, 0, 4, 1), 200, 100, 50);
    picture.InitAlpha();
    const unsigned char alphas[] = {0, 255, 128, 1};
    for (int x = 0; x < 4; ++x) {
        picture.SetAlpha(x, 0, alphas[x]);
    }

    const std::vector<std::uint8_t> bytes = Testing::encodeImage(picture, wxBITMAP_TYPE_PNG);
    const wxImage image = ImageCodecs::decodeOnBackground(ArrayView<const std::uint8_t>(bytes), BACKGROUND);

    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetSize(), wxSize(4, 1));
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_FALSE(image.HasMask());
    EXPECT_EQ(pixel(image, 0, 0), (std::array<int, 3>{10, 20, 30}));
    EXPECT_EQ(pixel(image, 1, 0), (std::array<int, 3>{200, 100, 50}));
    EXPECT_EQ(pixel(image, 2, 0), (std::array<int, 3>{105, 60, 40}));
    EXPECT_EQ(pixel(image, 3, 0), (std::array<int, 3>{11, 20, 30}));
}

TEST_F(ImageCodecsTest, TransparentColourTakesTheBackgroundColour) {
    // A 2 x 1 GIF: palette {250, 0, 0}, {0, 255, 0}, index 1 transparent, pixels 0 and 1.
    // clang-format off
    const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen
                                250, 0, 0, 0, 255, 0,                                  // palette
                                0x21, 0xF9, 4, 1, 0, 0, 1, 0,                          // transparency
                                0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                       // image
                                2, 2, 0x44, 0x0A, 0,                                   // clear 0 1 end
                                0x3B};
    // clang-format on

    const wxImage image = ImageCodecs::decodeOnBackground(gif, BACKGROUND);

    ASSERT_TRUE(image.IsOk());
    EXPECT_FALSE(image.HasMask());
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_EQ(pixel(image, 0, 0), (std::array<int, 3>{250, 0, 0}));
    EXPECT_EQ(pixel(image, 1, 0), (std::array<int, 3>{10, 20, 30}));
}

TEST_F(ImageCodecsTest, OpaqueFormatsDecodeUnchanged) {
    wxImage picture(3, 2);
    picture.SetRGB(wxRect(0, 0, 3, 2), 40, 80, 120);
    picture.SetRGB(2, 1, 255, 255, 255);
    for (wxBitmapType type : {wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_TIF}) {
        const std::vector<std::uint8_t> bytes = Testing::encodeImage(picture, type);
        const wxImage image =
            ImageCodecs::decodeOnBackground(ArrayView<const std::uint8_t>(bytes), BACKGROUND);
        ASSERT_TRUE(image.IsOk()) << type;
        EXPECT_EQ(image.GetSize(), wxSize(3, 2)) << type;
        EXPECT_EQ(pixel(image, 0, 0), (std::array<int, 3>{40, 80, 120})) << type;
        EXPECT_EQ(pixel(image, 2, 1), (std::array<int, 3>{255, 255, 255})) << type;
    }
}

TEST_F(ImageCodecsTest, DamagedOrMissingBytesGiveNoImage) {
    wxImage picture(8, 8);
    std::vector<std::uint8_t> truncated = Testing::encodeImage(picture, wxBITMAP_TYPE_PNG);
    truncated.resize(truncated.size() / 2);
    const std::vector<std::uint8_t> garbage(64, 0x5A);

    EXPECT_FALSE(ImageCodecs::decodeOnBackground({}, BACKGROUND).IsOk());
    EXPECT_FALSE(ImageCodecs::decodeOnBackground(ArrayView<const std::uint8_t>(garbage), BACKGROUND).IsOk());
    EXPECT_FALSE(
        ImageCodecs::decodeOnBackground(ArrayView<const std::uint8_t>(truncated), BACKGROUND).IsOk());
}

TEST_F(ImageCodecsTest, ThreadsDecodingAtOnceLeaveTheLogAsItWas) {
    // Several threads decode at once, damaged data among it, each keeping the toolkit's messages
    // off meanwhile; afterwards the messages are on or off as before.
    wxImage picture(4, 4);
    picture.SetRGB(wxRect(0, 0, 4, 4), 40, 80, 120);
    const std::vector<std::uint8_t> png = Testing::encodeImage(picture, wxBITMAP_TYPE_PNG);
    const std::vector<std::uint8_t> garbage(64, 0x5A);
    const bool logging = wxLog::IsEnabled();
    std::vector<int> decoded(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < decoded.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const std::vector<std::uint8_t>& bytes = (i + t) % 2 ? garbage : png;
                decoded[t] += ImageCodecs::decodeOnBackground(ArrayView<const std::uint8_t>(bytes), BACKGROUND).IsOk();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wxLog::IsEnabled(), logging);
    EXPECT_EQ(decoded, std::vector<int>(8, 20));
}

TEST(ImageCodecsStartupTest, ShutdownRemovesOnlyWhatStartupAdded) {
    // A decoder registered by someone else before start-up stays after shut-down.
    wxImage::CleanUpHandlers();
    wxImage::AddHandler(new wxBMPHandler);

    ImageCodecs::startup();
    ImageCodecs::startup();
    for (wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_ICO, wxBITMAP_TYPE_BMP,
                              wxBITMAP_TYPE_GIF, wxBITMAP_TYPE_TIF}) {
        EXPECT_NE(wxImage::FindHandler(type), nullptr) << type;
    }
    ImageCodecs::shutdown();

    EXPECT_EQ(wxImage::FindHandler(wxBITMAP_TYPE_PNG), nullptr);
    EXPECT_EQ(wxImage::FindHandler(wxBITMAP_TYPE_GIF), nullptr);
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_BMP), nullptr);
    wxImage::RemoveHandler(wxImage::FindHandler(wxBITMAP_TYPE_BMP)->GetName());
}

} // namespace
} // namespace Velmix

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace Velmix {
namespace {

using PF = Image::PixelFormat;
using TestImages::fixture;
using TestImages::messageOf;

std::vector<int> bytesOf(const Image& image) {
    return std::vector<int>(image.data().data(), image.data().data() + image.data().size());
}

TEST(TgaTest, Decodes) {
    const struct {
        const char16_t* fixture;
        int width, height;
        PF format;
        std::vector<int> bytes; // rows from the bottom
    } cases[] = {
        // Blue, green, red in the file; the first stored row is the bottom one.
        {u"tga/rgb24.tga", 2, 1, PF::RGB8, {30, 20, 10, 60, 50, 40}},
        // Descriptor bit 5: the first stored row is the top one.
        {u"tga/rgb24_top.tga", 1, 2, PF::RGB8, {60, 50, 40, 30, 20, 10}},
        // 8 bits are grey whatever the image type says.
        {u"tga/grey8_type2.tga", 2, 1, PF::GREY8, {7, 200}},
        {u"tga/grey8_type3.tga", 2, 1, PF::GREY8, {7, 200}},
        // Run packet 0x83 repeats one pixel 4 times, raw packet 0x03 carries 4 pixels.
        {u"tga/rle32.tga", 2, 4, PF::RGBA8, {3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4,
                                             12, 11, 10, 13, 22, 21, 20, 23, 32, 31, 30, 33, 42, 41, 40, 43}},
        {u"tga/rle8.tga", 3, 1, PF::GREY8, {9, 9, 77}},
        // A run of 4 in an image of 3 pixels is cut short at the last pixel.
        {u"tga/rle_overrun.tga", 3, 1, PF::RGB8, {3, 2, 1, 3, 2, 1, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        const Image image(fixture(c.fixture), ImageFormat::FROM_FILE_NAME);
        EXPECT_EQ(image.descriptor().width, c.width) << String(c.fixture).toUtf8();
        EXPECT_EQ(image.descriptor().height, c.height) << String(c.fixture).toUtf8();
        EXPECT_EQ(image.descriptor().format, c.format) << String(c.fixture).toUtf8();
        EXPECT_FLOAT_EQ(image.descriptor().gamma, 2.2f);
        EXPECT_EQ(bytesOf(image), c.bytes) << String(c.fixture).toUtf8();
    }
}

TEST(TgaTest, Errors) {
    const char16_t* const shortData = u"Could not extract the required number of bytes from the input stream";
    const struct {
        const char16_t* fixture;
        const char16_t* message;
    } cases[] = {
        {u"tga/type0.tga", u"Not a TGA file. Invalid header: No data present in the TGA stream"},
        {u"tga/colour_mapped.tga", u"Unsupported TGA image format."},
        {u"tga/bits16.tga", u"Unsupported TGA image bit depth."},
        {u"tga/zero_width.tga", u"Invalid TGA image resolution."},
        {u"tga/short_header.tga", u"Could not load object from the stream."},
        {u"tga/short_pixels.tga", shortData},
        {u"tga/short_rle.tga", u"Could not load object from the stream."},
        {u"tga/huge.tga", u"Unsupported image size: 65535 x 65535 pixels."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { Image image(fixture(c.fixture), ImageFormat::FROM_FILE_NAME); }), String(c.message))
            << String(c.fixture).toUtf8();
    }
}

} // namespace
} // namespace Velmix

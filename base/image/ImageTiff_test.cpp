#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace Velmix {
namespace {

using PF = Image::PixelFormat;
using TestImages::fixture;
using TestImages::messageOf;

constexpr float U16 = 1.f / 65535.f;

/// The stored values of every pixel, rows from the bottom, as floats (8-bit formats as bytes).
std::vector<float> valuesOf(const Image& image) {
    const auto& d = image.descriptor();
    const std::int64_t count = std::int64_t(d.width) * d.height * d.pixelFormatChannelCount();
    std::vector<float> values;
    if (d.format == PF::GREY32F || d.format == PF::RGB32F || d.format == PF::RGBA32F) {
        const float* p = reinterpret_cast<const float*>(image.data().data());
        values.assign(p, p + count);
    } else {
        values.assign(image.data().data(), image.data().data() + count);
    }
    return values;
}

TEST(TiffTest, SixteenBitFilesGiveFloats) {
    const std::vector<float> grey = {32768 * U16, 1000 * U16, 0.f, 1.f};
    const std::vector<float> rgb = {0.f,        0.f,        1.f,       32768 * U16, 16384 * U16, 8192 * U16,
                                    1.f,        0.f,        0.f,       0.f,         1.f,         0.f};
    const struct {
        const char16_t* fixture;
        int width, height;
        PF format;
        float gamma;
        std::vector<float> values;
    } cases[] = {
        // Top row 0 and 65535, bottom row 32768 and 1000; 65535 reads as exactly 1.
        {u"tiff/grey16.tif", 2, 2, PF::GREY32F, 1.f, grey},
        // The same picture stored from the bottom row up (orientation bottom-left).
        {u"tiff/grey16_bottom.tif", 2, 2, PF::GREY32F, 1.f, grey},
        // Zero is white.
        {u"tiff/grey16_white.tif", 2, 2, PF::GREY32F, 1.f, {32767 * U16, 64535 * U16, 1.f, 0.f}},
        {u"tiff/rgb16.tif", 2, 2, PF::RGB32F, 2.2f, rgb},
        {u"tiff/rgb16_planar.tif", 2, 2, PF::RGB32F, 2.2f, rgb},
        // Alpha copied as stored, colour not divided by it.
        {u"tiff/rgba16.tif", 1, 2, PF::RGBA32F, 2.2f, {1 * U16, 2 * U16, 3 * U16, 1.f, 1.f, 32768 * U16, 0.f, 32768 * U16}},
    };
    for (const auto& c : cases) {
        const Image image(fixture(c.fixture), ImageFormat::FROM_FILE_NAME);
        EXPECT_EQ(image.descriptor().width, c.width) << String(c.fixture).toUtf8();
        EXPECT_EQ(image.descriptor().height, c.height) << String(c.fixture).toUtf8();
        EXPECT_EQ(image.descriptor().format, c.format) << String(c.fixture).toUtf8();
        EXPECT_FLOAT_EQ(image.descriptor().gamma, c.gamma) << String(c.fixture).toUtf8();
        EXPECT_EQ(valuesOf(image), c.values) << String(c.fixture).toUtf8();
    }
}

TEST(TiffTest, SixteenBitTiles) {
    // 20 x 3 in 16 x 16 tiles, value 1000 * file row + column.
    const Image image(fixture(u"tiff/grey16_tiled.tif"), ImageFormat::TIFF);
    ASSERT_EQ(image.descriptor().width, 20);
    ASSERT_EQ(image.descriptor().height, 3);
    const float* p = reinterpret_cast<const float*>(image.data().data());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(p[y * 20 + x], float(1000 * (2 - y) + x) * U16) << x << " " << y;
        }
    }
}

TEST(TiffTest, EightBitFiles) {
    const struct {
        const char16_t* fixture;
        PF format;
        std::vector<float> values;
    } cases[] = {
        {u"tiff/rgba8.tif", PF::RGBA8, {255, 0, 0, 255, 10, 20, 30, 128}},
        {u"tiff/rgb8.tif", PF::RGB8, {255, 0, 0, 10, 20, 30}},
        {u"tiff/grey8.tif", PF::GREY8, {7, 200}},
        // One sample per pixel through a colour map is colour, not grey.
        {u"tiff/palette1.tif", PF::RGB8, {255, 0, 0, 0, 255, 0}},
    };
    for (const auto& c : cases) {
        const Image image(fixture(c.fixture), ImageFormat::FROM_FILE_NAME);
        EXPECT_EQ(image.descriptor().format, c.format) << String(c.fixture).toUtf8();
        EXPECT_FLOAT_EQ(image.descriptor().gamma, 2.2f);
        EXPECT_EQ(valuesOf(image), c.values) << String(c.fixture).toUtf8();
    }
}

TEST(TiffTest, Errors) {
    const struct {
        const char16_t* fixture;
        const char16_t* message;
    } cases[] = {
        {u"tiff/not_tiff.tif", u"Failed to load TIFF image."},
        {u"tiff/bits64.tif", u"Failed to load TIFF file: Sorry, can not handle images with 64-bit samples"},
        {u"tiff/short_strip8.tif", u"Failed to load TIFF image data."},
        {u"tiff/short_strip16.tif", u"Failed to load TIFF image data."},
        // Refused before the claimed buffers are allocated.
        {u"tiff/many_samples16.tif", u"Failed to load TIFF image data."},
        {u"tiff/giant_tile16.tif", u"Failed to load TIFF image data."},
        // A fuzzer's find: 65534 samples per pixel in strips of two rows, 2 GB each, read as 8 bits.
        {u"tiff/many_samples8.tif", u"Failed to load TIFF image data."},
        // Another format's file.
        {u"tga/rgb24.tga", u"Failed to load TIFF image."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { Image image(fixture(c.fixture), ImageFormat::TIFF); }), String(c.message))
            << String(c.fixture).toUtf8();
    }
}

} // namespace
} // namespace Velmix

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace Velmix {
namespace {

using TestImages::fixture;
using TestImages::messageOf;

Image loadHdr(const std::string& bytes) {
    Io::MemoryInputStream stream(bytes.data(), std::int64_t(bytes.size()));
    return Image(stream, ImageFormat::HDR);
}

String errorOf(const std::string& bytes) {
    return messageOf([&] { loadHdr(bytes); });
}

/// The red mantissa of image pixel (x, y).
int red(const Image& image, int x, int y) {
    return image.data()[(std::int64_t(y) * image.descriptor().width + x) * 4];
}

/// Six flat pixels whose red mantissas are 10 to 15.
std::string sixPixels() {
    std::string pixels;
    for (int k = 0; k < 6; ++k) {
        pixels += {char(10 + k), 1, 1, char(128)};
    }
    return pixels;
}

TEST(RadianceHdrTest, AllEightOrientationsPlaceTheFirstScanline) {
    // Where the k-th pixel of the file lands in a picture 3 wide and 2 high (y = 0 the bottom row).
    const struct {
        const char* resolution;
        int place[6][2];
    } cases[] = {
        {"-Y 2 +X 3", {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {"+Y 2 +X 3", {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {"-Y 2 -X 3", {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {"+Y 2 -X 3", {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {"+X 3 +Y 2", {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"+X 3 -Y 2", {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
        {"-X 3 +Y 2", {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {"-X 3 -Y 2", {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
    };
    for (const auto& c : cases) {
        const Image image = loadHdr(std::string("#?RADIANCE\n\n") + c.resolution + "\n" + sixPixels());
        ASSERT_EQ(image.descriptor().width, 3) << c.resolution;
        ASSERT_EQ(image.descriptor().height, 2) << c.resolution;
        EXPECT_EQ(image.descriptor().format, Image::PixelFormat::RGBE);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(red(image, c.place[k][0], c.place[k][1]), 10 + k) << c.resolution << " pixel " << k;
        }
    }
}

TEST(RadianceHdrTest, FlatFileDecodes) {
    const Image image(fixture(u"hdr/flat.hdr"), ImageFormat::FROM_FILE_NAME);
    EXPECT_EQ(image.descriptor().gamma, 1.f);
    const Rgb first = image.getRgba(0, 1); // the file's first pixel: 128, 64, 0, 129
    EXPECT_FLOAT_EQ(first[0], 1.00390625f);
    EXPECT_FLOAT_EQ(first[1], 0.50390625f);
    EXPECT_FLOAT_EQ(first[2], 0.00390625f);
    EXPECT_EQ(first[3], 1.f);
}

TEST(RadianceHdrTest, RunLengthScanlinesExposureAndGamma) {
    // Two run-length scanlines of 5; header EXPOSURE=2 twice and GAMMA=2.2.
    const Image image(fixture(u"hdr/rle.hdr"), ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(image.descriptor().width, 5);
    EXPECT_FLOAT_EQ(image.descriptor().gamma, 2.2f);
    for (int x = 0; x < 5; ++x) {
        // Stored (100, x + 1, 50, 129), divided by 4 through re-encoding.
        const Image::PixelRgbe stored{100, std::uint8_t(x + 1), 50, 129};
        const auto c = stored.toRgb();
        const auto expected = Image::PixelRgbe::fromRgb(c.r / 4.f, c.g / 4.f, c.b / 4.f);
        const std::uint8_t* p = image.data().data() + x * 4;
        EXPECT_EQ(p[0], expected.r);
        EXPECT_EQ(p[1], expected.g);
        EXPECT_EQ(p[2], expected.b);
        EXPECT_EQ(p[3], expected.e);
        EXPECT_EQ(p[3], 126);
    }
}

TEST(RadianceHdrTest, HeaderVariables) {
    const std::string pixel = std::string("\x80\x40\x00\x81", 4);
    const struct {
        const char* header;
        float gamma;
        std::uint8_t exponent;
    } cases[] = {
        {"FORMAT = 32-bit_rle_rgbe\n", 1.f, 129},  // blanks around key, "=" and value
        {"format=anything\n", 1.f, 129},           // keys are case sensitive: ignored
        {"EXPOSURE=0\n", 1.f, 129},                // 0 leaves the pixels alone
        {"EXPOSURE=2\nEXPOSURE=2\n", 1.f, 127},    // divided by 4
        {"GAMMA=2.2\nGAMMA=1.8\n", 1.8f, 129},     // the last one counts
        {"GAMMA=abc\n", 0.f, 129},                 // no number reads as 0
        {"SOFTWARE=x=y\n", 1.f, 129},
    };
    for (const auto& c : cases) {
        const Image image = loadHdr(std::string("#?RADIANCE\n") + c.header + "\n-Y 1 +X 1\n" + pixel);
        EXPECT_FLOAT_EQ(image.descriptor().gamma, c.gamma) << c.header;
        EXPECT_EQ(image.data()[3], c.exponent) << c.header;
    }
}

TEST(RadianceHdrTest, RepeatRecordsGrowByEightBits) {
    const Image image(fixture(u"hdr/repeats.hdr"), ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(image.descriptor().width, 259);
    for (int x = 0; x < 259; ++x) {
        ASSERT_EQ(red(image, x, 0), 9) << x;
        ASSERT_EQ(image.data()[x * 4 + 3], 130) << x;
    }
}

TEST(RadianceHdrTest, FixtureErrors) {
    const struct {
        const char16_t* fixture;
        const char16_t* message;
    } cases[] = {
        {u"hdr/bad_magic.hdr", u"'#?RADIANCE' missing in the header"},
        {u"hdr/magic_cr.hdr", u"'#?RADIANCE' missing in the header"},
        {u"hdr/eof_header.hdr", u"Not a Radiance HDR file. Eof reached while parsing the header."},
        {u"hdr/no_line_feed.hdr", u"Not a Radiance HDR file. Invalid header."},
        {u"hdr/bad_format.hdr", u"Unsupported Radiance HDR file format: 32-bit_rle_xyze"},
        {u"hdr/bad_resolution.hdr", u"Not a Radiance HDR file. Invalid header line that specifies the image resolution."},
        {u"hdr/rle_length.hdr", u"Not a Radiance HDR file. Corrupted data."},
        {u"hdr/rle_overrun.hdr", u"Not a Radiance HDR file. Corrupted data."},
        {u"hdr/repeat_first.hdr", u"Not a Radiance HDR file. Corrupted data."},
        {u"hdr/truncated.hdr", u"Could not load object from the stream."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { Image image(fixture(c.fixture), ImageFormat::FROM_FILE_NAME); }), String(c.message))
            << String(c.fixture).toUtf8();
    }
}

TEST(RadianceHdrTest, ExposureBeyondTheLargestValueSaturates) {
    // A fuzzer's find: EXPOSURE=.2 scales pixels of the top exponent past the largest float.
    const Image image(fixture(u"hdr/exposure_to_infinity.hdr"), ImageFormat::FROM_FILE_NAME);
    bool saturated = false;
    for (int y = 0; y < image.descriptor().height; ++y) {
        for (int x = 0; x < image.descriptor().width; ++x) {
            const auto c = image.getRgba(x, y);
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(std::isfinite(c[i])) << x << ", " << y;
                saturated = saturated || c[i] > 1e38f;
            }
        }
    }
    EXPECT_TRUE(saturated);
}

TEST(RadianceHdrTest, MalformedInputsInMemory) {
    const String resolution(u"Not a Radiance HDR file. Invalid header line that specifies the image resolution.");
    const String corrupted(u"Not a Radiance HDR file. Corrupted data.");
    const String shortData(u"Could not load object from the stream.");
    const std::string head = "#?RADIANCE\n\n";
    const struct {
        std::string bytes;
        String message;
    } cases[] = {
        {"", String(u"'#?RADIANCE' missing in the header")},
        {"#?RADIANCE \n\n-Y 1 +X 1\n", String(u"'#?RADIANCE' missing in the header")},
        {head + "\n", String(u"Not a Radiance HDR file. Invalid header.")},
        {head + "-Y 2  +X 3\n", resolution},
        {head + "-Y 2 +X 3 \n", resolution},
        {head + "-Y 0 +X 3\n", resolution},
        {head + "-Z 2 +X 3\n", resolution},
        // A comma passes the pattern in place of a sign or an axis letter.
        {head + ",Y 1 +X 1\n" + std::string(4, '\x05'), String(u"(no exception)")},
        {head + "-Y 1 +X 2\n" + std::string("\x05\x05\x05\x80\x01\x01\x01\x01", 8), String(u"(no exception)")},
        // A repeat record running past the scanline.
        {head + "-Y 1 +X 2\n" + std::string("\x05\x05\x05\x80\x01\x01\x01\x02", 8), corrupted},
        // Five zero-count records, then one whose count is beyond any scanline.
        {head + "-Y 1 +X 2\n\x05\x05\x05\x80" + std::string("\x01\x01\x01\x00", 4) + std::string("\x01\x01\x01\x00", 4) +
             std::string("\x01\x01\x01\x00", 4) + std::string("\x01\x01\x01\x00", 4) + std::string("\x01\x01\x01\x01", 4),
         corrupted},
        // A run-length scanline cut inside its planes; one cut after a run code.
        {head + "-Y 1 +X 5\n" + std::string("\x02\x02\x00\x05\x85\x07\x85", 7), shortData},
        {head + "-Y 1 +X 5\n" + std::string("\x02\x02\x00\x05\x85", 5), shortData},
        // A code of 0 reads nothing; 128 is a literal of 128 bytes, longer than this scanline.
        {head + "-Y 1 +X 5\n" + std::string("\x02\x02\x00\x05\x80", 5), corrupted},
        // Fewer bytes than one per scanline: refused before the pixels are allocated.
        {head + "-Y 100000 +X 100\n" + std::string(16, '\x05'), shortData},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(c.bytes), c.message) << c.bytes;
    }
}

TEST(RadianceHdrTest, RunLengthCodesZeroAndLiterals) {
    // Width 3: red "0, literal 3", green a run, blue a run, exponent a run.
    const std::string line = std::string("\x02\x02\x00\x03", 4) + std::string("\x00\x03\x01\x02\x03", 5) +
                             std::string("\x83\x09", 2) + std::string("\x83\x08", 2) + std::string("\x83\x80", 2);
    const Image image = loadHdr("#?RADIANCE\n\n-Y 1 +X 3\n" + line);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(red(image, x, 0), x + 1);
        EXPECT_EQ(image.data()[x * 4 + 1], 9);
        EXPECT_EQ(image.data()[x * 4 + 3], 128);
    }
}

} // namespace
} // namespace Velmix

/*
 * Checks the image model's arithmetic on pixels built in memory, then the path from a file or
 * stream through the readers to an Image or a pair of bitmaps. ImageTestAccess makes images
 * without a reader, so that expected values can be worked out by hand. The loading tests compare
 * whole error messages, or their beginnings, because these tell which check refused the input and
 * so in what order the checks run. The tests of oversized claims also measure memory and processor
 * time, and change the process-wide pixel limit for as long as a PixelLimit lives.
 */
#include "base/image/Image.h"

#include "base/common/Exception.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/FilePath.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <ctime>

namespace Velmix {

/// Builds images with given pixels for the tests of the model itself.
struct ImageTestAccess {
    // The bytes are the raw storage of the format, bottom row first. allocate() takes no gamma, so
    // it is put into the descriptor afterwards.
    static Image make(int width, int height, Image::PixelFormat format, float gamma,
                      std::initializer_list<std::uint8_t> bytes) {
        Image image;
        image.allocate(width, height, format);
        image.m_descriptor.gamma = gamma;
        // Copies as many bytes as the list holds, whatever was allocated: a list must not be
        // longer than width x height x bytes per pixel. The 1 x 1 RGBE cases, for example, pass
        // exactly 4.
        std::memcpy(image.pixels(), std::data(bytes), bytes.size());
        return image;
    }
    // For the float formats, whose values do not fit a list of bytes: the caller copies them in
    // through pixels().
    static Image make(int width, int height, Image::PixelFormat format, float gamma) {
        Image image;
        image.allocate(width, height, format);
        image.m_descriptor.gamma = gamma;
        return image;
    }
    static std::uint8_t* pixels(Image& image) { return image.pixels(); }
    static void flip(Image& image) { image.flipVertically(); }
};

namespace {

using PF = Image::PixelFormat;
using TestImages::messageOf;

// The mixed-case paths show that the case of an extension does not count.
TEST(ImageFormatTest, ExtensionsSelectFormats) {
    const struct {
        const char16_t* path;
        ImageFormat format;
    } cases[] = {
        {u"a/b.JPEG", ImageFormat::JPEG}, {u"b.jpg", ImageFormat::JPEG}, {u"c.TIF", ImageFormat::TIFF},
        {u"c.tiff", ImageFormat::TIFF},   {u"d.pic", ImageFormat::HDR},  {u"d.Hdr", ImageFormat::HDR},
        {u"e.exr", ImageFormat::EXR},     {u"f.bmp", ImageFormat::BMP},  {u"g.PNG", ImageFormat::PNG},
        {u"h.gif", ImageFormat::GIF},     {u"i.tga", ImageFormat::TGA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imageFormatFromFileName(FilePath(c.path)), c.format) << String(c.path).toUtf8();
    }
}

TEST(ImageFormatTest, UnknownExtensionsThrowWithTheGenericPath) {
    // No extension at all, a known one that is not the last, and one that is only the beginning of
    // a known one: each must be refused rather than matched in part.
    for (const char16_t* path : {u"dir\\noext", u"dir\\a.exr.bak", u"x.jpe"}) {
        const String expected = String(u"Unrecognized bitmap format in filename \"") + FilePath(path).genericStr() + u"\"";
        EXPECT_EQ(messageOf([&] { imageFormatFromFileName(FilePath(path)); }), expected);
    }
}

TEST(ImageTest, PixelFormatSizes) {
    // Both tables are indexed by the enumerator's numeric value, so reordering the pixel formats
    // fails here. The last entry has 3 channels in 4 bytes, since a shared exponent takes a byte
    // but is not a channel.
    const int channels[] = {0, 3, 4, 3, 4, 1, 1, 3};
    const int bytes[] = {0, 3, 4, 12, 16, 1, 4, 4};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(Image::getPixelFormatChannelCount(PF(f)), channels[f]);
        EXPECT_EQ(Image::getPixelFormatNumberOfBytes(PF(f)), bytes[f]);
    }
    // 8 and -1 are the values just outside the enumerators at either end.
    EXPECT_TRUE(messageOf([] { Image::getPixelFormatNumberOfBytes(PF(8)); }).startsWith(u"STOP@base/image/Image.cpp("));
    EXPECT_TRUE(messageOf([] { Image::getPixelFormatChannelCount(PF(-1)); }).startsWith(u"STOP@"));
}

TEST(ImageTest, DescriptorValidityAndSizes) {
    const struct {
        int width, height;
        PF format;
        float gamma;
        bool valid;
    } cases[] = {
        {2, 2, PF::RGB8, 2.2f, true},      {2, 2, PF::RGB8, 0.f, false},     {2, 2, PF::RGB8, -1.f, false},
        {2, 2, PF::RGB8, INFINITY, false}, {2, 2, PF::RGB8, NAN, false},     {0, 2, PF::RGB8, 1.f, false},
        {2, 0, PF::RGB8, 1.f, false},      {2, 2, PF::NONE, 1.f, false},
    };
    // A valid descriptor needs both sides above zero, a format other than NONE, and a gamma that
    // is finite and above zero.
    for (const auto& c : cases) {
        const Image::Descriptor d{c.width, c.height, c.format, c.gamma};
        EXPECT_EQ(d.isValid(), c.valid) << c.width << " " << c.height << " " << int(c.format) << " " << c.gamma;
    }
    // A size passed in replaces the descriptor's own, here 0 x 0: 3 x 2 pixels of 16 bytes make
    // 96. Without an argument the descriptor's size counts, and rows are not padded: 3 x 2 x 3 is
    // 18, where rows aligned to 4 bytes would take 24.
    EXPECT_EQ((Image::Descriptor{0, 0, PF::RGBA32F, 1.f}.requiredBufferSize(Pixel(3, 2))), 96);
    EXPECT_EQ((Image::Descriptor{0, 0, PF::NONE, 1.f}.requiredBufferSize(Pixel(3, 2))), 0);
    EXPECT_EQ((Image::Descriptor{3, 2, PF::RGB8, 1.f}.requiredBufferSize()), 18);
    // Each factor fits 32 bits, the product does not.
    EXPECT_EQ((Image::Descriptor{0, 0, PF::RGBA32F, 1.f}.requiredBufferSize(Pixel(65536, 65536))),
              std::int64_t(65536) * 65536 * 16);
}

TEST(ImageTest, GetRgbaByFormat) {
    const struct {
        Image image;
        // 8-bit values are divided by 255 and then raised to the gamma: 51 gives 0.2, and at gamma
        // 2.2 about 0.029. RGBE adds half a step to each mantissa before scaling by the exponent
        // less 128: (128 + 0.5) / 256 x 2^1 is 1.00390625, and even a mantissa of 0 gives
        // 0.00390625. An exponent of 0 means black, without the half step. Formats without alpha
        // read as alpha 1.
        Rgb expected;
    } cases[] = {
        {ImageTestAccess::make(1, 1, PF::GREY8, 1.f, {128}), Rgb(0.5019608f, 0.5019608f, 0.5019608f, 1.f)},
        {ImageTestAccess::make(1, 1, PF::RGB8, 1.f, {255, 0, 51}), Rgb(1.f, 0.f, 0.2f, 1.f)},
        // Gamma applies to the colour, never to alpha.
        {ImageTestAccess::make(1, 1, PF::RGBA8, 2.2f, {255, 51, 0, 128}), Rgb(1.f, 0.02899119f, 0.f, 0.5019608f)},
        {ImageTestAccess::make(1, 1, PF::RGBE, 1.f, {128, 64, 0, 129}), Rgb(1.00390625f, 0.50390625f, 0.00390625f, 1.f)},
        {ImageTestAccess::make(1, 1, PF::RGBE, 1.f, {128, 64, 0, 0}), Rgb(0.f, 0.f, 0.f, 1.f)},
    };
    for (const auto& c : cases) {
        const Rgb v = c.image.getRgba(0, 0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(v[k], c.expected[k], 1e-6f) << "format " << int(c.image.descriptor().format) << " lane " << k;
        }
    }
    // Float pixels come back as stored, neither scaled nor clamped, so -1 survives. Reading the
    // second pixel also checks the step from one pixel to the next, which a 1 x 1 image could not.
    Image floats = ImageTestAccess::make(2, 1, PF::RGBA32F, 1.f);
    const float values[8] = {0.1f, 0.2f, 0.3f, 0.4f, -1.f, 2.f, 3.f, 0.5f};
    std::memcpy(ImageTestAccess::pixels(floats), values, sizeof values);
    const Rgb second = floats.getRgba(1, 0);
    EXPECT_EQ(second[0], -1.f);
    EXPECT_EQ(second[3], 0.5f);
    Image grey = ImageTestAccess::make(1, 1, PF::GREY32F, 1.f);
    const float g = 7.5f;
    std::memcpy(ImageTestAccess::pixels(grey), &g, 4);
    // The single channel is repeated in the colour lanes, while alpha is 1 and not the grey value.
    EXPECT_EQ(grey.getRgba(0, 0)[2], 7.5f);
    EXPECT_EQ(grey.getRgba(0, 0)[3], 1.f);
}

// The exponent byte is the largest component's power of two plus 128: 1 is 0.5 x 2^1 and gives
// 129, 0.25 is 0.5 x 2^-1 and gives 127. Negative components become 0. For 1e-33 the exponent
// would still fit the byte, as 19, yet the pixel becomes black, so very small colours are cut off
// before the exponent runs out.
TEST(ImageTest, RgbeEncoding) {
    const struct {
        float r, g, b;
        std::uint8_t expected[4];
    } cases[] = {
        {1.f, 0.5f, 0.f, {127, 63, 0, 129}},
        {-1.f, -2.f, 0.f, {0, 0, 0, 0}},
        {1e-33f, 0.f, 0.f, {0, 0, 0, 0}},
        {0.25f, 0.25f, 0.25f, {127, 127, 127, 127}},
        // Beyond the top exponent, and infinity, saturate; NaN is nothing (a fuzzer's find: an
        // HDR file's exposure scaled its brightest pixels to infinity).
        {std::numeric_limits<float>::infinity(), 1.f, std::numeric_limits<float>::quiet_NaN(), {255, 0, 0, 255}},
        {std::numeric_limits<float>::max(), 0.f, 0.f, {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        const Image::PixelRgbe p = Image::PixelRgbe::fromRgb(c.r, c.g, c.b);
        EXPECT_EQ(p.r, c.expected[0]) << c.r;
        EXPECT_EQ(p.g, c.expected[1]) << c.r;
        EXPECT_EQ(p.b, c.expected[2]) << c.r;
        EXPECT_EQ(p.e, c.expected[3]) << c.r;
    }
}

// With three rows only the outer two change places. An exchange that ran over all the rows would
// swap each pair twice and leave the image as it was.
TEST(ImageTest, FlipExchangesRowsAndKeepsTheMiddleOne) {
    Image image = ImageTestAccess::make(2, 3, PF::GREY8, 1.f, {1, 2, 3, 4, 5, 6});
    ImageTestAccess::flip(image);
    const std::uint8_t expected[] = {5, 6, 3, 4, 1, 2};
    EXPECT_EQ(std::memcmp(image.data().data(), expected, 6), 0);
}

// Equal addresses show that the buffer changes hands without a copy. A moved-from image still
// reports its old width although its data is empty, so its descriptor does not tell whether it has
// pixels.
TEST(ImageTest, MoveTakesThePixels) {
    Image source = ImageTestAccess::make(2, 1, PF::GREY8, 2.2f, {1, 2});
    const std::uint8_t* pixels = source.data().data();
    Image target(std::move(source));
    EXPECT_EQ(target.data().data(), pixels);
    EXPECT_EQ(target.descriptor().width, 2);
    EXPECT_EQ(source.data().size(), 0);
    EXPECT_EQ(source.descriptor().width, 2); // the source keeps its descriptor
    // Calling data() on an rvalue gives the buffer itself away, again without copying.
    Image::Data taken = std::move(target).data();
    EXPECT_EQ(taken.data(), pixels);
}

TEST(ImageTest, MissingFileFailsBeforeTheExtensionIsLookedAt) {
    const TestDirectory dir;
    const FilePath path = dir / u"missing.png";
    const String expected = String(u"Cannot open/read/write file '") + path.genericStr() + u"'";
    EXPECT_EQ(messageOf([&] { Image image(path, ImageFormat::FROM_FILE_NAME); }), expected);
    // This extension is unknown, yet the error is about opening: the file is opened before a
    // format is chosen from its name.
    const Expected<Image, String> result = makeImage(dir / u"missing.unknown", ImageFormat::FROM_FILE_NAME);
    ASSERT_FALSE(result.hasValue());
    EXPECT_TRUE(result.error().startsWith(u"Cannot open/read/write file '"));
}

TEST(ImageTest, MakeImageReportsInsteadOfThrowing) {
    const std::uint8_t bytes[] = {1, 2, 3};
    Io::MemoryInputStream stream(bytes, sizeof bytes);
    // A stream has no file name to take a format from, so this request cannot be met. Even this
    // STOP message, which elsewhere is thrown, comes back as the error of the result.
    const Expected<Image, String> automatic = makeImage(stream, ImageFormat::FROM_FILE_NAME);
    ASSERT_FALSE(automatic.hasValue());
    EXPECT_TRUE(automatic.error().startsWith(u"STOP@base/image/ImageWx.cpp(")) << automatic.error().toUtf8();
    const Expected<Image, String> bad = makeImage(TestImages::fixture(u"tga/type0.tga"), ImageFormat::TGA);
    ASSERT_FALSE(bad.hasValue());
    EXPECT_EQ(bad.error(), String(u"Not a TGA file. Invalid header: No data present in the TGA stream"));
    const Expected<Image, String> good = makeImage(TestImages::fixture(u"tga/rgb24.tga"), ImageFormat::FROM_FILE_NAME);
    ASSERT_TRUE(good.hasValue());
    EXPECT_EQ(good->descriptor().width, 2);
}

// 65535 x 65535 is 4294836225 pixels, more than a signed 32-bit product can hold. The height
// 99999999999 does not fit 32 bits even alone, and the message must still show it whole, so sizes
// have to stay in a wider type until they are checked.
TEST(ImageTest, SizesBeyondThePixelLimitAreRefusedBeforeAllocating) {
    const struct {
        const char16_t* fixture;
        const char16_t* message;
    } cases[] = {
        {u"tga/huge.tga", u"Unsupported image size: 65535 x 65535 pixels."},
        {u"hdr/huge.hdr", u"Unsupported image size: 3 x 99999999999 pixels."},
        {u"hdr/huge_product.hdr", u"Unsupported image size: 65535 x 65535 pixels."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { Image image(TestImages::fixture(c.fixture), ImageFormat::FROM_FILE_NAME); }),
                  String(c.message));
    }
}

/// How far the process's peak memory rose during the call, in bytes, and the processor time the
/// call took, in seconds.
struct Cost {
    std::int64_t peakRise;
    double seconds;
};

// ru_maxrss is the peak of the whole process so far, so the rise counts only what goes beyond
// every earlier peak, and only memory that was touched. Linux gives it in kilobytes, hence the
// factor 1024. std::clock() counts processor time, so waiting for the disk does not add to the
// seconds.
Cost costOf(const std::function<void()>& call) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const std::clock_t start = std::clock();
    call();
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    getrusage(RUSAGE_SELF, &after);
    return {std::int64_t(after.ru_maxrss - before.ru_maxrss) * 1024, seconds};
}

/// Sets the image pixel limit for its lifetime.
struct PixelLimit {
    explicit PixelLimit(std::int64_t limit) { Detail::setImagePixelLimit(limit); }
    // 0 selects the default limit. The previous limit is not remembered, so the end of a nested
    // PixelLimit would also end the outer one.
    ~PixelLimit() { Detail::setImagePixelLimit(0); }
};

// Files of a few bytes whose headers claim big pictures (most 8192 x 8192, 192 MB as 8-bit RGB)
// are refused before the picture is reserved or decoded: for their missing data under the
// default pixel limit, for their size under a lowered one (as the fuzz targets set it).
TEST(ImageTest, TinyFilesClaimingBigPicturesAreRefusedBeforeDecoding) {
    const String big(u"Unsupported image size: 8192 x 8192 pixels.");
    const struct {
        const char16_t* fixture;
        /// Under the default limit; null: the reader's own message about the missing data.
        const char16_t* message;
        /// Under the lowered limit.
        String lowered;
    } cases[] = {
        {u"claims/big.bmp", u"Failed to load image: its BMP data is damaged or cut short", big},
        {u"claims/topdown_cut_short.bmp", u"Failed to load image: its BMP data is damaged or cut short",
         u"Unsupported image size: 8 x 83886074 pixels."},
        {u"claims/rle_cut_short.bmp", u"Failed to load image: its BMP data is damaged or cut short", big},
        // A fuzzer's find: a header size of 0, which the decoder reads as the usual header.
        {u"claims/header_size_zero.bmp", u"Failed to load image: its BMP data is damaged or cut short",
         u"Unsupported image size: 27392 x 14867 pixels."},
        {u"claims/big.png", u"Failed to load image: its PNG data is damaged or cut short", big},
        // 2 x 2 with a chunk that claims 2 GB past the file's end.
        {u"claims/chunk_past_end.png", u"Failed to load image: its PNG data is damaged or cut short",
         u"Failed to load image: its PNG data is damaged or cut short"},
        // A fuzzer's find: the same as the first chunk, without the size chunk.
        {u"claims/no_header_chunk_past_end.png", u"Failed to load image: its PNG data is damaged or cut short",
         u"Failed to load image: its PNG data is damaged or cut short"},
        {u"claims/big.jpg", u"Failed to load image: its JPEG data is damaged or cut short", big},
        {u"claims/big.gif", nullptr, big},
        {u"claims/big.tga", nullptr, big},
        {u"claims/big.tif", nullptr, big},
        {u"claims/big.hdr", nullptr, big},
        {u"claims/big.exr", nullptr, big},
    };
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer marks the shadow of a freed block, an eighth of its size: the reserved but
    // untouched raster of an 8192 x 8192 RGBA claim costs that much resident memory there.
    constexpr std::int64_t SHADOW = std::int64_t(8192) * 8192 * 4 / 8;
#else
    constexpr std::int64_t SHADOW = 0;
#endif
    // A decoded 8192 x 8192 RGB picture would touch 192 MB, so 32 MB leaves room for the readers'
    // own needs and still shows a picture that was decoded.
    constexpr std::int64_t MEMORY = (std::int64_t(32) << 20) + SHADOW;
    constexpr double SECONDS = 0.3;
    for (const bool lowered : {false, true}) {
        // The lowered limit is 1048576 pixels, as many as 1024 x 1024. The big claims exceed it
        // and get the size message, which shows that the size is checked before the missing data.
        // The 2 x 2 picture stays below it and keeps its message in both passes.
        const PixelLimit limit(lowered ? std::int64_t(1) << 20 : 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(String(c.fixture).toUtf8() + (lowered ? " (lowered limit)" : ""));
            String error;
            const Cost cost = costOf([&] {
                const Expected<Image, String> image = makeImage(TestImages::fixture(c.fixture), ImageFormat::FROM_FILE_NAME);
                // This text equals none of the expected messages, so a file that loads fails the
                // test in each of the branches below.
                error = image.hasValue() ? String(u"(loaded)") : image.error();
            });
            if (lowered) {
                EXPECT_EQ(error, c.lowered);
            } else if (c.message) {
                EXPECT_EQ(error, String(c.message));
            } else {
                // These readers word the refusal in their own ways, so under the default limit it
                // only matters that they refuse.
                EXPECT_NE(error, String(u"(loaded)"));
            }
            EXPECT_LT(cost.peakRise, MEMORY);
            EXPECT_LT(cost.seconds, SECONDS);
        }
    }
}

// Images keep their bottom row first while the bitmaps start at the top, so loadImage must turn
// the rows over: the file's top row, 0 and 1, has to arrive at y = 0.
TEST(LoadImageTest, FlipsIntoTopDownBitmapsAndReusesStorage) {
    // grey16.tif: top row 0 and 1, bottom row 32768 and 1000 (of 65535), gamma 1.
    Bitmap<Rgb, 1> colour(4, 1);
    Bitmap<float, 1> alpha;
    // 4 x 1 and 2 x 2 both hold four pixels, so the new shape fits the storage already there and
    // the address must not change.
    const Rgb* storage = &colour(0, 0);
    loadImage(TestImages::fixture(u"tiff/grey16.tif"), colour, &alpha, ImageFormat::FROM_FILE_NAME);
    EXPECT_EQ(&colour(0, 0), storage);
    ASSERT_EQ(colour.getWidth(), 2);
    ASSERT_EQ(colour.getHeight(), 2);
    EXPECT_EQ(colour(0, 0).r(), 0.f);
    EXPECT_EQ(colour(1, 0).g(), 1.f);
    EXPECT_NEAR(colour(0, 1).b(), 32768.f / 65535.f, 1e-6f);
    EXPECT_NEAR(colour(1, 1).r(), 1000.f / 65535.f, 1e-6f);
    // The file has no alpha, so the colour's fourth lane and the separate alpha bitmap are both
    // filled with 1.
    EXPECT_EQ(colour(1, 1).alpha(), 1.f);
    ASSERT_EQ(alpha.getWidth(), 2);
    EXPECT_EQ(alpha(0, 1), 1.f);

    // An image with alpha: the alpha bitmap and the colour's fourth lane agree.
    loadImage(TestImages::fixture(u"tga/rle32.tga"), colour, &alpha);
    ASSERT_EQ(colour.getHeight(), 4);
    EXPECT_NEAR(alpha(0, 3), 4.f / 255.f, 1e-6f);
    // Gamma 2.2 is applied to the colour byte 3, while the alpha byte 4 is only divided by 255.
    EXPECT_NEAR(colour(0, 3).r(), std::pow(3.f / 255.f, 2.2f), 1e-6f);
    EXPECT_EQ(alpha(0, 3), colour(0, 3).alpha());
}

// loadImage may resize or write its targets only once the whole image has been read. The sizes and
// the old pixel are checked after the exception, since resizing alone would already lose the
// caller's picture.
TEST(LoadImageTest, FailureLeavesTheBitmapsUntouched) {
    Bitmap<Rgb, 1> colour(1, 1);
    colour(0, 0) = Rgb(1.f, 2.f, 3.f);
    Bitmap<float, 1> alpha(3, 1);
    EXPECT_THROW(loadImage(TestImages::fixture(u"tga/short_pixels.tga"), colour, &alpha), Exception);
    EXPECT_EQ(colour.getWidth(), 1);
    EXPECT_EQ(colour(0, 0).g(), 2.f);
    EXPECT_EQ(alpha.getWidth(), 3);
}

} // namespace
} // namespace Velmix

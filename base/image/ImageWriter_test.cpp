/*
 * Saves small synthetic pictures with saveImage, reads the results back and compares stored bytes,
 * floats or error messages with values worked out by hand. Files go into a temporary directory and
 * are read through Image, or through OpenEXR directly where the stored numbers matter, since the
 * project's reader divides alpha out again. Rows need care throughout: y = 0 is the top row in the
 * pictures and in OpenEXR but the bottom row in Image, so the two are flipped against each other.
 * The failure tests need no readable file: they compare the message of the exception that reaches
 * the caller.
 */
#include "base/image/ImageWriter.h"

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/TestDirectory.h"
#include "base/io/TestStreams.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using PF = Image::PixelFormat;
using TestImages::messageOf;
using TestImages::TestPicture;

std::string nativeOf(const FilePath& path) { return path.genericStr().toUtf8(); }

/// The bytes of image pixel (x, y), y = 0 the bottom row.
std::vector<int> pixelBytes(const Image& image, int x, int y) {
    // The size of a pixel follows the format, so an RGB8 image gives three numbers and RGBA8 four.
    // Comparing whole vectors therefore also catches an alpha channel too many or too few.
    const int n = image.descriptor().pixelFormatNumberOfBytes();
    const std::uint8_t* p = image.data().data() + (std::int64_t(y) * image.descriptor().width + x) * n;
    return std::vector<int>(p, p + n);
}

/// Every channel of an EXR file as stored, rows from the top.
std::array<std::vector<float>, 4> readExrChannels(const FilePath& path, int& width, int& height) {
    Imf::InputFile file(nativeOf(path).c_str());
    const Imath::Box2i window = file.header().dataWindow();
    // The data window includes both its corners, hence the + 1: a window from (0, 0) to (2, 1) is
    // 3 wide and 2 high.
    width = window.max.x - window.min.x + 1;
    height = window.max.y - window.min.y + 1;
    std::array<std::vector<float>, 4> channels;
    Imf::FrameBuffer frameBuffer;
    const char* names[4] = {"R", "G", "B", "A"};
    for (int k = 0; k < 4; ++k) {
        channels[k].resize(std::size_t(width) * height);
        // Slice::Make shifts the base pointer by the window's origin and packs the rows, so pixel
        // (x, y) of a window that starts at 0 is at y * width + x. A channel the file does not
        // have is filled with zeros instead of failing, so this function cannot tell whether one
        // is present.
        frameBuffer.insert(names[k], Imf::Slice::Make(Imf::FLOAT, channels[k].data(), window));
    }
    file.setFrameBuffer(frameBuffer);
    file.readPixels(window.min.y, window.max.y);
    return channels;
}

// Each case is one column of a one-row picture. The whole row is saved twice, once as display
// values and once as linear light, and each case is then looked up only in the file that matches
// its flag.
TEST(ImageWriterTest, EightBitRoundingAndGamma) {
    const TestDirectory dir;
    // Colour and alpha are limited to [0, 1] before scaling. Not-a-number fails both comparisons
    // of the limiter and ends as 0. Alpha 0.999 gives 254.7, which truncates to 254 where rounding
    // would give 255. In the linear file 2 becomes about 1.37 after the power and is limited only
    // then.
    const struct {
        float colour;
        float alpha;
        bool linear;
        int colourByte;
        int alphaByte;
    } cases[] = {
        {0.5f, 0.5f, false, 128, 127}, // 127.5 goes to the even neighbour; alpha is truncated
        {1.7f, 1.5f, false, 255, 255},
        {-0.3f, -1.f, false, 0, 0},
        {NAN, 0.999f, false, 0, 254},
        {0.5f, 1.f, true, 186, 255}, // 0.5^(1/2.2) * 255 = 186.08
        {-1.f, 1.f, true, 0, 255},   // the power of a negative is not a number
        {2.f, 0.f, true, 255, 0},
    };
    TestPicture picture(int(std::size(cases)), 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const float c = cases[i].colour;
        picture.set(i, 0, Rgb(c, c, c), cases[i].alpha);
    }
    const FilePath path = dir / u"rounding.png";
    saveImage(path, picture, false, ImageFormat::PNG);
    const FilePath linearPath = dir / u"rounding_linear.png";
    saveImage(linearPath, picture, true, ImageFormat::PNG);
    const Image image(path, ImageFormat::PNG);
    const Image linearImage(linearPath, ImageFormat::PNG);
    // The expected vectors hold four numbers, so the comparison below makes sense only if alpha
    // was stored.
    ASSERT_EQ(image.descriptor().format, PF::RGBA8);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Image& read = cases[i].linear ? linearImage : image;
        const int c = cases[i].colourByte;
        EXPECT_EQ(pixelBytes(read, i, 0), (std::vector<int>{c, c, c, cases[i].alphaByte}))
            << "colour " << cases[i].colour << " alpha " << cases[i].alpha << " linear " << cases[i].linear;
    }
}

TEST(ImageWriterTest, EveryEightBitFormatRoundTrips) {
    const TestDirectory dir;
    // 3 x 2: the top row red, green, blue; the bottom row three greys; alpha 0.5 everywhere.
    TestPicture picture(3, 2);
    const Rgb colours[6] = {Rgb(1, 0, 0), Rgb(0, 1, 0), Rgb(0, 0, 1), Rgb(0.2f, 0.2f, 0.2f), Rgb(0.4f, 0.4f, 0.4f),
                            Rgb(0.6f, 0.6f, 0.6f)};
    // Index i runs along the rows from the top: i = 4 is column 1 of row 1, the 0.4 grey.
    for (int i = 0; i < 6; ++i) {
        picture.set(i % 3, i / 3, colours[i], 0.5f);
    }
    const struct {
        const char16_t* name;
        ImageFormat format;
        bool alpha;
    } cases[] = {
        {u"a.png", ImageFormat::PNG, true},  {u"a.tga", ImageFormat::TGA, true},
        {u"a.tif", ImageFormat::TIFF, true}, {u"a.bmp", ImageFormat::BMP, false},
        {u"a.gif", ImageFormat::GIF, false},
    };
    // All of these formats can be compared exactly: none loses colour here, and six colours fit a
    // GIF palette without quantising. JPEG is lossy and has its own test.
    for (const auto& c : cases) {
        const FilePath path = dir / c.name;
        saveImage(path, picture, false, ImageFormat::FROM_FILE_NAME);
        const Image image(path, c.format);
        ASSERT_EQ(image.descriptor().width, 3) << String(c.name).toUtf8();
        ASSERT_EQ(image.descriptor().height, 2) << String(c.name).toUtf8();
        EXPECT_EQ(image.descriptor().format, c.alpha ? PF::RGBA8 : PF::RGB8) << String(c.name).toUtf8();
        // Alpha 0.5 is 127.5 before truncation, so 127 is stored. Formats without alpha must give
        // three bytes and nothing more.
        const std::vector<int> tail = c.alpha ? std::vector<int>{127} : std::vector<int>{};
        auto expect = [&](int x, int y, std::vector<int> rgb) {
            rgb.insert(rgb.end(), tail.begin(), tail.end());
            EXPECT_EQ(pixelBytes(image, x, y), rgb) << String(c.name).toUtf8() << " " << x << " " << y;
        };
        // The picture's top row is the image's row 1.
        expect(0, 1, {255, 0, 0});
        expect(2, 1, {0, 0, 255});
        // The picture is saved as display values, so no gamma applies: 0.2 * 255 = 51 and 0.6 *
        // 255 = 153.
        expect(0, 0, {51, 51, 51});
        expect(2, 0, {153, 153, 153});
    }
}

TEST(ImageWriterTest, JpegIsWrittenWithoutAlphaAtHighQuality) {
    const TestDirectory dir;
    TestPicture picture(16, 16);
    picture.fill(Rgb(0.2f, 0.4f, 0.6f), 0.5f);
    // The upper-case extension is deliberate input: no format is passed, so the name alone has to
    // select JPEG.
    const FilePath path = dir / u"a.JPG";
    saveImage(path, picture, false);
    std::ifstream file(nativeOf(path), std::ios::binary);
    // FF D8 is the start-of-image marker that opens a JPEG stream, which shows that the name
    // really chose the encoder.
    EXPECT_EQ(file.get(), 0xFF);
    EXPECT_EQ(file.get(), 0xD8);
    const Image image(path, ImageFormat::JPEG);
    EXPECT_EQ(image.descriptor().format, PF::RGB8);
    // The colours are 0.2, 0.4 and 0.6 times 255, not halved by the alpha of 0.5, which is
    // dropped. A uniform picture at quality 95 stays within two steps of them.
    const std::vector<int> p = pixelBytes(image, 7, 7);
    EXPECT_NEAR(p[0], 51, 2);
    EXPECT_NEAR(p[1], 102, 2);
    EXPECT_NEAR(p[2], 153, 2);
}

TEST(ImageWriterTest, GifOfManyColoursIsQuantised) {
    const TestDirectory dir;
    // Red and green take 32 distinct byte values each, which makes 1024 colours. That is more than
    // the 256 a palette holds, so prepareGif has to take its quantising branch.
    TestPicture picture(32, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            picture.set(x, y, Rgb(x / 31.f, y / 31.f, 0.5f), 1.f);
        }
    }
    const FilePath path = dir / u"many.gif";
    saveImage(path, picture, false);
    const Image image(path, ImageFormat::GIF);
    ASSERT_EQ(image.descriptor().width, 32);
    const std::vector<int> corner = pixelBytes(image, 31, 0); // the picture's bottom-right: (1, 1, 0.5)
    // Quantising moves colours to the nearest palette entries, so the tolerance is wide; it still
    // tells this corner from the others, where red or green is 0.
    EXPECT_NEAR(corner[0], 255, 24);
    EXPECT_NEAR(corner[1], 255, 24);
    EXPECT_NEAR(corner[2], 128, 24);
}

TEST(ImageWriterTest, OpenExrStoresPremultipliedLinearFloats) {
    const TestDirectory dir;
    TestPicture picture(4, 1);
    // The four pixels cover a negative colour, ordinary premultiplication, alpha 0, and an alpha
    // below the writer's limit of 1e-6, under which colour is not multiplied.
    picture.set(0, 0, Rgb(0.5f, -0.5f, 0.f), 1.f);
    picture.set(1, 0, Rgb(1.f, 1.f, 1.f), 0.5f);
    picture.set(2, 0, Rgb(1.f, 1.f, 1.f), 0.f);
    picture.set(3, 0, Rgb(2.f, 0.25f, 0.f), 1e-7f);
    // Display values are raised to 2.2 before alpha is applied, linear ones are not. White stays 1
    // under the power, so pixels 1 and 2 have the same expected values in both rounds.
    for (const bool linear : {false, true}) {
        const FilePath path = dir / (linear ? u"linear.exr" : u"display.exr");
        saveImage(path, picture, linear);
        int width = 0;
        int height = 0;
        const auto channels = readExrChannels(path, width, height);
        ASSERT_EQ(width, 4);
        ASSERT_EQ(height, 1);
        if (linear) {
            EXPECT_EQ(channels[0][0], 0.5f);
            EXPECT_EQ(channels[1][0], -0.5f);
        } else {
            // 0.5 to the power 2.2 is about 0.21764. The writer applies the power to the magnitude
            // and restores the sign, since a plain power of -0.5 would be not-a-number.
            EXPECT_NEAR(channels[0][0], 0.2176376f, 1e-6f);
            EXPECT_NEAR(channels[1][0], -0.2176376f, 1e-6f);
        }
        EXPECT_EQ(channels[2][0], 0.f);
        // Alpha 0.5 premultiplies; alpha 0 and 1e-7 leave the colour alone.
        EXPECT_EQ(channels[0][1], 0.5f);
        EXPECT_EQ(channels[3][1], 0.5f);
        EXPECT_EQ(channels[0][2], 1.f);
        EXPECT_EQ(channels[3][2], 0.f);
        // No tolerance is needed: with alpha 1e-7 the colour must come out of the writer without
        // any multiplication.
        EXPECT_EQ(channels[0][3], linear ? 2.f : std::pow(2.f, 2.2f));
        EXPECT_EQ(channels[3][3], 1e-7f);

        // Read back through the reader, which divides alpha out again.
        const Image image(path, ImageFormat::EXR);
        // At alpha 0.5 the stored 0.5 reads as 1 again; at alpha 0 there is nothing to divide by
        // and the stored colour comes back as it is.
        EXPECT_EQ(image.descriptor().format, PF::RGBA32F);
        EXPECT_EQ(image.getRgba(1, 0)[0], 1.f);
        EXPECT_EQ(image.getRgba(1, 0)[3], 0.5f);
        EXPECT_EQ(image.getRgba(2, 0)[0], 1.f);
        EXPECT_EQ(image.getRgba(2, 0)[3], 0.f);
    }
}

// What the picture says of its alpha decides what the files hold: straight colour is
// premultiplied for OpenEXR, premultiplied colour is stored as it is, and an opaque picture gets
// no alpha channel at all.
TEST(ImageWriterTest, TheAlphaKindDecidesTheStoredColourAndTheChannels) {
    using Alpha = Abstract::BitmapIterator::Alpha;
    const TestDirectory dir;
    TestPicture picture(2, 1);
    picture.set(0, 0, Rgb(0.8f, 0.4f, 0.2f), 0.5f);
    picture.set(1, 0, Rgb(0.2f, 0.3f, 0.6f), 0.f);
    struct Case {
        Alpha kind;
        const char16_t* file;
        PF format;
        /// The stored red of the half-covered pixel (OpenEXR) and the alpha read back.
        float red;
        float alpha;
    };
    // The red value is compared for the OpenEXR cases only and is a placeholder 0 elsewhere.
    // Straight colour gives 0.8 * 0.5 = 0.4, the other kinds keep 0.8. Formats without an alpha
    // channel read back as alpha 1.
    const Case cases[] = {
        {Alpha::STRAIGHT, u"straight.exr", PF::RGBA32F, 0.4f, 0.5f},
        {Alpha::PREMULTIPLIED, u"premultiplied.exr", PF::RGBA32F, 0.8f, 0.5f},
        {Alpha::NONE, u"opaque.exr", PF::RGB32F, 0.8f, 1.f},
        {Alpha::STRAIGHT, u"straight.png", PF::RGBA8, 0.f, 127.f / 255.f},
        {Alpha::PREMULTIPLIED, u"premultiplied.png", PF::RGBA8, 0.f, 127.f / 255.f},
        {Alpha::NONE, u"opaque.png", PF::RGB8, 0.f, 1.f},
        {Alpha::NONE, u"opaque.tga", PF::RGB8, 0.f, 1.f},
        {Alpha::NONE, u"opaque.tif", PF::RGB8, 0.f, 1.f},
        {Alpha::PREMULTIPLIED, u"premultiplied.tif", PF::RGBA8, 0.f, 127.f / 255.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.file).toUtf8());
        picture.setAlphaKind(c.kind);
        const FilePath path = dir / c.file;
        // Saved as linear light, so OpenEXR gets the colours without a power and the exact
        // comparison of red holds.
        saveImage(path, picture, true);
        const Image image(path, ImageFormat::FROM_FILE_NAME);
        EXPECT_EQ(int(image.descriptor().format), int(c.format));
        EXPECT_NEAR(image.getRgba(0, 0)[3], c.alpha, 1e-6f);
        if (image.descriptor().format == PF::RGBA32F || image.descriptor().format == PF::RGB32F) {
            Imf::InputFile file(nativeOf(path).c_str());
            // The header is asked directly because a missing channel would otherwise read as a
            // plausible value.
            EXPECT_EQ(file.header().channels().findChannel("A") != nullptr, c.kind != Alpha::NONE);
            float red[2] = {};
            Imf::FrameBuffer frameBuffer;
            // The file has a single row starting at (0, 0), so the array itself serves as the base
            // pointer and a row stride of 0 is enough.
            frameBuffer.insert("R", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(red), sizeof(float), 0));
            file.setFrameBuffer(frameBuffer);
            file.readPixels(0, 0);
            EXPECT_EQ(red[0], c.red);
            // Colour at alpha 0 (a seen background) is kept whatever the kind.
            EXPECT_EQ(red[1], 0.2f);
        }
    }
}

TEST(ImageWriterTest, OpenExrKeepsRowsAndDeclaresItsChannels) {
    const TestDirectory dir;
    TestPicture picture(3, 2);
    for (int i = 0; i < 6; ++i) {
        // Red counts 0 to 5 from the top left, so each value names its own pixel; alpha 1 keeps
        // premultiplication out of it. Swapped rows would put 3 where 0 is expected.
        picture.set(i % 3, i / 3, Rgb(float(i), 0.f, 0.f), 1.f);
    }
    const FilePath path = dir / u"rows.exr";
    saveImage(path, picture, true, ImageFormat::EXR);
    const Image image(path, ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(image.descriptor().height, 2);
    EXPECT_EQ(image.getRgba(0, 1)[0], 0.f); // the picture's top row is the image's top row
    EXPECT_EQ(image.getRgba(2, 0)[0], 5.f);

    Imf::InputFile file(nativeOf(path).c_str());
    // saveOpenExr names neither the compression nor the line order itself, so these checks pin
    // what its files end up with.
    EXPECT_EQ(file.header().compression(), Imf::ZIP_COMPRESSION);
    EXPECT_EQ(file.header().lineOrder(), Imf::INCREASING_Y);
    int count = 0;
    for (auto it = file.header().channels().begin(); it != file.header().channels().end(); ++it, ++count) {
        EXPECT_EQ(it.channel().type, Imf::FLOAT) << it.name();
    }
    EXPECT_EQ(count, 4);

    // The command-line view of the same header, where the tool is installed.
    const std::string tool = "/usr/bin/exrheader";
    if (std::ifstream(tool).good()) {
        std::string output;
        if (FILE* pipe = popen((tool + " '" + nativeOf(path) + "'").c_str(), "r")) {
            char buffer[4096];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
                output.append(buffer, n);
            }
            pclose(pipe);
        }
        // Names, types and the window are matched as the tool prints them; the window (0 0) - (2
        // 1) is the 3 x 2 picture with both corners included.
        for (const char* expected : {"A, 32-bit floating-point, sampling 1 1", "B, 32-bit floating-point, sampling 1 1",
                                     "G, 32-bit floating-point, sampling 1 1", "R, 32-bit floating-point, sampling 1 1",
                                     "zip, multi-scanline blocks", "increasing y", "(0 0) - (2 1)"}) {
            EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
        }
    }
}

TEST(ImageWriterTest, OpenExrFileIsTheSameWhateverOpenExrsThreads) {
    // Tall enough for many blocks of lines, so that several are compressed at once.
    const TestDirectory dir;
    TestPicture picture(7, 300);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 7; ++x) {
            // The red value differs for every pixel, so a block of lines written in the wrong
            // place changes the file. Alpha cycles through 0, 0.25, 0.5, 0.75 and 1 from row to
            // row.
            picture.set(x, y, Rgb(float(x * 300 + y) * 0.37f, std::sin(float(y)), 0.5f), float(y % 5) * 0.25f);
        }
    }
    // The pool belongs to the whole process, so its size is kept here and put back after the loop
    // for the tests that follow.
    const int threads = Imf::globalThreadCount();
    std::string first;
    // 300 lines make 19 blocks of 16, and a quarter of that is 4. The pool sizes 0, 1, 3 and 16
    // thus give 0, 1, 3 and 4 blocks at once, covering no pool, a pool that limits the count, and
    // a height that limits it.
    for (const int count : {0, 1, 3, 16}) {
        Imf::setGlobalThreadCount(count);
        const FilePath path = dir.path() / (u"threads" + toString(count) + u".exr");
        saveImage(path, picture, true, ImageFormat::EXR);
        std::ifstream file(nativeOf(path), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (first.empty()) {
            first = bytes;
            ASSERT_FALSE(first.empty());
        } else {
            // Comparing to a bool keeps a mismatch from printing two binary files.
            EXPECT_TRUE(bytes == first) << count << " threads";
        }
    }
    Imf::setGlobalThreadCount(threads);
    int width = 0;
    int height = 0;
    // Equal files could still be equally wrong, so one is also checked for content. Pixel (6, 297)
    // has red 2097 * 0.37 = 775.89, halved by its alpha to about 387.945.
    const auto channels = readExrChannels(dir / u"threads16.exr", width, height);
    ASSERT_EQ(height, 300);
    // Row 297 has alpha 0.5, which premultiplies.
    EXPECT_EQ(channels[0][std::size_t(297) * 7 + 6], float(6 * 300 + 297) * 0.37f * 0.5f);
    EXPECT_EQ(channels[3][std::size_t(297) * 7 + 6], 0.5f);
}

TEST(ImageWriterTest, Failures) {
    const TestDirectory dir;
    // A zero width is enough to count as empty. The path overload refuses it before opening the
    // file, so the message carries no system reason.
    TestPicture empty(0, 2);
    for (const char16_t* name : {u"empty.exr", u"empty.png"}) {
        const FilePath path = dir / name;
        EXPECT_EQ(messageOf([&] { saveImage(path, empty, false); }),
                  String(u"Cannot open/read/write file '") + path.genericStr() + u"'");
    }
    TestPicture picture(2, 2);
    for (const char16_t* name : {u"missing/a.exr", u"missing/a.png"}) {
        const FilePath path = dir / name;
        EXPECT_EQ(messageOf([&] { saveImage(path, picture, false); }),
                  String(u"Cannot open/read/write file '") + path.genericStr() + u"': No such file or directory");
    }
    // The STOP message goes on with a position in the source, so only its beginning is compared.
    // It comes before any file is opened.
    EXPECT_TRUE(messageOf([&] { saveImage(dir / u"a.hdr", picture, true); }).startsWith(u"STOP@base/image/ImageWriter.cpp("));
    // A format passed explicitly wins over the extension: the name says PNG, yet HDR is what gets
    // refused.
    EXPECT_TRUE(messageOf([&] { saveImage(dir / u"a.png", picture, true, ImageFormat::HDR); }).startsWith(u"STOP@"));
    EXPECT_EQ(messageOf([&] { saveImage(dir / u"a.xyz", picture, true); }),
              String(u"Unrecognized bitmap format in filename \"") + (dir / u"a.xyz").genericStr() + u"\"");
}

TEST(ImageWriterTest, EveryFormatReportsAFullDiskWhereverTheWriteFails) {
    // A noisy picture, so that every format needs some room.
    TestPicture picture(64, 48);
    std::uint32_t state = 12345;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const auto next = [&] {
                state = state * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly, which gives values from 0 up to but not
                // including 1. The order in which the arguments below draw their numbers is
                // unspecified; that is harmless, as the picture is filled once and every save uses
                // the same pixels.
                return float(state >> 8) / float(1 << 24);
            };
            picture.set(x, y, Rgb(next(), next(), next()), next());
        }
    }
    const String full = u"Cannot open/read/write file 'full.img': No space left on device";
    for (const ImageFormat format : {ImageFormat::BMP, ImageFormat::PNG, ImageFormat::JPEG, ImageFormat::EXR,
                                     ImageFormat::GIF, ImageFormat::TGA, ImageFormat::TIFF}) {
        SCOPED_TRACE(int(format));
        // A first save into a sink with enough room measures the file, so that the limits below
        // fit each format's own size.
        Io::LimitedSink roomy;
        saveImage(roomy, picture, false, format);
        const std::int64_t size = std::int64_t(roomy.bytes().size());
        ASSERT_GT(size, 100);
        // The first write, one in the middle and the very last byte.
        for (const std::int64_t room : {std::int64_t(0), size / 2, size - 1}) {
            // With room for all but one byte, an encoder has nearly finished when the write fails.
            // Some encoders ignore that or report success, so the exception must come from the
            // failure the stream adaptors keep.
            Io::LimitedSink disk(room);
            EXPECT_EQ(messageOf([&] { saveImage(disk, picture, false, format); }), full) << "room " << room;
        }
    }
    // On the file system: a device that is always full, and the reason reaches the message.
    if (std::ifstream("/dev/full").good()) {
        for (const char16_t* name : {u"full.png", u"full.jpg", u"full.exr", u"full.bmp"}) {
            // The device's name has no extension, so the format is taken from a made-up name and
            // passed in. Output still in the C library's buffer fails only when flushed, which the
            // path overload does before it closes the file.
            EXPECT_EQ(messageOf([&] { saveImage(FilePath(u"/dev/full"), picture, false,
                                                imageFormatFromFileName(FilePath(name))); }),
                      String(u"Cannot open/read/write file '/dev/full': No space left on device"))
                << String(name).toUtf8();
        }
    }
}

TEST(ImageWriterTest, IteratorExceptionsPassThrough) {
    class Failing : public Abstract::BitmapIterator {
    public:
        Pixel getSize() const override { return Pixel(2, 2); }
        // Both writers fetch every pixel before they start their encoder, so this exception passes
        // through no OpenEXR or wxWidgets code and arrives with its message unchanged.
        Rgb getPixel(const Pixel&, float&) override { throw Exception(u"iterator failed"); }
    } failing;
    const TestDirectory dir;
    for (const char16_t* name : {u"a.exr", u"a.png"}) {
        EXPECT_EQ(messageOf([&] { saveImage(dir / name, failing, true); }), String(u"iterator failed"));
    }
}

} // namespace
} // namespace Velmix

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/MemoryInputStream.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <thread>
#include <vector>

namespace Velmix {
namespace {

using PF = Image::PixelFormat;
using TestImages::fixture;
using TestImages::messageOf;

TEST(WxImageReaderTest, GreyTestAndRowOrder) {
    const struct {
        const char16_t* fixture;
        PF format;
        std::vector<int> bytes; // rows from the bottom
    } cases[] = {
        // Stored as RGB, every pixel grey, no alpha: one channel.
        {u"wx/grey_rgb.png", PF::GREY8, {30, 40, 10, 20}},
        // The same grey picture with alpha keeps four channels.
        {u"wx/grey_rgba.png", PF::RGBA8, {30, 30, 30, 0, 40, 40, 40, 1, 10, 10, 10, 255, 20, 20, 20, 128}},
        {u"wx/colour.png", PF::RGB8, {255, 0, 0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        const Image image(fixture(c.fixture), ImageFormat::FROM_FILE_NAME);
        EXPECT_EQ(image.descriptor().format, c.format) << String(c.fixture).toUtf8();
        EXPECT_FLOAT_EQ(image.descriptor().gamma, 2.2f);
        EXPECT_EQ(std::vector<int>(image.data().data(), image.data().data() + image.data().size()), c.bytes)
            << String(c.fixture).toUtf8();
    }
}

TEST(WxImageReaderTest, ThreadsLoadingAtOnceEachGetTheirPicture) {
    // Textures load on the scheduler's workers, several at a time, each decoder keeping the
    // toolkit's messages off meanwhile; afterwards they are as they were.
    const bool logging = wxLog::IsEnabled();
    std::vector<std::vector<int>> bytes(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        threads.emplace_back([&bytes, i] {
            const Image image(fixture(i % 2 ? u"wx/colour.png" : u"wx/grey_rgb.png"), ImageFormat::FROM_FILE_NAME);
            bytes[i].assign(image.data().data(), image.data().data() + image.data().size());
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wxLog::IsEnabled(), logging);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(bytes[i], i % 2 ? (std::vector<int>{255, 0, 0, 0, 0, 255}) : (std::vector<int>{30, 40, 10, 20})) << i;
    }
}

TEST(GifReaderTest, FirstImageWithItsColourTableAndTransparency) {
    // Two pixels, red and blue, blue the transparent index; LZW codes clear, 0, 1, end.
    const std::string gif = std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13) +
                            std::string("\xff\x00\x00\x00\x00\xff", 6) +
                            std::string("\x21\xf9\x04\x01\x00\x00\x01\x00", 8) +
                            std::string("\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10) +
                            std::string("\x02\x02\x44\x0a\x00\x3b", 6);
    Io::MemoryInputStream stream(gif.data(), std::int64_t(gif.size()));
    const Expected<Image, String> image = makeImage(stream, ImageFormat::GIF);
    ASSERT_TRUE(image.hasValue()) << image.error().toUtf8();
    EXPECT_EQ(image->descriptor().format, PF::RGBA8);
    EXPECT_EQ(std::vector<int>(image->data().data(), image->data().data() + image->data().size()),
              (std::vector<int>{255, 0, 0, 255, 0, 0, 255, 0}));

    // A file on which the toolkit's own decoder read out of bounds is refused with a reason.
    EXPECT_TRUE(messageOf([] { Image image(fixture(u"gif/wx_decoder_crash.gif"), ImageFormat::GIF); })
                    .startsWith(u"Failed to load image: "));
    // A frame of 65535 x 65535 is refused before anything is reserved for it.
    std::string huge = gif;
    huge.replace(27 + 5, 4, std::string("\xff\xff\xff\xff", 4));
    Io::MemoryInputStream hugeStream(huge.data(), std::int64_t(huge.size()));
    EXPECT_EQ(makeImage(hugeStream, ImageFormat::GIF).error(), String(u"Unsupported image size: 65535 x 65535 pixels."));
}

struct Rgb8 {
    int r, g, b;
};

/// A BMP of one row of 8-bit (or 4-bit) palette indices with the given palette (BGR order on
/// disk), header size and palette count field.
std::string paletteBmp(int bitsPerPixel, const std::vector<int>& indices, const std::vector<Rgb8>& palette,
                       int infoSize) {
    std::string info(std::size_t(infoSize), '\0');
    const auto put = [](std::string& to, std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            to[at + std::size_t(i)] = char(std::uint8_t(value >> (8 * i)));
        }
    };
    put(info, 0, std::uint32_t(infoSize), 4);
    put(info, 4, std::uint32_t(indices.size()), 4);
    put(info, 8, 1, 4);
    put(info, 12, 1, 2);
    put(info, 14, std::uint32_t(bitsPerPixel), 2);
    put(info, 32, std::uint32_t(palette.size()), 4);
    std::string colours;
    for (const Rgb8& c : palette) {
        colours += std::string{char(c.b), char(c.g), char(c.r), '\0'};
    }
    std::string row;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (bitsPerPixel == 8) {
            row += char(indices[i]);
        } else if (i % 2 == 0) {
            row += char(indices[i] << 4);
        } else {
            row.back() = char(std::uint8_t(row.back()) | indices[i]);
        }
    }
    row.resize((row.size() + 3) / 4 * 4, '\0');
    std::string file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    const std::uint32_t offset = std::uint32_t(14 + info.size() + colours.size());
    put(file, 2, offset + std::uint32_t(row.size()), 4);
    put(file, 10, offset, 4);
    return file + info + colours + row;
}

// The toolkit's decoder looks a BMP's palette up by the pixels' indices without a bound: a file
// whose pixels name entries past its palette is decoded with those entries black, and a file
// whose palette is complete as it is.
TEST(WxImageReaderTest, BmpIndicesPastThePaletteAreBlack) {
    const Rgb8 red{255, 0, 0}, green{0, 255, 0};
    const struct {
        const char* name;
        int bitsPerPixel;
        std::vector<int> indices;
        std::vector<Rgb8> palette;
        int infoSize;
        std::vector<int> bytes;
    } cases[] = {
        {"8 bits, two entries", 8, {0, 1, 200, 255}, {red, green}, 40, {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}},
        {"8 bits, a larger header", 8, {1, 0, 7}, {red, green}, 124, {0, 255, 0, 255, 0, 0, 0, 0, 0}},
        {"4 bits, two entries", 4, {1, 15, 0, 9}, {red, green}, 40, {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0}},
        {"4 bits, the full palette", 4, {1, 0}, std::vector<Rgb8>(16, green), 40, {0, 255, 0, 255, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rgb8> palette = c.palette;
        if (palette.size() == 16) {
            palette[0] = red;
        }
        const std::string bmp = paletteBmp(c.bitsPerPixel, c.indices, palette, c.infoSize);
        Io::MemoryInputStream stream(bmp.data(), std::int64_t(bmp.size()));
        const Expected<Image, String> image = makeImage(stream, ImageFormat::BMP);
        ASSERT_TRUE(image.hasValue()) << image.error().toUtf8();
        EXPECT_EQ(image->descriptor().format, PF::RGB8);
        EXPECT_EQ(std::vector<int>(image->data().data(), image->data().data() + image->data().size()), c.bytes);
    }
    // A fuzzer's find, on which the decoder read past its palette: 16 entries, 8-bit indices.
    const Image found(fixture(u"wx/palette_index_past_end.bmp"), ImageFormat::BMP);
    EXPECT_EQ(found.descriptor().width, 11);
    EXPECT_EQ(found.descriptor().height, 12);
}

/// An RLE8 BMP of width x height (a negative height: rows from the top) with a palette of red
/// and green and the given run-length commands.
std::string rle8Bmp(int width, int height, const std::string& commands) {
    std::string bmp = paletteBmp(8, std::vector<int>(std::size_t(width), 0), {{255, 0, 0}, {0, 255, 0}}, 40);
    const std::size_t pixels = 14 + 40 + 8;
    bmp.resize(pixels);
    const auto put = [&bmp](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + std::size_t(i)] = char(std::uint8_t(value >> (8 * i)));
        }
    };
    put(22, std::uint32_t(height));
    put(30, 1);
    return bmp + commands;
}

// The toolkit's run-length decoder bounds a run by its row but not an absolute run or a delta's
// move: commands that would write outside the picture are refused before it runs.
TEST(WxImageReaderTest, RunLengthCommandsThatWriteOutsideThePictureAreRefused) {
    const char16_t* damaged = u"Failed to load image: its BMP data is damaged or cut short";
    const std::string end("\x00\x01", 2);
    const struct {
        const char* name;
        int height;
        std::string commands;
        const char16_t* error; // null: decodes
    } cases[] = {
        {"runs and an absolute pair", 2, std::string("\x02\x01\x00\x00\x00\x02\x00\x01", 8) + end, nullptr},
        {"a run past the row is cut at its end", 2, std::string("\x09\x01\x00\x00", 4) + end, nullptr},
        {"an absolute run past the last row", 2, std::string("\x00\x00\x00\x02\x00\x00", 6) +
                                                     std::string("\x00\x08", 2) + std::string(8, '\x01') + end,
         damaged},
        {"a delta past the top, then a run", 2, std::string("\x00\x02\x00\x05\x01\x01", 6) + end, damaged},
        {"the same from the top down", -2, std::string("\x00\x02\x00\x05\x01\x01", 6) + end, damaged},
        {"a delta past the top, then nothing", 2, std::string("\x00\x02\x00\x05", 4) + end, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bmp = rle8Bmp(2, c.height, c.commands);
        Io::MemoryInputStream stream(bmp.data(), std::int64_t(bmp.size()));
        const Expected<Image, String> image = makeImage(stream, ImageFormat::BMP);
        if (c.error) {
            ASSERT_FALSE(image.hasValue());
            EXPECT_EQ(image.error(), String(c.error));
        } else {
            ASSERT_TRUE(image.hasValue()) << image.error().toUtf8();
            EXPECT_EQ(image->descriptor().width, 2);
        }
    }

    // A negative header size: the decoder counts it as read, so it seeks past the commands at
    // the offset by as much and runs the ones it finds there. Those are the ones checked.
    const std::string harmless = std::string("\x02\x01\x02\x01", 4) + end;
    const std::string outside = std::string("\x00\x02\x00\x05\x01\x01", 6) + end;
    std::string bmp = rle8Bmp(2, 2, harmless);
    bmp[14] = char(0x9c), bmp[15] = bmp[16] = bmp[17] = char(0xff); // -100
    const std::size_t seekTo = 62 + (62 - (14 - 100 + 8));
    bmp.resize(seekTo, '\0');
    bmp += outside;
    Io::MemoryInputStream stream(bmp.data(), std::int64_t(bmp.size()));
    EXPECT_EQ(makeImage(stream, ImageFormat::BMP).error(), String(damaged));
}

TEST(WxImageReaderTest, Errors) {
    // The message says why: damaged data of the format, or a file of another kind.
    EXPECT_EQ(messageOf([] { Image image(fixture(u"wx/corrupt.png"), ImageFormat::PNG); }),
              String(u"Failed to load image: its PNG data is damaged or cut short"));
    const struct {
        ImageFormat format;
        const char16_t* message;
    } others[] = {
        {ImageFormat::BMP, u"Failed to load image: it is not a BMP file"},
        {ImageFormat::PNG, u"Failed to load image: it is not a PNG file"},
        {ImageFormat::JPEG, u"Failed to load image: it is not a JPEG file"},
        {ImageFormat::GIF, u"Failed to load image: Data is not in GIF format"},
    };
    for (const auto& c : others) {
        EXPECT_EQ(messageOf([&] { Image image(fixture(u"tga/rgb24.tga"), c.format); }), String(c.message));
    }
    EXPECT_TRUE(messageOf([] { Image image(fixture(u"wx/colour.png"), ImageFormat(99)); })
                    .startsWith(u"STOP@base/image/ImageWx.cpp("));
}

} // namespace
} // namespace Velmix

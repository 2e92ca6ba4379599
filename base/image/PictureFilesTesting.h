#pragma once
// Test helper: one flat picture written in every form the image readers take, each by a writer of
// the system's libraries (wxImage, libjpeg, giflib, OpenEXR) or by hand where the form is a few bytes (TGA,
// Radiance HDR). Every form holds the same picture, so every one must give the same linear colour.
// Programs that use it link libjpeg, giflib and OpenEXR.

#include "base/image/Image.h"
#include "base/image/WxImageHandlers.h"
#include "base/io/FilePath.h"

#include <OpenEXR/ImfRgbaFile.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/imagtiff.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace Velmix::Testing {

/// One file of the picture.
struct PictureFile {
    std::string name;
    FilePath path;
    /// The pixel format its reader gives (the form the writer was asked for).
    Image::PixelFormat format;
    /// Difference of its linear colour from the picture's that its encoding allows, relative to the
    /// picture's brightest channel.
    double tolerance;
};

/// The linear value of an 8-bit channel of a picture (gamma 2.2).
inline float linearOf(std::uint8_t byte) {
    return float(std::pow(double(byte) / 255.0, 2.2));
}

namespace PictureFilesDetail {

inline bool saveWx(wxImage& image, const FilePath& path, wxBitmapType type) {
    Detail::ensureWxImageHandlers();
    return image.SaveFile(wxString::FromUTF8(path.nativeUtf8().c_str()), type);
}

inline bool writeBytes(const FilePath& path, const std::string& bytes) {
    std::ofstream file(path.nativeUtf8(), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return file.good();
}

/// A one-channel (grey) baseline JPEG at quality 100.
inline bool writeGreyJpeg(const FilePath& path, int width, int height, std::uint8_t value) {
    std::FILE* file = std::fopen(path.nativeUtf8().c_str(), "wb");
    if (!file) {
        return false;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width), value);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

/// A GIF of one colour (a palette of two entries, the colour first).
inline bool writeGif(const FilePath& path, int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    int error = 0;
    GifFileType* file = EGifOpenFileName(path.nativeUtf8().c_str(), false, &error);
    if (!file) {
        return false;
    }
    const GifColorType colours[] = {{r, g, b}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    bool written = map && EGifPutScreenDesc(file, width, height, 1, 0, map) == GIF_OK &&
                   EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(std::size_t(width), 0);
    for (int y = 0; written && y < height; ++y) {
        written = EGifPutLine(file, row.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    return EGifCloseFile(file, &error) == GIF_OK && written;
}

} // namespace PictureFilesDetail

/// Writes a width x height picture of the 8-bit colour (r, g, b), opaque, into the folder in every
/// form: PNG (RGB, 16-bit RGB, and for a grey colour also grey, grey with alpha, 16-bit grey), JPEG
/// (and grey JPEG), BMP, GIF, TIFF (and grey TIFF), TGA (RGB, RGBA, and grey), OpenEXR (RGBA and
/// luminance only) and Radiance HDR, the last two holding the linear colour. The file names start
/// with prefix. A form that cannot be written fails the calling test (ADD_FAILURE) and is left out.
inline std::vector<PictureFile> writePictureInEveryForm(const FilePath& folder, const std::string& prefix, int width,
                                                        int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    using PF = Image::PixelFormat;
    namespace D = PictureFilesDetail;
    const bool grey = r == g && g == b;
    std::vector<PictureFile> files;
    const auto add = [&](const std::string& name, PF format, double tolerance, bool written) {
        if (!written) {
            ADD_FAILURE() << "cannot write " << prefix << name;
            return;
        }
        files.push_back({name, folder / String::fromUtf8((prefix + name).c_str()), format, tolerance});
    };
    const auto path = [&](const std::string& name) { return folder / String::fromUtf8((prefix + name).c_str()); };
    // Exact forms agree to rounding; a JPEG may move a channel by a step or two (2.2 x 2/128 at
    // mid-grey, relatively); RGBE keeps 8 bits of mantissa.
    constexpr double EXACT = 1e-5;
    constexpr double JPEG = 0.04;
    constexpr double RGBE = 0.01;

    const auto wxPicture = [&](bool alpha) {
        wxImage image(width, height, false);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image.SetRGB(x, y, r, g, b);
            }
        }
        if (alpha) {
            image.SetAlpha();
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    image.SetAlpha(x, y, 255);
                }
            }
        }
        return image;
    };
    {
        wxImage image = wxPicture(false);
        add("rgb.png", grey ? PF::GREY8 : PF::RGB8, EXACT, D::saveWx(image, path("rgb.png"), wxBITMAP_TYPE_PNG));
        image.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, 16);
        add("rgb16.png", grey ? PF::GREY8 : PF::RGB8, EXACT, D::saveWx(image, path("rgb16.png"), wxBITMAP_TYPE_PNG));
    }
    if (grey) {
        wxImage image = wxPicture(false);
        image.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY_RED);
        add("grey.png", PF::GREY8, EXACT, D::saveWx(image, path("grey.png"), wxBITMAP_TYPE_PNG));
        image.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, 16);
        add("grey16.png", PF::GREY8, EXACT, D::saveWx(image, path("grey16.png"), wxBITMAP_TYPE_PNG));
        wxImage withAlpha = wxPicture(true);
        withAlpha.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY_RED);
        // The reader keeps no alpha that is opaque everywhere.
        add("greyalpha.png", PF::GREY8, EXACT, D::saveWx(withAlpha, path("greyalpha.png"), wxBITMAP_TYPE_PNG));
        add("grey.jpg", PF::GREY8, JPEG, D::writeGreyJpeg(path("grey.jpg"), width, height, r));
        wxImage tiff = wxPicture(false);
        tiff.SetOption(wxIMAGE_OPTION_TIFF_SAMPLESPERPIXEL, 1);
        add("grey.tif", PF::GREY8, EXACT, D::saveWx(tiff, path("grey.tif"), wxBITMAP_TYPE_TIFF));
    }
    {
        wxImage image = wxPicture(false);
        image.SetOption(wxIMAGE_OPTION_QUALITY, 100);
        // The decoder's rounding may leave a grey JPEG of three channels with unequal ones.
        add("rgb.jpg", grey ? PF::GREY8 : PF::RGB8, JPEG, D::saveWx(image, path("rgb.jpg"), wxBITMAP_TYPE_JPEG));
        add("rgb.bmp", grey ? PF::GREY8 : PF::RGB8, EXACT, D::saveWx(image, path("rgb.bmp"), wxBITMAP_TYPE_BMP));
        add("rgb.gif", grey ? PF::GREY8 : PF::RGB8, EXACT, D::writeGif(path("rgb.gif"), width, height, r, g, b));
        add("rgb.tif", PF::RGB8, EXACT, D::saveWx(image, path("rgb.tif"), wxBITMAP_TYPE_TIFF));
    }
    // TGA: uncompressed, rows from the bottom, pixels B, G, R (, A).
    const auto tga = [&](int channels) {
        std::string bytes(18, '\0');
        bytes[2] = char(channels == 1 ? 3 : 2);
        bytes[12] = char(width & 0xff), bytes[13] = char(width >> 8);
        bytes[14] = char(height & 0xff), bytes[15] = char(height >> 8);
        bytes[16] = char(channels * 8);
        for (int i = 0; i < width * height; ++i) {
            if (channels == 1) {
                bytes += char(r);
                continue;
            }
            bytes += char(b), bytes += char(g), bytes += char(r);
            if (channels == 4) {
                bytes += char(255);
            }
        }
        return bytes;
    };
    add("rgb.tga", PF::RGB8, EXACT, D::writeBytes(path("rgb.tga"), tga(3)));
    add("rgba.tga", PF::RGBA8, EXACT, D::writeBytes(path("rgba.tga"), tga(4)));
    if (grey) {
        add("grey.tga", PF::GREY8, EXACT, D::writeBytes(path("grey.tga"), tga(1)));
    }
    // The float forms hold the linear colour.
    const float lr = linearOf(r);
    const float lg = linearOf(g);
    const float lb = linearOf(b);
    const auto exr = [&](const std::string& name, Imf::RgbaChannels channels) {
        try {
            std::vector<Imf::Rgba> pixels(std::size_t(width * height), Imf::Rgba(lr, lg, lb, 1.f));
            Imf::RgbaOutputFile file(path(name).nativeUtf8().c_str(), width, height, channels);
            file.setFrameBuffer(pixels.data(), 1, std::size_t(width));
            file.writePixels(height);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    // Half floats keep 11 bits.
    add("rgba.exr", PF::RGBA32F, 1e-3, exr("rgba.exr", Imf::WRITE_RGBA));
    if (grey) {
        add("grey.exr", PF::GREY32F, 1e-3, exr("grey.exr", Imf::WRITE_Y));
    }
    {
        char header[128];
        std::snprintf(header, sizeof header, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n", height, width);
        std::string bytes = header;
        const Image::PixelRgbe e = Image::PixelRgbe::fromRgb(lr, lg, lb);
        for (int i = 0; i < width * height; ++i) {
            bytes += char(e.r), bytes += char(e.g), bytes += char(e.b), bytes += char(e.e);
        }
        add("rgb.hdr", PF::RGBE, RGBE, D::writeBytes(path("rgb.hdr"), bytes));
    }
    return files;
}

} // namespace Velmix::Testing

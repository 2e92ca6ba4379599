// TIFF reader through libtiff, fed by client callbacks over the stream.
//
// Files of 8 bits per sample (and every other depth libtiff's RGBA interface knows) are decoded by
// that interface into a bottom-up raster of 8-bit RGBA. libtiff's interface has no 16-bit form, so
// grey and RGB files of 16 bits per sample are read sample by sample, strip by strip or tile row
// by tile row, with the same orientation handling; 16-bit files of other photometric kinds go
// through the 8-bit raster, widened to 16 bits. The RGBA interface premultiplies unassociated
// alpha; 8-bit grey and RGB files with such alpha are read sample by sample too, so that every
// file's samples arrive as stored. The rasters are reserved, not cleared: rows a short file does
// not hold cost no memory.

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/io/SeekableBinaryInputStream.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Velmix {

namespace {

Io::SeekableBinaryInputStream& streamOf(thandle_t handle) {
    return *static_cast<Io::SeekableBinaryInputStream*>(handle);
}

// libtiff is C: no exception may cross it, so the callbacks report failures as -1.
tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
    try {
        return tmsize_t(streamOf(handle).read(buffer, size));
    } catch (const Exception&) {
        return -1;
    }
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    Io::SeekOrigin origin;
    switch (whence) {
    case SEEK_SET:
        origin = Io::SeekOrigin::BEGINNING;
        break;
    case SEEK_CUR:
        origin = Io::SeekOrigin::CURRENT;
        break;
    case SEEK_END:
        origin = Io::SeekOrigin::END;
        break;
    default:
        return toff_t(-1);
    }
    try {
        Io::SeekableBinaryInputStream& stream = streamOf(handle);
        stream.seekg(std::int64_t(offset), origin);
        return toff_t(stream.tellg());
    } catch (const Exception&) {
        return toff_t(-1);
    }
}

int tiffClose(thandle_t) { return 0; }

toff_t tiffSize(thandle_t handle) {
    try {
        Io::SeekableBinaryInputStream& stream = streamOf(handle);
        const std::int64_t position = stream.tellg();
        stream.seekg(0, Io::SeekOrigin::END);
        const std::int64_t size = stream.tellg();
        stream.seekg(position, Io::SeekOrigin::BEGINNING);
        return toff_t(size);
    } catch (const Exception&) {
        return 0;
    }
}

int tiffMap(thandle_t, void**, toff_t*) { return 0; }

void tiffUnmap(thandle_t, void*, toff_t) {}

// libtiff's warnings and errors are not the caller's concern: failures show in the results.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

[[noreturn]] void throwDataError() { throw Exception(u"Failed to load TIFF image data."); }

/// Owns the open file and the RGBA reader state.
struct TiffHandles {
    TIFF* tif = nullptr;
    TIFFRGBAImage rgba{};
    bool rgbaStarted = false;

    ~TiffHandles() {
        if (rgbaStarted) {
            TIFFRGBAImageEnd(&rgba);
        }
        if (tif) {
            TIFFClose(tif);
        }
    }
};

/// Refuses (the data error) a file whose strips or tiles claim far more bytes than its picture
/// could need: libtiff reserves a whole strip or tile before reading it. A strip or tile may
/// exceed the picture, but not by more than a 4096 x 4096 block, at up to 8 samples of 16 bits
/// per pixel.
void checkChunkBytes(TIFF* tif, std::uint32_t w, std::uint32_t h) {
    const std::int64_t pixels = std::max<std::int64_t>(std::int64_t(w) * h, 4096 * 4096);
    const std::uint64_t chunkBytes = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    if (chunkBytes > std::uint64_t(pixels) * 16) {
        throwDataError();
    }
}

/// Reads a grey or RGB file of 8 or 16-bit samples (T) into raster: red, green, blue, alpha per
/// pixel, row 0 the bottom row, alpha the largest value when the file has none. Throws the data
/// error when a chunk cannot be read.
template <typename T>
void readSamples(TIFF* tif, const TIFFRGBAImage& img, std::vector<T>& raster) {
    constexpr T MAX = T(~T(0));
    const std::uint32_t w = img.width;
    const std::uint32_t h = img.height;
    const int spp = img.samplesperpixel;
    const bool grey = img.photometric != PHOTOMETRIC_RGB;
    const bool whiteIsZero = img.photometric == PHOTOMETRIC_MINISWHITE;
    const int colours = grey ? 1 : 3;
    const bool alpha = img.alpha != 0 && spp > colours;

    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
    const int planes = separate ? spp : 1;
    const int chunkSamples = separate ? 1 : spp;

    const bool tiled = TIFFIsTiled(tif);
    std::uint32_t chunkWidth = w;
    std::uint32_t bandHeight = h;
    std::int64_t chunkBytes;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &chunkWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandHeight);
        chunkBytes = std::int64_t(TIFFTileSize64(tif));
    } else {
        std::uint32_t rowsPerStrip = h;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        bandHeight = std::min(rowsPerStrip, h);
        chunkBytes = std::int64_t(TIFFStripSize64(tif));
    }
    // A strip or tile may exceed the picture, but not by more than a 4096 x 4096 block, and the
    // buffers may hold no more than 8 samples per pixel of that (colour, alpha and a few extra
    // channels): a header claiming giant tiles, or thousands of samples per pixel, for a small
    // picture is refused before anything is allocated.
    const std::int64_t pixelLimit = std::max<std::int64_t>(std::int64_t(w) * h, 4096 * 4096);
    const std::int64_t chunkPixels = std::int64_t(chunkWidth) * bandHeight;
    if (chunkWidth == 0 || bandHeight == 0 || chunkPixels > pixelLimit) {
        throwDataError();
    }
    const std::int64_t neededBytes = chunkPixels * chunkSamples * std::int64_t(sizeof(T));
    const std::int64_t bandSamples = std::int64_t(std::min(bandHeight, h)) * w * spp;
    const std::int64_t sampleLimit = 8 * pixelLimit;
    if (chunkBytes < neededBytes || chunkBytes / std::int64_t(sizeof(T)) > sampleLimit || bandSamples > sampleLimit) {
        throwDataError();
    }
    std::vector<T> chunk(std::size_t(chunkBytes) / sizeof(T) + 1);
    const std::uint32_t bandRows = std::min(bandHeight, h);
    std::vector<T> band(std::size_t(bandRows) * w * spp);

    // Rows from the top unless the file starts at the bottom; columns mirrored for right origins.
    const std::uint16_t o = img.orientation;
    const bool fromTop = o == ORIENTATION_TOPLEFT || o == ORIENTATION_TOPRIGHT || o == ORIENTATION_LEFTTOP ||
                         o == ORIENTATION_RIGHTTOP;
    const bool fromRight = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_RIGHTTOP || o == ORIENTATION_BOTRIGHT ||
                           o == ORIENTATION_RIGHTBOT;

    raster.resize(std::size_t(w) * h * 4);
    for (std::uint32_t y0 = 0; y0 < h; y0 += bandHeight) {
        const std::uint32_t rows = std::min(bandHeight, h - y0);
        for (int plane = 0; plane < planes; ++plane) {
            for (std::uint32_t x0 = 0; x0 < w; x0 += chunkWidth) {
                if (tiled) {
                    if (TIFFReadTile(tif, chunk.data(), x0, y0, 0, std::uint16_t(plane)) < 0) {
                        throwDataError();
                    }
                } else {
                    const std::uint32_t strip = TIFFComputeStrip(tif, y0, std::uint16_t(plane));
                    if (TIFFReadEncodedStrip(tif, strip, chunk.data(), tmsize_t(neededBytes)) < 0) {
                        throwDataError();
                    }
                }
                const std::uint32_t columns = std::min(chunkWidth, w - x0);
                for (std::uint32_t r = 0; r < rows; ++r) {
                    const T* from = chunk.data() + std::size_t(r) * chunkWidth * chunkSamples;
                    T* to = band.data() + (std::size_t(r) * w + x0) * spp + plane;
                    for (std::uint32_t c = 0; c < columns; ++c) {
                        for (int s = 0; s < chunkSamples; ++s) {
                            to[std::size_t(c) * spp + s] = from[std::size_t(c) * chunkSamples + s];
                        }
                    }
                }
            }
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t fileRow = y0 + r;
            const std::uint32_t y = fromTop ? h - 1 - fileRow : fileRow;
            for (std::uint32_t x = 0; x < w; ++x) {
                const T* s = band.data() + (std::size_t(r) * w + x) * spp;
                T* p = raster.data() + (std::size_t(y) * w + (fromRight ? w - 1 - x : x)) * 4;
                if (grey) {
                    p[0] = p[1] = p[2] = whiteIsZero ? T(MAX - s[0]) : s[0];
                } else {
                    p[0] = s[0], p[1] = s[1], p[2] = s[2];
                }
                p[3] = alpha ? s[colours] : MAX;
            }
        }
    }
}

} // namespace

void Image::loadTiff(Io::SeekableBinaryInputStream& stream) {
    TiffHandles handles;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    handles.tif = TIFFClientOpenExt("Stream", "r", &stream, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                    tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!handles.tif) {
        throw Exception(u"Failed to load TIFF image.");
    }
    char message[1024] = {};
    if (!TIFFRGBAImageBegin(&handles.rgba, handles.tif, 0, message)) {
        throw Exception(String(u"Failed to load TIFF file: ") + String::fromUtf8(message));
    }
    handles.rgbaStarted = true;
    TIFFRGBAImage& img = handles.rgba;
    const std::uint32_t w = img.width;
    const std::uint32_t h = img.height;
    checkSize(w, h);
    checkChunkBytes(handles.tif, w, h);
    const std::size_t count = std::size_t(w) * h;
    // A colour-mapped file has one sample per pixel but is not grey.
    const bool grey = img.samplesperpixel == 1 && img.photometric != PHOTOMETRIC_PALETTE;
    const bool alpha = img.alpha != 0;

    const bool direct = img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE ||
                        img.photometric == PHOTOMETRIC_RGB;
    if (img.bitspersample == 16) {
        std::vector<std::uint16_t> raster;
        if (direct) {
            readSamples(handles.tif, img, raster);
        } else {
            const std::unique_ptr<std::uint32_t[]> raster8(new std::uint32_t[count]);
            if (!TIFFRGBAImageGet(&img, raster8.get(), w, h)) {
                throwDataError();
            }
            raster.resize(count * 4);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t v = raster8[i];
                raster[i * 4 + 0] = std::uint16_t(TIFFGetR(v) * 257);
                raster[i * 4 + 1] = std::uint16_t(TIFFGetG(v) * 257);
                raster[i * 4 + 2] = std::uint16_t(TIFFGetB(v) * 257);
                raster[i * 4 + 3] = std::uint16_t(TIFFGetA(v) * 257);
            }
        }
        constexpr float SCALE = 1.f / 65535.f;
        if (grey) {
            allocate(w, h, PixelFormat::GREY32F);
            float* out = reinterpret_cast<float*>(pixels());
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = raster[i * 4] * SCALE;
            }
        } else {
            m_descriptor.gamma = 2.2f;
            allocate(w, h, alpha ? PixelFormat::RGBA32F : PixelFormat::RGB32F);
            const int channels = alpha ? 4 : 3;
            float* out = reinterpret_cast<float*>(pixels());
            for (std::size_t i = 0; i < count; ++i) {
                for (int c = 0; c < channels; ++c) {
                    out[i * channels + c] = raster[i * 4 + c] * SCALE;
                }
            }
        }
        return;
    }

    m_descriptor.gamma = 2.2f;
    if (img.bitspersample == 8 && direct && img.alpha == EXTRASAMPLE_UNASSALPHA) {
        std::vector<std::uint8_t> raster;
        readSamples(handles.tif, img, raster);
        allocate(w, h, grey ? PixelFormat::GREY8 : PixelFormat::RGBA8);
        std::uint8_t* out = pixels();
        for (std::size_t i = 0; i < count; ++i) {
            if (grey) {
                out[i] = raster[i * 4];
            } else {
                std::memcpy(out + i * 4, raster.data() + i * 4, 4);
            }
        }
        return;
    }
    const std::unique_ptr<std::uint32_t[]> raster(new std::uint32_t[count]);
    if (!TIFFRGBAImageGet(&img, raster.get(), w, h)) {
        throwDataError();
    }
    allocate(w, h, grey ? PixelFormat::GREY8 : alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
    std::uint8_t* out = pixels();
    const int channels = m_descriptor.pixelFormatNumberOfBytes();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = raster[i];
        std::uint8_t* p = out + i * channels;
        p[0] = std::uint8_t(TIFFGetR(v));
        if (channels >= 3) {
            p[1] = std::uint8_t(TIFFGetG(v));
            p[2] = std::uint8_t(TIFFGetB(v));
        }
        if (channels == 4) {
            p[3] = std::uint8_t(TIFFGetA(v));
        }
    }
}

} // namespace Velmix

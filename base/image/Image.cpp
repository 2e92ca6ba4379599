#include "base/image/Image.h"

#include "base/common/Exception.h"
#include "base/io/FileInputStream.h"
#include "base/io/FilePath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace Velmix {

namespace {
constexpr std::int64_t MAX_PIXELS = 2147483647;
std::atomic<std::int64_t> g_pixelLimit{MAX_PIXELS};
} // namespace

void Detail::setImagePixelLimit(std::int64_t limit) {
    g_pixelLimit.store(limit > 0 && limit < MAX_PIXELS ? limit : MAX_PIXELS);
}

std::int64_t Detail::imagePixelLimit() { return g_pixelLimit.load(); }

// ---- pixel formats ----

int Image::getPixelFormatChannelCount(PixelFormat format) {
    switch (format) {
    case PixelFormat::NONE:
        return 0;
    case PixelFormat::RGB8:
    case PixelFormat::RGB32F:
    case PixelFormat::RGBE:
        return 3;
    case PixelFormat::RGBA8:
    case PixelFormat::RGBA32F:
        return 4;
    case PixelFormat::GREY8:
    case PixelFormat::GREY32F:
        return 1;
    }
    VELMIX_STOP();
}

int Image::getPixelFormatNumberOfBytes(PixelFormat format) {
    switch (format) {
    case PixelFormat::NONE:
        return 0;
    case PixelFormat::RGB8:
        return 3;
    case PixelFormat::RGBA8:
        return 4;
    case PixelFormat::RGB32F:
        return 12;
    case PixelFormat::RGBA32F:
        return 16;
    case PixelFormat::GREY8:
        return 1;
    case PixelFormat::GREY32F:
        return 4;
    case PixelFormat::RGBE:
        return 4;
    }
    VELMIX_STOP();
}

bool Image::Descriptor::isValid() const {
    return width > 0 && height > 0 && format != PixelFormat::NONE && std::isfinite(gamma) && gamma > 0.f;
}

std::int64_t Image::Descriptor::requiredBufferSize() const {
    return std::int64_t(width) * height * pixelFormatNumberOfBytes();
}

std::int64_t Image::Descriptor::requiredBufferSize(const Pixel& size) const {
    return std::int64_t(size.x) * std::int64_t(size.y) * pixelFormatNumberOfBytes();
}

// ---- RGBE ----

Image::PixelRgb<float> Image::PixelRgbe::toRgb() const {
    if (e == 0) {
        return {0.f, 0.f, 0.f};
    }
    const float f = float(std::ldexp(1.0, int(e) - 136));
    return {(float(r) + 0.5f) * f, (float(g) + 0.5f) * f, (float(b) + 0.5f) * f};
}

Image::PixelRgbe Image::PixelRgbe::fromRgb(float r, float g, float b) {
    // Larger values than the top exponent holds, infinities among them, saturate; NaN counts as
    // nothing.
    static constexpr float LARGEST = 0x1.fffffep126f;
    const auto bounded = [](float c) { return c > 0.f ? std::min(c, LARGEST) : 0.f; };
    r = bounded(r);
    g = bounded(g);
    b = bounded(b);
    const float m = std::max(r, std::max(g, b));
    if (!(double(m) > 1e-32)) {
        return {0, 0, 0, 0};
    }
    int exponent = 0;
    const float mantissa = float(std::frexp(m, &exponent));
    const float scale = mantissa * 255.9999f / m;
    auto channel = [scale](float c) { return c > 0.f ? std::uint8_t(c * scale) : std::uint8_t(0); };
    return {channel(r), channel(g), channel(b), std::uint8_t(exponent + 128)};
}

// ---- the image ----

Image::Image(Io::SeekableBinaryInputStream& stream, ImageFormat format) { load(stream, format); }

Image::Image(const FilePath& path, ImageFormat format) { loadFromPath(path, format); }

Image::Image(Image&& other) noexcept : m_descriptor(other.m_descriptor), m_data(std::move(other.m_data)) {}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        m_descriptor = other.m_descriptor;
        m_data = std::move(other.m_data);
    }
    return *this;
}

void Image::checkSize(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > MAX_PIXELS || height > MAX_PIXELS ||
        width * height > Detail::imagePixelLimit()) {
        throw Exception(String(u"Unsupported image size: ") + toString(width) + u" x " + toString(height) +
                        u" pixels.");
    }
}

void Image::allocate(std::int64_t width, std::int64_t height, PixelFormat format) {
    checkSize(width, height);
    m_descriptor.width = std::int32_t(width);
    m_descriptor.height = std::int32_t(height);
    m_descriptor.format = format;
    m_data.reallocate(m_descriptor.requiredBufferSize(), false);
}

void Image::flipVertically() {
    const std::int64_t rowBytes = std::int64_t(m_descriptor.width) * m_descriptor.pixelFormatNumberOfBytes();
    std::uint8_t* data = m_data.data();
    for (std::int64_t i = 0, j = m_descriptor.height - 1; i < j; ++i, --j) {
        std::swap_ranges(data + i * rowBytes, data + (i + 1) * rowBytes, data + j * rowBytes);
    }
}

Rgb Image::getRgba(int x, int y) const {
    const int bytes = m_descriptor.pixelFormatNumberOfBytes();
    const std::uint8_t* p = m_data.data() + (std::int64_t(x) + std::int64_t(y) * m_descriptor.width) * bytes;
    constexpr float INV255 = 1.f / 255.f;
    float c[4];
    switch (m_descriptor.format) {
    case PixelFormat::RGB8:
        c[0] = p[0] * INV255, c[1] = p[1] * INV255, c[2] = p[2] * INV255, c[3] = 1.f;
        break;
    case PixelFormat::RGBA8:
        c[0] = p[0] * INV255, c[1] = p[1] * INV255, c[2] = p[2] * INV255, c[3] = p[3] * INV255;
        break;
    case PixelFormat::RGB32F:
        std::memcpy(c, p, 12);
        c[3] = 1.f;
        break;
    case PixelFormat::RGBA32F:
        std::memcpy(c, p, 16);
        break;
    case PixelFormat::GREY8:
        c[0] = c[1] = c[2] = p[0] * INV255, c[3] = 1.f;
        break;
    case PixelFormat::GREY32F:
        std::memcpy(c, p, 4);
        c[1] = c[2] = c[0], c[3] = 1.f;
        break;
    case PixelFormat::RGBE: {
        const PixelRgbe e{p[0], p[1], p[2], p[3]};
        const PixelRgb<float> v = e.toRgb();
        c[0] = v.r, c[1] = v.g, c[2] = v.b, c[3] = 1.f;
        break;
    }
    default:
        VELMIX_STOP();
    }
    // Gamma encodes colour only: alpha is stored linear by every format.
    const float gamma = m_descriptor.gamma;
    if (gamma != 1.f) {
        for (int k = 0; k < 3; ++k) {
            c[k] = powf(c[k], gamma);
        }
    }
    return Rgb(c[0], c[1], c[2], c[3]);
}

// ---- loading ----

void Image::load(Io::SeekableBinaryInputStream& stream, ImageFormat format) {
    switch (format) {
    case ImageFormat::EXR:
        loadOpenExr(stream);
        break;
    case ImageFormat::HDR:
        loadRadianceHdr(stream);
        break;
    case ImageFormat::TGA:
        loadTga(stream);
        break;
    case ImageFormat::TIFF:
        loadTiff(stream);
        break;
    case ImageFormat::GIF:
        loadGif(stream);
        break;
    default:
        loadWxImage(stream, format);
        break;
    }
}

void Image::loadFromPath(const FilePath& path, ImageFormat format) {
    Io::FileInputStream stream(path, 1);
    if (format == ImageFormat::FROM_FILE_NAME) {
        format = imageFormatFromFileName(path);
    }
    load(stream, format);
}

ImageFormat imageFormatFromFileName(const FilePath& path) {
    const String extension = path.extension().toLower();
    static const struct {
        const char16_t* extension;
        ImageFormat format;
    } TABLE[] = {
        {u"exr", ImageFormat::EXR}, {u"bmp", ImageFormat::BMP},  {u"png", ImageFormat::PNG},
        {u"jpg", ImageFormat::JPEG}, {u"jpeg", ImageFormat::JPEG}, {u"gif", ImageFormat::GIF},
        {u"tga", ImageFormat::TGA}, {u"tif", ImageFormat::TIFF},  {u"tiff", ImageFormat::TIFF},
        {u"hdr", ImageFormat::HDR}, {u"pic", ImageFormat::HDR},
    };
    for (const auto& entry : TABLE) {
        if (extension == String(entry.extension)) {
            return entry.format;
        }
    }
    throw Exception(String(u"Unrecognized bitmap format in filename \"") + path.genericStr() + u"\"");
}

Expected<Image, String> makeImage(Io::SeekableBinaryInputStream& stream, ImageFormat format) {
    Image image;
    try {
        image.load(stream, format);
    } catch (const Exception& e) {
        return makeUnexpected(e.getMessage());
    }
    return Expected<Image, String>(std::move(image));
}

Expected<Image, String> makeImage(const FilePath& path, ImageFormat format) {
    Image image;
    try {
        image.loadFromPath(path, format);
    } catch (const Exception& e) {
        return makeUnexpected(e.getMessage());
    }
    return Expected<Image, String>(std::move(image));
}

void loadImage(const FilePath& path, Bitmap<Rgb, 1>& colour, Bitmap<float, 1>* alpha, ImageFormat format) {
    Image image;
    image.loadFromPath(path, format);
    const int width = image.m_descriptor.width;
    const int height = image.m_descriptor.height;
    colour.resize(width, height);
    if (alpha) {
        alpha->resize(width, height);
    }
    for (int r = 0; r < height; ++r) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = image.getRgba(x, r);
            colour(x, height - 1 - r) = c;
            if (alpha) {
                (*alpha)(x, height - 1 - r) = c.alpha();
            }
        }
    }
}

} // namespace Velmix

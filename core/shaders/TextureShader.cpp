#include "core/api/TextureShader.h"

#include "core/api/ExportText.h"
#include "core/api/IResourceManager.h"
#include "core/api/IShadeContext.h"
#include "core/shaders/imageTexture/ImageTexture.h"
#include "core/shaders/imageTexture/ImageTextureCache.h"

#include "base/common/Exception.h"
#include "base/geometry/FourLaneMath.h"
#include "base/io/SystemVfs.h"
#include "base/xml/XmlWriterNode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Velmix {

namespace {

using Region = TextureShader::Region;
using Format = Image::PixelFormat;

// ---- texel decoding ----

std::array<float, 256> makeGamma22Table() {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[std::size_t(i)] = float(std::pow(double(i) / 255.0, 2.2));
    }
    return table;
}

const std::array<float, 256> GAMMA_22 = makeGamma22Table();

constexpr float BYTE_SCALE = 0.003921569f;

/// How stored values become linear: 8-bit images by the exact cases of 1 and 2.2 (a table), every
/// other gamma through powApprox.
struct Gamma {
    enum Mode { LINEAR, TABLE_22, POWER };
    Mode mode;
    float value;

    explicit Gamma(float g) : mode(g == 1.f ? LINEAR : g == 2.2f ? TABLE_22 : POWER), value(g) {}
};

Float4 decodeBytes(float r, float g, float b, float a, std::uint8_t br, std::uint8_t bg, std::uint8_t bb,
                   const Gamma& gamma) {
    switch (gamma.mode) {
    case Gamma::LINEAR: return Float4(r, g, b, a) * BYTE_SCALE;
    case Gamma::TABLE_22: return Float4(GAMMA_22[br], GAMMA_22[bg], GAMMA_22[bb], a * BYTE_SCALE);
    default: {
        const Float4 c = powApprox(Float4(r, g, b, 1.f) * BYTE_SCALE, Float4(gamma.value));
        return Float4(c[0], c[1], c[2], a * BYTE_SCALE);
    }
    }
}

/// Gamma encodes colour only: alpha is stored linear.
Float4 applyFloatGamma(const Float4& c, const Gamma& gamma) {
    if (gamma.mode == Gamma::LINEAR) {
        return c;
    }
    const Float4 p = powApprox(c, Float4(gamma.value));
    return Float4(p[0], p[1], p[2], c[3]);
}

template <Format F>
struct Texel;

template <>
struct Texel<Format::RGB8> {
    static constexpr int BYTES = 3;
    static Float4 decode(const std::uint8_t* p, const Gamma& g) {
        return decodeBytes(p[0], p[1], p[2], 255.f, p[0], p[1], p[2], g);
    }
};

template <>
struct Texel<Format::RGBA8> {
    static constexpr int BYTES = 4;
    static Float4 decode(const std::uint8_t* p, const Gamma& g) {
        return decodeBytes(p[0], p[1], p[2], p[3], p[0], p[1], p[2], g);
    }
};

template <>
struct Texel<Format::GREY8> {
    static constexpr int BYTES = 1;
    static Float4 decode(const std::uint8_t* p, const Gamma& g) {
        // One channel of colour: opaque, as a picture without alpha is.
        return decodeBytes(p[0], p[0], p[0], 255.f, p[0], p[0], p[0], g);
    }
};

template <>
struct Texel<Format::RGB32F> {
    static constexpr int BYTES = 12;
    static Float4 decode(const std::uint8_t* p, const Gamma& g) {
        float c[3];
        std::memcpy(c, p, sizeof(c));
        return applyFloatGamma(Float4(c[0], c[1], c[2], 1.f), g);
    }
};

template <>
struct Texel<Format::RGBA32F> {
    static constexpr int BYTES = 16;
    static Float4 decode(const std::uint8_t* p, const Gamma& g) {
        return applyFloatGamma(Float4::loadUnaligned(reinterpret_cast<const float*>(p)), g);
    }
};

template <>
struct Texel<Format::GREY32F> {
    static constexpr int BYTES = 4;
    static Float4 decode(const std::uint8_t* p, const Gamma& g) {
        float v;
        std::memcpy(&v, p, sizeof(v));
        return applyFloatGamma(Float4(v, v, v, 1.f), g);
    }
};

template <>
struct Texel<Format::RGBE> {
    static constexpr int BYTES = 4;
    static Float4 decode(const std::uint8_t* p, const Gamma& g) {
        const Image::PixelRgb<float> c = Image::PixelRgbe{p[0], p[1], p[2], p[3]}.toRgb();
        return applyFloatGamma(Float4(c.r, c.g, c.b, 1.f), g);
    }
};

// ---- addressing ----

/// Coordinates in texels are kept within +-1e9 (NaN becomes 0), so that every integer derived
/// from them, neighbours included, fits an int.
constexpr float COORDINATE_LIMIT = 1.0e9f;

float sanitize(float x) {
    if (!(x >= -COORDINATE_LIMIT)) {
        return x != x ? 0.f : -COORDINATE_LIMIT;
    }
    return x > COORDINATE_LIMIT ? COORDINATE_LIMIT : x;
}

/// Texel index i (|i| <= 1e9 + 2) of a row or column of n >= 1 texels.
int address(int i, int n, int wrap) {
    // Inside the row every wrap mode but an unknown one reads the texel itself.
    if (unsigned(i) < unsigned(n) && unsigned(wrap) <= unsigned(UvMapper::MIRROR)) {
        return i;
    }
    switch (wrap) {
    case UvMapper::CLAMP: return std::clamp(i, 0, n - 1);
    case UvMapper::REPEAT: {
        const int r = i % n;
        return r < 0 ? r + n : r;
    }
    case UvMapper::MIRROR: {
        // Mirrored about texel 0: -1 reads 1, -n reads n - 1.
        const int a = i < 0 ? -i : i;
        const int r = a % n;
        return (a / n) % 2 != 0 ? n - 1 - r : r;
    }
    default: return 0;
    }
}

/// trunc of x as an int in [lo, hi]; NaN gives lo.
int truncClamped(float x, int lo, int hi) {
    if (!(x >= float(lo))) {
        return lo;
    }
    return x >= float(hi) ? hi : int(x);
}

/// One coordinate brought into the unit interval by the wrap mode, for the placement test.
float wrapUnit(float t, int wrap) {
    switch (wrap) {
    case UvMapper::CLAMP: return std::min(std::max(t, 0.f), 1.f);
    case UvMapper::REPEAT: {
        const float r = t - std::trunc(t);
        return r < 0.f ? r + 1.f : r;
    }
    case UvMapper::MIRROR: {
        const float a = std::fabs(t);
        const float n = std::trunc(a);
        return std::fmod(n, 2.f) != 0.f ? 1.f - (a - n) : a - n;
    }
    default: return 0.f;
    }
}

/// Which levels a lookup reads: l0 weighted 1 - f, l1 weighted f.
struct MipChoice {
    int l0 = 0;
    int l1 = 0;
    float f = 0.f;
};

MipChoice chooseLevels(float footprint, int levelCount) {
    const float top = float(levelCount - 1);
    // log2(1e-8) for footprints of 1e-8 and less (and NaN).
    const float lambda = (footprint > 1e-8f ? std::log2(footprint) : -26.575425f) + top;
    MipChoice choice;
    if (!(lambda > 0.f)) { // NaN too
        return choice;
    }
    if (lambda >= top) {
        choice.l0 = choice.l1 = levelCount - 1;
        return choice;
    }
    choice.l0 = int(lambda);
    choice.l1 = choice.l0 + 1;
    choice.f = lambda - float(choice.l0);
    return choice;
}

/// Everything one lookup needs, gathered once per evaluation.
struct Lookup {
    const ImageTexture& texture;
    int wrapU;
    int wrapV;
    const Region& crop;
    int filter;
    Gamma gamma;
};

template <Format F>
class LevelReader {
public:
    LevelReader(const Lookup& lookup, int levelIndex) : m_lookup(lookup) {
        const ImageTexture::Level& level = lookup.texture.level(levelIndex);
        m_pixels = level.pixels.data();
        m_width = level.resolution.x;
        const int height = level.resolution.y;
        if (lookup.crop.enabled) {
            const Region& c = lookup.crop;
            // The window lies inside the level whatever the crop holds.
            m_x0 = truncClamped(float(m_width) * c.startX, 0, m_width - 1);
            m_y0 = truncClamped(float(height) * c.startY, 0, height - 1);
            m_w = truncClamped((c.endX - c.startX) * float(m_width), 1, m_width - m_x0);
            m_h = truncClamped((c.endY - c.startY) * float(height), 1, height - m_y0);
        } else {
            m_x0 = m_y0 = 0;
            m_w = m_width;
            m_h = height;
        }
    }

    Float4 sample(float u, float v) const {
        switch (m_lookup.filter) {
        case TextureShader::BILINEAR: return bilinear(u, v);
        case TextureShader::BICUBIC: return bicubic(u, v);
        default: return nearest(u, v);
        }
    }

private:
    int column(int i) const { return m_x0 + address(i, m_w, m_lookup.wrapU); }
    int row(int j) const { return m_y0 + address(j, m_h, m_lookup.wrapV); }

    /// The texel at an addressed column and row of the level.
    Float4 at(int x, int y) const {
        return Texel<F>::decode(m_pixels + (std::int64_t(y) * m_width + x) * Texel<F>::BYTES, m_lookup.gamma);
    }

    /// The texel whose centre is at or left of / below (u, v), and the fraction of a texel
    /// (u, v) lies past that centre.
    struct Cell {
        int i, j;
        float fx, fy;
    };

    Cell cell(float u, float v) const {
        const float x = sanitize(u * float(m_w) - 0.5f);
        const float y = sanitize(v * float(m_h) - 0.5f);
        const float fi = std::floor(x);
        const float fj = std::floor(y);
        return {int(fi), int(fj), x - fi, y - fj};
    }

    Float4 nearest(float u, float v) const {
        return at(column(int(std::floor(sanitize(u * float(m_w))))), row(int(std::floor(sanitize(v * float(m_h))))));
    }

    Float4 bilinear(float u, float v) const {
        const auto [i, j, fx, fy] = cell(u, v);
        const int x0 = column(i);
        const int x1 = column(i + 1);
        const int y0 = row(j);
        const int y1 = row(j + 1);
        return (1.f - fx) * (1.f - fy) * at(x0, y0) + fx * (1.f - fy) * at(x1, y0) + (1.f - fx) * fy * at(x0, y1) +
               fx * fy * at(x1, y1);
    }

    /// Uniform cubic B-spline.
    static float kernel(float t) {
        const float a = std::fabs(t);
        if (a <= 1.f) {
            return a * a * a * 0.5f - a * a + 0.6666667f;
        }
        const float b = 2.f - a;
        return b * b * b * 0.16666667f;
    }

    Float4 bicubic(float u, float v) const {
        const auto [i, j, fx, fy] = cell(u, v);
        float wx[4];
        float wy[4];
        int xs[4];
        int ys[4];
        for (int a = 0; a < 4; ++a) {
            wx[a] = kernel(float(a - 1) - fx);
            wy[a] = kernel(float(a - 1) - fy);
            xs[a] = column(i + a - 1);
            ys[a] = row(j + a - 1);
        }
        Float4 sum;
        float total = 0.f;
        for (int b = 0; b < 4; ++b) {
            for (int a = 0; a < 4; ++a) {
                const float w = wx[a] * wy[b];
                sum += w * at(xs[a], ys[b]);
                total += w;
            }
        }
        return sum / total;
    }

    const Lookup& m_lookup;
    const std::uint8_t* m_pixels;
    int m_width;
    int m_x0, m_y0, m_w, m_h;
};

template <Format F>
Float4 lookupTyped(const Lookup& lookup, const MipChoice& choice, float u, float v) {
    const Float4 a = LevelReader<F>(lookup, choice.l0).sample(u, v);
    if (choice.f == 0.f) {
        return a;
    }
    const Float4 b = LevelReader<F>(lookup, choice.l1).sample(u, v);
    return (1.f - choice.f) * a + choice.f * b;
}

Float4 lookup(const Lookup& lookup, const MipChoice& choice, float u, float v) {
    switch (lookup.texture.descriptor().format) {
    case Format::RGB8: return lookupTyped<Format::RGB8>(lookup, choice, u, v);
    case Format::RGBA8: return lookupTyped<Format::RGBA8>(lookup, choice, u, v);
    case Format::RGB32F: return lookupTyped<Format::RGB32F>(lookup, choice, u, v);
    case Format::RGBA32F: return lookupTyped<Format::RGBA32F>(lookup, choice, u, v);
    case Format::GREY8: return lookupTyped<Format::GREY8>(lookup, choice, u, v);
    case Format::GREY32F: return lookupTyped<Format::GREY32F>(lookup, choice, u, v);
    case Format::RGBE: return lookupTyped<Format::RGBE>(lookup, choice, u, v);
    default: VELMIX_STOP();
    }
}

Rgb withAlphaClamped(const Float4& c) {
    return Rgb(c[0], c[1], c[2], std::min(c[3], 1.f));
}

/// Column c of the linear part of tm as a direction.
Dir column(const AffineTm& tm, int c) {
    return Dir(tm(0, c), tm(1, c), tm(2, c));
}

float rowLength(const AffineTm& tm, int row) {
    return Dir(tm[row] & xyzMask()).length();
}

/// Where the UVW point reads, (u, v), or false when it lies outside the texture: outside the unit
/// square along a Clamp direction, or outside an enabled placement window.
bool placeCoordinates(const TextureShader::Config& config, const Pos& uvw, float& u, float& v) {
    u = uvw.x();
    v = uvw.y();
    const UvMapper& mapper = config.mapper;
    if ((mapper.wrapModeU == UvMapper::CLAMP && (u < 0.f || u > 1.f)) ||
        (mapper.wrapModeV == UvMapper::CLAMP && (v < 0.f || v > 1.f))) {
        return false;
    }
    const Region& p = config.placement;
    if (p.enabled) {
        u = wrapUnit(u, mapper.wrapModeU);
        v = wrapUnit(v, mapper.wrapModeV);
        if (!(u >= p.startX && u <= p.endX && v >= p.startY && v <= p.endY)) {
            return false;
        }
        // A window of zero width shows its first texel column (row) instead of dividing by zero.
        const float w = p.endX - p.startX;
        const float h = p.endY - p.startY;
        u = w > 0.f ? (u - p.startX) / w : 0.f;
        v = h > 0.f ? (v - p.startY) / h : 0.f;
    }
    return true;
}

/// The footprint measured in the (placed, cropped) texture.
Dir scaleFootprint(const TextureShader::Config& config, Dir d) {
    const Region& p = config.placement;
    if (p.enabled) {
        const float w = p.endX - p.startX;
        const float h = p.endY - p.startY;
        d = Dir(w > 0.f ? d.x() / w : d.x(), h > 0.f ? d.y() / h : d.y(), d.z());
    }
    const Region& c = config.crop;
    if (c.enabled) {
        d = Dir(d.x() * (c.endX - c.startX), d.y() * (c.endY - c.startY), d.z());
    }
    return d;
}

/// The start of every evaluation: outside is cleared, then false without an image, or false with
/// outside set when the UVW point (uvw(), asked only with an image) lies outside the texture;
/// otherwise (u, v) is where the evaluation reads.
template <typename Uvw>
bool locate(const ImageTexture* texture, const TextureShader::Config& config, Uvw uvw, float& u, float& v,
            bool& outside) {
    outside = false;
    if (texture == nullptr) {
        return false;
    }
    if (!placeCoordinates(config, uvw(), u, v)) {
        outside = true;
        return false;
    }
    return true;
}

/// A lookup in the configured texture with the filter.
Lookup lookupOf(const ImageTexture& texture, const TextureShader::Config& config, int filter) {
    return Lookup{texture, config.mapper.wrapModeU, config.mapper.wrapModeV, config.crop, filter, Gamma(config.gamma)};
}

/// The levels for a footprint measured in the texture: those of its smaller side.
MipChoice levelsFor(const Dir& footprint, int levelCount) {
    return chooseLevels(std::min(footprint.x(), footprint.y()), levelCount);
}

} // namespace

void TextureShader::configure(const Config& config) {
    m_config = config;
    const auto* texture = dynamic_cast<const ImageTexture*>(config.image.get());
    m_texture = texture != nullptr && texture->isValid() ? texture : nullptr;
    if (m_config.gamma == Config::GAMMA_AUTOMATIC && m_texture != nullptr) {
        m_config.gamma = m_texture->descriptor().gamma;
    }
}

Rgb TextureShader::eval(const IShadeContext& ctx, bool filtered, bool& outside) const {
    float u;
    float v;
    if (!locate(m_texture, m_config, [&] { return m_config.mapper.computeUvw(ctx); }, u, v, outside)) {
        return Rgb();
    }
    const Lookup params = lookupOf(*m_texture, m_config, filtered ? int(m_config.interpolation) : int(NEAREST));
    MipChoice choice;
    if (filtered) {
        choice = levelsFor(scaleFootprint(m_config, m_config.mapper.computeDUvw(ctx)), m_texture->levelCount());
    }
    return withAlphaClamped(lookup(params, choice, u, v));
}

Rgb TextureShader::eval(const Pos& point, const Dir& footprint, bool& outside, bool isUvw) const {
    const AffineTm& tm = m_config.mapper.tm;
    float u;
    float v;
    if (!locate(m_texture, m_config, [&] { return isUvw ? point : tm * point; }, u, v, outside)) {
        return Rgb();
    }
    const float k = 0.5f * m_config.mapper.blur;
    const Dir d = scaleFootprint(m_config, Dir(k * rowLength(tm, 0) * footprint.x(), k * rowLength(tm, 1) * footprint.y(),
                                               k * rowLength(tm, 2) * footprint.z()));
    const Lookup params = lookupOf(*m_texture, m_config, int(m_config.interpolation));
    return withAlphaClamped(lookup(params, levelsFor(d, m_texture->levelCount()), u, v));
}

Dir TextureShader::evalBumpMap(const IShadeContext& ctx, bool& outside) const {
    const UvMapper& mapper = m_config.mapper;
    float u;
    float v;
    if (!locate(m_texture, m_config, [&] { return mapper.computeUvw(ctx); }, u, v, outside)) {
        return Dir();
    }
    const AffineTm frame = ctx.getDpDuvw(mapper.mapChannel);
    const Dir d = scaleFootprint(m_config, mapper.computeDUvw(ctx));
    const Dir cu = column(mapper.tm, 0);
    const Dir cv = column(mapper.tm, 1);
    const Dir gu = std::max(0.5f * d.x(), 1e-8f) * cu / cu.length();
    const Dir gv = std::max(0.5f * d.y(), 1e-8f) * cv / cv.length();
    const float lu = gu.length();
    const float lv = gv.length();

    const Lookup params = lookupOf(*m_texture, m_config, int(m_config.interpolation));
    const MipChoice choice = chooseLevels(std::max(2.f * std::min(lu, lv), 1e-8f), m_texture->levelCount());
    const float c = withAlphaClamped(lookup(params, choice, u, v)).average();
    const float su = withAlphaClamped(lookup(params, choice, u + gu.x(), v + gu.y())).average();
    const float sv = withAlphaClamped(lookup(params, choice, u + gv.x(), v + gv.y())).average();
    const Dir result =
        m_config.bumpStrength * ((c - su) / lu * column(frame, 0) + (c - sv) / lv * column(frame, 1));
    return result.hasFiniteXyz() ? result : Dir();
}

Dir TextureShader::evalNormalMap(const IShadeContext& ctx, bool& outside) const {
    const UvMapper& mapper = m_config.mapper;
    float u;
    float v;
    if (!locate(m_texture, m_config, [&] { return mapper.computeUvw(ctx); }, u, v, outside)) {
        return Dir();
    }
    const Dir d = scaleFootprint(m_config, mapper.computeDUvw(ctx));
    const Lookup params = lookupOf(*m_texture, m_config, int(m_config.interpolation));
    const Rgb sampled = withAlphaClamped(lookup(params, levelsFor(d, m_texture->levelCount()), u, v));
    // Back to the stored values, which encode the direction.
    const Float4 c = powApprox(sampled.asFloat4(), Float4(1.f / m_config.gamma));
    const Dir n = normalize(Dir((2.f * c - 1.f) & xyzMask()));
    const AffineTm frame = ctx.getDpDuvw(mapper.mapChannel);
    const Dir normal = column(frame, 2);
    const Dir p = n.x() * column(frame, 0) - n.y() * column(frame, 1) + n.z() * normal;
    const float inverseLength = _mm_cvtss_f32(rsqrtApprox(Float4(dot(p, p))).simd());
    const Dir result = m_config.bumpStrength * (p * inverseLength - normal);
    return result.hasFiniteXyz() ? result : Dir();
}

String TextureShader::interpolationName(Interpolation interpolation) {
    switch (interpolation) {
    case BILINEAR: return u"Bilinear";
    case BICUBIC: return u"Bicubic";
    case NEAREST: return u"Nearest";
    default: return u"[ERROR]";
    }
}

bool TextureShader::exportMap(IResourceManager& resources, XmlWriterNode& node, bool) const {
    const SharedPtr<IImageTexture>& image = m_config.image;
    if (!image || !image->isValid()) {
        return false;
    }
    return exportMapOfFile(resources, node, image->getFilePath().str());
}

bool TextureShader::exportMapOfFile(IResourceManager& resources, XmlWriterNode& node, const String& file) const {
    const SharedPtr<IImageTexture>& image = m_config.image;
    if (!image || !image->isValid()) {
        return false;
    }
    node.addAttribute(u"class", u"Texture");
    node.addChild(u"image", resources.exportFile(file));
    if (m_config.gamma != Config::GAMMA_AUTOMATIC) {
        node.addChild(u"gamma", ExportText::number(m_config.gamma));
    }
    if (m_config.bumpStrength != 1.f) {
        node.addChild(u"bumpStrength", ExportText::number(m_config.bumpStrength));
    }
    if (m_config.interpolation != BILINEAR) {
        node.addChild(u"interpolation", interpolationName(m_config.interpolation));
    }
    const auto writeRegion = [&node](const char16_t* name, const Region& region) {
        XmlWriterNode& child = node.addChild(name);
        child.addChild(u"startX", ExportText::number(region.startX));
        child.addChild(u"startY", ExportText::number(region.startY));
        child.addChild(u"endX", ExportText::number(region.endX));
        child.addChild(u"endY", ExportText::number(region.endY));
    };
    if (m_config.crop.enabled) {
        writeRegion(u"crop", m_config.crop);
    }
    if (m_config.placement.enabled) {
        writeRegion(u"placement", m_config.placement);
    }
    node.addAttribute(u"originalMapClass", u"TextureShader");
    return true;
}

SharedPtr<IImageTexture> TextureShader::getImageTexture(Io::SeekableBinaryInputStream& stream, ImageFormat format) {
    return makeShared<ImageTexture>(stream, format);
}

SharedPtr<IImageTexture> TextureShader::getImageTexture(const FilePath& path,
                                                        const Io::Abstract::VirtualFileSystem* fileSystem) {
    static const Io::SystemVfs systemVfs;
    return ImageTextureCache::get(path, fileSystem != nullptr ? *fileSystem : systemVfs);
}

void TextureShader::setFileModificationCheckEnabled(bool enabled) {
    ImageTextureCache::setFileModificationCheckEnabled(enabled);
}

bool TextureShader::isFileModificationCheckEnabled() {
    return ImageTextureCache::isFileModificationCheckEnabled();
}

} // namespace Velmix

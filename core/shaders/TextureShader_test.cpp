/*
 * Exercises texture lookup end to end: small images are built whose texel values reveal which
 * texel was read, wrapped in a configured shader, sampled, and compared with values worked out by
 * hand. Lookups take one of two paths: an explicit UV plus footprint, used for addressing,
 * windows, mip levels and decoding, or a fake surface hit, used for shading-point, bump and normal
 * evaluation. The image must be in the configuration before the shader is configured, because an
 * automatic gamma is resolved from it at that moment. Further tests cover the XML written on
 * export, the same picture read from several file forms, and concurrent use of one shader. Where
 * the outside flag matters, it is usually preset to the wrong answer, so that an evaluation which
 * forgets to write it fails the test.
 */
#include "core/api/TextureShader.h"

#include "core/api/IResourceManager.h"
#include "core/shaders/imageTexture/ImageTexture.h"
#include "core/shaders/imageTexture/TextureTesting.h"
#include "core/scene/ShadeContext.h"

#include "base/geometry/FourLaneMath.h"
#include "base/image/PictureFilesTesting.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TestDirectory.h"
#include "base/xml/XmlWriterNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using Testing::makeFloatTexture;
using Testing::makeTexture;
using PF = Image::PixelFormat;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

/// A core surface hit whose mapping coordinates, their gradient, the pixel footprint and the
/// tangent frame are set by the test.
class TexelContext : public ShadeContext {
public:
    // The hit needs a non-null primitive and a defined ray. The ray starts one unit above the
    // origin and looks down the z axis, facing the normal of the identity frame.
    TexelContext() {
        primitive = reinterpret_cast<Abstract::Primitive*>(std::uintptr_t(16)); // a surface hit, never read
        rayOrigin = Pos(0.f, 0.f, 1.f);
        rayDirection = Dir(0.f, 0.f, -1.f);
    }
    // The channel argument is ignored here and in the two other coordinate queries, so a shader
    // sees the same coordinates whatever mapping channel it is configured for.
    Float4 getMapCoords(int) const override { return coords; }
    Float4 getMapCoordsGradient(int) const override { return gradient; }
    // Grows in proportion to the scale, so the field holds the footprint at scale 1; the default
    // of 0 stands for an unfiltered point.
    float getFootprint(float scale) const override { return footprint * scale; }
    AffineTm getDpDuvw(int) const override { return frame; }

    Float4 coords;
    Float4 gradient;
    float footprint = 0.f;
    AffineTm frame = AffineTm::IDENTITY;
};

// The configuration is taken by value, so setting the image here leaves the caller's copy reusable
// for another texture. Any image already in it is replaced.
TextureShader shaderOf(const SharedPtr<ImageTexture>& texture, TextureShader::Config config = {}) {
    config.image = texture;
    TextureShader shader;
    shader.configure(config);
    return shader;
}

/// Colour at an explicit UV with no footprint (level 0).
Rgb at(const TextureShader& shader, float u, float v, bool* outside = nullptr) {
    // Starts as true so that a lookup inside the texture has to clear it actively.
    bool out = true;
    const Rgb c = shader.eval(Pos(u, v, 0.f), Dir(0.f, 0.f, 0.f), out, true);
    if (outside != nullptr) {
        *outside = out;
    }
    return c;
}

// With eps = 0 this demands exact equality, which the tests use for results that must be precisely
// zero or pass through unrounded.
void expectRgba(const Rgb& c, float r, float g, float b, float a, float eps = 1e-5f) {
    EXPECT_NEAR(c.r(), r, eps);
    EXPECT_NEAR(c.g(), g, eps);
    EXPECT_NEAR(c.b(), b, eps);
    EXPECT_NEAR(c.alpha(), a, eps);
}

/// 4 x 1 grey row 10, 20, 30, 40 (gamma 1): a texel's value tells which column was read.
SharedPtr<ImageTexture> row4() {
    // Column x covers u from x / 4 to (x + 1) / 4, so the texel centres lie at 0.125, 0.375, 0.625
    // and 0.875. There is a single row, so v = 0.5 is its centre and V filtering does not disturb
    // the value.
    return makeTexture(PF::GREY8, 4, 1, {10, 20, 30, 40});
}

// V repeats unless stated otherwise. With a one-row image that choice has no effect on the colour
// as long as v stays inside the unit range.
TextureShader::Config wrapped(UvMapper::WrapMode u, TextureShader::Interpolation filter,
                              UvMapper::WrapMode v = UvMapper::REPEAT) {
    TextureShader::Config config;
    config.mapper.wrapModeU = u;
    config.mapper.wrapModeV = v;
    config.interpolation = filter;
    return config;
}

TEST(TextureShaderTest, ClampWrapEndsTheTexture) {
    const TextureShader shader =
        shaderOf(row4(), wrapped(UvMapper::CLAMP, TextureShader::NEAREST, UvMapper::CLAMP));
    struct Case {
        float u, v;
        bool outside;
    };
    // Both ends of the unit range belong to the texture: 0 and 1 are inside, while a step of
    // 0.0001 beyond either end is outside. One coordinate out of range is enough, in U or in V.
    const Case cases[] = {{0.f, 0.5f, false},     {1.f, 0.5f, false},    {1.0001f, 0.5f, true},
                          {-0.0001f, 0.5f, true}, {0.5f, 1.0001f, true}, {0.5f, -1.f, true}};
    for (const Case& c : cases) {
        // Preset to the opposite of the expected answer, so a flag that is never written cannot
        // pass by luck.
        bool outside = !c.outside;
        const Rgb result = at(shader, c.u, c.v, &outside);
        EXPECT_EQ(outside, c.outside) << c.u << ", " << c.v;
        if (c.outside) {
            // Outside means zero alpha as well as zero colour, which lets a caller tell it from an
            // opaque black texel.
            expectRgba(result, 0.f, 0.f, 0.f, 0.f, 0.f);
        } else {
            EXPECT_GT(result.alpha(), 0.f);
        }
    }
    // u = 1 exactly reads the last column (the address is clamped).
    EXPECT_NEAR(at(shader, 1.f, 0.5f).r(), 40.f / 255.f, 1e-6f);
}

TEST(TextureShaderTest, TexelAddressing) {
    struct Case {
        const char* what;
        UvMapper::WrapMode wrap;
        TextureShader::Interpolation filter;
        float u;
        float expected; // grey byte value
    };
    // A value beyond the three named modes, to pin down what the address calculation does when no
    // mode matches.
    const auto other = UvMapper::WrapMode(7);
    // The column is floor(4 u) before wrapping. Repeat: -7.625 gives -30.5, so column -31, which
    // is 1 modulo 4 and reads 20. Mirror is not symmetric: on the left -1 reads 1, skipping column
    // 0, but on the right column 4 reads 3, repeating the edge. Bilinear works from 4 u - 0.5: u =
    // 0 gives -0.5, half of column -1 and half of column 0, so (40 + 10) / 2 = 25 with repeat and
    // 10 with clamp. For the unknown filter, u = 0.49 would blend to 24.6 if bilinear were used,
    // but nearest gives 20.
    const Case cases[] = {
        {"repeat left of 0", UvMapper::REPEAT, TextureShader::NEAREST, -0.125f, 40.f},
        {"repeat right of 1", UvMapper::REPEAT, TextureShader::NEAREST, 1.125f, 10.f},
        {"repeat far away", UvMapper::REPEAT, TextureShader::NEAREST, -7.625f, 20.f},
        {"mirror -1 reads 1", UvMapper::MIRROR, TextureShader::NEAREST, -0.125f, 20.f},
        {"mirror -w reads w - 1", UvMapper::MIRROR, TextureShader::NEAREST, -0.875f, 40.f},
        {"mirror w reads w - 1", UvMapper::MIRROR, TextureShader::NEAREST, 1.125f, 40.f},
        {"mirror w + 1 reads w - 2", UvMapper::MIRROR, TextureShader::NEAREST, 1.375f, 30.f},
        {"mirror 2w reads 0", UvMapper::MIRROR, TextureShader::NEAREST, 2.125f, 10.f},
        {"another wrap mode reads texel 0", other, TextureShader::NEAREST, 0.625f, 10.f},
        {"bilinear repeat at 0 blends the last column", UvMapper::REPEAT, TextureShader::BILINEAR, 0.f, 25.f},
        {"bilinear clamp at 0 holds the edge", UvMapper::CLAMP, TextureShader::BILINEAR, 0.f, 10.f},
        {"bilinear between two texels", UvMapper::CLAMP, TextureShader::BILINEAR, 0.5f, 25.f},
        {"bilinear at a texel centre", UvMapper::REPEAT, TextureShader::BILINEAR, 0.375f, 20.f},
        {"unknown filter is nearest", UvMapper::REPEAT, TextureShader::Interpolation(3), 0.49f, 20.f},
    };
    // A fresh shader per case keeps the wrap mode and filter of one case from reaching the next.
    for (const Case& c : cases) {
        const TextureShader shader = shaderOf(row4(), wrapped(c.wrap, c.filter));
        EXPECT_NEAR(at(shader, c.u, 0.5f).r(), c.expected / 255.f, 1e-6f) << c.what;
    }
    // Bicubic on a constant image gives the constant (the weights are normalised).
    const TextureShader flat = shaderOf(makeTexture(PF::GREY8, 4, 4, std::vector<std::uint8_t>(16, 51)),
                                        wrapped(UvMapper::REPEAT, TextureShader::BICUBIC));
    // 51 / 255 is exactly one fifth, so weights that did not sum to one would show up directly as
    // a different grey.
    EXPECT_NEAR(at(flat, 0.3f, 0.8f).r(), 0.2f, 1e-6f);
}

// The coordinate list includes NaN, infinities and magnitudes beyond the 32-bit integer range.
// Converting such floats to an integer has no defined result in C++, so they must be limited or
// rejected before they become a texel address.
TEST(TextureShaderTest, HostileCoordinatesStayInsideTheImage) {
    // Every lookup stays inside the image (checked by the address sanitizer); the result is a
    // blend of texels, so it lies between the smallest and the largest.
    const float values[] = {NaN, INF, -INF, 1e30f, -1e30f, 3e9f, -2147483648.f, 0.5f};
    // The last wrap mode and the last filter are values without a name, so the fallback branches
    // are held to the same bounds as the named ones.
    const UvMapper::WrapMode wraps[] = {UvMapper::CLAMP, UvMapper::REPEAT, UvMapper::MIRROR, UvMapper::WrapMode(-3)};
    const TextureShader::Interpolation filters[] = {TextureShader::BILINEAR, TextureShader::BICUBIC,
                                                    TextureShader::NEAREST, TextureShader::Interpolation(9)};
    // Besides no footprint and an ordinary one, these cover NaN, infinite and negative sizes,
    // which have no usable logarithm for choosing a mip level.
    const Dir footprints[] = {Dir(0.f, 0.f, 0.f), Dir(NaN, NaN, NaN), Dir(INF, INF, INF), Dir(-1.f, -1.f, 0.f),
                              Dir(0.01f, 0.02f, 0.f)};
    // crops[0] keeps the default region. The others reach past the image on each side, have NaN
    // edges, or end before they start.
    TextureShader::Region crops[4];
    crops[1] = {true, -0.5f, -2.f, 2.f, 3.f};
    crops[2] = {true, NaN, NaN, NaN, NaN};
    crops[3] = {true, 0.9f, 0.9f, 0.1f, 0.1f};
    // The odd size of 5 x 3 cannot be halved evenly, so the smaller levels also need correct
    // bounds. The smallest and largest texels, 10 and 150, are the limits checked below.
    const auto texture = makeTexture(PF::GREY8, 5, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150});
    // The combinations add up to 4 * 4 * 4 * 8 * 8 * 5 = 20480 lookups.
    for (const auto wrap : wraps) {
        for (const auto filter : filters) {
            for (const auto& crop : crops) {
                TextureShader::Config config = wrapped(wrap, filter, wrap);
                config.crop = crop;
                const TextureShader shader = shaderOf(texture, config);
                for (const float u : values) {
                    for (const float v : values) {
                        for (const Dir& f : footprints) {
                            bool outside = false;
                            const Rgb c = shader.eval(Pos(u, v, 0.f), f, outside, true);
                            // An outside result is zero, which is below the smallest texel, so it
                            // is checked separately and skips the range test.
                            if (outside) {
                                ASSERT_EQ(c.r(), 0.f);
                                continue;
                            }
                            // A NaN colour fails this comparison too. The bounds hold for a filter
                            // whose weights are never negative and sum to one; weights with
                            // negative lobes could overshoot them. Asserting stops at the first
                            // failure rather than reporting thousands.
                            ASSERT_GE(c.r(), 10.f / 255.f - 1e-5f) << wrap << " " << filter << " " << u << " " << v;
                            ASSERT_LE(c.r(), 150.f / 255.f + 1e-5f) << wrap << " " << filter << " " << u << " " << v;
                        }
                    }
                }
            }
        }
    }
}

TEST(TextureShaderTest, PlacementWindow) {
    struct Case {
        const char* what;
        TextureShader::Region placement;
        UvMapper::WrapMode wrap;
        float u;
        bool outside;
        float expected;
    };
    // The image is stretched over the window, so the coordinate inside it is (u - start) / (end -
    // start). For the window 0.5 to 1, u = 0.75 gives 0.5 and column 2, which holds 30. Wrapping
    // comes before the window test: 1.75 repeats to 0.75 and 1.25 mirrors to 0.75, so both read
    // the same column. A window of zero width would divide by zero, so its one line is expected to
    // read the first column.
    const Case cases[] = {
        {"inside: the window stretches the image", {true, 0.5f, 0.f, 1.f, 1.f}, UvMapper::REPEAT, 0.75f, false, 30.f},
        {"left of the window", {true, 0.5f, 0.f, 1.f, 1.f}, UvMapper::REPEAT, 0.25f, true, 0.f},
        {"wrapped into the window first", {true, 0.5f, 0.f, 1.f, 1.f}, UvMapper::REPEAT, 1.75f, false, 30.f},
        {"mirrored into the window", {true, 0.5f, 0.f, 1.f, 1.f}, UvMapper::MIRROR, 1.25f, false, 30.f},
        {"zero width: only its line, first column", {true, 0.5f, 0.f, 0.5f, 1.f}, UvMapper::REPEAT, 0.5f, false, 10.f},
        {"zero width, beside the line", {true, 0.5f, 0.f, 0.5f, 1.f}, UvMapper::REPEAT, 0.6f, true, 0.f},
        {"inverted window holds nothing", {true, 0.7f, 0.f, 0.3f, 1.f}, UvMapper::REPEAT, 0.5f, true, 0.f},
        {"NaN window holds nothing", {true, NaN, 0.f, NaN, 1.f}, UvMapper::REPEAT, 0.5f, true, 0.f},
        {"NaN coordinate is outside", {true, 0.f, 0.f, 1.f, 1.f}, UvMapper::REPEAT, NaN, true, 0.f},
    };
    for (const Case& c : cases) {
        TextureShader::Config config = wrapped(c.wrap, TextureShader::NEAREST);
        config.placement = c.placement;
        const TextureShader shader = shaderOf(row4(), config);
        bool outside = !c.outside;
        const Rgb result = at(shader, c.u, 0.5f, &outside);
        EXPECT_EQ(outside, c.outside) << c.what;
        EXPECT_NEAR(result.r(), c.expected / 255.f, 1e-6f) << c.what;
        // Alpha must agree with the flag: 0 outside the window, 1 inside, as grey images are
        // opaque.
        EXPECT_NEAR(result.alpha(), c.outside ? 0.f : 1.f, 1e-6f) << c.what;
    }
}

TEST(TextureShaderTest, CropWindow) {
    // 4 x 4, texel (x, y) = 10 (x + 4 y) + 5.
    std::vector<std::uint8_t> bytes(16);
    for (int i = 0; i < 16; ++i) {
        bytes[std::size_t(i)] = std::uint8_t(10 * i + 5);
    }
    TextureShader::Config config = wrapped(UvMapper::REPEAT, TextureShader::NEAREST);
    config.crop = {true, 0.25f, 0.25f, 0.75f, 0.75f};
    const TextureShader shader = shaderOf(makeTexture(PF::GREY8, 4, 4, bytes), config);
    // Expected value of a texel by its column and row, for example (2, 1) holds 10 * 6 + 5 = 65.
    const auto texel = [](int x, int y) { return float(10 * (x + 4 * y) + 5) / 255.f; };
    // The window is x0 = y0 = 1, w = h = 2: the unit square shows texels 1 and 2.
    EXPECT_NEAR(at(shader, 0.25f, 0.25f).r(), texel(1, 1), 1e-6f);
    // Inside the window, u = 0.75 becomes 0.75 * 2 = 1.5, so column 1 of the window, which is
    // column 2 of the image.
    EXPECT_NEAR(at(shader, 0.75f, 0.25f).r(), texel(2, 1), 1e-6f);
    EXPECT_NEAR(at(shader, 0.75f, 0.75f).r(), texel(2, 2), 1e-6f);
    // Repeat wraps within the window.
    EXPECT_NEAR(at(shader, 1.25f, 0.25f).r(), texel(1, 1), 1e-6f);
    // On the 1 x 1 level the window is the single texel: the mean of the image.
    bool outside = true;
    // The footprint is far larger than the texture, which forces the last level.
    const Rgb top = shader.eval(Pos(0.5f, 0.5f, 0.f), Dir(100.f, 100.f, 0.f), outside, true);
    // The bytes run from 5 to 155 in steps of 10, so their mean is 80. The averages on the way,
    // 30, 50, 110 and 130, are whole numbers, so storing the levels as bytes loses nothing.
    EXPECT_NEAR(top.r(), 80.f / 255.f, 1e-6f);
}

// The level is log2(footprint) + 4 for this 16-texel image. In the blended case, u = 2.5 / 16 and
// v = 0.5 / 16 fall at 0.75 and -0.25 on level 1. Row 0 contributes 0.75 * 0.75 and the wrapped
// row 7 contributes 0.25 * 0.25, together 0.625. Half of that plus half of level 0, which is 1,
// gives 0.8125.
TEST(TextureShaderTest, MipLevelsFollowTheFootprint) {
    const int n = 16;
    std::vector<std::uint8_t> bytes(n * n);
    std::vector<float> values(n * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Squares of 2 x 2 texels make level 1 an exact checkerboard of single texels, and
            // every coarser level a uniform one half.
            bytes[std::size_t(y * n + x)] = (x / 2 + y / 2) % 2 ? 255 : 0;
            values[std::size_t(y * n + x)] = (x / 2 + y / 2) % 2 ? 1.f : 0.f;
        }
    }
    // The same pattern is held as bytes and as floats, because the byte levels round the mean
    // while the float levels keep it exact.
    const TextureShader bytesShader = shaderOf(makeTexture(PF::GREY8, n, n, bytes));
    const TextureShader floatShader = shaderOf(makeFloatTexture(PF::GREY32F, n, n, values));
    const auto filtered = [](const TextureShader& shader, float u, float v, float footprint) {
        bool outside = true;
        // The explicit form halves the footprint (blur 1): 2 f covers f of the texture.
        return shader.eval(Pos(u, v, 0.f), Dir(2.f * footprint, 2.f * footprint, 0.f), outside, true).r();
    };
    // No footprint: level 0, a square of 2 x 2 texels.
    EXPECT_EQ(filtered(floatShader, 0.5f / n, 0.5f / n, 0.f), 0.f);
    EXPECT_EQ(filtered(floatShader, 2.5f / n, 0.5f / n, 0.f), 1.f);
    // One texel: level 0 still (log2(1/16) + 4 = 0).
    EXPECT_EQ(filtered(floatShader, 2.5f / n, 0.5f / n, 1.f / n), 1.f);
    // The whole image, or more: the 1 x 1 level, the checkerboard's mean.
    for (const float footprint : {1.f, 4.f, 1e6f, INF}) {
        EXPECT_FLOAT_EQ(filtered(floatShader, 0.3f, 0.7f, footprint), 0.5f) << footprint;
        // 127.5 is stored as 128.
        EXPECT_FLOAT_EQ(filtered(bytesShader, 0.3f, 0.7f, footprint), 128.f / 255.f) << footprint;
    }
    // Two texels: level 1, where each texel is one square: still 0 and 1 at square centres.
    EXPECT_EQ(filtered(floatShader, 1.f / n, 1.f / n, 2.f / n), 0.f);
    // Between: the two nearest levels blended. sqrt(2) texels: half of level 0 (1) and half of
    // level 1, bilinear a quarter texel off a square's corner there (0.625).
    EXPECT_NEAR(filtered(floatShader, 2.5f / n, 0.5f / n, std::sqrt(2.f) / n), 0.8125f, 1e-5f);

    // 1024 x 512: a footprint of 1 reads the 1 x 1 level.
    std::vector<std::uint8_t> wide(1024 * 512, 0);
    wide[0] = 255; // the mean is 255 / 2^19: below half a step, so the top level holds 0
    // The first 256 of the 512 rows hold 200 and the rest hold 0, so the mean of the whole image
    // is 100.
    std::fill(wide.begin(), wide.begin() + 1024 * 256, std::uint8_t(200));
    const auto wideTexture = makeTexture(PF::GREY8, 1024, 512, wide);
    // The longer side decides the count: 1024 = 2^10 takes ten halvings to reach 1, plus the
    // full-size level. The shorter side reaches 1 a level earlier and stays there.
    ASSERT_EQ(wideTexture->levelCount(), 11);
    EXPECT_NEAR(filtered(shaderOf(wideTexture), 0.1f, 0.1f, 1.f), 100.f / 255.f, 1e-6f);
}

TEST(TextureShaderTest, TexelDecoding) {
    struct Case {
        const char* what;
        PF format;
        std::vector<std::uint8_t> bytes;
        float gamma;
        float r, g, b, a;
        float eps;
    };
    // Copies the floats byte for byte, so the texture receives them in the machine's own
    // representation.
    const auto floats = [](std::vector<float> v) {
        std::vector<std::uint8_t> bytes(v.size() * 4);
        std::memcpy(bytes.data(), v.data(), bytes.size());
        return bytes;
    };
    // Computed in double and rounded once, so the reference adds almost no error of its own to the
    // 1e-6 tolerance.
    const float p22 = float(std::pow(128.0 / 255.0, 2.2));
    // The RGBE rows add half a step to each mantissa: exponent 129 scales by 2^(129 - 136) = 1 /
    // 128, so 128 decodes to 128.5 / 128 = 1.00390625. Gamma applies to colour and never to alpha,
    // hence the RGBA float row expects 0.25 for colour but keeps 0.5 for alpha. A tolerance of 0
    // marks values that must come through exactly; rows raised to a gamma of 2 are given more
    // room.
    const Case cases[] = {
        {"RGB 8-bit, gamma 1", PF::RGB8, {255, 128, 0}, 1.f, 1.f, 128.f / 255.f, 0.f, 1.f, 1e-6f},
        {"RGBA 8-bit, gamma 2.2 from the table, alpha linear", PF::RGBA8, {255, 128, 0, 64}, 2.2f, 1.f, p22, 0.f,
         64.f / 255.f, 1e-6f},
        {"grey 8-bit: opaque", PF::GREY8, {51}, 1.f, 0.2f, 0.2f, 0.2f, 1.f, 1e-6f},
        {"grey 8-bit, gamma 2.2 from the table: opaque", PF::GREY8, {128}, 2.2f, p22, p22, p22, 1.f, 1e-6f},
        {"grey 8-bit, gamma 2: colour raised, opaque", PF::GREY8, {51}, 2.f, 0.04f, 0.04f, 0.04f, 1.f, 1e-4f},
        {"grey float, gamma 2: colour raised, opaque", PF::GREY32F, floats({0.5f}), 2.f, 0.25f, 0.25f, 0.25f, 1.f,
         1e-4f},
        {"RGBA float, gamma 2: alpha linear", PF::RGBA32F, floats({0.5f, 0.5f, 0.5f, 0.5f}), 2.f, 0.25f, 0.25f, 0.25f,
         0.5f, 1e-4f},
        {"RGB float", PF::RGB32F, floats({2.f, 0.5f, 4.f}), 1.f, 2.f, 0.5f, 4.f, 1.f, 0.f},
        {"RGBA float: alpha at most 1", PF::RGBA32F, floats({0.1f, 0.2f, 0.3f, 3.f}), 1.f, 0.1f, 0.2f, 0.3f, 1.f,
         0.f},
        {"RGBE", PF::RGBE, {128, 64, 32, 129}, 1.f, 1.00390625f, 0.50390625f, 0.25390625f, 1.f, 0.f},
        {"RGBE exponent 0 is black", PF::RGBE, {200, 10, 10, 0}, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f},
        {"RGBE, gamma 2", PF::RGBE, {128, 64, 32, 129}, 2.f, 1.0078278f, 0.2539215f, 0.0644677f, 1.f, 2e-4f},
    };
    for (const Case& c : cases) {
        TextureShader::Config config;
        config.gamma = c.gamma;
        const TextureShader shader = shaderOf(makeTexture(c.format, 1, 1, c.bytes), config);
        // The colour helper prints no case name of its own, so this trace identifies the failing
        // row.
        SCOPED_TRACE(c.what);
        expectRgba(at(shader, 0.5f, 0.5f), c.r, c.g, c.b, c.a, c.eps);
    }
}

// One picture written in every form the readers take gives one texture: the same linear colour
// (after each form's own gamma) and opaque, whether the reader keeps one channel, three or four.
TEST(TextureShaderTest, OnePictureGivesOneTextureInEveryForm) {
    struct Picture {
        const char* name;
        std::uint8_t r, g, b;
    };
    const Picture pictures[] = {{"grey", 128, 128, 128}, {"dark grey", 51, 51, 51}, {"coloured", 200, 100, 50}};
    TestDirectory dir;
    int prefix = 0;
    for (const Picture& picture : pictures) {
        const float expected[] = {Testing::linearOf(picture.r), Testing::linearOf(picture.g),
                                  Testing::linearOf(picture.b)};
        // The tolerance is scaled by the strongest channel because a shared-exponent pixel such as
        // RGBE has one step size for all three channels. A dark channel beside a bright one
        // therefore carries an error relative to the bright one.
        const float brightest = std::max({expected[0], expected[1], expected[2]});
        // The running prefix gives each picture its own file names, so the pictures can share one
        // directory without overwriting each other.
        const std::vector<Testing::PictureFile> files = Testing::writePictureInEveryForm(
            dir.path(), std::to_string(prefix++) + "-", 8, 8, picture.r, picture.g, picture.b);
        for (const Testing::PictureFile& file : files) {
            SCOPED_TRACE(std::string(picture.name) + " as " + file.name);
            const SharedPtr<IImageTexture> texture = TextureShader::getImageTexture(file.path);
            ASSERT_TRUE(texture->isValid()) << texture->getErrorMessage().toUtf8();
            // The cast is to a reference, so a texture of another class throws and fails the test
            // instead of yielding a null pointer.
            EXPECT_EQ(dynamic_cast<const ImageTexture&>(*texture).descriptor().format, file.format);
            // Gamma stays automatic, which makes the shader use the value that belongs to each
            // file; that is what lets different encodings meet at one linear colour.
            TextureShader::Config config;
            config.image = texture;
            TextureShader shader;
            shader.configure(config);
            const Rgb c = at(shader, 0.5f, 0.5f);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(c.asFloat4()[k], expected[k], file.tolerance * brightest) << "channel " << k;
            }
            EXPECT_EQ(c.alpha(), 1.f);
        }
    }
}

TEST(TextureShaderTest, ConfigureResolvesAutomaticGamma) {
    // A one-pixel grey picture with the value 128, decoded from memory so that no file is needed.
    const std::vector<std::uint8_t> tga = Testing::tgaBytes(1, 1, 1, {128});
    Io::MemoryInputStream stream(tga.data(), std::int64_t(tga.size()));
    const SharedPtr<IImageTexture> decoded = TextureShader::getImageTexture(stream, ImageFormat::TGA);
    ASSERT_TRUE(decoded->isValid());
    TextureShader::Config config;
    config.image = decoded;
    TextureShader shader;
    shader.configure(config);
    // The configuration read back holds the resolved number, not the automatic marker that was
    // passed in.
    EXPECT_EQ(shader.getConfig().gamma, 2.2f);
    EXPECT_NEAR(at(shader, 0.5f, 0.5f).r(), std::pow(128.f / 255.f, 2.2f), 1e-6f);

    // An explicit gamma wins over the image's own, and configuring the same shader again replaces
    // the earlier result.
    config.gamma = 1.f;
    shader.configure(config);
    EXPECT_EQ(shader.getConfig().gamma, 1.f);

    // An invalid image leaves the gamma automatic; evaluation gives zero and is not outside.
    config.gamma = TextureShader::Config::GAMMA_AUTOMATIC;
    // Four bytes are needed for 2 x 2 grey texels but one is given, which makes the texture
    // invalid.
    config.image = makeTexture(PF::GREY8, 2, 2, {1});
    shader.configure(config);
    EXPECT_EQ(shader.getConfig().gamma, TextureShader::Config::GAMMA_AUTOMATIC);
    bool outside = true;
    expectRgba(shader.eval(Pos(0.5f, 0.5f, 0.f), Dir(), outside, true), 0.f, 0.f, 0.f, 0.f, 0.f);
    EXPECT_FALSE(outside);

    // Copies share the image.
    const TextureShader a = shaderOf(row4());
    // The copy must keep the image alive together with the original, and be usable without being
    // configured again.
    const TextureShader b = a;
    EXPECT_EQ(b.getConfig().image.get(), a.getConfig().image.get());
    EXPECT_EQ(at(b, 0.625f, 0.5f).r(), at(a, 0.625f, 0.5f).r());
}

// Resource manager that notes which files it is asked to export and answers with a fixed relative
// path, so the expected XML does not depend on the temporary directory.
class RecordingResources final : public IResourceManager {
public:
    String exportFile(const String& path) override {
        exported.push_back(path);
        return u"assets/copy.tga";
    }
    // Material and nested map exports play no part in what this test checks, so they do nothing.
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
    std::vector<String> exported;
};

TEST(TextureShaderTest, ExportMap) {
    TestDirectory dir;
    const FilePath path = dir / u"tex.tga";
    Testing::writeGreyTga(path, 2, 2, 1);
    const SharedPtr<IImageTexture> image = TextureShader::getImageTexture(path);

    struct Case {
        const char* what;
        // Edits a default configuration that already holds the image, so a case lists just the
        // settings it changes.
        std::function<void(TextureShader::Config&)> set;
        const char16_t* xml;
    };
    // Settings left at their defaults do not appear in the XML, apart from the gamma, which is
    // written as the resolved 2.2 and never as automatic. The order of the elements is part of the
    // comparison.
    const Case cases[] = {
        {"defaults: the resolved gamma only", [](TextureShader::Config&) {},
         u"<map class=\"Texture\" originalMapClass=\"TextureShader\"><image>assets/copy.tga</image>"
         u"<gamma>2.2</gamma></map>"},
        {"every setting",
         [](TextureShader::Config& c) {
             c.gamma = 1.f;
             c.bumpStrength = 0.01f;
             c.interpolation = TextureShader::BICUBIC;
             // The tiny end value checks that small numbers are written in exponent form, 1e-07,
             // and not rounded to 0.
             c.crop = {true, 0.25f, 0.f, 0.75f, 1e-7f};
             c.placement = {true, 0.f, 0.5f, 1.f, 1.f};
         },
         u"<map class=\"Texture\" originalMapClass=\"TextureShader\"><image>assets/copy.tga</image>"
         u"<gamma>1</gamma><bumpStrength>0.01</bumpStrength><interpolation>Bicubic</interpolation>"
         u"<crop><startX>0.25</startX><startY>0</startY><endX>0.75</endX><endY>1e-07</endY></crop>"
         u"<placement><startX>0</startX><startY>0.5</startY><endX>1</endX><endY>1</endY></placement></map>"},
        {"an unknown filter",
         [](TextureShader::Config& c) {
             c.gamma = 2.2f;
             // An interpolation without a name is still exported, with an error marker as its
             // text.
             c.interpolation = TextureShader::Interpolation(3);
         },
         u"<map class=\"Texture\" originalMapClass=\"TextureShader\"><image>assets/copy.tga</image>"
         u"<gamma>2.2</gamma><interpolation>[ERROR]</interpolation></map>"},
    };
    for (const Case& c : cases) {
        TextureShader::Config config;
        config.image = image;
        c.set(config);
        TextureShader shader;
        shader.configure(config);
        // A fresh recorder and node for each case keep the export count and the XML from
        // accumulating.
        RecordingResources resources;
        XmlWriterNode node(u"map");
        EXPECT_TRUE(shader.exportMap(resources, node, false)) << c.what;
        EXPECT_EQ(node.toString(false), String(c.xml)) << c.what;
        // Asserted, not merely expected, because the next line reads the first entry.
        ASSERT_EQ(resources.exported.size(), 1u);
        EXPECT_EQ(resources.exported[0], path.str());
    }

    // Without a valid image nothing is written.
    for (const SharedPtr<IImageTexture>& none :
         {SharedPtr<IImageTexture>(), TextureShader::getImageTexture(dir / u"missing.tga")}) {
        // The first pass has a null image, the second a texture whose file does not exist.
        TextureShader::Config config;
        config.image = none;
        TextureShader shader;
        shader.configure(config);
        RecordingResources resources;
        XmlWriterNode node(u"map");
        // Refusing must leave no trace: neither an attribute, nor a child, nor an exported file,
        // so a caller can discard the map without cleaning up.
        EXPECT_FALSE(shader.exportMap(resources, node, true));
        EXPECT_EQ(node.getNumAttributes(), 0);
        EXPECT_EQ(node.getNumChildren(), 0);
        EXPECT_TRUE(resources.exported.empty());
    }
}

TEST(TextureShaderTest, EvalAtAShadingPoint) {
    // 4 x 2 RGB texture; texel (x, y) = (x, y, 1) / 8.
    std::vector<std::uint8_t> bytes;
    // Red encodes the column and green the row in steps of 32, so texel (2, 1) is (64, 32, 32) and
    // one colour identifies both coordinates.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            bytes.insert(bytes.end(), {std::uint8_t(x * 32), std::uint8_t(y * 32), 32});
        }
    }
    TextureShader::Config config;
    config.gamma = 1.f;
    config.interpolation = TextureShader::BICUBIC;
    // The mapper's transform is applied to the coordinates before the lookup: 0.375 + 0.25 =
    // 0.625, which is column floor(2.5) = 2.
    config.mapper.tm = AffineTm::translation(Dir(0.25f, 0.f, 0.f)); // u shifted by a texel
    const TextureShader shader = shaderOf(makeTexture(PF::RGB8, 4, 2, bytes), config);

    TexelContext ctx;
    ctx.coords = Float4(0.375f, 0.75f, 0.9f, 0.f); // mapped to (0.625, 0.75): texel (2, 1)
    bool outside = true;
    // Unfiltered: the nearest texel of level 0, whatever the filter says.
    expectRgba(shader.eval(ctx, false, outside), 64.f / 255.f, 32.f / 255.f, 32.f / 255.f, 1.f);
    EXPECT_FALSE(outside);
    // Filtered with a footprint of the whole texture: the 1 x 1 level.
    ctx.footprint = 4.f;
    ctx.gradient = Float4(1.f, 1.f, 0.f, 0.f);
    const Rgb mean = shader.eval(ctx, true, outside);
    // Red averages (0 + 32 + 64 + 96) / 4 = 48 and green (0 + 32) / 2 = 16, with one byte step of
    // room for rounding between levels. Blue is constant and so gets a tight tolerance.
    EXPECT_NEAR(mean.r(), 48.f / 255.f, 1.f / 255.f);
    EXPECT_NEAR(mean.g(), 16.f / 255.f, 1.f / 255.f);
    EXPECT_NEAR(mean.b(), 32.f / 255.f, 1e-6f);

    // Clamp and a point left of the texture.
    TextureShader::Config clamped = config;
    // Clamp is needed here, since repeat would wrap u = -0.1 back into the texture and it would
    // never be outside.
    clamped.mapper.wrapModeU = UvMapper::CLAMP;
    clamped.mapper.tm = AffineTm::IDENTITY;
    const TextureShader edge = shaderOf(makeTexture(PF::RGB8, 4, 2, bytes), clamped);
    ctx.coords = Float4(-0.1f, 0.5f, 0.f, 0.f);
    expectRgba(edge.eval(ctx, true, outside), 0.f, 0.f, 0.f, 0.f, 0.f);
    EXPECT_TRUE(outside);
    // Outside the texture the bump and normal results are zero vectors, which leave a normal
    // unchanged when added to it.
    EXPECT_EQ(edge.evalBumpMap(ctx, outside).lengthSquared(), 0.f);
    EXPECT_TRUE(outside);
    EXPECT_EQ(edge.evalNormalMap(ctx, outside).lengthSquared(), 0.f);
    EXPECT_TRUE(outside);
}

// The ramp falls from 63 back to 0 where the texture repeats, so the sampled point at u = 0.4 is
// kept well away from that seam, even for the widest footprint of 16 texels.
TEST(TextureShaderTest, BumpMapFollowsTheSlope) {
    // Intensity rises by one per texel along U (64 per unit of U) and is constant along V.
    const int w = 64, h = 8;
    std::vector<float> values;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Three equal channels make the intensity equal to the column number, however the
            // channels are weighted, provided the weights sum to one.
            values.insert(values.end(), {float(x), float(x), float(x)});
        }
    }
    TextureShader::Config config;
    config.bumpStrength = 0.5f;
    const TextureShader shader = shaderOf(makeFloatTexture(PF::RGB32F, w, h, values), config);
    TexelContext ctx;
    ctx.coords = Float4(0.4f, 0.5f, 0.f, 0.f);
    ctx.gradient = Float4(1.f, 1.f, 0.f, 0.f);
    // A tilted frame: tangents along (0, 1, 0) and (0, 0, 1), normal along x.
    ctx.frame = AffineTm(0.f, 0.f, 1.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f);
    // The slope must not depend on the sampling distance: on a linear ramp the height difference
    // grows with the step and the division cancels it, for 1, 4 and 16 texels alike.
    for (const float footprint : {1.f / w, 4.f / w, 16.f / w}) {
        ctx.footprint = footprint;
        bool outside = true;
        const Dir bump = shader.evalBumpMap(ctx, outside);
        EXPECT_FALSE(outside);
        EXPECT_NEAR(bump.x(), 0.f, 1e-3f) << footprint;
        // Strength 0.5 times a slope of 64 per unit of U gives 32, pointing down the slope, so it
        // is negative along the U tangent. In this frame that tangent is the y axis.
        EXPECT_NEAR(bump.y(), -0.5f * 64.f, 0.05f) << footprint;
        EXPECT_NEAR(bump.z(), 0.f, 0.05f) << footprint;
    }
    // A constant image has no slope; a degenerate transform gives no finite slope.
    const TextureShader flat = shaderOf(makeTexture(PF::GREY8, 4, 4, std::vector<std::uint8_t>(16, 9)));
    bool outside = true;
    EXPECT_NEAR(flat.evalBumpMap(ctx, outside).length(), 0.f, 1e-5f);
    TextureShader::Config degenerate = config;
    // The first row is zero, so each point maps to U = 0 and the transform has no inverse. The
    // result must be exactly zero and not infinite or NaN.
    degenerate.mapper.tm = AffineTm(0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f);
    EXPECT_EQ(shaderOf(makeFloatTexture(PF::RGB32F, w, h, values), degenerate).evalBumpMap(ctx, outside).lengthSquared(),
              0.f);
}

TEST(TextureShaderTest, NormalMapTurnsTheNormal) {
    struct Case {
        const char* what;
        std::uint8_t r, g, b;
        Dir expected;
    };
    // The result is the offset from the old normal to the new one, not the new normal itself. Each
    // channel decodes as 2 c - 1: (255, 128, 128) is about (1, 0, 0), and subtracting the normal
    // (0, 0, 1) gives (1, 0, -1). Green is negated, so full green becomes -1 along V.
    const Case cases[] = {
        {"flat", 128, 128, 255, Dir(0.f, 0.f, 0.f)},
        {"towards U", 255, 128, 128, Dir(1.f, 0.f, -1.f)},
        {"green points against V", 128, 255, 128, Dir(0.f, -1.f, -1.f)},
    };
    TexelContext ctx;
    ctx.coords = Float4(0.5f, 0.5f, 0.f, 0.f);
    for (const float gamma : {1.f, 2.2f}) {
        for (const Case& c : cases) {
            // The image's gamma is undone before the colour is read as a direction.
            const TextureShader shader = shaderOf(makeTexture(PF::RGB8, 1, 1, {c.r, c.g, c.b}, gamma));
            bool outside = true;
            const Dir n = shader.evalNormalMap(ctx, outside);
            EXPECT_FALSE(outside);
            // A byte cannot hold exactly one half: 128 decodes to about 0.004 instead of 0, which
            // the tolerance of 0.02 absorbs.
            EXPECT_NEAR(n.x(), c.expected.x(), 0.02f) << c.what << " gamma " << gamma;
            EXPECT_NEAR(n.y(), c.expected.y(), 0.02f) << c.what << " gamma " << gamma;
            EXPECT_NEAR(n.z(), c.expected.z(), 0.02f) << c.what << " gamma " << gamma;
        }
    }
}

// One shader is shared by all threads without a lock, so evaluation must not alter state that
// another thread could observe.
TEST(TextureShaderTest, ConcurrentEvaluationAgreesWithOneThread) {
    // The fixed seed yields the same texel bytes on each run, which makes a failure easier to
    // reproduce.
    std::mt19937 random(3);
    std::vector<std::uint8_t> bytes(64 * 64 * 4);
    for (auto& b : bytes) {
        b = std::uint8_t(random());
    }
    TextureShader::Config config = wrapped(UvMapper::MIRROR, TextureShader::BICUBIC, UvMapper::REPEAT);
    config.gamma = 2.2f;
    const TextureShader shader = shaderOf(makeTexture(PF::RGBA8, 64, 64, bytes), config);
    // Coordinates from -3 to 3 cross several repeats and mirror folds, and footprints up to 0.2
    // spread the lookups over several mip levels.
    std::uniform_real_distribution<float> uv(-3.f, 3.f);
    std::uniform_real_distribution<float> size(0.f, 0.2f);
    std::vector<Pos> points(2000);
    std::vector<Dir> footprints(points.size());
    std::vector<Rgb> expected(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = Pos(uv(random), uv(random), 0.f);
        footprints[i] = Dir(size(random), size(random), 0.f);
        bool outside;
        // The reference results are finished before any thread starts, so the threads only read
        // them.
        expected[i] = shader.eval(points[i], footprints[i], outside, true);
    }
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes its own element, so no atomic is needed.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop goes on changing it. Everything else is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (std::size_t i = 0; i < points.size(); ++i) {
                    bool outside;
                    const Rgb c = shader.eval(points[i], footprints[i], outside, true);
                    // Adds 1 if any of the four lanes differs. The comparison is exact, with no
                    // tolerance, since the same input must give the same result on every thread.
                    mismatches[std::size_t(t)] += signMask(notEqual(c.asFloat4(), expected[i].asFloat4())) != 0;
                }
            }
        });
    }
    // Joining must come before the counters are read; it also makes the threads' writes visible
    // here.
    for (auto& t : threads) {
        t.join();
    }
    for (int m : mismatches) {
        EXPECT_EQ(m, 0);
    }
}

} // namespace
} // namespace Velmix

#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/structs/FrameSettings.h"

#include "base/image/BitmapIterator.h"
#include "base/image/Image.h"
#include "base/image/ImageWriter.h"
#include "base/io/TestDirectory.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"
#include "core/components/frameBuffer/ToneCurve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace Velmix {
namespace {

using Testing::element;
using Testing::elements;
using Testing::frameSettings;

float tone(const ColorMappingParams& params, float x) {
    return ToneCurve::apply(ColorMapping(params), x);
}

TEST(ColorMappingCurveTest, DefaultsAreGammaOnlyAndContrastKeepsItsFixedPoints) {
    const ColorMappingParams defaults;
    FrameBufferPostProcess post;
    EXPECT_NEAR(post.mapColor(Float4(1.f, 1.f, 1.f, 0.f))[0], 1.f, 1e-5f);
    const Float4 half = post.mapColor(Float4(0.5f, 0.5f, 0.5f, 0.f));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(half[c], 0.72974f, 1e-5f);
    }
    EXPECT_NEAR(tone(defaults, 2.f), std::pow(2.f, 1.f / 2.2f), 1e-5f);

    ColorMappingParams contrast;
    contrast.contrast = 3.f;
    contrast.gamma = 1.f;
    EXPECT_NEAR(tone(contrast, 0.f), 0.f, 1e-6f);
    EXPECT_NEAR(tone(contrast, 0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(tone(contrast, 1.f), 1.f, 1e-6f);
    EXPECT_LT(tone(contrast, 0.25f), 0.25f);
    EXPECT_GT(tone(contrast, 0.75f), 0.75f);
    // Above 1 after highlight compression the curve leaves values alone.
    EXPECT_NEAR(tone(contrast, 3.f), 3.f, 1e-6f);
    // The four-lane curve agrees with the scalar one.
    const Float4 lanes = ToneCurve::apply(ColorMapping(contrast), Float4(0.f, 0.25f, 0.75f, 3.f));
    EXPECT_NEAR(lanes[1], tone(contrast, 0.25f), 1e-5f);
    EXPECT_NEAR(lanes[3], 3.f, 1e-5f);
    // Highlight compression 2 bends large values down.
    ColorMappingParams compressed;
    compressed.highlightCompression = 2.f;
    compressed.gamma = 1.f;
    EXPECT_NEAR(tone(compressed, 3.f), 3.f * (1.f + 0.25f * 3.f) / 4.f, 1e-6f);
}

TEST(ColorMappingCurveTest, DarkChannelsStayZeroThroughTheGammaPower) {
    // A channel at or below 0 next to lit ones must map to 0, not to the clamp of the power's
    // exponential (a pixel with no blue came out fully blue).
    const ColorMappingParams defaults;
    const Float4 lanes = ToneCurve::apply(ColorMapping(defaults), Float4(0.049f, 0.0766f, 0.f, -0.5f));
    EXPECT_NEAR(lanes[0], tone(defaults, 0.049f), 1e-5f);
    EXPECT_NEAR(lanes[1], tone(defaults, 0.0766f), 1e-5f);
    EXPECT_EQ(lanes[2], 0.f);
    EXPECT_EQ(lanes[3], 0.f);
    FrameBufferPostProcess post;
    const Float4 mapped = post.mapColor(Float4(0.049f, 0.0766f, 0.f, 0.f));
    EXPECT_EQ(mapped[2], 0.f);
}

TEST(ColorMappingCurveTest, SetColorMappingReportsDisplayChanges) {
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(4, 4)), elements({}));
    ColorMappingParams params = fb.getPostProcess()->params;
    EXPECT_FALSE(fb.setColorMapping(params));
    const float first = fb.getPostProcess()->displayLut.entry(100);
    params.blendAmount -= 0.001f;
    EXPECT_TRUE(fb.setColorMapping(params));
    EXPECT_EQ(fb.getPostProcess()->displayLut.entry(100), first);
    params.gamma = 1.f;
    EXPECT_TRUE(fb.setColorMapping(params));
    EXPECT_NE(fb.getPostProcess()->displayLut.entry(100), first);
}

TEST(ColorMappingCurveTest, DisplayTableLookupEnds) {
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(4, 4)), elements({}));
    const FrameBufferDisplayLut& lut = fb.getPostProcess()->displayLut;
    const float last = lut.entry(FrameBufferDisplayLut::ENTRIES - 1);
    EXPECT_EQ(lut.lookup(Float4(64.f, 1000.f, 1e30f, 0.f))[1], last);
    EXPECT_EQ(lut.lookup(Float4(64.f, 1000.f, 1e30f, 0.f))[2], last);
    EXPECT_EQ(lut.lookup(Float4(-1.f, std::nanf(""), 0.f, 0.f))[0], lut.entry(0));
    EXPECT_EQ(lut.lookup(Float4(-1.f, std::nanf(""), 0.f, 0.f))[1], lut.entry(0));
    // Index (i / 4000)^2: 0.25 is entry 2000.
    EXPECT_NEAR(lut.lookup(Float4(0.25f, 0.25f, 0.25f, 0.f))[0], lut.entry(2000), 1e-3f);
    EXPECT_NEAR(lut.entry(2000), std::pow(0.25f, 1.f / 2.2f), 1e-5f);
}

/// A 6 x 4 frame with an Albedo element, a denoised buffer and known samples.
class FrameBufferReadoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::ensureOutputPool();
        fb.setup(FrameSettings::read(frameSettings(6, 4, true, 1)),
                 elements({element(u"Albedo", u"A"), element(u"VirtualBeauty", u"VB")}));
        const Float4 values[5] = {Float4(0.2f, 0.2f, 0.2f, 1.f)};
        // Pixel (1, 0): beauty 0.5, coverage 1 then 0; pixel (1, 3): beauty 2.
        fb.addSample(Pixel(1, 0), Float4(0.5f, 0.5f, 0.5f, 0.f), 1.f, 1.f, values);
        fb.addSample(Pixel(1, 0), Float4(0.5f, 0.5f, 0.5f, 0.f), 0.f, 1.f, values);
        fb.addSample(Pixel(1, 3), Float4(2.f, 2.f, 2.f, 0.f), 1.f, 1.f, values);
    }

    FrameBuffer fb{nullptr, false};
};

TEST_F(FrameBufferReadoutTest, ReadoutFlagsTable) {
    Bitmap<Float4, 1> denoised(6, 4);
    denoised.fill(Float4(1.f, 1.f, 1.f, 0.f));
    const struct {
        int element;
        int flags;
        int row;
        Float4 expected;
    } cases[] = {
        // Raw beauty: mean colour, fourth lane 1 in bitmaps.
        {-1, 0, 0, Float4(0.5f, 0.5f, 0.5f, 1.f)},
        // Colour-mapped: 0.5 -> 0.72974.
        {-1, IFrameBuffer::READ_COLOR_MAPPED, 0, Float4(0.72974f, 0.72974f, 0.72974f, 1.f)},
        // Alpha in the fourth lane (coverages 1 and 0).
        {-1, IFrameBuffer::READ_ALPHA, 0, Float4(0.5f, 0.5f, 0.5f, 0.5f)},
        // Flipped rows: output row 0 is the top frame row.
        {-1, IFrameBuffer::READ_FLIP_ROWS, 0, Float4(2.f, 2.f, 2.f, 1.f)},
        {-1, IFrameBuffer::READ_FLIP_ROWS | IFrameBuffer::READ_PARALLEL, 3, Float4(0.5f, 0.5f, 0.5f, 1.f)},
        // Blended with the denoised image (amount 1 by default).
        {-1, IFrameBuffer::READ_DENOISED, 0, Float4(1.f, 1.f, 1.f, 1.f)},
        // The albedo element is not colour-mapped even with flag 2.
        {0, IFrameBuffer::READ_COLOR_MAPPED, 0, Float4(0.2f, 0.2f, 0.2f, 1.f)},
        // Alpha element, sampling focus (the weight), never colour-mapped.
        {-2, IFrameBuffer::READ_COLOR_MAPPED, 0, Float4(0.5f, 0.5f, 0.5f, 1.f)},
        {findRenderElementIndex(fb, u"SamplingFocus"), IFrameBuffer::READ_COLOR_MAPPED, 0,
         Float4(2.f, 2.f, 2.f, 1.f)},
    };
    fb.storeDenoised(denoised, PixelRect());
    for (const auto& c : cases) {
        const Bitmap<Float4, 1> out = fb.getBitmap(c.element, c.flags, PixelRect());
        ASSERT_EQ(out.getSize(), Pixel(6, 4));
        const Float4 v = out(1, c.row);
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_NEAR(v[lane], c.expected[lane], 1e-4f) << "element " << c.element << " flags " << c.flags;
        }
    }
    // A fully covered pixel of weight 1 reads alpha exactly 1 (8-bit outputs truncate 0.999999).
    EXPECT_EQ(fb.getBitmap(-1, IFrameBuffer::READ_ALPHA, PixelRect())(1, 3)[3], 1.f);
}

TEST_F(FrameBufferReadoutTest, DenoisedBlendUsesTheVirtualBeautysOwnAmount) {
    Bitmap<Float4, 1> denoised(6, 4);
    denoised.fill(Float4(1.f, 1.f, 1.f, 0.f));
    // Without a valid denoised image flag 32 reads the beauty.
    EXPECT_NEAR(fb.getBitmap(-1, IFrameBuffer::READ_DENOISED, PixelRect())(1, 0)[0], 0.5f, 1e-6f);
    fb.storeDenoised(denoised, PixelRect());
    ColorMappingParams params = fb.getPostProcess()->params;
    params.blendAmount = 0.5f;
    fb.setColorMapping(params);
    EXPECT_NEAR(fb.getBitmap(-1, IFrameBuffer::READ_DENOISED, PixelRect())(1, 0)[0], 0.75f, 1e-6f);
    // The VirtualBeauty element (blend 1) shows the denoised image whole, and colour-maps.
    EXPECT_NEAR(fb.getBitmap(1, IFrameBuffer::READ_DENOISED, PixelRect())(1, 0)[0], 1.f, 1e-6f);
    EXPECT_NEAR(fb.getBitmap(1, 0, PixelRect())(1, 0)[0], 0.5f, 1e-6f);
    fb.clearRegion(PixelRect(0, 0, 1, 1), true);
    EXPECT_FALSE(fb.isDenoisedValid());
}

TEST_F(FrameBufferReadoutTest, RegionsAndDisplaySizes) {
    // A zero-width region is the whole frame; a region past the frame is cut.
    EXPECT_EQ(fb.getBitmap(-1, 0, PixelRect(3, 0, 3, 4)).getSize(), Pixel(6, 4));
    const Bitmap<Float4, 1> part = fb.getBitmap(-1, 0, PixelRect(1, 0, 100, 100));
    EXPECT_EQ(part.getSize(), Pixel(5, 4));
    EXPECT_NEAR(part(0, 3)[0], 2.f, 1e-6f);

    FrameBuffer big(nullptr, false);
    big.setup(FrameSettings::read(frameSettings(1919, 1080)), elements({}));
    EXPECT_EQ(big.getDisplayBitmap(-1, 2, 2, IFrameBuffer::READ_PARALLEL, PixelRect()).getSize(),
              Pixel(960, 540));
    EXPECT_EQ(big.getDisplayBitmap(-1, 5000, 5000, 0, PixelRect()).getSize(), Pixel(1, 1));

    // 8-bit values: 0.5 colour-mapped through the table is round(0.72974 x 255) give or take the
    // table's resolution; raw 2 clamps to 255.
    const Bitmap<RgbBytes, 1> mapped =
        fb.getDisplayBitmap(-1, 1, 1, IFrameBuffer::READ_COLOR_MAPPED, PixelRect());
    EXPECT_NEAR(mapped(1, 0).r, 186, 1);
    const Bitmap<RgbBytes, 1> raw = fb.getDisplayBitmap(-1, 1, 1, IFrameBuffer::READ_FLIP_ROWS, PixelRect());
    EXPECT_EQ(raw(1, 0).g, 255);
    EXPECT_EQ(raw(1, 3).g, 128);
}

TEST_F(FrameBufferReadoutTest, DistributedSlaveHandsOutZeros) {
    FrameBuffer slave(nullptr, true);
    slave.setup(FrameSettings::read(frameSettings(6, 4)), elements({}));
    slave.addSample(Pixel(1, 1), Float4(1.f, 1.f, 1.f, 0.f), 1.f, 1.f, nullptr);
    const Bitmap<Float4, 1> out = slave.getBitmap(-1, 0, PixelRect());
    ASSERT_EQ(out.getSize(), Pixel(6, 4));
    EXPECT_EQ(out(1, 1)[0], 0.f);
    EXPECT_EQ(out(1, 1)[3], 0.f);
}

/// Finds a canvas texel of each kind: one under a letter (1) and one in the band (0).
void findTexels(const FloatImage& canvas, Pixel& ink, Pixel& band) {
    ink = Pixel(-1, -1);
    band = Pixel(-1, -1);
    for (int row = 0; row < canvas.height; ++row) {
        for (int x = 0; x < canvas.width; ++x) {
            if (canvas.at(x, row) == 1.f && ink.x < 0) {
                ink = Pixel(x, row);
            }
            if (canvas.at(x, row) == 0.f && band.x < 0) {
                band = Pixel(x, row);
            }
        }
    }
}

TEST(FrameBufferStampTest, StampSitsAtTheBottomRightAndBlendsHalfAndHalf) {
    Testing::ensureOutputPool();
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(200, 60)), elements({element(u"RenderStamp", u"Stamp")}));
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            fb.addSample(Pixel(x, y), Float4(0.2f, 0.2f, 0.2f, 0.f), 1.f, 1.f, nullptr);
        }
    }
    fb.setRenderStamp(u"Velmix 42", true);
    const SharedPtr<const FrameBufferStampCanvas::Snapshot> stamp = fb.stampSnapshot();
    ASSERT_TRUE(bool(stamp));
    EXPECT_EQ(stamp->text, String(u"Velmix 42"));
    const FloatImage& canvas = stamp->coverage;
    ASSERT_GT(canvas.width, 16);
    ASSERT_LT(canvas.width, 200);
    ASSERT_LT(canvas.height, 60);
    Pixel ink;
    Pixel band;
    findTexels(canvas, ink, band);
    ASSERT_GE(ink.x, 0);
    ASSERT_GE(band.x, 0);
    // Canvas texel (x, row) lies at frame pixel (200 - width + x, height - 1 - row).
    const auto frameOf = [&](const Pixel& t) {
        return Pixel(200 - canvas.width + t.x, canvas.height - 1 - t.y);
    };
    const Bitmap<Float4, 1> out = fb.getBitmap(-1, IFrameBuffer::READ_STAMP, PixelRect());
    const Pixel inkPixel = frameOf(ink);
    const Pixel bandPixel = frameOf(band);
    EXPECT_NEAR(out(inkPixel.x, inkPixel.y)[0], 0.6f, 1e-6f);
    EXPECT_NEAR(out(bandPixel.x, bandPixel.y)[0], 0.1f, 1e-6f);
    // Outside the box: untouched. Left of it and above it.
    EXPECT_NEAR(out(200 - canvas.width - 1, 0)[0], 0.2f, 1e-6f);
    EXPECT_NEAR(out(199, canvas.height)[0], 0.2f, 1e-6f);
    // Values above 1 are clamped before the blend.
    // Copies that do not ask for the stamp never get it, whatever their other flags.
    // (Every pixel holds the same colour: the ink pixel reads as the frame's first column does.)
    for (const int flags : {0, 1, 49, 59, IFrameBuffer::READ_COLOR_MAPPED | IFrameBuffer::READ_ALPHA}) {
        SCOPED_TRACE(flags);
        const Bitmap<Float4, 1> copy = fb.getBitmap(-1, flags, PixelRect());
        const int row = (flags & IFrameBuffer::READ_FLIP_ROWS) != 0 ? 59 - inkPixel.y : inkPixel.y;
        EXPECT_NEAR(copy(inkPixel.x, row)[0], copy(0, row)[0], 1e-6f);
        EXPECT_NEAR(fb.getPixelValue(bandPixel, -1, flags)[0], fb.getPixelValue(Pixel(0, bandPixel.y), -1, flags)[0],
                    1e-6f);
    }
    fb.addSample(bandPixel, Float4(1000.f, 1000.f, 1000.f, 0.f), 1.f, 1000.f, nullptr);
    EXPECT_NEAR(fb.getPixelValue(bandPixel, -1, IFrameBuffer::READ_STAMP)[0], 0.5f, 1e-6f);

    // Switched off: outputs keep out the stamp, the RenderStamp element still shows it.
    fb.setRenderStamp(u"Off 7", false);
    EXPECT_EQ(fb.stampSnapshot()->text, String(u"Off 7"));
    const Bitmap<Float4, 1> plain = fb.getBitmap(-1, IFrameBuffer::READ_STAMP, PixelRect());
    EXPECT_NEAR(plain(199, 0)[0], 0.2f, 1e-6f);
    const Bitmap<Float4, 1> only = fb.getBitmap(0, 0, PixelRect());
    const FloatImage& now = fb.stampSnapshot()->coverage;
    findTexels(now, ink, band);
    const Pixel onlyInk(200 - now.width + ink.x, now.height - 1 - ink.y);
    EXPECT_NEAR(only(onlyInk.x, onlyInk.y)[0], 0.5f, 1e-6f);
    EXPECT_EQ(only(0, 59)[0], 0.f);
}

TEST(FrameBufferStampTest, OnlyTheBeautyAndColourElementsAreStamped) {
    Testing::ensureOutputPool();
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(200, 60)),
             elements({element(u"Components", u"Light"), element(u"ZDepth", u"Depth"), element(u"Normals", u"N"),
                       element(u"Id", u"Ids"), element(u"SourceColor", u"Diffuse")}));
    const Float4 values[5] = {Float4(0.2f, 0.2f, 0.2f, 1.f), Float4(0.4f, 0.4f, 0.4f, 1.f),
                              Float4(0.3f, 0.6f, 0.7f, 1.f), Float4(0.25f, 0.5f, 0.75f, 1.f),
                              Float4(0.6f, 0.4f, 0.2f, 1.f)};
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            fb.addSample(Pixel(x, y), Float4(0.2f, 0.2f, 0.2f, 0.f), 1.f, 1.f, values);
        }
    }
    fb.setRenderStamp(u"Velmix 42", true);
    const FloatImage& canvas = fb.stampSnapshot()->coverage;
    Pixel ink;
    Pixel band;
    findTexels(canvas, ink, band);
    ASSERT_GE(band.x, 0);
    // A band pixel and a pixel of the same row left of the box, which hold the same value.
    const Pixel under(200 - canvas.width + band.x, canvas.height - 1 - band.y);
    const Pixel beside(0, under.y);
    ASSERT_LT(canvas.width, 200);
    const struct {
        int element;
        bool stamped;
    } cases[] = {{IFrameBuffer::ELEMENT_BEAUTY, true}, {0, true},  {1, false},
                 {2, false}, {3, false}, {4, false}, {IFrameBuffer::ELEMENT_ALPHA, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        ASSERT_EQ(fb.isElementColorMapped(c.element), c.stamped);
        const int flags = IFrameBuffer::READ_STAMP | IFrameBuffer::READ_COLOR_MAPPED;
        const Bitmap<Float4, 1> out = fb.getBitmap(c.element, flags, PixelRect());
        EXPECT_EQ(out(under.x, under.y)[0] != out(beside.x, beside.y)[0], c.stamped);
        EXPECT_EQ(fb.getPixelValue(under, c.element, flags)[0] != fb.getPixelValue(beside, c.element, flags)[0],
                  c.stamped);
        const Bitmap<RgbBytes, 1> shown = fb.getDisplayBitmap(c.element, 1, 1, flags, PixelRect());
        EXPECT_EQ(shown(under.x, under.y).r != shown(beside.x, beside.y).r, c.stamped);
    }
}

TEST(FrameBufferStampTest, AStampNothingShowsKeepsItsTextAndIsDrawnOnceSomethingCan) {
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(200, 60)), elements({}));
    const auto drawn = [&fb] { return !fb.stampSnapshot()->coverage.isEmpty(); };

    fb.setRenderStamp(u"Quiet 1", false);
    EXPECT_EQ(fb.stampSnapshot()->text, String(u"Quiet 1"));
    EXPECT_FALSE(drawn());
    // A history copy may show it later (the copies share the switch).
    const std::unique_ptr<FrameBuffer> copy(fb.makeHistoryCopy());
    EXPECT_TRUE(drawn());
    ASSERT_TRUE(bool(copy->stampSnapshot()));
    EXPECT_FALSE(copy->stampSnapshot()->coverage.isEmpty());

    fb.setRenderStamp(u"Quiet 2", false);
    EXPECT_FALSE(drawn());
    fb.setRenderStamp(u"Loud 3", true);
    EXPECT_TRUE(drawn());
    EXPECT_EQ(fb.stampSnapshot()->text, String(u"Loud 3"));

    // Set up again with an element that shows the stamp: the kept text is drawn.
    fb.setRenderStamp(u"Quiet 4", false);
    fb.setup(FrameSettings::read(frameSettings(200, 60)), elements({element(u"RenderStamp", u"Stamp")}));
    EXPECT_TRUE(drawn());
    EXPECT_EQ(fb.stampSnapshot()->text, String(u"Quiet 4"));
    const Bitmap<Float4, 1> only = fb.getBitmap(0, 0, PixelRect());
    float ink = 0.f;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            ink = std::max(ink, only(x, y)[0]);
        }
    }
    EXPECT_GT(ink, 0.f);
}

TEST(FrameBufferStampTest, CanvasWiderThanTheFrameIsCut) {
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(20, 8)), elements({}));
    fb.setRenderStamp(u"A very long render stamp text", true);
    const FloatImage& canvas = fb.stampSnapshot()->coverage;
    ASSERT_GT(canvas.width, 20);
    const Bitmap<Float4, 1> out = fb.getBitmap(-1, IFrameBuffer::READ_STAMP, PixelRect());
    // Every pixel of the frame lies in the box (rows 0 to 7 are within the canvas height).
    for (int x = 0; x < 20; ++x) {
        ASSERT_LE(out(x, 0)[0], 0.5f + 1e-6f);
    }
}

TEST(FrameBufferStampTest, AStampWiderThanTheFrameKeepsItsStartAndLosesItsEnd) {
    // The standalone's stamp as a render fills it: wider than frames of up to at least 400 pixels.
    const String text = u"Velmix Renderer | AMD EPYC 7B13 64-Core Processor | Time: 0:00:06 | Passes: 16 | "
                        u"Primitives: 25 | Rays/s: 630,795";
    // Its start alone, drawn as a stamp on a frame wide enough for it.
    FrameBuffer wide(nullptr, false);
    wide.setup(FrameSettings::read(frameSettings(1000, 40)), elements({}));
    wide.setRenderStamp(u"Velmix Renderer | AMD EPYC", true);
    const FloatImage start = wide.stampSnapshot()->coverage;
    // The columns of the start's letters, without its right margin and the space after them.
    const int startColumns = start.width - 12;
    for (const int width : {256, 320, 400}) {
        SCOPED_TRACE(width);
        FrameBuffer fb(nullptr, false);
        fb.setup(FrameSettings::read(frameSettings(width, 40)), elements({}));
        fb.setRenderStamp(text, true);
        const FloatImage& canvas = fb.stampSnapshot()->coverage;
        ASSERT_GT(canvas.width, width);
        ASSERT_EQ(canvas.height, start.height);
        // An empty frame under the stamp reads half the canvas: the frame's first columns show
        // the text's first letters.
        const Bitmap<Float4, 1> out = fb.getBitmap(-1, IFrameBuffer::READ_STAMP, PixelRect());
        int ink = 0;
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < startColumns; ++x) {
                const float expected = start.at(x, start.height - 1 - y);
                ASSERT_NEAR(2.f * out(x, y)[0], expected, 1e-6f) << x << ", " << y;
                ink += expected > 0.5f ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 50);
        // The last column is inside the text (its end is cut), where it reads the canvas's own
        // column of that place.
        for (int y = 0; y < canvas.height; ++y) {
            EXPECT_NEAR(2.f * out(width - 1, y)[0], canvas.at(width - 1, canvas.height - 1 - y), 1e-6f);
        }
    }
}

TEST(FrameBufferStampTest, ReplacingTheStampBesideReadersIsSafe) {
    Testing::ensureOutputPool();
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(64, 32)), elements({}));
    fb.setRenderStamp(u"start", true);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Texts of changing length reallocate the canvas every time.
            fb.setRenderStamp(String(u"pass ") + toString(i) + String(i % 2 ? u" and some more" : u""), true);
        }
    });
    for (int i = 0; i < 200; ++i) {
        const Bitmap<Float4, 1> out =
            fb.getBitmap(-1, IFrameBuffer::READ_STAMP | IFrameBuffer::READ_PARALLEL, PixelRect());
        ASSERT_EQ(out.getSize(), Pixel(64, 32));
        fb.getDisplayBitmap(-1, 1, 1, IFrameBuffer::READ_STAMP, PixelRect());
    }
    stop = true;
    writer.join();
}

/// The float bitmap of a frame buffer as the image writer's pixel source (y = 0 the top row).
class BitmapSource : public Abstract::BitmapIterator {
public:
    explicit BitmapSource(const Bitmap<Float4, 1>& bitmap) : m_bitmap(bitmap) {}
    Pixel getSize() const override { return m_bitmap.getSize(); }
    Rgb getPixel(const Pixel& p, float& alpha) override {
        const Float4 v = m_bitmap(p.x, p.y);
        alpha = v[3];
        return Rgb(v[0], v[1], v[2]);
    }

private:
    const Bitmap<Float4, 1>& m_bitmap;
};

TEST(FrameBufferStampTest, StampedPngShowsTheBandAtTheBottomRight) {
    Testing::ensureOutputPool();
    FrameBuffer fb(nullptr, false);
    const int width = 160;
    const int height = 48;
    fb.setup(FrameSettings::read(frameSettings(width, height)), elements({}));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            fb.addSample(Pixel(x, y), Float4(0.6f, 0.6f, 0.6f, 0.f), 1.f, 1.f, nullptr);
        }
    }
    fb.setRenderStamp(u"Passes: 12", true);
    const FloatImage& canvas = fb.stampSnapshot()->coverage;
    // The standalone's colour-mapped output: parallel, mapped, stamped, rows flipped, denoised.
    const Bitmap<Float4, 1> picture = fb.getBitmap(-1, 55, PixelRect());
    TestDirectory dir;
    const FilePath path = dir / u"stamped.png";
    BitmapSource source(picture);
    saveImage(path, source, false);

    Bitmap<Rgb, 1> loaded;
    loadImage(path, loaded, nullptr);
    ASSERT_EQ(loaded.getSize(), Pixel(width, height));
    // The picture is upright: the band fills the bottom rows (the last rows from the top) of the
    // right-hand columns; its background is half the mapped grey.
    const float grey = std::pow(0.6f, 1.f / 2.2f);
    const int bandLeft = width - canvas.width;
    const int bandTop = height - canvas.height;
    int bright = 0;
    int dark = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The reader returns linear light; back to the written display values.
            const float v = std::pow(loaded(x, y).r(), 1.f / 2.2f);
            if (x >= bandLeft && y >= bandTop) {
                bright += v > 0.5f * grey + 0.3f;
                dark += std::fabs(v - 0.5f * grey) < 0.02f;
                ASSERT_LE(v, 0.5f * grey + 0.5f + 0.02f);
            } else {
                ASSERT_NEAR(v, grey, 0.01f) << x << "," << y;
            }
        }
    }
    EXPECT_GT(bright, 20);
    EXPECT_GT(dark, bright);
}

} // namespace
} // namespace Velmix

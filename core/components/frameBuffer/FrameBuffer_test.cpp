#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/structs/FrameSettings.h"

#include "core/components/frameBuffer/FrameBufferTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using Testing::element;
using Testing::elements;
using Testing::frameSettings;

constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

std::vector<String> sideNames(const FrameBuffer& fb) {
    std::vector<String> names;
    const Array<SharedPtr<IRenderElement>> all = fb.getElements();
    for (int i = fb.getElementCount(); i < all.size(); ++i) {
        names.push_back(all[i]->getInstanceName());
    }
    return names;
}

TEST(FrameBufferSetupTest, SideElementsFollowAdaptivityAndDenoising) {
    const std::vector<String> adaptive = {u"SqrBeauty", u"SamplingFocus"};
    const std::vector<String> fireflies = {u"SqrBeauty", u"SamplingFocus", u"Denoised"};
    const std::vector<String> full = {
        u"SqrBeauty",         u"SamplingFocus", u"VisibleDiffuse", u"SqrVisibleDiffuse", u"VisibleNormals",
        u"SqrVisibleNormals", u"Hybrid",        u"SqrHybrid",      u"Denoised"};
    const struct {
        bool adaptivity;
        int filterType;
        std::vector<String> names;
        int buffers;
    } cases[] = {
        {false, 0, {}, 1},
        {true, 0, adaptive, 2},
        {false, 1, fireflies, 3},
        {true, 2, full, 9},
    };
    for (const auto& c : cases) {
        FrameBuffer fb(nullptr, false);
        fb.setup(FrameSettings::read(frameSettings(8, 4, c.adaptivity, c.filterType)), elements({}));
        EXPECT_EQ(sideNames(fb), c.names) << c.adaptivity << c.filterType;
        EXPECT_EQ(fb.elementBufferCount(), c.buffers) << c.adaptivity << c.filterType;
        EXPECT_EQ(fb.getElementCount(), 0);
    }
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(8, 4, true, 1)), elements({element(u"Albedo", u"A")}));
    EXPECT_EQ(findRenderElementIndex(fb, u"SqrBeauty"), 1);
    EXPECT_EQ(findRenderElementIndex(fb, u"Denoised"), 3);
    EXPECT_EQ(findRenderElementIndex(fb, u"A"), 2147483647);
    EXPECT_EQ(fb.denoisedBuffer(), 3);
}

TEST(FrameBufferSetupTest, RepeatedSetupKeepsPixelsUntilSizeOrBufferCountChanges) {
    FrameBuffer fb(nullptr, false);
    const auto albedo = element(u"Albedo", u"A");
    fb.setup(FrameSettings::read(frameSettings(8, 4)), elements({albedo}));
    const Float4 values[1] = {Float4(0.25f, 0.5f, 0.75f, 1.f)};
    fb.addSample(Pixel(2, 1), Float4(1.f, 2.f, 3.f, 0.f), 1.f, 1.f, values);
    fb.setup(FrameSettings::read(frameSettings(8, 4)), elements({albedo}));
    EXPECT_EQ(fb.getPixelValue(Pixel(2, 1), -1, 0)[1], 2.f);
    EXPECT_EQ(fb.getPixelValue(Pixel(2, 1), 0, 0)[2], 0.75f);
    EXPECT_EQ(fb.alphaSum(Pixel(2, 1)), 1.f);

    // A new buffer count zeroes the element buffers, not the alpha sums.
    fb.setup(FrameSettings::read(frameSettings(8, 4)), elements({albedo, element(u"ZDepth", u"Z")}));
    EXPECT_EQ(fb.getPixelValue(Pixel(2, 1), -1, 0)[3], 0.f);
    EXPECT_EQ(fb.alphaSum(Pixel(2, 1)), 1.f);
    fb.addSample(Pixel(2, 1), Float4(1.f, 2.f, 3.f, 0.f), 1.f, 1.f, nullptr);
    // A new size zeroes everything.
    fb.setup(FrameSettings::read(frameSettings(9, 4)), elements({albedo, element(u"ZDepth", u"Z")}));
    EXPECT_EQ(fb.getPixelValue(Pixel(2, 1), -1, 0)[3], 0.f);
    EXPECT_EQ(fb.alphaSum(Pixel(2, 1)), 0.f);
    EXPECT_EQ(fb.getSize(), Pixel(9, 4));
}

TEST(FrameBufferSetupTest, NamesBufferMapAndMemory) {
    FrameBuffer fb(nullptr, false);
    RenderElementData source(u"SourceColor", u"Src");
    source.sourceComponent = 2;
    fb.setup(FrameSettings::read(frameSettings(10, 6)),
             elements({element(u"Shadows", u"Sh"), element(u"VirtualBeauty", u"VB"),
                       RenderElementFactory::create(source), element(u"RenderStamp", u"RS")}));
    EXPECT_EQ(fb.getElementName(-2), String(u"Alpha"));
    EXPECT_EQ(fb.getElementName(-1), String(u"BEAUTY"));
    EXPECT_EQ(fb.getElementName(2), String(u"Src"));
    EXPECT_FALSE(fb.isElementColorMapped(-2));
    EXPECT_TRUE(fb.isElementColorMapped(-1));
    EXPECT_TRUE(fb.isElementColorMapped(0));
    EXPECT_TRUE(fb.isElementColorMapped(1));
    EXPECT_FALSE(fb.isElementColorMapped(2));
    EXPECT_EQ(fb.bufferCode(0), 1);
    EXPECT_EQ(fb.bufferCode(1), FrameBuffer::READ_VIRTUAL_BEAUTY);
    EXPECT_EQ(fb.bufferCode(2), 2);
    EXPECT_EQ(fb.bufferCode(3), FrameBuffer::READ_STAMP_CANVAS);
    EXPECT_EQ(fb.elementBuffer(2).name, String(u"Src.reflect"));
    EXPECT_EQ(fb.elementBuffer(0).name, String(u"BEAUTY"));
    // Three buffers of 60 pixels, no stamp, no splats.
    EXPECT_EQ(fb.memoryUsage(), (16 * 60 + 72) * 3 + 4 * 60 + 400);
}

TEST(FrameBufferSetupTest, AHostDenoisedElementGetsABufferWithoutOverrunning) {
    // Denoising off, but the host asks for a "Denoised" element itself.
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(4, 4)), elements({element(u"Denoised", u"D"), element(u"Albedo", u"A")}));
    EXPECT_EQ(fb.elementBufferCount(), 3);
    EXPECT_EQ(fb.denoisedBuffer(), 1);
    EXPECT_EQ(fb.bufferCode(1), 2);
}

TEST(FrameBufferSampleTest, WeightedMeansWeightsAndAlpha) {
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(4, 3)), elements({element(u"Albedo", u"A")}));
    const Float4 red(1.f, 0.f, 0.f, 0.f);
    const Float4 blue(0.f, 0.f, 1.f, 0.f);
    const Float4 noValue[1] = {Float4(9.f, 9.f, 9.f, 0.f)};
    fb.addSample(Pixel(3, 2), red, 1.f, 1.f, noValue);
    fb.addSample(Pixel(3, 2), blue, 0.f, 1.f, noValue);
    const Float4 mean = fb.getPixelValue(Pixel(3, 2), -1, 0);
    EXPECT_EQ(mean[0], 0.5f);
    EXPECT_EQ(mean[2], 0.5f);
    EXPECT_EQ(mean[3], 2.f);
    // The element had no value in either sample: weight 0, colour untouched.
    EXPECT_EQ(fb.getPixelValue(Pixel(3, 2), 0, 0)[3], 0.f);
    // Alpha: coverage 1 and 0 give 0.5; a pixel without samples reads 0.
    EXPECT_NEAR(fb.getPixelValue(Pixel(3, 2), -2, 0)[0], 0.5f, 1e-6f);
    EXPECT_EQ(fb.getPixelValue(Pixel(0, 0), -2, 0)[0], 0.f);
}

TEST(FrameBufferSampleTest, ClearingWeightsKeepsColoursUntilTheNextSampleReplacesThem) {
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(4, 3)), elements({}));
    fb.addSample(Pixel(1, 1), Float4(4.f, 4.f, 4.f, 0.f), 1.f, 1.f, nullptr);
    fb.addSample(Pixel(2, 2), Float4(4.f, 4.f, 4.f, 0.f), 1.f, 1.f, nullptr);
    fb.clearRegion(PixelRect(0, 0, 2, 2), true);
    const Float4 kept = fb.getPixelValue(Pixel(1, 1), -1, 0);
    EXPECT_EQ(kept[0], 4.f);
    EXPECT_EQ(kept[3], 0.f);
    EXPECT_EQ(fb.alphaSum(Pixel(1, 1)), 0.f);
    EXPECT_EQ(fb.alphaSum(Pixel(2, 2)), 1.f);
    fb.addSample(Pixel(1, 1), Float4(1.f, 2.f, 3.f, 0.f), 1.f, 1.f, nullptr);
    EXPECT_EQ(fb.getPixelValue(Pixel(1, 1), -1, 0)[0], 1.f);
    // A full clear zeroes colours; a rectangle past the frame is clipped.
    fb.clearRegion(PixelRect(-5, -5, 100, 100), false);
    EXPECT_EQ(fb.getPixelValue(Pixel(2, 2), -1, 0)[0], 0.f);
}

TEST(FrameBufferSampleTest, UnusableSamplesAreDroppedAndCounted) {
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(4, 3)), elements({element(u"Albedo", u"A")}));
    const Float4 good(1.f, 1.f, 1.f, 0.f);
    const struct {
        Pixel pixel;
        Float4 beauty;
        float coverage;
        float weight;
    } bad[] = {
        {{1, 1}, Float4(NAN_F, 0.f, 0.f, 0.f), 1.f, 1.f},
        {{1, 1}, Float4(0.f, INF, 0.f, 0.f), 1.f, 1.f},
        {{1, 1}, good, NAN_F, 1.f},
        {{1, 1}, good, 1.f, 0.f},
        {{1, 1}, good, 1.f, -1.f},
        {{1, 1}, good, 1.f, INF},
        {{-1, 1}, good, 1.f, 1.f},
        {{4, 1}, good, 1.f, 1.f},
        {{1, 3}, good, 1.f, 1.f},
    };
    for (const auto& b : bad) {
        fb.addSample(b.pixel, b.beauty, b.coverage, b.weight, nullptr);
    }
    EXPECT_EQ(fb.rejectedSamples(), sizeof(bad) / sizeof(bad[0]));
    EXPECT_EQ(fb.getPixelValue(Pixel(1, 1), -1, 0)[3], 0.f);
    EXPECT_EQ(fb.alphaSum(Pixel(1, 1)), 0.f);
    // A non-finite element value is dropped alone; the beauty still counts.
    const Float4 poisoned[1] = {Float4(NAN_F, 0.f, 0.f, 1.f)};
    fb.addSample(Pixel(1, 1), good, 1.f, 1.f, poisoned);
    EXPECT_EQ(fb.rejectedSamples(), sizeof(bad) / sizeof(bad[0]) + 1);
    EXPECT_EQ(fb.getPixelValue(Pixel(1, 1), -1, 0)[3], 1.f);
    EXPECT_EQ(fb.getPixelValue(Pixel(1, 1), 0, 0)[3], 0.f);
    EXPECT_FALSE(std::isnan(fb.getPixelValue(Pixel(1, 1), 0, 0)[0]));
}

TEST(FrameBufferSampleTest, ThreadsOnOnePixelLoseNoSample) {
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(2, 2)), elements({element(u"Albedo", u"A")}));
    const int threads = std::max(4u, std::thread::hardware_concurrency());
    const int perThread = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&fb, t] {
            // Even threads add 0, odd threads add 2: the mean must end at 1 (equal counts).
            const float v = (t % 2 == 0) ? 0.f : 2.f;
            const Float4 values[1] = {Float4(v, v, v, 1.f)};
            for (int i = 0; i < perThread; ++i) {
                fb.addSample(Pixel(1, 0), Float4(v, v, v, 0.f), 1.f, 1.f, values);
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    const int even = (threads + 1) / 2;
    const float expectedMean = 2.f * float(threads - even) / float(threads);
    const Float4 beauty = fb.getPixelValue(Pixel(1, 0), -1, 0);
    EXPECT_EQ(beauty[3], float(threads * perThread));
    EXPECT_NEAR(beauty[0], expectedMean, 1e-3f);
    EXPECT_EQ(fb.getPixelValue(Pixel(1, 0), 0, 0)[3], float(threads * perThread));
    EXPECT_EQ(fb.alphaSum(Pixel(1, 0)), float(threads * perThread));
}

TEST(FrameBufferSetupTest, HistoryCopiesKeepTheirPixelsAndShareTheColourMapping) {
    FrameBuffer fb(nullptr, false);
    fb.setup(FrameSettings::read(frameSettings(4, 3, false, 1)), elements({element(u"Albedo", u"A")}));
    // One value per element of the combined list: Albedo, SqrBeauty, SamplingFocus, Denoised.
    const Float4 values[4] = {Float4(0.3f, 0.3f, 0.3f, 1.f)};
    fb.addSample(Pixel(1, 2), Float4(1.f, 1.f, 1.f, 0.f), 1.f, 1.f, values);
    fb.setRenderStamp(u"history", true);
    const std::unique_ptr<FrameBuffer> copy(fb.makeHistoryCopy());
    fb.addSample(Pixel(1, 2), Float4(3.f, 3.f, 3.f, 0.f), 1.f, 1.f, values);
    EXPECT_EQ(copy->getPixelValue(Pixel(1, 2), -1, 0)[0], 1.f);
    EXPECT_EQ(copy->getPixelValue(Pixel(1, 2), 0, 0)[0], 0.3f);
    EXPECT_EQ(copy->alphaSum(Pixel(1, 2)), 1.f);
    EXPECT_EQ(fb.getPixelValue(Pixel(1, 2), -1, 0)[0], 2.f);
    EXPECT_EQ(copy->getPostProcess(), fb.getPostProcess());
    EXPECT_EQ(copy->stampSnapshot().get(), fb.stampSnapshot().get());
    EXPECT_EQ(copy->denoisedBuffer(), fb.denoisedBuffer());
    EXPECT_EQ(copy->getElementCount(), 1);
}

TEST(FrameBufferSampleTest, ANodeKeepsWhatItSentForItsOwnNoiseEstimate) {
    // Combined list: the host's Albedo, then SqrBeauty and SamplingFocus when adaptivity is on.
    const int sqrBeauty = 1;
    const int focus = 2;
    const struct {
        bool node;
        bool adaptivity;
        float mean;
        float sqrMean;
        float samples;
        float alpha;
        float image;
    } cases[] = {
        // A node's image reads as zeros; its own samples hold both samples, the sent one too.
        {true, true, 2.f, 5.f, 2.f, 0.5f, 0.f},
        // Without adaptive sampling a node keeps nothing it sent.
        {true, false, 0.f, 0.f, 0.f, 0.f, 0.f},
        // Elsewhere a sent region is cleared as any other, and the samples read as the image.
        {false, true, 3.f, 9.f, 1.f, 0.f, 3.f},
    };
    for (const auto& c : cases) {
        FrameBuffer fb(nullptr, c.node);
        fb.setup(FrameSettings::read(frameSettings(4, 3, c.adaptivity)), elements({element(u"Albedo", u"A")}));
        FrameBuffer master(nullptr, false);
        master.setup(FrameSettings::read(frameSettings(4, 3, c.adaptivity)), elements({element(u"Albedo", u"A")}));
        const Float4 first[3] = {Float4(0.2f, 0.2f, 0.2f, 1.f), Float4(1.f, 1.f, 1.f, 1.f)};
        const Float4 second[3] = {Float4(0.6f, 0.6f, 0.6f, 1.f), Float4(9.f, 9.f, 9.f, 1.f)};
        fb.addSample(Pixel(1, 1), Float4(1.f, 1.f, 1.f, 0.f), 1.f, 1.f, first);
        fb.addSample(Pixel(2, 1), Float4(7.f, 7.f, 7.f, 0.f), 1.f, 1.f, first);
        fb.clearSentRegion(PixelRect(0, 0, 4, 2));
        fb.addSample(Pixel(1, 1), Float4(3.f, 3.f, 3.f, 0.f), 0.f, 1.f, second);
        const auto sampled = [&](int element) { return fb.getSampleBitmap(element, 0, PixelRect())(1, 1)[0]; };
        const std::string name = std::string(c.node ? "node" : "master") + (c.adaptivity ? ", adaptive" : "");
        EXPECT_FLOAT_EQ(sampled(IFrameBuffer::ELEMENT_BEAUTY), c.mean) << name;
        EXPECT_FLOAT_EQ(fb.getBitmap(IFrameBuffer::ELEMENT_BEAUTY, 0, PixelRect())(1, 1)[0], c.image) << name;
        EXPECT_FLOAT_EQ(sampled(IFrameBuffer::ELEMENT_ALPHA), c.alpha) << name;
        if (c.adaptivity) {
            EXPECT_FLOAT_EQ(sampled(sqrBeauty), c.sqrMean) << name;
            EXPECT_FLOAT_EQ(sampled(focus), c.samples) << name;
        }
        // The beauty's and the two side elements' sent pixels and the sent alpha sums, on a node
        // with adaptivity only.
        EXPECT_EQ(fb.memoryUsage() - master.memoryUsage(), c.node && c.adaptivity ? (16 * 2 + 4) * 12 : 0) << name;
        // A pixel of the sent region that got nothing after reads what went out, on that node.
        const float sent = fb.getSampleBitmap(IFrameBuffer::ELEMENT_BEAUTY, 0, PixelRect())(2, 1)[0];
        EXPECT_FLOAT_EQ(sent, c.node && c.adaptivity ? 7.f : 0.f) << name;
        // A new frame's clear forgets what went out.
        fb.clearRegion(PixelRect(0, 0, 4, 3), false);
        EXPECT_FLOAT_EQ(sampled(IFrameBuffer::ELEMENT_BEAUTY), 0.f) << name;
        EXPECT_FLOAT_EQ(fb.getSampleBitmap(IFrameBuffer::ELEMENT_BEAUTY, 0, PixelRect())(2, 1)[0], 0.f) << name;
    }
}

TEST(FrameBufferSampleTest, LargeFramesIndexBeyondTwoToTheThirtyOne) {
    // 46341 x 46341 pixels exceed 2^31; only the index arithmetic is exercised: a frame that tall
    // is not allocated, the bound check and the 64-bit row offset are.
    const std::int64_t width = 46341;
    EXPECT_GT(width * width, std::int64_t(1) << 31);
    FrameBufferElementBuffer buffer;
    buffer.width = 46341;
    buffer.height = 46341;
    EXPECT_EQ(buffer.indexOf(46340, 46340), width * width - 1);
}

} // namespace
} // namespace Velmix

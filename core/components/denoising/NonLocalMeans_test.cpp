// The two denoisers ("Fireflies": UniformError, "Full": NonLocalMeans) on frame buffers filled
// with known images and known noise.

#include "core/components/denoising/NonLocalMeans.h"
#include "core/structs/FrameSettings.h"

#include "base/thread/Scheduler.h"
#include "core/common/Stats.h"
#include "core/components/adaptivity/UniformError.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"
#include "core/core/RenderSession.h"
#include "core/scene/Scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

Scheduler& scheduler() {
    static Scheduler instance(String(u"_VELMIX_DenoiserTest_WorkerThread"));
    return instance;
}

/// What a pixel shows: its colour, and the guides a render would give (diffuse albedo, normal).
struct Truth {
    std::function<Float4(int, int)> colour;
    std::function<Float4(int, int)> albedo = [](int, int) { return Float4(0.5f, 0.5f, 0.5f, 0.f); };
    std::function<Float4(int, int)> normal = [](int, int) { return Float4(0.f, 0.f, 1.f, 0.f); };
};

/// A frame buffer set up for a denoiser, a session over it and the samples of a known image.
struct World {
    World(int w, int h, int filterType)
        : width(w), height(h), settings(Testing::frameSettings(w, h, false, filterType)),
          frameBuffer(&stats, false),
          session(&scene, &settings, &frameBuffer, &logger, HostRenderInfo(), &stats, &scheduler()) {
        Testing::ensureOutputPool();
        frameBuffer.setup(FrameSettings::read(settings), Array<SharedPtr<IRenderElement>>());
        values.resize(std::size_t(frameBuffer.getElementCount() + 16));
    }

    int index(const char16_t* name) const { return findRenderElementIndex(frameBuffer, name); }

    /// One sample: its colour and guides, and their squares for the squared elements.
    void add(int x, int y, const Float4& colour, const Float4& albedo, const Float4& normal) {
        for (Float4& e : values) {
            e = Float4();
        }
        const auto set = [&](const char16_t* name, const char16_t* sqrName, const Float4& v) {
            const int i = index(name);
            const int s = index(sqrName);
            // Elements the denoiser does not ask for are not there.
            if (i < int(values.size()) && s < int(values.size())) {
                values[std::size_t(i)] = Float4(v[0], v[1], v[2], 1.f);
                values[std::size_t(s)] = Float4(v[0] * v[0], v[1] * v[1], v[2] * v[2], 1.f);
            }
        };
        const int sqr = index(u"SqrBeauty");
        values[std::size_t(sqr)] =
            Float4(colour[0] * colour[0], colour[1] * colour[1], colour[2] * colour[2], 1.f);
        set(u"VisibleDiffuse", u"SqrVisibleDiffuse", albedo);
        set(u"VisibleNormals", u"SqrVisibleNormals", normal);
        set(u"Hybrid", u"SqrHybrid", albedo * 0.5f + normal * 0.5f);
        frameBuffer.addSample(Pixel(x, y), Float4(colour[0], colour[1], colour[2], 0.f), 1.f, 1.f,
                              values.data());
    }

    /// samples of every pixel, each the truth plus Gaussian noise of sigma.
    void render(const Truth& truth, int samples, float sigma, unsigned seed) {
        std::mt19937 random(seed);
        std::normal_distribution<float> noise(0.f, sigma);
        for (int s = 0; s < samples; ++s) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const Float4 c = truth.colour(x, y);
                    add(x, y, Float4(c[0] + noise(random), c[1] + noise(random), c[2] + noise(random), 0.f),
                        truth.albedo(x, y), truth.normal(x, y));
                }
            }
        }
    }

    /// The noisy beauty as the frame buffer holds it.
    Bitmap<Float4, 1> beauty() { return frameBuffer.getBitmap(IFrameBuffer::ELEMENT_BEAUTY, 0, PixelRect()); }

    int width;
    int height;
    Scene scene;
    Testing::MapSettings settings;
    Testing::RecordingLogger logger;
    Stats stats;
    FrameBuffer frameBuffer;
    RenderSession session;
    std::vector<Float4> values;
};

SharedPtr<Abstract::Adaptivity> makeDenoiser(World& world, int filterType) {
    const PixelRect region(0, 0, world.width, world.height);
    if (filterType == 2) {
        return makeShared<NonLocalMeans>(world.session, 5, region, 1.f);
    }
    return makeShared<UniformError>(world.session, 5, region, 0);
}

double rmse(const Bitmap<Float4, 1>& image, const Truth& truth, int x0 = 0, int x1 = -1) {
    double sum = 0.0;
    int n = 0;
    x1 = x1 < 0 ? image.getWidth() : x1;
    for (int x = x0; x < x1; ++x) {
        for (int y = 0; y < image.getHeight(); ++y) {
            const Float4 t = truth.colour(x, y);
            for (int lane = 0; lane < 3; ++lane) {
                const double d = image(x, y)[lane] - t[lane];
                sum += d * d;
                ++n;
            }
        }
    }
    return std::sqrt(sum / n);
}

const Truth FLAT{[](int, int) { return Float4(0.4f, 0.3f, 0.2f, 0.f); }};

TEST(Denoisers, AConstantImageComesBackUnchanged) {
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type);
        World world(40, 30, type);
        world.render(FLAT, 6, 0.f, 1);
        const Optional<Bitmap<Float4, 1>> out = makeDenoiser(world, type)->denoise(world.frameBuffer, 1.f);
        ASSERT_TRUE(out.hasValue());
        ASSERT_EQ(out->getWidth(), 40);
        ASSERT_EQ(out->getHeight(), 30);
        for (int x = 0; x < 40; ++x) {
            for (int y = 0; y < 30; ++y) {
                for (int lane = 0; lane < 3; ++lane) {
                    ASSERT_NEAR((*out)(x, y)[lane], FLAT.colour(x, y)[lane], 1e-5f) << x << " " << y;
                }
            }
        }
    }
}

TEST(Denoisers, AFireflyIsRemovedAndNotSpread) {
    constexpr float SIGMA = 0.02f;
    constexpr int SAMPLES = 16;
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type);
        World world(40, 30, type);
        world.render(FLAT, SAMPLES, SIGMA, 2);
        // One sample of a thousand times the light.
        world.add(20, 15, Float4(400.f, 300.f, 200.f, 0.f), Float4(0.5f), Float4(0.f, 0.f, 1.f, 0.f));
        const Bitmap<Float4, 1> noisy = world.beauty();
        ASSERT_GT(noisy(20, 15)[0], 20.f);
        const Optional<Bitmap<Float4, 1>> out = makeDenoiser(world, type)->denoise(world.frameBuffer, 1.f);
        ASSERT_TRUE(out.hasValue());
        for (int x = 17; x <= 23; ++x) {
            for (int y = 12; y <= 18; ++y) {
                for (int lane = 0; lane < 3; ++lane) {
                    EXPECT_NEAR((*out)(x, y)[lane], FLAT.colour(x, y)[lane], 5.f * SIGMA / 4.f)
                        << x << " " << y;
                    if (type == 1 && (x != 20 || y != 15)) {
                        // Outlier removal alone touches nothing else.
                        EXPECT_EQ((*out)(x, y)[lane], noisy(x, y)[lane]);
                    }
                }
            }
        }
    }
}

/// Left of column 20 dark, right of it bright; the guides see the edge too.
const Truth STEP{
    [](int x, int) { return x < 20 ? Float4(0.1f, 0.1f, 0.1f, 0.f) : Float4(0.7f, 0.6f, 0.5f, 0.f); },
    [](int x, int) { return x < 20 ? Float4(0.2f, 0.2f, 0.2f, 0.f) : Float4(0.8f, 0.7f, 0.6f, 0.f); }};

TEST(FullDenoiser, NoiseDropsTheEdgeStaysAndRegionMeansHold) {
    constexpr float SIGMA = 0.4f;
    constexpr int SAMPLES = 8;
    World world(48, 40, 2);
    world.render(STEP, SAMPLES, SIGMA, 3);
    const Bitmap<Float4, 1> noisy = world.beauty();
    const Optional<Bitmap<Float4, 1>> out = makeDenoiser(world, 2)->denoise(world.frameBuffer, 1.f);
    ASSERT_TRUE(out.hasValue());

    // Against the noise-free image: the error drops to well under half.
    const double before = rmse(noisy, STEP);
    const double after = rmse(*out, STEP);
    EXPECT_LT(after, 0.5 * before) << before << " -> " << after;

    // The columns beside the edge keep their side's brightness: a blurred edge would mix them.
    const double sigmaMean = SIGMA / std::sqrt(double(SAMPLES));
    for (const int x : {18, 19, 20, 21}) {
        double mean = 0.0;
        for (int y = 0; y < 40; ++y) {
            mean += (*out)(x, y)[0];
        }
        mean /= 40.0;
        EXPECT_NEAR(mean, STEP.colour(x, 0)[0], 0.05) << "column " << x;
    }
    // Region means stay within the noise of the region's mean.
    for (const auto& [x0, x1] : {std::pair{0, 20}, std::pair{20, 48}}) {
        double in = 0.0;
        double outSum = 0.0;
        int n = 0;
        for (int x = x0; x < x1; ++x) {
            for (int y = 0; y < 40; ++y) {
                in += noisy(x, y)[1];
                outSum += (*out)(x, y)[1];
                ++n;
            }
        }
        EXPECT_NEAR(outSum / n, in / n, 4.0 * sigmaMean / std::sqrt(double(n)) + 0.01) << x0;
    }
}

TEST(Denoisers, PixelsThatAreNotFiniteDoNotSpread) {
    constexpr float SIGMA = 0.1f;
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type);
        Optional<Bitmap<Float4, 1>> results[2];
        for (const bool broken : {false, true}) {
            World world(40, 30, type);
            world.render(STEP, 8, SIGMA, 4);
            SharedPtr<Abstract::Adaptivity> denoiser = makeDenoiser(world, type);
            denoiser->buffers.load(world.frameBuffer, denoiser->buffers.flags);
            if (broken) {
                const float nan = std::numeric_limits<float>::quiet_NaN();
                denoiser->buffers.beauty(10, 10) = Float4(nan, 0.1f, 0.1f, 1.f);
                denoiser->buffers.sqrBeauty(30, 12) = Float4(std::numeric_limits<float>::infinity());
                denoiser->buffers.sampleCount(5, 20) = nan;
                if (denoiser->buffers.visibleDiffuse.hasValue()) {
                    (*denoiser->buffers.visibleDiffuse)(25, 25) = Float4(nan);
                }
            }
            results[broken ? 1 : 0] = type == 2 ? static_cast<NonLocalMeans&>(*denoiser).denoiseLoaded(1.f)
                                                : static_cast<UniformError&>(*denoiser).denoiseLoaded();
            ASSERT_TRUE(results[broken ? 1 : 0].hasValue());
        }
        // Every pixel finite, and nowhere far from what the image without the broken pixels gave.
        for (int x = 0; x < 40; ++x) {
            for (int y = 0; y < 30; ++y) {
                for (int lane = 0; lane < 3; ++lane) {
                    const float v = (*results[1])(x, y)[lane];
                    ASSERT_TRUE(std::isfinite(v)) << x << " " << y;
                    EXPECT_NEAR(v, (*results[0])(x, y)[lane], 0.1f) << x << " " << y;
                }
            }
        }
    }
}

TEST(FullDenoiser, CancelEndsARunPromptlyWithNoImage) {
    scheduler().setParallelWorkerThreadsCount(2);
    const auto timed = [](World& world, int cancelAfterMs) {
        SharedPtr<Abstract::Adaptivity> denoiser = makeDenoiser(world, 2);
        const auto start = std::chrono::steady_clock::now();
        std::thread canceller;
        if (cancelAfterMs >= 0) {
            canceller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfterMs));
                world.session.cancel();
            });
        }
        const Optional<Bitmap<Float4, 1>> out = denoiser->denoise(world.frameBuffer, 1.f);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (canceller.joinable()) {
            canceller.join();
        }
        return std::pair{out.hasValue(), ms};
    };
    World full(320, 240, 2);
    full.render(STEP, 4, 0.3f, 5);
    const auto [finished, fullMs] = timed(full, -1);
    EXPECT_TRUE(finished);
    World cancelled(320, 240, 2);
    cancelled.render(STEP, 4, 0.3f, 5);
    const auto [gotImage, cancelledMs] = timed(cancelled, int(fullMs / 10.0));
    scheduler().resetParallelWorkerThreadsCount();
    EXPECT_FALSE(gotImage);
    // Rows started after the cancel do nothing: the run ends long before a whole one would.
    EXPECT_LT(cancelledMs, 0.5 * fullMs) << "a whole run took " << fullMs << " ms";
}

TEST(FullDenoiser, UpdateSteersSamplesToTheNoisyHalf) {
    World world(48, 32, 2);
    const Truth grey{[](int, int) { return Float4(0.5f, 0.5f, 0.5f, 0.f); }};
    // Two samples of every pixel, then many more on the left half only.
    world.render(grey, 2, 0.2f, 6);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.f, 0.2f);
    for (int s = 0; s < 60; ++s) {
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 24; ++x) {
                world.add(x, y, Float4(0.5f + noise(random), 0.5f + noise(random), 0.5f + noise(random), 0.f),
                          Float4(0.5f), Float4(0.f, 0.f, 1.f, 0.f));
            }
        }
    }
    SharedPtr<Abstract::Adaptivity> denoiser = makeDenoiser(world, 2);
    denoiser->adaptivityEnabled = true;
    denoiser->importance.resize(48, 32);
    denoiser->importance.fill(1.f);
    int notified = 0;
    SharedPtr<Function<void()>> observer = makeFunction<void()>([&] { ++notified; });
    Abstract::ImportanceModifier::addObserver(denoiser->observers, WeakPtr<Function<void()>>(observer));

    // A stop request measures the error and leaves the map alone.
    const float error = denoiser->update(world.frameBuffer, 1);
    EXPECT_GT(error, 0.f);
    EXPECT_EQ(denoiser->importance(40, 10), 1.f);
    EXPECT_EQ(notified, 0);

    EXPECT_FLOAT_EQ(denoiser->update(world.frameBuffer, 0), error);
    EXPECT_EQ(notified, 1);
    double left = 0.0;
    double right = 0.0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 24; ++x) {
            left += denoiser->importance(x, y);
            right += denoiser->importance(x + 24, y);
        }
    }
    EXPECT_GT(right, 2.0 * left);
}

} // namespace
} // namespace Velmix

// Whole frames through ICore, as hosts render them.

#include "core/core/Core.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/io/TestDirectory.h"
#include "base/system/TestTiming.h"
#include "base/thread/ThreadUtils.h"
#include "core/api/ExcludedNodes.h"
#include "core/api/Map.h"
#include "core/api/RenderElementData.h"
#include "core/api/SettingIds.h"
#include "core/components/adaptivity/Adaptivity.h"
#include "core/components/adaptivity/ImportanceModifier.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/prefilters/TentImagePreFilter.h"
#include "core/core/RenderSession.h"
#include "core/core/RenderTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace Velmix {
namespace {

using Testing::RenderHost;

/// A cheap UHD cache for frames whose subject is not the cache.
void lightCache(RenderHost& host) {
    host.settings.set(Setting::GI_UHDCACHE_PRECOMP_DENSITY, PropertyValue(0.02f));
}

std::uint64_t counter(RenderHost& host, int id) {
    return host.core->getStats()->getCounter(id);
}

/// The beauty's summed sample weight of a pixel.
float sampleWeight(RenderHost& host, int x, int y) {
    const auto* frameBuffer = dynamic_cast<FrameBuffer*>(host.frameBuffer);
    return frameBuffer->elementBuffer(0).load(std::int64_t(y) * frameBuffer->getSize().x + x)[3];
}

double wallMean(const Bitmap<Float4, 1>& image, const Testing::WallRegion& wall) {
    const int w = image.getWidth();
    const int h = image.getHeight();
    return Testing::regionMean(image, int(wall.x0 * w), int(wall.y0 * h), int(wall.x1 * w), int(wall.y1 * h));
}

/// Per-wall relative differences of two renders of the box.
std::vector<double> wallDifferences(const Bitmap<Float4, 1>& a, const Bitmap<Float4, 1>& b) {
    std::vector<double> d;
    for (const Testing::WallRegion& wall : Testing::cornellWalls()) {
        const double ma = wallMean(a, wall);
        const double mb = wallMean(b, wall);
        d.push_back(std::fabs(ma - mb) / mb);
    }
    return d;
}

TEST(RenderFrame, ReleaseDefaults) {
    RenderHost host(16, 16);
    ASSERT_FALSE(Utils::isDevelopmentEnviro());
    EXPECT_EQ(host.settings.get(Setting::ADAPTIVITY_ENABLE).getBool(), true);
    EXPECT_EQ(host.settings.get(Setting::IMAGE_PREFILTER_TYPE).getInt(), 2);
    EXPECT_FLOAT_EQ(host.settings.get(Setting::SHADING_MAX_SAMPLE_INTENSITY).getFloat(), 20.f);
    EXPECT_EQ(host.settings.get(Setting::SHADING_RENDER_ENGINE).getInt(), 2);

    Testing::buildCornellBox(host);
    lightCache(host);
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(6));
    host.begin();
    host.core->renderFrame();
    const RenderSession* session = static_cast<Core*>(host.core)->session();
    EXPECT_NE(dynamic_cast<const TentImagePreFilter*>(session->imagePreFilter()), nullptr);
    // The adaptivity measured the noise after the first run of 5 passes.
    EXPECT_NE(counter(host, IStats::NOISE_LEVEL), ~std::uint64_t(0));
    EXPECT_EQ(counter(host, IStats::PASSES), 6u);
}

// A frame asks the host for each setting once, whatever engine, GI solver and light solver run:
// everything it builds takes the frame's settings record.
TEST(RenderFrame, EachSettingIsReadOncePerFrame) {
    struct Case {
        int engine;
        int primarySolver;
        int lightSolver;
    };
    for (const Case c : {Case{2, 1, 1}, Case{0, 0, 4}, Case{2, 0, 0}}) {
        RenderHost host(16, 16);
        Testing::buildCornellBox(host);
        lightCache(host);
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(c.engine));
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(c.primarySolver));
        host.settings.set(Setting::LIGHTS_SOLVER, PropertyValue(c.lightSolver));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
        // The first frame reads its settings when it is set up (ICore::setupFrame), the second
        // when it starts.
        host.settings.getsOf.clear();
        host.begin();
        for (int frame = 0; frame < 2; ++frame) {
            if (frame > 0) {
                host.settings.getsOf.clear();
            }
            host.core->renderFrame();
            for (const auto& [id, count] : host.settings.getsOf) {
                EXPECT_EQ(count, 1) << "setting " << id << ", engine " << c.engine << ", frame " << frame;
            }
            EXPECT_EQ(host.settings.getsOf.count(Setting::SHADING_MAX_RAY_DEPTH), 1u);
        }
    }
}

TEST(RenderFrame, CornellBoxAgreesWithPathTracedReference_Slow) {
    const int size = 48;
    Bitmap<Float4, 1> images[2];
    for (int engine : {2, 0}) {
        RenderHost host(size, size);
        Testing::buildCornellBox(host);
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(engine));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(engine == 2 ? 64 : 4096));
        host.begin();
        host.core->renderFrame();
        images[engine == 2 ? 0 : 1] = host.beauty();

        if (engine == 2) {
            // The frame's steps and counters.
            const std::vector<String> texts = host.logger->recorder.texts();
            const char16_t* steps[] = {u"REPORT: unchanged: 0, Prim: 10, Inst: 0, Mtl: 0, Env: 1",
                                       u"VelmixCore::renderFrame before core->onFrame",
                                       u"VelmixCore::renderFrame after core->onFrame",
                                       u"VelmixCore::renderFrame before unique materials",
                                       u"VelmixCore::renderFrame after unique materials",
                                       u"VelmixCore:RenderFrame: after directLight",
                                       u"VelmixCore::renderFrame: after GI precompute",
                                       u"------Entire previous render::run took ",
                                       u"VelmixCore::exiting renderFrame"};
            std::size_t at = 0;
            for (const char16_t* step : steps) {
                while (at < texts.size() && !texts[at].contains(step)) {
                    ++at;
                }
                EXPECT_LT(at, texts.size()) << String(step).toUtf8();
            }
            EXPECT_EQ(counter(host, IStats::GEOMETRY_GROUPS), 10u);
            EXPECT_EQ(counter(host, IStats::UNIQUE_PRIMITIVES), 17u);
            EXPECT_EQ(counter(host, IStats::PRIMITIVES), 17u);
            EXPECT_EQ(counter(host, IStats::INSTANCES), 10u);
            EXPECT_EQ(counter(host, IStats::MATERIALS), 8u);
            EXPECT_EQ(counter(host, IStats::PASSES), 64u);
            // Adaptive sampling moves samples between pixels; their number stays near a pass each.
            EXPECT_NEAR(double(counter(host, IStats::SAMPLES)), 64.0 * size * size, 0.02 * 64.0 * size * size);
            EXPECT_EQ(host.core->getStats()->getCurrentStage(), 0);
            EXPECT_GT(host.core->getStats()->getStageTime(IStats::STAGE_RENDERING), 0);
            EXPECT_FALSE(host.core->isInRenderFrame());
            EXPECT_FALSE(host.core->isStopRequested());
        }
    }
    // The reference's noise in these regions is about 1 %; the cache adds a little bias.
    const std::vector<double> d = wallDifferences(images[0], images[1]);
    for (std::size_t i = 0; i < d.size(); ++i) {
        EXPECT_LT(d[i], 0.05) << Testing::cornellWalls()[i].name;
    }
}

TEST(RenderFrame, OneThreadAndAllThreadsGiveTheSameImage) {
    // Every pixel follows its own sample sequence whatever the number of workers; the UHD
    // cache's records come in another order, and the adaptive importance, rebuilt on a
    // wall-clock interval, steers the samples of a slower render differently.
    const int size = 32;
    Bitmap<Float4, 1> images[2];
    for (int threads : {1, 0}) {
        RenderHost host(size, size);
        Testing::buildCornellBox(host);
        lightCache(host);
        host.settings.set(Setting::SYSTEM_NUM_THREADS, PropertyValue(threads));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(24));
        host.begin();
        host.core->renderFrame();
        EXPECT_EQ(host.core->getScheduler()->parallelWorkerThreadsCount(),
                  threads == 1 ? 1 : host.core->getScheduler()->maxParallelWorkerThreadsCount());
        images[threads == 1 ? 0 : 1] = host.beauty();
    }
    const std::vector<double> d = wallDifferences(images[0], images[1]);
    for (std::size_t i = 0; i < d.size(); ++i) {
        EXPECT_LT(d[i], 0.03) << Testing::cornellWalls()[i].name;
    }
    double difference = 0;
    double total = 0;
    for (int x = 0; x < size; ++x) {
        for (int y = 0; y < size; ++y) {
            for (int c = 0; c < 3; ++c) {
                difference += std::fabs(images[0](x, y)[c] - images[1](x, y)[c]);
                total += images[1](x, y)[c];
            }
        }
    }
    EXPECT_LT(difference / total, 0.05);
}

/// Renders without limits on a thread of its own until enough passes are done, then stops or
/// cancels.
void interruptAfterPasses(RenderHost& host, bool cancel, std::uint64_t& passesAtRequest, std::uint64_t& passesAfter) {
    std::exception_ptr failure;
    std::thread render([&] {
        try {
            host.core->renderFrame();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counter(host, IStats::PASSES) < 8 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (cancel) {
        host.core->cancelRender();
    } else {
        host.core->stopRender();
    }
    // Counted once the request is made: passes that end while this thread waits to run count as
    // ended before it, not as passes that ran past the request.
    passesAtRequest = counter(host, IStats::PASSES);
    render.join();
    passesAfter = counter(host, IStats::PASSES);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Each worker ends the slot it is in: a pass's last slot counts the pass, so every worker may
// still end one pass after the request, none more. On 8 x 8 pixels a worker's range of samples
// spans many passes, so a worker that went on to its range's end would count far more.
TEST(RenderFrame, StopAndCancelEndTheFrameWithinOnePass) {
    for (bool cancel : {false, true}) {
        RenderHost host(8, 8);
        Testing::buildCornellBox(host);
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
        // One unlimited run: the workers take whole ranges (adaptive runs end in short ones).
        host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
        host.begin();
        std::uint64_t before = 0;
        std::uint64_t after = 0;
        interruptAfterPasses(host, cancel, before, after);
        EXPECT_GE(before, 8u);
        const std::uint64_t workers = std::uint64_t(host.core->getScheduler()->parallelWorkerThreadsCount());
        EXPECT_LE(after, before + workers) << (cancel ? "cancel" : "stop");
        EXPECT_EQ(host.core->isCancelled(), cancel);
        EXPECT_TRUE(host.core->isStopRequested());
        EXPECT_FALSE(host.core->isInRenderFrame());
        EXPECT_TRUE(host.logger->has(LogMessage::STATUS, u"VelmixCore::exiting renderFrame"));
    }
}

TEST(RenderFrame, CancelDuringAnAdaptiveRunSkipsTheUpdate) {
    // A run of 999 passes, interrupted after 8: a stop still measures the error, a cancel does not.
    for (bool cancel : {false, true}) {
        RenderHost host(24, 24);
        Testing::buildCornellBox(host);
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
        host.settings.set(Setting::ADAPTIVITY_INTERVAL, PropertyValue(999));
        host.begin();
        std::uint64_t before = 0;
        std::uint64_t after = 0;
        interruptAfterPasses(host, cancel, before, after);
        EXPECT_LT(after, 999u);
        EXPECT_EQ(counter(host, IStats::NOISE_LEVEL) == ~std::uint64_t(0), cancel) << (cancel ? "cancel" : "stop");
    }
}

TEST(RenderFrame, FrameStartedCancelledRendersNothing) {
    RenderHost host(8, 8);
    Testing::buildCornellBox(host);
    lightCache(host);
    host.begin();
    host.core->cancelRender();
    host.core->renderFrame();
    EXPECT_EQ(counter(host, IStats::SAMPLES), 0u);
    EXPECT_FALSE(host.logger->has(LogMessage::STATUS, u"Entire previous render::run"));
    EXPECT_TRUE(host.logger->has(LogMessage::STATUS, u"VelmixCore::exiting renderFrame"));
    EXPECT_EQ(counter(host, IStats::GEOMETRY_GROUPS), 10u);
}

TEST(RenderFrame, TimeLimitStopsTheRender) {
    RenderHost host(16, 16);
    Testing::buildCornellBox(host);
    host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
    // Long enough for a first pass even on a loaded machine.
    host.settings.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(1000));
    host.begin();
    const auto start = std::chrono::steady_clock::now();
    host.core->renderFrame();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    EXPECT_GT(counter(host, IStats::PASSES), 0u);
    EXPECT_FALSE(host.core->isCancelled());
    // Without adaptive runs the task that sees the limit requests the stop. Whether the first
    // frame ended by a task's request or between runs, the host clears the stop before the next.
    host.core->resetStop();
    ASSERT_FALSE(host.core->isStopRequested());
    const std::uint64_t passesBefore = counter(host, IStats::PASSES);
    host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
    const auto secondStart = std::chrono::steady_clock::now();
    host.core->renderFrame();
    const auto secondElapsed = std::chrono::steady_clock::now() - secondStart;
    EXPECT_GE(secondElapsed, std::chrono::milliseconds(1000));
    EXPECT_LT(secondElapsed, std::chrono::seconds(10));
    EXPECT_GT(counter(host, IStats::PASSES), passesBefore);
    EXPECT_TRUE(host.core->isStopRequested());
}

// Every engine ends within about a second of its time limit, however long its iterations,
// passes or light-path batches are: each case is set up so that one of them takes far longer
// than the limit on two workers.
TEST(RenderFrame, TimeLimitEndsEveryEngineSoonAfterIt) {
    struct Case {
        const char* name;
        int engine;
        int size;
        std::vector<std::pair<int, PropertyValue>> settings;
    };
    const std::vector<Case> cases = {
        {"simple path tracer", 0, 16, {}},
        {"light tracer", 1, 16, {}},
        {"progressive", 2, 16, {}},
        // One iteration gives every pixel gi.photons.emitted / pixels samples: 20000 and 4000.
        {"BDPT", 3, 16, {{Setting::GI_VCM_MODE, PropertyValue(4)}, {Setting::GI_PHOTONS_EMITTED, PropertyValue(5120000)}}},
        {"VCM", 3, 16, {{Setting::GI_VCM_MODE, PropertyValue(5)}, {Setting::GI_PHOTONS_EMITTED, PropertyValue(1024000)}}},
        // A pass shoots about a million light paths for as many virtual point lights and
        // gathers 9999 of them at each of 9216 pixels.
        {"VPL engine", 4, 96, {{Setting::GI_VPL_PROGRESSIVE_BATCH, PropertyValue(9999)}}},
        // An iteration starts with five million photons.
        {"PPM engine", 5, 16, {{Setting::GI_PPM_PHOTONS_PER_ITER, PropertyValue(5000000)}}},
    };
    constexpr int LIMIT_MS = 1000;
    constexpr int WORKERS = 2;
    // Processor time of every thread of the process.
    const auto processorSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderHost host(c.size, c.size);
        Testing::buildCornellBox(host);
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(c.engine));
        host.settings.set(Setting::SYSTEM_NUM_THREADS, PropertyValue(WORKERS));
        host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
        host.settings.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(LIMIT_MS));
        for (const auto& [id, value] : c.settings) {
            host.settings.set(id, value);
        }
        host.begin();
        // An engine that overruns is cancelled at last, so that the table goes on.
        std::atomic<bool> ended{false};
        std::thread guard([&] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!ended.load() && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!ended.load()) {
                host.core->cancelRender();
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const double processorStart = processorSeconds();
        host.core->renderFrame();
        const double processor = processorSeconds() - processorStart;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ended.store(true);
        guard.join();
        // Held to the processor time the frame took, which a loaded machine does not stretch as
        // it stretches the wall clock: the two workers may work through the limit and about a
        // second and a half more each (the frame's preparation, the last samples, the end of the
        // frame), well below what one more iteration, pass or batch costs them (8 s and more).
        EXPECT_LT(processor, WORKERS * (LIMIT_MS + 1500) / 1000.0 * Testing::BUILD_SLOWDOWN)
            << processor << " s of processor time, "
            << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
        EXPECT_FALSE(host.core->isCancelled());
    }
}

TEST(RenderFrame, PassLimitsAndAdaptiveRuns) {
    struct Case {
        int engine;
        bool adaptivity;
        int passLimit;
        float targetError;
        std::uint64_t passes;
    };
    // The first adaptive run takes at least 5 passes; an unreachable target stops after it.
    for (const Case& c : {Case{2, false, 3, 0.f, 3}, Case{2, true, 9, 0.f, 9}, Case{2, true, 0, 1000.f, 5},
                          Case{0, true, 1, 0.f, 1}}) {
        RenderHost host(10, 10);
        Testing::buildCornellBox(host);
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(c.engine));
        host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(c.adaptivity));
        host.settings.set(Setting::ADAPTIVITY_INTERVAL, PropertyValue(2));
        host.settings.set(Setting::ADAPTIVITY_TARGET_ERROR, PropertyValue(c.targetError));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(c.passLimit));
        host.begin();
        host.core->renderFrame();
        SCOPED_TRACE(testing::Message() << "engine " << c.engine << " limit " << c.passLimit);
        EXPECT_EQ(counter(host, IStats::PASSES), c.passes);
        EXPECT_EQ(host.core->isStopRequested(), c.targetError > 0.f);
        if (c.engine == 2 && !c.adaptivity) {
            EXPECT_TRUE(host.logger->has(LogMessage::STATUS, u"ProgressiveRenderer: run to run:"));
            EXPECT_TRUE(host.logger->has(LogMessage::STATUS, u"NEXT_RUN"));
        }
        if (c.engine == 2 && c.adaptivity && c.passes > 5) {
            // After the first run the importance may move samples between pixels.
            EXPECT_NEAR(double(counter(host, IStats::SAMPLES)), c.passes * 100.0, 0.1 * c.passes * 100.0);
            continue;
        }
        // Every pixel got exactly one sample per pass.
        EXPECT_EQ(counter(host, IStats::SAMPLES), c.passes * 100u);
        for (int x = 0; x < 10; ++x) {
            for (int y = 0; y < 10; ++y) {
                ASSERT_FLOAT_EQ(sampleWeight(host, x, y), float(c.passes)) << x << "," << y;
            }
        }
    }
}

TEST(RenderFrame, FirstPassOfAMinimisedPrecomputationTracesFewerRays) {
    // shading.firstPassQuality q with shading.giToAaRatio 16 weighs the paths of the first pass
    // by 1 / max((1 - q) 16, 1) when system.minimizePrecomp is on: fewer secondary rays.
    struct Case {
        float quality;
        bool minimize;
    };
    const auto rays = [](const Case& c) {
        RenderHost host(16, 16);
        Testing::buildCornellBox(host);
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
        host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
        host.settings.set(Setting::SHADING_GI_TO_AA_RATIO, PropertyValue(16));
        host.settings.set(Setting::SHADING_FIRST_PASS_QUALITY, PropertyValue(c.quality));
        host.settings.set(Setting::SYSTEM_MINIMIZE_PRECOMP, PropertyValue(c.minimize));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
        host.begin();
        host.core->renderFrame();
        return double(counter(host, IStats::RAYS));
    };
    const double full = rays({0.5f, false});
    const double reduced = rays({0.5f, true});
    const double unreduced = rays({1.f, true});
    EXPECT_LT(reduced, 0.6 * full);
    EXPECT_NEAR(unreduced / full, 1.0, 0.2);
}

TEST(RenderFrame, EveryRayOfAFrameIsCounted) {
    // The only quad lies behind the camera: every camera ray misses and is the sample's only ray,
    // so the frame's ray count equals its sample count, on one worker and on several.
    for (const int threads : {1, 3}) {
        RenderHost host(9, 7);
        host.quad(Pos(-1.f, -1.f, 9.f), Pos(1.f, -1.f, 9.f), Pos(1.f, 1.f, 9.f), Pos(-1.f, 1.f, 9.f),
                  Testing::diffuseMaterial(Rgb(0.5f, 0.5f, 0.5f)));
        host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 0.f, 5.f)), AnimatedType<Pos>(Pos()),
                                                  AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.9f));
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
        host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
        host.settings.set(Setting::SYSTEM_NUM_THREADS, PropertyValue(threads));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(3));
        host.begin();
        host.core->renderFrame();
        EXPECT_EQ(counter(host, IStats::SAMPLES), 3u * 9u * 7u) << threads << " workers";
        EXPECT_EQ(counter(host, IStats::RAYS), counter(host, IStats::SAMPLES)) << threads << " workers";
    }
}

TEST(RenderFrame, TargetErrorEndsTheRenderByItself) {
    RenderHost host(24, 24);
    Testing::buildCornellBox(host);
    host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
    host.settings.set(Setting::ADAPTIVITY_TARGET_ERROR, PropertyValue(4.f));
    host.begin();
    host.core->renderFrame();
    const std::uint64_t error = counter(host, IStats::NOISE_LEVEL);
    EXPECT_LE(error, 40u);
    EXPECT_GT(counter(host, IStats::PASSES), 5u);
    EXPECT_TRUE(host.core->isStopRequested());
    EXPECT_FALSE(host.core->isCancelled());
}

/// A camera looking down at two quads: the left one shows a constant emission (no noise), the
/// right one a white surface lit by the environment (noisy).
void buildHalfNoisyScene(RenderHost& host) {
    NativeMtlData flat;
    flat.diffuse = ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr);
    flat.emission.color = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    flat.emission.disableSampling = true;
    host.quad(Pos(-3.f, -3.f, 0.f), Pos(0.f, -3.f, 0.f), Pos(0.f, 3.f, 0.f), Pos(-3.f, 3.f, 0.f), flat.createMaterial());
    host.quad(Pos(0.f, -3.f, 0.f), Pos(3.f, -3.f, 0.f), Pos(3.f, 3.f, 0.f), Pos(0.f, 3.f, 0.f),
              Testing::diffuseMaterial(Rgb(0.8f, 0.8f, 0.8f)));
    NativeMtlData blocker;
    blocker.diffuse = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    host.sphere(Pos(1.5f, 0.f, 0.6f), 0.5f, blocker.createMaterial());
    host.scene->setEnvironment(ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr));
    host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 0.f, 5.f)), AnimatedType<Pos>(Pos()),
                                              AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.9f));
}

/// The summed sampling focus of the flat (left) and noisy (right) halves of a frame rendered for
/// timeLimitMs, leaving out the columns next to the edge, where the filter mixes both halves.
std::pair<double, double> focusOfHalves(int timeLimitMs) {
    const int width = 24;
    const int height = 16;
    RenderHost host(width, height);
    buildHalfNoisyScene(host);
    host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
    host.settings.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(timeLimitMs));
    host.begin();
    host.core->renderFrame();
    auto* frameBuffer = dynamic_cast<FrameBuffer*>(host.frameBuffer);
    const Bitmap<Float4, 1> focus =
        frameBuffer->getBitmap(findRenderElementIndex(*frameBuffer, u"SamplingFocus"), 0, PixelRect());
    double flat = 0;
    double noisy = 0;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (x < width / 2 - 2) {
                flat += focus(x, y)[0];
            } else if (x >= width / 2 + 2) {
                noisy += focus(x, y)[0];
            }
        }
    }
    return {flat, noisy};
}

TEST(RenderFrame, ImportancePutsTheSamplesWhereTheNoiseIs) {
    // Rendered by time: the importance map is rebuilt at most every 250 ms, and a machine loaded by
    // other tests may render too few passes in the first frame; a longer one is given then.
    double flat = 0;
    double noisy = 0;
    for (int timeLimitMs : {3000, 10000}) {
        std::tie(flat, noisy) = focusOfHalves(timeLimitMs);
        if (noisy > 1.5 * flat) {
            break;
        }
    }
    EXPECT_GT(noisy, 1.5 * flat) << noisy << " " << flat;
}

/// The frame-buffer window's region selection: importance 0 left of a column, kept right of it.
class ColumnRegions final : public Abstract::ImportanceModifier {
public:
    explicit ColumnRegions(int firstColumn) : m_firstColumn(firstColumn) {}
    bool apply(const PixelRect& region, Bitmap<float, 1>& importanceMap) override {
        for (int x = 0; x < importanceMap.getWidth(); ++x) {
            for (int y = 0; y < importanceMap.getHeight(); ++y) {
                if (x + region.x0 < m_firstColumn) {
                    importanceMap(x, y) = 0.f;
                }
            }
        }
        return true;
    }

private:
    int m_firstColumn;
};

TEST(RenderFrame, RegionsOfTheWindowLimitTheSamplesFromTheNextFrameOn) {
    RenderHost host(12, 6);
    Testing::buildCornellBox(host);
    host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(3));
    Core& core = *static_cast<Core*>(host.core);
    // Without a session there is nothing to hand the regions to.
    core.setRegionModifier(makeShared<ColumnRegions>(6));
    host.begin();
    EXPECT_FALSE(core.session()->regionModifier());

    for (bool adaptive : {false, true}) {
        host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(adaptive));
        core.setRegionModifier(makeShared<ColumnRegions>(8));
        host.frameBuffer->clearRegion(PixelRect(0, 0, 12, 6), false);
        host.core->renderFrame();
        for (int x = 0; x < 12; ++x) {
            for (int y = 0; y < 6; ++y) {
                if (x < 8) {
                    ASSERT_EQ(sampleWeight(host, x, y), 0.f) << adaptive << " " << x << "," << y;
                } else {
                    ASSERT_GT(sampleWeight(host, x, y), 0.f) << adaptive << " " << x << "," << y;
                }
            }
        }
    }

    // An empty pointer removes the regions: every pixel is sampled again.
    core.setRegionModifier(SharedPtr<Abstract::ImportanceModifier>());
    host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
    host.frameBuffer->clearRegion(PixelRect(0, 0, 12, 6), false);
    host.core->renderFrame();
    for (int x = 0; x < 12; ++x) {
        ASSERT_EQ(sampleWeight(host, x, 0), 3.f) << x;
    }
}

using Testing::FailingMap;

TEST(RenderFrame, AnExceptionInAWorkerEndsTheFrameAsFailed) {
    // Engines' tasks, and (engine 2 with the UHD cache, 1) the precomputation's tasks.
    for (const auto& [engine, solver] : {std::pair{2, 0}, std::pair{0, 0}, std::pair{2, 1}}) {
        RenderHost host(16, 16);
        NativeMtlData data;
        data.diffuse = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), makeShared<FailingMap>(3000));
        host.quad(Pos(-5.f, -5.f, 0.f), Pos(5.f, -5.f, 0.f), Pos(5.f, 5.f, 0.f), Pos(-5.f, 5.f, 0.f), data.createMaterial());
        host.scene->setEnvironment(ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr));
        host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 0.f, 5.f)), AnimatedType<Pos>(Pos()),
                                                  AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.9f));
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(engine));
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(solver));
        lightCache(host);
        // No pass limit: the other tasks must end by themselves.
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(0));
        host.begin();
        EXPECT_THROW(host.core->renderFrame(), Exception) << engine << " " << solver;
        EXPECT_FALSE(host.core->isInRenderFrame());
        EXPECT_EQ(static_cast<Core*>(host.core)->currentEngine(), nullptr);
        EXPECT_EQ(host.core->getStats()->getCurrentStage(), 0);
        EXPECT_TRUE(host.logger->has(LogMessage::ERROR, u"the map failed"));
        EXPECT_FALSE(host.logger->has(LogMessage::STATUS, u"VelmixCore::exiting renderFrame"));
        EXPECT_EQ(host.logger->has(LogMessage::STATUS, u"after GI precompute"), engine == 2 && solver == 0);
    }
}

TEST(RenderFrame, AFrameThatCannotStartEndsWithItsReasonAndNoSample) {
    RenderHost host(8, 8);
    Testing::buildCornellBox(host);
    // The camera's origin is its target.
    host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 1.f, 0.f)), AnimatedType<Pos>(Pos(0.f, 1.f, 0.f)),
                                              AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.8f));
    host.begin();
    try {
        host.core->renderFrame();
        ADD_FAILURE() << "the frame rendered";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.getMessage().contains(u"The scene's camera cannot be rendered")) << e.what();
    }
    EXPECT_TRUE(host.logger->has(LogMessage::ERROR, u"The scene's camera cannot be rendered"));
    EXPECT_FALSE(host.core->isInRenderFrame());
    EXPECT_EQ(counter(host, IStats::SAMPLES), 0u);

    Core bare(u"Bare");
    EXPECT_THROW(bare.renderFrame(), Exception);
    EXPECT_FALSE(bare.isInRenderFrame());
}

TEST(RenderFrame, BothDenoisersWriteTheDenoisedElementAfterTwoPassesOrMore) {
    struct Case {
        int filterType;
        int passes;
        bool denoised;
    };
    for (const Case c : {Case{1, 6, true}, Case{2, 6, true}, Case{2, 1, false}}) {
        SCOPED_TRACE(::testing::Message() << "filter " << c.filterType << ", " << c.passes << " passes");
        RenderHost host(32, 32);
        Testing::buildCornellBox(host);
        lightCache(host);
        host.settings.set(Setting::DENOISE_FILTER_TYPE, PropertyValue(c.filterType));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(c.passes));
        host.begin();
        host.core->renderFrame();
        auto* frameBuffer = dynamic_cast<FrameBuffer*>(host.frameBuffer);
        ASSERT_NE(frameBuffer, nullptr);
        EXPECT_EQ(frameBuffer->isDenoisedValid(), c.denoised);
        EXPECT_EQ(host.logger->has(LogMessage::WARNING, u"You need to render at least 2 passes to use the denoiser."),
                  !c.denoised);
        if (!c.denoised) {
            continue;
        }
        // The denoised image is the box: every wall within a few percent of the beauty's mean.
        const Bitmap<Float4, 1> beauty = host.beauty();
        const Bitmap<Float4, 1> denoised =
            frameBuffer->getBitmap(findRenderElementIndex(*frameBuffer, u"Denoised"), 0, PixelRect());
        ASSERT_EQ(denoised.getWidth(), 32);
        for (const Testing::WallRegion& wall : Testing::cornellWalls()) {
            const double b = wallMean(beauty, wall);
            EXPECT_NEAR(wallMean(denoised, wall), b, 0.1 * b + 0.01) << wall.name;
        }
    }
}

TEST(RenderFrame, HostValuesOutsideTheirRangesAreReportedAndClamped) {
    RenderHost host(8, 8);
    Testing::buildCornellBox(host);
    host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(-3));
    host.settings.set(Setting::SYSTEM_RANDOM_SAMPLER, PropertyValue(12));
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
    host.begin();
    host.core->renderFrame();
    EXPECT_EQ(counter(host, IStats::PASSES), 2u);
    EXPECT_TRUE(host.logger->has(LogMessage::WARNING, u"'shading.primarySolver': value -3"));
    EXPECT_TRUE(host.logger->has(LogMessage::WARNING, u"'system.randomSampler': value 12"));
    EXPECT_EQ(host.settings.get(Setting::SHADING_PRIMARY_SOLVER), PropertyValue(0));
    EXPECT_EQ(host.settings.get(Setting::SYSTEM_RANDOM_SAMPLER),
              PropertyDescriptor::get(Setting::SYSTEM_RANDOM_SAMPLER)->maxValue);
}

TEST(RenderFrame, SmallRegionOnManyThreadsKeepsEverySample) {
    // Two pixels and every worker: tasks meet on the same pixels all the time.
    for (int randomSampler : {3, 0}) {
        for (int engine : {2, 0}) {
            RenderHost host(16, 16);
            Testing::buildCornellBox(host);
            host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
            host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(engine));
            host.settings.set(Setting::SYSTEM_RANDOM_SAMPLER, PropertyValue(randomSampler));
            host.settings.set(Setting::IMAGE_REGION_START_X, PropertyValue(7));
            host.settings.set(Setting::IMAGE_REGION_START_Y, PropertyValue(9));
            host.settings.set(Setting::IMAGE_REGION_END_X, PropertyValue(9));
            host.settings.set(Setting::IMAGE_REGION_END_Y, PropertyValue(10));
            host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
            host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(3000));
            host.begin();
            host.core->renderFrame();
            SCOPED_TRACE(testing::Message() << "sampler " << randomSampler << " engine " << engine);
            EXPECT_EQ(counter(host, IStats::SAMPLES), 6000u);
            EXPECT_FLOAT_EQ(sampleWeight(host, 7, 9), 3000.f);
            EXPECT_FLOAT_EQ(sampleWeight(host, 8, 9), 3000.f);
            EXPECT_FLOAT_EQ(sampleWeight(host, 7, 8), 0.f);
        }
    }
}

TEST(RenderFrame, ShadingOffGivesCoverageOnlyAndTheClampLimitsSamples) {
    {
        RenderHost host(16, 16);
        buildHalfNoisyScene(host);
        // The quads cover the middle rows only from this camera's far side.
        host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, -9.f, 3.f)), AnimatedType<Pos>(Pos()),
                                                  AnimatedType<Dir>(Dir(0.f, 0.f, 1.f)), AnimatedType<float>(0.9f));
        host.settings.set(Setting::SHADING_ENABLE, PropertyValue(false));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
        host.begin();
        host.core->renderFrame();
        const Bitmap<Float4, 1> beauty = host.beauty();
        const Bitmap<Float4, 1> alpha = host.frameBuffer->getBitmap(IFrameBuffer::ELEMENT_ALPHA, 0, PixelRect());
        int covered = 0;
        int empty = 0;
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 16; ++y) {
                EXPECT_EQ(beauty(x, y)[0], 0.f);
                covered += alpha(x, y)[0] > 0.999f ? 1 : 0;
                empty += alpha(x, y)[0] < 0.001f ? 1 : 0;
            }
        }
        EXPECT_GT(covered, 0);
        EXPECT_GT(empty, 0);
    }
    {
        RenderHost host(12, 12);
        Testing::buildCornellBox(host);
        lightCache(host);
        host.settings.set(Setting::SHADING_FB_SAMPLE_CLAMP, PropertyValue(0.01f));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(4));
        host.begin();
        host.core->renderFrame();
        const float limit = static_cast<Core*>(host.core)->session()->colorMapping().meanScale;
        const Bitmap<Float4, 1> beauty = host.beauty();
        for (int x = 0; x < 12; ++x) {
            for (int y = 0; y < 12; ++y) {
                const Float4 v = beauty(x, y);
                EXPECT_LE((v[0] + v[1] + v[2]) / 3.f, 0.01f / limit * 1.0001f);
            }
        }
    }
}

TEST(RenderFrame, TheSampleClampLimitsColourMappedElementsOnly) {
    RenderHost host(12, 12);
    Testing::buildCornellBox(host);
    host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
    host.settings.set(Setting::SHADING_FB_SAMPLE_CLAMP, PropertyValue(0.01f));
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(4));
    RenderElementData components(u"Components", u"All");
    std::fill(std::begin(components.components), std::end(components.components), true);
    RenderElementData depth(u"ZDepth", u"Depth");
    depth.depthMax = 10.f;
    Array<SharedPtr<IRenderElement>> elements(2);
    elements[0] = host.core->createRenderElement(components);
    elements[1] = host.core->createRenderElement(depth);
    host.begin(elements);
    host.core->renderFrame();
    const float limit = 0.01f / static_cast<Core*>(host.core)->session()->colorMapping().meanScale;
    const Bitmap<Float4, 1> all = host.frameBuffer->getBitmap(0, 0, PixelRect());
    const Bitmap<Float4, 1> distance = host.frameBuffer->getBitmap(1, 0, PixelRect());
    double lit = 0;
    int over = 0;
    int farther = 0;
    for (int x = 0; x < 12; ++x) {
        for (int y = 0; y < 12; ++y) {
            const Float4 v = all(x, y);
            over += (v[0] + v[1] + v[2]) / 3.f > limit * 1.0001f ? 1 : 0;
            lit += v[0] + v[1] + v[2];
            farther += distance(x, y)[0] > 2.f * limit ? 1 : 0;
        }
    }
    EXPECT_EQ(over, 0);
    EXPECT_GT(lit, 0.0);
    // The depth is no colour and keeps its values.
    EXPECT_GT(farther, 72);
}

TEST(RenderFrame, EmptyIncludeListRendersBlackWithoutAlpha) {
    RenderHost host(8, 8);
    Testing::buildCornellBox(host);
    lightCache(host);
    ExcludedNodes nothing;
    nothing.included = true;
    host.scene->setGlobalExcludeList(nothing, true);
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
    host.begin();
    host.core->renderFrame();
    const Bitmap<Float4, 1> beauty = host.beauty();
    const Bitmap<Float4, 1> alpha = host.frameBuffer->getBitmap(IFrameBuffer::ELEMENT_ALPHA, 0, PixelRect());
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            EXPECT_EQ(beauty(x, y)[0], 0.f);
            EXPECT_EQ(alpha(x, y)[0], 0.f);
        }
    }
}

TEST(RenderFrame, PathTracerSeesTheEnvironmentThroughEmptyPixels) {
    RenderHost host(6, 6);
    host.scene->setEnvironment(ColorOrMap(Rgb(0.2f, 0.4f, 0.6f), nullptr));
    host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 0.f, 5.f)), AnimatedType<Pos>(Pos()),
                                              AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.9f));
    host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(0));
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(4));
    host.begin();
    host.core->renderFrame();
    const Bitmap<Float4, 1> beauty = host.beauty();
    const Bitmap<Float4, 1> alpha = host.frameBuffer->getBitmap(IFrameBuffer::ELEMENT_ALPHA, 0, PixelRect());
    EXPECT_NEAR(beauty(2, 3)[0], 0.2f, 1e-3f);
    EXPECT_NEAR(beauty(2, 3)[1], 0.4f, 1e-3f);
    EXPECT_NEAR(beauty(2, 3)[2], 0.6f, 1e-3f);
    EXPECT_FLOAT_EQ(alpha(2, 3)[0], 1.f);
}

/// A camera 5 above the origin looking down at a 6 x 6 quad of the material, before a white sky.
void buildQuadUnderSky(RenderHost& host, const SharedPtr<IMaterial>& material) {
    host.quad(Pos(-3.f, -3.f, 0.f), Pos(3.f, -3.f, 0.f), Pos(3.f, 3.f, 0.f), Pos(-3.f, 3.f, 0.f), material);
    host.scene->setEnvironment(ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr));
    host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 0.f, 5.f)), AnimatedType<Pos>(Pos()),
                                              AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.5f));
}

TEST(RenderFrame, SurfacesThatDoNotCountForAlphaLeaveTheCoverageAtZero) {
    struct Case {
        const char* name;
        bool visibleInMasks;
        float opacity;
        bool shading;
        float alpha;
    };
    const Case cases[] = {
        {"opaque", true, 1.f, true, 1.f},
        {"opaque, shading off", true, 1.f, false, 1.f},
        {"not in masks", false, 1.f, true, 0.f},
        {"not in masks, shading off", false, 1.f, false, 0.f},
        {"fully transparent", true, 0.f, true, 0.f},
        {"fully transparent, shading off", true, 0.f, false, 0.f},
    };
    for (const Case& c : cases) {
        RenderHost host(8, 8);
        NativeMtlData data;
        data.diffuse = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
        data.visibleInMasks = c.visibleInMasks;
        data.opacity = ColorOrMap(Rgb(c.opacity, c.opacity, c.opacity), nullptr);
        buildQuadUnderSky(host, data.createMaterial());
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
        host.settings.set(Setting::SHADING_ENABLE, PropertyValue(c.shading));
        host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
        host.begin();
        host.core->renderFrame();
        SCOPED_TRACE(c.name);
        const Bitmap<Float4, 1> alpha = host.frameBuffer->getBitmap(IFrameBuffer::ELEMENT_ALPHA, 0, PixelRect());
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 8; ++y) {
                ASSERT_NEAR(alpha(x, y)[0], c.alpha, 1e-5f) << x << "," << y;
            }
        }
        if (c.shading && c.visibleInMasks == false) {
            // Shaded all the same: the quad, lit by the sky, is darker than the sky.
            const double mean = Testing::regionMean(host.beauty(), 0, 0, 8, 8);
            EXPECT_GT(mean, 0.05);
            EXPECT_LT(mean, 0.9);
        }
    }
}

TEST(RenderFrame, ElementsWithoutAntialiasingTakeTheFirstSampleOnly) {
    RenderHost host(8, 8);
    Testing::buildCornellBox(host);
    host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
    host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(4));
    RenderElementData every(u"ZDepth", u"DepthEvery");
    RenderElementData once(u"ZDepth", u"DepthOnce");
    once.antialiased = false;
    Array<SharedPtr<IRenderElement>> elements(2);
    elements[0] = host.core->createRenderElement(every);
    elements[1] = host.core->createRenderElement(once);
    host.begin(elements);
    host.core->renderFrame();
    const auto* frameBuffer = dynamic_cast<FrameBuffer*>(host.frameBuffer);
    int found = 0;
    for (int b = 0; b < frameBuffer->elementBufferCount(); ++b) {
        const auto& buffer = frameBuffer->elementBuffer(b);
        const bool isOnce = buffer.name == String(u"DepthOnce");
        if (!isOnce && buffer.name != String(u"DepthEvery")) {
            continue;
        }
        ++found;
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 8; ++y) {
                ASSERT_FLOAT_EQ(buffer.load(buffer.indexOf(x, y))[3], isOnce ? 1.f : 4.f)
                    << buffer.name.toUtf8() << " " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(found, 2);
}

TEST(RenderFrame, FirstSampleOfEveryPixelIsAtItsCentre) {
    // Depth of what each pixel sees, with shading off: the first pass aims every pixel's sample
    // at its centre whatever the prefilter, later passes at the prefilter's offsets; without
    // antialiasing every sample is at the centre.
    const auto depth = [](int prefilter, int passes, bool antialiasing) {
        RenderHost host(12, 12);
        Testing::buildCornellBox(host);
        host.settings.set(Setting::SHADING_ENABLE, PropertyValue(false));
        host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
        host.settings.set(Setting::IMAGE_PREFILTER_TYPE, PropertyValue(prefilter));
        host.settings.set(Setting::IMAGE_PREFILTER_WIDTH, PropertyValue(5.f));
        host.settings.set(Setting::SHADING_ENABLE_AA, PropertyValue(antialiasing));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(passes));
        Array<SharedPtr<IRenderElement>> elements(1);
        RenderElementData data(u"ZDepth", u"Depth");
        data.depthMax = 20.f;
        elements[0] = host.core->createRenderElement(data);
        host.begin(elements);
        host.core->renderFrame();
        return host.frameBuffer->getBitmap(0, 0, PixelRect());
    };
    const auto differing = [](const Bitmap<Float4, 1>& a, const Bitmap<Float4, 1>& b) {
        int n = 0;
        for (int x = 0; x < a.getWidth(); ++x) {
            for (int y = 0; y < a.getHeight(); ++y) {
                // Means of equal samples may differ in the last bits.
                n += std::fabs(a(x, y)[0] - b(x, y)[0]) > 1e-5f ? 1 : 0;
            }
        }
        return n;
    };
    // 1 Box, 2 Tent.
    EXPECT_EQ(differing(depth(1, 1, true), depth(2, 1, true)), 0);
    EXPECT_GT(differing(depth(1, 2, true), depth(2, 2, true)), 10);
    EXPECT_EQ(differing(depth(1, 3, false), depth(2, 3, false)), 0);
    EXPECT_EQ(differing(depth(1, 1, true), depth(2, 3, false)), 0);
}

TEST(RenderFrame, PathTracerSpreadsSamplesByThePrefilterEvenWithoutAntialiasing) {
    const auto render = [](int prefilter) {
        RenderHost host(12, 12);
        Testing::buildCornellBox(host);
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(0));
        host.settings.set(Setting::IMAGE_PREFILTER_TYPE, PropertyValue(prefilter));
        host.settings.set(Setting::IMAGE_PREFILTER_WIDTH, PropertyValue(5.f));
        host.settings.set(Setting::SHADING_ENABLE_AA, PropertyValue(false));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(4));
        host.begin();
        host.core->renderFrame();
        return host.beauty();
    };
    const auto differing = [](const Bitmap<Float4, 1>& a, const Bitmap<Float4, 1>& b) {
        int n = 0;
        for (int x = 0; x < a.getWidth(); ++x) {
            for (int y = 0; y < a.getHeight(); ++y) {
                n += a(x, y)[0] != b(x, y)[0] ? 1 : 0;
            }
        }
        return n;
    };
    // Each pixel follows its own sample sequence: one prefilter gives one image, another
    // prefilter other film positions. 1 Box, 2 Tent.
    EXPECT_EQ(differing(render(1), render(1)), 0);
    EXPECT_GT(differing(render(1), render(2)), 0);
}

TEST(RenderFrame, PathTracerWithoutLightRendersNothing) {
    // The only emitter is left out of light sampling and the sky is black: the frame's light
    // power is its floor of 1e-6 and the path tracer leaves the frame buffer untouched.
    RenderHost host(6, 6);
    NativeMtlData flat;
    flat.diffuse = ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr);
    flat.emission.color = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    flat.emission.disableSampling = true;
    buildQuadUnderSky(host, flat.createMaterial());
    host.scene->setEnvironment(ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr));
    host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(0));
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(3));
    host.begin();
    host.core->renderFrame();
    EXPECT_EQ(counter(host, IStats::SAMPLES), 0u);
    EXPECT_EQ(counter(host, IStats::PASSES), 0u);
    const Bitmap<Float4, 1> alpha = host.frameBuffer->getBitmap(IFrameBuffer::ELEMENT_ALPHA, 0, PixelRect());
    for (int x = 0; x < 6; ++x) {
        for (int y = 0; y < 6; ++y) {
            ASSERT_EQ(sampleWeight(host, x, y), 0.f) << x << "," << y;
            ASSERT_EQ(alpha(x, y)[0], 0.f) << x << "," << y;
        }
    }
    EXPECT_TRUE(host.logger->has(LogMessage::STATUS, u"VelmixCore::exiting renderFrame"));
}

/// Mean of each region (fractions of the frame) of an image.
std::vector<double> regionMeans(const Bitmap<Float4, 1>& image, const std::vector<Testing::WallRegion>& regions) {
    std::vector<double> means;
    for (const Testing::WallRegion& r : regions) {
        means.push_back(wallMean(image, r));
    }
    return means;
}

TEST(RenderFrame, OneSidedEmitterGivesNoLightFromItsBack) {
    // A one-sided emitter 5 cm in front of a wall, in an otherwise dark scene. Facing the wall,
    // the camera sees its back; facing away, the camera sees the wall beside it, behind its
    // plane. Both images are black, whichever strategy and solver find the emitter.
    struct Case {
        bool facesWall;
        int samplingMode;
        int solver;
    };
    const Case cases[] = {{true, 2, 1}, {false, 2, 0}, {false, 2, 4}, {false, 1, 0}, {false, 0, 0}};
    for (const Case& c : cases) {
        RenderHost host(8, 8);
        host.quad(Pos(-3.f, -3.f, 0.f), Pos(3.f, -3.f, 0.f), Pos(3.f, 3.f, 0.f), Pos(-3.f, 3.f, 0.f),
                  Testing::diffuseMaterial(Rgb(0.5f, 0.5f, 0.5f)));
        NativeMtlData light;
        light.diffuse = ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr);
        light.emission.color = ColorOrMap(Rgb(10.f, 10.f, 10.f), nullptr);
        Pos corners[4] = {Pos(-0.2f, -0.2f, 0.05f), Pos(0.2f, -0.2f, 0.05f), Pos(0.2f, 0.2f, 0.05f),
                          Pos(-0.2f, 0.2f, 0.05f)};
        if (c.facesWall) {
            std::swap(corners[1], corners[3]);
        }
        host.quad(corners[0], corners[1], corners[2], corners[3], light.createMaterial());
        const float x = c.facesWall ? 0.f : 0.35f;
        host.scene->getCamera().createPerspective(
            AnimatedType<Pos>(Pos(x, 0.f, 3.f)), AnimatedType<Pos>(Pos(x, 0.f, 0.f)),
            AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.05f));
        host.settings.set(Setting::LIGHTS_SAMPLING_MODE, PropertyValue(c.samplingMode));
        host.settings.set(Setting::LIGHTS_SOLVER, PropertyValue(c.solver));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(8));
        host.begin();
        host.core->renderFrame();
        SCOPED_TRACE(testing::Message() << "faces wall " << c.facesWall << ", lights.samplingMode "
                                        << c.samplingMode << ", lights.solver " << c.solver);
        EXPECT_LT(Testing::regionMean(host.beauty(), 0, 0, 8, 8), 1e-6);
    }
}

TEST(RenderFrame, UhdCacheSavedAndLoadedGivesTheSameImage) {
    // A folder of its own: test runs of other builds share the system's temporary folder.
    const TestDirectory folder;
    const std::string path = (folder.native() / "render_frame.uhd").string();
    // One worker: tasks on several take a pixel's samples in the order they reach it, which
    // varies with the machine's load, so only one worker renders the same samples twice. The
    // same records then give the same image, to the bit.
    Bitmap<Float4, 1> images[2];
    std::uint64_t records[2] = {0, 0};
    for (int mode : {0, 1}) {
        RenderHost host(32, 32);
        Testing::buildCornellBox(host);
        lightCache(host);
        host.settings.set(Setting::SYSTEM_NUM_THREADS, PropertyValue(1));
        host.settings.set(Setting::GI_HD_CACHE_SAVE, PropertyValue(true));
        host.settings.set(Setting::GI_HD_CACHE_PRECALC_MODE, PropertyValue(mode));
        host.settings.set(Setting::GI_HD_CACHE_FILE, PropertyValue(String::fromUtf8(path.c_str())));
        host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(8));
        host.begin();
        host.core->renderFrame();
        EXPECT_FALSE(host.logger->has(LogMessage::ERROR, u"UHD"));
        images[mode] = host.beauty();
        records[mode] = counter(host, IStats::UHD_RECORDS);
    }
    EXPECT_GT(records[0], 0u);
    EXPECT_EQ(records[1], records[0]);
    int differing = 0;
    for (int x = 0; x < 32; ++x) {
        for (int y = 0; y < 32; ++y) {
            for (int c = 0; c < 4; ++c) {
                if (images[0](x, y)[c] != images[1](x, y)[c] && differing++ == 0) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << images[0](x, y)[c]
                                  << " computed, " << images[1](x, y)[c] << " loaded";
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(RenderFrame, UhdCacheAgreesWithPathTracingInAClosedBox_Slow) {
    const std::vector<Testing::WallRegion> regions = {
        {"left wall", 0.02f, 0.3f, 0.12f, 0.7f},  {"right wall", 0.88f, 0.3f, 0.98f, 0.7f},
        {"back wall", 0.3f, 0.3f, 0.7f, 0.7f},    {"floor", 0.3f, 0.02f, 0.7f, 0.1f},
        {"ceiling", 0.3f, 0.9f, 0.7f, 0.98f},
    };
    std::vector<double> means[2];
    for (int solver : {1, 0}) {
        RenderHost host(40, 40);
        Testing::buildClosedBox(host);
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(solver));
        host.settings.set(Setting::GI_UHDCACHE_PRECOMP_DENSITY, PropertyValue(0.2f));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(solver == 1 ? 32 : 256));
        host.begin();
        host.core->renderFrame();
        means[solver == 1 ? 0 : 1] = regionMeans(host.beauty(), regions);
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        EXPECT_NEAR(means[0][i] / means[1][i], 1.0, 0.05) << regions[i].name;
    }
}

} // namespace
} // namespace Velmix

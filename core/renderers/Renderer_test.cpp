#include "core/renderers/Renderer.h"
#include "core/structs/FrameSettings.h"

#include "base/common/Exception.h"
#include "core/api/ExcludedNodes.h"
#include "core/api/SettingIds.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/components/adaptivity/Adaptivity.h"
#include "core/components/adaptivity/ImportanceModifier.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"
#include "core/renderers/ChunkDispenser.h"
#include "core/renderers/LightTracerRenderer.h"
#include "core/renderers/PathtracingRenderer.h"
#include "core/renderers/PixelLocks.h"
#include "core/renderers/PpmRenderer.h"
#include "core/renderers/ProgressiveRenderer.h"
#include "core/renderers/RendererFactory.h"
#include "core/renderers/VcmRenderer.h"
#include "core/renderers/VplRenderer.h"
#include "core/shading/TracingTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

/// A session over the core's frame buffer with the trace world's scene and settings.
struct EngineWorld : Testing::TraceWorld {
    EngineWorld() : frameBuffer(&stats, false), withBuffer(&scene, &settings, &frameBuffer, &logger, HostRenderInfo(),
                                                           &stats, &Testing::testScheduler()) {
        Testing::ensureOutputPool();
        settings.set(Setting::IMAGE_WIDTH, PropertyValue(8));
        settings.set(Setting::IMAGE_HEIGHT, PropertyValue(6));
        frameBuffer.setup(FrameSettings::read(settings), Array<SharedPtr<IRenderElement>>());
        withBuffer.readSettings();
    }
    FrameBuffer frameBuffer;
    RenderSession withBuffer;
};

TEST(Renderer, ShuffleIsADeterministicPermutation) {
    std::vector<int> a(1000);
    std::iota(a.begin(), a.end(), 0);
    std::vector<int> b = a;
    Abstract::Renderer::shufflePixels(a.data(), std::int64_t(a.size()), 12345u);
    Abstract::Renderer::shufflePixels(b.data(), std::int64_t(b.size()), 12345u);
    EXPECT_EQ(a, b);
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(sorted[std::size_t(i)], i);
    }
    int fixedPoints = 0;
    for (int i = 0; i < 1000; ++i) {
        fixedPoints += a[std::size_t(i)] == i ? 1 : 0;
    }
    EXPECT_LT(fixedPoints, 20);
    std::vector<int> c(1000);
    std::iota(c.begin(), c.end(), 0);
    Abstract::Renderer::shufflePixels(c.data(), std::int64_t(c.size()), 54321u);
    EXPECT_NE(a, c);
}

TEST(Renderer, MembersFromTheSession) {
    EngineWorld w;
    w.settings.set(Setting::IMAGE_REGION_START_X, PropertyValue(2));
    w.settings.set(Setting::IMAGE_REGION_END_X, PropertyValue(5));
    w.settings.set(Setting::SHADING_FB_SAMPLE_CLAMP, PropertyValue(0.f));
    w.withBuffer.readSettings();
    w.withBuffer.setColorMapping(ColorMapping(FrameSettings::read(w.settings).colorMap));
    {
        ProgressiveRenderer engine(w.withBuffer);
        EXPECT_EQ(engine.startX, 2);
        EXPECT_EQ(engine.endX, 5);
        EXPECT_EQ(engine.endY, 6);
        EXPECT_EQ(engine.sampleClamp, std::numeric_limits<float>::infinity());
        EXPECT_FALSE(engine.hasExcludeList);
        EXPECT_TRUE(engine.needsPrecomputation());
    }
    w.settings.set(Setting::SHADING_FB_SAMPLE_CLAMP, PropertyValue(5.f));
    w.settings.set(Setting::COLOR_MAP_SIMPLE_EXPOSURE, PropertyValue(1.f));
    w.withBuffer.readSettings();
    w.withBuffer.setColorMapping(ColorMapping(FrameSettings::read(w.settings).colorMap));
    const float meanScale = w.withBuffer.colorMapping().meanScale;
    ASSERT_GT(meanScale, 1.5f);
    EXPECT_FLOAT_EQ(ProgressiveRenderer(w.withBuffer).sampleClamp, 5.f / meanScale);
    w.settings.set(Setting::SHADING_ENABLE, PropertyValue(false));
    w.withBuffer.readSettings();
    EXPECT_FALSE(ProgressiveRenderer(w.withBuffer).needsPrecomputation());
    EXPECT_FALSE(PathtracingRenderer(w.withBuffer).needsPrecomputation());

    // An exclude list without nodes restricts nothing; an include list without nodes everything.
    ExcludedNodes list;
    w.scene.setGlobalExcludeList(list, false);
    EXPECT_FALSE(ProgressiveRenderer(w.withBuffer).hasExcludeList);
    list.included = true;
    w.scene.setGlobalExcludeList(list, false);
    ProgressiveRenderer keeping(w.withBuffer);
    EXPECT_TRUE(keeping.hasExcludeList);
    EXPECT_FALSE(keeping.excludedToBlack);
    // The beauty and every element with a buffer of its own (here the adaptivity's SqrBeauty).
    int stored = 0;
    for (const SharedPtr<IRenderElement>& element : w.frameBuffer.getElements()) {
        stored += (element->getFlags() & IRenderElement::FLAG_VIRTUAL) ? 0 : 1;
    }
    EXPECT_EQ(keeping.previousImage.size(), 1 + stored);
    w.scene.setGlobalExcludeList(list, true);
    ProgressiveRenderer black(w.withBuffer);
    EXPECT_TRUE(black.excludedToBlack);
    EXPECT_EQ(black.previousImage.size(), 0);

    // Engines need the core's own frame buffer.
    EXPECT_THROW(ProgressiveRenderer{w.session}, Exception);
}

TEST(Renderer, Factory) {
    EngineWorld w;
    const auto kind = [](const Abstract::Renderer* engine) -> std::string {
        if (dynamic_cast<const PathtracingRenderer*>(engine)) {
            return "SimplePT";
        }
        if (dynamic_cast<const LightTracerRenderer*>(engine)) {
            return "LightTracer";
        }
        if (dynamic_cast<const ProgressiveRenderer*>(engine)) {
            return "Progressive";
        }
        if (dynamic_cast<const VcmRenderer*>(engine)) {
            return "VCM";
        }
        if (dynamic_cast<const VplRenderer*>(engine)) {
            return "VPL";
        }
        return dynamic_cast<const PpmRenderer*>(engine) ? "PPM" : "?";
    };
    const struct {
        int value;
        const char* kind;
    } table[] = {{0, "SimplePT"}, {1, "LightTracer"}, {2, "Progressive"}, {3, "VCM"}, {4, "VPL"}, {5, "PPM"},
                 {6, "STOP"},     {-1, "STOP"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.value);
        w.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(row.value));
        w.withBuffer.readSettings();
        try {
            AutoPtr<Abstract::Renderer> engine = createRenderer(w.withBuffer);
            EXPECT_EQ(kind(engine.get()), row.kind);
            // Only the progressive engine runs the frame's precomputation.
            EXPECT_EQ(engine->needsPrecomputation(), row.value == 2);
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(row.kind), "STOP");
            EXPECT_EQ(e.getMessage().substr(0, 5), String(u"STOP@"));
        }
    }
}

/// Records what the host's logger is told about progress.
class ProgressLogger final : public Abstract::Logger {
public:
    void setStage(int) override {}
    void log(const LogMessage&) override {}
    void setProgress(float fraction) override { progress = fraction; }
    float progress = -1.f;
};

TEST(Renderer, ProgressReport) {
    EngineWorld w;
    ProgressLogger logger;
    RenderSession session(&w.scene, &w.settings, &w.frameBuffer, &logger, HostRenderInfo(), &w.stats,
                          &Testing::testScheduler());
    session.readSettings();
    ProgressiveRenderer engine(session);
    const std::int64_t now = steadyMilliseconds();
    // No limit: the fraction of the pass; the remaining time stays as it was.
    w.stats.setEstimatedRemaining(1234);
    engine.reportProgress(50, 0, now, 0, 0.3f);
    EXPECT_FLOAT_EQ(logger.progress, 0.3f);
    EXPECT_EQ(w.stats.getEstimatedRemaining(), 1234);
    // A time limit of 10 s, 2.5 s gone: a quarter, 7.5 s to go.
    engine.reportProgress(0, 0, now - 2500, 10000, 0.9f);
    EXPECT_NEAR(logger.progress, 0.25f, 0.01f);
    EXPECT_NEAR(w.stats.getEstimatedRemaining(), 7500, 200);
    // The larger of the two fractions.
    engine.reportProgress(60, 100, now - 2500, 10000, 0.f);
    EXPECT_NEAR(logger.progress, 0.6f, 1e-6f);
}

/// An environment whose colour is the direction it is seen in (each component plus 1).
class DirectionMap final : public Abstract::Map {
public:
    Rgb evalColor(const IShadeContext& ctx, void*, float& alpha) const override {
        const Float4 d = dynamic_cast<const ShadeContext&>(ctx).rayDirection.asFloat4();
        alpha = 1.f;
        return Rgb(d[0] + 1.f, d[1] + 1.f, d[2] + 1.f);
    }
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override {
        return evalColor(ctx, cache, alpha).r();
    }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(); }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
    String getName() const override { return u"Direction"; }
};

TEST(Renderer, OnlyTheFramesOwnFirstPassSamplesPixelCentres) {
    // One pass over an environment that shows where each sample looked: with antialiasing the
    // first pass still looks through the pixel centres, as without it; a node's part of a
    // distributed frame looks elsewhere in every pixel (the master takes the frame's centres).
    const auto render = [](bool antialiasing, bool nodePart) {
        EngineWorld w;
        w.scene.setEnvironment(ColorOrMap(Rgb(1.f, 1.f, 1.f), makeShared<DirectionMap>()));
        w.settings.set(Setting::SHADING_ENABLE_AA, PropertyValue(antialiasing));
        w.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
        w.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
        w.withBuffer.setDistinctSamples(nodePart);
        w.withBuffer.onFrame();
        ProgressiveRenderer engine(w.withBuffer);
        engine.run();
        std::vector<Float4> pixels;
        for (std::int64_t i = 0; i < 48; ++i) {
            pixels.push_back(w.frameBuffer.elementBuffer(0).load(i));
        }
        return pixels;
    };
    const std::vector<Float4> centres = render(false, false);
    const std::vector<Float4> frame = render(true, false);
    const std::vector<Float4> node = render(true, true);
    for (std::size_t i = 0; i < centres.size(); ++i) {
        ASSERT_EQ(centres[i][3], 1.f) << i;
        EXPECT_EQ(frame[i][0], centres[i][0]) << i;
        EXPECT_EQ(frame[i][1], centres[i][1]) << i;
        EXPECT_TRUE(node[i][0] != centres[i][0] || node[i][1] != centres[i][1]) << i;
    }
}

TEST(Renderer, AProgressiveRenderOnAllWorkersIsTheRenderOfOneWorker) {
    // Many passes of a small frame over the environment that shows where each sample looked: the
    // workers sample several passes at once, so a pixel's slot of one pass is often reached
    // before its slot of the pass before. Every pixel still takes the same samples, its centre
    // first, and adds them in the same order: the images are equal bit for bit.
    const auto render = [](int workers) {
        EngineWorld w;
        w.scene.setEnvironment(ColorOrMap(Rgb(1.f, 1.f, 1.f), makeShared<DirectionMap>()));
        w.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(64));
        w.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
        w.withBuffer.onFrame();
        ProgressiveRenderer engine(w.withBuffer);
        Scheduler& scheduler = Testing::testScheduler();
        scheduler.setParallelWorkerThreadsCount(workers);
        engine.run();
        scheduler.resetParallelWorkerThreadsCount();
        std::vector<Float4> pixels;
        for (std::int64_t i = 0; i < 48; ++i) {
            pixels.push_back(w.frameBuffer.elementBuffer(0).load(i));
        }
        return pixels;
    };
    const std::vector<Float4> one = render(1);
    for (int run = 0; run < 4; ++run) {
        const std::vector<Float4> all = render(Testing::testScheduler().maxParallelWorkerThreadsCount());
        for (std::size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(one[i][3], 64.f) << i;
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(all[i][c], one[i][c]) << "run " << run << ", pixel " << i << ", channel " << c;
            }
        }
    }
}

/// Multiplies every pixel's importance by a constant.
class ConstantImportance final : public Abstract::ImportanceModifier {
public:
    explicit ConstantImportance(float v) : value(v) {}
    bool apply(const PixelRect&, Bitmap<float, 1>& map) override {
        for (std::int64_t i = 0; i < map.getElementsCount(); ++i) {
            map.data()[i] *= value;
        }
        return true;
    }
    float value;
};

TEST(Renderer, ImportanceGivesEachPixelItsShareOfSamplesPerPass) {
    // Shading off: samples only count. A fractional importance adds one more sample in that
    // fraction of the passes.
    struct Case {
        float importance;
        float least;
        float most;
    };
    const int passes = 40;
    for (const Case c : {Case{2.5f, 2.f, 3.f}, Case{0.3f, 0.f, 1.f}, Case{1.f, 1.f, 1.f}, Case{2.f, 2.f, 2.f}}) {
        EngineWorld w;
        w.settings.set(Setting::SHADING_ENABLE, PropertyValue(false));
        w.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(passes));
        w.withBuffer.onFrame();
        ProgressiveRenderer engine(w.withBuffer);
        engine.importanceMap.addModifier(makeShared<ConstantImportance>(c.importance));
        engine.run();
        SCOPED_TRACE(testing::Message() << "importance " << c.importance);
        double total = 0;
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 6; ++y) {
                const float weight = w.frameBuffer.elementBuffer(0).load(std::int64_t(y) * 8 + x)[3];
                ASSERT_GE(weight, c.least * passes) << x << "," << y;
                ASSERT_LE(weight, c.most * passes) << x << "," << y;
                total += weight;
            }
        }
        EXPECT_NEAR(total / (48.0 * passes), c.importance, 0.05 * c.importance);
        EXPECT_EQ(w.stats.getCounter(IStats::PASSES), std::uint64_t(passes));
    }
}

/// Records the passes done at every update and answers a fixed error.
class RecordingAdaptivity final : public Abstract::Adaptivity {
public:
    RecordingAdaptivity(RenderSession& session, int interval, Stats& s)
        : Adaptivity(session, interval, PixelRect(0, 0, 8, 6), 0, u"recording"), stats(&s) {
        adaptivityEnabled = true;
    }
    float update(FrameBuffer&, int) override {
        updates.push_back(stats->getCounter(IStats::PASSES));
        return error;
    }
    Optional<Bitmap<Float4, 1>> denoise(FrameBuffer&, float) override { return {}; }

    Stats* stats;
    float error = 0.5f;
    std::vector<std::uint64_t> updates;
};

TEST(Renderer, AdaptiveRunsUpdateAfterFivePassesThenEveryInterval) {
    struct Case {
        int interval;
        int passLimit;
        float targetError;
        bool nodePart;
        std::vector<std::uint64_t> updates;
    };
    const Case cases[] = {
        {2, 11, 0.f, false, {5, 7, 9, 11}},
        {7, 20, 0.f, false, {7, 14, 20}},
        // A target error at or above the measured one stops after the first update.
        {2, 11, 50.f, false, {5}},
        {2, 11, 49.f, false, {5, 7, 9, 11}},
        // A distributed-rendering node renders on whatever its estimate: its master ends the frame.
        {2, 11, 50.f, true, {5, 7, 9, 11}},
    };
    for (const Case& c : cases) {
        EngineWorld w;
        w.settings.set(Setting::SHADING_ENABLE, PropertyValue(false));
        w.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(c.passLimit));
        w.settings.set(Setting::ADAPTIVITY_TARGET_ERROR, PropertyValue(c.targetError));
        w.withBuffer.setDistinctSamples(c.nodePart);
        w.withBuffer.onFrame();
        ProgressiveRenderer engine(w.withBuffer);
        auto adaptivity = makeShared<RecordingAdaptivity>(w.withBuffer, c.interval, w.stats);
        engine.adaptivity = adaptivity;
        engine.run();
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << " target " << c.targetError << " node "
                                        << c.nodePart);
        EXPECT_EQ(adaptivity->updates, c.updates);
        EXPECT_EQ(w.withBuffer.state() == RenderSession::STOP_REQUESTED, c.targetError >= 50.f && !c.nodePart);
        EXPECT_EQ(w.stats.getCounter(IStats::NOISE_LEVEL), 500u);
    }
}

/// Asks for two samples of every pixel per pass from its first update on.
class DoublingAdaptivity final : public Abstract::Adaptivity {
public:
    explicit DoublingAdaptivity(RenderSession& session)
        : Adaptivity(session, 5, PixelRect(0, 0, 8, 6), 0, u"doubling") {
        adaptivityEnabled = true;
    }
    float update(FrameBuffer&, int) override {
        importance = Bitmap<float, 1>(8, 6);
        importance.fill(2.f);
        notifyObservers(observers);
        return 0.5f;
    }
    Optional<Bitmap<Float4, 1>> denoise(FrameBuffer&, float) override { return {}; }
};

TEST(Renderer, AnAdaptiveRunSamplesByTheEstimateOfTheUpdateBeforeIt) {
    // 10 passes in runs of 5: the first run one sample per pixel and pass, the second two, however
    // quickly the first run went (a small frame's runs take far less than the map's 250 ms
    // between rebuilds for changes from outside the engine).
    EngineWorld w;
    w.settings.set(Setting::SHADING_ENABLE, PropertyValue(false));
    w.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(10));
    w.withBuffer.onFrame();
    ProgressiveRenderer engine(w.withBuffer);
    auto adaptivity = makeShared<DoublingAdaptivity>(w.withBuffer);
    engine.adaptivity = adaptivity;
    engine.importanceMap.addModifier(adaptivity);
    engine.run();
    for (std::int64_t i = 0; i < 48; ++i) {
        ASSERT_EQ(w.frameBuffer.elementBuffer(0).load(i)[3], 15.f) << "pixel " << i;
    }
    EXPECT_EQ(w.stats.getCounter(IStats::PASSES), 10u);
}

TEST(Renderer, ChunksAndPixelLocksAcrossThreads) {
    ChunkDispenser dispenser(1000003, 1000);
    std::vector<std::atomic<int>> seen(1000003);
    PixelLocks locks(7);
    std::vector<int> counts(7, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            std::int64_t begin = 0;
            std::int64_t end = 0;
            while (dispenser.next(begin, end)) {
                for (std::int64_t i = begin; i < end; ++i) {
                    seen[std::size_t(i)].fetch_add(1);
                    PixelLockGuard guard(locks, i % 7);
                    ++counts[std::size_t(i % 7)];
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i].load(), 1) << i;
    }
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 1000003);
    std::int64_t b = 0;
    std::int64_t e = 0;
    ChunkDispenser empty(0, 10);
    EXPECT_FALSE(empty.next(b, e));
}

} // namespace
} // namespace Velmix

// Whole frames through the light-path engines, the engines that bring their own GI solver and the
// cache solvers, as hosts render them.

#include "core/core/Core.h"

#include "base/common/Exception.h"
#include "core/api/SettingIds.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/core/RenderTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

namespace Velmix {
namespace {

using Testing::RenderHost;

using Testing::buildPlainBox;

std::vector<double> wallMeans(const Bitmap<Float4, 1>& image) {
    std::vector<double> means;
    const int w = image.getWidth();
    const int h = image.getHeight();
    for (const Testing::WallRegion& wall : Testing::cornellWalls()) {
        means.push_back(Testing::regionMean(image, int(wall.x0 * w), int(wall.y0 * h), int(wall.x1 * w), int(wall.y1 * h)));
    }
    return means;
}

std::uint64_t counter(RenderHost& host, int id) {
    return host.core->getStats()->getCounter(id);
}

struct Row {
    const char* what;
    int engine;
    int primary;
    std::vector<std::pair<int, PropertyValue>> settings;
    int passes = 32;
};

/// Renders the plain box at 24 x 24 with the row's engine, settings and passes.
Bitmap<Float4, 1> renderRow(const Row& row) {
    RenderHost host(24, 24);
    buildPlainBox(host);
    host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(row.engine));
    host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(row.primary));
    host.settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(0));
    host.settings.set(Setting::SHADING_MAX_SAMPLE_INTENSITY, PropertyValue(0.f));
    host.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(row.passes));
    for (const auto& [id, value] : row.settings) {
        host.settings.set(id, value);
    }
    host.begin();
    host.core->renderFrame();
    EXPECT_FALSE(host.logger->has(LogMessage::WARNING, u"")) << row.what;
    return host.beauty();
}

TEST(Engines, EveryEngineAndSolverLightsTheBoxLikePathTracing) {
    // A coarse check that runs with every test: walls within 12 % of plain path tracing (the
    // statistical table of the standalone's tests holds them to their real tolerances).
    const std::vector<double> reference = wallMeans(renderRow({"path tracing", 2, 0, {}, 128}));
    const Row rows[] = {
        {"light tracer", 1, 1, {}},
        {"VCM", 3, 1, {{Setting::GI_PHOTONS_EMITTED, PropertyValue(5000)}, {Setting::GI_PPM_INITIAL_RADIUS, PropertyValue(0.5f)}}},
        {"BDPT", 3, 1, {{Setting::GI_VCM_MODE, PropertyValue(4)}}},
        {"VCM path tracing", 3, 1, {{Setting::GI_VCM_MODE, PropertyValue(0)}}},
        {"progressive photon mapping", 5, 1, {{Setting::GI_PPM_PHOTONS_PER_ITER, PropertyValue(20000)}}, 8},
        {"VPL engine", 4, 1, {}},
        {"photon map", 2, 2, {{Setting::GI_PHOTONS_EMITTED, PropertyValue(100000)}}},
        {"VPL solver", 2, 3, {{Setting::GI_VPL_EMITTED_COUNT, PropertyValue(5000)}}},
        {"irradiance cache", 2, 5, {{Setting::GI_IC_HEMISPHERE_SUBDIV, PropertyValue(4)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<double> means = wallMeans(renderRow(row));
        for (std::size_t i = 0; i < means.size(); ++i) {
            EXPECT_NEAR(means[i] / reference[i], 1.0, 0.12) << Testing::cornellWalls()[i].name;
        }
    }
}

TEST(Engines, EveryEngineAndEveryPairOfGiSolversRenders) {
    // Every value of shading.renderEngine, and the progressive engine with every value of
    // shading.primarySolver and shading.secondarySolver: a pass without an error (16 for the
    // simple path tracer, which finds the light by chance only), finite pixels, a lit back wall.
    std::vector<std::tuple<int, int, int>> frames;
    for (int engine = 0; engine <= 5; ++engine) {
        frames.emplace_back(engine, 0, 0);
    }
    for (int primary = 0; primary <= 5; ++primary) {
        for (int secondary = 0; secondary <= 4; ++secondary) {
            frames.emplace_back(2, primary, secondary);
        }
    }
    for (const auto& [engine, primary, secondary] : frames) {
        SCOPED_TRACE(::testing::Message() << "engine " << engine << ", primary " << primary << ", secondary " << secondary);
        RenderHost host(16, 16);
        buildPlainBox(host);
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(engine));
        host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(primary));
        host.settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(secondary));
        const int passes = engine == 0 ? 16 : 1;
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(passes));
        host.settings.set(Setting::GI_PHOTONS_EMITTED, PropertyValue(1000));
        host.settings.set(Setting::GI_PPM_PHOTONS_PER_ITER, PropertyValue(1000));
        host.settings.set(Setting::GI_VPL_EMITTED_COUNT, PropertyValue(1000));
        host.settings.set(Setting::GI_IC_HEMISPHERE_SUBDIV, PropertyValue(2));
        host.begin();
        host.core->renderFrame();
        EXPECT_FALSE(host.logger->has(LogMessage::ERROR, u""));
        EXPECT_EQ(counter(host, IStats::PASSES), std::uint64_t(passes));
        const Bitmap<Float4, 1> image = host.beauty();
        bool finite = true;
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 16; ++y) {
                finite = finite && std::isfinite(image(x, y)[0]) && std::isfinite(image(x, y)[1]) && std::isfinite(image(x, y)[2]);
            }
        }
        EXPECT_TRUE(finite);
        EXPECT_GT(wallMeans(image)[2], 0.01);
    }
}

TEST(Engines, LightTracerCountsItsPathsAndPassesOverTheRegion) {
    struct Case {
        const char* what;
        int endX;
        std::uint64_t paths;
    };
    // A pass is as many light paths as the region has pixels; every light sample of the box's
    // quad light carries light, so every path counts as a sample.
    for (const Case& c : {Case{"whole image", 0, 2u * 40u * 30u}, Case{"left half", 20, 2u * 20u * 30u}}) {
        SCOPED_TRACE(c.what);
        RenderHost host(40, 30);
        buildPlainBox(host);
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(1));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
        host.settings.set(Setting::IMAGE_REGION_END_X, PropertyValue(c.endX));
        host.begin();
        host.core->renderFrame();
        EXPECT_EQ(counter(host, IStats::SAMPLES), c.paths);
        EXPECT_EQ(counter(host, IStats::PASSES), 2u);
        // Light reached the region only.
        const Bitmap<Float4, 1> image = host.beauty();
        EXPECT_GT(Testing::regionMean(image, 0, 0, 20, 30), 0.01);
        if (c.endX != 0) {
            EXPECT_EQ(Testing::regionMean(image, 20, 0, 40, 30), 0.0);
        }
    }
}

TEST(Engines, PassesOfTheEnginesThatBringTheirOwnSolver) {
    struct Case {
        const char* what;
        int engine;
        std::vector<std::pair<int, PropertyValue>> settings;
        std::uint64_t samplesPerPixel;
    };
    // Two iterations of three samples per pixel; two VPL passes of one; one VCM iteration of
    // bidirectional photon mapping renders (the merge set comes first in the same iteration).
    const Case cases[] = {
        {"PPM", 5, {{Setting::GI_PPM_PT_SAMPLES_PER_ITER, PropertyValue(3)}, {Setting::GI_PPM_PHOTONS_PER_ITER, PropertyValue(5000)}}, 3},
        {"VPL", 4, {}, 1},
        {"VCM merging only", 3, {{Setting::GI_VCM_MODE, PropertyValue(3)}, {Setting::GI_PHOTONS_EMITTED, PropertyValue(100)}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderHost host(16, 16);
        buildPlainBox(host);
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(c.engine));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
        for (const auto& [id, value] : c.settings) {
            host.settings.set(id, value);
        }
        host.begin();
        host.core->renderFrame();
        EXPECT_EQ(counter(host, IStats::PASSES), 2u);
        EXPECT_EQ(counter(host, IStats::SAMPLES), 2u * c.samplesPerPixel * 256u);
        EXPECT_GT(wallMeans(host.beauty())[2], 0.05);
    }
}

TEST(Engines, LightThatReachesNoSurfaceEndsEveryEngine) {
    // A quad light facing away from a floor below it into the empty sky: no light path finds a
    // surface, so the VPL engine's batches stay empty, and each engine still ends at its limit.
    for (int engine : {1, 3, 4, 5}) {
        SCOPED_TRACE(engine);
        RenderHost host(16, 16);
        NativeMtlData light;
        light.diffuse = ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr);
        light.emission.color = ColorOrMap(Rgb(5.f, 5.f, 5.f), nullptr);
        host.quad(Pos(-1.f, 1.f, 1.f), Pos(1.f, 1.f, 1.f), Pos(1.f, 1.f, -1.f), Pos(-1.f, 1.f, -1.f), light.createMaterial());
        host.quad(Pos(-3.f, 0.f, 3.f), Pos(3.f, 0.f, 3.f), Pos(3.f, 0.f, -3.f), Pos(-3.f, 0.f, -3.f),
                  Testing::diffuseMaterial(Rgb(0.5f, 0.5f, 0.5f)));
        host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 3.f, 6.f)), AnimatedType<Pos>(Pos(0.f, 0.5f, 0.f)),
                                                  AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.8f));
        host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(engine));
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(3));
        host.settings.set(Setting::GI_PHOTONS_EMITTED, PropertyValue(1000));
        host.settings.set(Setting::GI_PPM_PHOTONS_PER_ITER, PropertyValue(1000));
        host.begin();
        const auto start = std::chrono::steady_clock::now();
        host.core->renderFrame();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(counter(host, IStats::PASSES), 3u);
        // The floor stays dark: the light shines upwards.
        EXPECT_LT(Testing::regionMean(host.beauty(), 0, 0, 16, 4), 1e-3);
    }
}

TEST(Engines, StopAndCancelEndEveryEngineAndPrecomputationPromptly) {
    struct Case {
        const char* what;
        int engine;
        int primary;
        std::vector<std::pair<int, PropertyValue>> settings;
    };
    // No pass or time limit, and precomputations far longer than the wait: the request must end
    // each in well under their length.
    const Case cases[] = {
        {"light tracer", 1, 1, {}},
        {"VCM", 3, 1, {{Setting::GI_PHOTONS_EMITTED, PropertyValue(100000000)}}},
        {"PPM", 5, 1, {{Setting::GI_PPM_PHOTONS_PER_ITER, PropertyValue(99000000)}}},
        {"VPL engine", 4, 1, {}},
        {"photon map precomputation", 2, 2, {{Setting::GI_PHOTONS_EMITTED, PropertyValue(100000000)}}},
        {"VPL precomputation", 2, 3, {{Setting::GI_VPL_EMITTED_COUNT, PropertyValue(9999999)}}},
        {"irradiance cache precomputation", 2, 5, {{Setting::GI_IC_PRECOMP_AMOUNT, PropertyValue(99.f)}}},
    };
    for (bool cancel : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (cancel ? ", cancelled" : ", stopped"));
            RenderHost host(64, 64);
            buildPlainBox(host);
            host.settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(c.engine));
            host.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(c.primary));
            host.settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(0));
            host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(0));
            host.settings.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(0));
            for (const auto& [id, value] : c.settings) {
                host.settings.set(id, value);
            }
            host.begin();
            std::exception_ptr failure;
            std::thread render([&] {
                try {
                    host.core->renderFrame();
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const auto requested = std::chrono::steady_clock::now();
            if (cancel) {
                host.core->cancelRender();
            } else {
                host.core->stopRender();
            }
            render.join();
            EXPECT_LT(std::chrono::steady_clock::now() - requested, std::chrono::seconds(5));
            EXPECT_FALSE(failure);
        }
    }
}

} // namespace
} // namespace Velmix

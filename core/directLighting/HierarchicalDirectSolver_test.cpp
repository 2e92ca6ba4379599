#include "core/directLighting/HierarchicalDirectSolver.h"

#include "core/api/SettingIds.h"
#include "core/directLighting/CombinedDirectSolver.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/directLighting/RealLightsTesting.h"
#include "core/structs/LightCut.h"
#include "core/directLighting/lightCuts/LightTreeTesting.h"
#include "core/scene/lights/LightTesting.h"
#include "core/shading/SceneTracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Velmix {
namespace {

using Testing::BatchArrays;
using Testing::RealLights;
using Testing::TestLight;
using Testing::TreeWorld;

float pick(const HierarchicalDirectSolver& solver, const Abstract::Light& light, const Pos& p, const Dir& n,
           int mode = LightSampleBatch::FRONT_ONLY) {
    LightEstimateCache cache;
    return solver.pickProbability(0.5f, p, n, mode, light, cache);
}

/// Pearson's statistic over cells pooled (in order) until each expects at least minimum, against
/// the critical value of the chi-square law for a false-alarm rate of 1e-6 (Wilson-Hilferty).
struct ChiSquare {
    double statistic = 0.0;
    double critical = 0.0;
    int cells = 0;
};

ChiSquare chiSquare(const std::vector<double>& observed, const std::vector<double>& expected,
                    double minimum = 10.0) {
    ChiSquare result;
    double o = 0.0;
    double e = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        o += observed[i];
        e += expected[i];
        if (e >= minimum || i + 1 == observed.size()) {
            if (e > 0.0) {
                result.statistic += (o - e) * (o - e) / e;
                result.cells += 1;
            }
            o = 0.0;
            e = 0.0;
        }
    }
    const double k = std::max(result.cells - 1, 1);
    const double z = 4.753;
    const double t = 1.0 - 2.0 / (9.0 * k) + z * std::sqrt(2.0 / (9.0 * k));
    result.critical = k * t * t * t;
    return result;
}

TEST(HierarchicalDirectSolverTest, PickFrequenciesMatchTheReportedProbabilities) {
    struct Case {
        int lights;
        float local;
        int batches;
    };
    // local 0: every pick descends from the root by the tree's probabilities; otherwise through
    // the light cut at the receiver.
    const Case cases[] = {{10, 0.f, 300},      {10, 0.33f, 300},     {1000, 0.f, 2000},
                          {1000, 0.33f, 2000}, {100000, 0.f, 15000}, {100000, 0.33f, 15000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lights << " lights, local fraction " << c.local);
        TreeWorld w;
        w.world.settings.set(Setting::LIGHTS_SOLVER_FRAC_LOCAL, PropertyValue(c.local));
        std::mt19937 rng(std::uint32_t(c.lights));
        std::uniform_real_distribution<float> u(-3.f, 3.f);
        std::uniform_real_distribution<float> power(0.2f, 4.f);
        // Few lights alone, more in groups on instances, the most in one group (top-down).
        const int perInstance = c.lights <= 10 ? 1 : c.lights <= 1000 ? 100 : c.lights;
        SceneInstance* instance = nullptr;
        for (int i = 0; i < c.lights; ++i) {
            if (c.lights > 10 && i % perInstance == 0) {
                instance = &w.newInstance();
            }
            // Some lights below the receiver's horizon, the first instance's all of them: those
            // must never be picked.
            const bool below = c.lights == 1000 && i < perInstance;
            w.light(power(rng), Pos(u(rng), u(rng), below ? -2.f + 0.1f * u(rng) : 0.5f * u(rng)), instance);
        }
        HierarchicalDirectSolver solver(w.world.session);
        ASSERT_TRUE(solver.build(w.view()));
        ASSERT_EQ(solver.tree().width, c.lights);

        BatchArrays arrays(Pos(0.1f, 0.2f, 0.f), normalize(Dir(0.2f, 0.1f, 1.f)));
        LightEstimateCache cache;
        std::vector<double> expected(std::size_t(c.lights));
        double total = 0.0;
        for (int i = 0; i < c.lights; ++i) {
            expected[std::size_t(i)] =
                solver.pickProbability(arrays.batch.time, arrays.batch.position, arrays.batch.normal,
                                       arrays.batch.hemisphereMode, *w.owned[std::size_t(i)], cache);
            total += expected[std::size_t(i)];
        }
        EXPECT_NEAR(total, 1.0, 1e-4);

        std::vector<double> observed(std::size_t(c.lights), 0.0);
        double worst = 0.0;
        std::int64_t samples = 0;
        for (int b = 0; b < c.batches; ++b) {
            arrays.draw(rng, 64);
            const int written = solver.sampleLights(arrays.batch, 64, cache);
            for (int k = 0; k < written; ++k) {
                const auto id = std::size_t(arrays.radiance[k].r());
                observed[id] += 1.0;
                const double q = expected[id];
                worst = std::max(worst, std::fabs(double(arrays.radiance[k][3]) - q) / std::max(q, 1e-30));
            }
            samples += 64;
        }
        EXPECT_LT(worst, 1e-4) << "a sample's density differs from its light's pick probability";
        int unlit = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] == 0.0) {
                ++unlit;
                EXPECT_EQ(observed[i], 0.0) << "light " << i << " reported unreachable but picked";
            }
            expected[i] *= double(samples);
        }
        if (c.local > 0.f && c.lights >= 1000) {
            EXPECT_GT(unlit, 0);
        }
        const ChiSquare chi = chiSquare(observed, expected);
        EXPECT_LT(chi.statistic, chi.critical) << chi.cells << " cells";
    }
}

TEST(HierarchicalDirectSolverTest, NoLightIsCulledFromAPointItReaches) {
    struct Config {
        const char* name;
        float local;
        float global;
        float cutError;
        int algorithm;
    };
    // Local 1 leaves no fixed probability: a light is picked only through a positive bound.
    const Config configs[] = {{"defaults", 0.33f, 0.33f, 0.1f, 1},
                              {"bounds only, cut to the leaves", 1.f, 0.f, 0.f, 1},
                              {"bounds only, top-down", 1.f, 0.f, 0.02f, 0}};
    int checked = 0;
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        RealLights set(seed);
        for (const Config& config : configs) {
            SCOPED_TRACE(testing::Message() << config.name << ", seed " << seed);
            set.w.world.settings.set(Setting::LIGHTS_SOLVER_FRAC_LOCAL, PropertyValue(config.local));
            set.w.world.settings.set(Setting::LIGHTS_SOLVER_FRACT_GLOBAL, PropertyValue(config.global));
            set.w.world.settings.set(Setting::LIGHTS_HIESOLVER_CUT_ERROR, PropertyValue(config.cutError));
            set.w.world.settings.set(Setting::LIGHTS_HIESOLVER_CLUSTERING_ALGORITHM,
                                     PropertyValue(config.algorithm));
            HierarchicalDirectSolver solver(set.w.world.session);
            ASSERT_TRUE(solver.build(set.view()));
            ASSERT_EQ(solver.tree().width, int(set.lights.size()));
            checked += Testing::forEachReachedLight(
                set, seed, [&](const Testing::ReachedLight& at, LightEstimateCache& cache) {
                    const Abstract::Light& light = *set.lights[at.light];
                    // No node above the light's leaf may be left out at this receiver, and with bounds
                    // alone every one of them needs a positive bound.
                    for (const auto* node = static_cast<const LightTreeNode*>(light.treeNode); node;
                         node = node->parent) {
                        const float b = HierarchicalDirectSolver::nodeBound(*node, at.time, at.position,
                                                                            at.normal, at.mode);
                        EXPECT_TRUE(config.local < 1.f ? b >= 0.f : b > 0.f)
                            << "receiver " << at.r << " at (" << at.position.x() << ", " << at.position.y()
                            << ", " << at.position.z() << "), mode " << at.mode << ": light " << at.light
                            << " reaches it but node " << node->id << " has bound " << b;
                    }
                    Testing::expectPickable(solver, at, light, cache);
                });
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(HierarchicalDirectSolverTest, WithoutLocalPickingEverySampleStartsAtTheRoot) {
    TreeWorld w;
    w.world.set(Setting::LIGHTS_SOLVER_FRAC_LOCAL, PropertyValue(0.f));
    SceneInstance& instance = w.newInstance();
    std::vector<TestLight*> lights;
    for (int i = 0; i < 20; ++i) {
        lights.push_back(&w.light(float(1 + i % 3), Pos(float(i % 5), float(i / 5), 1.f), &instance));
    }
    TestLight& sky = w.light(1.f, Pos());
    sky.environment = true;
    HierarchicalDirectSolver solver(w.world.session);
    ASSERT_TRUE(solver.build(w.view()));
    const Pos p(0.f, 0.f, 0.f);
    const Dir n(0.f, 0.f, 1.f);
    LightEstimateCache cache;
    const LightCut& cut = solver.cutAt(0.5f, p, n, LightSampleBatch::FRONT_ONLY, cache);
    ASSERT_EQ(cut.count, 2);
    const LightTreeNode& root = *solver.tree().root;
    const float denominator = root.probability + solver.tree().environmentNodes[0]->probability;
    for (const TestLight* l : lights) {
        const auto& leaf = *static_cast<const LightTreeNode*>(l->treeNode);
        EXPECT_NEAR(pick(solver, *l, p, n), leaf.probability / denominator, 1e-6f);
    }
}

TEST(HierarchicalDirectSolverTest, TheCutGrowsUntilTheErrorOrTheSizeLimitStopsIt) {
    struct Case {
        float cutError;
        int cutSize;
        int entries;
    };
    // 20 lit lights: no error target refines to all leaves unless the size stops it first.
    for (const Case c : {Case{0.f, 100, 20}, Case{0.f, 5, 5}, Case{1.f, 100, 1}}) {
        TreeWorld w;
        w.world.set(Setting::LIGHTS_HIESOLVER_CUT_ERROR, PropertyValue(c.cutError));
        w.world.set(Setting::LIGHTS_HIESOLVER_CUT_SIZE, PropertyValue(c.cutSize));
        SceneInstance& instance = w.newInstance();
        for (int i = 0; i < 20; ++i) {
            w.light(1.f, Pos(float(i % 5), float(i / 5), 2.f), &instance);
        }
        HierarchicalDirectSolver solver(w.world.session);
        ASSERT_TRUE(solver.build(w.view()));
        LightEstimateCache cache;
        const LightCut& cut = solver.cutAt(0.5f, Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f), 1, cache);
        EXPECT_EQ(cut.count, c.entries) << c.cutError << " " << c.cutSize;
        EXPECT_FLOAT_EQ(cut.cdf[cut.count - 1] * cut.normalizer, 1.f);
    }
}

TEST(HierarchicalDirectSolverTest, ANodeWhoseChildrenFaceEitherWayKeepsItsIntensity) {
    TreeWorld w;
    SceneInstance& instance = w.newInstance();
    const auto material = w.emitter();
    // Two lights emitting straight up and straight down, with the receiver between them.
    for (const float z : {1.f, -1.f}) {
        TestLight& l = w.light(1.f, Pos(0.f, 0.f, 0.f), &instance, material.get());
        l.directions = BBox(Pos(0.f, 0.f, z), Pos(0.f, 0.f, z));
    }
    HierarchicalDirectSolver solver(w.world.session);
    ASSERT_TRUE(solver.build(w.view()));
    const LightTreeNode& root = *solver.tree().root;
    ASSERT_FALSE(root.isLeaf());
    EXPECT_EQ(HierarchicalDirectSolver::nodeBound(root, 0.5f, Pos(0.f, 0.f, 0.15f), Dir(0.f, 0.f, 1.f), 0),
              root.intensity);
}

TEST(HierarchicalDirectSolverTest, AnEnvironmentAloneIsTheWholeCut) {
    TreeWorld w;
    TestLight& sky = w.light(1.f, Pos());
    sky.environment = true;
    TestLight& dark = w.light(0.f, Pos(0.f, 0.f, 1.f), &w.newInstance());
    HierarchicalDirectSolver solver(w.world.session);
    ASSERT_TRUE(solver.build(w.view()));
    EXPECT_EQ(solver.tree().root, nullptr);
    BatchArrays arrays;
    std::mt19937 rng(3);
    arrays.draw(rng, 64);
    LightEstimateCache cache;
    EXPECT_EQ(solver.sampleLights(arrays.batch, 64, cache), 64);
    EXPECT_EQ(cache.cut.count, 1);
    EXPECT_FLOAT_EQ(arrays.radiance[0][3], 1.f);
    EXPECT_FLOAT_EQ(pick(solver, sky, Pos(), Dir(0.f, 0.f, 1.f)), 1.f);
    // A light without a node in the tree is never picked.
    EXPECT_EQ(dark.treeNode, nullptr);
    EXPECT_EQ(pick(solver, dark, Pos(), Dir(0.f, 0.f, 1.f)), 0.f);
    // An environment that says it cannot light the receiver is left out.
    sky.irradiance = -1.f;
    LightEstimateCache fresh;
    EXPECT_EQ(solver.sampleLights(arrays.batch, 64, fresh), 0);
    EXPECT_EQ(pick(solver, sky, Pos(), Dir(0.f, 0.f, 1.f)), 0.f);
}

TEST(HierarchicalDirectSolverTest, ACutIsNeverUsedForAnotherReceiverOrTree) {
    TreeWorld w;
    SceneInstance& instance = w.newInstance();
    std::vector<TestLight*> lights;
    for (int i = 0; i < 30; ++i) {
        lights.push_back(
            &w.light(1.f + float(i % 4), Pos(float(i % 6) - 3.f, float(i / 6) - 2.f, 1.f), &instance));
    }
    const Pos a(-2.f, -1.f, 0.f);
    const Pos b(2.5f, 2.f, 0.f);
    const Dir n(0.f, 0.f, 1.f);
    LightEstimateCache shared;
    {
        HierarchicalDirectSolver first(w.world.session);
        ASSERT_TRUE(first.build(w.view()));
        first.cutAt(0.5f, a, n, 1, shared);
        for (const TestLight* l : lights) {
            EXPECT_EQ(first.pickProbability(0.5f, b, n, 1, *l, shared), pick(first, *l, b, n));
        }
        first.cutAt(0.5f, a, n, 1, shared);
    }
    // A new frame's tree at the very same receiver: the old cut points into a freed tree.
    w.owned[0]->setPower(50.f);
    HierarchicalDirectSolver second(w.world.session);
    ASSERT_TRUE(second.build(w.view()));
    for (const TestLight* l : lights) {
        EXPECT_EQ(second.pickProbability(0.5f, a, n, 1, *l, shared), pick(second, *l, a, n));
    }
    // Invalidation by the shading code resets the cut.
    shared.invalidate();
    EXPECT_EQ(shared.cut.count, 0);
    EXPECT_EQ(shared.cut.normalizer, -1.f);
}

TEST(HierarchicalDirectSolverTest, LightsOfTinyWeightAreStillReachedByTheDescent) {
    // Weights far below any fixed tolerance: the faint light is the left child of the root.
    TreeWorld w;
    w.world.set(Setting::LIGHTS_SOLVER_FRAC_LOCAL, PropertyValue(0.f));
    SceneInstance& instance = w.newInstance();
    TestLight& faint = w.light(1e-7f, Pos(0.f, 0.f, 1.f), &instance);
    TestLight& bright = w.light(1.f, Pos(1.f, 0.f, 1.f), &instance);
    HierarchicalDirectSolver solver(w.world.session);
    ASSERT_TRUE(solver.build(w.view()));
    const LightTreeNode& root = *solver.tree().root;
    ASSERT_EQ(root.left, faint.treeNode);
    const float q = pick(solver, faint, Pos(), Dir(0.f, 0.f, 1.f));
    EXPECT_GT(q, 0.f);
    EXPECT_LT(q, 1e-6f);
    float u = 0.f;
    const HierarchicalDirectSolver::Descent low = solver.descend(root, u);
    EXPECT_EQ(low.leaf->light, &faint);
    EXPECT_NEAR(low.probability, q, 1e-3f * q);
    u = 0.5f;
    EXPECT_EQ(solver.descend(root, u).leaf->light, &bright);
}

TEST(HierarchicalDirectSolverTest, TenThousandEmittersThroughTheFallbackAgreeWithTheCombinedSolver) {
    // 5000 instances of a small two-sided quad (10,000 emitting triangles) above a floor: far more
    // light groups than the default solver takes, so the frame falls back to the hierarchical
    // solver. Direct irradiance per floor region is then estimated through both solvers.
    Testing::TraceWorld world;
    GeometryGroup& floor = world.group(1);
    Testing::TraceWorld::quad(floor, -4.f, -4.f, 4.f, 4.f, 0.f);
    Testing::TraceWorld::instance(floor, AffineTm::IDENTITY, Testing::traceMaterial());
    GeometryGroup& lamp = world.group(2);
    Testing::TraceWorld::quad(lamp, -0.03f, -0.03f, 0.03f, 0.03f, 0.f);
    auto material = Testing::traceMaterial();
    material->properties.emission.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
    material->properties.emission.twosided = true;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-4.f, 4.f);
    std::uniform_real_distribution<float> height(1.f, 2.5f);
    for (int i = 0; i < 5000; ++i) {
        Testing::TraceWorld::instance(lamp, AffineTm::translation(Dir(u(rng), u(rng), height(rng))), material,
                                      std::uint64_t(i));
    }
    world.session.tracer().prepare(world.session);
    DirectLightingCore& core = world.session.directLighting();
    core.createLights(&world.session);
    const auto* fallback = dynamic_cast<const HierarchicalDirectSolver*>(core.solver.get());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->tree().width, 10000);
    CombinedDirectSolver combined(world.session);
    ASSERT_TRUE(combined.build(core.lightList()));

    const int regions = 4;
    const int perSide = 3;
    const int batches = 40;
    struct Sum {
        double sum = 0.0;
        double squares = 0.0;
        double count = 0.0;
        void add(double v) {
            sum += v;
            squares += v * v;
            count += 1.0;
        }
        double mean() const { return sum / count; }
        double variance() const { return std::max(squares / count - mean() * mean(), 0.0); }
    };
    const Abstract::DirectLightingSolver* solvers[2] = {fallback, &combined};
    for (int rx = 0; rx < regions; ++rx) {
        for (int ry = 0; ry < regions; ++ry) {
            Sum sums[2];
            for (int s = 0; s < 2; ++s) {
                std::mt19937 pairs(std::uint32_t(100 * rx + 10 * ry + s));
                for (int px = 0; px < perSide; ++px) {
                    for (int py = 0; py < perSide; ++py) {
                        const float x = -4.f + 2.f * (float(rx) + (float(px) + 0.5f) / float(perSide));
                        const float y = -4.f + 2.f * (float(ry) + (float(py) + 0.5f) / float(perSide));
                        BatchArrays arrays(Pos(x, y, 0.f), Dir(0.f, 0.f, 1.f));
                        LightEstimateCache cache;
                        for (int b = 0; b < batches; ++b) {
                            arrays.draw(pairs, 64);
                            const int written = solvers[s]->sampleLights(arrays.batch, 64, cache);
                            double batchSum = 0.0;
                            for (int k = 0; k < written; ++k) {
                                const Dir wi = normalize(arrays.points[k] - arrays.batch.position);
                                const double cosine = std::max(0.f, dot(wi, arrays.batch.normal));
                                batchSum += double(arrays.radiance[k].average()) * cosine /
                                            double(arrays.radiance[k][3]);
                            }
                            sums[s].add(batchSum / 64.0);
                        }
                    }
                }
            }
            const double difference = sums[0].mean() - sums[1].mean();
            const double sigma =
                std::sqrt(sums[0].variance() / sums[0].count + sums[1].variance() / sums[1].count);
            EXPECT_GT(sums[0].mean(), 0.0) << "region " << rx << ", " << ry;
            EXPECT_LT(std::fabs(difference), 5.0 * sigma)
                << "region " << rx << ", " << ry << ": " << sums[0].mean() << " against " << sums[1].mean();
            // The tree's picks follow the receiver: its noise is far below the flat solver's.
            EXPECT_LT(sums[0].variance(), sums[1].variance()) << "region " << rx << ", " << ry;
        }
    }
}

} // namespace
} // namespace Velmix

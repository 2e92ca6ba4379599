/*
 * Checks that the random choice of a light follows the probabilities the solvers themselves
 * report. The first two tests feed fixed numbers to the small pick functions, which take u by
 * reference, choose with it and leave in it the unused part, stretched back over 0 to 1 for the
 * next choice. The last test builds each solver over a PickingWorld, adds up the reported
 * probabilities of its lights and compares them with counted picks. The world owns the lights and
 * the entries a solver is built from, so it is created before the solver and destroyed after it.
 */
#include "core/directLighting/LightPicking.h"

#include "core/directLighting/CombinedDirectSolver.h"
#include "core/directLighting/DirectSolverTesting.h"
#include "core/directLighting/GroupDirectSolverNew.h"
#include "core/scene/materials/bsdf/BsdfTesting.h"
#include "core/shading/TracingTesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace Velmix {
namespace {

using Testing::BatchArrays;
using Testing::TestLight;
using Testing::TraceWorld;

TEST(LightPickingTest, RunningSumPicksRescaleTheNumberAndNeverLandOnAnEmptyStep) {
    struct Case {
        std::vector<float> sums;
        float u;
        int expected;
        float rest;
    };
    // The pick looks up d = u x last sum. For sums 1, 2, 4 and u = 0.375, d = 1.5 lies in the step
    // from 1 to 2, so index 1 is returned and u becomes (1.5 - 1) / 1 = 0.5.
    const Case cases[] = {
        {{1.f, 2.f, 4.f}, 0.f, 0, 0.f},
        {{1.f, 2.f, 4.f}, 0.25f, 1, 0.f}, // d = 1 equals the first sum: the pick moves right
        {{1.f, 2.f, 4.f}, 0.375f, 1, 0.5f},
        {{1.f, 2.f, 4.f}, 0.75f, 2, 0.5f},
        {{1.f, 1.f, 3.f}, 0.5f, 2, 0.25f},      // the empty middle step is skipped
        {{0.f, 0.f, 2.f}, 0.f, 2, 0.f},         // leading empty steps too
        {{1.f, 2.f, 2.f}, 1.f, 1, 0.99999988f}, // at the top the last non-empty step is taken
        {{3.f}, 0.5f, 0, 0.5f},
    };
    for (const Case& c : cases) {
        float u = c.u;
        const int i = Detail::pickRunningSum(c.sums.data(), int(c.sums.size()), u);
        EXPECT_EQ(i, c.expected) << "u " << c.u;
        EXPECT_NEAR(u, c.rest, 1e-6f) << "u " << c.u;
        // The rest serves as a fresh number below 1, so even the input u = 1 has to come back
        // smaller than 1.
        EXPECT_LT(u, 1.f);
        EXPECT_GT(Detail::runningSumStep(c.sums.data(), i), 0.f);
    }
}

TEST(LightPickingTest, StrategyChoiceRescalesIntoTheChosenShare) {
    Detail::StrategyFractions f;
    f.local = 0.2f;
    f.global = 0.3f;
    f.uniform = 0.5f;
    f.cdf[0] = 0.2f;
    f.cdf[1] = 0.5f;
    f.cdf[2] = 1.f;
    // The number is measured from the start of its share: 0.35 lies in the share from 0.2 to 0.5
    // and leaves (0.35 - 0.2) / 0.3 = 0.5. A boundary belongs to the share on its right, so 0.2
    // chooses strategy 1 with nothing left.
    const struct {
        float u;
        int strategy;
        float rest;
    } cases[] = {
        {0.1f, 0, 0.5f}, {0.2f, 1, 0.f}, {0.35f, 1, 0.5f}, {0.75f, 2, 0.5f}, {0.99999988f, 2, 0.99999976f}};
    for (const auto& c : cases) {
        float u = c.u;
        EXPECT_EQ(f.choose(u), c.strategy) << c.u;
        EXPECT_NEAR(u, c.rest, 1e-6f) << c.u;
    }
}

/// Lights spread over a few instances and two materials, with uneven powers, lit from a receiver
/// among them.
class PickingWorld {
public:
    explicit PickingWorld(int count) {
        materials[0] = Testing::traceMaterial();
        materials[1] = Testing::traceMaterial();
        GeometryGroup& g = world.group();
        TraceWorld::quad(g, -5.f, -5.f, 5.f, 5.f, 0.f);
        for (int i = 0; i < 10; ++i) {
            instances.push_back(
                &TraceWorld::instance(g, AffineTm::translation(Dir(0.f, 0.f, float(i))), materials[0]));
        }
        world.prepare();
        // Seeding with the count gives the same lights whenever that count is used, so both
        // solvers are tested on one and the same set.
        std::mt19937 rng{std::uint32_t(count)};
        std::uniform_real_distribution<float> power(0.2f, 5.f);
        std::uniform_real_distribution<float> place(-4.f, 4.f);
        for (int i = 0; i < count; ++i) {
            owned.push_back(
                std::make_unique<TestLight>(i, power(rng), Pos(place(rng), place(rng), 1.f + place(rng))));
            TestLight* light = owned.back().get();
            // The material changes after every ten lights, the instance with each light: light 13
            // gets instance 3 and material 1. With 1000 lights every instance therefore carries
            // lights of both materials.
            light->instance = instances[std::size_t(i % 10)];
            light->material = materials[(i / 10) % 2].get();
            lights.push_back(light);
            entries.push_back(LightEntry{light, nullptr});
        }
    }

    // The view borrows the storage of entries and is valid only while that vector is not changed.
    ArrayView<const LightEntry> view() const {
        return ArrayView<const LightEntry>(entries.data(), std::int64_t(entries.size()));
    }

    TraceWorld world;
    SharedPtr<Abstract::Material> materials[2];
    std::vector<SceneInstance*> instances;
    std::vector<std::unique_ptr<TestLight>> owned;
    std::vector<TestLight*> lights;
    std::vector<LightEntry> entries;
};

TEST(LightPickingTest, PickFrequenciesMatchTheProbabilitiesTheSolversReport) {
    for (const bool grouped : {false, true}) {
        for (const int count : {1, 10, 1000}) {
            PickingWorld w(count);
            AutoPtr<Abstract::DirectLightingSolver> solver;
            if (grouped) {
                solver.reset(new GroupDirectSolverNew(w.world.session));
            } else {
                solver.reset(new CombinedDirectSolver(w.world.session));
            }
            ASSERT_TRUE(solver->build(w.view()));
            const std::string what =
                std::string(grouped ? "grouped" : "combined") + ", " + std::to_string(count);

            for (const int mode : {LightSampleBatch::FRONT_ONLY, LightSampleBatch::BOTH_SIDES}) {
                BatchArrays arrays(Pos(0.5f, -0.3f, 0.7f), normalize(Dir(0.2f, 0.1f, 1.f)), mode);
                // One cache serves all the lights of a receiver; the other mode starts with a new
                // one.
                LightEstimateCache cache;
                double total = 0.0;
                std::vector<double> probabilities;
                for (TestLight* light : w.lights) {
                    probabilities.push_back(solver->pickProbability(
                        arrays.batch.time, arrays.batch.position, arrays.batch.normal, mode, *light, cache));
                    total += probabilities.back();
                }
                EXPECT_NEAR(total, 1.0, 1e-4) << what;

                const int batches = count == 1000 ? 4000 : 500;
                const Testing::PickCounts counts =
                    Testing::countPicks(*solver, w.lights, arrays, batches, 1234u);
                EXPECT_LT(counts.worstDensityError, 1e-4) << what;
                std::vector<double> expected;
                for (double p : probabilities) {
                    expected.push_back(p * double(counts.pairs));
                }
                // A single light leaves a chi-square test no degree of freedom, so instead it must
                // take every counted pick exactly.
                if (count == 1) {
                    EXPECT_EQ(counts.samples[0], double(counts.pairs)) << what;
                    continue;
                }
                const Testing::ChiSquareResult chi = Testing::chiSquare(counts.samples, expected);
                // Twelve is 2 solvers x 3 light counts x 2 modes: the level of 0.01 is meant for
                // the whole test, so each comparison gets a smaller one.
                EXPECT_GT(chi.pValue, Testing::sidak(0.01, 12))
                    << what << ": chi2 " << chi.statistic << " dof " << chi.degreesOfFreedom;
            }
        }
    }
}

} // namespace
} // namespace Velmix

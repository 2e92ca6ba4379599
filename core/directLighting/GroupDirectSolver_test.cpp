#include "core/directLighting/GroupDirectSolver.h"

#include "core/api/IStats.h"
#include "core/directLighting/lightCuts/LightTreeTesting.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

using Testing::BatchArrays;
using Testing::TestLight;
using Testing::TreeWorld;

float pick(const GroupDirectSolver& solver, const Abstract::Light& light, const Pos& p, const Dir& n) {
    LightEstimateCache cache;
    return solver.pickProbability(0.5f, p, n, LightSampleBatch::FRONT_ONLY, light, cache);
}

TEST(GroupDirectSolverTest, AMeshLightOnOneInstanceIsOneGroupWithLocalPickingOn) {
    TreeWorld w;
    SceneInstance& instance = w.newInstance();
    for (int i = 0; i < 10000; ++i) {
        w.light(1.f, Pos(float(i % 100) * 0.01f, float(i / 100) * 0.01f, 2.f), &instance);
    }
    GroupDirectSolver solver(w.world.session);
    ASSERT_TRUE(solver.build(w.view()));
    ASSERT_EQ(solver.groups().size(), 1u);
    EXPECT_EQ(solver.groups()[0].singleLight, nullptr);
    EXPECT_FLOAT_EQ(solver.groups()[0].power, 10000.f);
    EXPECT_NEAR(solver.groups()[0].center.x(), 0.495f, 1e-4f);
    EXPECT_EQ(w.world.stats.getCounter(IStats::LIGHT_GROUPS), 1u);
    const Detail::StrategyFractions& f = solver.fractions();
    EXPECT_FLOAT_EQ(f.local, 0.33f);
    // Through the local and uniform strategies every triangle gets its share of the group's,
    // through the global one its share of the power.
    for (const int i : {0, 4321, 9999}) {
        EXPECT_NEAR(pick(solver, *w.owned[std::size_t(i)], Pos(), Dir(0.f, 0.f, 1.f)),
                    (f.local + f.uniform) / 10000.f + f.global / 10000.f, 1e-9f);
        EXPECT_EQ(w.owned[std::size_t(i)]->groupIndex, 0);
    }
}

TEST(GroupDirectSolverTest, GroupsAreInstancesByIdAndLightsWithoutInstanceAlone) {
    TreeWorld w;
    SceneInstance& a = w.newInstance();
    // An instance with a's id: the same group.
    SceneInstance twin(*w.floor, a.getId(), 0, nullptr);
    SceneInstance& b = w.newInstance();
    TestLight& a0 = w.light(1.f, Pos(0.f, 0.f, 1.f), &a);
    TestLight& t0 = w.light(1.f, Pos(1.f, 0.f, 1.f), &twin);
    TestLight& b0 = w.light(1.f, Pos(0.f, 1.f, 1.f), &b);
    TestLight& sky = w.light(1.f, Pos());
    sky.environment = true;
    TestLight& host1 = w.light(1.f, Pos(0.f, 0.f, 3.f));
    TestLight& host2 = w.light(1.f, Pos(0.f, 0.f, 4.f));
    GroupDirectSolver solver(w.world.session);
    ASSERT_TRUE(solver.build(w.view()));
    ASSERT_EQ(solver.groups().size(), 5u);
    // Lights without instance first, one group each, in list order; then by instance id.
    EXPECT_EQ(sky.groupIndex, 0);
    EXPECT_EQ(host1.groupIndex, 1);
    EXPECT_EQ(host2.groupIndex, 2);
    EXPECT_EQ(solver.groups()[2].singleLight, &host2);
    EXPECT_EQ(a0.groupIndex, 3);
    EXPECT_EQ(t0.groupIndex, 3);
    EXPECT_EQ(t0.indexInGroup, 1);
    EXPECT_EQ(b0.groupIndex, 4);
    // A group of one light on an instance estimates itself.
    EXPECT_EQ(solver.groups()[4].singleLight, &b0);

    // The probabilities at a receiver sum to one, and the samples carry them.
    float total = 0.f;
    for (const auto& light : w.owned) {
        total += pick(solver, *light, Pos(0.2f, 0.3f, 0.f), Dir(0.f, 0.f, 1.f));
    }
    EXPECT_NEAR(total, 1.f, 1e-5f);
    BatchArrays arrays(Pos(0.2f, 0.3f, 0.f), Dir(0.f, 0.f, 1.f));
    const Testing::PickCounts counts = Testing::countPicks(solver, w.lights(), arrays, 2000, 9);
    EXPECT_LT(counts.worstDensityError, 1e-5);
    for (std::size_t i = 0; i < w.owned.size(); ++i) {
        const double expected = double(counts.pairs) *
                                double(pick(solver, *w.owned[i], arrays.batch.position, arrays.batch.normal));
        EXPECT_NEAR(counts.samples[i], expected, 5.0 * std::sqrt(expected)) << i;
    }
}

TEST(GroupDirectSolverTest, AGroupBehindTheReceiverKeepsItsFlooredEstimate) {
    TreeWorld w;
    SceneInstance& instance = w.newInstance();
    w.light(2.f, Pos(0.f, 0.f, -1.f), &instance);
    w.light(2.f, Pos(0.f, 0.f, -3.f), &instance);
    GroupDirectSolver solver(w.world.session);
    ASSERT_TRUE(solver.build(w.view()));
    ASSERT_EQ(solver.groups().size(), 1u);
    // Centre 2 below the receiver: 0.2 x power / distance^3.
    EXPECT_NEAR(solver.groupEstimate(solver.groups()[0], 0.5f, Pos(), Dir(0.f, 0.f, 1.f)), 0.2f * 4.f / 8.f,
                1e-5f);
    EXPECT_GT(pick(solver, *w.owned[0], Pos(), Dir(0.f, 0.f, 1.f)), 0.f);
}

TEST(GroupDirectSolverTest, MoreThan255GroupsSwitchLocalPickingOff) {
    for (const int groups : {255, 256}) {
        TreeWorld w;
        for (int g = 0; g < groups; ++g) {
            w.light(1.f, Pos(float(g % 16), float(g / 16), 1.f), &w.newInstance());
        }
        GroupDirectSolver solver(w.world.session);
        ASSERT_TRUE(solver.build(w.view()));
        const Detail::StrategyFractions& f = solver.fractions();
        if (groups == 255) {
            EXPECT_FLOAT_EQ(f.local, 0.33f);
        } else {
            EXPECT_EQ(f.local, 0.f);
            EXPECT_NEAR(f.global, 0.33f / 0.67f, 1e-6f);
            EXPECT_NEAR(f.uniform, 0.34f / 0.67f, 1e-6f);
        }
        // Without estimates, samples still come out with their probabilities.
        BatchArrays arrays(Pos(3.f, 3.f, 0.f), Dir(0.f, 0.f, 1.f));
        const Testing::PickCounts counts = Testing::countPicks(solver, w.lights(), arrays, 20, 3);
        EXPECT_LT(counts.worstDensityError, 1e-5) << groups;
    }
}

TEST(GroupDirectSolverTest, NoLightsMeanNoSamplesAndCertainPicks) {
    TreeWorld w;
    TestLight& dark = w.light(0.f, Pos(0.f, 0.f, 1.f), &w.newInstance());
    GroupDirectSolver solver(w.world.session);
    ASSERT_TRUE(solver.build(w.view()));
    EXPECT_EQ(dark.groupIndex, -1);
    EXPECT_EQ(dark.solverIndex, -1);
    BatchArrays arrays;
    std::mt19937 rng(1);
    arrays.draw(rng, 64);
    LightEstimateCache cache;
    EXPECT_EQ(solver.sampleLights(arrays.batch, 64, cache), 0);
    EXPECT_EQ(pick(solver, dark, Pos(), Dir(0.f, 0.f, 1.f)), 1.f);
}

} // namespace
} // namespace Velmix

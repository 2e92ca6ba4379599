/*
 * Builds light trees from hand-placed lights and checks the nodes that come out: grouping, ids,
 * flags, probabilities, emission planes and the reaction to bad settings. A test fills a
 * TreeWorld, takes the settings from its session, changes some of them, runs build on the world's
 * view and then follows the tree's root, its environment nodes and the lights' treeNode pointers.
 * Those pointers are state shared between the lights and the tree, written by build, so they are
 * read while the tree still stands. Tables of cases get a fresh world per case, which keeps log
 * lines and counters of one case out of the next.
 */
#include "core/directLighting/lightCuts/LightTree.h"

#include "core/api/IStats.h"
#include "core/directLighting/lightCuts/LightTreeTesting.h"
#include "core/scene/lights/LightTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Velmix {
namespace {

using Testing::BoxLight;
using Testing::TestLight;
using Testing::TreeWorld;

constexpr float INF = std::numeric_limits<float>::infinity();

// Returns a fresh copy read from the session. A test may spoil its copy and still get the
// session's own values from a second call, which the test of bad metrics relies on.
HierarchicalSolverSettings settingsOf(TreeWorld& w) {
    return HierarchicalSolverSettings::read(w.world.session);
}

// Matches by prefix, so that other messages in the same log do not count and the build time at the
// line's end does not matter.
int logLines(const TreeWorld& w) {
    int n = 0;
    for (const String& text : w.world.logger.texts()) {
        n += text.startsWith(u"LightTree built: ") ? 1 : 0;
    }
    return n;
}

TEST(LightTreeTest, LightsWithoutPowerAndEnvironmentLightsBeyondTheSecondStayOut) {
    struct Case {
        const char* name;
        std::vector<float> finitePowers;
        int environments;
        // Nodes a binary tree over the finite lights has, 2n - 1 for n leaves: two lights give 3.
        // The checks below use it just to tell whether there is a tree at all.
        int nodes;
        int envNodes;
    };
    // Zero, negative, NaN and infinite power must each keep a finite light out, so the first case
    // has four lights and still no root.
    const Case cases[] = {
        {"nothing with power", {0.f, -1.f, std::nanf(""), INF}, 0, 0, 0},
        {"environments only", {}, 3, 0, 2},
        {"environments and finite lights", {1.f, 2.f}, 3, 3, 2},
    };
    for (const Case& c : cases) {
        TreeWorld w;
        // A preset that the build would not arrive at here by itself: finding 77 afterwards shows
        // that the counter was left alone, not reset to zero.
        w.world.stats.setSceneCounter(IStats::LIGHT_GROUPS, 77);
        std::vector<TestLight*> finite;
        std::vector<TestLight*> environments;
        for (const float p : c.finitePowers) {
            finite.push_back(&w.light(p, Pos(0.f, 0.f, 1.f), &w.newInstance()));
        }
        for (int e = 0; e < c.environments; ++e) {
            environments.push_back(&w.light(1.f, Pos()));
            environments.back()->environment = true;
        }
        LightTree tree;
        tree.build(w.view(), settingsOf(w), w.world.session);
        // The first case lists four powers, none of which becomes a leaf, so the length of the
        // list counts only when a tree is expected.
        const int finiteLeaves = int(c.nodes > 0 ? c.finitePowers.size() : 0);
        EXPECT_EQ(tree.width, finiteLeaves) << c.name;
        EXPECT_EQ(tree.root == nullptr, c.nodes == 0) << c.name;
        EXPECT_EQ(tree.environmentNodeCount, c.envNodes) << c.name;
        // Nothing is logged without a finite light; the group counter stays without any light.
        EXPECT_EQ(logLines(w), c.nodes > 0 ? 1 : 0) << c.name;
        if (c.envNodes == 0 && c.nodes == 0) {
            EXPECT_EQ(w.world.stats.getCounter(IStats::LIGHT_GROUPS), 77u) << c.name;
        }
        for (std::size_t e = 0; e < environments.size(); ++e) {
            const auto* node = static_cast<const LightTreeNode*>(environments[e]->treeNode);
            // With three environments this is e = 2. It must have no node, and the continue keeps
            // the checks below from reading environmentNodes beyond its two entries.
            if (e >= 2) {
                EXPECT_EQ(node, nullptr) << c.name;
                continue;
            }
            // An ASSERT because the node is dereferenced next; it leaves the whole test, so later
            // cases do not run after a failure here.
            ASSERT_NE(node, nullptr) << c.name;
            EXPECT_EQ(node, tree.environmentNodes[e]);
            EXPECT_EQ(node->flags, LightTreeNode::LEAF | LightTreeNode::ENVIRONMENT);
            // Environment ids start at twice the number of finite leaves, above the 2n - 1 nodes
            // of the tree: with two finite lights they are 4 and 5, with none 0 and 1.
            EXPECT_EQ(node->id, 2 * finiteLeaves + int(e)) << c.name;
        }
        // Lights that were refused must not point to a node. In the case with environments only,
        // the list is empty and nothing is checked.
        if (c.nodes == 0) {
            for (const TestLight* l : finite) {
                EXPECT_EQ(l->treeNode, nullptr) << c.name;
            }
        }
    }
}

TEST(LightTreeTest, OneFiniteLightIsTheRootWithEitherAlgorithm) {
    // Algorithm 0 clusters top-down, 1 bottom-up. A single light leaves neither of them anything
    // to split or merge, so the leaf itself has to become the root, with id 0 and height 1.
    for (const int algorithm : {0, 1}) {
        TreeWorld w;
        TestLight& l = w.light(3.f, Pos(0.f, 0.f, 1.f), &w.newInstance());
        HierarchicalSolverSettings s = settingsOf(w);
        s.clusteringAlgorithm = algorithm;
        LightTree tree;
        tree.build(w.view(), s, w.world.session);
        ASSERT_NE(tree.root, nullptr);
        EXPECT_EQ(tree.root->light, &l);
        EXPECT_EQ(tree.root->id, 0);
        EXPECT_EQ(tree.width, 1);
        EXPECT_EQ(tree.height, 1);
        EXPECT_EQ(l.solverIndex, 0);
        // Without this check the loop below would also pass on a log that has no such line.
        ASSERT_EQ(logLines(w), 1);
        for (const LogMessage& message : w.world.logger.messages) {
            // The measured time differs from run to run, so the text is compared at its two ends
            // and the number between them stays open.
            if (message.text.startsWith(u"LightTree built: ")) {
                EXPECT_TRUE(message.text.startsWith(u"LightTree built: width 1, height 1, time "))
                    << message.text.toUtf8();
                EXPECT_TRUE(message.text.endsWith(u" ms"));
                EXPECT_EQ(message.type, LogMessage::STATUS);
            }
        }
    }
}

TEST(LightTreeTest, TheEnvironmentIsDampedOnlyWhenMoreThanTwoLightsTakePart) {
    // One finite light plus the sky makes two lights, which is not yet enough for damping; two
    // finite lights plus the sky make three, and the limit applies.
    for (const int finiteLights : {1, 2}) {
        TreeWorld w;
        TestLight& sky = w.light(1000.f, Pos());
        sky.environment = true;
        for (int i = 0; i < finiteLights; ++i) {
            w.light(1.f, Pos(float(i), 0.f, 1.f), &w.newInstance());
        }
        const HierarchicalSolverSettings s = settingsOf(w);
        LightTree tree;
        tree.build(w.view(), s, w.world.session);
        ASSERT_EQ(tree.environmentNodeCount, 1);
        // An environment's power becomes an intensity through the square of a quarter of the
        // scene's diagonal. For a power of 1000 the result passes the damped limit of 2 * 2 = 4
        // once the quarter exceeds about 0.064, so the two cases expect clearly different values.
        const float quarter = 0.25f * s.sceneDiagonal;
        const float scaled = 1000.f * quarter * quarter;
        // Damping limits the environment to twice the finite power.
        const float expected = finiteLights == 1 ? scaled : 2.f * float(finiteLights);
        // The tolerance is relative, since the undamped value grows with the scene: for the damped
        // 4 it is 0.004.
        EXPECT_NEAR(tree.environmentNodes[0]->intensity, expected, 1e-3f * expected) << finiteLights;
    }
}

TEST(LightTreeTest, GroupsAreOneInstanceAndMaterialAndTheProbabilitiesSumToTheNonLocalShare) {
    TreeWorld w;
    SceneInstance& a = w.newInstance();
    SceneInstance& b = w.newInstance();
    const auto m1 = w.emitter();
    const auto m2 = w.emitter();
    // Instance a: two materials; instance b: three lights of one material; a host light alone.
    TestLight& a2 = w.light(1.f, Pos(0.f, 0.f, 1.f), &a, m2.get());
    TestLight& a1 = w.light(1.f, Pos(1.f, 0.f, 1.f), &a, m1.get());
    for (int i = 0; i < 3; ++i) {
        w.light(float(i + 1), Pos(float(i), 1.f, 1.f), &b, m1.get());
    }
    w.light(2.f, Pos(0.f, 2.f, 1.f));
    TestLight& sky = w.light(1.f, Pos());
    sky.environment = true;

    HierarchicalSolverSettings s = settingsOf(w);
    s.clusteringStart = 1;
    LightTree tree;
    tree.build(w.view(), s, w.world.session);
    // The five groups are a with m2, a with m1, b with m1, the light without an instance, and the
    // sky: the environment counts as a group of its own.
    EXPECT_EQ(w.world.stats.getCounter(IStats::LIGHT_GROUPS), 5u);
    ASSERT_NE(tree.root, nullptr);
    Testing::expectWellFormed(tree, {});

    double total = 0.0;
    // Leaves alone are added up. The check of the root below shows that it already carries the sum
    // of its leaves, so adding inner nodes would count lights twice. The environment is added
    // apart because it does not hang below the root.
    for (const LightTreeNode* node : Testing::preorder(tree.root)) {
        total += node->isLeaf() ? double(node->probability) : 0.0;
    }
    total += double(tree.environmentNodes[0]->probability);
    EXPECT_NEAR(total, double(s.globalFraction + s.restFraction), 1e-6);
    EXPECT_NEAR(tree.root->probability + tree.environmentNodes[0]->probability,
                s.globalFraction + s.restFraction, 1e-6f);

    // A group of one light takes a whole group share; lights of one group split theirs by power.
    const auto* leafA1 = static_cast<const LightTreeNode*>(a1.treeNode);
    const auto* leafA2 = static_cast<const LightTreeNode*>(a2.treeNode);
    // Both lights have power 1 and are alone in their groups, so the two materials of one instance
    // must not make them share a single group's part.
    EXPECT_FLOAT_EQ(leafA1->probability, leafA2->probability);
    // Finite power 10; the environment's share is its (damped) intensity.
    EXPECT_NEAR(leafA1->probability - s.restFraction / 5.f,
                s.globalFraction / (10.f + tree.environmentNodes[0]->intensity), 1e-6f);
}

TEST(LightTreeTest, TheGroupsOfOneInstanceFollowTheirFirstLights) {
    TreeWorld w;
    SceneInstance& instance = w.newInstance();
    const auto m1 = w.emitter();
    const auto m2 = w.emitter();
    // Materials alternate: the lights of m2 still form one group, which comes first.
    TestLight& l0 = w.light(1.f, Pos(0.f, 0.f, 1.f), &instance, m2.get());
    TestLight& l1 = w.light(1.f, Pos(1.f, 0.f, 1.f), &instance, m1.get());
    TestLight& l2 = w.light(1.f, Pos(0.f, 1.f, 1.f), &instance, m2.get());
    LightTree tree;
    tree.build(w.view(), settingsOf(w), w.world.session);
    EXPECT_EQ(w.world.stats.getCounter(IStats::LIGHT_GROUPS), 2u);
    ASSERT_NE(tree.root, nullptr);
    // The order of first lights decides the sides: l0 opens the group of m2, which goes left, and
    // l1 opens the group of m1, which goes right. A group of one light has no inner node, so the
    // right child is l1's leaf itself.
    EXPECT_EQ(tree.root->right, l1.treeNode);
    // l0 and l2 must have the same parent although l1 was added between them.
    EXPECT_EQ(tree.root->left, static_cast<LightTreeNode*>(l0.treeNode)->parent);
    EXPECT_EQ(tree.root->left, static_cast<LightTreeNode*>(l2.treeNode)->parent);
    // An inner node keeps a material when its lights agree on it. The left pair shares m2; the
    // root covers m1 and m2 and so has none, but its lights still share one instance.
    EXPECT_EQ(tree.root->left->material, m2.get());
    EXPECT_EQ(tree.root->material, nullptr);
    EXPECT_EQ(tree.root->instance, &instance);
}

// Both limits lie at 3000: that many groups, or that many lights in a group, still cluster
// bottom-up, and one more makes the build go top-down.
TEST(LightTreeTest, BottomUpClusteringHasItsLimitsOfGroupsAndGroupSize) {
    struct Case {
        int groups;
        int lightsPerGroup;
        bool bottomUp;
    };
    for (const Case c :
         {Case{3000, 1, true}, Case{3001, 1, false}, Case{1, 3000, true}, Case{1, 3001, false}}) {
        TreeWorld w;
        const auto material = w.emitter();
        // The single group needs one instance for all its lights. In the other cases each group
        // gets its own instance, and that alone separates the groups, since the material is the
        // same for all.
        SceneInstance* shared = c.groups == 1 ? &w.newInstance() : nullptr;
        for (int g = 0; g < c.groups; ++g) {
            SceneInstance* instance = shared ? shared : &w.newInstance();
            for (int i = 0; i < c.lightsPerGroup; ++i) {
                // Numbers the lights across all groups and lays them on a grid 64 wide, so that no
                // two coincide: light 130 goes to x = 2, y = 2.
                const int k = g * c.lightsPerGroup + i;
                w.light(1.f, Pos(float(k % 64), float(k / 64), 1.f), instance, material.get());
            }
        }
        HierarchicalSolverSettings s = settingsOf(w);
        // A metric that does not exist stops only the bottom-up path.
        s.clusteringMetric = 9;
        LightTree tree;
        if (c.bottomUp) {
            // The exception serves as the sign that the bottom-up path was taken. The other branch
            // builds with the same bad metric and must not throw, as top-down does not look at it.
            EXPECT_THROW(tree.build(w.view(), s, w.world.session), Exception)
                << c.groups << " x " << c.lightsPerGroup;
            EXPECT_EQ(tree.root, nullptr);
        } else {
            tree.build(w.view(), s, w.world.session);
            EXPECT_EQ(tree.width, c.groups * c.lightsPerGroup);
        }
    }
}

// Lights at one point give a split by position nothing to separate, so the index range is halved
// instead; otherwise the split would never get smaller.
TEST(LightTreeTest, TopDownSplitsCoincidentLightsByIndex) {
    TreeWorld w;
    SceneInstance& instance = w.newInstance();
    const auto material = w.emitter();
    for (int i = 0; i < 7; ++i) {
        w.light(1.f, Pos(0.5f, 0.5f, 1.f), &instance, material.get());
    }
    HierarchicalSolverSettings s = settingsOf(w);
    s.clusteringAlgorithm = 0;
    LightTree tree;
    tree.build(w.view(), s, w.world.session);
    ASSERT_NE(tree.root, nullptr);
    Testing::expectWellFormed(tree, {});
    // Seven lights split into 4 and 3. The longest path then goes 7, 4, 2, 1, which gives the
    // height of 4 checked below.
    EXPECT_EQ(Testing::leafCount(tree.root->left), 4);
    EXPECT_EQ(Testing::leafCount(tree.root->right), 3);
    EXPECT_EQ(tree.height, 4);
}

TEST(LightTreeTest, EveryAlgorithmMetricStructureAndStartBuildsAWellFormedTree) {
    TreeWorld w;
    // A fixed seed makes the engine yield the same sequence in each run, so a failing combination
    // can be repeated.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-2.f, 2.f);
    std::uniform_real_distribution<float> power(0.1f, 5.f);
    std::vector<SceneInstance*> instances;
    for (int g = 0; g < 4; ++g) {
        instances.push_back(&w.newInstance());
    }
    const auto m1 = w.emitter();
    const auto m2 = w.emitter(true);
    std::vector<const Abstract::Light*> members;
    // The remainders by 4 and 3 mix instances and materials into eight groups: m1 has 10 lights in
    // each instance, m2 has 6 in the first and 5 in the others. Ten is also the size from which a
    // wrong structure is noticed in the test below.
    for (int i = 0; i < 61; ++i) {
        TestLight& l = w.light(power(rng), Pos(u(rng), u(rng), 1.f + u(rng)), instances[std::size_t(i % 4)],
                               i % 3 ? m1.get() : m2.get());
        const Dir axis = normalize(Dir(u(rng), u(rng), u(rng)));
        // Both corners are the same point, so the light emits around a single axis.
        l.directions = BBox(Pos(axis.asFloat4()), Pos(axis.asFloat4()));
        // The sky is not put in this list, because environment nodes stay outside the tree that
        // expectWellFormed compares with it.
        members.push_back(&l);
    }
    TestLight& sky = w.light(1.f, Pos());
    sky.environment = true;
    // One world serves all combinations, so each build also has to cope with lights that an
    // earlier tree used. That makes 6 * 3 * 2 = 36 bottom-up builds and a single top-down one.
    for (const int algorithm : {0, 1}) {
        for (int metric = 0; metric <= 5; ++metric) {
            for (int structure = 0; structure <= 2; ++structure) {
                for (const int start : {0, 1}) {
                    HierarchicalSolverSettings s = settingsOf(w);
                    s.clusteringAlgorithm = algorithm;
                    s.clusteringMetric = metric;
                    s.clusteringStructure = structure;
                    s.clusteringStart = start;
                    LightTree tree;
                    tree.build(w.view(), s, w.world.session);
                    SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << " metric " << metric
                                                    << " structure " << structure << " start " << start);
                    EXPECT_EQ(tree.width, 61);
                    EXPECT_EQ(tree.environmentNodeCount, 1);
                    Testing::expectWellFormed(tree, members);
                    EXPECT_NEAR(tree.root->probability + tree.environmentNodes[0]->probability,
                                s.globalFraction + s.restFraction, 1e-5f);
                    if (algorithm == 0) {
                        break; // the other settings do not matter top-down
                    }
                }
                // This break and the next one leave the outer loops too, since the first break
                // ends just the loop over start.
                if (algorithm == 0) {
                    break;
                }
            }
            if (algorithm == 0) {
                break;
            }
        }
    }
}

TEST(LightTreeTest, ABadMetricOrStructureStopsAndLeavesNothingBehind) {
    struct Case {
        int metric;
        int structure;
        int lights;
        bool stops;
    };
    // Metrics run from 0 to 5 and structures from 0 to 2. A wrong metric stops even a build of 4
    // lights, but a wrong structure is noticed from 10 lights on: with 9 the structure 3 builds
    // normally.
    for (const Case c : {Case{6, 1, 4, true}, Case{-1, 1, 4, true}, Case{2, 3, 10, true},
                         Case{2, 3, 9, false}, Case{2, -1, 12, true}}) {
        TreeWorld w;
        SceneInstance& instance = w.newInstance();
        const auto material = w.emitter();
        for (int i = 0; i < c.lights; ++i) {
            w.light(1.f, Pos(float(i), 0.f, 1.f), &instance, material.get());
        }
        HierarchicalSolverSettings s = settingsOf(w);
        s.clusteringMetric = c.metric;
        s.clusteringStructure = c.structure;
        LightTree tree;
        // A tree that was built before is replaced either way.
        tree.build(w.view(), settingsOf(w), w.world.session);
        if (!c.stops) {
            tree.build(w.view(), s, w.world.session);
            EXPECT_EQ(tree.width, c.lights);
            continue;
        }
        try {
            tree.build(w.view(), s, w.world.session);
            // Reached only when build returns. ADD_FAILURE records the failure and goes on, so the
            // state of the tree is still checked afterwards.
            ADD_FAILURE() << "no exception for metric " << c.metric << ", structure " << c.structure;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.getMessage().startsWith(u"STOP@")) << e.what();
        }
        // The failed build must drop the earlier tree as well as its own unfinished one, and the
        // lights must let go of both; a pointer kept here would lead to a freed node.
        EXPECT_EQ(tree.root, nullptr);
        for (const TestLight* l : w.lights()) {
            EXPECT_EQ(l->treeNode, nullptr);
        }
        // The same object has to be usable again after the exception, without a call to clear in
        // between.
        tree.build(w.view(), settingsOf(w), w.world.session);
        EXPECT_EQ(tree.width, c.lights);
    }
}

TEST(LightTreeTest, LeavesTakeTheirFlagsFromTheMaterialAndTheLight) {
    const auto beam = Testing::beamProfile();       // lights one hemisphere
    const auto uniform = Testing::uniformProfile(); // lights both
    struct Case {
        const char* name;
        bool material;
        bool twoSided;
        SharedPtr<Abstract::DirectionDistribution> profile;
        bool emissionCentre;
        std::uint32_t flags;
    };
    using F = LightTreeNode;
    // Sidedness can come from the material, from a profile that lights both hemispheres, or from
    // having no material at all. TWO_SIDED_PLAIN is set just where no profile is involved, and a
    // leaf has either NO_IES or the pair IES and ONLY_IES.
    const Case cases[] = {
        {"one-sided", true, false, nullptr, false, F::LEAF | F::NO_IES},
        {"two-sided", true, true, nullptr, false,
         F::LEAF | F::NO_IES | F::TWO_SIDED_LEAF | F::TWO_SIDED | F::TWO_SIDED_PLAIN},
        {"one-sided profile", true, false, beam, false, F::LEAF | F::IES | F::ONLY_IES},
        {"profile on both sides", true, false, uniform, false,
         F::LEAF | F::IES | F::ONLY_IES | F::TWO_SIDED_LEAF | F::TWO_SIDED},
        {"no material", false, false, nullptr, false,
         F::LEAF | F::NO_IES | F::TWO_SIDED_LEAF | F::TWO_SIDED | F::TWO_SIDED_PLAIN},
        {"emission centre", true, false, nullptr, true, F::LEAF | F::NO_IES | F::EMISSION_CENTER},
    };
    for (const Case& c : cases) {
        TreeWorld w;
        const auto material = w.emitter(c.twoSided);
        material->properties.emission.ies = c.profile;
        BoxLight& l = w.boxLight(1.f, BBox(Pos(0.f, 0.f, 1.f), Pos(1.f, 1.f, 1.f)), &w.newInstance(),
                                 c.material ? material.get() : nullptr);
        if (c.emissionCentre) {
            // A box of zero size above the light, which itself lies flat at z = 1; the different
            // height shows below which of the two the node's middle comes from.
            l.centres.push_back(BBox(Pos(0.5f, 0.5f, 3.f), Pos(0.5f, 0.5f, 3.f)));
        }
        LightTree tree;
        tree.build(w.view(), settingsOf(w), w.world.session);
        ASSERT_NE(tree.root, nullptr);
        EXPECT_EQ(tree.root->flags, c.flags) << c.name;
        EXPECT_EQ(tree.root->material, c.material ? material.get() : nullptr);
        const bool profile = bool(c.profile);
        // Entries 0 and 1 hold the range of exponents without a profile, 2 and 3 the range with
        // one. A single leaf has one exponent, so both ends of its range are equal, and the other
        // range starts at 0.
        EXPECT_EQ(tree.root->exponentRange[profile ? 2 : 0], tree.root->exponentRange[profile ? 3 : 1])
            << c.name;
        EXPECT_EQ(tree.root->exponentRange[profile ? 0 : 2], 0.f) << c.name;
        EXPECT_FLOAT_EQ(tree.root->emissionCenterMid[2], c.emissionCentre ? 3.f : 1.f) << c.name;
    }
}

TEST(LightTreeTest, AnEmissionPlaneIsKeptOnlyWhereItConfinesTheLight) {
    const Dir up(0.f, 0.f, 1.f);
    // Leans about 1.1 degrees off the normal, which the plane tolerates at the cost of some slack.
    // The far case below leans 30 degrees and loses the plane.
    const Dir leaning = normalize(Dir(0.02f, 0.f, 1.f));
    struct Case {
        const char* name;
        Dir axisLo;
        Dir axisHi;
        bool moving;
        bool centre;
        bool plane;
        bool slack;
        /// How far the farthest point the light emits from lies from its box's centre.
        float reach;
    };
    // The light's plane bounds it over the frame, from wherever it emits or measures its emission
    // from: the tree keeps it, widened where the emission directions lean off its normal.
    const float halfDiagonal = std::sqrt(0.5f);
    // The reach is measured from the box's centre at (0.5, 0.5, 1): a corner is sqrt(0.25 + 0.25),
    // about 0.71, away, and the emission centre at z = 3 is 2 away.
    const Case cases[] = {
        {"one axis along the normal", up, up, false, false, true, false, halfDiagonal},
        {"axes leaning a little", up, leaning, false, false, true, true, halfDiagonal},
        {"axes leaning far", up, Dir(0.5f, 0.f, 0.866f), false, false, false, false, halfDiagonal},
        {"moving", up, up, true, false, true, false, halfDiagonal},
        {"emission centre, axes leaning a little", up, leaning, false, true, true, true, 2.f},
    };
    for (const Case& c : cases) {
        TreeWorld w;
        BoxLight& l = w.boxLight(1.f, BBox(Pos(0.f, 0.f, 1.f), Pos(1.f, 1.f, 1.f)), &w.newInstance(),
                                 w.emitter().get());
        l.hasHalfSpace = true;
        l.halfSpaceNormal = up;
        // The corners are ordered per component, since an axis that leans has a larger x but a
        // smaller z than the upright one: the far case gives (0, 0, 0.866) to (0.5, 0, 1).
        l.directions = BBox(min(c.axisLo.asFloat4(), c.axisHi.asFloat4()),
                            max(c.axisLo.asFloat4(), c.axisHi.asFloat4()));
        l.moving = c.moving;
        if (c.centre) {
            // In front of the plane, two units from the light's centre.
            l.centres.push_back(BBox(Pos(0.5f, 0.5f, 3.f), Pos(0.5f, 0.5f, 3.f)));
        }
        LightTree tree;
        tree.build(w.view(), settingsOf(w), w.world.session);
        ASSERT_NE(tree.root, nullptr);
        EXPECT_EQ(bool(tree.root->flags & LightTreeNode::EMISSION_PLANE), c.plane) << c.name;
        EXPECT_EQ(tree.root->planeSlack > 0.f, c.slack) << c.name;
        if (c.plane) {
            // The plane point moves back below the emitter by the slack's share of the distance to
            // the farthest point the light emits from.
            EXPECT_NEAR(tree.root->planePoint[2], 1.f - tree.root->planeSlack * c.reach, 1e-5f) << c.name;
            // Bounds the widening: with a reach of 2 the slack has to stay below 0.05. A slack of
            // 0.02, for example, would put the point at 1 - 0.02 * 2 = 0.96.
            EXPECT_GT(tree.root->planePoint[2], 0.9f) << c.name;
        }
    }
}

TEST(LightTreeTest, PlanesMergeOnlyWhenTheNormalsNearlyAgree) {
    struct Case {
        float degrees;
        bool plane;
    };
    for (const Case c : {Case{0.f, true}, Case{0.5f, true}, Case{1.f, false}}) {
        TreeWorld w;
        SceneInstance& instance = w.newInstance();
        const auto material = w.emitter();
        const float a = c.degrees * float(M_PI) / 180.f;
        // The second normal is tilted by the angle in the xz plane; sine and cosine keep it at
        // unit length.
        const Dir normals[2] = {Dir(0.f, 0.f, 1.f), Dir(std::sin(a), 0.f, std::cos(a))};
        for (int i = 0; i < 2; ++i) {
            BoxLight& l =
                w.boxLight(1.f, BBox(Pos(float(2 * i), 0.f, 1.f), Pos(float(2 * i) + 1.f, 1.f, 1.f)),
                           &instance, material.get());
            l.hasHalfSpace = true;
            l.halfSpaceNormal = normals[i];
            // Each light emits exactly along its own normal, so neither leaf needs slack by itself
            // and what the root shows comes from the merge.
            l.directions = BBox(Pos(normals[i].asFloat4()), Pos(normals[i].asFloat4()));
        }
        LightTree tree;
        tree.build(w.view(), settingsOf(w), w.world.session);
        ASSERT_NE(tree.root, nullptr);
        // On a leaf the checks below would tell nothing about merging two planes.
        ASSERT_FALSE(tree.root->isLeaf());
        EXPECT_EQ(bool(tree.root->flags & LightTreeNode::EMISSION_PLANE), c.plane) << c.degrees;
        // Slack is expected at 0.5 degrees alone: equal normals need none, and at 1 degree there
        // is no plane left to widen.
        EXPECT_EQ(tree.root->planeSlack > 0.f, c.degrees > 0.f && c.plane) << c.degrees;
    }
}

TEST(LightTreeTest, DegenerateLightSetsBuildAndFreeWithoutRecursion) {
    // Nested boxes that all end at x = 1: every midpoint split takes the outermost light alone,
    // so the top-down tree is as deep as there are lights.
    const int n = 6000;
    TreeWorld w;
    SceneInstance& instance = w.newInstance();
    const auto material = w.emitter();
    // The lights from number k on fill x from k / 8192 to 1, whose middle is also the centre of
    // light k, while the later centres lie beyond it. For k = 0 the split is at 0.5 and light 1 is
    // centred at about 0.50006, so light 0 is cut off alone.
    for (int i = 0; i < n; ++i) {
        w.boxLight(1.f, BBox(Pos(float(i) / 8192.f, 0.f, 1.f), Pos(1.f, 0.f, 1.f)), &instance,
                   material.get());
    }
    HierarchicalSolverSettings s = settingsOf(w);
    s.clusteringAlgorithm = 0;
    LightTree tree;
    tree.build(w.view(), s, w.world.session);
    EXPECT_EQ(tree.width, n);
    // Each level sheds one leaf, so 6000 lights need 5999 inner levels and a last one for the
    // final leaf.
    EXPECT_EQ(tree.height, n);
    tree.clear();
    EXPECT_EQ(tree.root, nullptr);

    // A chain a million nodes deep frees without recursion as well.
    HierarchicalSolverSettings plain;
    // All leaves of the chain refer to this one light and the same boxes, since here the shape of
    // the tree matters and not its contents.
    TestLight light;
    ClusterRecord record;
    record.positionBox = BBox(Pos(0.f, 0.f, 0.f), Pos(1.f, 1.f, 1.f));
    record.directionBox = record.positionBox;
    record.emissionCenterBox = record.positionBox;
    auto* chain = new LightTreeNode(0, &light, 1.f, record.positionBox, record.directionBox,
                                    record.emissionCenterBox, 1.f, 0.f, plain);
    // Each round puts the chain so far and a new leaf under a new inner node. After 999,999 rounds
    // there are a million leaves and 999,999 inner nodes.
    for (int i = 1; i < 1000000; ++i) {
        auto* leaf = new LightTreeNode(i, &light, 1.f, record.positionBox, record.directionBox,
                                       record.emissionCenterBox, 1.f, 0.f, plain);
        chain = new LightTreeNode(-i, chain, leaf, record, plain);
    }
    // Deleting the top node frees all nodes below it, because an inner node owns its children. A
    // destructor that called itself for each level would need a million nested calls and could
    // exhaust the stack.
    delete chain;
}

} // namespace
} // namespace Velmix

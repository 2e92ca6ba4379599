/*
 * Checks the bottom-up clustering of light records: the cost each metric gives a pair, the pair
 * each structure picks, and the tree that clusterRange builds from the picks. Leaves makes one
 * leaf node and one record per point, with node ids from 0, so a test starts the id counter at the
 * number of leaves minus one. Merging changes the records in place and links the nodes through
 * their parents; the tests read the outcome from these links, the counter and the heights.
 * expectValidMerges runs the merge loop by hand to check each pair before it is merged.
 */
#include "core/directLighting/lightCuts/ClusterRange.h"

#include "core/directLighting/DirectSolverTesting.h"
#include "core/directLighting/lightCuts/BBox3CenterDistance.h"
#include "core/directLighting/lightCuts/BBox6CenterDistance.h"
#include "core/directLighting/lightCuts/DiffMetric.h"
#include "core/directLighting/lightCuts/WalterMetric.h"
#include "core/directLighting/lightCuts/WalterMetricDiff.h"
#include "core/directLighting/lightCuts/WalterMetricScaled.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>

namespace Velmix {
namespace {

/// Records of leaves over test lights; the records own nothing, the fixture frees the nodes.
struct Leaves {
    // An empty powers list gives every leaf the power 1; otherwise it needs one entry per point.
    // Each box is a single point and all directions are +z, so clusters differ only in position
    // and power.
    explicit Leaves(const std::vector<Pos>& points, const std::vector<float>& powers = {}) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            lights.push_back(std::make_unique<Testing::TestLight>(int(i)));
            ClusterRecord r;
            r.positionBox = BBox(points[i], points[i]);
            r.directionBox = BBox(Pos(0.f, 0.f, 1.f), Pos(0.f, 0.f, 1.f));
            r.emissionCenterBox = r.positionBox;
            r.metricPositionBox = r.positionBox;
            r.metricDirectionBox = r.directionBox;
            r.height = 1;
            const float power = powers.empty() ? 1.f : powers[i];
            r.node = new LightTreeNode(std::int32_t(i), lights.back().get(), power, r.positionBox,
                                       r.directionBox, r.emissionCenterBox, power, 0.f, settings);
            leaves.push_back(r.node);
            records.push_back(r);
        }
    }
    // A test may leave several trees: with leaves 0 and 1 merged and leaf 2 alone there are two
    // roots. The set keeps each root once, since leaves 0 and 1 both climb to the same one and
    // deleting it twice would be an error. All climbing is done before the first delete, because
    // it reads the parent links.
    ~Leaves() {
        std::set<LightTreeNode*> roots;
        for (LightTreeNode* leaf : leaves) {
            LightTreeNode* node = leaf;
            while (node->parent) {
                node = node->parent;
            }
            roots.insert(node);
        }
        for (LightTreeNode* root : roots) {
            delete root;
        }
    }

    /// The leaf indices below a node.
    std::set<int> below(const LightTreeNode* node) const {
        // The tree is walked with an explicit stack, and leaves are recognised by address. A
        // result as large as the number of leaves means that every leaf was reached.
        std::set<int> result;
        std::vector<const LightTreeNode*> pending{node};
        while (!pending.empty()) {
            const LightTreeNode* m = pending.back();
            pending.pop_back();
            if (m->isLeaf()) {
                for (std::size_t i = 0; i < leaves.size(); ++i) {
                    if (leaves[i] == m) {
                        result.insert(int(i));
                    }
                }
            } else {
                pending.push_back(m->left);
                pending.push_back(m->right);
            }
        }
        return result;
    }

    HierarchicalSolverSettings settings;
    std::vector<std::unique_ptr<Testing::TestLight>> lights;
    std::vector<LightTreeNode*> leaves;
    std::vector<ClusterRecord> records;
};

/// A cost that depends on the first cluster alone: its intensity.
struct FirstIntensity {
    static constexpr bool MERGES_METRIC_BOXES = false;
    // Swapping the arguments changes this cost, which shows in which order a structure hands over
    // the two clusters.
    static float cost(const ClusterRecord& a, const ClusterRecord&, float) { return a.node->intensity; }
};

TEST(ClusterMetricsTest, CostsOfTwoClusters) {
    Testing::TestLight la(0);
    Testing::TestLight lb(1);
    HierarchicalSolverSettings s;
    ClusterRecord a;
    a.positionBox = BBox(Pos(0.f, 0.f, 0.f), Pos(1.f, 1.f, 1.f));
    a.directionBox = BBox(Pos(0.f, 0.f, 1.f), Pos(0.f, 0.f, 1.f));
    ClusterRecord b;
    b.positionBox = BBox(Pos(2.f, 0.f, 0.f), Pos(3.f, 1.f, 1.f));
    b.directionBox = BBox(Pos(1.f, 0.f, 0.f), Pos(1.f, 0.f, 0.f));
    // The metric boxes stay in the raw coordinates, so the expected values can be worked out by
    // hand: the centres are 2 apart, the directions differ by a squared 2, and BBox6CenterDistance
    // gives sqrt(4 + 2).
    for (ClusterRecord* r : {&a, &b}) {
        r->emissionCenterBox = r->positionBox;
        r->metricPositionBox = r->positionBox;
        r->metricDirectionBox = r->directionBox;
    }
    LightTreeNode na(0, &la, 2.f, a.positionBox, a.directionBox, a.emissionCenterBox, 1.f, 0.f, s);
    LightTreeNode nb(1, &lb, 3.f, b.positionBox, b.directionBox, b.emissionCenterBox, 1.f, 4.f, s);
    a.node = &na;
    b.node = &nb;

    // The union of both boxes has the squared diagonal 11; the union of the two directions the
    // cone cosine 1 / sqrt(2).
    const float cone = 1.f - std::sqrt(0.5f);
    // The growth of the diagonal from one unit cube, sqrt(3), to the union of both, sqrt(11):
    // about 1.58.
    const float grow = std::sqrt(11.f) - std::sqrt(3.f);
    struct Case {
        const char* name;
        std::function<float(const ClusterRecord&, const ClusterRecord&, float)> cost;
        float parameter;
        float ab;
        float ba;
    };
    // The factor 5 is the sum of the intensities 2 and 3. With cone about 0.293, WalterMetric at
    // parameter 4 gives (11 + 0.086 x 4) x 5, about 56.7, in either order. DiffMetric depends on
    // the order: about (1.58 + 0.29) x 5 = 9.4 for a before b, and (1.58 + 1.46) x 5 = 15.2 for b
    // before a.
    const Case cases[] = {
        {"BBox3CenterDistance", BBox3CenterDistance::cost, 0.f, 2.f, 2.f},
        {"BBox6CenterDistance", BBox6CenterDistance::cost, 0.f, std::sqrt(6.f), std::sqrt(6.f)},
        {"WalterMetric", WalterMetric::cost, 4.f, (11.f + cone * cone * 4.f) * 5.f,
         (11.f + cone * cone * 4.f) * 5.f},
        {"WalterMetricScaled", WalterMetricScaled::cost, 1.f, (11.f + cone * cone) * 5.f,
         (11.f + cone * cone) * 5.f},
        {"WalterMetricDiff", WalterMetricDiff::cost, 1.f, (11.f + cone * cone) * 5.f - 9.f,
         (11.f + cone * cone) * 5.f - 9.f},
        // Only the first cluster's exponent counts: 0 for a, 4 for b.
        {"DiffMetric", DiffMetric::cost, 4.f, (grow + 0.25f * 4.f * 1.f * cone) * 5.f,
         (grow + 0.25f * 4.f * 5.f * cone) * 5.f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.cost(a, b, c.parameter), c.ab, 1e-4f * std::fabs(c.ab)) << c.name;
        EXPECT_NEAR(c.cost(b, a, c.parameter), c.ba, 1e-4f * std::fabs(c.ba)) << c.name;
    }
}

TEST(ClusterRangeTest, OneRecordStaysAndTwoMakeOneNodeWithTheFirstSurviving) {
    Leaves l({Pos(0.f, 0.f, 0.f), Pos(1.f, 0.f, 0.f), Pos(5.f, 0.f, 0.f)});
    float p = 0.f;
    std::int32_t counter = 2;
    // A range of one makes no node, so the counter keeps the value 2, the highest leaf id.
    ClusterRecord& single =
        clusterRange<BBox3CenterDistance>(l.records.data(), 2, 3, &p, l.settings, counter);
    EXPECT_EQ(&single, &l.records[2]);
    EXPECT_EQ(single.node, l.leaves[2]);
    EXPECT_EQ(counter, 2);

    // The first record now stands for both leaves, with its box grown to x = 1, while records[1]
    // is no longer a live cluster.
    ClusterRecord& pair = clusterRange<BBox3CenterDistance>(l.records.data(), 0, 2, &p, l.settings, counter);
    EXPECT_EQ(&pair, &l.records[0]);
    EXPECT_EQ(counter, 3);
    ASSERT_FALSE(pair.node->isLeaf());
    EXPECT_EQ(pair.node->id, 3);
    EXPECT_EQ(pair.node->left, l.leaves[0]);
    EXPECT_EQ(pair.node->right, l.leaves[1]);
    EXPECT_EQ(pair.height, 2);
    EXPECT_FLOAT_EQ(pair.positionBox.maximum[0], 1.f);
}

TEST(ClusterRangeTest, SmallRangesUseBruteForceWhateverTheStructureSetting) {
    for (const int n : {3, 9, 10}) {
        std::vector<Pos> points;
        for (int i = 0; i < n; ++i) {
            points.push_back(Pos(float(i * i), 0.f, 0.f));
        }
        Leaves l(points);
        // No structure has the number 7, so the setting shows whether it is read: ranges of 3 and
        // 9 must still cluster, and 10 must throw. For n = 9 the counter starts at 8 and the eight
        // merges bring it to 16 = 2n - 2.
        l.settings.clusteringStructure = 7;
        float p = 0.f;
        std::int32_t counter = n - 1;
        if (n <= 9) {
            const ClusterRecord& top =
                clusterRange<BBox3CenterDistance>(l.records.data(), 0, n, &p, l.settings, counter);
            EXPECT_EQ(l.below(top.node).size(), std::size_t(n));
            EXPECT_EQ(counter, 2 * n - 2);
        } else {
            EXPECT_THROW(clusterRange<BBox3CenterDistance>(l.records.data(), 0, n, &p, l.settings, counter),
                         Exception);
        }
    }
}

TEST(ClusterRangeTest, BruteForceTakesTheFirstCheapestPairInScanOrder) {
    // Equal gaps: the first pair wins.
    {
        Leaves l({Pos(0.f, 0.f, 0.f), Pos(1.f, 0.f, 0.f), Pos(2.f, 0.f, 0.f), Pos(3.f, 0.f, 0.f)});
        BruteforceStructure<BBox3CenterDistance> s(l.records.data(), 0, 4, nullptr);
        float p = 0.f;
        // The structure was built without a parameter; it gets one before findClosestPair, which
        // evaluates the costs.
        s.metricParameter = &p;
        // The neighbours (0, 1), (1, 2) and (2, 3) all cost 1. An equal cost does not replace the
        // best pair, so (0, 1) stays. The brute-force search fills in no node ids, hence the -1.
        const ClusterPair pair = s.findClosestPair();
        EXPECT_EQ(pair.first, 0);
        EXPECT_EQ(pair.second, 1);
        EXPECT_EQ(pair.firstId, -1);
    }
    // A cost of the first cluster alone: only (lower, higher) positions are evaluated, so the
    // pair (1, 2) at cost 1 wins, never (2, 1) at cost 0.5.
    {
        Leaves l({Pos(0.f, 0.f, 0.f), Pos(1.f, 0.f, 0.f), Pos(2.f, 0.f, 0.f)}, {5.f, 1.f, 0.5f});
        float p = 0.f;
        std::int32_t counter = 2;
        const ClusterRecord& top =
            clusterRange<FirstIntensity>(l.records.data(), 0, 3, &p, l.settings, counter);
        ASSERT_FALSE(top.node->isLeaf());
        // The counter starts at 2, so the node with id 3 comes from the first merge. Its children
        // show which pair was chosen and which of the two survived.
        const LightTreeNode* first = l.leaves[1]->parent;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->id, 3);
        EXPECT_EQ(first->left, l.leaves[1]);
        EXPECT_EQ(first->right, l.leaves[2]);
    }
}

TEST(ClusterRangeTest, EveryStructureFindsTheClustersOfAWellSeparatedSet) {
    // Six pairs of close points, the pairs in two well-separated triples: any greedy clustering
    // pairs them first, then forms the triples, then the root.
    std::vector<Pos> points;
    // The gaps inside the pairs are 1 to about 1.2, the pairs of a triple lie about 40 apart and
    // the triples 1000, so the three levels of merging cannot mix. Twelve records are more than
    // nine, so the structure setting takes effect.
    const float triples[2] = {0.f, 1000.f};
    for (const float base : triples) {
        for (int k = 0; k < 3; ++k) {
            const float x = base + 40.f * float(k);
            points.push_back(Pos(x, 0.f, 0.f));
            points.push_back(Pos(x + 1.f + 0.1f * float(k), 0.f, 0.f));
        }
    }
    for (int structure = 0; structure <= 2; ++structure) {
        Leaves l(points);
        l.settings.clusteringStructure = structure;
        float p = 0.f;
        std::int32_t counter = 11;
        const ClusterRecord& top =
            clusterRange<BBox3CenterDistance>(l.records.data(), 0, 12, &p, l.settings, counter);
        EXPECT_EQ(counter, 22) << structure;
        // A leaf has height 1 and a pair 2. A triple joins two pairs at height 3 and adds the
        // third at 4, whichever two come first, and the root makes 5.
        EXPECT_EQ(top.height, 5) << structure;
        const std::set<int> left = l.below(top.node->left);
        const std::set<int> right = l.below(top.node->right);
        EXPECT_EQ(left.size(), 6u) << structure;
        EXPECT_EQ(right.size(), 6u) << structure;
        // Which triple ends up on the left is left open; it only has to be one whole triple, all
        // indices below 6 or all from 6 on.
        EXPECT_TRUE(*left.rbegin() < 6 || *left.begin() >= 6) << structure;
        for (int k = 0; k < 12; k += 2) {
            EXPECT_EQ(l.leaves[std::size_t(k)]->parent, l.leaves[std::size_t(k + 1)]->parent)
                << structure << " " << k;
        }
    }
}

// Runs the same loop as clusterRange on 40 random points. A failed ASSERT leaves only this
// function, so the calls for the other structures still run.
template <typename S> void expectValidMerges(const char* name) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.f, 10.f);
    std::vector<Pos> points;
    for (int i = 0; i < 40; ++i) {
        points.push_back(Pos(u(rng), u(rng), u(rng)));
    }
    Leaves l(points);
    float p = 100.f;
    S s(l.records.data(), 0, 40, &p);
    std::int32_t counter = 39;
    std::vector<float> costs;
    while (s.count > 1) {
        const ClusterPair pair = s.findClosestPair();
        ClusterRecord& survivor = l.records[std::size_t(pair.first)];
        const ClusterRecord& absorbed = l.records[std::size_t(pair.second)];
        // Both clusters are live and distinct.
        ASSERT_NE(pair.first, pair.second) << name;
        // A node gets a parent once it is merged, and the surviving record then points to the new
        // node. A pair taken from an outdated entry would name an absorbed record, whose node has
        // a parent.
        ASSERT_EQ(survivor.node->parent, nullptr) << name;
        ASSERT_EQ(absorbed.node->parent, nullptr) << name;
        costs.push_back(pair.cost);
        // The order matters: the new node is built from the record, so the boxes are merged first.
        // removeMerged comes last, when the survivor already has its new node, whose new id lets a
        // heap tell older entries of this cluster from current ones.
        survivor.merge(absorbed, false);
        survivor.node = new LightTreeNode(++counter, survivor.node, absorbed.node, survivor, l.settings);
        s.removeMerged();
    }
    EXPECT_EQ(costs.size(), 39u) << name;
    EXPECT_EQ(costs.back(), 0.f) << name << ": the last merge of a heap reports no cost";
    // The one record still active must hold all 40 leaves, so no merge has lost a cluster.
    EXPECT_EQ(l.below(l.records[std::size_t(s.active[0])].node).size(), 40u) << name;
}

TEST(ClusterRangeTest, HeapsReturnLiveDistinctPairsThroughStaleEntries) {
    // Each merge outdates the heap entries made for the two clusters before it, so 39 merges in a
    // row lead the search past many of them.
    expectValidMerges<HeapStructure<WalterMetric>>("heap, Walter");
    expectValidMerges<HeapDiffStructure<WalterMetric>>("heap with updates, Walter");
    expectValidMerges<HeapStructure<DiffMetric>>("heap, Diff");
    expectValidMerges<HeapDiffStructure<DiffMetric>>("heap with updates, Diff");
}

} // namespace
} // namespace Velmix

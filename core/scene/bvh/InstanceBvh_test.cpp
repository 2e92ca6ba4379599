#include "core/scene/bvh/InstanceBvh.h"

#include "core/scene/bvh/BvhTesting.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

using namespace Testing;

class InstanceHierarchy : public ::testing::Test {
protected:
    void build(int stopAfter = -1) {
        TestControl control;
        control.stopAfter = stopAfter;
        top.build(scene, nullptr,
                  wrapFunction<AutoPtr<Abstract::AccStructure>(GeometryGroup&)>(
                      [&](GeometryGroup& g) { return buildStructure(g, Detail::SahSplitter::Parameters()); }),
                  control);
    }

    GeometryGroup& addGroup(int triangles, int instances, float spacing) {
        std::mt19937 rng(triangles);
        auto& group = *static_cast<GeometryGroup*>(scene.createGeometryGroup(-1));
        fillRandomGroup(group, rng, triangles, 1.f, false);
        for (int i = 0; i < instances; ++i) {
            IInstance* instance =
                group.addInstance(AnimatedType<AffineTm>(AffineTm::translation(Dir(spacing * float(i), 0.f, 0.f))), i, nullptr);
            addTestMaterials(*instance, material);
        }
        return group;
    }

    Scene scene;
    SharedPtr<IMaterial> material = makeShared<FlagMaterial>();
    InstanceBvh top;
};

TEST_F(InstanceHierarchy, OneLeafPerInstanceAndOneStructurePerGroup) {
    addGroup(40, 5, 3.f);
    addGroup(3, 2, 3.f);
    addGroup(0, 3, 3.f);
    build();
    EXPECT_EQ(top.structures().size(), 3u);
    EXPECT_EQ(top.leaves().size(), 10u);
    int leafNodes = 0;
    for (const BvhNode& node : top.nodes()) {
        if (node.isLeaf()) {
            ++leafNodes;
            EXPECT_EQ(node.end() - node.begin(), 1u);
        }
    }
    EXPECT_EQ(leafNodes, 10);
    // Instances of a group without primitives get the zero box.
    for (const BvhNode& node : top.nodes()) {
        const InstanceBvh::Leaf& leaf = top.leaves()[node.begin()];
        if (node.isLeaf() && leaf.instance->getGroup().primitiveCount() == 0) {
            EXPECT_EQ(node.minimum[0], 0.f);
            EXPECT_EQ(node.maximum[2], 0.f);
        }
    }
    top.clear();
    EXPECT_TRUE(top.leaves().empty());
    EXPECT_TRUE(top.structures().empty());
    EXPECT_TRUE(top.nodes().isEmpty());
}

TEST_F(InstanceHierarchy, NothingIsHitWithoutInstancesOrAfterAStoppedBuild) {
    TestCompletion complete;
    addGroup(40, 0, 3.f);
    build();
    TestQuery query(Pos(0.f, 0.f, 10.f), Dir(0.f, 0.f, -1.f));
    HitList none;
    EXPECT_FALSE(intersectScene(top, query, none, complete));
    EXPECT_EQ(query.primitive, nullptr);

    addGroup(40, 50, 3.f);
    build(5);
    EXPECT_TRUE(top.leaves().empty());
    EXPECT_FALSE(intersectScene(top, query, none, complete));
    EXPECT_EQ(query.primitive, nullptr);
}

} // namespace
} // namespace Velmix

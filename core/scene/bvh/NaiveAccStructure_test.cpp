#include "core/scene/bvh/NaiveAccStructure.h"

#include "core/scene/bvh/BvhTesting.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

using namespace Testing;

TEST(NaiveAccStructure, AnEmptyGroupHasTheEmptyBoxAndIsNeverHit) {
    Scene scene;
    auto& group = *static_cast<GeometryGroup*>(scene.createGeometryGroup(1));
    IInstance* instance = group.addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 0, nullptr);
    addTestMaterials(*instance, makeShared<FlagMaterial>());
    const NaiveAccStructure naive(nullptr, group);
    EXPECT_EQ(naive.getBounds().minimum[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(naive.getBounds().maximum[2], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(naive.getCost(), 0.f);
    TestQuery query(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f));
    HitList none;
    TestCompletion complete;
    EXPECT_FALSE(naive.intersectQuery(query, *static_cast<SceneInstance*>(instance), none, complete));
    EXPECT_EQ(query.primitive, nullptr);
}

TEST(NaiveAccStructure, BoxCoversTheShutterAndCostFollowsTheGroup) {
    Scene scene;
    std::mt19937 rng(3);
    auto& group = *static_cast<GeometryGroup*>(scene.createGeometryGroup(1));
    fillRandomGroup(group, rng, 9, 2.f, true);
    const NaiveAccStructure naive(nullptr, group);
    BBox expected;
    for (int i = 0; i < group.primitiveCount(); ++i) {
        expected.grow(group.primitive(i)->getBounds(group, 0.f, 1.f));
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(naive.getBounds().minimum[a], expected.minimum[a]);
        EXPECT_EQ(naive.getBounds().maximum[a], expected.maximum[a]);
    }
    EXPECT_EQ(naive.primitiveCount(), 9);
    group.addPrimitive(sphere());
    EXPECT_EQ(naive.getCost(), 10.f);
}

} // namespace
} // namespace Velmix

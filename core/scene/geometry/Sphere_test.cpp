#include "core/scene/geometry/Sphere.h"

#include "core/api/Scene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/GeometryTesting.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/TransformedSphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Velmix {
namespace {

RaySegment segment(const Pos& origin, const Dir& direction, float nearDistance = 0.f, float epsilon = 0.f) {
    RaySegment ray;
    ray.origin = origin;
    ray.direction = direction;
    ray.nearDistance = nearDistance;
    ray.farDistance = std::numeric_limits<float>::infinity();
    ray.epsilon = epsilon;
    return ray;
}

class SphereTest : public ::testing::Test {
protected:
    SphereTest() : group(*static_cast<GeometryGroup*>(scene.createGeometryGroup(1))) {
        sphere = static_cast<Sphere*>(group.addPrimitive(Testing::sphere()));
    }
    Scene scene;
    GeometryGroup& group;
    Sphere* sphere;
};

TEST_F(SphereTest, NearSideFromOutsideFarSideFromInside) {
    struct Case {
        const char* name;
        RaySegment ray;
        bool hit;
        float t;
    };
    const Case cases[] = {
        {"from outside", segment(Pos(0.f, 0.f, 5.f), Dir(0.f, 0.f, -1.f)), true, 4.f},
        {"unnormalised direction", segment(Pos(0.f, 0.f, 5.f), Dir(0.f, 0.f, -2.f)), true, 2.f},
        {"from inside", segment(Pos(0.f, 0.f, 0.5f), Dir(0.f, 0.f, -1.f)), true, 1.5f},
        {"near root within epsilon takes the far root", segment(Pos(0.f, 0.f, 1.05f), Dir(0.f, 0.f, -1.f), 0.f, 0.1f),
         true, 2.05f},
        {"pointing away", segment(Pos(0.f, 0.f, 5.f), Dir(0.f, 0.f, 1.f)), false, 0.f},
        {"passing by", segment(Pos(2.f, 0.f, 5.f), Dir(0.f, 0.f, -1.f)), false, 0.f},
        {"tangent", segment(Pos(1.f, 0.f, 5.f), Dir(0.f, 0.f, -1.f)), false, 0.f},
    };
    for (const Case& c : cases) {
        HitSurface surface;
        ASSERT_EQ(sphere->intersect(0.f, c.ray, group, surface), c.hit) << c.name;
        if (c.hit) {
            EXPECT_NEAR(surface.distance(), c.t, 1e-5f) << c.name;
            const Pos p = c.ray.origin + c.ray.direction * c.t;
            EXPECT_NEAR(surface.geometricNormal.z(), p.z(), 1e-5f) << c.name;
        }
    }
}

TEST_F(SphereTest, SurfaceParametersAreSphericalCoordinates) {
    HitSurface surface;
    ASSERT_TRUE(sphere->intersect(0.f, segment(Pos(0.f, 5.f, 0.f), Dir(0.f, -1.f, 0.f)), group, surface));
    sphere->getSurface(0.f, group, surface);
    EXPECT_NEAR(surface.shadingNormal.y(), 1.f, 1e-6f);
    EXPECT_NEAR(surface.shadingNormal[3], 0.5f, 1e-6f);
    EXPECT_NEAR(surface.geometricNormal[3], 0.25f, 1e-6f);
    EXPECT_EQ(surface.mapIndexBase[0], -1);
    EXPECT_NEAR(surface.position[3], 4.f, 1e-6f);
    EXPECT_FLOAT_EQ(sphere->area(group, 0.f), 12.566371f);
    EXPECT_EQ(sphere->getBounds(group, 0.f, 1.f).maximum[1], 1.f);
    EXPECT_FLOAT_EQ(sphere->getCost(), 0.3f);
}

TEST_F(SphereTest, WorldCopyTakesCentreAndRadiusPerKey) {
    AnimatedType<AffineTm> keys;
    keys.setSamplesCount(2);
    keys.setSample(0, AffineTm(2.f, 0.f, 0.f, 1.f, 0.f, 2.f, 0.f, 2.f, 0.f, 0.f, 2.f, 3.f));
    keys.setSample(1, AffineTm(3.f, 0.f, 0.f, 1.f, 0.f, 3.f, 0.f, 2.f, 0.f, 0.f, 3.f, 4.f));
    auto* instance = static_cast<SceneInstance*>(group.addInstance(keys, 0, nullptr));
    AutoPtr<Abstract::TransformedPrimitive> copy = sphere->makeTransformed(group, *instance);
    auto* world = dynamic_cast<TransformedSphere*>(copy.get());
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->radius.getSamplesCount(), 2);
    EXPECT_FLOAT_EQ(world->radius.getSample(0), 2.f);
    EXPECT_FLOAT_EQ(world->radius.getSample(1), 3.f);
    EXPECT_EQ(world->centre.getSample(1).z(), 4.f);

    auto* still = static_cast<SceneInstance*>(group.addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 1, nullptr));
    copy = sphere->makeTransformed(group, *still);
    world = dynamic_cast<TransformedSphere*>(copy.get());
    ASSERT_NE(world, nullptr);
    EXPECT_FALSE(world->radius.isAnimated());
    EXPECT_FLOAT_EQ(world->radius.getSample(0), 1.f);
}

} // namespace
} // namespace Velmix

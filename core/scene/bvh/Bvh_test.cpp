#include "core/scene/bvh/Bvh.h"

#include "core/api/SettingIds.h"
#include "core/common/TestingHosts.h"
#include "core/core/RenderSession.h"
#include "core/scene/bvh/BvhTesting.h"
#include "core/shading/SceneTracer.h"
#include "core/scene/ShadeContext.h"

#include <gtest/gtest.h>

#include <random>

namespace Velmix {
namespace {

using namespace Testing;

// Moving instances keep their rotation and scale and move their position: rays use the
// interpolated inverse keys and boxes the keys themselves, which agree for such motion.
AnimatedType<AffineTm> randomKeys(std::mt19937& rng, int keys, float extent) {
    AnimatedType<AffineTm> transform;
    const AffineTm shape = randomTransform(rng, extent);
    if (keys < 2) {
        transform.setValue(shape);
        return transform;
    }
    transform.setSamplesCount(keys);
    for (int k = 0; k < keys; ++k) {
        AffineTm key = shape;
        const Pos at = randomPos(rng, extent);
        key.set(0, 3, at.x());
        key.set(1, 3, at.y());
        key.set(2, 3, at.z());
        transform.setSample(k, key);
    }
    return transform;
}

// Groups of many triangles (hierarchies), of few (brute force), with moving triangles and a
// sphere, placed by static and moving instances.
class RandomScene : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937 rng(1234);
        material = makeShared<FlagMaterial>();
        struct GroupSpec {
            int triangles;
            bool moving;
            bool sphere;
            int instances;
        };
        const GroupSpec specs[] = {{3000, false, false, 3}, {12, false, false, 2}, {600, true, false, 2},
                                   {0, false, true, 6},      {40, true, false, 1},  {0, false, false, 2}};
        for (const GroupSpec& spec : specs) {
            auto& group = *static_cast<GeometryGroup*>(scene.createGeometryGroup(-1));
            fillRandomGroup(group, rng, spec.triangles, 4.f, spec.moving);
            if (spec.sphere) {
                group.addPrimitive(sphere(0));
            }
            for (int i = 0; i < spec.instances; ++i) {
                IInstance* instance = group.addInstance(randomKeys(rng, i % 3 == 0 ? 1 : i % 3 + 1, 12.f), i, nullptr);
                addTestMaterials(*instance, material);
            }
        }
    }

    void build(const Detail::SahSplitter::Parameters& parameters) {
        TestControl control;
        top.build(scene, nullptr,
                  wrapFunction<AutoPtr<Abstract::AccStructure>(GeometryGroup&)>(
                      [&](GeometryGroup& group) { return buildStructure(group, parameters); }),
                  control);
    }

    Scene scene;
    SharedPtr<IMaterial> material;
    InstanceBvh top;
};

TEST_F(RandomScene, NearestHitsMatchTheBruteForceLoop) {
    build(Detail::SahSplitter::Parameters());
    std::mt19937 rng(99);
    int hits = 0;
    TestCompletion complete;
    for (int r = 0; r < 4000; ++r) {
        TestQuery query(randomPos(rng, 25.f), normalize(randomPos(rng, 1.f) - Pos(0.f, 0.f, 0.f)), uniform(rng, 0.f, 1.f));
        query.rayType = std::uint32_t(r % 4);
        if (r % 5 == 0) {
            query.rayStart = uniform(rng, 0.f, 5.f);
        }
        const ReferenceHit expected = bruteForce(scene, query);
        HitList none;
        EXPECT_FALSE(intersectScene(top, query, none, complete));
        if (!expected.primitive) {
            EXPECT_EQ(query.primitive, nullptr) << "ray " << r;
            continue;
        }
        ++hits;
        ASSERT_NE(query.primitive, nullptr) << "ray " << r;
        EXPECT_EQ(query.distance(), expected.t) << "ray " << r;
        EXPECT_EQ(query.rayEnd, expected.t) << "ray " << r;
        EXPECT_EQ(query.primitive, expected.primitive) << "ray " << r;
        EXPECT_EQ(query.instance, expected.instance) << "ray " << r;
    }
    EXPECT_EQ(complete.calls, 0);
    // Enough of both kinds to mean something.
    EXPECT_GT(hits, 400);
    EXPECT_LT(hits, 3600);
}

TEST_F(RandomScene, AnyHitQueriesAgreeWithTheBruteForceLoop) {
    build(Detail::SahSplitter::Parameters());
    std::mt19937 rng(7);
    TestCompletion complete;
    int blocked = 0;
    for (int r = 0; r < 3000; ++r) {
        TestQuery query(randomPos(rng, 25.f), normalize(randomPos(rng, 1.f) - Pos(0.f, 0.f, 0.f)), uniform(rng, 0.f, 1.f));
        query.rayType = std::uint32_t(r % 4);
        query.rayEnd = uniform(rng, 1.f, 30.f);
        const bool expected = bruteForce(scene, query).primitive != nullptr;
        HitList occlusion;
        occlusion.anyHit = true;
        EXPECT_EQ(intersectScene(top, query, occlusion, complete), expected) << "ray " << r;
        blocked += expected;
    }
    EXPECT_GT(blocked, 100);
}

TEST_F(RandomScene, LeafSizesDoNotChangeTheAnswers) {
    Detail::SahSplitter::Parameters wide;
    wide.leafSizeMin = 1;
    wide.leafSizeMax = 40;
    wide.costTriangle = 3.f;
    build(wide);
    std::mt19937 rng(5);
    TestCompletion complete;
    for (int r = 0; r < 1000; ++r) {
        TestQuery query(randomPos(rng, 25.f), normalize(randomPos(rng, 1.f) - Pos(0.f, 0.f, 0.f)), uniform(rng, 0.f, 1.f));
        const ReferenceHit expected = bruteForce(scene, query);
        HitList none;
        intersectScene(top, query, none, complete);
        EXPECT_EQ(query.primitive != nullptr, expected.primitive != nullptr) << "ray " << r;
        if (expected.primitive) {
            EXPECT_EQ(query.distance(), expected.t) << "ray " << r;
        }
    }
}

} // namespace
} // namespace Velmix

namespace Velmix {
namespace {

// The same comparison through a render session's scene tracer with real shading contexts: the
// tracer picks the own hierarchies, builds them while preparing the frame and answers nearest-hit
// and occlusion queries with them.
/// What scene preparation reads, with the own hierarchies chosen.
Testing::MapSettings ownHierarchySettings() {
    Testing::MapSettings settings = Testing::MapSettings::withCoreDefaults();
    settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(1));
    settings.set(Setting::GEOMETRY_MAX_NORMAL_DIFF, PropertyValue(0.55f));
    settings.set(Setting::GEOMETRY_SHADOW_BIAS, PropertyValue(-6.07f));
    settings.set(Setting::LIGHTS_ENVIRO_DISTANCE, PropertyValue(1e5f));
    settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(u""));
    settings.set(Setting::GEOMETRY_BVH_COST_ITERATION, PropertyValue(1.f));
    settings.set(Setting::GEOMETRY_BVH_COST_TRIANGLE, PropertyValue(1.f));
    settings.set(Setting::GEOMETRY_BVH_LEAF_SIZE_MIN, PropertyValue(2));
    settings.set(Setting::GEOMETRY_BVH_LEAF_SIZE_MAX, PropertyValue(6));
    return settings;
}

TEST_F(RandomScene, TheSceneTracerAnswersThroughTheOwnHierarchies) {
    Testing::MapSettings settings = ownHierarchySettings();
    RenderSession session(&scene, &settings, nullptr, nullptr, HostRenderInfo(), nullptr, nullptr);
    session.readSettings();
    session.tracer().prepare(session);
    const InstanceBvh& own = session.tracer().ownAcceleration();
    ASSERT_EQ(own.structures().size(), scene.geometryGroups.size());
    int hierarchies = 0;
    for (const auto& [group, structure] : own.structures()) {
        hierarchies += dynamic_cast<const Bvh*>(structure.get()) != nullptr;
        EXPECT_EQ(dynamic_cast<const Bvh*>(structure.get()) != nullptr, group->primitiveCount() > 15);
    }
    EXPECT_EQ(hierarchies, 3);

    std::mt19937 rng(21);
    for (int r = 0; r < 500; ++r) {
        ShadeContext c;
        c.session = &session;
        c.rayOrigin = randomPos(rng, 25.f);
        c.rayDirection = normalize(randomPos(rng, 1.f) - Pos(0.f, 0.f, 0.f));
        c.time = uniform(rng, 0.f, 1.f);
        c.rayType = std::uint32_t(r % 4);
        const bool hit = session.tracer().intersect(c);
        TestQuery query(c.rayOrigin, c.rayDirection, c.time);
        query.rayType = c.rayType;
        query.rayEpsilon = c.rayEpsilon;
        const ReferenceHit expected = bruteForce(scene, query);
        ASSERT_EQ(hit, expected.primitive != nullptr) << "ray " << r;
        if (hit) {
            EXPECT_EQ(c.primitive, expected.primitive) << "ray " << r;
            EXPECT_EQ(c.instance, expected.instance) << "ray " << r;
            EXPECT_EQ(c.position[3], expected.t) << "ray " << r;
            EXPECT_NE(c.material, nullptr) << "ray " << r;
        }
        EXPECT_EQ(c.rayEnd, std::numeric_limits<float>::infinity());
    }
}

// Map indices that hosts fill after their triangles are checked when the frame is prepared.
TEST(ScenePreparation, RejectsMapIndicesOutsideTheTable) {
    Scene scene;
    auto& group = *static_cast<GeometryGroup*>(scene.createGeometryGroup(8));
    group.getVertices().push(Pos(0.f, 0.f, 0.f));
    group.getVertices().push(Pos(1.f, 0.f, 0.f));
    group.getVertices().push(Pos(0.f, 1.f, 0.f));
    group.getNormals().push(Dir(0.f, 0.f, 1.f));
    TriangleData data = triangle(0, 1, 2);
    data.mapIndexStart[0] = data.mapIndexStart[1] = data.mapIndexStart[2] = 0;
    group.addPrimitive(data);
    group.getMapIndices().push(3);
    Testing::MapSettings settings = ownHierarchySettings();
    RenderSession session(&scene, &settings, nullptr, nullptr, HostRenderInfo(), nullptr, nullptr);
    session.readSettings();
    try {
        session.tracer().prepare(session);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage().substr(0, 31), String(u"Geometry group 8, primitive 0: ")) << e.what();
    }
    group.getMapCoords().resize(4);
    EXPECT_NO_THROW(session.tracer().prepare(session));
}

} // namespace
} // namespace Velmix

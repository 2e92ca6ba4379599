#include "core/scene/bvh/LeafTest.h"

#include "core/scene/bvh/BvhTesting.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

using namespace Testing;

// Five parallel squares of two triangles each across the ray, at distances 1 to 5 (z = 4 to 0),
// one material id per square; one instance whose material sets say how each square behaves.
class HitListRules : public ::testing::Test {
protected:
    HitListRules() : group(*static_cast<GeometryGroup*>(scene.createGeometryGroup(1))) {
        group.getNormals().push(Dir(0.f, 0.f, 1.f));
        for (int s = 0; s < 5; ++s) {
            const float z = 4.f - float(s);
            const int v = group.getVertices().size();
            group.getVertices().push(Pos(-1.f, -1.f, z));
            group.getVertices().push(Pos(1.f, -1.f, z));
            group.getVertices().push(Pos(1.f, 1.f, z));
            group.getVertices().push(Pos(-1.f, 1.f, z));
            group.addPrimitive(triangle(v, v + 1, v + 2, 0, 0, 0, s));
            group.addPrimitive(triangle(v, v + 2, v + 3, 0, 0, 0, s));
        }
        instance = static_cast<SceneInstance*>(group.addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 0, nullptr));
    }

    void setMaterials(const SharedPtr<IMaterial> (&perSquare)[5]) {
        instance->clearMaterials();
        for (const SharedPtr<IMaterial>& m : perSquare) {
            IMaterialSet set;
            set.materials[0] = m;
            if (!m) {
                set.visible[0] = false;
            }
            instance->addMaterial(set);
        }
    }

    /// Runs the naive structure (leaf test on every primitive in list order).
    bool run(TestQuery& query, HitList& hits) {
        NaiveAccStructure naive(nullptr, group);
        return naive.intersectQuery(query, *instance, hits, completion);
    }

    Scene scene;
    GeometryGroup& group;
    SceneInstance* instance;
    TestCompletion completion;
};

SharedPtr<IMaterial> opaque() { return makeShared<FlagMaterial>(true, true, false); }
SharedPtr<IMaterial> glass(float see, bool casts, bool keeps = false) {
    return makeShared<SeeThroughMaterial>(Rgb(see, see, see), casts, false, keeps);
}

TEST_F(HitListRules, APlainQueryKeepsTheNearestVisibleHit) {
    const SharedPtr<IMaterial> materials[5] = {nullptr, glass(0.5f, false), opaque(), opaque(), opaque()};
    setMaterials(materials);
    TestQuery query(Pos(0.2f, 0.1f, 5.f), Dir(0.f, 0.f, -1.f));
    HitList none;
    EXPECT_FALSE(run(query, none));
    // Square 0 has no material for the ray: invisible.
    ASSERT_NE(query.primitive, nullptr);
    EXPECT_EQ(query.primitive->materialId, 1);
    EXPECT_EQ(query.rayEnd, 2.f);
    EXPECT_EQ(completion.calls, 0);
}

TEST_F(HitListRules, AnyHitQueriesStopAtTheFirstAcceptedHit) {
    const SharedPtr<IMaterial> materials[5] = {opaque(), opaque(), opaque(), opaque(), opaque()};
    setMaterials(materials);
    TestQuery query(Pos(0.2f, 0.1f, 5.f), Dir(0.f, 0.f, -1.f));
    query.rayEnd = 1.5f;
    HitList occlusion;
    occlusion.anyHit = true;
    EXPECT_TRUE(run(query, occlusion));
    query = TestQuery(Pos(0.2f, 0.1f, 5.f), Dir(0.f, 0.f, -1.f));
    query.rayEnd = 0.5f;
    EXPECT_FALSE(run(query, occlusion));
}

TEST_F(HitListRules, CollectingQueriesSortHitsByMaterial) {
    struct Case {
        const char* name;
        SharedPtr<IMaterial> materials[5];
        int listed;
        float rayEnd;
        int completions;
    };
    const float INF = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        // A solid occluder is recorded unfinished and ends the ray at its distance.
        {"solid first", {opaque(), opaque(), opaque(), opaque(), opaque()}, 1, 1.f, 0},
        // Half-transparent glass that casts shadows is listed but does not end the ray.
        {"glass before a wall", {glass(0.5f, true), glass(0.5f, true), opaque(), glass(0.5f, true), opaque()}, 3, 3.f, 2},
        // Fully transparent surfaces are dropped unless the material keeps them.
        {"invisible and kept", {glass(1.f, true), glass(1.f, true, true), nullptr, nullptr, nullptr}, 1, INF, 2},
        // A material that casts no shadow never ends the ray, even when opaque.
        {"opaque non-caster", {glass(0.f, false), nullptr, nullptr, nullptr, opaque()}, 2, 5.f, 1},
        // An opaque caster completed in full ends the ray.
        {"opaque caster", {glass(0.f, true), opaque(), nullptr, nullptr, nullptr}, 1, 1.f, 1},
    };
    for (const Case& c : cases) {
        setMaterials(c.materials);
        completion.calls = 0;
        TestQuery query(Pos(0.2f, 0.1f, 5.f), Dir(0.f, 0.f, -1.f));
        HitRecord records[HIT_LIST_CAPACITY];
        HitList list{records, HIT_LIST_CAPACITY, 0, false};
        EXPECT_FALSE(run(query, list)) << c.name;
        EXPECT_EQ(list.count, c.listed) << c.name;
        EXPECT_EQ(query.rayEnd, c.rayEnd) << c.name;
        EXPECT_EQ(completion.calls, c.completions) << c.name;
        for (int i = 0; i < list.count; ++i) {
            EXPECT_NE(records[i].primitive, nullptr) << c.name;
            EXPECT_EQ(records[i].instance, instance) << c.name;
            if (records[i].material != DEFERRED_HIT) {
                EXPECT_EQ(records[i].material,
                          instance->getMaterial(records[i].primitive->materialId, 0))
                    << c.name;
            }
        }
    }
}

TEST_F(HitListRules, AFullListTurnsEveryHitIntoAPlainNearestHit) {
    const SharedPtr<IMaterial> materials[5] = {glass(0.5f, true), glass(0.5f, true), glass(0.5f, true),
                                               glass(0.5f, true), glass(0.5f, true)};
    setMaterials(materials);
    TestQuery query(Pos(0.2f, 0.1f, 5.f), Dir(0.f, 0.f, -1.f));
    HitRecord records[2];
    HitList list{records, 2, 0, false};
    run(query, list);
    EXPECT_EQ(list.count, 2);
    // The first two squares were listed; the third one filled nothing and ended the ray.
    EXPECT_EQ(query.rayEnd, 3.f);
    EXPECT_EQ(query.primitive->materialId, 2);
}

TEST_F(HitListRules, TheTopLevelStopsOnceTheListIsFull) {
    // Two instances of the glass squares, far apart along the ray.
    const SharedPtr<IMaterial> materials[5] = {glass(0.5f, true), glass(0.5f, true), glass(0.5f, true),
                                               glass(0.5f, true), glass(0.5f, true)};
    setMaterials(materials);
    auto* second = static_cast<SceneInstance*>(
        group.addInstance(AnimatedType<AffineTm>(AffineTm::translation(Dir(0.f, 0.f, -20.f))), 1, nullptr));
    for (const SharedPtr<IMaterial>& m : materials) {
        IMaterialSet set;
        set.materials[0] = m;
        second->addMaterial(set);
    }
    InstanceBvh top;
    TestControl control;
    top.build(scene, nullptr,
              wrapFunction<AutoPtr<Abstract::AccStructure>(GeometryGroup&)>([&](GeometryGroup& g) {
                  return AutoPtr<Abstract::AccStructure>(new NaiveAccStructure(nullptr, g));
              }),
              control);
    TestQuery query(Pos(0.2f, 0.1f, 5.f), Dir(0.f, 0.f, -1.f));
    HitRecord records[HIT_LIST_CAPACITY];
    HitList list{records, 5, 0, false};
    EXPECT_FALSE(intersectScene(top, query, list, completion));
    EXPECT_EQ(list.count, 5);
    // The far instance was never reached.
    for (const HitRecord& r : records) {
        if (r.primitive) {
            EXPECT_EQ(r.instance, instance);
        }
    }
}

} // namespace
} // namespace Velmix

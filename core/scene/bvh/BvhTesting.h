#pragma once
// Test helpers for the own acceleration structures: a query record with the shading context's
// ray and hit fields, a hit completion by material transparency, a build control, random scenes
// and the brute-force reference every structure must agree with.

#include "core/scene/Scene.h"
#include "core/scene/bvh/Bvh.h"
#include "core/scene/bvh/InstanceBvh.h"
#include "core/scene/bvh/LeafTest.h"
#include "core/scene/bvh/NaiveAccStructure.h"
#include "core/scene/bvh/SahBvhBuilder.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/GeometryTesting.h"
#include "core/scene/geometry/SceneInstance.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace Velmix::Testing {

/// The fields of a shading context that the structures read and write.
struct TestQuery : HitRecord {
    Pos rayOrigin;
    Dir rayDirection;
    float rayStart = 0.f;
    float rayEnd = std::numeric_limits<float>::infinity();
    float rayEpsilon = 0.f;
    float time = 0.5f;
    std::uint32_t rayType = 0;
    /// Every instance blocks the test queries.
    bool blockedBy(std::uint64_t) const { return true; }

    TestQuery() = default;
    TestQuery(const Pos& origin, const Dir& direction, float t = 0.5f) : rayOrigin(origin), rayDirection(direction), time(t) {}
};

/// A material with a fixed transparency, which the test completion writes into the hit.
class SeeThroughMaterial : public FlagMaterial {
public:
    SeeThroughMaterial(const Rgb& see, bool castsShadows, bool solid, bool keepsTransparent)
        : FlagMaterial(castsShadows, solid, keepsTransparent), transparency(see) {}
    Rgb transparency;
};

struct TestCompletion {
    int calls = 0;
    void operator()(TestQuery& query) {
        ++calls;
        query.material = query.instance->getMaterial(query.primitive->materialId, int(query.rayType));
        const auto* see = dynamic_cast<const SeeThroughMaterial*>(query.material);
        query.transparency = see ? see->transparency : Rgb(0.f, 0.f, 0.f);
    }
};

/// Never stops unless told to; counts progress reports.
class TestControl : public Detail::BuildControl {
public:
    bool isStopped() const override { return stopAfter >= 0 && ++asked > stopAfter; }
    void reportProgress(float fraction) override { reports.push_back(fraction); }

    int stopAfter = -1;
    mutable int asked = 0;
    std::vector<float> reports;
};

/// The group structure for the tests: the SAH hierarchy from 16 primitives on, else brute force.
inline AutoPtr<Abstract::AccStructure> buildStructure(GeometryGroup& group, const Detail::SahSplitter::Parameters& p) {
    if (group.primitiveCount() <= 15) {
        return AutoPtr<Abstract::AccStructure>(new NaiveAccStructure(nullptr, group));
    }
    TestControl control;
    return AutoPtr<Abstract::AccStructure>(SahBvhBuilder().build(nullptr, group, p, control).release());
}

/// Runs whichever structure it is with the test query.
template <typename Complete>
bool intersectGroup(const Abstract::AccStructure& structure, TestQuery& query, SceneInstance& instance, HitList& hits,
                    Complete& complete) {
    if (const auto* bvh = dynamic_cast<const Bvh*>(&structure)) {
        return bvh->intersectQuery(query, instance, hits, complete);
    }
    return static_cast<const NaiveAccStructure&>(structure).intersectQuery(query, instance, hits, complete);
}

template <typename Complete>
bool intersectScene(const InstanceBvh& top, TestQuery& query, HitList& hits, Complete& complete) {
    return top.intersectQuery(query, hits, [&](const Abstract::AccStructure& s, SceneInstance& i, HitList& h) {
        return intersectGroup(s, query, i, h, complete);
    });
}

/// The nearest hit by testing every primitive of every instance.
struct ReferenceHit {
    Abstract::Primitive* primitive = nullptr;
    SceneInstance* instance = nullptr;
    float t = std::numeric_limits<float>::infinity();
};

inline ReferenceHit bruteForce(const Scene& scene, const TestQuery& query) {
    ReferenceHit best;
    best.t = query.rayEnd;
    for (GeometryGroup* group : scene.geometryGroups) {
        for (SceneInstance* instance : group->instances) {
            RaySegment ray = Detail::objectSpaceRay(query, *instance);
            for (int i = 0; i < group->primitiveCount(); ++i) {
                Abstract::Primitive* p = group->primitive(i);
                if (!instance->getMaterial(p->materialId, int(query.rayType))) {
                    continue;
                }
                ray.farDistance = best.t;
                HitSurface surface;
                if (p->intersect(query.time, ray, *group, surface)) {
                    best.primitive = p;
                    best.instance = instance;
                    best.t = surface.distance();
                }
            }
        }
    }
    return best;
}

inline float uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

inline Pos randomPos(std::mt19937& rng, float extent) {
    return Pos(uniform(rng, -extent, extent), uniform(rng, -extent, extent), uniform(rng, -extent, extent));
}

/// A rotation about a random axis with scale s and translation t.
inline AffineTm randomTransform(std::mt19937& rng, float extent) {
    const Dir axis = normalize(Dir(uniform(rng, -1.f, 1.f), uniform(rng, -1.f, 1.f), uniform(rng, -1.f, 1.f)));
    const float angle = uniform(rng, 0.f, 6.2831853f);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float x = axis.x(), y = axis.y(), z = axis.z();
    const float scale = uniform(rng, 0.5f, 2.f);
    const Pos t = randomPos(rng, extent);
    return AffineTm(scale * (c + x * x * (1 - c)), scale * (x * y * (1 - c) - z * s), scale * (x * z * (1 - c) + y * s), t.x(),
                    scale * (y * x * (1 - c) + z * s), scale * (c + y * y * (1 - c)), scale * (y * z * (1 - c) - x * s), t.y(),
                    scale * (z * x * (1 - c) - y * s), scale * (z * y * (1 - c) + x * s), scale * (c + z * z * (1 - c)), t.z());
}

/// Fills a group with random triangles around the origin (every third one moving when asked,
/// every seventh one of material 1); vertices and normals first.
inline void fillRandomGroup(GeometryGroup& group, std::mt19937& rng, int triangles, float extent, bool moving) {
    const int base = group.getVertices().size();
    for (int i = 0; i < triangles; ++i) {
        const Pos centre = randomPos(rng, extent);
        const float size = uniform(rng, 0.05f, 0.2f) * extent;
        for (int c = 0; c < 3; ++c) {
            group.getVertices().push(centre + (randomPos(rng, 1.f) - Pos(0.f, 0.f, 0.f)) * size);
            group.getNormals().push(normalize(randomPos(rng, 1.f) - Pos(0.f, 0.f, 0.f)));
        }
        // A moved copy of the corners for the moving triangles.
        const Dir shift = (randomPos(rng, 1.f) - Pos(0.f, 0.f, 0.f)) * size;
        for (int c = 0; c < 3; ++c) {
            group.getVertices().push(group.getVertices()[base + 6 * i + c] + shift);
            group.getNormals().push(group.getNormals()[base + 6 * i + c]);
        }
    }
    for (int i = 0; i < triangles; ++i) {
        const int v = base + 6 * i;
        TriangleData data = triangle(v, v + 1, v + 2, v, v + 1, v + 2, i % 7 == 0 ? 1 : -1);
        if (moving && i % 3 == 0) {
            data.vertexIndices.setSamplesCount(2);
            data.vertexIndices.setSample(0, IndexTriple(v, v + 1, v + 2));
            data.vertexIndices.setSample(1, IndexTriple(v + 3, v + 4, v + 5));
            data.normalIndices.setSamplesCount(2);
            data.normalIndices.setSample(0, IndexTriple(v, v + 1, v + 2));
            data.normalIndices.setSample(1, IndexTriple(v + 3, v + 4, v + 5));
        }
        group.addPrimitive(data);
    }
}

/// Two material sets: every ray type sees set 0; refraction rays do not see set 1.
inline void addTestMaterials(IInstance& instance, const SharedPtr<IMaterial>& material) {
    IMaterialSet all;
    all.materials[0] = material;
    instance.addMaterial(all);
    IMaterialSet noRefraction = all;
    noRefraction.visible[2] = false;
    instance.addMaterial(noRefraction);
}

} // namespace Velmix::Testing

/*
 * Fills small worlds with triangles, spheres, a fractal and materials, traces rays through them,
 * and checks hits, shadows, epsilons, bounds and counters against a brute-force reference, a twin
 * world on the other acceleration structure, or values worked out by hand. The order is the same
 * in the tracing tests: settings and geometry go into a TraceWorld, prepare() builds from them,
 * and only then are contexts made and traced. The scene table feeds both the parameterised
 * comparison and the motion tests, which pick entries by index. Random scenes and rays come from
 * fixed seeds, because comparisons between worlds or between frames rely on getting the same
 * triangles and rays again.
 */
#include "core/shading/SceneTracer.h"

#include "core/api/SettingIds.h"
#include "core/api/VolumeFractalData.h"
#include "core/api/VolumeShader.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/scene/embree/EmbreeGroupPart.h"
#include "core/scene/embree/EmbreeNonanimatedPart.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/Triangle.h"
#include "core/shading/TracingTesting.h"
#include "core/structs/PortalTriangle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <typeinfo>
#include <vector>

namespace Velmix {
namespace {

using Testing::TraceMaterial;
using Testing::TraceWorld;

constexpr float INF = std::numeric_limits<float>::infinity();

// Fills the matrix row by row with the translation in each row's fourth place. The scale is folded
// into c, s and the z diagonal, so it acts before the translation and leaves t unscaled. A quarter
// turn with scale 1 takes (4, 0, 0) to (0, 4, 0).
AffineTm rotationZ(float angle, const Dir& t = Dir(0.f, 0.f, 0.f), float scale = 1.f) {
    const float c = std::cos(angle) * scale;
    const float s = std::sin(angle) * scale;
    return AffineTm(c, -s, 0.f, t.x(), s, c, 0.f, t.y(), 0.f, 0.f, scale, t.z());
}

AffineTm scaledTranslation(float scale, const Dir& t) {
    return AffineTm(scale, 0.f, 0.f, t.x(), 0.f, scale, 0.f, t.y(), 0.f, 0.f, scale, t.z());
}

// The order of the list is the order of the keys in time. The sample count has to be set first,
// because setSample() fills slots by index.
AnimatedType<AffineTm> keys(std::initializer_list<AffineTm> list) {
    AnimatedType<AffineTm> result;
    result.setSamplesCount(int(list.size()));
    int i = 0;
    for (const AffineTm& tm : list) {
        result.setSample(i++, tm);
    }
    return result;
}

/// count random triangles around centres inside [-size, size]^3, each a few units wide.
void randomTriangles(GeometryGroup& g, int count, float size, std::mt19937& rng) {
    std::uniform_real_distribution<float> centre(-size, size);
    std::uniform_real_distribution<float> offset(-1.5f, 1.5f);
    for (int i = 0; i < count; ++i) {
        const Pos c(centre(rng), centre(rng), centre(rng));
        // The same base indexes both arrays below, so the group must come in with as many normals
        // as vertices. The callers pass fresh groups, and each round pushes three of both, which
        // keeps the two in step.
        const int base = g.vertices.size();
        for (int k = 0; k < 3; ++k) {
            g.vertices.push(c + Dir(offset(rng), offset(rng), offset(rng)));
            // Corner normals of their own, so that a hit shaded from the wrong corners shows.
            g.normals.push(normalize(Dir(0.3f * offset(rng), 0.3f * offset(rng), 1.f)));
        }
        TriangleData data = Testing::triangle(base, base + 1, base + 2, base, base + 1, base + 2);
        // The face id follows the order of creation. It still names the triangle after a hierarchy
        // has reordered the primitives, and it is equal in two worlds built alike, where pointers
        // are not.
        data.faceId = std::uint64_t(i);
        g.addPrimitive(data);
    }
}

struct RayResult {
    bool hit = false;
    float distance = INF;
    const Abstract::Primitive* primitive = nullptr;
    const SceneInstance* instance = nullptr;
};

/// Random rays from a shell around the scene towards its inside, at random times.
template <typename Trace>
void forRandomRays(int count, std::uint32_t seed, bool randomTime, Trace trace) {
    // A generator local to the call makes the sequence depend on the arguments alone. Callers use
    // this to send the same rays into two worlds, or to look up an earlier result by its ray
    // number.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    std::uniform_real_distribution<float> timeDistribution(0.f, 0.999f);
    for (int i = 0; i < count; ++i) {
        const Dir out = normalize(Dir(unit(rng), unit(rng), unit(rng)));
        // Origins lie on a sphere of radius 20, while the targets fill a cube whose corners are 6
        // x sqrt(3), about 10.4, from the centre. Every ray therefore starts outside the target
        // cube and heads into it.
        const Pos origin = Pos(0.f, 0.f, 0.f) + out * 20.f;
        const Pos target(6.f * unit(rng), 6.f * unit(rng), 6.f * unit(rng));
        // A time is drawn only when asked for, so the same seed gives different rays with and
        // without random times. Two calls whose results are compared must pass the same flag.
        // Times stay below 1, the end of the shutter.
        trace(origin, normalize(target - origin), randomTime ? timeDistribution(rng) : 0.5f);
    }
}

/// Hits of the tracer and of the brute-force reference agree: the same hit or none, the same
/// distance, and the same primitive and instance unless two surfaces lie at that distance.
bool sameBits(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

/// A completed triangle hit equals, bit for bit, the hit completed again from the group itself
/// (the primitive, the group's vertex and normal arrays) out of its distance and weights: the
/// tracer completes triangle hits from copies of those kept beside Embree's parts.
void expectGroupCompletionMatches(TraceWorld& world, const ShadeContext& query, const HitRecord& hit) {
    // The exact type is asked for, so spheres, fractals and classes derived from Triangle are
    // passed over.
    if (typeid(*hit.primitive) != typeid(Triangle)) {
        return;
    }
    ShadeContext d = query;
    d.hit() = hit;
    // Wipes the three coordinates but keeps the fourth lane, which the completion needs as input.
    // A completeHit() that failed to write the position would leave zeros here and not match.
    d.position = Pos(Float4(0.f, 0.f, 0.f, hit.position[3]));
    // A made-up index in all three places, so that a map base the completion leaves untouched
    // differs from the finished hit instead of matching the value just copied.
    d.mapIndexBase[0] = d.mapIndexBase[1] = d.mapIndexBase[2] = -7;
    world.session.tracer().completeHit(d);
    const HitRecord& e = d.hit();
    EXPECT_TRUE(sameBits(&e.position, &hit.position, sizeof(Pos)));
    EXPECT_TRUE(sameBits(&e.shadingNormal, &hit.shadingNormal, sizeof(Dir)));
    EXPECT_TRUE(sameBits(&e.geometricNormal, &hit.geometricNormal, sizeof(Dir)));
    EXPECT_TRUE(sameBits(&e.smoothNormal, &hit.smoothNormal, sizeof(Dir)));
    EXPECT_TRUE(sameBits(&e.transparency, &hit.transparency, sizeof(Rgb)));
    EXPECT_TRUE(sameBits(e.mapIndexBase, hit.mapIndexBase, sizeof(hit.mapIndexBase)));
    EXPECT_EQ(e.backFace, hit.backFace);
    EXPECT_EQ(e.material, hit.material);
}

// Traces every ray twice, once for the nearest hit and once for the collected list, and holds the
// nearest hit against the reference. The list buffer is reused between rays, so only its first n
// entries belong to the current one.
void expectTracerMatchesReference(TraceWorld& world, int rays, bool randomTime) {
    int hits = 0;
    HitRecord list[HIT_LIST_CAPACITY];
    forRandomRays(rays, 1234, randomTime, [&](const Pos& origin, const Dir& direction, float time) {
        ShadeContext c = world.context(origin, direction, time);
        const bool hit = world.session.tracer().intersect(c);
        // Collected lists complete every entry the same way, whatever order they were found in.
        ShadeContext l = world.context(origin, direction, time);
        const int n = world.session.tracer().intersectFiltered(l, list);
        // Within this lambda a failed ASSERT returns from the lambda only: the ray is given up and
        // the remaining rays still run. The list must be empty exactly when the nearest-hit query
        // misses.
        ASSERT_EQ(n > 0, hit);
        for (int i = 0; i < n; ++i) {
            expectGroupCompletionMatches(world, l, list[i]);
        }
        // Has to follow intersect(), which writes rayEpsilon into the context. With the same
        // epsilon both sides ignore the same hits close to the origin.
        const Testing::ReferenceHit reference = Testing::referenceHit(world.scene, c, c.rayEpsilon);
        ASSERT_EQ(hit, reference.distance < INF) << "ray " << origin.x() << " " << origin.y() << " " << origin.z()
                                                 << " time " << time;
        if (!hit) {
            return;
        }
        ++hits;
        expectGroupCompletionMatches(world, c, c.hit());
        EXPECT_NEAR(c.distance(), reference.distance, 1e-4f * (1.f + reference.distance));
        // The tolerance above grows with the distance and is 0.0021 at 20 units, so a difference
        // of 0.0015 can pass there. Identity is compared only within 0.001, since beyond that the
        // two may have met different surfaces.
        if (std::fabs(c.distance() - reference.distance) > 1e-3f) {
            return;
        }
        const bool same = c.primitive == reference.primitive && c.instance == reference.instance;
        // A different primitive or instance is accepted only for a near tie: at 20 units the two
        // distances must lie within 0.00021 of each other.
        EXPECT_TRUE(same || std::fabs(c.distance() - reference.distance) < 1e-5f * (1.f + reference.distance));
    });
    // The scenes are built so that a good share of the rays hits something.
    EXPECT_GT(hits, rays / 10);
}

/// What identifies a hit across two worlds built alike: the group id, the primitive's face id
/// and the instance's index in its group.
struct HitKey {
    int group = 0;
    std::uint64_t face = 0;
    // Stays -1 when the hit's instance is not found in its group, which then equals no key that
    // has a real index.
    int instance = -1;
    friend bool operator==(const HitKey&, const HitKey&) = default;
};

// Needs a context that holds a hit, as group and primitive are followed without a check. The
// instance pointer is turned into its position in the group because pointers from two worlds can
// never be equal.
HitKey keyOf(const ShadeContext& c) {
    HitKey key;
    key.group = c.group->getId();
    key.face = c.primitive->faceId;
    for (int i = 0; i < c.group->instanceCount(); ++i) {
        if (c.group->instance(i) == c.instance) {
            key.instance = i;
        }
    }
    return key;
}

/// Embree in one world and the own hierarchies in another built alike find the same hits.
void expectEmbreeMatchesOwnHierarchies(TraceWorld& embree, TraceWorld& own, int rays, bool randomTime) {
    // Both worlds are checked for the structure they run on first. Should a setting have no
    // effect, the comparison would hold one structure against itself and prove nothing.
    ASSERT_TRUE(embree.session.tracer().usesEmbree());
    ASSERT_FALSE(own.session.tracer().usesEmbree());
    int hits = 0;
    // The seed differs from the one used against the reference, so the same scene is tried with a
    // second set of rays.
    forRandomRays(rays, 4321, randomTime, [&](const Pos& origin, const Dir& direction, float time) {
        ShadeContext a = embree.context(origin, direction, time);
        ShadeContext b = own.context(origin, direction, time);
        const bool hitA = embree.session.tracer().intersect(a);
        const bool hitB = own.session.tracer().intersect(b);
        ASSERT_EQ(hitA, hitB) << "ray " << origin.x() << " " << origin.y() << " " << origin.z() << " time " << time;
        if (!hitA) {
            return;
        }
        ++hits;
        EXPECT_NEAR(a.distance(), b.distance(), 1e-4f * (1.f + b.distance()));
        // Leaves before the position and normal checks too, since two surfaces that meet at one
        // distance may face different ways. A mismatch at clearly different distances goes on and
        // fails at the next line.
        if (std::fabs(a.distance() - b.distance()) < 1e-5f * (1.f + b.distance()) && !(keyOf(a) == keyOf(b))) {
            return; // two surfaces at one distance
        }
        EXPECT_TRUE(keyOf(a) == keyOf(b));
        EXPECT_NEAR(a.position.x(), b.position.x(), 1e-3f);
        EXPECT_NEAR(a.geometricNormal.z(), b.geometricNormal.z(), 1e-3f);
    });
    EXPECT_GT(hits, rays / 10);
}

// One row of the table the comparison runs over. minInstanceSaving is written to the settings
// before the build, and the two part counts prove that the scene really takes the path it is meant
// for.
struct SceneCase {
    const char* name;
    int minInstanceSaving;
    // Runs once for each world under comparison, so it must give the same scene every time. The
    // generators are therefore created and seeded inside the builders and never shared between
    // calls.
    std::function<void(TraceWorld&)> build;
    // When false, every ray is traced at time 0.5.
    bool randomTime;
    int rays;
    /// Expected part kinds: flattened parts and instanced parts.
    int flattenedParts;
    int instancedParts;
};

// Puts all instances on one group, which is what makes the choice between flattening and
// instancing arise. The seed is set anew on each call, so the triangles depend on the count alone.
void groupOfTriangles(TraceWorld& world, std::initializer_list<AnimatedType<AffineTm>> instances, int triangles) {
    std::mt19937 rng(99);
    GeometryGroup& g = world.group();
    randomTriangles(g, triangles, 3.5f, rng);
    for (const AnimatedType<AffineTm>& tm : instances) {
        TraceWorld::instance(g, tm, Testing::traceMaterial());
    }
}

// A function-local static is built on first use, which matters because the test registration below
// reads it during static initialisation. Other tests fetch entries 3 and 4 by number, so new cases
// belong at the end.
const std::vector<SceneCase>& sceneCases() {
    static const std::vector<SceneCase> cases = {
        {"static", 50000,
         [](TraceWorld& w) { groupOfTriangles(w, {AnimatedType<AffineTm>(AffineTm::IDENTITY)}, 300); }, false, 2000,
         1, 0},
        // (3 - 1) x 120 = 240: flattened at 240, instanced at 239.
        {"belowInstanceSaving", 240,
         [](TraceWorld& w) {
             groupOfTriangles(w,
                              {AnimatedType<AffineTm>(rotationZ(0.3f, Dir(-4.f, 0.f, 0.f), 0.6f)),
                               AnimatedType<AffineTm>(rotationZ(1.3f, Dir(4.f, 1.f, 0.f), 0.5f)),
                               AnimatedType<AffineTm>(rotationZ(-0.7f, Dir(0.f, -4.f, 2.f), 0.7f))},
                              120);
         },
         false, 2000, 3, 0},
        {"aboveInstanceSaving", 239,
         [](TraceWorld& w) {
             // The scene is the same as in the case before, only the setting is one lower.
             // Flattening gave one part for each of the three instances; instancing gives a single
             // part for the group, placed three times.
             groupOfTriangles(w,
                              {AnimatedType<AffineTm>(rotationZ(0.3f, Dir(-4.f, 0.f, 0.f), 0.6f)),
                               AnimatedType<AffineTm>(rotationZ(1.3f, Dir(4.f, 1.f, 0.f), 0.5f)),
                               AnimatedType<AffineTm>(rotationZ(-0.7f, Dir(0.f, -4.f, 2.f), 0.7f))},
                              120);
         },
         false, 2000, 0, 1},
        {"motionTwoKeys", 50000,
         [](TraceWorld& w) {
             // One instance saves nothing, (1 - 1) x 150 = 0, and the limit is 50000, yet an
             // instanced part is expected. Motion alone decides that a group is instanced,
             // whatever the saving.
             groupOfTriangles(w, {keys({scaledTranslation(0.8f, Dir(-3.f, 0.f, 0.f)),
                                        scaledTranslation(0.8f, Dir(3.f, 1.f, 0.f))})},
                              150);
             // A static group beside the moving one: flattened into the shared scene.
             std::mt19937 rng(7);
             GeometryGroup& still = w.group();
             randomTriangles(still, 40, 3.f, rng);
             TraceWorld::instance(still, scaledTranslation(0.5f, Dir(0.f, 0.f, 3.f)), Testing::traceMaterial());
         },
         true, 2000, 1, 1},
        {"motionThreeKeys", 50000,
         [](TraceWorld& w) {
             // The second instance stands still but belongs to a group with a moving one. The
             // expected counts, 0 flattened and 1 instanced, say that it stays in the group's
             // instanced part. The scales differ from key to key, so the size is blended as well
             // as the place.
             groupOfTriangles(w, {keys({scaledTranslation(0.5f, Dir(-3.f, 0.f, 0.f)),
                                        scaledTranslation(0.9f, Dir(0.f, 2.f, 0.f)),
                                        scaledTranslation(0.6f, Dir(3.f, 0.f, 1.f))}),
                                  AnimatedType<AffineTm>(scaledTranslation(0.4f, Dir(0.f, 0.f, -3.f)))},
                              150);
         },
         true, 2000, 0, 1},
        {"animatedTriangles", 50000,
         [](TraceWorld& w) {
             GeometryGroup& g = w.group();
             std::mt19937 rng(5);
             std::uniform_real_distribution<float> centre(-4.f, 4.f);
             g.normals.push(Dir(0.f, 0.f, 1.f));
             g.normals.push(Dir(0.f, 1.f, 0.f));
             for (int i = 0; i < 50; ++i) {
                 const Pos c(centre(rng), centre(rng), centre(rng));
                 const int base = g.vertices.size();
                 // Corners are stored key after key: three for key 0, three for key 1, three for
                 // key 2. Key k of the triangle therefore starts at base + 3 * k below.
                 for (const Dir& shift : {Dir(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.5f), Dir(1.f, 0.f, 0.f)}) {
                     g.vertices.push(c + shift + Dir(-1.f, -1.f, 0.f));
                     g.vertices.push(c + shift + Dir(1.f, -1.f, 0.3f));
                     g.vertices.push(c + shift + Dir(0.f, 1.f, -0.3f));
                 }
                 TriangleData data;
                 data.vertexIndices.setSamplesCount(3);
                 data.normalIndices.setSamplesCount(3);
                 for (int k = 0; k < 3; ++k) {
                     data.vertexIndices.setSample(k, IndexTriple(base + 3 * k, base + 3 * k + 1, base + 3 * k + 2));
                     // Only the third corner changes its normal, and only at the middle key, so
                     // the normals move along with the vertices but by indices of their own.
                     data.normalIndices.setSample(k, IndexTriple(0, 1, k == 1 ? 1 : 0));
                 }
                 g.addPrimitive(data);
             }
             TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
         },
         true, 2000, 0, 1},
        // Vertex keys 2, 3 and 4 and still vertices under turning normals, all in one part.
        {"animatedTrianglesOfMixedKeyCounts", 50000,
         [](TraceWorld& w) {
             GeometryGroup& g = w.group();
             std::mt19937 rng(8);
             std::uniform_real_distribution<float> centre(-4.f, 4.f);
             g.normals.push(Dir(0.f, 0.f, 1.f));
             g.normals.push(Dir(0.f, 1.f, 0.f));
             const Dir shifts[] = {Dir(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.5f), Dir(1.f, 0.f, 0.f), Dir(0.f, -1.f, 1.f)};
             for (int i = 0; i < 60; ++i) {
                 // Cycles through the four kinds, 15 triangles of each: i = 4 gives 0 keys, i = 5
                 // gives 2, i = 7 gives 4. Zero stands for vertices that do not move. The largest
                 // value must not exceed the number of shifts above.
                 const int keyCount = std::array{0, 2, 3, 4}[std::size_t(i % 4)];
                 const Pos c(centre(rng), centre(rng), centre(rng));
                 const int base = g.vertices.size();
                 // A triangle with no vertex keys still needs its three corners, hence at least
                 // one round.
                 for (int k = 0; k < std::max(keyCount, 1); ++k) {
                     g.vertices.push(c + shifts[k] + Dir(-1.f, -1.f, 0.f));
                     g.vertices.push(c + shifts[k] + Dir(1.f, -1.f, 0.3f));
                     g.vertices.push(c + shifts[k] + Dir(0.f, 1.f, -0.3f));
                 }
                 TriangleData data = Testing::triangle(base, base + 1, base + 2);
                 data.faceId = std::uint64_t(i);
                 // The still triangles get two normal keys instead, so they count as animated
                 // although they never leave their place.
                 if (keyCount == 0) {
                     data.normalIndices.setSamplesCount(2);
                     data.normalIndices.setSample(0, IndexTriple(0, 0, 0));
                     data.normalIndices.setSample(1, IndexTriple(1, 1, 1));
                 }
                 data.vertexIndices.setSamplesCount(keyCount);
                 for (int k = 0; k < keyCount; ++k) {
                     data.vertexIndices.setSample(k, IndexTriple(base + 3 * k, base + 3 * k + 1, base + 3 * k + 2));
                 }
                 g.addPrimitive(data);
             }
             TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
         },
         true, 2000, 0, 1},
        {"spheres", 50000,
         [](TraceWorld& w) {
             GeometryGroup& g = w.group();
             // Spheres add nothing to the part counts. The single flattened part this case expects
             // comes from the triangle group at its end, even though one sphere instance moves.
             g.addPrimitive(Testing::sphere());
             TraceWorld::instance(g, scaledTranslation(2.f, Dir(-3.f, 0.f, 0.f)), Testing::traceMaterial());
             TraceWorld::instance(g, scaledTranslation(1.f, Dir(3.f, 2.f, 0.f)), Testing::traceMaterial());
             TraceWorld::instance(g, keys({scaledTranslation(1.5f, Dir(0.f, -3.f, -2.f)),
                                           scaledTranslation(1.f, Dir(0.f, -1.f, 3.f))}),
                                  Testing::traceMaterial());
             // A triangle group alongside: the sphere records share the top scenes with it.
             groupOfTriangles(w, {AnimatedType<AffineTm>(scaledTranslation(0.3f, Dir(0.f, 4.f, 0.f)))}, 30);
         },
         true, 2000, 1, 0},
        {"volumeFractal", 50000,
         [](TraceWorld& w) {
             GeometryGroup& g = w.group();
             // The fractal is neither a flattened nor an instanced part, so both expected counts
             // are 0 while its hits must still agree with the reference.
             VolumeFractalData fractal;
             fractal.rayMarchingSteps = 100;
             g.addPrimitive(fractal);
             TraceWorld::instance(g, scaledTranslation(4.f, Dir(0.f, 0.f, 0.f)), Testing::traceMaterial());
         },
         false, 300, 0, 0},
    };
    return cases;
}

// The parameter is a position in sceneCases(), not the case itself, so the test and the name
// generator both look the case up.
class SceneTracerCompare : public ::testing::TestWithParam<int> {};

TEST_P(SceneTracerCompare, EmbreeAndTheOwnHierarchiesFindTheHitsOfEveryPrimitive) {
    const SceneCase& sceneCase = sceneCases()[GetParam()];
    TraceWorld world;
    // Settings go in before prepare(), which is where the tracer takes them up.
    world.settings.set(Setting::GEOMETRY_MIN_INSTANCE_SAVING, PropertyValue(sceneCase.minInstanceSaving));
    sceneCase.build(world);
    world.prepare();
    int flattened = 0;
    int instanced = 0;
    for (const EmbreeGroupPart* part : world.session.tracer().embree().parts()) {
        (part->isFlattened() ? flattened : instanced) += 1;
    }
    // The counts are checked ahead of the rays: right hits found by the wrong kind of part would
    // otherwise go unnoticed.
    EXPECT_EQ(flattened, sceneCase.flattenedParts);
    EXPECT_EQ(instanced, sceneCase.instancedParts);
    expectTracerMatchesReference(world, sceneCase.rays, sceneCase.randomTime);

    TraceWorld own;
    own.settings.set(Setting::GEOMETRY_MIN_INSTANCE_SAVING, PropertyValue(sceneCase.minInstanceSaving));
    // The value 1 selects the own hierarchy; the first world keeps the default, which is Embree.
    // The instance saving is set alike in both, so the structure is the only difference.
    own.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(1));
    sceneCase.build(own);
    own.prepare();
    expectEmbreeMatchesOwnHierarchies(world, own, sceneCase.rays, sceneCase.randomTime);
}

// Range leaves out its upper end, so the indices run from 0 to size - 1. The names become parts of
// the test names and must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Scenes, SceneTracerCompare, ::testing::Range(0, int(sceneCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return sceneCases()[info.param].name; });

TEST(SceneTracerTest, MotionSamplesGiveOneTopScenePerSegmentAndAShareForStaticGeometry) {
    TraceWorld world;
    sceneCases()[4].build(world); // three keys: two segments
    world.prepare();
    const EmbreeSceneAcc& acc = world.session.tracer().embree();
    EXPECT_EQ(acc.topSceneCount(), 2);
    // The group's still instance is placed along with the moving one in its instanced part, so no
    // flattened geometry remains for the shared part.
    EXPECT_FALSE(acc.sharedPart()->hasParts());

    TraceWorld twoKeys;
    sceneCases()[3].build(twoKeys);
    twoKeys.prepare();
    const EmbreeSceneAcc& shared = twoKeys.session.tracer().embree();
    EXPECT_EQ(shared.topSceneCount(), 1);
    // One segment: the static group's flattened part goes straight into the one top scene.
    EXPECT_FALSE(shared.sharedPart()->hasParts());
}

// Adds a still group to the three-key scene. With two segments there are two top scenes, and still
// geometry would have to be built in both if it had no scene of its own that both refer to.
TEST(SceneTracerTest, FlattenedGeometryOfAMotionBlurredSceneIsBuiltOnceInTheSharedScene) {
    TraceWorld world;
    sceneCases()[4].build(world);
    std::mt19937 rng(3);
    GeometryGroup& still = world.group();
    randomTriangles(still, 20, 2.f, rng);
    TraceWorld::instance(still, scaledTranslation(0.5f, Dir(5.f, 5.f, 5.f)), Testing::traceMaterial());
    world.prepare();
    const EmbreeSceneAcc& acc = world.session.tracer().embree();
    // Fatal on purpose of the lines below, which ask for topScene(1); with fewer scenes that index
    // would not exist.
    ASSERT_EQ(acc.topSceneCount(), 2);
    ASSERT_TRUE(acc.sharedPart()->hasParts());
    for (const EmbreeGroupPart* part : acc.parts()) {
        if (part->isFlattened()) {
            EXPECT_EQ(part->placementCount(), 1);
            // A flattened part has one placement, in the shared scene, however many segments there
            // are. An instanced part is placed in the top scene of every segment, because its
            // motion differs from one to the next.
            EXPECT_TRUE(part->isPlacedIn(acc.sharedPart()->sharedScene()));
        } else {
            EXPECT_TRUE(part->isPlacedIn(acc.topScene(0)));
            EXPECT_TRUE(part->isPlacedIn(acc.topScene(1)));
        }
    }
    expectTracerMatchesReference(world, 1500, true);
}

/// A stack of n quads at heights 1 .. n with the given transparencies (mean of three equal
/// channels), each a transparent material that casts shadows.
void stackedQuads(TraceWorld& world, const std::vector<float>& transparency) {
    GeometryGroup& g = world.group();
    SceneInstance& instance = TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
    // instance() has already added a material. It is removed so that the sets added below start at
    // index 0 and the quad made with id i finds material i.
    instance.clearMaterials();
    for (std::size_t i = 0; i < transparency.size(); ++i) {
        TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, float(i + 1), int(i));
        // TraceMaterial takes an opacity colour, so the wanted transparency is turned round: 0.95
        // becomes a colour of 0.05.
        const float o = 1.f - transparency[i];
        IMaterialSet set;
        set.materials[0] = SharedPtr<Abstract::Material>(new TraceMaterial(Rgb(o, o, o)));
        instance.addMaterial(set);
    }
}

TEST(SceneTracerTest, FortyStackedTransparentQuadsKeepThirtyFiveHitsEvictingTheMostTransparentMiddleOnes) {
    std::vector<float> transparency(40);
    for (int i = 0; i < 40; ++i) {
        // Ordinary quads run from 0.2 to 0.239, all below the five singled out next, which get 0.6
        // to 0.8. Eviction by transparency can thus pick only those five, once the two end quads
        // are exempt.
        transparency[i] = 0.2f + 0.001f * float(i);
    }
    // The five most transparent quads lie in the middle of the stack; the nearest and the
    // farthest are more transparent than every other one but are never evicted.
    const int evicted[] = {14, 16, 18, 20, 22};
    for (int i = 0; i < 5; ++i) {
        transparency[evicted[i]] = 0.6f + 0.05f * float(i);
    }
    transparency[0] = 0.95f;
    transparency[39] = 0.95f;
    std::vector<int> expected;
    // Heights count from 1 and indices from 0, so evicted index 14 is the quad at height 15.
    // Heights 15, 17, 19, 21 and 23 go missing, which leaves 40 - 5 = 35.
    for (int h = 1; h <= 40; ++h) {
        if (std::find(std::begin(evicted), std::end(evicted), h - 1) == std::end(evicted)) {
            expected.push_back(h);
        }
    }

    std::vector<std::vector<float>> lists;
    for (const int structure : {2, 1}) {
        TraceWorld world;
        world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(structure));
        stackedQuads(world, transparency);
        world.prepare();
        ShadeContext c = world.context(Pos(0.3f, -0.6f, 0.f), Dir(0.f, 0.f, 1.f));
        HitRecord list[HIT_LIST_CAPACITY];
        const int n = world.session.tracer().intersectFiltered(c, list);
        ASSERT_EQ(n, 35) << "structure " << structure;
        // A filtered query reports through the list alone and leaves the context without a hit of
        // its own.
        EXPECT_EQ(c.primitive, nullptr);
        EXPECT_EQ(c.material, nullptr);
        std::vector<int> heights;
        std::vector<float> values;
        for (int i = 0; i < n; ++i) {
            // The ray starts at height 0 and runs straight up, so the distance is the height and
            // rounding it names the quad.
            heights.push_back(int(std::lround(list[i].distance())));
            values.push_back(list[i].distance());
            values.push_back(list[i].transparency.g());
            // The tolerance is far wider than the 0.001 between neighbouring ordinary quads, so it
            // is the heights that tell those apart. It does separate 0.2 from 0.6 and above.
            EXPECT_NEAR(list[i].transparency.r(), transparency[heights.back() - 1], 0.02f);
            if (i > 0) {
                EXPECT_LT(list[i - 1].distance(), list[i].distance());
            }
        }
        EXPECT_EQ(heights, expected) << "structure " << structure;
        lists.push_back(values);
    }
    // Exact equality: distances and transparencies must be the same floats from either structure,
    // not merely close.
    EXPECT_EQ(lists[0], lists[1]);
}

TEST(SceneTracerTest, ChangingTheStructureBetweenFramesRebuildsFromNothing) {
    TraceWorld world;
    std::mt19937 rng(17);
    GeometryGroup& g = world.group();
    randomTriangles(g, 200, 3.f, rng);
    TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
    TraceWorld::instance(g, AffineTm::translation(Dir(0.f, 0.f, 6.f)), Testing::traceMaterial());
    world.prepare();
    std::vector<float> distances;
    std::vector<std::uint64_t> faces;
    // The first call records, the later ones compare by ray number, which works because seed 77
    // repeats the same rays. Face ids are kept instead of pointers, as a rebuild may reorder the
    // primitives.
    const auto trace = [&](bool record) {
        int index = 0;
        forRandomRays(300, 77, false, [&](const Pos& origin, const Dir& direction, float time) {
            ShadeContext c = world.context(origin, direction, time);
            const bool hit = world.session.tracer().intersect(c);
            const float d = hit ? c.distance() : INF;
            // A miss is stored as a face id with all bits set, so a hit where there was a miss
            // before, or the reverse, shows up as a difference in the faces.
            const std::uint64_t face = hit ? c.primitive->faceId : ~0ull;
            if (record) {
                distances.push_back(d);
                faces.push_back(face);
            } else if (hit) {
                EXPECT_NEAR(d, distances[index], 1e-4f * (1.f + d)) << index;
                EXPECT_EQ(face, faces[index]) << index;
            } else {
                // Two misses are compared by face only: both distances are infinite, their
                // difference is NaN, and EXPECT_NEAR would fail on it.
                EXPECT_EQ(face, faces[index]) << index;
            }
            ++index;
        });
    };
    trace(true);
    // Nothing changed but the structure: the own hierarchy (which reorders the primitives), then
    // Embree again.
    for (const int structure : {1, 2, 0, 2}) {
        world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(structure));
        world.prepare();
        EXPECT_EQ(world.session.tracer().usesEmbree(), structure == 2);
        SCOPED_TRACE(structure);
        trace(false);
    }
}

TEST(SceneTracerTest, TrianglesWhoseVerticesMoveUnderStaticNormalsAreHitWhereTheyStandAtTheRayTime) {
    TraceWorld world;
    GeometryGroup& g = world.group();
    g.normals.push(Dir(0.f, 0.f, 1.f));
    g.normals.push(Dir(1.f, 0.f, 0.f));
    // First in the group: a triangle whose normals alone move, off to the side.
    for (const Pos& p : {Pos(-20.f, 0.f, 0.f), Pos(-16.f, 0.f, 0.f), Pos(-20.f, 4.f, 0.f)}) {
        g.vertices.push(p);
    }
    // Has normal keys but no vertex keys, and sits first in the group. A builder that judged the
    // group's vertex motion by its first primitive would take the sliding triangle after it to be
    // still.
    TriangleData turning = Testing::triangle(0, 1, 2);
    turning.normalIndices.setSamplesCount(2);
    turning.normalIndices.setSample(0, IndexTriple(0, 0, 0));
    turning.normalIndices.setSample(1, IndexTriple(1, 1, 1));
    g.addPrimitive(turning);
    // Then one that slides 10 units along x over the shutter with one normal triple for both keys.
    const int base = g.vertices.size();
    for (const float shift : {0.f, 10.f}) {
        g.vertices.push(Pos(shift, 0.f, 0.f));
        g.vertices.push(Pos(shift + 4.f, 0.f, 0.f));
        g.vertices.push(Pos(shift, 4.f, 0.f));
    }
    TriangleData sliding = Testing::triangle(base, base + 1, base + 2);
    // Key 0 uses the first three corners and key 1 the three pushed 10 units further along x. The
    // normal indices keep their single value, so the two key counts of this triangle differ.
    sliding.vertexIndices.setSamplesCount(2);
    sliding.vertexIndices.setSample(0, IndexTriple(base, base + 1, base + 2));
    sliding.vertexIndices.setSample(1, IndexTriple(base + 3, base + 4, base + 5));
    g.addPrimitive(sliding);
    // Enough static triangles far away for the own structure to be a hierarchy, not a list.
    for (int i = 0; i < 8; ++i) {
        TraceWorld::quad(g, 100.f + 2.f * float(i), 0.f, 101.f + 2.f * float(i), 1.f, -50.f);
    }
    TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());

    struct Case {
        float time;
        float x;
        bool hit;
    };
    // At time t the triangle covers x from 10t to 10t + 3 along y = 1. At 0.5 that is 5 to 8, so x
    // = 6 hits. At 0.99 it is 9.9 to 12.9, so 11 hits and 1 misses, while at time 0 it is the
    // other way round.
    const Case cases[] = {{0.f, 1.f, true}, {0.f, 11.f, false}, {0.5f, 6.f, true},
                          {0.99f, 1.f, false}, {0.99f, 11.f, true}};
    for (const int structure : {2, 1, 0}) {
        world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(structure));
        world.prepare();
        for (const Case& test : cases) {
            ShadeContext c = world.context(Pos(test.x, 1.f, 5.f), Dir(0.f, 0.f, -1.f), test.time);
            const bool hit = world.session.tracer().intersect(c);
            ASSERT_EQ(hit, test.hit) << "structure " << structure << ", time " << test.time << ", x " << test.x;
            if (!hit) {
                continue;
            }
            EXPECT_NEAR(c.distance(), 5.f, 1e-4f);
            EXPECT_NEAR(c.position.x(), test.x, 1e-4f);
            // The sliding triangle uses normal 0, which points along z. A normal taken from the
            // turning triangle's second key would lean towards x instead.
            EXPECT_NEAR(c.shadingNormal.z(), 1.f, 1e-5f);
            EXPECT_NEAR(c.geometricNormal.z(), 1.f, 1e-5f);
        }
    }
}

/// Twelve triangles of the cube [-0.5, 0.5]^3.
void unitCube(GeometryGroup& g) {
    const int base = g.vertices.size();
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the sides: 1 for x, 2 for y, 4 for z. Corner 5, for example, is
        // (0.5, -0.5, 0.5).
        g.vertices.push(Pos((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f));
    }
    g.normals.push(Dir(0.f, 0.f, 1.f));
    // Each row walks round the rim of its face, so corners 0 and 2 of a row are opposite and the
    // two triangles made from it cover the square without overlapping. The winding is not outward
    // throughout: the faces at z = -0.5 and z = 0.5 turn the same way.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    std::uint64_t face = 0;
    for (const auto& f : faces) {
        for (const IndexTriple& t : {IndexTriple(f[0], f[1], f[2]), IndexTriple(f[0], f[2], f[3])}) {
            TriangleData data = Testing::triangle(base + t[0], base + t[1], base + t[2]);
            data.faceId = face++;
            g.addPrimitive(data);
        }
    }
}

// A quarter turn takes (0, 3, 0) to (0, 0, 3).
AffineTm rotationX(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return AffineTm(1.f, 0.f, 0.f, 0.f, 0.f, c, -s, 0.f, 0.f, s, c, 0.f);
}

TEST(SceneTracerTest, InstancesTurningAboutADistantAxisAreFoundAtEveryTimeOfTheShutter) {
    constexpr float QUARTER = 1.5707964f;
    struct Case {
        const char* name;
        AnimatedType<AffineTm> motion;
    };
    // The cube sits 4 units from the axis it turns about.
    const AffineTm out = AffineTm::translation(Dir(4.f, 0.f, 0.f));
    const AffineTm up = AffineTm::translation(Dir(0.f, 3.f, 0.f));
    // Products act from right to left: the cube is moved out first and then turned, which makes it
    // travel along an arc. In the last case its centre goes to (0, 3, 0), is scaled to (0, 4.5,
    // 0), turned to (0, 0, 4.5) and shifted to (2, 0, 4.5).
    const Case cases[] = {
        {"quarterTurnAboutZ", keys({out, rotationZ(QUARTER) * out})},
        {"halfTurnInThreeKeys", keys({out, rotationZ(QUARTER) * out, rotationZ(2.f * QUARTER) * out})},
        {"quarterTurnAboutXWhileMovingAndGrowing",
         keys({up, AffineTm::translation(Dir(2.f, 0.f, 0.f)) * rotationX(QUARTER) * scaledTranslation(1.5f, Dir()) * up})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TraceWorld world;
        GeometryGroup& cube = world.group();
        unitCube(cube);
        TraceWorld::instance(cube, test.motion, Testing::traceMaterial());
        // A sphere of radius 0.5 making the same turn one unit further out: the records path.
        GeometryGroup& ball = world.group();
        ball.addPrimitive(Testing::sphere());
        AnimatedType<AffineTm> ballMotion = test.motion;
        for (int k = 0; k < ballMotion.getSamplesCount(); ++k) {
            // Multiplying on the right places the ball in the cube's own space, at (1, 1, 0) from
            // its centre, before the motion is applied. The ball so keeps its position relative to
            // the cube through the whole turn.
            ballMotion.setSample(k, ballMotion.getSample(k) * scaledTranslation(0.5f, Dir(1.f, 1.f, 0.f)));
        }
        TraceWorld::instance(ball, ballMotion, Testing::traceMaterial());

        // Where the cube stands at its keys: hits outside it show that the test reaches the poses
        // between the keys.
        BBox keyPoses;
        const BBox cubeBox(Pos(-0.5f, -0.5f, -0.5f), Pos(0.5f, 0.5f, 0.5f));
        for (int k = 0; k < test.motion.getSamplesCount(); ++k) {
            keyPoses.grow(cubeBox.transformed(test.motion.getSample(k)));
        }
        const SceneInstance& moving = *cube.instance(0);

        for (const int structure : {2, 1}) {
            SCOPED_TRACE(structure);
            world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(structure));
            world.prepare();
            std::mt19937 rng(2024);
            std::uniform_real_distribution<float> unit(-1.f, 1.f);
            std::uniform_real_distribution<float> timeDistribution(0.f, 0.999f);
            int hits = 0;
            int betweenKeys = 0;
            for (int i = 0; i < 3000; ++i) {
                // Aimed at a point of the cube as it stands at the ray's time, or close to it.
                const float time = timeDistribution(rng);
                // The cube reaches 0.5 from its centre and the aim 0.6, so some targets lie just
                // outside it and rays that miss are tried too. Using the pose at the ray's own
                // time keeps the aim on the moving cube.
                const Pos target = moving.objectToWorld(time) * Pos(0.6f * unit(rng), 0.6f * unit(rng), 0.6f * unit(rng));
                const Dir direction = normalize(Dir(unit(rng), unit(rng), unit(rng)));
                const Pos origin = target - direction * 15.f;
                ShadeContext c = world.context(origin, direction, time);
                const bool hit = world.session.tracer().intersect(c);
                const Testing::ReferenceHit reference = Testing::referenceHit(world.scene, c, c.rayEpsilon);
                // This runs in the test body, not in a lambda, so the first disagreement ends the
                // whole test.
                ASSERT_EQ(hit, reference.distance < INF) << "ray " << i << " at time " << time;
                if (!hit) {
                    continue;
                }
                ++hits;
                EXPECT_NEAR(c.distance(), reference.distance, 1e-4f * (1.f + reference.distance)) << i;
                const Pos p = origin + direction * reference.distance;
                bool outside = false;
                for (int a = 0; a < 3; ++a) {
                    // The margin keeps rounding from counting as outside. An exact turn does pass
                    // it: the cube's corner at (4.5, 0.5) is 4.528 from the axis, so during the
                    // turn it reaches 0.028 beyond the 4.5 of the key pose.
                    outside |= p.asFloat4()[a] < keyPoses.minimum[a] - 1e-2f || p.asFloat4()[a] > keyPoses.maximum[a] + 1e-2f;
                }
                // Only hits on the cube count. The ball lies outside the cube's boxes even at the
                // keys, and counting it would let the check succeed without any pose in between.
                betweenKeys += reference.instance == &moving && outside ? 1 : 0;
            }
            EXPECT_GT(hits, 1000);
            // Bounds taken from the keys alone would cut off the poses between them. This demands
            // that enough rays really landed there, so that the agreement above covers that case.
            EXPECT_GT(betweenKeys, 20);
        }
    }
}

TEST(SceneTracerTest, CollectedListsAreTrimmedAfterTheNearestBlocker) {
    TraceWorld world;
    GeometryGroup& g = world.group();
    SceneInstance& instance = TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
    // Takes out the material instance() added, so that index 0 is the glass and 1 and 2 are the
    // walls, as the quads' last arguments expect.
    instance.clearMaterials();
    const SharedPtr<Abstract::Material> glass(new TraceMaterial(Rgb(0.5f, 0.5f, 0.5f)));
    const SharedPtr<Abstract::Material> wall(new TraceMaterial());
    for (const auto& m : {glass, wall, wall}) {
        IMaterialSet set;
        set.materials[0] = m;
        instance.addMaterial(set);
    }
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 1.f, 0);
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 2.f, 1);
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 3.f, 2);
    world.prepare();

    struct Case {
        Pos origin;
        Dir direction;
        std::vector<float> distances;
    };
    const Case cases[] = {
        // Glass, then the first wall: the second wall is dropped.
        {Pos(0.2f, 0.5f, 0.f), Dir(0.f, 0.f, 1.f), {1.f, 2.f}},
        // Starting between the walls: the one wall ahead only.
        {Pos(0.2f, 0.5f, 2.5f), Dir(0.f, 0.f, 1.f), {0.5f}},
    };
    for (const Case& test : cases) {
        ShadeContext c = world.context(test.origin, test.direction);
        HitRecord list[HIT_LIST_CAPACITY];
        const int n = world.session.tracer().intersectFiltered(c, list);
        ASSERT_EQ(n, int(test.distances.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(list[i].distance(), test.distances[i], 1e-4f);
            // Without a third argument every entry comes back completed, so none may still carry
            // the marker for an unfinished one.
            EXPECT_NE(list[i].material, DEFERRED_HIT);
            EXPECT_NEAR(list[i].position.z(), test.origin.z() + test.direction.z() * test.distances[i], 1e-4f);
        }

        // The same list with only the first entry completed: the others complete on demand to
        // the same records.
        ShadeContext lazy = world.context(test.origin, test.direction);
        HitRecord partial[HIT_LIST_CAPACITY];
        // The last argument limits how many entries are completed at once. The count returned is
        // still the full one, and entries from index 1 on carry the marker until completeEntry()
        // fills them in.
        ASSERT_EQ(world.session.tracer().intersectFiltered(lazy, partial, 1), n);
        for (int i = 1; i < n; ++i) {
            EXPECT_EQ(partial[i].material, DEFERRED_HIT);
            world.session.tracer().completeEntry(lazy, partial[i]);
        }
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(partial[i].material, list[i].material);
            // All four lanes must be equal to the bit of a float comparison, without tolerance, so
            // completing late loses nothing, not even what is kept beside the coordinates.
            for (int lane = 0; lane < 4; ++lane) {
                EXPECT_EQ(partial[i].position[lane], list[i].position[lane]);
                EXPECT_EQ(partial[i].shadingNormal[lane], list[i].shadingNormal[lane]);
                EXPECT_EQ(partial[i].transparency[lane], list[i].transparency[lane]);
            }
        }
    }
}

TEST(SceneTracerTest, EpsilonGrowsWithTheOriginDistanceAndNeverFallsBelowTheGroupFloor) {
    TraceWorld world;
    GeometryGroup& g = world.group();
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
    TraceWorld::instance(g, AffineTm::translation(Dir(0.05f, 0.f, 0.f)), Testing::traceMaterial());
    GeometryGroup& far = world.group();
    TraceWorld::quad(far, -1.f, -1.f, 1.f, 1.f, 0.f);
    TraceWorld::instance(far, AffineTm::translation(Dir(0.f, 0.f, 500.f)), Testing::traceMaterial());
    world.prepare();
    // The translation is only 0.05 long, so the lower limit of 0.1 applies. The other group's
    // floor is the full 500 its instance is moved by.
    EXPECT_FLOAT_EQ(g.epsilonFloor, 0.1f);
    EXPECT_FLOAT_EQ(far.epsilonFloor, 500.f);

    const SceneTracer& tracer = world.session.tracer();
    EXPECT_NEAR(tracer.epsilonScale(), 8.51138e-7f, 1e-11f);
    ShadeContext c = world.context(Pos(1000.f, 0.f, 0.f), Dir(0.f, 1.f, 0.f));
    EXPECT_FALSE(tracer.intersect(c));
    // The epsilon is the scale times the origin's distance: 8.51138e-7 x 1000 = 0.000851138. It is
    // written even though the ray hits nothing.
    EXPECT_NEAR(c.rayEpsilon, 0.000851138f, 1e-8f);

    // Leaving a surface of a group whose instance lies 500 units out.
    ShadeContext parent = world.context(Pos(0.f, 0.f, 510.f), Dir(0.f, 0.f, -1.f));
    ASSERT_TRUE(tracer.intersect(parent));
    ASSERT_EQ(parent.group, &far);
    ShadeContext child;
    // Comes before the ray is set, and takes over from the parent the group being left. That group
    // supplies the floor used below.
    child.initChild(parent);
    child.rayDirection = Dir(0.f, 1.f, 0.f);
    child.rayOrigin = Pos(0.f, 0.f, 0.5f);
    EXPECT_FALSE(tracer.intersect(child));
    // The origin is only 0.5 from the world origin, which would give a tiny epsilon. The floor of
    // 500 from the group wins, and the result is about 0.000426.
    EXPECT_NEAR(child.rayEpsilon, 500.f * tracer.epsilonScale(), 1e-9f);
}

TEST(SceneTracerTest, TriangleHitsCloserThanTheGrazingAllowanceAreIgnored) {
    TraceWorld world;
    world.settings.set(Setting::GEOMETRY_SHADOW_BIAS, PropertyValue(-2.f)); // epsilon scale 0.01
    GeometryGroup& g = world.group();
    TraceWorld::quad(g, -100.f, -100.f, 100.f, 100.f, 0.f);
    TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
    world.prepare();
    const SceneTracer& tracer = world.session.tracer();
    struct Case {
        float angle; // from the normal, degrees
        float factor;
    };
    // The factor is 1 / cos(angle): 2 at 60 degrees and 19.107 at 87. At 89 degrees it would be
    // 57.3, and the expected 20 shows that it is capped.
    for (const Case& test : {Case{0.f, 1.f}, Case{60.f, 2.f}, Case{87.f, 19.107f}, Case{89.f, 20.f}}) {
        const float a = test.angle * 3.14159265f / 180.f;
        const Dir direction(std::sin(a), 0.f, -std::cos(a));
        // The hit point 10 units from the world origin; the origin at margin x factor x its own
        // epsilon before it (found by iterating, as the epsilon follows the origin).
        for (const float margin : {0.97f, 1.03f}) {
            float t = 0.f;
            Pos origin;
            // Distance and origin depend on each other, so t is found by repetition. One pass
            // changes an error by at most about 1.03 x 20 x 0.01 = 0.206 of itself, and 30 passes
            // bring it down to float precision.
            for (int i = 0; i < 30; ++i) {
                origin = Pos(10.f, 0.f, 0.f) - direction * t;
                t = margin * test.factor * tracer.epsilonFor(origin, nullptr);
            }
            origin = Pos(10.f, 0.f, 0.f) - direction * t;
            ShadeContext c = world.context(origin, direction);
            const float epsilon = tracer.epsilonFor(origin, nullptr);
            const bool hit = tracer.intersect(c);
            // With margin 0.97 the surface lies just inside the ignored range and must be missed;
            // with 1.03 it lies just beyond and must be hit. The epsilon is read again at the
            // final origin, the one the tracer sees.
            EXPECT_EQ(hit, t > test.factor * epsilon) << test.angle << " degrees, margin " << margin;
        }
    }
}

TEST(SceneTracerTest, CompletedHitsAreInWorldSpaceFacingTheRayWithTransparencyAndBumpForNonBaseRays) {
    TraceWorld world;
    GeometryGroup& g = world.group();
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
    // The plain pointer is kept to read the bump counter and to compare with the hit's material.
    // The shared pointer on the next line owns the object.
    auto* material = new TraceMaterial(Rgb(0.25f, 0.5f, 1.f), true);
    const SharedPtr<Abstract::Material> shared(material);
    // Stretched in x, turned upside down, moved up: the normal is transformed as a normal.
    const AffineTm tm(4.f, 0.f, 0.f, 0.f, 0.f, -1.f, 0.f, 0.f, 0.f, 0.f, -1.f, 3.f);
    TraceWorld::instance(g, tm, shared);
    world.prepare();
    const SceneTracer& tracer = world.session.tracer();

    // The quad now spans x from -4 to 4 at height 3, so the ray at x = 2 meets it after 10 - 3 = 7
    // units. The last argument is the ray type, 0 for a base ray.
    ShadeContext fromAbove = world.context(Pos(2.f, 0.5f, 10.f), Dir(0.f, 0.f, -1.f), 0.5f, 0);
    ASSERT_TRUE(tracer.intersect(fromAbove));
    EXPECT_NEAR(fromAbove.position.x(), 2.f, 1e-5f);
    EXPECT_NEAR(fromAbove.position.z(), 3.f, 1e-5f);
    EXPECT_NEAR(fromAbove.distance(), 7.f, 1e-5f);
    // The reported normal is turned towards the viewer and is +1 in z although the quad's own
    // points down. Whether it was turned is what backFace records.
    EXPECT_NEAR(fromAbove.geometricNormal.z(), 1.f, 1e-6f);
    // The quad's normal points down in world space: hit from above is its back face.
    EXPECT_EQ(fromAbove.backFace, 1);
    EXPECT_EQ(material->bumps.load(), 0);
    const Rgb expectedTransparency =
        Rgb(Float4(1.f) - ColorOrMap(Rgb(0.25f, 0.5f, 1.f), nullptr).getClampedWideColor().asFloat4());
    EXPECT_NEAR(fromAbove.transparency.r(), expectedTransparency.r(), 1e-6f);
    EXPECT_NEAR(fromAbove.transparency.b(), expectedTransparency.b(), 1e-6f);
    EXPECT_EQ(fromAbove.material, material);
    // Barycentric weights stay in the fourth lanes.
    const float w0 = fromAbove.shadingNormal[3];
    const float w1 = fromAbove.geometricNormal[3];
    EXPECT_GE(w0, 0.f);
    EXPECT_GE(w1, 0.f);
    EXPECT_LE(w0 + w1, 1.f);

    ShadeContext fromBelow = world.context(Pos(2.f, 0.5f, -10.f), Dir(0.f, 0.f, 1.f), 0.5f, 1);
    ASSERT_TRUE(tracer.intersect(fromBelow));
    EXPECT_EQ(fromBelow.backFace, 0);
    EXPECT_NEAR(fromBelow.geometricNormal.z(), -1.f, 1e-6f);
    // The counter was 0 after the base ray, so this one call comes from the ray of type 1.
    EXPECT_EQ(material->bumps.load(), 1);
}

TEST(SceneTracerTest, SurfacesWithoutAMaterialForTheRayTypeAreInvisibleToIt) {
    TraceWorld world;
    GeometryGroup& g = world.group();
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
    g.addPrimitive(Testing::sphere());
    // Adds the instance directly, so that the set built below is its only one and its visibility
    // flags decide alone.
    auto* instance = static_cast<SceneInstance*>(g.addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 0, nullptr));
    IMaterialSet set;
    set.materials[0] = Testing::traceMaterial();
    set.visible[2] = false;
    instance->addMaterial(set);
    world.prepare();
    for (int rayType = 0; rayType < 4; ++rayType) {
        // Both rays pass through the unit sphere as well as the quad (0.5 x 0.5 + 0.2 x 0.2 =
        // 0.29, below 1). For ray type 2 each primitive has to refuse the ray, or the one behind
        // would be reported.
        for (const float x : {0.5f, 0.f}) {
            ShadeContext c = world.context(Pos(x, 0.2f, 5.f), Dir(0.f, 0.f, -1.f), 0.5f, rayType);
            EXPECT_EQ(world.session.tracer().intersect(c), rayType != 2) << rayType;
        }
    }
}

TEST(SceneTracerTest, ShadingNormalsAreLimitedAgainstTheGeometricNormalTheMirrorAndTheViewHorizon) {
    TraceWorld world;
    // The scene may be empty: prepare() is needed only to derive the normal limit from the
    // settings.
    world.prepare();
    const SceneTracer& tracer = world.session.tracer();
    // The limit angle is the setting, here 0.55, times a quarter turn: 49.5 degrees or 0.864
    // radians.
    const float a = 0.55f * 1.5707964f;
    EXPECT_NEAR(tracer.normalLimitCos(), std::cos(a), 1e-6f);
    EXPECT_NEAR(std::acos(tracer.normalLimitCos()), 0.864f, 1e-3f);
    const Dir g(0.f, 0.f, 1.f);

    // Within the limit, seen head-on: unchanged.
    const Dir mild = normalize(Dir(0.3f, 0.f, 1.f));
    const Dir kept = tracer.limitShadingNormal(mild, g, -mild);
    EXPECT_NEAR(dot(kept, mild), 1.f, 1e-6f);

    // 80 degrees away, viewed along the limited normal: pulled back to exactly A.
    const Dir steep(std::sin(1.3963f), 0.f, std::cos(1.3963f));
    const Dir limited(std::sin(a), 0.f, std::cos(a));
    // Viewed along the expected result the mirror direction points straight back, so the other two
    // limits stay out of it and the angle limit is tested alone.
    const Dir pulled = tracer.limitShadingNormal(steep, g, -limited);
    EXPECT_NEAR(dot(pulled, g), std::cos(a), 1e-5f);
    EXPECT_NEAR(pulled.y(), 0.f, 1e-6f);

    // Opposite to the geometric normal: the geometric normal.
    const Dir flipped = tracer.limitShadingNormal(-g, g, -g);
    EXPECT_NEAR(dot(flipped, g), 1.f, 1e-6f);

    // A grazing view of the unperturbed normal: tilted about 0.45 degrees towards the viewer.
    const Dir grazing = normalize(Dir(1.f, 0.f, -0.0001f));
    const Dir tilted = tracer.limitShadingNormal(g, g, grazing);
    // Before the call this product is about 0.0001. It is raised to 0.00785, the sine of 0.45
    // degrees, which keeps the normal on the viewer's side of the horizon.
    EXPECT_NEAR(dot(tilted, -grazing), 0.00785386f, 1e-5f);
    EXPECT_NEAR(tilted.length(), 1.f, 1e-5f);

    // A mirror direction below the surface is lifted above it.
    const Dir bent = normalize(Dir(0.5f, 0.f, 1.f));
    const Dir view = normalize(Dir(1.f, 0.f, -0.2f));
    const Dir unlimitedMirror = view - 2.f * dot(view, bent) * bent;
    // Makes sure the case is a real one: the mirror direction of the unlimited normal has a z of
    // about -0.67, below the surface.
    ASSERT_LT(dot(unlimitedMirror, g), 0.f);
    const Dir lifted = tracer.limitShadingNormal(bent, g, view);
    const Dir mirror = view - 2.f * dot(view, lifted) * lifted;
    EXPECT_GE(dot(mirror, g), -1e-5f);
}

/// A volume shader that halves every segment it is given and records the segments.
class HalvingShader : public Abstract::VolumeShader {
public:
    void shade(const IShadeContext&, const Pos& from, const Pos& to, Rgb& radiance, Rgb& transmission) const override {
        std::lock_guard<std::mutex> lock(m_lock);
        segments.push_back({from, to});
        radiance = Rgb(0.f, 0.f, 0.f);
        // Each segment halves all four channels, so the number of segments can be read from the
        // result: three leave 0.125.
        transmission = Rgb(0.5f, 0.5f, 0.5f, 0.5f);
    }
    // Both members are mutable because shade() is const and still has to record. The segments are
    // in the order of the calls, which the shadow tests rely on when they index them.
    mutable std::mutex m_lock;
    mutable std::vector<std::pair<Pos, Pos>> segments;
};

class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        glass = SharedPtr<Abstract::Material>(new TraceMaterial(Rgb(0.f, 0.f, 0.f), false));
        tinted = SharedPtr<Abstract::Material>(new TraceMaterial(Rgb(0.5f, 0.5f, 0.5f), true));
        wall = Testing::traceMaterial();
        auto* catcherMaterial = new TraceMaterial();
        catcherMaterial->properties.shadowCatcherMode = 1;
        // The properties were changed after construction, so what the material derives from them
        // has to be brought up to date before it is used.
        catcherMaterial->updateSolid();
        catcher = SharedPtr<Abstract::Material>(catcherMaterial);
    }

    /// Quads at the given heights with the given materials; returns a context on the ground
    /// (z = 0) with material source.
    ShadeContext build(std::initializer_list<std::pair<float, SharedPtr<Abstract::Material>>> layers,
                       const SharedPtr<Abstract::Material>& source) {
        // The instance starts with the source material at index 0, which the ground quad uses.
        // Layer materials follow from index 1, in step with the ids of their quads.
        GeometryGroup& g = world.group();
        SceneInstance& instance = TraceWorld::instance(g, AffineTm::IDENTITY, source);
        TraceWorld::quad(g, -10.f, -10.f, 10.f, 10.f, 0.f, 0);
        int id = 1;
        for (const auto& [height, material] : layers) {
            IMaterialSet set;
            set.materials[0] = material;
            instance.addMaterial(set);
            TraceWorld::quad(g, -10.f, -10.f, 10.f, 10.f, height, id++);
        }
        world.prepare();
        ShadeContext ground = world.context(Pos(0.3f, 0.2f, 5.f), Dir(0.f, 0.f, -1.f));
        // Down onto the ground from just above every layer would hit the layers: start below them.
        ground.rayOrigin = Pos(0.3f, 0.2f, 0.5f);
        // EXPECT and not ASSERT, because the function returns a value and ASSERT can be used only
        // where a plain return is allowed.
        EXPECT_TRUE(world.session.tracer().intersect(ground));
        EXPECT_EQ(ground.material, source.get());
        return ground;
    }

    // Shadow rays go straight up from the hit, so a distance of 2.5 reaches the layers at heights
    // below 2.5. The portal density comes back through the reference argument.
    Rgb shadow(const ShadeContext& from, float distance, float& portal, int rayType = 0) {
        return world.session.tracer().traceShadow(from, Dir(0.f, 0.f, 1.f), rayType, distance, portal);
    }

    TraceWorld world;
    SharedPtr<Abstract::Material> glass, tinted, wall, catcher;
};

TEST_F(ShadowTest, ZeroDistanceGivesFullTransmittance) {
    ShadeContext ground = build({{1.f, wall}}, wall);
    // Starts at -1 so that the check for 0 proves the value was written, even on a ray of no
    // length.
    float portal = -1.f;
    const Rgb t = shadow(ground, 0.f, portal);
    EXPECT_EQ(t[0], 1.f);
    EXPECT_EQ(t[3], 1.f);
    EXPECT_EQ(portal, 0.f);
}

TEST_F(ShadowTest, OpaqueCastersBlockAndGlassThatCastsNoShadowPasses) {
    ShadeContext ground = build({{1.f, glass}, {2.f, glass}, {3.f, wall}}, wall);
    float portal = 0.f;
    // At 2.5 units the ray passes the glass at 1 and 2 and ends before the wall at 3. At 4 units
    // it crosses the wall and all channels drop to 0.
    const Rgb throughGlass = shadow(ground, 2.5f, portal);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(throughGlass[i], 1.f);
    }
    const Rgb blocked = shadow(ground, 4.f, portal);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(blocked[i], 0.f);
    }
}

// A light's shadow-casting list: its shadow rays pass through the instances the list leaves out,
// in Embree and in the own hierarchies (the list names instances by their host values).
TEST_F(ShadowTest, ALightsShadowCastingListLetsItsRaysPassTheInstancesItLeavesOut) {
    GeometryGroup& ground = world.group();
    // The last argument is the instance's host value, by which the lists below name it. The four
    // instances get 1 to 4.
    TraceWorld::instance(ground, AffineTm::IDENTITY, wall, 1);
    TraceWorld::quad(ground, -10.f, -10.f, 10.f, 10.f, 0.f);
    GeometryGroup& roofs = world.group();
    TraceWorld::quad(roofs, -10.f, -10.f, 10.f, 10.f, 0.f);
    // Two opaque roofs of one group, at heights 1 and 2, and a tinted one at 3 (own group).
    TraceWorld::instance(roofs, AffineTm::translation(Dir(0.f, 0.f, 1.f)), wall, 2);
    TraceWorld::instance(roofs, AffineTm::translation(Dir(0.f, 0.f, 2.f)), wall, 3);
    GeometryGroup& tint = world.group();
    TraceWorld::instance(tint, AffineTm::translation(Dir(0.f, 0.f, 3.f)), tinted, 4);
    TraceWorld::quad(tint, -10.f, -10.f, 10.f, 10.f, 0.f);
    const float tintedShare = 1.f - ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr).getClampedWideColor().g();
    // Turns a number into a pointer of the same value, the form in which a list holds its nodes.
    const auto node = [](std::uint64_t value) { return reinterpret_cast<const void*>(std::uintptr_t(value)); };
    const struct {
        const char* name;
        std::vector<std::uint64_t> listed;
        // False means the listed instances cast no shadow; true means only they do. Excluding 2
        // and 3 leaves the tinted quad, including 3 leaves the opaque roof at height 2, and
        // including 1 leaves just the ground, which the upward ray does not meet.
        bool include;
        float expected;
    } cases[] = {
        {"no list", {}, false, 0.f},
        {"one roof excluded", {2}, false, 0.f},
        {"both roofs excluded", {2, 3}, false, tintedShare},
        {"everything excluded", {1, 2, 3, 4}, false, 1.f},
        {"only the tinted one included", {4}, true, tintedShare},
        {"only the ground included", {1}, true, 1.f},
        {"one roof included", {3}, true, 0.f},
    };
    for (const int structure : {2, 1}) {
        world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(structure));
        world.prepare();
        ASSERT_EQ(world.session.tracer().usesEmbree(), structure == 2);
        // Starts below the lowest roof at height 1, so the ray down reaches the ground without
        // crossing one.
        ShadeContext from = world.context(Pos(0.3f, 0.2f, 0.5f), Dir(0.f, 0.f, -1.f));
        ASSERT_TRUE(world.session.tracer().intersect(from));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (structure == 2 ? " (Embree)" : " (own hierarchy)"));
            ExcludedNodes list;
            list.nodes.reallocate(int(c.listed.size()), false);
            for (std::size_t i = 0; i < c.listed.size(); ++i) {
                list.nodes[int(i)] = node(c.listed[i]);
            }
            list.included = c.include;
            const ExcludedList casters(list);
            // A list that is not in force is passed as null, the same as having none.
            from.shadowCasters = casters.isInForce() ? &casters : nullptr;
            float portal = 0.f;
            EXPECT_NEAR(shadow(from, 5.f, portal).g(), c.expected, 1e-6f);
            // The context outlives this round but casters does not, so the pointer is cleared
            // before casters goes out of scope.
            from.shadowCasters = nullptr;
        }
        // Without the list every instance casts again.
        float portal = 0.f;
        EXPECT_EQ(shadow(from, 5.f, portal).g(), 0.f);
    }
}

TEST_F(ShadowTest, TransparentCastersMultiplyTheirTransparencyAndVolumeShadersEachSegment) {
    ShadeContext ground = build({{1.f, tinted}, {2.f, tinted}}, wall);
    auto* shader = new HalvingShader;
    world.scene.addVolumeShader(shader);
    // build() has already prepared the world, so the lights are set up once more now that the
    // scene has its volume shader.
    world.session.directLighting().createLights(&world.session);
    float portal = 0.f;
    const Rgb t = shadow(ground, 3.f, portal);
    const float transparency = 1.f - ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr).getClampedWideColor().g();
    // Two surfaces and three segments (two up to the surfaces, one to the end).
    EXPECT_NEAR(t.g(), transparency * transparency * 0.125f, 1e-6f);
    ASSERT_EQ(shader->segments.size(), 3u);
    EXPECT_NEAR(shader->segments[0].second.z(), 1.f, 1e-5f);
    EXPECT_NEAR(shader->segments[1].first.z(), 1.f, 1e-5f);
    // The last segment ends slightly short of the target, at 3 x 0.9999 = 2.9997. The tolerance of
    // 0.0001 is fine enough to tell this from 3.
    EXPECT_NEAR(shader->segments[2].second.z(), 3.f * 0.9999f, 1e-4f);
}

TEST_F(ShadowTest, RaysTowardsTheEnvironmentEndEnviroDistanceBeyondTheLastSurface) {
    ShadeContext ground = build({{2.f, tinted}}, wall);
    auto* shader = new HalvingShader;
    world.scene.addVolumeShader(shader);
    world.session.directLighting().createLights(&world.session);
    float portal = 0.f;
    shadow(ground, INF, portal);
    ASSERT_EQ(shader->segments.size(), 2u);
    EXPECT_NEAR(shader->segments[1].first.z(), 2.f, 1e-5f);
    // An infinite distance gives no end point for the last segment, so it is set 10000 units past
    // the last surface hit: from height 2 to 10002.
    EXPECT_NEAR(shader->segments[1].second.z(), 2.f + 10000.f, 1e-2f);
}

TEST_F(ShadowTest, FromAShadowCatcherTheRayStopsAtTheNextCatcherWithWhatItGathered) {
    ShadeContext ground = build({{1.f, tinted}, {2.f, catcher}, {3.f, wall}}, catcher);
    float portal = 0.f;
    const Rgb t = shadow(ground, 10.f, portal);
    const float transparency = 1.f - ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr).getClampedWideColor().g();
    // The wall at 3 would have made this 0 and the catcher at 2 is opaque as well. What remains is
    // the tint from height 1, so the ray ended at the catcher without being blocked by it.
    EXPECT_NEAR(t.g(), transparency, 1e-6f);
}

TEST_F(ShadowTest, PortalsAddTheirDensityForBaseRaysOnly) {
    auto* portalMaterial = new TraceMaterial(Rgb(0.f, 0.f, 0.f), false, true);
    portalMaterial->properties.portal = true;
    ShadeContext ground = build({{2.f, SharedPtr<Abstract::Material>(portalMaterial)}}, wall);
    // The light setup made a portal triangle of each triangle of the layer.
    GeometryGroup& g = *ground.group;
    SceneInstance& instance = *g.instances[0];
    Abstract::Primitive* crossed = nullptr;
    for (int i = 0; i < g.primitiveCount(); ++i) {
        // (0.3, 0.2) lies in the layer's triangle below its diagonal (y < x).
        Abstract::Primitive* p = g.primitive(i);
        // Primitives that are no portals have a negative index here, as the ground's triangles do.
        if (p->portalIndex >= 0) {
            const PortalTriangle& t = *instance.portals[std::size_t(p->portalIndex)];
            // The height of p0 cancels out, leaving edge1.y below edge2.y. Together with an edge1
            // running along +x this picks the triangle under the diagonal, the one the ray goes
            // through.
            if (t.p0.y() + t.edge1.y() < t.p0.y() + t.edge2.y() && t.edge1.x() > 0.f && t.edge1.y() == 0.f) {
                crossed = p;
            }
        }
    }
    ASSERT_NE(crossed, nullptr);
    const PortalTriangle& portal = *instance.portals[std::size_t(crossed->portalIndex)];
    float density = 0.f;
    const Rgb t = shadow(ground, 5.f, density, 0);
    // Crossing a portal takes nothing from the light; it only adds to the density.
    EXPECT_FLOAT_EQ(t.g(), 1.f);
    // Its density: uniform over the flat triangle through the unit directions of its corners, as a
    // solid-angle density, weighted by the portal's selection probability.
    const Pos origin(0.3f, 0.2f, 0.f);
    const Dir p = normalize(portal.p0 - origin);
    const Dir a = normalize((portal.p0 + portal.edge1) - origin);
    const Dir b = normalize((portal.p0 + portal.edge2) - origin);
    const Dir planeNormal = normalize(cross(a - p, b - p));
    const float area = 0.5f * cross(a - p, b - p).length();
    const float cosine = std::fabs(planeNormal.z());
    // The shadow ray runs along (0, 0, 1), so it meets the plane through the three direction
    // points where its length times the normal's z equals the plane's offset from the origin.
    const float distance = dot(Dir(p.x(), p.y(), p.z()), planeNormal) / planeNormal.z();
    // With a probability of 0 both sides of the next comparison would be 0 and it would prove
    // nothing.
    ASSERT_GT(portal.selectionProbability, 0.f);
    // Picking uniformly gives 1 / area on the triangle; distance squared over the cosine turns
    // that into a density over solid angle.
    EXPECT_NEAR(density, portal.selectionProbability * distance * distance / cosine / area, 1e-3f * density);
    float other = -1.f;
    shadow(ground, 5.f, other, 1);
    EXPECT_EQ(other, 0.f);
}

class PrepareTest : public ::testing::Test {
protected:
    // Counts over the logger's whole history, so a count after a second prepare() includes the
    // first one's messages.
    int messagesWith(const char16_t* text) {
        int count = 0;
        for (const String& line : world.logger.texts()) {
            if (line.find(String(text)) != String::nPos) {
                ++count;
            }
        }
        return count;
    }
    TraceWorld world;
};

TEST_F(PrepareTest, AnEmptySceneGetsUnitBoundsAndARebuild) {
    world.prepare();
    const SceneTracer& tracer = world.session.tracer();
    EXPECT_FLOAT_EQ(tracer.geometryBounds().minimum[0], -1.f);
    EXPECT_FLOAT_EQ(tracer.geometryBounds().maximum[2], 1.f);
    // Even an empty scene counts as one element, and both the message and the statistics counter
    // report the same number.
    EXPECT_EQ(tracer.embree().elementCount(), 1);
    EXPECT_EQ(messagesWith(u"EMBREE: Created 1 elements"), 1);
    EXPECT_EQ(messagesWith(u"too large"), 0);
    EXPECT_EQ(world.stats.getCounter(IStats::EMBREE_ELEMENTS), 1u);
    // Camera at the default origin: the camera bounds are the geometry bounds.
    EXPECT_FLOAT_EQ(tracer.sceneDiagonal(), std::sqrt(12.f));
}

TEST_F(PrepareTest, AHugeSceneIsWarnedAboutOncePerFrame) {
    GeometryGroup& g = world.group();
    g.vertices.push(Pos(0.f, 0.f, 0.f));
    g.vertices.push(Pos(1.5e8f, 0.f, 0.f));
    g.vertices.push(Pos(0.f, 1.f, 0.f));
    g.normals.push(Dir(0.f, 0.f, 1.f));
    g.addPrimitive(Testing::triangle(0, 1, 2));
    TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
    world.prepare();
    world.prepare();
    EXPECT_EQ(messagesWith(u"Scene bounding box is too large, some shading artifacts may occur.\nScene bounding box "
                           u"is (minX minY minZ maxX maxY maxZ): 0 0 0 1.5e+08 1 0"),
              2);
    for (const LogMessage& message : world.logger.messages) {
        if (message.type == LogMessage::WARNING) {
            EXPECT_EQ(message.code, -3);
        }
    }
}

TEST_F(PrepareTest, NothingIsRebuiltWithoutAChangeOrWhileExporting) {
    GeometryGroup& g = world.group();
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
    TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
    world.prepare();
    EXPECT_EQ(messagesWith(u"EMBREE: Created"), 1);
    world.prepare();
    // The count is still the one of the first call, so the second prepare() built nothing.
    EXPECT_EQ(messagesWith(u"EMBREE: Created"), 1);

    TraceWorld exporting;
    // Set before the first prepare(), so this world never builds anything and has no top scene at
    // the end.
    exporting.settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(String(u"/tmp/export")));
    GeometryGroup& e = exporting.group();
    TraceWorld::quad(e, -1.f, -1.f, 1.f, 1.f, 0.f);
    TraceWorld::instance(e, AffineTm::IDENTITY, Testing::traceMaterial());
    exporting.prepare();
    EXPECT_EQ(exporting.session.tracer().embree().topSceneCount(), 0);
}

TEST_F(PrepareTest, SettingsGiveTheEpsilonScaleAndTheNormalLimit) {
    struct Case {
        float bias;
        float scale;
    };
    // The scale is 10 to the power of the bias: -2 gives 0.01 and -6.07 gives 8.51138e-7. Every
    // round changes the setting of the same world, so the new value must be taken up by the next
    // prepare().
    for (const Case& test : {Case{-6.07f, 8.51138e-7f}, Case{-8.f, 1e-8f}, Case{-2.f, 0.01f}}) {
        world.settings.set(Setting::GEOMETRY_SHADOW_BIAS, PropertyValue(test.bias));
        world.prepare();
        EXPECT_NEAR(world.session.tracer().epsilonScale(), test.scale, test.scale * 1e-5f);
    }
    world.settings.set(Setting::GEOMETRY_MAX_NORMAL_DIFF, PropertyValue(2.f));
    world.prepare();
    // The setting is multiplied by a quarter turn, so 2 gives half a turn and a cosine of -1.
    EXPECT_NEAR(world.session.tracer().normalLimitCos(), std::cos(3.1415927f), 1e-6f);
}

TEST_F(PrepareTest, BoundsCoverEveryInstanceAndKeyAndLeaveOutNonFiniteOnes) {
    GeometryGroup& g = world.group();
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
    // The quad reaches 1 unit each way. The first key covers x from 4 to 6, the second y from 6 to
    // 8, and together they give x from -1 to 6 and y from -1 to 8.
    TraceWorld::instance(g, keys({AffineTm::translation(Dir(5.f, 0.f, 0.f)), AffineTm::translation(Dir(0.f, 7.f, 0.f))}),
                         Testing::traceMaterial());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN in a matrix would spread through the box and the diagonal. The instance is left out,
    // and the bounds are those of its finite neighbour.
    TraceWorld::instance(g, AffineTm(nan, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f), Testing::traceMaterial());
    world.scene.camera.origin = AnimatedType<Pos>(Pos(0.f, 0.f, 20.f));
    world.prepare();
    const SceneTracer& tracer = world.session.tracer();
    EXPECT_FLOAT_EQ(tracer.geometryBounds().minimum[0], -1.f);
    EXPECT_FLOAT_EQ(tracer.geometryBounds().maximum[0], 6.f);
    EXPECT_FLOAT_EQ(tracer.geometryBounds().maximum[1], 8.f);
    EXPECT_FLOAT_EQ(tracer.geometryBounds().maximum[2], 0.f);
    // The camera at height 20 extends only the camera bounds; the geometry bounds end at 0 in z.
    EXPECT_FLOAT_EQ(tracer.cameraBounds().maximum[2], 20.f);
    EXPECT_TRUE(std::isfinite(tracer.sceneDiagonal()));
}

TEST_F(PrepareTest, DisplacedTrianglesAreDisplacedBeforeTheGroupIsTraced) {
    GeometryGroup& g = world.group(17);
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
    TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
    world.settings.set(Setting::GEOMETRY_DISPLACE_SUBDIV_TYPE, PropertyValue(1));
    world.settings.set(Setting::GEOMETRY_DISPLACE_MAX_SIZE_WORLD, PropertyValue(10.f));
    DisplacedTriangleData displaced;
    displaced.vertexIndices.setValue(IndexTriple(0, 1, 2));
    displaced.normalIndices.setValue(IndexTriple(0, 0, 0));
    displaced.minHeight = 0.5f;
    g.addPrimitive(displaced);
    // A stopped session skips displacement; the group stays changed.
    world.session.requestStop();
    // Calls the tracer directly on the stopped session. The primitive has to stay queued and the
    // group marked as changed, or the later prepare() would have no reason to displace it.
    EXPECT_NO_THROW(world.session.tracer().prepare(world.session));
    EXPECT_TRUE(g.hasChanged());
    EXPECT_EQ(g.displacementQueue.size(), 1);
    world.session.resetStop();
    world.prepare();
    EXPECT_TRUE(g.displacementQueue.isEmpty());
    // Two triangles from the quad and one from the displaced primitive, whose longest side of
    // about 2.83 is below the maximum size of 10.
    ASSERT_EQ(g.primitiveCount(), 3);
    EXPECT_FLOAT_EQ(world.session.tracer().geometryBounds().maximum[2], 0.5f);
    ShadeContext c = world.context(Pos(0.5f, -0.5f, 3.f), Dir(0.f, 0.f, -1.f));
    ASSERT_TRUE(world.session.tracer().intersect(c));
    // The displaced triangle lies 0.5 above the quad, so the ray from height 3 meets it after 2.5
    // units and not the quad after 3.
    EXPECT_FLOAT_EQ(c.distance(), 2.5f);
}

TEST_F(PrepareTest, RaysAreCountedPerThread) {
    GeometryGroup& g = world.group();
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
    TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
    world.prepare();
    const std::uint64_t before = world.stats.getCounter(IStats::RAYS);
    for (int i = 0; i < 5; ++i) {
        ShadeContext c = world.context(Pos(0.f, 0.f, 3.f), Dir(0.f, 0.f, -1.f));
        // Alternates between two threads, and the counter read below is the sum over both.
        c.threadIndex = i % 2;
        world.session.tracer().intersect(c);
    }
    EXPECT_EQ(world.stats.getCounter(IStats::RAYS) - before, 5u);

    // A context with a task's tally counts there instead, and so do the shadow rays it casts,
    // until the task flushes the tally.
    StatsTally tally;
    ShadeContext c = world.context(Pos(0.f, 0.f, 3.f), Dir(0.f, 0.f, -1.f));
    c.tally = &tally;
    ASSERT_TRUE(world.session.tracer().intersect(c));
    float portal = 0.f;
    // The shadow ray is cast from c and takes its tally along, which makes the count 2: one ray
    // for the hit and one for the shadow.
    world.session.tracer().traceShadow(c, Dir(0.f, 0.f, 1.f), 0, 2.f, portal);
    EXPECT_EQ(tally.counts[IStats::RAYS], 2u);
    EXPECT_EQ(world.stats.getCounter(IStats::RAYS) - before, 5u);
    tally.flush(&world.stats, 1);
    // flush() adds the tally to the shared statistics and sets it back to 0, so flushing twice
    // would not count a ray twice. The total goes from 5 to 7.
    EXPECT_EQ(tally.counts[IStats::RAYS], 0u);
    EXPECT_EQ(world.stats.getCounter(IStats::RAYS) - before, 7u);
}

} // namespace
} // namespace Velmix

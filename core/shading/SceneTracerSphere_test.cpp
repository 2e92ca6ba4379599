// Spheres through the scene tracer: both of a sphere's surfaces along a collecting query, media
// inside spheres, and rays that leave a sphere's surface. Every case runs through Embree and
// through the own hierarchies.
#include "core/shading/SceneTracer.h"

#include "core/api/SettingIds.h"
#include "core/scene/embree/EmbreeSceneAcc.h"
#include "core/scene/geometry/Sphere.h"
#include "core/shading/TracingTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace Velmix {
namespace {

using Testing::TraceMaterial;
using Testing::TraceWorld;

constexpr float INF = std::numeric_limits<float>::infinity();

/// geometry.accelerationStructure values.
constexpr int STRUCTURES[] = {2, 1};
const char* structureName(int s) {
    return s == 2 ? "Embree" : "own hierarchy";
}

/// Uniform scale r about the origin, turned about z by angle, then moved to centre.
AffineTm placement(const Pos& centre, float r, float angle = 0.f) {
    const float c = std::cos(angle) * r;
    const float s = std::sin(angle) * r;
    return AffineTm(c, -s, 0.f, centre.x(), s, c, 0.f, centre.y(), 0.f, 0.f, r, centre.z());
}

void addSphere(TraceWorld& world, const Pos& centre, float r, const SharedPtr<Abstract::Material>& material,
               float angle = 0.f) {
    GeometryGroup& g = world.group();
    g.addPrimitive(Testing::sphere());
    TraceWorld::instance(g, placement(centre, r, angle), material);
}

TEST(SceneTracerSphereTest, CollectingQueriesRecordTheEntryAndTheExitOfTransparentSpheres) {
    const SharedPtr<Abstract::Material> glass(new TraceMaterial(Rgb(0.5f, 0.5f, 0.5f)));
    const SharedPtr<Abstract::Material> clear(new TraceMaterial(Rgb(1.f, 1.f, 1.f), false, true));
    const SharedPtr<Abstract::Material> solid = Testing::traceMaterial();
    // Along x = 1.3, z = 3.4 every sphere is crossed half a unit off its centre.
    const float h1 = std::sqrt(1.f - 0.25f);
    const float h2 = std::sqrt(4.f - 0.25f);
    struct Case {
        const char* name;
        Pos origin;
        Dir direction;
        std::vector<float> distances;
        std::vector<int> backFaces;
    };
    const Case cases[] = {
        {"through two transparent spheres to a solid one",
         Pos(1.3f, -20.f, 3.4f),
         Dir(0.f, 1.f, 0.f),
         {13.5f - h1, 13.5f + h1, 19.5f - h2, 19.5f + h2, 25.5f - h1},
         {0, 1, 0, 1, 0}},
        {"from inside a transparent sphere",
         Pos(1.3f, -0.5f, 3.4f),
         Dir(0.f, 1.f, 0.f),
         {h2, 6.f - h1},
         {1, 0}},
        {"through a sphere that casts no shadow and keeps clear hits",
         Pos(1.3f, -12.f, -3.6f),
         Dir(0.f, 1.f, 0.f),
         {12.f - h1, 12.f + h1},
         {0, 1}},
    };
    for (const int structure : STRUCTURES) {
        SCOPED_TRACE(structureName(structure));
        TraceWorld world;
        world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(structure));
        addSphere(world, Pos(1.f, -6.5f, 3.f), 1.f, glass);
        addSphere(world, Pos(1.f, -0.5f, 3.f), 2.f, glass, 0.7f);
        addSphere(world, Pos(1.f, 5.5f, 3.f), 1.f, solid);
        addSphere(world, Pos(1.f, 0.f, -4.f), 1.f, clear, -1.1f);
        world.prepare();
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            ShadeContext c = world.context(test.origin, test.direction);
            HitRecord list[HIT_LIST_CAPACITY];
            const int n = world.session.tracer().intersectFiltered(c, list);
            ASSERT_EQ(n, int(test.distances.size()));
            for (int i = 0; i < n; ++i) {
                EXPECT_NEAR(list[i].distance(), test.distances[i], 1e-4f) << "hit " << i;
                EXPECT_EQ(int(list[i].backFace), test.backFaces[i]) << "hit " << i;
                EXPECT_NE(list[i].material, DEFERRED_HIT);
                EXPECT_NEAR(list[i].position.y(), test.origin.y() + test.distances[i], 1e-4f) << "hit " << i;
            }
            EXPECT_EQ(c.primitive, nullptr);
        }
    }
}

TEST(SceneTracerSphereTest, ShadowRaysThroughAMediumFilledSphereAreAttenuatedAlongTheChordOnly) {
    const Rgb extinction(0.7f, 0.35f, 0.1f);
    auto* medium = new TraceMaterial(Rgb(1.f, 1.f, 1.f), false, true);
    medium->properties.mediumBoundary = true;
    medium->properties.attenuationCoefficient = extinction;
    const SharedPtr<Abstract::Material> mediumMaterial(medium);
    struct Case {
        const char* name;
        float offset;
        float distance;
    };
    const Case cases[] = {
        {"through the centre to a point beyond", 0.f, 6.f},
        {"off the centre to a point beyond", 0.6f, 6.f},
        {"off the centre towards the environment", 0.6f, INF},
    };
    for (const int structure : STRUCTURES) {
        SCOPED_TRACE(structureName(structure));
        TraceWorld world;
        world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(structure));
        GeometryGroup& ground = world.group();
        TraceWorld::quad(ground, -10.f, -10.f, 10.f, 10.f, 0.f);
        TraceWorld::instance(ground, AffineTm::IDENTITY, Testing::traceMaterial());
        addSphere(world, Pos(0.3f, 0.2f, 3.f), 1.f, mediumMaterial, 0.4f);
        world.prepare();
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            ShadeContext source = world.context(Pos(0.3f + test.offset, 0.2f, 0.5f), Dir(0.f, 0.f, -1.f));
            ASSERT_TRUE(world.session.tracer().intersect(source));
            float portal = 0.f;
            const Rgb t =
                world.session.tracer().traceShadow(source, Dir(0.f, 0.f, 1.f), 0, test.distance, portal);
            const float chord = 2.f * std::sqrt(1.f - test.offset * test.offset);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(t[i], std::exp(-extinction[i] * chord), 1e-4f) << "channel " << i;
            }
        }
    }
}

/// A unit vector perpendicular to n.
Dir tangentTo(const Dir& n, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    for (;;) {
        const Dir t = cross(n, Dir(unit(rng), unit(rng), unit(rng)));
        if (t.length() > 0.1f) {
            return normalize(t);
        }
    }
}

TEST(SceneTracerSphereTest, RaysLeavingASphereOutwardNeverMeetItAgainAndInwardMeetTheFarSide) {
    struct Case {
        const char* name;
        Pos centre;
        float radius;
    };
    const Case cases[] = {
        {"near the world origin", Pos(3.f, -1.f, 2.f), 2.5f},
        {"small and far out", Pos(400.f, 250.f, -300.f), 0.75f},
        {"large", Pos(-20.f, 10.f, 5.f), 60.f},
    };
    for (const int structure : STRUCTURES) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(structureName(structure)) + ", " + test.name);
            TraceWorld world;
            world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(structure));
            addSphere(world, test.centre, test.radius, Testing::traceMaterial(), 0.9f);
            world.prepare();
            const SceneTracer& tracer = world.session.tracer();
            std::mt19937 rng(77);
            std::uniform_real_distribution<float> unit(-1.f, 1.f);
            std::uniform_real_distribution<float> exponent(0.f, 1.f);
            int selfHits = 0;
            int lostFarSides = 0;
            const int rays = 4000;
            for (int i = 0; i < rays; ++i) {
                const Dir u = normalize(Dir(unit(rng), unit(rng), unit(rng)));
                ShadeContext parent = world.context(test.centre + u * (3.f * test.radius), -u);
                ASSERT_TRUE(tracer.intersect(parent));
                const Dir n(parent.geometricNormal.asFloat4() & xyzMask());
                const Dir t = tangentTo(n, rng);

                // Outward, from 1e-6 to 0.1 radians above the tangent plane.
                const float up = std::pow(10.f, -6.f + 5.f * exponent(rng));
                ShadeContext out;
                out.initChild(parent);
                out.rayDirection = normalize(t * std::cos(up) + n * std::sin(up));
                selfHits += tracer.intersect(out) ? 1 : 0;

                // Inward, from 0.01 to 1.5 radians below it: the far side at the chord.
                const float down = 0.01f + 1.49f * exponent(rng);
                ShadeContext in;
                in.initChild(parent);
                in.rayDirection = normalize(t * std::cos(down) - n * std::sin(down));
                if (!tracer.intersect(in)) {
                    ++lostFarSides;
                    continue;
                }
                // The start point is rounded to the float grid at its distance from the world origin.
                const float tolerance = 2e-5f * test.radius + 3e-7f * Dir(test.centre.asFloat4()).length();
                EXPECT_NEAR(in.distance(), 2.f * test.radius * std::sin(down), tolerance);
                EXPECT_EQ(in.backFace, 1);
            }
            EXPECT_EQ(selfHits, 0) << "of " << rays;
            EXPECT_EQ(lostFarSides, 0) << "of " << rays;
        }
    }
}

TEST(SceneTracerSphereTest, RaysAlongTheSilhouetteMeetTheSphereAsItsOwnTestSays) {
    // Embree hands a sphere to its callback only for rays that can meet its world box: rays that
    // graze the silhouette, or stop or start near it, must get the answer of the sphere's own test.
    struct Case {
        const char* name;
        Pos centre;
        float radius;
    };
    const Case cases[] = {
        {"near the world origin", Pos(0.5f, 0.2f, -0.3f), 0.9f},
        {"small and far out", Pos(300.f, -120.f, 80.f), 0.05f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TraceWorld world;
        addSphere(world, test.centre, test.radius, Testing::traceMaterial(), 0.6f);
        world.prepare();
        const SceneTracer& tracer = world.session.tracer();
        const AffineTm toObject = placement(test.centre, test.radius, 0.6f).inverse();
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(-1.f, 1.f);
        int disagreements = 0;
        int hits = 0;
        for (int i = 0; i < 4000; ++i) {
            // Through a point 0.99 to 1.01 radii from the centre along a world axis, where the
            // sphere touches its box, across that axis from 4 radii away; the ray stopped short
            // of, at or beyond that point.
            const int axis = i % 3;
            Float4 along(0.f);
            along.set(axis, i % 2 ? 1.f : -1.f);
            const Dir a(along);
            Dir across = cross(a, Dir(unit(rng), unit(rng), unit(rng)));
            across = normalize(across - a * dot(across, a));
            const Pos target = test.centre + a * (test.radius * (1.f + 0.01f * unit(rng)));
            const Pos origin = target - across * (4.f * test.radius);
            const Dir direction = across;
            const float length = 4.f * test.radius * (1.f + 0.3f * unit(rng));
            ShadeContext c = world.context(origin, direction);
            c.rayEnd = length;
            const bool found = tracer.intersect(c);

            RaySegment segment;
            segment.origin = toObject * origin;
            segment.direction = toObject * direction;
            segment.nearDistance = 0.f;
            segment.farDistance = length;
            segment.epsilon = c.rayEpsilon;
            HitSurface surfaces[2];
            const bool expected = Sphere::intersectAll(segment, surfaces) > 0;
            disagreements += found != expected ? 1 : 0;
            hits += found ? 1 : 0;
        }
        EXPECT_EQ(disagreements, 0);
        EXPECT_GT(hits, 500);
    }
}

TEST(SceneTracerSphereTest, AFewRecordsTestedBesideEmbreeAnswerAsRecordsInsideItDo) {
    // Up to EmbreeSceneAcc::DIRECT_RECORD_LIMIT records the queries test themselves after the
    // top scene's traversal; with more, spheres far off the rays put every record into Embree's
    // user geometries. Both must give the same nearest hits, lists up to their first blocker
    // and shadows, bit for bit.
    const SharedPtr<Abstract::Material> glass(new TraceMaterial(Rgb(0.5f, 0.5f, 0.5f)));
    const auto answers = [&](int farSpheres, int expectedDirect) {
        TraceWorld world;
        GeometryGroup& ground = world.group();
        TraceWorld::quad(ground, -6.f, -6.f, 6.f, 6.f, 0.f);
        TraceWorld::instance(ground, AffineTm::IDENTITY, Testing::traceMaterial());
        addSphere(world, Pos(0.f, 0.f, 1.2f), 1.f, glass, 0.3f);
        addSphere(world, Pos(2.4f, 0.5f, 1.f), 0.8f, Testing::traceMaterial());
        for (int i = 0; i < farSpheres; ++i) {
            addSphere(world, Pos(1000.f + 10.f * float(i), 0.f, 0.f), 1.f, Testing::traceMaterial());
        }
        world.prepare();
        EXPECT_EQ(world.session.tracer().embree().directRecordCount(), expectedDirect);
        const SceneTracer& tracer = world.session.tracer();
        std::vector<float> out;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(-1.f, 1.f);
        int sphereHits = 0;
        int blocked = 0;
        for (int i = 0; i < 3000; ++i) {
            const Pos origin(3.5f * unit(rng), 3.5f * unit(rng), 2.f + 1.5f * unit(rng));
            const Dir direction = normalize(Dir(unit(rng), unit(rng), unit(rng) - 0.3f));
            ShadeContext c = world.context(origin, direction);
            const bool found = tracer.intersect(c);
            out.push_back(found ? c.distance() : -1.f);
            if (found) {
                out.insert(out.end(), {c.position.x(), c.geometricNormal.z(), float(c.backFace)});
                sphereHits += c.group != &ground ? 1 : 0;
            }
            ShadeContext f = world.context(origin, direction);
            HitRecord list[HIT_LIST_CAPACITY];
            const int n = tracer.intersectFiltered(f, list);
            // Up to the first surface nothing passes: Embree may report candidates behind it
            // before it (the order of its traversal differs between builds of the same scene),
            // and the path walk never reads them.
            int seen = 0;
            while (seen < n && !(list[seen].material->properties.castsShadows && list[seen].transparency.r() <= 0.f)) {
                ++seen;
            }
            seen = std::min(seen + 1, n);
            out.push_back(float(seen));
            for (int k = 0; k < seen; ++k) {
                out.insert(out.end(), {list[k].distance(), list[k].transparency.r(), float(list[k].backFace)});
            }
            // A shadow ray from the ground up through the spheres, to a point or to the environment.
            ShadeContext source = world.context(Pos(origin.x(), origin.y(), 0.5f), Dir(0.f, 0.f, -1.f));
            if (tracer.intersect(source)) {
                const Dir up = normalize(Dir(unit(rng), unit(rng), 1.2f + unit(rng)));
                float portal = 0.f;
                const Rgb t = tracer.traceShadow(source, up, 0, i % 3 == 0 ? INF : 3.f + unit(rng), portal);
                out.insert(out.end(), {t.r(), t.g(), t.b()});
                blocked += t.r() < 1.f ? 1 : 0;
            }
        }
        EXPECT_GT(sphereHits, 300);
        EXPECT_GT(blocked, 300);
        return out;
    };
    const std::vector<float> beside = answers(0, 2);
    const std::vector<float> inside = answers(EmbreeSceneAcc::DIRECT_RECORD_LIMIT, 0);
    ASSERT_EQ(beside.size(), inside.size());
    int differences = 0;
    for (std::size_t i = 0; i < beside.size(); ++i) {
        differences += beside[i] == inside[i] ? 0 : 1;
    }
    EXPECT_EQ(differences, 0) << "of " << beside.size();
}

} // namespace
} // namespace Velmix

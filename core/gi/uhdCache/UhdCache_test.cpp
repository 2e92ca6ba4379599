#include "core/gi/uhdCache/UhdCache.h"

#include "base/geometry/MathConstants.h"
#include "core/api/IStats.h"
#include "core/common/Stats.h"
#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using Math::PI;
constexpr float INF = std::numeric_limits<float>::infinity();

/// A camera hit at cameraDistance and, one diffuse bounce later, a grey diffuse point at the
/// origin (normal +z, reached by a ray going down) at bounceDistance. Not copyable: the bounce
/// points at the root.
struct TwoVertexPath {
    TwoVertexPath(float cameraDistance, float bounceDistance, float pdf = 1.f / PI) {
        root.depth = 0;
        root.directionPdf = 1000.f;
        root.position = Pos(Float4(0.f, 0.f, 5.f, cameraDistance));
        root.shadingNormal = Dir(0.f, 0.f, 1.f);
        root.rayDirection = Dir(0.f, 0.f, -1.f);
        greyDiffuse(root, 0.5f);

        hit.parent = &root;
        hit.depth = 1;
        hit.directionPdf = pdf;
        hit.position = Pos(Float4(0.f, 0.f, 0.f, bounceDistance));
        hit.shadingNormal = Dir(0.f, 0.f, 1.f);
        hit.rayDirection = Dir(0.f, 0.f, -1.f);
        greyDiffuse(hit, 0.5f);
    }
    TwoVertexPath(const TwoVertexPath&) = delete;

    static void greyDiffuse(ShadeContext& c, float albedo) {
        c.bsdfState.diffuse = Rgb(albedo, albedo, albedo);
        c.bsdfState.nonSpecularAverage = albedo;
        c.bsdfState.roughAlbedo = albedo;
        c.bsdfState.specularAverage = 0.f;
    }

    ShadeContext root;
    ShadeContext hit;
};

/// A record seen along -z on a +z-facing surface, with a diffuse direct colour.
UhdRecord recordAt(float x, float y, float z, const Float4& diffuse, float scalar = 0.f) {
    UhdRecord r{};
    r.view = Float4(0.f, 0.f, 1.f, scalar);
    r.normal = Float4(0.f, 0.f, 1.f, 1.f);
    r.direct[0] = diffuse;
    r.position = Float4(x, y, z, 1.f);
    return r;
}

UhdCache::Parameters defaults() {
    return UhdCache::Parameters{};
}

TEST(UhdCacheLookup, RadiusIsFootprintOverFiftyWhenRenderingAndOverHundredWhenPrecomputing) {
    // Camera distance 30 and one diffuse bounce of 20 (pdf 1/pi weighs 1): footprint 50, so R is
    // 1 at render time and 0.5 while precomputing. The same-normal, same-direction terms add
    // 2 sqrt(0.001) = 0.063, so a record still counts up to 0.936 R.
    struct Case {
        float distance;
        bool precomputing;
        UhdCache::LookupResult expected;
    };
    const Case cases[] = {
        {0.9f, false, UhdCache::ANSWERED},     {0.95f, false, UhdCache::NOT_COVERED},
        {1.05f, false, UhdCache::NOT_COVERED}, {0.45f, true, UhdCache::ANSWERED},
        {0.48f, true, UhdCache::NOT_COVERED},  {0.9f, true, UhdCache::NOT_COVERED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << (c.precomputing ? " precomputing" : " rendering"));
        UhdCache cache(defaults(), nullptr, 10);
        ASSERT_TRUE(cache.addRecord(recordAt(c.distance, 0.f, 0.f, Float4(1.f, 2.f, 3.f, 0.f)), 0));
        TwoVertexPath path(30.f, 20.f);
        Float4 colour(-1.f);
        float scalar = -1.f;
        EXPECT_EQ(cache.lookup(path.hit, c.precomputing, colour, scalar), c.expected);
        if (c.expected == UhdCache::ANSWERED) {
            // One record: its colour times the query's diffuse albedo, whatever its weight.
            EXPECT_FLOAT_EQ(colour[0], 0.5f);
            EXPECT_FLOAT_EQ(colour[2], 1.5f);
        } else {
            EXPECT_EQ(colour[0], -1.f);
            EXPECT_EQ(scalar, -1.f);
        }
    }
}

TEST(UhdCacheLookup, InterpolatesWithWeightsOneMinusError) {
    UhdCache cache(defaults(), nullptr, 10);
    cache.addRecord(recordAt(0.2f, 0.f, 0.f, Float4(1.f, 1.f, 1.f, 0.f), 0.2f), 0);
    UhdRecord tilted = recordAt(0.f, 0.5f, 0.f, Float4(3.f, 0.f, 0.f, 0.f), 0.8f);
    tilted.indirect[0] = Float4(0.f, 2.f, 0.f, 0.f);
    tilted.normal = Float4(0.f, 0.1f, 0.99498744f, 1.f);
    cache.addRecord(tilted, 0);

    TwoVertexPath path(30.f, 20.f); // R = 1
    Float4 colour;
    float scalar = 0.f;
    ASSERT_EQ(cache.lookup(path.hit, false, colour, scalar), UhdCache::ANSWERED);
    const float w1 = 1.f - (0.2f + 2.f * std::sqrt(0.001f));
    const float w2 = 1.f - (0.5f + 2.f * std::sqrt(1.001f - 0.99498744f));
    ASSERT_GT(w2, 0.f);
    const float sum = w1 + w2;
    EXPECT_NEAR(colour[0], (w1 * 0.5f + w2 * 1.5f) / sum, 1e-5f);
    EXPECT_NEAR(colour[1], (w1 * 0.5f + w2 * 1.0f) / sum, 1e-5f);
    EXPECT_NEAR(colour[2], (w1 * 0.5f) / sum, 1e-5f);
    EXPECT_NEAR(scalar, (w1 * 0.2f + w2 * 0.8f) / sum, 1e-5f);
}

TEST(UhdCacheLookup, RecordsWhoseNormalOrDirectionTermsReachOneCountForNothing) {
    struct Case {
        const char* name;
        Float4 normal;
        Float4 view;
        float roughShare; // roughAlbedo of the query point, of its albedo 0.5
    };
    const Case cases[] = {
        {"opposite normal", Float4(0.f, 0.f, -1.f, 1.f), Float4(0.f, 0.f, 1.f, 0.f), 0.5f},
        {"seen from the other side, glossy query", Float4(0.f, 0.f, 1.f, 1.f), Float4(0.f, 0.f, -1.f, 0.f),
         0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UhdCache cache(defaults(), nullptr, 10);
        UhdRecord r = recordAt(0.f, 0.f, 0.f, Float4(1.f));
        r.normal = c.normal;
        r.view = c.view;
        cache.addRecord(r, 0);
        TwoVertexPath path(30.f, 20.f);
        path.hit.bsdfState.roughAlbedo = c.roughShare;
        Float4 colour;
        float scalar = 0.f;
        EXPECT_EQ(cache.lookup(path.hit, false, colour, scalar), UhdCache::NOT_COVERED);
    }
}

TEST(UhdCacheLookup, RefusalsAndBlackSurfaces) {
    struct Case {
        const char* name;
        bool primaryMode;
        bool precomputing;
        bool cameraHit;
        float roughShare; // of the query's albedo 0.5
        float bounce;     // length of the bounce from the camera hit
        float msi;
        UhdCache::LookupResult expected;
    };
    const Case cases[] = {
        {"camera hit", false, false, true, 0.5f, 20.f, 3.f, UhdCache::REFUSED},
        {"camera hit while precomputing in primary mode", true, true, true, 0.5f, 20.f, 3.f,
         UhdCache::REFUSED},
        {"camera hit in primary mode", true, false, true, 0.5f, 20.f, INF, UhdCache::ANSWERED},
        {"glossy camera hit in primary mode", true, false, true, 0.04f, 20.f, INF, UhdCache::REFUSED},
        {"glossy point", false, false, false, 0.04f, 20.f, 3.f, UhdCache::REFUSED},
        {"just rough enough", false, false, false, 0.051f, 20.f, INF, UhdCache::ANSWERED},
        {"sharp path: bounce short against the camera distance", false, false, false, 0.5f, 2.f, INF,
         UhdCache::REFUSED},
        {"sharp path in primary mode at render time", true, false, false, 0.5f, 2.f, INF, UhdCache::ANSWERED},
        {"brighter than msi", false, false, false, 0.5f, 20.f, 3.f, UhdCache::REFUSED},
        {"no msi limit", false, false, false, 0.5f, 20.f, INF, UhdCache::ANSWERED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UhdCache::Parameters p = defaults();
        p.primaryMode = c.primaryMode;
        p.maxSampleIntensity = c.msi;
        UhdCache cache(p, nullptr, 10);
        // Mean of albedo 0.5 x (8, 8, 8) is 4: above the default limit of 3.
        cache.addRecord(recordAt(0.f, 0.f, 0.f, Float4(8.f, 8.f, 8.f, 0.f)), 0);
        cache.addRecord(recordAt(0.f, 0.f, 5.f, Float4(8.f, 8.f, 8.f, 0.f)), 0);
        TwoVertexPath path(30.f, c.bounce);
        path.hit.bsdfState.roughAlbedo = c.roughShare;
        path.root.bsdfState.roughAlbedo = c.roughShare;
        Float4 colour;
        float scalar = 0.f;
        EXPECT_EQ(cache.lookup(c.cameraHit ? path.root : path.hit, c.precomputing, colour, scalar),
                  c.expected);
    }

    // A black surface is answered with black without searching.
    UhdCache empty(defaults(), nullptr, 10);
    TwoVertexPath path(30.f, 20.f);
    TwoVertexPath::greyDiffuse(path.hit, 0.f);
    path.hit.directionPdf = 1000.f;
    Float4 colour(1.f);
    float scalar = 1.f;
    EXPECT_EQ(empty.lookup(path.hit, false, colour, scalar), UhdCache::ANSWERED);
    EXPECT_EQ(colour[0], 0.f);
    EXPECT_EQ(scalar, 0.f);
}

TEST(UhdCacheLookup, EveryBounceAfterTheCameraHitWidensTheRadius) {
    // Camera 10, bounces of 20 (diffuse, weight 1) and 40 sampled with pdf 4 (weight 1/4pi):
    // footprint 10 + 20 + 40 / (4 pi); R = footprint / 50 at render time.
    ShadeContext root;
    root.position = Pos(Float4(0.f, 0.f, 9.f, 10.f));
    ShadeContext middle;
    middle.parent = &root;
    middle.depth = 1;
    middle.directionPdf = 1.f / PI;
    middle.position = Pos(Float4(0.f, 0.f, 8.f, 20.f));
    ShadeContext hit;
    hit.parent = &middle;
    hit.depth = 2;
    hit.directionPdf = 4.f;
    hit.position = Pos(Float4(0.f, 0.f, 0.f, 40.f));
    hit.shadingNormal = Dir(0.f, 0.f, 1.f);
    hit.rayDirection = Dir(0.f, 0.f, -1.f);
    hit.bsdfState.diffuse = Rgb(1.f, 1.f, 1.f);
    hit.bsdfState.nonSpecularAverage = hit.bsdfState.roughAlbedo = 1.f;
    const float radius = (10.f + 20.f + 40.f / (4.f * PI)) / 50.f;
    const float reach = (1.f - 2.f * std::sqrt(0.001f)) * radius;
    for (const auto& [distance, expected] :
         {std::pair{reach * 0.99f, UhdCache::ANSWERED}, std::pair{reach * 1.01f, UhdCache::NOT_COVERED}}) {
        UhdCache cache(defaults(), nullptr, 4);
        cache.addRecord(recordAt(distance, 0.f, 0.f, Float4(1.f)), 0);
        Float4 colour;
        float scalar = 0.f;
        EXPECT_EQ(cache.lookup(hit, false, colour, scalar), expected) << distance;
    }
}

TEST(UhdCacheRecords, CapacityAndCountsPerWorker) {
    Stats stats;
    UhdCache cache(defaults(), &stats, 3);
    EXPECT_TRUE(cache.addRecord(recordAt(0.f, 0.f, 0.f, Float4(1.f)), 0));
    EXPECT_TRUE(cache.addRecord(recordAt(1.f, 0.f, 0.f, Float4(1.f)), 1));
    EXPECT_TRUE(cache.addRecord(recordAt(2.f, 0.f, 0.f, Float4(1.f)), 1));
    EXPECT_FALSE(cache.addRecord(recordAt(3.f, 0.f, 0.f, Float4(1.f)), 1));
    EXPECT_EQ(cache.recordCount(), 3);
    EXPECT_EQ(stats.getCounter(IStats::UHD_RECORDS), 3u);
    cache.addCapacity(1);
    EXPECT_TRUE(cache.addRecord(recordAt(3.f, 0.f, 0.f, Float4(1.f)), 1));
}

TEST(UhdCacheRecords, RecordOfAShadedPoint) {
    TwoVertexPath path(30.f, 20.f);
    ShadeContext& c = path.hit;
    c.rayDirection = Dir(0.6f, 0.f, -0.8f);
    c.bsdfState.diffuse = Rgb(0.5f, 0.05f, 1.f);
    c.bsdfState.reflection = Rgb(0.2f, 0.2f, 0.2f, 0.4f);
    c.bsdfState.specularAverage = 0.2f;
    c.bsdfState.nonSpecularAverage = 0.5f;
    c.bsdfState.roughAlbedo = 0.35f;
    ShadingResult result;
    result.transparency = 0.25f;
    result.direct[0] = Rgb(1.f, 1.f, 1.f, 1.f);
    result.indirect[0] = Rgb(2.f, std::numeric_limits<float>::quiet_NaN(), 3.f);
    result.direct[2] = Rgb(0.4f, 0.f, 0.f, 0.8f);
    result.indirect[3] = Rgb(1.f, 1.f, 1.f);

    const UhdRecord r = UhdRecord::fromShading(c, result);
    EXPECT_FLOAT_EQ(r.view[0], -0.6f);
    EXPECT_FLOAT_EQ(r.view[2], 0.8f);
    EXPECT_FLOAT_EQ(r.view[3], 0.25f);
    EXPECT_FLOAT_EQ(r.normal[2], 1.f);
    EXPECT_FLOAT_EQ(r.normal[3], 0.5f);
    // Divided by the albedo per channel, each channel of the divisor at least 25/255.
    EXPECT_FLOAT_EQ(r.direct[0][0], 2.f);
    EXPECT_FLOAT_EQ(r.direct[0][1], 255.f / 25.f);
    EXPECT_FLOAT_EQ(r.direct[0][2], 1.f);
    EXPECT_FLOAT_EQ(r.direct[0][3], 255.f / 25.f);
    EXPECT_FLOAT_EQ(r.direct[2][0], 2.f);
    EXPECT_FLOAT_EQ(r.direct[2][3], 2.f);
    EXPECT_FLOAT_EQ(r.indirect[0][0], 4.f);
    EXPECT_EQ(r.indirect[0][1], 0.f) << "a NaN estimate is kept out of the cache";
    EXPECT_FLOAT_EQ(r.indirect[3][0], 255.f / 25.f);
    EXPECT_EQ(r.position[3], 20.f);
    EXPECT_TRUE(r.isFinite());

    // The GI fraction stays within [0, 1].
    c.bsdfState.roughAlbedo = 2.f;
    EXPECT_EQ(UhdRecord::fromShading(c, result).normal[3], 1.f);
}

TEST(UhdCacheRecords, LookupsAndAppendsFromManyThreadsAtOnce) {
    // As during a precomputation: every thread looks up and appends where nothing answers, a
    // bounded number of times. Afterwards the tree holds every record once.
    constexpr int THREADS = 16;
    constexpr int CAPACITY = 3000;
    UhdCache::Parameters p;
    p.maxSampleIntensity = std::numeric_limits<float>::infinity();
    UhdCache cache(p, nullptr, CAPACITY);
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(std::uint32_t(100 + t));
            std::uniform_real_distribution<float> u(-20.f, 20.f);
            TwoVertexPath path(30.f, 20.f);
            for (int i = 0; i < 20000; ++i) {
                const float x = u(rng), y = u(rng);
                path.hit.position = Pos(Float4(x, y, 0.f, 20.f));
                Float4 colour;
                float scalar = 0.f;
                const auto result = cache.lookup(path.hit, true, colour, scalar);
                if (result == UhdCache::ANSWERED) {
                    ++answered;
                    EXPECT_FLOAT_EQ(colour[0], 0.5f);
                } else if (cache.addRecord(recordAt(x, y, 0.f, Float4(1.f)), t)) {
                    // A lookup sees every record added before it began, whichever writer keeps
                    // the tree meanwhile.
                    ASSERT_EQ(cache.lookup(path.hit, true, colour, scalar), UhdCache::ANSWERED);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    cache.settle();
    // The region needs more records than the capacity allows.
    EXPECT_EQ(cache.recordCount(), CAPACITY);
    EXPECT_EQ(cache.entryCount(), CAPACITY);
    EXPECT_GT(answered.load(), 1000);
    std::vector<int> seen(CAPACITY, 0);
    for (const UhdCache::EntryList& entries : cache.leafEntries()) {
        for (const UhdCache::Entry& e : entries) {
            ASSERT_GE(e.record, 0);
            ASSERT_LT(e.record, CAPACITY);
            ++seen[std::size_t(e.record)];
            // Coordinates only: a leaf keeps no lane 3.
            EXPECT_EQ(std::memcmp(&e.position, &cache.record(e.record).position, 3 * sizeof(float)), 0);
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), CAPACITY);
}

/// Brute-force nearest records, sorted by distance.
std::vector<UhdCache::Neighbour> bruteForce(const std::vector<Float4>& points, const Float4& p, float radius,
                                            int k) {
    std::vector<UhdCache::Neighbour> all;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Float4 d = points[i] - p;
        const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (d2 < radius * radius) {
            all.push_back({std::int32_t(i), d2});
        }
    }
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.distance2 < b.distance2; });
    all.resize(std::min<std::size_t>(all.size(), std::size_t(k)));
    return all;
}

TEST(UhdCacheTree, NearestRecordsMatchBruteForce) {
    struct Case {
        const char* name;
        int count;
        bool rebuildAfterwards; // else the tree grows by inserts only
        bool clustered;
    };
    const Case cases[] = {
        {"inserted", 3000, false, false},
        {"rebuilt", 3000, true, false},
        {"inserted clusters", 2000, false, true},
        {"rebuilt clusters", 2000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-10.f, 10.f);
        std::normal_distribution<float> spread(0.f, 0.05f);
        UhdCache cache(defaults(), nullptr, c.count);
        std::vector<Float4> points;
        for (int i = 0; i < c.count; ++i) {
            Float4 p(u(rng), u(rng), u(rng), 0.f);
            if (c.clustered) {
                const float centre = float(i % 5) * 3.f;
                p = Float4(centre + spread(rng), spread(rng), 0.25f * spread(rng), 0.f);
            }
            points.push_back(p);
            ASSERT_TRUE(cache.addRecord(recordAt(p[0], p[1], p[2], Float4(1.f)), 0));
        }
        if (c.rebuildAfterwards) {
            cache.rebuild();
        }
        EXPECT_EQ(cache.entryCount(), c.count);
        int hits = 0;
        for (const UhdCache::EntryList& entries : cache.leafEntries()) {
            EXPECT_LE(int(entries.size()), UhdCache::LEAF_SIZE);
        }
        for (int q = 0; q < 300; ++q) {
            const Float4 p = c.clustered ? Float4(float(q % 5) * 3.f + spread(rng), spread(rng), 0.f, 0.f)
                                         : Float4(u(rng), u(rng), u(rng), 0.f);
            const float radius = c.clustered ? 0.1f : 2.f;
            const int k = 1 + q % UhdCache::MAX_INTERPOLATION;
            UhdCache::Neighbour found[UhdCache::MAX_INTERPOLATION];
            const int n = cache.findNearest(p, radius, k, found);
            const auto expected = bruteForce(points, p, radius, k);
            ASSERT_EQ(std::size_t(n), expected.size()) << "query " << q;
            std::vector<UhdCache::Neighbour> sorted(found, found + n);
            std::sort(sorted.begin(), sorted.end(),
                      [](auto& a, auto& b) { return a.distance2 < b.distance2; });
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                EXPECT_FLOAT_EQ(sorted[i].distance2, expected[i].distance2) << "query " << q;
                EXPECT_EQ(sorted[i].record, expected[i].record) << "query " << q;
            }
            hits += n;
        }
        EXPECT_GT(hits, 1000) << "the queries should find records";
    }
}

TEST(UhdCacheTree, EntriesSharingOnePositionStayOneLeaf) {
    for (bool rebuilt : {false, true}) {
        UhdCache cache(defaults(), nullptr, 100);
        for (int i = 0; i < 25; ++i) {
            cache.addRecord(recordAt(1.f, 2.f, 3.f, Float4(1.f)), 0);
        }
        // Two more elsewhere: the shared position must still end in one leaf of 25.
        cache.addRecord(recordAt(-4.f, 2.f, 3.f, Float4(1.f)), 0);
        cache.addRecord(recordAt(5.f, -2.f, 0.f, Float4(1.f)), 0);
        if (rebuilt) {
            cache.rebuild();
        }
        std::size_t largest = 0;
        for (const UhdCache::EntryList& entries : cache.leafEntries()) {
            largest = std::max(largest, entries.size());
        }
        EXPECT_EQ(largest, 25u) << rebuilt;
        UhdCache::Neighbour found[UhdCache::MAX_INTERPOLATION];
        EXPECT_EQ(cache.findNearest(Float4(1.f, 2.f, 3.f, 0.f), 0.5f, 10, found), 10);
    }
}

TEST(UhdCacheTree, RecordsBesideOneAtAPositionThatIsNotFiniteAreFound) {
    // The leaf's box must still hold the finite positions, whichever end the bad one is added at.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool badFirst : {true, false}) {
        for (bool rebuilt : {false, true}) {
            UhdCache cache(defaults(), nullptr, 100);
            if (badFirst) {
                cache.addRecord(recordAt(nan, 2.f, 3.f, Float4(1.f)), 0);
            }
            for (int i = 0; i < 5; ++i) {
                cache.addRecord(recordAt(1.f + 0.01f * float(i), 2.f, 3.f, Float4(1.f)), 0);
            }
            if (!badFirst) {
                cache.addRecord(recordAt(nan, 2.f, 3.f, Float4(1.f)), 0);
            }
            if (rebuilt) {
                cache.rebuild();
            }
            UhdCache::Neighbour found[UhdCache::MAX_INTERPOLATION];
            EXPECT_EQ(cache.findNearest(Float4(0.9f, 2.f, 3.f, 0.f), 0.5f, 10, found), 5) << badFirst << rebuilt;
            EXPECT_EQ(cache.findNearest(Float4(1.1f, 2.f, 3.f, 0.f), 0.5f, 10, found), 5) << badFirst << rebuilt;
        }
    }
}

/// Levels of the deepest leaf.
int treeDepth(const UhdCache& cache) {
    int deepest = 0;
    std::vector<std::pair<std::uint32_t, int>> work{{0u, 0}};
    while (!work.empty()) {
        const auto [node, depth] = work.back();
        work.pop_back();
        deepest = std::max(deepest, depth);
        const std::uint32_t code = cache.nodes()[node].code;
        if ((code >> 30) != 3) {
            work.push_back({code & 0x3FFFFFFFu, depth + 1});
            work.push_back({(code & 0x3FFFFFFFu) + 1, depth + 1});
        }
    }
    return deepest;
}

TEST(UhdCacheTree, LopsidedPositionsMakeADeepTreeThatStillAnswers) {
    // Coordinates halving towards 0 (and one outlier near the largest float) make every split
    // peel off a single entry: a deep tree, built and searched without recursion.
    std::vector<Float4> points;
    for (int i = 0; i < 400; ++i) {
        points.emplace_back(std::ldexp(1e30f, -i), float(i % 3), 0.f, 0.f);
    }
    points.emplace_back(-3e38f, 0.f, 0.f, 0.f);
    for (bool rebuilt : {false, true}) {
        UhdCache cache(defaults(), nullptr, 1000);
        for (const Float4& p : points) {
            cache.addRecord(recordAt(p[0], p[1], p[2], Float4(1.f)), 0);
        }
        if (rebuilt) {
            cache.rebuild();
        }
        EXPECT_GT(treeDepth(cache), 60) << rebuilt;
        for (const Float4& q :
             {Float4(-3e38f, 0.f, 0.f, 0.f), Float4(0.f, 1.f, 0.f, 0.f), Float4(1e-3f, 0.f, 0.f, 0.f)}) {
            UhdCache::Neighbour found[UhdCache::MAX_INTERPOLATION];
            const int n = cache.findNearest(q, 1.f, 10, found);
            EXPECT_EQ(std::size_t(n), bruteForce(points, q, 1.f, 10).size()) << rebuilt << " " << q[0];
        }
    }
}

} // namespace
} // namespace Velmix

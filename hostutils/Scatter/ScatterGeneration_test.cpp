/*
 * Drives ScatterData from input to result: a test adds distribution meshes and scattered objects,
 * sets a parameter snapshot, calls generateInstances and checks the instance table and the report.
 * Maps whose value is a formula of the shading point let the expected density or scale be worked
 * out from an instance's position. The fixture starts the library for the suite and undoes changes
 * to the shared scheduler's thread count. The final test needs neither, since it feeds hand-made
 * instance records straight to instanceTransform and compares transformed points.
 */
#include "hostutils/Scatter/ScatterGeneration.h"

#include "base/common/Exception.h"
#include "base/system/Lib.h"
#include "base/thread/Scheduler.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/Object.h"
#include "host/testing/HostTesting.h"
#include "hostutils/Scatter/ScatterCollision.h"
#include "hostutils/testing/PlaneMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace Velmix {
namespace {

/// A map whose mono value is a function of the shading point.
class FunctionTex : public Host::Texmap {
public:
    // The function may capture variables of the test by reference, so it must not outlive them. It
    // can also be called from several worker threads at once and therefore must not change shared
    // state; the lambdas here depend on nothing but the point.
    explicit FunctionTex(std::function<float(Host::ShadeContext&)> f) : m_f(std::move(f)) {}
    Host::Class_ID ClassID() override { return Host::Class_ID(0x5ca7, 1); }
    void GetClassName(Host::MSTR& name) override { name = u"FunctionTex"; }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return nullptr; }
    float EvalMono(Host::ShadeContext& sc) override { return m_f(sc); }

private:
    std::function<float(Host::ShadeContext&)> m_f;
};

// Compares all bytes of the vector, w included. This is stricter than ==, since 0 and -0 differ,
// yet two NaNs with the same bits count as equal.
bool sameBits(const Float4& a, const Float4& b) { return std::memcmp(&a, &b, sizeof(Float4)) == 0; }

// Compares field by field instead of the whole record at once, so that padding between fields has
// no say. A field added to ScatterInstance has to be added here too, or the tests would miss
// differences in it.
bool sameInstance(const ScatterInstance& a, const ScatterInstance& b) {
    return a.objectIndex == b.objectIndex && sameBits(a.position, b.position) && sameBits(a.normal, b.normal) &&
           sameBits(a.scaleMapFactor, b.scaleMapFactor) && std::memcmp(&a.displayRandom, &b.displayRandom, 4) == 0 &&
           sameBits(a.translateRandom, b.translateRandom) && sameBits(a.rotateRandom, b.rotateRandom) &&
           sameBits(a.scaleRandom, b.scaleRandom);
}

class ScatterGeneration : public Host::Testing::HostFixture {
protected:
    static void SetUpTestSuite() { Lib::startup(); }
    static void TearDownTestSuite() { Lib::shutdown(); }
    void TearDown() override {
        // The high-priority scheduler is shared by the whole process. Without this reset, a thread
        // count set in one test would carry over into the next, also when that test ended early on
        // a failed assertion.
        Scheduler::highPriorityInstance().resetParallelWorkerThreadsCount();
        HostFixture::TearDown();
    }

    /// Two scattered boxes (frequencies 1 and 3) on a 20 x 20 plane of 10 x 10 quads.
    void fill(ScatterData& data, Host::Texmap* density = nullptr, Host::Texmap* scale = nullptr) {
        // The add operations append, so clearing first makes the result the same whatever data
        // held before.
        data.clear();
        // The scale map goes to X and Y while Z gets none, so the third component of an instance's
        // scaleMapFactor must stay 1.
        data.addDistributionMesh(Testing::planeMesh(10.f, 10), AffineTm::IDENTITY, density, scale, scale, nullptr, 1.f);
        data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(-0.2f, -0.2f, 0.f, 0.f),
                                Float4(0.2f, 0.2f, 0.5f, 0.f), 1.f);
        // This object has a transform that doubles its size and an offset of 1 along z, so that
        // collision boxes depend on more than the local box.
        data.addScatteredObject(nullptr, AffineTm(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0), Float4(0.f, 0.f, 1.f, 0.f),
                                Float4(-0.1f, -0.1f, -0.1f, 0.f), Float4(0.1f, 0.1f, 0.1f, 0.f), 3.f);
    }
};

// Generates each case with one thread as the reference and then demands a bit-identical table for
// the larger thread counts.
TEST_F(ScatterGeneration, TheSameTableForAnyNumberOfThreads) {
    // The value is 0 for x above 3 and runs from 0 at y = -10 to 2 at y = 10 elsewhere. The quads
    // are 2 units wide with edges at x = 2 and x = 4, so the border at 3 runs through the middle
    // of a column.
    FunctionTex density([](Host::ShadeContext& sc) { return sc.P().x > 3.f ? 0.f : 1.f + 0.1f * sc.P().y; });
    FunctionTex scale([](Host::ShadeContext& sc) { return 1.f + 0.05f * sc.P().x; });
    Scheduler& scheduler = Scheduler::highPriorityInstance();
    struct Case {
        int randomType;
        bool collisions;
        int count;
    };
    // 20011 is odd, so 2, 8 and 32 threads cannot share it evenly. The last case has fewer
    // instances than the larger thread counts, which leaves some workers without any.
    for (const Case& c : {Case{0, false, 20011}, Case{1, false, 20011}, Case{1, true, 3000}, Case{0, true, 5}}) {
        ScatterParams params;
        params.randomType = c.randomType;
        params.collisionDetect = c.collisions;
        params.count = c.count;
        params.seed = 17;
        params.rotateRange = Float4(1.f, 2.f, 3.f, 0.f);
        params.scaleRange = Float4(0.5f, 0.5f, 0.5f, 0.f);
        Stack<ScatterInstance> reference;
        // The count 1 has to come first, because its table is the reference for the others.
        for (int threads : {1, 2, 8, 32}) {
            scheduler.setParallelWorkerThreadsCount(threads);
            // The scheduler caps the count at the machine's maximum. On a small machine the larger
            // entries therefore repeat the run at that maximum.
            ASSERT_EQ(scheduler.parallelWorkerThreadsCount(), std::min(threads, scheduler.maxParallelWorkerThreadsCount()));
            // Fresh tables for every run: the density-map pass changes the triangles' weights, and
            // a second run must start from the same input as the first.
            ScatterData data;
            fill(data, &density, &scale);
            data.generateInstances(params);
            if (threads == 1) {
                reference = data.instances;
                if (!c.collisions) {
                    EXPECT_EQ(reference.size(), c.count);
                } else {
                    // How many instances survive collision removal is not known beforehand, so the
                    // reference run is checked for bounds alone; the other runs must then match
                    // its size exactly.
                    EXPECT_GT(reference.size(), 0);
                    EXPECT_LE(reference.size(), c.count);
                }
                continue;
            }
            // Stops here on a size mismatch, because the loop below indexes both tables with the
            // reference's size.
            ASSERT_EQ(data.instances.size(), reference.size()) << threads << " threads";
            // Differences are counted so that a failure reports one number instead of up to 20011
            // messages.
            int differing = 0;
            for (int i = 0; i < reference.size(); ++i) {
                differing += sameInstance(data.instances[i], reference[i]) ? 0 : 1;
            }
            EXPECT_EQ(differing, 0) << threads << " threads, type " << c.randomType;
        }
    }
}

// Checks that a density map moves instances without reducing their number, and how sharply its
// black half is respected on a fine and on a coarse mesh.
TEST_F(ScatterGeneration, DensityMapBlackOnHalfThePlaneLeavesItEmpty) {
    FunctionTex halfBlack([](Host::ShadeContext& sc) { return sc.P().x < 0.f ? 0.f : 1.f; });
    struct Case {
        int cells;
        float tolerance;
    };
    // 10 x 10 quads: no triangle crosses x = 0. One quad: both triangles cross it, and the grid
    // cells of a triangle decide, so points stay within one grid cell of the edge.
    for (const Case& c : {Case{10, 0.f}, Case{1, 20.f / 7.f}}) {
        for (int randomType : {0, 1}) {
            ScatterData data;
            data.addDistributionMesh(Testing::planeMesh(10.f, c.cells), AffineTm::IDENTITY, &halfBlack, nullptr, nullptr, nullptr, 1.f);
            data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(), Float4(), 1.f);
            ScatterParams params;
            params.randomType = randomType;
            params.count = 10000;
            data.generateInstances(params);
            // With instancesMode 0 the full count is still made although half the plane is black;
            // the instances crowd into the white half.
            ASSERT_EQ(data.instances.size(), 10000);
            int left = 0, right = 0, beyond = 0;
            for (const ScatterInstance& instance : data.instances) {
                (instance.position[0] < 0.f ? left : right) += 1;
                // With tolerance 0 this counts the same instances as left. With one quad the
                // tolerance is 20 / 7, about 2.86, so an instance at x = -2 is accepted and one at
                // x = -3 is not.
                beyond += instance.position[0] < -c.tolerance ? 1 : 0;
            }
            EXPECT_EQ(beyond, 0) << c.cells << " cells";
            if (c.tolerance == 0.f) {
                EXPECT_EQ(left, 0);
            } else {
                // Up to one grid cell of spill is allowed, but it must stay below 500 of the 10000
                // instances.
                EXPECT_LT(left, 10000 / 20);
            }
            EXPECT_GT(right, 9000);
        }
    }
}

TEST_F(ScatterGeneration, HostCheckerMapThroughTheMappingChannel) {
    // White and black quarters in channel 1's unit square laid over the plane: instances only in
    // the white quarters (x < 0 < y and y < 0 < x). Channel 0 is left without faces, so positions
    // stand in for it.
    Host::Mesh plane = Testing::planeMesh(10.f, 10);
    plane.setNumMaps(1);
    plane.setMapSupport(1, true);
    // One map vertex per mesh vertex, which is what lets the map faces below reuse the mesh's own
    // vertex indices.
    plane.setNumMapVerts(1, plane.getNumVerts());
    for (int v = 0; v < plane.getNumVerts(); ++v) {
        // Takes the plane's -10..10 to 0..1 on both axes: x = -10 gives 0, x = 0 gives 0.5 and x =
        // 10 gives 1. The checker's inner borders thus fall on the world axes, which are also quad
        // edges.
        const Host::Point3& p = plane.verts[std::size_t(v)];
        plane.mapVerts(1)[v] = Host::Point3((p.x + 10.f) / 20.f, (p.y + 10.f) / 20.f, 0.f);
    }
    for (int f = 0; f < plane.getNumFaces(); ++f) {
        for (int k = 0; k < 3; ++k) {
            plane.mapFaces(1)[f].t[k] = plane.faces[std::size_t(f)].v[k];
        }
    }
    auto* checker = new Host::CheckerTex();
    checker->pblock->SetValue(Host::CheckerTex::COLOR1, 0, Host::Color(1.f, 1.f, 1.f));
    checker->pblock->SetValue(Host::CheckerTex::COLOR2, 0, Host::Color(0.f, 0.f, 0.f));
    Host::Interval valid = Host::FOREVER;
    // Runs after both colours are set and before the map is first evaluated, so that evaluation
    // works with these colours.
    checker->Update(0, valid);
    ScatterData data;
    data.addDistributionMesh(plane, AffineTm::IDENTITY, checker, nullptr, nullptr, nullptr, 1.f);
    data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(), Float4(), 1.f);
    // Entry k belongs to channel k, so channel 0 must take up a place even though it has no faces;
    // otherwise channel 1 would land at index 0.
    ASSERT_EQ(data.triangles[0].uvw.size(), 2);
    ScatterParams params;
    params.count = 4000;
    data.generateInstances(params);
    ASSERT_EQ(data.instances.size(), 4000);
    int white[2] = {0, 0};
    for (const ScatterInstance& instance : data.instances) {
        const bool left = instance.position[0] < 0.f, below = instance.position[1] < 0.f;
        // In a white quarter exactly one of the two signs is negative. No tolerance is needed,
        // because no triangle crosses an axis.
        ASSERT_NE(left, below) << instance.position[0] << ", " << instance.position[1];
        ++white[left ? 0 : 1];
    }
    // The two counters add up to 4000, so checking one of them bounds the other as well.
    EXPECT_NEAR(white[0], 2000, 200);
    checker->DeleteThis();
}

// Each case spoils one input of a setup that would otherwise yield 100 instances, so an empty
// table can be put down to that input.
TEST_F(ScatterGeneration, MissingOrEmptyInputsGiveAnEmptyTableWithoutError) {
    FunctionTex zero([](Host::ShadeContext&) { return 0.f; });
    FunctionTex negative([](Host::ShadeContext&) { return -2.f; });
    FunctionTex notANumber([](Host::ShadeContext&) { return NAN; });
    // Three points on one line with two faces: the mesh does have faces and so adds triangles, but
    // their area, and with it their weight, is 0.
    Host::Mesh line;
    line.verts = {Host::Point3(0, 0, 0), Host::Point3(1, 1, 0), Host::Point3(2, 2, 0)};
    Host::Face face;
    face.v[0] = 0, face.v[1] = 1, face.v[2] = 2;
    line.faces = {face, face};
    struct Case {
        const char* what;
        std::function<void(ScatterData&, ScatterParams&)> set;
    };
    // The flat box case needs no new mesh: the plane has no height, so its local box has volume 0
    // and there is no weight to distribute by.
    const Case cases[] = {
        {"no scattered objects", [](ScatterData& d, ScatterParams&) { d.objects.release(); }},
        {"all frequencies 0",
         [](ScatterData& d, ScatterParams&) {
             d.objects.release();
             d.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(), Float4(), 0.f);
             d.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(), Float4(), 0.f);
         }},
        {"no distribution", [](ScatterData& d, ScatterParams&) { d.triangles.release(), d.volumes.release(); }},
        {"a mesh without faces",
         [](ScatterData& d, ScatterParams&) {
             d.triangles.release(), d.volumes.release();
             d.addDistributionMesh(Host::Mesh(), AffineTm::IDENTITY, nullptr, nullptr, nullptr, nullptr, 1.f);
         }},
        {"a surface without area",
         [&line](ScatterData& d, ScatterParams&) {
             d.triangles.release(), d.volumes.release();
             d.addDistributionMesh(line, AffineTm::IDENTITY, nullptr, nullptr, nullptr, nullptr, 1.f);
         }},
        {"a flat box", [](ScatterData&, ScatterParams& p) { p.scatterType = SCATTER_IN_BOUNDING_BOX; }},
        {"density 0",
         [](ScatterData& d, ScatterParams&) {
             d.triangles.release(), d.volumes.release();
             // This plane has an area of 4, but the object's density of 0 makes every triangle
             // weight 0.
             d.addDistributionMesh(Testing::planeMesh(1.f, 2), AffineTm::IDENTITY, nullptr, nullptr, nullptr, nullptr, 0.f);
         }},
        {"a density map of 0", [&zero](ScatterData& d, ScatterParams&) {
             for (DistributionTriangle& t : d.triangles) t.densityMap = &zero;
         }},
        {"a negative density map", [&negative](ScatterData& d, ScatterParams&) {
             for (DistributionTriangle& t : d.triangles) t.densityMap = &negative;
         }},
        {"a density map of NaN", [&notANumber](ScatterData& d, ScatterParams&) {
             for (DistributionTriangle& t : d.triangles) t.densityMap = &notANumber;
         }},
        {"area x density below 1",
         [](ScatterData&, ScatterParams& p) {
             // The count now comes from the area: 400 x 0.002 = 0.8, which truncates to 0
             // instances, and params.count is ignored.
             p.instancesMode = 1;
             p.density = 0.002f;
         }},
    };
    for (const Case& c : cases) {
        ScatterData data;
        data.addDistributionMesh(Testing::planeMesh(10.f, 2), AffineTm::IDENTITY, nullptr, nullptr, nullptr, nullptr, 1.f);
        data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(), Float4(), 1.f);
        ScatterParams params;
        params.count = 100;
        c.set(data, params);
        EXPECT_NO_THROW(data.generateInstances(params)) << c.what;
        EXPECT_EQ(data.instances.size(), 0) << c.what;
        // An empty result for want of input must not be reported as a clamped request or as a lack
        // of memory, since those lead to user warnings.
        EXPECT_FALSE(data.lastReport().clamped || data.lastReport().refused) << c.what;
    }
}

TEST_F(ScatterGeneration, CountsFromDensityAreComputedWideAndClamped) {
    ScatterData data;
    data.addDistributionMesh(Testing::planeMesh(10.f, 2), AffineTm::IDENTITY, nullptr, nullptr, nullptr, nullptr, 1.f);
    data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(), Float4(), 1.f);
    EXPECT_FLOAT_EQ(data.totalArea, 400.f);
    ScatterParams params;
    params.instancesMode = 1;
    params.density = 0.5f;
    data.generateInstances(params);
    // 400 x 0.5 = 200, small enough that no limit applies.
    EXPECT_EQ(data.instances.size(), 200);

    // 400 x 1e5 x a plane of 4e12 units: far beyond a 32-bit count.
    data.clear();
    data.addDistributionMesh(Testing::planeMesh(1e6f, 1), AffineTm::IDENTITY, nullptr, nullptr, nullptr, nullptr, 1.f);
    data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(), Float4(), 1.f);
    params.density = 1e5f;
    // The area is 2e6 x 2e6 = 4e12, so the request is about 4e17. That is far above 2^40, about
    // 1.1e12, and still fits in 64 bits.
    EXPECT_GT(requestedInstanceCount(data, params), std::int64_t(1) << 40);
    data.instanceLimit = 5000;
    data.generateInstances(params);
    EXPECT_EQ(data.instances.size(), 5000);
    EXPECT_TRUE(data.lastReport().clamped);
    EXPECT_FALSE(data.lastReport().refused);
    // The report keeps the request as it was before clamping, so a warning can name the number
    // asked for and not the 5000 made.
    EXPECT_EQ(data.lastReport().requested, requestedInstanceCount(data, params));

    // A table the machine cannot hold is refused before it is allocated.
    const std::uint64_t physical = std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGESIZE));
    data.instanceLimit = INT32_MAX;
    // Collision removal needs further memory for each instance, which the estimate below includes
    // as a second table and a collision box.
    params.collisionDetect = true;
    // An instance takes more than 100 bytes, so two tables of INT32_MAX entries alone exceed 400
    // GiB. A machine with more memory than the estimate might really generate them, so the test
    // ends here; the expectations above have been checked by then.
    if (physical > std::uint64_t(INT32_MAX) * (2 * sizeof(ScatterInstance) + sizeof(CollisionBox))) {
        GTEST_SKIP() << "the machine could hold the table";
    }
    data.generateInstances(params);
    EXPECT_TRUE(data.lastReport().refused);
    // The table still held 5000 instances from the run before, so this also shows that a refusal
    // leaves no old result behind.
    EXPECT_EQ(data.instances.size(), 0);
}

TEST_F(ScatterGeneration, CollisionRemovalKeepsAnOverlapFreeSubsetInOrder) {
    ScatterData data;
    fill(data);
    ScatterParams params;
    params.count = 4000;
    // Set before both runs, so that collisionDetect is the single difference between them.
    params.collisionStrictness = 1.5f;
    data.generateInstances(params);
    // Has to be a copy, because the second generation rebuilds data.instances.
    const Stack<ScatterInstance> all = data.instances;
    params.collisionDetect = true;
    data.generateInstances(params);
    ASSERT_GT(data.instances.size(), 10);
    // Fewer instances than before proves that the setup really has overlaps; without any, the
    // checks below would say little.
    ASSERT_LT(data.instances.size(), all.size());
    std::vector<CollisionBox> boxes;
    int next = 0;
    for (const ScatterInstance& kept : data.instances) {
        // Both tables are walked in step and next never moves back. A kept instance that was
        // altered or is out of order finds no match, and next runs to the end.
        while (next < all.size() && !sameInstance(all[next], kept)) {
            ++next;
        }
        ASSERT_LT(next, all.size()) << "kept instances are a subset in index order";
        // Steps past the match, so that one original instance cannot account for two kept ones.
        ++next;
        const CollisionBox box = instanceCollisionBox(data, params, kept);
        // Compares the new box with all boxes kept before it, so every pair is tested once.
        for (const CollisionBox& other : boxes) {
            ASSERT_FALSE(boxesOverlap(other, box));
        }
        boxes.push_back(box);
    }
}

TEST_F(ScatterGeneration, BoundingBoxModePlacesInsideTheTransformedBoxAndIgnoresScaleMaps) {
    FunctionTex scale([](Host::ShadeContext&) { return 3.f; });
    FunctionTex zero([](Host::ShadeContext&) { return 0.f; });
    Host::Mesh box = Testing::planeMesh(1.f, 1);
    // Lifting one corner to z = 2 gives the flat 2 x 2 plane a local box of 2 x 2 x 2, hence the
    // volume of 8 expected below.
    box.verts[0].z = 2.f;
    ScatterData data;
    // Turned 90 degrees about x: local z becomes world y, local y world -z; moved by (5, 0, 0).
    // The density map has no say in boxes.
    data.addDistributionMesh(box, AffineTm(1, 0, 0, 5, 0, 0, 1, 0, 0, -1, 0, 0), &zero, &scale, &scale, &scale, 1.f);
    data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(), Float4(), 1.f);
    EXPECT_FLOAT_EQ(data.totalVolume, 8.f);
    ScatterParams params;
    params.scatterType = SCATTER_IN_BOUNDING_BOX;
    params.count = 1000;
    data.generateInstances(params);
    ASSERT_EQ(data.instances.size(), 1000);
    for (const ScatterInstance& instance : data.instances) {
        // The local box spans -1..1 in x and y and 0..2 in z. World x is local x + 5, so 4..6;
        // world y is local z, so 0..2; world z is minus local y, so -1..1.
        EXPECT_GE(instance.position[0], 4.f);
        EXPECT_LE(instance.position[0], 6.f);
        EXPECT_GE(instance.position[1], 0.f);
        EXPECT_LE(instance.position[1], 2.f);
        EXPECT_GE(instance.position[2], -1.f);
        EXPECT_LE(instance.position[2], 1.f);
        // Local z points along world y after the turn, and in boxes the normal is that direction
        // whatever the mesh's faces look like.
        EXPECT_NEAR(instance.normal[1], 1.f, 1e-6f);
        // The maps would give 3; a factor of 1 shows they were not applied.
        EXPECT_EQ(instance.scaleMapFactor[0], 1.f);
    }
}

TEST_F(ScatterGeneration, ScaleMapsAndUnknownGenerator) {
    FunctionTex scale([](Host::ShadeContext& sc) { return 2.f + sc.P().x; });
    ScatterData data;
    fill(data, nullptr, &scale);
    ScatterParams params;
    params.count = 200;
    data.generateInstances(params);
    ASSERT_EQ(data.instances.size(), 200);
    for (const ScatterInstance& instance : data.instances) {
        // The map must be evaluated at the instance's own position: an instance at x = 4 has to
        // carry the factor 6.
        EXPECT_FLOAT_EQ(instance.scaleMapFactor[0], 2.f + instance.position[0]);
        EXPECT_FLOAT_EQ(instance.scaleMapFactor[1], 2.f + instance.position[0]);
        EXPECT_EQ(instance.scaleMapFactor[2], 1.f);
        EXPECT_EQ(instance.normal[2], 1.f);
    }
    // Neither of the two known generators. The error arises in the chunk bodies and must still
    // reach the thread that called generateInstances.
    params.randomType = 2;
    EXPECT_THROW(data.generateInstances(params), Exception);
    // The successful run before left 200 instances, so a size of 0 shows that the failed run
    // emptied the table.
    EXPECT_EQ(data.instances.size(), 0);
}

// Checks the order of the transform steps with one point per case. The object's offset of (0, 0,
// 1) takes part in each of them, which reveals whether a step comes before or after it.
TEST(InstanceTransform, ScaleRotationOffsetAlignmentAndPosition) {
    ScatterData data;
    data.addScatteredObject(nullptr, AffineTm(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0), Float4(0.f, 0.f, 1.f, 0.f), Float4(),
                            Float4(), 1.f);
    // Treats the point as a column: each row is multiplied with it, and column 3 is added as the
    // translation.
    auto apply = [](const AffineTm& tm, float x, float y, float z) {
        return Float4(tm(0, 0) * x + tm(0, 1) * y + tm(0, 2) * z + tm(0, 3), tm(1, 0) * x + tm(1, 1) * y + tm(1, 2) * z + tm(1, 3),
                      tm(2, 0) * x + tm(2, 1) * y + tm(2, 2) * z + tm(2, 3), 0.f);
    };
    struct Case {
        const char* what;
        std::function<void(ScatterParams&, ScatterInstance&)> set;
        Float4 localPoint;
        Float4 expected;
    };
    // A positive angle about z takes +x to -y here, so the quarter turn case maps (1, 0, 0) to (0,
    // -1, 1), the last 1 being the object offset.
    const float halfPi = 1.5707964f;
    const Case cases[] = {
        {"object offset and position", [](ScatterParams&, ScatterInstance& i) { i.position = Float4(3.f, 4.f, 5.f, 0.f); },
         Float4(1.f, 0.f, 0.f, 0.f), Float4(4.f, 4.f, 6.f, 0.f)},
        {"uniform scale from x only",
         [](ScatterParams& p, ScatterInstance& i) {
             // The scale is 2 x 1.5 = 3 on all axes; the factors 7 and 9 must have no effect under
             // uniform scaling. The object offset is added before scaling, so z becomes (1 + 1) x
             // 3 = 6.
             p.scaleMin = Float4(2.f, 2.f, 2.f, 0.f);
             i.scaleMapFactor = Float4(1.5f, 7.f, 9.f, 1.f);
         },
         Float4(1.f, 1.f, 1.f, 0.f), Float4(3.f, 3.f, 6.f, 0.f)},
        {"scale per axis",
         [](ScatterParams& p, ScatterInstance& i) {
             // Each axis is minimum + random x range: x is 1 + 0.5 x 1 = 1.5, while y and z stay
             // at 2 and 3 because their random numbers are 0. With the object offset, z ends at (1
             // + 1) x 3 = 6.
             p.uniformScaling = false;
             p.scaleMin = Float4(1.f, 2.f, 3.f, 0.f);
             p.scaleRange = Float4(1.f, 1.f, 1.f, 0.f);
             i.scaleRandom = Float4(0.5f, 0.f, 0.f, 0.f);
         },
         Float4(1.f, 1.f, 1.f, 0.f), Float4(1.5f, 2.f, 6.f, 0.f)},
        {"quarter turn about z", [halfPi](ScatterParams& p, ScatterInstance&) { p.rotateMin = Float4(0.f, 0.f, halfPi, 0.f); },
         Float4(1.f, 0.f, 0.f, 0.f), Float4(0.f, -1.f, 1.f, 0.f)},
        {"offset",
         [](ScatterParams& p, ScatterInstance& i) {
             // x is the minimum 1, y is 0 + 0.25 x 2 = 0.5, and z is the object offset alone.
             p.translateMin = Float4(1.f, 0.f, 0.f, 0.f);
             p.translateRange = Float4(0.f, 2.f, 0.f, 0.f);
             i.translateRandom = Float4(0.f, 0.25f, 0.f, 0.f);
         },
         Float4(), Float4(1.f, 0.5f, 1.f, 0.f)},
        {"aligned to +x: local z goes to +x, the offset turns along",
         [](ScatterParams& p, ScatterInstance& i) {
             // The local point and the object offset add up to (0, 0, 2), which alignment turns to
             // (2, 0, 0). The position is added afterwards and is not turned, giving (2, 0, 10).
             p.alignNormals = true;
             i.normal = Float4(1.f, 0.f, 0.f, 0.f);
             i.position = Float4(0.f, 0.f, 10.f, 0.f);
         },
         Float4(0.f, 0.f, 1.f, 0.f), Float4(2.f, 0.f, 10.f, 0.f)},
        {"aligned to +z: the auxiliary x axis keeps the frame",
         [](ScatterParams& p, ScatterInstance& i) {
             // A normal along z must leave the axes as they are, without a twist about z: (1, 2,
             // 3) changes by nothing but the object offset.
             p.alignNormals = true;
             i.normal = Float4(0.f, 0.f, 1.f, 0.f);
         },
         Float4(1.f, 2.f, 3.f, 0.f), Float4(1.f, 2.f, 4.f, 0.f)},
    };
    for (const Case& c : cases) {
        ScatterParams params;
        // Switched off for all cases, since most set no normal; the two alignment cases switch it
        // on again along with a unit normal.
        params.alignNormals = false;
        // The default objectIndex of 0 refers to the single object added above.
        ScatterInstance instance;
        c.set(params, instance);
        const Float4 p = apply(instanceTransform(data, instance, params), c.localPoint[0], c.localPoint[1], c.localPoint[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p[k], c.expected[k], 1e-5f) << c.what << " " << k;
        }
    }
}

} // namespace
} // namespace Velmix

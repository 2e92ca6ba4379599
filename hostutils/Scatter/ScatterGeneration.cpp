/*
 * Fills a region with copies of objects: distribution meshes and scattered objects are collected
 * first, then turned into one small record per copy, and a record is expanded to a full matrix on
 * demand. Meshes, boxes and objects carry running sums of their weights, and a random number picks
 * an entry through those sums, so the arrays must be filled before generation starts. Generation
 * settles the count, folds density maps into the triangle weights, writes records in parallel
 * chunks and may then drop colliding copies. Records hold raw random numbers and no matrix, so
 * instanceTransform needs the same data and parameters to rebuild a placement.
 */
#include "hostutils/Scatter/ScatterGeneration.h"

#include "base/common/Array.h"
#include "base/common/Utils.h"
#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"
#include "host/app/Interface.h"
#include "host/objects/Object.h"
#include "hostutils/Scatter/RandomGenerators.h"
#include "hostutils/Scatter/ScatterCollision.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace Velmix {

namespace {

/// The point (x, y, z, 1) and the direction (x, y, z, 0) through tm; fourth lane 0.
inline Float4 transformPoint(const AffineTm& tm, const Float4& p) { return (tm * Pos(p)).asFloat4(); }
inline Float4 transformDirection(const AffineTm& tm, const Float4& d) { return (tm * Dir(d)).asFloat4(); }

// Taken from the steady clock, so the value means nothing by itself; the difference of two calls
// is an elapsed time that clock adjustments cannot disturb.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Widens byte by byte, which is right for ASCII text. The text travels as an argument of "%s", so
// a percent sign in it is not read as a format. Without a host or a log the line is dropped.
void logLine(Host::DWORD type, const std::string& text) {
    Host::Interface* host = Host::GetCOREInterface();
    if (Host::LogSys* log = host ? host->Log() : nullptr) {
        const std::u16string wide(text.begin(), text.end());
        log->LogEntry(type, 0, u"VelmixScatter", u"%s", wide.c_str());
    }
}

float length3(const Float4& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A zero vector comes back as zero, and so does one whose length is NaN, because the comparison
// fails; there is no division by zero.
Float4 normalize3(const Float4& v) {
    const float length = length3(v);
    return length > 0.f ? Float4(v[0] / length, v[1] / length, v[2] / length, 0.f) : Float4(0.f, 0.f, 0.f, 0.f);
}

Float4 cross3(const Float4& a, const Float4& b) {
    return Float4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.f);
}

Float4 toFloat4(const Host::Point3& p) { return Float4(p.x, p.y, p.z, 0.f); }

/// Bytes of physical memory (0 when unknown).
std::uint64_t physicalMemory() {
    // sysconf reports failure as -1, so both values are tested while still signed; cast first, a
    // -1 would become a huge size.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

/// Applies F (three rows, translation in w) after t.
AffineTm applyAfter(const AffineTm& f, const AffineTm& t) { return f * t; }

} // namespace

// The self check is needed because clear() sets m_count to 0 before the loop reads other.m_count;
// assigning an object to itself would empty it.
TriangleUvws& TriangleUvws::operator=(const TriangleUvws& other) {
    if (this != &other) {
        clear();
        for (int k = 0; k < other.m_count; ++k) {
            push(other[k]);
        }
    }
    return *this;
}

// The first three sets go to the inline array and later ones to m_more, so set k from 3 on is
// element k - 3 there: the fifth set pushed (k = 4) is m_more[1]. m_count covers both stores.
void TriangleUvws::push(const CornerValues& values) {
    if (m_count < 3) {
        m_inline[m_count] = values;
    } else {
        m_more.push(values);
    }
    ++m_count;
}

void TriangleUvws::clear() {
    m_count = 0;
    m_more.clear();
}

// The totals have to fall together with the arrays, as requestedInstanceCount derives a count from
// them. The last report and instanceLimit are left as they are.
void ScatterData::clear() {
    volumes.release();
    triangles.release();
    objects.release();
    instances.release();
    totalArea = 0.f;
    totalVolume = 0.f;
}

// Appends one world space triangle per face, for surface scattering, and one box with its
// transform, for volume scattering, so either scatter type can be used afterwards. The maps are
// only stored here; they are evaluated during generation. A mesh without faces adds nothing.
void ScatterData::addDistributionMesh(const Host::Mesh& source, const AffineTm& objectTm, Host::Texmap* densityMap,
                                      Host::Texmap* scaleMapX, Host::Texmap* scaleMapY, Host::Texmap* scaleMapZ,
                                      float density) {
    const int faceCount = source.getNumFaces();
    if (faceCount == 0) {
        return;
    }
    // The sum is formed in 64 bits so that it cannot overflow before the test. A mesh over the
    // limit is left out whole: neither its triangles nor its volume are added.
    if (std::int64_t(triangles.size()) + faceCount > std::int64_t(INT_MAX / 2)) {
        logLine(Host::SYSLOG_WARN, "Scatter: too many distribution faces; a distribution object of " +
                                       std::to_string(faceCount) + " faces is left out.");
        return;
    }
    // Written as a negated comparison so that NaN is caught along with negative values. A density
    // of 0 keeps the triangles, and their area still counts in totalArea, but they weigh nothing.
    if (!(density >= 0.f) || !std::isfinite(density)) {
        density = 0.f;
    }
    // The source is const, while building and checking the normals changes the mesh, so this works
    // on a copy.
    Host::Mesh mesh(source);
    mesh.SpecifyNormals();
    Host::MeshNormalSpec* normals = mesh.GetSpecifiedNormals();
    normals->CheckNormals();

    // Normals go through the inverse transpose of the linear part (cofactors over the determinant).
    const float a = objectTm(0, 0), b = objectTm(0, 1), c = objectTm(0, 2);
    const float d = objectTm(1, 0), e = objectTm(1, 1), f = objectTm(1, 2);
    const float g = objectTm(2, 0), h = objectTm(2, 1), k = objectTm(2, 2);
    // Cofactors of the linear part; the first row also yields the determinant. For a scale of (2,
    // 1, 1) the diagonal is (1, 2, 2) and det is 2, so normals are multiplied by (0.5, 1, 1) and
    // then normalized.
    float cof[3][3] = {{e * k - f * h, f * g - d * k, d * h - e * g},
                       {c * h - b * k, a * k - c * g, b * g - a * h},
                       {b * f - c * e, c * d - a * f, a * e - b * d}};
    const float det = a * cof[0][0] + b * cof[0][1] + c * cof[0][2];
    // The length is normalized away later, but the sign of the determinant counts: for a mirror
    // (-1, 1, 1) the cofactors are (1, -1, -1), and dividing by -1 gives the right (-1, 1, 1). A
    // singular matrix uses the bare cofactors.
    const float invDet = det != 0.f ? 1.f / det : 1.f;
    auto transformNormal = [&](const Host::Point3& n) {
        return normalize3(Float4((cof[0][0] * n.x + cof[0][1] * n.y + cof[0][2] * n.z) * invDet,
                                 (cof[1][0] * n.x + cof[1][1] * n.y + cof[1][2] * n.z) * invDet,
                                 (cof[2][0] * n.x + cof[2][1] * n.y + cof[2][2] * n.z) * invDet, 0.f));
    };

    const int vertexCount = mesh.getNumVerts();
    const int channels = mesh.getNumMaps();
    Float4 boxMin(INFINITY, INFINITY, INFINITY, 0.f);
    Float4 boxMax(-INFINITY, -INFINITY, -INFINITY, 0.f);
    triangles.reserve(triangles.size() + faceCount);
    // Continues from the last triangle of the meshes added before, so the sums rise over the whole
    // array and not per mesh.
    float cumulative = triangles.isEmpty() ? 0.f : triangles.top().cumulativeWeight;
    for (int face = 0; face < faceCount; ++face) {
        const Host::Face& hostFace = mesh.faces[std::size_t(face)];
        DistributionTriangle triangle;
        Float4 world[3];
        Float4 local[3];
        for (int corner = 0; corner < 3; ++corner) {
            const std::uint32_t v = hostFace.v[corner];
            local[corner] = v < std::uint32_t(vertexCount) ? toFloat4(mesh.verts[v]) : Float4();
            // The box is gathered in object space, before objectTm; placeInVolume applies the
            // transform to the chosen point, which lets the box turn with the object.
            boxMin = min(boxMin, local[corner]);
            boxMax = max(boxMax, local[corner]);
            world[corner] = transformPoint(objectTm, local[corner]);
            // A corner without a valid normal index gets the world z axis, which is not sent
            // through the transform.
            const int normalIndex = normals->GetNormalIndex(face, corner);
            const Float4 n = normalIndex >= 0 && normalIndex < normals->GetNumNormals()
                                 ? transformNormal(normals->Normal(normalIndex))
                                 : Float4(0.f, 0.f, 1.f, 0.f);
            (corner == 0 ? triangle.normal0 : corner == 1 ? triangle.normal1 : triangle.normal2) = n;
        }
        triangle.position0 = world[0];
        triangle.position1 = world[1];
        triangle.position2 = world[2];
        for (int channel = 0; channel < channels; ++channel) {
            const Host::MeshMap& map = mesh.maps[std::size_t(channel)];
            CornerValues values;
            // A channel with no map faces or vertices, or with too few faces, falls back to the
            // world position of the corner. It is still pushed, so the channel number remains the
            // index into uvw.
            const bool usable = !map.tf.empty() && !map.tv.empty() && std::size_t(face) < map.tf.size();
            for (int corner = 0; corner < 3; ++corner) {
                const std::uint32_t t = usable ? map.tf[std::size_t(face)].t[corner] : 0;
                values.corner[corner] = usable && t < map.tv.size() ? toFloat4(map.tv[t]) : world[corner];
            }
            triangle.uvw.push(values);
        }
        // Half the length of the cross product: perpendicular edges of 2 and 3 give 6 / 2 = 3. A
        // result that is not finite becomes 0, since it would otherwise spoil each later
        // cumulative weight.
        float area = length3(cross3(world[1] - world[0], world[2] - world[0])) / 2.f;
        if (!std::isfinite(area)) {
            area = 0.f;
        }
        triangle.weight = area * density;
        cumulative = triangle.weight + cumulative;
        triangle.cumulativeWeight = cumulative;
        triangle.densityMap = densityMap;
        triangle.scaleMapX = scaleMapX;
        triangle.scaleMapY = scaleMapY;
        triangle.scaleMapZ = scaleMapZ;
        // Plain area without the mesh density: that density shifts the share of instances between
        // meshes, while the total in density mode follows params.density.
        totalArea += area;
        triangles.push(std::move(triangle));
    }

    DistributionVolume volume;
    volume.boxMin = boxMin;
    volume.boxMax = boxMax;
    for (int i = 0; i < 3; ++i) {
        volume.rows[i] = objectTm[i];
    }
    const Float4 extent = boxMax - boxMin;
    const float boxVolume = extent[0] * extent[1] * extent[2];
    // length3 ignores the fourth lane, so the translation held in each row does not affect the
    // weight. fabs keeps it from going negative, which would break the rising cumulative sums.
    float weight = std::fabs(boxVolume * density * length3(objectTm[0]) * length3(objectTm[1]) * length3(objectTm[2]));
    if (!std::isfinite(weight)) {
        weight = 0.f;
    }
    volume.weight = weight;
    volume.cumulativeWeight = weight + (volumes.isEmpty() ? 0.f : volumes.top().cumulativeWeight);
    volumes.push(volume);
    if (std::isfinite(boxVolume)) {
        totalVolume += boxVolume;
    }
}

// The rows take their linear part from nodeTm and their last lane from objectOffset, so the node's
// own position is dropped; the scatter supplies the position. Frequencies are relative: 1 and 3
// give cumulative values 1 and 4, a quarter and three quarters of the range.
void ScatterData::addScatteredObject(Host::INode* node, const AffineTm& nodeTm, const Float4& objectOffset,
                                     const Float4& boxMin, const Float4& boxMax, float frequency) {
    ScatteredObject object;
    object.boxMin = boxMin;
    object.boxMax = boxMax;
    for (int i = 0; i < 3; ++i) {
        object.rows[i] = Float4(nodeTm(i, 0), nodeTm(i, 1), nodeTm(i, 2), objectOffset[i]);
    }
    object.node = node;
    if (!(frequency >= 0.f) || !std::isfinite(frequency)) {
        frequency = 0.f;
    }
    object.frequency = frequency;
    object.cumulativeFrequency = frequency + (objects.isEmpty() ? 0.f : objects.top().cumulativeFrequency);
    objects.push(object);
}

// Mode 1 derives the count from density, other modes use params.count with negatives taken as 0.
// An area of 12.5 at density 2 asks for 25; fractions are cut off, so 2.7 becomes 2.
std::int64_t requestedInstanceCount(const ScatterData& data, const ScatterParams& params) {
    if (params.instancesMode != 1) {
        return params.count > 0 ? params.count : 0;
    }
    const double amount = params.scatterType == SCATTER_ON_SURFACES ? double(data.totalArea) : double(data.totalVolume);
    const double n = amount * double(params.density);
    // Also true for NaN, so a bad total or density yields no instances. The upper test before the
    // cast is needed too, because converting a double outside the 64 bit range is undefined.
    if (!(n >= 1.0)) {
        return 0;
    }
    // Beyond any clamp: the caller clamps to MAX_SCATTER_INSTANCES.
    return n >= 9.0e18 ? INT64_MAX : std::int64_t(n);
}

namespace {

/// Triangles with a density map weigh by the map's mean over them (sampled within a budget that
/// follows the count); false when no weight is left.
bool weighDensityMaps(Stack<DistributionTriangle>& triangles, const ScatterParams& params, Xorshift64StarRng& stream) {
    // Twenty samples per instance within fixed bounds: a count of 1000 gives 20000, a count of 100
    // is raised to 10000. The product is formed in 64 bits. The caller has already checked that
    // the triangles exist and their total weight is positive, which the next division relies on.
    const std::int64_t budget = std::clamp<std::int64_t>(20 * std::int64_t(params.count), 10000, 5000000);
    const float perWeight = float(budget) / triangles.top().cumulativeWeight;
    bool anyMap = false;
    for (DistributionTriangle& triangle : triangles) {
        anyMap |= triangle.densityMap != nullptr;
    }
    if (!anyMap) {
        return true;
    }
    ScatterMapContext context(params.lastRenderCamera);
    for (DistributionTriangle& triangle : triangles) {
        if (!triangle.densityMap) {
            continue;
        }
        const float wanted = perWeight * triangle.weight;
        // The budget is shared by weight: with 20000 samples, a triangle holding a quarter of the
        // weight gets 5000. Small triangles still get 50, so the total can exceed the budget. The
        // upper bound is tested as a float, before the conversion to int.
        const int samples = wanted >= float(budget) ? int(budget) : (wanted > 50.f ? int(wanted) : 50);
        // The triangles draw from one shared stream in turn, so their order affects the result and
        // this loop cannot simply be split over threads.
        const float mean = buildDensityDistribution(triangle, samples, context, stream);
        triangle.weight = (mean > 0.f ? mean : 0.f) * triangle.weight;
    }
    // The old sums no longer match the scaled weights, and choosing by weight depends on them, so
    // they are rebuilt over the whole array, unmapped triangles included.
    float cumulative = 0.f;
    for (DistributionTriangle& triangle : triangles) {
        cumulative = triangle.weight + cumulative;
        triangle.cumulativeWeight = cumulative;
    }
    return triangles.top().cumulativeWeight >= 1e-6f;
}

/// A point on a distribution triangle (chosen by weight, through its density distribution) with
/// the factors of its scale maps there.
void placeOnSurface(const ScatterData& data, const float s[5], ScatterMapContext& context, TriangleSample& sample,
                    ScatterInstance& record) {
    // On surfaces s[3] picks the triangle and s[1] and s[2] the point on it; s[0] is left for the
    // object choice in generateRange.
    const int t = chooseByWeight(data.triangles.data(), data.triangles.size(), s[3],
                                 [](const DistributionTriangle& x) { return x.cumulativeWeight; });
    const DistributionTriangle& triangle = data.triangles[t];
    float u = s[1];
    float v = s[2];
    // Bends the two random numbers towards the dense parts of the map before they become a point.
    // Without a distribution they pass unchanged and the point follows sampleTriangle alone.
    if (triangle.densityMap && !triangle.densityDistribution.isEmpty()) {
        remapThroughDensity(triangle.densityDistribution, u, v);
    }
    sampleTriangle(triangle, u, v, sample);
    record.position = sample.position;
    record.normal = sample.normal;
    // Axes without a scale map keep the factor 1. The maps are evaluated at the sample, so
    // sampleTriangle has to run first.
    Float4 factor(1.f, 1.f, 1.f, 1.f);
    if (triangle.scaleMapX) {
        factor.set(0, context.evalMono(triangle.scaleMapX, sample));
    }
    if (triangle.scaleMapY) {
        factor.set(1, context.evalMono(triangle.scaleMapY, sample));
    }
    if (triangle.scaleMapZ) {
        factor.set(2, context.evalMono(triangle.scaleMapZ, sample));
    }
    record.scaleMapFactor = factor;
}

/// A point in a distribution volume's box (chosen by weight), facing the volume's z axis.
void placeInVolume(const ScatterData& data, const float s[5], ScatterInstance& record) {
    const int index = chooseByWeight(data.volumes.data(), data.volumes.size(), s[1],
                                     [](const DistributionVolume& x) { return x.cumulativeWeight; });
    const DistributionVolume& volume = data.volumes[index];
    // Blends between the box corners per axis, still in object space: from 0 to 4 with a random
    // number of 0.25 the point lies at 1. The transform follows.
    const Float4 p = volume.boxMin + (volume.boxMax - volume.boxMin) * Float4(s[2], s[3], s[4], 0.f);
    const AffineTm tm = volume.transform();
    record.position = transformPoint(tm, p);
    record.normal = normalize3(transformDirection(tm, Float4(0.f, 0.f, 1.f, 0.f)));
}

/// The records (and with collision removal the boxes) of instances first .. first + n - 1: the
/// generators start where the range does, so any split of the range gives the same records.
void generateRange(const ScatterData& data, const ScatterParams& params, ScatterInstance* out, CollisionBox* boxOut,
                   std::int64_t first, std::int64_t n, bool onSurfaces) {
    std::unique_ptr<Abstract::ScatterRandom> generator(createScatterRandom(params.randomType));
    generator->init(params.seed, first);
    // The seed is offset in unsigned arithmetic, where wrapping is defined, and then sign extended
    // to 64 bits, so negative seeds have a definite value too.
    Pcg32 transform(std::uint64_t(std::int64_t(std::int32_t(std::uint32_t(params.seed) + 1337u))), 1);
    // Each instance takes ten numbers: one for displayRandom and nine for scale, translation and
    // rotation. A range starting at 1000 skips 10000. Adding or removing a draw in the loop
    // requires changing this factor, or the result would depend on the number of threads.
    transform.skip(10 * std::uint64_t(first));
    // The context and the sample belong to this call, so ranges running in parallel do not share
    // them.
    ScatterMapContext context(params.lastRenderCamera);
    TriangleSample sample;
    const int objectCount = data.objects.size();
    for (std::int64_t i = first; i < first + n; ++i) {
        float s[5];
        generator->next(s);
        ScatterInstance record;
        if (onSurfaces) {
            placeOnSurface(data, s, context, sample, record);
        } else {
            placeInVolume(data, s, record);
        }
        record.objectIndex = chooseByWeight(data.objects.data(), objectCount, s[0],
                                            [](const ScatteredObject& x) { return x.cumulativeFrequency; });
        record.displayRandom = transform.nextFloat();
        float r[9];
        for (float& value : r) {
            value = transform.nextFloat();
        }
        // The draws fill the lanes from last to first, x taking the third number. Changing this
        // order changes existing scatters for the same seed.
        record.scaleRandom = Float4(r[2], r[1], r[0], 0.f);
        record.translateRandom = Float4(r[5], r[4], r[3], 0.f);
        record.rotateRandom = Float4(r[8], r[7], r[6], 0.f);
        if (boxOut) {
            // The box depends on the object and the random numbers, so it is computed once the
            // record is complete. Both outputs are indexed by the absolute i; separate ranges
            // write separate elements and need no lock.
            boxOut[i] = instanceCollisionBox(data, params, record);
        }
        out[i] = record;
    }
}

} // namespace

void ScatterData::generateInstances(const ScatterParams& params) {
    const std::int64_t start = nowMs();
    // Report and instances are reset before the first early return, so a run that gives up does
    // not leave the previous result behind.
    m_report = ScatterGenerationReport();
    instances.release();

    if (objects.isEmpty() || !(objects.top().cumulativeFrequency > 1e-6f)) {
        return;
    }
    const bool onSurfaces = params.scatterType == SCATTER_ON_SURFACES;
    if (onSurfaces ? (triangles.isEmpty() || !(triangles.top().cumulativeWeight > 1e-6f))
                   : (volumes.isEmpty() || !(volumes.top().cumulativeWeight > 1e-6f))) {
        return;
    }

    const std::int64_t requested = requestedInstanceCount(*this, params);
    std::int64_t N = requested;
    m_report.requested = requested;
    // Container sizes and indices are int here, so the limit may not exceed INT32_MAX; the casts
    // of N below rely on it. A negative limit counts as 0.
    const std::int64_t limit = std::clamp<std::int64_t>(instanceLimit, 0, INT32_MAX);
    if (N > limit) {
        N = limit;
        m_report.clamped = true;
    }

    Xorshift64StarRng stream;
    stream.seed(std::uint32_t(std::uint32_t(params.seed) * 2u - 578u));
    // Must run before the records are made, since it changes the weights by which they choose
    // triangles. If the maps leave practically no weight, instances stays empty.
    if (onSurfaces && !weighDensityMaps(triangles, params, stream)) {
        return;
    }

    if (N <= 0) {
        m_report.totalMs = nowMs() - start;
        logLine(Host::SYSLOG_INFO, "Updating scatter took " + std::to_string(m_report.totalMs) + "ms");
        return;
    }

    // The records, and with collision removal the boxes, the kept indices and the kept records.
    const std::uint64_t bytes =
        std::uint64_t(N) * (sizeof(ScatterInstance) * (params.collisionDetect ? 2 : 1) +
                            (params.collisionDetect ? sizeof(CollisionBox) + sizeof(int) : 0));
    const std::uint64_t physical = physicalMemory();
    // Refuses before allocating when the estimate exceeds physical memory; an unknown size of 0
    // skips the test. With collision removal the estimate holds the records twice, as the kept
    // ones are copied while the originals still exist.
    if (physical != 0 && bytes > physical) {
        m_report.refused = true;
        return;
    }

    Stack<ScatterInstance> records;
    Array<CollisionBox> boxes;
    try {
        records.resize(int(N));
        if (params.collisionDetect) {
            boxes.reallocate(int(N), false);
        }
    } catch (const std::bad_alloc&) {
        m_report.refused = true;
        return;
    }

    Scheduler& scheduler = Scheduler::highPriorityInstance();
    const int T = std::max(1, scheduler.parallelWorkerThreadsCount());
    // Rounded up so that T chunks cover N. For N = 5 and T = 4 the chunk is 2: the first three
    // take 2, 2 and 1, and the fourth starts at 6, gets a negative size and is skipped.
    const std::int64_t chunk = (N + T - 1) / T;
    ScatterInstance* out = records.data();
    CollisionBox* boxOut = params.collisionDetect ? boxes.data() : nullptr;
    const ScatterData& data = *this;
    auto generateChunk = [&data, &params, out, boxOut, chunk, N, onSurfaces](int k) {
        const std::int64_t first = std::int64_t(k) * chunk;
        const std::int64_t n = std::min(chunk, N - first);
        if (n > 0) {
            generateRange(data, params, out, boxOut, first, n, onSurfaces);
        }
    };
    if (T >= 2) {
        parallelFor(0, T, 1, TaskPriority(4), scheduler, Optional<int>(), generateChunk);
    } else {
        generateChunk(0);
    }
    m_report.generated = N;
    m_report.generatingMs = nowMs() - start;
    DEBUG_PRINT(String(("Generating took " + std::to_string(m_report.generatingMs) + "ms").c_str()));

    if (params.collisionDetect) {
        const std::int64_t collisionStart = nowMs();
        // Gives the indices of the records to keep. They are copied in that order, so instances
        // may be shorter than m_report.generated, which counts the records before removal.
        const Stack<int> kept = removeCollisions(boxes.data(), N);
        instances.resize(kept.size());
        for (int i = 0; i < kept.size(); ++i) {
            instances[i] = records[kept[i]];
        }
        m_report.collisionsMs = nowMs() - collisionStart;
        logLine(Host::SYSLOG_INFO, "Collisions took " + std::to_string(m_report.collisionsMs) + "ms");
    } else {
        // Hands over the storage without copying the records; instances was released above.
        instances.swap(records);
    }
    m_report.totalMs = nowMs() - start;
    logLine(Host::SYSLOG_INFO, "Updating scatter took " + std::to_string(m_report.totalMs) + "ms");
}

// Rebuilds the matrix in a fixed order: scale, rotation about x, y and z, random offset, alignment
// to the normal, position. The steps do not commute, so their order is part of the result.
// objectIndex must refer to the same objects array the record was generated from.
AffineTm instanceTransform(const ScatterData& data, const ScatterInstance& instance, const ScatterParams& params) {
    const ScatteredObject& object = data.objects[instance.objectIndex];
    AffineTm t = object.transform();

    Float4 r = instance.scaleRandom;
    Float4 m = instance.scaleMapFactor;
    if (params.uniformScaling) {
        // Uniform scaling spreads the x random number and x map factor over the axes; scaleMin and
        // scaleRange still apply per axis.
        r = Float4(r[0]);
        m = Float4(m[0]);
    }
    // With a minimum of 0.5, a range of 1, a random number of 0.5 and a map factor of 0.5 the
    // scale is (0.5 + 0.5) * 0.5 = 0.5. It multiplies whole rows, so the object offset in the
    // fourth lane is scaled too.
    const Float4 s = (params.scaleMin + params.scaleRange * r) * m;
    for (int i = 0; i < 3; ++i) {
        t[i] = t[i] * s[i];
    }

    // Angles are in radians. By the signs in the matrices below, a positive quarter turn about x
    // takes +y to -z.
    const Float4 a = params.rotateMin + params.rotateRange * instance.rotateRandom;
    const float cx = std::cos(a[0]), sx = std::sin(a[0]);
    const float cy = std::cos(a[1]), sy = std::sin(a[1]);
    const float cz = std::cos(a[2]), sz = std::sin(a[2]);
    t = applyAfter(AffineTm(1.f, 0.f, 0.f, 0.f, 0.f, cx, sx, 0.f, 0.f, -sx, cx, 0.f), t);
    t = applyAfter(AffineTm(cy, 0.f, -sy, 0.f, 0.f, 1.f, 0.f, 0.f, sy, 0.f, cy, 0.f), t);
    t = applyAfter(AffineTm(cz, sz, 0.f, 0.f, -sz, cz, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f), t);

    const Float4 offset = params.translateMin + params.translateRange * instance.translateRandom;
    // Added after the rotation, so the offset is not turned by the random angles, but before the
    // alignment, so with alignNormals its z part runs along the surface normal.
    for (int i = 0; i < 3; ++i) {
        t.set(i, 3, t(i, 3) + offset[i]);
    }

    if (params.alignNormals) {
        const Float4 n = instance.normal;
        // The helper axis must not be parallel to the normal, or the cross product vanishes; near
        // the z axis x is used instead.
        const Float4 h = std::fabs(n[2]) > 0.999f ? Float4(1.f, 0.f, 0.f, 0.f) : Float4(0.f, 0.f, 1.f, 0.f);
        const Float4 y = normalize3(cross3(n, h));
        const Float4 x = normalize3(cross3(y, n));
        // The columns are x, y and n, so the object's z axis lands on the normal. For n = (0, 0,
        // 1) the helper is x, y becomes (0, 1, 0) and x (1, 0, 0): the identity, leaving the
        // object as it was.
        t = applyAfter(AffineTm(x[0], y[0], n[0], 0.f, x[1], y[1], n[1], 0.f, x[2], y[2], n[2], 0.f), t);
    }

    // The position comes last, so neither scale nor rotation moves the chosen point.
    for (int i = 0; i < 3; ++i) {
        t.set(i, 3, t(i, 3) + instance.position[i]);
    }
    return t;
}

} // namespace Velmix

#pragma once
// The scatter object's generator state: the tables of distribution triangles and volumes and of
// scattered objects that regeneration fills, the instance table generateInstances makes from
// them, and the instance transform that turns one instance record into a matrix. Both plug-ins
// compile these records (the renderer plug-in reads them in place after the object's update).
//
// Generation is deterministic: every instance's sample numbers and transform draws depend only
// on the seed and its index, the density-map pass runs in table order and the collision pass in
// index order, so the table is the same bit for bit whatever the number of worker threads.
//
// Sizes: the instance count comes from users and files (count, or area or volume x density); it
// is computed in 64 bits and clamped to MAX_SCATTER_INSTANCES, and a table whose memory the
// machine cannot hold is refused (an empty table) before any allocation. The generation report
// says so; the scatter object warns the user, naming itself and the parameter.
//
// Thread rules: the add operations and generateInstances run on the thread that regenerates;
// generateInstances splits the instances over the high-priority scheduler's workers and returns
// when all are done. Between regenerations the tables are read-only.

#include "base/common/Stack.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/Float4.h"
#include "hostutils/Scatter/ScatterSampling.h"

#include <cstdint>

namespace Velmix {

namespace Host {
class INode;
class Mesh;
class Texmap;
} // namespace Host

/// scatterType values.
constexpr int SCATTER_ON_SURFACES = 66;
constexpr int SCATTER_IN_BOUNDING_BOX = 67;

/// Most instances one generation makes; larger requests are clamped with a warning.
constexpr std::int64_t MAX_SCATTER_INSTANCES = 20'000'000;

/// The scatter's parameter snapshot (filled by the scatter object; read here and, in place, by
/// the renderer plug-in). Three-vectors in four floats, w meaningless. With uniformScaling the
/// y and z of scaleMin and scaleRange already hold their x.
struct ScatterParams {
    int count = 10;
    float density = 0.01f;
    /// 0: count instances; 1: area (or volume) x density.
    int instancesMode = 0;
    /// 0 "Congruent", 1 "Halton".
    int randomType = 1;
    int seed = 1;
    /// SCATTER_ON_SURFACES or SCATTER_IN_BOUNDING_BOX.
    int scatterType = SCATTER_ON_SURFACES;
    /// displayedFraction parameter x 0.01.
    float displayedFraction = 1.f;
    int previzType = 3;
    float pointCloudFraction = 1.f;
    Float4 translateMin;
    Float4 translateRange;
    /// Radians.
    Float4 rotateMin;
    Float4 rotateRange;
    Float4 scaleMin{1.f, 1.f, 1.f, 0.f};
    Float4 scaleRange;
    bool alignNormals = true;
    bool uniformScaling = true;
    bool collisionDetect = false;
    float collisionStrictness = 1.f;
    /// The view point handed to the maps; used only when x, y and z are finite.
    Float4 lastRenderCamera;
};

/// One scattered object.
struct ScatteredObject {
    /// The node's local bounding box.
    Float4 boxMin;
    Float4 boxMax;
    /// x, y, z: the 3x3 part of the node's transform (row i); w: the object offset.
    Float4 rows[3];
    Host::INode* node = nullptr;
    float frequency = 0.f;
    float cumulativeFrequency = 0.f;

    AffineTm transform() const { return AffineTm(rows[0], rows[1], rows[2]); }
};

/// The per-corner values of one map channel.
struct CornerValues {
    Float4 corner[3];
};

/// Corner values of the mesh's map channels, entry k = channel k; room for three inside.
class TriangleUvws {
public:
    TriangleUvws() = default;
    TriangleUvws(const TriangleUvws& other) { *this = other; }
    TriangleUvws& operator=(const TriangleUvws& other);

    int size() const { return m_count; }
    const CornerValues& operator[](int k) const { return k < 3 ? m_inline[k] : m_more[k - 3]; }
    void push(const CornerValues& values);
    void clear();

private:
    int m_count = 0;
    CornerValues m_inline[3];
    Stack<CornerValues> m_more;
};

/// One face of a distribution mesh in world space.
struct DistributionTriangle {
    Float4 position0;
    Float4 position1;
    Float4 position2;
    /// Unit corner normals.
    Float4 normal0;
    Float4 normal1;
    Float4 normal2;
    TriangleUvws uvw;
    /// World area x the object's density; after the density-map pass also x the map's mean.
    float weight = 0.f;
    float cumulativeWeight = 0.f;
    Host::Texmap* densityMap = nullptr;
    Host::Texmap* scaleMapX = nullptr;
    Host::Texmap* scaleMapY = nullptr;
    Host::Texmap* scaleMapZ = nullptr;
    DensityDistribution densityDistribution;
};

/// The local bounding box of one distribution mesh and its transform to the world.
struct DistributionVolume {
    Float4 boxMin;
    Float4 boxMax;
    Float4 rows[3];
    /// |box volume x density x |row0| x |row1| x |row2||.
    float weight = 0.f;
    float cumulativeWeight = 0.f;

    AffineTm transform() const { return AffineTm(rows[0], rows[1], rows[2]); }
};

/// One generated instance.
struct ScatterInstance {
    /// Index into ScatterData::objects.
    std::int32_t objectIndex = 0;
    /// World position (w unused).
    Float4 position;
    /// Unit world normal of the surface, or the world direction of the volume's local z axis.
    Float4 normal;
    /// Values of the scale maps X, Y, Z at the position; 1 without a map and in boxes.
    Float4 scaleMapFactor{1.f, 1.f, 1.f, 1.f};
    /// The viewport shows the instance when the displayed fraction is at least this.
    float displayRandom = 0.f;
    Float4 translateRandom;
    Float4 rotateRandom;
    Float4 scaleRandom;
};

/// What one generation did (for progress and the tests).
struct ScatterGenerationReport {
    /// Instances asked for (before clamping) and generated (before collision removal).
    std::int64_t requested = 0;
    std::int64_t generated = 0;
    bool clamped = false;
    /// The table's memory could not be had: nothing was generated.
    bool refused = false;
    /// Milliseconds of the parallel part, of collision removal and of the whole generation.
    std::int64_t generatingMs = 0;
    std::int64_t collisionsMs = 0;
    std::int64_t totalMs = 0;
};

class ScatterData {
public:
    /// One entry per distribution mesh with at least one face.
    Stack<DistributionVolume> volumes;
    /// One entry per face of every distribution mesh, in object order and face order.
    Stack<DistributionTriangle> triangles;
    Stack<ScatteredObject> objects;
    Stack<ScatterInstance> instances;
    /// World area of all triangles (without density).
    float totalArea = 0.f;
    /// Volume of the local boxes of all distribution meshes (without density or scale).
    float totalVolume = 0.f;
    /// Most instances generateInstances makes (at most MAX_SCATTER_INSTANCES is sensible; above
    /// INT32_MAX counts as INT32_MAX).
    std::int64_t instanceLimit = MAX_SCATTER_INSTANCES;

    /// Empties every table.
    void clear();

    /// Appends the mesh's faces (taken to the world by objectTm) and its volume. The maps may be
    /// null; density is the object's density. A mesh without faces adds nothing.
    void addDistributionMesh(const Host::Mesh& mesh, const AffineTm& objectTm, Host::Texmap* densityMap,
                             Host::Texmap* scaleMapX, Host::Texmap* scaleMapY, Host::Texmap* scaleMapZ,
                             float density);

    /// Appends one scattered object: rows from nodeTm's 3x3 part with objectOffset as translation,
    /// the ordered local box, the node and the frequency.
    void addScatteredObject(Host::INode* node, const AffineTm& nodeTm, const Float4& objectOffset,
                            const Float4& boxMin, const Float4& boxMax, float frequency);

    /// Rebuilds instances from the tables and the snapshot. Missing inputs, a density map that is
    /// zero everywhere and a distribution without area leave the table empty without an error.
    /// Throws what the chunk bodies throw (an unknown randomType is an internal error); the table
    /// then stays empty.
    void generateInstances(const ScatterParams& params);

    /// What the last generateInstances did.
    const ScatterGenerationReport& lastReport() const { return m_report; }

private:
    ScatterGenerationReport m_report;
};

/// The instance count asked for: count, or trunc(totalArea (or totalVolume) x density) with
/// instancesMode 1, computed in double; negative and non-finite values give 0.
std::int64_t requestedInstanceCount(const ScatterData& data, const ScatterParams& params);

/// The instance's matrix: the object's rows, scaled, rotated about x, y and z, offset, turned to
/// the normal (alignNormals) and moved to the position.
AffineTm instanceTransform(const ScatterData& data, const ScatterInstance& instance, const ScatterParams& params);

} // namespace Velmix

#pragma once
// The irradiance cache in the manner of Ward: records of the indirect irradiance over the
// hemisphere of surface points, with rotation and translation gradients and a radius of
// validity. A lookup gathers the records valid at a point, weights them by position and normal
// error (Ward's weight or a Tabellion-Lamorlette style weight), corrects each by its gradients
// and averages them; when too few are valid, or when they disagree too much, the hemisphere
// sampler measures a new record by stratified sampling and it is inserted.
//
// Records hold only light that arrived through another surface: the emission a hemisphere ray
// meets directly is left out, so the shading point adds its direct light itself.
//
// The cache is a template over its search structure (IcSearchStructures.h). The multi-reference
// kd-tree has no incremental addition: records added since its last build are scanned one by one
// until they are many enough to pay for a rebuild.
//
// Thread rules: lookup and insert run on every worker at once. Lookups read under the shared
// lock and release it before a record is measured; an insert (both neighbour clamps, the append
// and the structure's growth) holds the exclusive lock. rebuild, load and save run when no
// lookup can run.

#include "base/common/Memory.h"
#include "base/geometry/Float4.h"
#include "core/gi/irradianceCache/IcRecord.h"
#include "core/gi/irradianceCache/IcSearchStructures.h"
#include "core/gi/uhdCache/UhdCacheLock.h"
#include "core/api/BBox.h"

#include <cstdint>
#include <vector>

namespace Velmix {

class FrameContext;
class ShadeContext;
struct FrameSettings;

/// What the cache reads of the settings once per frame.
struct IcParameters {
    /// Rows M of the hemisphere grid (gi.ic.hemisphereSubdiv); columns N = trunc(M x pi).
    int hemisphereSubdiv = 7;
    /// (1 / gi.ic.maxError) / gi.ic.smoothing.
    float invMaxErrorSmoothed = 1.f;
    float invMaxError = 1.f;
    float colorThreshold = 10.f;
    /// gi.ic.recordSpacingMin and Max times invMaxError: record radii in pixel footprints.
    float minSpacingScale = 1.f;
    float maxSpacingScale = 20.f;
    /// Precomputation paths per pixel of the render region.
    float precompAmount = 1.f;
    bool useTransGrad = true;
    bool useRotGrad = true;
    /// 0 Ward, 1 Tabellion.
    int interpolation = 1;
    /// A hemisphere ray that hits a surface closer than half the smallest radius refuses the record.
    bool pathtracingCorners = true;
    /// 0 off, 1 dots, 2 indirect light (what the precomputation's preview shows).
    int viz = 2;
    int minInterpSamples = 2;
    /// Path weight of the hemisphere rays: 3 / shading.giToAaRatio.
    float sampleWeight = 0.1875f;
    bool showPrevisualization = true;

    static IcParameters read(const FrameSettings& settings);
};

/// One hemisphere cell's sums while a record is measured.
struct IcCell {
    Float4 radianceSum;
    float distanceSum = 0.f;
    std::int32_t sampleCount = 0;
};

/// Measures records by stratified hemisphere sampling; one per worker (not shared).
class IcHemisphereSampler {
public:
    IcHemisphereSampler(FrameContext& session, const IcParameters& params);

    /// Measures the record of context's point for the front (shading normal) or back side.
    /// False when a corner refuses it (see IcParameters::pathtracingCorners); the thread's
    /// refused-record counter grows then.
    bool computeRecord(ShadeContext& context, bool front, IcRecord& record);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

private:
    struct Phi {
        float vCentre[2];
        float uCentre[2];
        float vEdge[2];
    };
    struct Theta {
        float theta, tangent, a, b;
    };

    /// One hemisphere ray through cell (j, k): false when it hits a surface closer than
    /// minDistance well above the tangent plane (the cell is left unchanged then).
    bool sampleCell(int j, int k, float minDistance);
    IcCell& cell(int j, int k) { return m_cells[std::size_t(j * m_columns + k)]; }

    FrameContext* m_session;
    const IcParameters* m_params;
    int m_rows;
    int m_columns;
    std::vector<Phi> m_phi;
    std::vector<Theta> m_theta;
    std::vector<IcCell> m_cells;
    /// Tangent, bitangent and normal of the record's hemisphere.
    Float4 m_frame[3];
    Float4 m_normal;
    /// The shading normal of the point, not negated.
    Float4 m_shadingNormal;
    ShadeContext* m_context = nullptr;
    float m_nearestHit = 0.f;
    float m_halfDiagonal = 0.f;
};

template <typename S>
class IrradianceCache : public Noncopyable {
public:
    enum class Answer { INTERPOLATED, RECORD_MADE, REFUSED };

    /// An empty cache over the session's scene box.
    IrradianceCache(FrameContext& session, const IcParameters& params);

    /// The irradiance at context's point for one side: interpolated from the records, or, when
    /// they do not suffice, measured by sampler into a new record (sampler may be null: the
    /// caller then gets REFUSED without a record being made). irradiance is the cosine-weighted
    /// mean radiance (irradiance / pi), working colour space; 0 with REFUSED (a corner: a surface
    /// too near for a record), where the caller traces the point's light instead.
    Answer lookup(bool front, ShadeContext& context, IcHemisphereSampler* sampler, Float4& irradiance);
    /// Clamps the record's radius against its neighbours and theirs against it, appends it and
    /// enters it into the structure.
    void insert(const IcRecord& record);
    /// Rebuilds the structure over every record when records were added since the last build.
    void updateSearchStructure();
    /// Replaces the records (narrowed to the present view by reclamp) and rebuilds.
    void replaceRecords(std::vector<IcRecord> records, bool reclamp);

    const std::vector<IcRecord>& records() const { return m_records; }
    std::int64_t recordCount() const { return std::int64_t(m_records.size()); }
    float radiusScale() const { return m_radiusScale; }
    std::uint64_t memoryUsage() const;
    const S& structure() const { return m_structure; }

private:
    /// Enters every record into a fresh structure.
    void rebuildLocked();
    template <typename F>
    void forEachCandidate(const Float4& x, F&& f) const;

    FrameContext* m_session;
    const IcParameters* m_params;
    S m_structure;
    std::vector<IcRecord> m_records;
    /// Records in the structure's last full build (the kd-tree scans the rest one by one).
    std::int64_t m_builtCount = 0;
    std::int64_t m_pendingCount = 0;
    mutable UhdCacheLock m_lock;
    float m_radiusScale = 1.f;
    BBox m_sceneBounds;
};

extern template class IrradianceCache<IcBvh>;
extern template class IrradianceCache<IcMultirefKdTree>;
extern template class IrradianceCache<IcMultirefOctree>;

} // namespace Velmix

#pragma once
// The UHD cache GI solver: caches the shaded radiance of diffuse-like surface points in records
// and interpolates between the nearest records during rendering.
//
// Before a frame it shoots camera paths over the render region through the tracing kernel; at the
// first vertex of each path past the camera hit that the cache may answer, a point no record
// covers gets a new record, shaded by the path step at a high sample budget (recordPathWeight).
// During rendering evalGi answers from the records or declines, and the shading step then shades
// the point itself. The records can be loaded from a dump ("Load"), extended ("Append") and saved
// after the frame (gi.hdCache.save).
//
// One object serves both GI roles; it needs no separate secondary solver.
//
// Thread rules: construction, precompute and afterRender run on the render thread. precompute
// runs one path worker per scheduler worker; evalGi runs on every render thread at once and
// writes only the per-worker statistics.

#include "core/gi/uhdCache/UhdCache.h"
#include "core/shading/PrimaryGiSolver.h"
#include "core/shading/SecondaryGiSolver.h"

#include "base/io/FilePath.h"

#include <cstdint>

namespace Velmix {

class FrameContext;
class ShadeContext;
struct ShadingResult;

class UhdCacheGiSolver final : public Abstract::PrimaryGiSolver, public Abstract::SecondaryGiSolver {
public:
    /// Records a precomputation may make (and a loaded dump adds its own to).
    static constexpr std::int64_t RECORD_CAPACITY = 200000;
    /// Paths handed to a worker at a time: a small share of the million of the default density,
    /// so that the workers end together (a path that makes a record costs a thousand that do not).
    static constexpr std::int64_t PATH_CHUNK = 500;
    /// Fewest paths handed out at a time (unless fewer are left).
    static constexpr std::int64_t MIN_PATH_CHUNK = 16;
    /// Towards the end a worker takes at most the paths left over this many times the workers.
    static constexpr std::int64_t TAIL_SPLIT = 4;

    /// Values of gi.hdCache.precalcMode.
    enum PrecalcMode : int { COMPUTE = 0, LOAD = 1, APPEND = 2 };

    /// Results of processVertex.
    enum VertexResult : int { INTERPOLATED = 0, RECORD_MADE = 1, DECLINED = 2 };

    /// Reads the cache parameters from the session's settings and makes the empty cache.
    explicit UhdCacheGiSolver(FrameContext& session);
    ~UhdCacheGiSolver() override;

    /// Interpolates the point from the records into the diffuse indirect component (replacing it)
    /// and the transparency; false when the cache cannot answer here. Counts the query, and a
    /// miss, for the worker.
    bool evalGi(ShadeContext& context, ShadingResult& result) const override;
    /// Loads the dump (modes Load and Append) and, unless a dump was loaded in mode Load, shoots
    /// the precomputation paths. Returns early when the session stops.
    void precompute() override;
    std::uint64_t memoryUsage() const override;
    /// Saves the dump when gi.hdCache.save is set and the mode is not Load. A failure is logged.
    /// In mode Append a file whose load failed is kept as it is.
    void afterRender() override;
    bool needsSecondarySolver() const override { return false; }

    /// The precomputation's action at a path vertex: INTERPOLATED with the cache's colour in out,
    /// RECORD_MADE after shading a new record (out its total radiance; unchanged when the cache is
    /// full), DECLINED with green in out when the cache must not answer here (the path goes on).
    int processVertex(ShadeContext& context, Float4& out);

    const UhdCache& cache() const { return m_cache; }
    UhdCache& cache() { return m_cache; }
    bool isPrecomputing() const { return m_precomputing; }

    /// Sample budget of a record's shading (gi.uhdcache.recordQuality / shading.giToAaRatio).
    float recordPathWeight() const { return m_recordPathWeight; }
    bool showsPrevisualizations() const { return m_showPrevisualizations; }
    bool correlatesPrecomputation() const { return m_correlatePrecomp; }

private:
    /// Reads the dump into the cache; false (logged, cache empty) when that fails.
    bool load(int mode, const FilePath& path);
    /// Shoots the precomputation paths over the render region.
    void compute();

    FrameContext& m_session;
    UhdCache m_cache;
    float m_recordPathWeight;
    bool m_showPrevisualizations;
    bool m_correlatePrecomp;
    bool m_precomputing = false;
    /// A load in mode Append failed on an existing file: afterRender keeps that file.
    bool m_keepDumpFile = false;
};

} // namespace Velmix

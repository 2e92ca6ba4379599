#pragma once
// The irradiance-cache GI solver (shading.primarySolver 5), over the search structure of
// gi.ic.searchStructure.
//
// Before rendering, the precomputation traces one camera path per pixel of the render region
// (times gi.ic.precompAmount) to its first surface, where the cache is looked up and records are
// measured where it cannot answer; the cache's indirect light shows as a preview meanwhile and
// the records can be kept in a file between renders (gi.ic.incrementalBuild). While rendering,
// a camera hit of a mostly diffuse surface gets its direct light and its specular continuations
// from the shading step and its diffuse and translucent indirect light from the cache; surfaces
// without a diffuse part, or whose non-specular light is mostly glossy, are declined and the
// shading step traces their light itself. So does it the non-specular light of a point where a
// surface too near refuses a record (gi.ic.pathtracingCorners: a corner, the foot of an object,
// the caustic a glass object gathers onto the floor beneath it). The hemisphere rays of a record
// are answered by the secondary solver, which the irradiance cache needs of its own.
//
// Thread rules: construction, precompute and afterRender on the render thread; precompute runs
// one path worker per scheduler worker; evalGi runs on every render thread at once and may add
// records to the cache (under the cache's lock).

#include "core/gi/irradianceCache/IrradianceCache.h"
#include "core/shading/PrimaryGiSolver.h"

#include <cstdint>

namespace Velmix {

class FrameContext;
class ShadeContext;
struct ShadingResult;

class IcGiSolverBase : public Abstract::PrimaryGiSolver {
public:
    /// What a path vertex of the precomputation shows (what the preview adds): the cache's light
    /// at the point for its diffuse and translucent sides, looked up or newly measured with
    /// sampler, as gi.ic.viz asks.
    virtual Float4 evalCacheAtVertex(ShadeContext& context, IcHemisphereSampler& sampler) = 0;
    /// Rebuilds the search structure when records were added since its last build.
    virtual void updateSearchStructure() = 0;
};

template <typename S>
class IcGiSolver final : public IcGiSolverBase {
public:
    /// Paths handed to a worker at a time.
    static constexpr std::int64_t PATH_CHUNK = 10000;

    explicit IcGiSolver(FrameContext& session);
    ~IcGiSolver() override;

    bool evalGi(ShadeContext& context, ShadingResult& result) const override;
    /// Loads the file (incremental build), shoots the precomputation paths, rebuilds the
    /// structure, logs the time and saves the file. Returns early (saving what was made) when
    /// the session stops.
    void precompute() override;
    std::uint64_t memoryUsage() const override;
    void afterRender() override {}
    bool needsSecondarySolver() const override { return true; }

    Float4 evalCacheAtVertex(ShadeContext& context, IcHemisphereSampler& sampler) override;
    void updateSearchStructure() override { m_cache.updateSearchStructure(); }

    const IcParameters& parameters() const { return m_params; }
    const IrradianceCache<S>& cache() const { return m_cache; }
    IrradianceCache<S>& cache() { return m_cache; }

private:
    void shootPaths();

    FrameContext& m_session;
    IcParameters m_params;
    /// Mutable: render-time lookups may add records (the cache locks itself).
    mutable IrradianceCache<S> m_cache;
    /// Tells this solver from earlier ones at the same address (the workers' samplers).
    std::uint64_t m_generation = 0;
};

extern template class IcGiSolver<IcBvh>;
extern template class IcGiSolver<IcMultirefKdTree>;
extern template class IcGiSolver<IcMultirefOctree>;

} // namespace Velmix

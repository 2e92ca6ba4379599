#pragma once
// The photon-map GI solver (shading.primarySolver 2, shading.secondarySolver 2; the progressive
// photon-mapping engine makes its own). Before rendering it shoots light paths from the lights
// and stores a photon at every surface vertex they reach (from the first hit when direct photons
// are stored); a shading point then finds its nearest photons and weighs them with a density
// kernel and its own BSDF for their incoming directions.
//
// Progressive mode: every precompute shoots a new map and shrinks the gathering radius, which is
// measured in pixel footprints at the shading point: the initial radius, then
// radius x sqrt((k + alpha) / (k + 1)) after k passes.
//
// One object serves both GI roles.
//
// Thread rules: construction and precompute on the render thread (the shooting on every
// scheduler worker); evalGi on every render thread at once, reading the map only.

#include "core/gi/photonMap/PhotonMap.h"
#include "core/shading/PrimaryGiSolver.h"
#include "core/shading/SecondaryGiSolver.h"

#include <cstdint>

namespace Velmix {

class FrameContext;
class ShadeContext;
struct FrameSettings;
struct ShadingResult;

/// Values of gi.photons.filter.
enum class PhotonKernel : int { CONSTANT = 0, LINEAR = 1, EPANECHNIKOV = 2, BIWEIGHT = 3, GAUSSIAN = 4 };

struct PhotonMapParameters {
    /// Light paths per shooting run.
    std::uint32_t emittedCount = 5000000;
    /// Photons a lookup gathers at most (at most LOOKUP_LIMIT).
    std::int32_t lookupCount = 50;
    /// Photons are stored from the first hit on (the map then holds the direct light too).
    bool storeDirect = true;
    std::int32_t filter = 1;
    bool reportProgress = true;
    bool showPrevisualization = false;
    bool progressive = false;
    /// Progressive mode: the first pass's radius, in pixel footprints.
    float initialRadius = 2.f;
    float alpha = 0.666f;

    /// gi.photons.* and system.showPrevisualizations; not progressive.
    static PhotonMapParameters read(const FrameSettings& settings);
};

class PhotonMapGiSolver final : public Abstract::PrimaryGiSolver, public Abstract::SecondaryGiSolver {
public:
    /// Photons one lookup gathers at most.
    static constexpr int LOOKUP_LIMIT = 1000;
    /// Paths handed to a worker at a time.
    static constexpr std::int64_t PATH_CHUNK = 10000;
    /// Photons a worker collects before it hands them to the map.
    static constexpr int FLUSH_SIZE = 10000;

    /// The parameters from the settings; the filter must be one of PhotonKernel (otherwise the
    /// STOP exception).
    explicit PhotonMapGiSolver(FrameContext& session);
    PhotonMapGiSolver(FrameContext& session, const PhotonMapParameters& parameters);
    ~PhotonMapGiSolver() override;

    /// Host light shaders, the specular continuations, the direct light of the other lobes when
    /// the map holds no direct photons (and not progressive), and the photon estimate into the
    /// four indirect components. Always true.
    bool evalGi(ShadeContext& context, ShadingResult& result) const override;
    /// Shoots a new map, builds its tree and sets the radius. Stops early (keeping the photons
    /// made so far) when the session stops.
    void precompute() override;
    std::uint64_t memoryUsage() const override;
    void afterRender() override {}
    bool needsSecondarySolver() const override { return false; }

    /// The photon estimate at the context's point, per component (diffuse, translucency,
    /// reflection, refraction).
    void estimate(ShadeContext& context, Float4 (&components)[4]) const;
    /// The kernel's weight at distance d of a lookup of the radius; every kernel integrates to 1
    /// over the disc of the radius (in units of radius^2).
    static float kernelWeight(int filter, float d, float radius);

    /// The map, for the engines and tests that fill it themselves, and the lookup radius.
    PhotonMap& map() { return m_map; }
    void setRadius(float radius) { m_radius = radius; }

    const PhotonMap& map() const { return m_map; }
    const PhotonMapParameters& parameters() const { return m_params; }
    float radius() const { return m_radius; }
    int passCount() const { return m_passCount; }

private:
    void shoot();

    FrameContext& m_session;
    PhotonMapParameters m_params;
    PhotonMap m_map;
    float m_radius = 0.f;
    int m_passCount = 0;
    /// Smallest lookup radius: coincident photons must not make a radius of 0.
    float m_minRadius = 0.f;
};

} // namespace Velmix

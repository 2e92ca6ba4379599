#pragma once
// The virtual-point-light GI solver (shading.primarySolver 3, shading.secondarySolver 3; the VPL
// engine makes its own in progressive mode). Before rendering it traces light paths from the
// lights and keeps, at every surface vertex, the prepared BSDF found there with the flux that
// arrived. A shading point then gathers light from a random subset of these lights: each lights
// it like a point light whose emission is its flux times its BSDF, with a shadow ray for
// visibility and a clamp against the bright spots close to a light.
//
// Progressive mode: every precompute makes a new small batch of lights (gi.vpl.progressiveBatch,
// drawn at random from at least 10000 light paths), and a shading point gathers all of them.
//
// One object serves both GI roles.
//
// Thread rules: construction and precompute on the render thread (the shooting on every
// scheduler worker); evalGi on every render thread at once, reading the lights only.

#include "base/common/SegmentedArray.h"
#include "base/geometry/Float4.h"
#include "core/scene/materials/bsdf/BsdfState.h"
#include "core/shading/PrimaryGiSolver.h"
#include "core/shading/SecondaryGiSolver.h"
#include "core/structs/CappedAppend.h"

#include <cstdint>
#include <mutex>

namespace Velmix {

class FrameContext;
class ShadeContext;
struct ShadingResult;

namespace Abstract {
class Bsdf;
}

/// One virtual point light.
struct alignas(16) Vpl {
    /// The BSDF state prepared at the vertex: everything its evaluation reads.
    BsdfState bsdf;
    Float4 position;
    /// The reversed direction of the arriving ray (back along the light path).
    Float4 outgoing;
    Float4 normal;
    /// Power that arrived at the vertex (working colour space).
    Float4 flux;
    /// The BSDF that prepared bsdf (the material's; not owned).
    const Abstract::Bsdf* evaluator = nullptr;
};

class VplGiSolver final : public Abstract::PrimaryGiSolver, public Abstract::SecondaryGiSolver {
public:
    /// Lights a shooting run may make at most (each about 1 KB).
    static constexpr std::int64_t MAX_VPLS = std::int64_t(1) << 22;
    /// Shooting runs of one progressive precompute at most.
    static constexpr int MAX_PROGRESSIVE_RUNS = 64;
    static constexpr std::int64_t PATH_CHUNK = 10000;
    static constexpr int FLUSH_SIZE = 10000;

    /// Reads gi.vpl.*; in progressive mode a run shoots max(100 x progressiveBatch, 10000) paths.
    VplGiSolver(FrameContext& session, bool progressive);
    ~VplGiSolver() override;

    /// Host light shaders, the specular continuations, the direct light of the other lobes, and
    /// the gathered lights into the diffuse indirect component. Always true.
    bool evalGi(ShadeContext& context, ShadingResult& result) const override;
    /// Makes the lights: one run, or in progressive mode runs until there are as many lights as
    /// one run's paths (bounded, ended by stop and cancel), of which a random batch is kept.
    void precompute() override;
    std::uint64_t memoryUsage() const override;
    void afterRender() override {}
    bool needsSecondarySolver() const override { return false; }

    /// The light that VPL v sends to the context's point, before clamping (zero when the point
    /// is closer to it than the solver's near limit).
    Float4 contribution(const Vpl& v, ShadeContext& context) const;

    std::int64_t vplCount() const { return std::int64_t(m_vpls.size()); }
    const Vpl& vpl(std::int64_t i) const { return m_vpls[i]; }
    /// Lights made per light path shot.
    float normalization() const { return m_normalization; }
    std::int64_t emittedCount() const { return m_emittedCount; }

private:
    /// One shooting run of emittedCount paths; returns the lights it added.
    std::int64_t shoot();
    void append(const Vpl* vpls, std::int64_t count);

    FrameContext& m_session;
    bool m_progressive;
    std::int64_t m_emittedCount;
    int m_usedCount;
    float m_clamping;
    int m_progressiveBatch;
    /// Grows without moving what it holds: a run that ends early leaves at once, and the peak
    /// memory is the lights themselves.
    SegmentedArray<Vpl> m_vpls;
    float m_normalization = 0.f;
    /// Points nearer to a light than this take nothing from it.
    float m_nearLimit = 0.f;
    CappedAppend m_store{MAX_VPLS};
    /// Progressive batches made: each draws its lights in another random order.
    int m_batches = 0;
};

} // namespace Velmix

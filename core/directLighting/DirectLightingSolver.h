#pragma once
// A direct-lighting solver decides, at a shading point that wants light samples, which lights
// receive them and with which probability, and tells a path that hits an emitter by chance how
// probable it was that light sampling would have picked that light (for multiple-importance
// weighting). The frame's light setup makes one per frame through the components factory
// (lights.solver) and builds it once with the frame's light list.
//
// Thread rules: build and precompute run on the render thread while no worker renders.
// pickProbability and sampleLights run on every worker at once; they read only the solver's
// tables and write only the caller's LightEstimateCache and output arrays. No locks.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "core/structs/LightEntry.h"

namespace Velmix {

struct LightEstimateCache;
struct LightSampleBatch;

namespace Abstract {

class Light;

class DirectLightingSolver : public Polymorphic {
public:
    /// Most pairs one sampleLights call takes: the solvers keep their per-call records in fixed
    /// arrays of this size.
    static constexpr int MAX_BATCH = 64;

    /// Builds the solver's tables for the frame's lights, writes the solver's indices into every
    /// light (solverIndex; the grouping solvers also groupIndex and indexInGroup) and returns
    /// false when the solver cannot serve the list (the caller then uses the hierarchical
    /// solver). A setting of the wrong type throws the settings' type-mismatch Exception.
    virtual bool build(ArrayView<const LightEntry> lights) = 0;

    /// Per-frame hook after the lights are built; nothing to do in the solvers so far.
    virtual void precompute() {}

    /// The probability with which one sample of sampleLights at this receiver goes to light.
    /// hemisphereMode as in LightSampleBatch. The cache belongs to the receiver's shading context
    /// and is filled when still empty. 1 for a light the solver ignores.
    virtual float pickProbability(float time, const Pos& position, const Dir& normal, int hemisphereMode,
                                  const Light& light, LightEstimateCache& cache) const = 0;

    /// Distributes count (at most MAX_BATCH) random pairs of the batch over the lights, lets each
    /// picked light write its samples, multiplies each written sample's density by the
    /// probability of having picked its light and returns the number of samples written, packed
    /// from index 0 of the batch's output arrays and grouped by light. The batch itself is not
    /// changed. Pairs given to a light that does not light the receiver (light linking) are lost.
    virtual int sampleLights(const LightSampleBatch& batch, int count, LightEstimateCache& cache) const = 0;
};

} // namespace Abstract
} // namespace Velmix

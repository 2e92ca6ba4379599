#pragma once
// How the surface of one material scatters light at a shading point. Every material owns exactly
// one BSDF for its whole life. A BSDF keeps no per-point data: setup writes everything that
// depends on the point into the context's BsdfState, and the other operations read that state
// alone, so one object serves all worker threads at once without locks. No operation allocates,
// fails or throws.
//
// Conventions: directions are unit world-space vectors; wo points towards the viewer (the negated
// ray direction); a direction is above the surface when its dot product with the state's
// geometricNormal is positive. Values are f * |cos| per component and are never divided by the
// density; densities are per solid angle and, for mixtures, those of the whole mixture. Lobes of
// roughness exactly 0 are reached only through sampleSpecular.

#include "base/common/Memory.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Rgb.h"
#include "base/geometry/Vector.h"

namespace Velmix {

class BsdfState;
class ShadeContext;
struct BsdfValue;

namespace Abstract {

class Bsdf : public Polymorphic {
public:
    /// Evaluates the material at the context and fills its BsdfState (lobes, colours, summaries).
    /// mapCache is passed unchanged to every map evaluation. Called once per context before any
    /// other operation; the caller then sets isSetUp and writes the two normals of the state.
    virtual void setup(ShadeContext& ctx, void* mapCache) const = 0;

    /// Draws up to count directions from the pairs u[0 .. count). Writes directions, values and
    /// densities (of the whole sampling procedure) packed from index 0; returns how many.
    virtual int sample(const BsdfState& state, const Dir& wo, const Vector2* u, int count, Dir* dirs,
                       BsdfValue* values, float* pdfs) const = 0;

    /// Values and the density that sample has at the given directions.
    virtual void evaluate(const BsdfState& state, const Dir& wo, const Dir* dirs, int count, BsdfValue* values,
                          float* pdfs) const = 0;

    /// Mirror and clear-glass directions of the specular lobes with their weights (colour divided
    /// by the probability of the pick), one uniform number per wanted direction. Returns how many.
    virtual int sampleSpecular(const BsdfState& state, const Dir& wo, const float* u, int count, Dir* dirs,
                               Rgb* weights) const = 0;

    /// When true the shading core does not use its direct-lighting estimators on this material.
    bool skipDirectEstimators = false;
};

} // namespace Abstract
} // namespace Velmix

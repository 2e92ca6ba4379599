#pragma once
// A sphere light sampled by the cone of directions under which the receiver sees it: every kept
// sample has the density 1 / (solid angle of the cone). A cone too narrow for single precision
// and a receiver inside the sphere or on its surface (which sees all of it from inside) fall back
// to sampling by area, with the base's density. Same data and thread rules as the base.

#include "core/scene/lights/PrimitiveLightUniform.h"

namespace Velmix {

template <typename S>
class SphereLightProjection : public PrimitiveLightUniform<TransformedSphere, S> {
public:
    using PrimitiveLightUniform<TransformedSphere, S>::PrimitiveLightUniform;

    /// Cones of at least this solid angle are sampled as cones.
    static constexpr float MIN_SOLID_ANGLE = 1e-5f;

    Rgb emittedRadiance(float time, const Pos& point, const Dir& normal, const Pos& receiver) const override;
    int sampleIllumination(const LightSampleBatch& batch, int count) const override;
};

extern template class SphereLightProjection<CosineDirSampler>;
extern template class SphereLightProjection<GonioSampler>;
extern template class SphereLightProjection<PowerCosSampler>;

} // namespace Velmix

#pragma once
// A triangle light that mixes two ways of drawing directions at a receiver: the projection of
// TriangleLightProjection, and the light's own emission lobe followed backwards from the
// receiver (kept when it meets the triangle). The share of the lobe grows with the solid angle
// of the triangle and with the narrowness of the lobe; every sample carries the density of the
// mixture, and emittedRadiance reports the same mixture.
//
// Never made for lights whose emission is measured from a fixed emission centre. Same data and
// thread rules as the base.

#include "core/scene/lights/TriangleLightProjection.h"

namespace Velmix {

template <typename G, typename S>
class TriangleLightProjectionBidir : public TriangleLightProjection<G, S> {
public:
    using TriangleLightProjection<G, S>::TriangleLightProjection;

    Rgb emittedRadiance(float time, const Pos& point, const Dir& normal, const Pos& receiver) const override;
    int sampleIllumination(const LightSampleBatch& batch, int count) const override;

    /// Share of the lobe technique for a projected area: 0, or between 0.2 and 0.8.
    float lobeShare(float projectedArea) const;
    /// Exponent of the sampled lobe of a cosine-power light: narrower than the emission when the
    /// vertex normals spread.
    float lobeExponent(const Detail::TriangleAt& t) const;

private:
    /// The exponent of the light's own emission for cosine-power lights, else 0.
    float emissionExponent() const {
        if constexpr (std::is_same_v<S, PowerCosSampler>) {
            return this->sampler.exponent;
        } else {
            return 0.f;
        }
    }
    DirectionSample sampleLobe(float time, const Vector2& r, const Dir& n, float exponent) const;
    /// Emission direction w_e about the normal n, with the exponent for cosine-power lights.
    DirectionValue evalLobe(float time, const Dir& w, const Dir& n, float exponent) const;
};

extern template class TriangleLightProjectionBidir<TransformedTriangle, CosineDirSampler>;
extern template class TriangleLightProjectionBidir<TransformedTriangle, GonioSampler>;
extern template class TriangleLightProjectionBidir<TransformedTriangle, PowerCosSampler>;
extern template class TriangleLightProjectionBidir<TransformedAnimatedTriangle, CosineDirSampler>;
extern template class TriangleLightProjectionBidir<TransformedAnimatedTriangle, GonioSampler>;
extern template class TriangleLightProjectionBidir<TransformedAnimatedTriangle, PowerCosSampler>;

} // namespace Velmix

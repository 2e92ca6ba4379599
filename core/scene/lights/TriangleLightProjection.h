#pragma once
// A triangle light sampled by the solid angle it covers: points are drawn uniformly on the
// planar triangle of the unit vectors from the receiver towards the corners, and each direction
// is carried on to the light's plane. Densities are per solid angle at the receiver. A triangle
// that looks tiny from the receiver is sampled by area, as by PrimitiveLightUniform.
//
// G is TransformedTriangle or TransformedAnimatedTriangle. Same data and thread rules as the base.

#include "core/scene/lights/PrimitiveLightUniform.h"

namespace Velmix {

template <typename G, typename S>
class TriangleLightProjection : public PrimitiveLightUniform<G, S> {
public:
    using PrimitiveLightUniform<G, S>::PrimitiveLightUniform;

    /// Projected triangles of at least this area are sampled by projection.
    static constexpr float MIN_PROJECTED_AREA = 0.001f;

    Rgb emittedRadiance(float time, const Pos& point, const Dir& normal, const Pos& receiver) const override;
    int sampleIllumination(const LightSampleBatch& batch, int count) const override;

protected:
    /// The shading normal at the point x of the plane of t: the face normal, or with vertex
    /// normals the interpolated normal bent within the batch's limits.
    Dir shadingAt(const Detail::TriangleAt& t, const Pos& x, const LightSampleBatch& batch) const {
        return this->usesVertexNormals ? Detail::bendNormal(Detail::interpolatedNormalAt(t, x), t.face, x, batch)
                                       : t.face;
    }
};

extern template class TriangleLightProjection<TransformedTriangle, CosineDirSampler>;
extern template class TriangleLightProjection<TransformedTriangle, GonioSampler>;
extern template class TriangleLightProjection<TransformedTriangle, PowerCosSampler>;
extern template class TriangleLightProjection<TransformedAnimatedTriangle, CosineDirSampler>;
extern template class TriangleLightProjection<TransformedAnimatedTriangle, GonioSampler>;
extern template class TriangleLightProjection<TransformedAnimatedTriangle, PowerCosSampler>;

} // namespace Velmix

/*
 * Draws points on the light for a receiver by uniform choice on the projected triangle, and
 * reports for a given point the density that such a draw would have. Both methods choose between
 * projection and area sampling by the same projected area, and both turn to the area density when
 * the projected one is not positive. A change to one choice must be made in the other too, or the
 * density of a hit no longer agrees with that of a sample.
 */
#include "core/scene/lights/TriangleLightProjection.h"

namespace Velmix {

template <typename G, typename S>
Rgb TriangleLightProjection<G, S>::emittedRadiance(float time, const Pos& point, const Dir& normal,
                                                   const Pos& receiver) const {
    const Detail::TriangleAt t = this->at(time);
    if (!t.isValid()) {
        return Rgb(0.f, 0.f, 0.f, 0.f);
    }
    const DirectionValue value = this->emissionTowards(time, point, normal, receiver);
    if (!value.emits()) {
        return Rgb(0.f, 0.f, 0.f, 0.f);
    }
    // The same choice of technique as sampleIllumination makes for the direction of the point.
    const Detail::ProjectedTriangle projected(t, receiver);
    if (projected.area >= MIN_PROJECTED_AREA) {
        const Dir w = normalize(point - receiver);
        if (Detail::distanceToPlane(t, receiver, w) > 0.f) {
            const float pdf = projected.density(w);
            if (pdf > 0.f) {
                return this->radianceWithPdf(value.factor, pdf);
            }
        }
    }
    // Reached for tiny projections and for points that the projection cannot describe, as when the
    // receiver lies in the light's plane. The area density 1 / area is converted to solid angle
    // here, as in the fallback of the sampling loop.
    return this->radianceWithPdf(value.factor, Detail::solidAngleDensity(point, t.face, receiver, 1.f / t.area));
}

template <typename G, typename S>
int TriangleLightProjection<G, S>::sampleIllumination(const LightSampleBatch& batch, int count) const {
    const Detail::TriangleAt t = this->at(batch.time);
    if (!t.isValid()) {
        return 0;
    }
    // A copy: the receiver then stays in registers while the samples are written.
    const Pos p = batch.position;
    const Detail::ProjectedTriangle projected(t, p);
    // The negated >= also sends a NaN area to area sampling, the same way emittedRadiance treats
    // it.
    if (!(projected.area >= MIN_PROJECTED_AREA)) {
        return PrimitiveLightUniform<G, S>::sampleIllumination(batch, count);
    }
    const Detail::PlaneFromReceiver plane(t, p);
    const Detail::ReceiverHemisphere hemisphere(batch);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const Vector2& r = batch.randoms[i];
        // The square root keeps the points uniform over the triangle instead of crowding at one
        // corner: r = (0.5, 0.25) gives s = 0.5, a = 0.25 and b = 0.5, with 0.25 left for the
        // third corner.
        const float s = std::sqrt(r.y);
        const float a = s * r.x;
        const float b = 1.f - s;
        const Dir w = normalize(projected.pointAt(a, b));
        if (hemisphere.excludes(w)) {
            continue;
        }
        Pos x;
        Dir shading;
        float pdf = 0.f;
        const float tau = plane.distance(w);
        if (tau > 0.f) {
            pdf = projected.density(w);
        }
        if (pdf > 0.f) {
            x = p + w * tau;
            shading = this->shadingAt(t, x, batch);
        } else {
            // The direction misses the plane in front of the receiver (the receiver lies in it):
            // an area point from the same pair.
            x = t.pointAt(a, b);
            shading = t.normalAt(a, b);
            pdf = Detail::solidAngleDensity(x, t.face, p, 1.f / t.area);
        }
        const DirectionValue value = this->emissionTowards(batch.time, x, shading, p);
        if (!value.emits()) {
            continue;
        }
        this->keepSample(batch, kept, x, value.factor, pdf);
    }
    return kept;
}

// The method bodies are visible only here, so a new pair of geometry and sampler needs a line here
// and its extern twin in the header.
template class TriangleLightProjection<TransformedTriangle, CosineDirSampler>;
template class TriangleLightProjection<TransformedTriangle, GonioSampler>;
template class TriangleLightProjection<TransformedTriangle, PowerCosSampler>;
template class TriangleLightProjection<TransformedAnimatedTriangle, CosineDirSampler>;
template class TriangleLightProjection<TransformedAnimatedTriangle, GonioSampler>;
template class TriangleLightProjection<TransformedAnimatedTriangle, PowerCosSampler>;

} // namespace Velmix

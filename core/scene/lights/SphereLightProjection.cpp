#include "core/scene/lights/SphereLightProjection.h"

namespace Velmix {

namespace {

/// Receivers closer to the surface than this fraction of the radius (or of the receiver's largest
/// coordinate, when that is larger) count as points of it.
constexpr float SURFACE_TOLERANCE = 1e-4f;

/// The cone of directions from a receiver to a sphere.
struct Cone {
    /// Unit axis towards the centre.
    Dir axis;
    /// 1 - cos of the half-angle.
    float g = 0.f;
    /// The receiver lies outside the sphere, off its surface.
    bool outside = false;

    Cone(const Detail::SphereAt& s, const Pos& v) {
        const Dir toCentre = s.centre - v;
        const float d = toCentre.length();
        // A point of the surface itself (a hit on the sphere, rounded to either side) sees the
        // sphere from inside: the cone from it would hold only the point.
        const float largest = std::fmax(std::fabs(v.x()), std::fmax(std::fabs(v.y()), std::fabs(v.z())));
        const float scale = std::fmax(s.radius, largest);
        outside = d > s.radius + SURFACE_TOLERANCE * scale;
        if (outside) {
            axis = toCentre / d;
            // 1 - sqrt(1 - q) written without the cancellation of small cones.
            const float q = (s.radius / d) * (s.radius / d);
            g = q / (1.f + std::sqrt(std::fmax(0.f, 1.f - q)));
        }
    }

    float solidAngle() const { return Detail::TWO_PI * g; }
};

} // namespace

template <typename S>
Rgb SphereLightProjection<S>::emittedRadiance(float time, const Pos& point, const Dir& normal,
                                              const Pos& receiver) const {
    const Detail::SphereAt s = this->at(time);
    if (!s.isValid()) {
        return Rgb(0.f, 0.f, 0.f, 0.f);
    }
    const Cone cone(s, receiver);
    if (!cone.outside) {
        // Inside, every point of the sphere is seen: sampled by area (sampleIllumination).
        return PrimitiveLightUniform<TransformedSphere, S>::emittedRadiance(time, point, normal, receiver);
    }
    const DirectionValue value = this->emissionTowards(time, point, normal, receiver);
    if (!value.emits()) {
        return Rgb(0.f, 0.f, 0.f, 0.f);
    }
    const float omega = cone.solidAngle();
    const float pdf = omega >= MIN_SOLID_ANGLE
                          ? 1.f / omega
                          : Detail::solidAngleDensity(point, normalize(point - s.centre), receiver, 1.f / s.area());
    return this->radianceWithPdf(value.factor, pdf);
}

template <typename S>
int SphereLightProjection<S>::sampleIllumination(const LightSampleBatch& batch, int count) const {
    const Detail::SphereAt s = this->at(batch.time);
    if (!s.isValid()) {
        return 0;
    }
    const Pos& p = batch.position;
    const Cone cone(s, p);
    const float omega = cone.solidAngle();
    if (!cone.outside || !(omega >= MIN_SOLID_ANGLE)) {
        return PrimitiveLightUniform<TransformedSphere, S>::sampleIllumination(batch, count);
    }
    const float pdf = 1.f / omega;
    const Detail::EmissionFrame frame(cone.axis);
    const Dir fromCentre = p - s.centre;
    const float c = fromCentre.lengthSquared() - s.radius * s.radius;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const Vector2& r = batch.randoms[i];
        const float cosTheta = 1.f - cone.g * r.x;
        const float sinTheta = std::sqrt(std::fmax(0.f, 1.f - cosTheta * cosTheta));
        const Detail::Angle phi = Detail::turn(r.y);
        const Dir u = frame.toWorld(sinTheta * phi.cos, sinTheta * phi.sin, cosTheta, cone.axis);
        // The near intersection with the sphere; the clamp keeps rim directions on the silhouette.
        const float l = dot(s.centre - p, u);
        const float h = l * l - c;
        const Pos x = p + u * (l - std::sqrt(std::fmax(h, 0.f)));
        if (batch.excludes(x - p)) {
            continue;
        }
        const DirectionValue value = this->emissionTowards(batch.time, x, normalize(x - s.centre), p);
        if (!value.emits()) {
            continue;
        }
        this->keepSample(batch, kept, x, value.factor, pdf);
    }
    return kept;
}

template class SphereLightProjection<CosineDirSampler>;
template class SphereLightProjection<GonioSampler>;
template class SphereLightProjection<PowerCosSampler>;

} // namespace Velmix

/*
 * Draws directions either from the projected triangle or from the emission lobe, choosing for each
 * random pair by a share that depends on the projected area. Sampling and emittedRadiance build
 * the mixture density from the same helpers for share, exponent and lobe, so a change there
 * reaches both. In the sampling loop a candidate that fails a test is dropped and not redrawn, so
 * fewer points than asked for can come back. Triangles with a small projection go to area sampling
 * instead.
 */
#include "core/scene/lights/TriangleLightProjectionBidir.h"

#include "base/geometry/FourLaneMath.h"

namespace Velmix {

template <typename G, typename S>
float TriangleLightProjectionBidir<G, S>::lobeShare(float projectedArea) const {
    // k is the projected area at which the two techniques would share evenly; a narrower lobe has
    // a smaller k. For a cosine-power light with exponent 50 it is 8371.44 / 15447.9, about 0.542.
    float k;
    if constexpr (std::is_same_v<S, CosineDirSampler>) {
        k = 12.200001f;
    } else if constexpr (std::is_same_v<S, PowerCosSampler>) {
        k = 20.f * 418.572f / (301.326f * this->sampler.exponent + 381.597f);
    } else {
        k = 20.f * this->sampler.table->spreadScale();
    }
    const float y = projectedArea;
    // The condition amounts to 4 * y >= k, which keeps a share below 0.2 from being used at all.
    // With k = 0.542, y = 0.13 gives 0, y = 0.14 gives 0.14 / 0.682 = 0.205, and from y = 4 * k =
    // 2.17 on the cap of 0.8 would hold, so the projection keeps at least a fifth of the samples.
    return y >= 0.2f * (y + k) ? std::fmin(y / (y + k), 0.8f) : 0.f;
}

template <typename G, typename S>
float TriangleLightProjectionBidir<G, S>::lobeExponent(const Detail::TriangleAt& t) const {
    if constexpr (std::is_same_v<S, PowerCosSampler>) {
        const float e = this->sampler.exponent;
        const float c = this->usesVertexNormals
                            ? dot(t.normals[0], normalize(t.normals[0] + t.normals[1] + t.normals[2]))
                            : 1.f;
        // Near c = 1 the quotient below tends to 0 / 0, so almost parallel normals take the
        // emission exponent unchanged.
        if (c > 0.999f) {
            return e;
        }
        // For a whole exponent this is the sum c + c^2 + ... + c^e, which stays below e for c
        // between 0 and 1. With c = 0.9 and e = 50 it is 0.9 * 0.9948 / 0.1, about 8.95: a much
        // wider lobe, which suits normals that point apart.
        return c * (1.f - powApprox(Float4(c), Float4(e))[0]) / (1.f - c);
    } else {
        return 0.f;
    }
}

template <typename G, typename S>
DirectionSample TriangleLightProjectionBidir<G, S>::sampleLobe(float time, const Vector2& r, const Dir& n,
                                                               float exponent) const {
    if constexpr (std::is_same_v<S, PowerCosSampler>) {
        return this->sampler.sampleLobe(r, n, exponent);
    } else {
        return this->sampler.sampleDirection(time, r, n);
    }
}

template <typename G, typename S>
DirectionValue TriangleLightProjectionBidir<G, S>::evalLobe(float time, const Dir& w, const Dir& n,
                                                            float exponent) const {
    if constexpr (std::is_same_v<S, PowerCosSampler>) {
        return this->sampler.evalLobe(w, n, exponent);
    } else {
        return this->sampler.evalDirection(time, w, n);
    }
}

template <typename G, typename S>
Rgb TriangleLightProjectionBidir<G, S>::emittedRadiance(float time, const Pos& point, const Dir& normal,
                                                        const Pos& receiver) const {
    const Detail::TriangleAt t = this->at(time);
    const Dir toReceiver = receiver - point;
    // The zero test must come before normalize, as a point that coincides with the receiver has no
    // direction.
    if (!t.isValid() || Detail::isZero(toReceiver)) {
        return Rgb(0.f, 0.f, 0.f, 0.f);
    }
    const Dir we = normalize(toReceiver);
    const DirectionValue value = evalLobe(time, we, normal, emissionExponent());
    if (!value.emits()) {
        return Rgb(0.f, 0.f, 0.f, 0.f);
    }
    const Detail::ProjectedTriangle projected(t, receiver);
    if (projected.area > TriangleLightProjection<G, S>::MIN_PROJECTED_AREA) {
        // The density of the mixture for the direction from the receiver to the point; the
        // lobe's share is measured about the face normal, as sampleIllumination draws it.
        const float share = lobeShare(projected.area);
        // The projection is measured along receiver to point, hence -we, while the lobe is
        // measured along point to receiver.
        const float pp = projected.density(-we);
        const float pl = share > 0.f ? evalLobe(time, we, t.face, lobeExponent(t)).pdf : 0.f;
        return this->radianceWithPdf(value.factor, (1.f - share) * pp + share * pl);
    }
    return this->radianceWithPdf(value.factor, Detail::solidAngleDensity(point, t.face, receiver, 1.f / t.area));
}

template <typename G, typename S>
int TriangleLightProjectionBidir<G, S>::sampleIllumination(const LightSampleBatch& batch, int count) const {
    const Detail::TriangleAt t = this->at(batch.time);
    if (!t.isValid()) {
        return 0;
    }
    // A copy: the receiver then stays in registers while the samples are written.
    const Pos p = batch.position;
    const Detail::ProjectedTriangle projected(t, p);
    if (!(projected.area > TriangleLightProjection<G, S>::MIN_PROJECTED_AREA)) {
        return PrimitiveLightUniform<G, S>::sampleIllumination(batch, count);
    }
    const Detail::PlaneFromReceiver plane(t, p);
    const Detail::ReceiverHemisphere hemisphere(batch);
    const float share = lobeShare(projected.area);
    const float m = lobeExponent(t);
    const float emission = emissionExponent();
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const Vector2& r = batch.randoms[i];
        Dir w;
        if (share > 0.f && r.y < share) {
            // The part of r.y below the share is stretched back over 0 to 1, so one pair serves
            // both the choice and the draw: with share 0.4, r.y = 0.1 becomes 0.25. The fmin keeps
            // rounding from reaching 1.
            const Vector2 lobeRandom(r.x, std::fmin(r.y / share, Detail::ONE_MINUS_EPSILON));
            const DirectionSample lobe = sampleLobe(batch.time, lobeRandom, t.face, m);
            if (!(lobe.pdf > 0.f)) {
                continue;
            }
            w = -lobe.direction;
            if (hemisphere.excludes(w)) {
                continue;
            }
            // The lobe knows nothing of the triangle's outline. A miss must not be replaced by
            // another draw, since that would raise the true density above the mixture computed
            // below.
            if (!projected.isHitBy(w)) {
                continue;
            }
        } else {
            // The rest of the range is stretched likewise: with share 0.4, r.y = 0.7 becomes 0.3 /
            // 0.6 = 0.5.
            const float y = share > 0.f ? std::fmin((r.y - share) / (1.f - share), Detail::ONE_MINUS_EPSILON) : r.y;
            const float s = std::sqrt(y);
            w = normalize(projected.pointAt(s * r.x, 1.f - s));
            if (hemisphere.excludes(w)) {
                continue;
            }
        }
        const float tau = plane.distance(w);
        if (!(tau > 0.f)) {
            continue;
        }
        const Pos x = p + w * tau;
        // The emission of the point itself; the lobe density only weighs the technique.
        const DirectionValue value = evalLobe(batch.time, -w, this->shadingAt(t, x, batch), emission);
        if (!value.emits()) {
            continue;
        }
        const float pp = projected.density(w);
        // Both densities are needed whichever technique drew w, because either could have produced
        // it. The lobe is taken about the face normal with m, exactly as it was drawn, and not
        // about the shading normal used for the emission.
        const float pl = share > 0.f ? evalLobe(batch.time, -w, t.face, m).pdf : 0.f;
        const float pdf = (1.f - share) * pp + share * pl;
        if (!(pdf > 0.f)) {
            continue;
        }
        this->keepSample(batch, kept, x, value.factor, pdf);
    }
    return kept;
}

template class TriangleLightProjectionBidir<TransformedTriangle, CosineDirSampler>;
template class TriangleLightProjectionBidir<TransformedTriangle, GonioSampler>;
template class TriangleLightProjectionBidir<TransformedTriangle, PowerCosSampler>;
template class TriangleLightProjectionBidir<TransformedAnimatedTriangle, CosineDirSampler>;
template class TriangleLightProjectionBidir<TransformedAnimatedTriangle, GonioSampler>;
template class TriangleLightProjectionBidir<TransformedAnimatedTriangle, PowerCosSampler>;

} // namespace Velmix

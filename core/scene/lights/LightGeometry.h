#pragma once
// The world-space primitive of a light at one shutter time, and the shared steps of sampling it:
// uniform points by area, densities per solid angle, the bending of interpolated normals and the
// projected triangle seen from a receiver.

#include "base/geometry/AnimatedType.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Vector.h"
#include "core/scene/geometry/TransformedAnimatedTriangle.h"
#include "core/scene/geometry/TransformedSphere.h"
#include "core/scene/geometry/TransformedTriangle.h"
#include "core/scene/lights/LightMath.h"
#include "core/structs/LightSampleBatch.h"

#include <cmath>

namespace Velmix::Detail {

/// Sample i of n motion samples of a value: the stored sample when the value has n of them,
/// otherwise the value at the sample's time.
template <typename T>
T motionSample(const AnimatedType<T>& value, int i, int n) {
    if (value.getSamplesCount() == n || (n == 1 && !value.isAnimated())) {
        return value.getSample(i);
    }
    return value.getValue(n > 1 ? float(i) / float(n - 1) : 0.f);
}

/// The number of motion samples of a value, 1 when it does not move.
template <typename T>
int motionSamples(const AnimatedType<T>& value) {
    return value.isAnimated() ? value.getSamplesCount() : 1;
}

/// A point on an emitter with its normals and the density of the point per unit area.
struct AreaPoint {
    Pos position;
    /// The interpolated shading normal (unit).
    Dir shading;
    /// The geometric normal the density per solid angle is measured against.
    Dir geometric;
    float pdfArea = 0.f;
};

/// A triangle at one time. The face normal and the area follow from the edges at that time, so
/// that every density of a moving triangle is the one of the triangle actually sampled.
struct TriangleAt {
    Pos p0;
    Dir e1;
    Dir e2;
    /// Unit normal of e1 x e2.
    Dir face;
    float area = 0.f;
    /// Unit vertex normals (interpolated between motion samples, not renormalised).
    Dir normals[3];

    /// Something to sample: a positive, finite area.
    bool isValid() const { return area > 0.f && std::isfinite(area); }

    /// The point with weight a of corner 1 and b of corner 2.
    Pos pointAt(float a, float b) const { return p0 + e1 * a + e2 * b; }
    /// The interpolated unit shading normal there.
    Dir normalAt(float a, float b) const {
        return normalize(normals[0] * (1.f - a - b) + normals[1] * a + normals[2] * b);
    }

    /// A uniform point from a pair in [0, 1)^2.
    AreaPoint uniformPoint(const Vector2& r) const {
        const float s = std::sqrt(r.y);
        const float a = s * r.x;
        const float b = 1.f - s;
        return {pointAt(a, b), normalAt(a, b), face, 1.f / area};
    }
    /// Corners 1 and 2.
    Pos p1() const { return p0 + e1; }
    Pos p2() const { return p0 + e2; }
};

inline TriangleAt triangleAt(const TransformedTriangle& t, float) {
    TriangleAt at;
    at.p0 = t.p0;
    at.e1 = t.edge1;
    at.e2 = t.edge2;
    at.face = t.normal;
    at.area = t.area;
    for (int k = 0; k < 3; ++k) {
        at.normals[k] = t.normals[k];
    }
    return at;
}

inline TriangleAt triangleAt(const TransformedAnimatedTriangle& t, float time) {
    TriangleAt at;
    at.p0 = t.p0.getValue(time);
    at.e1 = t.edge1.getValue(time);
    at.e2 = t.edge2.getValue(time);
    const Dir c = cross(at.e1, at.e2);
    const float length = c.length();
    at.area = 0.5f * length;
    at.face = c / length;
    for (int k = 0; k < 3; ++k) {
        at.normals[k] = t.normals[k].getValue(time);
    }
    return at;
}

/// A sphere at one time.
struct SphereAt {
    Pos centre;
    float radius = 0.f;

    bool isValid() const { return radius > 0.f && std::isfinite(radius); }
    float area() const { return FOUR_PI * radius * radius; }

    /// A uniform point from a pair in [0, 1)^2.
    AreaPoint uniformPoint(const Vector2& r) const {
        const float z = 1.f - 2.f * r.x;
        const float s = std::sqrt(std::fmax(0.f, 1.f - z * z));
        const Angle phi = turn(r.y);
        const Dir n(s * phi.cos, s * phi.sin, z);
        const Pos x = centre + n * radius;
        // The normal as a hit at x reports it, so that both give x the same radiance and density.
        const Dir g = normalize(x - centre);
        return {x, g, g, 1.f / area()};
    }
};

inline SphereAt sphereAt(const TransformedSphere& s, float time) {
    return {s.centre.getValue(time), s.radius.getValue(time)};
}

/// Whether a primitive has a positive finite area at some time: only such primitives are made
/// into lights.
inline bool hasEmittingArea(const TransformedTriangle& t) {
    return triangleAt(t, 0.f).isValid();
}
inline bool hasEmittingArea(const TransformedAnimatedTriangle& t) {
    const int n = motionSamples(t.p0);
    for (int i = 0; i < n; ++i) {
        if (triangleAt(t, n > 1 ? float(i) / float(n - 1) : 0.f).isValid()) {
            return true;
        }
    }
    return false;
}
inline bool hasEmittingArea(const TransformedSphere& s) {
    const int n = motionSamples(s.radius);
    for (int i = 0; i < n; ++i) {
        const float r = motionSample(s.radius, i, n);
        if (r > 0.f && std::isfinite(r)) {
            return true;
        }
    }
    return false;
}

/// Density per unit solid angle at v of a point x drawn with density pdfArea per unit area on a
/// surface with unit normal g: d^2 / |cos| x pdfArea, the cosine floored at 1e-6 (0 when v = x).
inline float solidAngleDensity(const Pos& x, const Dir& g, const Pos& v, float pdfArea) {
    const Dir toV = v - x;
    const float d2 = toV.lengthSquared();
    const float cosine = std::fabs(dot(toV, g)) / std::sqrt(d2);
    return d2 / (cosine > 1e-6f ? cosine : 1e-6f) * pdfArea;
}

/// The unit direction from q to v, (0, 0, 1) when they coincide.
inline Dir directionTo(const Pos& q, const Pos& v) {
    const Dir c = v - q;
    return isZero(c) ? Dir(0.f, 0.f, 1.f) : normalize(c);
}

/// Bends the interpolated unit normal b of an emitter point x (face normal f) into the limits of
/// the receiver's batch: first towards the receiver, then towards the face normal.
inline Dir bendNormal(Dir b, const Dir& f, const Pos& x, const LightSampleBatch& batch) {
    Dir toReceiver = normalize(batch.position - x);
    if (dot(f, toReceiver) < 0.f) {
        toReceiver = -toReceiver;
    }
    float m = dot(toReceiver, b);
    if (m < batch.viewLimit) {
        b = m > -0.999f ? toReceiver * batch.viewBendCos +
                              normalize(cross(toReceiver, cross(b, toReceiver))) * batch.viewBendSin
                        : toReceiver;
    }
    m = dot(f, b);
    if (m < batch.faceLimit) {
        b = m > -0.999f ? f * batch.faceBendCos + normalize(cross(f, cross(b, f))) * batch.faceBendSin : f;
    }
    return b;
}

/// A triangle seen from a receiver p: the planar triangle of the unit vectors towards its
/// corners. Directions are drawn uniformly on it; the density per solid angle of a direction w
/// through it is lambda^2 / (|H . w| area), lambda the distance along w to its plane.
struct ProjectedTriangle {
    Dir c0;
    Dir g1;
    Dir g2;
    /// Unit normal of g1 x g2 (zero when that is zero).
    Dir h;
    /// Area; NaN when p lies on a corner.
    float area = 0.f;
    /// dot(h, c0): the same for every direction drawn at the receiver.
    float hDotC0 = 0.f;

    ProjectedTriangle(const TriangleAt& t, const Pos& p) {
        c0 = normalize(t.p0 - p);
        g1 = normalize(t.p1() - p) - c0;
        g2 = normalize(t.p2() - p) - c0;
        const Dir j = cross(g1, g2);
        const float length = j.length();
        area = 0.5f * length;
        h = length == 0.f ? j : j / length;
        hDotC0 = dot(h, c0);
    }

    /// The unnormalised point with weight a of corner 1 and b of corner 2.
    Dir pointAt(float a, float b) const { return c0 + g1 * a + g2 * b; }

    /// Density per solid angle of the unit direction w, or 0 when w does not meet the plane in
    /// front of the receiver.
    float density(const Dir& w) const {
        const float cosine = dot(h, w);
        const float lambda = hDotC0 / cosine;
        if (!(lambda > 0.f) || !std::isfinite(lambda)) {
            return 0.f;
        }
        const float denominator = std::fabs(cosine) * area;
        return lambda * lambda / (denominator > 1e-12f ? denominator : 1e-12f);
    }

    /// Whether the ray from the receiver along w meets the projected triangle.
    bool isHitBy(const Dir& w) const {
        const Dir pv = cross(w, g2);
        const float det = dot(g1, pv);
        if (det == 0.f || !std::isfinite(det)) {
            return false;
        }
        const float inverse = 1.f / det;
        const Dir tv = -c0;
        const float u = dot(tv, pv) * inverse;
        const Dir qv = cross(tv, g1);
        const float v = dot(w, qv) * inverse;
        const float distance = dot(g2, qv) * inverse;
        return u >= 0.f && v >= 0.f && u + v <= 1.f && distance > 0.f;
    }
};

/// The distance along the unit direction w from p to the plane of the triangle, when positive
/// and finite; otherwise 0.
inline float distanceToPlane(const TriangleAt& t, const Pos& p, const Dir& w) {
    const float tau = dot(t.face, t.p0 - p) / dot(t.face, w);
    return tau > 0.f && std::isfinite(tau) ? tau : 0.f;
}

/// distanceToPlane for the many directions of one receiver p: the offset along the face normal
/// is worked out once.
struct PlaneFromReceiver {
    Dir face;
    /// dot(face, p0 - p).
    float offset;

    PlaneFromReceiver(const TriangleAt& t, const Pos& p) : face(t.face), offset(dot(t.face, t.p0 - p)) {}

    float distance(const Dir& w) const {
        const float tau = offset / dot(face, w);
        return tau > 0.f && std::isfinite(tau) ? tau : 0.f;
    }
};

/// LightSampleBatch::excludes on copies of the batch's normal and mode, which then stay in
/// registers while a light writes the batch's samples.
struct ReceiverHemisphere {
    Dir normal;
    bool frontOnly;

    explicit ReceiverHemisphere(const LightSampleBatch& batch)
        : normal(batch.normal), frontOnly(batch.hemisphereMode == LightSampleBatch::FRONT_ONLY) {}

    bool excludes(const Dir& w) const { return frontOnly && !(dot(w, normal) > 0.f); }
};

/// The unit interpolated normal at a point x of the plane of the triangle, from its barycentric
/// weights clamped to the triangle.
inline Dir interpolatedNormalAt(const TriangleAt& t, const Pos& x) {
    const Dir r = x - t.p0;
    const float d11 = dot(t.e1, t.e1);
    const float d22 = dot(t.e2, t.e2);
    const float d12 = dot(t.e1, t.e2);
    const float r1 = dot(t.e1, r);
    const float r2 = dot(t.e2, r);
    const float det = d11 * d22 - d12 * d12;
    const float b1 = (r1 * d22 - r2 * d12) / det;
    const float b2 = (r2 * d11 - r1 * d12) / det;
    const float w0 = std::fmin(std::fmax(1.f - b1 - b2, 0.f), 1.f);
    const float w1 = std::fmin(std::fmax(b1, 0.f), 1.f);
    const float w2 = 1.f - w0 - w1;
    return normalize(t.normals[0] * w0 + t.normals[1] * w1 + t.normals[2] * w2);
}

} // namespace Velmix::Detail

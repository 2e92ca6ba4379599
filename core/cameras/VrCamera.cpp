#include "core/cameras/VrCamera.h"

#include "base/geometry/MathConstants.h"
#include "core/api/CameraData.h"
#include "core/cameras/CameraKeys.h"
#include "core/cameras/SphericalCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

using Math::PI;
constexpr float INF = std::numeric_limits<float>::infinity();

} // namespace

VrCamera::VrCamera(const Pixel& resolution, const Pixel (&region)[2], const CameraData& data)
    : Camera(resolution, region[0], region[1]), m_frame(data, data.sphericalRoll, -1.f, resolution),
      m_minT(data.minT), m_maxT(data.maxT), m_convergence(data.vrConvergenceDistance),
      m_separation(data.vrEyeSeparation), m_frontOffset(data.vrFrontOffset) {
    const int n = CameraKeys::keyCount(data.origin);
    CameraKeys::copyKeys(m_origin, data.origin, n);
    CameraKeys::sizeKeys(m_roll, n);
    for (int k = 0; k < n; ++k) {
        m_roll.getSample(k) = normalize(CameraKeys::key(data.sphericalRoll, k));
    }
    m_pixelAngle = 2.f * PI / std::sqrt(2.f * float(resolution.x) * float(resolution.y));
}

VrCamera::EyeRay VrCamera::eyeRay(float time, const Dir& dir, float side) const {
    const Pos centre = m_origin.getValue(time);
    const Dir r = m_roll.getValue(time);
    const float q = std::fabs(dot(r, dir));
    if (!(q < 1.f)) {
        // Along the axis of the eye circle there is no side to step to.
        return EyeRay{centre, dir, Dir()};
    }
    const Dir sideways = normalize(cross(dir, r));
    float fade = 1.f;
    if (q >= 0.5f) {
        const float a = 2.f * q - 1.f;
        fade = CameraKeys::approxSqrt(1.f - a * a * a * a);
    }
    const Dir offset = sideways * (fade * m_separation * side);
    Pos origin = centre + offset;
    if (m_frontOffset != 0.f) {
        origin += cross(r, sideways) * m_frontOffset;
    }
    Dir direction = dir;
    if (m_convergence < INF) {
        direction = CameraKeys::stableNormalize(dir * m_convergence - offset);
    }
    return EyeRay{origin, direction, offset};
}

void VrCamera::generateRays(const float* times, const Vector2* filmPositions, const Vector2*, int count,
                            Float4* weights, CameraRay* rays) const {
    const float height = float(m_resolution.y);
    const float half = float(m_resolution.y / 2);
    for (int i = 0; i < count; ++i) {
        const float t = times[i];
        const Vector2 p = m_frame.panoramaPosition(filmPositions[i]);
        const bool upper = p.y > half;
        const Dir dir = SphericalCamera::panoramaDirection(m_frame.at(t), m_resolution, p.x,
                                                           upper ? 2.f * p.y - height : 2.f * p.y);
        const EyeRay eye = eyeRay(t, dir, upper ? -0.5f : 0.5f);
        weights[i] = Float4(1.f);
        CameraRay& ray = rays[i];
        ray.origin = eye.origin;
        ray.direction = eye.direction;
        ray.minT = m_minT;
        ray.maxT = m_maxT;
    }
}

bool VrCamera::rightEyeThrough(float time, const Pos& point, Dir& centre, EyeRay& ray) const {
    centre = normalize(point - m_origin.getValue(time));
    if (!centre.hasFiniteXyz()) {
        return false;
    }
    // The eye moves with the direction it looks in: a fixed-point search that converges fast
    // while the point is far from the camera compared with the eye separation.
    for (int iteration = 0; iteration < 32; ++iteration) {
        ray = eyeRay(time, centre, 0.5f);
        const Dir toPoint = normalize(point - ray.origin);
        Dir next = toPoint;
        if (m_convergence < INF) {
            // The centre direction whose converged eye ray runs along toPoint:
            // convergence * next = offset + s * toPoint with |next| = 1.
            const float b = dot(ray.offset, toPoint);
            const float disc = b * b - ray.offset.lengthSquared() + m_convergence * m_convergence;
            if (disc >= 0.f) {
                next = CameraKeys::stableNormalize(ray.offset + toPoint * (std::sqrt(disc) - b));
            }
        }
        if (!next.hasFiniteXyz()) {
            return false;
        }
        const float change = (next - centre).lengthSquared();
        centre = next;
        if (change < 1e-14f) {
            break;
        }
    }
    ray = eyeRay(time, centre, 0.5f);
    return true;
}

Vector2& VrCamera::projectToFilm(Vector2& out, float time, const Pos& point, Vector2) const {
    Dir centre;
    EyeRay eye;
    if (!rightEyeThrough(time, point, centre, eye)) {
        out = Vector2(INF, INF);
        return out;
    }
    const Vector2 p = SphericalCamera::panoramaPosition(m_resolution, m_frame.at(time).toLocal(centre));
    out = std::isfinite(p.x) ? m_frame.filmPosition(Vector2(p.x, p.y * 0.5f)) : p;
    return out;
}

Float4& VrCamera::connectToPoint(Float4& importance, float time, const Pos& point, Vector2, Ray& ray,
                                 Vector2& filmPosition) const {
    Dir centre;
    EyeRay eye;
    const bool seen = rightEyeThrough(time, point, centre, eye);
    ray.origin = seen ? eye.origin : m_origin.getValue(time);
    ray.direction = normalize(point - ray.origin);
    const Vector2 p = seen ? SphericalCamera::panoramaPosition(m_resolution, m_frame.at(time).toLocal(centre))
                           : Vector2(INF, INF);
    if (!std::isfinite(p.x) || !ray.direction.hasFiniteXyz()) {
        filmPosition = Vector2(INF, INF);
        importance = Float4();
        return importance;
    }
    filmPosition = m_frame.filmPosition(Vector2(p.x, p.y * 0.5f));
    // The right eye's panorama fills half of the film.
    importance = Float4(SphericalCamera::importance(m_resolution, p.y, m_frame.regionArea() * 2.f));
    return importance;
}

float VrCamera::pixelFootprint(float time, const Pos& point, const Dir* normal, float) const {
    return panoramaFootprint(m_origin.getValue(time), point, normal, m_pixelAngle, true);
}

} // namespace Velmix

#include "core/cameras/SphericalCamera.h"

#include "base/geometry/FourLaneMath.h"
#include "base/geometry/MathConstants.h"
#include "core/api/CameraData.h"
#include "core/cameras/CameraKeys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

using Math::PI;
constexpr float INF = std::numeric_limits<float>::infinity();

} // namespace

SphericalCamera::SphericalCamera(const Pixel& resolution, const Pixel (&region)[2], const CameraData& data)
    : Camera(resolution, region[0], region[1]), m_frame(data, data.sphericalRoll, -1.f, resolution),
      m_minT(data.minT), m_maxT(data.maxT) {
    CameraKeys::copyKeys(m_origin, data.origin, CameraKeys::keyCount(data.origin));
    m_pixelAngle = 2.f * PI / std::sqrt(2.f * float(resolution.x) * float(resolution.y));
}

Dir SphericalCamera::panoramaDirection(const FrameColumns& frame, const Pixel& resolution, float u, float v) {
    float theta = PI * v / float(resolution.y);
    float phi = 2.f * PI * u / float(resolution.x);
    if (theta < 0.f) {
        theta = -theta;
        phi += PI;
    } else if (theta >= PI) {
        theta = 2.f * PI - theta;
        phi += PI;
    }
    const auto [s, c] = sincos(Float4(theta, phi, 0.f, 0.f));
    const Dir local(s[0] * c[1], s[0] * s[1], c[0]);
    return normalize(frame.toWorld(local));
}

Vector2 SphericalCamera::panoramaPosition(const Pixel& resolution, const Dir& local) {
    const float length = local.length();
    if (!(length > 0.f) || !std::isfinite(length)) {
        return Vector2(INF, INF);
    }
    const float theta = std::acos(std::clamp(local.z() / length, -1.f, 1.f));
    float phi = std::atan2(local.y(), local.x());
    if (phi < 0.f) {
        phi += 2.f * PI;
    }
    return Vector2(float(resolution.x) * phi / (2.f * PI), float(resolution.y) * theta / PI);
}

float SphericalCamera::importance(const Pixel& resolution, float v, float regionArea) {
    const float s = std::sin(PI * v / float(resolution.y));
    return 1.f / (2.f * PI * PI * std::max(s, 1e-6f) * regionArea);
}

void SphericalCamera::generateRays(const float* times, const Vector2* filmPositions, const Vector2*,
                                   int count, Float4* weights, CameraRay* rays) const {
    for (int i = 0; i < count; ++i) {
        const float t = times[i];
        const Vector2 p = m_frame.panoramaPosition(filmPositions[i]);
        weights[i] = Float4(1.f);
        CameraRay& ray = rays[i];
        ray.origin = m_origin.getValue(t);
        ray.direction = panoramaDirection(m_frame.at(t), m_resolution, p.x, p.y);
        ray.minT = m_minT;
        ray.maxT = m_maxT;
    }
}

Vector2& SphericalCamera::projectToFilm(Vector2& out, float time, const Pos& point, Vector2) const {
    const Vector2 p =
        panoramaPosition(m_resolution, m_frame.at(time).toLocal(point - m_origin.getValue(time)));
    out = std::isfinite(p.x) ? m_frame.filmPosition(p) : p;
    return out;
}

Float4& SphericalCamera::connectToPoint(Float4& importance, float time, const Pos& point, Vector2, Ray& ray,
                                        Vector2& filmPosition) const {
    const Pos origin = m_origin.getValue(time);
    ray.origin = origin;
    ray.direction = normalize(point - origin);
    const Vector2 p = panoramaPosition(m_resolution, m_frame.at(time).toLocal(point - origin));
    if (!std::isfinite(p.x)) {
        filmPosition = p;
        importance = Float4();
        return importance;
    }
    filmPosition = m_frame.filmPosition(p);
    importance = Float4(SphericalCamera::importance(m_resolution, p.y, m_frame.regionArea()));
    return importance;
}

float SphericalCamera::pixelFootprint(float time, const Pos& point, const Dir* normal, float) const {
    return panoramaFootprint(m_origin.getValue(time), point, normal, m_pixelAngle, false);
}

} // namespace Velmix

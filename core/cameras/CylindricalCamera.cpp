#include "core/cameras/CylindricalCamera.h"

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

CylindricalCamera::CylindricalCamera(const Pixel& resolution, const Pixel (&region)[2],
                                     const CameraData& data)
    : Camera(resolution, region[0], region[1]), m_frame(data, data.cylindricalRoll, 1.f, resolution),
      m_height(data.cylindricalHeight), m_minT(data.minT), m_maxT(data.maxT) {
    CameraKeys::copyKeys(m_origin, data.origin, CameraKeys::keyCount(data.origin));
    m_footprintScale = std::sqrt(2.f * PI * m_height / (float(resolution.y) * float(resolution.x)));
}

bool CylindricalCamera::cylinderCoordinates(const Dir& local, float& phi, float& z) {
    const float rho = std::sqrt(local.x() * local.x() + local.y() * local.y());
    if (!(rho > 0.f) || !std::isfinite(rho)) {
        return false;
    }
    phi = std::atan2(local.y(), local.x());
    if (phi < 0.f) {
        phi += 2.f * PI;
    }
    z = local.z() / rho;
    return std::isfinite(z);
}

void CylindricalCamera::generateRays(const float* times, const Vector2* filmPositions, const Vector2*,
                                     int count, Float4* weights, CameraRay* rays) const {
    const float width = float(m_resolution.x);
    const float height = float(m_resolution.y);
    for (int i = 0; i < count; ++i) {
        const float t = times[i];
        const Vector2 p = m_frame.panoramaPosition(filmPositions[i]);
        const float phi = 2.f * PI * p.x / width;
        const auto [s, c] = sincos(Float4(phi));
        const Dir local(c[0], s[0], (p.y / height - 0.5f) * m_height);
        weights[i] = Float4(1.f);
        CameraRay& ray = rays[i];
        ray.origin = m_origin.getValue(t);
        ray.direction = CameraKeys::stableNormalize(m_frame.at(t).toWorld(local));
        ray.minT = m_minT;
        ray.maxT = m_maxT;
    }
}

Vector2& CylindricalCamera::projectToFilm(Vector2& out, float time, const Pos& point, Vector2) const {
    float phi = 0.f;
    float z = 0.f;
    if (!cylinderCoordinates(m_frame.at(time).toLocal(point - m_origin.getValue(time)), phi, z)) {
        out = Vector2(INF, INF);
        return out;
    }
    out = m_frame.filmPosition(
        Vector2(float(m_resolution.x) * phi / (2.f * PI), float(m_resolution.y) * (z / m_height + 0.5f)));
    return out;
}

Float4& CylindricalCamera::connectToPoint(Float4& importance, float time, const Pos& point, Vector2, Ray& ray,
                                          Vector2& filmPosition) const {
    const Pos origin = m_origin.getValue(time);
    ray.origin = origin;
    ray.direction = normalize(point - origin);
    float phi = 0.f;
    float z = 0.f;
    if (!cylinderCoordinates(m_frame.at(time).toLocal(point - origin), phi, z)) {
        filmPosition = Vector2(INF, INF);
        importance = Float4();
        return importance;
    }
    filmPosition = m_frame.filmPosition(
        Vector2(float(m_resolution.x) * phi / (2.f * PI), float(m_resolution.y) * (z / m_height + 0.5f)));
    const float s = 1.f + z * z;
    importance = Float4(s * std::sqrt(s) / (2.f * PI * m_height * m_frame.regionArea()));
    return importance;
}

float CylindricalCamera::pixelFootprint(float time, const Pos& point, const Dir* normal, float) const {
    return panoramaFootprint(m_origin.getValue(time), point, normal, m_footprintScale, false);
}

bool CylindricalCamera::intersectsFrustum(float time, const Pos& boxMin, const Pos& boxMax) const {
    const Pos origin = m_origin.getValue(time);
    const Float4 o = origin.asFloat4();
    if ((signMask(lessThan(o, boxMin.asFloat4()) | greaterThan(o, boxMax.asFloat4())) & 7) == 0) {
        // A box around the camera is seen all around.
        return true;
    }
    const FrameColumns frame = m_frame.at(time);
    float phiMin = INF;
    float phiMax = -INF;
    float zMin = INF;
    float zMax = -INF;
    for (int corner = 0; corner < 8; ++corner) {
        const Pos p((corner & 1) ? boxMax.x() : boxMin.x(), (corner & 2) ? boxMax.y() : boxMin.y(),
                    (corner & 4) ? boxMax.z() : boxMin.z());
        float phi = 0.f;
        float z = 0.f;
        if (!cylinderCoordinates(frame.toLocal(p - origin), phi, z)) {
            return true;
        }
        phiMin = std::min(phiMin, phi);
        phiMax = std::max(phiMax, phi);
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    }
    const float x0 = float(m_regionStart.x);
    const float y0 = float(m_regionStart.y);
    const float x1 = float(m_regionEnd.x);
    const float y1 = float(m_regionEnd.y);
    const float width = float(m_resolution.x);
    const float height = float(m_resolution.y);
    const Vector2 low =
        m_frame.filmPosition(Vector2(width * phiMin / (2.f * PI), height * (zMin / m_height + 0.5f)));
    const Vector2 high =
        m_frame.filmPosition(Vector2(width * phiMax / (2.f * PI), height * (zMax / m_height + 0.5f)));
    if (low.y > y1 || high.y < y0) {
        return false;
    }
    // A box seen over more than half the turn lies across the seam or around the axis: its
    // corners do not bound its azimuths.
    if (phiMax - phiMin > PI) {
        return true;
    }
    return !(low.x > x1 || high.x < x0);
}

} // namespace Velmix

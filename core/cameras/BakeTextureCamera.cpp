#include "core/cameras/BakeTextureCamera.h"

#include "core/api/CameraData.h"
#include "core/cameras/CameraFactory.h"
#include "core/cameras/CameraKeys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

float cross2(const Vector2& a, const Vector2& b) {
    return a.x * b.y - a.y * b.x;
}

float dot2(const Vector2& a, const Vector2& b) {
    return a.x * b.x + a.y * b.y;
}

/// The inner view: a pinhole at the description's origin looking at its target, with the world
/// axis least parallel to the view as its up direction (z, or y for a view along z).
CameraData innerDescription(const CameraData& data) {
    const int n = CameraKeys::keyCount(data.origin);
    AnimatedType<Dir> up;
    CameraKeys::sizeKeys(up, n);
    for (int k = 0; k < n; ++k) {
        const Dir view = normalize(CameraKeys::key(data.target, k) - CameraKeys::key(data.origin, k));
        up.getSample(k) = std::fabs(view.z()) > 0.999f ? Dir(0.f, 1.f, 0.f) : Dir(0.f, 0.f, 1.f);
    }
    CameraData inner;
    inner.createPerspective(data.origin, data.target, up, AnimatedType<float>(0.785398f));
    return inner;
}

} // namespace

BakeTextureCamera::BakeTextureCamera(const Pixel& resolution, const CameraData& data)
    : Camera(resolution, Pixel(0, 0), resolution), m_triangles(data.bakeTriangles),
      m_padding(data.bakePadding / float(std::max(resolution.x, resolution.y))), m_tree([&] {
          std::vector<UvTree::Box> boxes;
          boxes.reserve(std::size_t(data.bakeTriangles.size()));
          const float pad = m_padding;
          for (const BakeTriangle& t : data.bakeTriangles) {
              boxes.push_back(UvTree::Box{
                  std::min({t.uv0.x, t.uv1.x, t.uv2.x}) - pad, std::min({t.uv0.y, t.uv1.y, t.uv2.y}) - pad,
                  std::max({t.uv0.x, t.uv1.x, t.uv2.x}) + pad, std::max({t.uv0.y, t.uv1.y, t.uv2.y}) + pad});
          }
          return UvTree(std::move(boxes));
      }()) {
    const Pixel region[2] = {Pixel(0, 0), resolution};
    m_inner.reset(createCamera(resolution, region, innerDescription(data), false, nullptr));
}

Vector2 BakeTextureCamera::closestPointInUvTriangle(const BakeTriangle& t, const Vector2& p) {
    const bool orientation = cross2(t.uv1 - t.uv0, t.uv2 - t.uv0) > 0.f;
    const Vector2 corners[3] = {t.uv0, t.uv1, t.uv2};
    for (int e = 0; e < 3; ++e) {
        const Vector2 a = corners[e];
        const Vector2 b = corners[(e + 1) % 3];
        const Vector2 edge = b - a;
        if ((cross2(edge, p - a) > 0.f) == orientation) {
            continue;
        }
        const float r = std::sqrt(dot2(edge, edge));
        const float f = dot2(edge / r, p - a);
        if (!(f > 0.f)) {
            return a;
        }
        if (f >= r) {
            return b;
        }
        return a + edge * (f / r);
    }
    return p;
}

void BakeTextureCamera::generateRays(const float*, const Vector2* filmPositions, const Vector2*, int count,
                                     Float4* weights, CameraRay* rays) const {
    const float width = float(m_resolution.x);
    const float height = float(m_resolution.y);
    for (int i = 0; i < count; ++i) {
        const Vector2 p(filmPositions[i].x / width, filmPositions[i].y / height);
        int best = -1;
        float bestDistance = std::numeric_limits<float>::max();
        float w1 = 0.f;
        float w2 = 0.f;
        m_tree.forEachCandidate(p.x, p.y, [&](int index) {
            const BakeTriangle& t = m_triangles[index];
            const Vector2 c = closestPointInUvTriangle(t, p);
            const Vector2 d = p - c;
            const float distance = std::sqrt(dot2(d, d));
            if (distance > m_padding || !(distance < bestDistance)) {
                return;
            }
            const Vector2 e1 = t.uv1 - t.uv0;
            const Vector2 e2 = t.uv2 - t.uv0;
            const Vector2 q = c - t.uv0;
            const float d11 = dot2(e1, e1);
            const float d12 = dot2(e1, e2);
            const float d22 = dot2(e2, e2);
            const float den = d22 * d11 - d12 * d12;
            const float a = (d22 * dot2(q, e1) - dot2(q, e2) * d12) / den;
            const float b = (d11 * dot2(q, e2) - dot2(q, e1) * d12) / den;
            // A triangle without texture area has no weights.
            if (!std::isfinite(a) || !std::isfinite(b)) {
                return;
            }
            best = index;
            bestDistance = distance;
            w1 = a;
            w2 = b;
        });

        CameraRay& ray = rays[i];
        ray.minT = 0.f;
        ray.maxT = INF;
        bool hit = false;
        if (best >= 0) {
            const BakeTriangle& t = m_triangles[best];
            float a = std::max(w1, 1e-4f);
            float b = std::max(w2, 1e-4f);
            // Keep the point strictly inside the triangle.
            if (a + b >= 0.9999f) {
                if (a > b) {
                    a -= 2e-4f;
                } else {
                    b -= 2e-4f;
                }
            }
            const Pos position = t.p0 + t.edge1 * a + t.edge2 * b;
            const Dir normal = t.normal0 * (1.f - w1 - w2) + t.normal1 * w1 + t.normal2 * w2;
            // Shading normals that cancel out: the face's own normal.
            const Dir direction = -normalizedOr(normal, normalize(cross(t.edge1, t.edge2)));
            if (direction.hasFiniteXyz() && position.hasFiniteXyz()) {
                const float step = Dir(position.asFloat4() & xyzMask()).length() * 1e-5f + 1e-6f;
                ray.origin = position - direction * step;
                ray.direction = direction;
                hit = true;
            }
        }
        if (hit) {
            weights[i] = Float4(1.f);
        } else {
            // An empty ray that the engines skip by its zero weight.
            weights[i] = Float4();
            ray.origin = Pos(1e10f, 1e10f, 1e10f);
            ray.direction = normalize(Dir(1.f, 1.f, 1.f));
            ray.minT = INF;
        }
    }
}

Vector2& BakeTextureCamera::projectToFilm(Vector2& out, float time, const Pos& point,
                                          Vector2 lensSample) const {
    return m_inner->projectToFilm(out, time, point, lensSample);
}

Float4& BakeTextureCamera::connectToPoint(Float4& importance, float, const Pos& point, Vector2, Ray& ray,
                                          Vector2& filmPosition) const {
    // A texel's ray comes from just above its own surface point, so no camera point sees another
    // point of the scene: the inner view's pixel is not a texel.
    importance = Float4();
    ray = Ray(point, Dir(0.f, 0.f, 1.f));
    filmPosition = Vector2(INF, INF);
    return importance;
}

float BakeTextureCamera::pixelFootprint(float time, const Pos& point, const Dir* normal,
                                        float outsideScale) const {
    return m_inner->pixelFootprint(time, point, normal, outsideScale);
}

bool BakeTextureCamera::intersectsFrustum(float time, const Pos& boxMin, const Pos& boxMax) const {
    return m_inner->intersectsFrustum(time, boxMin, boxMax);
}

} // namespace Velmix

#pragma once
// The texture-bake camera: the image is the UV square of the baked object, film position (x, y)
// the texture coordinate (x / W, y / H). The ray of a texel starts just above the surface point
// that carries its texture coordinate and looks straight at it against the shading normal, so
// the ordinary shading of the hit becomes the texel's value. Texels outside every UV triangle
// but within the bake padding take the nearest triangle (growing the islands by that many
// pixels); texels further away get no ray (weight 0).
//
// Projection, footprint and frustum queries are answered by an inner pinhole camera at the
// description's origin looking at its target. Light-path connections are refused (importance 0):
// the inner view's pixels are not texels.

#include "base/common/Array.h"
#include "base/common/AutoPtr.h"
#include "core/api/BakeTriangle.h"
#include "core/cameras/Camera.h"
#include "core/cameras/UvTree.h"

namespace Velmix {

class CameraData;

class BakeTextureCamera final : public Abstract::Camera {
public:
    /// The render region is always the whole image.
    BakeTextureCamera(const Pixel& resolution, const CameraData& data);

    /// Times and lens samples are ignored.
    void generateRays(const float* times, const Vector2* filmPositions, const Vector2* lensSamples, int count,
                      Float4* weights, CameraRay* rays) const override;
    Vector2& projectToFilm(Vector2& out, float time, const Pos& point, Vector2 lensSample) const override;
    Float4& connectToPoint(Float4& importance, float time, const Pos& point, Vector2 lensSample, Ray& ray,
                           Vector2& filmPosition) const override;
    bool hasInverseSquareFalloff() const override { return false; }
    float pixelFootprint(float time, const Pos& point, const Dir* normal, float outsideScale) const override;
    bool intersectsFrustum(float time, const Pos& boxMin, const Pos& boxMax) const override;

    const Abstract::Camera& innerCamera() const { return *m_inner; }

    /// The point of the texture triangle (uv0, uv1, uv2) nearest to p: p itself inside, else
    /// the nearest point of the first edge (uv0 -> uv1, uv1 -> uv2, uv2 -> uv0) p lies outside of.
    static Vector2 closestPointInUvTriangle(const BakeTriangle& t, const Vector2& p);

private:
    Array<BakeTriangle> m_triangles;
    /// The bake padding in texture units.
    float m_padding = 0.f;
    UvTree m_tree;
    AutoPtr<Abstract::Camera> m_inner;
};

} // namespace Velmix

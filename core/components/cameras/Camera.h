#pragma once
// A camera model of a frame. Film positions are in pixels of the full image, (0, 0) at the
// lower-left corner. The creator owns the camera and deletes it through the virtual destructor.

#include "base/common/Memory.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Ray.h"
#include "base/geometry/Vector.h"

namespace Velmix::Abstract {

class Camera : public Polymorphic {
public:
    /// For i in [0, count): the primary ray through filmPositions[i] at times[i], the aperture
    /// point chosen by lensSamples[i]; writes weights[i] and rays[i].
    virtual void generateRays(const float* times, const Vector2* filmPositions, const Vector2* lensSamples,
                              int count, Float4* weights, Ray* rays) = 0;
    /// The film position at which point is seen at time through the aperture point of
    /// lensSample ((0.5, 0.5) for its centre); (+infinity, +infinity) when it cannot be seen.
    virtual Vector2& projectToFilm(Vector2& out, float time, const Pos& point, Vector2 lensSample) const = 0;
    /// For a point found by a light path: the film position and camera ray that see it, and the
    /// camera importance of the connection (0: not visible).
    virtual Float4& connectToPoint(Float4& importance, float time, const Pos& point, Vector2 lensSample, Ray& ray,
                                   Vector2& filmPosition) const = 0;
    virtual bool hasInverseSquareFalloff() const = 0;
    /// World-space size of one pixel at point; with a normal, measured on the plane through the
    /// point with that orientation.
    virtual float pixelFootprint(float time, const Pos& point, const Dir* normal, float outsideScale) const = 0;
    /// False only when the box (minimum, maximum) is certainly outside the view at time.
    virtual bool intersectsFrustum(float time, const Pos& boxMin, const Pos& boxMax) const = 0;
};

} // namespace Velmix::Abstract

#pragma once
// The start of a camera path of a cache's precompute pass: a camera ray through a film point
// drawn uniformly over the render region.

#include "base/geometry/Float4.h"
#include "base/geometry/Pixel.h"
#include "base/geometry/Vector.h"
#include "core/cameras/Camera.h"
#include "core/cameras/FilmRay.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/scene/ShadeContext.h"

#include <algorithm>
#include <limits>

namespace Velmix {

/// Makes root the primary ray, at mid-shutter, through the film point of sampler's dimensions 0-1
/// spread over the region [region[0], region[1]) and the lens point of its lens pair; film
/// receives the film point, weight the camera's. Returns the region's pixel under the point.
inline Pixel startPrecomputeCameraPath(const Abstract::Camera& camera, Abstract::PixelSampler& sampler,
                                       const Pixel region[2], ShadeContext& root, Vector2& film, Float4& weight) {
    root.time = 0.5f;
    root.rayType = ShadeContext::RAY_DIRECT;
    root.sampler = &sampler;

    const Vector2 origin(float(region[0].x), float(region[0].y));
    const Vector2 size(float(region[1].x - region[0].x), float(region[1].y - region[0].y));
    Vector2 u;
    sampler.get2D(0, 1, &u);
    film = Vector2(origin.x + size.x * u.x, origin.y + size.y * u.y);
    const CameraRay ray = filmRay(camera, sampler, film, 0.5f, weight);
    root.rayOrigin = ray.origin;
    root.rayDirection = ray.direction;
    root.rayStart = 0.f;
    root.rayEnd = std::numeric_limits<float>::infinity();

    const Pixel& resolution = camera.resolution();
    const Pixel pixel(std::clamp(int(film.x), region[0].x, region[1].x - 1),
                      std::clamp(int(film.y), region[0].y, region[1].y - 1));
    root.imageCoords = Vector2(film.x / float(std::max(resolution.x, 1)), film.y / float(std::max(resolution.y, 1)));
    root.pixelIndex = pixel.y * resolution.x + pixel.x;
    return pixel;
}

} // namespace Velmix

#pragma once
// The camera ray of one sample through a given film position: what the render engines and the
// caches' precompute passes share of turning a sample into a primary ray.

#include "base/geometry/Float4.h"
#include "base/geometry/Vector.h"
#include "core/cameras/Camera.h"
#include "core/cameras/CameraRay.h"
#include "core/randomSamplers/PixelSampler.h"

namespace Velmix {

/// The sampler dimensions of a camera sample's lens pair.
constexpr int CAMERA_LENS_DIMENSION = 2;

/// The ray through film at time, through the aperture point of an already drawn lens pair; weight
/// receives the camera's weight.
inline CameraRay filmRay(const Abstract::Camera& camera, const Vector2& film, float time, const Vector2& lensPair,
                         Float4& weight) {
    CameraRay ray;
    camera.generateRays(&time, &film, &lensPair, 1, &weight, &ray);
    return ray;
}

/// The ray through film at time, through the aperture point of sampler's lens pair
/// (CAMERA_LENS_DIMENSION); weight receives the camera's weight, lens (when given) the lens pair.
inline CameraRay filmRay(const Abstract::Camera& camera, Abstract::PixelSampler& sampler, const Vector2& film,
                         float time, Float4& weight, Vector2* lens = nullptr) {
    Vector2 lensPair;
    sampler.get2D(CAMERA_LENS_DIMENSION, 1, &lensPair);
    if (lens != nullptr) {
        *lens = lensPair;
    }
    return filmRay(camera, film, time, lensPair, weight);
}

} // namespace Velmix

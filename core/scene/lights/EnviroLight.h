#pragma once
// The lights of everything outside the scene: the environment light and the sun lights. They sit
// on a sphere around the scene (center, radius) and answer, besides the Light operations, for rays
// that leave the scene.

#include "core/scene/lights/Light.h"

namespace Velmix::Abstract {

class EnviroLight : public Light {
public:
    /// Radiance of the environment for a ray that left the scene (origin, direction of travel from
    /// the environment towards the origin); the pdf lane holds (1 - f) p + f portalPdf with p the
    /// light's own direction density and f its portal fraction (0 without portals).
    virtual Rgb radianceForRay(float time, const Ray& ray, float portalPdf) const = 0;

    /// x ((1 - f) p + f portalPdf) / p for the direction of travel seen from origin: replaces the
    /// light's own direction density p inside a caller's product x by the portal-mixed density.
    /// 100000 when p is 0 (or not a number); x unchanged when f is 0.
    virtual float applyPortalPdf(float time, const Pos& origin, const Dir& direction, float x,
                                 float portalPdf) const = 0;

    /// Centre of the scene's bounding box (the origin when the box is invalid).
    Pos center;
    /// 0.525 times the scene box's diagonal (1 when the box is invalid).
    float radius = 1.f;
    /// True for the sun lights: the light setup keeps the environment light across frames while
    /// the environment is unchanged, and rebuilds the sun every frame.
    bool isSun = false;
};

} // namespace Velmix::Abstract

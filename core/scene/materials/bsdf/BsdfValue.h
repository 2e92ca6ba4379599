#pragma once
// What a BSDF returns for one direction: f * |cos| per component, never divided by the density.

#include "base/geometry/Rgb.h"

namespace Velmix {

struct BsdfValue {
    /// Diffuse reflection.
    Rgb diffuse;
    /// Diffuse transmission to the other side of the surface.
    Rgb translucency;
    /// Glossy and mirror reflection lobes.
    Rgb reflection;
    /// Glossy and clear refraction lobes.
    Rgb refraction;

    Rgb total() const { return (diffuse + translucency) + (reflection + refraction); }
};

} // namespace Velmix

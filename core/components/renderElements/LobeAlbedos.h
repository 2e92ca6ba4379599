#pragma once
// What the material's scattering function leaves at a hit for the render elements: the albedos
// of its four lobe groups (working space, times the reflectance scale) and its total albedo.

#include "base/geometry/Float4.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

/// Albedo of lobe group k: 0 diffuse, 1 translucency, 2 reflection, 3 refraction.
inline Float4 lobeAlbedo(const ShadeContext& context, int k) {
    const BsdfState& s = context.bsdfState;
    switch (k) {
    case 0:
        return s.diffuse.asFloat4();
    case 1:
        return s.translucency.asFloat4();
    case 2:
        return s.reflection.asFloat4();
    default:
        return s.refraction.asFloat4();
    }
}

/// The channel average of everything the surface scatters: its specular and non-specular parts.
inline float totalAlbedo(const ShadeContext& context) {
    return context.bsdfState.specularAverage + context.bsdfState.nonSpecularAverage;
}

} // namespace Velmix

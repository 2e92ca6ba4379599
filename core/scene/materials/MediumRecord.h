#pragma once
// The participating medium on one side of a surface, evaluated into a fixed-size record.

#include "base/geometry/Rgb.h"

#include <cstdint>

namespace Velmix {

class SceneInstance;
namespace Abstract {
class Material;
}

struct MediumRecord {
    /// Material whose medium this is; null for the default medium (vacuum).
    const Abstract::Material* material = nullptr;
    /// Instance of the hit when the record describes the medium of the material just hit.
    const SceneInstance* instance = nullptr;
    /// Absorption coefficient per unit length.
    Rgb attenuation;
    /// Volume emission per unit length.
    Rgb emission;
    /// Single-scattering albedo; 0 in every channel whose attenuation is not positive.
    Rgb albedo;
    /// Phase-function mean cosine.
    float meanCosine = 0.f;
    /// Refraction index of refraction.
    float refractIor = 1.f;
    /// Fresnel (reflection) index of refraction.
    float fresnelIor = 1.f;
    /// Bit value 1: subsurface mode; bit value 2: single scattering only.
    std::int32_t volumeFlags = 0;

    /// The default medium: no material, black coefficients, both indices 1.
    static const MediumRecord DEFAULT;
};

} // namespace Velmix

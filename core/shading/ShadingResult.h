#pragma once
// The radiance gathered at one shading point, split by render-element component. Every operation
// of the path step adds into a result that its caller zeroed; a child's result is gathered in a
// zeroed local one and merged with a weight. Colours are in the wide-gamut working space; their
// fourth lane is 0 unless stated.

#include "base/geometry/Float4.h"
#include "base/geometry/Rgb.h"

#include <xmmintrin.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Velmix {

struct ShadingResult {
    /// Component order of indirect and direct.
    enum Component : int { DIFFUSE = 0, TRANSLUCENCY = 1, REFLECT = 2, REFRACT = 3, COMPONENT_COUNT = 4 };

    /// Light that occluders kept from the point: unshadowed minus shadowed estimate.
    Rgb shadows;
    /// Fraction of the view that passes through every surface along the ray; alpha is 1 minus it.
    float transparency = 0.f;
    /// Radiance of lights and the environment seen directly by the ray; lane 3 sums the
    /// light-sampling densities reported with them (the parent's multiple importance sampling).
    Float4 lightEmission;
    /// Emission of materials and media seen by the ray, and the exit colour.
    Rgb otherEmission;
    /// Light that arrives through other surfaces, per component.
    Rgb indirect[COMPONENT_COUNT];
    /// Light that arrives from lights, per component.
    Rgb direct[COMPONENT_COUNT];
    /// Diffuse colour seen through specular reflection and refraction.
    Rgb visibleDiffuse;
    /// Path length from a specular surface to the surface seen in it.
    float specularDistance = 0.f;
    /// Emission seen through specular continuations.
    Rgb specularEmission;
    /// Sum of the shading normals seen in mirror reflections.
    Float4 specularNormals;
    /// Direct light scattered in media.
    Rgb volumetricDirect;
    /// Indirect light scattered in media.
    Rgb volumetricIndirect;

    /// Adds a child's result scaled by weight: every colour times the weight, transparency and
    /// the specular distance times the weight's channel mean, lane 3 of lightEmission unweighted.
    void merge(const ShadingResult& local, const Rgb& weight);

    /// Back to zero in every member (as a new result): one 16-byte zero store per four lanes,
    /// cheaper than a block fill (string instruction) for a record this small.
    void clear() {
        static_assert(std::is_trivially_copyable_v<Rgb> && std::is_trivially_copyable_v<Float4>);
        static_assert(sizeof(ShadingResult) % sizeof(Float4) == 0 && alignof(ShadingResult) >= alignof(Float4));
        clearBlocks(std::make_index_sequence<sizeof(ShadingResult) / sizeof(Float4)>());
    }

    /// The sum of indirect, direct and both volumetric parts: what a continuation carries back.
    Rgb gathered() const {
        Rgb sum = volumetricDirect + volumetricIndirect;
        for (int j = 0; j < COMPONENT_COUNT; ++j) {
            sum += indirect[j] + direct[j];
        }
        return sum;
    }
    /// The beauty: emission, indirect, direct and volumetric light together.
    Rgb total() const { return gathered() + Rgb(lightEmission & xyzMask()) + otherEmission; }

private:
    template <std::size_t... I>
    void clearBlocks(std::index_sequence<I...>) {
        float* lanes = reinterpret_cast<float*>(this);
        const __m128 zero = _mm_setzero_ps();
        (_mm_store_ps(lanes + 4 * I, zero), ...);
    }
};

/// Room for a result on the stack that is not zeroed when made: cleared() clears it and hands it
/// out, so a loop that needs a fresh result per pass clears it once per pass and no more.
class ScratchResult {
public:
    ShadingResult& cleared() {
        // A result is an implicit-lifetime type: the byte array provides its storage.
        ShadingResult& result = *std::launder(reinterpret_cast<ShadingResult*>(m_storage));
        result.clear();
        return result;
    }

private:
    alignas(ShadingResult) std::byte m_storage[sizeof(ShadingResult)];
};

} // namespace Velmix

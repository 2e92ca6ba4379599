#pragma once
// Per-shading-point state of a BSDF, embedded in every shading context and copied with it. A
// BSDF's setup fills it; sample, evaluate and sampleSpecular read it alone, so one BSDF object
// serves every worker thread at once.

#include "core/scene/materials/bsdf/BsdfLobe.h"

#include "base/geometry/Dir.h"
#include "base/geometry/Rgb.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Velmix {

class BsdfState {
public:
    static constexpr int MAX_LOBES = 10;

    /// Lobe i, 0 <= i < lobeCount.
    const BsdfLobe& lobe(int i) const { return *std::launder(reinterpret_cast<const BsdfLobe*>(m_lobes[i])); }
    BsdfLobe& lobe(int i) { return *std::launder(reinterpret_cast<BsdfLobe*>(m_lobes[i])); }

    bool isFull() const { return lobeCount >= MAX_LOBES; }

    /// Back to the state of a fresh one (no lobes, zero colours and normals, not set up); the
    /// storage of the lobes is left as it is.
    void clear() {
        lobeCount = 0;
        diffuse = Rgb();
        translucency = Rgb();
        reflection = Rgb();
        refraction = Rgb();
        specularAverage = 0.f;
        nonSpecularAverage = 0.f;
        specularMax = 0.f;
        nonSpecularMax = 0.f;
        roughAlbedo = 0.f;
        isSetUp = false;
        geometricNormal = Dir();
        shadingNormal = Dir();
    }

    /// Constructs a lobe at index lobeCount and increments the count. The caller checks isFull().
    template <typename L, typename... Args>
    L& addLobe(Args&&... args) {
        static_assert(std::is_base_of_v<BsdfLobe, L> && sizeof(L) == sizeof(BsdfLobe) &&
                      alignof(L) <= alignof(BsdfLobe) && std::is_trivially_destructible_v<L>);
        L* lobe = ::new (static_cast<void*>(m_lobes[lobeCount])) L(std::forward<Args>(args)...);
        ++lobeCount;
        return *lobe;
    }

    /// Copies a lobe of any type into the next slot (lobes are plain records). The caller
    /// checks isFull().
    BsdfLobe& appendCopy(const BsdfLobe& lobe) {
        std::byte* slot = m_lobes[lobeCount];
        __builtin_memcpy(static_cast<void*>(slot), static_cast<const void*>(&lobe), sizeof(BsdfLobe));
        ++lobeCount;
        return *std::launder(reinterpret_cast<BsdfLobe*>(slot));
    }

    /// Number of lobes in use; a fresh or reused context has 0.
    int lobeCount = 0;
    /// Diffuse reflectance (working colour space).
    Rgb diffuse;
    /// Diffuse transmittance.
    Rgb translucency;
    /// Total reflection colour after Fresnel weighting.
    Rgb reflection;
    /// Total refraction colour.
    Rgb refraction;
    /// Channel average of the summed colours of the specular lobes (roughness exactly 0).
    float specularAverage = 0.f;
    /// Channel average of diffuse + translucency + the colours of the non-specular lobes.
    float nonSpecularAverage = 0.f;
    /// Largest channel of the specular sum.
    float specularMax = 0.f;
    /// Largest channel of the non-specular sum.
    float nonSpecularMax = 0.f;
    /// Channel average of diffuse + translucency plus, per lobe, roughness times its colour's average.
    float roughAlbedo = 0.f;
    /// Set by the caller after setup; cleared with lobeCount when a context is reused.
    bool isSetUp = false;
    /// Written by the caller right after setup.
    Dir geometricNormal;
    Dir shadingNormal;

private:
    // Last, so that the fields above share cache lines with the context's fields before them.
    alignas(BsdfLobe) std::byte m_lobes[MAX_LOBES][sizeof(BsdfLobe)];
};

} // namespace Velmix

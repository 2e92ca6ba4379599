#pragma once
// One scattering component of a surface at one shading point, constructed in place inside a
// BsdfState by a BSDF's setup. A lobe is self-contained: its colour carries every weight (Fresnel,
// energy split, layer coverage); frame, shape parameters and flags are stored in the record.
// Lobes have no destructor: they are overwritten in place and never freed.
//
// Every lobe type has exactly the size of BsdfLobe and adds no field, so the state can hold any
// of them in the same slot.

#include "base/common/Memory.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Rgb.h"
#include "core/scene/materials/bsdf/LobeMath.h"

#include <bit>
#include <cstdint>

namespace Velmix {

struct BsdfValue;

/// Bits of the material's bsdfFlags word that the lobes read.
namespace BsdfFlags {
/// GGX: use the Fresnel term of the microfacet normal in place of the one about the normal.
inline constexpr int MICROFACET_FRESNEL = 1;
/// Ashikhmin and GGX: multiply the colour by the energy-compensation factor.
inline constexpr int ENERGY_COMPENSATION = 2;
/// ModularBsdf: clamped energy split between refraction, translucency and diffuse.
inline constexpr int CLAMPED_SPLIT = 4;
} // namespace BsdfFlags

class BsdfLobe : public Object {
public:
    /// Draws a direction from the lobe with the uniform pair (u, v). Returns false when the
    /// direction is unusable (the caller drops it). ng is the geometric normal, wo points to the
    /// viewer.
    virtual bool sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const = 0;

    /// The mirror or clear-glass direction of a specular lobe with its weight (the colour; the
    /// caller divides by the probability of its pick). u is not used by any lobe.
    virtual Dir sampleSpecular(const Dir& ng, const Dir& wo, float u, Rgb& weight) const = 0;

    /// Adds the lobe's value (f * |cos|) to one component of each of the count entries and w times
    /// its own density to each density. Never writes zeros: rejected entries stay as they were.
    virtual void evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                          float* pdfs) const = 0;

    float roughness() const { return color[3]; }
    /// Colour without the roughness lane.
    Rgb colorRgb() const { return Rgb(color.asFloat4() & xyzMask()); }

    Dir tangent() const { return Dir(frame[0][0], frame[1][0], frame[2][0]); }
    Dir bitangent() const { return Dir(frame[0][1], frame[1][1], frame[2][1]); }
    Dir normal() const { return Dir(frame[0][2], frame[1][2], frame[2][2]); }
    /// Fresnel index ratio (GGX lobes).
    float fresnelIor() const { return frame[0][3]; }
    int bsdfFlags() const { return std::bit_cast<std::int32_t>(frame[2][3]); }

    /// World direction in the lobe's frame: (U.d, V.d, N.d).
    Dir toLocal(const Dir& d) const {
        const Float4 v = d.asFloat4();
        return Dir((broadcast<0>(v) * frame[0] + broadcast<1>(v) * frame[1] + broadcast<2>(v) * frame[2]) & xyzMask());
    }
    /// Local (x, y, z) to world: x U + y V + z N.
    Dir toWorld(const Dir& l) const {
        return Dir((l.x() * tangent().asFloat4() + l.y() * bitangent().asFloat4()) + l.z() * normal().asFloat4());
    }

    /// First shape parameter (meaning per lobe type).
    float p1 = 0.f;
    /// Second shape parameter.
    float p2 = 0.f;
    /// The lobe's colour; the fourth lane is its roughness (exactly 0: specular lobe).
    Rgb color;
    /// Rows of the 3 x 3 matrix whose columns are U, V, N; row i = (U_i, V_i, N_i, extra_i). The
    /// fourth lane of row 0 holds the Fresnel index ratio, that of row 2 the bsdfFlags bits.
    Float4 frame[3];

protected:
    BsdfLobe() = default;
    BsdfLobe(const Rgb& lobeColor, float lobeRoughness, const Dir& u, const Dir& v, const Dir& n, int flags,
             float fresnelRatio = 1.f);
    /// The mirror direction of wo about N, weighted by the colour when it lies above ng.
    Dir mirrorSpecular(const Dir& ng, const Dir& wo, Rgb& weight) const;
    /// out = wo mirrored about the microfacet normal m; true when out lies above both the
    /// shading and the geometric normal ng.
    bool reflectAbout(const Dir& m, const Dir& ng, const Dir& wo, Dir& out) const {
        out = LobeMath::mirror(m, wo);
        return dot(out, normal()) > 0.f && dot(out, ng) > 0.f;
    }

    BsdfLobe(const BsdfLobe&) = default;
    BsdfLobe& operator=(const BsdfLobe&) = default;
    ~BsdfLobe() = default;
};

} // namespace Velmix

#pragma once
// The environment light's sampler for an environment without a map: one colour from every
// direction, directions drawn uniformly over the sphere.

#include "core/scene/lights/EnviroDraw.h"
#include "core/scene/lights/IrradianceForm.h"

#include "base/geometry/Pos.h"

namespace Velmix {

class EnviroLookup;

class UniformSampler {
public:
    static constexpr bool IS_SUN = false;

    /// Reads lights.envResolution only for its type (another type throws the type-mismatch
    /// Exception) and evaluates the environment once.
    explicit UniformSampler(const EnviroLookup& lookup);

    /// Mean luminance of the colour.
    float powerFactor() const { return m_meanLuminance; }
    /// pi x mean luminance with bit 0 of the mode set, 4 pi x mean luminance otherwise.
    float irradianceForNormal(const Dir& normal, int mode) const;
    Rgb radiance(const EnviroLookup&, float, const Pos&, const Dir&) const { return m_colour; }
    float density(const EnviroLookup&, float, const Pos&, const Dir&, const Rgb&) const;
    bool draw(const EnviroLookup& lookup, float time, float u, float v, EnviroDraw& out) const;

    const Rgb& colour() const { return m_colour; }

private:
    Rgb m_colour;
    float m_meanLuminance = 0.f;
};

} // namespace Velmix

#pragma once
// The sun light's sampler for a disc of one colour: directions drawn uniformly over the cone of
// the disc around the direction the light travels.

#include "core/scene/lights/EnviroDraw.h"
#include "core/scene/lights/LightMath.h"
#include "core/scene/lights/SunDisc.h"

#include "base/geometry/Pos.h"

namespace Velmix {

class EnviroLookup;
class Sun;

class SunSampler {
public:
    static constexpr bool IS_SUN = true;
    /// The smallest disc, as a multiple of Sun::PROJECTED_HALF_ANGLE: a sun of size 0 (or a size
    /// that is not a number) shines through a disc this small, so its density stays finite.
    static constexpr float MIN_SIZE = 0.01f;

    /// Half angle of the sun's disc: PROJECTED_HALF_ANGLE x |sizeMult|, at least MIN_SIZE times it.
    static float halfAngle(const Sun& sun);
    /// 1 - cos(angle), accurate for the tiny angles of a sun.
    static double oneMinusCos(double angle);

    /// From the scene's Sun record.
    explicit SunSampler(const EnviroLookup& lookup);

    /// The disc's irradiance over 4 pi: its mean radiance over the whole sphere.
    float powerFactor() const { return m_irradiance * Detail::INV_FOUR_PI; }
    /// SunDisc::irradianceForNormal of the disc's irradiance.
    float irradianceForNormal(const Dir& normal, int mode) const {
        return m_disc.irradianceForNormal(m_irradiance, normal, mode);
    }
    /// The colour inside the disc's cone, black outside.
    Rgb radiance(const EnviroLookup&, float, const Pos&, const Dir& travel) const;
    float density(const EnviroLookup&, float, const Pos&, const Dir& travel, const Rgb&) const;
    bool draw(const EnviroLookup& lookup, float time, float u, float v, EnviroDraw& out) const;

    const Dir& direction() const { return m_disc.direction; }
    float cosHalfAngle() const { return m_disc.cosHalfAngle; }
    float pdf() const { return m_pdf; }
    float irradiance() const { return m_irradiance; }

private:
    SunDisc m_disc;
    Detail::EmissionFrame m_frame{Dir(0.f, 0.f, 1.f)};
    Rgb m_colour;
    /// 1 - cos of the half angle.
    double m_oneMinusCos = 0.0;
    float m_pdf = 0.f;
    float m_irradiance = 0.f;
};

} // namespace Velmix

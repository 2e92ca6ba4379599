#include "base/geometry/MathConstants.h"
#include "core/api/SkyShader.h"

#include "core/api/ExportText.h"

#include "base/geometry/RandomMath.h"
#include "core/randomSamplers/Xorshift128Rng.h"
#include "core/shaders/SkyModels.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/geometry/ColorSpaces.h"
#include "base/xml/XmlWriterNode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

using Math::PI;
constexpr float TWO_PI = 6.2831855f;
constexpr float HALF_PI = 1.5707964f;
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
/// Wavelength of the first colour-matching row and the step between rows, nm.
constexpr float CMF_FIRST = 360.f;
constexpr float CMF_STEP = 5.f;

float acosClamped(float c) {
    return std::acos(std::clamp(c, -1.f, 1.f));
}

/// atan2 moved into [0, 2 pi).
float azimuth(float y, float x) {
    const float phi = std::atan2(y, x);
    return phi < 0.f ? phi + TWO_PI : phi;
}

/// trunc(v) limited to [0, size - 1]; NaN and negative values give 0.
int texelIndex(float v, int size) {
    if (!(v >= 0.f)) {
        return 0;
    }
    return int(std::min(v, float(size - 1)));
}

/// Linear sRGB of the first three lanes read as CIE XYZ.
Rgb xyzToRgb(const Float4& xyz) {
    return XYZ2linRGBMatrix * Rgb(xyz[0], xyz[1], xyz[2]);
}

} // namespace

struct SkyShader::State : Polymorphic {
    Sun sun;
    SkyParams params;
    Rgb groundRadiance{NAN_F, NAN_F, NAN_F};
    float cosSunRadius = NAN_F;
    SkyModels::HosekSpectralState hwSpectral{};
    SkyModels::HosekXyzState hwXyz{};
    /// [channel x, y, Y][parameter A..E].
    float perez[3][5] = {{NAN_F}};
    /// x, y, Y at the zenith divided by the Perez function of the zenith.
    float zenith[3] = {NAN_F, NAN_F, NAN_F};
    float zenithLuminance = NAN_F;
    Rgb sunTint{NAN_F, NAN_F, NAN_F};

    float discRadius() const { return Sun::PROJECTED_HALF_ANGLE * sun.sizeMult; }
    /// The sky model's colour above the horizon blend, at z = dir.z.
    Rgb modelSky(const Dir& dir, float w) const;
    /// The texel or colour of the disc seen along dir (inside the disc).
    Rgb discRadiance(const Dir& dir) const;
};

SkyShader::SkyShader() : m_state(makeAuto<State>()) {}

SkyShader::SkyShader(const SkyShader& other) : m_state(makeAuto<State>(*other.m_state)) {}

SkyShader& SkyShader::operator=(const SkyShader& other) {
    if (this != &other) {
        AutoPtr<State> copy = makeAuto<State>(*other.m_state);
        m_state = std::move(copy);
    }
    return *this;
}

SkyShader::~SkyShader() = default;

const SkyParams& SkyShader::getParams() const {
    return m_state->params;
}

const Sun& SkyShader::getSun() const {
    return m_state->sun;
}

const Rgb& SkyShader::getGroundRadiance() const {
    return m_state->groundRadiance;
}

void SkyShader::init(const SkyParams* params, const Sun* sun) {
    State& s = *m_state;
    s.sun = sun ? *sun : Sun();
    s.params = params ? *params : SkyParams();
    const SkyParams& p = s.params;

    const Rgb& c = s.sun.color;
    if (c.r() <= 0.f && c.g() <= 0.f && c.b() <= 0.f) {
        s.sunTint = Rgb(0.f, 0.f, 0.f);
    } else {
        const float bleed = p.tilkfakeSunColorbleed;
        s.sunTint = c / c.average() * bleed + Rgb(1.f, 1.f, 1.f) * (1.f - bleed);
    }
    s.cosSunRadius = std::cos(s.discRadius());

    const Dir& to = s.sun.dirTo;
    const float thetaS = std::min(std::acos(std::min(to.z(), 1.f)), HALF_PI);
    // The published tables end at turbidity 1 and 10: the models never read beyond them.
    const float turbidity = SkyModels::clampTurbidity(p.turbidity);

    const SkyModels::PreethamPerez perez = SkyModels::preethamPerez(turbidity);
    std::copy(&perez.coefficients[0][0], &perez.coefficients[0][0] + 15, &s.perez[0][0]);
    s.zenithLuminance = SkyModels::preethamZenithLuminance(turbidity, thetaS);
    const float zenith[3] = {SkyModels::preethamZenithChromaticity(false, turbidity, thetaS),
                             SkyModels::preethamZenithChromaticity(true, turbidity, thetaS),
                             s.zenithLuminance};
    for (int channel = 0; channel < 3; ++channel) {
        const float f0 = SkyModels::perezFunction(s.perez[channel], 1.f, thetaS);
        s.zenith[channel] = zenith[channel] / std::max(1e-6f, f0);
    }

    const Rgb wide = linRGB2linWideRGBMatrix * p.groundColor;
    const Rgb balanced = wide * Rgb(1.0886915f, 0.97938466f, 0.7464757f);
    const XYZ albedo = linWideRGB2XYZMatrix * XYZ(balanced.r(), balanced.g(), balanced.b());
    const float albedos[3] = {albedo.x(), albedo.y(), albedo.z()};
    SkyModels::initXyzState(s.hwXyz, turbidity, albedos, HALF_PI - thetaS);
    SkyModels::initSpectralState(s.hwSpectral, HALF_PI - thetaS, turbidity,
                                 (albedo.x() + albedo.y() + albedo.z()) / 3.f);

    if (p.skyAffectGround) {
        const auto start = std::chrono::steady_clock::now();
        const float blur = s.params.horizonBlur;
        s.params.horizonBlur = 0.f;
        s.groundRadiance = Rgb(0.5f, 0.5f, 0.5f);
        constexpr int ROWS = 44;
        constexpr int COLUMNS = 2 * ROWS;
        Rgb sum;
        for (int i = 0; i < ROWS; ++i) {
            const float u = (float(i) + 0.5f) / float(ROWS);
            const float r = std::sqrt(u);
            const float z = std::sqrt(1.f - u);
            for (int j = 0; j < COLUMNS; ++j) {
                const float phi = (float(j) + 0.5f) / float(COLUMNS) * TWO_PI;
                sum += evalSky(Dir(r * std::cos(phi), r * std::sin(phi), z));
            }
        }
        Rgb irradiance = sum / float(ROWS * COLUMNS);
        if (s.sun.active) {
            // The disc's irradiance over pi; a sun below the horizon lights no ground.
            irradiance += s.sun.color * (2.f * (1.f - std::cos(s.discRadius())) * std::max(0.f, to.z()));
        }
        s.groundRadiance = p.groundColor * irradiance;
        s.params.horizonBlur = blur;
        const auto ticks =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                .count();
        DEBUG_PRINT(u"SkyShader::skyIrradiance: " + toString(ticks));
    } else {
        s.groundRadiance = p.groundColor * (p.multiplier * 20.f);
    }
}

Rgb SkyShader::State::modelSky(const Dir& dir, float w) const {
    const float z = dir.z();
    // Near and below the horizon the models see a direction just above it.
    const float zenithCos = z < 0.001f ? normalize(Dir(dir.x(), dir.y(), 0.001f)).z() : z;
    const Dir& to = sun.dirTo;
    switch (params.skyModel) {
    case SkyParams::HOSEK_WILKIE: {
        const float gamma = acosClamped(dot(dir, to));
        const Rgb sky = xyzToRgb(Float4(SkyModels::xyzRadiance(hwXyz, zenithCos, gamma, 0),
                                        SkyModels::xyzRadiance(hwXyz, zenithCos, gamma, 1),
                                        SkyModels::xyzRadiance(hwXyz, zenithCos, gamma, 2), 0.f)) *
                        params.multiplier;
        return max(groundRadiance * (1.f - w) + sky * w, Rgb(0.f, 0.f, 0.f));
    }
    case SkyParams::PREETHAM: {
        const float gamma = acosClamped(dot(dir, to));
        const float c = std::fabs(zenithCos) < 1e-4f ? 1e-4f : zenithCos;
        float v[3];
        for (int channel = 0; channel < 3; ++channel) {
            v[channel] =
                std::max(1e-6f, SkyModels::perezFunction(perez[channel], c, gamma)) * zenith[channel];
        }
        const float x = v[0];
        const float y = v[1];
        const float luminance = v[2];
        const Rgb sky = xyzToRgb(Float4(x * luminance / y, luminance, (1.f - x - y) * luminance / y, 0.f)) *
                        params.multiplier;
        return groundRadiance * (1.f - w) + sky * w;
    }
    case SkyParams::TILKFAKE: {
        const float t = std::max(0.f, (z - 0.29f) * 1.4084506f);
        const Rgb base = params.tilkfakeZenithColor * t + params.tilkfakeHorizonColor * (1.f - t);
        const float cg = std::clamp(dot(dir, to), -1.f, 1.f);
        const float side = std::max(cg, 0.f);
        const float glow = std::exp(-2.27f * std::acos(cg)) * 5.f * params.tilkfakeSundiskGlow +
                           side * side * params.tilkfakeSunsideGlow;
        const Rgb sky = base * 12.f * (Rgb(1.f, 1.f, 1.f) + sunTint * glow) * params.multiplier;
        return groundRadiance * (1.f - w) + sky * w;
    }
    default:
        VELMIX_STOP();
    }
}

Rgb SkyShader::State::discRadiance(const Dir& dir) const {
    const Bitmap<Rgb, 1>& texture = sun.texture;
    if (!sun.textured || texture.isEmpty()) {
        return sun.color;
    }
    const Dir& to = sun.dirTo;
    const float m = 1.f / discRadius();
    const float thetaS = acosClamped(to.z());
    float phiS = azimuth(to.y(), to.x());
    const float theta = acosClamped(dir.z());
    const float phi = azimuth(dir.y(), dir.x());
    if (phiS - phi > PI) {
        phiS -= TWO_PI;
    } else if (phiS - phi < -PI) {
        phiS += TWO_PI;
    }
    const float k = std::max(1e-6f, std::min(PI * m, std::sqrt(std::max(0.f, 1.f - to.z() * to.z()))));
    const int x =
        texelIndex(((phi - phiS) * k * m + 1.f) * 0.5f * float(texture.getWidth()), texture.getWidth());
    const int y =
        texelIndex(((theta - thetaS) * m + 1.f) * 0.5f * float(texture.getHeight()), texture.getHeight());
    return texture(x, y);
}

Rgb SkyShader::evalSky(const Dir& dir) const {
    const State& s = *m_state;
    const float z = dir.z();
    const float blur = s.params.horizonBlur;
    const float w = std::min(1.f, (z / blur + 1.f) * 0.5f);
    Rgb result = z > -blur ? s.modelSky(dir, w) : s.groundRadiance;
    if (s.sun.active && !s.sun.separateSampling && dot(dir, s.sun.dirTo) > s.cosSunRadius) {
        result += s.discRadiance(dir);
    }
    return result;
}

void SkyShader::evalSunTexture(Bitmap<Rgb, 1>& bitmap) const {
    const State& s = *m_state;
    const Dir& to = s.sun.dirTo;
    const float radius = Sun::PROJECTED_HALF_ANGLE;
    const float size = s.sun.sizeMult * radius;
    const float thetaS = acosClamped(to.z());
    const float phiS = azimuth(to.y(), to.x());
    const float k = std::max(1e-6f, std::min(PI / size, std::sqrt(std::max(0.f, 1.f - to.z() * to.z()))));
    const int width = bitmap.getWidth();
    const int height = bitmap.getHeight();

    // Along a row the polar angle is constant, so the spectrum before limb darkening is too: the
    // row's colour is a polynomial in the limb cosine whose six XYZ coefficients are integrated
    // once per row.
    float limb[Detail::CIE_1931_ROWS][6];
    for (int cmf = 0; cmf < Detail::CIE_1931_ROWS; ++cmf) {
        SkyModels::limbDarkening(CMF_FIRST + CMF_STEP * float(cmf), limb[cmf]);
    }
    for (int y = 0; y < height; ++y) {
        const float theta = std::fabs((2.f * float(y) / float(height) - 1.f) * size + thetaS);
        const float thetaVisible = std::acos(std::max(0.f, std::cos(theta)));
        Float4 terms[6];
        for (int cmf = 0; cmf < Detail::CIE_1931_ROWS; ++cmf) {
            const float direct =
                SkyModels::solarDirect(s.hwSpectral, thetaVisible, CMF_FIRST + CMF_STEP * float(cmf));
            const Float4 weighted = Detail::CIE_1931_2DEG[cmf] * (direct * CMF_STEP);
            for (int i = 0; i < 6; ++i) {
                terms[i] += weighted * limb[cmf][i];
            }
        }
        for (int x = 0; x < width; ++x) {
            const float phi = (2.f * float(x) / float(width) - 1.f) * size / k + phiS;
            const float sinTheta = std::sin(theta);
            const Dir d(sinTheta * std::cos(phi), sinTheta * std::sin(phi), std::cos(theta));
            const float gamma = std::acos(std::min(1.f, dot(d, to))) * 1.02f / s.sun.sizeMult;
            if (!(gamma <= radius)) {
                bitmap(x, y) = Rgb(0.f, 0.f, 0.f);
                continue;
            }
            const float mu = std::max(0.f, SkyModels::limbCosine(s.hwSpectral, gamma));
            Float4 xyz = terms[5];
            for (int i = 4; i >= 0; --i) {
                xyz = xyz * mu + terms[i];
            }
            bitmap(x, y) = xyzToRgb(xyz);
        }
    }
}

Rgb SkyShader::avgSunColor(int samples) const {
    const State& s = *m_state;
    const Dir& to = s.sun.dirTo;
    switch (s.params.skyModel) {
    case SkyParams::HOSEK_WILKIE:
    case SkyParams::PREETHAM: {
        if (samples < 1) {
            return Rgb(0.f, 0.f, 0.f);
        }
        const float thetaS = std::acos(std::clamp(to.z(), 0.01f, 1.f));
        const float radius = Sun::PROJECTED_HALF_ANGLE;
        Xorshift128Rng rng;
        rng.seed(19088743u);
        Float4 sum(0.f);
        for (int i = 0; i < samples; ++i) {
            const float u1 = RandomMath::unitFloat(rng.next());
            const float u2 = RandomMath::unitFloat(rng.next());
            const float gamma = std::sqrt(u1) * radius;
            const float theta =
                std::min(HALF_PI, std::fabs((2.f * u2 - 1.f) * s.sun.sizeMult * radius + thetaS));
            for (int k = 0; k < Detail::CIE_1931_ROWS; ++k) {
                const float radiance =
                    SkyModels::solarRadiance(s.hwSpectral, theta, gamma, CMF_FIRST + CMF_STEP * float(k));
                sum += Detail::CIE_1931_2DEG[k] * (radiance * CMF_STEP);
            }
        }
        return xyzToRgb(sum / float(samples));
    }
    case SkyParams::TILKFAKE: {
        // A sun at or below the horizon keeps the horizon's colour.
        const float sunk = std::min(1.f, acosClamped(to.z()) * 0.63661975f);
        const float b = std::pow(sunk, s.params.tilkfakeSunColorFalloff);
        const float temperature = (1.f - b) * 5777.f + b * 2800.f;
        const Rgb color = xyzToRgb(blackbodyColor(temperature).asFloat4());
        const float largest = std::max(color.r(), std::max(color.g(), color.b()));
        return color / largest * (10000.f * 130.f * 3.f / 2.f);
    }
    default:
        VELMIX_STOP();
    }
}

void SkyShader::exportMap(XmlWriterNode& node) const {
    exportParams(m_state->params, node);
}

void SkyShader::exportParams(const SkyParams& p, XmlWriterNode& node) {
    const SkyParams defaults;
    const auto color = [](const Rgb& c) { return ExportText::rgb(c); };
    const auto differs = [](const Rgb& a, const Rgb& b) { return a.r() != b.r() || a.g() != b.g() || a.b() != b.b(); };
    node.addAttribute(u"class", u"Sky");
    node.addAttribute(u"originalMapClass", u"SkyShader");
    if (p.multiplier != defaults.multiplier) {
        node.addChild(u"multiplier", ExportText::number(p.multiplier));
    }
    if (p.horizonBlur != defaults.horizonBlur) {
        node.addChild(u"horizonBlur", ExportText::number(p.horizonBlur));
    }
    // Always written: a sky map without it is refused on reading.
    node.addChild(u"groundColor", color(p.groundColor));
    if (!p.skyAffectGround) {
        node.addChild(u"skyAffectGround", u"false");
    }
    if (p.turbidity != defaults.turbidity) {
        node.addChild(u"turbidity", ExportText::number(p.turbidity));
    }
    // The model and the gradient model's settings, so that a sky reads back as it was.
    if (p.skyModel != defaults.skyModel) {
        node.addChild(u"skyModel", toString(p.skyModel));
    }
    if (differs(p.tilkfakeZenithColor, defaults.tilkfakeZenithColor)) {
        node.addChild(u"tilkfakeZenithColor", color(p.tilkfakeZenithColor));
    }
    if (differs(p.tilkfakeHorizonColor, defaults.tilkfakeHorizonColor)) {
        node.addChild(u"tilkfakeHorizonColor", color(p.tilkfakeHorizonColor));
    }
    const struct {
        const char16_t* name;
        float value;
        float standard;
    } FACTORS[] = {{u"tilkfakeSundiskGlow", p.tilkfakeSundiskGlow, defaults.tilkfakeSundiskGlow},
                   {u"tilkfakeSunsideGlow", p.tilkfakeSunsideGlow, defaults.tilkfakeSunsideGlow},
                   {u"tilkfakeSunColorbleed", p.tilkfakeSunColorbleed, defaults.tilkfakeSunColorbleed},
                   {u"tilkfakeSunColorFalloff", p.tilkfakeSunColorFalloff, defaults.tilkfakeSunColorFalloff}};
    for (const auto& f : FACTORS) {
        if (f.value != f.standard) {
            node.addChild(f.name, ExportText::number(f.value));
        }
    }
}

} // namespace Velmix

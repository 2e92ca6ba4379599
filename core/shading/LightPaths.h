#pragma once
// The start of a light path, shared by the photon and VPL shooters and by the light-tracing and
// VCM engines: a light chosen from the frame's power-weighted list by one random number (whose
// rest is handed on to the emission sampler), an emitted ray drawn from it, and the power the
// path carries.
//
// Thread rules: reads the frame's light list only; every worker calls it at once.

#include "base/geometry/Float4.h"
#include "base/geometry/Vector.h"
#include "core/scene/lights/LightEmissionSample.h"

namespace Velmix {

class DirectLightingCore;
class ShadeContext;

namespace Abstract {
class Light;
class Material;
} // namespace Abstract

struct LightPathStart {
    const Abstract::Light* light = nullptr;
    /// The light's share of the power list: the probability of having chosen it.
    float selection = 0.f;
    LightEmissionSample sample;
    /// Density of the ray's origin (of its direction for environment lights) times selection.
    float firstPdf = 0.f;
    /// |cos| between the ray and the light's normal; 1 for lights without a surface.
    float cosine = 1.f;
    /// The light's normal is finite (a surface emitter).
    bool surface = false;
    /// radiance x cosine / (both densities x selection), lane 3 zero; zero when the ray carries
    /// nothing or its densities vanish.
    Float4 power;
};

/// Index of the first entry of the frame's power list whose running sum exceeds u times the
/// last one (the last entry when none does); u is rescaled into that entry's interval, at most
/// 0.99999988. -1 for an empty list.
int pickEmittingLight(const DirectLightingCore& lighting, float& u);

/// Chooses a light with choice.x and draws its ray with (rescaled choice.x, choice.y) and point.
/// False when the frame has no light power, or the ray carries nothing.
bool startLightPath(const DirectLightingCore& lighting, float time, const Vector2& choice, const Vector2& point,
                    LightPathStart& start);

/// Glass of the glass mode Hybrid that refracts: camera chains see it refract, light paths (and
/// every other ray) pass it as thin glass.
bool isHybridGlass(const Abstract::Material* material);

/// c's hybrid glass refracts there (c lies on a camera chain): no light-path vertex stands for
/// the light its refraction gathers, since the light paths passed that glass as thin glass.
bool refractsUnlikeLightPaths(const ShadeContext& c);

} // namespace Velmix

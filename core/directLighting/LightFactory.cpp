/*
 * Turns one primitive of a scene instance into a light for direct lighting, or into null when it
 * gives nothing to sample. createLight first settles the material and its emission, then makes a
 * transformed copy of the primitive, and last picks a direction sampler from the emission. A
 * generic lambda carries that sampler to makeLightFor or makeTexturedFor, which recover the
 * concrete copy type, so that shape and sampler are both template arguments of the light. Links,
 * flags and owners are filled in only once a light exists. Tables of emission profiles are kept
 * between calls and shared by the lights that use the same distribution.
 */
#include "core/directLighting/LightFactory.h"

#include "base/common/Exception.h"
#include "base/common/String.h"
#include "base/geometry/MathConstants.h"
#include "core/api/LogMessage.h"
#include "core/api/SettingEnums.h"
#include "core/common/CoreLog.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/SphereLightProjection.h"
#include "core/scene/lights/TexturedTriangleLight.h"
#include "core/scene/lights/TriangleLightProjectionBidir.h"
#include "core/scene/materials/Material.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"

#include <cmath>
#include <cstdint>

namespace Velmix {

namespace {

/// The non-textured light of a primitive copy of type G.
template <typename G, typename S>
AutoPtr<Abstract::Light> makeLight(const G& primitive, const S& sampler, const Rgb& color,
                                   const MtlEmissionParams& emission, int areaMethod) {
    const auto method = AreaLightsMethod(areaMethod);
    // Spheres have no bidirectional variant: every method other than SIMPLE gives them the
    // projection light.
    if constexpr (std::is_same_v<G, TransformedSphere>) {
        if (method == AreaLightsMethod::SIMPLE) {
            return AutoPtr<Abstract::Light>(
                new PrimitiveLightUniform<G, S>(primitive, sampler, color, emission.iesPosition, emission.sharpnessFake));
        }
        return AutoPtr<Abstract::Light>(
            new SphereLightProjection<S>(primitive, sampler, color, emission.iesPosition, emission.sharpnessFake));
    } else {
        if (method == AreaLightsMethod::SIMPLE) {
            return AutoPtr<Abstract::Light>(
                new PrimitiveLightUniform<G, S>(primitive, sampler, color, emission.iesPosition, emission.sharpnessFake));
        }
        // With sharpnessFake set, a request for the bidirectional method falls through to the
        // plain projection light below.
        if (method == AreaLightsMethod::REPROJECT_BIDIR && !emission.sharpnessFake) {
            return AutoPtr<Abstract::Light>(new TriangleLightProjectionBidir<G, S>(
                primitive, sampler, color, emission.iesPosition, emission.sharpnessFake));
        }
        return AutoPtr<Abstract::Light>(
            new TriangleLightProjection<G, S>(primitive, sampler, color, emission.iesPosition, emission.sharpnessFake));
    }
}

/// The light for the dynamic type of the copy, or null when the copy has no area.
template <typename S>
AutoPtr<Abstract::Light> makeLightFor(const Abstract::TransformedPrimitive& copy, const S& sampler, const Rgb& color,
                                      const MtlEmissionParams& emission, int areaMethod) {
    // The generic lambda is instantiated with the concrete copy type, which makeLight needs as G;
    // the area test comes first, so no light is built for a degenerate shape.
    const auto build = [&](const auto& primitive) -> AutoPtr<Abstract::Light> {
        if (!Detail::hasEmittingArea(primitive)) {
            return nullptr;
        }
        return makeLight(primitive, sampler, color, emission, areaMethod);
    };
    if (const auto* sphere = dynamic_cast<const TransformedSphere*>(&copy)) {
        return build(*sphere);
    }
    if (const auto* triangle = dynamic_cast<const TransformedTriangle*>(&copy)) {
        return build(*triangle);
    }
    if (const auto* moving = dynamic_cast<const TransformedAnimatedTriangle*>(&copy)) {
        return build(*moving);
    }
    // Reached by a copy of none of the three types above. A new kind of primitive needs its own
    // branch here, and in makeTexturedFor if it can carry a map.
    VELMIX_STOP();
}

/// What the textured light of a triangle copy needs besides the copy and its sampler.
struct TexturedSource {
    // References only: the struct owns nothing and is built on the stack of createLight for a
    // single call.
    const Abstract::Primitive& primitive;
    const GeometryGroup& group;
    SceneInstance& instance;
    Abstract::Material& material;
    FrameContext& session;
    const MtlEmissionParams& emission;
};

/// The textured light of a triangle copy, or null when the copy has no area.
template <typename S>
AutoPtr<Abstract::Light> makeTexturedFor(const Abstract::TransformedPrimitive& copy, const S& sampler,
                                         const TexturedSource& source) {
    const auto build = [&](const auto& triangle) -> AutoPtr<Abstract::Light> {
        if (!Detail::hasEmittingArea(triangle)) {
            return nullptr;
        }
        using G = std::decay_t<decltype(triangle)>;
        // No colour is passed, unlike in makeLight: the light gets the primitive, group, instance
        // and material instead. G is decayed because decltype of the parameter is a const
        // reference.
        return AutoPtr<Abstract::Light>(new TexturedTriangleLight<G, S>(
            triangle, sampler, source.primitive, source.group, source.instance, source.material,
            source.session, source.emission.iesPosition, source.emission.sharpnessFake));
    };
    if (const auto* triangle = dynamic_cast<const TransformedTriangle*>(&copy)) {
        return build(*triangle);
    }
    if (const auto* moving = dynamic_cast<const TransformedAnimatedTriangle*>(&copy)) {
        return build(*moving);
    }
    VELMIX_STOP();
}

/// The mean emission over a sphere at mid-shutter (area-weighted, on a 16 x 32 grid of its
/// polar and azimuthal surface coordinates), for spheres, which have no textured light.
Rgb sphereMeanEmission(const TransformedSphere& sphere, const TexturedSource& source) {
    constexpr int ROWS = 16;
    constexpr int COLUMNS = 32;
    using Math::PI;
    Detail::EmitterHit hit;
    // The casts only fit the pointer types of the hit; this function changes neither object
    // itself.
    hit.primitive = const_cast<Abstract::Primitive*>(&source.primitive);
    hit.material = &source.material;
    hit.group = const_cast<GeometryGroup*>(&source.group);
    hit.instance = &source.instance;
    hit.session = &source.session;
    const Pos centre = sphere.centre.getValue(0.5f);
    const float radius = sphere.radius.getValue(0.5f);
    ShadeContext ctx;
    Rgb sum;
    float weights = 0.f;
    for (int i = 0; i < ROWS; ++i) {
        // Cell midpoints keep theta off the poles: polar runs from 1/32 to 31/32, so each sine
        // below is positive and the sum of weights cannot be zero.
        const float polar = (float(i) + 0.5f) / float(ROWS);
        const float theta = polar * PI;
        for (int j = 0; j < COLUMNS; ++j) {
            const float azimuth = (float(j) + 0.5f) / float(COLUMNS);
            // The azimuth runs against phi: 0 maps to PI, 0.5 to 0 and 1 to -PI.
            const float phi = PI - azimuth * 2.f * PI;
            const Dir n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            const Pos p = centre + n * radius;
            // A sphere's hit carries its polar and azimuthal coordinates in the normals' fourth lanes.
            hit.fill(ctx, 0.5f, p, polar, azimuth, n, n, p + n);
            // Rows near the poles cover less surface, in proportion to sin(theta): about 0.098 for
            // the first row against 0.995 for the two middle ones. Without the weight the poles of
            // the map would count too much.
            const float w = std::sin(theta);
            sum += Detail::emissionAt(source.emission.color, ctx) * w;
            weights += w;
        }
    }
    return sum / weights;
}

} // namespace

// The area method is read once here, so a later change of the setting does not reach this factory.
// The session is kept by address and must outlive it.
LightFactory::LightFactory(FrameContext& session)
    : m_session(&session), m_areaMethod(session.frameSettings().lights.areaMethod) {}

LightFactory::~LightFactory() = default;

AutoPtr<Abstract::Light> LightFactory::createLight(const Abstract::Primitive& primitive, const GeometryGroup& group,
                                                   SceneInstance& instance) {
    const int sets = int(instance.materials.size());
    // Also guards the modulo below against a division by zero.
    if (sets == 0) {
        return nullptr;
    }
    const std::int32_t id = primitive.getMaterialId();
    // A negative id takes the first set and a large one wraps round: id 5 with 3 sets gives set 2.
    const MaterialSet materials = instance.materials[id < 0 ? 0 : id % sets];
    Abstract::Material* const material = materials.slots[0].get();
    if (!material) {
        return nullptr;
    }
    const MtlEmissionParams& emission = material->properties.emission;
    const bool textured = emission.color.hasMap();
    // The test for black applies only without a map; for a mapped sphere it is made later, on the
    // mean colour.
    if (emission.disableSampling || (!textured && emission.color.getAverage() < 1e-6f)) {
        return nullptr;
    }

    // The copy is destroyed when this function returns, while the light lives on.
    const AutoPtr<Abstract::TransformedPrimitive> copy = primitive.makeTransformed(group, instance);
    const TexturedSource source{primitive, group, instance, *material, *m_session, emission};
    Rgb color = emission.color.getWideColor();
    if (textured) {
        if (const auto* sphere = dynamic_cast<const TransformedSphere*>(copy.get())) {
            // Spheres have no textured light: they emit the map's mean over the sphere.
            CoreLog::report(
                LogMessage(LogMessage::WARNING, u"Material \"" + material->getName() +
                                                    u"\": an emission map on a sphere is sampled as its "
                                                    u"mean colour over the sphere"));
            color = sphereMeanEmission(*sphere, source);
            // Written as a negation so that a mean that is not a number is rejected too.
            if (!(color.average() >= 1e-6f)) {
                return nullptr;
            }
        }
    }
    // Mapped spheres must take the plain path with their mean colour, since makeTexturedFor has no
    // branch for them.
    const bool texturedTriangle = textured && dynamic_cast<const TransformedSphere*>(copy.get()) == nullptr;
    const auto lightFor = [&](const auto& sampler) {
        return texturedTriangle ? makeTexturedFor(*copy, sampler, source)
                                : makeLightFor(*copy, sampler, color, emission, m_areaMethod);
    };

    // Glossiness 0 gives 0, 0.5 about 9.8 and 1 gives 9999. The limit of 1e-5 below lies near
    // glossiness 0.126, under which emission counts as plain cosine.
    const float exponent = std::pow(emission.glossiness, 10.f) * 9999.f;
    AutoPtr<Abstract::Light> light;
    // A profile takes precedence: glossiness has no effect when one is set.
    if (emission.ies) {
        GonioSampler sampler;
        sampler.twoSided = emission.twosided;
        sampler.orientation = emission.iesOrientation;
        sampler.table = gonioTable(emission.ies);
        if (!sampler.table->emits()) {
            return nullptr;
        }
        light = lightFor(sampler);
    } else if (exponent >= 1e-5f) {
        PowerCosSampler sampler;
        sampler.twoSided = emission.twosided;
        sampler.exponent = exponent;
        light = lightFor(sampler);
    } else {
        CosineDirSampler sampler;
        sampler.twoSided = emission.twosided;
        light = lightFor(sampler);
    }
    // Null here means that the copy has no emitting area.
    if (!light) {
        return nullptr;
    }

    // The node addresses serve purely as identities and are not dereferenced.
    for (const void* node : emission.includeExclude.nodes) {
        light->linkedInstances.insert(std::uint64_t(reinterpret_cast<std::uintptr_t>(node)));
    }
    light->linksAreInclude = emission.includeExclude.included;
    // Slot 0 supplies the emission; a different or empty slot 1 hides the light from reflections,
    // and slot 2 does the same for refractions.
    if (materials.slots[1].get() != material) {
        light->flags |= Abstract::Light::HIDDEN_REFLECT;
    }
    if (materials.slots[2].get() != material) {
        light->flags |= Abstract::Light::HIDDEN_REFRACT;
    }
    if (emission.shadowcatcherIlluminator) {
        light->flags |= Abstract::Light::SHADOWCATCHER_ILLUMINATOR;
    }
    light->instance = &instance;
    light->material = material;
    return light;
}

// The table is built on the first request for a distribution and returned from the map afterwards.
// The key is a bare address, so the entry also stores the distribution, which keeps that address
// from being reused by another one.
SharedPtr<const GonioTable> LightFactory::gonioTable(const SharedPtr<Abstract::DirectionDistribution>& distribution) {
    ProfileEntry& entry = m_profiles[distribution.get()];
    if (!entry.table) {
        entry.table = makeShared<const GonioTable>(*distribution);
        entry.distribution = distribution;
    }
    return entry.table;
}

} // namespace Velmix

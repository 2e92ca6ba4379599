#pragma once
// Test helpers for the path step and the tracing kernel: a direct-lighting solver that samples
// every light uniformly, a constant environment, a sphere light, native materials in a few
// lines, and a world that builds scenes with these and a shading core over them.

#include "base/geometry/AffineTm.h"
#include "base/geometry/MathConstants.h"
#include "core/api/LightShader.h"
#include "core/api/NativeMtlData.h"
#include "core/api/SettingIds.h"
#include "core/api/VolumeShader.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/directLighting/DirectLightingSolver.h"
#include "core/randomSamplers/SimplePixelSampler.h"
#include "base/geometry/Xorshift64StarRng.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/EnviroLight.h"
#include "core/scene/lights/LightEmissionSample.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/ShadingCore.h"
#include "core/scene/ShadingMath.h"
#include "core/shading/ShadingResult.h"
#include "core/shading/TracingTesting.h"
#include "core/structs/LightSampleBatch.h"

#include <cmath>
#include <limits>
#include <vector>

namespace Velmix::Testing {

using Math::PI;

inline Dir frameVector(const Dir& axis, float x, float y, float z) {
    const Dir a = std::fabs(axis.z()) > 0.999f ? Dir(1.f, 0.f, 0.f) : Dir(0.f, 0.f, 1.f);
    const Dir t = normalize(cross(axis, a));
    const Dir b = cross(axis, t);
    return Dir(x * t.asFloat4() + y * b.asFloat4() + z * axis.asFloat4());
}

/// Picks each light with probability 1 / count; a pair's first number chooses the light.
class UniformLightSolver final : public Abstract::DirectLightingSolver {
public:
    bool build(ArrayView<const LightEntry> list) override {
        lights.clear();
        for (std::int64_t i = 0; i < list.size(); ++i) {
            list[i].light->solverIndex = int(lights.size());
            lights.push_back(list[i].light);
        }
        return true;
    }
    float pickProbability(float, const Pos&, const Dir&, int, const Abstract::Light& light,
                          LightEstimateCache&) const override {
        return light.solverIndex >= 0 && !lights.empty() ? 1.f / float(lights.size()) : 1.f;
    }
    int sampleLights(const LightSampleBatch& batch, int count, LightEstimateCache&) const override {
        if (lights.empty()) {
            return 0;
        }
        const float n = float(lights.size());
        int written = 0;
        for (int i = 0; i < count; ++i) {
            const float x = batch.randoms[i].x * n;
            const int index = std::min(int(x), int(lights.size()) - 1);
            const Abstract::Light& light = *lights[std::size_t(index)];
            if (!light.illuminates(batch.receiverInstanceValue)) {
                continue;
            }
            LightSampleBatch one = batch;
            Vector2 pair(std::min(x - float(index), 0.99999988f), batch.randoms[i].y);
            one.randoms = &pair;
            one.points = batch.points + written;
            one.radianceAndPdf = batch.radianceAndPdf + written;
            one.flags = batch.flags + written;
            if (light.sampleIllumination(one, 1) == 1) {
                one.radianceAndPdf[0].set(3, one.radianceAndPdf[0][3] / n);
                ++written;
            }
        }
        return written;
    }

    std::vector<Abstract::Light*> lights;
};

/// The emission sampling, bounds and emission centre of a light that the path tests never ask
/// for: empty answers.
template <typename Base>
class WithoutEmissionQueries : public Base {
public:
    void sampleEmission(float, const Vector2&, const Vector2&, LightEmissionSample&) const override {}
    Rgb emissionPdf(float, const Ray&, const Dir&, float&, float&) const override { return Rgb(); }
    BBox bounds(float) const override { return BBox(); }
    BBox directionBounds(float, int) const override { return BBox(); }
    bool emissionHalfSpace(float, Pos&, Dir&) const override { return false; }
    bool hasEmissionCenter() const override { return false; }
    BBox emissionCenterBounds(float) const override { return BBox(); }
};

/// The environment of constant radiance, sampled uniformly over the sphere.
class ConstantEnvironment final : public WithoutEmissionQueries<Abstract::EnviroLight> {
public:
    explicit ConstantEnvironment(const Rgb& value) : radiance(value) {
        flags = ENVIRONMENT;
        radius = 1000.f;
    }
    float power() const override { return 4.f * PI * PI * radius * radius * radiance.average(); }
    float selectionPower() const override { return 4.f * PI * radiance.average(); }
    Pos position() const override { return Pos(); }
    float estimateIrradiance(float, const Pos&, const Dir&) const override { return PI * radiance.average(); }
    float irradianceForNormal(float, const Pos&, const Dir&, int) const override { return PI * radiance.average(); }
    Rgb emittedRadiance(float, const Pos&, const Dir&, const Pos&) const override { return Rgb(); }
    int sampleIllumination(const LightSampleBatch& batch, int count) const override {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            const float z = 1.f - 2.f * batch.randoms[i].x;
            const float r = std::sqrt(std::max(0.f, 1.f - z * z));
            const float phi = 2.f * PI * batch.randoms[i].y;
            const Dir travel(r * std::cos(phi), r * std::sin(phi), z);
            if (batch.hemisphereMode == LightSampleBatch::FRONT_ONLY && dot(travel, batch.normal) > 0.f) {
                continue;
            }
            batch.points[kept] = batch.position - travel * (2.f * radius);
            batch.radianceAndPdf[kept] = Rgb(radiance.r(), radiance.g(), radiance.b(), 1.f / (4.f * PI));
            batch.flags[kept] = flags;
            ++kept;
        }
        return kept;
    }
    bool isEnvironment() const override { return true; }
    Rgb radianceForRay(float, const Ray&, float) const override {
        return Rgb(radiance.r(), radiance.g(), radiance.b(), 1.f / (4.f * PI));
    }
    float applyPortalPdf(float, const Pos&, const Dir&, float x, float) const override { return x; }

    Rgb radiance;
};

/// A sphere that emits constant radiance, sampled by the cone it covers at the receiver.
class SphereLight final : public WithoutEmissionQueries<Abstract::Light> {
public:
    SphereLight(const Pos& c, float r, const Rgb& value) : center(c), radius(r), radiance(value) {}

    /// Density per solid angle of the cone towards the sphere from p; 0 inside it.
    float conePdf(const Pos& p) const {
        const float d2 = (center - p).lengthSquared();
        const float x = radius * radius / d2;
        if (x >= 1.f) {
            return 0.f;
        }
        const float oneMinusCos = x / (1.f + std::sqrt(1.f - x));
        return 1.f / (2.f * PI * oneMinusCos);
    }

    float power() const override { return 4.f * PI * PI * radius * radius * radiance.average(); }
    float selectionPower() const override { return power(); }
    Pos position() const override { return center; }
    float estimateIrradiance(float, const Pos&, const Dir&) const override { return 1.f; }
    float irradianceForNormal(float, const Pos&, const Dir&, int) const override { return 1.f; }
    Rgb emittedRadiance(float, const Pos&, const Dir&, const Pos& receiver) const override {
        return Rgb(radiance.r(), radiance.g(), radiance.b(), conePdf(receiver));
    }
    int sampleIllumination(const LightSampleBatch& batch, int count) const override {
        int kept = 0;
        const Pos p(batch.position.asFloat4() & xyzMask());
        const Dir toCenter = center - p;
        const float d = toCenter.length();
        const float x = radius * radius / (d * d);
        if (x >= 1.f) {
            return 0;
        }
        const float oneMinusCos = x / (1.f + std::sqrt(1.f - x));
        const Dir axis = toCenter / d;
        for (int i = 0; i < count; ++i) {
            const float c = 1.f - batch.randoms[i].x * oneMinusCos;
            const float s = std::sqrt(std::max(0.f, 1.f - c * c));
            const float phi = 2.f * PI * batch.randoms[i].y;
            const Dir w = frameVector(axis, s * std::cos(phi), s * std::sin(phi), c);
            if (batch.hemisphereMode == LightSampleBatch::FRONT_ONLY && dot(w, batch.normal) <= 0.f) {
                continue;
            }
            // Nearest intersection with the sphere along w.
            const float b = dot(w, toCenter);
            const float disc = std::max(0.f, b * b - (d * d - radius * radius));
            const float t = b - std::sqrt(disc);
            batch.points[kept] = p + w * t;
            batch.radianceAndPdf[kept] = Rgb(radiance.r(), radiance.g(), radiance.b(), 1.f / (2.f * PI * oneMinusCos));
            batch.flags[kept] = flags;
            ++kept;
        }
        return kept;
    }
    bool isEnvironment() const override { return false; }

    Pos center;
    float radius;
    Rgb radiance;
};

/// A native material from a parameter record.
inline SharedPtr<Abstract::Material> nativeMaterial(const NativeMtlData& data) {
    return data.createMaterial().dynamicCast<Abstract::Material>();
}

inline NativeMtlData diffuseData(float albedo, float opacity = 1.f) {
    NativeMtlData data;
    data.diffuse = ColorOrMap(Rgb(albedo, albedo, albedo), nullptr);
    data.opacity = ColorOrMap(Rgb(opacity, opacity, opacity), nullptr);
    return data;
}

inline AffineTm placement(const Pos& at, float scale) {
    return AffineTm(scale, 0.f, 0.f, at[0], 0.f, scale, 0.f, at[1], 0.f, 0.f, scale, at[2]);
}

/// A traced scene with a shading core; the settings start at their defaults with no exit colour
/// and the GI solver without cache (plain path tracing).
class PathWorld : public TraceWorld {
public:
    PathWorld() {
        settings.set(Setting::SHADING_EXIT_COLOR, PropertyValue(0.f, 0.f, 0.f));
        settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
    }

    /// A sphere of radius r at c with the material; returns its instance.
    SceneInstance& sphere(const Pos& c, float r, const SharedPtr<Abstract::Material>& material,
                          std::uint64_t value = 0) {
        GeometryGroup& g = group();
        g.addPrimitive(Testing::sphere());
        return instance(g, placement(c, r), material, value);
    }

    /// A horizontal quad at height z with the material.
    SceneInstance& floor(float x0, float y0, float x1, float y1, float z, const SharedPtr<Abstract::Material>& material,
                         std::uint64_t value = 0) {
        GeometryGroup& g = group();
        quad(g, x0, y0, x1, y1, z);
        return instance(g, AffineTm::IDENTITY, material, value);
    }

    /// A closed axis-aligned box of triangles (one hit per face, so rays see both of its sides
    /// in one collecting query, as media boundaries need).
    SceneInstance& box(const Pos& center, float half, const SharedPtr<Abstract::Material>& material,
                       std::uint64_t value = 0) {
        GeometryGroup& g = group();
        for (int k = 0; k < 8; ++k) {
            g.vertices.push(Pos((k & 1) ? half : -half, (k & 2) ? half : -half, (k & 4) ? half : -half));
        }
        // Faces as corner quadruples (counter-clockwise seen from outside) with their normals.
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        const Dir normals[6] = {Dir(0.f, 0.f, -1.f), Dir(0.f, 0.f, 1.f), Dir(0.f, -1.f, 0.f),
                                Dir(0.f, 1.f, 0.f),  Dir(-1.f, 0.f, 0.f), Dir(1.f, 0.f, 0.f)};
        for (int f = 0; f < 6; ++f) {
            g.normals.push(normals[f]);
            const int* q = faces[f];
            g.addPrimitive(triangle(q[0], q[1], q[2], f, f, f));
            g.addPrimitive(triangle(q[0], q[2], q[3], f, f, f));
        }
        return instance(g, AffineTm::translation(Dir(center[0], center[1], center[2])), material, value);
    }

    /// A sphere light: the geometry (so paths can hit it) and the light it carries.
    SphereLight& sphereLight(const Pos& c, float r, const Rgb& radiance) {
        NativeMtlData dark = diffuseData(0.f);
        SceneInstance& inst = sphere(c, r, nativeMaterial(dark));
        auto* light = new SphereLight(c, r, radiance);
        light->instance = &inst;
        inst.lights.push_back(light);
        inst.group->primitive(0)->lightIndex = 0;
        addLight(light);
        return *light;
    }

    void environment(const Rgb& radiance) {
        auto* light = new ConstantEnvironment(radiance);
        session.directLighting().environmentLight = light;
        addLight(light);
    }

    void addLight(Abstract::Light* light) {
        DirectLightingCore& lighting = session.directLighting();
        lighting.lights.push(LightEntry{light, nullptr});
    }

    /// The settings record read again, scene preparation (without the frame's own light setup,
    /// which would replace the doubles), the light register's powers and solver, then a shading
    /// core.
    ShadingCore& build() {
        session.readSettings();
        session.tracer().prepare(session);
        lowerFlags();
        DirectLightingCore& lighting = session.directLighting();
        lighting.session = &session;
        lighting.lightPowers.clear();
        float total = 0.f;
        for (const LightEntry& entry : lighting.lights) {
            total += entry.light->power();
        }
        lighting.totalPower = std::max(total, 1e-6f);
        auto* solver = new UniformLightSolver();
        solver->build(ArrayView<const LightEntry>(lighting.lights.data(), lighting.lights.size()));
        lighting.solver.reset(solver);
        session.createShadingCore();
        return *session.shadingCore();
    }

    /// A root context for a camera ray.
    ShadeContext cameraRay(const Pos& origin, const Dir& direction, Abstract::PixelSampler& sampler) {
        ShadeContext c = context(origin, normalize(direction), 0.5f, ShadeContext::RAY_DIRECT);
        c.sampler = &sampler;
        return c;
    }
};

/// The colours a surface shows to a ray: its diffuse albedo and its transparency, per channel.
struct SurfaceColours {
    Float4 albedo;
    Float4 transparency;
};

inline SurfaceColours probeSurface(TraceWorld& world, const Pos& origin, const Dir& direction) {
    ShadeContext c = world.context(origin, normalize(direction), 0.5f, ShadeContext::RAY_DIRECT);
    SurfaceColours colours;
    if (world.session.tracer().intersect(c)) {
        c.material->getBsdf()->setup(c, nullptr);
        colours.albedo = c.bsdfState.diffuse.asFloat4() & xyzMask();
        colours.transparency = c.transparency.asFloat4() & xyzMask();
    }
    return colours;
}

/// The radiance (channel mean) a camera inside a closed diffuse sphere with these colours sees
/// under a white environment of radiance 1: the wall passes the fraction t through and reflects
/// the rest with albedo a, so its own radiance L solves L = a (t + (1 - t) L), and the camera sees
/// (1 - t) L + t.
inline float insideSphereRadiance(const SurfaceColours& colours) {
    const Float4 t = colours.transparency;
    const Float4 wall = colours.albedo * t / (Float4(1.f) - colours.albedo * (Float4(1.f) - t));
    return ShadingMath::mean3((Float4(1.f) - t) * wall + t);
}

/// A sampler that hands out given numbers (then 0.5) and records the dimensions asked for.
class ScriptedSampler final : public Abstract::PixelSampler {
public:
    void get1D(int dimension, int count, float* out) override {
        for (int i = 0; i < count; ++i) {
            requests.push_back(dimension);
            out[i] = next();
        }
    }
    void get2D(int dimension, int count, Vector2* out) override {
        for (int i = 0; i < count; ++i) {
            requests.push_back(dimension);
            const float x = next();
            out[i] = Vector2(x, next());
        }
    }
    void nextSample() override {}

    float next() {
        if (position < numbers.size()) {
            return numbers[position++];
        }
        return 0.5f;
    }

    std::vector<float> numbers;
    std::size_t position = 0;
    std::vector<int> requests;
};

/// A host light shader with a fixed light and partial transmission.
class FixedLightShader final : public Abstract::LightShader {
public:
    void illuminate(const IShadeContext&, Rgb (&light)[4], Rgb& transmission) const override {
        light[0] = Rgb(0.2f, 0.2f, 0.2f);
        light[2] = Rgb(0.1f, 0.1f, 0.1f);
        transmission = Rgb(0.5f, 0.5f, 0.5f, 1.f);
    }
};

/// A host volume shader: a faint glow and some attenuation along every segment.
class HazeShader final : public Abstract::VolumeShader {
public:
    void shade(const IShadeContext&, const Pos& from, const Pos& to, Rgb& radiance, Rgb& transmission) const override {
        const float length = std::min((to - from).length(), 1e6f);
        radiance = Rgb(0.001f, 0.001f, 0.001f) * std::min(length, 10.f);
        transmission = Rgb(0.98f, 0.98f, 0.98f, 1.f);
    }
};

/// A scene of every kind of material, light and medium at random places, to find NaN and
/// infinity: diffuse, glossy lobes of every model, mirrors, glass of every mode, translucency,
/// partial opacity, emission, alpha modes, shadow catchers (a black one too), media of every
/// anisotropy with channels that do not absorb, random walks and single scattering, sphere lights
/// (a dark and a very bright one), the environment, a sun, a fog, a host light shader and a host
/// volume shader.
inline void buildStressScene(PathWorld& world, std::uint32_t seed) {
    std::uint32_t state = seed * 747796405u + 2891336453u;
    const auto random = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) * (1.f / 16777216.f);
    };
    const auto colour = [&] { return Rgb(random(), random(), random()); };
    const auto material = [&](int kind) {
        NativeMtlData data = diffuseData(random());
        data.diffuse = ColorOrMap(colour(), nullptr);
        switch (kind) {
        case 0: break;
        case 1:
            data.reflect.color = ColorOrMap(colour(), nullptr);
            data.reflect.glossiness = NativeMtlData::scalar(random());
            data.reflect.anisotropy = NativeMtlData::scalar(random());
            data.reflect.ior = NativeMtlData::scalar(1.f + 10.f * random());
            data.reflect.bsdfType = int(random() * 4.f) % 4;
            break;
        case 2:
            data.diffuse = ColorOrMap();
            data.reflect.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
            data.reflect.ior = NativeMtlData::scalar(50.f);
            break;
        case 3:
            data.diffuse = ColorOrMap();
            data.reflect.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
            data.reflect.ior = NativeMtlData::scalar(1.5f);
            data.refract.color = ColorOrMap(colour(), nullptr);
            data.refract.ior = NativeMtlData::scalar(1.3f + random());
            data.refract.glossiness = NativeMtlData::scalar(random() < 0.5f ? 1.f : random());
            data.refract.glassMode = int(random() * 3.f) % 3;
            break;
        case 4:
            data.translucency.color = ColorOrMap(colour(), nullptr);
            data.translucency.level = NativeMtlData::scalar(random());
            data.opacity = ColorOrMap(Rgb(random(), random(), random()), nullptr);
            break;
        case 5:
            data.emission.color = ColorOrMap(colour() * 5.f, nullptr);
            data.emission.disableSampling = true;
            data.alphaMode = int(random() * 3.f) % 3;
            break;
        default: {
            data.opacity = ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr);
            data.volume.attenuationColor = ColorOrMap(Rgb(random(), 1.f, random()), nullptr);
            data.volume.attenuationDist = 0.2f + random();
            data.volume.scatteringAlbedo = ColorOrMap(colour(), nullptr);
            const float anisotropies[5] = {-1.f, -0.5f, 0.f, 0.9f, 1.f};
            data.volume.meanCosine = anisotropies[int(random() * 5.f) % 5];
            data.volume.sssMode = random() < 0.3f;
            data.volume.singleScatteringOnly = random() < 0.3f;
            data.volume.emissionColor = random() < 0.3f ? colour() : Rgb();
            data.volume.emissionDist = 1.f;
            break;
        }
        }
        return nativeMaterial(data);
    };
    const auto place = [&] { return Pos(8.f * random() - 4.f, 8.f * random() - 4.f, 3.f * random()); };

    world.floor(-20.f, -20.f, 20.f, 20.f, -0.5f, material(0));
    for (int i = 0; i < 14; ++i) {
        const int kind = i % 7;
        if (kind == 6 || random() < 0.3f) {
            world.box(place(), 0.3f + 0.7f * random(), material(kind));
        } else {
            world.sphere(place(), 0.2f + 0.8f * random(), material(kind));
        }
    }
    for (std::uint8_t mode : {1, 2}) {
        const SharedPtr<Abstract::Material> catcher = material(mode == 1 ? 0 : 4);
        catcher->properties.shadowCatcherMode = mode;
        world.floor(-3.f + 3.f * mode, -3.f, -1.f + 3.f * mode, -1.f, -0.45f, catcher);
    }
    NativeMtlData black = diffuseData(0.f);
    black.translucency.color = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    black.translucency.level = NativeMtlData::scalar(1.f);
    const SharedPtr<Abstract::Material> blackCatcher = nativeMaterial(black);
    blackCatcher->properties.shadowCatcherMode = 1;
    world.floor(4.f, 4.f, 6.f, 6.f, -0.45f, blackCatcher);

    world.sphereLight(Pos(0.f, 0.f, 5.f), 0.5f, Rgb(20.f, 18.f, 15.f));
    world.sphereLight(Pos(3.f, -2.f, 2.f), 0.05f, Rgb(5000.f, 5000.f, 5000.f));
    world.sphereLight(Pos(-3.f, 2.f, 1.f), 0.3f, Rgb(0.f, 0.f, 0.f));
    world.environment(Rgb(0.3f, 0.4f, 0.5f));
    auto* sun = new ConstantEnvironment(Rgb(2.f, 2.f, 1.5f));
    sun->isSun = true;
    world.addLight(sun);
    world.session.directLighting().sunLight = sun;

    NativeMtlData fog;
    fog.volume.attenuationColor = ColorOrMap(Rgb(0.9f, 0.95f, 1.f), nullptr);
    fog.volume.attenuationDist = 20.f;
    fog.volume.scatteringAlbedo = ColorOrMap(Rgb(0.8f, 0.8f, 0.8f), nullptr);
    world.scene.setGlobalMedium(fog.createMaterial());
}

/// Mean and standard error of a series.
struct Estimate {
    double sum = 0.0;
    double sumSquares = 0.0;
    long count = 0;

    void add(double v) {
        sum += v;
        sumSquares += v * v;
        ++count;
    }
    double mean() const { return sum / double(count); }
    double standardError() const {
        const double m = mean();
        return std::sqrt(std::max(0.0, sumSquares / double(count) - m * m) / double(count));
    }
};

} // namespace Velmix::Testing

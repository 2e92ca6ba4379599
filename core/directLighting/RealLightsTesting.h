#pragma once
// Test helpers of the direct-lighting solvers over real lights: random sets of primitive lights of
// every kind (one- and two-sided, glossy, goniometric, spheres, leaning corner normals, emission
// centres, moving, patches and fans of nearly coplanar triangles) on instances, the receivers a
// test puts around them, and which lights reach which receiver, so that a test can check that
// no solver culls a light from a point it reaches.

#include "core/directLighting/DirectLightingSolver.h"
#include "core/structs/LightEstimateCache.h"
#include "core/directLighting/lightCuts/LightTreeTesting.h"
#include "core/scene/lights/LightTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace Velmix::Testing {

/// Random sets of real lights of every kind, with materials that say what their lights do.
struct RealLights {
    explicit RealLights(std::uint32_t seed) : rng(seed) {
        for (int i = 0; i < 3; ++i) {
            instances.push_back(&w.newInstance());
        }
        std::uniform_real_distribution<float> u(-2.f, 2.f);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        const auto randomDir = [&] { return normalize(Dir(u(rng), u(rng), u(rng))); };
        const auto randomPos = [&] { return Pos(u(rng), u(rng), 1.f + 0.5f * u(rng)); };
        const auto method = [&] { return Method(int(unit(rng) * 2.999f)); };

        const auto plain = material(false, 0.f, nullptr);
        const auto twoSided = material(true, 0.f, nullptr);
        const auto glossy = material(false, std::pow(20.f / 9999.f, 0.1f), nullptr);
        const auto beam = material(false, 0.f, beamProfile());
        const auto everywhere = material(false, 0.f, uniformProfile());
        for (int i = 0; i < 48; ++i) {
            const int kind = i % 8;
            const Pos p = randomPos();
            const Dir e1 = randomDir() * (0.1f + 0.4f * unit(rng));
            const Dir e2 = randomDir() * (0.1f + 0.4f * unit(rng));
            const TransformedTriangle t = worldTriangle(p, p + e1, p + e2);
            const Rgb colour(1.f, 0.8f, 0.6f);
            switch (kind) {
            case 0:
                add(makeLight(method(), t, cosineSampler(), colour), plain);
                break;
            case 1:
                add(makeLight(method(), t, cosineSampler(true), colour), twoSided);
                break;
            case 2:
                add(makeLight(method(), t, powerCosSampler(20.f), colour), glossy);
                break;
            case 3: {
                // Facing down, the way the beam leaves.
                const TransformedTriangle down =
                    worldTriangle(p, p + Dir(0.f, 0.3f, 0.f), p + Dir(0.3f, 0.f, 0.f));
                add(makeLight(method(), down, gonioSampler(beamProfile()), colour), beam);
                break;
            }
            case 4:
                add(makeLight(method(), worldSphere(p, 0.2f), gonioSampler(uniformProfile()), colour),
                    everywhere);
                break;
            case 5: {
                // Corner normals leaning up to about 25 degrees off the face.
                const Dir n = normalize(cross(e1, e2));
                const Dir normals[3] = {normalize(n + randomDir() * 0.45f),
                                        normalize(n + randomDir() * 0.45f),
                                        normalize(n + randomDir() * 0.45f)};
                const TransformedTriangle bent = worldTriangle(p, p + e1, p + e2, normals);
                add(makeLight(method(), bent, cosineSampler(), colour), plain);
                break;
            }
            case 6:
                // Emission measured from a centre off the triangle.
                add(makeLight(Method::SIMPLE, t, cosineSampler(), colour, true, p + randomDir() * 0.5f),
                    material(false, 0.f, nullptr, true));
                break;
            default: {
                // Moving along its normal during the frame.
                const Dir n = normalize(cross(e1, e2)) * (unit(rng) < 0.5f ? -0.6f : 0.6f);
                const auto moving = movingTriangle({{p, p + e1, p + e2}, {p + n, p + e1 + n, p + e2 + n}});
                add(makeLight(Method::SIMPLE, moving, cosineSampler(), colour), plain);
                break;
            }
            }
        }
        // A patch of nearly coplanar triangles tilted by up to half a degree, and one exactly flat.
        const Dir tilt = normalize(Dir(0.3f, -0.2f, 1.f));
        const auto flat = material(false, 0.f, nullptr);
        for (int i = 0; i < 16; ++i) {
            const Pos base = Pos(-1.f, -1.f, 2.5f) + Dir(0.4f * float(i % 4), 0.4f * float(i / 4), 0.f);
            const Dir lean = i % 5 == 0 ? Dir(0.f, 0.f, 0.f) : randomDir() * 0.006f;
            const Dir n = normalize(tilt + lean);
            const Dir a = normalize(cross(n, Dir(0.f, 1.f, 0.f)));
            const Dir b = cross(n, a);
            const Pos p = base + n * (0.2f * dot(Dir(base.asFloat4() & xyzMask()), tilt));
            add(makeLight(method(), worldTriangle(p, p + a * 0.35f, p + b * 0.35f), cosineSampler(),
                          Rgb(1.f, 1.f, 1.f)),
                flat, instances[0]);
            patch.push_back(lights.back().get());
        }
        // Lights of a material of their own, so that every grouping bounds them alone: triangles
        // moving along their normals, and triangles whose corner normals lean off the face.
        for (int i = 0; i < 8; ++i) {
            const Pos p = randomPos();
            const Dir e1 = randomDir() * (0.2f + 0.3f * unit(rng));
            const Dir e2 = randomDir() * (0.2f + 0.3f * unit(rng));
            const Dir n = normalize(cross(e1, e2));
            if (i % 2 == 0) {
                const Dir shift = n * (i % 4 == 0 ? -0.5f : 0.5f);
                add(makeLight(
                        method(),
                        movingTriangle({{p, p + e1, p + e2}, {p + shift, p + e1 + shift, p + e2 + shift}}),
                        cosineSampler(), Rgb(1.f, 1.f, 1.f)),
                    material(false, 0.f, nullptr));
            } else {
                const Dir normals[3] = {normalize(n + randomDir() * 0.2f), normalize(n + randomDir() * 0.2f),
                                        normalize(n + randomDir() * 0.2f)};
                add(makeLight(method(), worldTriangle(p, p + e1, p + e2, normals), cosineSampler(),
                              Rgb(1.f, 1.f, 1.f)),
                    material(false, 0.f, nullptr));
            }
        }
        // A fan of triangles around one corner whose normals turn by up to 0.8 degrees from the
        // first one's: planes that agree within the tolerance of merging but not exactly.
        const auto fanMaterial = material(false, 0.f, nullptr);
        for (int i = 0; i < 8; ++i) {
            Dir n = FAN_NORMAL;
            if (i > 0) {
                const Dir side = normalize(cross(FAN_NORMAL, randomDir()));
                const float angle = (0.3f + 0.5f * unit(rng)) * float(M_PI) / 180.f;
                n = normalize(FAN_NORMAL * std::cos(angle) + side * std::sin(angle));
            }
            const Dir a = normalize(cross(n, Dir(0.f, 1.f, 0.f)));
            const Dir b = cross(n, a);
            const float turn = float(i) * float(M_PI) / 4.f;
            const Dir from = a * std::cos(turn) + b * std::sin(turn);
            const Dir to = a * std::cos(turn + 0.7f) + b * std::sin(turn + 0.7f);
            add(makeLight(method(),
                          worldTriangle(FAN_CORNER, FAN_CORNER + from * 0.4f, FAN_CORNER + to * 0.4f),
                          cosineSampler(), Rgb(1.f, 1.f, 1.f)),
                fanMaterial, instances[1]);
        }
    }

    /// Receiver r of a test: every fourth close to the tilted patch's plane far out along it,
    /// every fifth (from 160 on) close to the fan's plane: where a plane test that ignores small
    /// tilts would cut light off. The others anywhere, with any normal, in turn without surface,
    /// opaque and translucent, at any time.
    static void receiver(int r, std::mt19937& rng, Pos& p, Dir& n, int& mode, float& time) {
        std::uniform_real_distribution<float> u(-3.5f, 3.5f);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        p = Pos(u(rng), u(rng), 1.f + u(rng));
        if (r % 4 == 0) {
            const Dir tilt = normalize(Dir(0.3f, -0.2f, 1.f));
            const Dir along = normalize(cross(tilt, Dir(u(rng), u(rng), u(rng))));
            p = Pos(-0.4f, -0.4f, 2.5f) + along * (2.f + 2.f * unit(rng)) + tilt * (0.02f * u(rng));
        } else if (r >= 160 && r % 5 == 0) {
            const Dir along = normalize(cross(FAN_NORMAL, Dir(u(rng), u(rng), u(rng))));
            p = FAN_CORNER + along * (1.f + 2.f * unit(rng)) - FAN_NORMAL * (0.04f * unit(rng));
        }
        n = normalize(Dir(u(rng), u(rng), u(rng)));
        const int modes[3] = {LightSampleBatch::NO_SURFACE, LightSampleBatch::FRONT_ONLY,
                              LightSampleBatch::BOTH_SIDES};
        mode = modes[r % 3];
        time = unit(rng);
    }

    static constexpr int RECEIVERS = 200;
    inline static const Pos FAN_CORNER = Pos(1.2f, -1.4f, 2.2f);
    inline static const Dir FAN_NORMAL = normalize(Dir(-0.2f, 0.1f, -1.f));

    SharedPtr<Abstract::Material> material(bool twoSided, float glossiness,
                                           const SharedPtr<Abstract::DirectionDistribution>& profile,
                                           bool fromCentre = false) {
        SharedPtr<Abstract::Material> m = w.emitter(twoSided);
        m->properties.emission.glossiness = glossiness;
        m->properties.emission.ies = profile;
        m->properties.emission.sharpnessFake = fromCentre;
        return m;
    }

    void add(AutoPtr<Abstract::Light> light, const SharedPtr<Abstract::Material>& m,
             SceneInstance* instance = nullptr) {
        light->material = m.get();
        light->instance = instance ? instance : instances[lights.size() % instances.size()];
        light->coreIndex = int(lights.size());
        entries.push_back(LightEntry{light.get(), nullptr});
        lights.push_back(std::move(light));
    }

    ArrayView<const LightEntry> view() const {
        return ArrayView<const LightEntry>(entries.data(), std::int64_t(entries.size()));
    }

    TreeWorld w;
    std::mt19937 rng;
    std::vector<SceneInstance*> instances;
    std::vector<AutoPtr<Abstract::Light>> lights;
    std::vector<LightEntry> entries;
    std::vector<const Abstract::Light*> patch;
};

/// What 64 samples of the light bring to the receiver: whether any brings light at all (the
/// lights' colours are about 1: radiance below a millionth of that counts as none), and the
/// estimate of the irradiance (or, without surface, the fluence) it brings.
struct Reach {
    bool reaches = false;
    double estimate = 0.0;
};

inline Reach reachOf(const Abstract::Light& light, Receiver& receiver, std::mt19937& rng) {
    Reach result;
    const int kept = receiver.sample(light, rng);
    const LightSampleBatch& batch = receiver.batch;
    for (int k = 0; k < kept; ++k) {
        const Rgb& r = receiver.radiance[k];
        if (!(r.r() + r.g() + r.b() > 3e-6f && r[3] > 0.f && std::isfinite(r[3]))) {
            continue;
        }
        result.reaches = true;
        const Dir w = normalize(receiver.points[k] - batch.position);
        const double cosine =
            batch.hemisphereMode == LightSampleBatch::NO_SURFACE ? 1.0 : std::fabs(dot(w, batch.normal));
        result.estimate += double(r.average()) * cosine / double(r[3]) / Receiver::CAPACITY;
    }
    return result;
}

/// A light of a set that reaches a receiver of a test: the receiver (its number r of the test),
/// the light's index in the set, and the estimate of what it brings against all lights' sum.
struct ReachedLight {
    int r;
    Pos position;
    Dir normal;
    int mode;
    float time;
    std::size_t light;
    double estimate;
    double total;
};

/// Calls check(reached, cache) for every receiver of a test (RealLights::receiver, drawn from
/// the seed) and every light of the set that reaches it, with one estimate cache per receiver.
/// Returns the number of calls.
template <typename Check> int forEachReachedLight(const RealLights& set, std::uint32_t seed, Check check) {
    std::mt19937 rng(seed * 7u + 1u);
    int calls = 0;
    for (int r = 0; r < RealLights::RECEIVERS; ++r) {
        Pos p;
        Dir n;
        int mode;
        float time;
        RealLights::receiver(r, rng, p, n, mode, time);
        Receiver receiver(p, n, time);
        receiver.batch.hemisphereMode = mode;
        std::vector<Reach> reach;
        double total = 0.0;
        for (const AutoPtr<Abstract::Light>& light : set.lights) {
            reach.push_back(reachOf(*light, receiver, rng));
            total += reach.back().estimate;
        }
        LightEstimateCache cache;
        for (std::size_t i = 0; i < reach.size(); ++i) {
            if (reach[i].reaches) {
                ++calls;
                check(ReachedLight{r, p, n, mode, time, i, reach[i].estimate, total}, cache);
            }
        }
    }
    return calls;
}

/// A light that brings a share of the receiver's light that a float table of running sums can
/// hold must be picked with some probability.
inline void expectPickable(const Abstract::DirectLightingSolver& solver, const ReachedLight& at,
                           const Abstract::Light& light, LightEstimateCache& cache) {
    if (at.estimate >= 1e-5 * at.total) {
        EXPECT_GT(solver.pickProbability(at.time, at.position, at.normal, at.mode, light, cache), 0.f)
            << "receiver " << at.r << ": light " << at.light << " brings " << at.estimate << " of "
            << at.total << " but is never picked";
    }
}

} // namespace Velmix::Testing

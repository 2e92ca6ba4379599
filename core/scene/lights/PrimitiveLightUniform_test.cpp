#include "core/scene/lights/PrimitiveLightUniform.h"

#include "base/common/Exception.h"
#include "core/scene/lights/LightEmissionSample.h"
#include "core/scene/lights/LightTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Testing::Method;

constexpr float L = 2.5f;
const Rgb COLOR(L, 0.5f * L, 0.25f * L);
constexpr Method METHODS[] = {Method::SIMPLE, Method::REPROJECT, Method::REPROJECT_BIDIR};

/// Rotation about x by a in radians, applied to a point.
Pos turnX(const Pos& p, float a) {
    return Pos(p.x(), p.y() * std::cos(a) - p.z() * std::sin(a), p.y() * std::sin(a) + p.z() * std::cos(a));
}

// Every emitter faces -z (a goniometric beam points down its -z axis) and lights receivers below.
const Pos A(-1.f, -1.f, 0.f);
const Pos B(0.f, 1.2f, 0.f);
const Pos C(1.f, -1.f, 0.f);
const Dir SPREAD_NORMALS[3] = {Dir(-0.3f, -0.3f, -1.f), Dir(0.f, 0.4f, -1.f), Dir(0.35f, -0.2f, -1.f)};

TransformedAnimatedTriangle turningTriangle() {
    std::vector<std::array<Pos, 3>> keys;
    for (int k = 0; k < 3; ++k) {
        const float a = 0.35f * float(k);
        const Dir shift(0.3f * float(k), 0.f, 0.1f * float(k));
        keys.push_back({turnX(A, a) + shift, turnX(B, a) + shift, turnX(C, a) + shift});
    }
    return Testing::movingTriangle(keys);
}

/// One light with a receiver and what the tracer would see of it.
struct Case {
    std::string name;
    std::shared_ptr<Abstract::Light> light;
    Pos receiver;
    Dir normal;
    float time = 0.5f;
    /// The tracer's shading normal at a point of the light.
    std::function<Dir(const Pos&)> hitNormal;
    /// The shadow ray: spheres hide their own far side.
    std::function<bool(const Pos&)> visible;
    /// Irradiance from a closed formula (negative when there is none) and by quadrature.
    std::function<double()> formula;
    std::function<double()> quadrature;
};

struct SamplerChoice {
    const char* name;
    bool diffuse;
};

/// Adds every method x sampler for one primitive and one receiver.
template <typename G>
void addCases(std::vector<Case>& cases, const std::string& geometry, const G& primitive, const Pos& receiver,
              const Dir& normal, float time) {
    const auto add = [&](const char* samplerName, auto sampler, bool diffuse) {
        for (Method method : METHODS) {
            Case c;
            c.name = geometry + ", " + samplerName + ", " + Testing::methodName(method);
            c.light = std::shared_ptr<Abstract::Light>(Testing::makeLight(method, primitive, sampler, COLOR).release());
            c.receiver = receiver;
            c.normal = normalize(normal);
            c.time = time;
            const auto* uniform = static_cast<const PrimitiveLightUniform<G, decltype(sampler)>*>(c.light.get());
            const auto at = uniform->at(time);
            const Abstract::Light* light = c.light.get();
            if constexpr (std::is_same_v<G, TransformedSphere>) {
                c.hitNormal = [at](const Pos& x) { return normalize(x - at.centre); };
                c.visible = [at, receiver](const Pos& x) { return dot(x - at.centre, receiver - x) > 0.f; };
                c.formula = [at, receiver, diffuse]() {
                    return diffuse ? double(L) * Testing::sphereIrradiance(at.centre, at.radius, receiver) : -1.0;
                };
            } else {
                c.hitNormal = [at](const Pos& x) { return Detail::interpolatedNormalAt(at, x); };
                // Vertex normals turned away from the receiver darken a diffuse triangle.
                c.formula = [at, receiver, n = c.normal, diffuse = diffuse && !uniform->usesVertexNormals]() {
                    return diffuse ? double(L) * Testing::polygonIrradiance({at.p0, at.p1(), at.p2()}, receiver, n) : -1.0;
                };
            }
            c.quadrature = [light, at, receiver, n = c.normal, time]() {
                return Testing::quadratureIrradiance(*light, at, receiver, n, time);
            };
            cases.push_back(std::move(c));
        }
    };
    add("cosine", Testing::cosineSampler(), true);
    add("two-sided cosine", Testing::cosineSampler(true), true);
    add("cosine power 3", Testing::powerCosSampler(3.f), false);
    add("cosine power 50", Testing::powerCosSampler(50.f), false);
    add("goniometric beam", Testing::gonioSampler(Testing::beamProfile()), false);
    add("goniometric uneven", Testing::gonioSampler(Testing::unevenProfile()), false);
}

std::vector<Case> familyCases() {
    std::vector<Case> cases;
    const TransformedTriangle plain = Testing::worldTriangle(A, B, C);
    const TransformedTriangle smooth = Testing::worldTriangle(A, B, C, SPREAD_NORMALS);
    const Pos farReceiver(0.2f, 0.1f, -2.f);
    const Dir tilted(0.1f, 0.f, 1.f);
    const Pos nearReceiver(0.1f, -0.2f, -0.12f);
    const Dir up(0.f, 0.f, 1.f);
    addCases(cases, "triangle", plain, farReceiver, tilted, 0.5f);
    addCases(cases, "triangle, near", plain, nearReceiver, up, 0.5f);
    addCases(cases, "triangle with vertex normals", smooth, farReceiver, tilted, 0.5f);
    addCases(cases, "triangle with vertex normals, near", smooth, nearReceiver, up, 0.5f);
    addCases(cases, "small far triangle", Testing::worldTriangle(A * 0.01f, B * 0.01f, C * 0.01f), Pos(0.f, 0.f, -2.f),
             up, 0.5f);
    addCases(cases, "moving triangle", turningTriangle(), farReceiver, up, 0.3f);
    addCases(cases, "moving triangle, near", turningTriangle(), Pos(0.f, 0.f, -0.3f), up, 0.8f);
    const Pos centre(0.f, 0.f, 0.6f);
    const Pos sphereReceiver(0.3f, 0.2f, -1.5f);
    addCases(cases, "sphere", Testing::worldSphere(centre, 0.5f), sphereReceiver, centre - sphereReceiver, 0.5f);
    const Pos close(0.1f, 0.f, -0.2f);
    addCases(cases, "sphere, near", Testing::worldSphere(centre, 0.5f), close, centre - close, 0.5f);
    addCases(cases, "tiny sphere", Testing::worldSphere(centre, 0.002f), sphereReceiver, centre - sphereReceiver, 0.5f);
    return cases;
}

TEST(PrimitiveLightFamilyTest, SampledDensityEqualsTheDensityOfTheHit) {
    for (bool bend : {false, true}) {
        for (const Case& c : familyCases()) {
            Testing::Receiver receiver(c.receiver, c.normal, c.time);
            if (bend) {
                receiver.bendNormals();
            }
            std::mt19937 rng(17);
            int compared = 0;
            for (int batch = 0; batch < 20; ++batch) {
                const int kept = receiver.sample(*c.light, rng);
                for (int k = 0; k < kept; ++k) {
                    const Pos& x = receiver.points[k];
                    const Rgb& sampled = receiver.radiance[k];
                    ASSERT_TRUE(std::isfinite(sampled[3]) && sampled[3] > 0.f) << c.name;
                    const Rgb hit = c.light->emittedRadiance(c.time, x, c.hitNormal(x), c.receiver);
                    if (hit.r() <= 0.f) {
                        // Only a bent normal may refuse what the light's own normal emits.
                        ASSERT_TRUE(bend) << c.name << ": a drawn point does not emit when hit";
                        continue;
                    }
                    ASSERT_NEAR(hit[3], sampled[3], 2e-3f * sampled[3]) << c.name << (bend ? ", bent" : "");
                    if (!bend) {
                        ASSERT_NEAR(hit.r(), sampled.r(), 1e-3f * sampled.r()) << c.name;
                    }
                    ++compared;
                }
            }
            EXPECT_GT(compared, 0) << c.name;
        }
    }
}

TEST(PrimitiveLightFamilyTest, SampledIrradianceMatchesTheReference) {
    for (const Case& c : familyCases()) {
        Testing::Receiver receiver(c.receiver, c.normal, c.time);
        const Testing::Estimate e = Testing::estimateIrradiance(*c.light, receiver, 800, 23, c.visible);
        const double formula = c.formula();
        const double reference = formula >= 0.0 ? formula : c.quadrature();
        ASSERT_GT(reference, 0.0) << c.name;
        EXPECT_NEAR(e.mean, reference, 4.5 * e.error + 5e-3 * reference)
            << c.name << (formula >= 0.0 ? " (formula)" : " (quadrature)") << ", standard error " << e.error;
        if (formula >= 0.0) {
            // The light's own radiance over its surface agrees with the formula too.
            EXPECT_NEAR(c.quadrature(), formula, 5e-3 * formula) << c.name;
        }
    }
}

TEST(PrimitiveLightFamilyTest, QuadIrradianceFromTwoTriangles) {
    // A 2 x 1 quad of two triangles seen from off-centre: the two estimates add up to the
    // polygon formula of the quad.
    const Pos q[4] = {Pos(-1.f, -0.5f, 0.f), Pos(-1.f, 0.5f, 0.f), Pos(1.f, 0.5f, 0.f), Pos(1.f, -0.5f, 0.f)};
    const Pos p(0.7f, 0.3f, -0.4f);
    const Dir n = normalize(Dir(-0.2f, 0.1f, 1.f));
    const double reference = double(L) * Testing::polygonIrradiance({q[0], q[1], q[2], q[3]}, p, n);
    for (Method method : METHODS) {
        double sum = 0.0;
        double variance = 0.0;
        for (const auto& corners : {std::array<Pos, 3>{q[0], q[1], q[2]}, std::array<Pos, 3>{q[0], q[2], q[3]}}) {
            const AutoPtr<Abstract::Light> light = Testing::makeLight(
                method, Testing::worldTriangle(corners[0], corners[1], corners[2]), Testing::cosineSampler(), COLOR);
            Testing::Receiver receiver(p, n);
            const Testing::Estimate e = Testing::estimateIrradiance(*light, receiver, 800, 29);
            sum += e.mean;
            variance += e.error * e.error;
        }
        EXPECT_NEAR(sum, reference, 4.5 * std::sqrt(variance) + 2e-3 * reference) << Testing::methodName(method);
    }
}

TEST(PrimitiveLightFamilyTest, EmittedRaysAgreeWithTheirEvaluation) {
    for (const Case& c : familyCases()) {
        if (c.name.find("Simple") == std::string::npos) {
            continue; // every method shares the emission of its uniform base
        }
        std::mt19937 rng(31);
        std::uniform_real_distribution<float> u(0.f, 0.99999988f);
        for (int i = 0; i < 500; ++i) {
            LightEmissionSample s;
            c.light->sampleEmission(c.time, Vector2(u(rng), u(rng)), Vector2(u(rng), u(rng)), s);
            ASSERT_GT(s.firstPdf, 0.f) << c.name;
            if (!(s.secondPdf > 0.f)) {
                ASSERT_EQ(s.radiance.r(), 0.f) << c.name;
                continue;
            }
            float positionPdf = -1.f;
            float directionPdf = -1.f;
            const Rgb r = c.light->emissionPdf(c.time, Ray(s.position, s.direction), s.normal, positionPdf, directionPdf);
            ASSERT_NEAR(positionPdf, s.firstPdf, 1e-5f * s.firstPdf) << c.name;
            ASSERT_NEAR(directionPdf, s.secondPdf, 1e-3f * s.secondPdf) << c.name;
            ASSERT_NEAR(r.r(), s.radiance.r(), 1e-3f * s.radiance.r() + 1e-6f) << c.name;
            // One float for both densities ends holding the position density.
            float both = -1.f;
            c.light->emissionPdf(c.time, Ray(s.position, s.direction), s.normal, both, both);
            ASSERT_EQ(both, positionPdf) << c.name;
            // The origin lies on the light.
            const BBox box = c.light->bounds(c.time);
            for (int axis = 0; axis < 3; ++axis) {
                ASSERT_GE(s.position[axis], box.minimum[axis] - 1e-4f) << c.name;
                ASSERT_LE(s.position[axis], box.maximum[axis] + 1e-4f) << c.name;
            }
        }
    }
}

TEST(PrimitiveLightFamilyTest, PowerIsTheFluxOfADiffuseEmitter) {
    struct PowerCase {
        const char* name;
        AutoPtr<Abstract::Light> light;
        double area;
    };
    const TransformedAnimatedTriangle moving = turningTriangle();
    PowerCase cases[] = {
        {"triangle", Testing::makeLight(Method::SIMPLE, Testing::worldTriangle(A, B, C), Testing::cosineSampler(), COLOR),
         2.2},
        {"moving triangle", Testing::makeLight(Method::REPROJECT_BIDIR, moving, Testing::cosineSampler(), COLOR),
         double(moving.area.getValue(0.5f))},
        {"sphere", Testing::makeLight(Method::REPROJECT, Testing::worldSphere(Pos(1.f, 2.f, 3.f), 0.5f),
                                      Testing::cosineSampler(), COLOR),
         M_PI},
    };
    const double mean = double(COLOR.average());
    for (PowerCase& c : cases) {
        EXPECT_NEAR(c.light->power(), M_PI * mean * c.area, 1e-5 * c.light->power()) << c.name;
        EXPECT_EQ(c.light->selectionPower(), c.light->power()) << c.name;
        // The flux of the emitted rays, radiance x cosine / density, is the power.
        std::mt19937 rng(37);
        std::uniform_real_distribution<float> u(0.f, 0.99999988f);
        double sum = 0.0;
        constexpr int N = 20000;
        for (int i = 0; i < N; ++i) {
            LightEmissionSample s;
            c.light->sampleEmission(0.5f, Vector2(u(rng), u(rng)), Vector2(u(rng), u(rng)), s);
            sum += double(s.radiance.average()) * std::fabs(dot(s.direction, s.normal)) / (s.firstPdf * s.secondPdf);
        }
        EXPECT_NEAR(sum / N, c.light->power(), 1e-3 * c.light->power()) << c.name;
    }
}

} // namespace
} // namespace Velmix

/*
 * Checks that lights made from triangles, moving triangles and spheres give consistent answers,
 * whichever method draws their points. A table of cases pairs primitives, emission samplers and
 * sampling methods with a receiver and a reference irradiance; the family tests run over it and
 * compare drawn samples with what the light reports for a hit, with closed formulas or quadrature,
 * and with the densities of emitted rays. The later tests ask single lights for bounds, emission
 * planes, irradiance estimates and degenerate input, with expected values worked out by hand. In
 * time arguments 0 to 1 is a moment of the shutter, while -1 asks for an answer that holds over
 * the whole shutter. The generators have fixed seeds, so a failure repeats.
 */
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
#include <type_traits>
#include <vector>

namespace Velmix {
namespace {

using Testing::Method;

// The red channel carries L itself, so tests that read r() can compare with L times a formula for
// unit radiance. COLOR is (2.5, 1.25, 0.625) with a mean of about 1.458, the factor behind the
// expected powers and irradiance estimates.
constexpr float L = 2.5f;
const Rgb COLOR(L, 0.5f * L, 0.25f * L);
constexpr Method METHODS[] = {Method::SIMPLE, Method::REPROJECT, Method::REPROJECT_BIDIR};

/// Rotation about x by a in radians, applied to a point.
Pos turnX(const Pos& p, float a) {
    // A positive angle turns +y towards +z and therefore -z towards +y: with a = 90 degrees the
    // point (0, 0, -1) becomes (0, 1, 0). A triangle facing -z leans its face towards +y as the
    // angle grows.
    return Pos(p.x(), p.y() * std::cos(a) - p.z() * std::sin(a), p.y() * std::sin(a) + p.z() * std::cos(a));
}

// Every emitter faces -z (a goniometric beam points down its -z axis) and lights receivers below.
const Pos A(-1.f, -1.f, 0.f);
// The triangle has base 2 and height 2.2, so its area is 2.2, a number that many expected
// densities and powers below repeat. The order A, B, C gives (B - A) x (C - A) = (0, 0, -4.4), the
// -z face; swapping two corners would turn it round.
const Pos B(0.f, 1.2f, 0.f);
const Pos C(1.f, -1.f, 0.f);
// These are not of unit length, so expected values normalise them first. The first has length
// 1.086 and a unit z of about -0.921; none of the three reaches -1 in z, which lets a test tell
// the corner normals from the face normal.
const Dir SPREAD_NORMALS[3] = {Dir(-0.3f, -0.3f, -1.f), Dir(0.f, 0.4f, -1.f), Dir(0.35f, -0.2f, -1.f)};

// Three keys turned by 0, 0.35 and 0.7 rad while sliding along x and z. The turn of about 40
// degrees over the shutter is large enough that no single emission plane can stand for all keys.
// Corners are turned before the shift is added, so the shift itself is not rotated.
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
    // More than a label for messages: the test of emitted rays picks its cases by looking for
    // "Simple" in this name. If the method's name were no longer part of it, that test would skip
    // its cases and still pass.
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
    // Stands in as the reference when formula returns a negative number, and is checked against
    // the formula when there is one.
    std::function<double()> quadrature;
};

// Pairs a sampler's name with whether its irradiance has a closed formula.
struct SamplerChoice {
    const char* name;
    bool diffuse;
};

/// Adds every method x sampler for one primitive and one receiver.
template <typename G>
void addCases(std::vector<Case>& cases, const std::string& geometry, const G& primitive, const Pos& receiver,
              const Dir& normal, float time) {
    // The sampler arrives by value with its exact type, because decltype(sampler) names the light
    // class in the cast below. The flag diffuse selects the closed formula as reference; for the
    // power and goniometric samplers formula returns -1 and the quadrature takes over.
    const auto add = [&](const char* samplerName, auto sampler, bool diffuse) {
        for (Method method : METHODS) {
            Case c;
            c.name = geometry + ", " + samplerName + ", " + Testing::methodName(method);
            // Ownership passes from the unique holder to a shared one, since a Case has to be
            // copyable to live in the vector and the lambdas below keep a plain pointer to the
            // same light.
            c.light = std::shared_ptr<Abstract::Light>(Testing::makeLight(method, primitive, sampler, COLOR).release());
            c.receiver = receiver;
            c.normal = normalize(normal);
            c.time = time;
            // An unchecked downcast. It holds because the projection lights derive from the
            // uniform light of the same primitive and sampler; a method returning some other class
            // would make this undefined behaviour.
            const auto* uniform = static_cast<const PrimitiveLightUniform<G, decltype(sampler)>*>(c.light.get());
            // The primitive frozen at the case's time. The lambdas below copy it, together with
            // the receiver, because they run long after this function has returned.
            const auto at = uniform->at(time);
            // Valid for as long as some copy of the case holds the shared light, so the quadrature
            // must not be kept on its own after its case is gone.
            const Abstract::Light* light = c.light.get();
            if constexpr (std::is_same_v<G, TransformedSphere>) {
                c.hitNormal = [at](const Pos& x) { return normalize(x - at.centre); };
                // A point of the sphere is seen when its outward normal leans towards the
                // receiver. For the centre at z = 0.6, radius 0.5 and a receiver at z = -1.5 on
                // the axis, the pole at z = 0.1 gives -0.5 x -1.6 > 0 and the pole at z = 1.1
                // gives 0.5 x -2.6 < 0. Triangles leave the function empty.
                c.visible = [at, receiver](const Pos& x) { return dot(x - at.centre, receiver - x) > 0.f; };
                c.formula = [at, receiver, diffuse]() {
                    return diffuse ? double(L) * Testing::sphereIrradiance(at.centre, at.radius, receiver) : -1.0;
                };
            } else {
                c.hitNormal = [at](const Pos& x) { return Detail::interpolatedNormalAt(at, x); };
                // Vertex normals turned away from the receiver darken a diffuse triangle.
                c.formula = [at, receiver, n = c.normal, diffuse = diffuse && !uniform->usesVertexNormals]() {
                    // The polygon formula assumes constant radiance over the face. It also serves
                    // the two-sided sampler, because the receivers of the triangle cases lie in
                    // front of the face, where both samplers emit the same.
                    return diffuse ? double(L) * Testing::polygonIrradiance({at.p0, at.p1(), at.p2()}, receiver, n) : -1.0;
                };
            }
            c.quadrature = [light, at, receiver, n = c.normal, time]() {
                return Testing::quadratureIrradiance(*light, at, receiver, n, time);
            };
            cases.push_back(std::move(c));
        }
    };
    // Six samplers times three methods make 18 cases for one primitive and receiver. Only the two
    // cosine samplers have constant radiance and thus a formula.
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
    // Only 0.12 in front of a triangle about 2 across, so the triangle fills much of the
    // receiver's view and the density d^2 / (cosine x area) varies strongly over it. The far
    // receiver at distance 2 sees an almost even density.
    const Pos nearReceiver(0.1f, -0.2f, -0.12f);
    const Dir up(0.f, 0.f, 1.f);
    addCases(cases, "triangle", plain, farReceiver, tilted, 0.5f);
    addCases(cases, "triangle, near", plain, nearReceiver, up, 0.5f);
    addCases(cases, "triangle with vertex normals", smooth, farReceiver, tilted, 0.5f);
    addCases(cases, "triangle with vertex normals, near", smooth, nearReceiver, up, 0.5f);
    // The opposite extreme: scaling by 0.01 shrinks the area by 10^4 to 2.2e-4, which from
    // distance 2 is a solid angle of about 5.5e-5. Lost precision in a projection would show here
    // as a wrong density.
    addCases(cases, "small far triangle", Testing::worldTriangle(A * 0.01f, B * 0.01f, C * 0.01f), Pos(0.f, 0.f, -2.f),
             up, 0.5f);
    addCases(cases, "moving triangle", turningTriangle(), farReceiver, up, 0.3f);
    addCases(cases, "moving triangle, near", turningTriangle(), Pos(0.f, 0.f, -0.3f), up, 0.8f);
    const Pos centre(0.f, 0.f, 0.6f);
    const Pos sphereReceiver(0.3f, 0.2f, -1.5f);
    // The receiver's normal has to point at the centre, because the closed sphere formula takes no
    // normal and describes a receiver facing the sphere. A tilted normal here would make reference
    // and estimate disagree.
    addCases(cases, "sphere", Testing::worldSphere(centre, 0.5f), sphereReceiver, centre - sphereReceiver, 0.5f);
    const Pos close(0.1f, 0.f, -0.2f);
    addCases(cases, "sphere, near", Testing::worldSphere(centre, 0.5f), close, centre - close, 0.5f);
    // Radius 0.002 seen from about 2.13 covers a solid angle near 2.8e-6, where one minus the
    // cosine of the cone angle is close to the limit of float precision.
    addCases(cases, "tiny sphere", Testing::worldSphere(centre, 0.002f), sphereReceiver, centre - sphereReceiver, 0.5f);
    return cases;
}

// Combining light samples with rays that hit the light by chance weighs both by their densities,
// so the density written with a drawn point must equal the one emittedRadiance gives for that same
// point. A mismatch would bias such a combination even if either estimate were right alone.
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
                // The return value is the number of points kept; a light may reject candidates, so
                // entries from kept onwards do not belong to this batch and must not be read.
                const int kept = receiver.sample(*c.light, rng);
                for (int k = 0; k < kept; ++k) {
                    const Pos& x = receiver.points[k];
                    const Rgb& sampled = receiver.radiance[k];
                    // Lane 3 holds the density, not a colour. It is checked first because the
                    // tolerance below scales with it, and a NaN or zero would make that comparison
                    // meaningless.
                    ASSERT_TRUE(std::isfinite(sampled[3]) && sampled[3] > 0.f) << c.name;
                    const Rgb hit = c.light->emittedRadiance(c.time, x, c.hitNormal(x), c.receiver);
                    if (hit.r() <= 0.f) {
                        // Only a bent normal may refuse what the light's own normal emits.
                        ASSERT_TRUE(bend) << c.name << ": a drawn point does not emit when hit";
                        continue;
                    }
                    // Both tolerances are relative, since densities differ by many orders of
                    // magnitude between the near and the tiny emitters. The radiance is compared
                    // only without bending.
                    ASSERT_NEAR(hit[3], sampled[3], 2e-3f * sampled[3]) << c.name << (bend ? ", bent" : "");
                    if (!bend) {
                        ASSERT_NEAR(hit.r(), sampled.r(), 1e-3f * sampled.r()) << c.name;
                    }
                    ++compared;
                }
            }
            // Guards against an empty success: a light that kept no points, or whose hits were all
            // skipped as dark, would otherwise pass without one comparison.
            EXPECT_GT(compared, 0) << c.name;
        }
    }
}

TEST(PrimitiveLightFamilyTest, SampledIrradianceMatchesTheReference) {
    for (const Case& c : familyCases()) {
        Testing::Receiver receiver(c.receiver, c.normal, c.time);
        const Testing::Estimate e = Testing::estimateIrradiance(*c.light, receiver, 800, 23, c.visible);
        const double formula = c.formula();
        // The sign is the switch. A cosine sampler on a flat triangle yields a formula value of
        // zero or more; the same sampler on a triangle with vertex normals yields -1 and falls
        // back to the quadrature.
        const double reference = formula >= 0.0 ? formula : c.quadrature();
        ASSERT_GT(reference, 0.0) << c.name;
        // The margin joins noise and systematic error: with a reference of 1 and a standard error
        // of 0.002 it is 0.009 + 0.005 = 0.014. The seed is fixed, so a pass or failure does not
        // change between runs.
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
        // Both halves share the diagonal q[0] to q[2] and keep the winding that faces -z, towards
        // the receiver at z = -0.4. Reversing one half would turn a one-sided emitter away and
        // drop its share of the sum.
        for (const auto& corners : {std::array<Pos, 3>{q[0], q[1], q[2]}, std::array<Pos, 3>{q[0], q[2], q[3]}}) {
            const AutoPtr<Abstract::Light> light = Testing::makeLight(
                method, Testing::worldTriangle(corners[0], corners[1], corners[2]), Testing::cosineSampler(), COLOR);
            Testing::Receiver receiver(p, n);
            const Testing::Estimate e = Testing::estimateIrradiance(*light, receiver, 800, 29);
            sum += e.mean;
            // Squared errors are added and the root is taken at the end: errors of 0.003 and 0.004
            // give 0.005 for the sum.
            variance += e.error * e.error;
        }
        EXPECT_NEAR(sum, reference, 4.5 * std::sqrt(variance) + 2e-3 * reference) << Testing::methodName(method);
    }
}

// Draws rays from the light and then asks emissionPdf about the same rays. firstPdf is the density
// of the origin over the area and secondPdf that of the direction; both must come back, along with
// the radiance.
TEST(PrimitiveLightFamilyTest, EmittedRaysAgreeWithTheirEvaluation) {
    for (const Case& c : familyCases()) {
        if (c.name.find("Simple") == std::string::npos) {
            continue; // every method shares the emission of its uniform base
        }
        std::mt19937 rng(31);
        // The upper limit is one step short of the largest float below 1, so a random number stays
        // under 1 even where the distribution's rounding returns the limit itself.
        std::uniform_real_distribution<float> u(0.f, 0.99999988f);
        for (int i = 0; i < 500; ++i) {
            LightEmissionSample s;
            c.light->sampleEmission(c.time, Vector2(u(rng), u(rng)), Vector2(u(rng), u(rng)), s);
            ASSERT_GT(s.firstPdf, 0.f) << c.name;
            // Written as a negation so that a NaN density takes this branch too. A direction that
            // the light does not emit into must carry no radiance, and there is then no density to
            // compare.
            if (!(s.secondPdf > 0.f)) {
                ASSERT_EQ(s.radiance.r(), 0.f) << c.name;
                continue;
            }
            // Densities are never negative, so an output that emissionPdf leaves unwritten keeps
            // -1 and fails the comparisons below.
            float positionPdf = -1.f;
            float directionPdf = -1.f;
            const Rgb r = c.light->emissionPdf(c.time, Ray(s.position, s.direction), s.normal, positionPdf, directionPdf);
            ASSERT_NEAR(positionPdf, s.firstPdf, 1e-5f * s.firstPdf) << c.name;
            ASSERT_NEAR(directionPdf, s.secondPdf, 1e-3f * s.secondPdf) << c.name;
            ASSERT_NEAR(r.r(), s.radiance.r(), 1e-3f * s.radiance.r() + 1e-6f) << c.name;
            // One float for both densities ends holding the position density.
            float both = -1.f;
            // Both references name the same float and the last write wins, so emissionPdf has to
            // store the direction density before the position density.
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

// Power is checked twice, against pi x mean colour x area and against the flux carried by drawn
// rays. For the sphere of radius 0.5 the area is 4 pi x 0.25 = pi, and for the static triangle the
// power is pi x 1.458 x 2.2, about 10.08.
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
            // With the cosine sampler the direction density is cosine / pi and the position
            // density 1 / area, so the cosine cancels and each ray contributes radiance x pi x
            // area. The sum has almost no noise, which is why a tolerance of one in a thousand
            // suffices.
            sum += double(s.radiance.average()) * std::fabs(dot(s.direction, s.normal)) / (s.firstPdf * s.secondPdf);
        }
        EXPECT_NEAR(sum / N, c.light->power(), 1e-3 * c.light->power()) << c.name;
    }
}

// ---- Queries of the light tree and the solvers ----

template <typename S>
PrimitiveLightUniform<TransformedTriangle, S> staticTriangle(const S& sampler) {
    // Builds the uniform light directly instead of through makeLight, so tests can reach members
    // such as at() that the Light interface lacks. With the last argument false, emitterPoint
    // ignores the centre given here.
    return PrimitiveLightUniform<TransformedTriangle, S>(Testing::worldTriangle(A, B, C), sampler, COLOR,
                                                         AnimatedType<Pos>(Pos(0.f, 0.f, 0.f)), false);
}

void expectBox(const BBox& box, const Pos& lo, const Pos& hi, const char* what) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(box.minimum[axis], lo[axis], 1e-5f) << what << ", axis " << axis;
        EXPECT_NEAR(box.maximum[axis], hi[axis], 1e-5f) << what << ", axis " << axis;
    }
}

TEST(PrimitiveLightQueryTest, BoundsOverTimeAndTheShutter) {
    const auto still = staticTriangle(Testing::cosineSampler());
    // A static triangle has one set of corners, so the -1 request must return the same box as any
    // moment.
    for (float t : {0.f, 0.7f, 1.f, -1.f}) {
        expectBox(still.bounds(t), Pos(-1.f, -1.f, 0.f), Pos(1.f, 1.2f, 0.f), "static triangle");
    }
    EXPECT_FALSE(still.isEnvironment());
    EXPECT_EQ(still.position()[1], (A[1] + B[1] + C[1]) / 3.f);

    // A triangle moving by +2 in x over the shutter.
    const Dir shift(2.f, 0.f, 0.f);
    const PrimitiveLightUniform<TransformedAnimatedTriangle, CosineDirSampler> moving(
        Testing::movingTriangle({{A, B, C}, {A + shift, B + shift, C + shift}}), Testing::cosineSampler(), COLOR,
        AnimatedType<Pos>(Pos(0.f, 0.f, 0.f)), false);
    // Half of the shift of 2 has passed, so the x range -1 to 1 becomes 0 to 2. Over the shutter
    // the box is the union of both keys, -1 to 3.
    expectBox(moving.bounds(0.5f), Pos(0.f, -1.f, 0.f), Pos(2.f, 1.2f, 0.f), "moving triangle at mid-shutter");
    expectBox(moving.bounds(1.f), Pos(1.f, -1.f, 0.f), Pos(3.f, 1.2f, 0.f), "moving triangle at the end");
    expectBox(moving.bounds(-1.f), Pos(-1.f, -1.f, 0.f), Pos(3.f, 1.2f, 0.f), "moving triangle over the shutter");
    EXPECT_NEAR(moving.position().x(), 1.f, 1e-6f);

    // A sphere that grows from radius 1 to 2 while moving.
    TransformedSphere grow;
    grow.centre.setSamplesCount(2);
    grow.centre.setSample(0, Pos(0.f, 0.f, 0.f));
    grow.centre.setSample(1, Pos(10.f, 0.f, 0.f));
    grow.radius.setSamplesCount(2);
    grow.radius.setSample(0, 1.f);
    grow.radius.setSample(1, 2.f);
    const PrimitiveLightUniform<TransformedSphere, CosineDirSampler> sphere(grow, Testing::cosineSampler(), COLOR,
                                                                           AnimatedType<Pos>(Pos(0.f, 0.f, 0.f)), false);
    // Halfway the centre is at x = 5 and the radius is 1.5, giving 3.5 to 6.5.
    expectBox(sphere.bounds(0.5f), Pos(3.5f, -1.5f, -1.5f), Pos(6.5f, 1.5f, 1.5f), "sphere at mid-shutter");
    // Each key's radius belongs to its own centre: 0 - 1 = -1 at the first key and 10 + 2 = 12 at
    // the second. Pairing the largest radius with both centres would give -2 on the left.
    expectBox(sphere.bounds(-1.f), Pos(-1.f, -2.f, -2.f), Pos(12.f, 2.f, 2.f), "sphere over the shutter");
    EXPECT_NEAR(sphere.position().x(), 5.f, 1e-6f);
}

TEST(PrimitiveLightQueryTest, DirectionBoundsAndEmissionPlanes) {
    const Dir face(0.f, 0.f, -1.f);
    Pos point;
    Dir normal;

    const auto oneSided = staticTriangle(Testing::cosineSampler());
    // The plane is returned as a point on it and the normal of the lit side. For a flat static
    // triangle these are the first corner and the face normal.
    ASSERT_TRUE(oneSided.emissionHalfSpace(-1.f, point, normal));
    EXPECT_EQ(point[0], A[0]);
    EXPECT_EQ(normal.z(), -1.f);
    expectBox(oneSided.directionBounds(-1.f, 1), Pos(0.f, 0.f, -1.f), Pos(0.f, 0.f, -1.f), "flat triangle normals");
    EXPECT_FALSE(staticTriangle(Testing::cosineSampler(true)).emissionHalfSpace(-1.f, point, normal));

    const PrimitiveLightUniform<TransformedTriangle, CosineDirSampler> smooth(
        Testing::worldTriangle(A, B, C, SPREAD_NORMALS), Testing::cosineSampler(), COLOR, AnimatedType<Pos>(), false);
    const BBox normals = smooth.directionBounds(0.f, 0);
    EXPECT_NEAR(normals.minimum[0], normalize(SPREAD_NORMALS[0]).x(), 1e-6f);
    EXPECT_NEAR(normals.maximum[0], normalize(SPREAD_NORMALS[2]).x(), 1e-6f);
    float highest = -1.f;
    for (const Dir& n : SPREAD_NORMALS) {
        highest = std::fmax(highest, normalize(n).z());
    }
    EXPECT_NEAR(normals.maximum[2], highest, 1e-6f);
    // The corner normals reach only about -0.93 in z, so the -1 shows that the box takes in the
    // face normal as well.
    EXPECT_NEAR(normals.minimum[2], -1.f, 1e-6f);

    // Spheres of the diffuse samplers: no plane, the cube of half-width 1 / sqrt(3).
    for (const auto& light : {Testing::makeLight(Method::SIMPLE, Testing::worldSphere(Pos(0.f, 0.f, 0.f), 1.f),
                                                 Testing::cosineSampler(), COLOR),
                              Testing::makeLight(Method::REPROJECT, Testing::worldSphere(Pos(0.f, 0.f, 0.f), 1.f),
                                                 Testing::powerCosSampler(8.f), COLOR)}) {
        EXPECT_FALSE(light->emissionHalfSpace(0.5f, point, normal));
        const float h = 0.57735026f;
        expectBox(light->directionBounds(-1.f, 1), Pos(-h, -h, -h), Pos(h, h, h), "sphere");
    }

    // A one-sided triangle turning by 0.35 rad per key: a plane at every time, none over the
    // shutter.
    const PrimitiveLightUniform<TransformedAnimatedTriangle, CosineDirSampler> turning(
        turningTriangle(), Testing::cosineSampler(), COLOR, AnimatedType<Pos>(), false);
    for (float t : {0.f, 0.4f, 1.f}) {
        ASSERT_TRUE(turning.emissionHalfSpace(t, point, normal)) << t;
        EXPECT_NEAR(normal.length(), 1.f, 1e-5f);
        EXPECT_NEAR(dot(normal, turning.at(t).face), 1.f, 1e-5f);
    }
    // The keys turn by up to 0.7 rad, far past the tolerance, so the request over the shutter has
    // to refuse even though single moments succeed.
    EXPECT_FALSE(turning.emissionHalfSpace(-1.f, point, normal));
    // Turning by less than 0.81 degrees keeps the plane of the first key.
    const PrimitiveLightUniform<TransformedAnimatedTriangle, CosineDirSampler> steady(
        Testing::movingTriangle({{A, B, C}, {turnX(A, 0.01f), turnX(B, 0.01f), turnX(C, 0.01f)}}),
        Testing::cosineSampler(), COLOR, AnimatedType<Pos>(), false);
    ASSERT_TRUE(steady.emissionHalfSpace(-1.f, point, normal));
    // 0.01 rad is about 0.57 degrees. The second key's normal would have z = -cos(0.01) =
    // -0.99995, which misses by 5e-5, so the tolerance of 1e-6 confirms that the first key's
    // normal is returned.
    EXPECT_NEAR(normal.z(), -1.f, 1e-6f);
    (void)face;
}

TEST(PrimitiveLightQueryTest, GoniometricAxisAndRearmostPoint) {
    Pos point;
    Dir normal;
    // The beam lights only its -z hemisphere: the plane faces -z through the rearmost point.
    GonioSampler beam = Testing::gonioSampler(Testing::beamProfile());
    // Turned by 90 degrees about x: the beam goes to +y; the rearmost corner along +y is the one
    // with the smallest y.
    beam.orientation.setValue(AffineTm(1.f, 0.f, 0.f, 0.f, 0.f, 0.f, -1.f, 0.f, 0.f, 1.f, 0.f, 0.f));
    const auto light = staticTriangle(beam);
    ASSERT_TRUE(light.emissionHalfSpace(0.5f, point, normal));
    EXPECT_NEAR(normal.y(), 1.f, 1e-6f);
    EXPECT_NEAR(point.y(), -1.f, 1e-6f);
    // Mode 1 asks a goniometric light for its emission axis; the cosine lights above answer the
    // same mode with their surface normals.
    expectBox(light.directionBounds(0.5f, 1), Pos(0.f, 1.f, 0.f), Pos(0.f, 1.f, 0.f), "turned beam axis");
    // Other modes bound the surface normals.
    expectBox(light.directionBounds(0.5f, 0), Pos(0.f, 0.f, -1.f), Pos(0.f, 0.f, -1.f), "normals");

    // A profile that lights both hemispheres has no plane; neither has a two-sided light.
    EXPECT_FALSE(staticTriangle(Testing::gonioSampler(Testing::unevenProfile())).emissionHalfSpace(0.5f, point, normal));
    EXPECT_FALSE(staticTriangle(Testing::gonioSampler(Testing::beamProfile(), true)).emissionHalfSpace(0.5f, point, normal));

    // An orientation that turns during the shutter: a plane at each time, none over the shutter.
    GonioSampler turning = Testing::gonioSampler(Testing::beamProfile());
    turning.orientation.setSamplesCount(2);
    turning.orientation.setSample(0, AffineTm::IDENTITY);
    turning.orientation.setSample(1, AffineTm(1.f, 0.f, 0.f, 0.f, 0.f, 0.f, -1.f, 0.f, 0.f, 1.f, 0.f, 0.f));
    const auto swinging = staticTriangle(turning);
    EXPECT_TRUE(swinging.emissionHalfSpace(0.f, point, normal));
    EXPECT_FALSE(swinging.emissionHalfSpace(-1.f, point, normal));
    const BBox axes = swinging.directionBounds(-1.f, 1);
    // The axis goes from (0, 0, -1) to (0, 1, 0), and the box spans both componentwise: y from 0
    // to 1 and z from -1 to 0.
    expectBox(axes, Pos(0.f, 0.f, -1.f), Pos(0.f, 1.f, 0.f), "axis over the shutter");

    // A goniometric sphere: the point of the sphere furthest back along the axis.
    const auto sphere = Testing::makeLight(Method::REPROJECT, Testing::worldSphere(Pos(1.f, 2.f, 3.f), 0.5f),
                                           Testing::gonioSampler(Testing::beamProfile()), COLOR);
    ASSERT_TRUE(sphere->emissionHalfSpace(-1.f, point, normal));
    // The axis points to -z, so the rearmost point lies at centre z plus radius, 3 + 0.5.
    EXPECT_NEAR(point.z(), 3.5f, 1e-6f);
    EXPECT_NEAR(normal.z(), -1.f, 1e-6f);
}

TEST(PrimitiveLightQueryTest, EmissionCentre) {
    AnimatedType<Pos> centre;
    centre.setSamplesCount(2);
    centre.setSample(0, Pos(0.f, 0.f, 1.f));
    centre.setSample(1, Pos(2.f, 0.f, 1.f));
    const PrimitiveLightUniform<TransformedTriangle, CosineDirSampler> fake(Testing::worldTriangle(A, B, C),
                                                                             Testing::cosineSampler(), COLOR, centre, true);
    EXPECT_TRUE(fake.hasEmissionCenter());
    EXPECT_FALSE(staticTriangle(Testing::cosineSampler()).hasEmissionCenter());
    // A quarter of the way from x = 0 to x = 2 is 0.5; at a single moment the box shrinks to that
    // point.
    expectBox(fake.emissionCenterBounds(0.25f), Pos(0.5f, 0.f, 1.f), Pos(0.5f, 0.f, 1.f), "centre at a time");
    expectBox(fake.emissionCenterBounds(-1.f), Pos(0.f, 0.f, 1.f), Pos(2.f, 0.f, 1.f), "centre over the shutter");
}

// Tries the plane as a caller would use it to discard receivers: whatever is lit at some moment
// must lie on its lit side. A plane too far forward would cut off light that samples do deliver.
// The expected lightsBehind keeps the test honest by showing which cases really light beyond the
// first key's face.
TEST(PrimitiveLightQueryTest, AnEmissionPlaneOverTheShutterHoldsEveryReceiverTheLightReaches) {
    // The triangle faces -z; "behind" is z > 0.
    const Dir back(0.f, 0.f, 0.5f);
    // Inside this test the name hides the Case of the family tests.
    struct Case {
        const char* name;
        std::function<AutoPtr<Abstract::Light>(Method)> make;
        bool plane;
        /// Some receiver behind the first key's face is lit.
        bool lightsBehind;
    };
    const Case cases[] = {
        {"still",
         [](Method m) {
             return Testing::makeLight(m, Testing::worldTriangle(A, B, C), Testing::cosineSampler(), COLOR);
         },
         true, false},
        {"moving forwards",
         [&](Method m) {
             // Subtracting back moves the face to z = -0.5, in its own facing direction, so the
             // first key is the rearmost and nothing beyond z = 0 is lit.
             return Testing::makeLight(m,
                                       Testing::movingTriangle({{A, B, C}, {A - back, B - back, C - back}}),
                                       Testing::powerCosSampler(4.f), COLOR);
         },
         true, false},
        {"moving backwards",
         [&](Method m) {
             // Here the face retreats to z = 0.5. A receiver at z = 0.3 is dark at the first key
             // and lit at the last, so the plane must pass through the rearmost key and not the
             // first.
             return Testing::makeLight(m,
                                       Testing::movingTriangle({{A, B, C}, {A + back, B + back, C + back}}),
                                       Testing::cosineSampler(), COLOR);
         },
         true, true},
        {"measured from a centre behind the face",
         [&](Method m) {
             // The arguments after the colour switch on the emission centre and place it at z =
             // 0.5. A receiver at z = 0.3 lies behind the face but in front of the centre, so it
             // is lit and the plane has to reach back to the centre.
             return Testing::makeLight(m, Testing::worldTriangle(A, B, C), Testing::cosineSampler(), COLOR,
                                       true, Pos(0.f, 0.f, 0.5f));
         },
         true, true},
        {"goniometric, measured from a centre behind the face",
         [&](Method m) {
             return Testing::makeLight(m, Testing::worldTriangle(A, B, C),
                                       Testing::gonioSampler(Testing::beamProfile()), COLOR, true,
                                       Pos(0.f, 0.f, 0.5f));
         },
         true, true},
        {"moving goniometric",
         [&](Method m) {
             return Testing::makeLight(m,
                                       Testing::movingTriangle({{A, B, C}, {A + back, B + back, C + back}}),
                                       Testing::gonioSampler(Testing::beamProfile()), COLOR);
         },
         true, true},
        {"goniometric, lit up to its equator, on a face turned 60 degrees from its axis",
         [&](Method m) {
             // Its highest corner at z = 0, the rest below.
             const TransformedTriangle turned =
                 Testing::worldTriangle(Pos(0.f, 0.f, -0.866f), Pos(0.f, 1.f, -0.866f), Pos(0.5f, 0.f, 0.f));
             // The edges (0, 1, 0) and (0.5, 0, 0.866) give the normal (0.866, 0, -0.5), whose
             // cosine with the -z axis is 0.5, hence 60 degrees. Emission follows the axis, so the
             // limit is z = 0 through the highest corner, not the tilted face.
             return Testing::makeLight(m, turned, Testing::gonioSampler(Testing::lowerHemisphereProfile()),
                                       COLOR);
         },
         true, false},
        {"leaning corner normals",
         [](Method m) {
             // Emission is tested against the interpolated normal. Near B, with normal (0, 0.4,
             // -1), the direction (0, 1, 0.1) gives 0.4 - 0.1 > 0 although it points behind the
             // face, so the face plane would cut off lit receivers and none may be offered.
             return Testing::makeLight(m, Testing::worldTriangle(A, B, C, SPREAD_NORMALS),
                                       Testing::cosineSampler(), COLOR);
         },
         false, true},
    };
    // One generator runs through all cases and methods, so adding or reordering cases changes the
    // receivers of those that follow.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    for (const Case& c : cases) {
        for (const Method method : METHODS) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << Testing::methodName(method));
            const AutoPtr<Abstract::Light> light = c.make(method);
            Pos point;
            Dir normal;
            const bool plane = light->emissionHalfSpace(-1.f, point, normal);
            EXPECT_EQ(plane, c.plane);
            int behind = 0;
            for (int r = 0; r < 400; ++r) {
                // Near the emitter, many of them behind its first key's face, some just behind.
                const float z = r % 4 == 3 ? 0.03f * (u(rng) + 1.f)
                                : r % 2    ? 0.6f * (u(rng) + 1.f)
                                           : 2.f * u(rng);
                const Pos p(3.f * u(rng), 3.f * u(rng), z);
                Testing::Receiver receiver(p, Dir(0.f, 0.f, 1.f), 0.5f * (u(rng) + 1.f));
                // In front-only mode a receiver at z > 0 facing +z would reject the light points
                // below it, and light reaching behind the face would go unnoticed.
                receiver.batch.hemisphereMode = LightSampleBatch::NO_SURFACE;
                const int kept = receiver.sample(*light, rng);
                bool lit = false;
                for (int k = 0; k < kept; ++k) {
                    const Rgb& v = receiver.radiance[k];
                    lit = lit || (v.r() + v.g() + v.b() > 0.f && v[3] > 0.f);
                }
                if (!lit) {
                    continue;
                }
                // The margin of 1e-3 keeps receivers that lie on the face up to rounding from
                // counting as behind it.
                behind += p.z() > 1e-3f ? 1 : 0;
                if (plane) {
                    EXPECT_GE(dot(normal, p - point), -1e-5f)
                        << "receiver (" << p.x() << ", " << p.y() << ", " << p.z() << ") at time "
                        << receiver.batch.time << " is lit but outside the plane";
                }
            }
            // Works both ways: a case without light behind must count zero, and one with it must
            // find at least one among 400 receivers.
            EXPECT_EQ(behind > 0, c.lightsBehind) << behind;
        }
    }
}

TEST(PrimitiveLightQueryTest, IrradianceEstimates) {
    const auto light = staticTriangle(Testing::cosineSampler());
    const float mean = COLOR.average();
    const Pos below(0.f, 0.f, -2.f);
    // Facing the light straight on: mean x area x 1 x 1 / d^2 (d from the approximations).
    EXPECT_NEAR(light.estimateIrradiance(0.f, below + Dir(A[0] + B[0] + C[0], A[1] + B[1] + C[1], 0.f) / 3.f,
                                         Dir(0.f, 0.f, 1.f)),
                mean * 2.2f / 4.f, 2e-3f * mean);
    struct Case {
        const char* name;
        float value;
        float expected;
    };
    const Pos centre = light.position();
    const Pos p = centre + Dir(0.f, 0.f, -2.f);
    const Dir up(0.f, 0.f, 1.f);
    // The yardstick for the table below, where the receivers sit at distance 2 apart from the one
    // at the centre, so the expected ratios contain only cosines and the side factor.
    const float facing = light.estimateIrradiance(0.f, p, up);
    const auto power = [&](float e) {
        return Testing::makeLight(Method::SIMPLE, Testing::worldTriangle(A, B, C), Testing::powerCosSampler(e), COLOR);
    };
    // Also at distance 2 but 45 degrees off the normal, so both cosines are c = 0.707. The
    // estimate takes exponent 3 as 2, giving c^2 = 0.5 at the light, and exponent 100 as 64,
    // giving 2^-32; the receiver's own cosine adds one more c.
    const Pos slanted = centre + normalize(Dir(0.f, 1.f, -1.f)) * 2.f;
    const float c = std::sqrt(0.5f);
    const Case cases[] = {
        {"receiver facing away keeps a fifth", light.estimateIrradiance(0.f, p, -up), 0.2f * facing},
        {"one-sided seen from behind", light.estimateIrradiance(0.f, centre + Dir(0.f, 0.f, 2.f), -up), 0.f},
        {"two-sided seen from behind", staticTriangle(Testing::cosineSampler(true)).estimateIrradiance(0.f, centre + Dir(0.f, 0.f, 2.f), -up), facing},
        {"cosine power 3 squares the cosine", power(3.f)->estimateIrradiance(0.f, slanted, up), facing * c * c * c},
        {"cosine power 100 stops at the 64th power", power(100.f)->estimateIrradiance(0.f, slanted, up), facing * c * std::pow(c, 64.f)},
        {"receiver at the centre", light.estimateIrradiance(0.f, centre, up), 0.f},
    };
    for (const Case& k : cases) {
        // The fast approximations of the distance leave about 1e-4 in the cosine; the 64th power
        // makes that 1 %.
        EXPECT_NEAR(k.value, k.expected, 0.03f * std::fabs(k.expected) + 1e-12f) << k.name;
        EXPECT_GE(k.value, 0.f) << k.name;
    }
    // Closer than 1e-3 counts as 1e-3.
    EXPECT_NEAR(light.estimateIrradiance(0.f, centre + Dir(0.f, 0.f, -1e-4f), up) * 1e-6f, mean * 2.2f, 0.01f * mean * 2.2f);
}

TEST(PrimitiveLightQueryTest, IrradianceForANormalIsNotForPrimitiveLights) {
    const auto light = staticTriangle(Testing::cosineSampler());
    try {
        light.irradianceForNormal(0.f, Pos(0.f, 0.f, -1.f), Dir(0.f, 0.f, 1.f), 1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // rfind with position 0 tests for a prefix. The text stops at the bracket before the line
        // number, so edits within the source do not break the test, whereas moving or renaming the
        // source would.
        EXPECT_EQ(e.getMessage().toUtf8().rfind("STOP@core/scene/lights/PrimitiveLightUniform.cpp(", 0), 0u)
            << e.what();
    }
}

// ---- Edge cases of area sampling ----

TEST(PrimitiveLightUniformTest, VertexNormalsCountWhenTheyLeaveTheFaceNormal) {
    const CosineDirSampler cosine = Testing::cosineSampler();
    const AnimatedType<Pos> noCentre(Pos(0.f, 0.f, 0.f));
    const auto usesVertexNormals = [&](const auto& primitive) {
        using G = std::decay_t<decltype(primitive)>;
        // Builds a temporary light just to read the flag its constructor derives from the
        // primitive.
        return PrimitiveLightUniform<G, CosineDirSampler>(primitive, cosine, COLOR, noCentre, false).usesVertexNormals;
    };

    // Static triangles: the sum of the component differences of some corner must exceed 1e-6.
    struct Case {
        float offset;
        bool uses;
    };
    // The offset -2e-6 shows that differences count by magnitude; a signed sum would stay below
    // the threshold. Changing one corner is enough.
    for (const Case& c : {Case{0.f, false}, Case{5e-7f, false}, Case{2e-6f, true}, Case{-2e-6f, true}}) {
        TransformedTriangle t = Testing::worldTriangle(A, B, C);
        t.normals[1] = t.normal + Dir(0.f, c.offset, 0.f);
        EXPECT_EQ(usesVertexNormals(t), c.uses) << c.offset;
    }

    // Moving triangles: equal normals at every key are the face normal; a corner whose normals
    // have another number of keys than the face normal counts without any comparison.
    const std::vector<std::array<Pos, 3>> keys = {{A, B, C}, {A + Dir(1.f, 0.f, 0.f), B, C}};
    TransformedAnimatedTriangle moving = Testing::movingTriangle(keys);
    EXPECT_FALSE(usesVertexNormals(moving));
    // The remaining normal equals the face normal, yet one key against two already counts as
    // different.
    moving.normals[2].setSamplesCount(1);
    moving.normals[2].setSample(0, moving.normal.getSample(0));
    EXPECT_TRUE(usesVertexNormals(moving));
    TransformedAnimatedTriangle leaning = Testing::movingTriangle(keys);
    // Only the second key leans, so a check of the first key alone would miss it.
    leaning.normals[0].setSample(1, leaning.normal.getSample(1) + Dir(2e-6f, 0.f, 0.f));
    EXPECT_TRUE(usesVertexNormals(leaning));

    // A sphere never does.
    EXPECT_FALSE(usesVertexNormals(Testing::worldSphere(Pos(0.f, 0.f, 3.f), 0.5f)));
}


TEST(PrimitiveLightUniformTest, DegenerateDirectionsStayFinite) {
    const auto light = staticTriangle(Testing::cosineSampler(true));
    const Pos x = light.at(0.f).pointAt(0.2f, 0.3f);
    // Receiver on the emitter point: the emission test looks along (0, 0, 1) and the density is 0.
    const Rgb same = light.emittedRadiance(0.f, x, Dir(0.f, 0.f, -1.f), x);
    EXPECT_EQ(same[3], 0.f);
    EXPECT_EQ(same.r(), L);
    // Seen edge-on: the cosine is floored at 1e-6, the density stays finite.
    const Pos edgeOn = x + Dir(3.f, 0.f, 0.f);
    const Rgb grazing = Testing::makeLight(Method::SIMPLE, Testing::worldTriangle(A, B, C), Testing::cosineSampler(true), COLOR)
                            ->emittedRadiance(0.f, x, Dir(0.f, 0.f, -1.f), edgeOn + Dir(0.f, 0.f, -1e-3f));
    EXPECT_TRUE(std::isfinite(grazing[3]));
    // The density is d^2 / (cosine x area). With d = 3 and a height of 1e-3 the cosine is 3.3e-4,
    // still above the floor, which gives 9 / 3.3e-4 / 2.2, about 12270.
    EXPECT_NEAR(grazing[3], 9.f / std::fmax(1e-3f / 3.f, 1e-6f) / 2.2f, 0.01f * grazing[3]);
}

TEST(PrimitiveLightUniformTest, SideModeEmissionCentreAndEmptyBatches) {
    const auto light = staticTriangle(Testing::cosineSampler(true));
    // A receiver whose plane holds the light: every point lies exactly on that plane and is
    // rejected in front-only mode.
    Testing::Receiver edge(Pos(3.f, 0.f, 0.f), Dir(0.f, 0.f, -1.f));
    std::mt19937 rng(41);
    EXPECT_EQ(edge.sample(light, rng), 0);
    // A receiver whose plane cuts the light keeps the points in front only in front-only mode.
    Testing::Receiver side(Pos(0.f, 0.f, -1.f), Dir(1.f, 0.f, 0.f));
    const int front = side.sample(light, rng);
    EXPECT_GT(front, 0);
    EXPECT_LT(front, Testing::Receiver::CAPACITY);
    for (int k = 0; k < front; ++k) {
        EXPECT_GT(side.points[k].x(), 0.f);
    }
    side.batch.hemisphereMode = LightSampleBatch::BOTH_SIDES;
    // The light emits to both sides and the receiver now accepts both, so no candidate is rejected
    // and the batch is full.
    EXPECT_EQ(side.sample(light, rng), Testing::Receiver::CAPACITY);
    // count 0 writes nothing.
    Testing::Receiver below(Pos(0.f, 0.f, -1.f), Dir(0.f, 0.f, 1.f));
    // A marker that a batch of count 0 must leave untouched.
    below.points[0] = Pos(7.f, 7.f, 7.f);
    EXPECT_EQ(below.sample(light, rng, 0), 0);
    EXPECT_EQ(below.points[0].x(), 7.f);

    // With the emission centre in use the emission test looks from the centre: a centre beyond
    // the receiver makes a one-sided light facing the receiver dark, a centre behind the light
    // keeps it lit; the density of a hit still belongs to the true point.
    const PrimitiveLightUniform<TransformedTriangle, CosineDirSampler> fake(
        Testing::worldTriangle(A, B, C), Testing::cosineSampler(), COLOR, AnimatedType<Pos>(Pos(0.f, 0.f, 5.f)), true);
    // The two calls share the generator and thus draw different points. The counts agree because
    // neither light rejects anything for this receiver.
    EXPECT_EQ(below.sample(fake, rng), below.sample(staticTriangle(Testing::cosineSampler()), rng));
    const PrimitiveLightUniform<TransformedTriangle, CosineDirSampler> behind(
        Testing::worldTriangle(A, B, C), Testing::cosineSampler(), COLOR, AnimatedType<Pos>(Pos(0.f, 0.f, -5.f)), true);
    Testing::Receiver far(Pos(0.f, 0.f, -1.f), Dir(0.f, 0.f, 1.f));
    // From the centre at z = -5 the receiver at z = -1 lies towards +z, against the face normal,
    // so each candidate is dark and is dropped, not stored with zero radiance.
    EXPECT_EQ(far.sample(behind, rng), 0);
    const Pos x = behind.at(0.f).pointAt(0.3f, 0.3f);
    EXPECT_EQ(behind.emittedRadiance(0.f, x, Dir(0.f, 0.f, -1.f), far.batch.position).r(), 0.f);
    const Rgb seen = fake.emittedRadiance(0.f, x, Dir(0.f, 0.f, -1.f), Pos(0.f, 0.f, -1.f));
    EXPECT_NEAR(seen[3], Detail::solidAngleDensity(x, Dir(0.f, 0.f, -1.f), Pos(0.f, 0.f, -1.f), 1.f / 2.2f), 1e-6f);
}

TEST(PrimitiveLightUniformTest, ZeroAreaEmittersGiveNothingFinite) {
    // All three corners on one line; a sphere of radius 0.
    const TransformedTriangle line = Testing::worldTriangle(A, (A + Dir(C - A) * 0.5f), C);
    ASSERT_FALSE(Detail::hasEmittingArea(line));
    ASSERT_FALSE(Detail::hasEmittingArea(Testing::worldSphere(Pos(0.f, 0.f, 0.f), 0.f)));
    std::vector<AutoPtr<Abstract::Light>> lights;
    for (Method m : METHODS) {
        lights.push_back(Testing::makeLight(m, line, Testing::cosineSampler(), COLOR));
        lights.push_back(Testing::makeLight(m, Testing::worldSphere(Pos(0.f, 0.f, 0.f), 0.f), Testing::powerCosSampler(4.f), COLOR));
    }
    for (const AutoPtr<Abstract::Light>& light : lights) {
        Testing::Receiver receiver(Pos(0.f, 0.f, -1.f), Dir(0.f, 0.f, 1.f));
        std::mt19937 rng(43);
        EXPECT_EQ(receiver.sample(*light, rng), 0);
        const Rgb hit = light->emittedRadiance(0.5f, A, Dir(0.f, 0.f, -1.f), receiver.batch.position);
        EXPECT_EQ(hit[3], 0.f);
        EXPECT_EQ(hit.r(), 0.f);
        LightEmissionSample s;
        light->sampleEmission(0.5f, Vector2(0.3f, 0.3f), Vector2(0.6f, 0.2f), s);
        EXPECT_EQ(s.firstPdf, 0.f);
        EXPECT_EQ(s.secondPdf, 0.f);
        EXPECT_EQ(s.radiance.r(), 0.f);
        float a = -1.f;
        float b = -1.f;
        // Both densities start at -1, so the zeros checked next prove that they are written even
        // when the light has no area.
        EXPECT_EQ(light->emissionPdf(0.5f, Ray(A, Dir(0.f, 0.f, -1.f)), Dir(0.f, 0.f, -1.f), a, b).r(), 0.f);
        EXPECT_EQ(a, 0.f);
        EXPECT_EQ(b, 0.f);
        EXPECT_EQ(light->power(), 0.f);
        EXPECT_TRUE(std::isfinite(light->estimateIrradiance(0.5f, receiver.batch.position, receiver.batch.normal)));
    }
}

TEST(PrimitiveLightUniformTest, EmissionDensitiesOfGivenRays) {
    const auto light = staticTriangle(Testing::cosineSampler());
    const Dir n(0.f, 0.f, -1.f);
    const Dir slanted = normalize(Dir(0.f, 1.f, -1.f));
    float position = 0.f;
    float direction = 0.f;
    // Backwards: no radiance, no direction density, but the position density.
    EXPECT_EQ(light.emissionPdf(0.f, Ray(A, -slanted), n, position, direction).r(), 0.f);
    EXPECT_EQ(direction, 0.f);
    EXPECT_NEAR(position, 1.f / 2.2f, 1e-6f);
    // Two-sided: |cos| / (2 pi) on both sides with the full colour.
    const auto both = staticTriangle(Testing::cosineSampler(true));
    for (const Dir& d : {slanted, Dir(-slanted)}) {
        EXPECT_EQ(both.emissionPdf(0.f, Ray(A, d), n, position, direction).r(), L);
        // At 45 degrees this is 0.707 / 6.283, about 0.1125. Half the one-sided density, because
        // the directions are shared between two hemispheres.
        EXPECT_NEAR(direction, std::sqrt(0.5f) / (2.f * float(M_PI)), 1e-6f);
    }
    // A goniometric light that lights both hemispheres: the same density whatever twoSided says.
    const auto uneven = staticTriangle(Testing::gonioSampler(Testing::unevenProfile()));
    const auto unevenBoth = staticTriangle(Testing::gonioSampler(Testing::unevenProfile(), true));
    float other = 0.f;
    uneven.emissionPdf(0.f, Ray(A, -n), n, position, direction);
    unevenBoth.emissionPdf(0.f, Ray(A, -n), n, position, other);
    EXPECT_GT(direction, 0.f);
    // Exact equality is meant: the profile already spreads its directions over both hemispheres,
    // so the two-sided flag must not halve the density as it does for the cosine sampler.
    EXPECT_EQ(direction, other);
}

} // namespace
} // namespace Velmix

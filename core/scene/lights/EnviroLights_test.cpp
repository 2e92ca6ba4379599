#include "core/scene/lights/EnviroLights.h"

#include "base/geometry/MathConstants.h"
#include "core/api/SettingIds.h"
#include "core/scene/lights/EnviroTesting.h"
#include "core/scene/lights/FastCompensatedSampler.h"
#include "core/scene/lights/FastSampler.h"
#include "core/scene/lights/LightEmissionSample.h"
#include "core/scene/lights/PreciseSampler.h"
#include "core/scene/lights/UniformSampler.h"
#include "core/structs/PortalTriangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <random>

namespace Velmix {
namespace {

using Testing::BatchArrays;
using Testing::EnviroWorld;

using Math::PI;

/// A map with uneven, partly black cells on the table of resolution 20 (28 x 14 cells).
SharedPtr<Abstract::Map> patchwork() {
    return Testing::cellMap(20, [](int x, int y) {
        const int k = (x * 7 + y * 3) % 6;
        if (k == 0) {
            return Rgb(0.f, 0.f, 0.f);
        }
        return Rgb(0.2f * float(k), 0.1f * float(k % 3), 0.05f + 0.3f * float(y % 4));
    });
}

enum Kind { UNIFORM, PRECISE, FAST, COMPENSATED };
const char* const KIND_NAMES[] = {"uniform", "precise", "fast", "compensated"};

AutoPtr<Abstract::EnviroLight> makeLight(EnviroWorld& w, int kind) {
    switch (kind) {
    case UNIFORM:
        return AutoPtr<Abstract::EnviroLight>(w.light<UniformSampler>().release());
    case PRECISE:
        return AutoPtr<Abstract::EnviroLight>(w.light<PreciseSampler>().release());
    case FAST:
        return AutoPtr<Abstract::EnviroLight>(w.light<FastSampler>().release());
    default:
        return AutoPtr<Abstract::EnviroLight>(w.light<FastCompensatedSampler>().release());
    }
}

float wideLuminance(const Rgb& srgb) {
    const Rgb wide = max(linRGB2linWideRGBMatrix * srgb, Rgb(0.f, 0.f, 0.f, 0.f));
    return (wide.r() + wide.g() + wide.b()) / 3.f;
}

template <typename Light> void expectDistantLightBasics(const Light& light) {
    EXPECT_TRUE(light.isEnvironment());
    EXPECT_FALSE(light.hasEmissionCenter());
    Pos p;
    Dir n;
    EXPECT_FALSE(light.emissionHalfSpace(-1.f, p, n));
    const BBox box = light.bounds(-1.f);
    EXPECT_EQ(box.minimum[0], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(box.maximum[2], std::numeric_limits<float>::infinity());
    EXPECT_FALSE(light.emissionCenterBounds(-1.f).isValid());
    EXPECT_FLOAT_EQ(light.directionBounds(-1.f, 1).maximum[1], 0.57735026f);
    EXPECT_TRUE(light.flags & Abstract::Light::ENVIRONMENT);
    for (const auto& call : {std::function<void()>([&] { light.position(); }),
                             std::function<void()>([&] { light.emittedRadiance(0.5f, p, n, p); })}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage().substr(0, 5), String(u"STOP@"));
        }
    }
}

TEST(EnviroLightTest, AnEnvironmentWithoutMapShinesItsColourEqualFromEverywhere) {
    EnviroWorld w;
    w.environment(Rgb(0.5f, 0.4f, 0.3f));
    const auto light = w.light<UniformSampler>();
    expectDistantLightBasics(*light);
    EXPECT_FALSE(light->isSun);
    const float m = wideLuminance(Rgb(0.5f, 0.4f, 0.3f));
    const float r = 0.525f * std::sqrt(8.f);
    EXPECT_NEAR(light->radius, r, 1e-5f);
    EXPECT_NEAR(light->power(), 4.f * PI * PI * r * r * m, 1e-3f);
    EXPECT_NEAR(light->selectionPower(), 4.f * PI * m, 1e-5f);
    EXPECT_NEAR(light->estimateIrradiance(0.5f, Pos(), Dir(0.f, 0.f, 1.f)), PI * m, 1e-5f);
    EXPECT_NEAR(light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, 1.f), 1), PI * m, 1e-5f);
    EXPECT_NEAR(light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, 1.f), 0), 4.f * PI * m, 1e-4f);

    BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f), LightSampleBatch::NO_SURFACE);
    std::mt19937 rng(7);
    arrays.draw(rng, 64);
    ASSERT_EQ(light->sampleIllumination(arrays.batch, 64), 64);
    for (int k = 0; k < 64; ++k) {
        EXPECT_FLOAT_EQ(arrays.radiance[k][3], 0.07957747f);
        EXPECT_EQ(arrays.flags[k], Abstract::Light::ENVIRONMENT);
        EXPECT_NEAR((arrays.points[k] - arrays.batch.position).length(), 2.f * r, 1e-4f);
    }
    EXPECT_EQ(light->sampleIllumination(arrays.batch, 0), 0);
}

TEST(EnviroLightTest, DrawnDirectionsFollowTheReportedDensity) {
    for (const int kind : {UNIFORM, PRECISE, FAST, COMPENSATED}) {
        EnviroWorld w;
        w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(20));
        w.environment(Rgb(0.3f, 0.3f, 0.3f), kind == UNIFORM ? nullptr : patchwork());
        const AutoPtr<Abstract::EnviroLight> light = makeLight(w, kind);
        const Testing::DirectionCheck check = Testing::checkDirections(*light, 20, 2000, 21);
        const char* what = KIND_NAMES[kind];
        EXPECT_EQ(check.samples, 2000 * 64) << what;
        EXPECT_GT(check.chi.pValue, Testing::sidak(0.01, 4))
            << what << ": chi2 " << check.chi.statistic << " dof " << check.chi.degreesOfFreedom;
        EXPECT_LT(check.worstPdfError, 1e-4) << what;
        EXPECT_LT(check.worstRadianceError, 1e-4) << what;
    }
}

TEST(EnviroLightTest, AConstantEnvironmentGivesPiTimesItsRadianceOnAnOpenUpwardSurface) {
    for (const int kind : {UNIFORM, PRECISE, FAST, COMPENSATED}) {
        EnviroWorld w;
        w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(64));
        const Rgb grey(0.8f, 0.8f, 0.8f);
        if (kind == UNIFORM) {
            w.environment(grey);
        } else {
            w.environment(Rgb(0.f, 0.f, 0.f), SharedPtr<Abstract::Map>(new Testing::TravelMap(
                                                  [grey](const Dir&) { return grey; })));
        }
        const AutoPtr<Abstract::EnviroLight> light = makeLight(w, kind);
        const float m = wideLuminance(grey);
        const Dir up(0.f, 0.f, 1.f);
        EXPECT_NEAR(light->irradianceForNormal(0.5f, Pos(), up, 1), PI * m, 2e-3f * PI * m);
        EXPECT_NEAR(light->irradianceForNormal(0.5f, Pos(), normalize(Dir(0.3f, -0.5f, 0.2f)), 3), PI * m,
                    2e-3f * PI * m);

        // By sampling: the mean of L cos / pdf over the upper hemisphere.
        BatchArrays arrays(Pos(0.f, 0.f, 0.f), up, LightSampleBatch::FRONT_ONLY);
        std::mt19937 rng(31);
        double sum = 0.0;
        const int batches = 4000;
        for (int b = 0; b < batches; ++b) {
            arrays.draw(rng, 64);
            const int n = light->sampleIllumination(arrays.batch, 64);
            for (int k = 0; k < n; ++k) {
                const Dir d = normalize(arrays.batch.position - arrays.points[k]);
                const float cosine = -dot(d, up);
                EXPECT_GE(cosine, 0.f);
                const Rgb& l = arrays.radiance[k];
                sum += double((l.r() + l.g() + l.b()) / 3.f * cosine / l[3]);
            }
        }
        EXPECT_NEAR(sum / (batches * 64.0), PI * m, 0.01 * PI * m) << KIND_NAMES[kind];
    }
}

TEST(EnviroLightTest, TheIrradianceFormFollowsWhereTheLightComesFrom) {
    EnviroWorld w;
    w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(64));
    // A bright sky above, a dark ground below.
    w.environment(Rgb(0.f, 0.f, 0.f), SharedPtr<Abstract::Map>(new Testing::TravelMap([](const Dir& travel) {
                      return travel.z() < 0.f ? Rgb(1.f, 1.f, 1.f) : Rgb(0.05f, 0.05f, 0.05f);
                  })));
    const auto light = w.light<PreciseSampler>();
    const float up = light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, 1.f), 1);
    const float down = light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, -1.f), 1);
    const float east = light->irradianceForNormal(0.5f, Pos(), Dir(1.f, 0.f, 0.f), 1);
    const float north = light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 1.f, 0.f), 1);
    const float m1 = wideLuminance(Rgb(1.f, 1.f, 1.f));
    const float m0 = wideLuminance(Rgb(0.05f, 0.05f, 0.05f));
    // Exact values: pi m for a face towards one half, (m1 + m0) pi / 2 sideways; the nine-term
    // form keeps them within a few percent.
    EXPECT_NEAR(up, PI * m1, 0.05f * PI * m1);
    EXPECT_NEAR(down, PI * m0, 0.05f * PI * m1);
    EXPECT_NEAR(east, PI * (m1 + m0) / 2.f, 0.02f * PI * m1);
    EXPECT_NEAR(north, east, 1e-3f * east);
    // Both sides of a vertical surface and of a horizontal one average the same.
    EXPECT_NEAR(light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, 1.f), 3), (up + down) / 2.f,
                1e-3f * up);
    EXPECT_NEAR(light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, -1.f), 3),
                light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, 1.f), 3), 1e-4f * up);
    EXPECT_NEAR(light->irradianceForNormal(0.5f, Pos(), Dir(1.f, 0.f, 0.f), 0),
                4.f * PI * light->powerFactor(), 1e-4f * up);
}

TEST(EnviroLightTest, ABlackEnvironmentGivesNoLightAndNoNumberThatIsNotFinite) {
    for (const int sampler : {UNIFORM, PRECISE, FAST, COMPENSATED}) {
        EnviroWorld w;
        w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(16));
        if (sampler == UNIFORM) {
            w.environment(Rgb(0.f, 0.f, 0.f));
        } else {
            w.environment(Rgb(0.f, 0.f, 0.f),
                          Testing::cellMap(16, [](int, int) { return Rgb(0.f, 0.f, 0.f); }));
        }
        const AutoPtr<Abstract::EnviroLight> light = makeLight(w, sampler);
        EXPECT_EQ(light->power(), 0.f) << sampler;
        EXPECT_EQ(light->selectionPower(), 0.f) << sampler;
        EXPECT_EQ(light->estimateIrradiance(0.5f, Pos(), Dir(0.f, 0.f, 1.f)), 0.f) << sampler;
        for (const int mode : {0, 1, 3}) {
            EXPECT_EQ(light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, 1.f), mode), 0.f) << sampler;
        }
        BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f), LightSampleBatch::NO_SURFACE);
        std::mt19937 rng(3);
        arrays.draw(rng, 64);
        EXPECT_EQ(light->sampleIllumination(arrays.batch, 64), 0) << sampler;

        const Ray ray(Pos(0.f, 0.f, 0.f), normalize(Dir(0.2f, 0.3f, -1.f)));
        const Rgb seen = light->radianceForRay(0.5f, ray, 0.f);
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(std::isfinite(seen[c])) << sampler;
        }
        EXPECT_EQ(seen.r(), 0.f);
        EXPECT_TRUE(std::isfinite(light->applyPortalPdf(0.5f, ray.origin, ray.direction, 1.f, 0.5f)));
        LightEmissionSample emitted;
        light->sampleEmission(0.5f, Vector2(0.3f, 0.6f), Vector2(0.2f, 0.9f), emitted);
        EXPECT_EQ(emitted.radiance.r(), 0.f);
        EXPECT_TRUE(std::isfinite(emitted.firstPdf) && emitted.firstPdf > 0.f);
        EXPECT_TRUE(std::isfinite(emitted.position.x()));
        float first = -1.f;
        float second = -1.f;
        const Rgb carried = light->emissionPdf(0.5f, ray, Dir(), first, second);
        EXPECT_TRUE(std::isfinite(first) && std::isfinite(second) && std::isfinite(carried[3]));
    }
}

TEST(EnviroLightTest, OneBrokenTexelCountsAsBlackAndLeavesTheRestOfTheEnvironmentAlone) {
    for (const int kind : {PRECISE, FAST, COMPENSATED}) {
        for (const float broken :
             {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
            EnviroWorld w;
            w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(20));
            w.environment(Rgb(0.f, 0.f, 0.f), Testing::cellMap(20, [broken](int x, int y) {
                              return x == 5 && y == 7 ? Rgb(broken, broken, broken)
                                                      : Rgb(0.5f + 0.1f * float(x % 3), 0.5f, 0.5f);
                          }));
            const AutoPtr<Abstract::EnviroLight> light = makeLight(w, kind);
            EXPECT_TRUE(std::isfinite(light->selectionPower()));
            EXPECT_GT(light->selectionPower(), 0.f);
            EXPECT_TRUE(std::isfinite(light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, 1.f), 1)));
            const Dir brokenCell = EnviroTable::direction(5, 7, 28, 14);
            const Rgb seen = light->radianceForRay(0.5f, Ray(Pos(0.f, 0.f, 0.f), brokenCell), 0.f);
            EXPECT_EQ(seen.r(), 0.f);
            EXPECT_EQ(seen[3], 0.f);
            const Testing::DirectionCheck check = Testing::checkDirections(*light, 20, 300, 5);
            EXPECT_EQ(check.samples, 300 * 64) << KIND_NAMES[kind];
            EXPECT_GT(check.chi.pValue, 1e-3) << KIND_NAMES[kind];
        }
    }
}

TEST(EnviroLightTest, TableSizesAreCheckedInSixtyFourBits) {
    struct Case {
        int resolution;
        int width;
        int height;
    };
    for (const Case c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{20, 28, 14}, Case{1000, 1410, 709}}) {
        const EnviroTable::Size size = EnviroTable::sizeFor(c.resolution);
        EXPECT_EQ(size.width, c.width) << c.resolution;
        EXPECT_EQ(size.height, c.height) << c.resolution;
    }
    for (const int absurd : {20000, 100000, std::numeric_limits<int>::max()}) {
        try {
            EnviroTable::sizeFor(absurd);
            ADD_FAILURE() << absurd << ": no exception";
        } catch (const Exception& e) {
            EXPECT_NE(e.getMessage().find(u"lights.envResolution"), String::nPos) << e.what();
        }
    }

    // A table of one cell still makes a working light.
    EnviroWorld w;
    w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(1));
    w.environment(Rgb(0.f, 0.f, 0.f), Testing::cellMap(1, [](int, int) { return Rgb(1.f, 0.5f, 0.25f); }));
    const auto light = w.light<PreciseSampler>();
    EXPECT_GT(light->selectionPower(), 0.f);
    const Testing::DirectionCheck check = Testing::checkDirections(*light, 1, 100, 9);
    EXPECT_EQ(check.samples, 6400);
    EXPECT_LT(check.worstPdfError, 1e-4);

    // A resolution of another type fails the frame that makes the light (its settings read).
    w.world.settings.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(1.5f));
    EXPECT_THROW(
        {
            w.world.session.readSettings();
            w.light<PreciseSampler>();
        },
        Exception);
    EXPECT_THROW(
        {
            w.world.session.readSettings();
            w.light<UniformSampler>();
        },
        Exception);
}

TEST(EnviroLightTest, FlatMapsAreOneRegionAndCompensationDropsDimCells) {
    const EnviroTable::Size size = EnviroTable::sizeFor(20);
    const auto pdfOfCell = [&](const Abstract::EnviroLight& light, int x, int y) {
        return light.radianceForRay(0.5f, Ray(Pos(), EnviroTable::direction(x, y, size.width, size.height)), 0.f)[3];
    };

    // A constant map: one region over the whole table, the density 1 / (4 pi) everywhere.
    {
        EnviroWorld w;
        w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(20));
        w.environment(Rgb(0.f, 0.f, 0.f), SharedPtr<Abstract::Map>(new Testing::TravelMap(
                                              [](const Dir&) { return Rgb(0.7f, 0.7f, 0.7f); })));
        const auto light = w.light<FastSampler>();
        EXPECT_EQ(light->sampler().regions().regionCount(), 1);
        for (const auto& [x, y] : {std::pair{0, 0}, {5, 13}, {27, 7}, {14, 0}}) {
            EXPECT_NEAR(pdfOfCell(*light, x, y), 1.f / (4.f * PI), 1e-6f) << x << " " << y;
        }
    }

    // Half of the sky at a third of the mean, half above it. The compensated weight of a cell is
    // luminance / mean - (1 - c / (c + 1)) for lights.samplesMult c, never below 0.
    const Rgb bright(1.f, 1.f, 1.f);
    const Rgb dim(0.2f, 0.2f, 0.2f);
    const float mean = (wideLuminance(bright) + wideLuminance(dim)) / 2.f;
    struct Case {
        float samplesMult;
        float offset;
    };
    for (const Case& c : {Case{1.f, 0.5f}, Case{9.f, 0.1f}}) {
        SCOPED_TRACE(c.samplesMult);
        EnviroWorld w;
        w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(20));
        w.world.set(Setting::LIGHTS_SAMPLES_MULT, PropertyValue(c.samplesMult));
        w.environment(Rgb(0.f, 0.f, 0.f),
                      Testing::cellMap(20, [&](int x, int) { return x < size.width / 2 ? bright : dim; }));
        const auto light = w.light<FastCompensatedSampler>();
        const float brightWeight = wideLuminance(bright) / mean - c.offset;
        const float dimWeight = std::max(wideLuminance(dim) / mean - c.offset, 0.f);
        const float meanWeight = (brightWeight + dimWeight) / 2.f;
        EXPECT_NEAR(pdfOfCell(*light, 3, 4), brightWeight / meanWeight / (4.f * PI), 1e-4f);
        EXPECT_NEAR(pdfOfCell(*light, size.width - 3, 9), dimWeight / meanWeight / (4.f * PI), 1e-4f);

        BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f), LightSampleBatch::NO_SURFACE);
        std::mt19937 rng(17);
        int dimSamples = 0;
        int samples = 0;
        for (int b = 0; b < 200; ++b) {
            arrays.draw(rng, 64);
            const int n = light->sampleIllumination(arrays.batch, 64);
            for (int k = 0; k < n; ++k) {
                dimSamples += arrays.radiance[k].r() < 0.5f ? 1 : 0;
                ++samples;
            }
        }
        ASSERT_GT(samples, 0);
        if (c.samplesMult == 1.f) {
            EXPECT_EQ(dimSamples, 0) << "cells below half the mean are never drawn";
        } else {
            EXPECT_NEAR(double(dimSamples) / samples, dimWeight / (brightWeight + dimWeight), 0.01);
        }
    }
}

TEST(EnviroLightTest, AMapWithoutCoverageShowsTheEnvironmentColour) {
    EnviroWorld w;
    w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(20));
    const Rgb colour(0.2f, 0.4f, 0.6f);
    w.environment(colour, SharedPtr<Abstract::Map>(new Testing::TravelMap(
                              [](const Dir&) { return Rgb(5.f, 0.f, 0.f); }, 0.f)));
    const Rgb wide = linRGB2linWideRGBMatrix * colour;
    for (const int kind : {PRECISE, FAST, COMPENSATED}) {
        const AutoPtr<Abstract::EnviroLight> light = makeLight(w, kind);
        for (const Dir& d : {Dir(0.f, 0.f, 1.f), normalize(Dir(0.3f, -0.8f, -0.2f))}) {
            const Rgb seen = light->radianceForRay(0.5f, Ray(Pos(), d), 0.f);
            for (int c = 0; c < 3; ++c) {
                EXPECT_FLOAT_EQ(seen[c], wide[c]) << KIND_NAMES[kind] << " channel " << c;
            }
        }
    }
}

TEST(EnviroLightTest, CellLookupsStayInsideTheTable) {
    struct Case {
        Dir direction;
        int x;
        int y;
    };
    const int w = 28;
    const int h = 14;
    const Case cases[] = {
        {Dir(0.f, 0.f, -1.f), 0, h - 1},
        {Dir(0.f, 0.f, 1.f), 0, 0},
        {normalize(Dir(1.f, -1e-7f, 0.f)), w - 1, 7},
        {Dir(1.f, 0.f, 0.f), 0, 7},
        {Dir(-1.f, 0.f, -0.f), 14, 7},
    };
    for (const Case& c : cases) {
        int x;
        int y;
        EnviroTable::cellOf(c.direction, w, h, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            int cx;
            int cy;
            EnviroTable::cellOf(EnviroTable::direction(x, y, w, h), w, h, cx, cy);
            EXPECT_EQ(cx, x);
            EXPECT_EQ(cy, y);
        }
    }
}

/// Solid angle of a triangle seen from p (Van Oosterom and Strackee).
double solidAngle(const Pos& p, const Pos& a, const Pos& b, const Pos& c) {
    const Dir ra = a - p;
    const Dir rb = b - p;
    const Dir rc = c - p;
    const double la = ra.length();
    const double lb = rb.length();
    const double lc = rc.length();
    const double numerator = std::fabs(double(dot(ra, cross(rb, rc))));
    const double denominator =
        la * lb * lc + double(dot(ra, rb)) * lc + double(dot(ra, rc)) * lb + double(dot(rb, rc)) * la;
    return 2.0 * std::atan2(numerator, denominator);
}

TEST(EnviroLightTest, PortalsTakeTheirShareOfTheSamples) {
    EnviroWorld w;
    w.environment(Rgb(0.5f, 0.5f, 0.5f));
    // A window of two triangles above the receiver, the second twice the area of the first.
    PortalTriangle small =
        PortalTriangle::fromCorners(Pos(-1.f, -1.f, 2.f), Pos(1.f, -1.f, 2.f), Pos(-1.f, 0.f, 2.f));
    PortalTriangle large =
        PortalTriangle::fromCorners(Pos(-1.f, 0.f, 2.f), Pos(1.f, 0.f, 2.f), Pos(-1.f, 2.f, 2.f));
    PortalTriangle* portals[] = {&small, &large};
    const ArrayView<PortalTriangle* const> view(portals, 2);

    // Fraction 0 leaves the portals alone.
    w.world.set(Setting::LIGHTS_PORTAL_SAMPLE_FRACTION, PropertyValue(0.f));
    const auto plain = w.light<UniformSampler>(view);
    EXPECT_EQ(plain->portalFraction(), 0.f);
    EXPECT_EQ(small.selectionProbability, 0.f);
    BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f));
    std::mt19937 rng(41);
    arrays.draw(rng, 64);
    const int n = plain->sampleIllumination(arrays.batch, 64);
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(arrays.flags[k], Abstract::Light::ENVIRONMENT);
    }
    EXPECT_EQ(plain->applyPortalPdf(0.5f, Pos(), Dir(0.f, 0.f, -1.f), 3.f, 0.7f), 3.f);

    // Fraction 1: every sample passes through the window, with the window's solid-angle density.
    w.world.set(Setting::LIGHTS_PORTAL_SAMPLE_FRACTION, PropertyValue(1.f));
    const auto through = w.light<UniformSampler>(view);
    EXPECT_NEAR(small.selectionProbability, 1.f / 3.f, 1e-6f);
    EXPECT_NEAR(large.selectionProbability, 2.f / 3.f, 1e-6f);
    double inverseDensity = 0.0;
    int count = 0;
    for (int b = 0; b < 2000; ++b) {
        arrays.draw(rng, 64);
        const int made = through->sampleIllumination(arrays.batch, 64);
        EXPECT_EQ(made, 64);
        for (int k = 0; k < made; ++k) {
            EXPECT_EQ(arrays.flags[k], Abstract::Light::ENVIRONMENT);
            const Dir towards = normalize(arrays.points[k] - arrays.batch.position);
            // Where the way to the sample crosses the window's plane.
            const float t = 2.f / towards.z();
            const Pos hit = arrays.batch.position + towards * t;
            EXPECT_GT(towards.z(), 0.f);
            EXPECT_LE(std::fabs(hit.x()), 1.0001f);
            EXPECT_GE(hit.y(), -1.0001f);
            EXPECT_LE(hit.y(), 2.0001f);
            inverseDensity += 1.0 / arrays.radiance[k][3];
            ++count;
        }
    }
    const double window = solidAngle(Pos(), Pos(-1.f, -1.f, 2.f), Pos(1.f, -1.f, 2.f), Pos(-1.f, 0.f, 2.f)) +
                          solidAngle(Pos(), Pos(-1.f, 0.f, 2.f), Pos(1.f, 0.f, 2.f), Pos(-1.f, 2.f, 2.f));
    EXPECT_NEAR(inverseDensity / count, window, 0.01 * window);

    // Emitted rays ignore the portals.
    LightEmissionSample emitted;
    through->sampleEmission(0.5f, Vector2(0.9f, 0.3f), Vector2(0.4f, 0.6f), emitted);
    EXPECT_FLOAT_EQ(emitted.firstPdf, 0.07957747f);

    // Half the samples through the window: those drawn from the environment carry the flag that
    // their density lacks the portal share, which applyPortalPdf mixes in.
    w.world.set(Setting::LIGHTS_PORTAL_SAMPLE_FRACTION, PropertyValue(0.5f));
    const auto mixed = w.light<UniformSampler>(view);
    arrays.draw(rng, 64);
    const int made = mixed->sampleIllumination(arrays.batch, 64);
    int flagged = 0;
    for (int k = 0; k < made; ++k) {
        flagged += (arrays.flags[k] & Abstract::Light::PORTAL_PDF_MISSING) ? 1 : 0;
    }
    EXPECT_GT(flagged, 0);
    EXPECT_LT(flagged, made);
    EXPECT_NEAR(mixed->applyPortalPdf(0.5f, Pos(), Dir(0.f, 0.f, -1.f), 2.f, 0.6f),
                2.f * (0.5f * 0.07957747f + 0.5f * 0.6f) / 0.07957747f, 1e-4f);

    // A receiver in the window's plane sees it edge-on; one so far away that the directions to
    // the corners coincide samples the triangles themselves. Both stay finite, and the far one
    // still sees the window's solid angle.
    w.world.set(Setting::LIGHTS_PORTAL_SAMPLE_FRACTION, PropertyValue(1.f));
    const auto single = w.light<UniformSampler>(view);
    for (const Pos& receiver : {Pos(3.f, 0.5f, 2.f), Pos(0.f, 0.5f, -30000.f)}) {
        BatchArrays far(receiver, Dir(0.f, 0.f, 1.f), LightSampleBatch::NO_SURFACE);
        double inverse = 0.0;
        for (int b = 0; b < 200; ++b) {
            far.draw(rng, 64);
            ASSERT_EQ(single->sampleIllumination(far.batch, 64), 64);
            for (int k = 0; k < 64; ++k) {
                ASSERT_TRUE(std::isfinite(far.radiance[k][3]));
                ASSERT_TRUE(std::isfinite(far.points[k].x()));
                inverse += 1.0 / far.radiance[k][3];
            }
        }
        if (receiver.z() < 0.f) {
            const double expected = 3.0 / (30002.0 * 30002.0);
            EXPECT_NEAR(inverse / (200 * 64), expected, 0.02 * expected);
        }
    }
}

} // namespace
} // namespace Velmix

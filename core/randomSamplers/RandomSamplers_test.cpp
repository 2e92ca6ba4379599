#include "core/randomSamplers/RandomSamplers.h"

#include "base/common/Exception.h"
#include "base/geometry/RandomMath.h"
#include "core/api/SettingIds.h"
#include "core/common/TestingHosts.h"
#include "core/randomSamplers/Deterministic5dRandom.h"
#include "core/randomSamplers/PerPixelRandomSampler.h"
#include "core/randomSamplers/ScalableDeterministic5dRandom.h"
#include "core/randomSamplers/ScalableDeterministic5dSampler.h"
#include "core/randomSamplers/ScalableDeterministicOptimalSampler.h"
#include "core/randomSamplers/ScalableDeterministicPathtracingSampler.h"
#include "core/randomSamplers/ShirleyRng.h"
#include "core/randomSamplers/SimplePixelSampler.h"
#include "core/randomSamplers/TeaTemplate.h"
#include "core/randomSamplers/Xorshift128Rng.h"
#include "base/geometry/Xorshift64StarRng.h"
#include "core/structs/FrameSettings.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <set>
#include <vector>

namespace Velmix {
namespace {

FrameSettings samplerSettings(int type, int width, int height, int seed = 1234) {
    FrameSettings settings;
    settings.system.randomSampler = type;
    settings.system.randomSeed = seed;
    settings.image.width = width;
    settings.image.height = height;
    settings.resolve();
    return settings;
}

/// A fixed sequence of requests of one sample: time, pixel, lens, then path dimensions.
std::vector<float> drawSample(Abstract::PixelSampler& sampler) {
    std::vector<float> values;
    float f[3];
    Vector2 p[3];
    sampler.get2D(0, 1, p);
    values.insert(values.end(), {p[0].x, p[0].y});
    sampler.get2D(2, 1, p);
    values.insert(values.end(), {p[0].x, p[0].y});
    sampler.get1D(4, 1, f);
    values.push_back(f[0]);
    for (int d : {5, 7, 25, 45, 45, 51, 71}) {
        sampler.get2D(d, 2, p);
        values.insert(values.end(), {p[0].x, p[0].y, p[1].x, p[1].y});
        sampler.get1D(d, 3, f);
        values.insert(values.end(), {f[0], f[1], f[2]});
    }
    return values;
}

TEST(RandomMath, UnitFloatCoversZeroToJustBelowOne) {
    EXPECT_EQ(RandomMath::unitFloat(0), 0.f);
    EXPECT_EQ(RandomMath::unitFloat(0xFFFFFFFFu), 1.f - 0x1p-23f);
    EXPECT_EQ(RandomMath::unitFloat(0x80000000u), 0.5f);
}

TEST(RandomMath, SobolDimensionZeroIsVanDerCorput) {
    for (std::uint64_t n = 0; n < 64; ++n) {
        std::uint32_t reversed = 0;
        for (int bit = 0; bit < 32; ++bit) {
            reversed |= std::uint32_t((n >> bit) & 1) << (31 - bit);
        }
        EXPECT_EQ(RandomMath::sobol(n, 0), reversed) << n;
    }
}

TEST(RandomGenerators, Xorshift128StepsLikeMarsaglia) {
    // Marsaglia's published start state and first output.
    Xorshift128Rng rng;
    rng.x = 123456789u;
    rng.y = 362436069u;
    rng.z = 521288629u;
    rng.w = 88675123u;
    EXPECT_EQ(rng.next(), 3701687786u);
}

TEST(RandomGenerators, SeedingIsDeterministicAndDependsOnTheSeed) {
    const auto check = [](auto make, const char* name) {
        auto a = make(1234u);
        auto b = make(1234u);
        auto c = make(1235u);
        bool differs = false;
        for (int i = 0; i < 16; ++i) {
            const float x = a.next1D();
            EXPECT_EQ(x, b.next1D()) << name;
            differs |= x != c.next1D();
        }
        EXPECT_TRUE(differs) << name;
    };
    check([](std::uint32_t s) { Xorshift64StarRng r; r.seed(s); return r; }, "xorshift64*");
    check([](std::uint32_t s) { Xorshift128Rng r; r.seed(s); return r; }, "xorshift128");
    check([](std::uint32_t s) { TeaTemplate<6> r; r.seed(s); return r; }, "tea");
    check([](std::uint32_t s) { ShirleyRng r; r.seed(s); return r; }, "shirley");
}

TEST(RandomGenerators, Xorshift128SeedReturnsTheFinalWord) {
    Xorshift128Rng rng;
    const std::uint32_t w = rng.seed(99);
    EXPECT_EQ(w, rng.w);
}

TEST(RandomGenerators, NumbersStayInsideTheUnitInterval) {
    Xorshift64StarRng a;
    Xorshift128Rng b;
    TeaTemplate<6> c;
    ShirleyRng d;
    a.seed(7);
    b.seed(7);
    c.seed(7);
    d.seed(7);
    double sum = 0.0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        for (float v : {a.next1D(), b.next1D(), c.next1D(), d.next1D(), a.next2D().y, b.next2D().x}) {
            ASSERT_GE(v, 0.f);
            ASSERT_LT(v, 1.f);
            sum += v;
        }
    }
    EXPECT_NEAR(sum / (6.0 * n), 0.5, 0.005);
}

TEST(SimplePixelSampler, SampleKDependsOnStartPlusK) {
    SimplePixelSampler<TeaTemplate<6>> first(500);
    SimplePixelSampler<TeaTemplate<6>> second(501);
    first.nextSample();
    EXPECT_EQ(drawSample(first), drawSample(second));
    EXPECT_EQ(first.counter, 501u);
}

TEST(Deterministic5dRandom, HaltonValuesOfTheIndex) {
    Deterministic5dRandom sampler;
    sampler.init(1);
    Vector2 p[3] = {Vector2(-1.f, -1.f), Vector2(-1.f, -1.f), Vector2(-1.f, -1.f)};
    sampler.get2D(0, 3, p);
    EXPECT_EQ(p[0].x, 0.2f);
    EXPECT_EQ(p[0].y, 0.14285715f);
    // Only the first pair is written.
    EXPECT_EQ(p[1].x, -1.f);
    EXPECT_EQ(p[2].y, -1.f);
    sampler.get2D(2, 1, p);
    EXPECT_EQ(p[0].x, 0.5f);
    EXPECT_EQ(p[0].y, 0.33333334f);
    float t = -1.f;
    sampler.get1D(4, 1, &t);
    EXPECT_EQ(t, 0.09090909f);

    sampler.init(0);
    sampler.get2D(0, 1, p);
    sampler.get1D(4, 1, &t);
    EXPECT_EQ(p[0].x, 0.f);
    EXPECT_EQ(p[0].y, 0.f);
    EXPECT_EQ(t, 0.f);
    EXPECT_EQ(Deterministic5dRandom::radicalInverse(6, 2), 0.375f);
}

TEST(ScalableDeterministic5dRandom, TimeIsStratifiedOverAlignedIndices) {
    ScalableDeterministic5dRandom sampler;
    sampler.init(0x4000, 0x12345678u);
    std::set<int> strata;
    for (int i = 0; i < 16; ++i) {
        float t;
        sampler.get1D(4, 1, &t);
        strata.insert(int(t * 16.f));
        sampler.nextSample();
    }
    EXPECT_EQ(strata.size(), 16u);
}

TEST(ScalableDeterministicPathtracingRandom, FirstRequestOfADimensionIsSobol) {
    ScalableDeterministicPathtracingRandom sampler;
    sampler.rng.seed(3);
    sampler.sampleIndex = 0x8000;
    for (int d = 0; d < ScalableDeterministicPathtracingRandom::DIMENSIONS; ++d) {
        sampler.scrambles[d] = 0x9E3779B9u * std::uint32_t(d + 1);
    }
    const auto expected = [&](int d) {
        return RandomMath::unitFloat(sampler.scrambles[d] ^ RandomMath::sobol(sampler.sampleIndex, std::uint32_t(d)));
    };
    float first;
    float second;
    sampler.get1D(45, 1, &first);
    sampler.get1D(45, 1, &second);
    EXPECT_EQ(first, expected(45));
    EXPECT_NE(second, expected(45));
    sampler.nextSample();
    sampler.get1D(45, 1, &first);
    EXPECT_EQ(first, expected(45));

    // The last dimension has no partner for a quasi-random pair: pseudo-random, never out of range.
    Vector2 pair;
    sampler.get2D(71, 1, &pair);
    EXPECT_GE(pair.x, 0.f);
    EXPECT_LT(pair.y, 1.f);
    Vector2 pairs[2];
    sampler.get2D(5, 2, pairs);
    EXPECT_EQ(pairs[0].x, expected(5));
    EXPECT_EQ(pairs[0].y, expected(6));
}

TEST(ScalableDeterministicOptimalRandom, ResolutionBitsFromTheShorterSide) {
    struct Case {
        int width, height;
        std::uint32_t bits;
    };
    for (const Case& c : {Case{1920, 1080, 12}, Case{1, 1, 2}, Case{0, 480, 1}, Case{640, 0, 1}, Case{640, 480, 10}}) {
        EXPECT_EQ(ScalableDeterministicOptimalSampler::resolutionBitsFor(c.width, c.height), c.bits)
            << c.width << "x" << c.height;
    }
}

TEST(ScalableDeterministicOptimalRandom, SamplesOfAPixelFallIntoItsCell) {
    const std::uint32_t m = 12;
    for (std::uint32_t sample = 65537; sample < 65537 + 40; ++sample) {
        const std::uint64_t index = ScalableDeterministicOptimalRandom::sobolIndexOf(m, sample, 5, 7);
        EXPECT_EQ((RandomMath::sobol(index, 0) ^ 0xAABBCCDDu) >> (32 - m), 5u) << sample;
        EXPECT_EQ((RandomMath::sobol(index, 1) ^ 0xFEFEFFEEu) >> (32 - m), 7u) << sample;
        EXPECT_EQ(index >> (2 * m), sample);
    }
}

TEST(ScalableDeterministicOptimalRandom, PixelOffsetsStayInsideThePixel) {
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{37, 19}, std::pair{16, 16}}) {
        ScalableDeterministicOptimalSampler sampler(samplerSettings(6, width, height));
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                Abstract::PixelSampler* p = sampler.getPixelSampler(x, y);
                for (int s = 0; s < 8; ++s) {
                    Vector2 offset;
                    p->get2D(0, 1, &offset);
                    ASSERT_GE(offset.x, 0.f) << x << "," << y;
                    ASSERT_GE(offset.y, 0.f);
                    ASSERT_LT(offset.x, 1.f);
                    ASSERT_LT(offset.y, 1.f);
                    p->nextSample();
                }
            }
        }
    }
}

TEST(ScalableDeterministicOptimalRandom, PixelsBeyondTheGridStillGetOffsetsInsideThePixel) {
    // 300 x 3: m = 3, so columns from 8 on have no cell of their own.
    ScalableDeterministicOptimalSampler sampler(samplerSettings(6, 300, 3));
    Vector2 offset;
    sampler.getPixelSampler(299, 2)->get2D(0, 1, &offset);
    EXPECT_GE(offset.x, 0.f);
    EXPECT_LT(offset.x, 1.f);
}

TEST(RandomSamplers, EveryTypeIsReproducibleForAFixedSeed) {
    for (int type = 0; type <= 8; ++type) {
        const FrameSettings settings = samplerSettings(type, 5, 3);
        const auto a = createRandomSampler(settings);
        const auto b = createRandomSampler(settings);
        for (int x = 0; x < 5; ++x) {
            for (int y = 0; y < 3; ++y) {
                for (int s = 0; s < 3; ++s) {
                    const std::vector<float> first = drawSample(*a->getPixelSampler(x, y));
                    ASSERT_EQ(first, drawSample(*b->getPixelSampler(x, y))) << type;
                    for (float v : first) {
                        ASSERT_GE(v, 0.f) << type;
                        ASSERT_LT(v, 1.f) << type;
                    }
                    a->getPixelSampler(x, y)->nextSample();
                    b->getPixelSampler(x, y)->nextSample();
                }
            }
        }
        const std::unique_ptr<Abstract::PixelSampler> ca(a->createPixelSampler());
        const std::unique_ptr<Abstract::PixelSampler> cb(b->createPixelSampler());
        EXPECT_EQ(drawSample(*ca), drawSample(*cb)) << type;
    }
}

TEST(RandomSamplers, PixelsDrawDifferentNumbers) {
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8}) {
        const auto sampler = createRandomSampler(samplerSettings(type, 4, 4));
        EXPECT_NE(drawSample(*sampler->getPixelSampler(0, 0)), drawSample(*sampler->getPixelSampler(3, 2))) << type;
    }
}

TEST(RandomSamplers, SharedSamplerHandsOutOnePixelSampler) {
    const auto sampler = createRandomSampler(samplerSettings(0, 4, 4));
    EXPECT_EQ(sampler->getPixelSampler(0, 0), sampler->getPixelSampler(3, 1));
}

TEST(RandomSamplers, StandAloneSamplersStartAtTheNextMasterOutput) {
    // A per-pixel sampler of one pixel takes one master output; the stand-alone sampler the next
    // one, plus one. The deterministic ones take it as it is.
    Xorshift128Rng master;
    master.seed(1234);
    const std::uint32_t pixelStart = master.next();
    const std::uint32_t next = master.next();

    const auto perPixel = createRandomSampler(samplerSettings(8, 1, 1));
    const auto* pixel = static_cast<SimplePixelSampler<Xorshift64StarRng>*>(perPixel->getPixelSampler(0, 0));
    EXPECT_EQ(pixel->counter, pixelStart);
    const std::unique_ptr<Abstract::PixelSampler> own(perPixel->createPixelSampler());
    EXPECT_EQ(static_cast<SimplePixelSampler<Xorshift64StarRng>&>(*own).counter, next + 1);

    // The path-tracing sampler takes 73 outputs per pixel.
    Xorshift128Rng master2;
    master2.seed(1234);
    for (int i = 0; i < 73; ++i) {
        master2.next();
    }
    const auto pathtracing = createRandomSampler(samplerSettings(4, 1, 1));
    const std::unique_ptr<Abstract::PixelSampler> deterministic(pathtracing->createPixelSampler());
    EXPECT_EQ(static_cast<SimplePixelSampler<Xorshift64StarRng>&>(*deterministic).counter, master2.next());
}

TEST(RandomSamplers, HighDim5DStartsEveryPixelAtOneSharedIndex) {
    ScalableDeterministic5dSampler sampler(samplerSettings(3, 3, 2));
    EXPECT_GE(sampler.start, 0x4000u);
    EXPECT_LT(sampler.start, 0xC000u);
    for (const ScalableDeterministic5dRandom& p : sampler.pixelSamplers) {
        EXPECT_EQ(p.sampleIndex, sampler.start);
    }
    EXPECT_NE(sampler.pixelSamplers[0].scramble, sampler.pixelSamplers[1].scramble);
}

TEST(RandomSamplers, EmptyResolutionBuildsNoPixelSamplers) {
    const auto sampler = createRandomSampler(samplerSettings(3, 0, 0));
    EXPECT_EQ(static_cast<ScalableDeterministic5dSampler&>(*sampler).pixelSamplers.size(), 0);
    const std::unique_ptr<Abstract::PixelSampler> own(sampler->createPixelSampler());
    EXPECT_NE(own, nullptr);
}

TEST(RandomSamplers, SeedZeroComesFromTheSecureSourceBelowTwoToThe31) {
    const FrameSettings settings = samplerSettings(3, 1, 1, 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_LT(getRandomSeed(settings), 0x80000000u);
    }
    EXPECT_EQ(getRandomSeed(samplerSettings(3, 1, 1, 1234)), 1234u);
}

TEST(RandomSamplers, UnknownTypeAndWrongSettingTypeThrow) {
    for (int type : {-1, 9}) {
        try {
            createRandomSampler(samplerSettings(type, 2, 2));
            ADD_FAILURE() << type;
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage().substr(0, 5), String(u"STOP@")) << type;
        }
    }
    // A seed of another type fails when the frame reads its settings.
    Testing::MapSettings wrong = Testing::MapSettings::withCoreDefaults();
    wrong.set(Setting::SYSTEM_RANDOM_SEED, PropertyValue(1.5f));
    EXPECT_THROW(createRandomSampler(FrameSettings::read(wrong)), Exception);
}

} // namespace
} // namespace Velmix

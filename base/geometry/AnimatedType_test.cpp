/*
 * Checks interpolation against hand-worked numbers, the switches between the inline value and
 * stored samples, and the independence of copies. The tests set the sample count before writing
 * samples, because resizing does not keep old ones. The transform and position cases run the same
 * lookup through both interpolate overloads.
 */
#include "base/geometry/AnimatedType.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <vector>

namespace Velmix {
namespace {

// A one-element list works too: the count of 1 leaves the value not animated, and setSample(0)
// then writes the inline value.
AnimatedType<float> animated(std::initializer_list<float> samples) {
    AnimatedType<float> a;
    a.setSamplesCount(int(samples.size()));
    int i = 0;
    for (float s : samples) {
        a.setSample(i++, s);
    }
    return a;
}

TEST(AnimatedType, InterpolatesBetweenEquallySpacedSamples) {
    struct Case {
        std::vector<float> samples;
        float time;
        float expected;
    };
    // The position is (n - 1) * time: five samples at 0.625 give 2.5, halfway between samples 2
    // and 3, so (3 + 7) / 2 = 5. With three samples, 0.99999994 lands just below 2 and still
    // blends the last pair. NaN has to be caught before the conversion to int, which is undefined
    // for it.
    const Case cases[] = {
        {{2.f, 4.f}, 0.25f, 2.5f},
        {{2.f, 4.f}, 0.5f, 3.f},
        {{2.f, 4.f}, 0.f, 2.f},
        {{0.f, 10.f, 20.f}, 0.5f, 10.f},
        {{0.f, 10.f, 20.f}, 0.75f, 15.f},
        {{0.f, 10.f, 20.f}, 0.25f, 5.f},
        {{1.f, -1.f, 3.f, 7.f, 0.f}, 0.625f, 5.f},
        // Outside [0, 1): clamped to the first and the last sample.
        {{2.f, 4.f}, 1.f, 4.f},
        {{2.f, 4.f}, 1.5f, 4.f},
        {{2.f, 4.f}, -0.5f, 2.f},
        {{0.f, 10.f, 20.f}, 0.99999994f, 19.999998f},
        {{2.f, 4.f}, std::numeric_limits<float>::quiet_NaN(), 2.f},
    };
    for (const Case& c : cases) {
        AnimatedType<float> a;
        a.setSamplesCount(int(c.samples.size()));
        for (size_t i = 0; i < c.samples.size(); ++i) {
            a.setSample(int(i), c.samples[i]);
        }
        EXPECT_FLOAT_EQ(a.getValue(c.time), c.expected) << c.samples.size() << " samples at t = " << c.time;
    }
    // (0, 10, 20) at t = 0.5 is exactly the middle sample, not a rounded blend.
    EXPECT_EQ(animated({0.f, 10.f, 20.f}).getValue(0.5f), 10.f);
}

TEST(AnimatedType, NotAnimatedHoldsItsValueInline) {
    AnimatedType<float> a(7.f);
    EXPECT_FALSE(a.isAnimated());
    EXPECT_EQ(a.getSamplesCount(), 0);
    for (float t : {0.f, 0.3f, 0.999f, 1.f}) {
        EXPECT_EQ(a.getValue(t), 7.f);
    }
    EXPECT_EQ(a.getSample(0), 7.f);

    // A single sample is not an animation.
    AnimatedType<float> b = animated({1.f, 2.f, 3.f});
    // Dropping to one sample does not carry sample 0 over: b falls back to its inline value, still
    // the default 0, until setSample writes 4 there.
    b.setSamplesCount(1);
    EXPECT_FALSE(b.isAnimated());
    EXPECT_EQ(b.getSamplesCount(), 0);
    b.setSample(0, 4.f);
    EXPECT_EQ(b.getValue(0.5f), 4.f);

    b.setSamplesCount(2);
    EXPECT_EQ(b.getSamplesCount(), 2);
    // The two samples were never written, so the 9 read back can only come from the inline value.
    b.setValue(9.f);
    EXPECT_FALSE(b.isAnimated());
    EXPECT_EQ(b.getValue(0.5f), 9.f);
}

TEST(AnimatedType, CopiesSamplesAndInlineValue) {
    AnimatedType<float> a = animated({1.f, 3.f});
    AnimatedType<float> copy(a);
    // Written after the copy: shared storage would make the copy's midpoint (1 + 100) / 2 = 50.5
    // instead of 2.
    a.setSample(1, 100.f);
    EXPECT_EQ(copy.getSamplesCount(), 2);
    EXPECT_EQ(copy.getValue(0.5f), 2.f);

    AnimatedType<float> target(5.f);
    target = copy;
    EXPECT_EQ(target.getValue(0.5f), 2.f);
    // The reverse direction, from animated to not animated: samples left behind in target would
    // still give 2.
    target = AnimatedType<float>(6.f);
    EXPECT_FALSE(target.isAnimated());
    EXPECT_EQ(target.getValue(0.5f), 6.f);
}

TEST(AnimatedType, TransformsInterpolateRowByRow) {
    AnimatedType<AffineTm> tm;
    tm.setSamplesCount(2);
    tm.setSample(0, AffineTm::translation(Dir(0.f, 0.f, 0.f)));
    tm.setSample(1, AffineTm::translation(Dir(4.f, -2.f, 8.f)));
    // The translation becomes (1, -0.5, 2), which moves (1, 1, 1) to (2, 0.5, 3). These values are
    // exact in binary, so plain equality holds.
    const AffineTm mid = tm.getValue(0.25f);
    const Pos p = mid * Pos(1.f, 1.f, 1.f);
    EXPECT_EQ(p.x(), 2.f);
    EXPECT_EQ(p.y(), 0.5f);
    EXPECT_EQ(p.z(), 3.f);
    EXPECT_EQ(mid(0, 0), 1.f);

    AnimatedType<Pos> pos;
    pos.setSamplesCount(3);
    pos.setSample(0, Pos(0.f, 0.f, 0.f));
    pos.setSample(1, Pos(2.f, 0.f, 0.f));
    pos.setSample(2, Pos(2.f, 2.f, 0.f));
    // Position 2 * 0.75 = 1.5 blends samples 1 and 2 equally.
    const Pos q = pos.getValue(0.75f);
    EXPECT_EQ(q.x(), 2.f);
    EXPECT_EQ(q.y(), 1.f);
}

} // namespace
} // namespace Velmix

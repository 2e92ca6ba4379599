/*
 * Checks the map's product, its fallback to ones, the timing of its rebuilds and the lifetime of
 * its callback. The tests drive a hand-set clock instead of real time, and a modifier with one
 * constant factor counts how often the map applies it. Changes reach the map through changed(),
 * which notifies the same observer list that addModifier filled.
 */
#include "core/renderers/ImportanceMap.h"

#include "core/components/adaptivity/ImportanceModifier.h"

#include <gtest/gtest.h>

#include <functional>

namespace Velmix {
namespace {

// Shared by the tests, so each sets it before building a map: the constructor already reads the
// clock.
std::int64_t g_now = 0;
std::int64_t testClock() {
    return g_now;
}

/// Multiplies a chosen value into every pixel and counts its applications.
class ConstantModifier final : public Abstract::ImportanceModifier {
public:
    explicit ConstantModifier(float v) : value(v) {}
    bool apply(const PixelRect& region, Bitmap<float, 1>& map) override {
        ++applied;
        lastRegion = region;
        for (std::int64_t i = 0; i < map.getElementsCount(); ++i) {
            map.data()[i] *= value;
        }
        return true;
    }
    void changed() { notifyObservers(observers); }

    float value;
    int applied = 0;
    PixelRect lastRegion;
};

TEST(ImportanceMap, WithoutModifiersNothingHappens) {
    g_now = 1000;
    ImportanceMap map(Pixel(2, 3), Pixel(6, 5), testClock);
    map.update();
    EXPECT_FALSE(map.hasModifiers());
    EXPECT_FALSE(map.isDirty());
}

TEST(ImportanceMap, ModifiersMultiplyAndAZeroMapFallsBackToOnes) {
    g_now = 1000;
    ImportanceMap map(Pixel(2, 3), Pixel(6, 5), testClock);
    auto half = makeShared<ConstantModifier>(0.5f);
    auto triple = makeShared<ConstantModifier>(3.f);
    map.addModifier(half);
    EXPECT_EQ(half->applied, 1);
    // Modifiers get the region in frame coordinates, although the bitmap they fill starts at (0,
    // 0).
    EXPECT_EQ(half->lastRegion, PixelRect(2, 3, 6, 5));
    EXPECT_EQ(map.width(), 4);
    EXPECT_EQ(map.height(), 2);
    EXPECT_FLOAT_EQ(map.at(2, 3), 0.5f);
    map.addModifier(triple);
    EXPECT_FLOAT_EQ(map.at(5, 4), 1.5f);

    g_now += 1000;
    // A factor of 0 makes each weight 0.5 * 0 = 0, so the sum falls below 1e-6 and the rebuild
    // stores ones.
    triple->value = 0.f;
    triple->changed();
    EXPECT_TRUE(map.isDirty());
    map.update();
    EXPECT_FALSE(map.isDirty());
    EXPECT_FLOAT_EQ(map.at(3, 4), 1.f);
}

TEST(ImportanceMap, RebuildsAtMostEvery250Milliseconds) {
    g_now = 5000;
    ImportanceMap map(Pixel(0, 0), Pixel(3, 3), testClock);
    auto m = makeShared<ConstantModifier>(2.f);
    map.addModifier(m);
    EXPECT_EQ(m->applied, 1);

    // Two notifications within 250 ms: one rebuild, at the first update 250 ms after the last.
    g_now += 100;
    m->changed();
    map.update();
    g_now += 100;
    m->changed();
    map.update();
    EXPECT_EQ(m->applied, 1);
    // Now exactly 250 ms since the rebuild at 5000; the interval test is a strict less-than, so
    // this update passes.
    g_now += 50;
    map.update();
    EXPECT_EQ(m->applied, 2);
    map.update();
    EXPECT_EQ(m->applied, 2);

    // updateNow rebuilds after a change however recent the last rebuild, and not without one.
    m->changed();
    map.updateNow();
    EXPECT_EQ(m->applied, 3);
    EXPECT_FALSE(map.isDirty());
    map.updateNow();
    EXPECT_EQ(m->applied, 3);
}

TEST(ImportanceMap, ModifiersOutlivingTheMapSeeAnExpiredCallback) {
    g_now = 0;
    auto m = makeShared<ConstantModifier>(1.f);
    {
        ImportanceMap map(Pixel(0, 0), Pixel(1, 1), testClock);
        map.addModifier(m);
        ASSERT_EQ(m->observers.size(), 1);
        EXPECT_FALSE(m->observers[0].isExpired());
    }
    EXPECT_TRUE(m->observers[0].isExpired());
    // Notifies with nothing but an expired entry in the list; the call has to return without
    // reaching the destroyed map.
    m->changed();
}

} // namespace
} // namespace Velmix

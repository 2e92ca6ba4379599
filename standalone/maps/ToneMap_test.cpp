// The tone map read from XML: scale and offset, inversion, absolute value and clamping in their
// order, the render's inverse colour mapping, the reported alpha and the scaled bump.

#include "standalone/maps/ToneMap.h"

#include "standalone/maps/MapTesting.h"

#include "core/scene/materials/MaterialTesting.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

TEST(ToneMap, AdjustmentsInTheirOrder) {
    const struct {
        std::u16string xml;
        float value;
        float alpha;
    } CASES[] = {
        {u"<map class='toneMap'><child>0.4</child></map>", 0.4f, 1.f},
        {u"<map class='ToneMap'><child>0.5</child><multiplier>2 2 2</multiplier><offset>-0.5 -0.5 "
         u"-0.5</offset></map>",
         0.5f, 1.f},
        // 1 - 1.5 = -0.5, clamped after the inversion.
        {u"<map class='toneMap'><child>1.5</child><invert>1</invert><clamp>TRUE</clamp></map>", 0.f, 1.f},
        {u"<map class='toneMap'><child>1.5</child><invert>1</invert><clamp>false</clamp></map>", -0.5f, 1.f},
        // The clamp switch as an attribute, as scene exports of host maps write it.
        {u"<map class='ToneMap' clamp='true'><child>0.9</child><multiplier>2 2 2</multiplier></map>", 1.f, 1.f},
        {u"<map class='ToneMap' clamp='false'><child>0.9</child><multiplier>2 2 2</multiplier></map>", 1.8f, 1.f},
        {u"<map class='toneMap'><child>-0.25</child><abs>1</abs></map>", 0.25f, 1.f},
        {u"<map class='toneMap'><child>1.25</child><abs>1</abs><invert>true</invert></map>", 0.25f, 1.f},
        {u"<map class='toneMap'><child>0.4</child><alphaMultiplier>0.3</alphaMultiplier></map>", 0.4f, 0.3f},
        // The test context's inverse colour mapping doubles; it sees the clamped value.
        {u"<map "
         u"class='toneMap'><child>3</child><clamp>1</clamp><removeToneMapping>1</removeToneMapping></map>",
         2.f, 1.f},
    };
    Testing::MapReader reader;
    Testing::StubShadeContext ctx;
    ctx.inverseMappingGain = Rgb(2.f, 2.f, 2.f);
    for (const auto& c : CASES) {
        const Testing::MapValue v = Testing::evaluate(*reader.map(c.xml), ctx);
        const std::string label = String(c.xml.c_str()).toUtf8();
        EXPECT_NEAR(v.color.g(), c.value, 1e-6f) << label;
        EXPECT_NEAR(v.mono, c.value, 1e-6f) << label;
        EXPECT_EQ(v.colorAlpha, c.alpha) << label;
        EXPECT_EQ(v.monoAlpha, c.alpha) << label;
    }
    // The child's own coverage stays inside: a map of coverage 0.5 over the slot colour 0.
    const auto half = reader.map(u"<map class='toneMap'><child>0<map class='channel'><child>0.5</child>"
                                 u"<alphaSource>R</alphaSource></map></child></map>");
    const Testing::MapValue v = Testing::evaluate(*half, ctx);
    EXPECT_NEAR(v.color.r(), 0.25f, 1e-6f);
    EXPECT_EQ(v.colorAlpha, 1.f);
}

TEST(ToneMap, BumpIsScaledByTheMultipliersAverage) {
    Testing::MapReader reader;
    Testing::StubShadeContext ctx;
    const auto bumped =
        reader.map(u"<map class='toneMap'><child><map class='normal'><child><map class='channel'>"
                   u"<child>1 0.5 0.5</child></map></child></map></child>"
                   u"<multiplier>3 0 0</multiplier><offset>5 5 5</offset></map>");
    EXPECT_NEAR(bumped->evalBump(ctx, nullptr).x(), 1.f, 1e-6f);
    EXPECT_EQ(reader.map(u"<map class='toneMap'><child>1 0.5 0.5</child></map>")
                  ->evalBump(ctx, nullptr)
                  .lengthSquared(),
              0.f);
}

} // namespace
} // namespace Velmix

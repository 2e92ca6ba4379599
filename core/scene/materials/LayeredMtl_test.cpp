// The layered material: entries, top-down blending of emission and amounts, the combined
// opacity and sampled emission, bump and preparation through the layers, and records it refuses.

#include "core/scene/materials/LayeredMtl.h"

#include "core/common/TestingHosts.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameSettings.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"

#include <gtest/gtest.h>

#include <string>

namespace Velmix {
namespace {

using Testing::ConstantMap;
using Testing::StubShadeContext;

ColorOrMap grey(float v) {
    return ColorOrMap(Rgb(v, v, v), nullptr);
}

/// A native material whose emission is not sampled (so evalEmission returns it) of one colour.
SharedPtr<IMaterial> glowing(const Rgb& color, bool sampled = false) {
    NativeMtlData d;
    d.emission.color = ColorOrMap(color, nullptr);
    d.emission.disableSampling = !sampled;
    return d.createMaterial();
}

SharedPtr<Abstract::Material> layered(const SharedPtr<IMaterial>& base,
                                      std::initializer_list<LayeredMtlData::Layer> layers) {
    LayeredMtlData record;
    record.base = base;
    for (const auto& layer : layers) {
        record.layers.push(layer);
    }
    return record.createMaterial().dynamicCast<Abstract::Material>();
}

void expectNear(const Rgb& a, const Rgb& b) {
    EXPECT_NEAR(a.r(), b.r(), 1e-5f);
    EXPECT_NEAR(a.g(), b.g(), 1e-5f);
    EXPECT_NEAR(a.b(), b.b(), 1e-5f);
}

Rgb wide(const Rgb& c) {
    return ColorOrMap(c, nullptr).getWideColor();
}

TEST(LayeredMtl, EntriesAndGeneralProperties) {
    NativeMtlData base;
    base.gBufferId = 7;
    base.castsShadows = false;
    const SharedPtr<Abstract::Material> m = layered(base.createMaterial(), {});
    const auto& mtl = static_cast<const LayeredMtl&>(*m);
    ASSERT_EQ(mtl.getLayers().size(), 1);
    EXPECT_EQ(mtl.getLayers()[0].amount.getAverage(), 1.f);
    EXPECT_EQ(m->getName(), u"LayeredMtl");
    EXPECT_EQ(m->getGBufferId(), 7);
    EXPECT_FALSE(m->properties.castsShadows);
    EXPECT_FALSE(m->properties.opacity.hasMap());
}

TEST(LayeredMtl, EmissionBlendsTopDown) {
    const Rgb red(1.f, 0.f, 0.f);
    const Rgb green(0.f, 1.f, 0.f);
    const Rgb blue(0.f, 0.f, 1.f);
    StubShadeContext ctx;
    // No layers: the base's own emission.
    expectNear(layered(glowing(red), {})->evalEmission(ctx), wide(red));
    // 0.5 and 0.5 over the base: weights 0.5 (top), 0.25 and 0.25.
    const auto halves = layered(glowing(red), {{glowing(green), grey(0.5f)}, {glowing(blue), grey(0.5f)}});
    expectNear(halves->evalEmission(ctx), wide(red) * 0.25f + wide(green) * 0.25f + wide(blue) * 0.5f);
    // A top amount of 1 hides everything below.
    const auto hidden = layered(glowing(red), {{glowing(green), grey(1.f)}, {glowing(blue), grey(1.f)}});
    expectNear(hidden->evalEmission(ctx), wide(blue));
    // Amounts of 0 are skipped.
    const auto skipped = layered(glowing(red), {{glowing(green), grey(0.f)}});
    expectNear(skipped->evalEmission(ctx), wide(red));
}

TEST(LayeredMtl, AmountBlendsItsMapByCoverage) {
    StubShadeContext ctx;
    // Mono 0.3 with coverage 0.5 over a constant 1.
    const ColorOrMap amount(Rgb(1.f, 1.f, 1.f),
                            SharedPtr<Abstract::Map>(makeShared<ConstantMap>(Rgb(), 0.3f, 0.5f)));
    EXPECT_NEAR(LayeredMtl::amountAt(amount, ctx, nullptr), 0.65f, 1e-6f);
    // Mapped values are clamped to [0, 1] before the blend, the constant too.
    const ColorOrMap high(Rgb(3.f, 3.f, 3.f),
                          SharedPtr<Abstract::Map>(makeShared<ConstantMap>(Rgb(), 5.f, 0.5f)));
    EXPECT_NEAR(LayeredMtl::amountAt(high, ctx, nullptr), 1.f, 1e-6f);
}

TEST(LayeredMtl, SampledEmissionBecomesALayeredMap) {
    StubShadeContext ctx;
    // A black or unsampled emission does not make the material emit.
    const auto quiet = layered(NativeMtlData().createMaterial(), {{glowing(Rgb(1.f, 1.f, 1.f)), grey(0.5f)}});
    EXPECT_FALSE(quiet->properties.emission.color.hasMap());

    // One sampled emitter: the emission is a map in which the unsampled layers count as black.
    const Rgb warm(1.f, 0.5f, 0.25f);
    const auto lit = layered(glowing(Rgb(0.f, 1.f, 0.f)), {{glowing(warm, true), grey(0.5f)}});
    ASSERT_TRUE(lit->properties.emission.color.hasMap());
    float alpha = 0.f;
    const Rgb c = lit->properties.emission.color.getMap()->evalColor(ctx, nullptr, alpha);
    EXPECT_EQ(alpha, 1.f);
    expectNear(c, warm * 0.5f);
    EXPECT_NEAR(lit->properties.emission.color.getMap()->evalMono(ctx, nullptr, alpha), warm.average() * 0.5f,
                1e-6f);
    EXPECT_EQ(lit->properties.emission.color.getMap()->getName(), u"LayeredMap");
    EXPECT_THROW(lit->properties.emission.color.getMap()->evalBump(ctx, nullptr), Exception);
}

TEST(LayeredMtl, OpacityOfTransparentLayers) {
    StubShadeContext ctx;
    NativeMtlData veil;
    veil.opacity = grey(0.4f);
    const auto m = layered(NativeMtlData().createMaterial(), {{veil.createMaterial(), grey(0.5f)}});
    EXPECT_FALSE(m->properties.opaqueShadowBlocker);
    ASSERT_TRUE(m->properties.opacity.hasMap());
    // 0.5 of the veil's 0.4 over 0.5 of the opaque base.
    float alpha = 0.f;
    EXPECT_NEAR(m->properties.opacity.getMap()->evalColor(ctx, nullptr, alpha).g(), 0.7f, 1e-6f);
    // Opaque layers keep the plain opacity.
    const auto solid =
        layered(NativeMtlData().createMaterial(), {{NativeMtlData().createMaterial(), grey(0.5f)}});
    EXPECT_TRUE(solid->properties.opaqueShadowBlocker);
    EXPECT_FALSE(solid->properties.opacity.hasMap());
}

/// A material that counts its preparations and bends the normal by a fixed amount.
class CountingMaterial final : public Abstract::Material {
public:
    String getName() const override { return u"Counting"; }
    Rgb evalEmission(const IShadeContext&) const override { return Rgb(); }
    void applyBump(ShadeContext&) const override { ++bumps; }
    void prepare(const FrameSettings&) override { ++prepared; }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
    mutable int bumps = 0;
    int prepared = 0;
};

TEST(LayeredMtl, PrepareReachesEveryLayerAndOnlyTheBaseBumps) {
    const auto base = makeShared<CountingMaterial>();
    const auto top = makeShared<CountingMaterial>();
    const auto m = layered(SharedPtr<IMaterial>(base), {{SharedPtr<IMaterial>(top), grey(0.5f)}});
    const FrameSettings settings;
    m->prepare(settings);
    EXPECT_EQ(base->prepared, 1);
    EXPECT_EQ(top->prepared, 1);
    ShadeContext ctx;
    m->applyBump(ctx);
    EXPECT_EQ(base->bumps, 1);
    EXPECT_EQ(top->bumps, 0);
}

/// A handle that is not one of the core's materials.
class ForeignMaterial final : public IMaterial {};

TEST(LayeredMtl, RecordsWithoutCoreMaterialsAreRefused) {
    const auto expectRefused = [](const LayeredMtlData& record, const std::string& part) {
        try {
            record.createMaterial();
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_NE(e.getMessage().toUtf8().find(part), std::string::npos) << e.getMessage().toUtf8();
        }
    };
    LayeredMtlData noBase;
    expectRefused(noBase, "base");
    LayeredMtlData foreign;
    foreign.base = NativeMtlData().createMaterial();
    foreign.layers.push({NativeMtlData().createMaterial(), grey(1.f)});
    foreign.layers.push({SharedPtr<IMaterial>(makeShared<ForeignMaterial>()), grey(1.f)});
    expectRefused(foreign, "layer 2");
}

} // namespace
} // namespace Velmix

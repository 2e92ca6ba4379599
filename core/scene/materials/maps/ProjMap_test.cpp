#include "core/scene/materials/maps/ProjMap.h"

#include "base/geometry/ColorSpaces.h"
#include "core/shading/PathTesting.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

/// A screen-space map: reports the image coordinates and pixel index of the core context.
class ScreenMap final : public Abstract::Map {
public:
    Rgb evalColor(const IShadeContext& ctx, void*, float& alpha) const override {
        const auto& core = dynamic_cast<const ShadeContext&>(ctx);
        seen = core.imageCoords;
        pixel = core.pixelIndex;
        alpha = 1.f;
        return Rgb(core.imageCoords.x, core.imageCoords.y, 0.f);
    }
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override {
        return evalColor(ctx, cache, alpha).r();
    }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(); }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
    String getName() const override { return u"Screen"; }

    mutable Vector2 seen;
    mutable std::int32_t pixel = 0;
};

/// A core context at a fixed image position of a 200 x 100 image.
class ImagePointContext final : public ShadeContext {
public:
    Vector2 image;
    Vector2 cameraQuery() const override { return image; }
    Pixel getImageSize() const override { return Pixel(200, 100); }
};

TEST(ProjMap, BackplateHandsTheSourceThePointsImageCoordinates) {
    const auto source = makeShared<ScreenMap>();
    const ProjMap map(source, ColorOrMap(), ProjMap::ROLE_BLACK, ProjMap::BACKPLATE);
    ImagePointContext ctx;
    ctx.image = Vector2(50.f, 75.f);
    ctx.imageCoords = Vector2(0.9f, 0.9f);
    ctx.pixelIndex = 1234;
    float alpha = 0.f;
    const Rgb c = map.evalColor(ctx, nullptr, alpha);
    EXPECT_FLOAT_EQ(c.r(), 0.25f);
    EXPECT_FLOAT_EQ(c.g(), 0.75f);
    EXPECT_EQ(source->pixel, -1);
    // The context is given back as it was.
    EXPECT_FLOAT_EQ(ctx.imageCoords.x, 0.9f);
    EXPECT_EQ(ctx.pixelIndex, 1234);
    EXPECT_FLOAT_EQ(map.evalMono(ctx, nullptr, alpha), 0.25f);
}

TEST(ProjMap, OutsideTheImageTheEnvironmentRoleShowsWhatTheShadingCoreSees) {
    Testing::PathWorld world;
    world.environment(Rgb(0.3f, 0.5f, 0.7f));
    world.build();
    const auto source = makeShared<ScreenMap>();
    const ProjMap map(source, ColorOrMap(), ProjMap::ROLE_ENVIRONMENT, ProjMap::BACKPLATE);
    ImagePointContext ctx;
    ctx.session = &world.session;
    ctx.image = Vector2(200.2f, 50.f);
    ctx.rayOrigin = Pos(0.f, 0.f, 1.f);
    ctx.rayDirection = Dir(0.f, 0.f, -1.f);
    ctx.position = Pos(0.f, 0.f, 0.f);
    float alpha = 0.f;
    const Rgb c = map.evalColor(ctx, nullptr, alpha);
    const Rgb expected = linWideRGB2linRGBMatrix * Rgb(0.3f, 0.5f, 0.7f);
    EXPECT_NEAR(c.r(), expected.r(), 1e-5f);
    EXPECT_NEAR(c.b(), expected.b(), 1e-5f);
    EXPECT_NEAR(map.evalMono(ctx, nullptr, alpha), expected.average(), 1e-5f);
    EXPECT_EQ(map.evalBump(ctx, nullptr).length(), 0.f);
    EXPECT_EQ(ctx.flags, 0u);
}

} // namespace
} // namespace Velmix

// The maps around the core's shaders, read from XML and evaluated on small traced scenes: the
// occlusion of a floor under a ceiling, a rounded cliff edge, Fresnel reflectance of a child's
// cosine, and the wire colours of a triangle.

#include "standalone/maps/CoreShaderMaps.h"

#include "standalone/maps/MapTesting.h"
#include "standalone/parsers/InstanceNameRegistry.h"

#include "core/randomSamplers/SimplePixelSampler.h"
#include "base/geometry/Xorshift64StarRng.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/TracingTesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

using Testing::evaluate;
using Testing::TraceWorld;

/// A floor (z = 0 for x < cliff) named "floor" and, when asked, a ceiling 0.1 above it named
/// "ceiling"; instance values are the ids the reader's registry gives those names. Also the
/// triangle (10, 0, 0), (12, 0, 0), (10, 2, 0).
struct ShaderWorld {
    ShaderWorld(Testing::MapReader& reader, bool ceiling, float cliff = 100.f) {
        const std::uint64_t floorId = reader.state.instanceNames->getId(u"floor");
        const std::uint64_t ceilingId = reader.state.instanceNames->getId(u"ceiling");
        GeometryGroup& floor = world.group();
        TraceWorld::quad(floor, -100.f, -100.f, cliff, 100.f, 0.f);
        TraceWorld::instance(floor, AffineTm::IDENTITY, Testing::traceMaterial(), floorId);
        if (ceiling) {
            GeometryGroup& top = world.group();
            TraceWorld::quad(top, -100.f, -100.f, 100.f, 100.f, 0.1f);
            TraceWorld::instance(top, AffineTm::IDENTITY, Testing::traceMaterial(), ceilingId);
        }
        GeometryGroup& tri = world.group();
        tri.vertices.push(Pos(10.f, 0.f, 0.f));
        tri.vertices.push(Pos(12.f, 0.f, 0.f));
        tri.vertices.push(Pos(10.f, 2.f, 0.f));
        tri.normals.push(Dir(0.f, 0.f, 1.f));
        tri.addPrimitive(Testing::triangle(0, 1, 2));
        TraceWorld::instance(tri, AffineTm::translation(Dir(0.f, 0.f, -1.f)), Testing::traceMaterial());
        world.prepare();
    }

    /// The surface under (x, y), hit from just above the floor.
    ShadeContext hit(float x, float y, float above = 0.05f) {
        ShadeContext c = world.context(Pos(x, y, above), Dir(0.f, 0.f, -1.f));
        c.sampler = &sampler;
        c.rayType = ShadeContext::RAY_DIRECT;
        EXPECT_TRUE(world.session.tracer().intersect(c));
        return c;
    }

    TraceWorld world;
    SimplePixelSampler<Xorshift64StarRng> sampler{99};
};

TEST(CoreShaderMaps, AmbientOcclusion) {
    Testing::MapReader reader;
    ShaderWorld enclosed(reader, true);
    const ShadeContext point = enclosed.hit(0.f, 0.f);
    const struct {
        const char16_t* xml;
        float value;
    } CASES[] = {
        {u"<map class='ao'><maxDistance>1000</maxDistance></map>", 1.f},
        // A plain colour in the distance slot does not scale; a map's mono value does.
        {u"<map class='ao'><maxDistance>1000</maxDistance><mappedDistance>0.00001</mappedDistance></map>",
         1.f},
        {u"<map class='ao'><maxDistance>1000</maxDistance><mappedDistance><map "
         u"class='channel'><child>0.00001</child></map>"
         u"</mappedDistance></map>",
         0.f},
        {u"<map class='ao'><maxDistance>0.05</maxDistance></map>", 0.f},
        {u"<map class='ao'><maxDistance>1000</maxDistance><excludeMode>same</excludeMode></map>", 1.f},
        {u"<map class='ao'><maxDistance>1000</maxDistance><excludeMode>OTHER</excludeMode></map>", 0.f},
        {u"<map class='ao'><maxDistance>1000</maxDistance>"
         u"<includeExclude><excluded>ceiling</excluded></includeExclude></map>",
         0.f},
        {u"<map class='ao'><maxDistance>1000</maxDistance><invert>true</invert></map>", 0.f},
    };
    for (const auto& c : CASES) {
        const Testing::MapValue v = evaluate(*reader.map(c.xml), point);
        EXPECT_FLOAT_EQ(v.mono, c.value) << String(c.xml).toUtf8();
        EXPECT_FLOAT_EQ(v.color.g(), c.value) << String(c.xml).toUtf8();
        EXPECT_EQ(v.colorAlpha, 1.f);
        EXPECT_EQ(v.monoAlpha, 1.f);
    }
    // The defaults, and no occlusion away from a surface hit.
    const auto defaults = reader.map(u"<map class='ao'><maxDistance>10</maxDistance></map>");
    const AoMap& ao = dynamic_cast<const AoMap&>(*defaults);
    EXPECT_EQ(ao.getMaxDistance(), 10.f);
    EXPECT_EQ(ao.getShader().samples, 16);
    EXPECT_EQ(ao.getShader().mixExponent, 1.f);
    EXPECT_FALSE(ao.getShader().invert);
    EXPECT_EQ(ao.getShader().excludeMode, AoShader::LIST);
    EXPECT_FALSE(ao.getShader().getExcludeList().isInForce());
    Testing::StubShadeContext environment;
    environment.hitKind = IShadeContext::HIT_KIND_NONE;
    EXPECT_EQ(evaluate(*defaults, environment).mono, 0.f);
}

TEST(CoreShaderMaps, RoundEdges) {
    Testing::MapReader reader;
    ShaderWorld cliff(reader, false, 0.f);
    const ShadeContext edge = cliff.hit(-0.02f, 0.f);
    const auto map =
        reader.map(u"<map class='roundEdges'><maxRadius>0.2</maxRadius><samples>16</samples></map>");
    EXPECT_GT(map->evalBump(edge, nullptr).x(), 0.05f);
    const Testing::MapValue v = evaluate(*map, edge);
    EXPECT_EQ(v.color.g(), 0.f);
    EXPECT_EQ(v.mono, 0.f);
    EXPECT_EQ(v.colorAlpha, 1.f);
    // A radius map of 0 leaves nothing to round.
    const auto none =
        reader.map(u"<map class='roundEdges'><maxRadius>0.2</maxRadius>"
                   u"<mappedRadius><map class='channel'><child>0</child></map></mappedRadius></map>");
    EXPECT_EQ(none->evalBump(edge, nullptr).lengthSquared(), 0.f);
    EXPECT_EQ(dynamic_cast<const RoundEdgesMap&>(*none).getShader().samples, 10);
}

TEST(CoreShaderMaps, FresnelOfTheChildsCosine) {
    Testing::MapReader reader;
    Testing::StubShadeContext ctx;
    const struct {
        const char16_t* child;
        float value;
    } CASES[] = {
        {u"1", 0.04f},                // head-on
        {u"2", 0.04f},                // clamped to 1
        {u"-0.5", 1.f},               // clamped to 0: grazing
        {u"0.2 0.4 0.6", 0.1325092f}, // the average
        // A map's mono value (the channel map reports alpha 1 for it) over the inline colour.
        {u"0.9<map class='channel'><child>0.5</child><alphaSource>R</alphaSource></map>", 0.0891867f},
    };
    for (const auto& c : CASES) {
        const auto map = reader.map(std::u16string(u"<map class='fresnel'><ior>1.5</ior><child>") + c.child +
                                    u"</child></map>");
        const Testing::MapValue v = evaluate(*map, ctx);
        // Reference: the unpolarised Fresnel reflectance of a dielectric of index 1.5.
        EXPECT_NEAR(v.mono, c.value, 2e-4f) << String(c.child).toUtf8();
        EXPECT_EQ(v.color.b(), v.mono);
        EXPECT_EQ(v.colorAlpha, 1.f);
    }
}

TEST(CoreShaderMaps, WireChoosesTheSlotOfTheRegion) {
    Testing::MapReader reader;
    ShaderWorld world(reader, false);
    const auto map =
        reader.map(u"<map class='wire'><base>0 0 1</base><edge>1 0 0</edge><edgeWidth>0.05</edgeWidth>"
                   u"<vertex>0 1 0</vertex><vertexWidth>0.1</vertexWidth><worldSpace>1</worldSpace></map>");
    const struct {
        float x, y;
        Rgb color;
    } POINTS[] = {{10.05f, 0.05f, Rgb(0.f, 1.f, 0.f)},
                  {10.03f, 0.6f, Rgb(1.f, 0.f, 0.f)},
                  {10.5f, 0.5f, Rgb(0.f, 0.f, 1.f)}};
    for (const auto& p : POINTS) {
        const ShadeContext c = world.hit(p.x, p.y, -0.95f);
        const Testing::MapValue v = evaluate(*map, c);
        EXPECT_EQ(v.color.r(), p.color.r()) << p.x << " " << p.y;
        EXPECT_EQ(v.color.g(), p.color.g()) << p.x << " " << p.y;
        EXPECT_NEAR(v.mono, p.color.average(), 1e-6f);
        EXPECT_EQ(v.colorAlpha, 1.f);
    }
    // An edge slot without a width is neither read (its invalid content is not seen) nor shown.
    const auto noEdges = reader.map(u"<map class='wire'><base>0 0 1</base><edge><map "
                                    u"class='marble'/></edge><worldSpace>1</worldSpace></map>");
    EXPECT_FALSE(dynamic_cast<const WireMap&>(*noEdges).getShader().edgesOn);
    EXPECT_EQ(evaluate(*noEdges, world.hit(10.03f, 0.6f, -0.95f)).color.b(), 1.f);
    // A vertex slot turns the corner test on even with width 0, which selects no point.
    const auto dots = reader.map(u"<map class='wire'><base>0 0 1</base><vertex>0 1 0</vertex></map>");
    EXPECT_TRUE(dynamic_cast<const WireMap&>(*dots).getShader().verticesOn);
    EXPECT_EQ(evaluate(*dots, world.hit(10.001f, 0.001f, -0.95f)).color.b(), 1.f);
}

} // namespace
} // namespace Velmix

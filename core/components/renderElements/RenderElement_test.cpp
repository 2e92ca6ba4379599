#include "core/components/renderElements/RenderElement.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"
#include "core/api/Map.h"
#include "core/api/RenderElementData.h"
#include "core/components/renderElements/IdElement.h"
#include "core/components/renderElements/RenderElementFactory.h"
#include "core/components/renderElements/SampleComponents.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/GeometryTesting.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/ShadeContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Velmix {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

void expectNear4(const Float4& actual, const Float4& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "lane " << i;
    }
}

void expectNear3(const Float4& actual, const Float4& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "lane " << i;
    }
}

Float4 srgb(const Float4& wide) {
    return (linWideRGB2linRGBMatrix * Rgb(wide)).asFloat4();
}

/// A map whose colour is the hit's barycentric coordinates.
class CoordsMap : public Abstract::Map {
public:
    Rgb evalColor(const IShadeContext& ctx, void*, float& alpha) const override {
        alpha = 1.f;
        const Float4 b = ctx.getBarycentrics();
        return Rgb(b[0], b[1], 7.f);
    }
    float evalMono(const IShadeContext&, void*, float& alpha) const override {
        alpha = 1.f;
        return 0.f;
    }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(); }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return true; }
    String getName() const override { return String(u"coords"); }
};

/// A small scene: group 7 with one static and one moving triangle and two instances, and a
/// context that sees the static triangle of the first instance at distance 25.
class RenderElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        group = static_cast<GeometryGroup*>(scene.createGeometryGroup(7));
        group->getVertices().push(Pos(0.f, 0.f, 0.f));
        group->getVertices().push(Pos(1.f, 0.f, 0.f));
        group->getVertices().push(Pos(0.f, 1.f, 0.f));
        group->getVertices().push(Pos(4.f, 0.f, 0.f));
        group->getVertices().push(Pos(5.f, 0.f, 0.f));
        group->getVertices().push(Pos(4.f, 1.f, 0.f));
        group->getNormals().push(Dir(0.f, 0.f, 1.f));
        group->addPrimitive(Testing::triangle(0, 1, 2));
        TriangleData moving = Testing::triangle(0, 1, 2);
        moving.vertexIndices.setSamplesCount(2);
        moving.vertexIndices.setSample(0, IndexTriple(0, 1, 2));
        moving.vertexIndices.setSample(1, IndexTriple(3, 4, 5));
        moving.normalIndices.setSamplesCount(2);
        moving.normalIndices.setSample(0, IndexTriple(0, 0, 0));
        moving.normalIndices.setSample(1, IndexTriple(0, 0, 0));
        group->addPrimitive(moving);
        first = static_cast<SceneInstance*>(
            group->addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 1001, nullptr));
        AnimatedType<AffineTm> keys;
        keys.setSamplesCount(2);
        keys.setSample(0, AffineTm::IDENTITY);
        keys.setSample(1, AffineTm::translation(Dir(2.f, 0.f, 0.f)));
        second = static_cast<SceneInstance*>(group->addInstance(keys, 1002, nullptr));

        hit.primitive = group->primitive(0);
        hit.group = group;
        hit.instance = first;
        hit.material = &material;
        hit.rayOrigin = Pos(0.2f, 0.3f, 25.f);
        hit.rayDirection = Dir(0.f, 0.f, -1.f);
        hit.position = Pos(Float4(0.2f, 0.3f, 0.f, 25.f));
        // Lane 3 of the normals: the barycentric weights of corners 0 and 1.
        hit.shadingNormal = Dir(Float4(0.f, 0.f, 1.f, 0.5f));
        hit.geometricNormal = Dir(Float4(0.f, 0.f, 1.f, 0.2f));
        hit.smoothNormal = Dir(0.f, 0.f, 1.f);
        hit.transparency = Rgb(0.25f, 0.5f, 0.75f);
        hit.bsdfState.diffuse = Rgb(0.5f, 0.4f, 0.3f);
        hit.bsdfState.translucency = Rgb(0.f, 0.f, 0.f);
        hit.bsdfState.reflection = Rgb(0.2f, 0.2f, 0.2f);
        hit.bsdfState.refraction = Rgb(0.1f, 0.f, 0.05f);
        hit.bsdfState.nonSpecularAverage = 0.6f;
        hit.bsdfState.specularAverage = 0.1f;

        components.clear();
        components.shadows[0] = 0.5f;
        components.shadows[1] = 0.25f;
        components.transparency = 0.25f;
        components.emission = Float4(1.f, 0.f, 0.f, 0.f);
        components.emission2 = Float4(0.f, 1.f, 0.f, 0.f);
        for (int i = 0; i < 4; ++i) {
            components.direct[i] = Float4(float(i + 1), 0.f, 0.f, 0.f);
            components.indirect[i] = Float4(0.f, 0.f, float(i + 1), 0.f);
        }
        components.visibleDiffuse = Float4(0.1f, 0.1f, 0.1f, 0.f);
        components.pathLength = 5.f;
        components.hybridColor = Float4(0.3f, 0.3f, 0.3f, 0.f);
        components.volumetricDirect = Float4(0.f, 0.5f, 0.f, 0.f);
        components.volumetricIndirect = Float4(0.f, 0.f, 0.5f, 0.f);
    }

    SharedPtr<IRenderElement> make(const RenderElementData& data) {
        return RenderElementFactory::create(data);
    }
    SharedPtr<IRenderElement> make(const char16_t* type) { return make(RenderElementData(type, u"E")); }

    Float4 eval(const RenderElementData& data, const ShadeContext& context) {
        return make(data)->evalSample(context, components);
    }
    Float4 eval(const char16_t* type, const ShadeContext& context) {
        return make(type)->evalSample(context, components);
    }

    Scene scene;
    GeometryGroup* group = nullptr;
    SceneInstance* first = nullptr;
    SceneInstance* second = nullptr;
    Testing::FlagMaterial material;
    ShadeContext hit;
    ShadeContext miss;
    SampleComponents components;
};

TEST_F(RenderElementTest, AMissShowsTheMissValuesOfEveryClass) {
    components.transparency = 1.f;
    RenderElementData velocity(u"Velocity", u"V");
    velocity.velocityOffset = 0.5f;
    EXPECT_EQ(eval(u"Alpha", miss)[0], 0.f);
    EXPECT_EQ(eval(u"ZDepth", miss)[0], 0.f);
    expectNear4(eval(u"NormalMap", miss), Float4(0.5f, 0.5f, 1.f, 0.f));
    expectNear4(eval(velocity, miss), Float4(0.5f));
    const char16_t* surfaceTypes[] = {
        u"SourceColor",        u"Albedo",           u"RawComponent", u"Normals",       u"NormalsDotProduct",
        u"NormalsDiscrepancy", u"PrimitiveCoords",  u"MapCoords",    u"WorldPosition", u"Id",
        u"VisibleNormals",     u"SqrVisibleNormals"};
    for (const char16_t* type : surfaceTypes) {
        expectNear4(eval(type, miss), Float4());
    }
}

TEST_F(RenderElementTest, LightingElementsSumTheSelectedComponentsInSrgb) {
    RenderElementData none(u"Components", u"C");
    expectNear4(eval(none, hit), Float4());

    RenderElementData some(u"Components", u"C");
    some.components[RenderElementData::DIRECT_REFLECT] = true;
    some.components[RenderElementData::INDIRECT_DIFFUSE] = true;
    some.components[RenderElementData::EMISSION] = true;
    some.components[RenderElementData::VOLUMETRIC_INDIRECT] = true;
    // direct[2] = (3, 0, 0), indirect[0] = (0, 0, 1), both emission parts, volumetric indirect.
    const Float4 wide(4.f, 1.f, 1.5f, 0.f);
    expectNear3(eval(some, hit), srgb(wide), 1e-4f);
    expectNear3(eval(some, miss), srgb(wide), 1e-4f);

    expectNear3(eval(u"Shadows", hit), srgb(Float4(0.5f, 0.25f, 0.f, 0.f)));
    EXPECT_FLOAT_EQ(eval(u"Alpha", hit)[3], 0.75f);
}

TEST_F(RenderElementTest, ZDepthMapsTheRangeAndClampsUnlessAsked) {
    // Hit at distance 25 of the range 0 to 100.
    EXPECT_FLOAT_EQ(eval(u"ZDepth", hit)[0], 0.75f);
    RenderElementData unclamped(u"ZDepth", u"Z");
    unclamped.depthClamp = false;
    hit.position = Pos(Float4(0.2f, 0.3f, -125.f, 150.f));
    EXPECT_FLOAT_EQ(eval(unclamped, hit)[0], -0.5f);
    // A miss without a miss distance clamps even with the clamp off; with one it does not.
    EXPECT_EQ(eval(unclamped, miss)[0], 0.f);
    unclamped.useMissDepth = true;
    unclamped.missDepth = 200.f;
    EXPECT_FLOAT_EQ(eval(unclamped, miss)[0], -1.f);
}

TEST_F(RenderElementTest, SurfacePropertiesOfTheFirstHit) {
    EXPECT_FLOAT_EQ(eval(u"NormalsDiscrepancy", hit)[0], 0.f);
    expectNear4(eval(u"Normals", hit), Float4(0.5f, 0.5f, 1.f, 0.f));
    expectNear4(eval(u"PrimitiveCoords", hit), Float4(0.5f, 0.2f, 0.3f, 0.f));
    expectNear4(eval(u"MapCoords", hit), Float4(0.5f, 0.2f, 0.3f, 0.f));
    expectNear4(eval(u"WorldPosition", hit), Float4(0.2f, 0.3f, 0.f, 0.f));
    expectNear4(eval(u"VisibleNormals", hit), Float4(0.f, 0.f, 1.f, 0.f));
    // The shading normal equals the unit base normal: the flat normal-map colour.
    expectNear3(eval(u"NormalMap", hit), Float4(0.5f, 0.5f, 1.f, 0.f));

    RenderElementData geometric(u"Normals", u"N");
    geometric.shadingNormals = false;
    hit.geometricNormal = Dir(Float4(0.f, 1.f, 0.f, 0.2f));
    expectNear4(eval(geometric, hit), Float4(0.5f, 1.f, 0.5f, 0.f));

    // Seen from behind the shading normal: red with the cosine's size.
    hit.shadingNormal = Dir(Float4(0.f, 0.6f, -0.8f, 0.f));
    expectNear4(eval(u"NormalsDotProduct", hit), Float4(0.8f, 0.f, 0.f, 0.f));
    hit.shadingNormal = Dir(Float4(0.f, 0.6f, 0.8f, 0.f));
    expectNear4(eval(u"NormalsDotProduct", hit), Float4(0.8f));
}

TEST_F(RenderElementTest, AlbedoTurnsRedAboveTotalAlbedoPointEightFive) {
    // Summed lobe albedos (0.8, 0.6, 0.55): mean 0.65.
    Float4 grey = eval(u"Albedo", hit);
    EXPECT_NEAR(grey[0], 0.65f, 1e-6f);
    EXPECT_EQ(grey[1], grey[0]);
    EXPECT_EQ(grey[2], grey[0]);
    hit.bsdfState.nonSpecularAverage = 0.9f;
    hit.bsdfState.specularAverage = 0.1f;
    const Float4 red = eval(u"Albedo", hit);
    EXPECT_NEAR(red[0], 0.65f, 1e-6f);
    EXPECT_NEAR(red[1], 0.f, 1e-6f);
    EXPECT_NEAR(red[2], 0.f, 1e-6f);
}

TEST_F(RenderElementTest, SourceColorAndRawComponentUseTheLobeAlbedos) {
    const Rgb& white = linRGB2linWideRGBWhiteScale();
    const Float4 scale(white.r(), white.g(), white.b(), 1.f);
    RenderElementData diffuse(u"SourceColor", u"S");
    expectNear3(eval(diffuse, hit), srgb(Float4(0.5f, 0.4f, 0.3f, 0.f) / scale));
    RenderElementData opacity(u"SourceColor", u"S");
    opacity.sourceComponent = 4;
    expectNear3(eval(opacity, hit), srgb(Float4(0.75f, 0.5f, 0.25f, 0.f) / scale));

    // Refraction lobe (0.1, 0, 0.05): the green channel with no albedo gives 0.
    RenderElementData raw(u"RawComponent", u"R");
    raw.rawComponent = 3;
    // direct[3] = (4, 0, 0), indirect[3] = (0, 0, 4).
    expectNear3(eval(raw, hit), srgb(Float4(40.f, 0.f, 80.f, 0.f)), 1e-3f);
}

TEST_F(RenderElementTest, FeatureElementsAndTheirSquares) {
    const Rgb& white = linRGB2linWideRGBWhiteScale();
    const Float4 scale(white.r(), white.g(), white.b(), 1.f);
    const Float4 visible = srgb((Float4(0.1f, 0.1f, 0.1f, 0.f) + Float4(0.5f, 0.4f, 0.3f, 0.f)) / scale);
    expectNear3(eval(u"VisibleDiffuse", hit), visible);
    expectNear3(eval(u"SqrVisibleDiffuse", hit), visible * visible);
    expectNear3(eval(u"VisibleDiffuse", miss), srgb(Float4(0.1f, 0.1f, 0.1f, 0.f) / scale));

    const Float4 hybrid = eval(u"Hybrid", hit);
    EXPECT_NEAR(hybrid[0], (25.f + 5.f) * 0.001f, 1e-6f);
    const Float4 reflection = srgb(Float4(0.2f, 0.2f, 0.2f, 0.f) / scale);
    EXPECT_NEAR(hybrid[1], (reflection[0] + reflection[1] + reflection[2]) / 3.f, 1e-5f);
    const Float4 h = srgb(Float4(0.3f, 0.3f, 0.3f, 0.f));
    EXPECT_NEAR(hybrid[2], (h[0] + h[1] + h[2]) / 3.f, 1e-5f);
    const Float4 squared = eval(u"SqrHybrid", hit);
    EXPECT_NEAR(squared[0], hybrid[0] * hybrid[0], 1e-9f);
    // Without a recorded colour the emission stands in.
    components.hybridColor = Float4();
    const Float4 e = srgb(Float4(1.f, 1.f, 0.f, 0.f));
    EXPECT_NEAR(eval(u"Hybrid", miss)[2], (e[0] + e[1] + e[2]) / 3.f, 1e-5f);
    EXPECT_EQ(eval(u"Hybrid", miss)[0], 0.f);
}

TEST_F(RenderElementTest, SqrBeautyScalesToTheClampBeforeSquaring) {
    components.clear();
    components.direct[0] = Float4(4.f, 4.f, 4.f, 0.f);
    const Float4 b = srgb(Float4(4.f, 4.f, 4.f, 0.f));
    const float m = (b[0] + b[1] + b[2]) / 3.f;
    expectNear3(eval(u"SqrBeauty", miss), b * b, 1e-4f);
    RenderElementData clamped(u"SqrBeauty", u"Q");
    clamped.sampleClamp = 1.f;
    const Float4 scaled = b * (1.f / m);
    expectNear3(eval(clamped, miss), scaled * scaled, 1e-4f);
    // Negative light is cut before the conversion.
    components.direct[0] = Float4(-4.f, -4.f, -4.f, 0.f);
    expectNear3(eval(u"SqrBeauty", miss), Float4(), 1e-9f);
}

TEST_F(RenderElementTest, IdColoursFollowTheirModes) {
    RenderElementData byInstance(u"Id", u"I");
    byInstance.idMode = 2;
    const Float4 mine = eval(byInstance, hit);
    EXPECT_EQ(mine[3], 0.f);
    // Another context on the same instance but another primitive: same colour in mode 2, a
    // different one in mode 0.
    ShadeContext other = hit;
    other.primitive = group->primitive(1);
    expectNear4(eval(byInstance, other), mine, 0.f);
    RenderElementData byPrimitive(u"Id", u"I");
    // The primitive's address is hashed, so compare all three channels: two of them alone
    // collide for about one address pair in a few hundred.
    const Float4 a = eval(byPrimitive, other);
    const Float4 b = eval(byPrimitive, hit);
    EXPECT_FALSE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
    other.instance = second;
    EXPECT_FALSE(eval(byInstance, other)[0] == mine[0] && eval(byInstance, other)[1] == mine[1]);

    // Mode 1 hashes the group id as 8 little-endian bytes; mode 3 hashes the name's hash.
    RenderElementData byGroup(u"Id", u"I");
    byGroup.idMode = 1;
    expectNear4(eval(byGroup, hit), IdElement::hashColor(IdElement::hashValue(7)), 0.f);
    const std::uint8_t one[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(IdElement::hashValue(7), IdElement::hashBytes(one, 8));
    // FNV-1a with the xorshift step, checked by hand for the single byte 0.
    std::uint64_t h = 14695981039346656037ull * 1099511628211ull;
    h ^= h >> 12;
    h ^= h << 25;
    h ^= h >> 27;
    const std::uint8_t zero = 0;
    EXPECT_EQ(IdElement::hashBytes(&zero, 1), h);
    RenderElementData byMaterial(u"Id", u"I");
    byMaterial.idMode = 3;
    std::uint64_t name = 14695981039346656037ull;
    for (char16_t c : String(u"FlagMaterial")) {
        const std::uint8_t bytes[2] = {std::uint8_t(c), std::uint8_t(c >> 8)};
        name = IdElement::hashBytes(bytes, 2, name);
    }
    expectNear4(eval(byMaterial, hit), IdElement::hashColor(IdElement::hashValue(name)), 0.f);
    RenderElementData byValue(u"Id", u"I");
    byValue.idMode = 4;
    expectNear4(eval(byValue, hit), IdElement::hashColor(IdElement::hashValue(1001)), 0.f);
}

TEST_F(RenderElementTest, TexmapListsAndMisses) {
    RenderElementData data(u"Texmap", u"T");
    data.map = SharedPtr<Abstract::Map>(new CoordsMap);
    data.otherColor = Float4(9.f, 9.f, 9.f, 9.f);
    data.nodeIds = Array<std::uint64_t>{1002, 5};
    // Exclude list without the hit instance: the map.
    expectNear4(eval(data, hit), Float4(0.5f, 0.2f, 7.f, 0.f));
    // Include list without it: the colour.
    data.includeList = true;
    expectNear4(eval(data, hit), Float4(9.f));
    // Exclude list listing it: the colour.
    data.includeList = false;
    data.nodeIds = Array<std::uint64_t>{1001};
    expectNear4(eval(data, hit), Float4(9.f));
    // A miss evaluates the map with the empty context unless misses use the colour.
    expectNear3(eval(data, miss), Float4(0.f, 0.f, 7.f, 0.f));
    data.missUsesColor = true;
    expectNear4(eval(data, miss), Float4(9.f));
}

TEST_F(RenderElementTest, VelocityFollowsInstanceKeysAndMovingVertices) {
    RenderElementData data(u"Velocity", u"V");
    data.velocityScale = 2.f;
    data.velocityOffset = 0.25f;
    // A static instance does not move.
    expectNear4(eval(data, hit), Float4(0.25f));
    // The second instance moves 2 along x over the shutter (to 0.999999 of it).
    hit.instance = second;
    const Float4 moving = eval(data, hit);
    EXPECT_NEAR(moving[0], 0.25f + 2.f * 2.f * 0.999999f, 1e-4f);
    EXPECT_NEAR(moving[1], 0.25f, 1e-6f);
    // A moving triangle on the static instance: its corners move 4 along x.
    hit.instance = first;
    hit.primitive = group->primitive(1);
    const Float4 vertices = eval(data, hit);
    EXPECT_NEAR(vertices[0], 0.25f + 2.f * 4.f * 0.999999f, 1e-4f);
    EXPECT_NEAR(vertices[2], 0.25f, 1e-6f);
}

TEST_F(RenderElementTest, VirtualElementsAreNeverEvaluated) {
    for (const char16_t* type : {u"Denoised", u"VirtualBeauty", u"RenderStamp", u"SamplingFocus"}) {
        try {
            eval(type, hit);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("STOP@"), std::string::npos);
        }
    }
}

} // namespace
} // namespace Velmix

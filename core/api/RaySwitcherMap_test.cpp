#include "core/api/RaySwitcherMap.h"

#include "base/xml/XmlWriterNode.h"
#include "core/api/IShadeContext.h"
#include "core/misc/io/IResourceManager.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

// A shading point that only knows its ray type.
class RayTypeContext final : public IShadeContext {
public:
    explicit RayTypeContext(int type) : m_type(type) {}
    int getHitKind() const override { return HIT_KIND_NONE; }
    int getRayType() const override { return m_type; }
    bool isBackFace() const override { return false; }
    Dir getShadingNormal() const override { return Dir(); }
    Dir getGeometricNormal() const override { return Dir(); }
    Ray getRay() const override { return Ray(); }
    void evalBsdf(const Dir&, Rgb (&)[4], float&) const override {}
    Pos getPosition() const override { return Pos(); }
    float getPathWeight() const override { return 1.f; }
    float sample1D() const override { return 0.f; }
    Vector2 sample2D() const override { return Vector2(); }
    Rgb traceShadow(const Pos&, int) const override { return Rgb(); }
    int getDepth() const override { return 0; }
    Float4 getBarycentrics() const override { return Float4(); }
    Float4 getMapCoordsGradient(int) const override { return Float4(); }
    Float4 getMapCoords(int) const override { return Float4(); }
    float getIor() const override { return 1.52f; }
    IPrimitive* getPrimitive() const override { return nullptr; }
    std::uint64_t getFaceId() const override { return 0; }
    Vector2 cameraQuery() const override { return Vector2(); }
    Pos getCameraPosition() const override { return Pos(); }
    Abstract::InstanceData* getInstanceData() const override { return nullptr; }
    SceneInstance* getInstance() const override { return nullptr; }
    bool getTriangleCorners(int, Pos (&)[3], Float4 (&)[3]) const override { return false; }
    AffineTm getDpDuvw(int) const override { return AffineTm(); }
    float getFootprint(float) const override { return 0.f; }
    AffineTm getInstanceInverseTm() const override { return AffineTm::IDENTITY; }
    AffineTm getInstanceTm() const override { return AffineTm::IDENTITY; }
    Abstract::Material* getMaterial() const override { return nullptr; }
    std::uint64_t getInstanceValue() const override { return 0; }
    BBox getInstanceWorldBounds() const override { return BBox(); }
    Float4 getObjectBoxPosition() const override { return Float4(); }
    int getThreadIndex() const override { return 0; }
    Vector2 cameraQueryAt(const Pos&) const override { return Vector2(); }
    Rgb toDisplay(const Rgb& c) const override { return c; }
    Rgb fromDisplay(const Rgb& c) const override { return c; }
    Rgb fromDisplayLinear(const Rgb& c) const override { return c; }
    float getExposure() const override { return 1.f; }
    BBox getSceneBounds() const override { return BBox(); }
    Sun* getSceneOptions() const override { return nullptr; }
    CameraData* getSceneCamera() const override { return nullptr; }
    Pixel getImageSize() const override { return Pixel(); }

private:
    int m_type;
};

// A map with a fixed answer and coverage.
class ConstantMap final : public Abstract::Map {
public:
    ConstantMap(float value, float alpha) : m_value(value), m_alpha(alpha) {}
    Rgb evalColor(const IShadeContext&, void*, float& alpha) const override {
        alpha = m_alpha;
        return Rgb(m_value, m_value, m_value);
    }
    float evalMono(const IShadeContext&, void*, float& alpha) const override {
        alpha = m_alpha;
        return m_value;
    }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(m_value, 0.f, 0.f); }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return true; }
    String getName() const override { return String(u"ConstantMap"); }

private:
    float m_value;
    float m_alpha;
};

// Writes "map" or the colour's red channel into the node it is given.
class RecordingResources final : public IResourceManager {
public:
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap& value, bool flag, XmlWriterNode& node) override {
        EXPECT_FALSE(flag);
        node.setValue(value.hasMap() ? String(u"map") : toString(value.getColor().r()));
    }
};

TEST(RaySwitcherMap, APlainColourAnswersEveryRayTypeWithFullCoverage) {
    const RaySwitcherMap map(ColorOrMap(Rgb(0.2f, 0.4f, 0.6f), nullptr));
    for (int type = 0; type < RAY_TYPE_COUNT; ++type) {
        const RayTypeContext ctx(type);
        float alpha = 0.f;
        const Rgb c = map.evalColor(ctx, nullptr, alpha);
        EXPECT_EQ(alpha, 1.f);
        EXPECT_FLOAT_EQ(c.g(), 0.4f);
        alpha = 0.f;
        EXPECT_FLOAT_EQ(map.evalMono(ctx, nullptr, alpha), Rgb(0.2f, 0.4f, 0.6f).average());
        EXPECT_EQ(alpha, 1.f);
        EXPECT_EQ(map.evalBump(ctx, nullptr).x(), 0.f);
        EXPECT_FALSE(map.isOverridden(RayType(type)));
    }
}

TEST(RaySwitcherMap, AnOverrideRoutesOnlyItsRayType) {
    RaySwitcherMap map(ColorOrMap(Rgb(0.1f, 0.1f, 0.1f), nullptr));
    map.addOverride(ColorOrMap(Rgb(0.f, 0.f, 0.f), makeShared<ConstantMap>(0.7f, 0.5f)), RayType::Reflect);
    const float expected[RAY_TYPE_COUNT] = {0.1f, 0.7f, 0.1f, 0.1f};
    for (int type = 0; type < RAY_TYPE_COUNT; ++type) {
        float alpha = 0.f;
        EXPECT_FLOAT_EQ(map.evalColor(RayTypeContext(type), nullptr, alpha).r(), expected[type]) << type;
        EXPECT_EQ(alpha, type == 1 ? 0.5f : 1.f) << type;
    }
    EXPECT_EQ(map.evalBump(RayTypeContext(1), nullptr).x(), 0.7f);
    // Replacing the base answer marks it overridden.
    map.addOverride(ColorOrMap(Rgb(0.9f, 0.9f, 0.9f), nullptr), RayType::Base);
    EXPECT_TRUE(map.isOverridden(RayType::Base));
    float alpha = 0.f;
    EXPECT_FLOAT_EQ(map.evalColor(RayTypeContext(0), nullptr, alpha).r(), 0.9f);
    EXPECT_FLOAT_EQ(map.evalColor(RayTypeContext(2), nullptr, alpha).r(), 0.1f);
}

TEST(RaySwitcherMap, ExportWritesTheBaseAndTheOverriddenSlotsOnly) {
    RaySwitcherMap map(ColorOrMap(Rgb(0.25f, 0.f, 0.f), nullptr));
    map.addOverride(ColorOrMap(Rgb(0.5f, 0.f, 0.f), nullptr), RayType::Direct);
    map.addOverride(ColorOrMap(Rgb(0.f, 0.f, 0.f), makeShared<ConstantMap>(1.f, 1.f)), RayType::Reflect);
    XmlWriterNode node(u"map");
    RecordingResources resources;
    EXPECT_TRUE(map.exportXml(resources, node));
    EXPECT_EQ(node.toString(false),
              String(u"<map class=\"RaySwitcher\"><base>0.25</base><reflect>map</reflect><direct>0.5</direct></map>"));
    // The name differs from the exported class.
    EXPECT_EQ(map.getName(), String(u"RaySwitcherMap"));
    EXPECT_EQ(RaySwitcherMap::SLOT_NAMES[2], String(u"refract"));
}

} // namespace
} // namespace Velmix

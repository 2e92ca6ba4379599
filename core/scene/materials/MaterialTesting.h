#pragma once
// Test helpers: a shading-context double that answers what materials, maps and BSDFs ask of a
// point, and simple maps with fixed answers.

#include "core/api/IShadeContext.h"
#include "core/api/Map.h"

#include "base/common/Exception.h"

namespace Velmix::Testing {

/// A shading point with settable ray, normals, ray type, transforms and image position; every
/// other question gets a neutral answer.
class StubShadeContext final : public IShadeContext {
public:
    Ray ray{Pos(0.f, 0.f, 1.f), Dir(0.f, 0.f, -1.f)};
    Dir shadingNormal{0.f, 0.f, 1.f};
    Dir geometricNormal{0.f, 0.f, 1.f};
    Pos position;
    int rayType = 0;
    int hitKind = HIT_KIND_SURFACE;
    AffineTm instanceInverseTm = AffineTm::IDENTITY;
    AffineTm dpDuvw = AffineTm::IDENTITY;
    Vector2 imagePosition;
    Pixel imageSize{640, 480};
    /// What getMapCoords answers for every channel.
    Float4 mapCoords;
    bool backFace = false;
    /// What getMaterial, getInstance, getPrimitive and getSceneOptions answer (not owned).
    Abstract::Material* material = nullptr;
    SceneInstance* instance = nullptr;
    IPrimitive* primitive = nullptr;
    /// What getFaceId answers.
    std::uint64_t faceId = 0;
    Sun* sceneOptions = nullptr;
    /// fromDisplayLinear multiplies by it per channel.
    Rgb inverseMappingGain{1.f, 1.f, 1.f};

    int getHitKind() const override { return hitKind; }
    int getRayType() const override { return rayType; }
    bool isBackFace() const override { return backFace; }
    Dir getShadingNormal() const override { return shadingNormal; }
    Dir getGeometricNormal() const override { return geometricNormal; }
    Ray getRay() const override { return ray; }
    void evalBsdf(const Dir&, Rgb (&values)[4], float& pdf) const override {
        values[0] = values[1] = values[2] = values[3] = Rgb();
        pdf = 0.f;
    }
    Pos getPosition() const override { return position; }
    float getPathWeight() const override { return 1.f; }
    float sample1D() const override { return 0.5f; }
    Vector2 sample2D() const override { return Vector2(0.5f, 0.5f); }
    Rgb traceShadow(const Pos&, int) const override { return Rgb(1.f, 1.f, 1.f); }
    int getDepth() const override { return 0; }
    Float4 getBarycentrics() const override { return Float4(); }
    Float4 getMapCoordsGradient(int) const override { return Float4(); }
    Float4 getMapCoords(int) const override { return mapCoords; }
    float getIor() const override { return 1.52f; }
    IPrimitive* getPrimitive() const override { return primitive; }
    std::uint64_t getFaceId() const override { return faceId; }
    Vector2 cameraQuery() const override { return imagePosition; }
    Pos getCameraPosition() const override { return ray.origin; }
    Abstract::InstanceData* getInstanceData() const override { return nullptr; }
    SceneInstance* getInstance() const override { return instance; }
    bool getTriangleCorners(int, Pos (&)[3], Float4 (&)[3]) const override { return false; }
    AffineTm getDpDuvw(int) const override { return dpDuvw; }
    float getFootprint(float scale) const override { return scale; }
    AffineTm getInstanceInverseTm() const override { return instanceInverseTm; }
    AffineTm getInstanceTm() const override { return instanceInverseTm.inverse(); }
    Abstract::Material* getMaterial() const override { return material; }
    std::uint64_t getInstanceValue() const override { return 0; }
    BBox getInstanceWorldBounds() const override { return BBox(); }
    Float4 getObjectBoxPosition() const override { return Float4(); }
    int getThreadIndex() const override { return 0; }
    Vector2 cameraQueryAt(const Pos&) const override { return imagePosition; }
    Rgb toDisplay(const Rgb& c) const override { return c; }
    Rgb fromDisplay(const Rgb& c) const override { return c; }
    Rgb fromDisplayLinear(const Rgb& c) const override { return c * inverseMappingGain; }
    float getExposure() const override { return 1.f; }
    BBox getSceneBounds() const override { return BBox(); }
    Sun* getSceneOptions() const override { return sceneOptions; }
    CameraData* getSceneCamera() const override { return nullptr; }
    Pixel getImageSize() const override { return imageSize; }
};

/// A map with a fixed colour, mono value, coverage and bump.
class ConstantMap final : public Abstract::Map {
public:
    ConstantMap(const Rgb& color, float mono, float alpha, const Dir& bump = Dir())
        : m_color(color), m_mono(mono), m_alpha(alpha), m_bump(bump) {}

    Rgb evalColor(const IShadeContext&, void*, float& alpha) const override {
        alpha = m_alpha;
        return m_color;
    }
    float evalMono(const IShadeContext&, void*, float& alpha) const override {
        alpha = m_alpha;
        return m_mono;
    }
    Dir evalBump(const IShadeContext&, void*) const override { return m_bump; }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
    String getName() const override { return u"ConstantMap"; }

private:
    Rgb m_color;
    float m_mono;
    float m_alpha;
    Dir m_bump;
};

} // namespace Velmix::Testing

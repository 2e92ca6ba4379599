/*
 * Answers the core's shading queries from plain public fields, so a test sets up a hit by
 * assignment and passes the object on as an IShadeContext. Getters read their field at the moment
 * of the call, so a change shows in the next query. Mapping coordinates, BSDF and shadow rays go
 * through replaceable callbacks instead, while samples, image size, exposure and display
 * conversions are fixed.
 */
#pragma once
// A core shading point with settable answers, for evaluating the plug-in's host shading contexts
// and map bridges without a render.

#include "core/api/IShadeContext.h"

#include <functional>

namespace Velmix::Testing {

// Fields are independent: nothing recomputes one when another changes, so a test that moves the
// hit must set every related value itself.
class CorePoint final : public IShadeContext {
public:
    int hitKind = HIT_KIND_SURFACE;
    int rayType = 0;
    int depth = 0;
    // Agrees with position and cameraPosition: from (1, 2, 3), 7 units along -z reach (1, 2, -4).
    Ray ray{Pos(1.f, 2.f, 3.f), Dir(0.f, 0.f, -1.f)};
    Dir shadingNormal{0.f, 1.f, 0.f};
    // Unit length but 45 degrees off shadingNormal, so code that takes the wrong normal gives a
    // different result.
    Dir geometricNormal{0.f, 0.7071068f, 0.7071068f};
    Pos position{1.f, 2.f, -4.f};
    Float4 barycentrics{0.2f, 0.3f, 0.5f, 0.f};
    /// Mapping coordinates of a channel (the channel in the first lane by default).
    std::function<Float4(int)> mapCoords = [](int channel) { return Float4(float(channel), 0.5f, 0.25f, 0.f); };
    Float4 gradient{0.5f, 0.25f, 0.f, 0.f};
    float ior = 1.33f;
    // Upper half 4, lower half 17. The cast must come before the shift, since shifting a 32-bit
    // int by 32 is undefined.
    std::uint64_t faceId = (std::uint64_t(4) << 32) | 17u;
    // The fraction tells truncation from rounding: 12.6 becomes 12 or 13.
    Vector2 imagePosition{12.6f, 7.2f};
    Vector2 projected{30.f, 40.f};
    Pos cameraPosition{1.f, 2.f, 3.f};
    // Borrowed, like the other pointers here: never deleted, so the target must outlive its use
    // through this point.
    Abstract::InstanceData* instanceData = nullptr;
    AffineTm dpDuvw{1.f, 4.f, 7.f, 0.f, 2.f, 5.f, 8.f, 0.f, 3.f, 6.f, 9.f, 0.f};
    float footprint = 0.125f;
    AffineTm instanceTm = AffineTm::translation(Dir(10.f, 0.f, 0.f));
    BBox instanceBounds{Pos(-1.f, -2.f, -3.f), Pos(4.f, 5.f, 6.f)};
    Float4 objectBoxPosition{0.25f, 0.5f, 0.75f, 0.f};
    BBox sceneBounds{Pos(-10.f, -10.f, -10.f), Pos(10.f, 10.f, 10.f)};
    bool backFace = false;
    /// Only compared with null.
    IPrimitive* primitive = nullptr;
    float pathWeight = 1.f;
    /// The BSDF's answer; zero without one.
    std::function<void(const Dir&, Rgb (&)[4], float&)> bsdf;
    /// A shadow ray's transmittance to a target; (1, 1, 1) without one.
    std::function<Rgb(const Pos&)> shadow;
    /// The scene camera; none by default.
    CameraData* camera = nullptr;
    Abstract::Material* material = nullptr;
    std::uint64_t instanceValue = 0;

    int getHitKind() const override { return hitKind; }
    int getRayType() const override { return rayType; }
    bool isBackFace() const override { return backFace; }
    Dir getShadingNormal() const override { return shadingNormal; }
    Dir getGeometricNormal() const override { return geometricNormal; }
    Ray getRay() const override { return ray; }
    void evalBsdf(const Dir& dir, Rgb (&values)[4], float& pdf) const override {
        // Cleared first, so a callback that fills only some of the outputs leaves zeros in the
        // rest.
        values[0] = values[1] = values[2] = values[3] = Rgb();
        pdf = 0.f;
        if (bsdf) {
            bsdf(dir, values, pdf);
        }
    }
    Pos getPosition() const override { return position; }
    float getPathWeight() const override { return pathWeight; }
    // Constant for repeatable results; a loop that waits for a different sample would never end.
    float sample1D() const override { return 0.5f; }
    Vector2 sample2D() const override { return Vector2(0.5f, 0.5f); }
    Rgb traceShadow(const Pos& target, int) const override { return shadow ? shadow(target) : Rgb(1.f, 1.f, 1.f); }
    int getDepth() const override { return depth; }
    Float4 getBarycentrics() const override { return barycentrics; }
    Float4 getMapCoordsGradient(int) const override { return gradient; }
    // Called unchecked, unlike bsdf and shadow: an emptied mapCoords throws
    // std::bad_function_call.
    Float4 getMapCoords(int channel) const override { return mapCoords(channel); }
    float getIor() const override { return ior; }
    IPrimitive* getPrimitive() const override { return primitive; }
    std::uint64_t getFaceId() const override { return faceId; }
    Vector2 cameraQuery() const override { return imagePosition; }
    Pos getCameraPosition() const override { return cameraPosition; }
    Abstract::InstanceData* getInstanceData() const override { return instanceData; }
    SceneInstance* getInstance() const override { return nullptr; }
    // The arrays stay unwritten, so callers must test the result before reading them.
    bool getTriangleCorners(int, Pos (&)[3], Float4 (&)[3]) const override { return false; }
    AffineTm getDpDuvw(int) const override { return dpDuvw; }
    // Linear in scale: the default 0.125 at scale 2 gives 0.25.
    float getFootprint(float scale) const override { return footprint * scale; }
    // Derived on each call, so it follows instanceTm, which must be invertible; the default gives
    // a shift of -10 along x.
    AffineTm getInstanceInverseTm() const override { return instanceTm.inverse(); }
    AffineTm getInstanceTm() const override { return instanceTm; }
    Abstract::Material* getMaterial() const override { return material; }
    std::uint64_t getInstanceValue() const override { return instanceValue; }
    BBox getInstanceWorldBounds() const override { return instanceBounds; }
    Float4 getObjectBoxPosition() const override { return objectBoxPosition; }
    int getThreadIndex() const override { return 0; }
    Vector2 cameraQueryAt(const Pos&) const override { return projected; }
    // Display conversions return their input, so expected colours need no conversion.
    Rgb toDisplay(const Rgb& c) const override { return c; }
    Rgb fromDisplay(const Rgb& c) const override { return c; }
    Rgb fromDisplayLinear(const Rgb& c) const override { return c; }
    float getExposure() const override { return 1.f; }
    BBox getSceneBounds() const override { return sceneBounds; }
    Sun* getSceneOptions() const override { return nullptr; }
    CameraData* getSceneCamera() const override { return camera; }
    Pixel getImageSize() const override { return Pixel(100, 50); }
};

} // namespace Velmix::Testing

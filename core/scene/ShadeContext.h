#pragma once
// One shading point of one path: the ray that reached it, what it hit (the leading HitRecord),
// the media around it, the path's weight and throughput, and the material's prepared BSDF state.
// The core's implementation of IShadeContext.
//
// A context is a plain record copied by assignment; copies take only the used entries of the
// index list and the light cache only while it is valid. Contexts are never allocated alone on
// the heap: they live in a ShadeContextStack (one per worker thread) or on the stack of the code
// that makes a child context. Every pointer in it is borrowed. A context and its stack belong to
// one worker thread.

#include "core/api/ExcludedList.h"
#include "core/api/IShadeContext.h"
#include "core/structs/LightEstimateCache.h"
#include "core/scene/materials/MediumState.h"
#include "core/scene/materials/bsdf/BsdfState.h"
#include "core/structs/HitRecord.h"

#include <cstdint>
#include <limits>

namespace Velmix {

class FrameContext;
struct StatsTally;

namespace Abstract {
class PixelSampler;
}

class ShadeContext : public IShadeContext, public HitRecord {
public:
    /// Flag bits.
    static constexpr std::uint32_t FLAG_SECONDARY_GI = 1u << 26;  ///< hits of this path ask the secondary GI solver
    static constexpr std::uint32_t FLAG_ENVIRONMENT = 1u << 27; ///< evaluated for the environment (hit kind 93)
    static constexpr std::uint32_t FLAG_NO_GI = 1u << 28;       ///< keeps the GI solvers out of this path
    static constexpr std::uint32_t FLAG_ENGINE = 1u << 29;      ///< set by the render engines for their own use

    /// Ray types.
    static constexpr std::uint32_t RAY_BASE = 0;
    static constexpr std::uint32_t RAY_REFLECT = 1;
    static constexpr std::uint32_t RAY_REFRACT = 2;
    static constexpr std::uint32_t RAY_DIRECT = 3;

    /// Random-number dimension of the numbers a context hands out.
    static constexpr int SAMPLE_DIMENSION = 45;

    static constexpr int INDEX_LIST_CAPACITY = 255;

    /// A fresh root-like context: no hit, no session, time 0.5, unlimited ray.
    ShadeContext() = default;
    ShadeContext(const ShadeContext& other);
    ShadeContext& operator=(const ShadeContext& other);

    /// This context's hit fields.
    HitRecord& hit() { return *this; }
    const HitRecord& hit() const { return *this; }

    /// Prepares a child for a continuation ray of parent: session, sampler, time, thread index
    /// and flags copied, depth + 1, origin at the parent's position, ray from 0 to +infinity,
    /// empty media, no hit.
    void initChild(const ShadeContext& parent);
    /// Copies what every context made for the same sample shares with the one it is made from:
    /// session, sampler, time, thread index, statistics tally and flags.
    void copySampleFields(const ShadeContext& from);

    /// Back to the state of a freshly made context, without clearing the storage of the index
    /// list, the light estimates and the BSDF lobes (they count as empty): much cheaper than
    /// making a new context.
    void reset();

    /// Clears what belongs to the previous hit before the context is refilled: primitive,
    /// material, the BSDF set-up, the index list and a valid light cache.
    void resetHit();

    /// Number of bounces from the root (root 0).
    std::uint32_t depth = 0;
    /// The context whose continuation made this ray; null at the root.
    ShadeContext* parent = nullptr;
    Pos rayOrigin;
    /// Unit direction.
    Dir rayDirection;
    float rayStart = 0.f;
    float rayEnd = std::numeric_limits<float>::infinity();
    /// Self-intersection distance the scene tracer used for this ray.
    float rayEpsilon = 0.f;
    FrameContext* session = nullptr;
    Abstract::PixelSampler* sampler = nullptr;
    /// Within the frame's shutter interval, [0, 1).
    float time = 0.5f;
    std::int32_t threadIndex = 0;
    std::uint32_t flags = 0;
    std::uint32_t rayType = RAY_BASE;
    /// The owning task's counts of the per-worker statistics (rays, cache lookups), which the task
    /// adds to the statistics itself; null: each event is added at once (an atomic add).
    StatsTally* tally = nullptr;
    /// While a light shader illuminates the context: the instances that cast its shadows, when
    /// its list restricts them; a shadow ray made from the context takes it over and passes
    /// through the instances it leaves out. Null: every instance casts shadows.
    const ExcludedList* shadowCasters = nullptr;
    /// Whether an instance with that host value blocks this ray (see shadowCasters).
    bool blockedBy(std::uint64_t instanceValue) const {
        return shadowCasters == nullptr || shadowCasters->passes(reinterpret_cast<const void*>(std::uintptr_t(instanceValue)));
    }
    /// Importance of the path (Russian roulette, splitting).
    float pathWeight = 1.f;
    /// Density of the direction that produced this ray; 1000 for camera rays and specular ones.
    float directionPdf = 1000.f;
    MediumState media;
    Float4 throughput{1.f, 1.f, 1.f, 1.f};
    // The small fields every bounce writes lie before the large arrays, so that making a child
    // touches few cache lines.
    std::uint8_t lightCacheValid = 0;
    /// Which medium a medium point uses for its phase function: set behind, clear current.
    std::uint8_t mediumSide = 0;
    std::int32_t indexCount = 0;
    /// Stored and copied only; the render engines define it.
    std::uint32_t auxValue = 0;
    /// Index of the path's pixel; -1 when the image coordinates stand for no pixel.
    std::int32_t pixelIndex = -1;
    /// Position of the path's sample in the image, as fractions of the width and height (set by
    /// the render engines for camera paths; screen-space maps read it).
    Vector2 imageCoords;
    BsdfState bsdfState;
    LightEstimateCache lightCache;
    /// Integers the materials keep for the current point; indexCount 0 clears the list.
    std::int32_t indexList[INDEX_LIST_CAPACITY];

    // IShadeContext
    int getHitKind() const override;
    int getRayType() const override;
    bool isBackFace() const override;
    Dir getShadingNormal() const override;
    Dir getGeometricNormal() const override;
    Ray getRay() const override;
    void evalBsdf(const Dir& dir, Rgb (&values)[4], float& pdf) const override;
    Pos getPosition() const override;
    float getPathWeight() const override;
    float sample1D() const override;
    Vector2 sample2D() const override;
    Rgb traceShadow(const Pos& target, int mode) const override;
    int getDepth() const override;
    Float4 getBarycentrics() const override;
    Float4 getMapCoordsGradient(int channel) const override;
    Float4 getMapCoords(int channel) const override;
    float getIor() const override;
    IPrimitive* getPrimitive() const override;
    std::uint64_t getFaceId() const override;
    Vector2 cameraQuery() const override;
    Pos getCameraPosition() const override;
    Abstract::InstanceData* getInstanceData() const override;
    SceneInstance* getInstance() const override;
    bool getTriangleCorners(int channel, Pos (&corners)[3], Float4 (&mapCoords)[3]) const override;
    AffineTm getDpDuvw(int channel) const override;
    float getFootprint(float scale) const override;
    AffineTm getInstanceInverseTm() const override;
    AffineTm getInstanceTm() const override;
    Abstract::Material* getMaterial() const override;
    std::uint64_t getInstanceValue() const override;
    BBox getInstanceWorldBounds() const override;
    Float4 getObjectBoxPosition() const override;
    int getThreadIndex() const override;
    Vector2 cameraQueryAt(const Pos& p) const override;
    Rgb toDisplay(const Rgb& c) const override;
    Rgb fromDisplay(const Rgb& c) const override;
    Rgb fromDisplayLinear(const Rgb& c) const override;
    float getExposure() const override;
    BBox getSceneBounds() const override;
    Sun* getSceneOptions() const override;
    CameraData* getSceneCamera() const override;
    Pixel getImageSize() const override;

private:
    void copyFrom(const ShadeContext& other);
};

// Inline: a caller that sets some of these fields right after lets the compiler drop the
// first stores.

inline void ShadeContext::copySampleFields(const ShadeContext& from) {
    session = from.session;
    sampler = from.sampler;
    time = from.time;
    threadIndex = from.threadIndex;
    tally = from.tally;
    flags = from.flags;
}

inline void ShadeContext::initChild(const ShadeContext& from) {
    resetHit();
    depth = from.depth + 1;
    parent = const_cast<ShadeContext*>(&from);
    copySampleFields(from);
    imageCoords = from.imageCoords;
    pixelIndex = from.pixelIndex;
    rayOrigin = Pos(from.position.asFloat4() & xyzMask());
    rayStart = 0.f;
    rayEnd = std::numeric_limits<float>::infinity();
    media.clear();
    shadowCasters = nullptr;
    lightCacheValid = 0;
    lightCache.invalidate();
}

inline void ShadeContext::reset() {
    hit() = HitRecord();
    depth = 0;
    parent = nullptr;
    rayOrigin = Pos();
    rayDirection = Dir();
    rayStart = 0.f;
    rayEnd = std::numeric_limits<float>::infinity();
    rayEpsilon = 0.f;
    session = nullptr;
    sampler = nullptr;
    time = 0.5f;
    threadIndex = 0;
    tally = nullptr;
    shadowCasters = nullptr;
    flags = 0;
    rayType = RAY_BASE;
    pathWeight = 1.f;
    directionPdf = 1000.f;
    media.clear();
    throughput = Float4(1.f, 1.f, 1.f, 1.f);
    bsdfState.clear();
    lightCacheValid = 0;
    lightCache.invalidate();
    lightCache.inverseTotal = 0.f;
    indexCount = 0;
    auxValue = 0;
    mediumSide = 0;
    imageCoords = Vector2();
    pixelIndex = -1;
}

inline void ShadeContext::resetHit() {
    primitive = nullptr;
    material = nullptr;
    bsdfState.isSetUp = false;
    bsdfState.lobeCount = 0;
    indexCount = 0;
    if (lightCacheValid) {
        lightCache.invalidate();
    }
}

} // namespace Velmix

#pragma once
// Base of the render engines: what every engine takes from the render session when it is built
// (render region, shading switches, sample clamp, the scene's render-selected list with a copy of
// the previous image, the importance map and the adaptivity object), the camera-path sampling
// that turns one camera ray into one frame-buffer sample, the progress report and the pixel
// shuffle. The render session makes one engine per frame (createRenderer) and calls run on its
// render thread.
//
// Thread rules: construction and the start of run happen on the render thread; the members are
// written before the engine's tasks start and read by all of them without locks. An engine runs
// its tasks on the session's scheduler and returns when they have all ended; an exception of a
// task ends the other tasks at their next sample and is passed on by run.

#include "base/common/Array.h"
#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "base/geometry/Bitmap.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Pixel.h"
#include "base/geometry/Vector.h"
#include "base/thread/Scheduler.h"
#include "base/geometry/Xorshift64StarRng.h"
#include "core/renderers/ImportanceMap.h"
#include "core/scene/embree/AsyncEvalMaxThreads.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace Velmix {

class FrameBuffer;
class FrameContext;
class ShadeContext;
struct CameraRay;
struct CameraSampleInfo;

namespace Abstract {

class Adaptivity;
class Camera;
class ImagePreFilter;
class PixelSampler;

class Renderer : public Noncopyable, public Polymorphic {
public:
    /// Reads the region and the switches from the session's settings; the session's frame
    /// buffer must be the core's own (otherwise an Exception says so).
    explicit Renderer(FrameContext& session);
    ~Renderer() override;

    /// Renders the frame; returns when the render is complete, stopped or cancelled.
    virtual void run() = 0;
    /// Whether the frame runs the lighting and GI precomputation before run.
    virtual bool needsPrecomputation() const { return false; }

    /// Traces the camera path of one sample of pixel and adds it to the frame buffer: beauty
    /// (linear sRGB, clamped to sampleClamp), coverage, and the value of every render element.
    /// context and elementValues (one per element of the session) belong to the calling task.
    /// sampleIndex 0 is the pixel's first sample, the only one non-antialiased elements take.
    void sampleCameraPath(const Pixel& pixel, const CameraSampleInfo& info, const CameraRay& ray,
                          const Float4& cameraWeight, ShadeContext& context, Float4* elementValues, float pathWeight,
                          std::int64_t sampleIndex) const;

    /// Tells the host's logger how far the render is: the larger of done / total and the time
    /// spent / the time limit, or passFraction when there is no limit; with a limit also stores
    /// the estimated remaining time in the statistics. Times in steady-clock milliseconds.
    void reportProgress(std::int64_t done, std::int64_t total, std::int64_t startClock, std::int64_t timeLimitMs,
                        float passFraction) const;

    /// Reorders list in place from a 32-bit seed (xorshift64* steps); the same seed gives the
    /// same order.
    template <typename T>
    static void shufflePixels(T* list, std::int64_t n, std::uint32_t seed);
    /// The shuffle seed of a frame: one number of dimension 45 of the session's shared sampler.
    static std::uint32_t shuffleSeed(FrameContext& session);

    /// Whether the engine's tasks should end: the session is not running or a task failed.
    bool shouldEnd() const;

    /// Render region in pixels of the full image, end exclusive.
    std::int32_t startX = 0;
    std::int32_t startY = 0;
    std::int32_t endX = 0;
    std::int32_t endY = 0;
    FrameContext* session;
    bool shadingEnabled = true;
    bool antialiasing = true;
    bool motionBlurDisabled = false;
    /// Per-sample brightness limit after exposure; +infinity: none.
    float sampleClamp = 0.f;
    /// Passes the statistics counted when the engine was made.
    std::int32_t passesAtStart = 0;
    /// The scene's render-selected list restricts what is rendered.
    bool hasExcludeList = false;
    /// Samples of objects left out become black (else they show the previous image).
    bool excludedToBlack = false;
    /// The frame buffer's beauty and stored elements before the render, when excluded objects
    /// keep them.
    Array<Bitmap<Float4, 1>> previousImage;
    ImportanceMap importanceMap;
    /// Set by frame rendering when adaptivity or denoising is asked for.
    SharedPtr<Adaptivity> adaptivity;

protected:
    /// Dimensions of a camera sample's numbers (the lens pair's: CAMERA_LENS_DIMENSION, 2).
    static constexpr int DIMENSION_PREFILTER = 0;
    static constexpr int DIMENSION_TIME = 4;

    /// Which pair a camera sample draws first. Samplers that ignore dimensions hand out numbers in
    /// the order they are asked for, so each engine keeps the order its images were made with.
    enum class CameraDraws { OFFSET_THEN_LENS, LENS_THEN_OFFSET };

    /// The camera ray of a sample of pixel at time: from the pixel's centre, moved by the
    /// prefilter's offset (the prefilter pair) when jitter is on and there is a prefilter, through
    /// the lens point of the lens pair, the pairs drawn in the given order. film receives the film
    /// position, weight the camera's, lens (when given) the lens pair.
    static CameraRay cameraRay(const Camera& camera, const ImagePreFilter* prefilter, bool jitter, CameraDraws order,
                               PixelSampler& sampler, const Pixel& pixel, float time, Vector2& film, Float4& weight,
                               Vector2* lens = nullptr);

    /// The region's pixels, column by column, in the frame's shuffled order (shuffleSeed; an empty
    /// region takes no seed).
    std::vector<Pixel> shuffledRegionPixels() const;
    /// A random sampler that gives pixels a and b the same pixel sampler gives every pixel that
    /// one, which all tasks would advance at once: then one sampler of its own per parallel
    /// worker, otherwise none.
    std::vector<AutoPtr<PixelSampler>> workerSamplersIfShared(const Pixel& a, const Pixel& b) const;

    /// Runs body(isMain) once on every parallel worker of the session's scheduler and waits;
    /// exactly one call gets isMain true. A body that throws makes shouldEnd true for the others
    /// and its exception is passed on.
    template <typename Body>
    void runOnAllWorkers(const Body& body);

    Scheduler* sessionScheduler() const;

    FrameBuffer* m_frameBuffer = nullptr;
    std::atomic<bool> m_taskFailed{false};
};

template <typename T>
void Renderer::shufflePixels(T* list, std::int64_t n, std::uint32_t seed) {
    std::uint64_t x = Xorshift64StarRng::seedState(seed);
    for (std::int64_t j = 0; j < n; ++j) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        const std::uint32_t k = (std::uint32_t(x) * 0x4F6CDD1Du) % std::uint32_t(n);
        std::swap(list[j], list[k]);
    }
}

template <typename Body>
void Renderer::runOnAllWorkers(const Body& body) {
    std::atomic<bool> mainTaken{false};
    auto task = [this, &body, &mainTaken] {
        const bool isMain = !mainTaken.exchange(true, std::memory_order_relaxed);
        try {
            body(isMain);
        } catch (...) {
            m_taskFailed.store(true, std::memory_order_relaxed);
            throw;
        }
    };
    asyncEvalMaxThreads(TASK_PRIORITY_DEFAULT, *sessionScheduler(), task)->wait();
}

} // namespace Abstract
} // namespace Velmix

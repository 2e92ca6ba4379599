#pragma once
// The light-tracing engine ("LightTracer"): the image is made only of paths that start at the
// lights. Each light path is connected to the camera at its start point and at every surface
// vertex the path kernel reaches, and each visible connection is added to the frame buffer's
// splat buffer, which the frame buffer scales by (pixels of the image / light paths traced).
// No camera paths: render elements get no values, and the alpha of the region is 1 (one sample of
// zero colour per pixel and run, which leaves the beauty to the splats).
//
// One pass is as many light paths as the render region has pixels; the run ends at the pass
// limit, the time limit, a stop or a cancel.
//
// Thread rules: see Renderer. Paths are handed out in chunks of 10000 through one atomic
// counter; each worker has its own context stack and pixel sampler; splats are added atomically.

#include "base/common/AutoPtr.h"
#include "core/renderers/Renderer.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Velmix {

class ChunkDispenser;
struct TracerConfig;

namespace Abstract {
class PixelSampler;
}

class LightTracerRenderer final : public Abstract::Renderer {
public:
    /// Light paths handed out at a time.
    static constexpr std::int64_t CHUNK_SIZE = 10000;

    explicit LightTracerRenderer(FrameContext& session);
    ~LightTracerRenderer() override;

    void run() override;

    /// Light paths started in this run.
    std::int64_t pathCount() const { return m_pathCounter.load(std::memory_order_relaxed); }

private:
    friend struct LightTracerPolicy;

    void tracePaths(bool isMain, TracerConfig& config, ChunkDispenser& dispenser);
    /// Light paths cannot tell where the image is covered: one zero sample of full coverage per
    /// pixel of the region makes it opaque, as camera samples of zero colour would.
    void coverRegion();
    /// splatScale = pixels of the image / light paths so far.
    void updateSplatScale();

    std::atomic<std::int64_t> m_pathCounter{0};
    std::int64_t m_pixelsPerPass = 0;
    std::int64_t m_regionPixels = 0;
    std::int64_t m_pathBudget = 0;
    std::int32_t m_passLimit = 0;
    std::int32_t m_timeLimitMs = 0;
    std::int64_t m_startClock = 0;
    bool m_inverseSquareFalloff = true;
};

} // namespace Velmix

#pragma once
// The default render engine ("Progressive"): renders the region in passes, each pixel getting
// as many camera samples per pass as its importance says (normally one), until the pass limit,
// the time limit, the adaptivity's error target (not on a distributed-rendering node, whose part
// its master ends), a stop or a cancel ends it. With adaptivity it
// renders in runs of adaptivity.interval passes (the first at least 5) and updates the error and
// the importance map between runs. Samples are numbered over the whole render: slot s belongs to
// pass s / N and to the pixel pixels[s mod N] of a shuffled list of the region's N pixels; tasks
// take runs of at most 1000 slots, fewer towards the end of a run. A pixel's samples are numbered
// in the order it takes them (its sampler's order), not by their slots: the image does not depend
// on which task reaches a pixel first.
//
// Thread rules: see Renderer. The range counter is guarded by a mutex held only to compute a
// range; a pixel is sampled by one task at a time (PixelLocks), so its sampler is never shared.

#include "base/common/AutoPtr.h"
#include "core/renderers/PixelLocks.h"
#include "core/renderers/Renderer.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace Velmix {

namespace Abstract {
class PixelSampler;
}

struct ProgressiveTaskState;

class ProgressiveRenderer final : public Abstract::Renderer {
public:
    /// Most slots handed out per range.
    static constexpr std::int64_t RANGE_SIZE = 1000;
    /// Fewest slots handed out per range (unless fewer are left).
    static constexpr std::int64_t MIN_RANGE_SIZE = 32;
    /// Near the end of a run a range takes at most the slots left over this many times the number
    /// of workers, so that the workers run out of slots at about the same time.
    static constexpr std::int64_t TAIL_SPLIT = 4;
    /// Least passes of the first adaptive run.
    static constexpr int FIRST_RUN_PASSES = 5;

    explicit ProgressiveRenderer(FrameContext& session);
    ~ProgressiveRenderer() override;

    void run() override;
    /// shading.enable.
    bool needsPrecomputation() const override { return shadingEnabled; }

    /// The next run of slots for a task: start >= end when there is none.
    std::pair<std::int64_t, std::int64_t> nextRange();

    /// Every pixel of the region once, shuffled.
    std::vector<Pixel> pixels;
    std::int32_t timeLimitMs = 0;
    /// adaptivity.targetError / 100.
    float targetError = 0.f;
    std::int64_t startClock = 0;
    /// system.minimizePrecomp: the paths of the run's first pass (its first N slots) are weighted
    /// by m_firstPassWeight, whichever worker samples them and whenever.
    bool m_minimizeFirstPass = false;
    std::int64_t nextSample = 0;
    /// N x progressive.passLimit; the largest 64-bit value without a limit.
    std::int64_t sampleBudget = 0;
    std::int64_t runEnd = 0;

private:
    void passWorker(bool isMain);
    /// Samples of one slot (pixel index j of the shuffled list in pass pass).
    void sampleSlot(std::int64_t j, std::int64_t pass, ProgressiveTaskState& task);
    /// Starts loading what the slot of pixel index j reads first (its importance and pixel
    /// sampler), which the shuffled order leaves out of the cache, while the task samples the
    /// slot before it.
    void prefetchSlot(std::int64_t j, const ProgressiveTaskState& task) const;
    /// Slots the distributed-rendering nodes rendered (N x their passes).
    std::int64_t remoteSlots() const;

    std::mutex m_rangeLock;
    std::int64_t m_pixelCount = 0;
    /// Workers that take ranges (at least 1).
    std::int64_t m_workers = 1;
    float m_firstPassWeight = 1.f;
    PixelLocks m_locks;
    /// Samples each pixel (index into pixels) has taken, under its lock.
    std::vector<std::uint32_t> m_pixelSamples;
    /// One sampler per worker when the frame's random sampler hands every pixel the same one.
    std::vector<AutoPtr<Abstract::PixelSampler>> m_workerSamplers;
};

} // namespace Velmix

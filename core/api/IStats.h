#pragma once
// The core's statistics as hosts, the frame-buffer window and the render stamp see them: stage
// times, event counters and the render-stamp expansion.
//
// Thread rules: the render thread moves the stages; workers add to their own counters; any
// thread may read at any time and gets values that are at most a few increments old.

#include "base/common/Memory.h"
#include "base/common/String.h"
#include "core/api/IFrameBuffer.h"

#include <cstdint>

namespace Velmix {

class IStats : public Polymorphic {
public:
    /// Render stages; STAGE_NONE before the first stage and after reset().
    enum Stage : int {
        STAGE_NONE = 0,
        STAGE_SCENE_PARSING = 1,
        STAGE_DISPLACEMENT = 2,
        STAGE_GEOMETRY = 3,
        STAGE_LIGHTS = 4,
        STAGE_SECONDARY_GI = 5,
        STAGE_PRIMARY_GI = 6,
        STAGE_RENDERING = 7,
        STAGE_DENOISING = 8,
        STAGE_SAVING = 9,
        STAGE_COUNT = 10,
    };

    /// Counter ids: 0 to 15 per worker (summed when read), 16 to 28 scene-wide.
    enum Counter : int {
        RAYS = 0,
        SAMPLES = 1,
        PASSES = 2,
        UHD_RECORDS = 3,
        UHD_RECORDS_ADDED = 4,
        UHD_INTERPOLATIONS = 5,
        UHD_REJECTED = 6,
        IC_RECORDS = 7,
        IC_RECORDS_ADDED = 8,
        IC_REJECTED_RECORDS = 9,
        IC_INTERPOLATIONS = 10,
        IC_RECORDS_REPORTED = 12,
        IC_RECORDS_USED = 13,
        DR_PASSES = 15,
        PER_WORKER_COUNTERS = 16,
        PHOTONS = 17,
        PRIMITIVES = 18,
        UNIQUE_PRIMITIVES = 19,
        LIGHT_SHADERS = 20,
        LIGHTS = 21,
        LIGHT_GROUPS = 22,
        GEOMETRY_GROUPS = 23,
        MATERIALS = 24,
        INSTANCES = 25,
        PORTALS = 26,
        EMBREE_ELEMENTS = 27,
        /// Noise level times 1000; all ones when not available.
        NOISE_LEVEL = 28,
        COUNTER_COUNT = 29,
    };

    virtual int getCurrentStage() const = 0;
    /// Closes the running stage and enters stage (0 to 9); re-entering a stage continues its time.
    virtual void setStage(int stage) = 0;
    /// Milliseconds spent in the stage; for the running stage the time so far.
    virtual int getStageTime(int stage) const = 0;
    /// Sum of getStageTime over stages 1 to 9.
    virtual int getTotalTime() const = 0;
    /// A counter, id 0 to 28.
    virtual std::uint64_t getCounter(int id) const = 0;
    /// Stage 0, every stage time and counter 0.
    virtual void reset() = 0;
    virtual int getStageFlag() const = 0;
    /// Rays, samples, passes and the rendering stage's time.
    virtual IFrameBuffer::ExrStats getExrStats() const = 0;
    /// Adds a node's rays, samples and passes to worker 0 and its time to the rendering stage.
    virtual void addExrStats(const IFrameBuffer::ExrStats& stats) = 0;
    /// Expands the "%" codes of a render-stamp template.
    virtual String formatRenderStamp(const String& format, bool forFileName) const = 0;
};

} // namespace Velmix

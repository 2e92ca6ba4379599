#pragma once
// Light paths shot on every worker of the frame's scheduler, for the solvers that store what
// light paths find (photons, virtual point lights). Paths are handed out in chunks through one
// atomic counter; each worker has its own context stack, pixel sampler and vertex policy, made
// by the caller's factory, and flushes the policy when it runs out of paths. The shooting ends
// early when the frame stops or is cancelled; the first worker to start reports the progress.
//
// Thread rules: call on the render thread; returns when every worker has finished.

#include "base/common/AutoPtr.h"
#include "base/thread/Scheduler.h"
#include "core/api/Logger.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/scene/embree/AsyncEvalMaxThreads.h"
#include "core/shading/LightPaths.h"
#include "core/shading/ParticleTracer.h"
#include "core/shading/PathState.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"
#include "core/structs/TracerConfig.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

namespace Velmix {

struct LightPathOptions {
    /// Paths to shoot; 0 shoots none.
    std::int64_t count = 0;
    /// Paths a worker takes at a time.
    std::int64_t chunk = 10000;
    bool reportProgress = false;
    /// The shutter time of every path; negative: drawn per path (0 when motion blur is off).
    float fixedTime = -1.f;
};

/// makePolicy(PathState&) gives a worker's vertex policy: the kernel's three hooks and a
/// finish() run once after the worker's last path.
template <typename MakePolicy>
void shootLightPaths(FrameContext& frame, TracerConfig& config, const LightPathOptions& options, MakePolicy makePolicy) {
    Abstract::RandomSampler* random = frame.randomSampler();
    Scheduler* scheduler = frame.scheduler();
    const std::int64_t count = options.count;
    if (count <= 0 || random == nullptr || scheduler == nullptr || !(frame.directLighting().totalPower > 1e-6f)) {
        return;
    }
    const DirectLightingCore& lighting = frame.directLighting();
    const bool motionBlurOff = frame.frameSettings().shading.disableMotionBlur;
    std::atomic<std::int64_t> next{0};
    std::atomic<int> started{0};
    const auto worker = [&] {
        const bool reporter = started.fetch_add(1) == 0;
        const int thread = Scheduler::getWorkerThreadIndex().getOr(0);
        AutoPtr<Abstract::PixelSampler> sampler;
        std::optional<PathState> state;
        {
            std::lock_guard<std::mutex> lock(config.lock);
            sampler.reset(random->createPixelSampler());
            state.emplace(config, thread);
        }
        state->sampler = sampler.get();
        auto policy = makePolicy(*state);
        using Policy = decltype(policy);
        while (frame.isRunning()) {
            const std::int64_t first = next.fetch_add(options.chunk, std::memory_order_relaxed);
            if (first >= count || first < 0) {
                break;
            }
            if (reporter && options.reportProgress && frame.logger()) {
                frame.logger()->setProgress(float(double(first) / double(count)));
            }
            const std::int64_t last = first + std::min(count - first, options.chunk);
            for (std::int64_t i = first; i < last && frame.isRunning(); ++i) {
                sampler->nextSample();
                state->stack.resetToRoot();
                ShadeContext& root = state->stack.root();
                root.sampler = sampler.get();
                root.rayType = ShadeContext::RAY_BASE;
                float time = options.fixedTime;
                if (time < 0.f) {
                    time = 0.f;
                    if (!motionBlurOff) {
                        sampler->get1D(4, 1, &time);
                    }
                }
                Vector2 point;
                Vector2 choice;
                sampler->get2D(49, 1, &point);
                sampler->get2D(47, 1, &choice);
                LightPathStart start;
                if (!startLightPath(lighting, time, choice, point, start)) {
                    continue;
                }
                root.time = time;
                root.rayOrigin = start.sample.position;
                root.rayDirection = start.sample.direction;
                root.rayStart = 0.f;
                root.rayEnd = std::numeric_limits<float>::infinity();
                Float4 throughput = start.power;
                ParticleTracer<Policy>::tracePath(config, *state, throughput, policy);
            }
        }
        policy.finish();
    };
    asyncEvalMaxThreads(TaskPriority(2), *scheduler, worker)->wait();
}

} // namespace Velmix

/*
 * Builds the status line from the statistics, choosing its form by the current stage.
 */
#include "standalone/RenderProgress.h"

#include "base/common/Str.h"
#include "core/api/IStats.h"
#include "standalone/StandaloneLogger.h"

#include <algorithm>
#include <cmath>

namespace Velmix::RenderProgress {

String statusText(const IStats& stats, const Optional<float>& progress) {
    const int stage = stats.getCurrentStage();
    if (stage < IStats::STAGE_SCENE_PARSING || stage > IStats::STAGE_SAVING) {
        return String(u"Starting");
    }
    const String elapsed = Str::getTime(stats.getTotalTime(), u':', 0);
    if (stage != IStats::STAGE_RENDERING) {
        return StandaloneLogger::stageTitle(stage) + u" | " + elapsed;
    }
    // At least 1 ms, so the division below is defined when rendering has just begun. 3,000,000
    // samples in 2000 ms give 3,000,000 * 1000 / 2000 = 1,500,000 per second.
    const int renderMs = std::max(1, stats.getStageTime(IStats::STAGE_RENDERING));
    const std::uint64_t samplesPerSecond = stats.getCounter(IStats::SAMPLES) * 1000 / std::uint64_t(renderMs);
    // Rounded to the nearest whole percent: 0.254 gives 25.
    const String percent = progress ? u" | " + toString(int(std::lround(*progress * 100.f))) + u"%" : String();
    return u"Rendering | pass " + toString(stats.getCounter(IStats::PASSES)) + percent + u" | " + elapsed + u" | " +
           Str::getFormatted(samplesPerSecond) + u" samples/s";
}

} // namespace Velmix::RenderProgress

#include "core/common/Stats.h"

#include "base/common/Exception.h"
#include "base/common/Memory.h"
#include "base/thread/ThreadUtils.h"
#include "core/api/Logger.h"
#include "core/common/RenderStampFormat.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace Velmix {

namespace {

std::int32_t steadyMilliseconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::int32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// The area in pixels of the render region, clamped to the image as the render covers it.
float renderRegionArea(const Stats::SummaryFrame& frame) {
    return float(frame.regionEnd.y - frame.regionStart.y) * float(frame.regionEnd.x - frame.regionStart.x);
}

} // namespace

Stats::Stats(Clock clock) : m_clock(clock ? clock : steadyMilliseconds) {
    m_recordCount = std::max(1, Utils::getLogicalProcessorCount());
    m_records = static_cast<WorkerRecord*>(velmixMallocAligned(sizeof(WorkerRecord) * m_recordCount, 64));
    for (int i = 0; i < m_recordCount; ++i) {
        new (&m_records[i]) WorkerRecord();
    }
    m_stageStart.store(now(), std::memory_order_relaxed);
    reset();
}

Stats::~Stats() {
    for (int i = 0; i < m_recordCount; ++i) {
        m_records[i].~WorkerRecord();
    }
    velmixFree(m_records);
}

int Stats::getCurrentStage() const {
    return m_currentStage.load(std::memory_order_relaxed);
}

int Stats::getStageTime(int stage) const {
    if (stage == m_currentStage.load(std::memory_order_relaxed)) {
        return int(float(now() - m_stageStart.load(std::memory_order_relaxed)));
    }
    return m_stageTimes[stage].load(std::memory_order_relaxed);
}

void Stats::setStage(int stage) {
    m_stageFlag.store(0, std::memory_order_relaxed);
    const int resumed = getStageTime(stage);
    const int current = m_currentStage.load(std::memory_order_relaxed);
    m_stageTimes[current].store(getStageTime(current), std::memory_order_relaxed);
    m_currentStage.store(stage, std::memory_order_relaxed);
    m_stageStart.store(now() - resumed, std::memory_order_relaxed);
}

int Stats::getTotalTime() const {
    int total = 0;
    for (int stage = 1; stage < STAGE_COUNT; ++stage) {
        total += getStageTime(stage);
    }
    return total;
}

std::uint64_t Stats::getCounter(int id) const {
    if (id < PER_WORKER_COUNTERS) {
        std::uint64_t sum = 0;
        for (int i = 0; i < m_recordCount; ++i) {
            sum += m_records[i].counters[id].load(std::memory_order_relaxed);
        }
        return sum;
    }
    return m_sceneCounters[id - PER_WORKER_COUNTERS].load(std::memory_order_relaxed);
}

void Stats::reset() {
    m_currentStage.store(0, std::memory_order_relaxed);
    m_stageFlag.store(0, std::memory_order_relaxed);
    for (auto& time : m_stageTimes) {
        time.store(0, std::memory_order_relaxed);
    }
    for (int i = 0; i < m_recordCount; ++i) {
        for (auto& counter : m_records[i].counters) {
            counter.store(0, std::memory_order_relaxed);
        }
    }
    for (auto& counter : m_sceneCounters) {
        counter.store(0, std::memory_order_relaxed);
    }
}

int Stats::getStageFlag() const {
    return m_stageFlag.load(std::memory_order_relaxed);
}

IFrameBuffer::ExrStats Stats::getExrStats() const {
    IFrameBuffer::ExrStats stats;
    stats.rays = getCounter(RAYS);
    stats.samples = getCounter(SAMPLES);
    stats.passes = getCounter(PASSES);
    stats.renderTime = getStageTime(STAGE_RENDERING);
    stats.missingElements = false;
    return stats;
}

void Stats::addExrStats(const IFrameBuffer::ExrStats& stats) {
    WorkerRecord& first = m_records[0];
    first.counters[RAYS].fetch_add(stats.rays, std::memory_order_relaxed);
    first.counters[SAMPLES].fetch_add(stats.samples, std::memory_order_relaxed);
    first.counters[PASSES].fetch_add(stats.passes, std::memory_order_relaxed);
    // The running stage's time lives in its start: move the start back instead of the stored time.
    if (m_currentStage.load(std::memory_order_relaxed) == STAGE_RENDERING) {
        m_stageStart.fetch_sub(stats.renderTime, std::memory_order_relaxed);
    } else {
        m_stageTimes[STAGE_RENDERING].fetch_add(stats.renderTime, std::memory_order_relaxed);
    }
}

void StatsTally::flush(Stats* stats, int worker) {
    for (int id = 0; id < IStats::PER_WORKER_COUNTERS; ++id) {
        if (counts[id] != 0) {
            if (stats != nullptr) {
                stats->addCounter(worker, id, counts[id]);
            }
            counts[id] = 0;
        }
    }
}

IFrameBuffer::ExrStats Stats::takeSnapshot(bool reset) {
    const IFrameBuffer::ExrStats stats = getExrStats();
    if (reset) {
        for (int i = 0; i < m_recordCount; ++i) {
            for (int id : {int(RAYS), int(SAMPLES), int(PASSES)}) {
                m_records[i].counters[id].store(0, std::memory_order_relaxed);
            }
        }
        m_stageTimes[STAGE_RENDERING].store(0, std::memory_order_relaxed);
    }
    return stats;
}

String Stats::formatRenderStamp(const String& format, bool forFileName) const {
    return RenderStampFormat::format(*this, format, forFileName);
}

void Stats::setRenderInfo(const HostRenderInfo& info) {
    m_sceneFile = FilePath(info.sceneFile);
    m_frameName = info.frameName;
    m_cameraName = info.cameraName;
    m_outputFile = FilePath(info.outputFile);
    m_hostXml = info.hostXml;
}

void Stats::logStatLine(Abstract::Logger& logger, const String& name, std::uint64_t value) {
    logger.log(LogMessage(LogMessage::STATISTICS, LogMessage::NO_CODE, name + u": " + toString(value), String()));
}

void Stats::logStatLine(Abstract::Logger& logger, const String& name, float value) {
    logger.log(LogMessage(LogMessage::STATISTICS, LogMessage::NO_CODE, name + u": " + toString(value), String()));
}

void Stats::logSummary(Abstract::Logger& logger, const SummaryFrame& frame) const {
    const auto c = [this](int id) { return getCounter(id); };
    const auto t = [this](int stage) { return getStageTime(stage); };

    logStatLine(logger, u"Unique Primitives", c(UNIQUE_PRIMITIVES));
    logStatLine(logger, u"Primitives with instancing", c(PRIMITIVES));
    logStatLine(logger, u"Area lights", c(LIGHTS));
    logStatLine(logger, u"Geometry groups", c(GEOMETRY_GROUPS));
    logStatLine(logger, u"Materials", c(MATERIALS));
    logStatLine(logger, u"Instances", c(INSTANCES));
    logStatLine(logger, u"Portals", c(PORTALS));
    logStatLine(logger, u"Avg samples per pixel", float(c(SAMPLES)) / renderRegionArea(frame));
    // A frame without samples (an export) traced no ray per sample.
    logStatLine(logger, u"Avg rays per sample", c(SAMPLES) > 0 ? float(c(RAYS)) * (1.f / float(c(SAMPLES))) : 0.f);
    logStatLine(logger, u"Rays/s",
                float(c(RAYS)) / float(std::max(1, t(STAGE_RENDERING) + t(STAGE_PRIMARY_GI) + t(STAGE_SECONDARY_GI) +
                                                       t(STAGE_LIGHTS))) *
                    1000.f);
    logStatLine(logger, u"Samples/s", float(c(SAMPLES)) / float(std::max(1, t(STAGE_RENDERING))) * 1000.f);

    const int primary = frame.primarySolver;
    int secondary = frame.secondarySolver;
    if (secondary == primary) {
        secondary = 0;
    }
    for (int solver : {primary, secondary}) {
        switch (solver) {
        case 0:
        case 1:
        case 3:
            break;
        case 2:
            logStatLine(logger, u"Photons in Photon Map", c(PHOTONS));
            break;
        case 4:
            logStatLine(logger, u"UHDCache records", c(UHD_RECORDS));
            logStatLine(logger, u"UHDCache records added during viz", c(UHD_RECORDS_ADDED));
            // A render without cache lookups rejected none of them.
            logStatLine(logger, u"UHDCache rejected %",
                        c(UHD_INTERPOLATIONS) == 0
                            ? 0.f
                            : float(c(UHD_REJECTED)) * (1.f / float(c(UHD_INTERPOLATIONS))) * 100.f);
            break;
        case 5:
            logStatLine(logger, u"IC records", c(IC_RECORDS));
            logStatLine(logger, u"IC records added during rendering", c(IC_RECORDS_ADDED));
            logStatLine(logger, u"IC interpolations attempted", c(IC_INTERPOLATIONS));
            logStatLine(logger, u"IC avg records reported per interpolation",
                        float(c(IC_RECORDS_REPORTED)) * (1.f / float(c(IC_INTERPOLATIONS))));
            logStatLine(logger, u"IC avg records really used per interpolation",
                        float(c(IC_RECORDS_USED)) * (1.f / float(c(IC_INTERPOLATIONS))));
            logStatLine(logger, u"IC rejected records", c(IC_REJECTED_RECORDS));
            break;
        default:
            VELMIX_STOP();
        }
    }
}

} // namespace Velmix

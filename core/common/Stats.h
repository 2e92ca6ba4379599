#pragma once
// The core's statistics: stage times, event counters and the host's render information.
//
// Counting is lock-free. Counters 0 to 15 live in one record per worker, padded so that no two
// workers share a cache line; a worker adds to its own record with a relaxed atomic add, and a
// reader sums the records. Counters 16 to 28 and the stage times are relaxed atomics written by
// the render thread and read by any thread. Readers get values at most a few increments old.

#include "base/common/String.h"
#include "base/geometry/Pixel.h"
#include "base/io/FilePath.h"
#include "core/api/HostRenderInfo.h"
#include "core/api/IStats.h"

#include <atomic>
#include <cstdint>

namespace Velmix {

namespace Abstract {
class Logger;
class Settings;
} // namespace Abstract

class Stats;

/// Per-worker counter events a task counts by itself and adds to the statistics in one go
/// (flush), instead of one atomic add per event. Owned by one task.
struct StatsTally {
    std::uint64_t counts[IStats::PER_WORKER_COUNTERS] = {};

    /// Adds the counts to the worker's record of stats (when given) and zeroes them.
    void flush(Stats* stats, int worker);
};

class Stats final : public IStats {
public:
    /// Milliseconds of a monotonic clock.
    using Clock = std::int32_t (*)();

    /// One counter record per logical processor; the stage clock starts now.
    explicit Stats(Clock clock = nullptr);
    ~Stats() override;
    Stats(const Stats&) = delete;
    Stats& operator=(const Stats&) = delete;

    int getCurrentStage() const override;
    void setStage(int stage) override;
    int getStageTime(int stage) const override;
    int getTotalTime() const override;
    std::uint64_t getCounter(int id) const override;
    void reset() override;
    int getStageFlag() const override;
    IFrameBuffer::ExrStats getExrStats() const override;
    void addExrStats(const IFrameBuffer::ExrStats& stats) override;
    String formatRenderStamp(const String& format, bool forFileName) const override;

    /// Adds to a per-worker counter (id 0 to 15) in the record of the worker (its scheduler worker
    /// index); an index outside the records counts into record 0.
    void addCounter(int worker, int id, std::uint64_t amount) {
        recordOf(worker).counters[id].fetch_add(amount, std::memory_order_relaxed);
    }
    /// Counts amount events of a per-worker counter: into tally when there is one, otherwise into
    /// the worker's record of stats (when there are statistics).
    static void count(Stats* stats, StatsTally* tally, int worker, int id, std::uint64_t amount = 1) {
        if (tally != nullptr) {
            tally->counts[id] += amount;
        } else if (stats != nullptr) {
            stats->addCounter(worker, id, amount);
        }
    }
    /// Zeroes a per-worker counter (id 0 to 15) in every worker's record.
    void resetCounter(int id) {
        for (int i = 0; i < m_recordCount; ++i) {
            m_records[i].counters[id].store(0, std::memory_order_relaxed);
        }
    }
    /// Sets a scene counter, id 16 to 28 (render thread).
    void setSceneCounter(int id, std::uint64_t value) {
        m_sceneCounters[id - PER_WORKER_COUNTERS].store(value, std::memory_order_relaxed);
    }
    void addSceneCounter(int id, std::uint64_t amount) {
        m_sceneCounters[id - PER_WORKER_COUNTERS].fetch_add(amount, std::memory_order_relaxed);
    }

    /// Milliseconds the render still needs by the engines' progress report (0 until reported).
    void setEstimatedRemaining(std::int32_t milliseconds) {
        m_estimatedRemaining.store(milliseconds, std::memory_order_relaxed);
    }
    std::int32_t getEstimatedRemaining() const { return m_estimatedRemaining.load(std::memory_order_relaxed); }

    /// getExrStats(); with reset true then zeroes rays, samples and passes of every record and the
    /// stored rendering time, so that each snapshot carries the counts since the previous one.
    IFrameBuffer::ExrStats takeSnapshot(bool reset);

    /// What the end-of-render list takes from the frame's settings record.
    struct SummaryFrame {
        /// The render region, clamped to the image (start, end exclusive).
        Pixel regionStart;
        Pixel regionEnd;
        int primarySolver = 0;
        int secondarySolver = 0;
    };
    /// Writes the end-of-render list to the logger: scene counters, averages and rates, then the
    /// rows of the primary and secondary GI solvers of the frame (the secondary is left out when
    /// it equals the primary). A solver value outside 0 to 5 throws the STOP exception.
    void logSummary(Abstract::Logger& logger, const SummaryFrame& frame) const;

    /// Copies the host's render information (beginSession).
    void setRenderInfo(const HostRenderInfo& info);
    const FilePath& getSceneFile() const { return m_sceneFile; }
    const String& getFrameName() const { return m_frameName; }
    const String& getCameraName() const { return m_cameraName; }
    const FilePath& getOutputFile() const { return m_outputFile; }
    const String& getHostXml() const { return m_hostXml; }

    int workerRecordCount() const { return m_recordCount; }

    /// One statistics line: a message of type STATISTICS, no code, text name + ": " + value.
    static void logStatLine(Abstract::Logger& logger, const String& name, std::uint64_t value);
    /// The same with a float printed with six significant digits (3456789 -> 3.45679e+06).
    static void logStatLine(Abstract::Logger& logger, const String& name, float value);

private:
    struct WorkerRecord {
        // Padding on both sides keeps the counters of neighbouring workers on other cache lines.
        char before[64];
        std::atomic<std::uint64_t> counters[PER_WORKER_COUNTERS];
        char after[64];
    };

    WorkerRecord& recordOf(int worker) {
        return m_records[unsigned(worker) < unsigned(m_recordCount) ? worker : 0];
    }
    std::int32_t now() const { return m_clock(); }

    WorkerRecord* m_records = nullptr;
    int m_recordCount = 0;
    std::atomic<std::uint64_t> m_sceneCounters[COUNTER_COUNT - PER_WORKER_COUNTERS];
    std::atomic<std::int32_t> m_stageTimes[STAGE_COUNT];
    std::atomic<std::int32_t> m_stageStart{0};
    std::atomic<std::int32_t> m_currentStage{0};
    std::atomic<std::int32_t> m_stageFlag{0};
    std::atomic<std::int32_t> m_estimatedRemaining{0};
    Clock m_clock;

    FilePath m_sceneFile;
    String m_frameName;
    String m_cameraName;
    FilePath m_outputFile;
    String m_hostXml;
};

} // namespace Velmix

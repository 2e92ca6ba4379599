#pragma once
// A log's allowance per source, so that no one source (a peer address, a render node) can fill a
// log: a source may log burstBytes at once, and its allowance grows back at bytesPerSecond. Texts
// beyond it are counted instead of logged; the caller says so once when they start to be left out
// and tells their number when logging resumes.
//
// Thread rules: any thread (one lock).

#include "base/common/Memory.h"
#include "base/common/String.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace Velmix {

class LogBudget : public Noncopyable {
public:
    /// What the log may take for each source: these defaults keep a flood from one source to
    /// about 64 KiB at once and 1 KiB per second after it.
    static constexpr std::int64_t BURST_BYTES = 65536;
    static constexpr std::int64_t BYTES_PER_SECOND = 1024;

    /// sources: how many sources are remembered at once; a new one beyond them makes the one
    /// heard from least recently start afresh.
    explicit LogBudget(std::int64_t burstBytes = BURST_BYTES, std::int64_t bytesPerSecond = BYTES_PER_SECOND,
                       int sources = 256);

    struct Verdict {
        /// Log the text.
        bool log = false;
        /// With log: how many texts of the source were left out since the last one logged.
        std::int64_t leftOutBefore = 0;
        /// Without log: this is the first text left out since the last one logged.
        bool firstLeftOut = false;
    };

    /// Charges a text of this many bytes (its length in the log) to the source; a text longer than
    /// the burst costs the whole burst.
    Verdict take(const String& source, std::int64_t bytes);
    /// The same at a given time in milliseconds of a steady clock.
    Verdict take(const String& source, std::int64_t bytes, std::int64_t nowMs);

private:
    struct Account {
        /// Bytes the source may still log, in thousandths (the allowance grows by fractions).
        std::int64_t milliBytes = 0;
        std::int64_t lastMs = 0;
        std::int64_t leftOut = 0;
    };

    std::mutex m_lock;
    std::int64_t m_burstBytes;
    std::int64_t m_bytesPerSecond;
    int m_sources;
    std::map<String, Account> m_accounts;
};

} // namespace Velmix

#pragma once
// A file time in the Windows file-time unit: unsigned 100-nanosecond intervals since
// 1 January 1601, UTC. Time stamps written by other systems compare unchanged.

#include <cstdint>

namespace Velmix::Io {

class TimeStamp {
public:
    /// Seconds between 1601-01-01 and 1970-01-01 (the Unix epoch).
    static constexpr std::uint64_t UNIX_EPOCH_SECONDS = 11644473600ull;
    static constexpr std::uint64_t TICKS_PER_SECOND = 10000000ull;

    constexpr TimeStamp() noexcept = default;
    constexpr explicit TimeStamp(std::uint64_t fileTime) noexcept : m_fileTime(fileTime) {}

    /// From a Unix time (seconds and nanoseconds since 1970); times before 1601 clamp to 0.
    static constexpr TimeStamp fromUnixTime(std::int64_t seconds, std::uint32_t nanoseconds) noexcept {
        const std::int64_t epochSeconds = std::int64_t(UNIX_EPOCH_SECONDS);
        if (seconds < -epochSeconds) {
            return TimeStamp(0);
        }
        return TimeStamp(std::uint64_t(seconds + epochSeconds) * TICKS_PER_SECOND + nanoseconds / 100);
    }

    /// 100-nanosecond intervals since 1601-01-01 UTC.
    constexpr std::uint64_t fileTime() const noexcept { return m_fileTime; }

    constexpr bool operator==(const TimeStamp& other) const noexcept { return m_fileTime == other.m_fileTime; }
    constexpr bool operator!=(const TimeStamp& other) const noexcept { return m_fileTime != other.m_fileTime; }
    /// True when this time is earlier.
    constexpr bool operator<(const TimeStamp& other) const noexcept { return m_fileTime < other.m_fileTime; }

private:
    std::uint64_t m_fileTime = 0;
};

} // namespace Velmix::Io

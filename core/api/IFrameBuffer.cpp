#include "core/api/IFrameBuffer.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace Velmix {

namespace {

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

/// Reads an optionally signed decimal number at p (after white space); false when there is no
/// digit, the sign is not allowed, or the value leaves [minimum, maximum].
template <typename T> bool readNumber(const char16_t*& p, const char16_t* end, T& out) {
    while (p < end && isSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == u'-' || *p == u'+')) {
        negative = *p == u'-';
        ++p;
    }
    if (p >= end || *p < u'0' || *p > u'9') {
        return false;
    }
    // Magnitudes up to 2^64 - 1 are collected; the range check below decides.
    std::uint64_t magnitude = 0;
    while (p < end && *p >= u'0' && *p <= u'9') {
        const std::uint64_t digit = std::uint64_t(*p - u'0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
        ++p;
    }
    if constexpr (std::is_unsigned_v<T>) {
        if (negative && magnitude != 0) {
            return false;
        }
        if (magnitude > std::numeric_limits<T>::max()) {
            return false;
        }
        out = T(magnitude);
    } else {
        const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<T>::max()) + 1
                                             : std::uint64_t(std::numeric_limits<T>::max());
        if (magnitude > limit) {
            return false;
        }
        out = negative ? T(-std::int64_t(magnitude)) : T(magnitude);
    }
    return true;
}

} // namespace

String IFrameBuffer::ExrStats::toString() const {
    return Velmix::toString(rays) + u" " + Velmix::toString(samples) + u" " + Velmix::toString(passes) +
           u" " + Velmix::toString(renderTime);
}

IFrameBuffer::ExrStats IFrameBuffer::ExrStats::fromString(const String& text) {
    ExrStats stats;
    const char16_t* p = text.begin();
    const char16_t* end = text.end();
    // Each field is read into a scratch value so that a field that fails stays 0.
    std::uint64_t value = 0;
    if (!readNumber(p, end, value)) {
        return stats;
    }
    stats.rays = value;
    if (!readNumber(p, end, value)) {
        return stats;
    }
    stats.samples = value;
    if (!readNumber(p, end, value)) {
        return stats;
    }
    stats.passes = value;
    std::int32_t time = 0;
    if (readNumber(p, end, time)) {
        stats.renderTime = time;
    }
    return stats;
}

Optional<IFrameBuffer::ExrStats> IFrameBuffer::ExrStats::parse(const String& text) {
    ExrStats stats;
    const char16_t* p = text.begin();
    const char16_t* end = text.end();
    const auto separated = [&] { return p == end || isSpace(*p); };
    if (!readNumber(p, end, stats.rays) || !separated() || !readNumber(p, end, stats.samples) ||
        !separated() || !readNumber(p, end, stats.passes) || !separated() ||
        !readNumber(p, end, stats.renderTime)) {
        return Optional<ExrStats>();
    }
    while (p < end && isSpace(*p)) {
        ++p;
    }
    if (p != end) {
        return Optional<ExrStats>();
    }
    return Optional<ExrStats>(stats);
}

} // namespace Velmix

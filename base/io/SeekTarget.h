#pragma once
// The position a seek aims at, shared by the seekable input streams.

#include "base/io/StreamTypes.h"

#include <cstdint>

namespace Velmix::Io {

/// Sets target to the position offset bytes from origin in a stream of size bytes; current()
/// gives the current position and is asked only for SeekOrigin::CURRENT. The target is not
/// checked against the stream's bounds. False, target untouched, for an origin outside the
/// enumeration (the caller's internal error).
template <typename Current>
bool seekTarget(std::int64_t offset, SeekOrigin origin, std::int64_t size, Current current, std::int64_t& target) {
    switch (origin) {
    case SeekOrigin::BEGINNING:
        target = offset;
        return true;
    case SeekOrigin::CURRENT:
        target = current() + offset;
        return true;
    case SeekOrigin::END:
        target = size + offset;
        return true;
    default:
        return false;
    }
}

} // namespace Velmix::Io

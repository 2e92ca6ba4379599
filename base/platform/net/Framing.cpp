/*
 * Sends and receives NUL-terminated texts and length-prefixed blobs and files over a TcpSocket.
 * Blob and file transfers turn their Pace into one absolute deadline at the start, and writeBefore
 * and readBefore shorten each wait so that none runs past it. Both receivers pass through
 * receiveLength first, which rejects a bad length before a blob grows or a file is opened, and
 * hands back the moment the pace counts from. After a BROKEN blob or file the socket is closed,
 * since the position in the stream is lost; NOTHING leaves it open.
 */
#include "base/platform/net/Framing.h"

#include "base/common/Exception.h"
#include "base/io/FileInputStream.h"
#include "base/io/FileSystem.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace Velmix::Net {

namespace {

using Clock = std::chrono::steady_clock;

/// When a transfer of count bytes that began at start must be over; the far future without a
/// pace.
Clock::time_point paceDeadline(const Pace& pace, Clock::time_point start, std::int64_t count) {
    // The maximum time point doubles as the mark for "no deadline", which waitBefore tests for
    // before it does any arithmetic with it.
    return pace.limited() ? start + std::chrono::milliseconds(pace.allowedMs(count))
                          : Clock::time_point::max();
}

/// One wait of at most limitMs (negative: none) that ends by the deadline; -1 when the deadline
/// has passed.
int waitBefore(int limitMs, Clock::time_point deadline) {
    // Subtracting the current time from the maximum time point and converting it would give a huge
    // wait, so the unlimited case returns the caller's limit unchanged.
    if (deadline == Clock::time_point::max()) {
        return limitMs;
    }
    // The cast drops fractions, so less than a whole millisecond left already counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return -1;
    }
    // The smaller of the two limits wins: with limitMs 10000 and 250 ms left the wait is 250. A
    // negative limitMs takes the time left, capped at 2^30 ms so that it fits an int.
    return int(limitMs < 0 ? std::min<long long>(left, 1 << 30) : std::min<long long>(limitMs, left));
}

/// Writes one piece within timeoutMs and by the deadline.
bool writeBefore(TcpSocket& socket, const void* data, std::int64_t count, int timeoutMs,
                 Clock::time_point deadline) {
    const int wait = waitBefore(timeoutMs, deadline);
    return wait >= 0 && socket.writeAll(data, count, wait);
}

// Shifting an unsigned copy keeps the byte order independent of the machine: 12345 (0x3039) goes
// out as 0x39, 0x30 and six zero bytes. It shares the deadline of the body that follows.
bool sendLength(TcpSocket& socket, std::int64_t length, int timeoutMs, Clock::time_point deadline) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = std::uint8_t(std::uint64_t(length) >> (8 * i));
    }
    return writeBefore(socket, bytes, 8, timeoutMs, deadline);
}

/// Reads up to count bytes within idleMs and by the deadline: bytes read, 0 or less when none
/// came in time or the connection ended.
std::int64_t readBefore(TcpSocket& socket, void* data, std::int64_t count, int idleMs,
                        Clock::time_point deadline) {
    // A deadline that has passed yields 0 without touching the socket, so callers report it as
    // STALLED, just like a wait that ran out.
    const int wait = waitBefore(idleMs, deadline);
    return wait < 0 ? 0 : socket.readSome(data, count, wait);
}

/// The length of a blob or file, checked against the limit; the socket is closed when it fails.
/// first: when its first byte came, where the pace starts.
ReadResult receiveLength(TcpSocket& socket, std::int64_t maxBytes, int firstMs, int idleMs, const Pace& pace,
                         std::int64_t& length, Clock::time_point& first, BreakCause* cause = nullptr) {
    std::uint8_t bytes[8];
    // TCP may deliver the eight bytes in parts, so this read can return fewer; the loop below
    // collects the rest.
    std::int64_t got = socket.readSome(bytes, 8, firstMs);
    if (got == 0) {
        return ReadResult::NOTHING;
    }
    first = Clock::now();
    // The length is still unknown, so only baseMs is granted for the header. The caller computes
    // the full deadline from the same first moment once it knows the length.
    const Clock::time_point deadline = paceDeadline(pace, first, 0);
    bool stalled = false;
    while (got > 0 && got < 8) {
        const std::int64_t n = readBefore(socket, bytes + got, 8 - got, idleMs, deadline);
        // A result of 0 means time ran out and a negative one that the connection ended. Both turn
        // got into -1, so the difference has to be remembered here for cause.
        stalled = n == 0;
        got = n > 0 ? got + n : -1;
    }
    // Part of a length may already be consumed, so a later read could not find the start of the
    // next message; closing is the only way to stay consistent.
    if (got < 0) {
        socket.close();
        if (cause) {
            *cause = stalled ? BreakCause::STALLED : BreakCause::ENDED;
        }
        return ReadResult::BROKEN;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value |= std::uint64_t(bytes[i]) << (8 * i);
    }
    length = std::int64_t(value);
    // The cap at MAX_FRAMED_BYTES holds even when maxBytes is larger, which lets receiveBlob
    // convert sizes to int.
    if (length < 0 || length > std::min(maxBytes, MAX_FRAMED_BYTES)) {
        socket.close();
        if (cause) {
            *cause = length < 0 || length > MAX_FRAMED_BYTES ? BreakCause::MALFORMED_LENGTH : BreakCause::TOO_LARGE;
        }
        return ReadResult::BROKEN;
    }
    return ReadResult::OK;
}

} // namespace

// With baseMs 300 and 1048576 bytes per second, 100000 bytes get 300 + 95 = 395 ms, the division
// rounding down. The lower bounds keep a negative count from shortening the time and a zero rate
// from dividing by zero.
std::int64_t Pace::allowedMs(std::int64_t count) const {
    return std::int64_t(std::max(baseMs, 0)) +
           std::max<std::int64_t>(count, 0) * 1000 / std::max<std::int64_t>(bytesPerSecond, 1);
}

bool sendText(TcpSocket& socket, const String& text, int timeoutMs) {
    std::string bytes = text.toUtf8();
    bytes.push_back('\0');
    return socket.writeAll(bytes.data(), std::int64_t(bytes.size()), timeoutMs) && socket.isUsable();
}

// Decodes only after the whole text has come, so a multi-byte character split between reads is
// never converted in halves. On any result but OK, text stays empty.
ReadResult receiveText(TcpSocket& socket, String& text, int firstMs, int completeMs, std::size_t maxBytes,
                       BreakCause* cause) {
    text.clear();
    std::string bytes;
    const ReadResult result = socket.readUntilNul(bytes, maxBytes, firstMs, completeMs, cause);
    if (result == ReadResult::OK) {
        text = String::fromUtf8(bytes);
    }
    return result;
}

bool sendFile(TcpSocket& socket, const FilePath& path, int timeoutMs, const Pace& pace) {
    if (!socket.isUsable()) {
        return false;
    }
    // Taken before the file is opened, so the time spent on opening and sizing it counts against
    // the pace.
    const Clock::time_point start = Clock::now();
    try {
        Io::FileInputStream in(path, Io::FileInputStream::SHARE_READ);
        const std::int64_t size = Io::fileSize(path);
        if (size < 0) {
            return false;
        }
        const Clock::time_point deadline = paceDeadline(pace, start, size);
        if (!sendLength(socket, size, timeoutMs, deadline)) {
            return false;
        }
        std::uint8_t piece[PIECE_BYTES];
        std::int64_t left = size;
        while (left > 0) {
            // Never reads past the announced size: a file that grows meanwhile is sent only up to
            // the length the peer was told.
            const std::int64_t n = in.read(piece, std::min(left, PIECE_BYTES));
            if (n <= 0) {
                // The file shrank: the peer would wait for bytes that never come.
                socket.close();
                return false;
            }
            if (!writeBefore(socket, piece, n, timeoutMs, deadline)) {
                return false;
            }
            left -= n;
        }
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool sendBlob(TcpSocket& socket, const std::uint8_t* data, std::int64_t count, int timeoutMs,
              const Pace& pace) {
    const Clock::time_point deadline = paceDeadline(pace, Clock::now(), count);
    if (!socket.isUsable() || !sendLength(socket, count, timeoutMs, deadline)) {
        return false;
    }
    // For 100000 bytes this writes 65536 and then 34464; for a count of 0 the length alone is the
    // whole message.
    for (std::int64_t done = 0; done < count; done += PIECE_BYTES) {
        if (!writeBefore(socket, data + done, std::min(count - done, PIECE_BYTES), timeoutMs, deadline)) {
            return false;
        }
    }
    return true;
}

ReadResult receiveBlob(TcpSocket& socket, Blob& blob, std::int64_t maxBytes, int firstMs, int idleMs,
                       const Pace& pace, BreakCause* cause) {
    blob.clear();
    std::int64_t length = 0;
    Clock::time_point first;
    const ReadResult header = receiveLength(socket, maxBytes, firstMs, idleMs, pace, length, first, cause);
    if (header != ReadResult::OK) {
        return header;
    }
    const Clock::time_point deadline = paceDeadline(pace, first, length);
    std::uint8_t piece[PIECE_BYTES];
    std::int64_t left = length;
    while (left > 0) {
        const std::int64_t n = readBefore(socket, piece, std::min(left, PIECE_BYTES), idleMs, deadline);
        if (n <= 0) {
            socket.close();
            blob.clear();
            if (cause) {
                *cause = n == 0 ? BreakCause::STALLED : BreakCause::ENDED;
            }
            return ReadResult::BROKEN;
        }
        // Grown by doubling as bytes arrive, never to the claimed length at once.
        const int used = blob.size();
        if (used + n > blob.capacity()) {
            // Doubling is done in 64 bits and capped at the length. With full pieces and a
            // capacity starting at 0, a length of 200000 reserves 65536, then 131072, then 200000,
            // so a peer must send bytes before it can make the buffer grow.
            blob.reserve(int(std::min<std::int64_t>(length, std::max<std::int64_t>(std::int64_t(blob.capacity()) * 2, used + n))));
        }
        blob.resize(used + int(n));
        std::memcpy(blob.data() + used, piece, std::size_t(n));
        left -= n;
    }
    return ReadResult::OK;
}

ReadResult receiveFile(TcpSocket& socket, const FilePath& path, std::int64_t maxBytes, int firstMs,
                       int idleMs, const Pace& pace, String* writeFailure) {
    std::int64_t length = 0;
    Clock::time_point first;
    const ReadResult header = receiveLength(socket, maxBytes, firstMs, idleMs, pace, length, first);
    if (header != ReadResult::OK) {
        return header;
    }
    const Clock::time_point deadline = paceDeadline(pace, first, length);
    // Opened only after the length was accepted, so a refused transfer leaves an existing file at
    // path untouched. O_NOCTTY keeps a terminal given as the path from becoming the controlling
    // one.
    const int fd = ::open(path.nativeUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    int error = fd < 0 ? errno : 0;
    std::uint8_t piece[PIECE_BYTES];
    std::int64_t left = length;
    while (left > 0) {
        const std::int64_t n = readBefore(socket, piece, std::min(left, PIECE_BYTES), idleMs, deadline);
        if (n <= 0) {
            break;
        }
        // After the first error nothing more is written, so error keeps the original reason while
        // the loop goes on draining.
        if (error == 0 && !Io::writeAll(fd, piece, std::size_t(n))) {
            error = errno;
        }
        // Leaving before left is reduced keeps it above zero, which leads to the closing branch at
        // the end.
        if (error != 0 && !writeFailure) {
            break;
        }
        left -= n;
    }
    // Only a regular file this call wrote is removed: never a device or FIFO given as the path.
    bool written = false;
    if (fd >= 0) {
        struct stat info {};
        written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        // Some file systems report a failed write only on close, so a clean loop is not yet
        // success. An earlier error is kept in preference.
        if (::close(fd) != 0 && error == 0) {
            error = errno;
        }
    }
    if (left == 0 && error == 0) {
        return ReadResult::OK;
    }
    if (written) {
        Io::removeFile(path);
    }
    // Only when every byte was drained does the next message start at the right place, so
    // UNWRITABLE can leave the socket open. If the peer also stopped midway, left is above zero
    // and the result is BROKEN.
    if (left == 0 && writeFailure) {
        *writeFailure = Detail::systemErrorText(error);
        return ReadResult::UNWRITABLE;
    }
    socket.close();
    return ReadResult::BROKEN;
}

} // namespace Velmix::Net

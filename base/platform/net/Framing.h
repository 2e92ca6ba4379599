#pragma once
// Message framing on a TCP connection: a text is its UTF-8 bytes followed by one NUL byte; a file
// or blob is a signed 64-bit little-endian length followed by exactly that many bytes, sent in
// pieces of at most 65536 bytes.
//
// Every reader takes a limit that holds before anything is allocated: a text longer than its
// limit, a length that is negative or above the limit, a connection that closes or stalls midway
// all close the connection (ReadResult::BROKEN), so that a hostile or broken peer never leaves a
// half-read stream behind. Received bytes are stored as they arrive: a claimed length is never
// allocated up front.
//
// Thread rules: those of TcpSocket.

#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "base/platform/net/Socket.h"

#include <cstdint>

namespace Velmix::Net {

/// Largest text a reader accepts by default.
constexpr std::size_t MAX_TEXT_BYTES = 65536;
/// Largest length the blob and file framing can carry.
constexpr std::int64_t MAX_FRAMED_BYTES = 2147483647;
/// Bytes per piece of a file or blob.
constexpr std::int64_t PIECE_BYTES = 65536;

using Blob = Stack<std::uint8_t, HeapAllocator, int>;

/// The least pace a file or blob transfer must keep, so that a peer cannot hold the other side
/// by trickling bytes within each wait: the whole transfer ends within baseMs plus the time its
/// bytes take at bytesPerSecond, counted from its first byte (a reader) or its start (a writer).
/// The default sets no limit beyond the waits of each call.
struct Pace {
    int baseMs = -1;
    std::int64_t bytesPerSecond = 0;

    bool limited() const { return baseMs >= 0 && bytesPerSecond > 0; }
    /// Milliseconds allowed for count bytes (only when limited).
    std::int64_t allowedMs(std::int64_t count) const;
};

/// Writes the text's UTF-8 bytes and a NUL in one go.
bool sendText(TcpSocket& socket, const String& text, int timeoutMs);
/// Reads one text: the first byte within firstMs, the whole text within completeMs after it.
/// cause, when given, says why a read broke.
ReadResult receiveText(TcpSocket& socket, String& text, int firstMs, int completeMs,
                       std::size_t maxBytes = MAX_TEXT_BYTES, BreakCause* cause = nullptr);

/// Sends the file as a length and its bytes. False, with nothing sent, when the file cannot be
/// opened or sized; false when a piece is not written whole within timeoutMs, the whole falls
/// behind the pace or the file cannot be read.
bool sendFile(TcpSocket& socket, const FilePath& path, int timeoutMs, const Pace& pace = Pace());
/// Sends bytes as a length and the bytes.
bool sendBlob(TcpSocket& socket, const std::uint8_t* data, std::int64_t count, int timeoutMs,
              const Pace& pace = Pace());

/// Reads a length and that many bytes into blob (emptied first). The length must come within
/// firstMs; then every wait for more bytes is limited by idleMs, and the whole by the pace. cause,
/// when given, says why a read broke (a length above maxBytes but within the framing is
/// TOO_LARGE).
ReadResult receiveBlob(TcpSocket& socket, Blob& blob, std::int64_t maxBytes, int firstMs, int idleMs,
                       const Pace& pace = Pace(), BreakCause* cause = nullptr);
/// The same into a new file at path (replaced when it exists); the file is removed again when
/// the transfer fails. A file that cannot be created or written gives BROKEN too, unless
/// writeFailure is given: then the rest of the bytes are still read and dropped, so that the
/// connection stays in step for an answer, and when they all came the result is UNWRITABLE with
/// the system's reason ("No space left on device") in writeFailure.
ReadResult receiveFile(TcpSocket& socket, const FilePath& path, std::int64_t maxBytes, int firstMs,
                       int idleMs, const Pace& pace = Pace(), String* writeFailure = nullptr);

} // namespace Velmix::Net

#pragma once
// Character, line and span readers over an input stream, in 8-bit (char) or 16-bit (char16_t,
// little-endian unless SWAP_BYTES) units. They fetch one unit per read() and use putBack() for
// their one unit of look-ahead, so they work on any input stream and leave it exactly after what
// they consumed.
//
// - readChar: one unit; empty at the end. With CRLF_AS_LF a CR LF pair reads as LF; a lone CR
//   stays CR.
// - readLine: units up to the delimiter (consumed, not stored). An empty line ended by the
//   delimiter is an empty value; a last line without a delimiter is returned; empty at the end.
// - readSpan: the next run of non-blank units; blanks are tab, LF, VT, FF, CR and space only.
// - The String variants stop the converted text at a zero unit.

#include "base/common/Optional.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/io/BinaryInputStream.h"
#include "base/io/StreamTypes.h"

namespace Velmix::Io {

/// One unit (char or char16_t). Throws Exception when a partial 16-bit unit is left.
template <typename Char> Optional<Char> readChar(BinaryInputStream& stream, Flags<ReadCharFlag> flags = {});

template <typename Char>
Optional<Stack<Char>> readLine(BinaryInputStream& stream, Char delimiter, Flags<ReadCharFlag> flags = {});

template <typename Char>
Optional<Stack<Char>> readSpan(BinaryInputStream& stream, Flags<ReadCharFlag> flags = {});

/// A line of 8-bit text, byte b read as U+00bb.
Optional<String> readLineAscii(BinaryInputStream& stream, char delimiter, Flags<ReadCharFlag> flags = {});
Optional<String> readLineUtf8(BinaryInputStream& stream, char delimiter, Flags<ReadCharFlag> flags = {});
Optional<String> readLineUtf16(BinaryInputStream& stream, char16_t delimiter, Flags<ReadCharFlag> flags = {});
Optional<String> readSpanAscii(BinaryInputStream& stream, Flags<ReadCharFlag> flags = {});
Optional<String> readSpanUtf8(BinaryInputStream& stream, Flags<ReadCharFlag> flags = {});
Optional<String> readSpanUtf16(BinaryInputStream& stream, Flags<ReadCharFlag> flags = {});

/// Reads exactly n bytes in one read(); throws Exception when fewer came.
void readRequired(BinaryInputStream& stream, void* destination, std::int64_t n);

namespace Detail {
/// Text of 8-bit units (byte b -> U+00bb) up to the first zero.
String asciiToString(const char* text, std::size_t length);
/// Text of UTF-16 units up to the first zero.
String utf16ToString(const char16_t* text, std::size_t length);
} // namespace Detail

} // namespace Velmix::Io

#pragma once
// Text formatting helpers: durations, dates, counts, render-pass messages, export quoting,
// file-name and log-line escaping, and the user's locale separators.
// Numbers are always formatted by "C" rules, whatever the process locale; only the separators
// returned by Utils::decimalPointCharacter / thousandsSeparatorCharacter follow the user's locale.

#include "base/common/Flags.h"
#include "base/common/String.h"

#include <cstdint>
#include <ctime>

namespace Velmix {

enum class TimestampFormat : std::uint8_t {
    DATE = 1,
    TIME = 2,
};
VELMIX_DECLARE_FLAG_OPERATORS(TimestampFormat)

namespace Str {

/// value in fixed notation with exactly decimals digits after "." (no grouping, "-" for
/// negatives). decimals below 0 means 6.
String getFormatted(double value, int decimals);

/// Decimal digits with the locale's thousands separator between groups of three; a count of
/// 100,000,000 or more is divided by 1,000,000 and " M" appended.
String getFormatted(std::uint64_t count);

/// Duration "[-]h<sep>mm<sep>ss", then the locale's decimal point and decimals digits of the
/// fraction of the second when decimals > 0.
String getTime(int milliseconds, char16_t separator, int decimals);

/// "yyyy-mm-dd" (year unpadded).
String getIsoDate(const std::tm& time);

/// The current local time: the ISO date (DATE), "hh:mm:ss" (TIME), both joined by a blank, or an
/// empty String for no flag.
String getTimestamp(Flags<TimestampFormat> format);

/// "Pass p+1/total" (total > 0), "Rendering pass p+1" (pass != 0) or "Rendering initial pass".
String getRenderPassMessage(int pass, int total);

/// A text holding a blank, tab or double quote comes back in double quotes with a backslash
/// before each inner double quote; any other text unchanged.
String getExportString(const String& text);

/// Throws Exception(message); readers of exported strings call it on malformed input.
[[noreturn]] void throwReadExportedStringException(const String& message);

/// "." -> "_", ".." -> "__"; otherwise each of * " / \ [ ] : ; | = , and newline becomes "_".
String escapeFilename(const String& text);

/// Text from outside (a peer on the network, another program) made safe for one log line: a tab
/// becomes a blank and every other control character (U+0000 to U+001F, U+007F to U+009F)
/// "\x" and two hex digits, so that the text can neither forge lines nor drive a terminal. Only
/// the first maxLength characters are kept; a longer text ends in "... (N more characters)".
String escapeForLog(const String& text, int maxLength = 1000);

} // namespace Str

namespace Utils {

/// Decimal point of the user's default locale, read once per process ("." when unavailable).
char16_t decimalPointCharacter();

/// Thousands separator of the user's default locale, read once per process ("," when the
/// locale cannot be built; 0 when the locale has none).
char16_t thousandsSeparatorCharacter();

} // namespace Utils

} // namespace Velmix

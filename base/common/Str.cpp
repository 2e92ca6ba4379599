/*
 * Builds display text from numbers, times and strings, and finds the user's locale separators. The
 * two separator functions read the locale through readUserLocale and cache the result in atomics;
 * getFormatted for counts and getTime take their separators from there, while getFormatted for
 * doubles uses std::to_chars and so ignores locales. Date and time fields go through twoDigits for
 * padding. The escaping functions work on one UTF-16 unit at a time and return a new String,
 * leaving their argument alone.
 */
#include "base/common/Str.h"

#include "base/common/Exception.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <string>

namespace Velmix {

namespace {

// Cached separators; 0 means not read yet. Atomic so that two threads filling one are harmless.
std::atomic<char16_t> g_decimalPoint{0};
std::atomic<char16_t> g_thousandsSeparator{0};

struct LocaleSeparators {
    char16_t decimalPoint;
    char16_t thousandsSeparator;
};

// Building std::locale("") throws when the environment names an unknown locale; the catch turns
// that into fixed separators, so callers need no error handling.
LocaleSeparators readUserLocale() {
    try {
        const std::locale user("");
        const auto& punct = std::use_facet<std::numpunct<wchar_t>>(user);
        // A separator that does not fit one UTF-16 unit becomes 0, which the callers treat as
        // none.
        const auto narrow = [](wchar_t c) { return (c > 0 && c <= 0xFFFF) ? char16_t(c) : char16_t(0); };
        return {narrow(punct.decimal_point()), narrow(punct.thousands_sep())};
    } catch (const std::exception&) {
        // The environment names a locale that is not installed.
        return {u'.', u','};
    }
}

// Keeps the last two digits: 7 gives "07" and 123 gives "23". The value must not be negative, or
// the characters would fall below '0'.
String twoDigits(int value) {
    const char16_t text[3] = {char16_t(u'0' + value / 10 % 10), char16_t(u'0' + value % 10), 0};
    return String(text, 2);
}

} // namespace

namespace Utils {

char16_t decimalPointCharacter() {
    // Relaxed order is enough because the character stands alone and no other data is published
    // with it.
    char16_t c = g_decimalPoint.load(std::memory_order_relaxed);
    if (c == 0) {
        c = readUserLocale().decimalPoint;
        if (c == 0) {
            // 0 marks an empty cache, so it must be replaced before the store.
            c = u'.';
        }
        g_decimalPoint.store(c, std::memory_order_relaxed);
    }
    return c;
}

char16_t thousandsSeparatorCharacter() {
    char16_t c = g_thousandsSeparator.load(std::memory_order_relaxed);
    if (c == 0) {
        c = readUserLocale().thousandsSeparator;
        g_thousandsSeparator.store(c, std::memory_order_relaxed);
    }
    return c;
}

} // namespace Utils

namespace Str {

String getFormatted(double value, int decimals) {
    if (decimals < 0) {
        decimals = 6;
    }
    // Digits past 1100 after the point are zeros for every double; pad instead of converting.
    const int converted = decimals < 1100 ? decimals : 1100;
    // The largest double has 309 digits before the point; with sign and point that is 311, so 320
    // plus the decimals always holds the result and to_chars cannot run out of room.
    std::string buffer(size_t(320 + converted), '\0');
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, converted);
    buffer.resize(std::size_t(result.ptr - buffer.data()));
    // Infinity and NaN are words, so zeros must not follow them. For 0.5 with 2000 decimals, 1100
    // are converted and 900 appended.
    if (decimals > converted && std::isfinite(value)) {
        buffer.append(std::size_t(decimals - converted), '0');
    }
    return String(buffer.c_str());
}

String getFormatted(std::uint64_t count) {
    // The division truncates: 99999999 is still printed in full, while 123456789 becomes 123 and
    // then "123 M".
    const bool millions = count >= 100000000ull;
    std::uint64_t v = millions ? count / 1000000ull : count;
    const char16_t separator = Utils::thousandsSeparatorCharacter();
    // The largest 64-bit count is reduced to 14 digits, which with 4 separators takes 18 places.
    char16_t reversed[40];
    int n = 0;
    int digits = 0;
    for (;;) {
        reversed[n++] = char16_t(u'0' + v % 10);
        v /= 10;
        ++digits;
        // Leaving after the digit is written gives "0" for zero, and leaving before the separator
        // keeps 999 from starting with one.
        if (v == 0) {
            break;
        }
        // A locale without a separator groups nothing.
        if (digits % 3 == 0 && separator != 0) {
            reversed[n++] = separator;
        }
    }
    String result;
    result.reserve(n + 2);
    while (n > 0) {
        result += reversed[--n];
    }
    if (millions) {
        result += u" M";
    }
    return result;
}

String getTime(int milliseconds, char16_t separator, int decimals) {
    // 64 bits, so that the smallest int has an absolute value too.
    const std::int64_t absolute = milliseconds < 0 ? -std::int64_t(milliseconds) : std::int64_t(milliseconds);
    String result;
    // The sign comes from the input and not from the printed fields, so -500 without decimals
    // gives "-0:00:00".
    if (milliseconds < 0) {
        result += u'-';
    }
    // Hours are neither padded nor wrapped at 24. For 3723004 the fields are 1, 62 % 60 = 2 and
    // 3723 % 60 = 3, giving "1:02:03".
    result += toString(absolute / 3600000);
    result += separator;
    result += twoDigits(int(absolute / 60000 % 60));
    result += separator;
    result += twoDigits(int(absolute / 1000 % 60));
    if (decimals > 0) {
        result += Utils::decimalPointCharacter();
        // Single precision on purpose: digits beyond the third follow from this arithmetic.
        float f = float(absolute % 1000) * 0.001f + 0.00001f;
        // Each turn moves the next digit in front of the point and cuts it off, so the fraction is
        // truncated, not rounded: 999 ms with two decimals gives "99". The small amount added
        // above keeps 4 ms from ending as "003" through float error.
        for (int i = 0; i < decimals; ++i) {
            f = f * 10.0f;
            const int d = int(f);
            result += char16_t(u'0' + d);
            f = f - float(d);
        }
    }
    return result;
}

String getIsoDate(const std::tm& time) {
    // std::tm counts years from 1900 and months from 0, so 124, 1, 9 gives "2024-02-09".
    return toString(time.tm_year + 1900) + u"-" + twoDigits(time.tm_mon + 1) + u"-" + twoDigits(time.tm_mday);
}

String getTimestamp(Flags<TimestampFormat> format) {
    // Read once for both parts, so date and time cannot come from different sides of midnight.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    String result;
    if (format.has(TimestampFormat::DATE)) {
        result += getIsoDate(local);
    }
    if (format.has(TimestampFormat::TIME)) {
        if (!result.isEmpty()) {
            result += u' ';
        }
        result += twoDigits(local.tm_hour) + u":" + twoDigits(local.tm_min) + u":" + twoDigits(local.tm_sec);
    }
    return result;
}

String getRenderPassMessage(int pass, int total) {
    // Widened before adding, so the largest int gives 2147483648 and does not overflow.
    const long long next = static_cast<long long>(pass) + 1;
    if (total > 0) {
        return u"Pass " + toString(next) + u"/" + toString(total);
    }
    if (pass != 0) {
        return u"Rendering pass " + toString(next);
    }
    return String(u"Rendering initial pass");
}

String getExportString(const String& text) {
    // Backslashes do not trigger quoting and are copied as they stand, even inside quotes. Empty
    // text stays empty.
    if (text.find(u' ') == String::nPos && text.find(u'\t') == String::nPos && text.find(u'"') == String::nPos) {
        return text;
    }
    String result;
    // Room for the outer quotes and two escapes; more escapes just make the string grow.
    result.reserve(text.length() + 4);
    result += u'"';
    for (char16_t c : text) {
        if (c == u'"') {
            result += u'\\';
        }
        result += c;
    }
    result += u'"';
    return result;
}

void throwReadExportedStringException(const String& message) {
    throw Exception(message);
}

String escapeFilename(const String& text) {
    if (text == String(u".")) {
        return String(u"_");
    }
    if (text == String(u"..")) {
        return String(u"__");
    }
    String result(text);
    // Each character is replaced by exactly one, so the length stays the same, but different names
    // can become equal: "a:b" and "a/b" both give "a_b".
    for (int i = 0; i < result.length(); ++i) {
        switch (result[i]) {
        case u'*':
        case u'"':
        case u'/':
        case u'\\':
        case u'[':
        case u']':
        case u':':
        case u';':
        case u'|':
        case u'=':
        case u',':
        case u'\n':
            result[i] = u'_';
            break;
        default:
            break;
        }
    }
    return result;
}

String escapeForLog(const String& text, int maxLength) {
    // A negative limit counts as 0. The limit applies to input characters, and an escaped one
    // takes four in the output, so the line can be longer than maxLength.
    const int kept = std::min(text.length(), std::max(maxLength, 0));
    String out;
    for (int i = 0; i < kept; ++i) {
        const char16_t c = text[i];
        if (c == u'\t') {
            out += u' ';
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            const char16_t digits[] = u"0123456789abcdef";
            // c is at most 0x9F here, so both indexes stay inside the table: 0x1B picks digits 1
            // and 11 and gives "\x1b".
            const char16_t code[] = {u'\\', u'x', digits[c >> 4], digits[c & 15], 0};
            out += code;
        } else {
            out += c;
        }
    }
    if (kept < text.length()) {
        out += "... (" + toString(text.length() - kept) + " more characters)";
    }
    return out;
}

} // namespace Str

} // namespace Velmix

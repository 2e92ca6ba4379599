/*
 * Keeps UTF-16 text in m_chars with a terminating zero one place past the counted size, and
 * converts it to and from one-byte text and UTF-8. Building and growing go through setLength,
 * which checks the length, grows the storage and writes that zero; assign and append sit on top of
 * it, and editing methods such as trim and replace use those two. Searches return an index or
 * nPos, which split and replace use to walk the text. A String without storage has a null
 * m_chars.data(), so reading code goes through cStr(), while writing code checks for null or sizes
 * the storage first.
 */
#include "base/common/String.h"

#include "base/common/BadAllocation.h"

#include <charconv>
#include <cstring>
#include <ostream>

namespace Velmix {

namespace {

constexpr char16_t REPLACEMENT_CHARACTER = 0xFFFD;

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

int lengthOf(const char16_t* text) {
    int n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Checks in std::size_t before narrowing to int, since a huge byte count cast first could turn
// negative or small. The limit excludes nPos itself, so a length never equals the "not found"
// value and length + 1 still fits an int.
int checkedLength(std::size_t n) {
    if (n >= std::size_t(String::nPos)) {
        throw BadAllocation();
    }
    return int(n);
}

// Only these six ASCII characters count as blank for trim(); others, such as U+00A0, stay.
bool isTrimmed(char16_t c) {
    return c == u'\n' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r' || c == u' ';
}

// Upper and lower ASCII letters lie 32 apart: 'A' is 65, 'a' is 97. Code units outside A-Z pass
// through, so case changes never alter a length or split a surrogate pair.
char16_t asciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
char16_t asciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

/// Decodes UTF-8 into out (which has room for length units); returns the count written. Each
/// maximal ill-formed subsequence becomes one U+FFFD; a zero byte ends the text.
int decodeUtf8(const unsigned char* in, std::size_t length, char16_t* out) {
    int written = 0;
    std::size_t i = 0;
    while (i < length && in[i] != 0) {
        const unsigned char b0 = in[i];
        if (b0 < 0x80) {
            out[written++] = b0;
            ++i;
            continue;
        }
        int needed;
        char32_t code;
        // lo and hi bound the next continuation byte. Some lead bytes narrow them for the first
        // continuation byte only; the loop below then restores 0x80..0xBF.
        unsigned char lo = 0x80, hi = 0xBF;
        // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII
        // characters.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            needed = 1;
            code = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            needed = 2;
            code = b0 & 0x0F;
            if (b0 == 0xE0) {
                // Refuses overlong forms: a smaller second byte would encode a value below U+0800,
                // which fits in two bytes. The 0x90 bound after 0xF0 does the same for values
                // below U+10000.
                lo = 0xA0;
            } else if (b0 == 0xED) {
                hi = 0x9F; // no surrogates
            }
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            needed = 3;
            code = b0 & 0x07;
            if (b0 == 0xF0) {
                lo = 0x90;
            } else if (b0 == 0xF4) {
                hi = 0x8F; // nothing above U+10FFFF
            }
        } else {
            // Stray continuation bytes and bytes that cannot start a sequence are replaced one at
            // a time.
            out[written++] = REPLACEMENT_CHARACTER;
            ++i;
            continue;
        }
        ++i;
        bool valid = true;
        for (int k = 0; k < needed; ++k) {
            // Past the end a zero stands in, which fails the range check, so a truncated sequence
            // ends as invalid without reading beyond the input.
            const unsigned char b = i < length ? in[i] : 0;
            // The offending byte is not consumed, because it may start a character itself: E2 41
            // gives U+FFFD and then 'A'.
            if (b < lo || b > hi) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits. E2 82 AC starts as 0x02, becomes 0x82 and ends
            // as 0x20AC.
            code = (code << 6) | (b & 0x3F);
            lo = 0x80;
            hi = 0xBF;
            ++i;
        }
        if (!valid) {
            out[written++] = REPLACEMENT_CHARACTER;
        } else if (code >= 0x10000) {
            // Values above the 16-bit range become a surrogate pair, ten bits in each half.
            // U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
            code -= 0x10000;
            out[written++] = char16_t(0xD800 + (code >> 10));
            out[written++] = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out[written++] = char16_t(code);
        }
    }
    return written;
}

/// Encodes UTF-16 as UTF-8 into out (null: only count); unpaired surrogates become replacement.
std::size_t encodeUtf8(const char16_t* in, int length, char* out, const char* replacement) {
    std::size_t n = 0;
    // Counting and writing share this path, so a first call with a null out yields exactly the
    // size that the second call fills. Callers must pass the same text and replacement both times.
    auto put = [&](unsigned char b) {
        if (out) {
            out[n] = char(b);
        }
        ++n;
    };
    for (int i = 0; i < length; ++i) {
        char32_t c = in[i];
        // The bound on i + 1 comes before the read of the next unit; a high surrogate in the last
        // position therefore counts as unpaired.
        if (isHighSurrogate(char16_t(c)) && i + 1 < length && isLowSurrogate(in[i + 1])) {
            // Reverses the split made in decodeUtf8: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. The extra ++i skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(char16_t(c)) || isLowSurrogate(char16_t(c))) {
            for (const char* r = replacement; *r; ++r) {
                put((unsigned char)*r);
            }
            continue;
        }
        if (c < 0x80) {
            put((unsigned char)c);
        } else if (c < 0x800) {
            put((unsigned char)(0xC0 | (c >> 6)));
            put((unsigned char)(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            put((unsigned char)(0xE0 | (c >> 12)));
            put((unsigned char)(0x80 | ((c >> 6) & 0x3F)));
            put((unsigned char)(0x80 | (c & 0x3F)));
        } else {
            put((unsigned char)(0xF0 | (c >> 18)));
            put((unsigned char)(0x80 | ((c >> 12) & 0x3F)));
            put((unsigned char)(0x80 | ((c >> 6) & 0x3F)));
            put((unsigned char)(0x80 | (c & 0x3F)));
        }
    }
    return n;
}

} // namespace

String::String(const char* text) {
    if (!text || !*text) {
        return;
    }
    const int n = checkedLength(std::strlen(text));
    char16_t* out = setLength(n);
    for (int i = 0; i < n; ++i) {
        // The cast through unsigned char matters where char is signed: byte 0xE9 would otherwise
        // widen to 0xFFE9 instead of U+00E9.
        out[i] = char16_t((unsigned char)text[i]);
    }
}

String::String(const char16_t* text) {
    if (text) {
        assign(text, lengthOf(text));
    }
}

String::String(const char16_t* text, int length) {
    if (text && length > 0) {
        assign(text, length);
    }
}

String::String(const String& other) {
    // An empty source may pass a null pointer here; assign then takes its length <= 0 path and
    // never reads it. The narrow copy is not carried over, as asciiCStr() rebuilds it on demand.
    assign(other.m_chars.data(), other.length());
}

String::String(String&& other) noexcept
    : m_chars(std::move(other.m_chars)), m_narrow(std::move(other.m_narrow)) {}

String& String::operator=(const String& other) {
    if (this != &other) {
        // The copy is finished before this object changes, so a failed allocation leaves the old
        // text in place.
        String copy(other);
        *this = std::move(copy);
    }
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        m_chars = std::move(other.m_chars);
        m_narrow = std::move(other.m_narrow);
    }
    return *this;
}

void String::assign(const char16_t* text, int length) {
    if (length <= 0) {
        clear();
        return;
    }
    const char16_t* old = m_chars.data();
    // setLength would write its zero first and could hit the source. Keeping 2 units from offset
    // 2, as trim() does for two leading blanks, would put the zero at index 2, the first unit to
    // be moved. The ranges may overlap too, hence memmove.
    if (old && text >= old && text < old + m_chars.capacity()) {
        // A part of this String's own text: it fits, so move it down before writing the zero.
        char16_t* data = m_chars.data();
        std::memmove(data, text, std::size_t(length) * sizeof(char16_t));
        m_chars.resize(length);
        data[length] = 0;
        return;
    }
    char16_t* out = setLength(length);
    std::memcpy(out, text, std::size_t(length) * sizeof(char16_t));
}

// Returns the buffer for the caller to fill, possibly at a new address, so pointers into the old
// text must not be used after the call. Throws before changing anything when the length is
// negative or reaches nPos.
char16_t* String::setLength(int length) {
    if (length < 0 || length >= nPos) {
        throw BadAllocation();
    }
    const int needed = length + 1;
    const int capacity = m_chars.capacity();
    if (capacity < needed) {
        // Doubling keeps repeated appends cheap, and long long keeps it from overflowing int. With
        // capacity 8, length 8 needs 9 and reserves 16; length 20 needs 21, more than 16, and
        // reserves exactly 21.
        const long long doubled = 2LL * capacity;
        m_chars.reserve(doubled > needed && doubled < nPos ? int(doubled) : needed);
    }
    m_chars.resize(length);
    char16_t* data = m_chars.data();
    // This index lies past the counted size but within the capacity, since at least length + 1
    // places were reserved.
    data[length] = 0;
    return data;
}

void String::reserve(int length) {
    if (length < 0 || length >= nPos) {
        throw BadAllocation();
    }
    if (length + 1 > m_chars.capacity()) {
        const int keep = this->length();
        m_chars.reserve(length + 1);
        // The terminator is not part of the counted size, so it is written again after growing.
        // For a String that had no storage this is its first zero.
        m_chars.data()[keep] = 0;
    }
}

void String::clear() {
    // Without storage there is nowhere to write a zero, and cStr() already returns the shared
    // empty text.
    if (m_chars.data()) {
        m_chars.resize(0);
        m_chars.data()[0] = 0;
    }
}

String String::fromUtf8(const char* text) {
    if (!text || !*text) {
        return String();
    }
    return fromUtf8(text, std::strlen(text));
}

String String::fromUtf8(const char* text, std::size_t length) {
    String result;
    if (!text || length == 0) {
        return result;
    }
    // One UTF-8 byte never gives more than one UTF-16 code unit.
    char16_t* out = result.setLength(checkedLength(length));
    const int written = decodeUtf8(reinterpret_cast<const unsigned char*>(text), length, out);
    // The first setLength reserved the worst case; this one cuts the size to what was decoded and
    // moves the zero there. Bytes C3 A9 reserve two units and keep one.
    result.setLength(written);
    return result;
}

char* String::toNative(const String& text, NarrowCharArray& array) {
    if (text.isEmpty()) {
        return nullptr;
    }
    // Measures first so the array can be sized exactly. A code unit can take three bytes, so the
    // result may exceed the int range even when the text does not; checkedLength catches that.
    const std::size_t bytes = encodeUtf8(text.cStr(), text.length(), nullptr, "_");
    array.reallocate(0, false);
    array.reallocate(checkedLength(bytes + 1), false);
    encodeUtf8(text.cStr(), text.length(), array.data(), "_");
    array[int(bytes)] = 0;
    return array.data();
}

std::string String::toUtf8() const {
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string result(encodeUtf8(cStr(), length(), nullptr, replacement), '\0');
    encodeUtf8(cStr(), length(), result.data(), replacement);
    return result;
}

void String::buildAscii() const {
    const int n = length();
    if (m_narrow.capacity() < n + 1) {
        m_narrow.reserve(n + 1);
    }
    // Unlike m_chars, m_narrow counts its terminating zero in its size.
    m_narrow.resize(n + 1);
    char* out = m_narrow.data();
    const char16_t* in = cStr();
    for (int i = 0; i < n; ++i) {
        out[i] = in[i] <= 0xFF ? char((unsigned char)in[i]) : '_';
    }
    out[n] = 0;
}

const char* String::asciiCStr() const {
    if (isEmpty()) {
        return "";
    }
    // Rebuilt on each call, because the writable operator[] can change the text without any notice
    // to the narrow copy.
    buildAscii();
    return m_narrow.data();
}

int String::find(const String& needle, int start, int end) const {
    if (start < 0) {
        start = 0;
    }
    const int m = needle.length();
    if (m == 0) {
        // Returned even when start lies past the end of the text, so callers that loop over
        // matches must rule out an empty needle themselves.
        return start;
    }
    const int n = length();
    // The last index where the needle still fits; negative when it is longer than the text, so the
    // loop never runs. end limits where a match may begin, not where it stops: length 10, needle 3
    // and end 5 lower last from 7 to 4.
    int last = n - m;
    if (end != nPos && end - 1 < last) {
        last = end - 1;
    }
    const char16_t* text = cStr();
    const char16_t* pattern = needle.cStr();
    for (int i = start; i <= last; ++i) {
        // Comparing the first unit avoids a memcmp call at most positions that cannot match.
        if (text[i] == pattern[0] && std::memcmp(text + i, pattern, std::size_t(m) * sizeof(char16_t)) == 0) {
            return i;
        }
    }
    return nPos;
}

int String::find(char16_t c, int start) const {
    const int n = length();
    const char16_t* text = cStr();
    for (int i = start < 0 ? 0 : start; i < n; ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    return nPos;
}

int String::findLast(const String& needle, int start) const {
    const int n = length();
    const int m = needle.length();
    if (m > n || start < 0) {
        return nPos;
    }
    // An empty needle matches at once here, giving the smaller of start and the length.
    int i = n - m;
    if (start < i) {
        i = start;
    }
    const char16_t* text = cStr();
    for (; i >= 0; --i) {
        if (std::memcmp(text + i, needle.cStr(), std::size_t(m) * sizeof(char16_t)) == 0) {
            return i;
        }
    }
    return nPos;
}

int String::findLast(char16_t c, int start) const {
    const char16_t* text = cStr();
    int i = length() - 1;
    if (start < i) {
        i = start;
    }
    for (; i >= 0; --i) {
        if (text[i] == c) {
            return i;
        }
    }
    return nPos;
}

bool String::startsWith(const String& prefix) const {
    const int m = prefix.length();
    // The length test must come first, as it keeps memcmp inside this text. An empty prefix
    // matches any String.
    return m <= length() && std::memcmp(cStr(), prefix.cStr(), std::size_t(m) * sizeof(char16_t)) == 0;
}

bool String::endsWith(const String& suffix) const {
    const int m = suffix.length();
    return m <= length() &&
           std::memcmp(cStr() + length() - m, suffix.cStr(), std::size_t(m) * sizeof(char16_t)) == 0;
}

String String::substr(int start, int count) const {
    const int n = length();
    if (start < 0) {
        start = 0;
    }
    if (start >= n || count <= 0) {
        return String();
    }
    const int available = n - start;
    // Comparing count with the remainder avoids computing start + count, which would overflow for
    // the default nPos. Length 5 and start 3 give 2 units.
    return String(cStr() + start, count < available ? count : available);
}

String& String::trim() {
    const int n = length();
    const char16_t* text = cStr();
    int first = 0;
    while (first < n && isTrimmed(text[first])) {
        ++first;
    }
    int last = n;
    // Stopping at first handles text made only of blanks: both indexes meet at the end, and assign
    // gets length 0 and clears.
    while (last > first && isTrimmed(text[last - 1])) {
        --last;
    }
    if (first > 0 || last < n) {
        assign(text + first, last - first);
    }
    return *this;
}

Stack<String> String::split(const String& separator) const {
    Stack<String> pieces;
    // An empty separator would be found at start again and again without advancing, so the whole
    // text becomes the single piece.
    if (separator.isEmpty()) {
        pieces.push(*this);
        return pieces;
    }
    int start = 0;
    for (;;) {
        const int found = find(separator, start);
        if (found == nPos) {
            // The rest is pushed even when empty, so there is one more piece than separators:
            // "a,,b" gives "a", "" and "b", and "a," gives "a" and "".
            pieces.push(substr(start));
            return pieces;
        }
        pieces.push(substr(start, found - start));
        start = found + separator.length();
    }
}

String& String::replace(const String& what, const String& with) {
    if (what.isEmpty()) {
        return *this;
    }
    int found = find(what);
    if (found == nPos) {
        return *this;
    }
    // Building aside leaves this text unchanged until the final move, so what and with may refer
    // to this very String. Matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba".
    String result;
    int start = 0;
    while (found != nPos) {
        result.append(cStr() + start, found - start);
        result += with;
        start = found + what.length();
        found = find(what, start);
    }
    result.append(cStr() + start, length() - start);
    *this = std::move(result);
    return *this;
}

String& String::toIdentifier() {
    const int n = length();
    for (int i = 0; i < n; ++i) {
        const char16_t c = m_chars[i];
        // Digits are kept in first position too, so the result may begin with one.
        const bool keep = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!keep) {
            m_chars[i] = u'_';
        }
    }
    if (n == 0) {
        assign(u"BLANK", 5);
    }
    return *this;
}

String String::toLower() const {
    String result(*this);
    for (int i = 0; i < result.length(); ++i) {
        result.m_chars[i] = asciiLower(result.m_chars[i]);
    }
    return result;
}

String String::toUpper() const {
    String result(*this);
    for (int i = 0; i < result.length(); ++i) {
        result.m_chars[i] = asciiUpper(result.m_chars[i]);
    }
    return result;
}

bool String::equalsIgnoreCase(const String& other) const {
    if (length() != other.length()) {
        return false;
    }
    for (int i = 0; i < length(); ++i) {
        if (asciiLower(m_chars[i]) != asciiLower(other.m_chars[i])) {
            return false;
        }
    }
    return true;
}

String& String::append(const char16_t* text, int count) {
    if (count <= 0) {
        return *this;
    }
    const int n = length();
    // Written as a subtraction because n + count could overflow int.
    if (count > nPos - 1 - n) {
        throw BadAllocation();
    }
    // text may point into this String: keep its offset across a reallocation.
    const char16_t* old = m_chars.data();
    const bool inside = old && text >= old && text < old + m_chars.capacity();
    const std::ptrdiff_t offset = inside ? text - old : 0;
    char16_t* out = setLength(n + count);
    // The source is found again by offset in the possibly new buffer, so a String can append
    // itself: "ab" becomes "abab". The first unit copied overwrites the old terminator.
    std::memmove(out + n, inside ? out + offset : text, std::size_t(count) * sizeof(char16_t));
    return *this;
}

String& String::operator+=(const String& other) {
    return append(other.cStr(), other.length());
}

String& String::operator+=(const char16_t* text) {
    return text ? append(text, lengthOf(text)) : *this;
}

String& String::operator+=(const char* text) {
    return *this += String(text);
}

String& String::operator+=(char16_t c) {
    // c is a by-value parameter, so its address stays valid even when the argument was a unit of
    // this String and the storage moves.
    return append(&c, 1);
}

bool String::operator==(const String& other) const noexcept {
    const int n = length();
    return n == other.length() && std::memcmp(cStr(), other.cStr(), std::size_t(n) * sizeof(char16_t)) == 0;
}

bool String::operator<(const String& other) const noexcept {
    const int n = length() < other.length() ? length() : other.length();
    const char16_t* a = cStr();
    const char16_t* b = other.cStr();
    for (int i = 0; i < n; ++i) {
        // Compares unit values because memcmp would order by bytes, which differs on little-endian
        // machines. Surrogate pairs therefore sort before U+E000..U+FFFF. When one text is a
        // prefix of the other, the shorter comes first.
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return length() < other.length();
}

// Depends only on the code units, so Strings equal under operator== hash alike, as
// std::unordered_map requires.
std::size_t String::hash() const noexcept {
    // FNV-1a over the code units.
    std::uint64_t h = 1469598103934665603ull;
    const char16_t* text = cStr();
    for (int i = 0; i < length(); ++i) {
        h = (h ^ text[i]) * 1099511628211ull;
    }
    return std::size_t(h);
}

String operator+(const String& left, const String& right) {
    String result;
    // Reserving the full length up front spares the two appends a reallocation.
    result.reserve(left.length() + right.length());
    result += left;
    result += right;
    return result;
}

String operator+(const char* left, const String& right) {
    return String(left) + right;
}

String operator+(const char16_t* left, const String& right) {
    return String(left) + right;
}

String operator+(const String& left, const char* right) {
    return left + String(right);
}

String operator+(const String& left, const char16_t* right) {
    String result(left);
    result += right;
    return result;
}

String operator+(const String& left, char16_t right) {
    String result(left);
    result += right;
    return result;
}

// Appends into the temporary's own storage and passes it on, so a chain such as a + b + c extends
// one buffer instead of copying at each step.
String operator+(String&& left, const String& right) {
    left += right;
    return std::move(left);
}

String operator+(String&& left, const char16_t* right) {
    left += right;
    return std::move(left);
}

String operator+(String&& left, const char* right) {
    left += right;
    return std::move(left);
}

void PrintTo(const String& text, std::ostream* out) {
    *out << '"' << text.toUtf8() << '"';
}

namespace Detail {

String formatSigned(long long value) {
    char buffer[32];
    // to_chars writes no terminator, so the zero is added at result.ptr before the buffer is read
    // as text. The longest value has 20 characters, which leaves ample room.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    *result.ptr = 0;
    return String(buffer);
}

String formatUnsigned(unsigned long long value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    *result.ptr = 0;
    return String(buffer);
}

String formatDouble(double value) {
    // to_chars never looks at the process locale; general with precision 6 is printf's %g.
    char buffer[64];
    // One byte is held back for that zero. 1234567.0 gives 1.23457e+06, and 0.5 stays 0.5.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::general, 6);
    *result.ptr = 0;
    return String(buffer);
}

} // namespace Detail

} // namespace Velmix

#pragma once
// The text type of the whole system: UTF-16 code units (char16_t; surrogate pairs are two units).
//
// Conversions:
//  - String(const char*) and asciiCStr() use the one-byte rule: byte b <-> U+00bb; code units above
//    U+00FF narrow to "_". Use them for ASCII literals and for narrow texts of that rule.
//  - fromUtf8 / fromNative / toNative / toUtf8 convert UTF-8 (the native narrow text on this system):
//    invalid UTF-8 becomes U+FFFD, never an error.
//
// Thread rules: a String is a value; concurrent reads are safe except asciiCStr(), which writes the
// narrow copy. Share a String between threads through cStr() or give each thread its own copy.

#include "base/common/Stack.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

namespace Velmix {

class String {
public:
    using NarrowCharArray = Array<char, HeapAllocator, int>;

    /// Result of a search that finds nothing; as a length or end argument: up to the end.
    static constexpr int nPos = 2147483647;

    String() noexcept = default;
    /// Zero-terminated narrow text, byte b -> U+00bb; null gives an empty String.
    String(const char* text);
    /// Zero-terminated UTF-16 text; null gives an empty String.
    String(const char16_t* text);
    /// length code units (zeros included) from text.
    String(const char16_t* text, int length);

    String(const String& other);
    String(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    ~String() = default;

    static String fromUtf16(const char16_t* text) { return String(text); }
    /// Zero-terminated UTF-8; null or empty gives an empty String.
    static String fromUtf8(const char* text);
    /// length bytes of UTF-8 (zeros stop the text).
    static String fromUtf8(const char* text, std::size_t length);
    static String fromUtf8(const std::string& text) { return fromUtf8(text.data(), text.size()); }
    /// Native narrow text, which is UTF-8 here.
    static String fromNative(const char* text) { return fromUtf8(text); }
    /// Writes the text as zero-terminated native (UTF-8) bytes into array and returns its data; an
    /// empty String returns null and leaves the array alone. Unpaired surrogates become "_".
    static char* toNative(const String& text, NarrowCharArray& array);
    /// UTF-8 form (unpaired surrogates become U+FFFD); for file names and C library calls.
    std::string toUtf8() const;

    /// Zero-terminated UTF-16 text; never null.
    const char16_t* cStr() const noexcept { return m_chars.data() ? m_chars.data() : emptyText(); }
    /// Zero-terminated narrow copy (byte b <-> U+00bb, others "_"); never null. Valid until the next
    /// change of this String or the next call.
    const char* asciiCStr() const;

    int length() const noexcept { return m_chars.size(); }
    bool isEmpty() const noexcept { return m_chars.size() == 0; }

    char16_t operator[](int index) const noexcept { return m_chars[index]; }
    char16_t& operator[](int index) noexcept { return m_chars[index]; }
    const char16_t* begin() const noexcept { return cStr(); }
    const char16_t* end() const noexcept { return cStr() + length(); }

    /// Smallest index i in [start, min(end - 1, length - needle length)] where needle occurs; an
    /// empty needle gives start; nPos when there is none.
    int find(const String& needle, int start = 0, int end = nPos) const;
    int find(char16_t c, int start = 0) const;
    /// Largest index i <= start where needle occurs (nPos: search from the end); nPos when none.
    int findLast(const String& needle, int start = nPos) const;
    int findLast(char16_t c, int start = nPos) const;
    bool contains(const String& needle) const { return find(needle) != nPos; }
    bool startsWith(const String& prefix) const;
    bool endsWith(const String& suffix) const;

    /// min(count, length - start) code units from start; a start at or past the end (or negative
    /// count) gives an empty String, a negative start counts as 0.
    String substr(int start, int count = nPos) const;

    /// In place: removes leading and trailing "\n\t\v\f\r ".
    String& trim();
    /// Pieces between occurrences of separator (which must not be empty); an empty String gives
    /// one empty piece.
    Stack<String> split(const String& separator) const;
    /// In place, left to right, replacements not searched again; what must not be empty.
    String& replace(const String& what, const String& with);
    /// In place: code units outside 0-9, A-Z, a-z, "_" become "_"; an empty result becomes "BLANK".
    String& toIdentifier();
    /// Copies with ASCII letters changed; other code units stay.
    String toLower() const;
    String toUpper() const;
    /// Equality with ASCII letters compared without regard to case.
    bool equalsIgnoreCase(const String& other) const;

    String& operator+=(const String& other);
    String& operator+=(const char16_t* text);
    String& operator+=(const char* text);
    String& operator+=(char16_t c);
    /// Appends count code units from text.
    String& append(const char16_t* text, int count);

    /// Makes room for length code units without changing the text.
    void reserve(int length);
    /// Empties the text, keeping the storage.
    void clear();

    bool operator==(const String& other) const noexcept;
    /// Order by code unit values (sorting, ordered maps).
    bool operator<(const String& other) const noexcept;

    std::size_t hash() const noexcept;

protected:
    /// Fills the narrow copy: byte b for U+00bb, "_" for the rest, then a zero.
    void buildAscii() const;

private:
    // One object for every empty text: separate evaluations of a literal may give different
    // addresses, which would break begin()/end() pairs of an empty String.
    static constexpr char16_t EMPTY_TEXT[1] = {0};
    static const char16_t* emptyText() noexcept { return EMPTY_TEXT; }
    /// Sets the length, growing the storage to max(2 * capacity, length + 1) when needed, and
    /// writes the terminating zero. New code units are left for the caller to fill.
    char16_t* setLength(int length);
    void assign(const char16_t* text, int length);

    Stack<char16_t> m_chars;
    mutable Stack<char> m_narrow;
};

String operator+(const String& left, const String& right);
String operator+(const char* left, const String& right);
String operator+(const char16_t* left, const String& right);
String operator+(const String& left, const char* right);
String operator+(const String& left, const char16_t* right);
String operator+(const String& left, char16_t right);
String operator+(String&& left, const String& right);
String operator+(String&& left, const char16_t* right);
String operator+(String&& left, const char* right);

/// GoogleTest printing (UTF-8).
void PrintTo(const String& text, std::ostream* out);

namespace Detail {
String formatSigned(long long value);
String formatUnsigned(unsigned long long value);
/// General notation, 6 significant digits, as a default output stream writes it ("C" rules).
String formatDouble(double value);
} // namespace Detail

/// The text a default output stream writes for the value (classic rules, precision 6): integers in
/// plain decimal, float and double in general notation with 6 significant digits, bool as 1 or 0,
/// a character as itself, narrow zero-terminated text widened byte by byte.
template <typename T>
String toString(const T& value) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        return String(value ? u"1" : u"0");
    } else if constexpr (std::is_same_v<V, char16_t> || std::is_same_v<V, wchar_t>) {
        const char16_t text[2] = {char16_t(value), 0};
        return String(text, 1);
    } else if constexpr (std::is_same_v<V, char>) {
        const char text[2] = {value, 0};
        return String(text);
    } else if constexpr (std::is_enum_v<V>) {
        return toString(std::underlying_type_t<V>(value));
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        return Detail::formatSigned(value);
    } else if constexpr (std::is_integral_v<V>) {
        return Detail::formatUnsigned(value);
    } else if constexpr (std::is_floating_point_v<V>) {
        return Detail::formatDouble(double(value));
    } else if constexpr (std::is_same_v<V, String>) {
        return value;
    } else {
        static_assert(std::is_convertible_v<const T&, String>, "toString: unsupported type");
        return String(value);
    }
}

} // namespace Velmix

namespace std {
template <>
struct hash<Velmix::String> {
    std::size_t operator()(const Velmix::String& text) const noexcept { return text.hash(); }
};
} // namespace std

#pragma once
// The one path type: every file name that crosses an interface travels as a FilePath.
//
// The text is stored exactly as given (no separator conversion, case folding or trimming). Every
// operation counts both "/" and "\" as separators, mixed freely, so paths written on Windows
// ("D:\scenes\tex.png") split and join like native ones. Joins insert "/" (NATIVE_SEPARATOR).
// The file system sees nativeStr(): every "\" turned into "/", passed to the C library as UTF-8.
// A value type: copyable, movable; the default path is empty.

#include "base/common/String.h"

#include <iosfwd>
#include <string>
#include <tuple>

namespace Velmix {

class FilePath {
public:
    /// The separator that joins insert.
    static const char NATIVE_SEPARATOR[];
    /// fileName() / split() flag: cut the extension off the file name.
    static constexpr unsigned long NO_EXTENSION = 1;

    FilePath() noexcept = default;
    explicit FilePath(const String& text) : m_text(text) {}
    explicit FilePath(String&& text) noexcept : m_text(std::move(text)) {}
    explicit FilePath(const char16_t* text) : m_text(text) {}

    /// Same length and the same code units; case-sensitive; "\" differs from "/".
    bool operator==(const FilePath& other) const noexcept { return m_text == other.m_text; }
    bool operator!=(const FilePath& other) const noexcept { return !(m_text == other.m_text); }
    /// Code-unit order (unsigned 16-bit); a prefix is less than the longer text.
    bool operator<(const FilePath& other) const noexcept;

    /// Appends with exactly one separator between the parts when both have text: when this path
    /// ends with a separator and other starts with one, one character of other is dropped; when
    /// neither has one, NATIVE_SEPARATOR is inserted. Separators present are never rewritten.
    FilePath& operator/=(const String& other);
    FilePath& operator/=(const FilePath& other) { return *this /= other.m_text; }
    FilePath operator/(const String& other) const;
    FilePath operator/(const FilePath& other) const { return *this / other.m_text; }

    void clear() { m_text.clear(); }
    bool isEmpty() const noexcept { return m_text.isEmpty(); }
    /// The text exactly as stored.
    const String& str() const noexcept { return m_text; }

    /// Copy with every "\" replaced by "/"; for messages, XML and anything shown to users.
    String genericStr() const;
    /// The form the file system is given: every "\" replaced by "/".
    String nativeStr() const;
    /// nativeStr() as UTF-8, for C library calls.
    std::string nativeUtf8() const;

    /// Text before the last separator (without it); empty when there is no separator.
    String parentDirectory() const;
    /// Text after the last separator (all of it when there is none); with NO_EXTENSION the text
    /// from the last "." on is cut off when that dot lies after the first character of the name.
    String fileName(unsigned long flags = 0) const;
    /// Text after the last "." of the path when that dot lies after the first character of the
    /// file name; otherwise empty. Case unchanged.
    String extension() const;
    /// (parentDirectory(), fileName(flags & NO_EXTENSION), extension()).
    std::tuple<String, String, String> split(unsigned long flags = 0) const;

    /// Absolute canonical path with "/" separators: symbolic links, "." and ".." resolved by the
    /// file system for the part of the path that exists, the rest resolved by text. Empty for an
    /// empty path or when the working directory cannot be read.
    FilePath normalized() const;

private:
    /// Index of the last "/" or "\", or -1.
    int lastSeparator() const noexcept;

    String m_text;
};

/// GoogleTest printing.
void PrintTo(const FilePath& path, std::ostream* out);

} // namespace Velmix

namespace std {
template <>
struct hash<Velmix::FilePath> {
    std::size_t operator()(const Velmix::FilePath& path) const noexcept { return path.str().hash(); }
};
} // namespace std

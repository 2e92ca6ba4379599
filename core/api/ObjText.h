#pragma once
// The statements of the OBJ subset that both OBJ readers take, the standalone's geometry-file
// reader and the core's mesh file (the proxy's and the batch re-save's): one line at a time, in
// its one-byte form, as the C library's "%d" and "%g" would read it.
//
//   v x y z  (or "v<TAB>")   position          vn x y z   normal
//   vt u v [w]               mapping coordinate
//   f v/t/n v/t/n v/t/n [v/t/n]   a triangle or quadrilateral (more corners: the first four)
//   f v//n v//n v//n [v//n]       the same, every corner taking mapping coordinate 1
//   a N p0/../pN/t/n0/../nN  (three corners)   a triangle moving over N + 1 motion samples
//
// Indices are 1-based, as written; the readers check them against what the file has defined so
// far. Each reader decides what the other lines mean. The message texts are the ones the readers
// report.
//
// Stateless; callable from any thread. The statements readers parse line by line are inline, for
// files of millions of lines.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace Velmix::ObjText {

constexpr char16_t ILLEGAL_COORDINATES[] = u"Illegal coordinates definition";
constexpr char16_t NOT_FINITE[] = u"Coordinates must be finite numbers";
constexpr char16_t UNKNOWN_COORDINATE[] = u"Unknown coordinate type";
constexpr char16_t INVALID_FACE[] = u"Invalid face declaration";
constexpr char16_t INVALID_ANIMATED_FACE[] = u"Invalid animated face declaration";
constexpr char16_t INVALID_VERTEX_INDEX[] = u"Invalid vertex index";
constexpr char16_t INVALID_NORMAL_INDEX[] = u"Invalid normal index";
constexpr char16_t USEMTL_NOT_A_NUMBER[] =
    u"Incorrect usemtl declaration - Only numerical indices are allowed in OBJ files.";

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline void skipSpace(std::string_view s, std::size_t& i) {
    while (i < s.size() && isSpace(s[i])) {
        ++i;
    }
}

/// "%d" from position i: blanks skipped, an optional sign, digits; false (i unchanged) when there
/// is no number or it does not fit 32 bits.
inline bool parseInt(std::string_view s, std::size_t& i, std::int32_t& value) {
    std::size_t at = i;
    skipSpace(s, at);
    if (at < s.size() && s[at] == '+') {
        ++at;
        if (at < s.size() && s[at] == '-') {
            return false;
        }
    }
    const auto result = std::from_chars(s.data() + at, s.data() + s.size(), value);
    if (result.ec != std::errc()) {
        return false;
    }
    i = std::size_t(result.ptr - s.data());
    return true;
}

/// "%g" from position i: blanks skipped, an optional sign, a decimal number, inf or nan; a
/// magnitude beyond float reads as infinity.
inline bool parseFloat(std::string_view s, std::size_t& i, float& value) {
    std::size_t at = i;
    skipSpace(s, at);
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        negative = s[at] == '-';
        ++at;
        if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
            return false;
        }
    }
    const auto result = std::from_chars(s.data() + at, s.data() + s.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Magnitudes beyond float come out infinite (or zero), as the C library reads them.
        value = std::numeric_limits<float>::infinity();
    } else if (result.ec != std::errc()) {
        return false;
    }
    if (negative) {
        value = -value;
    }
    i = std::size_t(result.ptr - s.data());
    return true;
}

/// Up to n "%g" values from the start of s; how many were read.
inline int scanFloats(std::string_view s, float* values, int n) {
    std::size_t i = 0;
    for (int k = 0; k < n; ++k) {
        if (!parseFloat(s, i, values[k])) {
            return k;
        }
    }
    return n;
}

/// scanf over a pattern of literals, blanks (any run of white space, also none) and '%' (one
/// "%d"): how many values were converted before the first mismatch.
inline int scanInts(std::string_view s, std::string_view pattern, std::int32_t* values) {
    std::size_t i = 0;
    int n = 0;
    for (char p : pattern) {
        if (p == ' ') {
            skipSpace(s, i);
        } else if (p == '%') {
            if (!parseInt(s, i, values[n])) {
                return n;
            }
            ++n;
        } else {
            if (i >= s.size() || s[i] != p) {
                return n;
            }
            ++i;
        }
    }
    return n;
}

/// What a line is, by its first character: nothing to read (empty, "#", "g", "o", "s"), a
/// coordinate line ("v..."), a face ("f"), a moving face ("a") or a line of words (the rest).
enum class LineKind { SKIPPED, COORDINATES, FACE, ANIMATED_FACE, WORDS };
inline LineKind kindOf(std::string_view line) {
    switch (line.empty() ? '#' : line[0]) {
    case '#':
    case 'g':
    case 'o':
    case 's': return LineKind::SKIPPED;
    case 'v': return LineKind::COORDINATES;
    case 'f': return LineKind::FACE;
    case 'a': return LineKind::ANIMATED_FACE;
    default: return LineKind::WORDS;
    }
}

/// A 1-based index names one of count elements (compared as unsigned numbers, so 0 and negative
/// indices never do).
inline bool inRange(std::int32_t oneBased, std::int64_t count) {
    return std::uint32_t(oneBased) - 1u < std::uint64_t(count);
}

enum class CoordinateKind { POSITION, NORMAL, MAPPING };

struct Coordinates {
    CoordinateKind kind = CoordinateKind::POSITION;
    /// A mapping coordinate without a third number has w = 0. Normals are as written.
    float v[3] = {0.f, 0.f, 0.f};
};

/// A line whose first character is 'v': null when it is a coordinate line, else the reason it is
/// not one (ILLEGAL_COORDINATES, NOT_FINITE or UNKNOWN_COORDINATE).
inline const char16_t* readCoordinates(std::string_view line, Coordinates& out) {
    out.v[0] = out.v[1] = out.v[2] = 0.f;
    const int n = line.size() > 2 ? scanFloats(line.substr(2), out.v, 3) : 0;
    const char kind = line.size() > 1 ? line[1] : '\0';
    // The count comes first: "vp 1" is an illegal definition, not an unknown type.
    if (n < (kind == 't' ? 2 : 3)) {
        return ILLEGAL_COORDINATES;
    }
    if (kind == 't' && n < 3) {
        out.v[2] = 0.f;
    }
    if (!std::isfinite(out.v[0]) || !std::isfinite(out.v[1]) || !std::isfinite(out.v[2])) {
        return NOT_FINITE;
    }
    switch (kind) {
    case ' ':
    case '\t': out.kind = CoordinateKind::POSITION; return nullptr;
    case 'n': out.kind = CoordinateKind::NORMAL; return nullptr;
    case 't': out.kind = CoordinateKind::MAPPING; return nullptr;
    default: return UNKNOWN_COORDINATE;
    }
}

struct Face {
    /// 3 or 4.
    int corners = 0;
    std::int32_t position[4] = {};
    std::int32_t mapping[4] = {};
    std::int32_t normal[4] = {};
};

/// An "f" line; false when it has neither corner form (INVALID_FACE).
inline bool readFace(std::string_view line, Face& face) {
    std::int32_t values[12];
    const int full = scanInts(line, "f %/%/% %/%/% %/%/% %/%/%", values);
    if (full == 9 || full == 12) {
        face.corners = full / 3;
        for (int k = 0; k < face.corners; ++k) {
            face.position[k] = values[3 * k];
            face.mapping[k] = values[3 * k + 1];
            face.normal[k] = values[3 * k + 2];
        }
        return true;
    }
    const int plain = scanInts(line, "f %//% %//% %//% %//%", values);
    if (plain != 6 && plain != 8) {
        return false;
    }
    face.corners = plain / 2;
    for (int k = 0; k < face.corners; ++k) {
        face.position[k] = values[2 * k];
        face.mapping[k] = 1;
        face.normal[k] = values[2 * k + 1];
    }
    return true;
}

/// The triangles of a face as corner numbers: (0, 1, 2), and (0, 2, 3) for a quadrilateral.
constexpr int FACE_TRIANGLES[2][3] = {{0, 1, 2}, {0, 2, 3}};

struct AnimatedFace {
    /// Motion samples (N + 1).
    int keys = 0;
    /// Per corner: one position and one normal index per sample, and the mapping index.
    std::vector<std::int32_t> positions[3];
    std::vector<std::int32_t> normals[3];
    std::int32_t mapping[3] = {};
};

enum class AnimatedFaceRead { OK, BAD_STEPS, BAD_CORNERS };
/// An "a" line: BAD_STEPS when N is missing or below 1, BAD_CORNERS when a corner is cut short
/// (both INVALID_ANIMATED_FACE). The index lists grow only as the line provides numbers.
AnimatedFaceRead readAnimatedFace(std::string_view line, AnimatedFace& face);

/// The first word of a line (after leading blanks), ASCII letters lower-cased; end is set to
/// where it ends.
std::string firstWord(std::string_view line, std::size_t& end);

} // namespace Velmix::ObjText

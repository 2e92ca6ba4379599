#include "core/api/ObjText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Velmix::ObjText {

bool parseInt(std::string_view s, std::size_t& i, std::int32_t& value) {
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

bool parseFloat(std::string_view s, std::size_t& i, float& value) {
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

int scanFloats(std::string_view s, float* values, int n) {
    std::size_t i = 0;
    for (int k = 0; k < n; ++k) {
        if (!parseFloat(s, i, values[k])) {
            return k;
        }
    }
    return n;
}

int scanInts(std::string_view s, std::string_view pattern, std::int32_t* values) {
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

const char16_t* readCoordinates(std::string_view line, Coordinates& out) {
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

bool readFace(std::string_view line, Face& face) {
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

AnimatedFaceRead readAnimatedFace(std::string_view line, AnimatedFace& face) {
    std::size_t i = 1;
    std::int32_t steps = 0;
    if (!parseInt(line, i, steps) || steps < 1) {
        return AnimatedFaceRead::BAD_STEPS;
    }
    // One character after each number, the last normal of a corner excepted.
    const auto separator = [&] {
        skipSpace(line, i);
        if (i >= line.size()) {
            return false;
        }
        ++i;
        return true;
    };
    for (int k = 0; k < 3; ++k) {
        face.positions[k].clear();
        face.normals[k].clear();
    }
    for (int k = 0; k < 3; ++k) {
        for (std::int64_t j = 0; j <= steps; ++j) {
            if (!parseInt(line, i, face.positions[k].emplace_back()) || !separator()) {
                return AnimatedFaceRead::BAD_CORNERS;
            }
        }
        if (!parseInt(line, i, face.mapping[k]) || !separator()) {
            return AnimatedFaceRead::BAD_CORNERS;
        }
        for (std::int64_t j = 0; j <= steps; ++j) {
            if ((j > 0 && !separator()) || !parseInt(line, i, face.normals[k].emplace_back())) {
                return AnimatedFaceRead::BAD_CORNERS;
            }
        }
    }
    face.keys = int(face.positions[0].size());
    return AnimatedFaceRead::OK;
}

std::string firstWord(std::string_view line, std::size_t& end) {
    std::size_t i = 0;
    skipSpace(line, i);
    end = i;
    while (end < line.size() && !isSpace(line[end])) {
        ++end;
    }
    std::string word(line.substr(i, end - i));
    for (char& c : word) {
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return word;
}

} // namespace Velmix::ObjText

#include "core/api/ObjText.h"

namespace Velmix::ObjText {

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

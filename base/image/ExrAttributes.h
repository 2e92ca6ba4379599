#pragma once
// Attributes of an OpenEXR header beyond the format's own: what an image file or a frame-buffer
// dump says about the render that made it (statistics, colour mapping).

#include <OpenEXR/ImfForward.h>

#include <array>
#include <string>
#include <vector>

namespace Velmix {

struct ExrAttribute {
    enum class Type { INT, FLOAT, STRING, M44F };

    static ExrAttribute ofInt(std::string name, int value);
    static ExrAttribute ofFloat(std::string name, float value);
    static ExrAttribute ofString(std::string name, std::string value);
    /// A 4 x 4 matrix, row after row.
    static ExrAttribute ofMatrix(std::string name, const float (&value)[4][4]);

    std::string name;
    Type type = Type::INT;
    int intValue = 0;
    float floatValue = 0.f;
    std::string text;
    std::array<float, 16> matrix{};
};

/// In the order they are inserted (the file keeps them sorted by name).
using ExrAttributes = std::vector<ExrAttribute>;

/// Inserts each attribute into the header; one of the same name and type already there is replaced.
void insertExrAttributes(Imf::Header& header, const ExrAttributes& attributes);

} // namespace Velmix

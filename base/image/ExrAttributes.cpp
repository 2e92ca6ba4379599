#include "base/image/ExrAttributes.h"

#include <ImathMatrix.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <utility>

namespace Velmix {

ExrAttribute ExrAttribute::ofInt(std::string name, int value) {
    ExrAttribute a;
    a.name = std::move(name);
    a.type = Type::INT;
    a.intValue = value;
    return a;
}

ExrAttribute ExrAttribute::ofFloat(std::string name, float value) {
    ExrAttribute a;
    a.name = std::move(name);
    a.type = Type::FLOAT;
    a.floatValue = value;
    return a;
}

ExrAttribute ExrAttribute::ofString(std::string name, std::string value) {
    ExrAttribute a;
    a.name = std::move(name);
    a.type = Type::STRING;
    a.text = std::move(value);
    return a;
}

ExrAttribute ExrAttribute::ofMatrix(std::string name, const float (&value)[4][4]) {
    ExrAttribute a;
    a.name = std::move(name);
    a.type = Type::M44F;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            a.matrix[std::size_t(row * 4 + column)] = value[row][column];
        }
    }
    return a;
}

void insertExrAttributes(Imf::Header& header, const ExrAttributes& attributes) {
    for (const ExrAttribute& a : attributes) {
        switch (a.type) {
        case ExrAttribute::Type::INT:
            header.insert(a.name, Imf::IntAttribute(a.intValue));
            break;
        case ExrAttribute::Type::FLOAT:
            header.insert(a.name, Imf::FloatAttribute(a.floatValue));
            break;
        case ExrAttribute::Type::STRING:
            header.insert(a.name, Imf::StringAttribute(a.text));
            break;
        case ExrAttribute::Type::M44F: {
            const float* m = a.matrix.data();
            header.insert(a.name, Imf::M44fAttribute(Imath::M44f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8],
                                                                 m[9], m[10], m[11], m[12], m[13], m[14], m[15])));
            break;
        }
        }
    }
}

} // namespace Velmix

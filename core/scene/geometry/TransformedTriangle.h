#pragma once
// A triangle in world space: corner 0, the edges to corners 1 and 2, the unit geometric normal
// normalize(edge1 x edge2), the area, the unit corner shading normals and the map-index starts.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "core/scene/geometry/TransformedPrimitive.h"

#include <cstdint>

namespace Velmix {

class TransformedTriangle final : public Abstract::TransformedPrimitive {
public:
    Pos p0;
    Dir edge1;
    Dir edge2;
    Dir normal;
    float area = 0.f;
    Dir normals[3];
    std::int32_t mapIndexStart[3] = {-1, -1, -1};
};

} // namespace Velmix

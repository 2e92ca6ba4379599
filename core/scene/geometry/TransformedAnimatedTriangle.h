#pragma once
// A moving triangle in world space: per key, corner 0, the edges, the unit geometric normal, the
// area and the unit corner shading normals; the map-index starts do not move.

#include "base/geometry/AnimatedType.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "core/scene/geometry/TransformedPrimitive.h"

#include <cstdint>

namespace Velmix {

class TransformedAnimatedTriangle final : public Abstract::TransformedPrimitive {
public:
    AnimatedType<Pos> p0;
    AnimatedType<Dir> edge1;
    AnimatedType<Dir> edge2;
    AnimatedType<Dir> normal;
    AnimatedType<float> area;
    AnimatedType<Dir> normals[3];
    std::int32_t mapIndexStart[3] = {-1, -1, -1};
};

} // namespace Velmix

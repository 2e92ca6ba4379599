#pragma once
// A triangle: indices into its group's vertex and normal arrays (one triple per motion key, or
// one triple in place), the start of each corner's mapping indices in the group's map-index
// table (negative: no mapping data), and which edges are visible (edge k lies opposite
// corner k; the wire shader reads them).

#include "base/geometry/AnimatedType.h"
#include "core/api/IndexTriple.h"
#include "core/api/PrimitiveData.h"

namespace Velmix {

class TriangleData : public Abstract::PrimitiveData {
public:
    AnimatedType<IndexTriple> vertexIndices;
    AnimatedType<IndexTriple> normalIndices;
    std::int32_t mapIndexStart[3] = {-1, -1, -1};
    std::uint8_t edgeVisible[3] = {1, 1, 1};
};

} // namespace Velmix

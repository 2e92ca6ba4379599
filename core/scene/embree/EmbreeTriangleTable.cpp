#include "core/scene/embree/EmbreeTriangleTable.h"

#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/Triangle.h"

namespace Velmix {

EmbreeTriangleTable::EmbreeTriangleTable(const GeometryGroup& group, int count) {
    m_entries.reallocate(count, false);
    for (int i = 0; i < count; ++i) {
        const Triangle& triangle = static_cast<const Triangle&>(*group.primitive(i));
        TriangleHitEntry& entry = m_entries[i];
        for (int k = 0; k < 3; ++k) {
            entry.corners[k] = group.vertices[triangle.vertexIndices[k]];
            entry.normals[k] = group.normals[triangle.normalIndices[k]];
            entry.mapStart[k] = triangle.mapStart[k];
        }
        entry.primitive = group.primitive(i);
        entry.materialId = triangle.materialId;
    }
}

} // namespace Velmix

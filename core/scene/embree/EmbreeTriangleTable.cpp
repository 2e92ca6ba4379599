#include "core/scene/embree/EmbreeTriangleTable.h"

#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/Triangle.h"

#include <sys/mman.h>

namespace Velmix {

namespace {

constexpr std::uint64_t HUGE_PAGE = std::uint64_t(2) << 20;

} // namespace

void* HitTableAllocator::allocateBytes(std::uint64_t size) {
    if (size < 2 * HUGE_PAGE) {
        return velmixMallocAligned(size, 128);
    }
    void* ptr = velmixMallocAligned(size, HUGE_PAGE);
    // Advice only: without transparent huge pages the table stays on small pages.
    madvise(ptr, (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE, MADV_HUGEPAGE);
    return ptr;
}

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

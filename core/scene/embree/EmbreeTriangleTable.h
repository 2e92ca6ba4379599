#pragma once
// What completing a hit on a static triangle reads, gathered per triangle in Embree's order:
// corners, corner normals, map-index starts, material id and the primitive. A hit then reads one
// 128-byte entry (two adjacent cache lines) instead of the group's primitive pointer, the
// primitive and the group's vertex and normal arrays one after the other, which on large meshes
// are as many cache misses.
//
// Built on the render thread with the Embree parts of a group; read by every rendering thread.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"

#include <cstdint>

namespace Velmix {

class GeometryGroup;

namespace Abstract {
class Primitive;
}

/// The copy of one static triangle's completion data; the same values as in the group.
struct alignas(64) TriangleHitEntry {
    Pos corners[3];
    Dir normals[3];
    Abstract::Primitive* primitive = nullptr;
    std::int32_t materialId = -1;
    std::uint32_t mapStart[3] = {0, 0, 0};
};

static_assert(sizeof(TriangleHitEntry) == 128, "two cache lines per entry");

/// Entries on 128-byte boundaries; large tables on huge pages where the system grants them (a
/// hit reads one entry at random: with small pages nearly every hit would also miss the
/// translation buffer).
using HitTableAllocator = LargeBlockAllocator<128>;

class EmbreeTriangleTable : public Noncopyable {
public:
    /// The entries of the group's primitives [0, count), every one a static `Triangle`.
    EmbreeTriangleTable(const GeometryGroup& group, int count);

    const TriangleHitEntry& operator[](int i) const { return m_entries[i]; }
    const TriangleHitEntry* data() const { return m_entries.data(); }
    int size() const { return m_entries.size(); }

private:
    Array<TriangleHitEntry, HitTableAllocator, int> m_entries;
};

} // namespace Velmix

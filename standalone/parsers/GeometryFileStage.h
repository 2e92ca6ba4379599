#pragma once
// One geometry file of a group that takes its triangles from several files. The mesh readers
// fill the stage as they would fill the group: positions, normals and mapping coordinates go
// straight into the group (after what it holds), while the map-index table, the channel count
// (tag) and the triangles stay with the stage. Once every file is read, addStagedTriangles adds
// the triangles of all stages with one corner layout for the whole group: every mapped corner
// gets a run of as many entries as the file with the most channels has, channels a file lacks
// pointing at a (0, 0, 0) coordinate. Triangles without mapping keep none.
//
// Thread rules: one stage per file read; a group's stages are filled and added on one thread.

#include "core/api/IGeometryGroup.h"
#include "core/api/TriangleData.h"

#include <vector>

namespace Velmix {

class GeometryFileStage final : public IGeometryGroup {
public:
    /// target receives the coordinates now and the triangles in addStagedTriangles; it must
    /// outlive the stage.
    explicit GeometryFileStage(IGeometryGroup& target) : m_target(target) {}

    Stack<Pos>& getVertices() override { return m_target.getVertices(); }
    Stack<Dir>& getNormals() override { return m_target.getNormals(); }
    Stack<Pos>& getMapCoords() override { return m_target.getMapCoords(); }
    /// The file's own table: its entries name coordinates of the group.
    Stack<std::int32_t>& getMapIndices() override { return m_mapIndices; }
    /// Keeps a triangle for addStagedTriangles and gives null; anything else reaches the group.
    IPrimitive* addPrimitive(const Abstract::PrimitiveData& data) override;
    /// The triangles kept.
    int primitiveCount() const override { return int(m_triangles.size()); }
    /// Null: kept triangles are no primitives yet.
    IPrimitive* getPrimitive(int) const override { return nullptr; }
    void clearPrimitives() override { m_triangles.clear(); }
    IInstance* addInstance(const AnimatedType<AffineTm>& transform, std::uint64_t value,
                           Abstract::InstanceData* data) override {
        return m_target.addInstance(transform, value, data);
    }
    int instanceCount() const override { return m_target.instanceCount(); }
    void clearInstances() override { m_target.clearInstances(); }
    void setTag(int tag) override { m_tag = tag; }
    int getTag() const override { return m_tag; }

    /// Entries per mapped corner: the tag when set, else one when the table holds any.
    int channelCount() const;

private:
    friend void addStagedTriangles(IGeometryGroup& group, const std::vector<const GeometryFileStage*>& stages);

    IGeometryGroup& m_target;
    Stack<std::int32_t> m_mapIndices;
    int m_tag = -1;
    std::vector<TriangleData> m_triangles;
};

/// Adds the kept triangles of every stage, in stage order, to the group (see above) and sets the
/// group's channel count when any triangle is mapped. Passes on the group's Exception for a
/// triangle it refuses.
void addStagedTriangles(IGeometryGroup& group, const std::vector<const GeometryFileStage*>& stages);

} // namespace Velmix

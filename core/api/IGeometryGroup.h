#pragma once
// A unit of geometry that hosts fill: shared vertex, normal and mapping-coordinate stores, the
// primitives built from descriptions, and the instances that place the group in the world.
// Made and destroyed only by IScene. Filled from one thread at a time; several groups may be
// filled at once.

#include "base/common/Memory.h"
#include "base/common/Stack.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/AnimatedType.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"

#include <cstdint>

namespace Velmix {

class IInstance;
class IPrimitive;

namespace Abstract {
class InstanceData;
class PrimitiveData;
} // namespace Abstract

class IGeometryGroup : public Polymorphic {
public:
    /// Vertex positions, for the host to fill before adding the primitives that use them.
    virtual Stack<Pos>& getVertices() = 0;
    /// Vertex normals, filled like the vertices.
    virtual Stack<Dir>& getNormals() = 0;
    /// Mapping coordinates.
    virtual Stack<Pos>& getMapCoords() = 0;
    /// Map-index table: each triangle corner owns one entry per mapping channel, from its start.
    virtual Stack<std::int32_t>& getMapIndices() = 0;
    /// Builds a primitive from the description and returns it; a displaced triangle is queued
    /// for displacement and gives null. Throws Exception for an index outside the group's
    /// arrays (naming the group and the primitive) and STOP for an unknown description type.
    virtual IPrimitive* addPrimitive(const Abstract::PrimitiveData& data) = 0;
    virtual int primitiveCount() const = 0;
    /// Primitive i, 0 <= i < primitiveCount().
    virtual IPrimitive* getPrimitive(int i) const = 0;
    virtual void clearPrimitives() = 0;
    /// Places the group with an object-to-world transform; value is the host's, returned by
    /// shading; the instance owns data (may be null).
    virtual IInstance* addInstance(const AnimatedType<AffineTm>& transform, std::uint64_t value,
                                   Abstract::InstanceData* data) = 0;
    virtual int instanceCount() const = 0;
    virtual void clearInstances() = 0;
    /// The number of mapping channels, stored by the host; -1 until set.
    virtual void setTag(int tag) = 0;
    virtual int getTag() const = 0;
};

} // namespace Velmix

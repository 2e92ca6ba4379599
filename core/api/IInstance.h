#pragma once
// One placement of a geometry group in the world: an animated transform, material sets and host
// data. Made by IGeometryGroup::addInstance; owned by its group.

#include "base/common/Memory.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/AnimatedType.h"
#include "core/api/IMaterialSet.h"

#include <cstdint>

namespace Velmix {

namespace Abstract {
class InstanceData;
}

class IInstance : public Polymorphic {
public:
    /// Appends one material set and returns its index. Slot k takes the host's slot k (or slot
    /// 0 when slot k is empty), left empty when visibility flag k is false or the material is
    /// not one of the core's.
    virtual int addMaterial(const IMaterialSet& set) = 0;
    /// Removes every material set.
    virtual void clearMaterials() = 0;
    virtual int materialCount() const = 0;
    /// The host data given to addInstance; may be null.
    virtual Abstract::InstanceData* getInstanceData() const = 0;
    /// Object-to-world transform, with motion keys evenly spaced over the shutter.
    virtual void setTransform(const AnimatedType<AffineTm>& transform) = 0;
    /// The group id in the upper 32 bits, the instance's index in its group at creation below.
    virtual std::int64_t getId() const = 0;
};

} // namespace Velmix

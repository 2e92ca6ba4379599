#pragma once
// The core's instance: places its group with an animated object-to-world transform (keeping the
// inverse of every key), holds its material sets and the host's data. Owned by its group;
// read-only while a frame renders.

#include "base/common/AutoPtr.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/AnimatedType.h"
#include "core/api/BBox.h"
#include "core/api/IInstance.h"
#include "core/api/InstanceData.h"
#include "core/scene/geometry/MaterialSet.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>

namespace Velmix {

class GeometryGroup;
struct PortalTriangle;

namespace Abstract {
class Light;
class Material;
} // namespace Abstract

class SceneInstance final : public IInstance {
public:
    /// Made by GeometryGroup::addInstance, which then sets the transform.
    SceneInstance(GeometryGroup& group, std::int64_t id, std::uint64_t value, Abstract::InstanceData* data);
    ~SceneInstance() override;

    int addMaterial(const IMaterialSet& set) override;
    void clearMaterials() override;
    int materialCount() const override { return int(materials.size()); }
    Abstract::InstanceData* getInstanceData() const override { return instanceData.get(); }
    void setTransform(const AnimatedType<AffineTm>& transform) override;
    std::int64_t getId() const override { return id; }

    /// The material of a primitive's material id for a ray type, or null when the surface is
    /// invisible to it. A negative id (-1 is the default) takes the first set; other ids take
    /// set id modulo the set count. Without any set there is no material.
    Abstract::Material* getMaterial(std::int32_t materialId, int rayType) const {
        const int count = int(materials.size());
        if (count == 0) {
            return nullptr;
        }
        // Ids below the count (the usual case) need no division.
        const int set = materialId < 0 ? 0 : materialId < count ? materialId : materialId % count;
        return materials[set].slots[rayType].get();
    }

    /// World-to-object transform at a time of the shutter.
    AffineTm worldToObject(float time) const { return inverseTransforms.getValue(time); }
    /// Object-to-world transform at a time: the inverse of the interpolated inverse keys, or the
    /// transform in place.
    AffineTm objectToWorld(float time) const {
        return transform.isAnimated() ? inverseTransforms.getValue(time).inverse() : transform.getSample(0);
    }

    /// The world box of an object-space box over the shutter times [start, end] as the rays see
    /// the instance (through the blended inverse keys): conservative for any motion, exactly the
    /// box of the end poses for translation, the box under the transform for a static instance.
    /// Times are clamped to [0, 1]; an empty box stays empty.
    BBox worldBoundsOver(const BBox& objectBox, float start, float end) const;

    GeometryGroup& getGroup() const { return *group; }
    std::uint64_t getValue() const { return hostValue; }

    /// Inverse of every key of the transform (or of the value in place).
    AnimatedType<AffineTm> inverseTransforms;
    /// The transform as given.
    AnimatedType<AffineTm> transform;
    /// Inverse of the transform at the middle of the shutter.
    AffineTm midInverse;
    /// The lights and portal records made for the instance's emitting and portal primitives by
    /// the light setup, indexed by the primitives' light and portal indices; not owned.
    boost::container::small_vector<Abstract::Light*, 4> lights;
    boost::container::small_vector<PortalTriangle*, 4> portals;
    boost::container::small_vector<MaterialSet, 4> materials;
    AutoPtr<Abstract::InstanceData> instanceData;
    std::uint64_t hostValue;
    GeometryGroup* group;
    std::int64_t id;
    /// The largest translation length over all keys (-1 before the transform is set).
    float maxTranslation = -1.f;
    /// The largest mean row length of the 3 x 3 part over all keys.
    float scaleMeasure = 0.f;
};

} // namespace Velmix

#include "core/scene/geometry/SceneInstance.h"

#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/MotionKeys.h"

namespace Velmix {

SceneInstance::SceneInstance(GeometryGroup& owner, std::int64_t instanceId, std::uint64_t value,
                             Abstract::InstanceData* data)
    : instanceData(data), hostValue(value), group(&owner), id(instanceId) {}

SceneInstance::~SceneInstance() = default;

int SceneInstance::addMaterial(const IMaterialSet& set) {
    MaterialSet converted;
    for (int k = 0; k < RAY_TYPE_COUNT; ++k) {
        if (!set.visible[k]) {
            continue;
        }
        const SharedPtr<IMaterial>& given = set.materials[k] ? set.materials[k] : set.materials[0];
        converted.slots[k] = given.dynamicCast<Abstract::Material>();
    }
    materials.push_back(converted);
    group->materialsChanged = 1;
    return int(materials.size()) - 1;
}

void SceneInstance::clearMaterials() {
    materials.clear();
    group->materialsChanged = 1;
}

void SceneInstance::setTransform(const AnimatedType<AffineTm>& newTransform) {
    transform = newTransform;
    maxTranslation = -1.f;
    scaleMeasure = 0.f;
    midInverse = transform.getValue(0.5f).inverse();
    const int n = transform.getSamplesCount();
    inverseTransforms.setSamplesCount(n);
    const int keys = n >= 2 ? n : 1;
    for (int k = 0; k < keys; ++k) {
        const AffineTm& key = transform.getSample(k);
        inverseTransforms.getSample(k) = key.inverse();
        const float translation = translationLength(key);
        if (translation > maxTranslation) {
            maxTranslation = translation;
        }
        const float scale = meanRowLength(key);
        if (scale > scaleMeasure) {
            scaleMeasure = scale;
        }
    }
    group->instancesChanged = 1;
}

} // namespace Velmix

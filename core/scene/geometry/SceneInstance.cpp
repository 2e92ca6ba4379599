#include "core/scene/geometry/SceneInstance.h"

#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/MotionBounds.h"
#include "core/scene/geometry/MotionKeys.h"

#include <algorithm>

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

BBox SceneInstance::worldBoundsOver(const BBox& objectBox, float start, float end) const {
    const int n = inverseTransforms.getSamplesCount();
    if (n == 0 || !transform.isAnimated()) {
        return objectBox.transformed(transform.getSample(0));
    }
    if (!objectBox.isValid()) {
        return BBox();
    }
    start = start > 0.f ? std::min(start, 1.f) : 0.f;
    end = end > start ? std::min(end, 1.f) : start;
    // Key positions as the rays compute them: x = (n - 1) t, segment int(x), weight x - int(x).
    const float last = float(n - 1);
    const float first = last * start;
    const float final = last * end;
    BBox result;
    for (int k = 0; k < n - 1; ++k) {
        if (final < float(k) || first > float(k + 1)) {
            continue;
        }
        const float from = std::clamp(first - float(k), 0.f, 1.f);
        const float to = std::clamp(final - float(k), from, 1.f);
        result.grow(Detail::blendedInverseBounds(inverseTransforms.getSample(k), inverseTransforms.getSample(k + 1),
                                                 objectBox, from, to));
    }
    return result;
}

} // namespace Velmix

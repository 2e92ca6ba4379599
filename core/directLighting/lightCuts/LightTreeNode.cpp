#include "core/directLighting/lightCuts/LightTreeNode.h"

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/image/ies/DirectionDistribution.h"
#include "core/directLighting/EmissionPlane.h"
#include "core/directLighting/lightCuts/ClusterRecord.h"
#include "core/directLighting/lightCuts/HierarchicalSolverSettings.h"
#include "core/directLighting/lightCuts/LightCone.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightMath.h"
#include "core/scene/materials/Material.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Velmix {

LightTreeNode::LightTreeNode(std::int32_t nodeId, Abstract::Light* leafLight, float power,
                             const BBox& positionBox, const BBox& directionBox, const BBox& emissionCenterBox,
                             float leafProbability, float exponent,
                             const HierarchicalSolverSettings& settings)
    : light(leafLight), flags(LEAF), id(nodeId), intensity(power), invIntensity(1.f / power) {
    light->treeNode = this;
    setBounds(positionBox, directionBox, emissionCenterBox);
    coneSin2 = 1.f - coneCos * coneCos;

    material = light->material;
    instance = light->instance;
    const Abstract::DirectionDistribution* profile = nullptr;
    if (material) {
        const MtlEmissionParams& emission = material->properties.emission;
        if (emission.twosided) {
            flags |= TWO_SIDED_LEAF;
        }
        profile = emission.ies.get();
    } else {
        // Nothing says which side emits: both may.
        flags |= TWO_SIDED_LEAF;
    }
    if (profile) {
        flags |= IES | ONLY_IES;
        exponentRange = Float4(0.f, 0.f, exponent, exponent);
        if (Detail::isZero(profile->getHemisphereDirection())) {
            flags |= TWO_SIDED_LEAF;
        }
    } else {
        flags |= NO_IES;
        exponentRange = Float4(exponent, exponent, 0.f, 0.f);
    }
    if (flags & TWO_SIDED_LEAF) {
        flags |= TWO_SIDED;
        if (!(flags & IES)) {
            flags |= TWO_SIDED_PLAIN;
        }
    }
    if (light->hasEmissionCenter()) {
        flags |= EMISSION_CENTER;
    }

    setPlane(EmissionPlane::ofLight(*light, positionBox, directionBox, emissionCenterBox));

    probability = leafProbability;
    invProbabilityWithLocal = 1.f / (probability + settings.localFraction);
}

LightTreeNode::LightTreeNode(std::int32_t nodeId, LightTreeNode* leftChild, LightTreeNode* rightChild,
                             const ClusterRecord& survivor, const HierarchicalSolverSettings& settings)
    : left(leftChild), right(rightChild), id(nodeId) {
    left->parent = this;
    right->parent = this;
    intensity = right->intensity + left->intensity;
    invIntensity = 1.f / intensity;
    setBounds(survivor.positionBox, survivor.directionBox, survivor.emissionCenterBox);
    coneSin2 = 1.f - coneCos * coneCos;

    // One plane for both children when their normals (nearly) agree.
    setPlane(EmissionPlane::merge(left->plane(), Pos(left->center & xyzMask()), right->plane(),
                                  Pos(right->center & xyzMask()), Pos(center & xyzMask())));

    const std::uint32_t both = left->flags & right->flags;
    const std::uint32_t either = left->flags | right->flags;
    if (both & ONLY_IES) {
        flags |= ONLY_IES;
    } else if (both & NO_IES) {
        flags |= NO_IES;
    }
    flags |= either & (TWO_SIDED | TWO_SIDED_PLAIN);
    flags |= both & EMISSION_CENTER;

    const Float4 lo = min(left->exponentRange, right->exponentRange);
    const Float4 hi = max(left->exponentRange, right->exponentRange);
    exponentRange = Float4(lo[0], hi[1], lo[2], hi[3]);
    material = left->material == right->material ? left->material : nullptr;
    instance = left->instance == right->instance ? left->instance : nullptr;
    probability = right->probability + left->probability;
    invProbabilityWithLocal = 1.f / (probability + settings.localFraction);
}

LightTreeNode::LightTreeNode(std::int32_t nodeId, Abstract::Light* environmentLight, float nodeIntensity,
                             float nodeProbability, const HierarchicalSolverSettings& settings)
    : light(environmentLight), flags(LEAF | ENVIRONMENT), id(nodeId), intensity(nodeIntensity),
      invIntensity(1.f / nodeIntensity), probability(nodeProbability) {
    light->treeNode = this;
    invProbabilityWithLocal = 1.f / (probability + settings.localFraction);
}

LightTreeNode::~LightTreeNode() {
    freeChildren();
}

void LightTreeNode::freeChildren() {
    // Depth first, left before right, with a stack of our own.
    std::vector<LightTreeNode*> pending;
    if (right) {
        pending.push_back(right);
    }
    if (left) {
        pending.push_back(left);
    }
    left = nullptr;
    right = nullptr;
    while (!pending.empty()) {
        LightTreeNode* node = pending.back();
        pending.pop_back();
        if (node->right) {
            pending.push_back(node->right);
        }
        if (node->left) {
            pending.push_back(node->left);
        }
        node->left = nullptr;
        node->right = nullptr;
        delete node;
    }
}

void LightTreeNode::setBounds(const BBox& positionBox, const BBox& directionBox,
                              const BBox& emissionCenterBox) {
    center = (positionBox.minimum + positionBox.maximum) * 0.5f;
    halfExtent = (positionBox.maximum - positionBox.minimum) * 0.5f;
    emissionCenterMid = (emissionCenterBox.minimum + emissionCenterBox.maximum) * 0.5f;
    emissionCenterHalfExtent = (emissionCenterBox.maximum - emissionCenterBox.minimum) * 0.5f;
    const Detail::LightCone cone = Detail::coneOfDirectionBox(directionBox);
    coneAxis = cone.axis;
    coneCos = cone.cos;
}

EmissionPlane LightTreeNode::plane() const {
    EmissionPlane result;
    if (flags & EMISSION_PLANE) {
        result.point = Pos(planePoint & xyzMask());
        result.normal = Dir(planeNormal & xyzMask());
        result.slack = planeSlack;
        result.exists = true;
    }
    return result;
}

void LightTreeNode::setPlane(const EmissionPlane& plane) {
    planePoint = plane.point.asFloat4() & xyzMask();
    planeNormal = plane.normal.asFloat4() & xyzMask();
    planeSlack = plane.slack;
    if (plane.exists) {
        flags |= EMISSION_PLANE;
    } else {
        flags &= ~std::uint32_t(EMISSION_PLANE);
    }
}

} // namespace Velmix

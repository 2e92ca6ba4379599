#include "core/directLighting/lightCuts/LightTreeNode.h"

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/image/ies/DirectionDistribution.h"
#include "core/directLighting/lightCuts/ClusterRecord.h"
#include "core/directLighting/lightCuts/HierarchicalSolverSettings.h"
#include "core/directLighting/lightCuts/LightCone.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightMath.h"
#include "core/scene/materials/Material.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Velmix {

namespace {

/// Planes whose normals stray further than this chord from the node's normal are not merged: the
/// widened test would no longer cull anything worth the work.
constexpr float MAX_PLANE_SLACK = 0.1f;

Dir xyz(const Float4& v) {
    return Dir(v & xyzMask());
}

/// The chord |a - b| of two unit vectors at the angle between them plus a further angle.
float chordOfAngle(float angle) {
    return 2.f * std::sin(0.5f * std::min(angle, float(M_PI)));
}

float angleBetween(const Dir& a, const Dir& b) {
    return std::acos(std::clamp(dot(a, b), -1.f, 1.f));
}

bool sameBox(const BBox& a, const BBox& b) {
    return (signMask(equal(a.minimum, b.minimum)) & 7) == 7 &&
           (signMask(equal(a.maximum, b.maximum)) & 7) == 7;
}

} // namespace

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

    // The emission plane is used only where it confines the light's emission: a light measuring
    // its emission from a centre elsewhere, or moving during the frame, may light receivers
    // behind the plane it reports. Without a profile the light emits around its shading normals,
    // which may lean away from the plane's normal; the slack covers that lean.
    clearPlane();
    Pos point;
    Dir normal;
    if (!(flags & EMISSION_CENTER) && light->emissionHalfSpace(-1.f, point, normal) &&
        sameBox(light->bounds(0.f), positionBox) && sameBox(light->bounds(1.f), positionBox)) {
        normal = normalize(normal);
        float slack = 0.f;
        if (!(flags & IES)) {
            const float lean = coneCos >= 1.f ? angleBetween(normal, xyz(coneAxis))
                                              : angleBetween(normal, xyz(coneAxis)) + std::acos(coneCos);
            slack = lean > 0.f ? chordOfAngle(lean) : 0.f;
        }
        if (slack <= MAX_PLANE_SLACK && std::isfinite(dot(normal, Dir(point.asFloat4() & xyzMask())))) {
            // The emitter itself may reach halfExtent away from the centre the test measures
            // from: the plane moves back by that much of the slack.
            const float back = slack * xyz(halfExtent).length();
            planePoint = (point - normal * back).asFloat4() & xyzMask();
            planeNormal = normal.asFloat4() & xyzMask();
            planeSlack = slack;
            flags |= EMISSION_PLANE;
        }
    }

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

    // One plane for both children when their normals (nearly) agree. The node keeps the left
    // normal; the plane point moves back far enough, and the slack grows by the right normal's
    // lean, that every receiver lit by a light below still passes the node's test.
    clearPlane();
    const Dir n = xyz(left->planeNormal);
    const Dir nRight = xyz(right->planeNormal);
    if ((left->flags & EMISSION_PLANE) && (right->flags & EMISSION_PLANE) &&
        dot(n, nRight) >= 0.9998999834f) {
        const float lean = (n - nRight).length();
        const float slack = std::max(left->planeSlack, right->planeSlack + lean);
        if (slack <= MAX_PLANE_SLACK) {
            const Pos c(center & xyzMask());
            const auto offsetOf = [&](const LightTreeNode& child, float extraLean) {
                const Pos childPoint(child.planePoint & xyzMask());
                const Pos childCenter(child.center & xyzMask());
                return dot(n, childPoint - c) - child.planeSlack * (c - childCenter).length() -
                       extraLean * (c - childPoint).length();
            };
            const float offset = std::min(offsetOf(*left, 0.f), offsetOf(*right, lean));
            if (std::isfinite(offset)) {
                planePoint = (c + n * offset).asFloat4() & xyzMask();
                planeNormal = n.asFloat4();
                planeSlack = slack;
                flags |= EMISSION_PLANE;
            }
        }
    }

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

void LightTreeNode::clearPlane() {
    planePoint = Float4(-std::numeric_limits<float>::infinity(), 0.f, 0.f, 0.f);
    planeNormal = Float4(1.f, 0.f, 0.f, 0.f);
    planeSlack = 0.f;
}

} // namespace Velmix

#pragma once
// What decides, for one material id of a node, the converted material and the displaced
// geometry: the material (or the node when it has none), an instance colour, the displacement
// (from the material, possibly replaced by a displacement modifier on the node) and the node's
// rendering properties. It keys the translation's material cache and, compared between
// interactive updates, decides whether a node's geometry must be built again.
//
// Thread rules: built under the scene parser's lock (it reads host objects); a plain value after.

#include "host/objects/HostMath.h"
#include "host/objects/HostTypes.h"

#include <cstdint>
#include <limits>

namespace Velmix {

namespace Host {
class INode;
class Mtl;
class Modifier;
class Texmap;
class UVGen;
} // namespace Host

/// A node's rendering properties that every material converter applies.
struct ObjState {
    bool visibleDirect = true;
    bool visibleReflect = true;
    bool visibleRefract = true;
    bool castsShadows = true;
    float visibility = 1.f;
};

struct DisplacementInfo {
    Host::Texmap* map = nullptr;
    float levelMin = 0.f;
    float levelMax = 0.f;
    /// Map values below it are cut flat; minus infinity is off.
    float waterLevel = 0.f;
    bool flagA = true;
    bool flagB = true;
    /// 0 height, 1 vector in the tangent space of mapChannel, 2 vector in another space.
    std::uint8_t vectorMode = 0;
    std::int32_t mapChannel = -1;
    bool vectorFlag = true;
    /// The consumer multiplies levelMax by it.
    float vectorScale = 1.f;
};

struct NodeRenderInfo {
    /// colour: given only for scattered instances.
    NodeRenderInfo(Host::INode* node, Host::Mtl* material, Host::Mtl* displacementMaterial, const Host::Color* colour,
                   Host::TimeValue t);
    NodeRenderInfo() = default;

    /// The material, or the node when there is none.
    const void* keyObject = nullptr;
    /// The given colour (no material), else -1000 in every lane.
    float instanceColor[4] = {-1000.f, -1000.f, -1000.f, -1000.f};
    DisplacementInfo displacement;
    ObjState objState;
};

/// Whether two displacements differ: the maps, or (with a map) a level by 1e-4 or more, or any
/// other field.
bool displacementDiffers(const DisplacementInfo& a, const DisplacementInfo& b);
/// Orders by the displacement only (maps, then the first differing field).
bool displacementLess(const DisplacementInfo& a, const DisplacementInfo& b);
/// The material cache's order: instance colour, material, displacement, then the visibility
/// flags and the visibility.
bool renderInfoLess(const NodeRenderInfo& a, const NodeRenderInfo& b);

DisplacementInfo resolveMaterialDisplacement(Host::Mtl* material, Host::TimeValue t);
void applyDisplacementModifier(Host::Modifier* modifier, Host::TimeValue t, DisplacementInfo& info);
void setDisplacementMap(Host::Texmap* map, Host::TimeValue t, DisplacementInfo& info);
Host::UVGen* findUVGen(Host::Texmap* map);

} // namespace Velmix

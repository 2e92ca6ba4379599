#pragma once
// The host's data on every core instance the translation makes: the node, the node reported to
// host maps, its colour, object id, instance index, the render infos of its materials and the
// per-instance hash. Allocated with the base library's allocator and owned by the core instance.

#include "base/common/Stack.h"
#include "base/geometry/Float4.h"
#include "core/api/InstanceData.h"
#include "hostplugin/velmixApi/NodeRenderInfo.h"

#include <cstdint>

namespace Velmix {

class MaxInstanceData : public Abstract::InstanceData {
public:
    MaxInstanceData(Host::INode* node, int objectId, const Float4& colour, int instanceIndex, Host::INode* shadingNode,
                    const Stack<NodeRenderInfo>& renderInfos);

    /// A scattered instance's colour, else the node's wire colour (r, g, b / 255, -1 / 255).
    Float4 instanceColor;
    Host::INode* node;
    /// The scatter, particle or instancer node of a scattered instance, else the node.
    Host::INode* shadingNode;
    int objectId;
    /// -1 for a plain node.
    int instanceIndex;
    Stack<NodeRenderInfo> renderInfos;
    /// A particle's index that host maps see as the material id; -1 none.
    int materialIdOverride = -1;
    Host::TimeValue particleAge = 0;
    Host::TimeValue particleLifeSpan = 0;
    std::uint64_t hash;

    /// The hash of the node's and the shading node's names and an index (see the .cpp).
    static std::uint64_t computeHash(Host::INode* node, Host::INode* shadingNode, std::int64_t index);
};

} // namespace Velmix

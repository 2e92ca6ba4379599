/*
 * Builds the data attached to a core instance and computes its hash from the names of its two
 * nodes and its index, so the value does not depend on node addresses, colour or object id.
 */
#include "hostplugin/velmixApi/MaxInstanceData.h"

#include "host/objects/Node.h"

namespace Velmix {

namespace {

// Even a zero byte changes a non-zero state, through the multiplication and the shifts.
std::uint64_t mix(std::uint64_t h, std::uint8_t b) {
    h ^= std::uint64_t(b) | (std::uint64_t(b) << 32);
    h *= 0x100000001b3ull;
    h ^= h >> 12;
    h ^= h << 25;
    h ^= h >> 27;
    return h;
}

constexpr std::uint64_t HASH_START = 0xcbf29ce484222325ull;

// Feeds each character low byte first, so "A" gives 0x41, then 0x00. A null or empty name returns
// h unchanged.
std::uint64_t mixName(std::uint64_t h, const Host::MCHAR* name) {
    for (const Host::MCHAR* c = name; c && *c; ++c) {
        h = mix(h, std::uint8_t(*c & 0xff));
        h = mix(h, std::uint8_t((*c >> 8) & 0xff));
    }
    return h;
}

} // namespace

// The hash is computed from the parameters, not the members, so it does not depend on the order in
// which members are initialised.
MaxInstanceData::MaxInstanceData(Host::INode* node_, int objectId_, const Float4& colour, int instanceIndex_,
                                 Host::INode* shadingNode_, const Stack<NodeRenderInfo>& renderInfos_)
    : instanceColor(colour), node(node_), shadingNode(shadingNode_), objectId(objectId_),
      instanceIndex(instanceIndex_), renderInfos(renderInfos_),
      hash(computeHash(node_, shadingNode_, instanceIndex_)) {}

std::uint64_t MaxInstanceData::computeHash(Host::INode* node, Host::INode* shadingNode, std::int64_t index) {
    std::uint64_t names = HASH_START;
    names = mixName(names, node ? node->GetName() : nullptr);
    names = mixName(names, shadingNode ? shadingNode->GetName() : nullptr);
    std::uint64_t indexHash = HASH_START;
    // The index is sign-extended: -1 becomes eight 0xff bytes.
    const auto bits = std::uint64_t(index);
    for (int i = 0; i < 8; ++i) {
        indexHash = mix(indexHash, std::uint8_t((bits >> (8 * i)) & 0xff));
    }
    return names ^ indexHash;
}

} // namespace Velmix

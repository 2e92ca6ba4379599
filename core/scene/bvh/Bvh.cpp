#include "core/scene/bvh/Bvh.h"

#include "core/scene/bvh/SessionHitCompletion.h"
#include "core/scene/ShadeContext.h"

#include <vector>

namespace Velmix {

float Bvh::getCost() const {
    const int count = m_nodes.size();
    if (count == 0) {
        return 0.f;
    }
    // Children follow their parents, so a backward walk meets every child first.
    std::vector<float> cost(count);
    for (int i = count - 1; i >= 0; --i) {
        const BvhNode& node = m_nodes[i];
        if (node.isLeaf()) {
            cost[i] = float(node.end() - node.begin());
            continue;
        }
        const float area = node.box().surfaceArea();
        const BvhNode& left = m_nodes[int(node.left())];
        const BvhNode& right = m_nodes[int(node.right())];
        // A flat node (all its primitives in one point or line) weighs both children fully.
        const float leftShare = area > 0.f ? left.box().surfaceArea() / area : 1.f;
        const float rightShare = area > 0.f ? right.box().surfaceArea() / area : 1.f;
        cost[i] = 1.f + leftShare * cost[node.left()] + rightShare * cost[node.right()];
    }
    return cost[0];
}

bool Bvh::intersect(ShadeContext& context, SceneInstance& instance, HitList& hits) const {
    Detail::SessionHitCompletion complete;
    return intersectQuery(context, instance, hits, complete);
}

} // namespace Velmix

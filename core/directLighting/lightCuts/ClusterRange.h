#pragma once
// Bottom-up clustering of a range of cluster records into one: the pair a clustering structure
// reports as cheapest under the metric M is merged, and an inner node is made for it, until one
// cluster is left. Ranges of up to nine clusters always use the brute-force structure; larger
// ones the structure the settings name.

#include "base/common/Exception.h"
#include "core/directLighting/lightCuts/BruteforceStructure.h"
#include "core/directLighting/lightCuts/ClusterRecord.h"
#include "core/directLighting/lightCuts/HeapDiffStructure.h"
#include "core/directLighting/lightCuts/HeapStructure.h"
#include "core/directLighting/lightCuts/HierarchicalSolverSettings.h"
#include "core/directLighting/lightCuts/LightTreeNode.h"

#include <cstdint>
#include <memory>

namespace Velmix {

/// Clusters records begin to end - 1 (end > begin) into one and returns the record that holds it,
/// one of the range. counter is the running node id: every inner node takes ++counter. A
/// clustering structure outside 0 to 2 throws the STOP Exception for ranges of more than nine.
template <typename M>
ClusterRecord& clusterRange(ClusterRecord* records, std::int32_t begin, std::int32_t end,
                            const float* metricParameter, const HierarchicalSolverSettings& settings,
                            std::int32_t& counter) {
    const std::int32_t n = end - begin;
    if (n == 1) {
        return records[begin];
    }
    if (n == 2) {
        ClusterRecord& survivor = records[begin];
        const ClusterRecord& absorbed = records[end - 1];
        const std::int32_t id = ++counter;
        survivor.merge(absorbed, M::MERGES_METRIC_BOXES);
        survivor.node = new LightTreeNode(id, survivor.node, absorbed.node, survivor, settings);
        return survivor;
    }
    std::unique_ptr<Abstract::ClusteringStructure<M>> structure;
    const int kind = n > 9 ? settings.clusteringStructure : 0;
    switch (kind) {
    case 0:
        structure = std::make_unique<BruteforceStructure<M>>(records, begin, end, metricParameter);
        break;
    case 1:
        structure = std::make_unique<HeapStructure<M>>(records, begin, end, metricParameter);
        break;
    case 2:
        structure = std::make_unique<HeapDiffStructure<M>>(records, begin, end, metricParameter);
        break;
    default:
        VELMIX_STOP();
    }
    while (structure->count > 1) {
        const ClusterPair pair = structure->findClosestPair();
        const std::int32_t id = ++counter;
        ClusterRecord& survivor = records[pair.first];
        const ClusterRecord& absorbed = records[pair.second];
        survivor.merge(absorbed, M::MERGES_METRIC_BOXES);
        survivor.node = new LightTreeNode(id, survivor.node, absorbed.node, survivor, settings);
        structure->removeMerged();
    }
    return records[structure->active[0]];
}

} // namespace Velmix

#include "core/scene/bvh/SahSplitter.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace Velmix::Detail {

SahSplitter::SahSplitter(const Parameters& parameters, BuildControl& control)
    : m_parameters(parameters), m_control(control), m_lastReport(std::chrono::steady_clock::now()) {}

void SahSplitter::reportProgress() {
    if (m_nodeCounter < m_total) {
        ++m_nodeCounter;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastReport >= PROGRESS_INTERVAL) {
        m_lastReport = now;
        m_control.reportProgress(float(m_nodeCounter) / float(m_total));
    }
}

void SahSplitter::appendNode(Stack<BvhNode>& nodes, const BvhNode& node, int parent) {
    nodes.push(node);
    const std::uint32_t index = std::uint32_t(nodes.size() - 1);
    if (parent >= 0 && nodes.size() > 1) {
        BvhNode& p = nodes[parent];
        if (p.first == BvhNode::UNLINKED) {
            p.first = index;
        } else {
            p.second = index;
        }
    }
}

BBox SahSplitter::unionOf(int start, int end) const {
    BBox box;
    for (int i = start; i < end; ++i) {
        box.grow(m_boxes[m_lists[0][i]]);
    }
    return box;
}

void SahSplitter::partition(int axis, int start, int split, int end) {
    // Every item of a range carries the same side flag; the left part becomes 1, the right 0.
    std::vector<int>& list = m_lists[axis];
    if (m_side[list[start]] == 1) {
        for (int i = split; i < end; ++i) {
            m_side[list[i]] = 0;
        }
    } else {
        for (int i = start; i < split; ++i) {
            m_side[list[i]] = 1;
        }
    }
    for (int other = 0; other < 3; ++other) {
        if (other == axis) {
            continue;
        }
        std::vector<int>& l = m_lists[other];
        m_scratchLeft.clear();
        m_scratchRight.clear();
        for (int i = start; i < end; ++i) {
            (m_side[l[i]] ? m_scratchLeft : m_scratchRight).push_back(l[i]);
        }
        std::copy(m_scratchLeft.begin(), m_scratchLeft.end(), l.begin() + start);
        std::copy(m_scratchRight.begin(), m_scratchRight.end(), l.begin() + start + int(m_scratchLeft.size()));
    }
}

bool SahSplitter::build(const BBox* boxes, int count, Stack<BvhNode>& nodes) {
    m_boxes = boxes;
    m_total = count;
    m_nodeCounter = 0;
    m_centres.resize(count);
    m_side.assign(count, 1);
    m_rightArea.resize(count);
    for (int i = 0; i < count; ++i) {
        m_centres[i] = boxes[i].centre().asFloat4();
    }
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<int>& list = m_lists[axis];
        list.resize(count);
        std::iota(list.begin(), list.end(), 0);
        std::sort(list.begin(), list.end(),
                  [&](int a, int b) { return m_centres[a][axis] < m_centres[b][axis]; });
    }

    const float infinity = std::numeric_limits<float>::infinity();
    std::vector<Range> work;
    work.push_back(Range{0, count, -1});
    while (!work.empty()) {
        const Range range = work.back();
        work.pop_back();
        if (m_control.isStopped()) {
            return false;
        }
        reportProgress();
        const int start = range.start;
        const int end = range.end;
        const int size = end - start;
        const int smallest = m_parameters.instances ? 1 : std::max(m_parameters.leafSizeMin, 1);
        if (size <= smallest) {
            BvhNode leaf(unionOf(start, end));
            leaf.first = BvhNode::LEAF | std::uint32_t(start);
            leaf.second = std::uint32_t(end);
            appendNode(nodes, leaf, range.parent);
            continue;
        }

        float bestCost = infinity;
        int bestAxis = -1;
        int bestSplit = -1;
        BBox nodeBox;
        for (int axis = 0; axis < 3; ++axis) {
            const std::vector<int>& list = m_lists[axis];
            BBox right;
            for (int j = end - 1; j >= start; --j) {
                right.grow(m_boxes[list[j]]);
                m_rightArea[j] = right.surfaceArea();
            }
            nodeBox = right;
            BBox left;
            for (int j = start + 1; j < end; ++j) {
                left.grow(m_boxes[list[j - 1]]);
                const float cost = left.surfaceArea() * float(j - start) + float(end - j) * m_rightArea[j];
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestSplit = j;
                }
            }
        }

        if (!m_parameters.instances && size < m_parameters.leafSizeMax) {
            const float leafCost = float(size) * m_parameters.costTriangle;
            const float splitCost =
                m_parameters.costIteration + m_parameters.costTriangle * bestCost / nodeBox.surfaceArea();
            if (!(leafCost >= splitCost)) {
                BvhNode leaf(nodeBox);
                leaf.first = BvhNode::LEAF | std::uint32_t(start);
                leaf.second = std::uint32_t(end);
                appendNode(nodes, leaf, range.parent);
                continue;
            }
        }
        if (bestAxis < 0) {
            // No split position had a finite cost (infinite or NaN boxes): halve the range.
            bestAxis = 0;
            bestSplit = start + size / 2;
        }

        partition(bestAxis, start, bestSplit, end);
        appendNode(nodes, BvhNode(nodeBox), range.parent);
        const int self = nodes.size() - 1;
        // Right after left: the left subtree is finished before the right one starts.
        work.push_back(Range{bestSplit, end, self});
        work.push_back(Range{start, bestSplit, self});
    }
    return true;
}

} // namespace Velmix::Detail

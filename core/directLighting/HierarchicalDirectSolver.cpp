#include "core/directLighting/HierarchicalDirectSolver.h"

#include "core/directLighting/EmissionPlane.h"
#include "core/directLighting/IrradianceBound.h"
#include "core/structs/LightEstimateCache.h"
#include "core/directLighting/LightPicking.h"
#include "core/structs/LightCut.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightMath.h"
#include "core/structs/FrameContext.h"
#include "core/structs/LightSampleBatch.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

Dir xyz(const Float4& v) {
    return Dir(v & xyzMask());
}

Pos point(const Float4& v) {
    return Pos(v & xyzMask());
}

/// Whether a child's emitters all face the receiver from one side: one emission direction, no
/// two-sided emitter, and the receiver in front of the child's box of emission centres.
bool facesReceiver(const LightTreeNode& child, const Pos& p) {
    if (!(child.coneCos > 0.999999f) || (child.flags & LightTreeNode::TWO_SIDED)) {
        return false;
    }
    const Dir axis = xyz(child.coneAxis);
    return dot(p - point(child.emissionCenterMid), axis) +
               Detail::reach(axis, xyz(child.emissionCenterHalfExtent)) >
           0.f;
}

/// The lobe factor of the node's emission at the emitter cosine h (and, near the node, a, the
/// cosine at the centre of its emission centres).
float lobeFactor(const LightTreeNode& node, float h, float a, bool near) {
    const Float4& range = node.exponentRange;
    const bool goniometric = !(node.flags & LightTreeNode::NO_IES);
    const bool plain = !(node.flags & LightTreeNode::ONLY_IES);
    if (node.material) {
        // One material: one family, one exponent.
        return Detail::lobeBound(h, a, near, goniometric ? range[3] : range[1], goniometric);
    }
    if (!near && h > 0.999999f) {
        float k = 0.f;
        if (plain) {
            k = range[1] + 1.f;
        }
        if (goniometric) {
            k = std::max(k, 2.f * range[3] + 2.f);
        }
        return k;
    }
    float k = 0.f;
    if (plain) {
        k = std::max(Detail::lobeBound(h, a, near, range[0], false),
                     Detail::lobeBound(h, a, near, range[1], false));
    }
    if (goniometric) {
        k = std::max({k, Detail::lobeBound(h, a, near, range[2], true),
                      Detail::lobeBound(h, a, near, range[3], true)});
    }
    return k;
}

/// Heap key of a bounded node: -1 when it cannot light the receiver, 0 for a lit leaf or a bound
/// of 0 (nothing to refine), else the bound.
float keyOf(const LightTreeNode& node, float bound) {
    if (bound < 0.f) {
        return -1.f;
    }
    if (bound == 0.f || node.isLeaf()) {
        return 0.f;
    }
    return bound;
}

bool sameReceiver(const LightCut& cut, float time, const Pos& p, const Dir& n, int mode) {
    return cut.time == time && cut.hemisphereMode == mode && cut.position.x() == p.x() &&
           cut.position.y() == p.y() && cut.position.z() == p.z() && cut.normal.x() == n.x() &&
           cut.normal.y() == n.y() && cut.normal.z() == n.z();
}

void siftUp(LightCut::HeapEntry* heap, int k) {
    while (k > 0) {
        const int parent = (k - 1) / 2;
        if (!(heap[parent].key < heap[k].key)) {
            return;
        }
        std::swap(heap[parent], heap[k]);
        k = parent;
    }
}

void siftDown(LightCut::HeapEntry* heap, int length, int k) {
    for (;;) {
        const int l = 2 * k + 1;
        const int r = l + 1;
        int m = k;
        if (l < length && heap[l].key > heap[m].key) {
            m = l;
        }
        if (r < length && heap[r].key > heap[m].key) {
            m = r;
        }
        if (m == k) {
            return;
        }
        std::swap(heap[m], heap[k]);
        k = m;
    }
}

int bucketOf(const LightTreeNode* node) {
    int b = node->id % LightCut::BUCKETS;
    return b < 0 ? b + LightCut::BUCKETS : b;
}

bool isOccupied(const LightCut& cut, int b) {
    return (cut.occupied[b >> 6] >> (b & 63)) & 1u;
}

void insert(LightCut& cut, const LightTreeNode* node, int entry) {
    int b = bucketOf(node);
    while (isOccupied(cut, b)) {
        b = b + 1 == LightCut::BUCKETS ? 0 : b + 1;
    }
    cut.occupied[b >> 6] |= std::uint64_t(1) << (b & 63);
    cut.lookup[b] = LightCut::Bucket{node, entry};
}

/// The entry of the node in the cut, or -1.
int find(const LightCut& cut, const LightTreeNode* node) {
    int b = bucketOf(node);
    for (int probes = 0; probes < LightCut::BUCKETS && isOccupied(cut, b); ++probes) {
        if (cut.lookup[b].node == node) {
            return cut.lookup[b].entry;
        }
        b = b + 1 == LightCut::BUCKETS ? 0 : b + 1;
    }
    return -1;
}

/// A node's weight in the descent below a cut node: its intensity scaled by x (the local fraction
/// over the cut node's intensity) plus its probability.
float descentWeight(const LightTreeNode& m, float x) {
    return x * m.intensity + m.probability;
}

/// The probability that the descent from the cut node ends at a leaf of weight wLeaf.
float reachProbability(const LightTreeNode& node, float local, float wLeaf) {
    const float total = local + node.probability;
    return total < wLeaf ? 1.f : std::min(wLeaf * node.invProbabilityWithLocal, 1.f);
}

} // namespace

HierarchicalDirectSolver::HierarchicalDirectSolver(FrameContext& session) : m_session(&session) {}

bool HierarchicalDirectSolver::build(ArrayView<const LightEntry> lights) {
    m_settings = HierarchicalSolverSettings::read(*m_session);
    m_tree.build(lights, m_settings, *m_session);
    return true;
}

float HierarchicalDirectSolver::nodeBound(const LightTreeNode& node, float time, const Pos& p, const Dir& n,
                                          int mode) {
    if (node.flags & LightTreeNode::ENVIRONMENT) {
        const float b = node.light->irradianceForNormal(time, p, n, mode);
        if (b < 0.f) {
            return -1.f;
        }
        return b == b ? std::min(b, Detail::LARGEST_BOUND) : 0.f;
    }

    const Pos centre = point(node.center);
    const Dir half = xyz(node.halfExtent);
    // Every comparison below is written so that a number that is none lets the node through.
    if (node.plane().excludes(p, centre, half)) {
        return -1.f;
    }

    const float c = Detail::receiverCosineBound(centre, half, p, n, mode);
    if (c < 0.f) {
        return -1.f;
    }
    const Dir v = point(node.emissionCenterMid) - p;
    const Dir centreHalf = xyz(node.emissionCenterHalfExtent);
    const Dir axis = xyz(node.coneAxis);
    const float h = Detail::emitterCosineBound(axis, node.coneCos, node.coneSin2,
                                               node.flags & LightTreeNode::TWO_SIDED, v, centreHalf);
    if (h < 0.f) {
        return -1.f;
    }
    if (h == 0.f) {
        return 0.f;
    }

    const float v2 = v.lengthSquared();
    const bool near = Detail::isNear(v2, centreHalf);
    if (near && !node.isLeaf() && facesReceiver(*node.left, p) != facesReceiver(*node.right, p)) {
        // The receiver sits in front of one child and behind the other: split it first.
        return node.intensity;
    }
    const float k = lobeFactor(node, h, Detail::centreCosine(axis, v, v2), near);
    const float q = Detail::meanSquaredDistance(v, v2, centreHalf);
    const float b = c * node.intensity * k / q;
    if (!(b == b)) {
        return node.intensity;
    }
    return std::min(b, Detail::LARGEST_BOUND);
}

void HierarchicalDirectSolver::computeCut(float time, const Pos& p, const Dir& n, int mode,
                                          LightCut& cut) const {
    cut.reset();
    cut.position = p;
    cut.normal = n;
    cut.hemisphereMode = mode;
    cut.time = time;
    cut.environmentNodes = m_tree.environmentNodes;
    cut.environmentNodeCount = m_tree.environmentNodeCount;
    cut.settings = &m_settings;
    cut.treeSerial = m_tree.serial;

    const auto place = [&](const LightTreeNode& node, int slot, float& key) {
        const float b = nodeBound(node, time, p, n, mode);
        key = keyOf(node, b);
        const float stored = std::max(b, 0.f);
        cut.entries[slot] = LightCut::Entry{&node, stored, 0};
        return double(stored);
    };

    if (m_tree.root) {
        float key;
        cut.totalBound = place(*m_tree.root, 0, key);
        cut.heap[0] = LightCut::HeapEntry{key, 0};
        cut.count = 1;
        if (m_settings.localFraction > 0.f) {
            const int limit = std::clamp(m_settings.cutSize, 1, LightCut::CAPACITY - 2);
            while (cut.count<limit&& double(cut.heap[0].key)> cut.totalBound * double(m_settings.cutError)) {
                const int slot = cut.heap[0].slot;
                const LightTreeNode& node = *cut.entries[slot].node;
                if (node.isLeaf()) {
                    break;
                }
                cut.totalBound -= double(cut.entries[slot].bound);
                const int newSlot = cut.count;
                float keyLeft;
                float keyRight;
                const double right = place(*node.right, newSlot, keyRight);
                const double left = place(*node.left, slot, keyLeft);
                cut.totalBound = std::max(cut.totalBound + left + right, 0.0);
                const bool leftOnTop = keyLeft >= keyRight;
                cut.heap[0] =
                    leftOnTop ? LightCut::HeapEntry{keyLeft, slot} : LightCut::HeapEntry{keyRight, newSlot};
                siftDown(cut.heap, cut.count, 0);
                cut.heap[cut.count] =
                    leftOnTop ? LightCut::HeapEntry{keyRight, newSlot} : LightCut::HeapEntry{keyLeft, slot};
                siftUp(cut.heap, cut.count);
                cut.count += 1;
            }
        }
    }

    for (int e = 0; e < m_tree.environmentNodeCount; ++e) {
        float key;
        const int slot = cut.count;
        cut.totalBound += place(*m_tree.environmentNodes[e], slot, key);
        cut.heap[slot] = LightCut::HeapEntry{key, slot};
        siftUp(cut.heap, slot);
        cut.count += 1;
    }

    const double local = double(m_settings.localFraction);
    const double w = cut.totalBound > 0.0 ? local / cut.totalBound : local;
    double running = 0.0;
    for (int i = 0; i < cut.count; ++i) {
        LightCut::Entry& entry = cut.entries[cut.heap[i].slot];
        entry.cdfIndex = i;
        insert(cut, entry.node, cut.heap[i].slot);
        if (cut.heap[i].key >= 0.f) {
            running += double(entry.bound) * w + double(entry.node->probability);
        }
        cut.cdf[i] = float(running);
    }
    cut.normalizer = running > 0.0 ? float(1.0 / running) : 1.f;
}

const LightCut& HierarchicalDirectSolver::cutAt(float time, const Pos& position, const Dir& normal, int mode,
                                                LightEstimateCache& cache) const {
    LightCut& cut = cache.cut;
    if (!cache.cutInUse) {
        cut.reset();
        cache.cutInUse = 1;
    }
    if (!(cut.normalizer > 0.f) || cut.treeSerial != m_tree.serial ||
        !sameReceiver(cut, time, position, normal, mode)) {
        computeCut(time, position, normal, mode, cut);
    }
    return cut;
}

HierarchicalDirectSolver::Descent HierarchicalDirectSolver::descend(const LightTreeNode& node,
                                                                    float& u) const {
    if (node.isLeaf()) {
        return Descent{&node, 1.f};
    }
    const float local = m_settings.localFraction;
    const float x = local * node.invIntensity;
    const float total = local + node.probability;
    // Exact comparisons: the weights of single lights may be far below any fixed tolerance, and a
    // light that the descent cannot reach must not be reported as picked.
    double b = double(total) * double(u);
    const LightTreeNode* m = &node;
    while (!m->isLeaf()) {
        const double wLeft = double(descentWeight(*m->left, x));
        const double wRight = double(descentWeight(*m->right, x));
        bool right = b >= wLeft;
        if (right && !(wRight > 0.0)) {
            right = false;
        } else if (!right && !(wLeft > 0.0) && wRight > 0.0) {
            right = true;
        }
        if (right) {
            b = std::max(b - wLeft, 0.0);
            m = m->right;
        } else {
            m = m->left;
        }
    }
    const float wLeaf = descentWeight(*m, x);
    u = b > 0.0 && b < double(wLeaf) ? std::min(float(b / double(wLeaf)), Detail::ONE_MINUS_EPSILON) : 0.f;
    return Descent{m, reachProbability(node, local, wLeaf)};
}

float HierarchicalDirectSolver::pickProbability(float time, const Pos& position, const Dir& normal, int mode,
                                                const Abstract::Light& light,
                                                LightEstimateCache& cache) const {
    const auto* leaf = static_cast<const LightTreeNode*>(light.treeNode);
    if (!leaf || leaf->light != &light) {
        return 0.f;
    }
    const LightCut& cut = cutAt(time, position, normal, mode, cache);
    int entry = -1;
    const LightTreeNode* node = leaf;
    while (node && (entry = find(cut, node)) < 0) {
        node = node->parent;
    }
    if (entry < 0) {
        return 0.f;
    }
    const int i = cut.entries[entry].cdfIndex;
    const float share = Detail::runningSumStep(cut.cdf, i) * cut.normalizer;
    if (node->isLeaf()) {
        return share;
    }
    const float local = m_settings.localFraction;
    const float wLeaf = descentWeight(*leaf, local * node->invIntensity);
    return reachProbability(*node, local, wLeaf) * share;
}

int HierarchicalDirectSolver::sampleLights(const LightSampleBatch& batch, int count,
                                           LightEstimateCache& cache) const {
    if ((!m_tree.root && m_tree.environmentNodeCount == 0) || count < 1) {
        return 0;
    }
    count = std::min(count, MAX_BATCH);
    const LightCut& cut = cutAt(batch.time, batch.position, batch.normal, batch.hemisphereMode, cache);
    if (cut.count == 0 || !(cut.cdf[cut.count - 1] > 0.f)) {
        return 0;
    }

    Detail::LightPick picks[MAX_BATCH];
    for (int k = 0; k < count; ++k) {
        float u0 = batch.randoms[k].x;
        float u1 = batch.randoms[k].y;
        const int i = Detail::pickRunningSum(cut.cdf, cut.count, u1);
        const float share = Detail::runningSumStep(cut.cdf, i) * cut.normalizer;
        const Descent d = descend(*cut.entries[cut.heap[i].slot].node, u0);
        const Abstract::Light* light = d.leaf->light;
        picks[k] = Detail::LightPick{u0, u1, share * d.probability, light->solverIndex, light};
    }
    return Detail::sampleByLight(batch, picks, count);
}

} // namespace Velmix

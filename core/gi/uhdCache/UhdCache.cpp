#include "core/gi/uhdCache/UhdCache.h"
#include "base/geometry/MathConstants.h"
#include "core/gi/uhdCache/UhdCacheLock.h"

#include "base/common/Exception.h"
#include "core/api/IStats.h"
#include "core/common/Stats.h"
#include "core/scene/ShadeContext.h"
#include "core/scene/ShadingMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <numbers>

#include <xmmintrin.h>

namespace Velmix {

namespace {

using Math::PI;
/// Identical positions: coordinates closer than this on an axis do not split it.
constexpr float SAME_COORDINATE = 1e-4f;
/// Highest node or bucket index a node code can hold.
constexpr std::size_t MAX_TREE_INDEX = 0x3FFFFFFFu;

using ShadingMath::dot3;

float distance2(const Float4& a, const Float4& b) {
    const Float4 d = a - b;
    return dot3(d, d);
}

std::uint32_t axisOf(std::uint32_t code) {
    return code >> 30;
}

/// The axis of the largest extent: x when it exceeds both others, else y when it exceeds z, else z.
int largestAxis(const float (&extent)[3]) {
    if (extent[0] > extent[1] && extent[0] > extent[2]) {
        return 0;
    }
    return extent[1] > extent[2] ? 1 : 2;
}

/// Grows a leaf's box by a position; a position that is not finite makes it the box of everything.
void growLeafBox(BBox& box, const Float4& p) {
    if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) {
        const float inf = std::numeric_limits<float>::infinity();
        box = BBox(Float4(-inf), Float4(inf));
        return;
    }
    const Float4 q(p[0], p[1], p[2], 0.f);
    box.minimum = Velmix::min(box.minimum, q);
    box.maximum = Velmix::max(box.maximum, q);
}

/// The squared distance from p to the box, summed as distance2 sums it: no entry of the box lies
/// nearer (rounding keeps the order of the differences), so one at least this far can be skipped.
/// 0 inside the box and for the box of everything.
float boxDistance2(const BBox& box, const __m128 p) {
    const __m128 below = _mm_sub_ps(box.minimum.simd(), p);
    const __m128 above = _mm_sub_ps(p, box.maximum.simd());
    const Float4 d(_mm_max_ps(_mm_max_ps(below, above), _mm_setzero_ps()));
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

} // namespace

static_assert(sizeof(UhdCache::Leaf) == 192, "a leaf fills three cache lines");

UhdCache::Shade UhdCache::Shade::of(const UhdRecord& r) {
    Shade s;
    s.normal = r.normal;
    s.view = r.view;
    for (int k = 0; k < 4; ++k) {
        s.light[k] = r.direct[k] + r.indirect[k];
    }
    return s;
}

UhdCache::UhdCache(const Parameters& parameters, Stats* stats, std::int64_t recordCapacity)
    : m_parameters(parameters), m_stats(stats), m_recordCapacity(0) {
    m_parameters.interpolationCount = std::clamp(m_parameters.interpolationCount, 1, MAX_INTERPOLATION);
    addCapacity(recordCapacity);
    rebuild();
}

void UhdCache::addCapacity(std::int64_t count) {
    const std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    m_recordCapacity =
        std::clamp<std::int64_t>(m_recordCapacity + std::max<std::int64_t>(count, 0), 0, limit);
    reserve();
}

void UhdCache::reserve() {
    const std::size_t room = std::max(std::size_t(m_recordCapacity), m_records.size());
    m_records.reserve(room);
    m_shades.reserve(room);
    m_xs.reserve(room);
    m_ys.reserve(room);
    m_zs.reserve(room);
    m_recordData = m_records.data();
    m_shadeData = m_shades.data();
    m_xData = m_xs.data();
    m_yData = m_ys.data();
    m_zData = m_zs.data();
}

UhdCache::LookupResult UhdCache::lookup(const ShadeContext& c, bool precomputing, Float4& colour,
                                        float& scalar) const {
    const BsdfState& bsdf = c.bsdfState;
    const float total = bsdf.specularAverage + bsdf.nonSpecularAverage;
    if (total < 1e-6f) {
        colour = Float4();
        scalar = 0.f;
        return ANSWERED;
    }
    const bool renderPrimary = !precomputing && m_parameters.primaryMode;
    const float arrival = renderPrimary ? 1.f / PI : c.directionPdf;
    const float ratio = bsdf.roughAlbedo / total;
    if (ratio < m_parameters.minGiFraction || arrival > 5.f) {
        return REFUSED;
    }

    // Footprint of the path: every bounce after the camera hit adds its length, shortened where
    // the direction was sampled from a peaked density.
    float sum = 0.f;
    const ShadeContext* root = &c;
    for (const ShadeContext* p = &c; p->parent; p = p->parent) {
        if (p->depth > 0) {
            sum += p->position[3] / std::clamp(p->directionPdf * PI, 1.f, 50.f);
        }
        root = p->parent;
    }
    const float g = root->position[3];
    if (!renderPrimary && g * m_parameters.strictness > sum) {
        return REFUSED;
    }
    const float radius = (g + sum) / ((precomputing ? 2.f : 1.f) * m_parameters.radiusDivisor);

    // During the precomputation the copy read stays as it is until the lookup ends; the
    // records it names never change.
    const int copy = precomputing ? beginRead() : m_current.load(std::memory_order_acquire);
    Neighbour found[MAX_INTERPOLATION];
    const Float4 position = c.position.asFloat4();
    const std::int64_t recordsEnd = m_recordCount.load(std::memory_order_acquire);
    const int count =
        findNearest(m_index[copy], recordsEnd, position, radius, m_parameters.interpolationCount, found);
    if (precomputing) {
        endRead(copy);
    }
    // The search asked for the lines of the records it found as it found them.

    const Float4 normal = c.shadingNormal.asFloat4();
    const Float4 direction = c.rayDirection.asFloat4();
    const Rgb* albedos[4] = {&bsdf.diffuse, &bsdf.translucency, &bsdf.reflection, &bsdf.refraction};
    Float4 sumColour;
    float sumScalar = 0.f;
    float sumWeight = 0.f;
    for (int i = 0; i < count; ++i) {
        const Shade& r = m_shadeData[found[i].record];
        const float error =
            std::sqrt(found[i].distance2) / radius +
            m_parameters.normalSensitivity * std::sqrt(1.001f - dot3(normal, r.normal)) +
            (1.f - ratio) * m_parameters.dirSensitivity * std::sqrt(1.001f + dot3(direction, r.view));
        // Written so that a NaN error (a damaged record) skips the record too.
        if (!(error < 1.f)) {
            continue;
        }
        Float4 value;
        for (int k = 0; k < 4; ++k) {
            value += albedos[k]->asFloat4() * r.light[k];
        }
        if ((value[0] + value[1] + value[2]) / 3.f > m_parameters.maxSampleIntensity) {
            return REFUSED;
        }
        const float w = 1.f - error;
        sumWeight += w;
        sumColour += value * w;
        sumScalar += w * r.view[3];
    }
    if (sumWeight >= 1e-6f) {
        colour = sumColour / sumWeight;
        scalar = sumScalar / sumWeight;
        return ANSWERED;
    }
    return NOT_COVERED;
}

int UhdCache::beginRead() const {
    static_assert(READER_SLOTS == UhdCacheLock::SLOTS);
    ReaderSlot& slot = m_readers[UhdCacheLock::slotOfThread()];
    for (;;) {
        // Counted first, then checked: a writer that made the other copy current meanwhile is
        // seen here, and one that looks at the count afterwards sees the reader.
        const int copy = m_current.load();
        slot.readers[copy].fetch_add(1);
        if (m_current.load() == copy) {
            return copy;
        }
        slot.readers[copy].fetch_sub(1);
    }
}

bool UhdCache::isRead(int copy) const {
    for (const ReaderSlot& slot : m_readers) {
        if (slot.readers[copy].load() != 0) {
            return true;
        }
    }
    return false;
}

void UhdCache::endRead(int copy) const {
    m_readers[UhdCacheLock::slotOfThread()].readers[copy].fetch_sub(1);
}

bool UhdCache::addRecord(const UhdRecord& record, int worker) {
    {
        // Appends are short and never wait for lookups; they take turns on a spin lock.
        std::lock_guard<SpinLock> lock(m_appending);
        if (std::int64_t(m_records.size()) >= m_recordCapacity) {
            return false;
        }
        // Within the reserved room: the records lookups read stay where they are. Lookups that
        // begin now find the record among those their copy does not hold yet.
        m_records.push_back(record);
        m_shades.push_back(Shade::of(record));
        m_xs.push_back(record.position[0]);
        m_ys.push_back(record.position[1]);
        m_zs.push_back(record.position[2]);
        m_recordCount.store(std::int64_t(m_records.size()), std::memory_order_release);
    }
    if (m_stats) {
        m_stats->addCounter(worker, IStats::UHD_RECORDS, 1);
    }

    // One writer at a time keeps the tree. While one does, the others leave their records to it
    // or to a later writer, instead of queueing behind it: lookups find them one by one meanwhile.
    std::unique_lock<std::mutex> lock(m_writers, std::try_to_lock);
    if (!lock.owns_lock()) {
        return true;
    }
    // A copy no lookup reads any more is brought up to date and made current. When every other
    // copy is still read, a later writer does so, unless the current copy lags too far behind:
    // then this one waits for the readers of the next copy to leave.
    const int current = m_current.load();
    const bool waitForReaders = recordCount() - m_index[current].applied > MAX_RECORDS_BEHIND;
    int other = -1;
    for (int step = 1; step < TREE_COPIES && other < 0; ++step) {
        const int copy = (current + step) % TREE_COPIES;
        if (!isRead(copy)) {
            other = copy;
        }
    }
    if (other < 0) {
        if (!waitForReaders) {
            return true;
        }
        other = (current + 1) % TREE_COPIES;
        for (int spins = 0; isRead(other); ++spins) {
            UhdCacheLock::pause(spins);
        }
    }
    Index& index = m_index[other];
    catchUp(index);
    m_current.store(other);
    return true;
}

void UhdCache::settle() {
    std::lock_guard<std::mutex> lock(m_writers);
    for (Index& index : m_index) {
        catchUp(index);
    }
}

void UhdCache::catchUp(Index& index) const {
    // Appends may go on meanwhile: only the records published so far are read.
    const std::int64_t end = m_recordCount.load(std::memory_order_acquire);
    for (; index.applied < end; ++index.applied) {
        const std::size_t i = std::size_t(index.applied);
        insert(index, Float4(m_xData[i], m_yData[i], m_zData[i], 0.f), std::int32_t(index.applied));
    }
}

void UhdCache::clear() {
    m_records.clear();
    rebuild();
}

void UhdCache::rebuild() {
    m_shades.clear();
    m_xs.clear();
    m_ys.clear();
    m_zs.clear();
    reserve();
    BBox box = BBox::empty();
    for (const UhdRecord& r : m_records) {
        m_shades.push_back(Shade::of(r));
        m_xs.push_back(r.position[0]);
        m_ys.push_back(r.position[1]);
        m_zs.push_back(r.position[2]);
        box.grow(Pos(r.position));
    }
    m_recordCount.store(std::int64_t(m_records.size()), std::memory_order_relaxed);
    // Every copy starts as the same tree: built once.
    build(m_index[0], box);
    for (int copy = 1; copy < TREE_COPIES; ++copy) {
        m_index[copy] = m_index[0];
    }
    m_current.store(0);
}

void UhdCache::build(Index& index, const BBox& box) const {
    index.nodes.clear();
    index.leaves.clear();
    index.leafBoxes.clear();
    index.spilled.clear();
    index.leaves.emplace_back();
    index.leafBoxes.push_back(BBox::empty());
    EntryList all;
    all.reserve(m_records.size());
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        all.push_back(Entry{m_records[i].position, std::int32_t(i)});
    }
    index.entryCount = std::int64_t(m_records.size());
    index.applied = std::int64_t(m_records.size());

    // A little larger than the records' box, so that positions on its faces lie inside.
    const Float4 centre = (box.minimum + box.maximum) * 0.5f;
    const Float4 half = (box.maximum - box.minimum) * 0.5005f + Float4(0.001f);
    BBox root{centre - half, centre + half};
    if (m_records.empty()) {
        root = BBox::empty();
    }
    index.bounds = root;
    index.nodes.push_back(Node{});
    split(index, 0, 0, root, std::move(all));
}

UhdCache::EntryList UhdCache::entriesOf(const Index& index, std::uint32_t leaf) {
    const Leaf& l = index.leaves[leaf];
    if (l.count > LEAF_ROOM) {
        return index.spilled[std::size_t(l.record[0])];
    }
    EntryList entries(std::size_t(l.count));
    for (int i = 0; i < l.count; ++i) {
        entries[std::size_t(i)] = Entry{Float4(l.x[i], l.y[i], l.z[i], 0.f), l.record[i]};
    }
    return entries;
}

void UhdCache::store(Index& index, std::uint32_t leaf, const EntryList& entries) {
    BBox& box = index.leafBoxes[leaf];
    box = BBox::empty();
    for (const Entry& e : entries) {
        growLeafBox(box, e.position);
    }
    Leaf& l = index.leaves[leaf];
    const int count = int(entries.size());
    if (count > LEAF_ROOM) {
        if (l.count <= LEAF_ROOM) {
            l.record[0] = std::int32_t(index.spilled.size());
            index.spilled.emplace_back();
        }
        index.spilled[std::size_t(l.record[0])] = entries;
        l.count = count;
        return;
    }
    if (l.count > LEAF_ROOM) {
        EntryList().swap(index.spilled[std::size_t(l.record[0])]);
    }
    l = Leaf{};
    l.count = count;
    for (int i = 0; i < count; ++i) {
        const Entry& e = entries[std::size_t(i)];
        l.record[i] = e.record;
        l.x[i] = e.position[0];
        l.y[i] = e.position[1];
        l.z[i] = e.position[2];
    }
}

std::vector<UhdCache::EntryList> UhdCache::leafEntries() const {
    const Index& index = current();
    std::vector<EntryList> lists;
    for (const Node& n : index.nodes) {
        if (axisOf(n.code) == 3) {
            lists.push_back(entriesOf(index, n.code & MAX_TREE_INDEX));
        }
    }
    return lists;
}

void UhdCache::split(Index& index, std::uint32_t node, std::uint32_t leaf, const BBox& box, EntryList entries) {
    auto& nodes = index.nodes;
    auto& leaves = index.leaves;
    struct Pending {
        std::uint32_t node;
        std::uint32_t leaf;
        BBox box;
        EntryList entries;
    };
    // An explicit work list: trees of unlucky positions can be deep.
    std::vector<Pending> work;
    work.push_back(Pending{node, leaf, box, std::move(entries)});
    while (!work.empty()) {
        Pending item = std::move(work.back());
        work.pop_back();
        EntryList& list = item.entries;

        int axis = -1;
        if (int(list.size()) > LEAF_SIZE && nodes.size() + 2 <= MAX_TREE_INDEX &&
            leaves.size() + 1 <= MAX_TREE_INDEX) {
            const Float4 size = item.box.maximum - item.box.minimum;
            float extent[3] = {size[0], size[1], size[2]};
            for (int attempt = 0; attempt < 3; ++attempt) {
                const int candidate = largestAxis(extent);
                const float last = list.back().position[candidate];
                const bool allSame = std::all_of(list.begin(), list.end(), [&](const Entry& e) {
                    return std::fabs(e.position[candidate] - last) <= SAME_COORDINATE;
                });
                if (!allSame) {
                    axis = candidate;
                    break;
                }
                extent[candidate] = 0.f;
            }
        }
        if (axis < 0) {
            store(index, item.leaf, list);
            nodes[item.node] = Node{LEAF_CODE | item.leaf, 0.f};
            continue;
        }

        float s = (item.box.minimum[axis] + item.box.maximum[axis]) * 0.5f;
        const std::uint32_t leaf2 = std::uint32_t(leaves.size());
        leaves.emplace_back();
        index.leafBoxes.push_back(BBox::empty());
        EntryList moved;
        EntryList kept;
        kept.reserve(list.size());
        for (const Entry& e : list) {
            (e.position[axis] <= s ? kept : moved).push_back(e);
        }
        const auto byAxis = [axis](const Entry& a, const Entry& b) {
            return a.position[axis] < b.position[axis];
        };
        if (kept.empty()) {
            const auto smallest = std::min_element(moved.begin(), moved.end(), byAxis);
            s = smallest->position[axis];
            kept.push_back(*smallest);
            moved.erase(smallest);
        } else if (moved.empty()) {
            const auto largest = std::max_element(kept.begin(), kept.end(), byAxis);
            s = largest->position[axis];
            moved.push_back(*largest);
            kept.erase(largest);
        }

        const std::uint32_t first = std::uint32_t(nodes.size());
        nodes.push_back(Node{});
        nodes.push_back(Node{});
        nodes[item.node] = Node{(std::uint32_t(axis) << 30) | first, s};

        BBox left = item.box;
        left.maximum.set(axis, s);
        BBox right = item.box;
        right.minimum.set(axis, s);
        work.push_back(Pending{first + 1, leaf2, right, std::move(moved)});
        work.push_back(Pending{first, item.leaf, left, std::move(kept)});
    }
}

void UhdCache::insert(Index& index, const Float4& position, std::int32_t record) {
    const auto& nodes = index.nodes;
    index.bounds.grow(Pos(position));
    BBox box = index.bounds;
    std::uint32_t node = 0;
    while (axisOf(nodes[node].code) != 3) {
        const Node& n = nodes[node];
        const int axis = int(axisOf(n.code));
        const std::uint32_t first = n.code & MAX_TREE_INDEX;
        if (position[axis] < n.split) {
            box.maximum.set(axis, n.split);
            node = first;
        } else {
            box.minimum.set(axis, n.split);
            node = first + 1;
        }
    }
    const std::uint32_t leaf = nodes[node].code & MAX_TREE_INDEX;
    Leaf& l = index.leaves[leaf];
    ++index.entryCount;
    growLeafBox(index.leafBoxes[leaf], position);
    if (l.count < LEAF_ROOM) {
        l.record[l.count] = record;
        l.x[l.count] = position[0];
        l.y[l.count] = position[1];
        l.z[l.count] = position[2];
        ++l.count;
    } else if (l.count > LEAF_ROOM) {
        index.spilled[std::size_t(l.record[0])].push_back(Entry{position, record});
        ++l.count;
    } else {
        EntryList entries = entriesOf(index, leaf);
        entries.push_back(Entry{position, record});
        store(index, leaf, entries);
    }
    if (l.count > LEAF_SIZE) {
        split(index, node, leaf, box, entriesOf(index, leaf));
    }
}

int UhdCache::findNearest(const Float4& position, float radius, int k, Neighbour* out) const {
    const Index& index = current();
    return findNearest(index, index.applied, position, radius, k, out);
}

int UhdCache::findNearest(const Index& index, std::int64_t recordsEnd, const Float4& position, float radius, int k,
                          Neighbour* out) const {
    const auto& nodes = index.nodes;
    k = std::clamp(k, 0, MAX_INTERPOLATION);
    if (k == 0 || nodes.empty()) {
        return 0;
    }
    float r2 = radius * radius;
    struct Pending {
        std::uint32_t node;
        float plane2;
    };
    // One more than may be pending: the descent stores before it decides.
    Pending stack[MAX_PENDING + 1];
    int pending = 0;
    // out[0, count) is a max-heap on the squared distance.
    int count = 0;
    const auto farther = [](const Neighbour& a, const Neighbour& b) { return a.distance2 < b.distance2; };
    const auto take = [&](std::int32_t record, float d2) {
        // The caller reads the records found: their lines are asked for while the search goes on.
        const char* bytes = reinterpret_cast<const char*>(&m_shadeData[record]);
        static_assert(sizeof(Shade) <= 128 && 128 % alignof(Shade) == 0, "a shade spans two lines");
        _mm_prefetch(bytes, _MM_HINT_T0);
        _mm_prefetch(bytes + sizeof(Shade) - 1, _MM_HINT_T0);
        if (count < k) {
            out[count++] = Neighbour{record, d2};
            std::push_heap(out, out + count, farther);
        } else {
            std::pop_heap(out, out + count, farther);
            out[count - 1] = Neighbour{record, d2};
            std::push_heap(out, out + count, farther);
        }
        if (count == k) {
            r2 = out[0].distance2;
        }
    };
    const __m128 qx = _mm_set1_ps(position[0]);
    const __m128 qy = _mm_set1_ps(position[1]);
    const __m128 qz = _mm_set1_ps(position[2]);
    // Four squared distances at a time, each summed as distance2 sums it.
    const auto distances2 = [&](__m128 x, __m128 y, __m128 z) {
        const __m128 dx = _mm_sub_ps(x, qx);
        const __m128 dy = _mm_sub_ps(y, qy);
        const __m128 dz = _mm_sub_ps(z, qz);
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    };
    // The candidates of mask (bit i: each[i] was nearer than the radius when it was compared) are
    // taken one by one in order against the radius as it shrinks; recordOf(i) names candidate i.
    const auto takeNearer = [&](unsigned mask, const float* each, auto recordOf) {
        for (; mask != 0; mask &= mask - 1) {
            const int i = __builtin_ctz(mask);
            if (each[i] < r2) {
                take(recordOf(i), each[i]);
            }
        }
    };
    const auto takeNearerRecords = [&](std::int64_t first, __m128 x, __m128 y, __m128 z, int lanes) {
        const __m128 d2 = distances2(x, y, z);
        const unsigned mask = unsigned(_mm_movemask_ps(_mm_cmplt_ps(d2, _mm_set1_ps(r2)))) & ((1u << lanes) - 1);
        if (mask == 0) {
            return;
        }
        alignas(16) float each[4];
        _mm_store_ps(each, d2);
        takeNearer(mask, each, [first](int lane) { return std::int32_t(first + lane); });
    };

    // Records the copy does not hold yet, then the tree.
    std::int64_t i = index.applied;
    for (; i + 4 <= recordsEnd; i += 4) {
        takeNearerRecords(i, _mm_loadu_ps(m_xData + i), _mm_loadu_ps(m_yData + i), _mm_loadu_ps(m_zData + i), 4);
    }
    if (i < recordsEnd) {
        alignas(16) float x[4] = {}, y[4] = {}, z[4] = {};
        const int rest = int(recordsEnd - i);
        for (int k = 0; k < rest; ++k) {
            x[k] = m_xData[i + k];
            y[k] = m_yData[i + k];
            z[k] = m_zData[i + k];
        }
        takeNearerRecords(i, _mm_load_ps(x), _mm_load_ps(y), _mm_load_ps(z), rest);
    }

    const __m128 q = position.simd();
    const auto visitLeaf = [&](const Index& in, const Leaf& leaf) {
        const int n = leaf.count;
        if (n > LEAF_ROOM) {
            for (const Entry& e : in.spilled[std::size_t(leaf.record[0])]) {
                const float d2 = distance2(e.position, position);
                if (d2 < r2) {
                    take(e.record, d2);
                }
            }
            return;
        }
        const char* lines = reinterpret_cast<const char*>(&leaf);
        _mm_prefetch(lines + 64, _MM_HINT_T0);
        _mm_prefetch(lines + 128, _MM_HINT_T0);
        // The squared distances of every lane of the leaf and one mask of those nearer than the
        // radius, with no test per group of four.
        constexpr int LANES = int(std::size(Leaf{}.x));
        static_assert(LANES % 4 == 0 && LANES >= LEAF_ROOM, "a leaf's coordinates fill groups of four");
        alignas(16) float each[LANES];
        const __m128 radius2 = _mm_set1_ps(r2);
        unsigned mask = 0;
        for (int base = 0; base < LANES; base += 4) {
            const __m128 d2 =
                distances2(_mm_load_ps(leaf.x + base), _mm_load_ps(leaf.y + base), _mm_load_ps(leaf.z + base));
            _mm_store_ps(each + base, d2);
            mask |= unsigned(_mm_movemask_ps(_mm_cmplt_ps(d2, radius2))) << base;
        }
        takeNearer(mask & ((1u << n) - 1), each, [&leaf](int i) { return leaf.record[i]; });
    };
    std::uint32_t node = 0;
    for (;;) {
        while (axisOf(nodes[node].code) != 3) {
            const Node& n = nodes[node];
            const int axis = int(axisOf(n.code));
            const std::uint32_t first = n.code & MAX_TREE_INDEX;
            const float d = n.split - position[axis];
            const bool nearIsSecond = position[axis] >= n.split;
            // Written without a branch (the far side is stored, and kept only when near enough).
            stack[pending] = Pending{nearIsSecond ? first : first + 1, d * d};
            pending += int(d * d < r2) & int(pending < MAX_PENDING);
            node = nearIsSecond ? first + 1 : first;
        }
        const std::uint32_t leafIndex = nodes[node].code & MAX_TREE_INDEX;
        // The leaf's first line is asked for while its box is read (a leaf near enough is read).
        _mm_prefetch(reinterpret_cast<const char*>(&index.leaves[leafIndex]), _MM_HINT_T0);
        // A leaf whose box is not near enough holds no entry that is: its lines are not read.
        if (boxDistance2(index.leafBoxes[leafIndex], q) < r2) {
            visitLeaf(index, index.leaves[leafIndex]);
        }
        bool next = false;
        while (pending > 0) {
            const Pending p = stack[--pending];
            if (p.plane2 < r2) {
                node = p.node;
                next = true;
                break;
            }
        }
        if (!next) {
            return count;
        }
    }
}

std::uint64_t UhdCache::memoryUsage() const {
    const std::uint64_t perRecord = sizeof(UhdRecord) + sizeof(Shade) + 3 * sizeof(float);
    std::uint64_t bytes = perRecord * std::uint64_t(m_recordCapacity) + sizeof(UhdCache);
    for (const Index& index : m_index) {
        std::uint64_t spilled = 0;
        for (const EntryList& list : index.spilled) {
            spilled += list.size();
        }
        bytes += sizeof(Entry) * spilled + sizeof(Leaf) * std::uint64_t(index.leaves.capacity()) +
                 sizeof(BBox) * std::uint64_t(index.leafBoxes.capacity()) +
                 sizeof(Node) * std::uint64_t(index.nodes.capacity());
    }
    return bytes;
}

} // namespace Velmix

#pragma once
// The record store of the UHD cache: the records, a kd-tree over their positions for the
// nearest-record search, the interpolation of a shading point from its nearest records, and the
// dump file that keeps the records between renders.
//
// Dump file (little-endian): format byte 248; header length n (i32); n header bytes (readable
// text, not interpreted when read); record count m (i32); m records of 176 bytes (UhdRecord).
//
// Thread rules: while the cache is precomputed, lookups (with precomputing set) and addRecord run
// on every worker at once. Records are only appended, into room reserved up front, and never
// move. The tree is kept in several copies: lookups read the current copy, and the records added
// since that copy was brought up to date one by one; they never wait. addRecord appends the record
// (appends take turns on a spin lock) and then, unless another writer is doing so (that one or a
// later one takes the record along), keeps the tree: it brings a copy that no lookup reads up to
// date and makes it current (waiting for the readers of one only when the current copy would fall
// too far behind). So a lookup sees every record added before it began. settle, once the appends
// have ended, brings every copy up to date. Afterwards the cache is read-only. rebuild, readDump
// and the set-up run alone on one thread;
// writeDump while nothing adds records.

#include "base/common/String.h"
#include "base/geometry/Float4.h"
#include "base/thread/SpinLock.h"
#include "core/api/BBox.h"
#include "core/gi/uhdCache/UhdCacheMemory.h"
#include "core/gi/uhdCache/UhdRecord.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Velmix {

class ShadeContext;
class Stats;

namespace Io {
class BinaryInputStream;
class BinaryOutputStream;
} // namespace Io

class UhdCache {
public:
    /// First byte of a dump file.
    static constexpr std::uint8_t FORMAT_VERSION = 248;
    /// Longest header a dump may have.
    static constexpr std::uint32_t MAX_HEADER_LENGTH = 10485760;
    /// Entries a leaf holds before it is split.
    static constexpr int LEAF_SIZE = 10;
    /// Most records one lookup interpolates.
    static constexpr int MAX_INTERPOLATION = 10;
    /// Most subtrees the nearest-record search keeps pending; further far subtrees are not visited.
    static constexpr int MAX_PENDING = 800;
    /// Node code of a leaf (bits 30 and 31 set); the low 30 bits hold its bucket index.
    static constexpr std::uint32_t LEAF_CODE = 0xC0000000u;

    /// Answers of lookup.
    enum LookupResult : int {
        /// The colour and scalar are interpolated (or black for a black surface).
        ANSWERED = 0,
        /// No record is near enough.
        NOT_COVERED = 1,
        /// The cache must not answer here (glossy, sharp or too bright).
        REFUSED = 2,
    };

    /// What a lookup compares with.
    struct Parameters {
        /// Number of nearest records interpolated, 1 to MAX_INTERPOLATION.
        int interpolationCount = 5;
        float dirSensitivity = 3.f;
        /// Divides the search radius (precision x 50).
        float radiusDivisor = 50.f;
        float normalSensitivity = 2.f;
        /// Smallest share of the albedo the cache may stand for (1 - glossThreshold).
        float minGiFraction = 0.1f;
        /// The cache also answers camera hits at render time.
        bool primaryMode = false;
        float strictness = 0.075f;
        /// Brightest mean interpolated colour accepted; +infinity for no limit.
        float maxSampleIntensity = 3.f;
    };

    /// One kd-tree node: bits 30-31 the split axis (3 for a leaf), bits 0-29 the first child of an
    /// inner node (the second follows it) or the leaf's index.
    struct Node {
        std::uint32_t code = LEAF_CODE;
        float split = 0.f;
    };

    /// A record position in a leaf.
    struct Entry {
        Float4 position;
        std::int32_t record = 0;
    };

    /// Entries a leaf holds in its own lines.
    static constexpr int LEAF_ROOM = LEAF_SIZE + 1;

    /// The entries of one leaf in three cache lines, coordinates by axis so that a search takes
    /// the distances of four entries at once. A leaf of positions too close to split holds more
    /// than LEAF_ROOM entries: they are kept in the copy's spilled lists, record[0] naming the list.
    struct alignas(64) Leaf {
        std::int32_t count = 0;
        std::int32_t record[LEAF_ROOM] = {};
        float x[LEAF_ROOM + 1] = {};
        float y[LEAF_ROOM + 1] = {};
        float z[LEAF_ROOM + 1] = {};
    };

    using EntryList = std::vector<Entry>;

    /// A record found by the search: its index and squared distance.
    struct Neighbour {
        std::int32_t record = 0;
        float distance2 = 0.f;
    };

    /// An empty cache with room for recordCapacity records and an empty tree. stats (may be null)
    /// receives the per-worker counts of records made.
    UhdCache(const Parameters& parameters, Stats* stats, std::int64_t recordCapacity);
    UhdCache(const UhdCache&) = delete;
    UhdCache& operator=(const UhdCache&) = delete;

    const Parameters& parameters() const { return m_parameters; }

    /// Interpolates context c from the nearest records. With ANSWERED colour and scalar hold the
    /// result; otherwise they are left unchanged. precomputing: the cache is being filled (takes
    /// the lock, halves the radius, judges camera hits by their arrival density).
    LookupResult lookup(const ShadeContext& c, bool precomputing, Float4& colour, float& scalar) const;

    /// Appends the record, unless the capacity was reached meanwhile, and counts it for the worker;
    /// its position goes into the tree now or with a later append (see the thread rules). True when
    /// it was added.
    bool addRecord(const UhdRecord& record, int worker);

    /// Rebuilds the tree over all records.
    void rebuild();

    /// Once appends and lookups from many threads have ended: inserts into every copy of the
    /// tree the records an append left out because lookups still read that copy, so the tree
    /// holds every record and later lookups go through no records one by one.
    void settle();

    /// Up to k (at most MAX_INTERPOLATION) records nearer than radius to position, written to out;
    /// returns their number. Asks for the cache lines of the records as it finds them. Takes no
    /// lock.
    int findNearest(const Float4& position, float radius, int k, Neighbour* out) const;

    /// Writes the dump of the current records.
    void writeDump(Io::BinaryOutputStream& out) const;
    /// Replaces the records by those of a dump, counts them for worker 0 and rebuilds the tree.
    /// Throws Exception for a malformed or short dump, leaving the cache empty. Counts and lengths
    /// are checked against the data a seekable stream still holds before anything is allocated;
    /// records with a value that is not finite are refused as malformed.
    void readDump(Io::BinaryInputStream& in);

    /// The header text of a dump of count records made now.
    static String dumpHeader(std::int64_t count);

    /// Number of records; safe to read while records are added.
    std::int64_t recordCount() const { return m_recordCount.load(std::memory_order_relaxed); }
    /// No further record fits; safe to read while records are added.
    bool isFull() const { return recordCount() >= m_recordCapacity; }
    /// Removes every record and rebuilds the empty tree.
    void clear();
    std::int64_t recordCapacity() const { return m_recordCapacity; }
    /// Raises the capacity (a loaded dump adds its records); at most 2147483647.
    void addCapacity(std::int64_t count);
    const UhdRecord& record(std::int64_t i) const { return m_records[std::size_t(i)]; }
    std::int64_t entryCount() const { return current().entryCount; }
    /// The current copy of the tree (the one lookups read).
    const std::vector<Node, UhdCacheAllocator<Node>>& nodes() const { return current().nodes; }
    /// The entries of every leaf of the current copy, in search order (positions without lane 3).
    std::vector<EntryList> leafEntries() const;
    const BBox& bounds() const { return current().bounds; }

    /// Bytes: 176 + 96 + 12 per record of capacity (record, shade, position); for each copy of the
    /// tree 192 per leaf, 32 per leaf box and 8 per node of capacity and 32 per entry of a leaf that
    /// outgrew its lines; and the size of the cache object itself.
    std::uint64_t memoryUsage() const;

private:
    /// What a lookup reads of a record, in two cache lines instead of the record's three or four:
    /// its normal, its view (lane 3 the transparency) and per component the sum of the direct and
    /// indirect light (the sum a lookup would form, made once).
    struct alignas(32) Shade {
        Float4 normal;
        Float4 view;
        Float4 light[4];
        static Shade of(const UhdRecord& r);
    };

    /// One copy of the kd-tree over the records; on lines of its own, so that a writer bringing one
    /// copy up to date does not take the lines of the other from the lookups that read it.
    struct alignas(64) Index {
        BBox bounds = BBox::empty();
        std::vector<Node, UhdCacheAllocator<Node>> nodes;
        std::vector<Leaf, UhdCacheAllocator<Leaf>> leaves;
        /// Per leaf the box of its entries (everything when one is not finite); apart from the
        /// leaves, so that a search passes over a leaf too far away without reading it.
        std::vector<BBox, UhdCacheAllocator<BBox>> leafBoxes;
        /// Entries of the leaves that outgrew their lines.
        std::vector<EntryList> spilled;
        std::int64_t entryCount = 0;
        /// The records [0, applied) are in the tree.
        std::int64_t applied = 0;
    };
    /// Copies of the tree. A writer brings a copy no lookup reads up to date and makes it current;
    /// with more than two, a lookup that is slow to end (its thread preempted) keeps one copy
    /// from the writers, not the cache from catching up.
    static constexpr int TREE_COPIES = 4;
    /// Lookups of the precomputation count themselves per copy in padded slots (a thread uses the
    /// slot it was given on first use), so that they share no written line.
    struct alignas(64) ReaderSlot {
        std::atomic<std::int32_t> readers[TREE_COPIES] = {};
    };
    /// As many as the precomputation lock's (UhdCacheLock::SLOTS), whose thread numbering they share.
    static constexpr int READER_SLOTS = 64;
    /// Most records the current copy may lack while every other copy is still read before a writer
    /// waits for one; lookups go through them one by one.
    static constexpr std::int64_t MAX_RECORDS_BEHIND = 64;

    const Index& current() const { return m_index[m_current.load(std::memory_order_acquire)]; }
    /// Counts the calling thread as a reader of the current copy; returns that copy.
    int beginRead() const;
    /// Some lookup still reads the copy.
    bool isRead(int copy) const;
    void endRead(int copy) const;
    /// Makes room for the capacity in the records, their shades and their positions.
    void reserve();
    /// Clears the copy and builds it over every record inside box.
    void build(Index& index, const BBox& box) const;
    /// Splits node, a leaf holding entries (box the node's region), until every leaf holds at most
    /// LEAF_SIZE entries or cannot be split.
    static void split(Index& index, std::uint32_t node, std::uint32_t leaf, const BBox& box, EntryList entries);
    /// The entries of a leaf, in order.
    static EntryList entriesOf(const Index& index, std::uint32_t leaf);
    /// Makes entries the contents of a leaf.
    static void store(Index& index, std::uint32_t leaf, const EntryList& entries);
    /// Inserts into the copy's tree the records it does not hold yet.
    void catchUp(Index& index) const;
    /// Inserts the position of record into the tree.
    static void insert(Index& index, const Float4& position, std::int32_t record);
    /// findNearest over the copy's tree and the records [index.applied, recordsEnd) not yet in it.
    int findNearest(const Index& index, std::int64_t recordsEnd, const Float4& position, float radius, int k,
                    Neighbour* out) const;

    Parameters m_parameters;
    Stats* m_stats;
    std::int64_t m_recordCapacity;
    /// m_records.data(), read by the lookups in place of the vector, whose end every append
    /// writes; the records never move while lookups run (the room is reserved up front).
    const UhdRecord* m_recordData = nullptr;
    /// m_shades.data(), read by the lookups in the same way.
    const Shade* m_shadeData = nullptr;
    /// m_xs.data(), m_ys.data(), m_zs.data(): the lookups go through the records a copy does not
    /// hold yet here, coordinates by axis, four records at a time, sixteen to a line of each.
    const float* m_xData = nullptr;
    const float* m_yData = nullptr;
    const float* m_zData = nullptr;
    alignas(64) std::vector<UhdRecord, UhdCacheAllocator<UhdRecord>> m_records;
    /// The shade of every record, by index.
    std::vector<Shade, UhdCacheAllocator<Shade>> m_shades;
    /// The position of every record, by index and axis.
    std::vector<float, UhdCacheAllocator<float>> m_xs;
    std::vector<float, UhdCacheAllocator<float>> m_ys;
    std::vector<float, UhdCacheAllocator<float>> m_zs;
    Index m_index[TREE_COPIES];
    /// Written by every append, read by every lookup: apart from the rest.
    alignas(64) std::atomic<int> m_current{0};
    std::atomic<std::int64_t> m_recordCount{0};
    mutable ReaderSlot m_readers[READER_SLOTS];
    /// Taken by each append, for the few stores of one record.
    alignas(64) SpinLock m_appending;
    /// Taken by the writer that keeps the tree.
    alignas(64) std::mutex m_writers;
};

} // namespace Velmix

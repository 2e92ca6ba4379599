#include "core/misc/io/geometry/VxGeoMeshFile.h"

#include "core/misc/io/geometry/MeshFileReading.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/io/DeflateInputStream.h"
#include "base/io/DeflateOutputStream.h"
#include "base/io/FileOutputStream.h"
#include "base/io/FileSystem.h"
#include "base/io/ForwardingBinaryOutputStream.h"
#include "base/io/StreamReaders.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace Velmix::Io {

namespace {

using Abstract::MeshBounds;
using Abstract::MeshSnapshot;

const char16_t READ_FAILED[] = u"VxGeoMeshFile::readMeshData() failed.";

[[noreturn]] void failRead() {
    throw Exception(READ_FAILED);
}

using Detail::copyTriples;
using Detail::readExact;
using Detail::readFloatTriples;
using Detail::readRecords;
using Detail::readValue;

void expectMarker(BinaryInputStream& stream, std::uint32_t marker) {
    if (readValue<std::uint32_t>(stream) != marker) {
        failRead();
    }
}

/// At most limit bytes of a borrowed stream: the data of one chunk. Bytes given back return to
/// the borrowed stream.
class ChunkInputStream final : public BinaryInputStream {
public:
    ChunkInputStream(BinaryInputStream& target, std::int64_t limit) : m_target(target), m_left(limit) {}

    void putBack(const void* data, std::int64_t n) override {
        if (data != nullptr && n > 0) {
            m_target.putBack(data, n);
            m_left += n;
            m_end = false;
        }
    }

protected:
    std::int64_t readImpl(void* destination, std::int64_t n) override {
        const std::int64_t asked = std::min(n, m_left);
        const std::int64_t got = asked > 0 ? m_target.read(destination, asked) : 0;
        m_left -= got;
        if (got < n) {
            m_end = true;
        }
        return got;
    }
    bool eofImpl() const override { return m_end; }

private:
    BinaryInputStream& m_target;
    std::int64_t m_left;
    bool m_end = false;
};

/// The open file and the stream over one chunk's content, inflated when the file is compressed.
/// The inflater may read ahead past the chunk; a new reader is made for every chunk.
class ChunkReader {
public:
    ChunkReader(AutoPtr<SeekableBinaryInputStream> file, std::int64_t offset, std::int64_t length, bool compressed)
        : m_file(std::move(file)) {
        m_file->seekg(0, SeekOrigin::END);
        const std::int64_t size = m_file->tellg();
        if (offset < 0 || offset > size) {
            failRead();
        }
        m_file->seekg(offset, SeekOrigin::BEGINNING);
        // The older layout stores no length: its data runs to the end of the file.
        const std::int64_t limit = length > 0 ? std::min(length, size - offset) : size - offset;
        AutoPtr<BinaryInputStream> chunk(new ChunkInputStream(*m_file, limit));
        if (compressed) {
            m_stream = AutoPtr<BinaryInputStream>(new DeflateInputStream(std::move(chunk)));
        } else {
            m_stream = std::move(chunk);
        }
    }

    BinaryInputStream& stream() { return *m_stream; }

private:
    AutoPtr<SeekableBinaryInputStream> m_file;
    AutoPtr<BinaryInputStream> m_stream;
};

void readIndexTriples(BinaryInputStream& stream, std::int64_t count, std::vector<IndexTriple>& out) {
    static_assert(sizeof(IndexTriple) == 12);
    readRecords(stream, count, 1, 4096, out);
}

/// Adds count float triples read from the stream to the view's elements.
template <typename T>
void addOffsets(BinaryInputStream& stream, const StridedView<T>& view) {
    if (view.data == nullptr) {
        return;
    }
    for (std::int32_t i = 0; i < view.count; ++i) {
        float d[3];
        readExact(stream, d, sizeof(d));
        float v[3];
        view.get(i, v);
        const float sum[3] = {v[0] + d[0], v[1] + d[1], v[2] + d[2]};
        view.set(i, sum);
    }
}

/// The counts that open whole mesh data; fails unless there is at least one vertex, normal and
/// triangle.
struct MeshCounts {
    std::int32_t vertices, normals, channels, triangles;
};

MeshCounts readCounts(BinaryInputStream& stream) {
    std::int32_t counts[4];
    readExact(stream, counts, sizeof(counts));
    if (counts[0] < 1 || counts[1] < 1 || counts[2] < 0 || counts[3] < 1) {
        failRead();
    }
    return MeshCounts{counts[0], counts[1], counts[2], counts[3]};
}

void readTriplesOfRecord(BinaryInputStream& stream, IndexTriple& inlineTriple, Array<IndexTriple>& keys,
                         std::vector<IndexTriple>& scratch) {
    const std::int32_t extra = readValue<std::int32_t>(stream);
    if (extra < 0) {
        failRead();
    }
    readIndexTriples(stream, std::int64_t(extra) + 1, scratch);
    if (extra == 0) {
        inlineTriple = scratch[0];
        keys.clear();
    } else {
        keys.reallocate(int(scratch.size()), false);
        std::copy(scratch.begin(), scratch.end(), keys.begin());
    }
}

// --- Header text -----------------------------------------------------------------------------

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

/// Stream extraction of an integer: leading blanks skipped, the rest after the number ignored; no
/// number gives 0, a number out of range the nearest limit.
std::int64_t leadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        const int d = text[i] - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) {
            return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        }
        value = value * 10 + d;
    }
    return digits ? (negative ? -value : value) : 0;
}

int leadingInt32(std::string_view text) {
    const std::int64_t v = leadingInt(text);
    return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

float leadingFloat(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    float value = 0.f;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.f;
}

/// Ticks of 1/4800 s to microseconds (x 1,000,000 / 4800 = x 625 / 3), truncated.
std::int64_t ticksToMicroseconds(std::int64_t ticks) {
    const __int128 us = __int128(ticks) * 625 / 3;
    return std::int64_t(std::clamp<__int128>(us, std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max()));
}

String widen(std::string_view bytes) {
    String text;
    text.reserve(int(bytes.size()));
    for (char c : bytes) {
        text += char16_t(static_cast<unsigned char>(c));
    }
    return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// --- Writing ---------------------------------------------------------------------------------

/// Collects bytes and hands them to the stream in large blocks.
class BlockWriter {
public:
    explicit BlockWriter(BinaryOutputStream& out) : m_out(out) { m_buffer.reserve(BLOCK); }
    ~BlockWriter() = default;

    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        m_buffer.insert(m_buffer.end(), p, p + n);
        if (m_buffer.size() >= BLOCK) {
            flush();
        }
    }
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof(T));
    }
    void triple(const float* xyz) { bytes(xyz, 12); }
    void flush() {
        m_out.write(m_buffer.data(), std::int64_t(m_buffer.size()));
        m_buffer.clear();
    }

private:
    static constexpr std::size_t BLOCK = 1 << 20;
    BinaryOutputStream& m_out;
    std::vector<unsigned char> m_buffer;
};

/// The in-memory target save() reads each source sample into.
class Sample final : public MeshSnapshot {
public:
    StridedView<Pos> allocateVertices(int count) override {
        if (count <= 0) {
            return {};
        }
        vertices.assign(std::size_t(count), Pos());
        return getVertices();
    }
    StridedView<Dir> allocateNormals(int count) override {
        if (count <= 0) {
            return {};
        }
        normals.assign(std::size_t(count), Dir());
        return getNormals();
    }
    StridedView<Pos> allocateMapChannel(int channel, int count) override {
        if (channel < 0 || channel < int(channels.size())) {
            return {};
        }
        channels.resize(std::size_t(channel) + 1);
        if (count <= 0) {
            return {};
        }
        channels[std::size_t(channel)].assign(std::size_t(count), Pos());
        return getMapChannel(channel);
    }
    void addTriangle(const MeshTriangle& triangle) override { triangles.push_back(triangle); }
    StridedView<Pos> getVertices() override { return viewOf(vertices); }
    StridedView<Dir> getNormals() override { return viewOf(normals); }
    StridedView<Pos> getMapChannel(int channel) override {
        if (channel < 0 || channel >= int(channels.size())) {
            return {};
        }
        return viewOf(channels[std::size_t(channel)]);
    }
    int getMapChannelCount() override { return int(channels.size()); }

    template <typename T>
    static StridedView<T> viewOf(std::vector<T>& values) {
        if (values.empty()) {
            return {};
        }
        return StridedView<T>{values.data(), 16, std::int32_t(values.size())};
    }

    /// The same numbers of elements and the same triangles: the sample can be stored as offsets.
    bool sameTopology(const Sample& other) const {
        if (vertices.size() != other.vertices.size() || normals.size() != other.normals.size() ||
            channels.size() != other.channels.size() || triangles.size() != other.triangles.size()) {
            return false;
        }
        for (std::size_t c = 0; c < channels.size(); ++c) {
            if (channels[c].size() != other.channels[c].size()) {
                return false;
            }
        }
        return std::equal(triangles.begin(), triangles.end(), other.triangles.begin());
    }

    std::vector<Pos> vertices;
    std::vector<Dir> normals;
    std::vector<std::vector<Pos>> channels;
    std::vector<MeshTriangle> triangles;
};

void writeTriple(BlockWriter& out, const Float4& v) {
    const float xyz[3] = {v[0], v[1], v[2]};
    out.triple(xyz);
}

void writeIndexTriple(BlockWriter& out, const IndexTriple& t) {
    out.value(t.index);
}

void writeSampleWhole(BlockWriter& out, const Sample& s) {
    out.value(std::uint8_t(1));
    const std::int32_t counts[4] = {std::int32_t(s.vertices.size()), std::int32_t(s.normals.size()),
                                    std::int32_t(s.channels.size()), std::int32_t(s.triangles.size())};
    out.value(counts);
    for (const Pos& v : s.vertices) {
        writeTriple(out, v.asFloat4());
    }
    out.value(VxGeoMeshFile::VERTICES_END);
    for (const Dir& n : s.normals) {
        writeTriple(out, n.asFloat4());
    }
    out.value(VxGeoMeshFile::NORMALS_END);
    for (const std::vector<Pos>& channel : s.channels) {
        out.value(std::int32_t(channel.size()));
        for (const Pos& c : channel) {
            writeTriple(out, c.asFloat4());
        }
    }
    out.value(VxGeoMeshFile::CHANNELS_END);
    for (const MeshTriangle& t : s.triangles) {
        out.value(std::int32_t(t.vertexTripleCount() - 1));
        for (int k = 0; k < t.vertexTripleCount(); ++k) {
            writeIndexTriple(out, t.vertexKey(k));
        }
        out.value(std::int32_t(t.normalTripleCount() - 1));
        for (int k = 0; k < t.normalTripleCount(); ++k) {
            writeIndexTriple(out, t.normalKey(k));
        }
        for (std::size_t c = 0; c < s.channels.size(); ++c) {
            if (!s.channels[c].empty()) {
                writeIndexTriple(out, int(c) < t.mappingCount() ? t.mapping(int(c)) : IndexTriple());
            }
        }
        out.value(t.materialId);
        out.value(std::uint8_t((t.edgeVisible[0] ? 1 : 0) | (t.edgeVisible[1] ? 2 : 0) | (t.edgeVisible[2] ? 4 : 0)));
    }
}

void writeSampleOffsets(BlockWriter& out, const Sample& s, const Sample& first) {
    out.value(std::uint8_t(0));
    for (std::size_t i = 0; i < s.vertices.size(); ++i) {
        writeTriple(out, s.vertices[i].asFloat4() - first.vertices[i].asFloat4());
    }
    out.value(VxGeoMeshFile::VERTICES_END);
    for (std::size_t i = 0; i < s.normals.size(); ++i) {
        writeTriple(out, s.normals[i].asFloat4() - first.normals[i].asFloat4());
    }
    out.value(VxGeoMeshFile::NORMALS_END);
    for (std::size_t c = 0; c < s.channels.size(); ++c) {
        for (std::size_t i = 0; i < s.channels[c].size(); ++i) {
            writeTriple(out, s.channels[c][i].asFloat4() - first.channels[c][i].asFloat4());
        }
    }
    out.value(VxGeoMeshFile::CHANNELS_END);
}

/// Box of the vertices; the empty box when there are none.
MeshBounds boxOf(const std::vector<Pos>& vertices) {
    MeshBounds box = MeshBounds::emptyBox();
    for (const Pos& v : vertices) {
        box.min = Pos(Float4(std::min(box.min.x(), v.x()), std::min(box.min.y(), v.y()), std::min(box.min.z(), v.z()),
                             box.min.asFloat4()[3]));
        box.max = Pos(Float4(std::max(box.max.x(), v.x()), std::max(box.max.y(), v.y()), std::max(box.max.z(), v.z()),
                             box.max.asFloat4()[3]));
    }
    return box;
}

/// Writes one chunk: id, length, then the deflated content that write() produces.
template <typename Body>
void writeChunk(FileOutputStream& file, std::uint32_t id, Body&& write) {
    file.write(&id, 4);
    const std::int64_t lengthAt = file.tellp();
    const std::int64_t zero = 0;
    file.write(&zero, 8);
    {
        DeflateOutputStream deflate(AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(file)));
        BlockWriter out(deflate);
        write(out);
        out.flush();
        deflate.close();
    }
    const std::int64_t end = file.tellp();
    const std::int64_t length = end - lengthAt - 8;
    file.seekp(lengthAt, SeekOrigin::BEGINNING);
    file.write(&length, 8);
    file.seekp(end, SeekOrigin::BEGINNING);
}

/// "Could not write the file." with the system's reason when it gave one.
String couldNotWrite(int systemError) {
    if (systemError == 0) {
        return String(u"Could not write the file.");
    }
    return u"Could not write the file: " + Velmix::Detail::systemErrorText(systemError);
}

String sizeText(float x, float y, float z) {
    return toString(x) + u" " + toString(y) + u" " + toString(z);
}

} // namespace

VxGeoMeshFile::VxGeoMeshFile(const FilePath& path, const SharedPtr<Abstract::VirtualFileSystem>& vfs)
    : m_path(path), m_vfs(vfs) {
    reset();
    if (!readHeader()) {
        reset();
    }
}

void VxGeoMeshFile::reset() {
    m_objectName.clear();
    m_materialName.clear();
    m_table.clear();
    m_letter = 0;
    m_version = -1;
    m_flags = 0;
    m_sampleCount = 0;
    m_animationStart = 0;
    m_sampleDuration = 0;
    m_scale = 1.f;
}

void VxGeoMeshFile::parseHeaderText(const std::vector<char>& text, bool& countSeen) {
    std::string_view rest(text.data(), text.size());
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        const auto value = [&line](std::string_view key, std::string_view& out) {
            if (line.substr(0, key.size()) == key) {
                out = line.substr(key.size());
                return true;
            }
            return false;
        };
        std::string_view v;
        if (value("Version: ", v)) {
            m_version = leadingInt32(v);
        } else if (value("Scale: ", v)) {
            m_scale = leadingFloat(v);
        } else if (value("Compressed: ", v)) {
            const std::string_view flag = trimmed(v);
            if (equalsNoCase(flag, "true")) {
                m_compressed = true;
            } else if (equalsNoCase(flag, "false")) {
                m_compressed = false;
            } else {
                throw Exception(u"Invalid 'Compressed' property value: " + widen(flag));
            }
        } else if (value("Original object name: ", v)) {
            m_objectName = widen(v);
        } else if (value("Original material name: ", v)) {
            m_materialName = widen(v);
        } else if (value("Animation snapshot count: ", v) || value("Animation samples count: ", v)) {
            m_sampleCount = leadingInt32(trimmed(v));
            countSeen = true;
        } else if (value("Time per animation snapshot [microseconds]: ", v) ||
                   value("Time per animation sample [microseconds]: ", v)) {
            m_sampleDuration = leadingInt(v);
        } else if (value("Ticks per animation sample: ", v)) {
            m_sampleDuration = ticksToMicroseconds(leadingInt(v));
        } else if (value("Animation time start: ", v)) {
            // Files below version 3 give the start in ticks, like their sample time.
            const std::int64_t start = leadingInt(v);
            m_animationStart = m_version >= 3 ? start : ticksToMicroseconds(start);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
}

bool VxGeoMeshFile::readHeader() {
    m_error.clear();
    if (!m_vfs || !m_vfs->fileExists(m_path)) {
        m_error = u"File does not exist!";
        return false;
    }
    try {
        AutoPtr<SeekableBinaryInputStream> file = m_vfs->openForReading(m_path);
        file->seekg(0, SeekOrigin::END);
        const std::int64_t size = file->tellg();
        file->seekg(0, SeekOrigin::BEGINNING);
        unsigned char start[5] = {};
        const std::int64_t got = file->read(start, 5);
        std::int32_t headerLength = 0;
        std::memcpy(&headerLength, start + 1, 4);
        if (got < 5 || (start[0] != FORMAT_B && start[0] != FORMAT_C) || headerLength < 0) {
            m_error = u"Not a Velmix proxy file.";
            return false;
        }
        if (headerLength > size - 5) {
            m_error = u"Invalid header, the header text runs past the end of the file.";
            return false;
        }
        m_letter = char(start[0]);
        std::vector<char> text(static_cast<std::size_t>(headerLength));
        readExact(*file, text.data(), headerLength);
        bool countSeen = false;
        parseHeaderText(text, countSeen);
        if (!countSeen) {
            m_sampleCount = 1;
        }
        if (m_version > WRITTEN_VERSION) {
            // A later layout may move what this reader expects: refuse it rather than misread it.
            m_error = u"Unsupported proxy file version " + toString(m_version) + u"; this program reads versions up to " +
                      toString(WRITTEN_VERSION) + u".";
            return false;
        }
        if (m_sampleCount < 1) {
            m_error = u"Invalid header, the animation has no samples.";
            return false;
        }

        if (m_letter == char(FORMAT_B)) {
            // One sample whose mesh data follows the header text; further samples are unreadable.
            m_table.resize(1);
            m_table[0].offset = 5 + std::int64_t(headerLength);
            m_table[0].chunks.push_back(Chunk{CHUNK_MESH, m_table[0].offset, 0});
            return true;
        }

        if (m_version > 1) {
            m_flags = readValue<std::uint32_t>(*file);
        }
        if (readValue<std::uint32_t>(*file) != TABLE_START) {
            m_error = u"Invalid header, missing animation table.";
            return false;
        }
        // Every offset takes 8 bytes of the file: a count the file cannot hold is not believed.
        if (std::int64_t(m_sampleCount) * 8 > size - file->tellg()) {
            m_error = u"Invalid header, corrupted animation table.";
            return false;
        }
        m_table.resize(std::size_t(m_sampleCount));
        for (TableEntry& entry : m_table) {
            entry.offset = readValue<std::int64_t>(*file);
        }
        if (readValue<std::uint32_t>(*file) != TABLE_END) {
            m_error = u"Invalid header, corrupted animation table.";
            return false;
        }
        // Chunk records of all samples together: each takes at least 12 bytes of its own in a
        // sound file, so more than the file can hold means lists that overlap or loop.
        std::int64_t recordsLeft = size / 12 + 1;
        for (TableEntry& entry : m_table) {
            if (entry.offset < 0 || entry.offset > size) {
                m_error = u"Invalid header, a sample offset lies outside the file.";
                return false;
            }
            file->seekg(entry.offset, SeekOrigin::BEGINNING);
            while (true) {
                std::uint32_t id = 0;
                if (file->read(&id, 4) != 4) {
                    m_error = u"Invalid header, a chunk list is cut short.";
                    return false;
                }
                if (id == CHUNK_LIST_END) {
                    break;
                }
                std::int64_t length = 0;
                if (file->read(&length, 8) != 8) {
                    m_error = u"Invalid header, a chunk list is cut short.";
                    return false;
                }
                const std::int64_t at = file->tellg();
                if (length < 0 || length > size - at || --recordsLeft < 0) {
                    m_error = u"Invalid header, corrupted chunk list.";
                    return false;
                }
                entry.chunks.push_back(Chunk{id, at, length});
                file->seekg(at + length, SeekOrigin::BEGINNING);
            }
        }
        return true;
    } catch (const Exception& e) {
        m_error = String(u"Error while reading the file. ") + e.getMessage();
        return false;
    }
}

const VxGeoMeshFile::Chunk* VxGeoMeshFile::findChunk(int index, std::uint32_t id) const {
    if (index < 0 || index >= int(m_table.size())) {
        return nullptr;
    }
    for (const Chunk& chunk : m_table[std::size_t(index)].chunks) {
        if (chunk.id == id) {
            return &chunk;
        }
    }
    return nullptr;
}

bool VxGeoMeshFile::readSample(int index, MeshSnapshot& target) const {
    if (!isValid()) {
        return false;
    }
    try {
        return readMeshData(index, target);
    } catch (const Exception&) {
        return false;
    }
}

bool VxGeoMeshFile::readMeshData(int index, MeshSnapshot& target) const {
    const Chunk* chunk = findChunk(index, CHUNK_MESH);
    if (chunk == nullptr) {
        return false;
    }
    ChunkReader reader(m_vfs->openForReading(m_path), chunk->offset, chunk->length, m_compressed);
    BinaryInputStream& in = reader.stream();
    if (m_letter == char(FORMAT_B)) {
        expectMarker(in, SAMPLE_MARKER);
    }
    const std::uint8_t full = m_version >= 2 ? readValue<std::uint8_t>(in) : 0;

    if (index != 0 && full == 0) {
        // Offsets from sample 0, which is read first into the same target.
        if (!readMeshData(0, target)) {
            return false;
        }
        addOffsets(in, target.getVertices());
        expectMarker(in, VERTICES_END);
        addOffsets(in, target.getNormals());
        expectMarker(in, NORMALS_END);
        const int channels = target.getMapChannelCount();
        for (int c = 0; c < channels; ++c) {
            addOffsets(in, target.getMapChannel(c));
        }
        expectMarker(in, CHANNELS_END);
        return true;
    }

    const auto [vertexCount, normalCount, channelCount, triangleCount] = readCounts(in);
    std::vector<float> values;
    readFloatTriples(in, vertexCount, values);
    copyTriples(target.allocateVertices(vertexCount), values);
    expectMarker(in, VERTICES_END);
    readFloatTriples(in, normalCount, values);
    copyTriples(target.allocateNormals(normalCount), values);
    expectMarker(in, NORMALS_END);
    std::vector<bool> channelFilled;
    for (std::int32_t c = 0; c < channelCount; ++c) {
        const std::int32_t k = readValue<std::int32_t>(in);
        if (k < 0) {
            failRead();
        }
        readFloatTriples(in, k, values);
        copyTriples(target.allocateMapChannel(c, k), values);
        channelFilled.push_back(k > 0);
    }
    expectMarker(in, CHANNELS_END);

    MeshTriangle record;
    record.setMappingCount(channelCount);
    std::vector<IndexTriple> scratch;
    for (std::int32_t t = 0; t < triangleCount; ++t) {
        if (m_version >= 4) {
            readTriplesOfRecord(in, record.vertexTriple, record.vertexTriples, scratch);
            readTriplesOfRecord(in, record.normalTriple, record.normalTriples, scratch);
        } else {
            readExact(in, record.vertexTriple.index, 12);
            readExact(in, record.normalTriple.index, 12);
        }
        for (std::int32_t c = 0; c < channelCount; ++c) {
            if (channelFilled[std::size_t(c)]) {
                readExact(in, record.mapping(c).index, 12);
            }
        }
        record.materialId = readValue<std::uint16_t>(in);
        const std::uint8_t edges = readValue<std::uint8_t>(in);
        for (int e = 0; e < 3; ++e) {
            record.edgeVisible[e] = (edges >> e) & 1;
        }
        target.addTriangle(record);
    }
    return true;
}

Abstract::MeshBounds VxGeoMeshFile::getBoundingBox(int index) const {
    if (!isValid()) {
        return MeshBounds::emptyBox();
    }
    try {
        if (m_letter == char(FORMAT_C)) {
            const Chunk* chunk = findChunk(index, CHUNK_BOUNDING_BOX);
            if (chunk == nullptr) {
                return MeshBounds::emptyBox();
            }
            ChunkReader reader(m_vfs->openForReading(m_path), chunk->offset, chunk->length, m_compressed);
            float v[6];
            readExact(reader.stream(), v, sizeof(v));
            return MeshBounds{Pos(v[0], v[1], v[2]), Pos(v[3], v[4], v[5])};
        }
        const Chunk* chunk = findChunk(index, CHUNK_MESH);
        if (chunk == nullptr) {
            return MeshBounds::emptyBox();
        }
        ChunkReader reader(m_vfs->openForReading(m_path), chunk->offset, chunk->length, m_compressed);
        // Damaged data throws and gives the empty box below.
        BinaryInputStream& in = reader.stream();
        expectMarker(in, SAMPLE_MARKER);
        if (m_version >= 2) {
            readValue<std::uint8_t>(in);
        }
        std::vector<float> values;
        readFloatTriples(in, readCounts(in).vertices, values);
        std::vector<Pos> vertices;
        vertices.reserve(values.size() / 3);
        for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
            vertices.push_back(Pos(values[i], values[i + 1], values[i + 2]));
        }
        return boxOf(vertices);
    } catch (const Exception&) {
        return MeshBounds::emptyBox();
    }
}

bool VxGeoMeshFile::readPointCloud(int index, Array<Pos>& points, float fraction) const {
    points.clear();
    if (!isValid()) {
        return false;
    }
    const Chunk* chunk = findChunk(index, CHUNK_POINT_CLOUD);
    if (chunk == nullptr) {
        return false;
    }
    std::vector<Pos> read;
    bool complete = false;
    try {
        ChunkReader reader(m_vfs->openForReading(m_path), chunk->offset, chunk->length, m_compressed);
        BinaryInputStream& in = reader.stream();
        const std::uint64_t stored = readValue<std::uint64_t>(in);
        const double wanted = std::trunc(double(stored) * double(fraction));
        const std::uint64_t count = wanted > 0.0 ? (wanted >= 1.8e19 ? UINT64_MAX : std::uint64_t(wanted)) : 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            float p[4];
            readExact(in, p, sizeof(p));
            read.push_back(Pos(Float4(p[0], p[1], p[2], p[3])));
        }
        complete = true;
    } catch (const Exception&) {
    }
    if (!read.empty()) {
        points.reallocate(int(std::min<std::size_t>(read.size(), std::numeric_limits<int>::max())), false);
        std::copy(read.begin(), read.begin() + points.size(), points.begin());
    }
    return complete;
}

namespace {

/// Why a source that is a mesh file could not be read, after a blank; empty for other sources.
String sourceReason(const Abstract::Mesh& source) {
    const auto* file = dynamic_cast<const Abstract::MeshFile*>(&source);
    const String reason = file ? file->getErrorMessage() : String();
    return reason.isEmpty() ? String() : u" " + reason;
}

} // namespace

bool VxGeoMeshFile::save(const Abstract::Mesh& source) {
    const float scale = source.getScale();
    reset();
    m_error.clear();
    const FilePath temporary = Io::temporaryPathBeside(m_path);
    bool written = false;
    errno = 0;
    try {
        FileOutputStream file(temporary, FileOutputStream::SHARE_READ);
        const MeshBounds sourceBox = source.getBoundingBox(0);
        Sample first;
        const int sampleCount = source.getSampleCount();
        if (sampleCount < 1 || !source.readSample(0, first)) {
            m_error = u"Could not retrieve animation sample." + sourceReason(source);
        } else {
            const Float4 size = sourceBox.max.asFloat4() - sourceBox.min.asFloat4();
            const String eol(u"\n");
            String header = eol;
            header += u"Velmix Renderer Proxy file." + eol;
            header += u"This file contains an animated Mesh object." + eol;
            header += u"This file is BINARY." + eol;
            header += u"Version: " + toString(WRITTEN_VERSION) + eol;
            header += u"Date created: " + Str::getTimestamp(TimestampFormat::DATE | TimestampFormat::TIME) + eol;
            header += u"Number of faces: " + toString(first.triangles.size()) + eol;
            header += u"Number of vertices: " + toString(first.vertices.size()) + eol;
            header += u"Number of mapping channels: " + toString(first.channels.size()) + eol;
            header += u"Number of normals: " + toString(first.normals.size()) + eol;
            header += u"Bounding box size (original units) : " + sizeText(size[0], size[1], size[2]) + eol;
            header += u"Bounding box size (millimeters) : " +
                      sizeText(size[0] / scale, size[1] / scale, size[2] / scale) + eol;
            header += u"Original material name: " + source.getOriginalMaterialName() + eol;
            header += u"Original object name: " + source.getOriginalObjectName() + eol;
            header += u"Animation snapshot count: " + toString(sampleCount) + eol;
            header += u"Time per animation snapshot [microseconds]: " + toString(source.getSampleDuration()) + eol;
            header += u"Animation time start: " + toString(source.getAnimationStart()) + eol;
            header += u"Scale: " + toString(scale) + eol;
            header += u"Compressed: True" + eol;
            header += eol;
            const char* narrow = header.asciiCStr();
            const std::int32_t headerLength = std::int32_t(std::strlen(narrow));
            file.write(&FORMAT_C, 1);
            file.write(&headerLength, 4);
            file.write(narrow, headerLength);

            const std::int64_t flagsAt = file.tellp();
            std::uint32_t flags = 0;
            file.write(&flags, 4);
            file.write(&TABLE_START, 4);
            const std::int64_t tableAt = file.tellp();
            std::vector<std::int64_t> offsets(std::size_t(sampleCount), 0);
            file.write(offsets.data(), std::int64_t(offsets.size()) * 8);
            file.write(&TABLE_END, 4);

            bool ok = true;
            for (int i = 0; i < sampleCount && ok; ++i) {
                file.write(&SAMPLE_MARKER, 4);
                offsets[std::size_t(i)] = file.tellp();
                Sample later;
                if (i > 0 && !source.readSample(i, later)) {
                    m_error = u"Could not retrieve animation sample." + sourceReason(source);
                    ok = false;
                    break;
                }
                const Sample& sample = i == 0 ? first : later;
                // Readers need at least one vertex, normal and triangle per stored sample: a
                // sample without them would be written but could never be read back.
                if (sample.vertices.empty() || sample.normals.empty() || sample.triangles.empty()) {
                    m_error = u"Animation sample " + toString(i) + u" has no vertices, normals or triangles.";
                    ok = false;
                    break;
                }
                const bool same = sample.sameTopology(first);
                if (!same) {
                    flags |= 1u;
                }
                writeChunk(file, CHUNK_BOUNDING_BOX, [&sample](BlockWriter& out) {
                    const MeshBounds box = boxOf(sample.vertices);
                    const float v[6] = {box.min.x(), box.min.y(), box.min.z(), box.max.x(), box.max.y(), box.max.z()};
                    out.value(v);
                });
                writeChunk(file, CHUNK_MESH, [&](BlockWriter& out) {
                    if (i > 0 && same) {
                        writeSampleOffsets(out, sample, first);
                    } else {
                        writeSampleWhole(out, sample);
                    }
                });
                Array<Pos> points;
                source.readPointCloud(i, points, 1.f);
                if (!points.isEmpty()) {
                    writeChunk(file, CHUNK_POINT_CLOUD, [&points](BlockWriter& out) {
                        out.value(std::uint64_t(points.size()));
                        for (const Pos& p : points) {
                            out.value(p.asFloat4());
                        }
                    });
                }
                file.write(&CHUNK_LIST_END, 4);
            }
            if (ok) {
                file.seekp(flagsAt, SeekOrigin::BEGINNING);
                file.write(&flags, 4);
                file.seekp(tableAt, SeekOrigin::BEGINNING);
                file.write(offsets.data(), std::int64_t(offsets.size()) * 8);
                file.close();
                written = true;
            }
        }
    } catch (const Exception&) {
        m_error = couldNotWrite(errno);
    }
    if (!written) {
        removeFile(temporary);
        return false;
    }
    errno = 0;
    if (!moveFile(temporary, m_path, REPLACE_EXISTING)) {
        m_error = couldNotWrite(errno);
        removeFile(temporary);
        return false;
    }
    if (!readHeader()) {
        reset();
        m_error = u"Error writing the file.";
        return false;
    }
    return true;
}

} // namespace Velmix::Io

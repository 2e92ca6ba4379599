/*
 * Exercises the reader and writer of the proxy mesh format from both sides. One group of tests
 * saves an in-memory mesh, opens the result and compares the samples it reads back, or the raw
 * bytes on disk, with the source. The other group assembles files by hand, older, damaged or cut
 * short, and checks what the reader makes of them. Samples travel from a source mesh through
 * save() to disk and back through readSample() into a recording snapshot, which expectSameSample()
 * then compares. Header damage is expected when the object is constructed, sample damage when the
 * sample is read. The last test covers how a file's extension selects the class that reads it.
 */
#include "core/misc/io/geometry/VxGeoMeshFile.h"

#include "core/misc/io/geometry/LegacyMeshFile.h"
#include "core/misc/io/geometry/MeshTesting.h"

#include "base/common/Exception.h"
#include "base/io/DeflateInputStream.h"
#include "base/io/DeflateOutputStream.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Io::VxGeoMeshFile;
using Testing::InMemoryMesh;
using Testing::MeshSampleData;
using Testing::RecordingSnapshot;

using Testing::ByteBuilder;
using Testing::Bytes;
using Testing::deflate;
using Testing::disk;

// Returns the whole file, or an empty vector if it can't be opened, so a missing file shows up as
// a size mismatch and not as an exception. Binary mode keeps newline bytes untranslated.
Bytes readBytes(const FilePath& path) {
    std::ifstream in(path.nativeUtf8(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening an ofstream truncates, so tests can reuse one path for several files. The stream closes
// when the function returns, which puts the bytes on disk before a mesh object opens the path.
void writeBytes(const FilePath& path, const Bytes& bytes) {
    std::ofstream out(path.nativeUtf8(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Unpacks one deflate stream in blocks of 4096 bytes. A block that comes back short marks the end,
// so 8192 bytes take three reads: 4096, 4096 and 0. The insert stands before the test because the
// short block still carries data.
Bytes inflate(const unsigned char* data, std::size_t size) {
    Io::DeflateInputStream stream(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(data, std::int64_t(size))));
    Bytes out;
    unsigned char buffer[4096];
    while (true) {
        const std::int64_t n = stream.read(buffer, sizeof(buffer));
        out.insert(out.end(), buffer, buffer + n);
        if (n < std::int64_t(sizeof(buffer))) {
            return out;
        }
    }
}

MeshTriangle triangle(IndexTriple v, IndexTriple n, std::uint16_t material, std::vector<IndexTriple> mapping = {},
                      bool lastEdgeVisible = true) {
    MeshTriangle t;
    t.vertexTriple = v;
    t.normalTriple = n;
    t.materialId = material;
    // Sets the third edge alone; the first two keep the default of MeshTriangle. The layout test
    // relies on that default being visible, since it expects the edge byte 3 for a triangle with
    // the third edge hidden.
    t.edgeVisible[2] = lastEdgeVisible;
    // The mapping count has to be set before the loop, which assigns into the slots it creates.
    t.setMappingCount(int(mapping.size()));
    for (std::size_t c = 0; c < mapping.size(); ++c) {
        t.mapping(int(c)) = mapping[c];
    }
    return t;
}

/// A quad of two triangles: channel 0 without coordinates, channel 1 with four.
MeshSampleData quad(float z) {
    MeshSampleData s;
    // The corners depend on z alone, so quads of different height share their topology and differ
    // by one constant offset. That makes them fit for storing as offsets from the first sample.
    s.vertices = {Pos(0, 0, z), Pos(1, 0, z), Pos(1, 1, z), Pos(0, 1, z)};
    // The second normal has unit length: 0.36 + 0.64 = 1.
    s.normals = {Dir(0, 0, 1), Dir(0, 0.6f, 0.8f)};
    s.channels = {{}, {Pos(0, 0, 0), Pos(1, 0, 0), Pos(1, 1, 0), Pos(0, 1, 0.5f)}};
    // The triangles differ in material, in normals and in the visibility of the third edge, so
    // mixing up their records would show.
    s.triangles = {triangle({0, 1, 2}, {0, 0, 1}, 0, {IndexTriple(), {0, 1, 2}}),
                   triangle({0, 2, 3}, {0, 1, 1}, 7, {IndexTriple(), {0, 2, 3}}, false)};
    return s;
}

// Compares two samples, positions and normals within a tolerance per component and triangles
// exactly. The default tolerance of 0 demands identical values, which suits samples stored whole;
// samples rebuilt from offsets need a small allowance.
void expectSameSample(const MeshSampleData& expected, const MeshSampleData& actual, float tolerance = 0.f) {
    const auto near = [tolerance](const Float4& a, const Float4& b) {
        // Three components are compared. The fourth value of a Float4 is ignored here, and the
        // point cloud test checks it separately.
        for (int i = 0; i < 3; ++i) {
            if (std::abs(a[i] - b[i]) > tolerance) {
                return false;
            }
        }
        return true;
    };
    // The size checks are ASSERTs because the loops below index both vectors with the expected
    // size. A failing ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(expected.vertices.size(), actual.vertices.size());
    for (std::size_t i = 0; i < expected.vertices.size(); ++i) {
        EXPECT_TRUE(near(expected.vertices[i].asFloat4(), actual.vertices[i].asFloat4())) << "vertex " << i;
    }
    ASSERT_EQ(expected.normals.size(), actual.normals.size());
    for (std::size_t i = 0; i < expected.normals.size(); ++i) {
        EXPECT_TRUE(near(expected.normals[i].asFloat4(), actual.normals[i].asFloat4())) << "normal " << i;
    }
    ASSERT_EQ(expected.channels.size(), actual.channels.size());
    for (std::size_t c = 0; c < expected.channels.size(); ++c) {
        ASSERT_EQ(expected.channels[c].size(), actual.channels[c].size()) << "channel " << c;
        for (std::size_t i = 0; i < expected.channels[c].size(); ++i) {
            EXPECT_TRUE(near(expected.channels[c][i].asFloat4(), actual.channels[c][i].asFloat4()));
        }
    }
    ASSERT_EQ(expected.triangles.size(), actual.triangles.size());
    for (std::size_t t = 0; t < expected.triangles.size(); ++t) {
        // The reader gives every triangle a mapping triple per channel; empty channels keep -1.
        MeshTriangle wanted = expected.triangles[t];
        wanted.setMappingCount(int(expected.channels.size()));
        EXPECT_TRUE(wanted == actual.triangles[t]) << "triangle " << t;
    }
}

// Reads one sample into a fresh snapshot. The check is an EXPECT because gtest's ASSERT macros
// can't be used in a function that returns a value; after a failed read the caller gets whatever
// had been recorded.
MeshSampleData readBack(const Io::Abstract::Mesh& mesh, int index) {
    RecordingSnapshot snapshot;
    EXPECT_TRUE(mesh.readSample(index, snapshot)) << "sample " << index;
    return snapshot.data;
}

// GoogleTest constructs a new fixture object for each test, so the directory member isn't shared
// between them. Within a test, file() with the same name gives the same path, which several tests
// use to overwrite a file case after case.
class VxGeoMeshFileTest : public ::testing::Test {
protected:
    FilePath file(const char16_t* name) const { return dir / name; }

    TestDirectory dir;
};

TEST_F(VxGeoMeshFileTest, StaticMeshRoundTrip) {
    InMemoryMesh source;
    source.samples = {quad(2.f)};
    // The points have a fourth value that differs from the other three, so dropping it or filling
    // it with a constant would be noticed below.
    source.samples[0].points = {Pos(Float4(1, 2, 3, 4)), Pos(Float4(5, 6, 7, 8))};
    source.objectName = u"Teapot 01";
    source.materialName = u"Clay";
    source.scale = 0.1f;
    source.duration = 40000;
    source.start = -1000;

    // Nothing exists at this path yet, so the object starts out invalid. It becomes valid through
    // its own save(), without being constructed again.
    VxGeoMeshFile written(file(u"static.vxgeo"), disk());
    EXPECT_FALSE(written.isValid());
    ASSERT_TRUE(written.save(source)) << written.getErrorMessage().toUtf8();
    EXPECT_TRUE(written.isValid()) << "the object holds the header of the file it wrote";

    // Opens the file through the factory and checks it through the abstract interface, so the
    // values come from disk and not from the object that wrote them.
    AutoPtr<Io::Abstract::MeshFile> mesh = Io::Abstract::MeshFile::create(file(u"static.vxgeo"), disk());
    ASSERT_TRUE(mesh->isValid()) << mesh->getErrorMessage().toUtf8();
    EXPECT_EQ(mesh->getSampleCount(), 1);
    EXPECT_EQ(mesh->getSampleDuration(), 40000);
    EXPECT_EQ(mesh->getAnimationStart(), -1000);
    EXPECT_FLOAT_EQ(mesh->getScale(), 0.1f);
    EXPECT_EQ(mesh->getOriginalObjectName(), String(u"Teapot 01"));
    EXPECT_EQ(mesh->getOriginalMaterialName(), String(u"Clay"));
    EXPECT_FALSE(mesh->hasChangingTopology());
    // A single sample is stored whole, with no subtraction and addition of offsets, so the
    // comparison can be exact.
    expectSameSample(source.samples[0], readBack(*mesh, 0));

    // The quad is flat at z = 2, so even the minimum corner has z = 2. A box that started from the
    // origin would give 0.
    const Io::Abstract::MeshBounds box = mesh->getBoundingBox(0);
    EXPECT_EQ(box.min.asFloat4()[2], 2.f);
    EXPECT_EQ(box.max.x(), 1.f);
    EXPECT_EQ(box.max.y(), 1.f);

    Array<Pos> points;
    // The last argument is the share of the stored points to read; 1 asks for both.
    ASSERT_TRUE(mesh->readPointCloud(0, points, 1.f));
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[1].asFloat4()[3], 8.f) << "the fourth value is kept";
}

TEST_F(VxGeoMeshFileTest, AnimatedMeshStoresSamplesOfTheSameTopologyAsOffsets) {
    InMemoryMesh source;
    // 0.1 and 0.3 have no exact float representation. Taking the difference for storage and adding
    // it back may change the last bits, which is why the comparison below allows 1e-6.
    source.samples = {quad(0.1f), quad(0.3f), quad(-7.25f)};
    // An odd number of points shows how a share is rounded: half of 1001 is 500.5, and 500 are
    // expected. The other two samples get no points.
    source.samples[0].points.assign(1001, Pos(1, 2, 3));
    source.duration = 5;
    const FilePath path = file(u"moving.vxgeo");
    VxGeoMeshFile written(path, disk());
    ASSERT_TRUE(written.save(source)) << written.getErrorMessage().toUtf8();

    VxGeoMeshFile mesh(path, disk());
    ASSERT_TRUE(mesh.isValid());
    EXPECT_EQ(mesh.getSampleCount(), 3);
    EXPECT_FALSE(mesh.hasChangingTopology());
    for (int i = 0; i < 3; ++i) {
        expectSameSample(source.samples[std::size_t(i)], readBack(mesh, i), 1e-6f);
    }
    // The box is compared exactly, without the tolerance that the vertices of this sample need.
    EXPECT_EQ(mesh.getBoundingBox(2).max.z(), -7.25f);

    Array<Pos> points;
    ASSERT_TRUE(mesh.readPointCloud(0, points, 0.5f));
    EXPECT_EQ(points.size(), 500);
    EXPECT_FALSE(mesh.readPointCloud(1, points, 1.f)) << "a sample without points stores no point chunk";
    EXPECT_FALSE(mesh.readPointCloud(0, points, 2.f)) << "more points than stored";
    EXPECT_EQ(points.size(), 1001) << "the points read before the end are kept";

    // Sample 0 is stored whole, samples 1 and 2 as offsets: the full flags of the three mesh
    // chunks are 1, 0, 0, and no sample changes the topology.
    const Bytes bytes = readBytes(path);
    // The file starts with one letter, then a 4-byte header length at byte 1, then the text from
    // byte 5. The sample table follows directly after the text.
    std::int32_t headerLength = 0;
    std::memcpy(&headerLength, bytes.data() + 1, 4);
    std::size_t at = 5 + std::size_t(headerLength);
    // Starts at 1 so that the expected 0 has to come from the file.
    std::uint32_t flags = 1;
    std::memcpy(&flags, bytes.data() + at, 4);
    EXPECT_EQ(flags, 0u);
    std::int64_t offsets[3];
    // The table begins with the 4-byte flags and a 4-byte marker, so the 8-byte offsets start 8
    // bytes in. Copying with memcpy avoids misaligned reads, because the header text can have any
    // length.
    std::memcpy(offsets, bytes.data() + at + 8, sizeof(offsets));
    for (int i = 0; i < 3; ++i) {
        // An offset leads to the sample's first chunk. A chunk is a 4-byte id, an 8-byte length
        // and then that many bytes of data, so the data starts at 12 and the next chunk at 12 +
        // length.
        std::size_t p = std::size_t(offsets[i]);
        std::uint32_t id = 0;
        std::int64_t length = 0;
        std::memcpy(&id, bytes.data() + p, 4);
        std::memcpy(&length, bytes.data() + p + 4, 8);
        ASSERT_EQ(id, VxGeoMeshFile::CHUNK_BOUNDING_BOX);
        p += 12 + std::size_t(length);
        std::memcpy(&id, bytes.data() + p, 4);
        std::memcpy(&length, bytes.data() + p + 4, 8);
        ASSERT_EQ(id, VxGeoMeshFile::CHUNK_MESH);
        // The length counts compressed bytes, so the chunk has to be inflated before its first
        // byte, the full flag, can be read.
        const Bytes mesh0 = inflate(bytes.data() + p + 12, std::size_t(length));
        EXPECT_EQ(mesh0.at(0), i == 0 ? 1 : 0) << "full flag of sample " << i;
    }
}

TEST_F(VxGeoMeshFileTest, SamplesWithOtherTopologyAreStoredWholeAndFlagged) {
    // A case is a function that alters the second sample. The last two leave every count as it
    // was, so comparing counts would not be enough to detect them.
    struct Case {
        const char* name;
        void (*change)(MeshSampleData&);
    };
    const Case cases[] = {
        {"one vertex more", [](MeshSampleData& s) { s.vertices.push_back(Pos(5, 5, 5)); }},
        {"a triangle less", [](MeshSampleData& s) { s.triangles.pop_back(); }},
        {"same counts, other corners", [](MeshSampleData& s) { s.triangles[1].vertexTriple = IndexTriple(3, 2, 0); }},
        {"same counts, other material", [](MeshSampleData& s) { s.triangles[0].materialId = 3; }},
    };
    for (const Case& c : cases) {
        InMemoryMesh source;
        source.samples = {quad(0.f), quad(1.f)};
        c.change(source.samples[1]);
        const FilePath path = file(u"topology.vxgeo");
        // From the second case on, the previous case's file is already at this path and the
        // constructor reads it. The topology flag checked below must therefore come from the new
        // save.
        VxGeoMeshFile mesh(path, disk());
        ASSERT_TRUE(mesh.save(source)) << c.name;
        EXPECT_TRUE(mesh.hasChangingTopology()) << c.name;
        // The changed sample is stored whole, so it is expected back without a tolerance.
        expectSameSample(source.samples[1], readBack(mesh, 1));
    }
}

TEST_F(VxGeoMeshFileTest, AnimatedTrianglesKeepTheirTriples) {
    InMemoryMesh source;
    source.samples = {quad(0.f)};
    MeshTriangle& moving = source.samples[0].triangles[0];
    // The two lists differ in length, three vertex triples against two normal triples, so one
    // count can't stand for both.
    moving.vertexTriples = {IndexTriple(0, 1, 2), IndexTriple(1, 2, 3), IndexTriple(2, 3, 0)};
    moving.normalTriples = {IndexTriple(0, 0, 0), IndexTriple(1, 1, 1)};
    VxGeoMeshFile mesh(file(u"keys.vxgeo"), disk());
    ASSERT_TRUE(mesh.save(source));
    const MeshSampleData back = readBack(mesh, 0);
    expectSameSample(source.samples[0], back);
    EXPECT_EQ(back.triangles[0].vertexTripleCount(), 3);
    // A triangle without a list of its own still counts as having one triple.
    EXPECT_EQ(back.triangles[1].vertexTripleCount(), 1);
}

/// The file of a one-triangle mesh, byte by byte, built here from the layout alone.
TEST_F(VxGeoMeshFileTest, LayoutMatchesTheFormatByteForByte) {
    InMemoryMesh source;
    MeshSampleData s;
    s.vertices = {Pos(0, 0, 0), Pos(2, 0, 0), Pos(0, 4, 0.5f)};
    s.normals = {Dir(0, 0, 1)};
    // The first channel has a coordinate and the second is empty, which covers both forms a
    // channel can take in the mesh chunk.
    s.channels = {{Pos(0.25f, 0.5f, 0)}, {}};
    s.triangles = {triangle({0, 1, 2}, {0, 0, 0}, 9, {{0, 0, 0}, IndexTriple()}, false)};
    s.points = {Pos(Float4(1, 2, 3, 0.5f))};
    source.samples = {s};
    // The name has one character that fits a single byte and one that doesn't. The header text
    // below expects byte E9 for the first and an underscore for the second.
    source.objectName = u"Box\u00e9\u4e00";
    source.materialName = u"M";
    source.scale = 0.1f;
    source.duration = 1000;
    source.start = 7;
    const FilePath path = file(u"layout.vxgeo");
    VxGeoMeshFile mesh(path, disk());
    ASSERT_TRUE(mesh.save(source));
    const Bytes bytes = readBytes(path);

    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(bytes[0], 'C');
    std::int32_t headerLength = 0;
    std::memcpy(&headerLength, bytes.data() + 1, 4);
    const std::string header(bytes.begin() + 5, bytes.begin() + 5 + headerLength);
    // The date line is the only one that changes from run to run.
    const std::size_t dateAt = header.find("Date created: ");
    ASSERT_NE(dateAt, std::string::npos);
    // Cuts from the start of the date line to just past its newline, leaving text that is the same
    // on each run.
    const std::string withoutDate = header.substr(0, dateAt) + header.substr(header.find('\n', dateAt) + 1);
    // The order, spelling and spacing of these lines are fixed by this comparison. With scale 0.1,
    // the box of 2 by 4 by 0.5 units appears as 20, 40 and 5 millimeters.
    EXPECT_EQ(withoutDate, "\n"
                           "Velmix Renderer Proxy file.\n"
                           "This file contains an animated Mesh object.\n"
                           "This file is BINARY.\n"
                           "Version: 5\n"
                           "Number of faces: 1\n"
                           "Number of vertices: 3\n"
                           "Number of mapping channels: 2\n"
                           "Number of normals: 1\n"
                           "Bounding box size (original units) : 2 4 0.5\n"
                           "Bounding box size (millimeters) : 20 40 5\n"
                           "Original material name: M\n"
                           "Original object name: Box\xe9_\n"
                           "Animation snapshot count: 1\n"
                           "Time per animation snapshot [microseconds]: 1000\n"
                           "Animation time start: 7\n"
                           "Scale: 0.1\n"
                           "Compressed: True\n"
                           "\n");

    std::size_t at = 5 + std::size_t(headerLength);
    const auto u32 = [&](std::size_t p) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + p, 4);
        return v;
    };
    const auto i64 = [&](std::size_t p) {
        std::int64_t v;
        std::memcpy(&v, bytes.data() + p, 8);
        return v;
    };
    // With one sample the table is flags at 0, start marker at 4, offset at 8, end marker at 16
    // and the sample marker at 20, so the first chunk begins at 24.
    EXPECT_EQ(u32(at), 0u) << "flags";
    EXPECT_EQ(u32(at + 4), 0xFAD0CCA1u);
    const std::int64_t offset = i64(at + 8);
    EXPECT_EQ(u32(at + 16), 0xE580AC23u);
    EXPECT_EQ(u32(at + 20), 0xA3CDEF00u);
    EXPECT_EQ(offset, std::int64_t(at + 24)) << "the offset points right after the sample marker";

    std::size_t p = std::size_t(offset);
    std::vector<std::pair<std::uint32_t, Bytes>> chunks;
    // Walks the chunks by their lengths until it meets the end marker, which stands where an id
    // would and has no length after it.
    while (u32(p) != 0xFED3BA11u) {
        const std::int64_t length = i64(p + 4);
        chunks.emplace_back(u32(p), inflate(bytes.data() + p + 12, std::size_t(length)));
        p += 12 + std::size_t(length);
    }
    EXPECT_EQ(p + 4, bytes.size()) << "the end marker ends the file";
    ASSERT_EQ(chunks.size(), 3u);

    EXPECT_EQ(chunks[0].first, 0x2F89A8B5u);
    // The box is its minimum corner followed by its maximum corner, six floats in 24 bytes.
    EXPECT_EQ(chunks[0].second, ByteBuilder().triple(0, 0, 0).triple(2, 4, 0.5f).bytes);

    EXPECT_EQ(chunks[1].first, 0x35F71EA8u);
    // In order: the full flag; counts of vertices, normals, channels and triangles; the vertices,
    // normals and channels, each block closed by a marker; then the triangle. Its record gives the
    // number of extra vertex triples before the vertex triple and the number of extra normal
    // triples before the normal triple, both 0 here, then mapping, material and edges. The edge
    // byte 3 is 1 + 2: first and second edge visible, third hidden.
    const Bytes expectedMesh = ByteBuilder()
                                   .put(std::uint8_t(1))
                                   .ints(3, 1, 2)
                                   .put(std::int32_t(1))
                                   .triple(0, 0, 0)
                                   .triple(2, 0, 0)
                                   .triple(0, 4, 0.5f)
                                   .put(0x42C342CCu)
                                   .triple(0, 0, 1)
                                   .put(0xB00B06B0u)
                                   .put(std::int32_t(1))
                                   .triple(0.25f, 0.5f, 0)
                                   .put(std::int32_t(0))
                                   .put(0xCAAC04CAu)
                                   .put(std::int32_t(0))
                                   .ints(0, 1, 2)
                                   .put(std::int32_t(0))
                                   .ints(0, 0, 0)
                                   .ints(0, 0, 0) // channel 0 only: channel 1 has no coordinates
                                   .put(std::uint16_t(9))
                                   .put(std::uint8_t(3))
                                   .bytes;
    EXPECT_EQ(chunks[1].second, expectedMesh);

    EXPECT_EQ(chunks[2].first, 0x1387EBEBu);
    // The point chunk is an 8-byte count, then four floats for each point: three coordinates and
    // the fourth value.
    EXPECT_EQ(chunks[2].second, ByteBuilder().put(std::uint64_t(1)).triple(1, 2, 3).put(0.5f).bytes);
}

/// A hand-made file: letter, header text, then what follows.
Bytes proxyFile(char letter, const std::string& header, const Bytes& rest) {
    // The length field matches the text, so cases that need a wrong header length build their
    // bytes directly.
    return ByteBuilder().put(letter).put(std::int32_t(header.size())).text(header).raw(rest).bytes;
}

/// Mesh data of one triangle in the older records (one triple each, no counts).
Bytes oldTriangleMesh(float z) {
    // The data starts at the counts, without a full flag; callers put a byte 1 in front for
    // versions that expect it. The edge byte 5 is 1 + 4, so the middle edge is hidden. The z
    // argument places the triangle.
    return ByteBuilder()
        .ints(3, 1, 0)
        .put(std::int32_t(1))
        .triple(0, 0, z)
        .triple(1, 0, z)
        .triple(0, 1, z)
        .put(0x42C342CCu)
        .triple(0, 0, 1)
        .put(0xB00B06B0u)
        .put(0xCAAC04CAu)
        .ints(0, 1, 2)
        .ints(0, 0, 0)
        .put(std::uint16_t(4))
        .put(std::uint8_t(5))
        .bytes;
}

/// A 'C' file of the given samples' mesh chunks (raw content, compressed as the header says).
Bytes chunkedFile(const std::string& header, bool flagsWord, const std::vector<Bytes>& meshes, bool compressed) {
    // Builds the file in one pass. A sample's offset isn't known until the bytes before it exist,
    // so the table is first filled with zeros and patched afterwards. The header text must agree
    // with the compressed argument, as nothing here checks it.
    ByteBuilder b;
    b.put('C').put(std::int32_t(header.size())).text(header);
    if (flagsWord) {
        b.put(std::uint32_t(0));
    }
    b.put(0xFAD0CCA1u);
    // Kept as an index and not as a pointer, because the vector may move its storage while it
    // grows.
    const std::size_t tableAt = b.bytes.size();
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        b.put(std::int64_t(0));
    }
    b.put(0xE580AC23u);
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        b.put(0xA3CDEF00u);
        // Taken after the sample marker has been appended, so it points at the chunk id that
        // follows.
        const std::int64_t offset = std::int64_t(b.bytes.size());
        std::memcpy(b.bytes.data() + tableAt + 8 * i, &offset, 8);
        const Bytes data = compressed ? deflate(meshes[i]) : meshes[i];
        b.put(0x35F71EA8u).put(std::int64_t(data.size())).raw(data).put(0xFED3BA11u);
    }
    return b.bytes;
}

TEST_F(VxGeoMeshFileTest, OlderVersionsAndLayoutsAreRead) {
    const FilePath path = file(u"old.vxgeo");
    // Version 1: no flags word, no full flag, later samples are offsets; start and sample time
    // in ticks of 1/4800 s.
    writeBytes(path, chunkedFile("Version: 1\nAnimation snapshot count: 2\nTicks per animation sample: 48\n"
                                 "Animation time start: 4800\nCompressed: false\n",
                                 false,
                                 {oldTriangleMesh(0.f),
                                  ByteBuilder()
                                      .triple(0, 0, 1)
                                      .triple(0, 0, 1)
                                      .triple(0, 0, 1)
                                      .put(0x42C342CCu)
                                      .triple(0, 0, 0)
                                      .put(0xB00B06B0u)
                                      .put(0xCAAC04CAu)
                                      .bytes},
                                 false));
    VxGeoMeshFile v1(path, disk());
    ASSERT_TRUE(v1.isValid()) << v1.getErrorMessage().toUtf8();
    // 48 ticks are 48/4800 s = 0.01 s, which is 10000 microseconds; 4800 ticks are one second, or
    // 1000000 microseconds.
    EXPECT_EQ(v1.getSampleDuration(), 10000);
    EXPECT_EQ(v1.getAnimationStart(), 1000000);
    // The second sample holds offsets and markers but no counts or triangles, so reading it
    // depends on the first sample. The third vertex starts at z = 0 and moves by 1, and material
    // and edges come from the first sample.
    const MeshSampleData moved = readBack(v1, 1);
    ASSERT_EQ(moved.vertices.size(), 3u);
    EXPECT_EQ(moved.vertices[2].z(), 1.f);
    ASSERT_EQ(moved.triangles.size(), 1u);
    EXPECT_EQ(moved.triangles[0].materialId, 4);
    EXPECT_TRUE(moved.triangles[0].edgeVisible[0]);
    EXPECT_FALSE(moved.triangles[0].edgeVisible[1]);
    EXPECT_TRUE(moved.triangles[0].edgeVisible[2]);

    // The start is converted with the version known when its line is met.
    writeBytes(path, chunkedFile("Animation time start: 4800\nVersion: 3\n", true,
                                 {ByteBuilder().put(std::uint8_t(1)).raw(oldTriangleMesh(0.f)).bytes}, true));
    VxGeoMeshFile late(path, disk());
    ASSERT_TRUE(late.isValid()) << late.getErrorMessage().toUtf8();
    // The start line stands before the version line, so 4800 is still taken as ticks and becomes
    // 1000000, although the file then declares version 3. The header also has no compression line
    // while the chunk is deflated, so a missing line has to mean compressed.
    EXPECT_EQ(late.getAnimationStart(), 1000000);
    EXPECT_EQ(late.getSampleCount(), 1) << "no count line: one sample";
    EXPECT_EQ(readBack(late, 0).triangles.size(), 1u);

    // Layout 'B', compressed and not: one sample after the header, box computed.
    for (bool compressed : {false, true}) {
        // This layout has no offset table and no chunk ids or lengths: the sample marker, full
        // flag and mesh data follow the header directly, and in the compressed form they are one
        // deflate stream.
        const Bytes data = ByteBuilder().put(0xA3CDEF00u).put(std::uint8_t(1)).raw(oldTriangleMesh(3.f)).bytes;
        // The values "False" and " TRUE " show that case and surrounding spaces in the compression
        // line don't matter.
        writeBytes(path, proxyFile('B', std::string("Version: 3\nCompressed: ") + (compressed ? " TRUE " : "False") + "\n",
                                   compressed ? deflate(data) : data));
        VxGeoMeshFile b(path, disk());
        ASSERT_TRUE(b.isValid()) << b.getErrorMessage().toUtf8();
        EXPECT_EQ(b.formatLetter(), 'B');
        EXPECT_EQ(readBack(b, 0).vertices.size(), 3u);
        EXPECT_EQ(b.getBoundingBox(0).max.z(), 3.f);
        Array<Pos> points;
        EXPECT_FALSE(b.readPointCloud(0, points, 1.f));
    }
}

TEST_F(VxGeoMeshFileTest, DamagedHeadersMakeTheFileInvalid) {
    const std::string okHeader = "Version: 5\nAnimation snapshot count: 1\n";
    const Bytes goodMesh = ByteBuilder().put(std::uint8_t(1)).raw(oldTriangleMesh(0.f)).bytes;
    Bytes negativeChunk = chunkedFile(okHeader, true, {goodMesh}, true);
    // The mesh chunk's length field sits 8 bytes after its id, which follows the sample marker.
    const std::size_t chunkAt = 5 + okHeader.size() + 4 + 4 + 8 + 4 + 4;
    const std::int64_t minusOne = -1;
    // The id at chunkAt takes 4 bytes, so the 8-byte length begins at chunkAt + 4.
    std::memcpy(negativeChunk.data() + chunkAt + 4, &minusOne, 8);
    Bytes cutList = chunkedFile(okHeader, true, {goodMesh}, true);
    // The last 4 bytes are the end marker. Without it the chunk list runs into the end of the
    // file.
    cutList.resize(cutList.size() - 4);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    // The texts are compared in full, so rewording a message means changing it here too. Several
    // cases also pin the order of the checks: the file of version 6 has no table at all, yet the
    // version is what gets reported. In the sample count case, a table of 2147483647 entries of 8
    // bytes can't fit in a file this small.
    const Case cases[] = {
        {"empty file", {}, "Not a Velmix proxy file."},
        {"other letter", proxyFile('D', okHeader, {}), "Not a Velmix proxy file."},
        {"negative header length", ByteBuilder().put('C').put(std::int32_t(-1)).bytes, "Not a Velmix proxy file."},
        {"header length beyond the file", ByteBuilder().put('C').put(std::int32_t(2147483647)).text("V").bytes,
         "Invalid header, the header text runs past the end of the file."},
        {"compressed yes", proxyFile('C', "Compressed: yes\n", {}),
         "Error while reading the file. Invalid 'Compressed' property value: yes"},
        {"no samples", proxyFile('C', "Animation snapshot count: 0\n", {}),
         "Invalid header, the animation has no samples."},
        {"a later version", proxyFile('C', "Version: 6\nAnimation snapshot count: 1\n", {}),
         "Unsupported proxy file version 6; this program reads versions up to 5."},
        {"wrong table start", proxyFile('C', okHeader, ByteBuilder().put(0u).put(0x12345678u).bytes),
         "Invalid header, missing animation table."},
        {"absurd sample count",
         proxyFile('C', "Version: 5\nAnimation snapshot count: 2147483647\n", ByteBuilder().put(0u).put(0xFAD0CCA1u).bytes),
         "Invalid header, corrupted animation table."},
        {"wrong table end",
         proxyFile('C', okHeader, ByteBuilder().put(0u).put(0xFAD0CCA1u).put(std::int64_t(0)).put(0u).bytes),
         "Invalid header, corrupted animation table."},
        {"offset outside the file",
         proxyFile('C', okHeader,
                   ByteBuilder().put(0u).put(0xFAD0CCA1u).put(std::int64_t(1) << 40).put(0xE580AC23u).bytes),
         "Invalid header, a sample offset lies outside the file."},
        {"negative chunk length", negativeChunk, "Invalid header, corrupted chunk list."},
        {"chunk list cut short", cutList, "Invalid header, a chunk list is cut short."},
    };
    for (const Case& c : cases) {
        const FilePath path = file(u"damaged.vxgeo");
        writeBytes(path, c.bytes);
        VxGeoMeshFile mesh(path, disk());
        EXPECT_FALSE(mesh.isValid()) << c.name;
        EXPECT_EQ(mesh.getErrorMessage().toUtf8(), c.error) << c.name;
        // An invalid object can still be queried: it reports no samples, and asking for sample 0
        // gives false or an empty box.
        EXPECT_EQ(mesh.getSampleCount(), 0) << c.name;
        RecordingSnapshot target;
        EXPECT_FALSE(mesh.readSample(0, target)) << c.name;
        EXPECT_TRUE(mesh.getBoundingBox(0).isEmpty()) << c.name;
        Array<Pos> points;
        EXPECT_FALSE(mesh.readPointCloud(0, points, 1.f)) << c.name;
    }

    VxGeoMeshFile missing(file(u"missing.vxgeo"), disk());
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.getErrorMessage(), String(u"File does not exist!"));
}

TEST_F(VxGeoMeshFileTest, DamagedSamplesFailWithoutAllocatingForTheirCounts) {
    // Writes a full flag, the four counts in file order and then just 12 bytes of data, far less
    // than the large counts call for.
    const auto meshWithCounts = [](std::int32_t v, std::int32_t m, std::int32_t c, std::int32_t t) {
        return ByteBuilder().put(std::uint8_t(1)).ints(v, m, c).put(t).triple(0, 0, 0).bytes;
    };
    Bytes hugeKeys = ByteBuilder().put(std::uint8_t(1)).raw(oldTriangleMesh(0.f)).bytes;
    // In version 5 records the first int32 of the record is the count of extra vertex triples.
    const std::size_t recordAt = 1 + 16 + 36 + 4 + 12 + 4 + 4;
    // One below the largest int32, so adding the triple that is always present gives 2147483647,
    // which still fits. The count therefore has to be rejected for its size against the data, not
    // because it wraps.
    const std::int32_t manyKeys = 2147483646;
    std::memcpy(hugeKeys.data() + recordAt, &manyKeys, 4);
    Bytes badMarker = ByteBuilder().put(std::uint8_t(1)).raw(oldTriangleMesh(0.f)).bytes;
    // Byte 53 is the first byte of the marker that closes the vertices: 1 for the flag, 16 for the
    // counts, 36 for three vertices. Flipping its bits guarantees a mismatch.
    badMarker[1 + 16 + 36] ^= 0xFF;
    Bytes truncated = ByteBuilder().put(std::uint8_t(1)).raw(oldTriangleMesh(0.f)).bytes;
    truncated.resize(truncated.size() - 2);

    struct Case {
        const char* name;
        Bytes mesh;
    };
    const Case cases[] = {
        {"no vertices", meshWithCounts(0, 1, 0, 1)},
        {"negative channel count", meshWithCounts(3, 1, -1, 1)},
        {"two billion vertices", meshWithCounts(2147483647, 1, 0, 1)},
        {"two billion triangles", meshWithCounts(1, 1, 0, 2147483647)},
        {"two billion keys of one triangle", hugeKeys},
        {"wrong vertex marker", badMarker},
        {"data cut short", truncated},
    };
    for (const Case& c : cases) {
        // Both forms are tried because a raw chunk's length bounds the data it can hold, while a
        // compressed length doesn't give the unpacked size.
        for (bool compressed : {false, true}) {
            const FilePath path = file(u"sample.vxgeo");
            writeBytes(path, chunkedFile(std::string("Version: 5\nCompressed: ") + (compressed ? "true" : "false") + "\n",
                                         true, {c.mesh}, compressed));
            VxGeoMeshFile mesh(path, disk());
            // The header, table and chunk list are intact, so the file opens as valid and the
            // damage comes to light in readSample().
            ASSERT_TRUE(mesh.isValid()) << c.name << ": " << mesh.getErrorMessage().toUtf8();
            const auto started = std::chrono::steady_clock::now();
            RecordingSnapshot target;
            EXPECT_FALSE(mesh.readSample(0, target)) << c.name;
            // The number of recorded vertices and the elapsed time stand in for measuring memory:
            // working through two billion elements would exceed one or the other.
            EXPECT_LT(target.data.vertices.size(), 1000u) << c.name;
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
            EXPECT_TRUE(mesh.getErrorMessage().isEmpty()) << "sample failures leave the error text alone";
        }
    }
}

TEST_F(VxGeoMeshFileTest, AFailedSaveLeavesThePreviousFileAsItWas) {
    const FilePath path = file(u"kept.vxgeo");
    InMemoryMesh good;
    good.samples = {quad(1.f)};
    VxGeoMeshFile mesh(path, disk());
    ASSERT_TRUE(mesh.save(good));
    // Taken after a good save; each failed save below has to leave exactly these bytes.
    const Bytes before = readBytes(path);

    struct Case {
        const char* name;
        InMemoryMesh source;
        const char* error;
    };
    std::vector<Case> cases;
    // Each push copies the good mesh into the case, and the lines after it alter that copy through
    // back(), leaving the original untouched for the next case.
    cases.push_back({"second sample unreadable", good, "Could not retrieve animation sample."});
    cases.back().source.samples.push_back(quad(2.f));
    // With two samples and the failure at index 1, the first sample can still be read, so the save
    // fails partway through and not at its start.
    cases.back().source.failSample = 1;
    cases.push_back({"first sample unreadable", good, "Could not retrieve animation sample."});
    cases.back().source.failSample = 0;
    cases.push_back({"no normals", good, "Animation sample 0 has no vertices, normals or triangles."});
    cases.back().source.samples[0].normals.clear();
    cases.push_back({"no triangles in a later sample", good, "Animation sample 1 has no vertices, normals or triangles."});
    cases.back().source.samples.push_back(quad(2.f));
    cases.back().source.samples[1].triangles.clear();
    for (const Case& c : cases) {
        // The target opens the intact file and is valid. After the failed save it is invalid, even
        // though the file on disk is still good, so a caller has to construct a new object to read
        // it.
        VxGeoMeshFile target(path, disk());
        ASSERT_TRUE(target.isValid());
        EXPECT_FALSE(target.save(c.source)) << c.name;
        EXPECT_EQ(target.getErrorMessage().toUtf8(), c.error) << c.name;
        EXPECT_FALSE(target.isValid()) << c.name << ": a failed save holds no header";
        EXPECT_EQ(readBytes(path), before) << c.name;
    }

    VxGeoMeshFile nowhere(dir / u"no/such/folder/a.vxgeo", disk());
    EXPECT_FALSE(nowhere.save(good));
    // The second half of the message is the system's text for a missing path, here the missing
    // parent folder.
    EXPECT_EQ(nowhere.getErrorMessage(), String(u"Could not write the file: No such file or directory"));

    std::size_t entries = 0;
    // Counted after the failed saves, so a leftover from one of them would raise the number above
    // 1, the kept file itself.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.native())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST_F(VxGeoMeshFileTest, SavingOntoTheFileTheSourceReads) {
    const FilePath path = file(u"self.vxgeo");
    InMemoryMesh original;
    original.samples = {quad(1.f), quad(4.f)};
    VxGeoMeshFile first(path, disk());
    ASSERT_TRUE(first.save(original));

    VxGeoMeshFile source(path, disk());
    VxGeoMeshFile target(path, disk());
    // The source fetches its samples from the very path being written. Overwriting the file in
    // place would destroy the second sample before it had been read.
    ASSERT_TRUE(target.save(source)) << target.getErrorMessage().toUtf8();
    // A new object reads the result from disk, so neither the source's nor the target's state can
    // hide a broken file.
    VxGeoMeshFile reread(path, disk());
    ASSERT_EQ(reread.getSampleCount(), 2);
    expectSameSample(original.samples[1], readBack(reread, 1), 1e-6f);
}

TEST(MeshFileTest, TheExtensionChoosesTheFormat) {
    TestDirectory dir;
    // The names cover upper case, an unknown extension, no extension, and two extensions, where
    // the last one decides. Names that match no other format fall back to this class.
    for (const char16_t* name : {u"a.vxgeo", u"a.VXPROXY", u"a.bin", u"noextension", u"a.obj.vxgeo"}) {
        AutoPtr<Io::Abstract::MeshFile> mesh = Io::Abstract::MeshFile::create(dir / name, disk());
        EXPECT_NE(dynamic_cast<VxGeoMeshFile*>(mesh.get()), nullptr) << String(name).toUtf8();
        // This class looks at the file when it is constructed, so a missing file is reported at
        // once.
        EXPECT_FALSE(mesh->isValid());
        EXPECT_EQ(mesh->getErrorMessage(), String(u"File does not exist!"));
    }
    // The older formats, extensions compared in lower case; nothing is read until asked.
    const auto legacy = [&](const char16_t* name) { return Io::Abstract::MeshFile::create(dir / name, disk()); };
    EXPECT_NE(dynamic_cast<Io::ObjMeshFile*>(legacy(u"a.OBJ").get()), nullptr);
    EXPECT_NE(dynamic_cast<Io::VxBinMeshFile*>(legacy(u"a.vxbin").get()), nullptr);
    EXPECT_NE(dynamic_cast<Io::ZipMeshFile*>(legacy(u"a.vxzmesh").get()), nullptr);
    const AutoPtr<Io::Abstract::MeshFile> plain = legacy(u"a.VxMesh");
    EXPECT_NE(dynamic_cast<Io::VxMeshFile*>(plain.get()), nullptr);
    // A successful cast to VxMeshFile would not rule out a type derived from it, so the zipped
    // class is excluded explicitly.
    EXPECT_EQ(dynamic_cast<Io::ZipMeshFile*>(plain.get()), nullptr);
    // No such file exists, yet the object is valid, unlike the proxy files above: a missing file
    // of this older format doesn't show at construction.
    EXPECT_TRUE(plain->isValid());
}

} // namespace
} // namespace Velmix

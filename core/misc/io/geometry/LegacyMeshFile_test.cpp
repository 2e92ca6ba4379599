#include "core/misc/io/geometry/LegacyMeshFile.h"

#include "core/misc/io/geometry/MeshTesting.h"

#include "base/common/Exception.h"
#include "base/io/DeflateOutputStream.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Testing::RecordingSnapshot;
using Testing::ByteBuilder;
using Testing::Bytes;
using Testing::deflate;
using Testing::disk;

FilePath fixture(const char* name) {
    return FilePath(String::fromUtf8(std::string(VELMIX_TEST_DATA_DIR) + "/standalone/scenes/geometry/" + name));
}

/// A ".vxmesh" file of one triangle with the given counts in its head and, when channels is 1, one
/// empty channel.
Bytes vxmesh(std::int32_t v, std::int32_t m, std::int32_t c, std::int32_t t, bool endMarker = true,
             std::uint32_t vertexMarker = Io::VxMeshFile::VERTICES_END) {
    ByteBuilder b;
    b.put(Io::VxMeshFile::START).ints(v, m, c).put(t);
    b.triple(0, 0, 0).triple(1, 0, 0).triple(0, 1, 0).put(vertexMarker);
    b.triple(0, 0, 1).put(Io::VxMeshFile::NORMALS_END);
    for (std::int32_t i = 0; i < c && i < 4; ++i) {
        b.put(std::int32_t(0));
    }
    b.put(Io::VxMeshFile::CHANNELS_END).ints(0, 1, 2).ints(0, 0, 0).put(std::uint16_t(4)).put(std::uint8_t(7));
    if (endMarker) {
        b.put(Io::VxMeshFile::END);
    }
    return b.bytes;
}

void expectQuad(const Testing::MeshSampleData& data, std::uint8_t secondEdges, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(data.vertices.size(), 4u);
    EXPECT_EQ(data.vertices[2].x(), 1.f);
    EXPECT_EQ(data.vertices[2].y(), 1.f);
    ASSERT_EQ(data.normals.size(), 1u);
    EXPECT_EQ(data.normals[0].z(), 1.f);
    ASSERT_EQ(data.channels.size(), 2u) << "coordinates are mapping channel 1";
    EXPECT_EQ(data.channels[0].size(), 0u);
    ASSERT_EQ(data.channels[1].size(), 4u);
    EXPECT_EQ(data.channels[1][3].y(), 1.f);
    ASSERT_EQ(data.triangles.size(), 2u);
    const MeshTriangle& second = data.triangles[1];
    EXPECT_EQ(second.vertexTriple, IndexTriple(0, 2, 3));
    EXPECT_EQ(second.normalTriple, IndexTriple(0, 0, 0));
    EXPECT_EQ(second.mapping(1), IndexTriple(0, 2, 3));
    EXPECT_EQ(second.mapping(0), IndexTriple()) << "channel 0 has no coordinates";
    EXPECT_EQ(data.triangles[0].materialId, 0);
    EXPECT_EQ(second.materialId, 1);
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(second.edgeVisible[e], ((secondEdges >> e) & 1) != 0) << "edge " << e;
    }
}

TEST(LegacyMeshFileTest, TheFixturesOfEveryFormatReadAsTheSameQuad) {
    // The ".vxbin" and OBJ forms store no edge bits: every edge is visible.
    const struct {
        const char* file;
        std::uint8_t edges;
    } cases[] = {
        {"quad.vxbin", 7},
        {"quad.vxmesh", 3},
        {"quad.vxzmesh", 3},
        {"quad_mesh.obj", 7},
    };
    for (const auto& c : cases) {
        AutoPtr<Io::Abstract::MeshFile> mesh = Io::Abstract::MeshFile::create(fixture(c.file), disk());
        ASSERT_NE(dynamic_cast<Io::LegacyMeshFile*>(mesh.get()), nullptr) << c.file;
        RecordingSnapshot target;
        ASSERT_TRUE(mesh->readSample(0, target)) << c.file;
        expectQuad(target.data, c.edges, c.file);

        const Io::Abstract::MeshBounds box = mesh->getBoundingBox(0);
        EXPECT_EQ(box.min.x(), 0.f) << c.file;
        EXPECT_EQ(box.max.y(), 1.f) << c.file;
        EXPECT_EQ(box.max.z(), 0.f) << c.file;

        // One static, unnamed sample without scale, whatever the file holds.
        EXPECT_TRUE(mesh->isValid());
        EXPECT_EQ(mesh->getSampleCount(), 1);
        EXPECT_EQ(mesh->getAnimationStart(), 0);
        EXPECT_EQ(mesh->getSampleDuration(), 0);
        EXPECT_EQ(mesh->getScale(), 0.f);
        EXPECT_FALSE(mesh->hasChangingTopology());
        EXPECT_TRUE(mesh->getOriginalObjectName().isEmpty());
        EXPECT_TRUE(mesh->getErrorMessage().isEmpty());
        Array<Pos> points(2);
        EXPECT_FALSE(mesh->readPointCloud(0, points, 1.f));
        EXPECT_EQ(points.size(), 2) << "the list is left alone";
        EXPECT_THROW(mesh->save(*mesh), Exception) << "the older formats are never written";
    }
}

TEST(LegacyMeshFileTest, DamagedBinaryFilesFailWithoutAllocatingForTheirCounts) {
    const auto block = [](std::int32_t type, std::uint32_t count) { return ByteBuilder().put(type).put(count); };
    const struct Case {
        const char* name;
        const char* extension;
        Bytes bytes;
        bool reads;
        std::size_t triangles;
    } cases[] = {
        {"largest block count without its data", "vxbin", block(0, 100000000).triple(1, 2, 3).bytes, false, 0},
        {"block count above the limit", "vxbin", block(1, 100000001).bytes, false, 0},
        {"unknown block type", "vxbin", block(4, 0).bytes, false, 0},
        {"negative block type", "vxbin", block(-1, 0).bytes, false, 0},
        {"cut inside a face", "vxbin", block(3, 1).ints(0, 1, 2).bytes, false, 0},
        {"faces first: read without coordinates", "vxbin",
         block(3, 1).ints(0, 1, 2).ints(0, 1, 2).ints(0, 0, 0).put(std::int32_t(2)).bytes, true, 1},
        {"empty file", "vxbin", Bytes(), false, 0},
        {"wrong start marker", "vxmesh", ByteBuilder().put(std::uint32_t(0xABCDEF01)).bytes, false, 0},
        {"no vertices", "vxmesh", vxmesh(0, 1, 0, 1), false, 0},
        {"no normals", "vxmesh", vxmesh(3, 0, 0, 1), false, 0},
        {"negative channel count", "vxmesh", vxmesh(3, 1, -1, 1), false, 0},
        {"no triangles", "vxmesh", vxmesh(3, 1, 0, 0), false, 0},
        {"two billion vertices", "vxmesh", vxmesh(2147483647, 1, 0, 1), false, 0},
        {"two billion channels", "vxmesh", vxmesh(3, 1, 2147483647, 1), false, 0},
        {"two billion triangles", "vxmesh", vxmesh(3, 1, 0, 2147483647), false, 1},
        {"wrong vertex marker", "vxmesh", vxmesh(3, 1, 0, 1, true, 0x42C342CC), false, 0},
        {"no end marker although every triangle was handed on", "vxmesh", vxmesh(3, 1, 0, 1, false), false, 1},
        {"sound", "vxmesh", vxmesh(3, 1, 1, 1), true, 1},
        {"sound, inflated", "vxzmesh", deflate(vxmesh(3, 1, 1, 1)), true, 1},
        {"not deflated", "vxzmesh", vxmesh(3, 1, 1, 1), false, 0},
        {"cut short", "vxzmesh", [] {
             Bytes b = deflate(vxmesh(3, 1, 1, 1));
             b.resize(b.size() / 2);
             return b;
         }(), false, 0},
    };
    TestDirectory dir;
    for (const Case& c : cases) {
        const FilePath path = dir.path() / (u"mesh." + String::fromUtf8(c.extension));
        std::ofstream(path.nativeUtf8(), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        AutoPtr<Io::Abstract::MeshFile> mesh = Io::Abstract::MeshFile::create(path, disk());
        const auto started = std::chrono::steady_clock::now();
        RecordingSnapshot target;
        EXPECT_EQ(mesh->readSample(0, target), c.reads) << c.name;
        EXPECT_EQ(target.data.triangles.size(), c.triangles) << c.name;
        EXPECT_LT(target.data.vertices.size(), 1000u) << c.name;
        if (!c.reads) {
            mesh->getBoundingBox(0);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
    }
}

TEST(LegacyMeshFileTest, BoundingBoxesWalkOnlyAsFarAsTheVertices) {
    TestDirectory dir;
    const struct {
        const char* name;
        const char* extension;
        Bytes bytes;
        bool empty;
    } cases[] = {
        // Normals and faces are skipped by their sizes to reach the vertex block.
        {"vertices after the other blocks", "vxbin",
         ByteBuilder().put(std::int32_t(1)).put(std::uint32_t(1)).triple(9, 9, 9).put(std::int32_t(0))
             .put(std::uint32_t(2)).triple(-1, 2, 3).triple(4, -5, 6).bytes,
         false},
        {"faces before the vertices", "vxbin",
         ByteBuilder().put(std::int32_t(3)).put(std::uint32_t(1)).ints(0, 1, 2).ints(0, 1, 2).ints(0, 0, 0)
             .put(std::int32_t(0)).put(std::int32_t(0)).put(std::uint32_t(1)).triple(-1, 2, 3).bytes,
         false},
        {"no vertex block", "vxbin", ByteBuilder().put(std::int32_t(1)).put(std::uint32_t(0)).bytes, true},
        {"bad head", "vxmesh", vxmesh(0, 1, 0, 1), true},
        // The positions the sample reads, a tab after the "v" too.
        {"obj", "obj", ByteBuilder().text("v -1 2 3\nv\t0 0 6\nvn 0 0 1\nv 4 -5 1\n").bytes, false},
        {"obj vertex without three numbers", "obj", ByteBuilder().text("v 1 2\n").bytes, true},
    };
    for (const auto& c : cases) {
        const FilePath path = dir.path() / (u"box." + String::fromUtf8(c.extension));
        std::ofstream(path.nativeUtf8(), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        const Io::Abstract::MeshBounds box = Io::Abstract::MeshFile::create(path, disk())->getBoundingBox(0);
        EXPECT_EQ(box.isEmpty(), c.empty) << c.name;
        if (!c.empty && std::string(c.name) != "faces before the vertices") {
            EXPECT_EQ(box.min.x(), -1.f) << c.name;
            EXPECT_EQ(box.min.y(), -5.f) << c.name;
            EXPECT_EQ(box.max.z(), 6.f) << c.name;
        }
    }
}

TEST(LegacyMeshFileTest, ObjStatementsAreReadOrRefusedWithTheirLine) {
    TestDirectory dir;
    const FilePath path = dir / u"lines.obj";
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.5 0.5\nvn 0 0 1\n";
    const auto refused = [&](int line, const std::string& message, const std::string& whole) {
        return "OBJ file '" + path.genericStr().toUtf8() + "' (line " + std::to_string(line) + "): " + message +
               "\nWhole line: " + whole;
    };
    const struct {
        const char* name;
        std::string text;
        std::string error;
        std::size_t triangles;
        std::uint16_t material;
    } cases[] = {
        {"faces before any usemtl", triangle + "f 1/1/1 2/1/1 3/1/1\n", "", 1, 0xFFFF},
        {"usemtl 3", triangle + "usemtl 3\nf 1/1/1 2/1/1 3/1/1\n", "", 1, 3},
        {"the largest material", triangle + "USEMTL 65534\nf 1/1/1 2/1/1 3/1/1\n", "", 1, 65534},
        {"a material beyond 16 bits", triangle + "usemtl 65539\nf 1/1/1 2/1/1 3/1/1\n",
         refused(6, "Material index out of range (0 to 65534)", "usemtl 65539"), 0, 0},
        {"usemtl with a name", triangle + "usemtl wood\nf 1/1/1 2/1/1 3/1/1\n",
         refused(6, "Incorrect usemtl declaration - Only numerical indices are allowed in OBJ files.", "usemtl wood"),
         0, 0},
        {"plain vertex numbers", triangle + "f 1 2 3\n", refused(6, "Invalid face declaration", "f 1 2 3"), 0, 0},
        {"v//n takes mapping coordinate 1", triangle + "f 1//1 2//1 3//1\n", "", 1, 0xFFFF},
        {"v//n without mapping coordinates", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n",
         refused(5, "Invalid vertex index", "f 1//1 2//1 3//1"), 0, 0},
        {"a quadrilateral: two triangles", quad + "f 1/1/1 2/1/1 3/1/1 4/1/1\n", "", 2, 0xFFFF},
        {"a position of two numbers", "v 1 2\n", refused(1, "Illegal coordinates definition", "v 1 2"), 0, 0},
        {"a coordinate that is not a number", "vn nan 0 1\n",
         refused(1, "Coordinates must be finite numbers", "vn nan 0 1"), 0, 0},
        {"vp", "vp 1 2 3\n", refused(1, "Unknown coordinate type", "vp 1 2 3"), 0, 0},
        {"a tab after v", "v\t0 0 0\nv\t1 0 0\nv\t0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", "", 1, 0xFFFF},
        {"a vertex not defined yet", triangle + "f 1/1/1 2/1/1 4/1/1\n",
         refused(6, "Invalid vertex index", "f 1/1/1 2/1/1 4/1/1"), 0, 0},
        {"index 0", triangle + "f 0/1/1 2/1/1 3/1/1\n", refused(6, "Invalid vertex index", "f 0/1/1 2/1/1 3/1/1"), 0, 0},
        {"a normal not defined", triangle + "f 1/1/1 2/1/2 3/1/1\n",
         refused(6, "Invalid normal index", "f 1/1/1 2/1/2 3/1/1"), 0, 0},
        {"a moving triangle", quad + "a 1 1/2/1/1/1 2/3/1/1/1 3/4/1/1/1\n", "", 1, 0xFFFF},
        {"a moving triangle cut short", quad + "a 1 1/2/1/1/1 2/3/1/1\n",
         refused(7, "Invalid animated face declaration", "a 1 1/2/1/1/1 2/3/1/1"), 0, 0},
        {"other statements ignored", "# comment\ng group\nmtllib a.mtl\n\ns 1\nl 1 2\n" + triangle +
                                         "f 1/1/1 2/1/1 3/1/1\n",
         "", 1, 0xFFFF},
        {"a refused line after good ones names its own line", triangle + "f 1/1/1 2/1/1 3/1/1\n# fine\nf 1/1 2/1 3/1\n",
         refused(8, "Invalid face declaration", "f 1/1 2/1 3/1"), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path.nativeUtf8(), std::ios::binary) << c.text;
        const Io::ObjMeshFile file(path, disk());
        EXPECT_EQ(file.isValid(), c.error.empty());
        EXPECT_EQ(file.getErrorMessage().toUtf8(), c.error);
        RecordingSnapshot target;
        EXPECT_EQ(file.readSample(0, target), c.error.empty());
        ASSERT_EQ(target.data.triangles.size(), c.triangles);
        if (c.triangles > 0) {
            EXPECT_EQ(target.data.triangles[0].materialId, c.material);
            EXPECT_EQ(target.data.triangles[0].vertexTriple, IndexTriple(0, 1, 2));
        }
        if (std::string(c.name) == "a moving triangle") {
            ASSERT_EQ(target.data.triangles[0].vertexTripleCount(), 2);
            EXPECT_EQ(target.data.triangles[0].vertexKey(1), IndexTriple(1, 2, 3));
        }
        if (c.triangles == 2) {
            EXPECT_EQ(target.data.triangles[1].vertexTriple, IndexTriple(0, 2, 3));
            EXPECT_EQ(target.data.triangles[1].mapping(1), IndexTriple(0, 0, 0));
        }
    }
}

TEST(LegacyMeshFileTest, ObjCornersWithAZeroLengthNormalTakeTheirTrianglesNormal) {
    TestDirectory dir;
    const FilePath path = dir / u"zero.obj";
    // A triangle in the xy plane (+z) and one in the xz plane (-y), both naming "vn 0 0 0" (normal
    // 1) at some corners, and a triangle without area.
    std::ofstream(path.nativeUtf8(), std::ios::binary)
        << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv 2 0 0\nvt 0 0\nvn 0 0 0\nvn 1 0 0\n"
           "f 1/1/1 2/1/1 3/1/2\nf 1/1/1 2/1/1 4/1/1\nf 1/1/1 2/1/1 5/1/1\n";
    const Io::ObjMeshFile file(path, disk());
    ASSERT_TRUE(file.isValid()) << file.getErrorMessage().toUtf8();
    EXPECT_EQ(file.getWarningMessage().toUtf8(),
              "OBJ file '" + path.genericStr().toUtf8() +
                  "': 8 face corners use a zero-length normal and take their face's geometric normal");
    RecordingSnapshot target;
    ASSERT_TRUE(file.readSample(0, target));
    ASSERT_EQ(target.data.triangles.size(), 3u);
    // The file's two normals, then one per triangle that needed one.
    ASSERT_EQ(target.data.normals.size(), 5u);
    const auto normalAt = [&](int triangle, int corner) {
        const Dir& n = target.data.normals[std::size_t(target.data.triangles[std::size_t(triangle)].normalTriple[corner])];
        return std::vector<float>{n.x(), n.y(), n.z()};
    };
    EXPECT_EQ(normalAt(0, 0), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(normalAt(0, 1), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(normalAt(0, 2), (std::vector<float>{1, 0, 0})) << "a corner with a normal of its own keeps it";
    EXPECT_EQ(normalAt(1, 2), (std::vector<float>{0, -1, 0}));
    EXPECT_EQ(normalAt(2, 0), (std::vector<float>{0, 0, 1})) << "a triangle without area takes +z";
    // A face names the file's own normals only, not one made for a zero normal.
    std::ofstream(path.nativeUtf8(), std::ios::binary)
        << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 0\nf 1/1/1 2/1/1 3/1/1\nf 1/1/2 2/1/2 3/1/2\n";
    const Io::ObjMeshFile beyond(path, disk());
    EXPECT_NE(beyond.getErrorMessage().toUtf8().find("(line 7): Invalid normal index"), std::string::npos)
        << beyond.getErrorMessage().toUtf8();
    // A file whose every normal has a length warns of nothing.
    std::ofstream(path.nativeUtf8(), std::ios::binary) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n";
    EXPECT_TRUE(Io::ObjMeshFile(path, disk()).getWarningMessage().isEmpty());
}

TEST(LegacyMeshFileTest, AMissingFileReadsNothing) {
    TestDirectory dir;
    for (const char16_t* name : {u"none.vxbin", u"none.vxmesh", u"none.vxzmesh", u"none.obj"}) {
        AutoPtr<Io::Abstract::MeshFile> mesh = Io::Abstract::MeshFile::create(dir / name, disk());
        RecordingSnapshot target;
        EXPECT_FALSE(mesh->readSample(0, target)) << String(name).toUtf8();
        EXPECT_TRUE(mesh->getBoundingBox(0).isEmpty());
    }
    // An OBJ file is read when its object is made: a missing one is not valid and says which.
    AutoPtr<Io::Abstract::MeshFile> obj = Io::Abstract::MeshFile::create(dir / u"none.obj", disk());
    EXPECT_FALSE(obj->isValid());
    EXPECT_NE(obj->getErrorMessage().toUtf8().find("none.obj"), std::string::npos) << obj->getErrorMessage().toUtf8();
}

} // namespace
} // namespace Velmix

#include "standalone/parsers/ObjReader.h"

#include "standalone/parsers/ObjTesting.h"
#include "standalone/parsers/ParserStateBase.h"

#include "core/common/TestingHosts.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/Triangle.h"

#include "base/common/Exception.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/SystemVfs.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Velmix {
namespace {

/// One OBJ text read into a fresh group.
struct ObjRead {
    explicit ObjRead(const std::string& text) {
        ParserStateBase state(ParserStateBase::KIND_OBJ, FilePath(u"D:\\scenes\\a.obj"), &logger,
                              SharedPtr<Io::Abstract::VirtualFileSystem>());
        Io::MemoryInputStream stream(text.data(), std::int64_t(text.size()));
        try {
            ObjReader(state, *group).read(stream);
        } catch (const Exception& e) {
            error = e.getMessage().toUtf8();
        }
    }

    const Triangle& triangle(int i) const { return dynamic_cast<const Triangle&>(*group->primitive(i)); }

    Scene scene;
    GeometryGroup* group = static_cast<GeometryGroup*>(scene.createGeometryGroup(0));
    Testing::RecordingLogger logger;
    std::string error;
};

const std::string TRIANGLE = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
const std::string QUAD = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 2 0\nvt 0 0\nvn 0 0 1\nusemtl 0\n";

/// The text with a byte-order mark in UTF-16 of the given byte order.
std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        const char high = char(c >> 8), low = char(c & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

std::string fatal(int line, const std::string& message, const std::string& wholeLine) {
    return "Fatal error in OBJ file: 'D:/scenes/a.obj' (line " + std::to_string(line) + "): " + message +
           "\nWhole line: " + wholeLine;
}

TEST(ObjReaderTest, LinesAndTheirProblems) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
        std::function<void(const ObjRead&)> check;
    };
    const Case cases[] = {
        {"a triangle with its material", TRIANGLE + "usemtl 2\nf 1/1/1 2/1/1 3/1/1\n", "",
         [](const ObjRead& r) {
             ASSERT_EQ(r.group->primitiveCount(), 1);
             EXPECT_EQ(r.triangle(0).getMaterialId(), 2);
             EXPECT_EQ(r.triangle(0).vertexIndices, IndexTriple(0, 1, 2));
         }},
        {"a face before any material", TRIANGLE + "f 1/1/1 2/1/1 3/1/1\n",
         fatal(6, "You must select a material with 'usemtl' before declaring any faces", "f 1/1/1 2/1/1 3/1/1"),
         nullptr},
        {"a material name", TRIANGLE + "usemtl wood\nf 1/1/1 2/1/1 3/1/1\n", "",
         [](const ObjRead& r) {
             EXPECT_EQ(r.triangle(0).getMaterialId(), 0);
             ASSERT_EQ(r.logger.messages.size(), 1u);
             EXPECT_EQ(r.logger.messages[0].text.toUtf8(),
                       "Warning in OBJ file: 'D:/scenes/a.obj' (line 6): Incorrect usemtl declaration - Only numerical "
                       "indices are allowed in OBJ files.\nWhole line: usemtl wood");
         }},
        {"usemtl in capitals", TRIANGLE + "USEMTL 3\nf 1/1/1 2/1/1 3/1/1\n", "",
         [](const ObjRead& r) { EXPECT_EQ(r.triangle(0).getMaterialId(), 3); }},
        {"v//n without mapping coordinates", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nusemtl 0\nf 1//1 2//1 3//1\n",
         fatal(6, "Invalid vertex index", "f 1//1 2//1 3//1"), nullptr},
        {"v//n takes mapping coordinate 1", TRIANGLE + "usemtl 0\nf 1//1 2//1 3//1\n", "",
         [](const ObjRead& r) { EXPECT_EQ(r.group->primitiveCount(), 1); }},
        {"short mapping coordinates and long normals", "vt 0.5 0.5\nvn 0 0 2\n", "",
         [](const ObjRead& r) {
             EXPECT_EQ(r.group->mapCoords[0].asFloat4()[1], 0.5f);
             EXPECT_EQ(r.group->mapCoords[0].z(), 0.f);
             EXPECT_EQ(r.group->normals[0].z(), 1.f);
         }},
        {"a quad whose first half is degenerate", "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nusemtl 0\n"
                                                  "f 1/1/1 2/1/1 3/1/1 4/1/1\n",
         "",
         [](const ObjRead& r) {
             ASSERT_EQ(r.group->primitiveCount(), 1);
             EXPECT_EQ(r.triangle(0).vertexIndices, IndexTriple(0, 2, 3));
         }},
        {"index 0", TRIANGLE + "usemtl 0\nf 0/1/1 2/1/1 3/1/1\n", fatal(7, "Invalid vertex index", "f 0/1/1 2/1/1 3/1/1"),
         nullptr},
        {"relative indices", TRIANGLE + "usemtl 0\nf -1/-1/-1 -2/-1/-1 -3/-1/-1\n",
         fatal(7, "Invalid vertex index", "f -1/-1/-1 -2/-1/-1 -3/-1/-1"), nullptr},
        {"a normal index out of range", TRIANGLE + "usemtl 0\nf 1/1/1 2/1/2 3/1/1\n",
         fatal(7, "Invalid normal index", "f 1/1/1 2/1/2 3/1/1"), nullptr},
        {"an index beyond 32 bits", TRIANGLE + "usemtl 0\nf 99999999999/1/1 2/1/1 3/1/1\n",
         fatal(7, "Invalid face declaration", "f 99999999999/1/1 2/1/1 3/1/1"), nullptr},
        {"five corners: the first four", QUAD + "f 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1\n", "",
         [](const ObjRead& r) {
             ASSERT_EQ(r.group->primitiveCount(), 2);
             EXPECT_EQ(r.triangle(1).vertexIndices, IndexTriple(0, 2, 3));
         }},
        {"plain vertex numbers", QUAD + "f 1 2 3\n", fatal(9, "Invalid face declaration", "f 1 2 3"), nullptr},
        {"mapping without normals", QUAD + "f 1/1 2/1 3/1\n", fatal(9, "Invalid face declaration", "f 1/1 2/1 3/1"),
         nullptr},
        {"a leading blank", " v 1 2 3\n", "",
         [](const ObjRead& r) {
             EXPECT_EQ(r.group->vertices.size(), 0);
             ASSERT_EQ(r.logger.messages.size(), 1u);
             EXPECT_NE(r.logger.messages[0].text.toUtf8().find("Unrecognized line"), std::string::npos);
         }},
        {"v alone", "v\n", fatal(1, "Illegal coordinates definition", "v"), nullptr},
        {"two numbers for a position", "v 1 2\n", fatal(1, "Illegal coordinates definition", "v 1 2"), nullptr},
        {"vp with one number", "vp 1\n", fatal(1, "Illegal coordinates definition", "vp 1"), nullptr},
        {"vp with three numbers", "vp 1 2 3\n", fatal(1, "Unknown coordinate type", "vp 1 2 3"), nullptr},
        {"a zero normal no face uses", "vn 0 0 0\n", "",
         [](const ObjRead& r) {
             EXPECT_EQ(r.group->normals.size(), 1);
             EXPECT_TRUE(r.logger.messages.empty());
         }},
        {"a coordinate that is not a number", "v nan 1 2\n", fatal(1, "Coordinates must be finite numbers", "v nan 1 2"),
         nullptr},
        {"an infinite coordinate", "vt 1e99 0\n", fatal(1, "Coordinates must be finite numbers", "vt 1e99 0"), nullptr},
        {"mtllib and other words", "mtllib scene.mtl\n  mtllib x\nmaterial 1\n# comment\ng group\no object\ns 1\n", "",
         [](const ObjRead& r) {
             ASSERT_EQ(r.logger.messages.size(), 3u);
             EXPECT_NE(r.logger.messages[0].text.toUtf8().find(
                           "mtllib line ignored, you must set path to MTL in the SCN file"),
                       std::string::npos);
             EXPECT_NE(r.logger.messages[1].text.toUtf8().find("Unrecognized line"), std::string::npos);
             EXPECT_NE(r.logger.messages[2].text.toUtf8().find("(line 3): Unrecognized line"), std::string::npos);
         }},
        {"positions only", "v 1 2 3\n", "",
         [](const ObjRead& r) {
             ASSERT_EQ(r.group->mapCoords.size(), 1);
             EXPECT_EQ(r.group->mapIndices, (Stack<std::int32_t>{0}));
         }},
        {"an animated face", QUAD + "a 1 1/2/1/1/1 2/3/1/1/1 4/5/1/1/1\n", "",
         [](const ObjRead& r) {
             ASSERT_EQ(r.group->primitiveCount(), 1);
             EXPECT_NE(dynamic_cast<const AnimatedTriangle*>(r.group->primitive(0)), nullptr);
         }},
        {"an animated face of no steps", QUAD + "a 0 1/1/1 2/1/1 3/1/1\n",
         fatal(9, "Invalid animated face declaration", "a 0 1/1/1 2/1/1 3/1/1"), nullptr},
        {"an animated face cut short", QUAD + "a 1 1/2/1/1/1 2/3/1/1\n",
         fatal(9, "Invalid animated face declaration", "a 1 1/2/1/1/1 2/3/1/1"), nullptr},
        {"an animated face with a normal out of range", QUAD + "a 1 1/2/1/1/2 2/3/1/1/1 4/5/1/1/1\n",
         fatal(9, "Invalid normal index", "a 1 1/2/1/1/2 2/3/1/1/1 4/5/1/1/1"), nullptr},
        {"an animated face before any material", TRIANGLE + "a 1 1/2/1/1/1 2/3/1/1/1 3/1/1/1/1\n",
         fatal(6, "You must select a material with 'usemtl' before declaring any faces",
               "a 1 1/2/1/1/1 2/3/1/1/1 3/1/1/1/1"),
         nullptr},
        {"CR LF line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nvt 0 0\r\nvn 0 0 1\r\nusemtl 0\r\nf 1/1/1 2/1/1 3/1/1\r\n", "",
         [](const ObjRead& r) { EXPECT_EQ(r.group->primitiveCount(), 1); }},
        {"UTF-8 text with a mark", "\xEF\xBB\xBFv 0 0 0\ng gr\xC3\xBC\xC3\x9F\nf \xC3\xA9\n",
         fatal(3, "Invalid face declaration", "f \xC3\xA9"), nullptr},
        {"half a UTF-8 mark", "\xEF\xBBv 1 2 3\nv 1 2 3\n", "",
         [](const ObjRead& r) {
             EXPECT_EQ(r.group->vertices.size(), 1);
             EXPECT_EQ(r.logger.messages.size(), 1u);
         }},
        {"one byte", "v", fatal(1, "Illegal coordinates definition", "v"), nullptr},
        {"8-bit text", "v 0 0 0\nf \xE9\n", fatal(2, "Invalid face declaration", "f \xC3\xA9"), nullptr},
        {"UTF-16 little endian", utf16(u"v 1 2 3\nf \u00e9\u4e00", false),
         fatal(2, "Invalid face declaration", "f \xC3\xA9\xE4\xB8\x80"), nullptr},
    };
    for (const Case& c : cases) {
        ObjRead read(c.text);
        EXPECT_EQ(read.error, c.error) << c.name;
        if (c.check && read.error.empty()) {
            SCOPED_TRACE(c.name);
            c.check(read);
        }
    }
}

TEST(ObjReaderTest, CornersWithAZeroLengthNormalTakeTheirFacesNormal) {
    // A triangle in the xy plane (normal +z), one in the xz plane (normal -y), a quad of both
    // and a moving triangle; "vn 0 0 0" is normal 1, "vn 1 0 0" normal 2.
    ObjRead read("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvn 0 0 0\nvn 1 0 0\nusemtl 0\n"
                 "f 1/1/1 2/1/1 3/1/2\nf 1/1/1 2/1/1 4/1/1\nf 3/1/1 1/1/1 2/1/2 4/1/1\n"
                 "a 1 1/1/1/1/1 2/2/1/1/1 3/4/1/2/1\n");
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.group->primitiveCount(), 5);
    const auto normal = [&](int triangle, int corner) {
        const Dir& n = read.group->normals[read.triangle(triangle).normalIndices[corner]];
        return std::vector<float>{n.x(), n.y(), n.z()};
    };
    const std::vector<float> up = {0, 0, 1}, back = {0, -1, 0}, given = {1, 0, 0};
    EXPECT_EQ(normal(0, 0), up);
    EXPECT_EQ(normal(0, 1), up);
    EXPECT_EQ(normal(0, 2), given) << "a corner with a normal of its own keeps it";
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(normal(1, k), back) << k;
    }
    // The quad's halves (3, 1, 2) and (3, 2, 4): each takes its own triangle's normal.
    EXPECT_EQ(normal(2, 0), up);
    EXPECT_EQ(normal(2, 2), given);
    const Dir& half = read.group->normals[read.triangle(3).normalIndices[0]];
    EXPECT_NEAR(half.x(), -1.f / std::sqrt(3.f), 1e-6f);
    // The moving triangle: each motion sample takes the normal of that sample's positions.
    const auto& moving = dynamic_cast<const AnimatedTriangle&>(*read.group->primitive(4));
    ASSERT_EQ(moving.normalKeyCount, 2);
    const Dir& first = read.group->normals[moving.normalKeys[0][0]];
    const Dir& second = read.group->normals[moving.normalKeys[1][2]];
    EXPECT_EQ(first.z(), 1.f);
    EXPECT_EQ(second.y(), -1.f);
    // One warning for the whole file: 2 + 3 corners, 2 + 2 of the quad, 2 + 3 of the moving one.
    ASSERT_EQ(read.logger.messages.size(), 1u);
    EXPECT_EQ(read.logger.messages[0].text.toUtf8(),
              "Warning in OBJ file: 'D:/scenes/a.obj': 14 face corners use a zero-length normal and take their face's "
              "geometric normal");
}

TEST(ObjReaderTest, NotesOnTheStandardStreamsEndTheirLineWithTheFile) {
    testing::internal::CaptureStderr();
    ObjRead degenerate(QUAD + "f 1/1/1 2/1/1 1/1/1\nf 1/1/1 1/1/1 3/1/1 4/1/1\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dD\n");
    EXPECT_EQ(degenerate.group->primitiveCount(), 1) << "the second half of the quad is tried on its own";
    // Also when a later line ends the read.
    testing::internal::CaptureStderr();
    ObjRead failed(QUAD + "f 1/1/1 2/1/1 1/1/1\nf 1 2 3\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "d\n");
    EXPECT_NE(failed.error, "");
    testing::internal::CaptureStderr();
    ObjRead clean(QUAD + "f 1/1/1 2/1/1 3/1/1\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    std::string lines;
    for (int i = 0; i < 2 * ObjReader::PROGRESS_LINES + 5; ++i) {
        lines += "# line\n";
    }
    testing::internal::CaptureStdout();
    ObjRead progress(lines);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "..\n");
}

TEST(ObjReaderTest, UTF16BigEndianAndMissingEndOfLastLine) {
    ObjRead read(utf16(u"v 1 2 3\r\nv 4 5 6", true));
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.group->vertices.size(), 2);
    EXPECT_EQ(read.group->vertices[1].z(), 6.f);
}

TEST(ObjReaderTest, AMillionTriangles) {
    TestDirectory dir;
    const std::string path = (dir.native() / "grid.obj").string();
    const std::int64_t triangles = Testing::writeGridObj(path, 1000000);
    ASSERT_GE(triangles, 1000000);
    Scene scene;
    IGeometryGroup& group = *scene.createGeometryGroup(0);
    testing::internal::CaptureStdout();
    ParserStateBase(ParserStateBase::KIND_OBJ, FilePath(String::fromUtf8(path)), nullptr,
                    SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::SystemVfs>()))
        .loadObj(group);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(group.primitiveCount(), triangles);
    EXPECT_EQ(group.getMapIndices().size(), group.getMapCoords().size());
}

} // namespace
} // namespace Velmix

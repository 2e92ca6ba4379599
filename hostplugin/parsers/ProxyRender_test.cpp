// A mesh proxy made from a host mesh node through the published functions of fakehost, saved in a
// scene and rendered through fakehostcmd: it renders like the node it was made from (4 x 4 region
// means), and a proxy file replaced on disk is what the next render shows; a proxy of an OBJ file
// renders it, and one of a file its reader refuses says where and why.

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "hostplugin/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

class ProxyRenderTest : public ::testing::Test {
public:
    void SetUp() override { folder = directory.native().string(); }
    std::string plugins() const {
        return " --config-dir " + shellQuoted(folder + "/cfg") + " --load " + shellQuoted(VELMIX_MAX_PLUGIN) +
               " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
    }
    /// fakehost with the plug-ins: first, the calls, then rest.
    ProgramRun fakehost(const std::string& first, const std::vector<std::string>& calls,
                        const std::string& rest) const {
        std::string line = std::string(VELMIX_FAKEHOST_EXE) + plugins() + " " + first;
        for (const std::string& c : calls) {
            line += " --call " + shellQuoted(c);
        }
        return runProgram(line + " " + rest);
    }
    ProgramRun render(const std::string& scene, const std::string& output) const {
        return runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") +
                          " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) +
                          " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " + shellQuoted(scene) +
                          " -o:" + shellQuoted(output) + " -v:1");
    }

    TestDirectory directory;
    std::string folder;
};

TEST_F(ProxyRenderTest, AProxyOfAMeshNodeRendersLikeTheNodeAndFollowsItsFile) {
    // The source: a ball on a ground, lit by the background.
    const ProgramRun made = fakehost(
        "--renderer VelmixRenderer",
        {"fakehost.createBox(\"Ground\", 400)", "fakehost.moveNode(\"Ground\", [0, 0, -200])",
         "fakehost.createStandardMaterial(\"Ground\", [0.6, 0.6, 0.6], \"\")", "fakehost.createSphere(\"Ball\", 20)",
         "fakehost.moveNode(\"Ball\", [5, 0, 20])", "fakehost.createStandardMaterial(\"Ball\", [0.8, 0.3, 0.1], \"\")",
         "fakehost.createCamera(\"Cam\", 0.8)", "fakehost.moveNode(\"Cam\", [0, -120, 60])",
         "fakehost.lookAt(\"Cam\", [0, 0, 15])", "fakehost.setBackground([0.5, 0.6, 0.8])",
         "fakehost.setRenderSize(96, 72)", "fakehost.setRendererParameter(\"progressive.passLimit\", \"48\")"},
        "--save " + shellQuoted(folder + "/source.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;

    // The proxy: made from the ball by a script, which then puts the ball out of sight.
    const std::string file = folder + "/ball.vxgeo";
    const ProgramRun proxied = fakehost(
        "--open " + shellQuoted(folder + "/source.vxs"),
        {"fakehost.createObject(\"VxProxy\", \"Proxy\")", "ProxyFp.fromScene(\"Proxy\", \"Ball\", \"" + file + "\")",
         "ProxyFp.originalObjectName(\"Proxy\")", "ProxyFp.originalMaterialName(\"Proxy\")",
         "ProxyFp.fromScene(\"Ball\", \"Ball\", \"" + file + "\")", "fakehost.moveNode(\"Ball\", [0, 0, -100000])"},
        "--save " + shellQuoted(folder + "/proxy.vxs"));
    ASSERT_EQ(proxied.code, 0) << proxied.output;
    // Made (0), its names, and the error result (1) for a node that is no proxy.
    EXPECT_NE(proxied.output.find("\n0\n\"Ball\"\n\"Ball material\"\n1\n"), std::string::npos) << proxied.output;
    ASSERT_TRUE(Io::fileExists(FilePath(String::fromUtf8(file))));

    const ProgramRun source = render(folder + "/source.vxs", folder + "/source.exr");
    ASSERT_EQ(source.code, 0) << source.output;
    const ProgramRun proxy = render(folder + "/proxy.vxs", folder + "/proxy.exr");
    ASSERT_EQ(proxy.code, 0) << proxy.output;
    const std::vector<double> a =
        TestImages::cellMeans(Image(FilePath(String::fromUtf8(folder + "/source.exr")), ImageFormat::FROM_FILE_NAME), 4);
    const std::vector<double> b =
        TestImages::cellMeans(Image(FilePath(String::fromUtf8(folder + "/proxy.exr")), ImageFormat::FROM_FILE_NAME), 4);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(b[i], a[i], 0.03 + 0.05 * a[i]) << "region " << i;
    }
    // The ball is what differs between the regions: without it the middle of the frame changes.
    const ProgramRun empty =
        fakehost("--open " + shellQuoted(folder + "/source.vxs"), {"fakehost.moveNode(\"Ball\", [0, 0, -100000])"},
                 "--save " + shellQuoted(folder + "/empty.vxs"));
    ASSERT_EQ(empty.code, 0) << empty.output;
    ASSERT_EQ(render(folder + "/empty.vxs", folder + "/empty.exr").code, 0);
    const std::vector<double> none =
        TestImages::cellMeans(Image(FilePath(String::fromUtf8(folder + "/empty.exr")), ImageFormat::FROM_FILE_NAME), 4);
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::abs(none[i] - a[i]));
    }
    EXPECT_GT(largest, 0.1);

    // The proxy file replaced by one of a smaller ball: the next render of the same scene shows it.
    const ProgramRun smaller = fakehost(
        "",
        {"fakehost.createSphere(\"Small\", 5)", "fakehost.moveNode(\"Small\", [5, 0, 20])",
         "fakehost.createObject(\"VxProxy\", \"Other\")", "ProxyFp.fromScene(\"Other\", \"Small\", \"" + file + "\")"},
        "");
    ASSERT_EQ(smaller.code, 0) << smaller.output;
    ASSERT_EQ(render(folder + "/proxy.vxs", folder + "/changed.exr").code, 0);
    const std::vector<double> c =
        TestImages::cellMeans(Image(FilePath(String::fromUtf8(folder + "/changed.exr")), ImageFormat::FROM_FILE_NAME), 4);
    double moved = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        moved = std::max(moved, std::abs(c[i] - a[i]));
    }
    EXPECT_GT(moved, 0.05);
}

/// The pixels whose colour differs between two image files (every pixel when their sizes differ).
int differingPixels(const std::string& first, const std::string& second) {
    const Image a(FilePath(String::fromUtf8(first)), ImageFormat::FROM_FILE_NAME);
    const Image b(FilePath(String::fromUtf8(second)), ImageFormat::FROM_FILE_NAME);
    const int w = a.descriptor().width;
    const int h = a.descriptor().height;
    if (b.descriptor().width != w || b.descriptor().height != h) {
        return std::max(w * h, b.descriptor().width * b.descriptor().height);
    }
    int count = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb p = a.getRgba(x, y);
            const Rgb q = b.getRgba(x, y);
            count += p.r() != q.r() || p.g() != q.g() || p.b() != q.b() ? 1 : 0;
        }
    }
    return count;
}

/// The text of a file.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ProxyRenderTest, AProxyOfAnObjFileRendersItAndAFileItRefusesIsNamedWithItsLine) {
    // The sample's block, the same block with "vn 0 0 0" for its top face (an exporter's normal of
    // a degenerate face), and the block with a face line of plain vertex numbers added.
    const std::string block = readText(VELMIX_SAMPLES_DIR "/cornell/geometry/block.obj");
    ASSERT_NE(block.find("vn 0 0 1\n"), std::string::npos);
    std::string zero = block;
    zero.replace(zero.find("vn 0 0 1\n"), 9, "vn 0 0 0\n");
    std::ofstream(folder + "/zero.obj") << zero;
    std::ofstream(folder + "/refused.obj") << block << "f 1 2 3\n";
    const auto scene = [&](const std::string& name, const std::string& obj) {
        return fakehost("--renderer VelmixRenderer",
                        {"fakehost.createObject(\"VxProxy\", \"Block\")",
                         "fakehost.setObjectParameter(\"Block\", \"filename\", \"" + obj + "\")",
                         "fakehost.setObjectParameter(\"Block\", \"previzType\", \"3\")",
                         "fakehost.createStandardMaterial(\"Block\", [0.8, 0.8, 0.8], \"\")",
                         // Lit from high above: the top is bright, the sides dark.
                         "fakehost.createOmniLight(\"Lamp\", [1, 1, 1], 1)",
                         "fakehost.moveNode(\"Lamp\", [0.3, 0.2, 30])", "fakehost.createCamera(\"Cam\", 0.8)",
                         "fakehost.moveNode(\"Cam\", [-6, -8, 9])", "fakehost.lookAt(\"Cam\", [0, 0, 1.5])",
                         "fakehost.setBackground([0.05, 0.05, 0.05])",
                         "fakehost.setRenderSize(64, 48)",
                         "fakehost.setRendererParameter(\"progressive.passLimit\", \"16\")"},
                        "--view-camera Cam --view-size 160x120 --draw-viewport " + shellQuoted(folder + "/" + name + ".png") +
                            " --save " + shellQuoted(folder + "/" + name + ".vxs"));
    };
    const auto means = [&](const std::string& name) {
        const ProgramRun run = render(folder + "/" + name + ".vxs", folder + "/" + name + ".exr");
        EXPECT_EQ(run.code, 0) << run.output;
        return TestImages::cellMeans(Image(FilePath(String::fromUtf8(folder + "/" + name + ".exr")), ImageFormat::FROM_FILE_NAME),
                                     8);
    };

    // The block's full mesh in the viewport (its 6 quads are 12 triangles) and in the render: the
    // middle of the frame is the block, the corners the background.
    const ProgramRun made = scene("block", VELMIX_SAMPLES_DIR "/cornell/geometry/block.obj");
    ASSERT_EQ(made.code, 0) << made.output;
    EXPECT_NE(made.output.find("(12 primitives)"), std::string::npos) << made.output;
    EXPECT_EQ(made.output.find("[error]"), std::string::npos) << made.output;
    const std::vector<double> a = means("block");
    ASSERT_EQ(a.size(), 64u);
    EXPECT_GT(*std::max_element(a.begin(), a.end()) - a[0], 0.2) << "the block's top shows in the middle";
    EXPECT_NEAR(a[0], a[7], 0.02);
    // The same scene rendered again is the same image, pixel for pixel: what a pixel samples
    // depends neither on the order in which the workers reach it nor on how long the passes take.
    ASSERT_EQ(render(folder + "/block.vxs", folder + "/again.exr").code, 0);
    EXPECT_EQ(differingPixels(folder + "/block.exr", folder + "/again.exr"), 0);

    // Zero normals: read, said once with the file and the count (the 3 corners of each of the top
    // quad's 2 triangles), and the corners take the face's own normal: the render is the block's.
    const ProgramRun zeroMade = scene("zero", folder + "/zero.obj");
    ASSERT_EQ(zeroMade.code, 0) << zeroMade.output;
    EXPECT_NE(zeroMade.output.find("Proxy file read with a warning: OBJ file '" + folder +
                                   "/zero.obj': 6 face corners use a zero-length normal and take their face's "
                                   "geometric normal"),
              std::string::npos)
        << zeroMade.output;
    const std::vector<double> z = means("zero");
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(z[i], a[i], 0.01 + 0.02 * a[i]) << "region " << i;
    }

    // A file it does not accept: refused with the file, the line and the reason, in fakehost's log
    // and again when the scene is opened to render; it renders nothing and the viewport shows the
    // proxy's icon (3 lines).
    const ProgramRun refusedMade = scene("refused", folder + "/refused.obj");
    ASSERT_EQ(refusedMade.code, 0) << refusedMade.output;
    const std::string reason = "The proxy cannot read its file (it renders nothing): OBJ file '" + folder +
                               "/refused.obj' (line 43): Invalid face declaration\nWhole line: f 1 2 3";
    EXPECT_NE(refusedMade.output.find(reason), std::string::npos) << refusedMade.output;
    EXPECT_NE(refusedMade.output.find("(3 primitives)"), std::string::npos) << refusedMade.output;
    const ProgramRun refusedRender = render(folder + "/refused.vxs", folder + "/refused.exr");
    ASSERT_EQ(refusedRender.code, 0) << refusedRender.output;
    EXPECT_NE(refusedRender.output.find(reason), std::string::npos) << refusedRender.output;
    const std::vector<double> r =
        TestImages::cellMeans(Image(FilePath(String::fromUtf8(folder + "/refused.exr")), ImageFormat::FROM_FILE_NAME), 8);
    EXPECT_NEAR(*std::max_element(r.begin(), r.end()), r[0], 0.02) << "nothing in the middle";
}

} // namespace
} // namespace Velmix

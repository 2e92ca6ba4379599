// A host scene with the physical material, made and edited with fakehost (its editor panel drawn
// and compared with a golden picture region by region) and rendered by fakehostcmd through both
// plug-ins: the material is converted, not reported as unsupported, and the picture shows it.

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "host/testing/HostTesting.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RenderedImageTesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace Velmix {
namespace {

using Testing::ProgramRun;
using Testing::runProgram;
using Testing::regionMean;
using Testing::shellQuoted;

TEST(PhysicalMtlScene, AHostSceneWithThePhysicalMaterialIsEditedAndRenders) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string configuration = shellQuoted(folder + "/cfg");
    const std::string plugins = " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
    const std::string calls[] = {"fakehost.createSphere(\"Ball\", 10)",
                                 "fakehost.assignMaterial(\"Ball\", \"VelmixMtl\")",
                                 "fakehost.setMaterialParameter(\"Ball\", \"colorDiffuse\", \"0.8 0.3 0.1\")",
                                 "fakehost.createCamera(\"Cam\", 0.8)",
                                 "fakehost.moveNode(\"Cam\", [0, -40, 0])",
                                 "fakehost.lookAt(\"Cam\", [0, 0, 0])",
                                 "fakehost.setBackground([0.6, 0.7, 0.9])",
                                 "fakehost.setRenderSize(64, 48)",
                                 "fakehost.setRendererParameter(\"progressive.passLimit\", \"16\")"};
    std::string make = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + configuration + plugins +
                       " --renderer VelmixRenderer";
    for (const std::string& call : calls) {
        make += " --call " + shellQuoted(call);
    }
    // The user puts a Checker into the reflection slot from the Maps rollout, rolls it up, raises
    // the reflection level and turns caustics on.
    make += " --edit-material Ball --browse Checker --ui " +
            shellQuoted("page 3; click 5447; close 3; page 0; spinner 5191 0.8; click 5280") + " --draw-panel " +
            shellQuoted(folder + "/panel.png");
    // The Checker is switched off for the render: a host map's export is not what is tested here.
    make += " --call " + shellQuoted("fakehost.setMaterialParameter(\"Ball\", \"texmapOnReflect\", \"0\")") + " --save " +
            shellQuoted(folder + "/scene.vxs");
    const ProgramRun made = runProgram(make);
    ASSERT_EQ(made.code, 0) << made.output;
    EXPECT_NE(made.output.find("Editing Ball material: 4 rollouts"), std::string::npos) << made.output;
    std::string where;
    const Image panel(FilePath(String::fromUtf8(folder + "/panel.png")), ImageFormat::FROM_FILE_NAME);
    const Image golden(FilePath(String::fromUtf8(VELMIX_TEST_DATA_DIR)) / "host" / "ui" / "physical-material-basic.png",
                       ImageFormat::FROM_FILE_NAME);
    EXPECT_EQ(Host::Testing::differingCells(panel, golden, 12.0, where), 0) << "cells that differ:" << where;

    const ProgramRun rendered =
        runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " " + shellQuoted(folder + "/scene.vxs") + " -config:" +
                   configuration + " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) +
                   " -camera:Cam -o:" + shellQuoted(folder + "/out.exr") + " -v:5");
    ASSERT_EQ(rendered.code, 0) << rendered.output;
    EXPECT_EQ(rendered.output.find("is not supported"), std::string::npos) << rendered.output;
    EXPECT_EQ(rendered.output.find("Unsupported"), std::string::npos) << rendered.output;
    const Image image(FilePath(String::fromUtf8(folder + "/out.exr")), ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(image.descriptor().width, 64);
    ASSERT_EQ(image.descriptor().height, 48);
    // The ball in the middle is lit by the sky colour and shows its orange diffuse colour and the
    // sky's reflection; the corners show the background.
    const Rgb ball = regionMean(image, 28, 20, 36, 28);
    EXPECT_GT(ball.r(), 1.5f * ball.g()) << ball.r() << " " << ball.g() << " " << ball.b();
    EXPECT_GT(ball.g(), ball.b());
    EXPECT_GT(ball.r(), 0.1f);
    EXPECT_LT(ball.r(), 1.f);
    const Rgb corner = regionMean(image, 0, 0, 8, 8);
    EXPECT_NEAR(corner.r(), 0.6f, 0.1f);
    EXPECT_NEAR(corner.g(), 0.7f, 0.1f);
    EXPECT_NEAR(corner.b(), 0.9f, 0.1f);

    // Exported instead, the standalone renders the same picture region by region.
    const ProgramRun exporting = runProgram(
        std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + configuration + plugins + " --open " +
        shellQuoted(folder + "/scene.vxs") + " --call " +
        shellQuoted("fakehost.setRendererParameter(\"stringOptions\", \"string system.sceneExportPath = " + folder +
               "/export/host.scn\")") +
        " --save " + shellQuoted(folder + "/export.vxs"));
    ASSERT_EQ(exporting.code, 0) << exporting.output;
    const ProgramRun exported =
        runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " " + shellQuoted(folder + "/export.vxs") + " -config:" +
                   configuration + " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) +
                   " -camera:Cam -o:" + shellQuoted(folder + "/unused.exr"));
    ASSERT_EQ(exported.code, 0) << exported.output;
    const ProgramRun standalone = runProgram("cd " + shellQuoted(folder) + " && " + VELMIX_STANDALONE_EXE +
                                             " export/host.scn -silent -oR standalone.exr");
    ASSERT_EQ(standalone.code, 0) << standalone.output;
    const Image other(FilePath(String::fromUtf8(folder + "/standalone.exr")), ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(other.descriptor().width, 64);
    ASSERT_EQ(other.descriptor().height, 48);
    for (int cy = 0; cy < 4; ++cy) {
        for (int cx = 0; cx < 4; ++cx) {
            const Rgb a = regionMean(image, cx * 16, cy * 12, cx * 16 + 16, cy * 12 + 12);
            const Rgb b = regionMean(other, cx * 16, cy * 12, cx * 16 + 16, cy * 12 + 12);
            const float host[3] = {a.r(), a.g(), a.b()};
            const float exported[3] = {b.r(), b.g(), b.b()};
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(exported[k], host[k], 0.01f + 0.08f * host[k])
                    << "cell " << cx << " " << cy << " channel " << k;
            }
        }
    }
}

} // namespace
} // namespace Velmix

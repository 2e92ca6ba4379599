// A host Falloff on a ball, saved in a scene and rendered through fakehostcmd: with the render's
// private map copies (the default) the ball shows the Falloff's stand-in, without them the host's
// own Falloff.

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/TestDirectory.h"
#include "host/materials/ProceduralMaps.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

class SubstituteRenderTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        folder = directory.native().string();
    }
    /// A ball under the camera whose diffuse map is a Falloff of the type (red, blue), with or
    /// without private map copies; saved, rendered, and the 8 x 8 region means of the channel.
    std::vector<double> render(int type, bool copies, int channel, const std::string& name) {
        host->resetScene();
        makeRenderer();
        for (const char* c :
             {"createBox(\"Ground\", 500)", "moveNode(\"Ground\", [0, 0, -300])",
              "createStandardMaterial(\"Ground\", [0.05, 0.05, 0.05], \"\")", "createSphere(\"Ball\", 90)",
              "createStandardMaterial(\"Ball\", [1, 1, 1], \"\")", "createCamera(\"Cam\", 0.8)",
              "moveNode(\"Cam\", [0, -1, 300])", "lookAt(\"Cam\", [0, 0, 0])", "setBackground([0.5, 0.5, 0.5])",
              "setRenderSize(96, 96)", "setRendererParameter(\"progressive.passLimit\", \"16\")"}) {
            call(c);
        }
        if (!copies) {
            call("setRendererParameter(\"cloneTexmaps\", \"0\")");
        }
        auto* falloff = new Host::FalloffTex();
        falloff->GetParamBlock(0)->SetValue(Host::FalloffTex::COLOR1, 0, Host::Color(0.9f, 0.1f, 0.1f));
        falloff->GetParamBlock(0)->SetValue(Host::FalloffTex::COLOR2, 0, Host::Color(0.1f, 0.1f, 0.9f));
        falloff->GetParamBlock(0)->SetValue(Host::FalloffTex::TYPE, 0, type);
        host->GetINodeByName(u"Ball")->GetMtl()->SetSubTexmap(Host::ID_DI, falloff);
        const std::string scene = folder + "/" + name + ".vxs";
        const std::string image = folder + "/" + name + ".exr";
        EXPECT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(scene)).c_str()))
            << Host::fromHost(host->GetLastFileError()).toUtf8();
        const ProgramRun run = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" +
                                          shellQuoted(folder + "/cfg") + " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) +
                                          " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " +
                                          shellQuoted(scene) + " -o:" + shellQuoted(image));
        EXPECT_EQ(run.code, 0) << run.output;
        return TestImages::cellMeans(Image(FilePath(String::fromUtf8(image)), ImageFormat::FROM_FILE_NAME), 8, channel);
    }

    TestDirectory directory;
    std::string folder;
};

TEST_F(SubstituteRenderTest, AFalloffRendersThroughItsStandIn) {
    // Perpendicular / parallel: the stand-in renders as the host's Falloff does.
    const std::vector<double> standIn = render(Host::FALLOFF_PERPENDICULAR_PARALLEL, true, 2, "rim");
    const std::vector<double> own = render(Host::FALLOFF_PERPENDICULAR_PARALLEL, false, 2, "rimHost");
    ASSERT_EQ(standIn.size(), 64u);
    ASSERT_EQ(own.size(), 64u);
    double rim = 0.0;
    for (std::size_t i = 0; i < standIn.size(); ++i) {
        EXPECT_NEAR(standIn[i], own[i], 0.02 * own[i] + 0.005) << "region " << i;
        rim += own[i];
    }
    // The ball's edge is blue in both.
    EXPECT_GT(rim, 1.0);

    // A distance blend, which the host's Falloff does not have: the whole ball lies beyond the
    // far distance and shows colour 1, where the host's Falloff shows its blue edge.
    const std::vector<double> far = render(Host::FALLOFF_DISTANCE_BLEND, true, 2, "far");
    const std::vector<double> farHost = render(Host::FALLOFF_DISTANCE_BLEND, false, 2, "farHost");
    double blueStandIn = 0.0, blueHost = 0.0;
    for (std::size_t i = 0; i < far.size(); ++i) {
        blueStandIn += far[i];
        blueHost += farHost[i];
    }
    EXPECT_NEAR(blueHost, rim, 0.05 * rim);
    EXPECT_LT(blueStandIn, 0.5 * blueHost);
    const std::vector<double> red = render(Host::FALLOFF_DISTANCE_BLEND, true, 0, "farRed");
    // The middle of the frame is the ball, red.
    EXPECT_GT(red[27], 3.0 * far[27]);
}

} // namespace
} // namespace Velmix

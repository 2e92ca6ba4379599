// One host scene holding every material the renderer plug-in converts (the product's, the
// Standard and the host's composites), the three kinds of host light, an environment map and fog,
// saved and rendered through fakehostcmd; then the part of it that the scene file can hold,
// exported and rendered by the standalone renderer, against the host's frame by 4 x 4 region means.

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/TestDirectory.h"
#include "host/app/FunctionPublishing.h"
#include "host/materials/Atmospherics.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"

#include <cmath>

namespace Velmix {
namespace {

using namespace Testing;

/// A sphere of one material class at a place of the 4 x 3 grid seen by the camera.
struct Ball {
    const char* node;
    const char* materialClass;
    /// fakehost calls that finish the material (sub-materials, parameters); %s is the node.
    std::vector<std::string> finish;
    /// Whether the scene file holds the material as the host renders it (Double Sided and
    /// Top/Bottom are exported as approximations).
    bool exportsExactly;
};

const Ball BALLS[] = {
    {"Physical", "VelmixMtl", {"setMaterialParameter(%s, \"colorDiffuse\", \"0.8 0.3 0.1\")"}, true},
    {"Standard", "Standard", {}, true},
    {"Blended", "Blend",
     {"setSubMaterial(%s, 0, [1, 0, 0])", "setSubMaterial(%s, 1, [0, 0, 1])",
      "setMaterialParameter(%s, \"mixAmount\", \"50\")"},
     true},
    {"Multi", "Multi/Sub-Object", {"setSubMaterial(%s, 0, [0, 1, 0])"}, true},
    {"Layered", "VelmixLayeredMtl", {"setSubMaterial(%s, 0, [0.2, 0.6, 0.8])", "setSubMaterial(%s, 1, [0.9, 0.9, 0.1])"},
     true},
    {"Switched", "VelmixRaySwitchMtl",
     {"setSubMaterial(%s, 0, [0.3, 0.3, 0.3])", "setSubMaterial(%s, 3, [0.9, 0.5, 0.2])"},
     true},
    {"Emitter", "VelmixLightMtl", {"setMaterialParameter(%s, \"intensity\", \"4\")"}, true},
    {"Cloud", "VelmixVolumeMtl", {}, true},
    {"Catcher", "VelmixShadowCatcherMtl", {}, true},
    {"Sided", "Double Sided", {"setSubMaterial(%s, 0, [1, 0, 0])", "setSubMaterial(%s, 1, [0, 0, 1])"}, false},
    {"Stacked", "Top/Bottom", {"setSubMaterial(%s, 0, [0, 1, 0])", "setSubMaterial(%s, 1, [0, 0, 1])"}, false},
    {"Portal", "VelmixPortalMtl", {}, false},
};

std::string replaced(std::string text, const std::string& node) {
    const std::size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, "\"" + node + "\"");
}

class EveryMaterialSceneTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
        makeRenderer();
        folder = directory.native().string();
    }
    /// The scene: the balls (all, or those the scene file holds exactly) on a grey ground under
    /// an environment map, with the host's lights and fog when asked.
    void makeScene(bool everything) {
        host->resetScene();
        makeRenderer();
        for (const char* c :
             {"createBox(\"Ground\", 500)", "moveNode(\"Ground\", [0, 0, -250])",
              "createStandardMaterial(\"Ground\", [0.5, 0.5, 0.5], \"\")", "createCamera(\"Cam\", 0.8)",
              "moveNode(\"Cam\", [0, -1, 300])", "lookAt(\"Cam\", [0, 0, 0])", "setBackground([0.3, 0.4, 0.6])",
              "setRenderSize(128, 96)", "setRendererParameter(\"progressive.passLimit\", \"64\")"}) {
            call(c);
        }
        int index = 0;
        for (const Ball& ball : BALLS) {
            if (!everything && !ball.exportsExactly) {
                continue;
            }
            const std::string node = std::string("\"") + ball.node + "\"";
            const double x = -75.0 + 50.0 * (index % 4);
            const double y = 50.0 - 50.0 * (index / 4);
            ++index;
            call("createSphere(" + node + ", 14)");
            call("moveNode(" + node + ", [" + std::to_string(x) + ", " + std::to_string(y) + ", 14])");
            if (std::string(ball.materialClass) == "Standard") {
                call("createStandardMaterial(" + node + ", [0.7, 0.7, 0.7], \"\")");
            } else {
                call("assignMaterial(" + node + ", \"" + ball.materialClass + "\")");
            }
            for (const std::string& f : ball.finish) {
                call(replaced(f, ball.node));
            }
        }
        auto* sky = new Host::CheckerTex();
        sky->GetParamBlock(0)->SetValue(Host::CheckerTex::COLOR1, 0, Host::Color(0.9f, 0.9f, 1.f));
        sky->GetParamBlock(0)->SetValue(Host::CheckerTex::COLOR2, 0, Host::Color(0.4f, 0.5f, 0.8f));
        auto* projection = static_cast<Host::StdUVGen*>(sky->GetTheUVGen());
        projection->SetSlotType(Host::MAPSLOT_ENVIRON);
        projection->SetCoordMapping(Host::UVMAP_SPHERE_ENV);
        host->SetEnvironmentMap(sky);
        host->SetUseEnvironmentMap(1);
        if (everything) {
            call("createOmniLight(\"Omni\", [1, 0.9, 0.8], 1)");
            call("moveNode(\"Omni\", [-60, 0, 120])");
            call("createSpotLight(\"Spot\", [0.8, 0.9, 1], 1, 30, 45)");
            call("moveNode(\"Spot\", [60, 0, 150])");
            call("lookAt(\"Spot\", [60, 0, 0])");
            call("createDirectionalLight(\"Sun\", [1, 1, 1], 0.5)");
            call("moveNode(\"Sun\", [0, -100, 200])");
            call("lookAt(\"Sun\", [0, 0, 0])");
            host->addAtmospheric(new Host::FogAtmospheric(Host::Color(0.6f, 0.6f, 0.7f), 0.002f));
        }
    }
    std::string save(const std::string& name) {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(path)).c_str()))
            << Host::fromHost(host->GetLastFileError()).toUtf8();
        return path;
    }
    ProgramRun renderInHost(const std::string& scene, const std::string& output) {
        return runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") + " -plugin:" +
                   shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " +
                   shellQuoted(scene) + " -o:" + shellQuoted(output));
    }
    /// Renders the scene through the host once more with its export switched on.
    ProgramRun exportScene(const std::string& scene, const std::string& exported) {
        const ProgramRun made = runProgram(std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                             " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                             " --open " + shellQuoted(scene) + " --call " +
                             shellQuoted("fakehost.setRendererParameter(\"stringOptions\", \"string system.sceneExportPath = " +
                                    exported + "\")") +
                             " --save " + shellQuoted(folder + "/exporting.vxs"));
        if (made.code != 0) {
            return made;
        }
        return renderInHost(folder + "/exporting.vxs", folder + "/unused.exr");
    }

    TestDirectory directory;
    std::string folder;
};

TEST_F(EveryMaterialSceneTest, RendersThroughTheHostAndItsExportRendersAlikeInTheStandalone) {
    // Everything, through fakehostcmd: no material class, light or effect is refused.
    makeScene(true);
    const std::string whole = save("whole.vxs");
    const ProgramRun host = renderInHost(whole, folder + "/whole.exr");
    ASSERT_EQ(host.code, 0) << host.output;
    for (const char* refusal : {"not supported", "cannot be rendered", "has no converter"}) {
        EXPECT_EQ(host.output.find(refusal), std::string::npos) << refusal << "\n" << host.output;
    }
    const Image frame(FilePath(String::fromUtf8(folder + "/whole.exr")), ImageFormat::FROM_FILE_NAME);
    for (const double mean : TestImages::cellMeans(frame, 4)) {
        EXPECT_TRUE(std::isfinite(mean));
        EXPECT_GT(mean, 0.01);
    }
    // Its export says what the scene file cannot hold.
    const ProgramRun exporting = exportScene(whole, folder + "/whole/whole.scn");
    ASSERT_EQ(exporting.code, 0) << exporting.output;
    // (The fog came through the saved scene.)
    for (const char* leftOut : {"3 host light(s) have no form in the scene file",
                                "1 host atmospheric effect(s) have no form in the scene file"}) {
        EXPECT_NE(exporting.output.find(leftOut), std::string::npos) << leftOut << "\n" << exporting.output;
    }

    // What the scene file holds exactly renders alike in the host and in the standalone renderer.
    makeScene(false);
    const std::string exact = save("exact.vxs");
    const ProgramRun exactHost = renderInHost(exact, folder + "/exact.exr");
    ASSERT_EQ(exactHost.code, 0) << exactHost.output;
    const ProgramRun exported = exportScene(exact, folder + "/exact/exact.scn");
    ASSERT_EQ(exported.code, 0) << exported.output;
    const ProgramRun standalone =
        runProgram("cd " + shellQuoted(folder) + " && " + VELMIX_STANDALONE_EXE + " exact/exact.scn -silent -oR standalone.exr");
    ASSERT_EQ(standalone.code, 0) << standalone.output;
    const std::vector<double> inHost =
        TestImages::cellMeans(Image(FilePath(String::fromUtf8(folder + "/exact.exr")), ImageFormat::FROM_FILE_NAME), 4);
    const std::vector<double> alone =
        TestImages::cellMeans(Image(FilePath(String::fromUtf8(folder + "/standalone.exr")), ImageFormat::FROM_FILE_NAME), 4);
    for (std::size_t i = 0; i < inHost.size(); ++i) {
        EXPECT_NEAR(alone[i], inHost[i], 0.05 * std::max(alone[i], inHost[i]) + 0.005) << "region " << i;
    }
}

} // namespace
} // namespace Velmix

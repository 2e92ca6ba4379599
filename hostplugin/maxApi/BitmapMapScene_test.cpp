// A host scene whose environment is the utilities plug-in's bitmap map (a 4 x 4 PNG projected on
// the screen), saved and rendered through fakehostcmd: the frame's 4 x 4 region means are the
// image's texels as the map samples them, and the map reaches the core's shading point through
// the renderer's shading context. And a bitmap map that a user loads and turns in its rollout
// (fakehost's user-interface commands): the render shows the image turned by the W angle.

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/image/ImageWriter.h"
#include "base/io/TestDirectory.h"
#include "host/app/FunctionPublishing.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RenderedImageTesting.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>

namespace Velmix {
namespace {

using namespace Testing;

class BitmapMapSceneTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
        makeRenderer();
        folder = directory.native().string();
    }

    TestDirectory directory;
    std::string folder;
};

/// Texel (x, y), y from the top row: ((20 + 60 x) / 255, (20 + 60 y) / 255, 200 / 255).
float texelMean(int x, int y) {
    const auto linear = [](int byte) { return std::pow(float(byte) / 255.f, 2.2f); };
    return (linear(20 + 60 * x) + linear(20 + 60 * y) + linear(200)) / 3.f;
}

TEST_F(BitmapMapSceneTest, TheBitmapMapAsScreenEnvironmentRendersItsTexelsThroughFakehostcmd) {
    TestImages::TestPicture picture(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            picture.set(x, y, Rgb(float(20 + 60 * x) / 255.f, float(20 + 60 * y) / 255.f, 200.f / 255.f), 1.f);
        }
    }
    saveImage(FilePath(String::fromUtf8(folder + "/grid.png")), picture, false);
    for (const char* c : {"createCamera(\"Cam\", 0.8)", "moveNode(\"Cam\", [0, -1, 300])", "lookAt(\"Cam\", [0, 0, 0])",
                          "setRenderSize(64, 64)", "setRendererParameter(\"progressive.passLimit\", \"4\")"}) {
        call(c);
    }
    auto* map = static_cast<Host::Texmap*>(Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::utilityClassId(u"VelmixBitmap")));
    ASSERT_NE(map, nullptr);
    Host::IParamBlock2* block = map->GetParamBlock(0);
    // Screen projection, nearest texels; the file by its name beside the scene.
    block->SetValue(102, 0, 1);
    block->SetValue(110, 0, 2);
    block->SetValue(101, 0, u"grid.png");
    host->SetEnvironmentMap(map);
    host->SetUseEnvironmentMap(1);
    const std::string scene = folder + "/bitmap.vxs";
    ASSERT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(scene)).c_str()))
        << Host::fromHost(host->GetLastFileError()).toUtf8();
    const ProgramRun run = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") +
                                      " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" +
                                      shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " + shellQuoted(scene) +
                                      " -o:" + shellQuoted(folder + "/bitmap.exr"));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(run.output.find("Cannot"), std::string::npos) << run.output;
    const Image frame(FilePath(String::fromUtf8(folder + "/bitmap.exr")), ImageFormat::FROM_FILE_NAME);
    const std::vector<double> means = TestImages::cellMeans(frame, 4);
    ASSERT_EQ(means.size(), 16u);
    // The core's screen projection counts v down the frame from its top, the texture counts v up
    // the image from its bottom row: the frame's top regions show the image's bottom row.
    for (int ry = 0; ry < 4; ++ry) {
        for (int rx = 0; rx < 4; ++rx) {
            EXPECT_NEAR(means[std::size_t(ry * 4 + rx)], texelMean(rx, 3 - ry), 0.01) << "region " << rx << ", " << ry;
        }
    }
}

// The user makes a plane glow with a light material, puts a bitmap map into its texture slot,
// loads a 2 x 2 image of four colours through the rollout's file box, picks the nearest texels and
// turns the map by the rollout's "Angle W:" spinner (degrees): the rendered quadrants show the
// image turned by that angle about its centre.
TEST_F(BitmapMapSceneTest, TheWAngleSetInTheRolloutTurnsTheRenderedTexture) {
    const Rgb red(1.f, 0.f, 0.f), green(0.f, 1.f, 0.f), blue(0.f, 0.f, 1.f), white(1.f, 1.f, 1.f);
    TestImages::TestPicture picture(2, 2);
    picture.set(0, 0, red, 1.f);
    picture.set(1, 0, green, 1.f);
    picture.set(0, 1, blue, 1.f);
    picture.set(1, 1, white, 1.f);
    const std::string image = folder + "/quadrants.png";
    saveImage(FilePath(String::fromUtf8(image)), picture, false);
    // The light material's texture button; the bitmap map's file box, interpolation list and W angle.
    constexpr int LIGHT_TEXMAP_BUTTON = 21104;
    constexpr int FILE_BOX = 5791, INTERPOLATION = 5779, ANGLE_SPINNER = 5789;
    const struct {
        float degrees;
        // The colours of the frame's quadrants: top left, top right, bottom left, bottom right.
        Rgb quadrants[4];
    } cases[] = {
        {0.f, {red, green, blue, white}},
        {90.f, {blue, red, white, green}},
        {180.f, {white, blue, green, red}},
        {-90.f, {green, white, red, blue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const std::string name = "turned" + std::to_string(int(c.degrees));
        std::string make = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                           " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                           " --renderer VelmixRenderer";
        for (const char* call : {"createPlane(\"Plane\", 400)", "assignMaterial(\"Plane\", \"VelmixLightMtl\")",
                                 "createCamera(\"Cam\", 0.8)", "moveNode(\"Cam\", [0, -1, 300])",
                                 "lookAt(\"Cam\", [0, 0, 0])", "setRenderSize(32, 32)",
                                 "setRendererParameter(\"progressive.passLimit\", \"2\")"}) {
            make += " --call " + shellQuoted(std::string("fakehost.") + call);
        }
        // The first click puts the browsed map into the slot, the second opens it.
        make += " --edit-material Plane --browse VelmixBitmap --ui " +
                shellQuoted("click " + std::to_string(LIGHT_TEXMAP_BUTTON) + "; click " +
                            std::to_string(LIGHT_TEXMAP_BUTTON) + "; type " + std::to_string(FILE_BOX) + " \"" + image +
                            "\" enter; select " + std::to_string(INTERPOLATION) + " 2; spinner " +
                            std::to_string(ANGLE_SPINNER) + " " + std::to_string(c.degrees)) +
                " --save " + shellQuoted(folder + "/" + name + ".vxs");
        const ProgramRun made = runProgram(make);
        ASSERT_EQ(made.code, 0) << made.output;
        const ProgramRun run = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") +
                                          " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" +
                                          shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " +
                                          shellQuoted(folder + "/" + name + ".vxs") + " -o:" +
                                          shellQuoted(folder + "/" + name + ".exr"));
        ASSERT_EQ(run.code, 0) << run.output;
        const Image frame(FilePath(String::fromUtf8(folder + "/" + name + ".exr")), ImageFormat::FROM_FILE_NAME);
        ASSERT_EQ(frame.descriptor().width, 32);
        // Inside each quadrant, away from the texels' borders at the centre (the frame's rows
        // count from its bottom).
        const int corners[4][2] = {{2, 20}, {20, 20}, {2, 2}, {20, 2}};
        for (int q = 0; q < 4; ++q) {
            const Rgb mean = regionMean(frame, corners[q][0], corners[q][1], corners[q][0] + 10, corners[q][1] + 10);
            const Rgb& expected = c.quadrants[q];
            EXPECT_NEAR(mean.r(), expected.r(), 0.05f) << "quadrant " << q;
            EXPECT_NEAR(mean.g(), expected.g(), 0.05f) << "quadrant " << q;
            EXPECT_NEAR(mean.b(), expected.b(), 0.05f) << "quadrant " << q;
        }
    }
}

} // namespace
} // namespace Velmix

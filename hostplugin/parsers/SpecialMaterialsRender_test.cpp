// A host scene with a light material, a shadow catcher and a volume, saved and rendered through
// fakehostcmd: the emitter shows its radiance, the catcher is darker in the shadow of a ball than
// where the emitter reaches it, and the volume absorbs what lies behind it; the standalone
// renderer shows the same in the scene exported from it.

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "host/app/FunctionPublishing.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix {
namespace {

using namespace Testing;

/// The output of the command line; its exit code in code.
std::string run(const std::string& commandLine, int& code) {
    ProgramRun done = runProgram(commandLine);
    code = done.code;
    return done.output;
}

class SpecialMaterialsRenderTest : public RendererFixture {
public:
    Host::Mtl* product(const char16_t* internalName, const char* nodeName) {
        Host::ClassDesc* desc =
            Host::GetClassDirectory().FindClass(Host::MATERIAL_CLASS_ID, Contract::utilityClassId(internalName));
        EXPECT_NE(desc, nullptr);
        auto* material = static_cast<Host::Mtl*>(static_cast<Host::Animatable*>(desc->Create(0)));
        material->SetName(Host::toHost(String::fromUtf8(nodeName)));
        host->GetINodeByName(Host::toHost(String::fromUtf8(nodeName)).c_str())->SetMtl(material);
        return material;
    }
};

/// Mean red, green and blue of a square of pixels around (x, y).
double mean(const Image& image, int x, int y, int half) {
    double sum = 0.0;
    int n = 0;
    for (int j = y - half; j <= y + half; ++j) {
        for (int i = x - half; i <= x + half; ++i) {
            sum += image.getRgba(i, j).average();
            ++n;
        }
    }
    return sum / n;
}

/// The emitter's radiance, the ball's shadow on the catcher and the volume's absorption.
void checkFrame(const Image& frame) {
    ASSERT_EQ(frame.descriptor().width, 96);
    ASSERT_EQ(frame.descriptor().height, 72);

    // World units per pixel: the view is 2 x 300 x tan(0.4) wide.
    const double scale = 2.0 * 300.0 * std::tan(0.4) / 96.0;
    // A point at height z appears 300 / (300 - z) times farther from the centre.
    auto px = [&](double x, double z = 0.0) { return int(std::lround(48.0 + x / scale * 300.0 / (300.0 - z))); };
    auto py = [&](double y) { return int(std::lround(36.0 + y / scale)); };
    // The emitter's top face (20 units wide, about 9 pixels) shows the radiance it was given. The
    // frame may be mirrored either way; the emitter is on one side and its ball's shadow on the other.
    const double left = mean(frame, px(-60, 60), py(0), 1);
    const double right = mean(frame, px(60, 60), py(0), 1);
    const double radiance = std::max(left, right);
    EXPECT_NEAR(radiance, 4.0, 0.4) << left << " " << right;
    const int side = left > right ? 1 : -1;
    const double shadow = mean(frame, px(side * 24), py(0), 1);
    const double lit = mean(frame, px(-side * 30), py(-40), 1);
    EXPECT_GT(lit, 0.05);
    EXPECT_LT(shadow, 0.7 * lit) << "shadow " << shadow << ", lit " << lit;
    // The volume ball darkens the ground seen through it; its mirror place has nothing above it.
    const double through = mean(frame, px(0), py(55), 1);
    const double mirror = mean(frame, px(0), py(-55), 1);
    EXPECT_LT(std::min(through, mirror), 0.8 * std::max(through, mirror)) << through << " " << mirror;
}

TEST_F(SpecialMaterialsRenderTest, TheEmitterShowsItsRadianceAndTheCatcherItsShadow) {
    Host::MSTR error;
    ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error)) << Host::fromHost(error).toUtf8();
    makeRenderer();
    // Seen from straight above: the ground (its top at z = 0), a ball on it, an emitter up and to
    // the side of the ball, and a volume ball beside the ball (its mirror place across the
    // emitter's line is lit alike).
    for (const char* c : {
             "fakehost.createBox(\"Ground\", 400)", "fakehost.moveNode(\"Ground\", [0, 0, -200])",
             "fakehost.createSphere(\"Ball\", 12)", "fakehost.moveNode(\"Ball\", [0, 0, 12])",
             "fakehost.createStandardMaterial(\"Ball\", [0.5, 0.5, 0.5], \"\")",
             "fakehost.createBox(\"Emitter\", 20)", "fakehost.moveNode(\"Emitter\", [-60, 0, 50])",
             "fakehost.createSphere(\"Fog\", 14)", "fakehost.moveNode(\"Fog\", [0, 55, 14])",
             "fakehost.createCamera(\"Cam\", 0.8)", "fakehost.moveNode(\"Cam\", [0, -1, 300])",
             "fakehost.lookAt(\"Cam\", [0, 0, 0])", "fakehost.setBackground([0, 0, 0])",
             "fakehost.setRenderSize(96, 72)",
             "fakehost.setRendererParameter(\"progressive.passLimit\", \"48\")"}) {
        callFunction(c);
    }
    Host::Mtl* emitter = product(u"VelmixLightMtl", "Emitter");
    emitter->GetParamBlock(0)->SetValue(110, 0, 4.f);
    product(u"VelmixShadowCatcherMtl", "Ground");
    Host::Mtl* fog = product(u"VelmixVolumeMtl", "Fog");
    fog->GetParamBlock(0)->SetValue(101, 0, 6.f);
    fog->GetParamBlock(0)->SetValue(102, 0, Host::Color(0.2f, 0.2f, 0.2f));

    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string scene = folder + "/scene.vxs";
    ASSERT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(scene)).c_str()))
        << Host::fromHost(host->GetLastFileError()).toUtf8();
    int code = 0;
    const std::string output = run(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") +
                                       " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" +
                                       shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " + shellQuoted(scene) + " -o:" +
                                       shellQuoted(folder + "/frame.exr"),
                                   code);
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("not supported"), std::string::npos) << output;
    // The same frame exported, then rendered by the standalone renderer.
    const std::string exported =
        run(std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") + " --load " +
                shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) + " --open " + shellQuoted(scene) +
                " --call " +
                shellQuoted("fakehost.setRendererParameter(\"stringOptions\", \"string system.sceneExportPath = " +
                       folder + "/export/special.scn\")") +
                " --save " + shellQuoted(folder + "/export.vxs"),
            code);
    ASSERT_EQ(code, 0) << exported;
    const std::string exporting = run(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") +
                                          " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" +
                                          shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " + shellQuoted(folder + "/export.vxs") +
                                          " -o:" + shellQuoted(folder + "/unused.exr"),
                                      code);
    ASSERT_EQ(code, 0) << exporting;
    const std::string standalone = run("cd " + shellQuoted(folder) + " && " + VELMIX_STANDALONE_EXE +
                                           " export/special.scn -silent -oR standalone.exr",
                                       code);
    ASSERT_EQ(code, 0) << standalone;
    const Image image(FilePath(String::fromUtf8(folder + "/frame.exr")), ImageFormat::FROM_FILE_NAME);
    const Image standaloneImage(FilePath(String::fromUtf8(folder + "/standalone.exr")), ImageFormat::FROM_FILE_NAME);
    for (const Image* frame : {&image, &standaloneImage}) {
        SCOPED_TRACE(frame == &image ? "host frame" : "standalone render of the export");
        checkFrame(*frame);
    }
}

} // namespace
} // namespace Velmix

// A host scene whose physical materials take the utilities plug-in's maps (mix, output, data,
// ambient occlusion, and a normal map as bump), saved and rendered through fakehostcmd: every map
// renders, and the spheres show the colours the maps give. (The colour mapper is listed only in a
// development environment.)

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "host/app/FunctionPublishing.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>

namespace Velmix {
namespace {

using namespace Testing;

// Class table indices of the maps, and the physical material's diffuse and bump slots.
constexpr int AO = 5, DATA = 7, MIX = 13, OUTPUT = 16, NORMAL = 19;
constexpr Host::ParamID TEXMAP_DIFFUSE = 141, TEXMAP_BUMP = 147, COLOR_DIFFUSE = 101;

class MaterialMapsSceneTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
        makeRenderer();
        folder = directory.native().string();
    }
    void call(const std::string& expression) {
        const Host::CallOutcome outcome =
            Host::CallPublishedFunction(Host::toHost(String::fromUtf8("fakehost." + expression)));
        ASSERT_TRUE(outcome.ok) << expression << ": " << Host::fromHost(outcome.text).toUtf8();
    }
    static Host::Texmap* make(int index) {
        auto* map = static_cast<Host::Texmap*>(
            Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::UTILITY_CLASSES[index].id));
        if (!map) {
            throw Exception(u"no map class " + String(Contract::UTILITY_CLASSES[index].internalName));
        }
        return map;
    }
    /// A sphere with a physical material at grid place i (4 x 2) seen by the camera.
    Host::IParamBlock2* sphere(const std::string& name, int i) {
        const std::string node = "\"" + name + "\"";
        call("createSphere(" + node + ", 16)");
        call("moveNode(" + node + ", [" + std::to_string(-75.0 + 50.0 * (i % 4)) + ", " +
             std::to_string(25.0 - 50.0 * (i / 4)) + ", 16])");
        call("assignMaterial(" + node + ", \"VelmixMtl\")");
        Host::INode* n = host->GetINodeByName(Host::toHost(String::fromUtf8(name)).c_str());
        if (!n || !n->GetMtl() || !n->GetMtl()->GetParamBlock(0)) {
            throw Exception(u"no material on " + String::fromUtf8(name));
        }
        return n->GetMtl()->GetParamBlock(0);
    }
    /// The mean colour of the 4 x 4 pixels from (x0, y0).
    static Rgb cell(const Image& image, int x0, int y0) {
        float r = 0.f, g = 0.f, b = 0.f;
        for (int y = y0; y < y0 + 4; ++y) {
            for (int x = x0; x < x0 + 4; ++x) {
                const auto c = image.getRgba(x, y);
                r += c.r();
                g += c.g();
                b += c.b();
            }
        }
        return Rgb(r / 16.f, g / 16.f, b / 16.f);
    }

    TestDirectory directory;
    std::string folder;
};

TEST_F(MaterialMapsSceneTest, EveryMapRendersThroughTheHost) {
    for (const char* c : {"createBox(\"Ground\", 500)", "moveNode(\"Ground\", [0, 0, -250])",
                          "createStandardMaterial(\"Ground\", [0.5, 0.5, 0.5], \"\")", "createCamera(\"Cam\", 0.8)",
                          "moveNode(\"Cam\", [0, -1, 300])", "lookAt(\"Cam\", [0, 0, 0])",
                          "setBackground([0.8, 0.8, 0.8])", "setRenderSize(128, 64)",
                          "setRendererParameter(\"progressive.passLimit\", \"16\")"}) {
        call(c);
    }
    // Mix: red on black at half strength, a reddish sphere.
    Host::Texmap* mix = make(MIX);
    mix->GetParamBlock(0)->SetValue(201, 0, 0.5f);
    mix->GetParamBlock(0)->SetValue(208, 0, Host::Color(1.f, 0.f, 0.f));
    sphere("Mixed", 0)->SetValue(TEXMAP_DIFFUSE, 0, mix);
    // Output of a green mix: green.
    Host::Texmap* output = make(OUTPUT);
    Host::Texmap* green = make(MIX);
    green->GetParamBlock(0)->SetValue(208, 0, Host::Color(0.f, 1.f, 0.f));
    output->GetParamBlock(0)->SetValue(100, 0, green);
    sphere("Output", 1)->SetValue(TEXMAP_DIFFUSE, 0, output);
    // Data: the facing ratio, a grey.
    Host::Texmap* facing = make(DATA);
    facing->GetParamBlock(0)->SetValue(100, 0, 13);
    sphere("Facing", 2)->SetValue(TEXMAP_DIFFUSE, 0, facing);
    // Data: the shading normal.
    Host::Texmap* data = make(DATA);
    data->GetParamBlock(0)->SetValue(100, 0, 11);
    sphere("Normals", 3)->SetValue(TEXMAP_DIFFUSE, 0, data);
    // Ambient occlusion, and a flat normal map as bump.
    sphere("Occluded", 4)->SetValue(TEXMAP_DIFFUSE, 0, make(AO));
    Host::IParamBlock2* bumped = sphere("Bumped", 5);
    Host::Texmap* normal = make(NORMAL);
    Host::Texmap* flat = make(MIX);
    flat->GetParamBlock(0)->SetValue(208, 0, Host::Color(0.5f, 0.5f, 1.f));
    normal->GetParamBlock(0)->SetValue(500, 0, flat);
    bumped->SetValue(TEXMAP_BUMP, 0, normal);
    bumped->SetValue(COLOR_DIFFUSE, 0, Host::Color(0.8f, 0.8f, 0.2f));
    const std::string scene = folder + "/maps.vxs";
    ASSERT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(scene)).c_str()))
        << Host::fromHost(host->GetLastFileError()).toUtf8();

    const ProgramRun run =
        runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") + " -plugin:" +
                   shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " +
                   shellQuoted(scene) + " -o:" + shellQuoted(folder + "/maps.exr"));
    ASSERT_EQ(run.code, 0) << run.output;
    for (const char* refusal : {"not supported", "cannot be rendered", "has no converter"}) {
        EXPECT_EQ(run.output.find(refusal), std::string::npos) << refusal << "\n" << run.output;
    }
    const Image frame(FilePath(String::fromUtf8(folder + "/maps.exr")), ImageFormat::FROM_FILE_NAME);
    const int width = frame.descriptor().width;
    const int height = frame.descriptor().height;
    ASSERT_EQ(width, 128);
    // The frame in cells of 4 x 4 pixels: every one finite; the mix's red and the output's green
    // each fill cells of their own.
    int redCells = 0, greenCells = 0;
    for (int y = 0; y + 4 <= height; y += 4) {
        for (int x = 0; x + 4 <= width; x += 4) {
            const Rgb c = cell(frame, x, y);
            ASSERT_TRUE(std::isfinite(c.r()) && std::isfinite(c.g()) && std::isfinite(c.b())) << x << " " << y;
            redCells += c.r() > 0.05f && c.r() > 3.f * std::max(c.g(), c.b());
            greenCells += c.g() > 0.05f && c.g() > 3.f * std::max(c.r(), c.b());
        }
    }
    EXPECT_GE(redCells, 4) << "the mix's red";
    EXPECT_GE(greenCells, 4) << "the output's green";
}

} // namespace
} // namespace Velmix

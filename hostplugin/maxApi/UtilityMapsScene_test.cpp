// The utilities plug-in's maps in a host render: an emissive wall seen by the camera takes its
// colour from each map in turn, and fakehostcmd renders it through the renderer plug-in, which
// evaluates the map through its shading contexts at every point (the core's ray type and side).

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "host/app/FunctionPublishing.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostutils/contract/MtlParams.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>
#include <functional>

namespace Velmix {
namespace {

using namespace Testing;

class UtilityMapsSceneTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
        folder = directory.native().string();
    }
    void call(const std::string& expression) {
        const Host::CallOutcome outcome =
            Host::CallPublishedFunction(Host::toHost(String::fromUtf8("fakehost." + expression)));
        ASSERT_TRUE(outcome.ok) << expression << ": " << Host::fromHost(outcome.text).toUtf8();
    }
    static Host::Texmap* newMap(const char16_t* internalName) {
        return static_cast<Host::Texmap*>(
            Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::utilityClassId(internalName)));
    }
    /// A wall filling the camera's view, emitting the map's colour: a light material's (intensity
    /// 1), or a black physical material's self-illumination (level 1).
    void makeScene(Host::Texmap* map, bool physical, bool inside) {
        host->resetScene();
        makeRenderer();
        // Inside, the camera sees the box's faces from behind.
        call("createBox(\"Wall\", 1000)");
        call(inside ? "moveNode(\"Wall\", [0, 0, 0])" : "moveNode(\"Wall\", [0, 0, -500])");
        for (const char* c : {
                              "createCamera(\"Cam\", 0.8)",
                              "moveNode(\"Cam\", [0, -1, 300])", "lookAt(\"Cam\", [0, 0, 0])",
                              "setBackground([0, 0, 0])", "setRenderSize(32, 24)",
                              "setRendererParameter(\"progressive.passLimit\", \"2\")"}) {
            call(c);
        }
        call(physical ? "assignMaterial(\"Wall\", \"VelmixMtl\")" : "assignMaterial(\"Wall\", \"VelmixLightMtl\")");
        Host::IParamBlock2* block = host->GetINodeByName(u"Wall")->GetMtl()->GetParamBlock(0);
        if (physical) {
            block->SetValue(MtlPb::COLOR_DIFFUSE, 0, Host::Color(0.f, 0.f, 0.f));
            block->SetValue(MtlPb::LEVEL_REFLECT, 0, 0.f);
            block->SetValue(MtlPb::LEVEL_SELF_ILLUM, 0, 1.f);
            block->SetValue(MtlPb::TEXMAP_SELF_ILLUM, 0, map);
        } else {
            block->SetValue(111, 0, map);
        }
    }
    /// The mean colour of the frame fakehostcmd renders of the scene.
    Rgb render(const std::string& name) {
        const std::string scene = folder + "/" + name + ".vxs";
        EXPECT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(scene)).c_str()))
            << Host::fromHost(host->GetLastFileError()).toUtf8();
        const std::string output = folder + "/" + name + ".exr";
        const ProgramRun run = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" +
                                          shellQuoted(folder + "/cfg") + " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) +
                                          " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " +
                                          shellQuoted(scene) + " -o:" + shellQuoted(output));
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(run.output.find("render red"), std::string::npos) << run.output;
        const Image frame(FilePath(String::fromUtf8(output)), ImageFormat::FROM_FILE_NAME);
        const int width = frame.descriptor().width, height = frame.descriptor().height;
        Rgb sum;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb p = frame.getRgba(x, y);
                sum += Rgb(p.r(), p.g(), p.b());
            }
        }
        return sum * (1.f / float(width * height));
    }

    TestDirectory directory;
    std::string folder;
};

TEST_F(UtilityMapsSceneTest, EachMapColoursTheWallAsTheCameraSeesIt) {
    const struct {
        const char* name;
        std::function<Host::Texmap*()> make;
        Rgb expected;
        bool physical = false;
        bool inside = false;
    } cases[] = {
        {"solid",
         [] {
             Host::Texmap* m = newMap(u"VelmixColor");
             m->GetParamBlock(0)->SetValue(52, 0, Host::Color(0.8f, 0.2f, 0.1f));
             return m;
         },
         Rgb(0.8f, 0.2f, 0.1f)},
        {"ray switch: the camera sees the direct colour",
         [] {
             Host::Texmap* m = newMap(u"VelmixRaySwitch");
             m->GetParamBlock(0)->SetValue(100, 0, Host::Color(1.f, 0.f, 1.f));
             m->GetParamBlock(0)->SetValue(103, 0, Host::Color(0.1f, 0.7f, 0.2f));
             return m;
         },
         Rgb(0.1f, 0.7f, 0.2f), true},
        {"front/back: the front",
         [] {
             Host::Texmap* m = newMap(u"VelmixFrontBack");
             m->GetParamBlock(0)->SetValue(104, 0, Host::Color(0.2f, 0.3f, 0.9f));
             return m;
         },
         Rgb(0.2f, 0.3f, 0.9f)},
        {"front/back seen from inside: the back",
         [] {
             Host::Texmap* m = newMap(u"VelmixFrontBack");
             m->GetParamBlock(0)->SetValue(105, 0, Host::Color(0.9f, 0.6f, 0.3f));
             return m;
         },
         Rgb(0.9f, 0.6f, 0.3f), true, true},
        {"wire edges wider than the wall: the edge colour",
         [] {
             Host::Texmap* m = newMap(u"VelmixWire");
             Host::IParamBlock2* b = m->GetParamBlock(0);
             b->SetValue(2, 0, Host::Color(0.9f, 0.5f, 0.1f));
             b->SetValue(4, 0, 1);
             b->SetValue(8, 0, 5000.f);
             return m;
         },
         Rgb(0.9f, 0.5f, 0.1f)},
        {"wire vertices before edges",
         [] {
             Host::Texmap* m = newMap(u"VelmixWire");
             Host::IParamBlock2* b = m->GetParamBlock(0);
             b->SetValue(3, 0, Host::Color(0.2f, 0.8f, 0.8f));
             b->SetValue(4, 0, 1);
             b->SetValue(6, 0, 1);
             b->SetValue(8, 0, 5000.f);
             b->SetValue(10, 0, 5000.f);
             return m;
         },
         Rgb(0.2f, 0.8f, 0.8f)},
        {"multi-map blended fully: the average",
         [] {
             Host::Texmap* m = newMap(u"VelmixMultiMap");
             Host::IParamBlock2* b = m->GetParamBlock(0);
             b->SetValue(701, 0, 2);
             b->SetValue(703, 0, Host::Color(1.f, 0.f, 0.f), 0);
             b->SetValue(703, 0, Host::Color(0.f, 0.f, 1.f), 1);
             b->SetValue(704, 0, 1.f);
             return m;
         },
         Rgb(0.5f, 0.f, 0.5f)},
        {"wire without edges: the base",
         [] {
             Host::Texmap* m = newMap(u"VelmixWire");
             m->GetParamBlock(0)->SetValue(1, 0, Host::Color(0.6f, 0.6f, 0.2f));
             m->GetParamBlock(0)->SetValue(11, 0, 0);
             return m;
         },
         Rgb(0.6f, 0.6f, 0.2f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host::Texmap* map = c.make();
        ASSERT_NE(map, nullptr);
        makeScene(map, c.physical, c.inside);
        const Rgb mean = render("wall");
        EXPECT_NEAR(mean.r(), c.expected.r(), 0.03f);
        EXPECT_NEAR(mean.g(), c.expected.g(), 0.03f);
        EXPECT_NEAR(mean.b(), c.expected.b(), 0.03f);
    }
}

} // namespace
} // namespace Velmix

// A host scene whose materials use every host map the scene export writes (on spheres, and a
// Checker over the whole ground; the Bitmap with a file of the samples), with a box whose mesh has no mapping channels: saved, rendered
// through fakehostcmd, exported and rendered by the standalone renderer, compared by 4 x 4
// region means. The maps the export cannot express render in the host and are reported. The same
// for the utilities plug-in's maps on the product's material, compared channel by channel.

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/image/ImageWriter.h"
#include "base/io/TestDirectory.h"
#include "host/app/FunctionPublishing.h"
#include "host/materials/ProceduralMaps.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Primitives.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostutils/contract/MapParams.h"
#include "hostutils/contract/MtlParams.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

namespace Velmix {
namespace {

using namespace Testing;

// The utilities plug-in's maps under their class names: their parameter ids and values.
using ColorTex = Contract::ColorTexParams;
using DataTex = Contract::DataTexParams;
using FrontBackTex = Contract::FrontBackTexParams;
using MixTex = Contract::MixTexParams;
using MultiMapTex = Contract::MultiMapTexParams;
using NormalTex = Contract::NormalTexParams;
using OutputTex = Contract::OutputTexParams;
using RaySwitchTex = Contract::RaySwitchTexParams;
using RoundEdgesTex = Contract::RoundEdgesTexParams;
using WireTex = Contract::WireTexParams;

void setColor(Host::Texmap* map, Host::ParamID id, float r, float g, float b) {
    map->GetParamBlock(0)->SetValue(id, 0, Host::Color(r, g, b));
}

struct MappedBall {
    const char* node;
    std::function<Host::Texmap*()> make;
    /// Whether the export writes the map as it renders in the host.
    bool exported;
};

const std::vector<MappedBall>& balls() {
    using namespace Host;
    static const std::vector<MappedBall> list = {
        {"Mixed",
         [] {
             auto* m = new Host::MixTex();
             setColor(m, Host::MixTex::COLOR1, 0.9f, 0.2f, 0.1f);
             m->SetSubTexmap(1, new CheckerTex());
             m->GetParamBlock(0)->SetValue(Host::MixTex::MIX_AMOUNT, 0, 0.4f);
             return m;
         },
         true},
        {"Noisy",
         [] {
             auto* m = new NoiseTex();
             setColor(m, NoiseTex::COLOR1, 0.1f, 0.2f, 0.8f);
             m->GetParamBlock(0)->SetValue(NoiseTex::SIZE, 0, 6.f);
             m->GetParamBlock(0)->SetValue(NoiseTex::THRESHOLD_LOW, 0, 0.3f);
             m->GetParamBlock(0)->SetValue(NoiseTex::THRESHOLD_HIGH, 0, 0.6f);
             return m;
         },
         true},
        {"Rim",
         [] {
             auto* m = new FalloffTex();
             setColor(m, FalloffTex::COLOR1, 0.1f, 0.8f, 0.2f);
             CurvePoint a, b, c;
             b.p = Point2(0.5f, 0.8f);
             c.p = Point2(1.f, 1.f);
             m->GetCurve()->SetPoints({a, b, c});
             return m;
         },
         true},
        {"Glass",
         [] {
             auto* m = new FalloffTex();
             m->GetParamBlock(0)->SetValue(FalloffTex::TYPE, 0, FALLOFF_FRESNEL);
             m->GetParamBlock(0)->SetValue(FalloffTex::IOR, 0, 3.f);
             return m;
         },
         true},
        {"Toward",
         [] {
             auto* m = new FalloffTex();
             m->GetParamBlock(0)->SetValue(FalloffTex::TYPE, 0, FALLOFF_TOWARDS_AWAY);
             m->GetParamBlock(0)->SetValue(FalloffTex::DIRECTION, 0, FALLOFF_WORLD_X);
             return m;
         },
         true},
        {"Ramp",
         [] {
             auto* m = new GradientTex();
             setColor(m, GradientTex::COLOR1, 1.f, 0.9f, 0.1f);
             setColor(m, GradientTex::COLOR3, 0.1f, 0.1f, 0.9f);
             static_cast<StdUVGen*>(m->GetTheUVGen())->SetUVTransform(0.f, 0.f, 1.f, 3.f, 0.f);
             return m;
         },
         true},
        {"Cells",
         [] {
             auto* m = new CellularTex();
             m->GetParamBlock(0)->SetValue(CellularTex::SIZE, 0, 0.3f);
             return m;
         },
         true},
        {"Product",
         [] {
             auto* m = new RgbMultTex();
             setColor(m, RgbMultTex::COLOR1, 0.9f, 0.5f, 0.9f);
             m->SetSubTexmap(1, new GradientTex());
             return m;
         },
         true},
        {"Painted",
         [] {
             auto* m = new VertexColorTex();
             m->GetParamBlock(0)->SetValue(VertexColorTex::MAP_CHANNEL, 0, 1);
             return m;
         },
         true},
        {"Levelled",
         [] {
             auto* m = new Host::OutputTex();
             m->SetSubTexmap(0, new CheckerTex());
             m->GetTexout()->SetOutputLevel(0, 0.5f);
             m->GetTexout()->SetRGBOff(0, 0.3f);
             return m;
         },
         true},
        {"Pictured",
         [] {
             auto* m = new Host::BitmapTex();
             m->SetMapName(toHost(String::fromUtf8(VELMIX_SAMPLES_DIR "/envlit/checker.png")).c_str());
             static_cast<StdUVGen*>(m->GetTheUVGen())->SetUVTransform(0.f, 0.f, 2.f, 1.f, 0.f);
             return m;
         },
         true},
        {"Bumped", [] { return new NormalBumpTex(); }, false},
        {"Aged", [] { return new ParticleAgeTex(); }, false},
    };
    return list;
}

Host::Texmap* utilityMap(const char16_t* internalName) {
    return static_cast<Host::Texmap*>(
        Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::utilityClassId(internalName)));
}

Host::Texmap* solid(float r, float g, float b) {
    Host::Texmap* m = utilityMap(u"VelmixColor");
    m->GetParamBlock(0)->SetValue(ColorTex::COLOR, 0, Host::Color(r, g, b));
    return m;
}

Host::Texmap* checker(float r, float g, float b) {
    auto* m = new Host::CheckerTex();
    setColor(m, Host::CheckerTex::COLOR1, r, g, b);
    setColor(m, Host::CheckerTex::COLOR2, 0.9f, 0.9f, 0.9f);
    static_cast<Host::StdUVGen*>(m->GetTheUVGen())->SetUVTransform(0.f, 0.f, 4.f, 4.f, 0.f);
    return m;
}

Host::Texmap* multiMap(int mode) {
    Host::Texmap* m = utilityMap(u"VelmixMultiMap");
    Host::IParamBlock2* b = m->GetParamBlock(0);
    b->SetValue(MultiMapTex::MODE, 0, mode);
    b->SetValue(MultiMapTex::ITEMS, 0, 4);
    const Host::Color colours[] = {{1.f, 0.1f, 0.1f}, {0.1f, 1.f, 0.1f}, {0.1f, 0.1f, 1.f}, {1.f, 1.f, 0.1f}};
    for (int i = 0; i < 4; ++i) {
        b->SetValue(MultiMapTex::COLORS, 0, colours[i], i);
    }
    return m;
}

Host::Texmap* dataMap(int mode) {
    Host::Texmap* m = utilityMap(u"VelmixData");
    m->GetParamBlock(0)->SetValue(DataTex::MODE, 0, mode);
    return m;
}

/// An object of the utilities plug-in's maps scene: a sphere or a box with the product's material,
/// the map in its diffuse or bump slot.
struct UtilityMapped {
    const char* node;
    std::function<Host::Texmap*()> make;
    bool box = false;
    bool bump = false;
    /// The map's class name the export reports when it cannot write the map, or null.
    const char* unexported = nullptr;
    /// Why the standalone renders the exported map otherwise than the host, or null.
    const char* differs = nullptr;
};

const std::vector<UtilityMapped>& utilityObjects() {
    static const std::vector<UtilityMapped> list = {
        {"Solid", [] { return solid(0.8f, 0.2f, 0.1f); }},
        {"RaySwitched",
         [] {
             Host::Texmap* m = utilityMap(u"VelmixRaySwitch");
             Host::IParamBlock2* b = m->GetParamBlock(0);
             b->SetValue(RaySwitchTex::colorParam(RaySwitchTex::GI), 0, Host::Color(1.f, 0.f, 1.f));
             b->SetValue(RaySwitchTex::colorParam(RaySwitchTex::REFLECT), 0, Host::Color(0.f, 0.f, 1.f));
             b->SetValue(RaySwitchTex::colorParam(RaySwitchTex::DIRECT), 0, Host::Color(0.1f, 0.7f, 0.2f));
             return m;
         }},
        {"Rounded",
         [] {
             Host::Texmap* m = utilityMap(u"VelmixRoundEdges");
             m->GetParamBlock(0)->SetValue(RoundEdgesTex::RADIUS, 0, 4.f);
             return m;
         },
         true, true},
        {"Wired",
         [] {
             Host::Texmap* m = utilityMap(u"VelmixWire");
             Host::IParamBlock2* b = m->GetParamBlock(0);
             b->SetValue(WireTex::BASE_COLOR, 0, Host::Color(0.2f, 0.2f, 0.6f));
             b->SetValue(WireTex::EDGE_COLOR, 0, Host::Color(1.f, 0.6f, 0.1f));
             b->SetValue(WireTex::WIDTH_MODE, 0, 1);
             b->SetValue(WireTex::EDGE_WIDTH_WORLD, 0, 0.8f);
             return m;
         }},
        {"ByInstance", [] { return multiMap(MultiMapTex::INSTANCE); }, false, false, nullptr,
         "the host keys an instance by its node names, the scene file by the order of its transforms"},
        {"ByPrimitive", [] { return multiMap(MultiMapTex::PRIMITIVE); }, true},
        {"ByMaterial", [] { return multiMap(MultiMapTex::MATERIAL); }},
        {"Occluded", [] { return utilityMap(u"VelmixAO"); }, true},
        {"Tilted",
         [] {
             Host::Texmap* m = utilityMap(u"VelmixNormal");
             m->GetParamBlock(0)->SetValue(NormalTex::NORMAL_MAP, 0, solid(0.85f, 0.5f, 0.75f));
             return m;
         },
         false, true, nullptr,
         "the host map perturbs the normal towards the decoded one, the scene file's normal map adds the "
         "decoded direction to it"},
        {"Multiplied",
         [] {
             Host::Texmap* m = utilityMap(u"VelmixMix");
             Host::IParamBlock2* b = m->GetParamBlock(0);
             b->SetValue(MixTex::OPERATION, 0, int(MixTex::MULTIPLY));
             b->SetValue(MixTex::COLOR_TOP, 0, Host::Color(0.9f, 0.5f, 0.2f));
             b->SetValue(MixTex::TEXMAP_BOTTOM, 0, checker(0.1f, 0.3f, 0.9f));
             return m;
         }},
        {"Output",
         [] {
             Host::Texmap* m = utilityMap(u"VelmixOutput");
             m->GetParamBlock(0)->SetValue(OutputTex::INPUT_TEXMAP, 0, checker(0.9f, 0.1f, 0.6f));
             return m;
         }},
        {"Facing", [] { return dataMap(DataTex::DOT_PRODUCT); }},
        {"Normals", [] { return dataMap(DataTex::SHADING_NORMAL); }},
        {"Derivatives", [] { return dataMap(DataTex::ABS_DUVW); }},
        {"Sided",
         [] {
             Host::Texmap* m = utilityMap(u"VelmixFrontBack");
             m->GetParamBlock(0)->SetValue(FrontBackTex::FRONT_COLOR, 0, Host::Color(0.2f, 0.3f, 0.9f));
             return m;
         },
         false, false, "VelmixFrontBack"},
        {"Blended",
         [] {
             Host::Texmap* m = multiMap(MultiMapTex::MATERIAL_ID);
             m->GetParamBlock(0)->SetValue(MultiMapTex::MIX_AMOUNT, 0, 0.7f);
             return m;
         }},
    };
    return list;
}

/// Means of a 4 x 4 grid of regions of an image file, row by row: of the channel given (0 red, 1
/// green, 2 blue), or of the average of the three.
std::vector<double> regionMeans(const std::string& file, int channel = -1) {
    return TestImages::cellMeans(Image(FilePath(String::fromUtf8(file)), ImageFormat::FROM_FILE_NAME), 4, channel);
}

class MaxMapSceneTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        folder = directory.native().string();
    }
    void setDiffuseMap(const char* node, Host::Texmap* map) {
        Host::Mtl* material = host->GetINodeByName(Host::toHost(String::fromUtf8(node)).c_str())->GetMtl();
        material->SetSubTexmap(Host::ID_DI, map);
    }
    /// A new scene: the camera looking down on a ground whose top is a Checker, a grey background.
    void makeGround() {
        host->resetScene();
        makeRenderer();
        for (const char* c :
             {"createBox(\"Ground\", 500)", "moveNode(\"Ground\", [0, 0, -250])",
              "createStandardMaterial(\"Ground\", [1, 1, 1], \"\")", "createCamera(\"Cam\", 0.8)",
              "moveNode(\"Cam\", [0, -1, 300])", "lookAt(\"Cam\", [0, 0, 0])", "setBackground([0.6, 0.6, 0.6])",
              "setRenderSize(128, 96)", "setRendererParameter(\"progressive.passLimit\", \"64\")"}) {
            call(c);
        }
        auto* ground = new Host::CheckerTex();
        setColor(ground, Host::CheckerTex::COLOR1, 0.05f, 0.05f, 0.05f);
        setColor(ground, Host::CheckerTex::COLOR2, 0.9f, 0.8f, 0.7f);
        setDiffuseMap("Ground", ground);
    }
    /// The ground under a Checker over its whole top, the balls (all, or those the export writes
    /// as they render) and a box without mapping channels.
    void makeScene(bool everything) {
        makeGround();
        int index = 0;
        for (const MappedBall& ball : balls()) {
            if (!everything && !ball.exported) {
                continue;
            }
            const std::string node = std::string("\"") + ball.node + "\"";
            const double x = -75.0 + 50.0 * (index % 4);
            const double y = 50.0 - 50.0 * (index / 4);
            ++index;
            call("createSphere(" + node + ", 14)");
            call("moveNode(" + node + ", [" + std::to_string(x) + ", " + std::to_string(y) + ", 14])");
            call("createStandardMaterial(" + node + ", [1, 1, 1], \"\")");
            setDiffuseMap(ball.node, ball.make());
        }
        Host::TriObject* bare = Host::CreateNewTriObject();
        Host::BuildBoxMesh(bare->mesh, 20);
        bare->mesh.setNumMaps(0);
        host->CreateObjectNode(bare, u"Bare");
        call("moveNode(\"Bare\", [95, -60, 10])");
        call("createStandardMaterial(\"Bare\", [1, 1, 1], \"\")");
        auto* bareMap = new Host::CheckerTex();
        setColor(bareMap, Host::CheckerTex::COLOR1, 0.2f, 0.9f, 0.2f);
        setColor(bareMap, Host::CheckerTex::COLOR2, 0.2f, 0.9f, 0.2f);
        setDiffuseMap("Bare", bareMap);
    }
    /// The utilities plug-in's maps on spheres and boxes of the product's material, one in each of
    /// the 4 x 4 regions of the frame (the first at the top left), over a Checker ground: all, or
    /// those the standalone renders from the export as the host does.
    void makeUtilityScene(bool everything) {
        makeGround();
        int index = 0;
        for (const UtilityMapped& object : utilityObjects()) {
            const int place = index++;
            if (!everything && (object.unexported || object.differs)) {
                continue;
            }
            const std::string node = std::string("\"") + object.node + "\"";
            // Region centres of the frame on the ground plane.
            const double x = -95.0 + 63.5 * (place % 4);
            const double y = 71.0 - 47.5 * (place / 4);
            call(object.box ? "createBox(" + node + ", 24)" : "createSphere(" + node + ", 14)");
            call("moveNode(" + node + ", [" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                 (object.box ? "12" : "14") + "])");
            call("assignMaterial(" + node + ", \"VelmixMtl\")");
            Host::Texmap* map = object.make();
            ASSERT_NE(map, nullptr) << object.node;
            host->GetINodeByName(Host::toHost(String::fromUtf8(object.node)).c_str())
                ->GetMtl()
                ->GetParamBlock(0)
                ->SetValue(object.bump ? MtlPb::TEXMAP_BUMP : MtlPb::TEXMAP_DIFFUSE, 0, map);
        }
    }
    /// A sphere of the product's material at place index of a 4 x 4 grid over the ground, with the
    /// map, named as the node, in the material's slot.
    void addMappedSphere(const char* name, int index, Host::ParamID slot, Host::Texmap* map) {
        const std::string node = std::string("\"") + name + "\"";
        call("createSphere(" + node + ", 14)");
        call("moveNode(" + node + ", [" + std::to_string(-75 + 50 * (index % 4)) + ", " +
             std::to_string(50 - 50 * (index / 4)) + ", 14])");
        call("assignMaterial(" + node + ", \"VelmixMtl\")");
        map->SetName(Host::toHost(String::fromUtf8(name)));
        host->GetINodeByName(Host::toHost(String::fromUtf8(name)).c_str())->GetMtl()->GetParamBlock(0)->SetValue(slot, 0, map);
    }
    std::string save(const std::string& name) {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(path)).c_str()))
            << Host::fromHost(host->GetLastFileError()).toUtf8();
        return path;
    }
    ProgramRun renderInHost(const std::string& scene, const std::string& output) {
        std::string plugins = " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN);
        for (const std::string& extra : extraPlugins) {
            plugins += " -plugin:" + shellQuoted(extra);
        }
        return runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") + plugins +
                          " -camera:Cam " + shellQuoted(scene) + " -o:" + shellQuoted(output));
    }
    /// Renders the scene through the host once more with its export switched on.
    ProgramRun exportScene(const std::string& scene, const std::string& exported) {
        std::string plugins = " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
        for (const std::string& extra : extraPlugins) {
            plugins += " --load " + shellQuoted(extra);
        }
        const ProgramRun made = runProgram(
            std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") + plugins + " --open " +
            shellQuoted(scene) + " --call " +
            shellQuoted("fakehost.setRendererParameter(\"stringOptions\", \"string system.sceneExportPath = " + exported +
                        "\")") +
            " --save " + shellQuoted(folder + "/exporting.vxs"));
        if (made.code != 0) {
            return made;
        }
        return renderInHost(folder + "/exporting.vxs", folder + "/unused.exr");
    }

    TestDirectory directory;
    std::string folder;
    /// Plug-ins the programs load besides the renderer and utilities plug-ins.
    std::vector<std::string> extraPlugins;
};

TEST_F(MaxMapSceneTest, HostMapsRenderInTheHostAndTheirExportRendersAlikeInTheStandalone) {
    // Every map renders through the host; those the export cannot express are named.
    makeScene(true);
    const std::string whole = save("whole.vxs");
    const ProgramRun inHost = renderInHost(whole, folder + "/whole.exr");
    ASSERT_EQ(inHost.code, 0) << inHost.output;
    for (const double mean : regionMeans(folder + "/whole.exr")) {
        EXPECT_TRUE(std::isfinite(mean));
        EXPECT_GT(mean, 0.01);
    }
    const ProgramRun exporting = exportScene(whole, folder + "/whole/whole.scn");
    ASSERT_EQ(exporting.code, 0) << exporting.output;
    // The render's copy holds the product's normal map in place of the Normal Bump (this one has no
    // normal map to write); the Particle Age's stand-in is named as the user's map, and the
    // Falloffs' stand-ins are written as Falloffs.
    for (const char* reported : {"Cannot export map: VelmixNormal", "Cannot export map: Particle Age"}) {
        EXPECT_NE(exporting.output.find(reported), std::string::npos) << reported << "\n" << exporting.output;
    }
    EXPECT_EQ(exporting.output.find("Cannot export map: VelmixFalloff"), std::string::npos) << exporting.output;

    makeScene(false);
    const std::string exact = save("exact.vxs");
    const ProgramRun exactHost = renderInHost(exact, folder + "/exact.exr");
    ASSERT_EQ(exactHost.code, 0) << exactHost.output;
    const ProgramRun exported = exportScene(exact, folder + "/exact/exact.scn");
    ASSERT_EQ(exported.code, 0) << exported.output;
    EXPECT_EQ(exported.output.find("Cannot export map"), std::string::npos) << exported.output;
    const ProgramRun standalone = runProgram("cd " + shellQuoted(folder) + " && " + VELMIX_STANDALONE_EXE +
                                             " exact/exact.scn -silent -oR standalone.exr");
    ASSERT_EQ(standalone.code, 0) << standalone.output;
    const std::vector<double> host = regionMeans(folder + "/exact.exr");
    const std::vector<double> alone = regionMeans(folder + "/standalone.exr");
    // Both renders sample alike: a ball whose map differs moves its region's mean by far more.
    for (std::size_t i = 0; i < host.size(); ++i) {
        EXPECT_NEAR(alone[i], host[i], 0.02 * std::max(alone[i], host[i]) + 0.002) << "region " << i;
    }
}

TEST_F(MaxMapSceneTest, UtilityMapsRenderInTheHostAndTheirExportRendersAlikeInTheStandalone) {
    Host::MSTR error;
    ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
        << Host::fromHost(error).toUtf8();
    // Every map renders through the host; the maps the export cannot express are written as a red
    // solid and named.
    makeUtilityScene(true);
    const std::string whole = save("utilities.vxs");
    const ProgramRun wholeHost = renderInHost(whole, folder + "/utilities.exr");
    ASSERT_EQ(wholeHost.code, 0) << wholeHost.output;
    for (const double mean : regionMeans(folder + "/utilities.exr")) {
        EXPECT_TRUE(std::isfinite(mean));
        EXPECT_GT(mean, 0.01);
    }
    const ProgramRun exporting = exportScene(whole, folder + "/utilities/utilities.scn");
    ASSERT_EQ(exporting.code, 0) << exporting.output;
    for (const UtilityMapped& object : utilityObjects()) {
        if (object.unexported) {
            EXPECT_NE(exporting.output.find(std::string("Cannot export map: ") + object.unexported), std::string::npos)
                << object.node << "\n" << exporting.output;
        }
    }

    makeUtilityScene(false);
    const std::string exact = save("exported.vxs");
    const ProgramRun inHost = renderInHost(exact, folder + "/exported.exr");
    ASSERT_EQ(inHost.code, 0) << inHost.output;
    const ProgramRun exported = exportScene(exact, folder + "/exported/exported.scn");
    ASSERT_EQ(exported.code, 0) << exported.output;
    EXPECT_EQ(exported.output.find("Cannot export map"), std::string::npos) << exported.output;
    const ProgramRun standalone = runProgram("cd " + shellQuoted(folder) + " && " + VELMIX_STANDALONE_EXE +
                                             " exported/exported.scn -silent -oR standalone.exr");
    ASSERT_EQ(standalone.code, 0) << standalone.output;
    // By channel: maps that pick among colours of one brightness differ in hue only.
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<double> inHostMeans = regionMeans(folder + "/exported.exr", channel);
        const std::vector<double> alone = regionMeans(folder + "/standalone.exr", channel);
        for (std::size_t i = 0; i < inHostMeans.size(); ++i) {
            // Regions count from the bottom row, objects from the top.
            const std::size_t place = (3 - i / 4) * 4 + i % 4;
            const char* node = place < utilityObjects().size() ? utilityObjects()[place].node : "ground";
            EXPECT_TRUE(std::isfinite(inHostMeans[i])) << node;
            EXPECT_NEAR(alone[i], inHostMeans[i], 0.02 * std::max(alone[i], inHostMeans[i]) + 0.002)
                << "region " << i << " (" << node << "), channel " << channel;
        }
    }
}

// The scene export writes the occlusion map's exclusion mode and the multi-map's mode by the
// names the core reads; several modes of the multi-map share one core name.
TEST_F(MaxMapSceneTest, OcclusionAndMultiMapModesAreExportedByTheirCoreNames) {
    Host::MSTR error;
    ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
        << Host::fromHost(error).toUtf8();
    // The occlusion map with its exclusion mode (0 none, 1 list, 2 other objects only, 3 own object
    // only).
    const auto occlusion = [](int mode) {
        constexpr Host::ParamID AO_EXCLUDE_MODE = 13;
        Host::Texmap* m = utilityMap(u"VelmixAO");
        m->GetParamBlock(0)->SetValue(AO_EXCLUDE_MODE, 0, mode);
        return m;
    };
    const struct {
        const char* node;
        std::function<Host::Texmap*()> make;
        const char* element;
    } cases[] = {
        {"AoNone", [&] { return occlusion(0); }, "<excludeMode>List</excludeMode>"},
        {"AoOthers", [&] { return occlusion(2); }, "<excludeMode>Same</excludeMode>"},
        {"AoOwn", [&] { return occlusion(3); }, "<excludeMode>Other</excludeMode>"},
        {"ByPrimitive", [] { return multiMap(MultiMapTex::PRIMITIVE); }, "<mode>Primitive</mode>"},
        {"ByMaterial", [] { return multiMap(MultiMapTex::MATERIAL); }, "<mode>Material</mode>"},
        {"ByMaterialId", [] { return multiMap(MultiMapTex::MATERIAL_ID); }, "<mode>MaterialId</mode>"},
        {"ByMaterialGBuffer", [] { return multiMap(MultiMapTex::MATERIAL_GBUFFER_ID); }, "<mode>MaterialId</mode>"},
        {"ByObjectGBuffer", [] { return multiMap(MultiMapTex::OBJECT_GBUFFER_ID); }, "<mode>Instance</mode>"},
    };
    makeGround();
    int index = 0;
    for (const auto& c : cases) {
        addMappedSphere(c.node, index++, MtlPb::TEXMAP_DIFFUSE, c.make());
    }
    const ProgramRun exported = exportScene(save("modes.vxs"), folder + "/modes/modes.scn");
    ASSERT_EQ(exported.code, 0) << exported.output;
    EXPECT_EQ(exported.output.find("Cannot export map"), std::string::npos) << exported.output;
    std::ifstream in(folder + "/modes/modes-maps.mtl");
    const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(maps.empty());
    for (const auto& c : cases) {
        EXPECT_NE(maps.find(c.element), std::string::npos) << c.node << ": " << c.element;
    }
    EXPECT_EQ(maps.find("[ERROR]"), std::string::npos);
}

// A render meets normal maps over images: it warns about each one whose image is loaded with a
// gamma other than the map expects (1, or 2.2 when the product's normal map adds the gamma back),
// naming the map; EXR files, maps that loaded nothing and the host's own bitmaps (read as stored)
// are not warned about.
TEST_F(MaxMapSceneTest, ARenderWarnsAboutNormalMapsWhoseImageHasTheWrongGamma) {
    Host::MSTR error;
    ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
        << Host::fromHost(error).toUtf8();
    TestImages::TestPicture picture(2, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            picture.set(x, y, Rgb(0.5f, 0.5f, 1.f), 1.f);
        }
    }
    for (const char* file : {"/normals.png", "/normals.exr"}) {
        saveImage(FilePath(String::fromUtf8(folder + file)), picture, false);
    }
    // The product's bitmap map: its file name and gamma (-1 the image's own).
    constexpr Host::ParamID BITMAP_FILENAME = 101, BITMAP_GAMMA = 125;
    const auto productBitmap = [this](const char* file, float gamma) {
        Host::Texmap* m = utilityMap(u"VelmixBitmap");
        m->GetParamBlock(0)->SetValue(BITMAP_FILENAME, 0, Host::toHost(String::fromUtf8(folder + file)).c_str());
        m->GetParamBlock(0)->SetValue(BITMAP_GAMMA, 0, gamma);
        return m;
    };
    const auto productNormal = [](Host::Texmap* input, bool addGamma) {
        Host::Texmap* m = utilityMap(u"VelmixNormal");
        m->GetParamBlock(0)->SetValue(NormalTex::NORMAL_MAP, 0, input);
        m->GetParamBlock(0)->SetValue(NormalTex::ADD_GAMMA, 0, int(addGamma));
        return m;
    };
    const auto hostNormal = [](Host::Texmap* input) {
        auto* m = new Host::NormalBumpTex();
        m->GetParamBlock(0)->SetValue(Host::NormalBumpTex::NORMAL_MAP, 0, input);
        return m;
    };
    const auto hostBitmap = [this] {
        auto* m = new Host::BitmapTex();
        m->SetMapName(Host::toHost(String::fromUtf8(folder + "/normals.png")).c_str());
        return m;
    };
    const struct {
        const char* name;
        std::function<Host::Texmap*()> make;
        bool warned;
    } cases[] = {
        {"PngAutomatic", [&] { return productNormal(productBitmap("/normals.png", -1.f), false); }, true},
        {"PngLinear", [&] { return productNormal(productBitmap("/normals.png", 1.f), false); }, false},
        {"PngAddedBack", [&] { return productNormal(productBitmap("/normals.png", -1.f), true); }, false},
        {"PngLinearAddedBack", [&] { return productNormal(productBitmap("/normals.png", 1.f), true); }, true},
        {"Exr", [&] { return productNormal(productBitmap("/normals.exr", 2.2f), false); }, false},
        {"Missing", [&] { return productNormal(productBitmap("/missing.png", 2.2f), false); }, false},
        {"HostBumpOverProduct", [&] { return hostNormal(productBitmap("/normals.png", -1.f)); }, true},
        {"HostBumpOverHost", [&] { return hostNormal(hostBitmap()); }, false},
    };
    makeGround();
    int index = 0;
    for (const auto& c : cases) {
        addMappedSphere(c.name, index++, MtlPb::TEXMAP_BUMP, c.make());
    }
    const ProgramRun run = renderInHost(save("normals.vxs"), folder + "/normals-frame.exr");
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string warning = "A normal map appears to be using input image with incorrect gamma. This can cause "
                                "shading artifacts.";
    for (const auto& c : cases) {
        const std::size_t at = run.output.find(std::string("Offending map: ") + c.name + "\n");
        EXPECT_EQ(at != std::string::npos, c.warned) << c.name << "\n" << run.output;
        if (at != std::string::npos) {
            EXPECT_NE(run.output.rfind(warning, at), std::string::npos) << c.name;
        }
    }
}

TEST_F(MaxMapSceneTest, AMapOfAnotherPlugInWritesItselfIntoTheRendererPlugInsExport) {
    // The map's plug-in beside the renderer plug-in in fakehost: the renderer's export reaches the
    // map's own writer across the two shared objects.
    extraPlugins.push_back(VELMIX_EXPORTABLE_TEST_MAP);
    Host::MSTR error;
    ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_EXPORTABLE_TEST_MAP)), error))
        << Host::fromHost(error).toUtf8();
    host->resetScene();
    makeRenderer();
    for (const char* c : {"createBox(\"Box\", 100)", "createStandardMaterial(\"Box\", [1, 1, 1], \"\")",
                          "createCamera(\"Cam\", 0.8)", "moveNode(\"Cam\", [0, -1, 300])", "lookAt(\"Cam\", [0, 0, 0])",
                          "setRenderSize(32, 24)", "setRendererParameter(\"progressive.passLimit\", \"4\")"}) {
        call(c);
    }
    auto* map = static_cast<Host::Texmap*>(Host::CreateInstance(Host::TEXMAP_CLASS_ID, Host::Class_ID(0x7e571002, 1)));
    ASSERT_NE(map, nullptr);
    setDiffuseMap("Box", map);
    const std::string scene = save("plugin.vxs");
    const ProgramRun exported = exportScene(scene, folder + "/plugin/plugin.scn");
    ASSERT_EQ(exported.code, 0) << exported.output;
    EXPECT_EQ(exported.output.find("Cannot export map"), std::string::npos) << exported.output;
    // The map's element inside the wrapper of its own output (level 2).
    const ProgramRun found = runProgram("tr -d '\\t\\n' < " + shellQuoted(folder + "/plugin/plugin-maps.mtl") +
                                        " | grep -o '<map class=\"ToneMap\"><multiplier>2 2 2</multiplier><child><map "
                                        "class=\"Mix\" originalMapClass=\"ExportableTestMap\">'");
    EXPECT_EQ(found.code, 0) << found.output;
    const ProgramRun standalone = runProgram("cd " + shellQuoted(folder) + " && " + VELMIX_STANDALONE_EXE +
                                             " plugin/plugin.scn -silent -oR standalone.exr");
    EXPECT_EQ(standalone.code, 0) << standalone.output;
}

} // namespace
} // namespace Velmix

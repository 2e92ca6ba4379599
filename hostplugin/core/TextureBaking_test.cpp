// Texture baking: the bake elements (what each hands the core, the host's bake operations over
// their rows), the bake output folder of "BakeTexture.ini", and a textured, lit plane baked
// through fakehostcmd's render-to-texture driver, which matches the plane seen from above.

#include "hostplugin/core/BakeOutputs.h"

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/image/ImageWriter.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "core/api/RenderElementData.h"
#include "host/app/RenderToTexture.h"
#include "host/materials/Bitmap.h"
#include "hostplugin/core/RenderOutputs.h"
#include "hostplugin/renderElements/BakeElements.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Testing::RendererFixture;
using Data = RenderElementData;

class BakeElementTest : public RendererFixture {
public:
    BakeElementBase* make(int index) {
        auto* made = static_cast<Host::Animatable*>(bakeElementClassDesc(index)->Create(0));
        auto* element = dynamic_cast<BakeElementBase*>(made);
        EXPECT_NE(element, nullptr) << "class " << index;
        made_.push_back(made);
        return element;
    }
    void TearDown() override {
        for (Host::Animatable* made : made_) {
            made->DeleteThis();
        }
        RendererFixture::TearDown();
    }
    std::vector<Host::Animatable*> made_;
};

TEST_F(BakeElementTest, EachElementDescribesItsCoreElement) {
    ASSERT_EQ(bakeElementClassCount(), 9);
    const auto all = [](std::initializer_list<int> on) {
        std::vector<bool> switches(Data::COMPONENT_SWITCH_COUNT, false);
        for (int c : on) {
            switches[std::size_t(c)] = true;
        }
        return switches;
    };
    const struct {
        const char* name;
        const char* type;
        std::vector<bool> components;
        int source;
        bool map;
    } cases[] = {
        {"Velmix_Beauty", "components", all({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0, false},
        {"Velmix_Diffuse", "components", all({Data::DIRECT_DIFFUSE, Data::INDIRECT_DIFFUSE}), 0, false},
        {"Velmix_DiffuseColor", "sourcecolor", all({}), 0, false},
        {"Velmix_ReflectColor", "sourcecolor", all({}), 2, false},
        {"Velmix_RefractColor", "sourcecolor", all({}), 3, false},
        {"Velmix_TranslucencyColor", "sourcecolor", all({}), 1, false},
        {"Velmix_Light", "components", all({Data::EMISSION}), 0, false},
        {"Velmix_AO", "texmap", all({}), 0, true},
        {"Velmix_NormalMap", "normalmap", all({}), 0, false},
    };
    RenderParams params;
    for (int i = 0; i < 9; ++i) {
        const auto& c = cases[i];
        BakeElementBase* element = make(i);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(Host::fromHost(element->ElementName()).toUtf8(), c.name);
        EXPECT_EQ(element->SuperClassID(), Host::BAKE_ELEMENT_CLASS_ID) << c.name;
        Data data;
        fillElementData(*element, element->classDesc()->coreTypeName(), data);
        element->getAdditionalSettings(params, data);
        EXPECT_EQ(data.typeName.toUtf8(), c.type) << c.name;
        for (int s = 0; s < Data::COMPONENT_SWITCH_COUNT; ++s) {
            EXPECT_EQ(data.components[s], c.components[std::size_t(s)]) << c.name << " switch " << s;
        }
        EXPECT_EQ(int(data.sourceComponent), c.source) << c.name;
        EXPECT_EQ(data.map != nullptr, c.map) << c.name;
        if (c.map) {
            EXPECT_EQ(data.map->getName().toUtf8(), "AoBakeMap");
            EXPECT_TRUE(data.missUsesColor);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(data.otherColor[k], 1.f);
            }
        }
    }
}

TEST_F(BakeElementTest, TheHostsBakeOperationsUseTheElementsOwnRows) {
    BakeElementBase* a = make(0);
    BakeElementBase* b = make(2);
    ASSERT_TRUE(a && b);
    // Each element's name stays its own while another's is asked for.
    a->SetFileName(u"albedo.png");
    b->SetFileName(u"/out/diffuse.exr");
    const Host::MCHAR* first = a->GetFileName();
    const Host::MCHAR* second = b->GetFileName();
    EXPECT_EQ(Host::fromHost(first).toUtf8(), "albedo.png");
    EXPECT_EQ(Host::fromHost(second).toUtf8(), "/out/diffuse.exr");
    a->SetFileName(nullptr);
    EXPECT_EQ(Host::fromHost(a->GetFileName()).toUtf8(), "");
    a->SetFileType(u"png");
    EXPECT_EQ(Host::fromHost(a->GetFileType()).toUtf8(), "png");
    EXPECT_EQ(Host::fromHost(b->GetFileType()).toUtf8(), "");

    int w = 0, h = 0;
    a->GetOutputSz(w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    a->SetOutputSz(512, 128);
    a->GetOutputSz(w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 128);
    EXPECT_EQ(a->paramBlock()->GetInt(BAKE_OUTPUT_WIDTH), 512);

    a->SetBackgroundColor(Host::AColor(0.1f, 0.2f, 0.3f, 0.25f));
    const Host::AColor background = a->GetBackgroundColor();
    EXPECT_FLOAT_EQ(background.r, 0.1f);
    EXPECT_FLOAT_EQ(background.b, 0.3f);
    EXPECT_FLOAT_EQ(background.a, 1.f);

    EXPECT_TRUE(a->IsLightApplied());
    a->SetLightApplied(0);
    EXPECT_FALSE(a->IsLightApplied());
    a->SetShadowApplied(0);
    EXPECT_EQ(a->paramBlock()->GetInt(ELEMENT_SHADOWS), 0);
    a->SetAtmosphereApplied(1);
    EXPECT_EQ(a->paramBlock()->GetInt(ELEMENT_APPLY_ATMOSPHERE), 1);
    EXPECT_TRUE(a->IsFileNameUnique());
}

TEST_F(BakeElementTest, OnlyTheAoElementHasAParameterAndLookupsNeverThrow) {
    BakeElementBase* ao = make(7);
    BakeElementBase* beauty = make(0);
    ASSERT_TRUE(ao && beauty);
    EXPECT_EQ(ao->GetNParams(), 1);
    EXPECT_EQ(Host::fromHost(ao->GetParamName1(1)).toUtf8(), "Max distance");
    EXPECT_EQ(Host::fromHost(ao->GetParamName1(7)).toUtf8(), "Max distance");
    EXPECT_EQ(ao->FindParamByName1(u"Max distance"), 1);
    EXPECT_EQ(ao->FindParamByName1(u"Spread"), 0);
    EXPECT_EQ(ao->GetParamType(1), 3);
    EXPECT_FLOAT_EQ(ao->GetParamFPValue(1).f, 50.f);
    EXPECT_TRUE(ao->SetParamFPValue(1, Host::FPValue::Float(0.f)));
    EXPECT_FLOAT_EQ(ao->paramBlock()->GetFloat(BAKE_AO_MAX_DISTANCE), 0.f);
    EXPECT_FLOAT_EQ(ao->GetParamFPValueMin(1).f, 0.f);
    EXPECT_EQ(ao->GetParamFPValueMax(1).f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(ao->GetParamValue(1), 0);
    EXPECT_FALSE(ao->SetParamValue(1, 3));

    EXPECT_EQ(beauty->GetNParams(), 0);
    EXPECT_EQ(beauty->GetParamName1(1), nullptr);
    EXPECT_EQ(beauty->FindParamByName1(u"Max distance"), 0);
    EXPECT_EQ(beauty->GetParamType(1), 0);
    EXPECT_FALSE(beauty->SetParamValue(1, 1));
    EXPECT_FALSE(beauty->SetParamFPValue(1, Host::FPValue::Float(2.f)));
}

TEST_F(BakeElementTest, TheBakeOutputFolderIsTheEntryOfBakeTextureIni) {
    const FilePath file = FilePath(Host::fromHost(Host::GetBitmapManager()->GetDir(Host::APP_PLUGCFG_DIR))) / "BakeTexture.ini";
    ASSERT_FALSE(file.parentDirectory().isEmpty());
    const struct {
        const char* what;
        const char* text;
        const char* folder;
    } cases[] = {
        {"no file", nullptr, ""},
        {"no entry", "[Settings]\nFileOutput_Type=png\n", ""},
        {"the entry, untrimmed, its separator kept", "[Settings]\nFileOutput_FilePath=/bake/out/ \nX=1\n", "/bake/out/ "},
        {"the first entry, split at its first =", "FileOutput_FilePath=/a=b\nFileOutput_FilePath=/c\n", "/a=b"},
        {"an entry without =", "FileOutput_FilePath\n", ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file.nativeUtf8());
        if (c.text) {
            std::ofstream(file.nativeUtf8()) << c.text;
        }
        EXPECT_EQ(readBakeOutputFolder().str().toUtf8(), c.folder) << c.what;
    }
    std::filesystem::remove(file.nativeUtf8());
}

TEST_F(BakeElementTest, ASavedSceneKeepsEachNodesBakeElementsWithTheirParametersAndFiles) {
    TestDirectory directory;
    const std::string file = directory.native().string() + "/baked.vxs";
    call("createPlane(\"Plane\", 100)");
    call("createPlane(\"Other\", 10)");
    Host::INode* plane = host->GetINodeByName(u"Plane");
    ASSERT_NE(plane, nullptr);
    Host::MSTR error;
    Host::MaxBakeElement* ao = Host::AddBakeElement(plane, u"Velmix_AO", 64, 32, u"ao.exr", error);
    Host::MaxBakeElement* beauty = Host::AddBakeElement(plane, u"Velmix_Beauty", 128, 128, u"/out/b $(x) 'q'.png", error);
    Host::MaxBakeElement* hostOwn = Host::AddBakeElement(plane, u"DiffuseMap", 16, 8, u"host.png", error);
    ASSERT_TRUE(ao && beauty && hostOwn) << Host::fromHost(error).toUtf8();
    auto* aoElement = dynamic_cast<Host::MaxBakeElement10*>(ao);
    ASSERT_NE(aoElement, nullptr);
    ASSERT_TRUE(aoElement->SetParamFPValue(1, Host::FPValue::Float(7.5f)));
    aoElement->SetBackgroundColor(Host::AColor(0.25f, 0.5f, 0.75f, 1.f));
    beauty->SetEnabled(0);
    auto* properties = static_cast<Host::INodeBakeProperties*>(plane->GetInterface(Host::INodeBakeProperties::ID));
    properties->SetNDilations(5);
    properties->SetBakeMapChannel(3);
    ASSERT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(file)).c_str()));
    host->resetScene();
    ASSERT_TRUE(host->LoadFromFile(Host::toHost(String::fromUtf8(file)).c_str()));

    Host::INode* loaded = host->GetINodeByName(u"Plane");
    ASSERT_NE(loaded, nullptr);
    auto* kept = static_cast<Host::INodeBakeProperties*>(loaded->GetInterface(Host::INodeBakeProperties::ID));
    EXPECT_TRUE(kept->GetBakeEnabled());
    EXPECT_EQ(kept->GetNDilations(), 5);
    EXPECT_EQ(kept->GetBakeMapChannel(), 3);
    ASSERT_EQ(kept->GetNumBakeElements(), 3);
    const struct {
        const char* className;
        const char* file;
        int width, height;
        bool enabled;
    } expected[] = {{"Velmix_AO", "ao.exr", 64, 32, true},
                    {"Velmix_Beauty", "/out/b $(x) 'q'.png", 128, 128, false},
                    {"DiffuseMap", "host.png", 16, 8, true}};
    for (int i = 0; i < 3; ++i) {
        Host::MaxBakeElement* element = kept->GetBakeElement(i);
        ASSERT_NE(element, nullptr);
        Host::MSTR name;
        element->GetClassName(name);
        EXPECT_EQ(Host::fromHost(name).toUtf8(), expected[i].className);
        EXPECT_EQ(Host::fromHost(element->GetFileName()).toUtf8(), expected[i].file) << expected[i].className;
        int w = 0, h = 0;
        element->GetOutputSz(w, h);
        EXPECT_EQ(w, expected[i].width) << expected[i].className;
        EXPECT_EQ(h, expected[i].height) << expected[i].className;
        EXPECT_EQ(element->IsEnabled() != 0, expected[i].enabled) << expected[i].className;
    }
    auto* aoKept = dynamic_cast<Host::MaxBakeElement10*>(kept->GetBakeElement(0));
    ASSERT_NE(aoKept, nullptr);
    EXPECT_FLOAT_EQ(aoKept->GetParamFPValue(1).f, 7.5f);
    EXPECT_FLOAT_EQ(aoKept->GetBackgroundColor().g, 0.5f);
    // A node without bake elements gets none.
    Host::INode* other = host->GetINodeByName(u"Other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(static_cast<Host::INodeBakeProperties*>(other->GetInterface(Host::INodeBakeProperties::ID))
                  ->GetNumBakeElements(),
              0);
}

// Through the programs ---------------------------------------------------------------------

class TextureBakingTest : public ::testing::Test {
public:
    void SetUp() override { folder = directory.native().string(); }
    std::string plugins() const {
        return " --config-dir " + Testing::shellQuoted(folder + "/cfg") + " --load " +
               Testing::shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + Testing::shellQuoted(VELMIX_UTILS_PLUGIN);
    }
    /// fakehost with the plug-ins: first, the calls, then rest.
    Testing::ProgramRun fakehost(const std::string& first, const std::vector<std::string>& calls,
                                 const std::string& rest = "") const {
        std::string line = "timeout 600 " + std::string(VELMIX_FAKEHOST_EXE) + plugins() + " " + first;
        for (const std::string& c : calls) {
            line += " --call " + Testing::shellQuoted(c);
        }
        return Testing::runProgram(line + " " + rest);
    }
    Testing::ProgramRun fakehostcmd(const std::string& switches) const {
        return Testing::runProgram("timeout 600 " + std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" +
                                   Testing::shellQuoted(folder + "/cfg") + " -plugin:" +
                                   Testing::shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" +
                                   Testing::shellQuoted(VELMIX_UTILS_PLUGIN) + " " +
                                   Testing::shellQuoted(folder + "/plane.vxs") + " " + switches);
    }
    Image load(const std::string& file) const {
        return Image(FilePath(String::fromUtf8(file)), ImageFormat::FROM_FILE_NAME);
    }
    /// A plane of 100 with a texture of four quadrants (red, green, blue, white from the top
    /// left), an omni light to one side, and a camera above whose view is exactly the plane;
    /// then the extra calls.
    void makePlaneScene(const std::vector<std::string>& extra = {}) {
        TestImages::TestPicture texture(16, 16);
        const Rgb quadrants[4] = {Rgb(0.9f, 0.1f, 0.1f), Rgb(0.1f, 0.9f, 0.1f), Rgb(0.1f, 0.1f, 0.9f),
                                  Rgb(0.9f, 0.9f, 0.9f)};
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                texture.set(x, y, quadrants[(y / 8) * 2 + x / 8], 1.f);
            }
        }
        saveImage(FilePath(String::fromUtf8(folder + "/quadrants.png")), texture, false);
        std::vector<std::string> calls = {
            "fakehost.createPlane(\"Plane\", 100)",
            "fakehost.createStandardMaterial(\"Plane\", [1, 1, 1], \"" + folder + "/quadrants.png\")",
            "fakehost.createOmniLight(\"Lamp\", [1, 1, 1], 1)", "fakehost.moveNode(\"Lamp\", [30, 10, 60])",
            "fakehost.createCamera(\"Top\", 0.9272952)", "fakehost.moveNode(\"Top\", [0, 0, 100])",
            "fakehost.setRenderSize(32, 32)", "fakehost.setRendererParameter(\"progressive.passLimit\", \"64\")"};
        calls.insert(calls.end(), extra.begin(), extra.end());
        const Testing::ProgramRun made =
            fakehost("--renderer VelmixRenderer", calls, "--save " + Testing::shellQuoted(folder + "/plane.vxs"));
        ASSERT_EQ(made.code, 0) << made.output;
    }

    TestDirectory directory;
    std::string folder;
};

TEST_F(TextureBakingTest, APlaneBakedThroughFakehostcmdMatchesThePlaneSeenFromAbove) {
    makePlaneScene();
    const Testing::ProgramRun top = fakehostcmd("-camera:Top -o:" + Testing::shellQuoted(folder + "/top.exr"));
    ASSERT_EQ(top.code, 0) << top.output;
    // Beauty into the bake output folder (a bare name), the diffuse colour where its path says;
    // the host's own bake element is not the renderer's and is left out.
    std::filesystem::create_directories(folder + "/baked");
    const Testing::ProgramRun bake = fakehostcmd(
        "-bake:Plane -w:32 -h:32 -bakeOutput:" + Testing::shellQuoted(folder + "/baked") +
        " -bakeElement:Velmix_Beauty=beauty.exr -bakeElement:" +
        Testing::shellQuoted("Velmix_DiffuseColor=" + folder + "/albedo.exr") + " -bakeElement:DiffuseMap=host.png -bakeElement:Velmix_AO=ao.exr -bakeElement:Velmix_NormalMap=normals.exr");
    ASSERT_EQ(bake.code, 0) << bake.output;
    EXPECT_NE(bake.output.find("Element 'DiffuseMap' is not supported by Velmix texture baking and will be ignored."),
              std::string::npos)
        << bake.output;
    EXPECT_FALSE(Io::fileExists(FilePath(String::fromUtf8(folder + "/baked/host.png"))));

    const Image seen = load(folder + "/top.exr");
    const Image baked = load(folder + "/baked/beauty.exr");
    ASSERT_EQ(baked.descriptor().width, 32);
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<double> a = TestImages::cellMeans(seen, 4, channel);
        const std::vector<double> b = TestImages::cellMeans(baked, 4, channel);
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(b[i], a[i], 0.06 * a[i] + 0.01) << "channel " << channel << " cell " << i;
        }
    }
    // The diffuse colour is the texture itself, quadrant by quadrant where the camera sees them
    // (cells from the bottom left: blue, white, red, green).
    const Image albedo = load(folder + "/albedo.exr");
    const std::vector<double> r = TestImages::cellMeans(albedo, 2, 0);
    const std::vector<double> g = TestImages::cellMeans(albedo, 2, 1);
    const std::vector<double> b = TestImages::cellMeans(albedo, 2, 2);
    EXPECT_GT(b[0], 3 * r[0]);
    EXPECT_NEAR(r[1], g[1], 0.1 * r[1]);
    EXPECT_NEAR(r[1], b[1], 0.1 * r[1]);
    EXPECT_GT(r[2], 3 * g[2]);
    EXPECT_GT(g[3], 3 * b[3]);
    // Nothing occludes the plane: its occlusion is white; its normals are the flat ones.
    for (const double cell : TestImages::cellMeans(load(folder + "/baked/ao.exr"), 4)) {
        EXPECT_NEAR(cell, 1.0, 0.02);
    }
    // The host corrects gamma (fakehostcmd's default): the float file still holds the encoded
    // normal along +z as it is, (0.5, 0.5, 1).
    const Image normals = load(folder + "/baked/normals.exr");
    const Rgb flat = normals.getRgba(16, 16);
    EXPECT_NEAR(flat.r(), 0.5f, 0.01f);
    EXPECT_NEAR(flat.g(), 0.5f, 0.01f);
    EXPECT_NEAR(flat.b(), 1.f, 0.01f) << "a normal along +z";
    const std::vector<double> seenRed = TestImages::cellMeans(seen, 2, 0);
    const std::vector<double> seenGreen = TestImages::cellMeans(seen, 2, 1);
    EXPECT_GT(seenRed[2], 3 * seenGreen[2]) << "the camera sees the red quadrant where the bake has it";
}

TEST_F(TextureBakingTest, MismatchedSizesAreBakedAtTheLargerAndMissingFoldersLoseNothingElse) {
    makePlaneScene();
    // No BakeTexture.ini, no render output: an element with a folder is written, a bare name is
    // reported; a smaller element is baked at the bake size with the warning.
    const Testing::ProgramRun run = fakehost(
        "--open " + Testing::shellQuoted(folder + "/plane.vxs"),
        {"fakehost.addBakeElement(\"Plane\", \"Velmix_Diffuse\", 16, 16, \"" + folder + "/small.png\")",
         "fakehost.addBakeElement(\"Plane\", \"Velmix_DiffuseColor\", 32, 32, \"bare.png\")",
         "fakehost.bakeNode(\"Plane\", \"\")"});
    EXPECT_EQ(run.code, 0) << run.output;
    // Warnings go to the renderer's log file.
    std::ifstream logFile(folder + "/cfg/velmix/VelmixMax2017_log.txt");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Element 'Velmix_Diffuse' has resolution 16x16, but the bake render resolution is "
                       "32x32.\nVelmix does not support texture baking to different resolutions, the higher "
                       "resolution will be used."),
              std::string::npos)
        << log;
    EXPECT_NE(run.output.find("Bake element 'Velmix_DiffuseColor': the output file 'bare.png' names no folder"),
              std::string::npos)
        << run.output;
    ASSERT_TRUE(Io::fileExists(FilePath(String::fromUtf8(folder + "/small.png"))));
    EXPECT_EQ(load(folder + "/small.png").descriptor().width, 32);

    // A class that is no bake element, and a node without elements, are refused.
    const Testing::ProgramRun refused =
        fakehost("--open " + Testing::shellQuoted(folder + "/plane.vxs"),
                 {"fakehost.addBakeElement(\"Plane\", \"Sphere\", 16, 16, \"x.png\")"});
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.output.find("no bake element class named Sphere"), std::string::npos) << refused.output;
    const Testing::ProgramRun empty = fakehostcmd("-bake:Plane");
    EXPECT_EQ(empty.code, 1);
    EXPECT_NE(empty.output.find("the node Plane has no bake elements switched on"), std::string::npos) << empty.output;
}

TEST_F(TextureBakingTest, ASceneSavedWithBakeElementsBakesThemWithoutBeingToldAgain) {
    makePlaneScene();
    std::filesystem::create_directories(folder + "/given");
    std::filesystem::create_directories(folder + "/saved");
    // The elements given on the command line ...
    const Testing::ProgramRun given = fakehostcmd(
        "-bake:Plane -w:32 -h:32 -bakeOutput:" + Testing::shellQuoted(folder + "/given") +
        " -bakeElement:Velmix_DiffuseColor=albedo.exr -bakeElement:Velmix_NormalMap=normals.exr");
    ASSERT_EQ(given.code, 0) << given.output;
    // ... and the same elements kept in the scene file.
    const Testing::ProgramRun saved = fakehost(
        "--open " + Testing::shellQuoted(folder + "/plane.vxs"),
        {"fakehost.addBakeElement(\"Plane\", \"Velmix_DiffuseColor\", 32, 32, \"albedo.exr\")",
         "fakehost.addBakeElement(\"Plane\", \"Velmix_NormalMap\", 32, 32, \"" + folder + "/saved/normals.exr\")"},
        "--save " + Testing::shellQuoted(folder + "/plane.vxs"));
    ASSERT_EQ(saved.code, 0) << saved.output;
    const Testing::ProgramRun baked =
        fakehostcmd("-bake:Plane -bakeOutput:" + Testing::shellQuoted(folder + "/saved"));
    ASSERT_EQ(baked.code, 0) << baked.output;
    for (const char* name : {"albedo.exr", "normals.exr"}) {
        ASSERT_TRUE(Io::fileExists(FilePath(String::fromUtf8(folder + "/saved/" + name)))) << name << baked.output;
        const Image a = load(folder + "/given/" + name);
        const Image b = load(folder + "/saved/" + name);
        ASSERT_EQ(b.descriptor().width, 32) << name;
        ASSERT_EQ(b.descriptor().height, 32) << name;
        for (int channel = 0; channel < 3; ++channel) {
            const std::vector<double> ca = TestImages::cellMeans(a, 4, channel);
            const std::vector<double> cb = TestImages::cellMeans(b, 4, channel);
            for (std::size_t i = 0; i < ca.size(); ++i) {
                EXPECT_NEAR(cb[i], ca[i], 0.02 * std::abs(ca[i]) + 0.005) << name << " channel " << channel << " cell " << i;
            }
        }
    }
}

// A bake writes render elements, which plain path tracing, the light tracer and the VCM engine do
// not fill, and its camera takes no light-path splats: set to those engines, the node bakes with
// the progressive engine, as a bake with the default engine, and the log names the setting.
TEST_F(TextureBakingTest, TheEnginesWithoutElementsBakeWithTheProgressiveEngineAndSaySo) {
    const auto bakeBeauty = [&](const std::vector<std::string>& settings, const std::string& name) {
        std::vector<std::string> calls;
        for (const std::string& s : settings) {
            calls.push_back("fakehost.setRendererParameter(" + s + ")");
        }
        makePlaneScene(calls);
        std::filesystem::create_directories(folder + "/" + name);
        return fakehostcmd("-bake:Plane -w:32 -h:32 -bakeOutput:" + Testing::shellQuoted(folder + "/" + name) +
                           " -bakeElement:Velmix_Beauty=beauty.exr");
    };
    const Testing::ProgramRun reference = bakeBeauty({}, "reference");
    ASSERT_EQ(reference.code, 0) << reference.output;
    const std::vector<double> expected = TestImages::cellMeans(load(folder + "/reference/beauty.exr"), 4, 1);
    const struct {
        const char* name;
        std::vector<std::string> settings;
        const char* warning;
    } cases[] = {
        {"plain path tracing", {"\"shading.renderEngine\", \"0\""}, "plain path tracing (shading.renderEngine 0)"},
        {"light tracer", {"\"shading.renderEngine\", \"1\""}, "the light tracer (shading.renderEngine 1)"},
        {"VCM light tracing", {"\"shading.renderEngine\", \"3\"", "\"gi.vcm.mode\", \"1\""},
         "the VCM engine (shading.renderEngine 3)"},
        {"BDPT", {"\"shading.renderEngine\", \"3\""}, "the VCM engine (shading.renderEngine 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Testing::ProgramRun run = bakeBeauty(c.settings, "baked");
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("Texture baking cannot use ") + c.warning +
                                  ": it fills no bake elements; the progressive engine (shading.renderEngine 2) "
                                  "bakes instead"),
                  std::string::npos)
            << run.output;
        const std::vector<double> baked = TestImages::cellMeans(load(folder + "/baked/beauty.exr"), 4, 1);
        ASSERT_EQ(baked.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(baked[i], expected[i], 0.06 * expected[i] + 0.01) << "cell " << i;
        }
    }
    EXPECT_EQ(reference.output.find("Texture baking cannot use"), std::string::npos) << reference.output;
}

} // namespace
} // namespace Velmix

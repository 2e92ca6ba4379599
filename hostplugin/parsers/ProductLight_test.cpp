// The product's area light in the renderer plug-in: one table of intensity units against the
// radiance both plug-ins compute (the light's own interface, built into the utilities plug-in,
// and the renderer's translation), the IES profile as the core gets it (three directions, and
// files that cannot be read), and a square light rendered through fakehostcmd whose irradiance on
// the plane below matches the closed form.

#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "core/api/ICore.h"
#include "core/api/IGeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/materials/NativeMtl.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/ProductLight.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/testing/TranslationTesting.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/PluginTemplate/UvwContext.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <vector>

namespace Velmix {


namespace {

using Contract::IEmbrixLightInterface;

namespace E = LightEmission;
using Testing::ProgramRun;
using Testing::runProgram;
using Testing::shellQuoted;

/// A profile of two horizontal and five vertical angles: 0 deg (down) 1000 cd, 45 deg 500,
/// 90 deg 100, 135 and 180 deg 0.
const char* const PROFILE = "IESNA:LM-63-2002\n[TEST] probe\n[MANUFAC] none\nTILT=NONE\n"
                            "1 -1 1 5 2 1 2 0.1 0.1 0\n1 1 0\n0 45 90 135 180\n0 360\n"
                            "1000 500 100 0 0\n1000 500 100 0 0\n";

// Gives the tests two ways to reach the light: in process, through makeLight and the parameter
// block, and as separate programs, through makeScene and render. The in-process tests depend on
// the plug-in that SetUp loads; the programs load both plug-ins again from their own command
// lines. Helpers report failures with EXPECT, so a test goes on after them and has to assert what
// it cannot do without.
class ProductLightTest : public Testing::RendererFixture {
public:
    // The base set-up comes first because host is used right after it. The utilities plug-in must
    // be loaded before makeLight or solidColourMap look up its classes in the directory; if
    // loading fails, the fatal assertion ends the set-up and googletest skips the test body.
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
        folder = directory.path().str().toUtf8();
    }
    // Creates the light through its class descriptor, as the host does, and puts it in the scene
    // under a node of the given name. The node is kept in lightNode, so a second call replaces the
    // one remembered before.
    Host::Object* makeLight(const char16_t* name) {
        Host::ClassDesc* desc = Host::GetClassDirectory().FindClass(Host::LIGHT_CLASS_ID, Contract::LIGHT_CLASS_ID);
        EXPECT_NE(desc, nullptr);
        auto* light = static_cast<Host::Object*>(static_cast<Host::Animatable*>(desc->Create(0)));
        lightNode = host->CreateObjectNode(light, name);
        return light;
    }
    // The temporary stream is destroyed at the end of its statement, which closes the file; its
    // text is on disk before the path is handed to a loader or another program. A file of the same
    // name is overwritten.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    /// A scene made by fakehost from its published calls, saved as name.
    std::string makeScene(const std::string& name, const std::vector<std::string>& calls) {
        // The configuration folder is the one render uses, inside the test's own directory, so the
        // programs share their settings with each other and not with the user's.
        std::string command = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                              " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " +
                              shellQuoted(VELMIX_UTILS_PLUGIN) + " --renderer VelmixRenderer";
        // The calls keep their order, since later ones name objects that earlier ones create.
        // Quoting is needed because they contain quotes, brackets and spaces.
        for (const std::string& call : calls) {
            command += " --call " + shellQuoted("fakehost." + call);
        }
        const std::string scene = folder + "/" + name;
        const ProgramRun made = runProgram(command + " --save " + shellQuoted(scene));
        EXPECT_EQ(made.code, 0) << made.output;
        return scene;
    }
    /// The scene rendered through fakehostcmd by a camera: the output and the frame's mean.
    ProgramRun render(const std::string& scene, const std::string& camera, double& mean) {
        // Named after the camera, so renders of one scene through several cameras do not overwrite
        // each other.
        const std::string output = folder + "/" + camera + ".exr";
        ProgramRun run =
            runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") + " -plugin:" +
                       shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) +
                       " -camera:" + camera + " " + shellQuoted(scene) + " -o:" + shellQuoted(output));
        // Stays at -1 when the program fails, a value no lit frame can have; callers check the
        // exit code before they use the mean.
        mean = -1.0;
        if (run.code == 0) {
            const Image frame(FilePath(String::fromUtf8(output)), ImageFormat::FROM_FILE_NAME);
            double sum = 0.0;
            int n = 0;
            for (int y = 0; y < frame.descriptor().height; ++y) {
                for (int x = 0; x < frame.descriptor().width; ++x) {
                    sum += frame.getRgba(x, y).average();
                    ++n;
                }
            }
            // The mean covers the whole frame, so a test that compares it with one point's
            // brightness needs a narrow camera. An image without pixels gives 0 instead of a
            // division by zero.
            mean = sum / std::max(n, 1);
        }
        return run;
    }

    /// The utilities plug-in's solid-colour map, (0.5, 0.25, 1) at alpha 0.5; its colour as the
    /// map computes it is kept in expectedSolid.
    Host::Texmap* solidColourMap() {
        Host::ClassDesc* desc =
            Host::GetClassDirectory().FindClass(Host::TEXMAP_CLASS_ID, Contract::utilityClassId(u"VelmixColor"));
        EXPECT_NE(desc, nullptr);
        auto* map = static_cast<Host::Texmap*>(static_cast<Host::Animatable*>(desc->Create(0)));
        Host::IParamBlock2* b = map->GetParamBlock(0);
        // Its swatch colour (52) and alpha (56).
        b->SetValue(52, 0, Host::Color(0.5f, 0.25f, 1.f));
        b->SetValue(56, 0, 0.5f);
        Host::Interval valid = Host::FOREVER;
        // The map has to be updated for the time before it is evaluated, otherwise the values just
        // set may not have reached it.
        map->Update(0, valid);
        UvwContext sc(0);
        // Asking the map itself, instead of repeating the swatch numbers, lets the test compare
        // the translation with whatever the map really returns.
        expectedSolid = map->EvalColor(sc);
        return map;
    }

    TestDirectory directory;
    // UTF-8 path of the directory, set in SetUp; the helpers build file names and command lines
    // from it.
    std::string folder;
    // Node of the light made last. After a scene reset it must be set again by makeLight before
    // use.
    Host::INode* lightNode = nullptr;
    // Written by solidColourMap while a case sets up its light and read later by that case's
    // check.
    Host::AColor expectedSolid;
};

// Each row goes through the light's own interface and through productLightEmission, and both must
// give the tabulated radiance. Lumens are divided by 683, pi and the area in square metres: 1000
// lm on 1 m2 gives 1000 / (683 pi) = 0.466, and twice the width gives half of that. A node scale
// of 2 makes the area four times as large, hence 250 in place of 1000.
TEST_F(ProductLightTest, BothPluginsGiveTheRadianceOfTheUnitTable) {
    // The host's scene unit is the millimetre: 1000 x 1000 units are one square metre.
    struct Case {
        const char* what;
        int shape;
        // Width is the radius for round shapes: 564.19 mm gives pi * 0.56419^2 = 1 m2. A sphere of
        // that radius has a surface of 4 m2 but an outline of 1 m2, which is what candela counts.
        // The cylinder's outline is 2 * 0.5 m * 1 m = 1 m2.
        float width, height;
        int units;
        float value;
        // Uniform scale of the node, applied to both transforms below.
        float scale;
        double radiance;
    } cases[] = {
        {"radiance is the value", 1, 1000, 1000, E::RADIANCE, 5.f, 1.f, 5.0},
        {"683 cd on 1 m2", 1, 1000, 1000, E::CANDELA, 683.f, 1.f, 1.0},
        {"1000 lm on 1 m2", 1, 1000, 1000, E::LUMEN, 1000.f, 1.f, 1000.0 / (683.0 * M_PI)},
        {"1000 lm on 2 m2 (half)", 1, 2000, 1000, E::LUMEN, 1000.f, 1.f, 500.0 / (683.0 * M_PI)},
        {"lumen counts the node's scale", 1, 1000, 1000, E::LUMEN, 1000.f, 2.f, 250.0 / (683.0 * M_PI)},
        {"lux ignores the size", 1, 37, 5, E::LUX, 683.f * float(M_PI), 1.f, 1.0},
        {"lux on a sphere", 0, 300, 0, E::LUX, 683.f, 1.f, 1.0 / M_PI},
        {"candela on a disk of 1 m2", 2, 564.19f, 0, E::CANDELA, 683.f, 1.f, 1.0},
        {"candela on a sphere spreads over its outline of 1 m2", 0, 564.19f, 0, E::CANDELA, 683.f, 1.f, 1.0},
        {"candela on a cylinder spreads over its side's outline", 3, 500.f, 1000.f, E::CANDELA, 683.f, 1.f, 1.0},
        {"negative intensity is dark", 1, 1000, 1000, E::RADIANCE, -4.f, 1.f, 0.0},
        {"non-finite intensity is dark", 1, 1000, 1000, E::LUMEN, INFINITY, 1.f, 0.0},
        {"not a number is dark", 1, 1000, 1000, E::CANDELA, NAN, 1.f, 0.0},
    };
    Host::Object* light = makeLight(u"Probe");
    Host::IParamBlock2* block = light->GetParamBlock(0);
    auto* own = static_cast<IEmbrixLightInterface*>(light->GetInterface(IEmbrixLightInterface::ID));
    ASSERT_NE(own, nullptr);
    // One light serves the whole table, so every parameter that differs between rows is set again
    // for each row; one left out would carry over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        block->SetValue(E::SHAPE, 0, c.shape);
        // The emitting area is that of the mesh, so a fine mesh is needed to come near the round
        // shapes. A disk of 128 segments lacks about 0.04 % of the circle's area, well inside the
        // 0.2 % allowed below.
        block->SetValue(E::SEGMENTS, 0, 128);
        block->SetValue(E::WIDTH, 0, c.width);
        block->SetValue(E::HEIGHT, 0, c.height);
        block->SetValue(E::INTENSITY_UNITS, 0, c.units);
        block->SetValue(E::INTENSITY, 0, c.value);
        const Host::Matrix3 tm({c.scale, 0, 0}, {0, c.scale, 0}, {0, 0, c.scale}, {10, 20, 30});
        float colour[3] = {};
        // Starts at -1 so that an output left unwritten fails even the rows that expect 0.
        float utilities = -1.f;
        Host::Texmap* map = nullptr;
        own->getEmission(0, tm, colour, utilities, map);
        float area = 0.f;
        // The same placement as tm in the other layout: Matrix3 takes the translation as its
        // fourth row, AffineTm takes it at the end of each row. The offset must not change the
        // area.
        const AffineTm placed(c.scale, 0, 0, 10, 0, c.scale, 0, 20, 0, 0, c.scale, 30);
        const E::Emission renderer = productLightEmission(light, 0, placed, area);
        // A 128-segment disk or sphere has a little less area than the round shape.
        const double tolerance = c.radiance * (c.shape == 1 ? 1e-4 : 2e-3) + 1e-7;
        // The tolerance is relative, with a small absolute part that keeps it above zero for the
        // dark rows.
        EXPECT_NEAR(utilities, c.radiance, tolerance);
        EXPECT_NEAR(renderer.intensity, c.radiance, tolerance);
        // Much tighter than the table's tolerance: the plug-ins must agree with each other even
        // where the mesh departs from the ideal shape.
        EXPECT_FLOAT_EQ(renderer.intensity, utilities);
        EXPECT_EQ(renderer.colour[0], colour[0]);
        EXPECT_TRUE(std::isfinite(renderer.intensity));
    }
}

// Walks one light through temperature, map and off states; each step keeps the parameters set
// before it.
TEST_F(ProductLightTest, TheColourModesGiveOneColourInBothPlugins) {
    Host::Object* light = makeLight(u"Probe");
    Host::IParamBlock2* block = light->GetParamBlock(0);
    auto* own = static_cast<IEmbrixLightInterface*>(light->GetInterface(IEmbrixLightInterface::ID));
    // Three different channels with a largest of 0.6, so a temperature mode that used this colour
    // by mistake would fail the check for a largest channel of 1.
    block->SetValue(E::COLOR, 0, Host::Color(0.2f, 0.4f, 0.6f));
    for (const float kelvin : {1200.f, 3000.f, 6500.f, 20000.f}) {
        block->SetValue(E::COLOR_MODE, 0, int(E::KELVIN));
        block->SetValue(E::BLACKBODY_TEMP, 0, kelvin);
        float colour[3];
        float intensity;
        Host::Texmap* map;
        own->getEmission(0, Host::Matrix3(), colour, intensity, map);
        float area;
        const E::Emission renderer = productLightEmission(light, 0, AffineTm::IDENTITY, area);
        // The temperature sets the hue alone: the colour is scaled until its largest channel is 1,
        // which leaves the brightness to the intensity.
        const float largest = std::max({colour[0], colour[1], colour[2]});
        EXPECT_FLOAT_EQ(largest, 1.f) << kelvin;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(colour[i], 0.f) << kelvin;
            EXPECT_EQ(renderer.colour[i], colour[i]) << kelvin;
        }
    }
    // Low temperatures are red, high ones blue; the direct colour is not used.
    block->SetValue(E::BLACKBODY_TEMP, 0, 1500.f);
    float area;
    // The mode is still KELVIN from the last turn of the loop.
    E::Emission warm = productLightEmission(light, 0, AffineTm::IDENTITY, area);
    EXPECT_GT(warm.colour[0], warm.colour[2]);
    // No map has been set, so this mode falls back to the direct colour, whose green is 0.4.
    block->SetValue(E::COLOR_MODE, 0, int(E::TEXMAP_MODE));
    warm = productLightEmission(light, 0, AffineTm::IDENTITY, area);
    EXPECT_FLOAT_EQ(warm.colour[1], 0.4f);
    block->SetValue(E::ON, 0, 0);
    const E::Emission off = productLightEmission(light, 0, AffineTm::IDENTITY, area);
    // A light that is off still yields a valid result, with zero intensity and a zero fourth lane
    // in the colour.
    EXPECT_EQ(off.intensity, 0.f);
    EXPECT_EQ(off.colour[3], 0.f);
}

// Loads one good file and then several bad ones through the same parameter block. Failures must
// come back as a status with no profile, never as an exception.
TEST_F(ProductLightTest, TheIesProfileHasTheFilesIntensityAndAFileThatCannotBeReadGivesNone) {
    Host::Object* light = makeLight(u"Probe");
    Host::IParamBlock2* block = light->GetParamBlock(0);
    const std::string good = write("good.ies", PROFILE);
    block->SetValue(E::IES_FILE, 0, Host::toHost(String::fromUtf8(good)).c_str());
    // The second argument forces loading while IES is off. It is false here, so this first load
    // relies on the light having IES on by default.
    const E::IesProfile loaded = E::loadIes(block, false);
    ASSERT_EQ(loaded.status, E::IES_LOADED) << loaded.info.toUtf8();
    ASSERT_TRUE(loaded.profile);
    // The label is the file's name without its folder.
    EXPECT_EQ(loaded.label.toUtf8(), "good.ies");
    // Vertical angle 0 points down (-z).
    struct Direction {
        Dir dir;
        float candela;
    } directions[] = {
        {Dir(0, 0, -1), 1000.f},
        {Dir(std::sqrt(0.5f), 0, -std::sqrt(0.5f)), 500.f},
        {Dir(0, 1, 0), 100.f},
    };
    for (const Direction& d : directions) {
        // The profile has the same values in both horizontal planes, so it does not matter that
        // one direction leans towards x and another points along y.
        EXPECT_NEAR(loaded.profile->eval(d.dir), d.candela, d.candela * 0.01f);
    }
    // IES off: nothing loaded unless forced.
    block->SetValue(E::IES_ON, 0, 0);
    // The file is still set and readable, so the status comes from the switch and not from the
    // file.
    EXPECT_EQ(E::loadIes(block, false).status, E::IES_NONE);
    EXPECT_EQ(E::loadIes(block, true).status, E::IES_LOADED);
    // Must be on again, or the broken files below would report IES_NONE instead of their own
    // status.
    block->SetValue(E::IES_ON, 0, 1);

    const struct {
        // Null means that no file is written, which gives IES_MISSING; an empty string writes an
        // empty file, which exists and is therefore IES_INVALID.
        const char* content;
        int status;
    } broken[] = {{nullptr, E::IES_MISSING}, {"IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 x\n", E::IES_INVALID},
                  {"", E::IES_INVALID}, {"not an ies file at all", E::IES_INVALID}};
    // A fresh name for each row keeps the missing file missing, whatever the other rows write.
    int index = 0;
    for (const auto& b : broken) {
        const std::string name = "broken" + std::to_string(index++) + ".ies";
        const std::string path = b.content ? write(name, b.content) : folder + "/" + name;
        block->SetValue(E::IES_FILE, 0, Host::toHost(String::fromUtf8(path)).c_str());
        E::IesProfile result;
        EXPECT_NO_THROW(result = E::loadIes(block, false)) << name;
        EXPECT_EQ(result.status, b.status) << name;
        EXPECT_FALSE(result.profile) << name;
    }
}

// Translates a small scene for each row and inspects the geometry group, instance and material the
// parser made for the light's node. It covers which shapes stay exact, how parameters reach the
// material, and which lights produce no geometry.
TEST_F(ProductLightTest, TheTranslationBuildsTheEmitterOfEachLight) {
    struct Case {
        const char* what;
        int shape;
        float width, height;
        Host::Point3 scale;
        // Runs after the common shape parameters are set, so it can override them.
        std::function<void(Host::IParamBlock2*)> set;
        // Expected primitives in the group; -1 means that the light must leave no geometry, and
        // check is then not called.
        int primitives;
        std::function<void(const NativeMtlData&, const SceneInstance&)> check;
    };
    const auto noChange = [](Host::IParamBlock2*) {};
    // The path and its host string outlive the table, because the rows capture them by reference
    // and run later in the loop.
    const std::string profile = write("probe.ies", PROFILE);
    const Host::MSTR profileName = Host::toHost(String::fromUtf8(profile));
    // No row sets the segments, so the counts rest on the light's default: 16 triangles for a
    // disk, 32 for a cylinder, 2 * 16 * 32 = 1024 for a meshed sphere and 2 for a rectangle. An
    // exact sphere is a single primitive.
    const Case cases[] = {
        {"an IES light carries its profile, file and frame", E::DISK, 5.f, 0.f, {1, 1, 1},
         [&](Host::IParamBlock2* b) { b->SetValue(E::IES_FILE, 0, profileName.c_str()); }, 16,
         [&](const NativeMtlData& d, const SceneInstance&) {
             // Fatal, because the next line dereferences the profile; it leaves just this check,
             // and the loop goes on with the next row.
             ASSERT_TRUE(d.emission.ies);
             EXPECT_NEAR(d.emission.ies->eval(Dir(0, 0, -1)), 1000.f, 10.f);
             EXPECT_EQ(d.emission.iesFile.toUtf8(), profile);
             EXPECT_TRUE(d.emission.sharpnessFake);
             // The height given to the node's transform in the loop below.
             EXPECT_EQ(d.emission.iesPosition.getSample(0).z(), 10.f);
             EXPECT_NEAR(d.emission.iesOrientation.getSample(0)(0, 0), 1.f, 1e-5f);
         }},
        {"an IES file set while IES is off loads nothing", E::DISK, 5.f, 0.f, {1, 1, 1},
         [&](Host::IParamBlock2* b) {
             b->SetValue(E::IES_FILE, 0, profileName.c_str());
             b->SetValue(E::IES_ON, 0, 0);
         },
         16,
         [](const NativeMtlData& d, const SceneInstance&) {
             // The sharpness flag follows the loaded profile and not the file name, so both must
             // be off here.
             EXPECT_FALSE(d.emission.ies);
             EXPECT_FALSE(d.emission.sharpnessFake);
         }},
        {"a sphere of uniform scale is one exact sphere carrying its radius", E::SPHERE, 5.f, 0.f, {2, 2, 2},
         [](Host::IParamBlock2* b) {
             b->SetValue(E::DIRECTIONALITY, 0, 0.5f);
             b->SetValue(E::TWOSIDED, 0, 1);
         },
         1,
         [](const NativeMtlData& d, const SceneInstance& instance) {
             // The radius is folded into the instance transform: 5 * 2 = 10 on the diagonal.
             EXPECT_FLOAT_EQ(instance.objectToWorld(0.5f)[0][0], 10.f);
             // Directionality and two-sided emission were both set above, yet a sphere must ignore
             // them; the disk row shows the same settings taking effect.
             EXPECT_EQ(d.emission.glossiness, 0.f);
             EXPECT_FALSE(d.emission.twosided);
             EXPECT_TRUE(d.castsShadows);
             // The prefix light_ followed by the node's name.
             EXPECT_EQ(d.name.toUtf8(), "light_Lamp");
         }},
        {"an unevenly scaled sphere is its mesh", E::SPHERE, 5.f, 0.f, {1, 2, 1}, noChange, 2 * 16 * 32,
         [](const NativeMtlData&, const SceneInstance& instance) {
             // A mesh has its radius in the vertices, so the transform holds the plain node scale
             // of 2 and not 10.
             EXPECT_FLOAT_EQ(instance.objectToWorld(0.5f)[1][1], 2.f);
         }},
        {"a disk takes directionality and both sides", E::DISK, 5.f, 0.f, {1, 1, 1},
         [](Host::IParamBlock2* b) {
             b->SetValue(E::DIRECTIONALITY, 0, 0.5f);
             b->SetValue(E::TWOSIDED, 0, 1);
         },
         16,
         [](const NativeMtlData& d, const SceneInstance&) {
             EXPECT_FLOAT_EQ(d.emission.glossiness, 0.5f);
             EXPECT_TRUE(d.emission.twosided);
         }},
        {"a light that occludes nothing is transparent and casts no shadow", E::RECTANGLE, 5.f, 5.f, {1, 1, 1},
         [](Host::IParamBlock2* b) { b->SetValue(E::OCCLUDE_OTHER_LIGHTS, 0, 0); }, 2,
         [](const NativeMtlData& d, const SceneInstance& instance) {
             EXPECT_FALSE(d.castsShadows);
             // Colour and fourth lane must both be zero for the light to let everything through;
             // the camera material checked below still exists, so the light itself stays visible.
             EXPECT_EQ(d.opacity.getColor().r(), 0.f);
             EXPECT_EQ(d.opacity.getColor().asFloat4()[3], 0.f);
             EXPECT_NE(instance.getMaterial(0, 3), nullptr);
         }},
        {"a light unseen by the camera has no camera material", E::CYLINDER, 5.f, 5.f, {1, 1, 1},
         [](Host::IParamBlock2* b) { b->SetValue(E::VISIBLE_DIRECTLY, 0, 0); }, 32,
         [](const NativeMtlData& d, const SceneInstance& instance) {
             // Slot 3 is the camera's. The other slots keep their material, so hiding the light
             // from the camera does not stop it from lighting the scene.
             EXPECT_EQ(instance.getMaterial(0, 3), nullptr);
             EXPECT_NE(instance.getMaterial(0, 1), nullptr);
             EXPECT_FALSE(d.emission.ies);
         }},
        {"a negative intensity emits nothing", E::RECTANGLE, 5.f, 5.f, {1, 1, 1},
         [](Host::IParamBlock2* b) { b->SetValue(E::INTENSITY, 0, -5.f); }, 2,
         [](const NativeMtlData& d, const SceneInstance&) {
             // The emission is black rather than negative, and the message about it is counted
             // after the loop.
             EXPECT_EQ(d.emission.color.getColor().r(), 0.f);
             EXPECT_FALSE(d.emission.color.hasMap());
         }},
        {"a sphere textured by a solid-colour map stays exact and emits the map's colour", E::SPHERE, 5.f, 0.f,
         {1, 1, 1},
         [&](Host::IParamBlock2* b) {
             Host::Texmap* map = solidColourMap();
             b->SetValue(E::TEXMAP, 0, map);
             b->SetValue(E::COLOR_MODE, 0, int(E::TEXMAP_MODE));
             b->SetValue(E::INTENSITY, 0, 4.f);
         },
         1,
         [&](const NativeMtlData& d, const SceneInstance&) {
             // The map's colour, not blended by its alpha of 0.5 over the light's white.
             EXPECT_FALSE(d.emission.color.hasMap());
             // If the map returns its swatch unchanged, this is (0.5, 0.25, 1) * 4 = (2, 1, 4).
             // Blending by alpha over white would raise red to 0.75 * 4 = 3.
             const Rgb c = d.emission.color.getColor();
             EXPECT_NEAR(c.r(), expectedSolid.r * 4.f, 1e-4f);
             EXPECT_NEAR(c.g(), expectedSolid.g * 4.f, 1e-4f);
             EXPECT_NEAR(c.b(), expectedSolid.b * 4.f, 1e-4f);
         }},
        {"a sphere textured by another map is its mesh with that map", E::SPHERE, 5.f, 0.f, {1, 1, 1},
         [](Host::IParamBlock2* b) {
             // A checker varies over the surface and cannot be reduced to one colour, so the
             // sphere needs a mesh to carry the map.
             b->SetValue(E::TEXMAP, 0, static_cast<Host::Texmap*>(new Host::CheckerTex()));
             b->SetValue(E::COLOR_MODE, 0, int(E::TEXMAP_MODE));
         },
         2 * 16 * 32,
         [](const NativeMtlData& d, const SceneInstance&) { EXPECT_TRUE(d.emission.color.hasMap()); }},
        {"a light that is off makes nothing", E::SPHERE, 5.f, 0.f, {1, 1, 1},
         [](Host::IParamBlock2* b) { b->SetValue(E::ON, 0, 0); }, -1, nullptr},
        {"a rectangle without height makes nothing", E::RECTANGLE, 5.f, 0.f, {1, 1, 1}, noChange, -1, nullptr},
        {"a node of zero scale makes nothing", E::DISK, 5.f, 0.f, {1, 0, 1}, noChange, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty scene; renderer, camera and light are made anew, since the
        // node remembered from the row before no longer belongs to it.
        host->resetScene();
        VelmixMax* renderer = makeRenderer();
        Host::INode* camera = Testing::addCamera(*host, u"Cam", Host::Point3(0, -100, 0), Host::Point3(0, 0, 0));
        Host::Object* light = makeLight(u"Lamp");
        Host::IParamBlock2* block = light->GetParamBlock(0);
        block->SetValue(E::SHAPE, 0, c.shape);
        block->SetValue(E::WIDTH, 0, c.width);
        block->SetValue(E::HEIGHT, 0, c.height);
        c.set(block);
        // The scale sits on the diagonal and the node is 10 units up, which the IES row reads back
        // as the profile's position.
        lightNode->SetNodeTM(0, Host::Matrix3({c.scale.x, 0, 0}, {0, c.scale.y, 0}, {0, 0, c.scale.z}, {0, 0, 10}));
        Testing::TranslationRun run;
        run.width = 32;
        run.height = 32;
        // The checks run inside the callback, where the parser and its index are at hand.
        Testing::translateHostScene(*renderer, host->GetRootNode(), camera, [&](IScene&, SceneParser& parser) {
            const auto groups = parser.index().nodeGroups.find(lightNode->GetHandle());
            if (c.primitives < 0) {
                // A light that makes nothing may have no entry at all or an empty one; both are
                // accepted.
                EXPECT_TRUE(groups == parser.index().nodeGroups.end() || groups->second.empty());
            } else {
                ASSERT_NE(groups, parser.index().nodeGroups.end());
                ASSERT_EQ(groups->second.size(), 1u);
                EXPECT_EQ((*groups->second.begin())->primitiveCount(), c.primitives);
                const auto found = parser.index().nodeInstances.find(lightNode->GetHandle());
                ASSERT_NE(found, parser.index().nodeInstances.end());
                const auto* instance = dynamic_cast<const SceneInstance*>(found->second);
                ASSERT_NE(instance, nullptr);
                // Slot 0 is filled even for the light hidden from the camera, so the material can
                // be read here for every row that makes geometry.
                const auto* material = dynamic_cast<const NativeMtl*>(instance->getMaterial(0, 0));
                ASSERT_NE(material, nullptr);
                c.check(material->data, *instance);
            }
        }, run);
    }
    // Messages add up over the whole table, and a single row has a zero scale. One flat axis, as
    // in {1, 0, 1}, is enough to trigger it; the rectangle without height must not.
    EXPECT_EQ(logged("Velmix Light with zero scale will be ignored. Offending scene node: Lamp"), 1);
    EXPECT_EQ(logged("The light has a negative or invalid intensity (-5) and emits no light."), 1);
}

/// Irradiance at a point on the axis of a square emitter of side a, height h, radiance L.
double squareIrradiance(double L, double a, double h) {
    // Half the side over the height: the square is split into four equal quarters that meet above
    // the point. Only the ratio counts, so a and h may be in any common unit, but h must not be 0.
    const double A = 0.5 * a / h;
    // View factor of one quarter seen from below its corner. The two terms of the general formula
    // are equal for a square, hence the factor 2. For a = h = 1, A is 0.5 and the result is about
    // 0.0599.
    const double corner = (A / std::sqrt(1 + A * A)) * std::atan(A / std::sqrt(1 + A * A)) * 2.0 / (2.0 * M_PI);
    // Four quarters give a view factor of about 0.239, so E is about 0.752 L for a = h = 1.
    return L * M_PI * 4.0 * corner;
}

TEST_F(ProductLightTest, ASquareLightLightsThePlaneBelowAsTheUnitTablePredicts) {
    // 1000 lm from a 1 m square 1 m above a grey plane: the renderer's irradiance against the
    // closed form. An unreadable IES file is an error, and the light renders without it.
    const std::string bad = write("bad.ies", "not a profile");
    // The box is moved down by half its size, so its top lies at z = 0, 1000 mm below the light.
    // The camera's narrow view keeps the frame close to the point under the light's centre, where
    // the closed form holds.
    const std::string scene = makeScene(
        "panel.vxs", {"createBox(\"Ground\", 40000)", "moveNode(\"Ground\", [0, 0, -20000])",
                      "createStandardMaterial(\"Ground\", [0.5, 0.5, 0.5], \"\")",
                      "createObject(\"VelmixLight\", \"Panel\")", "moveNode(\"Panel\", [0, 0, 1000])",
                      "setObjectParameter(\"Panel\", \"shape\", \"1\")",
                      "setObjectParameter(\"Panel\", \"width\", \"1000\")",
                      "setObjectParameter(\"Panel\", \"height\", \"1000\")",
                      "setObjectParameter(\"Panel\", \"intensityUnits\", \"1\")",
                      "setObjectParameter(\"Panel\", \"intensity\", \"1000\")",
                      "setObjectParameter(\"Panel\", \"visibleDirectly\", \"0\")",
                      "setObjectParameter(\"Panel\", \"iesFile\", \"" + bad + "\")",
                      "createCamera(\"Cam\", 0.02)", "moveNode(\"Cam\", [0, -4000, 3000])",
                      "lookAt(\"Cam\", [0, 0, 0])", "setRenderSize(32, 32)",
                      "setRendererParameter(\"progressive.passLimit\", \"256\")"});
    double mean = 0.0;
    const ProgramRun rendered = render(scene, "Cam", mean);
    // Checked before the mean, which is -1 after a failed run.
    ASSERT_EQ(rendered.code, 0) << rendered.output;
    // An error of the host's log, not a line of information.
    EXPECT_NE(rendered.output.find("[error]: VELMIX ERROR: The IES file \"" + bad +
                                   "\" of the light cannot be read (Error in IES file: missing TILT line); the light "
                                   "renders without its profile."),
              std::string::npos)
        << rendered.output;
    const double radiance = 1000.0 / (683.0 * M_PI);
    // A diffuse plane of albedo 0.5 shows 0.5 E / pi.
    const double expected = 0.5 * squareIrradiance(radiance, 1.0, 1.0) / M_PI;
    // In numbers: radiance 0.466, irradiance about 0.351, expected mean about 0.0558. The broken
    // profile must leave this untouched.
    EXPECT_NEAR(mean, expected, expected * 0.02);
}

// Compares brightness ratios between three ground points, so the plane's albedo and the light's
// overall intensity cancel and what remains is the shape of the profile.
TEST_F(ProductLightTest, AnIesLightLightsThreeDirectionsAsItsProfileSays) {
    // A small sphere 1 m above the plane; its profile 200 + 1000 cos^2 of the angle from straight
    // down, every 5 degrees, and dark from 90 degrees on (the sharp edge makes the core's table of
    // the profile fine enough to follow it).
    std::string table = "IESNA:LM-63-2002\n[TEST] beam\nTILT=NONE\n1 -1 1 37 1 1 2 0.02 0.02 0\n1 1 0\n";
    // Kept apart from the table because the format lists all the angles before the candela values,
    // while one loop produces both.
    std::string values;
    // Steps of 5 from 0 to 180 give 37 entries, the count stated in the header above; changing the
    // step means changing that number too.
    for (int a = 0; a <= 180; a += 5) {
        const double c = std::cos(a * M_PI / 180.0);
        table += std::to_string(a) + (a == 180 ? "\n" : " ");
        // The drop is abrupt: about 208 at 85 degrees and 0 at 90.
        values += std::to_string(a < 90 ? 200.0 + 1000.0 * c * c : 0.0) + (a == 180 ? "\n" : " ");
    }
    // The lone 0 is the single horizontal angle, which has to stand between the vertical angles
    // and the values.
    const std::string profile = write("beam.ies", table + "0\n" + values);
    std::vector<std::string> calls = {"createBox(\"Ground\", 40000)", "moveNode(\"Ground\", [0, 0, -20000])",
                                      "createStandardMaterial(\"Ground\", [0.5, 0.5, 0.5], \"\")",
                                      "createObject(\"VelmixLight\", \"Bulb\")", "moveNode(\"Bulb\", [0, 0, 1000])",
                                      "setObjectParameter(\"Bulb\", \"width\", \"10\")",
                                      "setObjectParameter(\"Bulb\", \"visibleDirectly\", \"0\")",
                                      "setObjectParameter(\"Bulb\", \"iesFile\", \"" + profile + "\")",
                                      "setRenderSize(16, 16)", "setRendererParameter(\"progressive.passLimit\", \"256\")"};
    // Ground points straight below and at 30 and 60 degrees from the light's axis.
    const double angles[] = {0.0, 30.0, 60.0};
    for (int i = 0; i < 3; ++i) {
        // Gives x = 0, about 577 and about 1732.
        const double x = 1000.0 * std::tan(angles[i] * M_PI / 180.0);
        const std::string cam = "Cam" + std::to_string(i);
        calls.push_back("createCamera(\"" + cam + "\", 0.01)");
        // Camera and target shift together in x, so the three views meet the ground at the same
        // slant and differ just in how the light reaches it.
        calls.push_back("moveNode(\"" + cam + "\", [" + std::to_string(x) + ", -3000, 2500])");
        calls.push_back("lookAt(\"" + cam + "\", [" + std::to_string(x) + ", 0, 0])");
    }
    // One scene holds the three cameras; each render below picks its own.
    const std::string scene = makeScene("beam.vxs", calls);
    double seen[3] = {};
    for (int i = 0; i < 3; ++i) {
        const ProgramRun rendered = render(scene, "Cam" + std::to_string(i), seen[i]);
        ASSERT_EQ(rendered.code, 0) << rendered.output;
        // A profile that failed to load would be named in the log, as in the test above, and the
        // ratios would then say nothing about it.
        EXPECT_EQ(rendered.output.find("IES"), std::string::npos) << rendered.output;
    }
    // Irradiance I(theta) cos^3(theta) / h^2: relative to straight below.
    ASSERT_GT(seen[0], 0.0);
    for (int i = 1; i < 3; ++i) {
        const double c = std::cos(angles[i] * M_PI / 180.0);
        // The first factor is the profile relative to its peak of 1200. At 30 degrees this is 950
        // / 1200 * 0.650 = 0.514, at 60 degrees 450 / 1200 * 0.125 = 0.047.
        const double expected = (200.0 + 1000.0 * c * c) / 1200.0 * c * c * c;
        // The core keeps the profile as a table of cells, which takes a few percent off the peak;
        // a profile ignored or turned would be off by far more (0.65 and 0.13 without it).
        EXPECT_NEAR(seen[i] / seen[0], expected, expected * 0.08) << angles[i];
    }
}

} // namespace
} // namespace Velmix

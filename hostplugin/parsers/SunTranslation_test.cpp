// The utilities plug-in's sun in the core scene: the record the first active sun fills (direction,
// colour times intensity and size factor, visibility, sampling, include/exclude list), the
// horizon, the size factor's precision, two suns, the textured disc by colour mode and sky model,
// the sky map found in the environment's tree; and a sun-and-sky scene rendered through
// fakehostcmd.

#include "base/geometry/MathConstants.h"
#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "core/api/ICore.h"
#include "core/api/IScene.h"
#include "core/api/SkyShader.h"
#include "core/api/Sun.h"
#include "host/app/FunctionPublishing.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Node.h"
#include "host/ui/UiScript.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/ReferenceManager.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/testing/TranslationTesting.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/SunSkyContract.h"

#include <cmath>
#include <functional>

namespace Velmix {
namespace {

using namespace Testing;
namespace P = Contract::SunParam;
using Host::Point3;


/// A transform whose z axis points at the elevation and azimuth (degrees).
Host::Matrix3 pointingAt(float elevation, float azimuth, float scale = 1.f) {
    const float e = elevation * Math::PI / 180.f, a = azimuth * Math::PI / 180.f;
    // Elevation is measured from the horizon and azimuth from the x axis towards y. For 35 and 30
    // degrees this gives about (0.709, 0.410, 0.574), a unit vector.
    const Point3 z(std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e));
    Point3 x = Host::Normalize(Host::CrossProd(Point3(0, 0, 1), z));
    // A z axis exactly along the vertical has no cross product with it, so the world x axis is
    // used. Without this the matrix would have two zero rows.
    if (x.Length() == 0.f) {
        x = Point3(1, 0, 0);
    }
    // The rows are the node's axes in world space. Taking y as z cross x keeps the frame
    // right-handed, and the scale lengthens the axes without turning them, so the direction stays
    // the one asked for.
    return Host::Matrix3(x * scale, Host::CrossProd(z, x) * scale, z * scale, Point3(0, 0, 0));
}

// Base of the tests below: a host with the utilities plug-in loaded, a renderer, a camera and one
// box. GoogleTest builds a new instance for each test, so nodes and settings made through the
// helpers are set up anew in each.
class SunTranslationTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        // The plug-in must be loaded before addSun and setSky ask for its classes by ID. A fatal
        // failure here ends SetUp, and GoogleTest then skips the test body, so the null pointers
        // below are not used.
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
        renderer = makeRenderer();
        camera = addCamera(*host, u"Cam", Host::Point3(0, -60, 0), Host::Point3(0, 0, 0));
        box = addBox(*host, u"Box", 10.f, Host::Point3(0, 0, 0));
    }
    Host::INode* addSun(const Host::MCHAR* name, float elevation, float azimuth = 30.f) {
        auto* object = static_cast<Host::Object*>(Host::CreateInstance(Host::LIGHT_CLASS_ID, Contract::SUN_CLASS_ID));
        // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_NE(object, nullptr);
        Host::INode* node = host->CreateObjectNode(object, name);
        node->SetNodeTM(0, pointingAt(elevation, azimuth));
        return node;
    }
    // The same block 0 that translateSun reads, so a value set through it is what the next
    // translation sees.
    static Host::IParamBlock2* block(Host::INode* node) { return node->GetObjectRef()->GetParamBlock(0); }
    // Makes a new sky map with the given model, sets it as the host's environment map and switches
    // that map on. The switch stays on afterwards; a test that wants no sky has to clear the map
    // itself.
    Host::Texmap* setSky(int model) {
        auto* sky = static_cast<Host::Texmap*>(Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::SKY_CLASS_ID));
        sky->GetParamBlock(0)->SetValue(107, 0, model);
        host->SetEnvironmentMap(sky);
        host->SetUseEnvironmentMap(1);
        return sky;
    }
    /// Translates the scene (again, as an interactive update does, when asked) and hands the
    /// core scene to inspect.
    void translate(const std::function<void(IScene&, SceneParser&)>& inspect, int times = 1) {
        TranslationRun run;
        run.times = times;
        translateHostScene(*renderer, host->GetRootNode(), camera, inspect, run);
    }
    // The sun's colour before intensity and size factor are applied. It repeats translateSun's
    // call, with the same last argument, and callers pass the record's own direction so that
    // rounding in the direction cannot cause a difference.
    Rgb sunColour(Host::INode* node, Host::Texmap* sky, const Dir& direction) {
        auto* source = dynamic_cast<Contract::SunSource*>(node->GetObjectRef());
        EXPECT_NE(source, nullptr);
        Host::Interval valid = Host::FOREVER;
        return source->evalSunColor(0, sky, direction, valid, 1000);
    }

    // These three stay null until SetUp has loaded the plug-in and filled them.
    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
    Host::INode* box = nullptr;
};

TEST_F(SunTranslationTest, TheFirstActiveSunFillsTheScenesSunRecord) {
    Host::INode* sun = addSun(u"Sun", 35.f);
    // A scaled node shines from the same direction.
    sun->SetNodeTM(0, pointingAt(35.f, 30.f, 3.f));
    Host::IParamBlock2* b = block(sun);
    b->SetValue(P::INTENSITY, 0, 2.f);
    // Twice the size gives a factor of about 0.25, so together with the intensity of 2 the
    // recorded colour comes to about half of what evalSunColor returns.
    b->SetValue(P::SIZE_MULTIPLIER, 0, 2.f);
    b->SetValue(P::VISIBLE_REFR, 0, 0);
    b->SetValue(P::SEPARATE_SAMPLING, 0, 0);
    b->SetValue(P::EXCLUDE_LIST_INCLUDE, 0, 1);
    // Append takes a count and an array of pointers; the address of the box member serves as an
    // array of one.
    b->Append(P::EXCLUDE_LIST, 1, reinterpret_cast<Host::ReferenceTarget**>(&box));
    translate([&](IScene& scene, SceneParser& parser) {
        const Sun& record = scene.getSun();
        EXPECT_TRUE(record.active);
        // The expected axis comes from the unscaled matrix, while the node's own z axis is three
        // units long. The two agree only because translateSun divides by the length.
        const Point3 z = pointingAt(35.f, 30.f).GetRow(2);
        EXPECT_NEAR(record.dirTo.x(), z.x, 1e-6f);
        EXPECT_NEAR(record.dirTo.y(), z.y, 1e-6f);
        EXPECT_NEAR(record.dirTo.z(), z.z, 1e-6f);
        const Rgb expected = sunColour(sun, nullptr, record.dirTo) * float(2.0 * sunSizeFactor(2.0));
        EXPECT_NEAR(record.color.g(), expected.g(), 1e-6f * expected.g());
        // Rules out a black sun: with an expected value of zero, the relative tolerance above
        // would be zero too and the comparison would still pass.
        EXPECT_GT(record.color.g(), 0.f);
        EXPECT_EQ(record.sizeMult, 2.f);
        EXPECT_TRUE(record.visibleDirect);
        EXPECT_TRUE(record.visibleReflect);
        EXPECT_FALSE(record.visibleRefract);
        EXPECT_FALSE(record.separateSampling);
        EXPECT_FALSE(record.textured);
        EXPECT_TRUE(record.excluded.included);
        // Guards the index on the next line. A failure here leaves the lambda, not the whole test.
        ASSERT_EQ(record.excluded.nodes.size(), 1u);
        EXPECT_EQ(record.excluded.nodes[0], box);
        // The handle is what lets a later pass tell a refresh of this sun from a second sun.
        EXPECT_EQ(parser.index().sunNode, sun->GetHandle());
    });
    // Switched off: no sun, and no message.
    b->SetValue(P::ON, 0, 0);
    // An unused light makes translateSun return before it writes the record or the index, so both
    // must still be empty. This also shows that the sun of the previous translate call does not
    // carry over.
    translate([&](IScene& scene, SceneParser& parser) {
        EXPECT_FALSE(scene.getSun().active);
        EXPECT_EQ(parser.index().sunNode, 0u);
    });
}

// At elevation -20 and azimuth 0 the z axis is about (0.940, 0, -0.342). Clamping z gives (0.940,
// 0, 0), and dividing by the length 0.940 gives (1, 0, 0), a sun exactly on the horizon.
TEST_F(SunTranslationTest, TheSunNeverGoesBelowTheHorizon) {
    Host::INode* sun = addSun(u"Sun", -20.f, 0.f);
    translate([&](IScene& scene, SceneParser&) {
        const Sun& record = scene.getSun();
        EXPECT_TRUE(record.active);
        EXPECT_NEAR(record.dirTo.x(), 1.f, 1e-6f);
        // Exact equality holds because the clamped zero divided by a positive length is still
        // zero.
        EXPECT_EQ(record.dirTo.z(), 0.f);
        EXPECT_TRUE(std::isfinite(record.color.r()));
    });
    // Straight down there is no direction left: the sun is left out with a warning, not NaN.
    sun->SetNodeTM(0, Host::Matrix3(Point3(1, 0, 0), Point3(0, -1, 0), Point3(0, 0, -1), Point3(0, 0, 0)));
    // The z axis (0, 0, -1) is clamped to the zero vector, whose length fails the 1e-6 test, so
    // translateSun returns before it sets the record active.
    translate([&](IScene& scene, SceneParser&) { EXPECT_FALSE(scene.getSun().active); });
    EXPECT_EQ(logged("The sun points straight down"), 1);
}

// The solid angle of a cone with half angle a is proportional to 1 - cos a. The factor is the
// ratio of the normal disc's solid angle to the resized one's, so a larger sun becomes dimmer per
// direction and its total stays the same.
TEST_F(SunTranslationTest, TheSizeFactorKeepsThePowerWhateverTheSize) {
    const double h = double(Sun::PROJECTED_HALF_ANGLE);
    struct Case {
        double size;
        double expected;
    };
    for (const Case& c : {Case{1.0, 1.0}, Case{2.0, (1.0 - std::cos(h)) / (1.0 - std::cos(2.0 * h))},
                          Case{0.1, (1.0 - std::cos(h)) / (1.0 - std::cos(0.1 * h))}, Case{64.0, 0.0}}) {
        const double expected = c.size == 64.0 ? (1.0 - std::cos(h)) / (1.0 - std::cos(64.0 * h)) : c.expected;
        // The reference is the plain cosine ratio in double. It equals the sine form because 1 -
        // cos a is 2 sin²(a / 2). The tolerance is relative, since the results run from about 100
        // down to far below 1.
        EXPECT_NEAR(sunSizeFactor(c.size), expected, 1e-9 * expected) << c.size;
    }
    // About a quarter at twice the size, about a hundred at a tenth (float cosines would give 83).
    EXPECT_NEAR(sunSizeFactor(2.0), 0.25, 1e-4);
    // For small angles the factor is close to 1 / size², here 1 / 0.01 = 100.
    EXPECT_NEAR(sunSizeFactor(0.1), 100.0, 1e-2);
}

TEST_F(SunTranslationTest, ASecondActiveSunIsReportedAndTheFirstKept) {
    // The two elevations tell the suns apart in the record: the z of the direction is about 0.866
    // for 60 degrees and 0.342 for 20.
    Host::INode* first = addSun(u"First", 60.f);
    addSun(u"Second", 20.f);
    // Translated twice, as an update of the same job does: the first sun is refreshed, not a
    // duplicate of itself.
    translate(
        [&](IScene& scene, SceneParser& parser) {
            EXPECT_TRUE(scene.getSun().active);
            EXPECT_NEAR(scene.getSun().dirTo.z(), std::sin(60.f * Math::PI / 180.f), 1e-5f);
            EXPECT_EQ(parser.index().sunNode, first->GetHandle());
        },
        2);
    // One report in each of the two passes. In both, the index holds the first sun's handle by the
    // time the second sun is translated.
    EXPECT_EQ(logged("Duplicate active sun found, it will be ignored."), 2);
    EXPECT_GE(logged("Offending object: Second"), 1);
    // On the second pass the record is already active when the first sun arrives. Testing the
    // active flag without comparing handles would report that sun as a duplicate of itself.
    EXPECT_EQ(logged("Offending object: First"), 0);
}

TEST_F(SunTranslationTest, OnlyARealisticSunUnderTheHosekWilkieSkyOrNoSkyIsTextured) {
    Host::INode* sun = addSun(u"Sun", 40.f);
    block(sun)->SetValue(P::TEXTURED, 0, 1);
    // An intensity other than 1 shows whether the texels are scaled. The size multiplier is left
    // at its default, so the check below expects 0.5 as the whole scale.
    block(sun)->SetValue(P::INTENSITY, 0, 0.5f);
    struct Case {
        const char* name;
        int mode;
        // A negative value means no sky map at all.
        int skyModel;
        bool textured;
    };
    for (const Case& c : {Case{"realistic, no sky", P::REALISTIC, -1, true},
                          Case{"realistic, Hosek-Wilkie", P::REALISTIC, SkyParams::HOSEK_WILKIE, true},
                          Case{"realistic, Preetham", P::REALISTIC, SkyParams::PREETHAM, false},
                          Case{"direct colour", P::DIRECT, -1, false}}) {
        SCOPED_TRACE(c.name);
        block(sun)->SetValue(P::COLOR_MODE, 0, c.mode);
        Host::Texmap* sky = c.skyModel >= 0 ? setSky(c.skyModel) : nullptr;
        if (!sky) {
            // The cases share one host, so a sky from the case before has to be removed: the
            // direct colour case follows the Preetham one.
            host->SetEnvironmentMap(nullptr);
        }
        translate([&](IScene& scene, SceneParser&) {
            const Sun& record = scene.getSun();
            EXPECT_EQ(record.textured, c.textured);
            if (!c.textured) {
                // translateSun resizes and fills the texture only for a textured sun, so there is
                // nothing more to compare.
                return;
            }
            ASSERT_EQ(record.texture.getWidth(), 200);
            ASSERT_EQ(record.texture.getHeight(), 200);
            // The core's disc times intensity and size factor.
            Sun bare = record;
            SkyParams params;
            // The reference disc is computed from default parameters with this ground colour, so
            // the comparison holds only while these match the values of the sky map that setSky
            // creates.
            params.groundColor = Rgb(0.2f, 0.2f, 0.2f, 1.f);
            SkyShader shader;
            // Null parameters mirror translateSun, which passes null when it finds no sky map.
            shader.init(sky ? &params : nullptr, &bare);
            Bitmap<Rgb, 1> disc(200, 200);
            shader.evalSunTexture(disc);
            // Compares one texel at the middle of the disc, with a tolerance relative to its
            // brightness; the next check rules out a match of two black texels.
            EXPECT_NEAR(record.texture(100, 100).g(), disc(100, 100).g() * 0.5f, 1e-4f * disc(100, 100).g());
            EXPECT_GT(record.texture(100, 100).g(), 0.f);
        });
    }
}

TEST_F(SunTranslationTest, TheSkyMapIsFoundInTheEnvironmentsTreeUnlessItsSlotIsOff) {
    // Null is an ordinary input: the recursion meets it at each empty slot that is switched on.
    EXPECT_EQ(findSkyTex(nullptr), nullptr);
    auto* sky = static_cast<Host::Texmap*>(Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::SKY_CLASS_ID));
    EXPECT_EQ(findSkyTex(sky), sky);
    auto* checker = new Host::CheckerTex();
    checker->SetSubTexmap(1, sky);
    // The search goes down through the checker's slots and returns the sky map itself, not the map
    // that holds it.
    EXPECT_EQ(findSkyTex(checker), sky);
    checker->GetParamBlock(0)->SetValue(Host::CheckerTex::MAP2_ON, 0, 0);
    // The sky is still connected to slot 1, but with the slot switched off the search skips it and
    // whatever lies below it.
    EXPECT_EQ(findSkyTex(checker), nullptr);
    host->SetEnvironmentMap(checker);
}

TEST_F(SunTranslationTest, WithTheProductsRendererTheRolloutFillsTheRenderersOwnEnvironment) {
    Host::INode* sun = addSun(u"Sun", 40.f);
    Host::IParamBlock2* settings = renderer->GetParamBlock(0);
    struct Case {
        const char* name;
        int source;
        bool own;
    };
    // Each case picks the background source and says which of the two environments, the renderer's
    // or the host's, must receive the new sky.
    for (const Case& c : {Case{"its own background", 1, true}, Case{"the host's background", 0, false}}) {
        SCOPED_TRACE(c.name);
        settings->SetValue(1057, 0, c.source);
        // Both environments are emptied and switched off before the click. Otherwise the sky left
        // by the first case would make the second one's checks meaningless.
        settings->SetValue(1001, 0, static_cast<Host::Texmap*>(nullptr));
        settings->SetValue(1013, 0, 0);
        host->SetEnvironmentMap(nullptr);
        host->SetUseEnvironmentMap(0);
        // The sun has to be open in the command panel before the script can click a control of its
        // rollout.
        host->editInCommandPanel(sun->GetObjectRef());
        Host::UiScript script(host->commandPanel());
        Host::MSTR error;
        ASSERT_TRUE(script.run(u"click 5821", error)) << Host::fromHost(error).toUtf8();
        Host::Texmap* own = settings->GetTexmap(1001, 0);
        Host::Texmap* hosts = host->GetEnvironmentMap();
        Host::Texmap* added = c.own ? own : hosts;
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->ClassID(), Contract::SKY_CLASS_ID);
        // The environment that was not chosen must stay empty, so the map is not simply put in
        // both places.
        EXPECT_EQ(c.own ? hosts : own, nullptr);
        EXPECT_EQ(settings->GetInt(1013, 0), c.own ? 1 : 0);
        EXPECT_EQ(host->GetUseEnvironmentMap() != 0, !c.own);
        host->endCommandPanelEdit();
    }
}

TEST_F(SunTranslationTest, ASunAndSkySceneRendersThroughTheCommandLineRenderer) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    // The calls run in order, so each object exists before a later call names it.
    for (const char* c : {"createBox(\"Ground\", 200)", "moveNode(\"Ground\", [0, 0, -100])",
                          "createStandardMaterial(\"Ground\", [0.5, 0.5, 0.5], \"\")", "createSphere(\"Ball\", 20)",
                          "moveNode(\"Ball\", [0, 0, 20])", "createStandardMaterial(\"Ball\", [0.8, 0.8, 0.8], \"\")",
                          "createSun(\"Sun\", [1, 0, 1])", "setEnvironmentSky()", "setSkyParameter(\"turbidity\", \"3\")",
                          "createCamera(\"View\", 0.8)", "moveNode(\"View\", [0, -150, 60])", "lookAt(\"View\", [0, 0, 10])",
                          "setRenderSize(96, 72)", "setRendererParameter(\"progressive.passLimit\", \"8\")",
                          "setRendererParameter(\"colorMap.simpleExposure\", \"-10\")"}) {
        const Host::CallOutcome outcome =
            Host::CallPublishedFunction(Host::toHost(String::fromUtf8(std::string("fakehost.") + c)));
        ASSERT_TRUE(outcome.ok) << c << ": " << Host::fromHost(outcome.text).toUtf8();
    }
    // The frame's mean brightness of the sky (top rows) and of the ground (bottom rows).
    auto render = [&](const std::string& name, double& sky, double& ground) {
        const std::string scene = folder + "/" + name + ".vxs";
        ASSERT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(scene)).c_str()));
        // The render runs in a separate process that gets the scene through the saved file, so the
        // sun, the sky and their parameters must also survive saving and loading.
        const ProgramRun run = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" +
                                          shellQuoted(folder + "/cfg") + " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) +
                                          " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:View " +
                                          shellQuoted(scene) + " -o:" + shellQuoted(folder + "/" + name + ".exr"));
        // A failure leaves only this lambda. The sums are not reset until further down, so the
        // caller's zeros remain and its checks for positive brightness fail as well.
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(run.output.find("has no translator"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Duplicate active sun"), std::string::npos) << run.output;
        const Image frame(FilePath(String::fromUtf8(folder + "/" + name + ".exr")), ImageFormat::FROM_FILE_NAME);
        const int w = frame.descriptor().width;
        const int h = frame.descriptor().height;
        // Rows from the bottom. The ground's top face fills the band below the middle (its
        // front face, which the sun does not reach, the bottom rows); the sky the top rows.
        sky = ground = 0.0;
        // At 96 by 72 these are rows 68 to 71, 384 pixels, which matches the divisor 4 * w.
        for (int y = h - 4; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                sky += frame.getRgba(x, y).average();
            }
        }
        for (int y = h / 2 - 12; y < h / 2 - 4; ++y) {
            // Takes the left and right quarters of each row and leaves out the middle half, where
            // the ball stands. At 96 by 72 that is rows 24 to 31 with 48 pixels each, again 384,
            // matching 8 * (w / 2).
            for (int x = 0; x < w / 4; ++x) {
                ground += frame.getRgba(x, y).average() + frame.getRgba(w - 1 - x, y).average();
            }
        }
        sky /= 4.0 * w;
        ground /= 8.0 * (w / 2);
    };
    double sky = 0.0, ground = 0.0;
    render("sun", sky, ground);
    EXPECT_TRUE(std::isfinite(sky) && std::isfinite(ground));
    EXPECT_GT(sky, 0.0);
    EXPECT_GT(ground, 0.0);
    // Without the sun only the sky lights the ground: far darker.
    const Host::CallOutcome off = Host::CallPublishedFunction(u"fakehost.setObjectParameter(\"Sun\", \"on\", \"0\")");
    ASSERT_TRUE(off.ok) << Host::fromHost(off.text).toUtf8();
    double skyOnly = 0.0, groundSkyOnly = 0.0;
    render("nosun", skyOnly, groundSkyOnly);
    // The sky must light the ground by itself; a zero here would make the comparison below pass
    // for any lit ground.
    EXPECT_GT(groundSkyOnly, 0.0);
    // The first render holds sun and sky light together, so more than twice the sky's share means
    // that the sun adds more than the sky does.
    EXPECT_GT(ground, 2.0 * groundSkyOnly);
}

} // namespace
} // namespace Velmix

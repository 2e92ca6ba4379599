// The sun object: its block, its colour in the three modes against the core's sky model, the
// obsolete colour modes, the adaptation of blocks saved by older versions (once), the viewport
// gizmo as recorded (primitive counts, sizes, colours, bounding boxes, hit tests, and a drawing
// against its golden picture), targeting, creation by mouse and the rollout.

#include "hostutils/SunObject/SunObject.h"

#include "base/geometry/MathConstants.h"

#include "core/api/SkyShader.h"
#include "core/api/Sun.h"
#include "host/app/FunctionPublishing.h"
#include "host/app/Interface.h"
#include "host/objects/Controller.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "host/testing/PictureCompare.h"
#include "host/ui/Dialogs.h"
#include "host/ui/RenderItems.h"
#include "host/ui/UiDrawing.h"
#include "host/ui/UiScript.h"
#include "host/ui/Viewports.h"
#include "hostutils/SkyTex/SkyTex.h"

#include <cmath>

namespace Velmix {
namespace {

namespace P = Contract::SunParam;
using Host::Point3;


/// A node transform whose z axis points at the elevation (degrees above the horizon) and
/// azimuth (degrees from +x), at the position.
Host::Matrix3 pointingAt(float elevation, float azimuth, const Point3& at = Point3(0, 0, 0), float scale = 1.f) {
    // Degrees become radians, then spherical coordinates give a unit vector. Elevation 30 with
    // azimuth 0 gives z = (0.866, 0, 0.5); elevation 90 points straight up whatever the azimuth.
    const float e = elevation * Math::PI / 180.f, a = azimuth * Math::PI / 180.f;
    const Point3 z(std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e));
    // World up crossed with z gives a horizontal x axis, so the node has no roll. When z is
    // exactly vertical the cross product is zero and has no direction; the branch below then takes
    // world x, without which the matrix would have no usable x and y rows.
    Point3 x = Host::Normalize(Host::CrossProd(Point3(0, 0, 1), z));
    if (x.Length() == 0.f) {
        x = Point3(1, 0, 0);
    }
    // The rows are the node's axes, with y = z cross x keeping them right-handed. The scale
    // multiplies the three axes but not the position, so callers that need a direction from a
    // scaled node must normalise row 2 first.
    return Host::Matrix3(x * scale, Host::CrossProd(z, x) * scale, z * scale, at);
}

// A tolerance of 0 demands exactly equal components. The checks are non-fatal, so a mismatch in x
// still lets y and z be reported; `what` names the case in the message.
void expectNear(const Point3& a, const Point3& b, float tolerance, const std::string& what = "") {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

/// The core's mean disc colour for the direction and sky settings (ground never lit by the sky).
Rgb coreSunColour(const Dir& direction, SkyParams params, int samples) {
    // The settings arrive by value, so forcing this flag off leaves the caller's copy alone.
    // Callers may pass settings with the flag on or off and get the same reference colour.
    params.skyAffectGround = false;
    Sun sun;
    sun.dirTo = direction;
    SkyShader shader;
    // The shader is given the addresses of two locals, so it is set up and asked within this
    // function and does not outlive them.
    shader.init(&params, &sun);
    return shader.avgSunColor(samples);
}

// Gives each test a fresh scene with one sun on a node named Sun. `sun` and `node` are plain
// pointers into that scene: a test that resets the scene or loads a file must fetch both again
// before it uses them or calls block() or drawn().
class SunObjectTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        for (int i = 0; i < 30; ++i) {
            // The classes are registered under the module name that TearDown passes to
            // RemoveModule. The two names must stay the same, or the registrations would carry
            // over into the next test.
            Host::GetClassDirectory().AddClass(static_cast<Host::ClassDesc2*>(utilityClassDesc(i)), u"utilities");
        }
        // Gamma correction is switched off so that display colours can be compared directly with
        // linear values, often with zero tolerance. The switch is global to the host, which is why
        // TearDown turns it on again.
        Host::gammaMgr.Enable(0);
        sun = make();
        node = host->CreateObjectNode(sun, u"Sun");
    }
    void TearDown() override {
        Host::gammaMgr.Enable(1);
        // The prepared message box answer outlives a test too. It is put back to 0 so that an OK
        // or Cancel chosen by one test does not answer a question raised in the next.
        Host::SetMessageBoxAnswer(0);
        // Editing ends before the scene is reset, so the command panel is no longer open on a sun
        // whose scene is being cleared.
        host->endCommandPanelEdit();
        host->resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
        HostFixture::TearDown();
    }
    // The pointer passes through Animatable before it is narrowed to SunObject. SunObject has more
    // than one base class, so the cast has to start from the base the pointer stands for to arrive
    // at the right address.
    static SunObject* make() { return static_cast<SunObject*>(static_cast<Host::Animatable*>(getSunObjectCd()->Create(0))); }
    // The block is looked up through `sun` at each call, so after a test reassigns `sun` to a
    // loaded object this returns the loaded object's block.
    Host::IParamBlock2* block() { return sun->pblock; }
    /// What the sun draws into the viewport.
    std::vector<Host::ViewportPrimitive> drawn() {
        // The recording is cleared first, so the result holds just what this one Display call at
        // time 0 drew. It also discards whatever an earlier redraw recorded, so copy that out
        // before calling this.
        Host::GraphicsWindow* gw = host->viewport().getGW();
        gw->clearRecording();
        EXPECT_EQ(sun->Display(0, node, &host->viewport(), 0), 0);
        return gw->recording().primitives;
    }
    /// A view from the side, looking at the sun's node.
    void lookFromTheSide(const Point3& eye, const Point3& at) {
        Host::Testing::lookAt(host->viewport(), eye, at, 200, 150);
        host->viewport().getGW();
    }
    // The dialog of the first rollout page. It has something to return once editInCommandPanel has
    // opened the sun.
    Host::HWND page() { return host->commandPanel().GetPanelDlg(0); }
    // Runs one command of the user-interface script against the command panel. The error text is
    // dropped, so a failing command shows only as a false result; callers assert on it.
    bool ui(const char16_t* command) {
        Host::UiScript script(host->commandPanel());
        Host::MSTR error;
        return script.run(command, error);
    }

    SunObject* sun = nullptr;
    Host::INode* node = nullptr;
    TestDirectory directory;
};

TEST_F(SunObjectTest, ANewSunHasTheBlocksDefaultsAndAnswersTheLightQueries) {
    EXPECT_EQ(block()->GetVersion(), SunObject::BLOCK_VERSION);
    struct Value {
        Host::ParamID id;
        float expected;
    };
    // The table holds switches and modes as floats so that one struct serves both loops. Small
    // whole numbers are exact in a float, so the cast back to int loses nothing. Colour mode 2 is
    // the realistic one.
    for (const Value& v : {Value{P::ON, 1}, Value{P::VISIBLE_DIRECTLY, 1}, Value{P::VISIBLE_REFL, 1},
                           Value{P::VISIBLE_REFR, 1}, Value{P::COLOR_MODE, 2}, Value{P::SEPARATE_SAMPLING, 1},
                           Value{P::TEXTURED, 0}, Value{P::EXCLUDE_LIST_INCLUDE, 0}, Value{P::TARGETED, 0}}) {
        EXPECT_EQ(block()->GetInt(v.id, 0), int(v.expected)) << v.id;
    }
    for (const Value& v : {Value{P::INTENSITY, 1.f}, Value{P::BLACKBODY_TEMPERATURE, 6500.f},
                           Value{P::SIZE_MULTIPLIER, 1.f}, Value{P::TARGET_DISTANCE, 0.f}}) {
        EXPECT_EQ(block()->GetFloat(v.id, 0), v.expected) << v.id;
    }
    EXPECT_EQ(block()->GetColor(P::COLOR_DIRECT, 0).g, 0.95f);
    EXPECT_EQ(block()->Count(P::EXCLUDE_LIST), 0);
    EXPECT_EQ(Host::MSTR(sun->GetObjectName()), u"VelmixSun");
    EXPECT_EQ(sun->ClassID(), Contract::SUN_CLASS_ID);
    // A free sun reports its targetDistance, which is 0 in a new block; no target node is needed
    // for an answer.
    EXPECT_EQ(sun->GetTDist(0), 0.f);
    // A switched-off sun gives no intensity whatever the block holds.
    Host::Interval valid = Host::FOREVER;
    // An intensity other than the default 1 shows that the answer comes from the block. Switching
    // the sun off then gives 0 while the 3 stays stored.
    block()->SetValue(P::INTENSITY, 0, 3.f);
    EXPECT_EQ(sun->GetIntensity(0, valid), 3.f);
    sun->SetUseLight(0);
    EXPECT_EQ(sun->GetUseLight(), 0);
    EXPECT_EQ(sun->GetIntensity(0, valid), 0.f);
    block()->SetValue(P::VISIBLE_REFL, 0, 0);
    EXPECT_EQ(sun->GetAffectSpecular(), 0);
    // The renderer plug-in reaches the colour through the contract.
    EXPECT_NE(dynamic_cast<Contract::SunSource*>(static_cast<Host::Object*>(sun)), nullptr);
}

TEST_F(SunObjectTest, OtherPlugInsAndTheDaylightSystemReachTheSunThroughItsInterfaces) {
    // The scale of 2 and the offset are there on purpose: evalSun must return the node's object
    // matrix as it is, scale included, yet take the sun's direction from the axis regardless of
    // its length.
    node->SetNodeTM(0, pointingAt(25.f, 10.f, Point3(1, 2, 3), 2.f));
    block()->SetValue(P::SIZE_MULTIPLIER, 0, 3.f);
    auto* fp = static_cast<Contract::IEmbrixSunInterface*>(sun->GetInterface(Contract::IEmbrixSunInterface::ID));
    ASSERT_NE(fp, nullptr);
    Host::Matrix3 tm;
    Rgb colour;
    float size = 0.f;
    EXPECT_TRUE(fp->evalSun(0, node, tm, colour, size));
    EXPECT_EQ(tm, node->GetObjectTM(0));
    EXPECT_EQ(size, 3.f);
    // Row 2 of the returned matrix has length 2 here, so it is normalised before it serves as a
    // direction.
    const Point3 z = Host::Normalize(tm.GetRow(2));
    Host::Interval valid = Host::FOREVER;
    // Exact equality holds because both sides use no sky map and the same 1000 samples. Changing
    // the sample count on one side alone could change the realistic colour and break the match.
    EXPECT_EQ(colour.g(), sun->evalSunColor(0, nullptr, Dir(z.x, z.y, z.z), valid, 1000).g());
    EXPECT_EQ(sun->GetInterface(Host::Interface_ID(1, 2)), nullptr);
    // The daylight system takes the class as a sun, never as a sky.
    auto* natural = static_cast<Host::FPInterface*>(
        Host::GetInterface(Host::LIGHT_CLASS_ID, Contract::SUN_CLASS_ID, Contract::NATURAL_LIGHT_CLASS_INTERFACE_ID));
    ASSERT_NE(natural, nullptr);
    struct Case {
        const char16_t* function;
        bool answer;
    };
    for (const Case& c : {Case{u"isSun", true}, Case{u"isSky", false}}) {
        // The function is found by its published name and invoked by the id found there, as a
        // caller that knows only the names would do. The answer comes back as an integer, any
        // non-zero value meaning yes.
        const Host::FPFunctionDef* f = natural->GetDesc()->FindFunction(c.function);
        ASSERT_NE(f, nullptr);
        Host::FPValue result;
        Host::FPParams none;
        EXPECT_EQ(natural->Invoke(f->ID, result, &none), Host::FPS_OK);
        EXPECT_EQ(result.i != 0, c.answer);
    }
}

TEST_F(SunObjectTest, DirectAndKelvinColoursAreScaledToRadianceOnlyForTheRenderer) {
    Host::Interval valid = Host::FOREVER;
    block()->SetValue(P::COLOR_MODE, 0, int(P::DIRECT));
    block()->SetValue(P::COLOR_DIRECT, 0, Host::Color(0.5f, 0.25f, 1.f));
    // In direct mode the colour does not depend on the direction or the sample count, so arbitrary
    // values will do. Red must come out as 0.5 times the radiance scale.
    Rgb c = sun->evalSunColor(0, nullptr, Dir(0, 0, 1), valid, 10);
    EXPECT_EQ(c.r(), 0.5f * Contract::SUN_RADIANCE_SCALE);
    EXPECT_EQ(c.b(), 1.f * Contract::SUN_RADIANCE_SCALE);
    // The same setting read for display carries no radiance scale: exactly (0.5, 0.25, 1), given
    // that SetUp has switched gamma correction off.
    expectNear(sun->GetRGBColor(0, valid), Point3(0.5f, 0.25f, 1.f), 0.f);

    block()->SetValue(P::COLOR_MODE, 0, int(P::KELVIN));
    struct Case {
        float kelvin;
        bool reddish;
    };
    // The temperatures lie well to either side of the neutral white near 6500 K: 1200 and 3000
    // must be redder than blue, 12000 and 20000 bluer than red. That catches swapped channels as
    // well as a wrong curve.
    for (const Case& k : {Case{1200.f, true}, Case{3000.f, true}, Case{12000.f, false}, Case{20000.f, false}}) {
        block()->SetValue(P::BLACKBODY_TEMPERATURE, 0, k.kelvin);
        const Rgb expected = sunKelvinToRgb(k.kelvin);
        // Normalised to its largest channel, never negative (a cool black body's blue is).
        EXPECT_EQ(std::max(expected.r(), std::max(expected.g(), expected.b())), 1.f) << k.kelvin;
        EXPECT_GE(std::min(expected.r(), std::min(expected.g(), expected.b())), 0.f) << k.kelvin;
        EXPECT_EQ(expected.r() > expected.b(), k.reddish) << k.kelvin;
        c = sun->evalSunColor(0, nullptr, Dir(0, 0, 1), valid, 10);
        EXPECT_EQ(c.g(), expected.g() * Contract::SUN_RADIANCE_SCALE) << k.kelvin;
        expectNear(sun->GetRGBColor(0, valid), Point3(expected.r(), expected.g(), expected.b()), 0.f);
    }
    // The host's gamma correction applies to the display colour only.
    Host::gammaMgr.Enable(1);
    // At 20000 K blue is the largest channel and equals 1, which any gamma leaves at 1. The checks
    // below therefore use red, which is below 1 and does change under the power 1/2.2.
    const Rgb expected = sunKelvinToRgb(20000.f);
    const Point3 shown = sun->GetRGBColor(0, valid);
    EXPECT_NEAR(shown.x, std::pow(expected.r(), 1.f / 2.2f), 1e-5f);
    EXPECT_NEAR(sun->evalSunColor(0, nullptr, Dir(0, 0, 1), valid, 10).r(), expected.r() * Contract::SUN_RADIANCE_SCALE,
                1e-3f);
}

TEST_F(SunObjectTest, TheRealisticColourIsTheCoreSkyModelsSunAtEveryElevation) {
    Host::Interval valid = Host::FOREVER;
    auto* sky = static_cast<SkyTex*>(static_cast<Host::Animatable*>(getSkyTexCd()->Create(0)));
    // The map is made the scene's environment on purpose. Its model and turbidity differ from the
    // default settings, so the calls below that pass no sky show that the sun does not pick up the
    // environment map by itself but uses the default sky settings.
    host->SetEnvironmentMap(sky);
    sky->pblock->SetValue(SkyTex::SKY_MODEL, 0, int(SkyParams::PREETHAM));
    sky->pblock->SetValue(SkyTex::TURBIDITY, 0, 5.f);
    // The core's settings are written out to match the map. The map's ground colour is left as
    // created, so the value here has to follow the map's default if that ever changes.
    SkyParams preetham;
    preetham.skyModel = SkyParams::PREETHAM;
    preetham.turbidity = 5.f;
    preetham.groundColor = Rgb(0.2f, 0.2f, 0.2f, 1.f);
    // Starting at 0 lets the first elevation pass. The elevations must stay in falling order, 75,
    // 30, 5, because each red-to-blue ratio is required to exceed the one before.
    float lastRedOverBlue = 0.f;
    for (const float elevation : {75.f, 30.f, 5.f}) {
        SCOPED_TRACE(elevation);
        const Host::Matrix3 tm = pointingAt(elevation, 40.f);
        const Point3 z = tm.GetRow(2);
        const Dir direction(z.x, z.y, z.z);
        // The three channels are compared exactly with the core's, so both sides must take the
        // same 1000 samples. No sky is passed, which stands for default SkyParams.
        const Rgb own = sun->evalSunColor(0, nullptr, direction, valid, 1000);
        const Rgb core = coreSunColour(direction, SkyParams(), 1000);
        EXPECT_EQ(own.r(), core.r());
        EXPECT_EQ(own.g(), core.g());
        EXPECT_EQ(own.b(), core.b());
        // With a sky map, its settings (the ground's lighting never goes through).
        sky->pblock->SetValue(SkyTex::AFFECT_GROUND, 0, 1);
        // The map now asks for the ground to be lit by the sky, while coreSunColour forces that
        // off. Equal results mean evalSunColor drops the setting on its way to the core.
        const Rgb withSky = sun->evalSunColor(0, sky, direction, valid, 1000);
        EXPECT_EQ(withSky.g(), coreSunColour(direction, preetham, 1000).g());
        // The sun reddens towards the horizon.
        EXPECT_GT(core.r() / core.b(), lastRedOverBlue);
        lastRedOverBlue = core.r() / core.b();
        // The display colour: the node's direction at 50 samples, scaled to the display range; a
        // scaled node shines from the same direction.
        for (const float scale : {1.f, 4.f}) {
            // At scale 4 the node's z axis has length 4. The expected colour is the same for both
            // scales, so GetRGBColor has to reduce the axis to a unit direction first.
            node->SetNodeTM(0, pointingAt(elevation, 40.f, Point3(0, 0, 0), scale));
            // The display colour uses 50 samples, not the 1000 above, so its reference is computed
            // anew. Dividing by the radiance scale undoes the factor the renderer's value carries.
            const Rgb expected = coreSunColour(direction, SkyParams(), SunObject::DISPLAY_SAMPLES) *
                                 (1.f / Contract::SUN_RADIANCE_SCALE);
            // The tolerance is relative to the brightness of the expected colour, so a dim sun at
            // 5 degrees is checked as strictly as a bright one at 75.
            expectNear(sun->GetRGBColor(0, valid), Point3(expected.r(), expected.g(), expected.b()),
                       1e-5f * expected.average(), "scale " + std::to_string(scale));
        }
    }
}

TEST_F(SunObjectTest, AnObsoleteColourModeWarnsOnceAndBecomesRealistic) {
    Host::Interval valid = Host::FOREVER;
    for (const int obsolete : {3, 4}) {
        block()->SetValue(P::COLOR_MODE, 0, obsolete);
        host->setQuiet(false);
        // The list of shown message boxes keeps growing, so the count is taken beforehand and
        // compared afterwards. Each pass of the loop expects exactly one more box: the warning
        // belongs to one rewrite and is not silenced for the rest of the session.
        const std::size_t before = Host::MessageBoxesShown().size();
        sun->GetRGBColor(0, valid);
        EXPECT_EQ(block()->GetInt(P::COLOR_MODE, 0), int(P::REALISTIC));
        // The first query has already rewritten the mode to realistic, so these later queries, by
        // the renderer's path and the display's, find nothing obsolete and stay silent.
        sun->evalSunColor(0, nullptr, Dir(0, 0, 1), valid, 10);
        sun->GetRGBColor(0, valid);
        const std::vector<Host::MSTR> shown = Host::MessageBoxesShown();
        ASSERT_EQ(shown.size(), before + 1) << obsolete;
        EXPECT_NE(shown.back().find(u"Obsolete sun parameters detected. Please resave"), Host::MSTR::npos);
    }
    // In quiet mode only the rewrite.
    host->setQuiet(true);
    block()->SetValue(P::COLOR_MODE, 0, 3);
    const std::size_t before = Host::MessageBoxesShown().size();
    sun->evalSunColor(0, nullptr, Dir(0, 0, 1), valid, 10);
    EXPECT_EQ(Host::MessageBoxesShown().size(), before);
    EXPECT_EQ(block()->GetInt(P::COLOR_MODE, 0), int(P::REALISTIC));
    // A value no version wrote renders as realistic and stays as it is; no host query fails.
    const Rgb realistic = sun->evalSunColor(0, nullptr, Dir(0, 0, 1), valid, 10);
    block()->SetValue(P::COLOR_MODE, 0, 7);
    // Mode 7 must give the same green as realistic mode for the same direction and samples. Unlike
    // 3 and 4 it is left in the block, so the colour code needs a fallback that does not write.
    EXPECT_EQ(sun->evalSunColor(0, nullptr, Dir(0, 0, 1), valid, 10).g(), realistic.g());
    EXPECT_EQ(block()->GetInt(P::COLOR_MODE, 0), 7);
}

TEST_F(SunObjectTest, BlocksOfOlderVersionsAreAdaptedOnceAfterLoading) {
    // Old azimuth 90 and angle from the zenith 60 (degrees in the oldest layout), the old
    // targeting switch on with distance 500, and `targeted` set though the node has no target.
    const float toRadians = Math::PI / 180.f;
    struct Case {
        const char* name;
        int version;
        bool oldSwitch;
        bool anglesConverted;
        bool baked;
        bool targetedCorrected;
    };
    // The rows pin the version ranges. 900 and 1200 get the full treatment: degrees to radians,
    // baking if the old switch is on, and the targeted correction. 1000 already holds radians but
    // is still baked. 1001 gets the targeted correction alone. 1002 and 1102 stay as they are, so
    // a rule such as "anything above the current version is converted" would fail on 1102.
    for (const Case& c : {Case{"oldest layout", 900, true, true, true, true},
                          Case{"oldest layout, switch off", 900, false, true, false, true},
                          Case{"newer than known", 1200, true, true, true, true},
                          Case{"1000", 1000, true, false, true, true}, Case{"1001", 1001, true, false, false, true},
                          Case{"1002", 1002, true, false, false, false}, Case{"1102", 1102, true, false, false, false}}) {
        SCOPED_TRACE(c.name);
        host->resetScene();
        sun = make();
        node = host->CreateObjectNode(sun, u"Sun");
        // The node starts unrotated, so its z axis is (0, 0, 1). A sun that is not baked must
        // still show that axis after loading, and the position must survive in either case.
        node->SetNodeTM(0, Host::Matrix3::Translation(Point3(10, 20, 30)));
        // The same 60 degrees are stored as 60 or as about 1.0472, depending on the unit the
        // version's layout holds. After loading both must read 1.0472.
        const float storedZenith = c.anglesConverted ? 60.f : 60.f * toRadians;
        const float storedAzimuth = c.anglesConverted ? 90.f : 90.f * toRadians;
        block()->SetValue(P::OLD_ZENITH_ANGLE, 0, storedZenith);
        block()->SetValue(P::OLD_AZIMUTH, 0, storedAzimuth);
        block()->SetValue(P::OLD_TARGETED, 0, c.oldSwitch ? 1 : 0);
        block()->SetValue(P::OLD_DISTANCE, 0, 500.f);
        // Only the value: the node has no target.
        Host::ParamBlockDesc2* desc = block()->GetDesc();
        // Setting the parameter normally calls the accessor, which would create a target node and
        // move the sun. The accessor is taken off for this one write to get a set flag with no
        // target. The descriptor serves the other suns of the class as well, so the accessor goes
        // back at once.
        Host::PBAccessor* accessor = desc->GetParamDef(P::TARGETED).accessor;
        const_cast<Host::ParamDef&>(desc->GetParamDef(P::TARGETED)).accessor = nullptr;
        block()->SetValue(P::TARGETED, 0, 1);
        const_cast<Host::ParamDef&>(desc->GetParamDef(P::TARGETED)).accessor = accessor;
        const std::string path = (directory.native() / ("v" + std::to_string(c.version) + ".vxs")).string();
        // The file records the descriptor's version, so changing it while saving makes a file that
        // claims to be of the older version. It is restored before the assertion, because a failed
        // ASSERT leaves the function and would leave the class with the wrong version.
        desc->version = c.version;
        const bool saved = host->SaveToFile(Host::toHost(String::fromUtf8(path)).c_str());
        desc->version = SunObject::BLOCK_VERSION;
        ASSERT_TRUE(saved);
        ASSERT_TRUE(host->LoadFromFile(Host::toHost(String::fromUtf8(path)).c_str()))
            << Host::fromHost(host->GetLastFileError()).toUtf8();
        // Loading replaces the scene, so the earlier `node` and `sun` no longer apply. Both are
        // found again by name before block() is used.
        node = host->GetINodeByName(u"Sun");
        ASSERT_NE(node, nullptr);
        sun = dynamic_cast<SunObject*>(node->GetObjectRef());
        ASSERT_NE(sun, nullptr);
        EXPECT_NEAR(block()->GetFloat(P::OLD_ZENITH_ANGLE, 0), 60.f * toRadians, 1e-6f);
        EXPECT_NEAR(block()->GetFloat(P::OLD_AZIMUTH, 0), 90.f * toRadians, 1e-6f);
        // Baking takes the old distance over into targetDistance. Where nothing is baked, the new
        // parameter keeps its default 0 and the old 500 stays unused, also when the old switch is
        // off.
        EXPECT_EQ(block()->GetFloat(P::TARGET_DISTANCE, 0), c.baked ? 500.f : 0.f);
        // Baked: the node's z axis where the angles say, at its old place.
        const Host::Matrix3 tm = node->GetNodeTM(0);
        expectNear(tm.GetTrans(), Point3(10, 20, 30), 1e-4f);
        // With zenith angle 60 and azimuth 90 the direction is (sin 60 cos 90, sin 60 sin 90, cos
        // 60) = (0, 0.866, 0.5).
        const Point3 z = c.baked ? Point3(0.f, std::sin(60.f * toRadians), std::cos(60.f * toRadians)) : Point3(0, 0, 1);
        expectNear(tm.GetRow(2), z, 1e-5f);
        EXPECT_EQ(block()->GetInt(P::TARGETED, 0), c.targetedCorrected ? 0 : 1);

        // Saved again and reloaded, nothing is converted a second time.
        const std::string again = path + "-again.vxs";
        // This save records the current version, so the loader must leave the block alone.
        // Converting the angles again would turn 1.0472 into about 0.0183, which the check after
        // the reload would catch.
        ASSERT_TRUE(host->SaveToFile(Host::toHost(String::fromUtf8(again)).c_str()));
        ASSERT_TRUE(host->LoadFromFile(Host::toHost(String::fromUtf8(again)).c_str()));
        node = host->GetINodeByName(u"Sun");
        sun = dynamic_cast<SunObject*>(node->GetObjectRef());
        EXPECT_NEAR(block()->GetFloat(P::OLD_ZENITH_ANGLE, 0), 60.f * toRadians, 1e-6f);
        expectNear(node->GetNodeTM(0).GetRow(2), z, 1e-5f);
    }
}

TEST_F(SunObjectTest, AnimatedOldAnglesAreBakedIntoAKeyPerFrameOverTheAnimationRange) {
    const Host::TimeValue frame = Host::GetTicksPerFrame();
    const float toRadians = Math::PI / 180.f;
    struct Case {
        const char* name;
        int version;
        bool animated;
        int keys;
    };
    // Animated: the azimuth turns from 0 to 90 degrees over frames 0 to 10 of a 20-frame range,
    // so frames 0 to 10 get keys and the rest holds; unanimated: one key. The oldest layout
    // holds degrees, at every key.
    for (const Case& c : {Case{"animated", 1000, true, 11}, Case{"unanimated", 1000, false, 1},
                          Case{"animated, oldest layout", 900, true, 11}}) {
        SCOPED_TRACE(c.name);
        host->resetScene();
        // The range goes to twice the length of the animation. Baking covers the range, and the
        // frames after 10, where the angle no longer changes, must not receive keys.
        host->SetAnimRange(Host::Interval(0, 20 * frame));
        sun = make();
        node = host->CreateObjectNode(sun, u"Sun");
        node->SetNodeTM(0, Host::Matrix3::Translation(Point3(10, 20, 30)));
        // The oldest layout stores degrees, so a unit of 1 keeps 60 as 60; version 1000 stores
        // radians. The factor is applied to the animated value as well, since each key needs the
        // conversion.
        const float unit = c.version < 1000 ? 1.f : toRadians;
        block()->SetValue(P::OLD_ZENITH_ANGLE, 0, 60.f * unit);
        block()->SetValue(P::OLD_AZIMUTH, 0, 0.f);
        if (c.animated) {
            // Only while animate mode is on does setting a value at frame 10 create a key;
            // otherwise it would change the constant value. The mode is global, so it is switched
            // off again right after the one write.
            Host::SetAnimateMode(true);
            block()->SetValue(P::OLD_AZIMUTH, 10 * frame, 90.f * unit);
            Host::SetAnimateMode(false);
        }
        // The old targeting switch is what makes the loader bake the angles into the node's
        // transform. The current `targeted` parameter stays off here.
        block()->SetValue(P::OLD_TARGETED, 0, 1);
        const std::string path = (directory.native() / (std::string(c.name) + ".vxs")).string();
        Host::ParamBlockDesc2* desc = block()->GetDesc();
        desc->version = c.version;
        const bool saved = host->SaveToFile(Host::toHost(String::fromUtf8(path)).c_str());
        desc->version = SunObject::BLOCK_VERSION;
        ASSERT_TRUE(saved);
        ASSERT_TRUE(host->LoadFromFile(Host::toHost(String::fromUtf8(path)).c_str()))
            << Host::fromHost(host->GetLastFileError()).toUtf8();
        EXPECT_FALSE(Host::IsAnimateModeOn()) << "the animate mode is as it was";
        node = host->GetINodeByName(u"Sun");
        ASSERT_NE(node, nullptr);
        Host::Control* controller = node->GetTMController();
        ASSERT_NE(controller, nullptr);
        // A fatal check, because the loop below reads as many keys as the case names. An
        // unanimated sun must have one key, not one for each frame of the range.
        ASSERT_EQ(controller->NumKeys(), c.keys);
        for (int k = 0; k < c.keys; ++k) {
            EXPECT_EQ(controller->GetKeyTime(k), k * frame);
        }
        // At every frame the z axis points where the angles of that frame say, from the same place.
        for (const int f : {0, 3, 10, 15}) {
            // The azimuth advances 9 degrees a frame: 27 at frame 3, 90 at frame 10, and still 90
            // at frame 15, where the min holds it.
            const float phi = c.animated ? std::min(f, 10) * 9.f * toRadians : 0.f;
            const float theta = 60.f * toRadians;
            const Host::Matrix3 tm = node->GetNodeTM(f * frame);
            expectNear(tm.GetTrans(), Point3(10, 20, 30), 1e-4f, std::to_string(f));
            expectNear(Host::Normalize(tm.GetRow(2)),
                       Point3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)), 1e-4f,
                       std::to_string(f));
        }
    }
}

TEST_F(SunObjectTest, TheGizmoIsTheDiscRaysAndStarWithALineToTheNodeOrToTheTarget) {
    const float d = 500.f;
    // The disc's radius is the distance times the sine of the half angle. The size multiplier
    // keeps its default 1, so no further factor appears here.
    const float radius = d * std::sin((1.f + 1e-6f) * Sun::PROJECTED_HALF_ANGLE);
    block()->SetValue(P::TARGET_DISTANCE, 0, d);
    node->SetNodeTM(0, Host::Matrix3::Translation(Point3(5, 6, 7)));
    struct Case {
        const char* name;
        bool targeted;
        bool on;
        bool selected;
        int closed;
        int segments;
        Point3 colour;
        float bottom;
        float top;
    };
    const Point3 yellow(1, 1, 0);
    // Both kinds draw 17 segments, since the blue target line takes the place of the free sun's
    // own line. The free sun has two more closed outlines, for its arrow head. Heights are in the
    // node's space: a free sun's disc is at +d above the node, while a targeted sun is the node
    // itself, at 0, with its line reaching down to -d.
    for (const Case& c : {Case{"free, on", false, true, false, 4, 17, yellow, 0.f, d},
                          Case{"free, off", false, false, false, 4, 17, Point3(0, 0, 0), 0.f, d},
                          Case{"free, selected", false, true, true, 4, 17, Host::GetUIColor(Host::COLOR_SELECTION), 0.f, d},
                          Case{"targeted", true, true, false, 2, 17, yellow, -d, 0.f}}) {
        SCOPED_TRACE(c.name);
        sun->SetUseLight(c.on ? 1 : 0);
        // This write runs the accessor, so in the targeted case a target node appears at (5, 6, 7)
        // and the sun's node moves up by 500 to (5, 6, 507).
        block()->SetValue(P::TARGETED, 0, c.targeted ? 1 : 0);
        Host::INodeTab selection;
        selection.Append(1, &node);
        // The selection of the previous pass is dropped first; otherwise the case after the
        // selected one would be drawn in the selection colour.
        host->ClearNodeSelection();
        if (c.selected) {
            host->SelectNodeTab(selection, 1);
        }
        const std::vector<Host::ViewportPrimitive> primitives = drawn();
        int closed = 0, segments = 0;
        for (const Host::ViewportPrimitive& p : primitives) {
            closed += p.kind == Host::ViewportPrimitive::POLYLINE && p.closed;
            segments += p.kind == Host::ViewportPrimitive::SEGMENT;
        }
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(segments, c.segments);
        ASSERT_GE(primitives.size(), 2u);
        // The disc: 32 points of the radius at the sun's height; the star: 16 points alternating
        // between 0.039 D and 0.06 D.
        const float z0 = c.targeted ? 0.f : d;
        // The checks rely on the drawing order: disc first, star second, and the line to the
        // target last. Reordering the drawing code means changing these indices.
        const Host::ViewportPrimitive& disc = primitives[0];
        ASSERT_EQ(disc.points.size(), 32u);
        for (const Point3& p : disc.points) {
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), radius, 1e-3f);
            EXPECT_NEAR(p.z, z0, 1e-3f);
        }
        const Host::ViewportPrimitive& star = primitives[1];
        ASSERT_EQ(star.points.size(), 16u);
        // For a distance of 500 the star's points alternate between 19.5 and 30 units from the
        // axis, beginning with the inner one.
        EXPECT_NEAR(std::hypot(star.points[0].x, star.points[0].y), 0.039f * d, 1e-3f);
        EXPECT_NEAR(std::hypot(star.points[1].x, star.points[1].y), 0.06f * d, 1e-3f);
        // The gizmo's colour; a targeted sun's line towards its target is blue.
        ASSERT_FALSE(disc.colours.empty());
        expectNear(disc.colours[0], c.colour, 1e-6f);
        const Host::ViewportPrimitive& last = primitives.back();
        ASSERT_FALSE(last.colours.empty());
        expectNear(last.colours[0], c.targeted ? Point3(76.f / 255.f, 180.f / 255.f, 252.f / 255.f) : c.colour, 1e-6f);
        if (c.targeted) {
            // Down its own -z axis to the target.
            ASSERT_EQ(last.points.size(), 2u);
            expectNear(last.points[1], Point3(0, 0, -d), 1e-3f);
        }
        EXPECT_EQ(sun->gizmoColour(node), c.colour);
        // The bounding box spans the drawing.
        Host::Box3 box;
        // The outer star points set the width, 30 to each side, as they reach further than the
        // disc. The height spans from the disc to the far end of the line.
        sun->GetLocalBoundBox(0, node, &host->viewport(), box);
        expectNear(box.pmin, Point3(-0.06f * d, -0.06f * d, c.bottom), 1e-3f);
        expectNear(box.pmax, Point3(0.06f * d, 0.06f * d, c.top), 1e-3f);
        Host::Box3 world;
        sun->GetWorldBoundBox(0, node, &host->viewport(), world);
        // The position is read after targeting, so it is the moved one. Both kinds end up centred
        // at height 257: 7 + 250 for the free sun and 507 - 250 for the targeted one.
        const Point3 at = node->GetNodeTM(0).GetTrans();
        EXPECT_NEAR(world.pmax.x - world.pmin.x, 0.12f * d, 1e-2f);
        EXPECT_NEAR((world.pmax.z + world.pmin.z) / 2.f, at.z + (c.bottom + c.top) / 2.f, 1e-2f);
    }
}

/// The controller by which the host's daylight system places its sun.
class DaylightControl : public Host::Control {
public:
    // Here the class id alone is what makes isDaylightDriven recognise the controller; the rest of
    // the class just fills in the interface.
    Host::Class_ID ClassID() override { return Host::Class_ID(0x4a1e6deb, 0x31c77d57); }
    void GetValue(Host::TimeValue, Host::Matrix3& tm, Host::Interval&) override { tm = Host::Matrix3(); }
    // Writes are ignored, because the daylight system decides where the node stands. Code that
    // tries to move the sun through its node has no effect here.
    void SetValue(Host::TimeValue, const Host::Matrix3&) override {}
};

TEST_F(SunObjectTest, ASunPlacedByTheDaylightSystemDrawsNothingAndCannotBeTargeted) {
    node->SetNodeTM(0, Host::Matrix3::Translation(Point3(0, 0, 300)));
    block()->SetValue(P::TARGET_DISTANCE, 0, 500.f);
    node->SetTMController(new DaylightControl());
    ASSERT_TRUE(isDaylightDriven(node));
    // A sun on a node with an ordinary controller serves as the counter-check, so a function that
    // answered true for every sun would fail.
    EXPECT_FALSE(isDaylightDriven(host->CreateObjectNode(make(), u"Free")));
    // Its distance is measured from the system's centre, not taken from targetDistance.
    EXPECT_NE(getSunTargetDistance(node, 0), 500.f);
    EXPECT_TRUE(drawn().empty());
    Host::Box3 box;
    sun->GetLocalBoundBox(0, node, &host->viewport(), box);
    // With no gizmo to enclose, the box has no height, even though targetDistance is 500 and would
    // give a free sun a box of that height.
    EXPECT_EQ(box.pmin.z, box.pmax.z);
    // Setting the parameter still runs the accessor, which must refuse: it creates no target node
    // and leaves the daylight controller in charge of the node.
    block()->SetValue(P::TARGETED, 0, 1);
    EXPECT_EQ(sunTargetOf(node), nullptr);
    EXPECT_EQ(host->GetINodeByName(u"Sun.Target"), nullptr);
    host->editInCommandPanel(sun);
    EXPECT_FALSE(Host::IsWindowEnabled(Host::GetDlgItem(page(), SunObject::IDC_TARGETED)));
}

TEST_F(SunObjectTest, TheViewportShowsTheSameGizmoThroughRenderItems) {
    block()->SetValue(P::TARGET_DISTANCE, 0, 200.f);
    // Tilt, offset and a scale of 2 together make sure that a render item which dropped part of
    // the node's transform would put its lines in visibly different places.
    node->SetNodeTM(0, pointingAt(50.f, 0.f, Point3(3, 4, 5), 2.f));
    struct Case {
        const char* name;
        bool targeted;
        int closed;
        int open;
    };
    for (const Case& c : {Case{"free", false, 4, 17}, Case{"targeted", true, 2, 17}}) {
        SCOPED_TRACE(c.name);
        block()->SetValue(P::TARGETED, 0, c.targeted ? 1 : 0);
        auto* display = dynamic_cast<Host::IObjectDisplay2*>(sun->GetInterface(Host::IOBJECT_DISPLAY2_INTERFACE_ID));
        ASSERT_NE(display, nullptr);
        Host::RenderItemContainer items;
        Host::UpdateNodeContext nodeContext{node};
        ASSERT_TRUE(display->UpdatePerNodeItems(Host::UpdateDisplayContext{0, false}, nodeContext, items));
        // There are two items for the free sun as well: the gizmo and the target line, the second
        // having nothing to draw without a target.
        ASSERT_EQ(items.GetNumberOfRenderItems(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(items.GetRenderItem(i).Get()->visibilityGroup, Host::RenderItemVisible_Gizmo);
        }
        // What the viewport records from the items: the legacy drawing's lines, in the same
        // places of the world.
        host->RedrawViews(0);
        // The target node draws its own box (twelve edges); the rest is the sun's.
        Host::INode* target = sunTargetOf(node);
        // The recording of the redraw covers the whole scene, so primitives are sorted by the node
        // that drew them. For a free sun `target` is null and everything counts as the sun's.
        std::vector<Host::ViewportPrimitive> viaItems;
        int targetEdges = 0;
        for (const Host::ViewportPrimitive& p : host->viewport().getGW()->recording().primitives) {
            if (target && p.node == target) {
                targetEdges += p.kind == Host::ViewportPrimitive::SEGMENT;
            } else {
                viaItems.push_back(p);
            }
        }
        EXPECT_EQ(targetEdges, c.targeted ? 12 : 0);
        // drawn() clears the recording, so it may be called only after the items' primitives have
        // been copied out above.
        const std::vector<Host::ViewportPrimitive> legacy = drawn();
        int closed = 0, open = 0;
        for (const Host::ViewportPrimitive& p : viaItems) {
            // The items record lines as open polylines, where the window drawing records segments.
            // The kinds therefore differ between the two lists, and only points and colours are
            // compared below.
            EXPECT_EQ(p.kind, Host::ViewportPrimitive::POLYLINE);
            (p.closed ? closed : open) += 1;
        }
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(open, c.open);
        // Size and order must both agree, since the lists are compared index by index. Adding a
        // line to one of the two drawing paths without the other fails here.
        ASSERT_EQ(viaItems.size(), legacy.size());
        for (std::size_t i = 0; i < legacy.size(); ++i) {
            ASSERT_EQ(viaItems[i].world.size(), legacy[i].world.size()) << i;
            for (std::size_t k = 0; k < legacy[i].world.size(); ++k) {
                expectNear(viaItems[i].world[k], legacy[i].world[k], 1e-3f, std::to_string(i));
            }
            expectNear(viaItems[i].colours[0], legacy[i].colours[0], 1e-6f, std::to_string(i));
        }
    }
}

TEST_F(SunObjectTest, HitTestsFindTheGizmoAndItsTargetLine) {
    block()->SetValue(P::TARGET_DISTANCE, 0, 100.f);
    // The eye looks level along +y from 300 units away, so the vertical line from the sun to the
    // ground stands upright in the middle of the view.
    lookFromTheSide(Point3(0, -300, 50), Point3(0, 0, 50));
    Host::GraphicsWindow* gw = host->viewport().getGW();
    auto screenOf = [&](const Point3& world) {
        Point3 s;
        EXPECT_TRUE(gw->worldToScreen(world, s));
        // Screen positions are rounded to the nearest pixel, not cut off, so the tested point
        // stays within half a pixel of the line.
        return Host::IPoint2(int(std::lround(s.x)), int(std::lround(s.y)));
    };
    struct Case {
        const char* name;
        bool targeted;
        Point3 at;
        int hit;
    };
    // Free: the line from the disc (100 up) down to the node; targeted: the sun at 100 up, its
    // blue line down to the target at the origin.
    for (const Case& c : {Case{"free, on its line", false, Point3(0, 0, 50), 1},
                          Case{"free, beside it", false, Point3(60, 0, 50), 0},
                          Case{"targeted, on the target line", true, Point3(0, 0, 40), 1},
                          Case{"targeted, beside it", true, Point3(60, 0, 40), 0}}) {
        SCOPED_TRACE(c.name);
        // Turning targeting on moves the sun's node to 100 up and leaves the target at the origin,
        // so the same vertical stretch is now covered by the blue line. The points beside it are
        // 60 units away, far beyond the star's reach of 6.
        block()->SetValue(P::TARGETED, 0, c.targeted ? 1 : 0);
        Host::IPoint2 p = screenOf(c.at);
        EXPECT_EQ(sun->HitTest(0, node, Host::HITTYPE_POINT, 0, 0, &p, &host->viewport()), c.hit);
    }
    // A point test without a point must report no hit; the pointer has to be checked before it is
    // read.
    EXPECT_EQ(sun->HitTest(0, node, Host::HITTYPE_POINT, 0, 0, nullptr, &host->viewport()), 0);
}

TEST_F(SunObjectTest, HostQueriesWithoutStateAnswerTheViewportStateAndTheSharedEmptyList) {
    Host::Interval valid = Host::FOREVER;
    Host::LightState state;
    ASSERT_EQ(sun->EvalLightState(0, valid, &state), Host::REF_SUCCEED);
    // Each attenuation id is paired with the field EvalLightState filled in, so the two ways of
    // asking for a range cannot drift apart.
    const std::pair<int, float> ranges[] = {{Host::ATTEN1_START, state.nearAttenStart},
                                            {Host::ATTEN1_END, state.nearAttenEnd},
                                            {Host::ATTEN_START, state.attenStart},
                                            {Host::ATTEN_END, state.attenEnd}};
    for (const auto& [which, expected] : ranges) {
        // The sun has no attenuation to store. The 7 must be ignored, leaving 1 for the far
        // range's start and 0 for the rest.
        sun->SetAtten(0, which, 7.f);
        EXPECT_EQ(sun->GetAtten(0, which), expected) << which;
    }
    Host::ExclList& list = sun->GetExclusionList();
    // The call returns a reference to the one list shared by the suns, so a caller can append to
    // it. The next call must hand it out empty again, or one caller's node would appear excluded
    // from every sun.
    list.Append(node);
    Host::ExclList wanted;
    wanted.Append(node);
    sun->SetExclusionList(wanted);
    EXPECT_EQ(sun->GetExclusionList().Count(), 0);
    EXPECT_EQ(sun->GetExclusionList().Flags(), Host::NT_AFFECT_ILLUM | Host::NT_AFFECT_SHADOWCAST);
    EXPECT_EQ(sun->Include(), 0);
}

TEST_F(SunObjectTest, AHitOnTheTargetLineSelectsTheSunWithItsTarget) {
    block()->SetValue(P::TARGET_DISTANCE, 0, 100.f);
    // The distance must be set before targeting is switched on, because the accessor uses it to
    // place the sun above its new target.
    block()->SetValue(P::TARGETED, 0, 1);
    Host::INode* target = sunTargetOf(node);
    ASSERT_NE(target, nullptr);
    lookFromTheSide(Point3(0, -300, 50), Point3(0, 0, 50));
    host->viewport().width = 200;
    host->viewport().height = 150;
    Host::GraphicsWindow* gw = host->viewport().getGW();
    host->viewport().Redraw(host->GetRootNode(), 0);
    auto screenOf = [&](const Point3& world) {
        Point3 s;
        EXPECT_TRUE(gw->worldToScreen(world, s));
        return Host::IPoint2(int(std::lround(s.x)), int(std::lround(s.y)));
    };
    struct Case {
        const char* name;
        Point3 at;
        // The expected nodes are listed in the order the selection returns them: the sun first,
        // then its target.
        std::vector<Host::INode*> selected;
    };
    // The sun sits 100 up; its gizmo is around it, its line runs down to the target.
    for (const Case& c : {Case{"the line", Point3(0, 0, 40), {node, target}},
                          Case{"the gizmo", Point3(0, 0, 100), {node}},
                          Case{"nothing", Point3(60, 0, 40), {}}}) {
        SCOPED_TRACE(c.name);
        const Host::INodeTab picked = host->selectAt(screenOf(c.at));
        ASSERT_EQ(picked.Count(), int(c.selected.size()));
        for (int i = 0; i < picked.Count(); ++i) {
            EXPECT_EQ(picked[i], c.selected[std::size_t(i)]);
            EXPECT_TRUE(picked[i]->Selected());
        }
        // The host's own count must match what the click returned, so a click on empty space also
        // has to drop the selection left by the previous case.
        EXPECT_EQ(host->GetSelNodeCount(), picked.Count());
    }
}

TEST_F(SunObjectTest, TheGizmoAndTargetLineColoursFollowTheNodeState) {
    block()->SetValue(P::TARGET_DISTANCE, 0, 100.f);
    block()->SetValue(P::TARGETED, 0, 1);
    const Point3 blue(76.f / 255.f, 180.f / 255.f, 252.f / 255.f);
    const Point3 selection = Host::GetUIColor(Host::COLOR_SELECTION);
    const Point3 freeze = Host::GetUIColor(Host::COLOR_FREEZE);
    const Point3 dependency = Host::GetColorManColor(Host::COLORMAN_SHOW_DEPENDENCIES);
    // The dependent case expects the freeze colour on the gizmo and the dependency colour on the
    // line. Were the two colours equal, it could not tell the paths apart, so the test stops here.
    ASSERT_NE(dependency, freeze);
    struct Case {
        const char* name;
        bool selected, frozen, dependent;
        Point3 gizmo;
        Point3 itemLine;
    };
    // The two colours follow different precedence. For the gizmo, selection wins over the
    // dependent state, which shows as the freeze colour. For the render item's line, the dependent
    // state wins even over selection.
    for (const Case& c : {Case{"plain", false, false, false, Point3(1, 1, 0), blue},
                          Case{"selected", true, false, false, selection, selection},
                          Case{"frozen", false, true, false, freeze, freeze},
                          Case{"dependent", false, false, true, freeze, dependency},
                          Case{"selected dependent", true, false, true, selection, dependency}}) {
        SCOPED_TRACE(c.name);
        host->ClearNodeSelection();
        if (c.selected) {
            Host::INodeTab selection;
            selection.AppendOne(node);
            host->SelectNodeTab(selection, 1);
        }
        // Both states are written in each pass, false included, so nothing set for one case
        // remains for the next.
        node->Freeze(c.frozen);
        node->SetDependent(c.dependent);
        // The window path: the gizmo in the state's colour, the target line always blue.
        const std::vector<Host::ViewportPrimitive> legacy = drawn();
        ASSERT_GE(legacy.size(), 2u);
        expectNear(legacy.front().colours.at(0), c.gizmo, 1e-6f);
        expectNear(legacy.back().colours.at(0), blue, 1e-6f);
        // Render items: the target line takes the state's colour too, the dependency colour first.
        auto* display = dynamic_cast<Host::IObjectDisplay2*>(sun->GetInterface(Host::IOBJECT_DISPLAY2_INTERFACE_ID));
        ASSERT_NE(display, nullptr);
        Host::RenderItemContainer items;
        Host::UpdateNodeContext nodeContext{node};
        ASSERT_TRUE(display->UpdatePerNodeItems(Host::UpdateDisplayContext{0, false}, nodeContext, items));
        ASSERT_EQ(items.GetNumberOfRenderItems(), 2u);
        Host::DrawContext draw{node, 0};
        std::vector<Host::ViewportPrimitive> gizmo, line;
        // Realize builds the lines with the node's colours as they are now, and Record copies out
        // what was built. Recording first would miss the current state.
        items.GetRenderItem(0).Get()->Realize(draw);
        items.GetRenderItem(0).Get()->Record(gizmo);
        ASSERT_FALSE(gizmo.empty());
        expectNear(gizmo.front().colours.at(0), c.gizmo, 1e-6f);
        Host::ICustomRenderItem* targetLine = items.GetRenderItem(1).Get();
        // The mark on the node tells the host that the hit was on the line between sun and target,
        // so that a click there picks both. It has to be cleared on the next realise, or a later
        // click on the gizmo alone would also select the target.
        targetLine->HitTest(draw);
        EXPECT_EQ(node->GetTargetNodePair(), 1) << "a reported hit marks the pair";
        targetLine->Realize(draw);
        EXPECT_EQ(node->GetTargetNodePair(), 0) << "realising clears the mark";
        targetLine->Record(line);
        ASSERT_EQ(line.size(), 1u);
        expectNear(line[0].colours.at(0), c.itemLine, 1e-6f);
    }
}

TEST_F(SunObjectTest, TargetingMovesTheSunBackAlongItsAxisAndFreeingMovesItOntoItsTarget) {
    const Host::Matrix3 start = pointingAt(40.f, 20.f, Point3(10, 20, 0), 2.f);
    node->SetNodeTM(0, start);
    block()->SetValue(P::TARGET_DISTANCE, 0, 500.f);
    // The target appears where the sun's node stood, and the node moves 500 units along its z
    // axis, here from (10, 20, 0) to about (369.9, 151.0, 321.4).
    block()->SetValue(P::TARGETED, 0, 1);
    Host::INode* target = host->GetINodeByName(u"Sun.Target");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(sunTargetOf(node), target);
    EXPECT_EQ(target->GetWireColor(), 0x0000ffffu);
    // The target node holds the host's standard target object.
    ASSERT_NE(target->GetObjectRef(), nullptr);
    EXPECT_EQ(target->GetObjectRef()->ClassID(), Host::TARGET_CID);
    EXPECT_EQ(target->GetObjectRef()->IsRenderable(), 0);
    EXPECT_TRUE(target->IsTarget());
    expectNear(target->GetNodeTM(0).GetTrans(), Point3(10, 20, 0), 1e-3f);
    // The node is scaled by 2, so its axis has length 2. Without normalising, the expected place
    // would lie 1000 units away instead of 500.
    const Point3 axis = Host::Normalize(start.GetRow(2));
    expectNear(node->GetNodeTM(0).GetTrans(), Point3(10, 20, 0) + axis * 500.f, 1e-2f);
    // The sun looks at its target: its z axis still points from the target to the sun.
    expectNear(Host::Normalize(node->GetNodeTM(0).GetRow(2)), axis, 1e-4f);
    EXPECT_NEAR(getSunTargetDistance(node, 0), 500.f, 1e-2f);
    // The target moved: freeing puts the sun onto it and keeps the measured distance.
    target->SetNodeTM(0, Host::Matrix3::Translation(Point3(10, 20, -100)));
    // Measured before freeing, because afterwards there is no target to measure from. With the
    // target 100 lower the distance is about 569 rather than the 500 in the block, which shows
    // that the live distance is stored.
    const float measured = getSunTargetDistance(node, 0);
    block()->SetValue(P::TARGETED, 0, 0);
    EXPECT_EQ(host->GetINodeByName(u"Sun.Target"), nullptr);
    EXPECT_EQ(sunTargetOf(node), nullptr);
    EXPECT_NEAR(block()->GetFloat(P::TARGET_DISTANCE, 0), measured, 1e-3f);
    expectNear(node->GetNodeTM(0).GetTrans(), Point3(10, 20, -100), 1e-2f);
}

TEST_F(SunObjectTest, TheLightStateIsADirectionalLightOfTheDisplayColour) {
    block()->SetValue(P::COLOR_MODE, 0, int(Contract::SunParam::DIRECT));
    block()->SetValue(P::COLOR_DIRECT, 0, Point3(0.5f, 0.25f, 1.f));
    block()->SetValue(P::INTENSITY, 0, 3.f);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        block()->SetValue(P::ON, 0, on ? 1 : 0);
        Host::LightState state;
        Host::Interval valid = Host::FOREVER;
        ASSERT_EQ(sun->EvalLightState(0, valid, &state), Host::REF_SUCCEED);
        // The display colour does not depend on the switch: with the sun off the state keeps its
        // colour and only the intensity drops to 0.
        const Point3 colour = sun->GetRGBColor(0, valid);
        EXPECT_EQ(state.type, Host::DIRECT_LGT);
        EXPECT_EQ(state.on != 0, on);
        EXPECT_FLOAT_EQ(state.color.r, colour.x);
        EXPECT_FLOAT_EQ(state.color.b, colour.z);
        EXPECT_FLOAT_EQ(state.intens, on ? 3.f : 0.f);
        EXPECT_FLOAT_EQ(state.hotsize, 100000.f);
        EXPECT_FLOAT_EQ(state.fallsize, 100000.f);
        EXPECT_EQ(state.shape, Host::CIRCLE_LIGHT);
        EXPECT_TRUE(state.overshoot && state.shadow && state.affectDiffuse);
        EXPECT_FALSE(state.useNearAtten || state.useAtten || state.ambientOnly);
        // The start value is filled in although neither attenuation range is in use, which matches
        // what GetAtten answers.
        EXPECT_FLOAT_EQ(state.attenStart, 1.f);
    }
    EXPECT_TRUE(sun->IsDir());
    EXPECT_FALSE(sun->IsSpot());
    EXPECT_EQ(sun->Type(), Host::DIRECT_LGT);
}

TEST_F(SunObjectTest, CreationByMouseAimsAtTheDraggedPointAndRaisesTheSunByTheLastMove) {
    lookFromTheSide(Point3(0, -400, 400), Point3(0, 0, 0));
    using E = Host::MouseEvent;
    // The three screen points are the first press, the end of the drag and the end of the last
    // move. The first gives the sun's ground position, the second its target, and the third its
    // height.
    const Host::IPoint2 a(80, 90), b(120, 100), c(120, 60);
    Host::IPoint2 unused;
    const Point3 pa = host->viewport().SnapPoint(a, unused);
    const Point3 pb = host->viewport().SnapPoint(b, unused);
    const Point3 pc = host->viewport().SnapPoint(c, unused);
    Host::MSTR error;
    Host::INode* made = host->createByMouse(getSunObjectCd(),
                                            {{E::POINT, a}, {E::MOVE, b}, {E::POINT, b}, {E::MOVE, c}, {E::POINT, c}}, error);
    ASSERT_NE(made, nullptr) << Host::fromHost(error).toUtf8();
    auto* created = dynamic_cast<SunObject*>(made->GetObjectRef());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->pblock->GetInt(P::TARGETED, 0), 1);
    Host::INode* target = sunTargetOf(made);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(Host::MSTR(target->GetName()), Host::MSTR(made->GetName()) + u".Target");
    // The target is placed 0.001 above the dragged point, and the sun's height below includes the
    // same small lift.
    expectNear(target->GetNodeTM(0).GetTrans(), pb + Point3(0, 0, 0.001f), 1e-3f);
    // The height is the distance on the construction plane between the second and third points,
    // however the mouse moved between them. It is added to the target's height, while x and y come
    // from the first click.
    const float h = (pc - pb).Length();
    expectNear(made->GetNodeTM(0).GetTrans(), Point3(pa.x, pa.y, pb.z + 0.001f + h), 1e-3f);
    // An abort leaves nothing behind.
    const int before = host->GetRootNode()->NumberOfChildren();
    EXPECT_EQ(host->createByMouse(getSunObjectCd(), {{E::POINT, a}, {E::ABORT, {}}}, error), nullptr);
    EXPECT_LE(host->GetRootNode()->NumberOfChildren(), before + 1);
}

TEST_F(SunObjectTest, TheRolloutPreviewsTheKelvinColourAndAddsASkyEnvironment) {
    host->editInCommandPanel(sun);
    ASSERT_NE(page(), nullptr);
    EXPECT_FALSE(Host::IsWindowEnabled(Host::GetDlgItem(page(), SunObject::IDC_KELVIN_SWATCH)));
    EXPECT_TRUE(Host::IsWindowEnabled(Host::GetDlgItem(page(), SunObject::IDC_TARGETED)));
    // 5411 is IDC_KELVIN_SPIN and 5821 further down is IDC_ADD_ENVIRONMENT. The script names
    // controls by number, so renumbering the enum means changing these strings.
    ASSERT_TRUE(ui(u"spinner 5411 2000"));
    EXPECT_EQ(block()->GetFloat(P::BLACKBODY_TEMPERATURE, 0), 2000.f);
    Host::IColorSwatch* swatch = Host::GetIColorSwatch(Host::GetDlgItem(page(), SunObject::IDC_KELVIN_SWATCH));
    ASSERT_NE(swatch, nullptr);
    const Rgb k = sunKelvinToRgb(2000.f);
    // A COLORREF keeps red in the lowest byte and blue in the third, hence the shift by 16.
    // Channels from 0 to 1 map to 0 to 255 with rounding to the nearest step.
    const Host::COLORREF shown = swatch->GetColor();
    // The value is read out first, because the swatch must not be used once it has been released.
    Host::ReleaseIColorSwatch(swatch);
    EXPECT_EQ(int(shown & 0xff), int(std::lround(k.r() * 255.f)));
    EXPECT_EQ(int((shown >> 16) & 0xff), int(std::lround(k.b() * 255.f)));

    // An environment map already there is replaced only when the user confirms.
    auto* existing = static_cast<Host::Texmap*>(Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::SKY_CLASS_ID));
    // The name is set because the question quotes it; the text checked below contains 'Old'.
    existing->SetName(u"Old");
    host->SetEnvironmentMap(existing);
    // The answer has to be in place before the click, since the message box is answered during the
    // click itself.
    Host::SetMessageBoxAnswer(Host::IDCANCEL);
    ASSERT_TRUE(ui(u"click 5821"));
    EXPECT_EQ(host->GetEnvironmentMap(), existing);
    ASSERT_FALSE(Host::MessageBoxesShown().empty());
    EXPECT_NE(Host::MessageBoxesShown().back().find(u"Really replace map 'Old' (VelmixSky) in 3ds Max environment rollout"),
              Host::MSTR::npos);
    Host::SetMessageBoxAnswer(Host::IDOK);
    ASSERT_TRUE(ui(u"click 5821"));
    Host::Texmap* added = host->GetEnvironmentMap();
    // A fatal check, as the lines below describe the new map. The old one has the same class, so
    // only the pointer and the name show that it was really replaced.
    ASSERT_NE(added, existing);
    EXPECT_EQ(added->ClassID(), Contract::SKY_CLASS_ID);
    EXPECT_EQ(added->GetName(), u"Skylight environment");
    EXPECT_TRUE(host->GetUseEnvironmentMap());
    EXPECT_FALSE(Host::IsWindowEnabled(Host::GetDlgItem(page(), SunObject::IDC_ADD_ENVIRONMENT)));
}

TEST_F(SunObjectTest, TheViewportDrawingOfAFreeAndATargetedSun) {
    // Large discs, so that a person sees disc, rays and star.
    block()->SetValue(P::TARGET_DISTANCE, 0, 100.f);
    block()->SetValue(P::SIZE_MULTIPLIER, 0, 40.f);
    // Azimuth 90 leans the suns towards +y, away from the eye at y = -220. Placing them at x = -40
    // and x = 40 keeps the two drawings side by side.
    node->SetNodeTM(0, pointingAt(60.f, 90.f, Point3(-40, 0, 0)));
    auto* other = make();
    other->pblock->SetValue(P::TARGET_DISTANCE, 0, 100.f);
    other->pblock->SetValue(P::SIZE_MULTIPLIER, 0, 40.f);
    Host::INode* targeted = host->CreateObjectNode(other, u"Targeted");
    targeted->SetNodeTM(0, pointingAt(50.f, 90.f, Point3(40, 0, 0)));
    // Targeting comes last: it moves the node along its axis by the target distance, so both the
    // transform and the distance must already be set.
    other->pblock->SetValue(P::TARGETED, 0, 1);
    lookFromTheSide(Point3(0, -220, 60), Point3(0, 0, 50));
    // lookFromTheSide sets the view up for 200 by 150, so the larger size has to be set after it
    // and before the redraw. The golden picture depends on this size.
    host->viewport().width = 320;
    host->viewport().height = 240;
    host->RedrawViews(0);
    Host::GraphicsWindow& gw = *host->viewport().getGW();
    // The picture is painted from the recorded primitives, so a change in their order, colour or
    // number can change it as well as a change in position.
    const Host::UiPicture picture = Host::DrawViewport(gw, gw.recording());
    Host::Testing::compareWithGolden(picture, "viewport-suns.png");
}

} // namespace
} // namespace Velmix

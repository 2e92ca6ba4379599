// Host lights, default lights and atmospherics as the core's light and volume shaders: rendered
// through the host against closed forms (inverse-square decay, a spot's cone, a directional
// light's constant irradiance, exclusion lists, fog's attenuation by distance), the faults a
// light can hold reported instead of rendered, the shader's own rules at one shading point, and
// many threads evaluating one light at once. Scenes that a user makes in fakehost and renders
// through fakehostcmd: a photometric light's illuminance at 1/33 against its closed form, and a
// light given the product's shadow type in its rollout casting that type's shadows.

#include "base/geometry/ColorSpaces.h"
#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "core/api/SettingIds.h"
#include "host/app/PluginLoader.h"
#include "host/materials/Atmospherics.h"
#include "host/materials/Bitmap.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Lights.h"
#include "hostplugin/parsers/HostLights.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RenderedImageTesting.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/LightShadeContext.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/PluginContract.h"
#include "hostutils/contract/testing/CorePoint.h"

#include <atomic>
#include <limits>
#include <cmath>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

constexpr int SIZE = 24;
constexpr float ALBEDO = 0.5f;

/// The product's shadow type, from the utilities plug-in loaded into the host.
Host::ShadowType* productShadows(Host::HostApplication& host) {
    const Host::Class_ID id = Contract::utilityClassId(u"VelmixShadows");
    Host::ClassDesc* desc = Host::GetClassDirectory().FindClass(Host::SHADOW_TYPE_CLASS_ID, id);
    if (!desc) {
        Host::MSTR error;
        EXPECT_TRUE(host.plugins().Load(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
        desc = Host::GetClassDirectory().FindClass(Host::SHADOW_TYPE_CLASS_ID, id);
    }
    return desc ? static_cast<Host::ShadowType*>(static_cast<Host::Animatable*>(desc->Create(0))) : nullptr;
}

/// A light's transform: at position, its -z axis tilted from straight down by angle (radians)
/// towards -y.
Host::Matrix3 tiltedDown(const Host::Point3& position, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return Host::Matrix3(Host::Point3(1, 0, 0), Host::Point3(0, c, -s), Host::Point3(0, s, c), position);
}

class HostLightRenderTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
        renderer->settings().set(RendererSetting::BG_SOURCE, PropertyValue(0));
        renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(8));
        host->SetRendWidth(SIZE);
        host->SetRendHeight(SIZE);
        host->SetBackGround(0, Host::Point3(0, 0, 0));
        output = folder / "frame.exr";
        host->GetRendFileBI().SetName(Host::toHost(output.genericStr()));
        camera = addCamera(*host, u"Cam", Host::Point3(0, 0, 100), Host::Point3(0, 0, 0), 0.4f);
    }
    /// A grey block whose top at z = 0 fills the view.
    Host::INode* addFloor(const Host::MCHAR* name) {
        Host::INode* node = addBox(*host, name, 800.f, Host::Point3(0, 0, -400));
        node->SetMtl(standardMaterial(name, Host::Color(ALBEDO, ALBEDO, ALBEDO)));
        return node;
    }
    /// Renders and reads the frame.
    Velmix::Bitmap<Rgb, 1> render() {
        if (!host->RenderOneFrame(0, camera)) {
            std::string lines;
            for (const std::string& line : hostLog()) {
                lines += line + "\n";
            }
            ADD_FAILURE() << "the frame did not render:\n" << lines;
        }
        Velmix::Bitmap<Rgb, 1> image;
        loadImage(output, image, nullptr, ImageFormat::FROM_FILE_NAME);
        EXPECT_EQ(image.getSize(), Pixel(SIZE, SIZE));
        return image;
    }
    /// The mean of the channels over the pixels of [x0, x1) x [y0, y1).
    static float mean(const Velmix::Bitmap<Rgb, 1>& image, int x0, int y0, int x1, int y1) {
        double sum = 0.0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Rgb c = image(x, y);
                sum += (double(c.r()) + double(c.g()) + double(c.b())) / 3.0;
            }
        }
        return float(sum / double((x1 - x0) * (y1 - y0)));
    }
    /// The four pixels around the image's centre (the point below the camera).
    static float centre(const Velmix::Bitmap<Rgb, 1>& image) {
        return mean(image, SIZE / 2 - 1, SIZE / 2 - 1, SIZE / 2 + 1, SIZE / 2 + 1);
    }

    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
    FilePath output;
};

// An omni light with inverse-square decay above the floor: the radiance of a diffuse floor
// straight below it is albedo x intensity x (start / distance)^2; without decay it does not
// depend on the distance.
TEST_F(HostLightRenderTest, AnOmniLightFollowsTheInverseSquareLaw) {
    addFloor(u"Floor");
    auto* omni = new Host::OmniLight();
    omni->SetIntensity(0, 2.f);
    Host::INode* node = host->CreateObjectNode(omni, u"Omni");
    const struct {
        int decay;
        float height;
        float expected;
    } cases[] = {
        {Host::DECAY_INVSQ, 20.f, ALBEDO * 2.f * 0.25f},
        {Host::DECAY_INVSQ, 40.f, ALBEDO * 2.f / 16.f},
        {Host::DECAY_INVSQ, 80.f, ALBEDO * 2.f / 64.f},
        {Host::DECAY_INV, 40.f, ALBEDO * 2.f * 0.25f},
        {Host::DECAY_NONE, 80.f, ALBEDO * 2.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "decay " << c.decay << " at " << c.height);
        omni->SetDecay(c.decay, 10.f);
        node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, c.height)));
        const Velmix::Bitmap<Rgb, 1> image = render();
        EXPECT_NEAR(centre(image), c.expected, 0.03f * c.expected);
    }
    EXPECT_EQ(logged("VELMIX ERROR"), 0);
}

// A spot straight above the floor point, tilted away from it: full light inside the hotspot, a
// fade between hotspot and falloff, none outside the falloff; overshoot lights everything.
TEST_F(HostLightRenderTest, ASpotLightLightsItsConeAndFadesBetweenHotspotAndFalloff) {
    addFloor(u"Floor");
    auto* spot = new Host::SpotLight();
    spot->SetHotspotAndFalloff(40.f, 60.f);
    Host::INode* node = host->CreateObjectNode(spot, u"Spot");
    const float full = ALBEDO;
    const float degrees = 3.14159265f / 180.f;
    const struct {
        float tilt;
        bool overshoot;
        float low;
        float high;
    } cases[] = {
        {0.f, false, 0.97f * full, 1.03f * full},   {15.f, false, 0.97f * full, 1.03f * full},
        {25.f, false, 0.1f * full, 0.9f * full},    {35.f, false, 0.f, 0.01f * full},
        {35.f, true, 0.97f * full, 1.03f * full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << (c.overshoot ? " overshoot" : ""));
        spot->SetOvershoot(c.overshoot);
        node->SetNodeTM(0, tiltedDown(Host::Point3(0, 0, 30), c.tilt * degrees));
        const float value = centre(render());
        EXPECT_GE(value, c.low);
        EXPECT_LE(value, c.high);
    }
}

// A directional light gives the same irradiance everywhere on the floor, cos(angle) x its
// intensity, whatever its distance; without overshoot only inside its beam.
TEST_F(HostLightRenderTest, ADirectionalLightGivesConstantIrradiance) {
    addFloor(u"Floor");
    auto* sun = new Host::DirectionalLight();
    sun->SetOvershoot(1);
    Host::INode* node = host->CreateObjectNode(sun, u"Directional");
    for (const float angle : {0.f, 1.0471976f}) {
        for (const float height : {10.f, 500.f}) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << " height " << height);
            node->SetNodeTM(0, tiltedDown(Host::Point3(0, 0, height), angle));
            const Velmix::Bitmap<Rgb, 1> image = render();
            const float expected = ALBEDO * std::cos(angle);
            for (const auto& [x, y] : {std::pair{1, 1}, std::pair{SIZE - 3, 1}, std::pair{SIZE / 2 - 1, SIZE / 2 - 1},
                                       std::pair{1, SIZE - 3}, std::pair{SIZE - 3, SIZE - 3}}) {
                EXPECT_NEAR(mean(image, x, y, x + 2, y + 2), expected, 0.03f * expected) << x << " " << y;
            }
        }
    }
    // A beam of radius 5 (fading out to 6) lights the middle of the view only.
    sun->SetOvershoot(0);
    sun->SetHotspotAndFalloff(5.f, 6.f);
    node->SetNodeTM(0, tiltedDown(Host::Point3(0, 0, 50), 0.f));
    const Velmix::Bitmap<Rgb, 1> image = render();
    EXPECT_NEAR(centre(image), ALBEDO, 0.03f * ALBEDO);
    EXPECT_LT(mean(image, 0, 0, 2, 2), 0.01f * ALBEDO);
}

// A box between an omni light and the floor: its top is lit and it shadows the floor below it
// through the product's shadows; the light's include/exclude list decides which of the two
// receives light; a list that leaves out every object is reported.
TEST_F(HostLightRenderTest, ExclusionListsDecideWhatTheLightReaches) {
    Host::INode* floor = addFloor(u"Floor");
    Host::INode* box = addBox(*host, u"Box", 6.f, Host::Point3(0, 0, 20));
    box->SetMtl(standardMaterial(u"BoxGrey", Host::Color(ALBEDO, ALBEDO, ALBEDO)));
    auto* omni = new Host::OmniLight();
    Host::INode* node = host->CreateObjectNode(omni, u"Omni");
    node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 60)));
    Host::ShadowType* shadows = productShadows(*host);
    ASSERT_NE(shadows, nullptr);
    omni->SetShadowGenerator(shadows);
    omni->SetShadow(1);
    // The box's top fills the centre of the view; the floor shows around it.
    const auto boxTop = [](const Velmix::Bitmap<Rgb, 1>& image) { return centre(image); };
    const auto floorAround = [](const Velmix::Bitmap<Rgb, 1>& image) { return mean(image, 0, 0, SIZE, 2); };
    const struct {
        const char* name;
        std::vector<Host::INode*> listed;
        bool include;
        bool boxLit;
        bool floorLit;
    } cases[] = {
        {"no list", {}, false, true, true},
        {"box excluded", {box}, false, false, true},
        {"floor excluded", {floor}, false, true, false},
        {"box included", {box}, true, true, false},
        {"both excluded", {box, floor}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        omni->pblock->SetCount(Host::StandardLight::EXCLUDED, 0);
        for (Host::INode* listed : c.listed) {
            Host::INode* entry = listed;
            omni->pblock->Append(Host::StandardLight::EXCLUDED, 1, &entry);
        }
        omni->pblock->SetValue(Host::StandardLight::EXCLUDE_FLAGS, 0,
                               int(Host::NT_AFFECT_ILLUM | Host::NT_AFFECT_SHADOWCAST | (c.include ? Host::NT_INCLUDE : 0)));
        const int before = logged("it lights nothing");
        const Velmix::Bitmap<Rgb, 1> image = render();
        // The box's top at 23 is 37 below the light, without decay: albedo x intensity.
        if (c.boxLit) {
            EXPECT_NEAR(boxTop(image), ALBEDO, 0.03f * ALBEDO);
        } else {
            EXPECT_LT(boxTop(image), 0.02f);
        }
        if (c.floorLit) {
            EXPECT_GT(floorAround(image), 0.5f * ALBEDO);
        } else {
            EXPECT_LT(floorAround(image), 0.02f);
        }
        EXPECT_EQ(logged("it lights nothing") - before, !c.boxLit && !c.floorLit ? 1 : 0);
    }
    // The box's shadow on the floor: seen past the box's edge, the floor right next to it is dark
    // where the box hides the light and lit where it does not.
    omni->pblock->SetCount(Host::StandardLight::EXCLUDED, 0);
    camera->SetNodeTM(0, tiltedDown(Host::Point3(0, 0, 100), 0.f));
    node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 30)));
    box->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 20)));
    const Velmix::Bitmap<Rgb, 1> shadowed = render();
    omni->SetShadow(0);
    const Velmix::Bitmap<Rgb, 1> unshadowed = render();
    // The ring just outside the box's outline: in the box's shadow only with shadows on.
    const auto ring = [](const Velmix::Bitmap<Rgb, 1>& image) {
        return mean(image, SIZE / 2 - 6, SIZE / 2 - 6, SIZE / 2 + 6, SIZE / 2 - 5);
    };
    const float ringShadowed = ring(shadowed);
    const float ringLit = ring(unshadowed);
    EXPECT_LT(ringShadowed, 0.5f * ringLit);

    // A list that affects shadow casting alone: the objects it leaves out cast none of the light's
    // shadows and are still lit by it.
    omni->SetShadow(1);
    const struct {
        const char* name;
        std::vector<Host::INode*> listed;
        bool include;
        bool boxCasts;
    } casting[] = {
        {"box excluded", {box}, false, false},
        {"floor excluded", {floor}, false, true},
        {"floor included", {floor}, true, false},
        {"box included", {box}, true, true},
    };
    for (const auto& c : casting) {
        SCOPED_TRACE(c.name);
        omni->pblock->SetCount(Host::StandardLight::EXCLUDED, 0);
        for (Host::INode* listed : c.listed) {
            Host::INode* entry = listed;
            omni->pblock->Append(Host::StandardLight::EXCLUDED, 1, &entry);
        }
        omni->pblock->SetValue(Host::StandardLight::EXCLUDE_FLAGS, 0,
                               int(Host::NT_AFFECT_SHADOWCAST | (c.include ? Host::NT_INCLUDE : 0)));
        const Velmix::Bitmap<Rgb, 1> image = render();
        if (c.boxCasts) {
            EXPECT_NEAR(ring(image), ringShadowed, 0.1f * ringLit);
        } else {
            EXPECT_NEAR(ring(image), ringLit, 0.1f * ringLit);
        }
        EXPECT_NEAR(centre(image), centre(shadowed), 0.05f * centre(unshadowed));
    }
}

// Lights that can give no light are reported, named, and left out; a light whose shadows are of
// a type only the host renders gives no light and says so once per render.
TEST_F(HostLightRenderTest, LightsThatCannotLightAreReportedNotRendered) {
    addFloor(u"Floor");
    auto* omni = new Host::OmniLight();
    Host::INode* node = host->CreateObjectNode(omni, u"Lamp");
    node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 30)));
    const struct {
        const char* name;
        float intensity;
        Host::Point3 colour;
        const char* message;
    } cases[] = {
        {"zero intensity", 0.f, {1, 1, 1}, "zero, negative or invalid intensity"},
        {"negative intensity", -2.f, {1, 1, 1}, "zero, negative or invalid intensity"},
        {"black", 1.f, {0, 0, 0}, "zero, negative or invalid intensity"},
        {"not a number", std::nanf(""), {1, 1, 1}, "zero, negative or invalid intensity"},
        {"negative colour", 1.f, {1, -1, 1}, "zero, negative or invalid intensity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        omni->SetIntensity(0, c.intensity);
        omni->SetRGBColor(0, c.colour);
        const int before = logged(c.message);
        const Velmix::Bitmap<Rgb, 1> image = render();
        EXPECT_EQ(logged(c.message) - before, 1);
        EXPECT_EQ(centre(image), 0.f);
    }
    EXPECT_GE(logged("Offending light: Lamp"), 5);

    omni->SetIntensity(0, 1.f);
    omni->SetRGBColor(0, Host::Point3(1, 1, 1));
    omni->SetShadowGenerator(new Host::ShadowMapType());
    omni->SetShadow(1);
    const Velmix::Bitmap<Rgb, 1> refused = render();
    EXPECT_EQ(centre(refused), 0.f);
    EXPECT_EQ(logged("You need to either set shadows to VelmixShadows or disable them for all default/photometric 3ds "
                     "Max lights. Offending light: Lamp"),
              1);
    // With shadows off the same light renders.
    omni->SetShadow(0);
    EXPECT_NEAR(centre(render()), ALBEDO, 0.03f * ALBEDO);

    // Shadows on with no shadow type, of its own or from the global settings: the light renders
    // without shadows, and says so.
    const struct {
        const char* name;
        int useGlobal;
        const char* message;
    } untyped[] = {
        {"no shadow type", 0, "The light's shadows are on without a shadow type, so it renders without shadows."},
        {"global settings", 1, "The light's shadows are on with 'Use Global Settings', which name no shadow type, so "
                               "it renders without shadows."},
    };
    for (const auto& c : untyped) {
        SCOPED_TRACE(c.name);
        omni->SetShadowGenerator(nullptr);
        omni->pblock->SetValue(Host::StandardLight::USE_GLOBAL, 0, c.useGlobal);
        omni->SetShadow(1);
        const int before = logged(c.message);
        EXPECT_NEAR(centre(render()), ALBEDO, 0.03f * ALBEDO);
        EXPECT_EQ(logged(c.message) - before, 1);
        EXPECT_GE(logged("Set its shadow type to VelmixShadows"), 1);
    }
    omni->pblock->SetValue(Host::StandardLight::USE_GLOBAL, 0, 0);
    omni->SetShadow(0);
}

// Fog between the camera and a glowing floor: the floor's light falls off as exp(-density x
// distance) and the fog's colour fills in the rest; the background disappears in it.
TEST_F(HostLightRenderTest, FogAttenuatesByDistance) {
    Host::INode* floor = addFloor(u"Glow");
    auto* glow = standardMaterial(u"Glow", Host::Color(0, 0, 0));
    glow->SetSelfIllumColorOn(1);
    glow->SetSelfIllumColorAt(Host::Color(1.f, 1.f, 1.f), 0);
    floor->SetMtl(glow);
    const float density = 0.01f;
    const Velmix::Bitmap<Rgb, 1> clear = render();
    const float unfogged = centre(clear);
    ASSERT_GT(unfogged, 0.5f);
    host->addAtmospheric(new Host::FogAtmospheric(Host::Color(0.f, 0.f, 0.f), density));
    for (const float distance : {20.f, 60.f, 100.f}) {
        SCOPED_TRACE(distance);
        camera->SetNodeTM(0, tiltedDown(Host::Point3(0, 0, distance), 0.f));
        const float expected = unfogged * std::exp(-density * distance);
        EXPECT_NEAR(centre(render()), expected, 0.03f * expected);
    }
    EXPECT_EQ(logged("cannot be rendered by this build"), 0);
}

// The environment map shows where nothing is hit; fog over a background ray hides it in the fog's
// colour.
TEST_F(HostLightRenderTest, TheEnvironmentMapShowsBehindTheSceneAndFogHidesIt) {
    Host::BitmapInfo info;
    info.SetWidth(4);
    info.SetHeight(4);
    const FilePath path = folder / "sky.exr";
    info.SetName(Host::toHost(path.genericStr()));
    {
        std::unique_ptr<Host::Bitmap> bitmap(Host::TheManager->Create(&info));
        const Host::BMM_Color_fl sky{0.2f, 0.4f, 0.8f, 1.f};
        const Host::BMM_Color_fl row[4] = {sky, sky, sky, sky};
        for (int y = 0; y < 4; ++y) {
            bitmap->PutPixels(0, y, 4, row);
        }
        ASSERT_TRUE(bitmap->Write(&info));
    }
    auto* map = new Host::BitmapTex();
    map->SetMapName(Host::toHost(path.genericStr()).c_str());
    host->SetEnvironmentMap(map);
    host->SetUseEnvironmentMap(1);
    const Velmix::Bitmap<Rgb, 1> sky = render();
    EXPECT_NEAR(sky(3, 3).r(), 0.2f, 0.01f);
    EXPECT_NEAR(sky(3, 3).g(), 0.4f, 0.01f);
    EXPECT_NEAR(sky(3, 3).b(), 0.8f, 0.02f);
    host->addAtmospheric(new Host::FogAtmospheric(Host::Color(0.5f, 0.5f, 0.5f), 0.01f));
    const Velmix::Bitmap<Rgb, 1> fogged = render();
    EXPECT_NEAR(fogged(3, 3).r(), 0.5f, 0.01f);
    EXPECT_NEAR(fogged(3, 3).b(), 0.5f, 0.01f);
}

// Host lights and atmospherics are host code the scene file cannot hold: an export says it left
// them out.
TEST_F(HostLightRenderTest, AnExportSaysWhichHostShadersItLeftOut) {
    addFloor(u"Floor");
    host->CreateObjectNode(new Host::OmniLight(), u"Omni")->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 30)));
    host->addAtmospheric(new Host::FogAtmospheric(Host::Color(0.5f, 0.5f, 0.5f), 0.01f));
    renderer->settings().set(RendererSetting::STRING_OPTIONS,
                             PropertyValue("string system.sceneExportPath = " + (folder / "export/lit.scn").genericStr()));
    EXPECT_TRUE(host->RenderOneFrame(0, camera));
    EXPECT_EQ(logged("1 host light(s) have no form in the scene file and are left out of the export"), 1);
    EXPECT_EQ(logged("1 host atmospheric effect(s) have no form in the scene file and are left out of the export"), 1);
}

/// Scenes made by a user in fakehost (published calls, then commands on the open panel) and
/// rendered through fakehostcmd.
class HostLightSceneTest : public testing::Test {
public:
    void SetUp() override { folder = directory.path().str().toUtf8(); }
    /// fakehost with both plug-ins and the renderer: the calls, then the options, then the save.
    ProgramRun makeScene(const std::string& scene, const std::vector<std::string>& calls,
                         const std::string& options = "") {
        std::string command = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                              " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " +
                              shellQuoted(VELMIX_UTILS_PLUGIN) + " --renderer VelmixRenderer";
        for (const std::string& call : calls) {
            command += " --call " + shellQuoted("fakehost." + call);
        }
        return runProgram(command + " " + options + " --save " + shellQuoted(folder + "/" + scene));
    }
    /// The scene rendered by the camera Cam into name.exr.
    ProgramRun render(const std::string& scene, const std::string& name) {
        return runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") +
                          " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) +
                          " -camera:Cam " + shellQuoted(folder + "/" + scene) + " -o:" +
                          shellQuoted(folder + "/" + name + ".exr"));
    }
    Image frame(const std::string& name) {
        return Image(FilePath(String::fromUtf8(folder + "/" + name + ".exr")), ImageFormat::FROM_FILE_NAME);
    }

    TestDirectory directory;
    std::string folder;
};

// A photometric light of I candela at h above a grey floor (scene unit: the millimetre): the floor
// shows albedo x I x cos^3 / (33 x h^2) with h in metres, where the cosine is that of the angle
// off the point below the light; twice as high, a quarter of it below the light.
TEST_F(HostLightSceneTest, APhotometricLightShinesAThirtyThirdOfItsIlluminance) {
    constexpr int SIZE = 32;
    constexpr float FOV = 1.2f;
    constexpr float CAMERA_HEIGHT = 3000.f;
    constexpr float CANDELA = 66.f;
    for (const float height : {1000.f, 2000.f}) {
        SCOPED_TRACE(height);
        const std::string name = "photometric" + std::to_string(int(height));
        const ProgramRun made = makeScene(
            name + ".vxs",
            {"createPlane(\"Floor\", 40000)", "createStandardMaterial(\"Floor\", [0.5, 0.5, 0.5], \"\")",
             "createObject(\"Photometric Light\", \"Lamp\")",
             "setObjectParameter(\"Lamp\", \"intensity\", \"" + std::to_string(CANDELA) + "\")",
             "moveNode(\"Lamp\", [0, 0, " + std::to_string(height) + "])", "createCamera(\"Cam\", " + std::to_string(FOV) + ")",
             "moveNode(\"Cam\", [0, -0.001, " + std::to_string(CAMERA_HEIGHT) + "])", "lookAt(\"Cam\", [0, 0, 0])",
             "setBackground([0, 0, 0])", "setRenderSize(" + std::to_string(SIZE) + ", " + std::to_string(SIZE) + ")",
             "setRendererParameter(\"progressive.passLimit\", \"8\")"});
        ASSERT_EQ(made.code, 0) << made.output;
        const ProgramRun run = render(name + ".vxs", name);
        ASSERT_EQ(run.code, 0) << run.output;
        const Image image = frame(name);
        ASSERT_EQ(image.descriptor().width, SIZE);
        // The floor point at the centre of pixel (x, y) of the square view straight down.
        const float halfWidth = CAMERA_HEIGHT * std::tan(FOV / 2.f);
        const auto expected = [&](int x, int y) {
            const float u = ((float(x) + 0.5f) / float(SIZE) * 2.f - 1.f) * halfWidth / 1000.f;
            const float v = ((float(y) + 0.5f) / float(SIZE) * 2.f - 1.f) * halfWidth / 1000.f;
            const float h = height / 1000.f;
            const float squared = h * h + u * u + v * v;
            return 0.5f * CANDELA * h / (33.f * squared * std::sqrt(squared));
        };
        // Blocks of 2 x 2 pixels below the light, half way out and near the corner.
        for (const int at : {SIZE / 2 - 1, SIZE / 4, 1}) {
            float closedForm = 0.f;
            for (int y = at; y < at + 2; ++y) {
                for (int x = at; x < at + 2; ++x) {
                    closedForm += expected(x, y) / 4.f;
                }
            }
            const Rgb mean = regionMean(image, at, at, at + 2, at + 2);
            EXPECT_NEAR(mean.g(), closedForm, 0.03f * closedForm) << "block at " << at;
            EXPECT_NEAR(mean.r(), mean.b(), 0.01f * closedForm) << "block at " << at;
        }
    }
}

// A user gives an omni light a shadow type in its General Parameters rollout: the product's
// type shows its own rollout and the render shows the box's shadow on the floor; the host's
// Shadow Map (here set by script) is refused with the message that names the light, and the
// light gives no light.
TEST_F(HostLightSceneTest, AHostLightTakesItsShadowTypeFromItsRolloutAndRendersWithIt) {
    const std::vector<std::string> scene = {
        "createPlane(\"Floor\", 4000)", "createStandardMaterial(\"Floor\", [0.5, 0.5, 0.5], \"\")",
        "createBox(\"Blocker\", 200)", "moveNode(\"Blocker\", [0, 0, 300])",
        "createOmniLight(\"Omni\", [1, 1, 1], 1)", "moveNode(\"Omni\", [600, 0, 600])", "createCamera(\"Cam\", 0.8)",
        "moveNode(\"Cam\", [0, -0.001, 3000])", "lookAt(\"Cam\", [0, 0, 0])", "setBackground([0, 0, 0])",
        "setRenderSize(32, 32)", "setRendererParameter(\"progressive.passLimit\", \"8\")"};
    // The General Parameters rollout: shadows on, the second type of the list (the product's,
    // after the host's Shadow Map); then the type's own rollout.
    const std::string pick = "click " + std::to_string(Host::StandardLight::IDC_SHADOWS_ON) + "; select " +
                             std::to_string(Host::StandardLight::IDC_SHADOW_TYPE) + " 1; page \"Velmix Shadows\"";
    const struct {
        const char* name;
        std::string options;
        bool lit;
        bool shadowed;
    } cases[] = {
        {"unshadowed", "", true, false},
        {"shadowed", "--edit-object Omni --ui " + shellQuoted(pick), true, true},
        {"refused",
         "--edit-object Omni --ui " + shellQuoted("click " + std::to_string(Host::StandardLight::IDC_SHADOWS_ON)) +
             " --call " + shellQuoted("fakehost.setShadowType(\"Omni\", \"Shadow Map\")"),
         false, false},
    };
    float lit = 0.f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun made = makeScene(std::string(c.name) + ".vxs", scene, c.options);
        ASSERT_EQ(made.code, 0) << made.output;
        if (!c.options.empty()) {
            // The light's own rollout; its shadow type's joins it with the type (the page command
            // of the pick finds it).
            EXPECT_NE(made.output.find("Command panel: 1 rollouts"), std::string::npos) << made.output;
        }
        const ProgramRun run = render(std::string(c.name) + ".vxs", c.name);
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(run.output.find("You need to either set shadows to VelmixShadows") != std::string::npos, !c.lit)
            << run.output;
        const Image image = frame(c.name);
        // The light stands at 45 degrees beside the box: the box's shadow covers the floor from
        // the box out to 1500 units away from the light (about x = -800 at the block on the left),
        // and leaves the floor at a corner of the view lit.
        const Rgb behind = regionMean(image, 5, 15, 7, 17);
        const Rgb corner = regionMean(image, 0, 0, 3, 3);
        if (!c.lit) {
            EXPECT_LT(corner.g(), 1e-3f);
            EXPECT_LT(behind.g(), 1e-3f);
            continue;
        }
        EXPECT_GT(corner.g(), 0.05f);
        if (!c.shadowed) {
            lit = behind.g();
            EXPECT_GT(lit, 0.1f);
        } else {
            EXPECT_LT(behind.g(), 0.05f * lit);
        }
    }
}

// The light shader at one point: the host's colour times pi times the BSDF, photometric lights
// at 1/33, the affect switches per component, a point in a medium facing the light.
class MaxLightPointTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        params.time = 0;
    }
    /// A point at the origin whose BSDF answers (1, 2, 3, 4) / 10 per component and records the
    /// direction asked.
    CorePoint point() {
        CorePoint p;
        p.position = Pos(0.f, 0.f, 0.f);
        p.shadingNormal = Dir(0.f, 0.f, 1.f);
        p.bsdf = [this](const Dir& d, Rgb (&values)[4], float& pdf) {
            asked = d;
            for (int i = 0; i < 4; ++i) {
                values[i] = Rgb(0.1f * float(i + 1), 0.1f * float(i + 1), 0.1f * float(i + 1));
            }
            pdf = 1.f;
        };
        return p;
    }

    RenderParams params;
    Dir asked;
};

TEST_F(MaxLightPointTest, TheHostColourIsWeightedByTheBsdfAndTheSwitches) {
    auto* omni = new Host::OmniLight();
    omni->SetRGBColor(0, Host::Point3(1, 1, 1));
    Host::INode* node = host->CreateObjectNode(omni, u"Omni");
    node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 10)));
    const Rgb white = linRGB2linWideRGBMatrix * Rgb(1.f, 1.f, 1.f, 1.f);
    const float pi = 3.1415927f;
    const struct {
        const char* name;
        float multiplier;
        bool diffuse;
        bool specular;
    } cases[] = {
        {"standard", 1.f, true, true},
        {"photometric", MaxLight::PHOTOMETRIC_MULTIPLIER, true, true},
        {"no specular", 1.f, true, false},
        {"no diffuse", 1.f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        omni->pblock->SetValue(Host::StandardLight::AFFECT_DIFFUSE, 0, c.diffuse ? 1 : 0);
        omni->pblock->SetValue(Host::StandardLight::AFFECT_SPECULAR, 0, c.specular ? 1 : 0);
        const MaxLight light(omni, node, &params, c.multiplier);
        const CorePoint p = point();
        Rgb result[4];
        Rgb transmission;
        light.illuminate(p, result, transmission);
        EXPECT_NEAR(asked.z(), 1.f, 1e-6f);
        for (int i = 0; i < 4; ++i) {
            const bool on = i < 2 ? c.diffuse : c.specular;
            const float expected = on ? 0.1f * float(i + 1) * pi * c.multiplier * white.g() : 0.f;
            EXPECT_NEAR(result[i].g(), expected, 1e-5f) << "component " << i;
        }
        EXPECT_EQ(transmission.asFloat4()[0], 1.f);
    }
    // A point in a medium at the light's position faces up; one below it faces the light.
    omni->pblock->SetValue(Host::StandardLight::AFFECT_DIFFUSE, 0, 1);
    const MaxLight light(omni, node, &params, 1.f);
    CorePoint medium = point();
    medium.hitKind = IShadeContext::HIT_KIND_MEDIUM;
    medium.shadingNormal = Dir(1.f, 0.f, 0.f);
    Rgb result[4];
    Rgb transmission;
    light.illuminate(medium, result, transmission);
    EXPECT_GT(result[0].g(), 0.f);
    medium.position = Pos(0.f, 0.f, 10.f);
    light.illuminate(medium, result, transmission);
    EXPECT_EQ(result[0].g(), 0.f);
}

// The include/exclude list as the core receives it: as the illumination filter, the shadow-casting
// filter or both, as its flags say, with its include flag and a closed group's members after its
// head.
TEST_F(MaxLightPointTest, TheLightFiltersTakeGroupsWholeAndFollowTheListsFlags) {
    auto* omni = new Host::OmniLight();
    Host::INode* node = host->CreateObjectNode(omni, u"Omni");
    Host::INode* group = addThing(u"Group");
    group->SetGroupHead(1);
    Host::INode* member = addThing(u"Member");
    Host::INode* inner = addThing(u"Inner");
    Host::INode* loose = addThing(u"Loose");
    group->AttachChild(member);
    // A group inside the group: its head is a member of the outer one.
    member->SetGroupMember(1);
    member->SetGroupHead(1);
    member->AttachChild(inner);
    inner->SetGroupMember(1);
    group->AttachChild(loose);
    Host::INode* entry = group;
    omni->pblock->Append(Host::StandardLight::EXCLUDED, 1, &entry);
    const std::vector<const void*> whole = {group, member, inner};
    const struct {
        Host::ULONG flags;
        std::vector<const void*> lit;
        bool litIncluded;
        std::vector<const void*> casting;
        bool castingIncluded;
    } cases[] = {
        {Host::NT_AFFECT_ILLUM | Host::NT_AFFECT_SHADOWCAST, whole, false, whole, false},
        {Host::NT_AFFECT_ILLUM | Host::NT_INCLUDE, whole, true, {}, false},
        {Host::NT_AFFECT_SHADOWCAST | Host::NT_INCLUDE, {}, false, whole, true},
        {Host::NT_INCLUDE, {}, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        omni->pblock->SetValue(Host::StandardLight::EXCLUDE_FLAGS, 0, int(c.flags));
        const MaxLight light(omni, node, &params, 1.f);
        const ExcludedNodes& filter = light.includeExclude;
        EXPECT_EQ(std::vector<const void*>(filter.nodes.begin(), filter.nodes.end()), c.lit);
        EXPECT_EQ(filter.included, c.litIncluded);
        const ExcludedNodes& casters = light.shadowCasters;
        EXPECT_EQ(std::vector<const void*>(casters.nodes.begin(), casters.nodes.end()), c.casting);
        EXPECT_EQ(casters.included, c.castingIncluded);
    }
}

// The product's shadows at one point: one ray to the light, or with area shadows the path
// weight's share of the samples (at least one), their mean written into the light's context;
// directional lights trace hard shadows; other renderers' contexts are left alone.
TEST_F(MaxLightPointTest, TheShadowGeneratorWritesTheMeanTransmissionOfItsRays) {
    auto* omni = new Host::OmniLight();
    Host::INode* node = host->CreateObjectNode(omni, u"Omni");
    node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 10)));
    Host::ShadowType* shadows = productShadows(*host);
    ASSERT_NE(shadows, nullptr);
    omni->SetShadowGenerator(shadows);
    omni->SetShadow(1);
    Host::IParamBlock2* block = shadows->GetParamBlock(0);
    const struct {
        bool area;
        float pathWeight;
        int rays;
    } cases[] = {{false, 1.f, 1}, {true, 1.f, 10}, {true, 0.25f, 2}, {true, 0.f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "area " << c.area << " weight " << c.pathWeight);
        block->SetValue(101, 0, c.area ? 1 : 0);
        block->SetValue(102, 0, 10);
        const MaxLight light(omni, node, &params, 1.f);
        CorePoint p = point();
        p.pathWeight = c.pathWeight;
        std::vector<Pos> targets;
        p.shadow = [&targets](const Pos& target) {
            targets.push_back(target);
            // Alternately blocked and free.
            return targets.size() % 2 ? Rgb(0.f, 0.f, 0.f, 0.f) : Rgb(1.f, 1.f, 1.f, 1.f);
        };
        Rgb result[4];
        Rgb transmission;
        light.illuminate(p, result, transmission);
        ASSERT_EQ(int(targets.size()), c.rays);
        const float expected = float(c.rays / 2) / float(c.rays);
        EXPECT_FLOAT_EQ(transmission.r(), expected);
        if (!c.area) {
            EXPECT_EQ(targets[0].z(), 10.f);
        }
    }
    // A directional light's shadows are hard whatever the settings: one ray, back along its
    // beam, as far as the scene's diagonal.
    block->SetValue(101, 0, 1);
    auto* sun = new Host::DirectionalLight();
    sun->SetShadowGenerator(shadows);
    sun->SetShadow(1);
    Host::INode* sunNode = host->CreateObjectNode(sun, u"Directional");
    sunNode->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 50)));
    const MaxLight light(sun, sunNode, &params, 1.f);
    CorePoint p = point();
    std::vector<Pos> targets;
    p.shadow = [&targets](const Pos& target) {
        targets.push_back(target);
        return Rgb(1.f, 1.f, 1.f, 1.f);
    };
    Rgb result[4];
    Rgb transmission;
    light.illuminate(p, result, transmission);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_NEAR(targets[0].z(), 34.641f, 1e-3f);
    EXPECT_EQ(targets[0].x(), 0.f);
}

/// An effect that answers what it is told and records the segment it was asked for.
class FixedAtmospheric : public Host::Atmospheric {
public:
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e57a7a0, 1); }
    void GetClassName(Host::MSTR& name) override { name = u"Fixed"; }
    void Shade(Host::ShadeContext&, const Host::Point3& p0, const Host::Point3& p1, Host::Color& colour,
               Host::Color& trans, Host::BOOL isBG) override {
        colour = answer;
        trans = transmission;
        from = p0;
        to = p1;
        background = isBG != 0;
    }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new FixedAtmospheric(); }

    Host::Color answer, transmission;
    Host::Point3 from, to;
    bool background = false;
};

// An atmospheric's answers reach the core finite and in range: non-finite light becomes none, a
// non-finite or out-of-range transmission full; a background segment of a secondary ray reaches
// far past the scene.
TEST_F(MaxLightPointTest, AtmosphericAnswersReachTheCoreFiniteAndInRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        Host::Color colour, transmission;
        float radiance, kept;
    } cases[] = {
        {"plain", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.5f, 0.5f},
        {"clear", {0.f, 0.f, 0.f}, {1.f, 1.f, 1.f}, 0.f, 1.f},
        {"negative light", {-1.f, -1.f, -1.f}, {1.f, 1.f, 1.f}, 0.f, 1.f},
        {"infinite light", {inf, 0.f, 0.f}, {0.5f, 0.5f, 0.5f}, 0.f, 0.5f},
        {"undefined", {nan, nan, nan}, {nan, nan, nan}, 0.f, 1.f},
        {"amplifying", {0.f, 0.f, 0.f}, {2.f, 2.f, 2.f}, 0.f, 1.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedAtmospheric effect;
        effect.answer = c.colour;
        effect.transmission = c.transmission;
        const MaxAtmospheric shader(&effect, &params);
        CorePoint p;
        Rgb radiance, transmission(1.f, 1.f, 1.f, 1.f);
        shader.shade(p, Pos(0.f, 0.f, 0.f), Pos(0.f, 0.f, 1.f), radiance, transmission);
        EXPECT_FALSE(effect.background);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(radiance.asFloat4()[i]));
            const Rgb wide = linRGB2linWideRGBMatrix * Rgb(c.radiance, c.radiance, c.radiance, 1.f);
            EXPECT_NEAR(radiance.asFloat4()[i], wide.asFloat4()[i], 1e-3f) << i;
            EXPECT_NEAR(transmission.asFloat4()[i], c.kept, 1e-3f) << i;
        }
    }
    // A background segment: up to its end for camera rays, far out for the others.
    FixedAtmospheric effect;
    effect.transmission = Host::Color(1.f, 1.f, 1.f);
    const MaxAtmospheric shader(&effect, &params);
    for (const int rayType : {0, 1}) {
        CorePoint p;
        p.hitKind = IShadeContext::HIT_KIND_NONE;
        p.rayType = rayType;
        Rgb radiance, transmission;
        shader.shade(p, Pos(0.f, 0.f, 0.f), Pos(0.f, 0.f, 1.f), radiance, transmission);
        EXPECT_TRUE(effect.background);
        // Scene bounds of diagonal 34.64 and a ray origin 3.74 from the world's origin.
        EXPECT_NEAR(effect.to.z, rayType == 0 ? 1.f : 1.f + (34.641f + 3.7417f) * 100.f, 0.5f);
    }
}

// One light evaluated by many threads at once gives every thread the same answers.
TEST_F(MaxLightPointTest, ManyThreadsEvaluateOneLightAtOnce) {
    auto* spot = new Host::SpotLight();
    spot->SetDecay(Host::DECAY_INVSQ, 5.f);
    Host::INode* node = host->CreateObjectNode(spot, u"Spot");
    node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 10)));
    const MaxLight light(spot, node, &params, 1.f);
    const auto evaluate = [&light](float x) {
        CorePoint p;
        p.position = Pos(x, 0.f, 0.f);
        p.shadingNormal = Dir(0.f, 0.f, 1.f);
        p.bsdf = [](const Dir& d, Rgb (&values)[4], float& pdf) {
            values[0] = Rgb(d.z(), d.z(), d.z());
            values[1] = values[2] = values[3] = Rgb();
            pdf = 1.f;
        };
        Rgb result[4];
        Rgb transmission;
        light.illuminate(p, result, transmission);
        return result[0].g();
    };
    std::vector<float> expected;
    for (int i = 0; i < 16; ++i) {
        expected.push_back(evaluate(float(i) * 0.5f));
    }
    EXPECT_GT(expected.front(), expected.back());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 2000; ++round) {
                const int i = round % 16;
                if (evaluate(float(i) * 0.5f) != expected[std::size_t(i)]) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace Velmix

// Renders of host scenes whose nodes carry the utilities plug-in's modifiers (the plug-in library
// loaded as the host loads it): the camera modifier's exposure and depth-of-field overrides, the
// physical camera's lens, and the displacement of the displacement modifier and of the Standard
// material, measured in the rendered image.

#include "base/image/Image.h"
#include "core/api/SettingIds.h"
#include "host/materials/Bitmap.h"
#include "host/objects/HostText.h"
#include "host/objects/PhysicalCamera.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

// The camera modifier's and the displacement modifier's parameters (the utilities plug-in's).
enum : Host::ParamID {
    CM_USE_OVERRIDE_FOCUS = 101, CM_FOCUS_DISTANCE = 102, CM_ISO = 202, CM_F_STOP = 203, CM_SIMPLE_EXPOSURE = 215,
    CM_OVERRIDE_DOF_OFF = 217, CM_OVERRIDE_SIMPLE_EXPOSURE = 218,
};
enum : Host::ParamID { DM_TEXMAP = 100, DM_LEVEL_MIN = 103, DM_LEVEL_MAX = 104, DM_MAP_SOURCE = 105 };

class ModifierRenderTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        ASSERT_TRUE(host->loadPlugin(FilePath(VELMIX_UTILS_PLUGIN), error)) << Host::fromHost(error).toUtf8();
        renderer = makeRenderer();
        renderer->settings().set(RendererSetting::BG_SOURCE, PropertyValue(0));
        renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(8));
        host->SetBackGround(0, Host::Point3(0, 0, 0));
        output = folder / "frame.exr";
        host->GetRendFileBI().SetName(Host::toHost(output.genericStr()));
    }
    /// A modifier of the utilities plug-in, made by the host through its descriptor.
    Host::Modifier* makeModifier(Host::Class_ID id) {
        Host::ClassDesc* desc = Host::GetClassDirectory().FindClass(Host::OSM_CLASS_ID, id);
        EXPECT_NE(desc, nullptr);
        return desc ? static_cast<Host::Modifier*>(static_cast<Host::Animatable*>(desc->Create(0))) : nullptr;
    }
    /// Puts the modifier on top of the node's stack.
    static void addModifier(Host::INode* node, Host::Modifier* modifier) {
        Host::Object* object = node->GetObjectRef();
        if (object->SuperClassID() != Host::GEN_DERIVOB_CLASS_ID) {
            Host::IDerivedObject* derived = Host::CreateDerivedObject(object);
            node->SetObjectRef(derived);
            object = derived;
        }
        static_cast<Host::IDerivedObject*>(object)->AddModifier(modifier);
    }
    static Host::StdMat2* glowing(const Host::MCHAR* name, float level) {
        Host::StdMat2* material = standardMaterial(name, Host::Color(0, 0, 0));
        material->SetSelfIllumColorOn(1);
        material->SetSelfIllumColorAt(Host::Color(level, level, level), 0);
        return material;
    }
    /// A map that is white everywhere.
    static Host::Texmap* white() {
        auto* map = new Host::CheckerTex();
        map->pblock->SetValue(Host::CheckerTex::COLOR1, 0, Host::Color(1, 1, 1));
        map->pblock->SetValue(Host::CheckerTex::COLOR2, 0, Host::Color(1, 1, 1));
        return map;
    }
    Velmix::Bitmap<Rgb, 1> render(Host::INode* camera) {
        EXPECT_TRUE(host->RenderOneFrame(0, camera));
        EXPECT_EQ(logged("VELMIX ERROR"), 0);
        Velmix::Bitmap<Rgb, 1> colour;
        loadImage(output, colour, nullptr, ImageFormat::FROM_FILE_NAME);
        return colour;
    }
    /// Over the mean of rows y0 to y1: the pixels brighter than half of the brightest, and those
    /// between 15 % and 85 % of it.
    static std::pair<int, int> rowCoverage(const Velmix::Bitmap<Rgb, 1>& image, int y0, int y1) {
        std::vector<float> row(std::size_t(image.getWidth()), 0.f);
        for (int x = 0; x < image.getWidth(); ++x) {
            for (int y = y0; y <= y1; ++y) {
                row[std::size_t(x)] += image(x, y).r() / float(y1 - y0 + 1);
            }
        }
        const float brightest = *std::max_element(row.begin(), row.end());
        int covered = 0, partial = 0;
        for (float value : row) {
            const float v = value / brightest;
            covered += v > 0.5f;
            partial += v > 0.15f && v < 0.85f;
        }
        return {covered, partial};
    }

    /// A glowing card facing the camera 100 units before it, its front face at 99.5; a 64 x 16
    /// frame whose rows 2 to 14 cross the card's left and right edges.
    void addCard() {
        host->SetRendWidth(64);
        host->SetRendHeight(16);
        renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(24));
        Host::INode* card = addBox(*host, u"Card", 20.f, Host::Point3(0, 0, 0));
        card->SetNodeTM(0, Host::Matrix3(Host::Point3(1, 0, 0), Host::Point3(0, 0.05f, 0), Host::Point3(0, 0, 1),
                                         Host::Point3(0, 0, 0)));
        card->SetMtl(glowing(u"Glow", 0.2f));
    }

    VelmixMax* renderer = nullptr;
    FilePath output;
};

TEST_F(ModifierRenderTest, TheCameraModifierOverridesTheExposureOfRendersThroughItsCamera) {
    host->SetRendWidth(32);
    host->SetRendHeight(24);
    addSphere(*host, u"Ball", 30.f, Host::Point3(0, 0, 0))->SetMtl(glowing(u"Glow", 0.2f));
    Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, -100, 0), Host::Point3(0, 0, 0));
    Host::Modifier* modifier = makeModifier(Contract::CAMERA_MOD_CLASS_ID);
    ASSERT_NE(modifier, nullptr);
    addModifier(camera, modifier);
    Host::IParamBlock2* block = modifier->GetParamBlock(0);
    const float plain = render(camera)(16, 12).r();
    ASSERT_GT(plain, 0.05f);
    float photographicBase = 0.f;
    struct Case {
        const char* name;
        int photographic;
        bool overrideExposure;
        float ev, iso;
        float ratio;
    };
    // Simple exposure: the override's EV counts only when it is switched on; photographic: the
    // modifier's ISO always replaces the renderer's.
    for (const Case& c : {Case{"EV +1", 0, true, 1.f, 100.f, 2.f}, Case{"EV -2", 0, true, -2.f, 100.f, 0.25f},
                          Case{"EV off", 0, false, 3.f, 100.f, 1.f}, Case{"ISO 100", 1, false, 0.f, 100.f, 1.f},
                          Case{"ISO 400", 1, false, 0.f, 400.f, 4.f}}) {
        SCOPED_TRACE(c.name);
        renderer->settings().set(RendererSetting::COLORMAP_EXPOSURE_TYPE, PropertyValue(c.photographic));
        block->SetValue(CM_OVERRIDE_SIMPLE_EXPOSURE, 0, c.overrideExposure ? 1 : 0);
        block->SetValue(CM_SIMPLE_EXPOSURE, 0, c.ev);
        block->SetValue(CM_ISO, 0, c.iso);
        const float value = render(camera)(16, 12).r();
        const float reference = c.photographic ? photographicBase : plain;
        if (c.photographic && c.iso == 100.f) {
            photographicBase = value;
            ASSERT_GT(value, 0.f);
            continue;
        }
        EXPECT_NEAR(value / reference, c.ratio, 0.05f * c.ratio) << value << " against " << reference;
    }
}

TEST_F(ModifierRenderTest, TheCameraModifierSetsTheFocusAndSwitchesDepthOfFieldOff) {
    renderer->settings().set(RendererSetting::DOF_USE, PropertyValue(true));
    // The camera focuses at 20, the card is 99.5 units away.
    addCard();
    Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, -100, 0), Host::Point3(0, 0, 0), 0.6f);
    static_cast<Host::GenCamera*>(camera->GetObjectRef())->SetTDist(0, 20.f);
    Host::Modifier* modifier = makeModifier(Contract::CAMERA_MOD_CLASS_ID);
    ASSERT_NE(modifier, nullptr);
    addModifier(camera, modifier);
    Host::IParamBlock2* block = modifier->GetParamBlock(0);
    block->SetValue(CM_F_STOP, 0, 1.f);
    struct Case {
        const char* name;
        bool overrideFocus;
        bool dofOff;
        bool sharp;
    };
    for (const Case& c : {Case{"out of focus", false, false, false}, Case{"focused on the box", true, false, true},
                          Case{"depth of field off", false, true, true}}) {
        SCOPED_TRACE(c.name);
        block->SetValue(CM_USE_OVERRIDE_FOCUS, 0, c.overrideFocus ? 1 : 0);
        block->SetValue(CM_FOCUS_DISTANCE, 0, 99.5f);
        block->SetValue(CM_OVERRIDE_DOF_OFF, 0, c.dofOff ? 1 : 0);
        const auto [covered, partial] = rowCoverage(render(camera), 2, 14);
        if (c.sharp) {
            EXPECT_LE(partial, 2) << covered;
        } else {
            EXPECT_GE(partial, 10) << covered;
        }
    }
}

TEST_F(ModifierRenderTest, APhysicalCameraFocusesTheRenderThroughItsLens) {
    addCard();
    auto* lens = new Host::PhysicalCamera();
    Host::INode* camera = host->CreateObjectNode(lens, u"Lens");
    placeLookingAt(camera, Host::Point3(0, -100, 0), Host::Point3(0, 0, 0));
    lens->settings().filmWidth = 36.f;
    lens->settings().focalLength = 58.f;
    lens->settings().fNumber = 1.f;
    struct Case {
        const char* name;
        bool dof;
        float focus;
        bool sharp;
    };
    for (const Case& c : {Case{"out of focus", true, 20.f, false}, Case{"focused on the card", true, 99.5f, true},
                          Case{"depth of field off", false, 20.f, true}}) {
        SCOPED_TRACE(c.name);
        lens->settings().dof = c.dof ? 1 : 0;
        lens->settings().focusDistance = c.focus;
        const auto [covered, partial] = rowCoverage(render(camera), 2, 14);
        if (c.sharp) {
            // The lens's field of view: the card's 20 units of 2 x 0.31 x 99.5 on 64 pixels.
            EXPECT_NEAR(covered, 21, 2);
            EXPECT_LE(partial, 2) << covered;
        } else {
            EXPECT_GE(partial, 10) << covered;
        }
    }
}

TEST_F(ModifierRenderTest, ThePhysicalExposureControlTakesTheExposureFromThePhysicalCamera) {
    host->SetRendWidth(32);
    host->SetRendHeight(24);
    addSphere(*host, u"Ball", 30.f, Host::Point3(0, 0, 0))->SetMtl(glowing(u"Glow", 0.2f));
    auto* lens = new Host::PhysicalCamera();
    Host::INode* camera = host->CreateObjectNode(lens, u"Lens");
    placeLookingAt(camera, Host::Point3(0, -100, 0), Host::Point3(0, 0, 0));
    lens->settings().ev = 0.f;
    const float plain = render(camera)(16, 12).r();
    ASSERT_GT(plain, 0.01f);
    auto* control = new Host::PhysicalCameraExposureControl();
    host->setExposureControl(control);
    struct Case {
        const char* name;
        bool active;
        float ev;
        float ratio;
    };
    // Each EV up halves the picture; a control switched off leaves the renderer's exposure.
    for (const Case& c : {Case{"EV 0", true, 0.f, 1.f}, Case{"EV 1", true, 1.f, 0.5f}, Case{"EV -2", true, -2.f, 4.f},
                          Case{"switched off", false, 3.f, 1.f}}) {
        SCOPED_TRACE(c.name);
        control->SetActive(c.active);
        lens->settings().ev = c.ev;
        const float value = render(camera)(16, 12).r();
        EXPECT_NEAR(value / plain, c.ratio, 0.05f * c.ratio) << value << " against " << plain;
    }
}

TEST_F(ModifierRenderTest, DisplacementMovesTheSilhouetteByTheHeightAsked) {
    // An orthographic view 20 units wide on 80 pixels: 4 pixels a unit. The ball's radius is 5.
    host->SetRendWidth(80);
    host->SetRendHeight(80);
    renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
    Host::INode* ball = addSphere(*host, u"Ball", 5.f, Host::Point3(0, 0, 0), 48);
    Host::StdMat2* material = glowing(u"Glow", 1.f);
    ball->SetMtl(material);
    Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, -100, 0), Host::Point3(0, 0, 0),
                                    2.f * std::atan(0.1f));
    auto* view = static_cast<Host::GenCamera*>(camera->GetObjectRef());
    view->SetOrtho(1);
    view->SetTDist(0, 100.f);
    const int plain = rowCoverage(render(camera), 40, 40).first;
    EXPECT_NEAR(plain, 40, 2);

    // The Standard material's displacement map, amount 1: one unit outwards.
    material->SetSubTexmap(Host::ID_DP, white());
    material->SetTexmapAmt(Host::ID_DP, 1.f, 0);
    EXPECT_NEAR(rowCoverage(render(camera), 40, 40).first - plain, 8, 2);
    // Its slot switched off: no displacement.
    material->EnableMap(Host::ID_DP, 0);
    EXPECT_NEAR(rowCoverage(render(camera), 40, 40).first - plain, 0, 2);

    // The modifier's own map, levels 0 to 2.5; then from 1 to 3 (the minimum counts for any map).
    Host::Modifier* modifier = makeModifier(HostClassIds::DISPLACEMENT_MOD);
    ASSERT_NE(modifier, nullptr);
    addModifier(ball, modifier);
    Host::IParamBlock2* block = modifier->GetParamBlock(0);
    block->SetValue(DM_TEXMAP, 0, white());
    block->SetValue(DM_LEVEL_MAX, 0, 2.5f);
    EXPECT_NEAR(rowCoverage(render(camera), 40, 40).first - plain, 20, 2);
    block->SetValue(DM_LEVEL_MIN, 0, 1.f);
    block->SetValue(DM_LEVEL_MAX, 0, 3.f);
    EXPECT_NEAR(rowCoverage(render(camera), 40, 40).first - plain, 24, 2);
    // A disabled modifier counts for nothing: the material's (switched-off) map again.
    modifier->SetAFlag(Host::Modifier::A_MOD_DISABLED_IN_RENDER);
    EXPECT_NEAR(rowCoverage(render(camera), 40, 40).first - plain, 0, 2);
}

} // namespace
} // namespace Velmix

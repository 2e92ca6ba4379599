// The light, shadow-catcher, portal and volume materials of the utilities plug-in: their viewport
// colours, the colour setters they refuse, their editor rollouts driven as a user drives them
// (with the enabling rules and a drawing of one), and the conversion of values saved by older
// block versions, each applied exactly once.
//
// The old-version scenes in testdata/host/scenes/old-materials/ are written by
// scripts/write-old-material-scenes.sh, which runs the disabled case at the end of this file.

#include "base/image/Image.h"
#include "host/objects/ExclList.h"
#include "host/objects/HostText.h"
#include "host/objects/Primitives.h"
#include "host/testing/HostTesting.h"
#include "host/testing/PictureCompare.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiDrawing.h"
#include "host/ui/UiScript.h"
#include "hostutils/LightMtl/LightMtl.h"
#include "hostutils/PortalMtl/PortalMtl.h"
#include "hostutils/ShadowCatcherMtl/ShadowCatcherMtl.h"
#include "hostutils/VolumeMtl/VolumeMtl.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace Velmix {
namespace {

using namespace Host::Testing;
using Host::Color;

template <typename T>
T* make(ClassDescCommon* desc) {
    // The cast is unchecked: T has to be the class the description creates or one of its bases, as
    // with Host::Mtl in the editor test.
    return static_cast<T*>(static_cast<Host::Animatable*>(desc->Create(0)));
}

std::string text(const Color& c) {
    char buffer[64];
    // Four significant digits hide rounding noise and drop trailing zeros, so a third prints as
    // 0.3333 and a half as 0.5. The expected strings in this file depend on that format.
    std::snprintf(buffer, sizeof(buffer), "%.4g %.4g %.4g", c.r, c.g, c.b);
    return buffer;
}

FilePath oldScenesFolder() {
    // The folder is fixed at build time and holds scenes kept with the tests, unlike the fixture's
    // own folder, which takes the scenes saved during a run.
    return FilePath(String::fromUtf8(VELMIX_TEST_DATA_DIR)) / "host" / "scenes" / "old-materials";
}

class ProductMaterialsTest : public HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        // The four classes share one module name, which lets TearDown take them out with a single
        // call.
        for (ClassDescCommon* desc : {getLightMtlCd(), getShadowCatcherMtlCd(), getPortalMtlCd(), getVolumeMtlCd()}) {
            Host::GetClassDirectory().AddClass(desc, u"utilities");
        }
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before its own Close, so the editor is closed here as
        // well, before the scene with the edited material is reset.
        host->materialEditor().Close();
        host->resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
        HostFixture::TearDown();
    }
    /// A box holding the material.
    template <typename T>
    T* onBox(ClassDescCommon* desc, const Host::MCHAR* name) {
        // The node and the material get the same name. The scenes written by the disabled case
        // depend on it, since the loading tests find their materials through nodes called Light,
        // Catcher and Volume.
        T* material = make<T>(desc);
        material->SetName(name);
        addThing(name)->SetMtl(material);
        return material;
    }
};

TEST_F(ProductMaterialsTest, ViewportColoursFollowTheParameters) {
    auto* light = onBox<LightMtl>(getLightMtlCd(), u"Light");
    auto* catcher = onBox<ShadowCatcherMtl>(getShadowCatcherMtlCd(), u"Catcher");
    auto* portal = onBox<PortalMtl>(getPortalMtlCd(), u"Portal");
    auto* volume = onBox<VolumeMtl>(getVolumeMtlCd(), u"Volume");
    // The cases run in order on the same four materials, and each starts from what the earlier
    // ones left. The switched-off map case, for example, needs the map and the intensity of 1 set
    // by the case before it; reordering the rows would change the results.
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<std::string()> read;
        // For the first row, the colour (0.3, 0.6, 0.9) times 2 gives 0.6 1.2 1.8, and the single
        // value is their mean, 1.2. Colours go through text(), while single numbers go through
        // std::to_string and so have six decimals.
        const char* expected;
    } cases[] = {
        {"light: colour times intensity",
         [&] { light->pblock->SetValue(LightMtl::COLOR, 0, Color(0.3f, 0.6f, 0.9f)); light->pblock->SetValue(LightMtl::INTENSITY, 0, 2.f); },
         [&] { return text(light->GetSelfIllumColor()) + " " + std::to_string(light->GetSelfIllum()); },
         "0.6 1.2 1.8 1.200000"},
        {"light: a negative intensity is black",
         [&] { light->pblock->SetValue(LightMtl::INTENSITY, 0, -5.f); },
         [&] { return text(light->GetSelfIllumColor()); }, "0 0 0"},
        {"light: a switched-on map makes it black",
         [&] { light->pblock->SetValue(LightMtl::INTENSITY, 0, 1.f); light->SetSubTexmap(0, new TestTex()); },
         [&] { return text(light->GetSelfIllumColor()); }, "0 0 0"},
        {"light: a switched-off map does not",
         [&] { light->pblock->SetValue(LightMtl::TEXMAP_ON, 0, 0); },
         [&] { return text(light->GetSelfIllumColor()) + " " + text(light->GetDiffuse()); }, "0.3 0.6 0.9 0 0 0"},
        {"shadow catcher: defaults", [] {},
         [&] {
             // Nothing has been set on the catcher yet, so this pins its defaults. The strength of
             // 0.475 is 0.95 times the shininess of 0.5.
             return text(catcher->GetDiffuse()) + " | " + text(catcher->GetSpecular()) + " | " +
                    std::to_string(catcher->GetShininess()) + " " + std::to_string(catcher->GetShinStr()) + " | " +
                    text(catcher->GetSelfIllumColor()) + " " + std::to_string(catcher->GetSelfIllum());
         },
         "0.3333 0.3333 0.3333 | 0 0 0 | 0.500000 0.475000 | 0.5 0.5 0.5 0.500000"},
        {"shadow catcher: clamped shininess",
         [&] {
             catcher->pblock->SetValue(ShadowCatcherMtl::REFLECT_IOR, 0, 999.f);
             // A glossiness of 0 must not come out as a shininess of 0: the expected value is the
             // lower limit, 0.01.
             catcher->pblock->SetValue(ShadowCatcherMtl::REFLECT_GLOSSINESS, 0, 0.f);
             catcher->pblock->SetValue(ShadowCatcherMtl::REFLECT_LEVEL, 0, 0.5f);
         },
         [&] {
             return std::to_string(catcher->GetShininess()) + " " + std::to_string(catcher->GetShinStr()) + " " +
                    text(catcher->GetSpecular());
         },
         "0.010000 0.500000 0.5 0.5 0.5"},
        {"portal: half-transparent grey", [] {},
         [&] { return text(portal->GetSelfIllumColor()) + " " + std::to_string(portal->GetXParency()) + " " +
                      std::to_string(portal->NumSubTexmaps()) + " " + std::to_string(portal->pblock->NumParams()); },
         "0.5 0.5 0.5 0.500000 0 0"},
        {"volume: no distance, white and black", [] {},
         [&] { return text(volume->GetDiffuse()) + " " + text(volume->GetSelfIllumColor()); }, "1 1 1 0 0 0"},
        {"volume: distances switch the colours on",
         [&] {
             // Each distance switches on its own colour. At 0 the volume was white with black
             // emission; now the diffuse colour is the absorption colour, still at its default of
             // 0.5, and the emission colour is the one set below.
             volume->pblock->SetValue(VolumeMtl::ABSORPTION_DIST, 0, 10.f);
             volume->pblock->SetValue(VolumeMtl::EMISSION_DIST, 0, 1.f);
             volume->pblock->SetValue(VolumeMtl::EMISSION_COLOR, 0, Color(0.9f, 0.4f, 0.1f));
         },
         [&] { return text(volume->GetDiffuse()) + " " + text(volume->GetSelfIllumColor()); },
         "0.5 0.5 0.5 0.9 0.4 0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(c.read(), c.expected);
    }
    // The colour setters the materials cannot honour stop; the diffuse one is ignored.
    for (Host::Mtl* m : std::initializer_list<Host::Mtl*>{light, catcher, portal, volume}) {
        EXPECT_THROW(m->SetAmbient(Color(1, 1, 1), 0), Exception);
        EXPECT_THROW(m->SetSpecular(Color(1, 1, 1), 0), Exception);
        EXPECT_THROW(m->SetShininess(0.5f, 0), Exception);
        EXPECT_NO_THROW(m->SetDiffuse(Color(1, 1, 1), 0));
    }
}

bool enabled(Host::HWND dialog, int id) { return Host::IsWindowEnabled(Host::GetDlgItem(dialog, id)) != 0; }

std::string buttonText(Host::HWND dialog, int id) {
    // The buffer starts out zeroed, and its size is passed to GetText as the limit.
    Host::MCHAR buffer[128] = {};
    Host::ICustButton* button = Host::GetICustButton(Host::GetDlgItem(dialog, id));
    button->GetText(buffer, 128);
    // The button interface is released only after its text has been copied into the local buffer,
    // and each call that gets one releases it again.
    Host::ReleaseICustButton(button);
    return Host::fromHost(Host::MSTR(buffer)).toUtf8();
}

TEST_F(ProductMaterialsTest, EditorRolloutsWriteTheirParametersAndFollowTheEnablingRules) {
    using L = LightMtl;
    using S = ShadowCatcherMtl;
    using V = VolumeMtl;
    // A case opens the editor on a new material of the class, runs the script on its panel, and
    // then checks the block and the dialog together. The script's steps are separated by
    // semicolons and name controls by their numeric id.
    struct Case {
        const char* name;
        ClassDescCommon* desc;
        const char* script;
        std::function<void(Host::IParamBlock2*, Host::HWND)> check;
    };
    const Case cases[] = {
        {"light: intensity, colour and directionality", getLightMtlCd(),
         "spinner 21101 2.5; color 21103 0.2 0.4 0.6; spinner 21112 0.3",
         [](Host::IParamBlock2* b, Host::HWND) {
             // Each value must arrive in the parameter that belongs to its control, which shows
             // that the script's ids and the block's parameters are tied together correctly.
             EXPECT_FLOAT_EQ(b->GetFloat(L::INTENSITY, 0), 2.5f);
             EXPECT_EQ(text(b->GetColor(L::COLOR, 0)), "0.2 0.4 0.6");
             EXPECT_FLOAT_EQ(b->GetFloat(L::DIRECTIONALITY, 0), 0.3f);
         }},
        {"light: switching emission off greys the emission controls", getLightMtlCd(),
         "click 21108; click 21115; click 21119",
         [](Host::IParamBlock2* b, Host::HWND d) {
             // One click each takes these three parameters to 0, so all three are on by default.
             EXPECT_EQ(b->GetInt(L::EMIT_LIGHT, 0), 0);
             EXPECT_EQ(b->GetInt(L::VISIBLE_DIRECT, 0), 0);
             EXPECT_EQ(b->GetInt(L::VISIBLE_REFRACT, 0), 0);
             // None of these controls was clicked. They are greyed only because emission is off.
             for (const int id : {int(L::IDC_OCCLUDE_OTHER), int(L::IDC_TWOSIDED), int(L::IDC_SHADOWCATCHER_ILLUMINATOR),
                                  int(L::IDC_INCLUDE_EXCLUDE), int(L::IDC_DIRECTIONALITY_SPIN)}) {
                 EXPECT_FALSE(enabled(d, id)) << id;
             }
             // Only a material whose look came from an older version offers the legacy switch.
             EXPECT_FALSE(enabled(d, L::IDC_LEGACY_MODE));
             // The alpha switch does not depend on emission and has to stay usable.
             EXPECT_TRUE(enabled(d, L::IDC_AFFECT_ALPHA));
         }},
        {"light: the include/exclude button edits the list and names it", getLightMtlCd(), "click 21114",
         [](Host::IParamBlock2* b, Host::HWND d) {
             // The dialog is replaced by the callback installed below, which adds two nodes and
             // sets the include flag. That accounts for the count of 2, the flag of 1 and the word
             // "included" on the button.
             EXPECT_EQ(b->Count(L::EXCLUDE_LIST), 2);
             EXPECT_EQ(b->GetInt(L::EXCLUDE_LIST_INCLUDE, 0), 1);
             EXPECT_EQ(buttonText(d, L::IDC_INCLUDE_EXCLUDE), "2 objects included...");
         }},
        {"shadow catcher: lists store their values", getShadowCatcherMtlCd(),
         "select 21204 1; spinner 21205 3; spinner 21219 2",
         [](Host::IParamBlock2* b, Host::HWND d) {
             // The list's index and the stored value are different things here: picking index 1
             // stores 2. The projection list further down stores 1 for index 1.
             EXPECT_EQ(b->GetInt(S::ALPHA_MODE, 0), 2);
             EXPECT_FLOAT_EQ(b->GetFloat(S::SHADOW_AMOUNT, 0), 3.f);
             EXPECT_FLOAT_EQ(b->GetFloat(S::BUMP_AMOUNT, 0), 2.f);
             // Screen projection with the environment for off-screen rays: no off-screen colour.
             EXPECT_TRUE(enabled(d, S::IDC_USE_ENVIRO_OFFSCREEN));
             EXPECT_FALSE(enabled(d, S::IDC_OFFSCREEN_COLOR));
             EXPECT_FALSE(enabled(d, S::IDC_PRESERVE_ASPECT));
         }},
        {"shadow catcher: without the environment the off-screen colour applies", getShadowCatcherMtlCd(),
         "click 21221",
         [](Host::IParamBlock2* b, Host::HWND d) {
             // The switch is on by default, so one click turns it off, and the off-screen controls
             // that the previous case found greyed become available.
             EXPECT_EQ(b->GetInt(S::USE_ENVIRO_OFFSCREEN, 0), 0);
             for (const int id : {int(S::IDC_OFFSCREEN_COLOR), int(S::IDC_OFFSCREEN_MAP), int(S::IDC_OFFSCREEN_LABEL)}) {
                 EXPECT_TRUE(enabled(d, id)) << id;
             }
         }},
        {"shadow catcher: the environment projection has no off-screen rays", getShadowCatcherMtlCd(),
         "click 21221; select 21203 1",
         [](Host::IParamBlock2* b, Host::HWND d) {
             // The script first turns the environment switch off, which alone would enable the
             // off-screen colour. The projection chosen afterwards overrides that and greys both
             // controls.
             EXPECT_EQ(b->GetInt(S::PROJECTION_MODE, 0), 1);
             EXPECT_FALSE(enabled(d, S::IDC_USE_ENVIRO_OFFSCREEN));
             EXPECT_FALSE(enabled(d, S::IDC_OFFSCREEN_COLOR));
         }},
        {"volume: distances, colours and switches", getVolumeMtlCd(),
         "spinner 21404 10; color 21401 0.1 0.2 0.3; spinner 21409 -0.5; click 21411; click 21403",
         [](Host::IParamBlock2* b, Host::HWND) {
             EXPECT_FLOAT_EQ(b->GetFloat(V::ABSORPTION_DIST, 0), 10.f);
             EXPECT_EQ(text(b->GetColor(V::ABSORPTION_COLOR, 0)), "0.1 0.2 0.3");
             EXPECT_FLOAT_EQ(b->GetFloat(V::SCATTERING_DIRECTIONALITY, 0), -0.5f);
             // The two clicks go in opposite directions because the defaults differ: single bounce
             // goes from 0 to 1, the map switch from 1 to 0.
             EXPECT_EQ(b->GetInt(V::SINGLE_BOUNCE, 0), 1);
             EXPECT_EQ(b->GetInt(V::ABSORPTION_COLOR_TEXMAP_ON, 0), 0);
         }},
        {"volume: a directionality outside its range is held at the range", getVolumeMtlCd(), "spinner 21409 5",
         [](Host::IParamBlock2* b, Host::HWND) {
             // The 5 typed into the spinner is limited before it reaches the block, so the
             // parameter holds the upper end of the range.
             EXPECT_FLOAT_EQ(b->GetFloat(V::SCATTERING_DIRECTIONALITY, 0), 0.99f);
         }},
        {"portal: its notes and nothing to set", getPortalMtlCd(), "",
         [](Host::IParamBlock2* b, Host::HWND d) {
             // The script is empty, so what remains to check is that the block has no parameters
             // and that the panel comes from the right template.
             EXPECT_EQ(b->NumParams(), 0);
             EXPECT_EQ(Host::DialogTemplateId(d), int(PortalMtl::TEMPLATE));
         }},
    };
    Host::INode* first = addThing(u"First");
    Host::INode* second = addThing(u"Second");
    // The callback stands in for the user, and returning true accepts the edited list. It captures
    // the two nodes by reference, so it may only be called while this test is running.
    host->setExclusionDialog([&](Host::ExclList& list) {
        list.Append(first);
        list.Append(second);
        list.SetFlag(Host::NT_INCLUDE);
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh material on a new box, so every script starts from the defaults
        // whatever the earlier ones did.
        Host::Mtl* material = onBox<Host::Mtl>(c.desc, u"Edited");
        Host::HostMtlEditor& editor = host->materialEditor();
        ASSERT_TRUE(editor.Open(material));
        // With exactly one panel, index 0 below is certain to be the one under test.
        ASSERT_EQ(editor.Rollup().GetNumPanels(), 1);
        Host::UiScript script(editor.Rollup(), &editor);
        Host::MSTR error;
        // A script error is reported without ending the test, so the check and the Close after it
        // still run.
        EXPECT_TRUE(script.runAll(Host::toHost(String(c.script)), error)) << Host::fromHost(error).toUtf8();
        // The check has to come before Close, because it asks the dialog's controls for their
        // state.
        c.check(material->GetParamBlock(0), editor.Rollup().GetPanelDlg(0));
        editor.Close();
    }
}

TEST_F(ProductMaterialsTest, ALoadedOlderLightMaterialOffersItsLegacySwitch) {
    const Host::MSTR path = Host::toHost((oldScenesFolder() / "older.vxs").genericStr());
    ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    // The older file's light comes out of loading with its legacy flag set, which the light in the
    // cases above never has.
    Host::Mtl* material = host->GetINodeByName(u"Light")->GetMtl();
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(material));
    Host::HWND dialog = editor.Rollup().GetPanelDlg(0);
    // The legacy switch is greyed as long as emission is on, even for this material. The script's
    // first click turns emission off, and only then can the second one take the flag from 1 to 0.
    EXPECT_FALSE(enabled(dialog, LightMtl::IDC_LEGACY_MODE));
    Host::UiScript script(editor.Rollup(), &editor);
    Host::MSTR error;
    ASSERT_TRUE(script.runAll(u"click 21108; click 21120", error)) << Host::fromHost(error).toUtf8();
    EXPECT_TRUE(enabled(dialog, LightMtl::IDC_LEGACY_MODE));
    EXPECT_EQ(material->GetParamBlock(0)->GetInt(LightMtl::LEGACY_MODE, 0), 0);
    // The saved light has no objects in its list, and an empty list counts as one that excludes.
    EXPECT_EQ(buttonText(dialog, LightMtl::IDC_INCLUDE_EXCLUDE), "0 objects excluded...");
    editor.Close();
}

TEST_F(ProductMaterialsTest, TheLightMaterialPanelLooksAsItsTemplateSays) {
    auto* material = onBox<LightMtl>(getLightMtlCd(), u"Glow");
    material->pblock->SetValue(LightMtl::COLOR, 0, Color(1.f, 0.5f, 0.f));
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(material));
    Host::UiScript script(editor.Rollup(), &editor);
    Host::MSTR error;
    // These two changes put a non-default number and a set of greyed controls into the picture, so
    // the comparison covers more than the initial state.
    ASSERT_TRUE(script.runAll(u"spinner 21101 4; click 21108", error)) << Host::fromHost(error).toUtf8();
    // The pixel tested next is the middle of the swatch, 85 by 20 dialog units, moved down by the
    // title height because the template's coordinates begin below the title. Half green gives 0.5
    // * 255 = 127.5, rounded to 128. The intensity of 4 does not brighten the swatch.
    const Host::UiPicture picture = Host::DrawRollupWindow(editor.Rollup());
    // The colour swatch shows its colour where the template puts it (x 70..100, y 15..25 units).
    EXPECT_EQ(picture.at(Host::DialogUnitsToPixelsX(85), Host::ROLLUP_TITLE_HEIGHT + Host::DialogUnitsToPixelsY(20)),
              Host::RGB(255, 128, 0));
    Host::Testing::compareWithGolden(picture, "light-material-panel.png");
    editor.Close();
}

/// Values saved by each class in the old-version scenes (written by the disabled case below).
constexpr float SAVED_BUMP = 2.f;
// These two values are stored in the scene files. Changing one here means writing the files again,
// or the loading test compares against the wrong start value.
constexpr float SAVED_ABSORPTION = 10.f;

struct Saved {
    bool legacy;
    float bump;
    float absorption;
};

// The values are copied into a plain struct, so they can still be compared after the scene has
// been saved and loaded again.
Saved readSaved(Host::Interface& host) {
    Host::Mtl* light = host.GetINodeByName(u"Light")->GetMtl();
    Host::Mtl* catcher = host.GetINodeByName(u"Catcher")->GetMtl();
    Host::Mtl* volume = host.GetINodeByName(u"Volume")->GetMtl();
    Host::IParamBlock2* l = light->GetParamBlock(0);
    // The two legacy flags are expected to change together, which is why one bool in Saved is
    // enough for both.
    EXPECT_EQ(l->GetInt(LightMtl::LEGACY_MODE, 0), l->GetInt(LightMtl::LEGACY_REFLECTION, 0));
    return Saved{l->GetInt(LightMtl::LEGACY_MODE, 0) != 0,
                 catcher->GetParamBlock(0)->GetFloat(ShadowCatcherMtl::BUMP_AMOUNT, 0),
                 volume->GetParamBlock(0)->GetFloat(VolumeMtl::ABSORPTION_DIST, 0)};
}


TEST_F(ProductMaterialsTest, OldBlockVersionsAreConvertedOnceAfterLoading) {
    // Newer versions are converted just like older ones, because what counts is whether a version
    // lies outside the accepted range. The catcher's 12445 and 12446 and the volume's 47446 and
    // 47447, saved in accepted.vxs and newer.vxs, lie on either side of the upper limit.
    const struct {
        const char* file;
        bool converted;
    } cases[] = {
        {"older.vxs", true},
        {"newer.vxs", true},
        {"accepted.vxs", false},
        {"current.vxs", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Host::MSTR path = Host::toHost((oldScenesFolder() / c.file).genericStr());
        ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
        const Saved loaded = readSaved(*host);
        EXPECT_EQ(loaded.legacy, c.converted);
        // The conversion multiplies the bump amount by 4, from 2 to 8.
        EXPECT_FLOAT_EQ(loaded.bump, c.converted ? SAVED_BUMP * 4.f : SAVED_BUMP);
        // The factor equals 1 / ln 2, which turns the saved distance of 10 into 14.42695. The
        // tolerance allows for the digits the constant leaves out.
        EXPECT_NEAR(loaded.absorption, c.converted ? SAVED_ABSORPTION * 1.442695f : SAVED_ABSORPTION, 1e-4f);
        // Saved again, the scene holds this version's blocks: reopening converts nothing more.
        const Host::MSTR again = Host::toHost((folder / "again.vxs").genericStr());
        ASSERT_TRUE(host->SaveToFile(again.c_str()));
        ASSERT_TRUE(host->LoadFromFile(again.c_str()));
        const Saved reopened = readSaved(*host);
        // The second load is measured against the first. Converting twice would give a bump amount
        // of 32 and a distance of about 20.81.
        EXPECT_EQ(reopened.legacy, loaded.legacy);
        EXPECT_FLOAT_EQ(reopened.bump, loaded.bump);
        EXPECT_FLOAT_EQ(reopened.absorption, loaded.absorption);
        host->resetScene();
    }
}

/// Writes the old-version scenes: each class's block saved under the versions named (the scene
/// file and the chunk writer are the layer's own).
TEST_F(ProductMaterialsTest, DISABLED_WriteOldVersionScenes) {
    // The DISABLED_ prefix keeps this case out of normal runs. When it is run on purpose, the
    // target folder must be given, so the scenes cannot end up in an unintended place.
    const char* target = std::getenv("VELMIX_OLD_SCENES_DIR");
    ASSERT_NE(target, nullptr) << "set VELMIX_OLD_SCENES_DIR";
    auto* light = onBox<LightMtl>(getLightMtlCd(), u"Light");
    auto* catcher = onBox<ShadowCatcherMtl>(getShadowCatcherMtlCd(), u"Catcher");
    auto* volume = onBox<VolumeMtl>(getVolumeMtlCd(), u"Volume");
    // The catcher and the volume get the values the loading test scales. The light needs none,
    // because its conversion shows in the legacy flags.
    catcher->pblock->SetValue(ShadowCatcherMtl::BUMP_AMOUNT, 0, SAVED_BUMP);
    volume->pblock->SetValue(VolumeMtl::ABSORPTION_DIST, 0, SAVED_ABSORPTION);
    // The numbers are the versions to save for each class. The last row uses the classes' own
    // constants, so current.vxs holds whatever version they have when the scenes are written.
    const struct {
        const char* file;
        int light;
        int catcher;
        int volume;
    } files[] = {
        {"older.vxs", 12000, 12000, 47000},
        {"newer.vxs", 13000, 12446, 47447},
        {"accepted.vxs", 12900, 12445, 47446},
        {"current.vxs", LightMtl::BLOCK_VERSION, ShadowCatcherMtl::BLOCK_VERSION, VolumeMtl::BLOCK_VERSION},
    };
    for (const auto& f : files) {
        // Saving takes the version from the block's description, so changing it there makes
        // today's block look as if another version had saved it. The parameters themselves stay
        // the same in all four files.
        light->pblock->GetDesc()->version = f.light;
        catcher->pblock->GetDesc()->version = f.catcher;
        volume->pblock->GetDesc()->version = f.volume;
        const Host::MSTR path = Host::toHost((FilePath(String::fromUtf8(target)) / f.file).genericStr());
        // A failed save is only reported, not asserted, so the loop goes on and the versions are
        // restored below in any case.
        EXPECT_TRUE(host->SaveToFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    }
    // The descriptions are shared by every material of their class, so the changed versions would
    // otherwise carry over into tests that run later in the same process.
    light->pblock->GetDesc()->version = LightMtl::BLOCK_VERSION;
    catcher->pblock->GetDesc()->version = ShadowCatcherMtl::BLOCK_VERSION;
    volume->pblock->GetDesc()->version = VolumeMtl::BLOCK_VERSION;
}

} // namespace
} // namespace Velmix

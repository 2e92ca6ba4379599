/*
 * Tests the render settings dialog through a simulated host: a test opens the setup window, acts
 * on controls by their ids or writes settings directly, lets the host process its events, and then
 * compares settings, placed rollouts, control states or drawn pictures. The fixture holds the
 * renderer and the open window that the tests share. Large tables of cases carry the expected
 * layout, enabling rules and labels. The last test runs a separate program instead, and a few
 * others check plain text functions without any window.
 */
#include "hostplugin/ui/RenderSettingsDialog.h"

#include "base/common/Utils.h"
#include "base/io/TemporaryDirectory.h"
#include "core/api/ICore.h"
#include "core/api/SettingIds.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "host/testing/PanelLayout.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/UiScript.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/maxApi/VelmixPb.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/ui/ProductLogo.h"
#include "hostplugin/ui/Rollouts.h"
#include "hostplugin/ui/TabManager.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace Velmix {
namespace {

using namespace Host;
using Velmix::Testing::RendererFixture;

// Holds one renderer for the whole test and at most one open setup window. Settings live in the
// renderer, not in the window, so a test can write them before open, close the window and look at
// them again afterwards.
class RenderSettingsTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
        ASSERT_NE(renderer, nullptr);
    }
    // A test may end with its window still open, and a failed assertion can leave it open as well.
    // The window was built on the host, so it is destroyed here before the base fixture takes its
    // own parts down.
    void TearDown() override {
        setup.reset();
        RendererFixture::TearDown();
    }
    MaxSettings& settings() { return renderer->settings(); }
    // The assertion ends this helper only, not the test that called it. The events are processed
    // at the end so that work the host queued while opening is done before the test looks at the
    // dialog.
    void open() {
        setup = std::make_unique<HostRenderSetup>(*host);
        MSTR error;
        ASSERT_TRUE(setup->open(error)) << fromHost(error).toUtf8();
        host->ProcessEvents();
    }
    // The window is closed with OK or Cancel and then destroyed, which also ends the dialog.
    // References taken from dialog() or rollout() must not be used after this call; a test that
    // goes on has to open a new window and fetch them again.
    void close(bool accept) {
        setup->close(accept);
        setup.reset();
        host->ProcessEvents();
    }
    // Dereferences the renderer's current dialog without a check, so it may be called only between
    // open and close.
    VelmixRendParamDlg& dialog() { return *renderer->paramDialog(); }
    Abstract::Rollout* rollout(int index) { return dialog().rollout(index); }
    // Collects the indices by asking for each one below ROLLOUT_COUNT, so that a whole layout can
    // be compared in one step and a failure prints the missing or surplus index.
    std::set<int> held() {
        std::set<int> indices;
        for (int i = 0; i < ROLLOUT_COUNT; ++i) {
            if (dialog().holdsRollout(i)) {
                indices.insert(i);
            }
        }
        return indices;
    }
    /// Whether the control (a custom control or a plain window) is enabled.
    static bool enabled(HWND dialogWindow, int id) {
        // The four custom control kinds keep their enabled state behind their own interface, so
        // these are tried first, and a control that offers none of them is asked as a plain
        // window. Each interface obtained has to be released, which is why the state is copied
        // into a local before the return.
        HWND control = GetDlgItem(dialogWindow, id);
        if (ISpinnerControl* spinner = GetISpinner(control)) {
            const bool on = spinner->IsEnabled() != 0;
            ReleaseISpinner(spinner);
            return on;
        }
        if (ICustButton* button = GetICustButton(control)) {
            const bool on = button->IsEnabled() != 0;
            ReleaseICustButton(button);
            return on;
        }
        if (ICustEdit* edit = GetICustEdit(control)) {
            const bool on = edit->IsEnabled() != 0;
            ReleaseICustEdit(edit);
            return on;
        }
        if (IColorSwatch* swatch = GetIColorSwatch(control)) {
            const bool on = swatch->IsEnabled() != 0;
            ReleaseIColorSwatch(swatch);
            return on;
        }
        return IsWindowEnabled(control) != 0;
    }
    // Writes from outside the dialog, as a script or another part of the program would. Processing
    // the events lets the change travel to an open dialog before the next check; without an open
    // dialog it only stores the value.
    void set(int id, const PropertyValue& value) {
        settings().setValue(id, value);
        host->ProcessEvents();
    }

    // Not owned by the fixture. A test that replaces the production renderer needs its own
    // reference to keep this pointer valid.
    VelmixMax* renderer = nullptr;
    std::unique_ptr<HostRenderSetup> setup;
};

// The nine rollouts placed whatever the engine and solvers are. Index 5 is absent because it
// depends on the development switch, and 10 to 16 because they belong to particular engines or
// solvers.
const std::set<int> ALWAYS = {0, 1, 2, 3, 4, 6, 7, 8, 9};

// Builds an expected layout: with({10}) is ALWAYS plus 10, ten indices in all. Giving an index
// that ALWAYS already has changes nothing, as it is a set.
std::set<int> with(std::initializer_list<int> extra) {
    std::set<int> all = ALWAYS;
    all.insert(extra.begin(), extra.end());
    return all;
}

// Which rollouts exist for each render engine and pair of GI solvers.
TEST_F(RenderSettingsTest, EveryEngineAndSolverHasItsRollouts) {
    struct Case {
        int engine, primary, secondary;
        std::set<int> rollouts;
    };
    // Engine 2 is the one that shows solver pages: solver 2 brings 12, 3 brings 15, 4 brings 10
    // and 5 brings 11, while 0 and 1 bring none. The same solver in both places gives one page, as
    // in 2/2. With primary 0 the secondary brings no page either. Engines 3, 4 and 5 show their
    // own page 14, 16 or 13 whatever the solvers are, and engines 0 and 1 show nothing extra.
    const Case cases[] = {
        {2, 1, 0, ALWAYS},
        {2, 1, 1, ALWAYS},
        {2, 1, 4, with({10})},
        {2, 1, 2, with({12})},
        {2, 1, 3, with({15})},
        {2, 4, 1, with({10})},
        {2, 2, 2, with({12})},
        {2, 0, 4, ALWAYS},
        {2, 5, 3, with({11, 15})},
        {2, 3, 2, with({15, 12})},
        {0, 4, 4, ALWAYS},
        {1, 5, 3, ALWAYS},
        {3, 4, 1, with({14})},
        {4, 1, 4, with({16})},
        {5, 2, 2, with({13})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "engine " << c.engine << ", solvers " << c.primary << "/" << c.secondary);
        set(Setting::SHADING_RENDER_ENGINE, PropertyValue(c.engine));
        set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(c.primary));
        set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(c.secondary));
        // The window is opened anew for each row, after the settings are written, so this checks
        // the layout chosen at opening. The next test covers changes made while the window is
        // open.
        open();
        EXPECT_EQ(held(), c.rollouts);
        // Every rollout's page was made on its tab.
        for (int index : c.rollouts) {
            ASSERT_NE(rollout(index), nullptr);
            EXPECT_NE(rollout(index)->window(), nullptr);
            // Holding a rollout is not enough: its page must also sit in the rollup window of the
            // tab that its table entry names.
            EXPECT_EQ(GetIRollup(rollout(index)->window()), dialog().tabRollupWindow(rolloutInfo(index).tab)) << index;
        }
        close(true);
    }
}

// Changing the engine or a solver while the dialog is open adds and removes the pages at once.
TEST_F(RenderSettingsTest, SolverAndEngineChangesFollowWhileOpen) {
    set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(1));
    set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(4));
    open();
    // Primary solver 1 has no page of its own, so the one extra page comes from secondary solver
    // 4.
    EXPECT_EQ(held(), with({10}));
    EXPECT_EQ(dialog().tabManager()->secondarySolverRollout(), 10);
    // The primary takes over the UHD cache page; no secondary page is left.
    set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(4));
    // Both solvers are now 4 and want the same page. The set of pages stays the same, and only the
    // tab manager's record shows that the page changed hands, which is why the two indices are
    // checked separately below.
    EXPECT_EQ(held(), with({10}));
    EXPECT_EQ(dialog().tabManager()->primarySolverRollout(), 10);
    EXPECT_EQ(dialog().tabManager()->secondarySolverRollout(), -1);
    // The primary list itself drives it: choosing "None (biased)".
    ASSERT_TRUE(UiSelect(rollout(3)->window(), 3209, 0));
    host->ProcessEvents();
    EXPECT_EQ(settings().getValueRaw(Setting::SHADING_PRIMARY_SOLVER).getInt(), 0);
    // With no primary solver the secondary one gets no page, so the layout falls back to the fixed
    // nine.
    EXPECT_EQ(held(), ALWAYS);
    set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(2));
    EXPECT_EQ(held(), with({12}));
    set(Setting::SHADING_RENDER_ENGINE, PropertyValue(3));
    // Another engine takes the solver page away and puts its own page in its place.
    EXPECT_EQ(held(), with({14}));
    set(Setting::SHADING_RENDER_ENGINE, PropertyValue(0));
    EXPECT_EQ(held(), ALWAYS);
}

/// Keeps a reference to a target, so that it lives while the host no longer refers to it.
class Keeper : public ReferenceMaker {
public:
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    // One reference slot is enough, so GetReference and SetReference can ignore the index they are
    // given.
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return held; }
    void SetReference(int, RefTargetHandle target) override { held = target; }
    // Changes of the target are of no interest here; the object exists only to hold the reference.
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
        return REF_SUCCEED;
    }
    // Filled through ReplaceReference and cleared through DeleteAllRefsFromMe, so that the host's
    // reference bookkeeping stays correct. Assigning it directly would not count as a reference.
    RefTargetHandle held = nullptr;
};

// A renderer that is no longer the production renderer leaves its open dialog as it is: neither
// the control of a changed setting nor the rollouts follow.
TEST_F(RenderSettingsTest, OnlyTheProductionRendererFollowsItsChanges) {
    open();
    set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(7));
    // The interface is fetched once and kept across the change of renderer, so the same control is
    // read before and after. It is released before the window closes.
    ISpinnerControl* passes = GetISpinner(GetDlgItem(rollout(0)->window(), 3162));
    EXPECT_EQ(passes->GetIVal(), 7);
    Keeper keeper;
    // Assigning a new production renderer makes the host drop its reference to the old one. This
    // extra reference keeps the old renderer alive, because the open dialog and the test still use
    // it.
    keeper.ReplaceReference(0, renderer);
    // Create returns an untyped pointer, so it is first cast back to Animatable and from there
    // down to Renderer; a direct cast from the untyped pointer could give a wrong address.
    host->AssignCurRenderer(static_cast<Renderer*>(static_cast<Animatable*>(velmixClassDesc().Create(0))));
    host->ProcessEvents();
    set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(9));
    set(Setting::SHADING_RENDER_ENGINE, PropertyValue(3));
    // The setting of the old renderer is 9 by now, yet the control keeps showing 7. In the same
    // way engine 3 would have brought page 14 if the dialog still followed.
    EXPECT_EQ(passes->GetIVal(), 7);
    EXPECT_FALSE(dialog().holdsRollout(14));
    ReleaseISpinner(passes);
    close(true);
    // Given up last, when the dialog is closed. The old renderer may be gone after this, so the
    // test must not touch it again.
    keeper.DeleteAllRefsFromMe();
}

// The development switch shows its rollout at once and is remembered for the next dialog.
TEST_F(RenderSettingsTest, TheDevelopmentSwitchShowsItsRollout) {
    open();
    EXPECT_FALSE(dialog().holdsRollout(5));
    ASSERT_TRUE(UiClick(rollout(4)->window(), 3405));
    // No new window is needed: the click on the check box of rollout 4 changes the layout at once.
    // The second window further down starts with the rollout placed, because the switch was stored
    // as a system setting rather than with the renderer's parameters.
    EXPECT_TRUE(dialog().holdsRollout(5));
    EXPECT_EQ(MaxEnvironment::get()->getSystemSetting("EnableDevelDebugMode"), String("true"));
    close(true);
    open();
    EXPECT_TRUE(dialog().holdsRollout(5));
    ASSERT_TRUE(UiClick(rollout(4)->window(), 3405));
    EXPECT_FALSE(dialog().holdsRollout(5));
    EXPECT_EQ(MaxEnvironment::get()->getSystemSetting("EnableDevelDebugMode"), String("false"));
}

// Every kind of control writes its setting through the dialog procedure, and the value reads back.
TEST_F(RenderSettingsTest, ControlsWriteTheirSettings) {
    // The list of message boxes may already hold entries from before this test. Remembering its
    // length lets the loop at the end report just the boxes that these controls caused.
    const std::size_t boxesBefore = MessageBoxesShown().size();
    // The table below uses controls of rollouts 5 and 10. The development switch brings the first
    // and secondary solver 4 the second, so both have to be set before the window opens.
    MaxEnvironment::get()->setSystemSetting("EnableDevelDebugMode", "true");
    set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(1));
    set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(4));
    open();
    enum Action { SPIN, CLICK, SELECT, TYPE, COLOR };
    // number is the spinner value or list position, text is what gets typed, and id names the
    // setting whose value is compared afterwards. A colour row uses neither: its colour is fixed
    // in the switch below.
    struct Case {
        int rollout;
        int control;
        Action action;
        float number;
        const char* text;
        int id;
        PropertyValue expected;
    };
    // The rows share one window and build on each other, so their order matters. The time limit is
    // stored in milliseconds: 2 minutes give 120000, and the next row adds 1 hour, 3600000 +
    // 120000 = 3720000. A list position need not be the stored value: position 1 of control 3700
    // stores mode 3.
    const Case cases[] = {
        {0, 3162, SPIN, 25, "", Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(25)},
        {0, 3166, SPIN, 2, "", Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(120000)},
        {0, 3164, SPIN, 1, "", Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(3720000)},
        {0, 3218, CLICK, 0, "", RendererSetting::LIGHTS_RENDER_HIDDEN, PropertyValue(true)},
        {0, 13192, SELECT, 2, "", Setting::DENOISE_FILTER_TYPE, PropertyValue(2)},
        {0, 3700, SELECT, 1, "", RendererSetting::RENDER_SELECTED_MODE, PropertyValue(3)},
        {0, 13155, SPIN, 2.5f, "", Setting::DENOISE_SENSITIVITY, PropertyValue(2.5f)},
        {1, 3432, CLICK, 0, "", RendererSetting::COLORMAP_EXPOSURE_TYPE, PropertyValue(1)},
        {1, 3170, SPIN, 125, "", Setting::COLOR_MAP_SHUTTER_SPEED, PropertyValue(125.f)},
        {1, 3401, COLOR, 0.5f, "", Setting::COLOR_MAP_TINT, PropertyValue(0.5f, 0.25f, 1.f)},
        {2, 3294, CLICK, 0, "", RendererSetting::BG_SOURCE, PropertyValue(1)},
        {2, 3016, CLICK, 0, "", RendererSetting::BG_OVERRIDE_DIRECT, PropertyValue(true)},
        {4, 3185, SPIN, 3, "", Setting::SYSTEM_NUM_THREADS, PropertyValue(3)},
        {4, 3050, CLICK, 0, "", Setting::GEOMETRY_DISPLACE_SUBDIV_TYPE, PropertyValue(1)},
        {5, 3006, SELECT, 1, "", Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(1)},
        {6, 3182, SPIN, 7, "", RendererSetting::MTL_EDITOR_QUALITY, PropertyValue(7.f)},
        {7, 3219, TYPE, 0, "Frame %n", RendererSetting::RENDER_STAMP, PropertyValue(u"Frame %n")},
        {7, 3305, SELECT, 1, "", RendererSetting::VFB_TYPE, PropertyValue(1)},
        {8, 3064, CLICK, 0, "", RendererSetting::DR_ENABLE, PropertyValue(true)},
        {10, 3420, SELECT, 1, "", RendererSetting::HD_CACHE_SAVE_AS_INT, PropertyValue(1)},
        {10, 3424, TYPE, 0, "/tmp/cache.uhd", Setting::GI_HD_CACHE_FILE, PropertyValue(u"/tmp/cache.uhd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rollout " << c.rollout << ", control " << c.control);
        ASSERT_NE(rollout(c.rollout), nullptr);
        dialog().setRolloutOpen(c.rollout, true);
        HWND page = rollout(c.rollout)->window();
        bool done = false;
        switch (c.action) {
        case SPIN: done = UiSetSpinner(page, c.control, c.number); break;
        case CLICK: done = UiClick(page, c.control); break;
        case SELECT: done = UiSelect(page, c.control, int(c.number)); break;
        case TYPE: done = UiType(page, c.control, toHost(String(c.text)), true); break;
        case COLOR: done = UiSetColor(page, c.control, AColor(0.5f, 0.25f, 1.f, 1.f)); break;
        }
        // Separates a control that could not be operated from one that was operated but stored a
        // wrong value, which the comparison below reports.
        ASSERT_TRUE(done);
        host->ProcessEvents();
        EXPECT_EQ(settings().getValueRaw(c.id), c.expected);
    }
    // A control can store the right value and still raise an error box on the way, so every new
    // box counts as a failure and its text is printed.
    for (std::size_t i = boxesBefore; i < MessageBoxesShown().size(); ++i) {
        ADD_FAILURE() << fromHost(MessageBoxesShown()[i]).toUtf8();
    }
}

// A write to the settings shows in the bound control; a scaled whole number is shown as a fraction.
TEST_F(RenderSettingsTest, ControlsShowWritesToTheirSettings) {
    set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(2));
    open();
    set(Setting::GI_PHOTONS_EMITTED, PropertyValue(1500));
    set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(3725000));
    // Primary solver 2 placed rollout 12 when the window opened. The control shows thousands, so
    // the 1500 written above must appear as 1500 / 1000 = 1.5.
    ISpinnerControl* photons = GetISpinner(GetDlgItem(rollout(12)->window(), 3193));
    EXPECT_FLOAT_EQ(photons->GetFVal(), 1.5f);
    ReleaseISpinner(photons);
    // One setting feeds three fields: 3725000 ms are 3600000 + 2 * 60000 + 5 * 1000, shown as 1
    // hour, 2 minutes and 5 seconds.
    const int fields[3] = {3164, 3166, 3168};
    const int shown[3] = {1, 2, 5};
    for (int i = 0; i < 3; ++i) {
        ISpinnerControl* field = GetISpinner(GetDlgItem(rollout(0)->window(), fields[i]));
        EXPECT_EQ(field->GetIVal(), shown[i]);
        ReleaseISpinner(field);
    }
    // Thousands of photons: 2.5 shown is 2500 stored, not 2000.
    dialog().setRolloutOpen(12, true);
    ASSERT_TRUE(UiSetSpinner(rollout(12)->window(), 3193, 2.5f));
    // The fraction has to survive the way back: 2.5 * 1000 = 2500. Cutting the shown value to a
    // whole number first would store 2000.
    EXPECT_EQ(settings().getValueRaw(Setting::GI_PHOTONS_EMITTED).getInt(), 2500);
    set(Setting::GI_PHOTONS_EMITTED, PropertyValue(1500));
    // An arrow message that changes nothing writes nothing back.
    SendMessage(rollout(12)->window(), CC_SPINNER_BUTTONUP, MAKEWPARAM(3193, 1), 0);
    // The control shows 1.5 for this value. Reading it back as a whole number would turn 1500 into
    // 1000 just because a button was released.
    EXPECT_EQ(settings().getValueRaw(Setting::GI_PHOTONS_EMITTED).getInt(), 1500);
    // The scaled limits round inward: 1 VPL at least is 0.001 thousands shown as at least 1.
    set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(3));
    ISpinnerControl* vpl = GetISpinner(GetDlgItem(rollout(15)->window(), 3311));
    ASSERT_NE(vpl, nullptr);
    // A lower limit rounded down to 0 thousands would let the user choose 0, which the setting
    // does not allow. Multiplying the limit by 1000 checks it in the setting's own unit.
    EXPECT_GE(vpl->MinFloat() * 1000.f, 1.f);
    ReleaseISpinner(vpl);
}

// The enabling and visibility rules.
TEST_F(RenderSettingsTest, EnablingRules) {
    struct Setup {
        int id;
        PropertyValue value;
    };
    // setup lists the writes to make, in order, on top of the defaults; enabled is the state the
    // control must then have.
    struct Case {
        std::vector<Setup> setup;
        int rollout;
        int control;
        bool enabled;
    };
    using R = PropertyValue;
    // Many rules appear twice, once with the setting that enables the control and once with the
    // one that disables it, so that a control stuck in one state fails. Rows for rollouts 10 and
    // 14 also choose the solver or engine that places them. The row with no settings checks the
    // state under the defaults alone.
    const Case cases[] = {
        {{{RendererSetting::MTL_OVERRIDE_ENABLED, R(false)}}, 0, 3188, false},
        {{{RendererSetting::MTL_OVERRIDE_ENABLED, R(true)}}, 0, 3188, true},
        {{{RendererSetting::MTL_OVERRIDE_ENABLED, R(true)}}, 0, 3187, true},
        {{{Setting::SHADING_RENDER_ENGINE, R(3)}, {Setting::DENOISE_FILTER_TYPE, R(2)}}, 0, 13192, false},
        {{{Setting::DENOISE_FILTER_TYPE, R(2)}}, 0, 13155, true},
        {{{Setting::DENOISE_FILTER_TYPE, R(1)}}, 0, 13155, false},
        {{{Setting::DENOISE_FILTER_TYPE, R(0)}}, 0, 13439, false},
        {{{Setting::ADAPTIVITY_ENABLE, R(false)}}, 0, 13856, false},
        {{{Setting::ADAPTIVITY_ENABLE, R(true)}}, 0, 13856, true},
        {{}, 0, 3153, true},
        {{{RendererSetting::COLORMAP_EXPOSURE_TYPE, R(0)}}, 1, 3147, false},
        {{{RendererSetting::COLORMAP_EXPOSURE_TYPE, R(1)}}, 1, 3147, true},
        {{{RendererSetting::COLORMAP_EXPOSURE_TYPE, R(1)}}, 1, 3038, false},
        {{{RendererSetting::DOF_USE, R(true)}, {RendererSetting::DOF_BOKEH_SHAPE, R(1)}}, 1, 3025, true},
        {{{RendererSetting::DOF_USE, R(true)}, {RendererSetting::DOF_BOKEH_SHAPE, R(0)}}, 1, 3025, false},
        {{{RendererSetting::MB_USE_GEOMETRY, R(true)}}, 1, 3176, true},
        {{{RendererSetting::MB_USE_GEOMETRY, R(false)}, {RendererSetting::MB_USE_CAMERA, R(false)}}, 1, 3176, false},
        {{{RendererSetting::BG_SOURCE, R(0)}}, 2, 3028, false},
        {{{RendererSetting::BG_SOURCE, R(1)}, {RendererSetting::BG_TEXMAP_USE_MAIN, R(true)}}, 2, 3289, true},
        {{{RendererSetting::BG_OVERRIDE_REFLECT, R(true)}, {RendererSetting::BG_TEXMAP_USE_REFLECT, R(false)}}, 2, 3292, false},
        {{{RendererSetting::BG_OVERRIDE_REFLECT, R(true)}}, 2, 3031, true},
        {{{RendererSetting::GLOBAL_VOLUME_MTL_USE, R(false)}}, 2, 3088, false},
        {{{Setting::SHADING_PRIMARY_SOLVER, R(4)}}, 3, 3276, false},
        {{{Setting::SHADING_PRIMARY_SOLVER, R(1)}}, 3, 3276, true},
        {{{Setting::GEOMETRY_DISPLACE_SUBDIV_TYPE, R(1)}}, 4, 3048, false},
        {{{Setting::GEOMETRY_DISPLACE_SUBDIV_TYPE, R(1)}}, 4, 3046, true},
        {{{Setting::SHADING_RENDER_ENGINE, R(4)}}, 4, 3191, false},
        {{{Setting::IMAGE_PREFILTER_TYPE, R(0)}}, 7, 3143, false},
        {{{RendererSetting::VFB_AUTOSAVE_ENABLE, R(false)}}, 7, 3286, false},
        {{{RendererSetting::VFB_AUTOSAVE_ENABLE, R(false)}}, 7, 3287, true},
        {{{RendererSetting::VFB_TYPE, R(1)}}, 7, 13413, false},
        {{{RendererSetting::VFB_TYPE, R(2)}}, 7, 13413, true},
        {{{Setting::SHADING_PRIMARY_SOLVER, R(4)}, {Setting::GI_HD_CACHE_PRECALC_MODE, R(0)}, {RendererSetting::HD_CACHE_SAVE_AS_INT, R(0)}}, 10, 3424, false},
        {{{Setting::SHADING_PRIMARY_SOLVER, R(4)}, {Setting::GI_HD_CACHE_PRECALC_MODE, R(0)}, {RendererSetting::HD_CACHE_SAVE_AS_INT, R(1)}}, 10, 3425, true},
        {{{Setting::SHADING_PRIMARY_SOLVER, R(4)}, {Setting::GI_HD_CACHE_PRECALC_MODE, R(1)}}, 10, 3420, false},
        {{{Setting::SHADING_RENDER_ENGINE, R(3)}, {Setting::GI_VCM_MODE, R(4)}}, 14, 3023, true},
        {{{Setting::SHADING_RENDER_ENGINE, R(3)}, {Setting::GI_VCM_MODE, R(4)}}, 14, 3298, false},
        {{{Setting::SHADING_RENDER_ENGINE, R(3)}, {Setting::GI_VCM_MODE, R(2)}}, 14, 3023, false},
        {{{Setting::SHADING_RENDER_ENGINE, R(3)}, {Setting::GI_VCM_MODE, R(2)}}, 14, 3298, true},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rollout " << c.rollout << ", control " << c.control);
        // One window stays open for the whole table, so the values of the row before must be taken
        // back first. This also makes every row pass through the live update rather than the state
        // set when a page is created.
        settings().resetToDefaults();
        host->ProcessEvents();
        for (const Setup& s : c.setup) {
            set(s.id, s.value);
        }
        // Rollouts such as 10 and 14 come and go with the settings just written. The pointer is
        // therefore fetched for each row and never kept.
        ASSERT_NE(rollout(c.rollout), nullptr);
        EXPECT_EQ(enabled(rollout(c.rollout)->window(), c.control), c.enabled);
    }
    // Visibility: the object-id controls with mode 2, the list buttons with mode 3.
    settings().resetToDefaults();
    set(RendererSetting::RENDER_SELECTED_MODE, PropertyValue(2));
    HWND page = rollout(0)->window();
    // Both kinds of selection controls stand in the same rollout, and the mode decides which are
    // visible. Mode 2 shows the object-id controls and hides the list buttons, and mode 1 below
    // hides both.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 13170)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 13189)));
    set(RendererSetting::RENDER_SELECTED_MODE, PropertyValue(1));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 13170)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 13189)));
}

// Open and rolled-up pages are remembered across dialogs; the first placement stores the default.
TEST_F(RenderSettingsTest, OpenPagesArePersisted) {
    MaxEnvironment* environment = MaxEnvironment::get();
    environment->setSystemSetting("RenderRollupStatus", "");
    open();
    // Characters 0 and 8 of the default status are '1' and '0', which gives one open and one
    // closed page. Both are then turned round, so that the stored text has to change in both
    // directions.
    EXPECT_TRUE(dialog().isRolloutOpen(0));
    EXPECT_FALSE(dialog().isRolloutOpen(8));
    dialog().setRolloutOpen(0, false);
    dialog().setRolloutOpen(8, true);
    close(true);
    // The state is written when the pages are removed as the window closes, so it has to be read
    // after close.
    const String status = environment->getSystemSetting("RenderRollupStatus");
    ASSERT_EQ(status.length(), 17);
    // This is the default "11111011010000000" with character 0 changed to '0' and character 8 to
    // '1'. Rollouts that were never placed, such as 5 and 10, keep their default characters.
    EXPECT_EQ(status, String("01111011110000000"));
    open();
    EXPECT_FALSE(dialog().isRolloutOpen(0));
    EXPECT_TRUE(dialog().isRolloutOpen(8));
    // The tooltip switch is remembered too; only "false" (in any case) turns them off.
    ASSERT_TRUE(UiClick(rollout(6)->window(), 3451));
    EXPECT_FALSE(dialog().tooltipsEnabled());
    close(true);
    // The switch is stored by the dialog's destructor, so the setting is checked after close,
    // while the dialog itself already answers above.
    EXPECT_EQ(environment->getSystemSetting("TooltipsOn"), String("false"));
    // Closing writes "true" or "false" back, so each round has to store its own text again before
    // it opens the window.
    for (const char* stored : {"FALSE", "no"}) {
        environment->setSystemSetting("TooltipsOn", stored);
        open();
        // "FALSE" is lowered to "false" and turns tooltips off; "no" is not that word and leaves
        // them on. The comparison on the right is therefore true for "no" alone.
        EXPECT_EQ(dialog().tooltipsEnabled(), String(stored) == String("no")) << stored;
        close(true);
    }
    open();
    // The sticky performance page has no title bar.
    IRollupWindow* performance = dialog().tabRollupWindow(1);
    EXPECT_NE(performance->GetPanelFlags(performance->GetPanelIndex(rollout(3)->window())) & ROLLUP_NOBORDER, 0u);
}

// Cancel puts back what the user changed; OK keeps it.
TEST_F(RenderSettingsTest, ACancelledDialogChangesNothing) {
    // Both ways of closing run through the same changes, and accept then picks the expected
    // values. The reset at the start of each round keeps the changes of one round out of the next.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        settings().resetToDefaults();
        host->ProcessEvents();
        open();
        dialog().setRolloutOpen(8, true);
        ASSERT_TRUE(UiSetSpinner(rollout(0)->window(), 3162, 40));
        ASSERT_TRUE(UiClick(rollout(0)->window(), 3183));
        ASSERT_TRUE(UiType(rollout(8)->window(), 3396, u"10.0.0.7", true));
        // The address list is a text box with many lines, so the test also sends the message for
        // losing the focus, which makes the box store its lines.
        SendMessage(rollout(8)->window(), WM_COMMAND, MAKEWPARAM(3396, EN_KILLFOCUS), 0);
        host->ProcessEvents();
        // The control has already written the setting while the window is open. This shows that
        // Cancel really has something to undo, and that a correct value after OK does not depend
        // on closing.
        EXPECT_EQ(settings().getValueRaw(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 40);
        close(accept);
        // After Cancel the limit is back at its default of 0, after OK it stays at 40.
        EXPECT_EQ(settings().getValueRaw(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), accept ? 40 : 0);
        EXPECT_EQ(settings().getValueRaw(RendererSetting::MTL_OVERRIDE_ENABLED).getBool(), accept);
        // Covers the size of a table, not just its values: the typed entry made the table longer,
        // and Cancel has to shrink it to nothing again.
        EXPECT_EQ(settings().getBlock()->Count(RendererSetting::DR_SLAVE_ADDRESSES), accept ? 1 : 0);
    }
}

// The slave list neither grows nor loses entries when it is shown and stored again.
TEST_F(RenderSettingsTest, TheSlaveListKeepsItsEntries) {
    IParamBlock2* block = settings().getBlock();
    // The tables are filled directly in the parameter block and with different lengths: two
    // machines, but a resolved name for the first one only. This is the state in which joining and
    // splitting the lines could go wrong.
    block->SetCount(RendererSetting::DR_SLAVE_ADDRESSES, 2);
    block->SetValue(RendererSetting::DR_SLAVE_ADDRESSES, 0, u"10.0.0.1", 0);
    block->SetValue(RendererSetting::DR_SLAVE_ADDRESSES, 0, u"render2", 1);
    block->SetCount(RendererSetting::DR_SLAVE_RESOLVED_NAMES, 1);
    block->SetValue(RendererSetting::DR_SLAVE_RESOLVED_NAMES, 0, u"node1", 0);
    host->ProcessEvents();
    open();
    HWND page = rollout(8)->window();
    // A machine with a resolved name is shown with the name in brackets, one without it stands
    // alone. Each takes a line of its own, and no line break follows the last.
    EXPECT_EQ(fromHost(HostWindowText(GetDlgItem(page, 3396))), String("10.0.0.1 (node1)\r\nrender2"));
    // Storing has to split the shown text into the two tables again. Repeating it lets a small
    // error, such as an extra empty line or a name taken into the address, add up until the counts
    // below show it.
    for (int round = 0; round < 3; ++round) {
        SendMessage(page, WM_COMMAND, MAKEWPARAM(3396, EN_KILLFOCUS), 0);
        host->ProcessEvents();
    }
    EXPECT_EQ(block->Count(RendererSetting::DR_SLAVE_ADDRESSES), 2);
    // Storing brings the table of names to the length of the table of addresses, so it grows from
    // 1 to 2 and then stays there. The text is the same as before, so the added entry shows no
    // name.
    EXPECT_EQ(block->Count(RendererSetting::DR_SLAVE_RESOLVED_NAMES), 2);
    EXPECT_EQ(fromHost(HostWindowText(GetDlgItem(page, 3396))), String("10.0.0.1 (node1)\r\nrender2"));
}

// The frame-buffer save reports a failed write with its path; the render buttons wait while a
// render runs.
TEST_F(RenderSettingsTest, ButtonsOfTheGeneralSettings) {
    open();
    HWND page = rollout(0)->window();
    // Answers the file dialog without a user. The path lies in a folder that does not exist, so
    // the write must fail and its error can be checked.
    SetFileDialogChoice([](const MSTR&, const MSTR&, bool) { return MSTR(u"/nonexistent-folder/saved.exr"); });
    ASSERT_TRUE(UiClick(page, 3071));
    SetFileDialogChoice(nullptr);
    ASSERT_FALSE(MessageBoxesShown().empty());
    // The recorded text is the title of the box and its message, joined by a colon.
    EXPECT_EQ(fromHost(MessageBoxesShown().back()).toUtf8(),
              "Velmix renderer error: The frame buffer could not be saved to /nonexistent-folder/saved.exr.");
    // A cancelled file dialog does nothing.
    const std::size_t boxes = MessageBoxesShown().size();
    ASSERT_TRUE(UiClick(page, 3071));
    EXPECT_EQ(MessageBoxesShown().size(), boxes);

    EXPECT_TRUE(enabled(page, 3152));
    // Only its address is used, as a pointer that is not null and so marks a render as running.
    // The pointer is set back to null below, before this variable goes out of scope.
    int running = 0;
    MaxEnvironment::get()->setActiveRender(reinterpret_cast<RenderRecord*>(&running));
    // Starting or ending a render changes no setting, so nothing tells the rollout to update. Its
    // buttons are worked out again when the page is painted, which is why a paint follows each
    // change.
    PaintDialog(page);
    for (int id : {3153, 3152, 3217, 3406}) {
        EXPECT_FALSE(enabled(page, id)) << id;
    }
    // Showing the frame buffer remains possible during a render, so its button is not among the
    // four that wait.
    EXPECT_TRUE(enabled(page, 3278));
    MaxEnvironment::get()->setActiveRender(nullptr);
    PaintDialog(page);
    EXPECT_TRUE(enabled(page, 3152));
    // The node-list button's caption counts the list.
    set(RendererSetting::MTL_OVERRIDE_ENABLED, PropertyValue(true));
    // The caption comes from the same text function that is tested on its own near the end, here
    // with an empty list in exclude mode.
    ICustButton* list = GetICustButton(GetDlgItem(page, 3188));
    MSTR caption;
    list->GetText(caption);
    EXPECT_EQ(fromHost(caption), String("0 objects excluded..."));
    ReleaseICustButton(list);
}

/// A control of a rollout's template: what labels it and the group box it stands in.
struct TemplateLabel {
    String label;
    String group;
};

// Touching edges count as inside, and so a box is within itself. A control that sticks out by a
// single unit belongs to no group, which makes a badly placed control show up as a wrong group.
bool within(const DialogControl& a, const DialogControl& box) {
    return a.x >= box.x && a.y >= box.y && a.x + a.width <= box.x + box.width && a.y + a.height <= box.y + box.height;
}

// The kind of a button is a number in the low bits of its style, not a set of flags. Without the
// mask, further style bits would spoil the comparison, and testing single bits would mix up kinds:
// BS_GROUPBOX is 7 and BS_AUTOCHECKBOX is 3.
bool isGroupBox(const DialogControl& c) { return c.className == WC_BUTTON && (c.style & BS_TYPEMASK) == BS_GROUPBOX; }

/// The title of the group box that holds the control ("" for none).
String groupOf(const DialogTemplate& t, const DialogControl& control) {
    // The first box in the template's order wins, so where boxes are nested the one listed earlier
    // gives the title.
    for (const DialogControl& box : t.controls) {
        if (isGroupBox(box) && within(control, box)) {
            return fromHost(box.text);
        }
    }
    return String();
}

/// A button, check box or radio button is labelled by its caption; any other control by the
/// text nearest to its left on its line.
TemplateLabel labelOf(const DialogTemplate& t, int id) {
    const DialogControl* control = nullptr;
    // Takes the first control with the id; a later one with the same id is not looked at.
    for (const DialogControl& c : t.controls) {
        if (c.id == id) {
            control = &c;
            break;
        }
    }
    if (!control) {
        // This text takes the place of a label, so that a missing control fails the comparison
        // with a readable message.
        return {"(no control)", String()};
    }
    TemplateLabel found{String(), groupOf(t, *control)};
    if ((control->className == WC_BUTTON && !isGroupBox(*control)) || control->className == CUSTBUTTONWINDOWCLASS) {
        found.label = fromHost(control->text);
        return found;
    }
    // Holds the right edge of the best text so far and starts below 0, so that a text ending at 0
    // can still be chosen. For a control at x = 100 with texts ending at 40 and 90, the one ending
    // at 90 becomes the label.
    int nearest = -1;
    for (const DialogControl& c : t.controls) {
        // The caption of a check box or radio button can label the field to its right, so buttons
        // count here too. Group boxes do not, as their title names the whole group.
        const bool text = c.className == WC_STATIC || (c.className == WC_BUTTON && !isGroupBox(c));
        // Two controls share a line when their heights overlap, since a label is seldom aligned
        // exactly with its field. A label from 10 to 18 and a field from 12 to 22 overlap; a label
        // that ends exactly where the field starts does not.
        const bool sameLine = c.y < control->y + control->height && control->y < c.y + c.height;
        if (text && sameLine && c.x + c.width <= control->x && c.x + c.width > nearest) {
            nearest = c.x + c.width;
            found.label = fromHost(c.text);
        }
    }
    return found;
}

// The labels and group boxes of the rollouts' templates, as the settings' tables give them.
TEST_F(RenderSettingsTest, TheRolloutsShowTheTablesLabelsInTheirGroups) {
    // This test reads the templates themselves and opens no window, so they have to be registered
    // by hand first.
    registerRolloutTemplates();
    HINSTANCE module = MaxEnvironment::get()->moduleInstance();
    // A null label skips the label check, whereas an empty one demands that no text stands to the
    // left of the control. The group is compared in both cases, and an empty group means that the
    // control stands outside every box.
    const char* const NONE = nullptr;
    const struct Row {
        int rollout;
        int control;
        /// NONE: the table gives no label ("-").
        const char* label;
        const char* group;
    } rows[] = {
        {0, 3218, "Render hidden lights", "Render overrides"},
        {0, 3183, "Mtl. override:", "Render overrides"},
        {0, 3427, "Mtl. override preserves displacement", "Render overrides"},
        {0, 3187, NONE, "Render overrides"},
        {0, 3188, "Exclude/Include...", "Render overrides"},
        {0, 3186, "+", "Render overrides"},
        {0, 3163, "Time limit:", "Progressive rendering limits"},
        {0, 3161, "Pass limit:", "Progressive rendering limits"},
        {0, 13156, "Noise level limit:", "Progressive rendering limits"},
        {0, 3153, "Resume from file...", "Save/Resume rendering"},
        {0, 3071, "Save VFB...", "Save/Resume rendering"},
        {0, 3152, "Resume last render", "Save/Resume rendering"},
        {0, 3217, "Render only elements", ""},
        {0, 3278, "Show VFB", ""},
        {0, 3406, "Start interactive", ""},
        {0, 3273, "Reset settings", ""},
        {0, 13169, "Object ID:", "Render selected"},
        {0, 13189, "Exclude/Include...", "Render selected"},
        {0, 13190, "+", "Render selected"},
        {0, 3700, "Mode:", "Render selected"},
        {0, 13154, "Denoise Radius:", "Denoising"},
        {0, 13192, "Denoise Mode:", "Denoising"},
        {0, 13438, "Denoise Amount:", "Denoising"},
        {1, 3431, "Use simple exposure", "Tone mapping"},
        {1, 3432, "Use photographic exposure", "Tone mapping"},
        {1, 3169, "Shutter speed [1/s]:", "Basic photographic settings"},
        {1, 3059, "F-stop:", "Basic photographic settings"},
        {1, 3055, "Sensor width [mm]:", "Depth of field"},
        {1, 3146, "ISO:", "Basic photographic settings"},
        {1, 3062, "Enable", "Depth of field"},
        {1, 3053, NONE, "Depth of field"},
        {1, 3024, "Blades:", "Depth of field"},
        {1, 3026, "Rotation [deg]:", "Depth of field"},
        {1, 3057, "Perspective view focus distance:", "Depth of field"},
        {1, 3428, "Shape:", "Depth of field"},
        {1, 3177, "Enable camera", "Motion blur"},
        {1, 3178, "Enable geometry", "Motion blur"},
        {1, 3175, "Frame offset:", "Motion blur"},
        {1, 3173, "Transform segments:", "Motion blur"},
        {1, 3171, "Geometry segments:", "Motion blur"},
        {1, 3037, "Exposure (EV):", "Tone mapping"},
        {1, 3039, "Highlight compress:", "Tone mapping"},
        {1, 3033, "White balance [K]:", "Tone mapping"},
        {1, 3401, "Color tint:", "Tone mapping"},
        {1, 3035, "Contrast:", "Tone mapping"},
        {2, 3088, NONE, "Scene environment"},
        {2, 3289, NONE, "Scene environment"},
        {2, 3290, NONE, "Environment overrides"},
        {2, 3292, NONE, "Environment overrides"},
        {2, 3293, NONE, "Environment overrides"},
        {2, 3156, "Use 3ds Max settings (Environment tab)", "Scene environment"},
        {2, 3294, "Use Velmix:", "Scene environment"},
        {2, 3022, "", "Scene environment"},
        {2, 3019, "", "Environment overrides"},
        {2, 3021, "", "Environment overrides"},
        {2, 3017, "", "Environment overrides"},
        {2, 3295, "Global volume material:", "Scene environment"},
        {2, 3016, "Direct visibility override:", "Environment overrides"},
        {2, 3018, "Reflections override:", "Environment overrides"},
        {2, 3020, "Refractions override:", "Environment overrides"},
        {2, 3028, NONE, "Scene environment"},
        {2, 3029, NONE, "Environment overrides"},
        {2, 3031, NONE, "Environment overrides"},
        {2, 3032, NONE, "Environment overrides"},
        {3, 3209, "Primary solver:", "Global illumination"},
        {3, 3276, "Secondary solver:", "Global illumination"},
        {4, 3402, "Clear VFB inbetween renders", "Interactive rendering"},
        {4, 3403, "Enable material editor", "Interactive rendering"},
        {4, 3434, "# of threads override:", "Interactive rendering"},
        {4, 3436, "Max passes:", "Interactive rendering"},
        {4, 3047, "Screen size (px):", "Displacement"},
        {4, 3045, "World size (units):", "Displacement"},
        {4, 3049, "Screen size (px):", "Displacement"},
        {4, 3050, "World size (units):", "Displacement"},
        {4, 3157, "Max ray depth:", "Speed vs. Accuracy balance"},
        {4, 3014, "Light Samples Multiplier:", "Sampling balance"},
        {4, 3190, "GI vs. AA balance:", "Sampling balance"},
        {4, 3210, "Max Sample Intensity:", "Speed vs. Accuracy balance"},
        {4, 3404, "Lock sampling pattern", "Basic configuration"},
        {4, 3184, "# of threads (0 = unlim.):", "Basic configuration"},
        {4, 3405, "Enable devel/debug mode", "Basic configuration"},
        {5, 3410, "Quality", "Ray tracing core"},
        {5, 3411, "Precise", "Ray tracing core"},
        {5, 3409, "Lowmem", "Ray tracing core"},
        {5, 3030, "Exit color:", "Ray tracing core"},
        {5, 3159, "Max normal diff:", "Ray tracing core"},
        {5, 3006, "Acc. structure:", "Ray tracing core"},
        {5, 3013, "All objects have solid alpha", "Basic configuration"},
        {5, 3415, "Multithreaded parsing", "Basic configuration"},
        {5, 3084, "Enviro distance:", "Basic configuration"},
        {5, 3087, "Texmap filtering:", "Basic configuration"},
        {5, 3212, "Random sampler:", "Basic configuration"},
        {5, 3199, "Portal fraction:", "Lights"},
        {5, 3044, "Solver:", "Lights"},
        {5, 3189, "Sampling mode:", "Lights"},
        {5, 3395, NONE, "String options"},
        {5, 3051, "[DEBUG] Do Assert/Error", ""},
        {5, 3054, "Save UI screenshot", ""},
        {5, 13056, "Open config dir", ""},
        {5, 13052, "Export+Render", ""},
        {5, 3221, "Render engine:", "Basic configuration"},
        {5, 13412, "Enable adaptivity", "Adaptivity and denoising"},
        {5, 13156, "Denoising textures blur:", "Adaptivity and denoising"},
        {5, 13440, "Adaptivity recalculation (passes):", "Adaptivity and denoising"},
        {6, 3042, "Custom previews", "Material editor"},
        {6, 3181, "Preview quality:", "Material editor"},
        {6, 3154, "Lock 3ds Max during render", "System settings"},
        {6, 3086, "Export scene...", "System settings"},
        {6, 3451, "Enable settings tooltips", "System settings"},
        {7, 3299, "During render:", "Output autosave"},
        {7, 3082, "On render end:", "Output autosave"},
        {7, 3302, "Autosave interval:", "Output autosave"},
        {7, 3304, "Enable autosave", "Output autosave"},
        {7, 3301, "Filename:", "Output autosave"},
        {7, 3286, "...", "Output autosave"},
        {7, 3287, "Open", "Output autosave"},
        {7, 3220, "", "Render stamp"},
        {7, 3219, NONE, "Render stamp"},
        {7, 3285, "R", "Render stamp"},
        {7, 3284, "?", "Render stamp"},
        {7, 3407, "Clear VFB inbetween renders", "VFB Settings"},
        {7, 3306, "Update interval [ms]:", "VFB Settings"},
        {7, 3305, "Type:", "VFB Settings"},
        {7, 3142, "Width [px]:", "Image filter"},
        {7, 3141, "Type:", "Image filter"},
        {7, 13442, "Highlight clamping:", "Image filter"},
        {7, 13413, "Automatic saving on render end", "Render history and A/B comparison"},
        {7, 13444, "Size on HDD (MB):", "Render history and A/B comparison"},
        {8, 3072, "[DEBUG] retain EXRs", ""},
        {8, 3064, "Enable", ""},
        {8, 3063, "Search LAN during render", ""},
        {8, 3069, "Synchronization interval [s]:", ""},
        {8, 3065, "Max pixels to transfer at once:", ""},
        {8, 3067, "Search LAN", ""},
        {8, 3068, "From file...", ""},
        {8, 3396, NONE, ""},
        {9, 3041, NONE, ""},
        {10, 3418, "Precision:", "Preset"},
        {10, 3422, "Viz", "Preset"},
        {10, 3424, "Filename:", "Save/load"},
        {10, 3421, "Precomputation:", "Save/load"},
        {10, 3420, "After render:", "Save/load"},
        {10, 3425, "[...]", "Save/load"},
        {10, 3426, "Still frame (fast precomputation)", "Preset"},
        {10, 3433, "Animation (flicker-free)", "Preset"},
        {11, 3131, "Rotation", "Interpolation"},
        {11, 3133, "Trans.", "Interpolation"},
        {11, 3110, "Use path tracing in corners", "Precomputation"},
        {11, 3115, "incremental build", "Precomputation"},
        {11, 3130, "Relaxed interpolation", "Interpolation"},
        {11, 3113, "hemispherical subdiv", "Precomputation"},
        {11, 3123, "Amount:", "Precomputation"},
        {11, 3119, "Max geometric error:", "Records"},
        {11, 3117, "Smoothing:", "Records"},
        {11, 3111, "Color threshold:", "Records"},
        {11, 3128, "validity (px)", "Records"},
        {11, 3126, "-", "Records"},
        {11, 3121, "Min. interp. samples:", "Interpolation"},
        {11, 3116, "schema", "Interpolation"},
        {11, 3132, "Search struct", "Interpolation"},
        {11, 3134, "Previz", "Records"},
        {12, 3198, "Store direct lighting", ""},
        {12, 3196, "lookup count", ""},
        {12, 3192, "Emitted photons (k)", ""},
        {12, 3194, "Max depth", ""},
        {13, 3205, "Photons/iteration [k]:", ""},
        {13, 3207, "PT samples/iteration:", ""},
        {13, 3201, "Alpha (radius reduction):", ""},
        {13, 3203, "Initial lookup radius [px]:", ""},
        {14, 3023, "Use MIS", ""},
        {14, 3201, "Alpha (radius reduction):", "Modes with photon mapping:"},
        {14, 3203, "Initial lookup radius [px]:", "Modes with photon mapping:"},
        {14, 3297, "Paths (photons) per iteration (k):", "Modes with photon mapping:"},
        {14, 3296, "Mode:", ""},
        {15, 3308, "Max intensity (clamping):", ""},
        {15, 3310, "Emitted count [k]", ""},
        {15, 3314, "Used count:", ""},
        {16, 3308, "Max intensity (clamping):", ""},
        {16, 3312, "VPLs per batch:", ""},
    };
    // Texts the templates show that label no control of their own, and the groups.
    const struct Text {
        // These texts have no row above, so they are searched by their wording and not by a
        // control id.
        int rollout;
        const char* text;
        const char* group;
    } texts[] = {
        {0, "List:", "Render selected"},
        {0, "h", "Progressive rendering limits"},
        {0, "m", "Progressive rendering limits"},
        {0, "s", "Progressive rendering limits"},
        {3, "NOTE: Settings below are optimal by default. There is no need to change them unless there is a problem "
            "or you know exactly what you are doing.", ""},
        {5, "Embree:", "Ray tracing core"},
        {7, "Number of images kept:", "Output autosave"},
        {7, "minutes", "Output autosave"},
        {8, "Slave machines:", ""},
        {8, "(1 IP/hostname per line)", ""},
        {9, "Velmix Renderer", ""},
        {11, "Gradients:", "Interpolation"},
        {11, "Apply preset:", "Precomputation"},
    };
    // One list for each rollout, found by its index, with the titles in the order in which the
    // template holds the boxes. An empty list means that the rollout must have no group box at
    // all.
    const std::vector<std::vector<const char*>> groups = {
        {"Progressive rendering limits", "Save/Resume rendering", "Render overrides", "Render selected", "Denoising"},
        {"Tone mapping", "Basic photographic settings", "Depth of field", "Motion blur"},
        {"Scene environment", "Environment overrides"},
        {"Global illumination"},
        {"Basic configuration", "Sampling balance", "Speed vs. Accuracy balance", "Displacement", "Interactive rendering"},
        {"Ray tracing core", "Basic configuration", "Adaptivity and denoising", "Lights", "String options"},
        {"System settings", "Material editor"},
        {"Render stamp", "Output autosave", "Image filter", "VFB Settings", "Render history and A/B comparison"},
        {},
        {},
        {"Preset", "Save/load"},
        {"Interpolation", "Precomputation", "Records"},
        {},
        {},
        {"Modes with photon mapping:"},
        {},
        {},
    };
    auto templateOf = [&](int rollout) {
        // A missing template is recorded as a failure and replaced by an empty one, so that the
        // table goes on. A fatal assertion cannot be used here, because it returns no value and
        // this lambda has to.
        const DialogTemplate* t = FindDialogTemplate(module, rolloutInfo(rollout).templateId);
        EXPECT_NE(t, nullptr) << rollout;
        return t ? *t : DialogTemplate();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "rollout " << row.rollout << ", control " << row.control);
        const TemplateLabel shown = labelOf(templateOf(row.rollout), row.control);
        if (row.label) {
            EXPECT_EQ(shown.label.toUtf8(), row.label);
        }
        EXPECT_EQ(shown.group.toUtf8(), row.group);
    }
    for (const Text& text : texts) {
        SCOPED_TRACE(testing::Message() << "rollout " << text.rollout << ", \"" << text.text << "\"");
        const DialogTemplate t = templateOf(text.rollout);
        // The text must occur exactly once: 0 means it is missing or worded differently, 2 that it
        // was placed twice.
        int found = 0;
        for (const DialogControl& c : t.controls) {
            if (c.className == WC_STATIC && fromHost(c.text) == String(text.text)) {
                ++found;
                EXPECT_EQ(groupOf(t, c).toUtf8(), text.group);
            }
        }
        EXPECT_EQ(found, 1);
    }
    for (int rollout = 0; rollout < ROLLOUT_COUNT; ++rollout) {
        std::vector<std::string> titles;
        for (const DialogControl& c : templateOf(rollout).controls) {
            if (isGroupBox(c)) {
                titles.push_back(fromHost(c.text).toUtf8());
            }
        }
        // The expected titles are turned into strings first, since comparing the char pointers
        // themselves would compare addresses and not the words.
        EXPECT_EQ(titles, std::vector<std::string>(groups[std::size_t(rollout)].begin(), groups[std::size_t(rollout)].end()))
            << "rollout " << rollout;
    }
}

// Every rollout, in the settings that show each of its controls, drawn on its tab.
TEST_F(RenderSettingsTest, EveryPageIsLaidOutCleanly) {
    MaxEnvironment::get()->setSystemSetting("EnableDevelDebugMode", "true");
    using R = PropertyValue;
    // Together the states bring up every rollout. The development switch adds 5 to the fixed nine,
    // primary solver 4 adds 10, solvers 5 and 3 add 11 and 15, solver 2 adds 12, and engines 5, 3
    // and 4 add 13, 14 and 16. The other settings reveal controls that stay hidden under the
    // defaults.
    const struct State {
        const char* name;
        std::vector<std::pair<int, PropertyValue>> settings;
    } states[] = {
        {"defaults", {}},
        {"object-id selection, bladed bokeh, UHD cache",
         {{RendererSetting::RENDER_SELECTED_MODE, R(2)}, {RendererSetting::DOF_USE, R(true)},
          {RendererSetting::DOF_BOKEH_SHAPE, R(1)}, {Setting::SHADING_PRIMARY_SOLVER, R(4)}}},
        {"list selection, custom bokeh, irradiance cache and VPLs",
         {{RendererSetting::RENDER_SELECTED_MODE, R(3)}, {RendererSetting::DOF_BOKEH_SHAPE, R(2)},
          {Setting::SHADING_PRIMARY_SOLVER, R(5)}, {Setting::SHADING_SECONDARY_SOLVER, R(3)}}},
        {"photon mapping", {{Setting::SHADING_PRIMARY_SOLVER, R(2)}}},
        {"PPM engine", {{Setting::SHADING_RENDER_ENGINE, R(5)}}},
        {"VCM engine", {{Setting::SHADING_RENDER_ENGINE, R(3)}}},
        {"VPL engine", {{Setting::SHADING_RENDER_ENGINE, R(4)}}},
    };
    std::set<int> seen;
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        settings().resetToDefaults();
        for (const auto& [id, value] : state.settings) {
            set(id, value);
        }
        open();
        for (int index = 0; index < ROLLOUT_COUNT; ++index) {
            if (dialog().holdsRollout(index)) {
                // Every page is opened before anything is drawn, because a page that is rolled up
                // would show nothing but its title and could not be checked.
                dialog().setRolloutOpen(index, true);
                seen.insert(index);
            }
        }
        for (int tab = 0; tab < 3; ++tab) {
            IRollupWindow* rollup = dialog().tabRollupWindow(tab);
            ASSERT_NE(rollup, nullptr);
            // The whole rollup window is drawn once, and each of its pages is then checked within
            // that picture. The title is passed along so that a failure names the page.
            const UiPicture picture = DrawRollupWindow(*rollup);
            for (int i = 0; i < rollup->GetNumPanels(); ++i) {
                Host::Testing::ExpectCleanPanel(picture, rollup->GetPanelDlg(i), fromHost(rollup->GetPanelTitle(i)).toUtf8());
            }
        }
        close(true);
    }
    // Guards the table of states: a rollout that no state brings up would otherwise go unchecked
    // without notice.
    EXPECT_EQ(seen.size(), std::size_t(ROLLOUT_COUNT));
}

// The About page: the logotype in the top left corner, loaded once for every page of the process,
// and the version text of the running build; no web address.
TEST_F(RenderSettingsTest, TheAboutPageShowsTheLogoAndTheVersion) {
    HINSTANCE module = MaxEnvironment::get()->moduleInstance();
    const HostBitmap* shown[2] = {nullptr, nullptr};
    // The loop variable is a reference into the array, so each round stores the image it found.
    // The two are compared after both windows are closed.
    for (const HostBitmap*& logo : shown) {
        open();
        HWND page = rollout(9)->window();
        HWND picture = GetDlgItem(page, 10000);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(HostWindowBounds(picture), (HostRect{0, 0, LOGO_WIDTH, LOGO_HEIGHT}));
        logo = StaticControlImage(picture);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->width, LOGO_WIDTH);
        EXPECT_EQ(logo->height, LOGO_HEIGHT);
        // The drawing shows it: the panel behind the logotype is dark, its letters light.
        dialog().setRolloutOpen(9, true);
        const UiPicture drawn = DrawRollupWindow(*dialog().tabRollupWindow(2));
        // The picture shows the whole rollup window, so the page's own position has to be added to
        // reach the logo in the page's top left corner.
        const HostRect at = HostWindowBounds(page);
        int dark = 0, light = 0;
        for (int y = 0; y < LOGO_HEIGHT; ++y) {
            for (int x = 0; x < LOGO_WIDTH; ++x) {
                const DWORD c = drawn.at(at.left + x, at.top + y);
                // The mean of the three channels does not depend on their order. The panel runs
                // from 33 to 65 and counts as dark, and both text colours, 250 and 209, count as
                // light. The orange rule has 140 and counts as neither, as do many of the blended
                // edges of letters.
                const int grey = int((c & 0xff) + ((c >> 8) & 0xff) + ((c >> 16) & 0xff)) / 3;
                dark += grey < 90;
                light += grey > 200;
            }
        }
        // More than half of the 214 x 48 pixels, that is over 5136, must be dark. The limit for
        // light pixels is kept low, because how many there are depends on the font in use.
        EXPECT_GT(dark, LOGO_WIDTH * LOGO_HEIGHT / 2);
        EXPECT_GT(light, 300);
        const String text = fromHost(HostWindowText(GetDlgItem(page, 3041)));
        // The fixed words in front of the version are 16 characters long, including the blank at
        // the end.
        EXPECT_EQ(text.substr(0, 16 + ICore::getLibVersion().length()), "Velmix version: " + ICore::getLibVersion());
#if defined(VELMIX_LEGACY_CPU)
        const String build = " \r\nWARNING: this is slower LEGACY_CPU version, MaxSDK 2017\r\nBuild timestamp: ";
        const String end = String(" \r\nDefines: Wide RGB ") + (Utils::isDevelopmentEnviro() ? "DEVEL_RUNTIME" : "") + " LEGACY ";
#else
        // The text around the timestamp is compared in parts, the piece before it here and the end
        // of the text below, because the timestamp itself differs from build to build.
        const String build = " \r\nFull-speed, Non-debug, MaxSDK 2017\r\nBuild timestamp: ";
        const String end = String(" \r\nDefines: Wide RGB ") + (Utils::isDevelopmentEnviro() ? "DEVEL_RUNTIME" : "");
#endif
        EXPECT_NE(text.find(build), String::nPos) << text.toUtf8();
        // Keeps the start position of the next line from becoming negative if the text is
        // unexpectedly short.
        ASSERT_GT(text.length(), end.length());
        EXPECT_EQ(text.substr(text.length() - end.length()), end);
        for (int i = 0; i < HostWindowChildCount(page); ++i) {
            // A child window need not have come from a template, so the result is tested for null
            // before its class is read.
            const DialogControl* t = ControlTemplate(HostWindowChild(page, i));
            EXPECT_FALSE(t && t->className == WC_LINK);
        }
        close(true);
    }
    // The same image object must serve both windows, so it has to outlive the first one. The load
    // count below also covers pages opened earlier in the same process.
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(BitmapLoadCount(module, LOGO_BITMAP_ID), 1);
}

/// A page with a check box bound to an int setting.
class MismatchedRollout : public Abstract::Rollout {
public:
    // 9990 is the id of the template registered in the test below, and 16 is the rollout index
    // under which the dialog keeps it.
    explicit MismatchedRollout(MaxSettings* settings) : Rollout(settings, 9990, 16, 1, "Mismatched") {}
    // A check box reads and writes a bool, while this setting is an int, so loading and storing
    // must both be refused.
    void create() override { addCheckbox(Setting::PROGRESSIVE_PASS_LIMIT, 100, String()); }
};

// A setting of the wrong type is reported with its key, and never leaves the dialog procedure.
TEST_F(RenderSettingsTest, ATypeMismatchIsReported) {
    // The ids must match those the class above uses: 9990 for the template and 100 for the check
    // box. The template has to be registered before the rollout is added, as the page is created
    // from it.
    DialogTemplate t;
    t.id = 9990;
    t.width = 100;
    t.height = 20;
    t.controls.push_back(MakeDialogControl(100, WC_BUTTON, u"Box", 4, 4, 60, 10, BS_AUTOCHECKBOX));
    RegisterDialogTemplate(MaxEnvironment::get()->moduleInstance(), t);
    open();
    // Index 16 must be free. Under the default settings it is, because that rollout belongs to
    // engine 4.
    ASSERT_FALSE(dialog().holdsRollout(16));
    // The dialog takes ownership, so the test does not delete the rollout.
    dialog().addRollout(new MismatchedRollout(&settings()));
    ASSERT_TRUE(dialog().holdsRollout(16));
    dialog().setRolloutOpen(16, true);
    const std::string wanted = "Velmix renderer error: Property progressive.passLimit is int, not bool";
    ASSERT_FALSE(MessageBoxesShown().empty());
    EXPECT_EQ(fromHost(MessageBoxesShown().back()).toUtf8(), wanted);
    // The click makes the check box store its state. The error must be reported in the same words
    // as on loading, and the setting must keep its value of 0.
    ASSERT_TRUE(UiClick(rollout(16)->window(), 100));
    EXPECT_EQ(fromHost(MessageBoxesShown().back()).toUtf8(), wanted);
    EXPECT_EQ(settings().getValueRaw(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 0);
    dialog().removeRollout(16);
}

TEST(SettingsDocumentation, HelpTextsAreEscapedForScriptStrings) {
    // A carriage return with its line feed gives one line break, and either of them alone gives
    // one too. U+2028 is treated alike, because JavaScript counts it as a line terminator. Single
    // quotes get a backslash, double quotes become an HTML entity and backslashes are doubled. The
    // user's folder and the host's version folder are replaced by placeholders, so that the
    // exported texts do not depend on the machine.
    const struct {
        const char16_t* text;
        const char16_t* escaped;
    } cases[] = {
        {u"plain", u"plain"},
        {u"two\r\nlines\nand\rthree", u"two<br/>lines<br/>and<br/>three"},
        {u"it's \"quoted\"", u"it\\'s &quot;quoted&quot;"},
        {u"C:\\Users\\Bexil\\Documents\\2013 - 64bit\\x", u"C:\\\\Users\\\\[username]\\\\Documents\\\\[maxversion]\\\\x"},
        {u"a\u2028b", u"a<br/>b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeHelpText(String(c.text)), String(c.escaped));
    }
}

TEST(RolloutTexts, ListCaptionsAndTheShutterTooltip) {
    // The second argument chooses between excluded and included. Only a count of 1 takes the
    // singular, so 0 reads "objects".
    EXPECT_EQ(nodeListLabel(0, false), String("0 objects excluded..."));
    EXPECT_EQ(nodeListLabel(1, true), String("1 object included..."));
    EXPECT_EQ(nodeListLabel(3, true), String("3 objects included..."));
    // 25 / 50 = 0.5 frames, and with 360 degrees to a frame that makes 180. Only the end of the
    // tooltip is compared, as the rest is general help.
    const String tip = shutterTooltip(25, 50);
    const String end(u"Current motion blur duration: 0.5 frames (180\u00b0)");
    ASSERT_GE(tip.length(), end.length());
    EXPECT_EQ(tip.substr(tip.length() - end.length()), end);
}

std::string readFile(const std::filesystem::path& path) {
    // Read in binary mode, so that carriage returns reach the check for them unchanged. A file
    // that cannot be opened gives an empty string, which then fails the caller's checks.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The export writes the data script and one picture per documented rollout; a script engine reads
// every text back as it was.
TEST_F(RenderSettingsTest, TheDocumentationExportIsReadableByAScriptEngine) {
    open();
    // One tooltip brings together what is hard to export: backslashes, a user folder, both kinds
    // of quotes, a line break and a character outside ASCII. It is looked for again at the end,
    // after the script engine has read it.
    rollout(0)->setTooltip(u"C:\\Users\\Bexil\\it's \"x\"\nline two \u00b0", 3218);
    TemporaryDirectory folder("velmix-docs-");
    dialog().tabManager()->exportDocumentation(folder.path());
    const std::filesystem::path dir = folder.path().nativeUtf8();
    const std::string script = readFile(dir / "3zurev-settings-data.js");
    // Searching backwards from position 0 can match only there, so this asks whether the script
    // starts with these words.
    ASSERT_EQ(script.rfind("var ROLLOUTS = Array(\n", 0), 0u);
    EXPECT_EQ(script.find('\r'), std::string::npos);
    EXPECT_EQ(script.substr(script.size() - 2), ");");
    for (int i = 0; i < ROLLOUT_COUNT; ++i) {
        // Rollouts 0 to 10 and 14 make 12 documented ones, the same number that the parsed script
        // must report further down. Most of them are not placed at this moment for want of the
        // right settings, or already are; either way a picture must exist.
        const bool documented = i <= 10 || i == 14;
        EXPECT_EQ(std::filesystem::exists(dir / (std::to_string(i) + ".png")), documented) << i;
    }
    // Rollouts made for the export are gone again; the others stay, rolled up.
    EXPECT_FALSE(dialog().holdsRollout(14));
    EXPECT_TRUE(dialog().holdsRollout(0));
    EXPECT_FALSE(dialog().isRolloutOpen(0));
    // A second export numbers on.
    const std::size_t firstId = script.find("'id': ");
    ASSERT_NE(firstId, std::string::npos);
    // The search text is 6 characters long, so the number starts right after it, and atoi stops at
    // the first character that is not a digit.
    const int first = std::atoi(script.c_str() + firstId + 6);
    TemporaryDirectory second("velmix-docs-");
    dialog().tabManager()->exportDocumentation(second.path());
    const std::string again = readFile(std::filesystem::path(second.path().nativeUtf8()) / "3zurev-settings-data.js");
    const int next = std::atoi(again.c_str() + again.find("'id': ") + 6);
    // Ids go on counting within the process, so that two exports never share one.
    EXPECT_GT(next, first);

    // The checks above need no script engine and have run by now. What follows needs node, so
    // without it the test is marked as skipped and not as failed.
    if (std::system("node --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "node is not installed (package nodejs): the script was not parsed";
    }
    const std::filesystem::path check = dir / "check.js";
    // The small program evaluates the exported script, keeps its array under a global name and
    // writes a summary as JSON. The stream is a temporary that closes at the end of this
    // statement, so the file is complete before node starts.
    std::ofstream(check) << "const fs = require('fs');\n"
                            "eval(fs.readFileSync(process.argv[2], 'utf8') + '\\nglobalThis.R = ROLLOUTS;');\n"
                            "const out = { count: R.length, names: R.map(r => r[0]), titles: R.map(r => r[1]),\n"
                            "  first: R[0][2].map(c => c.text), ids: [].concat(...R.map(r => r[2].map(c => c.id))) };\n"
                            "fs.writeFileSync(process.argv[3], JSON.stringify(out));\n";
    const std::string command = "node '" + check.string() + "' '" + (dir / "3zurev-settings-data.js").string() + "' '" +
                                (dir / "out.json").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string parsed = readFile(dir / "out.json");
    // The JSON is written without blanks, so these texts can be searched for exactly as they
    // stand.
    EXPECT_NE(parsed.find("\"count\":12"), std::string::npos) << parsed.substr(0, 200);
    EXPECT_NE(parsed.find("\"names\":[\"0.png\",\"1.png\",\"2.png\",\"3.png\",\"4.png\",\"5.png\",\"6.png\",\"7.png\","
                          "\"8.png\",\"9.png\",\"10.png\",\"14.png\"]"),
              std::string::npos);
    EXPECT_NE(parsed.find("[EXPERIMENTAL] Bidirectional Pathtracing/VCM Render Engine"), std::string::npos);
    // JSON writes the backslash doubled and the quote of the escaped text as &quot;.
    EXPECT_NE(parsed.find("C:\\\\Users\\\\[username]\\\\it's &quot;x&quot;<br/>line two \u00b0"), std::string::npos)
        << parsed.substr(0, 600);
    EXPECT_NE(parsed.find("Maxscript name: lights_renderHidden"), std::string::npos);
    // Text outside ASCII is written as UTF-8.
    EXPECT_NE(script.find(String(u"Moir\u00e9").toUtf8()), std::string::npos);
}

// fakehost opens the render settings, acts on them as a user, draws each tab and exports the
// documentation through the development rollout's button.
TEST(RenderSettingsProgram, FakehostDrawsTheTabsAndExportsTheDocumentation) {
    TemporaryDirectory folder("velmix-render-settings-");
    const std::string dir = folder.path().nativeUtf8();
    std::filesystem::create_directories(dir + "/docs");
    // The options are carried out in the order given. The Scene tab is changed, drawn and
    // cancelled. The answer for the file dialog is then set before the Performance tab is used,
    // where control 3405 brings the development rollout and its button 3054 starts the export into
    // that folder. The configuration folder lies in the temporary one, so the run does not touch
    // the user's own settings.
    const std::string command =
        std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + Velmix::Testing::shellQuoted(dir + "/config") + " --load " +
        Velmix::Testing::shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + Velmix::Testing::shellQuoted(VELMIX_UTILS_PLUGIN) +
        " --renderer VelmixRenderer --render-settings Scene --ui " + Velmix::Testing::shellQuoted("spinner 3162 12") +
        " --draw-panel " + Velmix::Testing::shellQuoted(dir + "/scene.png") + " --close-render-settings cancel" +
        " --file-choice " + Velmix::Testing::shellQuoted(dir + "/docs") + " --render-settings Performance --ui " +
        Velmix::Testing::shellQuoted("click 3405; open 3; page 3; click 3054") + " --draw-panel " +
        Velmix::Testing::shellQuoted(dir + "/performance.png") + " --render-settings System --draw-panel " +
        Velmix::Testing::shellQuoted(dir + "/system.png") + " --close-render-settings ok";
    const Velmix::Testing::ProgramRun run = Velmix::Testing::runProgram(command);
    // The program's output is attached to the checks, since it is the only trace of what went
    // wrong in the other process.
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Render settings: 3 rollouts"), std::string::npos) << run.output;
    // The three tab pictures come from the draw options. The pictures of rollouts 0 and 14 are the
    // first and the last of the export, so finding both shows that it ran to its end.
    for (const char* picture : {"scene.png", "performance.png", "system.png", "docs/0.png", "docs/14.png"}) {
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + picture)) << picture;
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/docs/3zurev-settings-data.js"));
}

} // namespace
} // namespace Velmix

// The render elements' rollouts in the host's render-elements tab: each control writes the row it
// is bound to, the enable rules of the mask and Z-depth rollouts, the node-list captions, and
// a drawing of the mask rollout against a golden picture.

#include "base/common/Utils.h"
#include "base/io/TemporaryDirectory.h"
#include "host/app/RenderDialog.h"
#include "host/app/RenderElements.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/testing/PictureCompare.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/UiDrawing.h"
#include "host/ui/UiScript.h"
#include "hostplugin/renderElements/RenderElements.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <memory>
#include <string>

namespace Velmix {
namespace {

using namespace Host;
using Velmix::Testing::RendererFixture;
using S = HostRenderSetup;

// Opens the render setup on its render-elements page with no elements and drives it through script
// commands, as a user would. Panel 0 is the list of elements with its buttons; panel 1, when
// present, is the first rollout of the selected element.
class ElementRolloutsTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        ASSERT_NE(makeRenderer(), nullptr);
        // The tests count elements and select them by index from 0, so the list has to start
        // empty.
        host->GetRenderElementMgr(0)->RemoveAllRenderElements();
        setup = std::make_unique<HostRenderSetup>(*host);
        MSTR error;
        ASSERT_TRUE(setup->open(error)) << fromHost(error).toUtf8();
        ASSERT_TRUE(setup->selectPage(u"Render Elements"));
        host->ProcessEvents();
    }
    void TearDown() override {
        // The setup was made with a reference to the host, so it goes before the base fixture
        // takes its own parts down.
        setup.reset();
        RendererFixture::TearDown();
    }
    IRollupWindow& rollup() { return *setup->currentRollup(); }
    HWND panel() { return rollup().GetPanelDlg(0); }
    /// Adds an element of the class through the panel (drop-down and "Add"); its block.
    IParamBlock2* add(const std::string& className) {
        const LRESULT count = SendDlgItemMessage(panel(), S::IDC_ELEMENT_CLASS, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            MCHAR text[128] = {};
            SendDlgItemMessage(panel(), S::IDC_ELEMENT_CLASS, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            if (fromHost(text).toUtf8() == className) {
                // The drop-down takes an index, not a name, so the loop has found the item's place
                // first. The added element is expected to become the selected one, and its block
                // is read from there.
                ui("select " + std::to_string(S::IDC_ELEMENT_CLASS) + " " + std::to_string(i) + "; click " +
                   std::to_string(S::IDC_ELEMENT_ADD));
                auto* element = asVelmixRenderElement(setup->selectedElement());
                return element ? element->paramBlock() : nullptr;
            }
        }
        ADD_FAILURE() << "no element class " << className;
        return nullptr;
    }
    void ui(const std::string& commands) {
        UiScript script(rollup());
        MSTR error;
        // A failed ASSERT returns from this helper only: the test is marked as failed but its
        // caller goes on with the next statement.
        ASSERT_TRUE(script.runAll(toHost(String::fromUtf8(commands)), error)) << commands << ": "
                                                                              << fromHost(error).toUtf8();
        // Pending events are handled here, so that a test sees the state after the controls have
        // reacted to the commands.
        host->ProcessEvents();
    }
    /// The selected element's first rollout.
    HWND page() { return rollup().GetNumPanels() > 1 ? rollup().GetPanelDlg(1) : nullptr; }
    bool enabled(int id) {
        HWND control = GetDlgItem(page(), id);
        // A spinner is a custom control with an enabled state of its own, so it is asked through
        // its interface. For other controls GetISpinner yields null and the window's state counts.
        if (ISpinnerControl* spinner = GetISpinner(control)) {
            const bool on = spinner->IsEnabled() != 0;
            ReleaseISpinner(spinner);
            return on;
        }
        return IsWindowEnabled(control) != 0;
    }
    MSTR buttonText(int id) {
        MSTR text;
        if (ICustButton* button = GetICustButton(GetDlgItem(page(), id))) {
            button->GetText(text);
            ReleaseICustButton(button);
        }
        // The text stays empty when the id names no custom button, so a wrong id fails the caption
        // comparison.
        return text;
    }

    std::unique_ptr<HostRenderSetup> setup;
};

// Runs each command on a newly added element and then reads the bound row back from its block.
// This checks the ids in the layout tables and those in the parameter rows against each other.
TEST_F(ElementRolloutsTest, EveryControlWritesTheRowItIsBoundTo) {
    struct Case {
        const char* element;
        const char* command; // on the element's rollout
        ParamID row;
        float expected;
    };
    // The ids follow the layout tables. For example, green's object edit is 3238, so its spinner
    // is 3239 and writes row 500 + 1 = 501; blue's material spinner 3224 writes row 520 + 2 = 522.
    // Values beyond a row's range come back as its limit: 20000 typed into spinner 3242 gives
    // 9999, and 500 in spinner 3272 gives 99.
    const Case cases[] = {
        {"VxShading_Components", "click 3074", 611, 0.f},
        {"VxShading_Components", "click 3081", 617, 0.f},
        {"VxShading_Components", "click 3077", 618, 0.f},
        {"VxShading_Components", "click 3450", 620, 0.f},
        {"VxMasking_ID", "click 3138", 600, 0.f},
        {"VxMasking_ID", "click 3137", 600, 3.f},
        {"VxMasking_ID", "click 3135", 600, 1.f},
        {"VxShading_RawComponent", "click 3214", 607, 2.f},
        {"VxShading_RawComponent", "click 3216", 607, 1.f},
        {"VxShading_SourceColor", "click 3281", 605, 2.f},
        {"VxShading_SourceColor", "click 3280", 605, 4.f},
        {"VxGeometry_UvwCoords", "spinner 3272 7", 202, 7.f},
        {"VxGeometry_UvwCoords", "spinner 3272 500", 202, 99.f},
        {"VxShading_Beauty", "spinner 3704 0.25", 700, 0.25f},
        {"VxInfo_SamplingFocus", "spinner 3706 2.5", 701, 2.5f},
        {"VxGeometry_ZDepth", "spinner 3265 4", 200, 4.f},
        {"VxGeometry_ZDepth", "spinner 3263 250", 201, 250.f},
        {"VxGeometry_ZDepth", "click 3398", 199, 0.f},
        {"VxGeometry_ZDepth", "click 3399", 198, 1.f},
        {"VxGeometry_ZDepth", "click 3400", 1204, 1.f},
        {"VxGeometry_ZDepth", "click 3400; spinner 3269 -20", 1203, -20.f},
        {"VxGeometry_Velocity", "spinner 3708 3", 70, 3.f},
        {"VxGeometry_Velocity", "spinner 3710 0.5", 71, 0.5f},
        {"VxGeometry_Velocity", "select 3711 0", 72, 0.f},
        {"VxMasking_Mask", "click 3261", 203, 1.f},
        {"VxMasking_Mask", "select 3250 1", 228, 1.f},
        {"VxMasking_Mask", "spinner 3248 3", 204, 3.f},
        {"VxMasking_Mask", "click 3249", 205, 1.f},
        {"VxMasking_Mask", "spinner 3242 9500", 206, 9500.f},
        {"VxMasking_Mask", "spinner 3242 20000", 206, 9999.f},
        {"VxMasking_Mask", "click 3246", 209, 1.f},
        {"VxMasking_Mask", "click 3261; spinner 3239 12", 501, 12.f},
        {"VxMasking_Mask", "click 3261; click 3225", 532, 1.f},
        {"VxMasking_Mask", "click 3261; spinner 3224 77", 522, 77.f},
        {"VxMasking_Mask", "click 3261; click 3256", 550, 1.f},
        {"VxTexmap", "click 3291", 263, 1.f},
        {"VxTexmap", "color 3061 1 0.5 0", 264, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + ": " + c.command);
        // Each case adds its own element, so that a click that toggles a switch starts from the
        // row's default and not from what an earlier case left.
        IParamBlock2* block = add(c.element);
        ASSERT_NE(block, nullptr);
        ASSERT_NE(page(), nullptr);
        ui(c.command);
        const ParamDef& def = block->GetParamDef(c.row);
        float value = 0.f;
        // The declared type decides which getter fits. A colour is judged by its green part alone,
        // so the command with 1 0.5 0 expects 0.5; the types without a branch of their own are
        // read as integers.
        if (def.type == TYPE_RGBA) {
            value = block->GetColor(c.row, 0).g;
        } else if (def.type == TYPE_FLOAT || def.type == TYPE_WORLD) {
            value = block->GetFloat(c.row, 0);
        } else {
            value = float(block->GetInt(c.row, 0));
        }
        EXPECT_FLOAT_EQ(value, c.expected);
    }
}

// Follows two elements through the panel, one with a rollout and one without, and checks the
// manager's list, the selection and the number of panels after each step.
TEST_F(ElementRolloutsTest, ElementsAreAddedEnabledSelectedAndDeletedFromThePanel) {
    IParamBlock2* first = add("VxShading_Alpha");
    ASSERT_NE(first, nullptr);
    // An element without a rollout shows only the panel.
    EXPECT_EQ(rollup().GetNumPanels(), 1);
    ASSERT_NE(add("VxGeometry_ZDepth"), nullptr);
    EXPECT_EQ(rollup().GetNumPanels(), 2);
    EXPECT_EQ(MSTR(rollup().GetPanelTitle(1)), u"Velmix Z-depth");
    IRenderElementMgr* manager = host->GetRenderElementMgr(0);
    ASSERT_EQ(manager->NumRenderElements(), 2);

    // Index 0 is the alpha element, which was added first. Its switch has to reach both the
    // element's own answer and the row in its block, and selecting it takes the Z-depth rollout
    // away again, leaving one panel.
    ui("select " + std::to_string(S::IDC_ELEMENT_LIST) + " 0; click " + std::to_string(S::IDC_ELEMENT_ENABLED));
    auto* alpha = asVelmixRenderElement(manager->GetRenderElement(0));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->IsEnabled(), 0);
    EXPECT_EQ(first->GetInt(ELEMENT_ENABLED, 0), 0);
    EXPECT_EQ(rollup().GetNumPanels(), 1);

    ui("click " + std::to_string(S::IDC_ELEMENT_DELETE));
    ASSERT_EQ(manager->NumRenderElements(), 1);
    // The remaining Z-depth element is selected with its rollout.
    EXPECT_EQ(MSTR(asVelmixRenderElement(setup->selectedElement())->ElementName()), u"VxGeometry_ZDepth");
    EXPECT_EQ(rollup().GetNumPanels(), 2);
    // With the last element gone there is nothing to select, so only the list panel remains and a
    // further delete reports false.
    ui("click " + std::to_string(S::IDC_ELEMENT_DELETE));
    EXPECT_EQ(manager->NumRenderElements(), 0);
    EXPECT_EQ(setup->selectedElement(), nullptr);
    EXPECT_EQ(rollup().GetNumPanels(), 1);
    EXPECT_FALSE(setup->deleteSelectedElement());
    // The switch for all elements works with an empty list too; one click turns it from on to off.
    ui("click " + std::to_string(S::IDC_ELEMENTS_ACTIVE));
    EXPECT_EQ(manager->GetElementsActive(), 0);
}

// Checks which controls are enabled after each change of the rows that govern them: the mode of
// the mask, the two switches of Z-depth and, for the ID element, the kind of environment.
TEST_F(ElementRolloutsTest, EnableRulesFollowTheRows) {
    // Mask: the monochrome or the RGB controls, by the mode.
    IParamBlock2* mask = add("VxMasking_Mask");
    ASSERT_NE(mask, nullptr);
    struct Rule {
        int control;
        bool inMono;
        bool inRgb;
    };
    // A sample from each condition: 3249 to 3244 are monochrome controls, 3259 and 3258 red, 3240
    // and 3233 green, 3227 and 3226 blue. Spinners are named by their own ids, one above their
    // edits (3248 for edit 3247). The mixing list 3250 serves both modes and stays enabled.
    const Rule maskRules[] = {{3249, true, false}, {3248, true, false}, {3242, true, false}, {3245, true, false},
                              {3244, true, false}, {3259, false, true}, {3258, false, true}, {3240, false, true},
                              {3233, false, true}, {3227, false, true}, {3226, false, true}, {3250, true, true}};
    for (int mode = 0; mode < 2; ++mode) {
        // Radio 3260 stores mode 0 and radio 3261 mode 1, so the loop's counter is also the mode
        // that the rules are read for.
        ui(mode == 0 ? "click 3260" : "click 3261");
        for (const Rule& r : maskRules) {
            EXPECT_EQ(enabled(r.control), mode == 0 ? r.inMono : r.inRgb) << "mode " << mode << ", control " << r.control;
        }
    }
    // Z-depth: the range spinners off with the camera's range, the distance spinner with its switch.
    ASSERT_NE(add("VxGeometry_ZDepth"), nullptr);
    struct ZRule {
        const char* command;
        bool minMax;
        bool distance;
    };
    // The commands act on one element and add up. The empty one checks the state as added; 3399
    // then turns the camera's range on, 3400 turns the distance on, the second 3399 gives the
    // range spinners back while the distance is still on, and the second 3400 returns to the
    // start.
    const ZRule zRules[] = {{"", true, false},
                            {"click 3399", false, false},
                            {"click 3400", false, true},
                            {"click 3399", true, true},
                            {"click 3400", true, false}};
    for (const ZRule& r : zRules) {
        ui(r.command);
        EXPECT_EQ(enabled(3265), r.minMax) << r.command;
        EXPECT_EQ(enabled(3263), r.minMax) << r.command;
        EXPECT_EQ(enabled(3269), r.distance) << r.command;
        // The edit fields are left alone.
        EXPECT_TRUE(enabled(3264)) << r.command;
    }
    // ID: the source-node button only in a development environment.
    ASSERT_NE(add("VxMasking_ID"), nullptr);
    EXPECT_EQ(IsWindowVisible(GetDlgItem(page(), 3139)) != 0, Utils::isDevelopmentEnviro());
    // A neighbouring control has to be visible in either environment, which shows that a hidden
    // 3139 is hidden by itself and not with the whole page.
    EXPECT_NE(IsWindowVisible(GetDlgItem(page(), 3138)), 0);
}

// Changes the lists and include switches directly in the block, not through the dialog, and
// expects the captions to follow, with the right word and with singular and plural.
TEST_F(ElementRolloutsTest, NodeListButtonsShowTheirCount) {
    INode* a = addThing(u"A");
    INode* b = addThing(u"B");
    IParamBlock2* texmap = add("VxTexmap");
    ASSERT_NE(texmap, nullptr);
    EXPECT_EQ(getExclusionListLabel(texmap, 261, 262), "0 objects excluded...");
    EXPECT_EQ(buttonText(3268), u"0 objects excluded...");
    texmap->Append(261, 1, &a);
    // Row 262 is the include switch of list 261; setting it turns the same single node from
    // excluded to included.
    texmap->SetValue(262, 0, 1);
    host->ProcessEvents();
    // The dialog procedure writes the captions while it handles a paint message, so the page is
    // painted before the text is read.
    PaintDialog(page());
    EXPECT_EQ(buttonText(3268), u"1 object included...");
    texmap->Append(261, 1, &b);
    INode* none = nullptr;
    // An empty entry stays out of the count: the list now holds A, B and null, and the label says
    // 2.
    texmap->Append(261, 1, &none);
    EXPECT_EQ(getExclusionListLabel(texmap, 261, 262), "2 objects included...");

    IParamBlock2* mask = add("VxMasking_Mask");
    ASSERT_NE(mask, nullptr);
    // Rows 541 and 561 are green's list and include switch (540 + 1 and 560 + 1), shown on button
    // 3236. The monochrome button 3245 and red's 3255 must keep their own empty lists and the
    // default word, included.
    mask->Append(541, 1, &a);
    mask->SetValue(561, 0, 0);
    PaintDialog(page());
    EXPECT_EQ(buttonText(3245), u"0 objects included...");
    EXPECT_EQ(buttonText(3236), u"1 object excluded...");
    EXPECT_EQ(buttonText(3255), u"0 objects included...");
}

// Replaces the host's include/exclude dialog with a fixed answer and checks that each button
// writes that answer into its own list and switch, and nowhere else.
TEST_F(ElementRolloutsTest, ListButtonsEditTheirOwnListInTheIncludeExcludeDialog) {
    INode* a = addThing(u"A");
    INode* b = addThing(u"B");
    // The dialog answers with both nodes, included.
    host->setExclusionDialog([&](ExclList& list) {
        list.Append(a);
        list.Append(b);
        list.SetFlag(NT_INCLUDE);
        return true;
    });
    struct Case {
        const char* element;
        const char* command;
        ParamID list;
        ParamID include;
        int caption;
    };
    // The channel buttons are disabled in monochrome mode, the default, so those cases click 3261
    // first. The caption is expected on the very button that was clicked.
    const Case cases[] = {
        {"VxTexmap", "click 3268", 261, 262, 3268},
        {"VxMasking_Mask", "click 3245", 208, 232, 3245},
        {"VxMasking_Mask", "click 3261; click 3236", 541, 561, 3236},
        {"VxMasking_Mask", "click 3261; click 3227", 542, 562, 3227},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + ": " + c.command);
        IParamBlock2* block = add(c.element);
        ASSERT_NE(block, nullptr);
        ui(c.command);
        EXPECT_EQ(block->Count(c.list), 2);
        EXPECT_NE(block->GetInt(c.include, 0), 0);
        EXPECT_EQ(buttonText(c.caption), u"2 objects included...");
        // The other lists of the mask are untouched.
        if (c.list != 208 && block->GetDesc()->FindParamDef(208)) {
            // The condition above looks for the row first because the texmap's block has none with
            // the id 208; the monochrome case is left out since 208 is the list it fills.
            EXPECT_EQ(block->Count(208), 0);
        }
    }
}

TEST_F(ElementRolloutsTest, TheMaskRolloutLooksAsItsTemplateSays) {
    IParamBlock2* mask = add("VxMasking_Mask");
    ASSERT_NE(mask, nullptr);
    // Brings the rollout into a state that shows much at once: RGB mode with the monochrome
    // controls disabled, red's node list switched on, red's object id at 5 and the mixing set to
    // its second choice.
    ui("click 3261; click 3256; spinner 3258 5; select 3250 1");
    const UiPicture picture = DrawRollupWindow(rollup());
    ASSERT_GT(picture.width, 0);
    Host::Testing::compareWithGolden(picture, "mask-element-rollout.png");
}

/// The mask class's place in the panel's drop-down (the catalogue's order after the host's own
/// element classes, if any).
constexpr int MASK_CLASS_ITEM = 8;

// The program test below can choose the class only by its place in the drop-down. This test ties
// that number to the class name, so a change in the catalogue's order is reported here by name and
// not as a puzzling difference between pictures.
TEST_F(ElementRolloutsTest, TheMaskClassIsWhereTheProgramTestExpectsIt) {
    MCHAR text[128] = {};
    SendDlgItemMessage(panel(), S::IDC_ELEMENT_CLASS, CB_GETLBTEXT, WPARAM(MASK_CLASS_ITEM), LPARAM(text));
    EXPECT_EQ(MSTR(text), u"VxMasking_Mask");
}

// Draws the same rollout through the separate host program with the plug-in loaded, and compares
// the result with the golden picture that the in-process test uses.
TEST(ElementRolloutsProgram, FakehostDrawsTheRenderElementsTab) {
    // The configuration and the drawing both go into a temporary folder, which keeps the run apart
    // from the user's own settings.
    TemporaryDirectory folder("velmix-element-rollouts-");
    const std::string dir = folder.path().nativeUtf8();
    // The first two commands choose the mask class by its place and add it. The others repeat
    // those of the drawing test above and have to stay the same, since both are held against one
    // picture.
    const std::string ui = "select 1003 " + std::to_string(MASK_CLASS_ITEM) +
                           "; click 1004; click 3261; click 3256; spinner 3258 5; select 3250 1";
    const std::string command =
        std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + Velmix::Testing::shellQuoted(dir + "/config") +
        " --load " + Velmix::Testing::shellQuoted(VELMIX_MAX_PLUGIN) +
        " --renderer VelmixRenderer --render-settings " + Velmix::Testing::shellQuoted("Render Elements") + " --ui " +
        Velmix::Testing::shellQuoted(ui) + " --draw-panel " + Velmix::Testing::shellQuoted(dir + "/elements.png") +
        " --close-render-settings ok";
    const Velmix::Testing::ProgramRun run = Velmix::Testing::runProgram(command);
    ASSERT_EQ(run.code, 0) << run.output;
    const Image drawn(FilePath(String::fromUtf8(dir + "/elements.png")), ImageFormat::FROM_FILE_NAME);
    const Image golden(Host::Testing::uiGolden("mask-element-rollout.png"), ImageFormat::FROM_FILE_NAME);
    // The sizes must agree before the cells are compared: the comparison gets only the drawn
    // picture's width and height and reads both pictures with them.
    ASSERT_EQ(drawn.descriptor().width, golden.descriptor().width);
    ASSERT_EQ(drawn.descriptor().height, golden.descriptor().height);
    std::string where;
    // Pictures are compared cell by cell with a tolerance, not bit by bit. A single differing cell
    // fails the test, and where collects the places for the message.
    const int differing = Host::Testing::cellsDiffering(
        drawn.descriptor().width, drawn.descriptor().height, 16, 12.0,
        [&](int x, int y, double (&out)[3]) { Host::Testing::displayColour(drawn, x, y, out); },
        [&](int x, int y, double (&out)[3]) { Host::Testing::displayColour(golden, x, y, out); }, where);
    EXPECT_EQ(differing, 0) << "cells that differ:" << where;
}

} // namespace
} // namespace Velmix

// Parameter maps and the controls under them, driven as a user drives them: a table of scripted
// events against the parameters they must write, parameter writes against the controls that must
// follow, the notifications plain dialog procedures get, enabling rules, and drag and drop.

#include "host/ui/ParamMap2.h"

#include "host/app/TabDialogs.h"
#include "host/objects/BlockClass.h"
#include "host/objects/Primitives.h"
#include "host/testing/HostTesting.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiScript.h"
#include "host/ui/Viewports.h"

#include <cmath>

namespace Velmix::Host::Testing {
namespace {

// Declared ahead of its definition because the rollup tests pass it as their dialog procedure
// before the notification tests define it.
INT_PTR recordingProc(HWND, UINT message, WPARAM wParam, LPARAM);

// Templates are registered under this handle together with their id, so the descriptor's HInstance
// and the calls that open a dialog must give the same value.
HINSTANCE uiModule() { return reinterpret_cast<HINSTANCE>(std::uintptr_t(0x7e5700)); }

// The ids run from 1 (U_AMOUNT) to 12 (U_NODE). They are separate from the control ids 1001 to
// 1016, which uiMtlDesc ties to them through ctrlIds.
enum UiParam : ParamID { U_AMOUNT = 1, U_COUNT, U_COLOUR, U_ON, U_MODE, U_KIND, U_LABEL, U_MAP_A, U_MAP_B, U_MTL, U_FILE, U_NODE };
constexpr int TEMPLATE = 4100;
constexpr Class_ID UI_MTL_CID(0x7e570010, 0x1);

// Called by the descriptor and by each plain HostFixture test that opens the dialog, so a test
// works alone or in any order.
void registerUiTemplate() {
    DialogTemplate t;
    t.id = TEMPLATE;
    t.width = 200;
    t.height = 120;
    // WS_GROUP on 1007 starts the radio group that 1008 and 1009 belong to. The buttons read Zero,
    // Two, One, so a button's position is not its value; radioValues in uiMtlDesc must follow the
    // same order.
    t.controls = {
        MakeDialogControl(1001, CUSTEDITWINDOWCLASS, u"", 60, 4, 40, 10),   MakeDialogControl(1002, SPINNERWINDOWCLASS, u"", 101, 4, 8, 10),
        MakeDialogControl(1003, CUSTEDITWINDOWCLASS, u"", 60, 16, 40, 10),  MakeDialogControl(1004, SPINNERWINDOWCLASS, u"", 101, 16, 8, 10),
        MakeDialogControl(1005, COLORSWATCHWINDOWCLASS, u"", 60, 28, 30, 10),
        MakeDialogControl(1006, WC_BUTTON, u"On", 4, 40, 50, 10, BS_AUTOCHECKBOX),
        MakeDialogControl(1007, WC_BUTTON, u"Zero", 4, 52, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP),
        MakeDialogControl(1008, WC_BUTTON, u"Two", 50, 52, 40, 10, BS_AUTORADIOBUTTON),
        MakeDialogControl(1009, WC_BUTTON, u"One", 96, 52, 40, 10, BS_AUTORADIOBUTTON),
        MakeDialogControl(1010, WC_COMBOBOX, u"", 4, 64, 80, 40),          MakeDialogControl(1011, CUSTEDITWINDOWCLASS, u"", 4, 78, 80, 10),
        MakeDialogControl(1012, CUSTBUTTONWINDOWCLASS, u"", 4, 90, 60, 10), MakeDialogControl(1013, CUSTBUTTONWINDOWCLASS, u"", 70, 90, 60, 10),
        MakeDialogControl(1014, CUSTBUTTONWINDOWCLASS, u"", 136, 90, 60, 10), MakeDialogControl(1015, CUSTBUTTONWINDOWCLASS, u"", 4, 104, 60, 10),
        MakeDialogControl(1016, CUSTBUTTONWINDOWCLASS, u"", 70, 104, 60, 10),
    };
    RegisterDialogTemplate(uiModule(), t);
}

/// The rollout's own procedure: "Count" is enabled while "On" is set (as plug-ins' rules run on
/// WM_PAINT); it records the messages it sees.
class UiProc : public ParamMap2UserDlgProc {
public:
    // The enabling rule reads U_ON at the map's time and applies it to the spinner 1004. It runs
    // on WM_PAINT alone, so a change of U_ON reaches the control with the next repaint of the
    // rollout.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM, LPARAM) override {
        messages.push_back(message);
        if (message == WM_PAINT && map->GetParamBlock()) {
            EnableWindow(GetDlgItem(window, 1004), map->GetParamBlock()->GetInt(U_ON, t));
        }
        return 0;
    }
    // Counts instead of deleting, since the procedure is a function's static object that every map
    // of the rollout shares.
    void DeleteThis() override { ++deleted; }
    std::vector<UINT> messages;
    int deleted = 0;
};

// One procedure serves all tests. ParamMapTest::SetUp clears its messages but not its deleted
// count, so a test must compare that count with a value it took earlier.
UiProc& uiProc() {
    static UiProc proc;
    return proc;
}

/// Takes only nodes that are not hidden.
class RefuseHidden : public PBValidator {
public:
    // The cast holds only for a node parameter, where r carries an INode. A null value is refused
    // as well as a hidden node.
    BOOL Validate(PB2Value& value) override {
        auto* node = static_cast<INode*>(value.r);
        return node && !node->IsHidden() ? 1 : 0;
    }
};

RefuseHidden& refuseHidden() {
    static RefuseHidden validator;
    return validator;
}

class UiMtlDesc;
// Declared here because UiMtl needs the descriptor for its dialog and its block, while the
// descriptor's class is a template over UiMtl and must come after it.
ClassDesc2& uiMtlDesc();

class UiMtl : public WithParamBlock<Mtl> {
public:
    UiMtl();
    Class_ID ClassID() override { return UI_MTL_CID; }
    void GetClassName(MSTR& name) override { name = u"UiMtl"; }
    // Leaves the whole dialog to the descriptor, which makes a map for the rollout of its
    // P_AUTO_UI block.
    ParamDlg* CreateParamDlg(HWND editor, IMtlParams* params) override {
        return uiMtlDesc().CreateParamDlgs(editor, params, this);
    }
};

class UiMtlDesc : public SimpleClassDesc<UiMtl> {
public:
    UiMtlDesc() : SimpleClassDesc<UiMtl>(u"UiMtl", MATERIAL_CLASS_ID, UI_MTL_CID) {}
    HINSTANCE HInstance() override { return uiModule(); }
};

// Every parameter starts out P_ANIMATABLE. Callers that need other flags assign them afterwards,
// which replaces this one rather than adding to it.
ParamDef uiParam(ParamID id, const MCHAR* name, int type, int control, std::vector<int> ids, const PB2Value& def = PB2Value()) {
    ParamDef d = MakeParam(id, name, type, def, P_ANIMATABLE);
    d.ctrlType = control;
    d.ctrlIds = std::move(ids);
    return d;
}

// Builds the descriptor and its parameter block on the first call. desc comes first because the
// block descriptor is given its address; as statics end in reverse order, the block descriptor
// also goes before desc. The lambda must not call uiMtlDesc() itself, since the static would still
// be under construction.
ClassDesc2& uiMtlDesc() {
    static UiMtlDesc desc;
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        registerUiTemplate();
        auto b = std::make_unique<ParamBlockDesc2>(0, u"ui", u"UI", &desc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0);
        b->AddRollout(ParamRollout{0, TEMPLATE, u"Parameters", 0, 1, &uiProc()});
        // The default is a stored fraction: 0.1 shows as 10 through stdPercentDim.
        ParamDef amount = uiParam(U_AMOUNT, u"amount", TYPE_FLOAT, TYPE_SPINNER, {1001, 1002}, FloatValue(0.1f));
        amount.dim = stdPercentDim;
        amount.hasRange = true;
        amount.range_low.f = 0.f;
        // The range is in shown units, not stored ones: 100 here limits the stored value to 1, so
        // a spinner set to 400 writes 1.
        amount.range_high.f = 100.f;
        b->AddParam(amount);
        ParamDef count = uiParam(U_COUNT, u"count", TYPE_INT, TYPE_SPINNER, {1003, 1004}, IntValue(2));
        count.hasRange = true;
        count.range_low.i = 0;
        count.range_high.i = 10;
        b->AddParam(count);
        b->AddParam(uiParam(U_COLOUR, u"colour", TYPE_RGBA, TYPE_COLORSWATCH, {1005}, ColorValue(0.5f, 0.5f, 0.5f)));
        b->AddParam(uiParam(U_ON, u"on", TYPE_BOOL, TYPE_SINGLECHECKBOX, {1006}, IntValue(1)));
        ParamDef mode = uiParam(U_MODE, u"mode", TYPE_INT, TYPE_RADIO, {1007, 1008, 1009});
        // Pairs with ctrlIds by position: 1007 writes 0, 1008 writes 2 and 1009 writes 1.
        mode.radioValues = {0, 2, 1};
        b->AddParam(mode);
        ParamDef kind = uiParam(U_KIND, u"kind", TYPE_INT, TYPE_INT_COMBOBOX, {1010}, IntValue(5));
        // Each item carries its own value, so choosing index 1 stores 7, and the default of 5
        // selects index 0.
        kind.items = {{u"Five", 5}, {u"Seven", 7}};
        b->AddParam(kind);
        b->AddParam(uiParam(U_LABEL, u"label", TYPE_STRING, TYPE_EDITBOX, {1011}));
        ParamDef a = uiParam(U_MAP_A, u"mapA", TYPE_TEXMAP, TYPE_TEXMAPBUTTON, {1012});
        // Replaces the P_ANIMATABLE that uiParam set: the slot holds a map as a sub-object, not a
        // keyed value. The second map and the material do the same.
        a.flags = P_SUBANIM;
        b->AddParam(a);
        ParamDef mb = uiParam(U_MAP_B, u"mapB", TYPE_TEXMAP, TYPE_TEXMAPBUTTON, {1013});
        mb.flags = P_SUBANIM;
        b->AddParam(mb);
        ParamDef m = uiParam(U_MTL, u"material", TYPE_MTL, TYPE_MTLBUTTON, {1014});
        m.flags = P_SUBANIM;
        b->AddParam(m);
        b->AddParam(uiParam(U_FILE, u"file", TYPE_FILENAME, TYPE_FILEOPENBUTTON, {1015}));
        ParamDef target = uiParam(U_NODE, u"target", TYPE_INODE, TYPE_PICKNODEBUTTON, {1016});
        target.flags = 0;
        // Asked before a picked node is stored; a refusal leaves the parameter as it was.
        target.validator = &refuseHidden();
        b->AddParam(target);
        return b;
    }();
    (void)block;
    return desc;
}

// Defined after the descriptor because it needs the complete class. The first UiMtl made also
// builds the descriptor and registers its template.
UiMtl::UiMtl() { uiMtlDesc().MakeAutoParamBlocks(this); }

// Opens the material editor on a fresh UiMtl for each test, so that the tests can drive the
// controls of its one rollout by script and read the results from the block.
class ParamMapTest : public HostFixture {
public:
    // The messages are cleared before the editor opens, because opening it sends WM_INITDIALOG,
    // which one test expects to find first. The asserts stop a test early when there is no dialog
    // to drive.
    void SetUp() override {
        HostFixture::SetUp();
        uiProc().messages.clear();
        material = new UiMtl();
        node = addThing(u"Holder");
        node->SetMtl(material);
        ASSERT_TRUE(host->materialEditor().Open(material));
        dialog = host->materialEditor().Rollup().GetPanelDlg(0);
        ASSERT_NE(dialog, nullptr);
    }
    // The browser and file choices outlive a test, so they are reset here. The editor closes
    // before the base fixture takes the host down; a test may already have closed it.
    void TearDown() override {
        SetBrowserChoice({});
        SetFileDialogChoice({});
        host->materialEditor().Close();
        HostFixture::TearDown();
    }
    IParamBlock2* block() { return material->pblock; }
    // Runs one script command on the editor's rollup and tells whether it was carried out; a
    // disabled control or a refused drop gives false. The error text is dropped. The command is
    // widened character by character, so it must be plain ASCII.
    bool ui(const char* command) {
        UiScript script(host->materialEditor().Rollup(), &host->materialEditor());
        MSTR error;
        const std::string c = command;
        return script.run(MSTR(c.begin(), c.end()), error);
    }

    UiMtl* material = nullptr;
    INode* node = nullptr;
    // Valid only while the editor is open: closing it ends the rollout's windows.
    HWND dialog = nullptr;
};

TEST_F(ParamMapTest, ScriptedEventsWriteTheirParameters) {
    SetFileDialogChoice([](const MSTR&, const MSTR&, bool) { return MSTR(u"/maps/wood.png"); });
    SetBrowserChoice([](DWORD flags) -> ReferenceTarget* {
        // The cast gives both branches one type, as TestMtl and TestTex pointers do not convert to
        // each other. The flag makes the material button 1014 receive a material and the map
        // button 1012 a texture map.
        return flags & BROWSE_MATSONLY ? static_cast<ReferenceTarget*>(new TestMtl()) : new TestTex();
    });
    struct Case {
        const char* command;
        ParamID id;
        float value;
    };
    // In the order given: each event sees what the ones before it left.
    const std::vector<Case> cases = {
        {"spinner 1002 50", U_AMOUNT, 0.5f},       // percent shown, fraction stored
        {"type 1001 25 enter", U_AMOUNT, 0.25f},   // typed into the linked edit
        {"rightclick 1002", U_AMOUNT, 0.1f},       // back to the default
        {"spinner 1002 400", U_AMOUNT, 1.f},       // clamped to the range (100 %)
        {"spinner 1004 7", U_COUNT, 7.f},
        {"spinner 1004 -3", U_COUNT, 0.f},
        {"click 1006", U_ON, 0.f},                 // the box was set by its default
        {"click 1006", U_ON, 1.f},
        {"click 1008", U_MODE, 2.f},               // the second button carries value 2
        {"click 1009", U_MODE, 1.f},
        {"select 1010 1", U_KIND, 7.f},            // the item's value, not its index
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ui(c.command)) << c.command;
        Interval valid = FOREVER;
        // Lies outside every expected value, so a read that fails to fill it cannot pass as a
        // result.
        float value = -1.f;
        // The amount is the one float in the table; the others are stored as integers or booleans
        // and are read as such.
        if (c.id == U_AMOUNT) {
            block()->GetValue(c.id, 0, value, valid);
        } else {
            value = float(block()->GetInt(c.id));
        }
        EXPECT_NEAR(value, c.value, 1e-6f) << c.command;
    }
    ASSERT_TRUE(ui("color 1005 1 0.5 0"));
    EXPECT_EQ(block()->GetColor(U_COLOUR), Color(1.f, 0.5f, 0.f));
    ASSERT_TRUE(ui("type 1011 \"hello there\" enter"));
    EXPECT_EQ(MSTR(block()->GetStr(U_LABEL)), u"hello there");
    ASSERT_TRUE(ui("click 1015"));
    EXPECT_EQ(MSTR(block()->GetStr(U_FILE)), u"/maps/wood.png");
    ASSERT_TRUE(ui("click 1012"));
    // An assert, since the next line follows the pointer.
    ASSERT_NE(block()->GetTexmap(U_MAP_A), nullptr);
    EXPECT_EQ(block()->GetTexmap(U_MAP_A)->ClassID(), TEST_TEX_CID);
    ASSERT_TRUE(ui("click 1014"));
    ASSERT_NE(block()->GetMtl(U_MTL), nullptr);
    // A cancelled browser and file dialog leave the values.
    SetBrowserChoice({});
    SetFileDialogChoice({});
    // With no choice set the browser counts as cancelled. The click itself still succeeds; only
    // the stored material must stay.
    ASSERT_TRUE(ui("click 1014"));
    EXPECT_NE(block()->GetMtl(U_MTL), nullptr);
    ASSERT_TRUE(ui("click 1015"));
    EXPECT_EQ(MSTR(block()->GetStr(U_FILE)), u"/maps/wood.png");
}

// The reverse direction: every value is written through the block, never through a control, and
// the open map has to follow.
TEST_F(ParamMapTest, AParameterWriteUpdatesItsControls) {
    block()->SetValue(U_AMOUNT, 0, 0.75f);
    block()->SetValue(U_COUNT, 0, 9);
    block()->SetValue(U_COLOUR, 0, Color(0.f, 0.f, 1.f));
    block()->SetValue(U_MODE, 0, 1);
    block()->SetValue(U_KIND, 0, 7);
    block()->SetValue(U_ON, 0, 0);
    block()->SetValue(U_LABEL, 0, u"typed elsewhere");
    // Named so that the button text can be told from the class name: it shows both, as "Grain
    // (TestTex)".
    auto* map = new TestTex();
    map->SetName(u"Grain");
    block()->SetValue(U_MAP_B, 0, static_cast<Texmap*>(map));

    ISpinnerControl* amount = GetISpinner(GetDlgItem(dialog, 1002));
    ASSERT_NE(amount, nullptr);
    // The stored 0.75 comes back as 75 through the percent dimension, and the linked edit shows
    // the same number with three decimals.
    EXPECT_FLOAT_EQ(amount->GetFVal(), 75.f);
    ReleaseISpinner(amount);
    EXPECT_EQ(HostWindowText(GetDlgItem(dialog, 1001)), u"75.000");
    EXPECT_EQ(HostWindowText(GetDlgItem(dialog, 1003)), u"9");
    IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(dialog, 1005));
    EXPECT_EQ(swatch->GetColor(), RGB(0, 0, 255));
    ReleaseIColorSwatch(swatch);
    // Mode 1 belongs to the third button, so 1009 is set and 1007, which carries 0, is clear.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1007), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1009), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1006), 0u);
    EXPECT_EQ(ListControlSelection(GetDlgItem(dialog, 1010)), 1);
    EXPECT_EQ(HostWindowText(GetDlgItem(dialog, 1011)), u"typed elsewhere");
    EXPECT_EQ(HostWindowText(GetDlgItem(dialog, 1013)), u"Grain (TestTex)");
    EXPECT_EQ(HostWindowText(GetDlgItem(dialog, 1012)), u"None");
    // The write repainted the rollout: the rule of its procedure greyed "Count" out.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1004)));
    EXPECT_FALSE(ui("spinner 1004 3"));
    // The refused spinner command must also leave the 9 written above in place.
    EXPECT_EQ(block()->GetInt(U_COUNT), 9);
    // Each Get of a custom control needs its Release; a count above zero means that one was left
    // out, here or in the map's own code.
    EXPECT_EQ(OutstandingCustomControls(), 0);
}

// Each drag starts from what the last one left. After the swap, slot A holds second and B holds
// first; the plain drag from A to B instances, so both hold second; the copy from B to A then puts
// a new object in A.
TEST_F(ParamMapTest, MapsDraggedBetweenSlotsArriveAsTheDropChoiceSays) {
    auto* first = new TestTex();
    auto* second = new TestTex();
    block()->SetValue(U_MAP_A, 0, static_cast<Texmap*>(first));
    block()->SetValue(U_MAP_B, 0, static_cast<Texmap*>(second));
    ASSERT_TRUE(ui("drag 1012 1013 swap"));
    EXPECT_EQ(block()->GetTexmap(U_MAP_A), second);
    EXPECT_EQ(block()->GetTexmap(U_MAP_B), first);
    ASSERT_TRUE(ui("drag 1012 1013"));
    EXPECT_EQ(block()->GetTexmap(U_MAP_A), second);
    EXPECT_EQ(block()->GetTexmap(U_MAP_B), second);
    ASSERT_TRUE(ui("drag 1013 1012 copy"));
    ASSERT_NE(block()->GetTexmap(U_MAP_A), nullptr);
    EXPECT_NE(block()->GetTexmap(U_MAP_A), second);
    // A material never lands on a map slot, nor a map on a material slot; an empty slot offers nothing.
    auto* material2 = new TestMtl();
    EXPECT_FALSE(DropOnControl(material2, GetDlgItem(dialog, 1012)));
    EXPECT_FALSE(ui("drag 1012 1014"));
    EXPECT_FALSE(ui("drag 1014 1012"));
    // The refused drop left the material without a reference, so nothing else would end it.
    material2->MaybeAutoDelete();
    // The cast picks the Texmap overload of SetValue, as a bare nullptr would not say which
    // pointer type is meant. Slot B is now empty, so even a swap from it is refused.
    block()->SetValue(U_MAP_B, 0, static_cast<Texmap*>(nullptr));
    EXPECT_FALSE(ui("drag 1013 1012 swap"));
}

TEST_F(ParamMapTest, TheUserProcedureSeesTheRolloutAndEndsWithIt) {
    // A reference, not a copy, so the check after Close sees the messages that arrived in between.
    const std::vector<UINT>& seen = uiProc().messages;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), WM_INITDIALOG);
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_PAINT), seen.end());
    // Taken before Close because the count runs on over all tests that share the procedure.
    const int deleted = uiProc().deleted;
    IParamMap2* map = uiMtlDesc().GetParamMap(material->pblock->GetDesc(), 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetHWnd(), dialog);
    map->Enable(U_AMOUNT, 0);
    // One Enable call for the parameter reaches both of its controls, the spinner and the linked
    // edit.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1002)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1001)));
    EXPECT_FALSE(ui("spinner 1002 10"));
    host->materialEditor().Close();
    EXPECT_EQ(uiProc().deleted, deleted + 1);
    EXPECT_EQ(uiProc().messages.back(), WM_DESTROY);
    // Counts the maps of the whole process, so a map left open by an earlier test would show up
    // here too.
    EXPECT_EQ(LiveParamMapCount(), 0);
    // The block still takes writes with no map open.
    EXPECT_TRUE(block()->SetValue(U_COUNT, 0, 4));
}

TEST_F(ParamMapTest, ANodeButtonPicksANodeTheParameterTakes) {
    // A box under a camera looking down at it; the validator refuses a hidden one.
    HostViewport& view = host->viewport();
    // affineTM takes world to view space, hence the inverse: with the camera at height 100, the
    // world's origin lands at z = -100, in front of a camera that looks along its negative z axis.
    view.affineTM = Inverse(Matrix3::Translation(Point3(0.f, 0.f, 100.f)));
    // Ninety degrees in radians. The half angle is 45 degrees, so at a distance of 100 the view
    // reaches 100 units to either side.
    view.fov = 1.5707963f;
    TriObject* object = CreateNewTriObject();
    BuildBoxMesh(object->mesh, 20.f);
    INode* box = host->CreateObjectNode(object, u"Target");
    ASSERT_TRUE(ui("click 1016"));
    ASSERT_NE(host->GetCurPickMode(), nullptr);
    ICustButton* button = GetICustButton(GetDlgItem(dialog, 1016));
    EXPECT_TRUE(button->IsChecked()) << "the button shows the mode";
    box->Hide(1);
    // The validator refuses the hidden box, but the pick mode stays on, so the next pick works
    // without another click on the button.
    EXPECT_FALSE(host->pickAt(IPoint2(320, 240)));
    box->Hide(0);
    EXPECT_TRUE(host->pickAt(IPoint2(320, 240)));
    EXPECT_EQ(block()->GetINode(U_NODE), box);
    // An accepted pick ends the mode by itself, and the button's check goes with it.
    EXPECT_EQ(host->GetCurPickMode(), nullptr);
    EXPECT_FALSE(button->IsChecked());
    EXPECT_EQ(HostWindowText(GetDlgItem(dialog, 1016)), u"Target");
    ReleaseICustButton(button);
    // A second click while the mode is on leaves it.
    ASSERT_TRUE(ui("click 1016"));
    ASSERT_TRUE(ui("click 1016"));
    EXPECT_EQ(host->GetCurPickMode(), nullptr);
}

TEST_F(HostFixture, TabbedDialogPagesHoldRollupPagesFromTemplates) {
    registerUiTemplate();
    HostTabbedDialog dialog;
    const Class_ID scene(1, 1), system(1, 3);
    ITabPage* first = dialog.AddPage(u"Scene", nullptr, scene, nullptr, 0, 0, 0, 0, 0, 0);
    // Its return value is not kept; the page is fetched by its class id further down.
    dialog.AddPage(u"System", nullptr, system, nullptr, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(dialog.AddPage(u"Again", nullptr, scene, nullptr, 0, 0, 0, 0, 0, 0), first) << "one page per id";
    EXPECT_EQ(dialog.NumPages(), 2);
    EXPECT_EQ(dialog.GetCurrentPage(), first);
    IRollupWindow* rollup = dialog.GetPage(system)->GetRollout();
    ASSERT_NE(rollup, nullptr);
    // AppendRollup answers the new page's index, or -1 for a template id that was never
    // registered. The failed append adds no page, so two remain.
    EXPECT_EQ(rollup->AppendRollup(uiModule(), TEMPLATE, recordingProc, u"Closed", 0, APPENDROLL_CLOSED), 0);
    EXPECT_EQ(rollup->AppendRollup(uiModule(), TEMPLATE, recordingProc, u"Bare", 0, ROLLUP_NOBORDER), 1);
    EXPECT_EQ(rollup->AppendRollup(uiModule(), 12345, recordingProc, u"Unknown"), -1);
    EXPECT_FALSE(rollup->IsPanelOpen(0));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(rollup->GetPanelDlg(0), 1006))) << "a rolled-up page hides its controls";
    EXPECT_FALSE(UiClick(rollup->GetPanelDlg(0), 1006));
    // The last argument is what matters: with 0 the request to close a ROLLUP_NOBORDER page has no
    // effect.
    rollup->SetPanelOpen(1, 0, 0);
    EXPECT_TRUE(rollup->IsPanelOpen(1)) << "a page without border stays open unless told to ignore that";
    // Once the page is open its controls show again, and the click that was refused above goes
    // through.
    rollup->SetPanelOpen(0, 1);
    EXPECT_TRUE(UiClick(rollup->GetPanelDlg(0), 1006));
    EXPECT_EQ(rollup->GetPanelIndex(rollup->GetPanelDlg(1)), 1);
    // Takes a first index and a count: two pages from index 0, which empties the window.
    rollup->DeleteRollup(0, 2);
    EXPECT_EQ(rollup->GetNumPanels(), 0);
}

// A page goes behind those of a lower or equal category. ROLLUP_CAT_STANDARD lies between 3000 and
// 5000, so "Second standard" arrives last yet lands at index 2, after "Early" and "Standard" and
// before "Later".
TEST_F(HostFixture, RollupPagesStandInTheOrderOfTheirCategories) {
    registerUiTemplate();
    HostRollupWindow rollup(nullptr, 200);
    struct Case {
        const MCHAR* title;
        int category;
        int index;  // where the page lands when appended
    };
    for (const Case& c : {Case{u"Standard", ROLLUP_CAT_STANDARD, 0}, Case{u"Later", 5000, 1},
                          Case{u"Early", 3000, 0}, Case{u"Second standard", ROLLUP_CAT_STANDARD, 2}}) {
        EXPECT_EQ(rollup.AppendRollup(uiModule(), TEMPLATE, recordingProc, c.title, 0, 0, c.category), c.index)
            << c.category;
    }
    const MCHAR* order[] = {u"Early", u"Standard", u"Second standard", u"Later"};
    const int categories[] = {3000, ROLLUP_CAT_STANDARD, ROLLUP_CAT_STANDARD, 5000};
    // An assert, because the loop below reads four pages by index.
    ASSERT_EQ(rollup.GetNumPanels(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(MSTR(rollup.GetPanelTitle(i)), MSTR(order[i])) << i;
        EXPECT_EQ(rollup.GetPanelCategory(i), categories[i]) << i;
        // Title, category and window have to move together when a later page is put in front; this
        // checks the way from window back to index.
        EXPECT_EQ(rollup.GetPanelIndex(rollup.GetPanelDlg(i)), i) << i;
    }
}

TEST_F(HostFixture, TooltipWindowsKeepTheirToolsTextsAndDelays) {
    HWND owner = CreateHostWindow(TOOLTIPS_CLASS, u"", nullptr);
    HWND tip = CreateHostWindow(TOOLTIPS_CLASS, u"", owner);
    TOOLINFOW tool;
    // TTF_IDISHWND makes uId a window handle, which is why the owner's handle is stored there and
    // later serves to look up the text.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS | TTF_TRANSPARENT;
    tool.hwnd = owner;
    tool.uId = std::uintptr_t(owner);
    tool.lpszText = u"first";
    EXPECT_EQ(SendMessage(tip, TTM_UPDATETIPTEXTW, 0, LPARAM(&tool)), 0) << "no such tool yet";
    EXPECT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, LPARAM(&tool)), 1);
    tool.lpszText = u"second";
    SendMessage(tip, TTM_UPDATETIPTEXTW, 0, LPARAM(&tool));
    SendMessage(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 32767);
    // The delay travels in the low word of the parameter: -1 becomes 0xffff and must be read back
    // as a signed 16-bit number. The 32767 above is the largest value that form can hold.
    SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, -1 & 0xffff);
    EXPECT_EQ(TooltipText(tip, owner), u"second");
    EXPECT_EQ(TooltipDelay(tip, TTDT_AUTOPOP), 32767);
    EXPECT_EQ(TooltipDelay(tip, TTDT_INITIAL), -1);
    DestroyWindow(owner);
    EXPECT_FALSE(IsHostWindow(tip)) << "the tooltip ends with its owner";

    struct Box {
        UINT type;
        int set;
        int answer;
    };
    // With 0 set, the answer depends on the buttons: OK for a lone OK, Cancel for OK and Cancel,
    // No for Yes and No. The last case shows a set answer taking precedence.
    for (const Box& b : {Box{MB_OK, 0, IDOK}, Box{MB_OKCANCEL, 0, IDCANCEL}, Box{MB_YESNO, 0, IDNO},
                         Box{MB_OKCANCEL, IDOK, IDOK}}) {
        SetMessageBoxAnswer(b.set);
        EXPECT_EQ(MessageBox(nullptr, u"Really?", u"Question", b.type), b.answer);
    }
    // The answer is shared state, so it goes back to the default for the tests that follow.
    SetMessageBoxAnswer(0);
    EXPECT_EQ(MessageBoxesShown().back(), u"Question: Really?");
}

// A plain dialog procedure gets the notifications plug-ins' procedures rely on.
std::vector<std::pair<UINT, WPARAM>>& received() {
    // Shared by every dialog that uses recordingProc, the rollup pages included, so a test must
    // clear it before the step it measures.
    static std::vector<std::pair<UINT, WPARAM>> messages;
    return messages;
}

// Paint messages are left out so that the lists can be compared exactly, however often a dialog
// repaints. The 1 for WM_INITDIALOG lets the system set the initial focus, as for any dialog
// procedure.
INT_PTR recordingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_PAINT) {
        received().emplace_back(message, wParam);
    }
    return message == WM_INITDIALOG ? 1 : 0;
}

TEST_F(HostFixture, ControlsNotifyTheirDialogAsUsersChangeThem) {
    registerUiTemplate();
    received().clear();
    HWND dialog = CreateDialogParam(uiModule(), TEMPLATE, nullptr, recordingProc, 0);
    ASSERT_NE(dialog, nullptr);
    ICustButton* button = GetICustButton(GetDlgItem(dialog, 1012));
    // Switched on for 1012 only; 1013 keeps the default and serves as the silent case below.
    button->SetRightClickNotify(1);
    ReleaseICustButton(button);
    ISpinnerControl* spinner = GetISpinner(GetDlgItem(dialog, 1002));
    // A plain dialog has no parameter map to link spinner and edit, so the test does it by hand.
    spinner->LinkToEdit(GetDlgItem(dialog, 1001), EDITTYPE_FLOAT);
    spinner->SetLimits(0.f, 10.f);
    ReleaseISpinner(spinner);
    struct Case {
        std::function<bool()> act;
        std::vector<std::pair<UINT, WPARAM>> expected;
    };
    // Each list is the exact sequence. A spinner sends button down, change and button up, with 1
    // in the high word of the last; an edit sends its change, then Enter with the bare control id,
    // then the loss of focus.
    const std::vector<Case> cases = {
        {[&] { return UiSetSpinner(dialog, 1002, 3.f); },
         {{CC_SPINNER_BUTTONDOWN, MAKEWPARAM(1002, 0)}, {CC_SPINNER_CHANGE, MAKEWPARAM(1002, 0)}, {CC_SPINNER_BUTTONUP, MAKEWPARAM(1002, 1)}}},
        {[&] { return UiRightClick(dialog, 1012); }, {{WM_COMMAND, MAKEWPARAM(1012, BN_RIGHTCLICK)}}},
        {[&] { return UiClick(dialog, 1012); }, {{WM_COMMAND, MAKEWPARAM(1012, BN_CLICKED)}}},
        {[&] { return UiClick(dialog, 1006); }, {{WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED)}}},
        {[&] { return UiSelect(dialog, 1010, 0); }, {}},  // an empty list has no item 0
        {[&] { return UiType(dialog, 1011, u"x", true); },
         {{WM_COMMAND, MAKEWPARAM(1011, EN_CHANGE)}, {WM_CUSTEDIT_ENTER, 1011}, {WM_COMMAND, MAKEWPARAM(1011, EN_KILLFOCUS)}}},
        {[&] { return UiSetColor(dialog, 1005, AColor(1, 0, 0)); }, {{CC_COLOR_CHANGE, MAKEWPARAM(1005, 1)}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        received().clear();
        // The result is not checked, as the notifications are what counts; choosing from the empty
        // list is expected to send none.
        cases[i].act();
        EXPECT_EQ(received(), cases[i].expected) << "case " << i;
    }
    // Without right-click notification a right click says nothing; a disabled control refuses.
    button = GetICustButton(GetDlgItem(dialog, 1013));
    // Drops what the last table case recorded, so that the empty check after the two refused
    // clicks covers those clicks alone.
    received().clear();
    EXPECT_FALSE(UiRightClick(dialog, 1013));
    button->Disable();
    EXPECT_FALSE(UiClick(dialog, 1013));
    ReleaseICustButton(button);
    EXPECT_TRUE(received().empty());
    // Radio buttons of one group exclude each other.
    UiClick(dialog, 1007);
    UiClick(dialog, 1009);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1007), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1009), 1u);
    // Cleared so that the first message recorded from here on comes from the destruction of the
    // window.
    received().clear();
    DestroyWindow(dialog);
    ASSERT_FALSE(received().empty());
    EXPECT_EQ(received().front().first, WM_DESTROY);
    EXPECT_EQ(OutstandingCustomControls(), 0);
}

// A press of button 1012 ends the dialog with 7, which DialogBoxParam then returns. The low word
// of wParam is the control's id.
INT_PTR modalProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == 1012) {
        EndDialog(dialog, 7);
    }
    return 0;
}

TEST_F(HostFixture, ModalDialogsEndAsTheirDriverActsOrAreCancelled) {
    registerUiTemplate();
    // Without a driver nobody can press a button, so the dialog counts as cancelled instead of
    // waiting.
    EXPECT_EQ(DialogBoxParam(uiModule(), TEMPLATE, nullptr, modalProc, 0), IDCANCEL);
    // The driver stands in for the user while DialogBoxParam runs. It remains set until replaced,
    // which is why it is removed again below.
    SetModalDialogDriver([](HWND dialog, int, void*) { UiClick(dialog, 1012); }, nullptr);
    EXPECT_EQ(DialogBoxParam(uiModule(), TEMPLATE, nullptr, modalProc, 0), 7);
    SetModalDialogDriver(nullptr, nullptr);
    // An unknown template gives -1, distinct from both a cancelled dialog and a result passed to
    // EndDialog above.
    EXPECT_EQ(DialogBoxParam(uiModule(), 999999, nullptr, modalProc, 0), -1);
}

} // namespace
} // namespace Velmix::Host::Testing

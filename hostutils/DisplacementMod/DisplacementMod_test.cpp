// The displacement modifier: its block's defaults, its rollout driven by scripted events with the
// enabling rules, and the triangle mesh the stack hands it while the object keeps its own
// parameters.

#include "hostutils/DisplacementMod/DisplacementMod.h"

#include "host/objects/HostText.h"
#include "host/objects/Primitives.h"
#include "host/testing/HostTesting.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/UiScript.h"

#include <limits>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace DisplacementModUi;

// Builds the modifier as the host would: a sphere wrapped in a derived object, the modifier on top
// of it, and a node over both. The raw pointers stay valid for the length of one test, since
// TearDown resets the scene that holds them.
class DisplacementModTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        modifier = static_cast<DisplacementMod*>(static_cast<Host::Animatable*>(getDisplacementModCd()->Create(0)));
        sphere = new Host::SphereObject();
        sphere->SetRadius(5.f);
        Host::IDerivedObject* derived = Host::CreateDerivedObject(sphere);
        derived->AddModifier(modifier);
        node = host->CreateObjectNode(derived, u"Ball");
    }
    // Undoes the global state in order: the map choice is a host-wide function, and the command
    // panel may still be editing the modifier, so editing ends before resetScene takes the scene
    // down.
    void TearDown() override {
        Host::SetBrowserChoice({});
        host->endCommandPanelEdit();
        host->resetScene();
        HostFixture::TearDown();
    }
    Host::IParamBlock2* block() { return modifier->pblock; }
    // Runs one scripted command on the open panel and returns whether it succeeded; the error text
    // is dropped, so callers set a SCOPED_TRACE where they need to know which command failed.
    bool ui(const std::string& command) {
        Host::UiScript script(host->commandPanel());
        Host::MSTR error;
        return script.run(Host::toHost(String::fromUtf8(command)), error);
    }
    // Looks in panel 0, so a test has to open the rollout with editInCommandPanel first.
    bool enabled(int id) { return Host::IsWindowEnabled(Host::GetDlgItem(host->commandPanel().GetPanelDlg(0), id)) != 0; }

    DisplacementMod* modifier = nullptr;
    Host::SphereObject* sphere = nullptr;
    Host::INode* node = nullptr;
};

TEST_F(DisplacementModTest, ANewModifierDisplacesFromItsOwnEmptySlotByOneUnitWithoutWaterLevel) {
    EXPECT_EQ(block()->GetVersion(), 1983712);
    EXPECT_EQ(block()->GetInt(DM_MAP_SOURCE, 0), 1);
    EXPECT_EQ(block()->GetTexmap(DM_TEXMAP, 0), nullptr);
    EXPECT_FLOAT_EQ(block()->GetFloat(DM_LEVEL_MIN, 0), 0.f);
    EXPECT_FLOAT_EQ(block()->GetFloat(DM_LEVEL_MAX, 0), 1.f);
    EXPECT_EQ(block()->GetInt(DM_USE_WATER_LEVEL, 0), 0);
    EXPECT_FLOAT_EQ(block()->GetFloat(DM_WATER_LEVEL, 0), 0.5f);
    // The stack converts the sphere to a triangle mesh for the modifier; the sphere keeps its own.
    Host::Object* evaluated = node->EvalWorldState(0).obj;
    ASSERT_NE(evaluated, nullptr);
    EXPECT_EQ(evaluated->ClassID(), Host::TRIOBJ_CID);
    EXPECT_GT(static_cast<Host::TriObject*>(evaluated)->mesh.getNumFaces(), 0);
    EXPECT_FLOAT_EQ(sphere->pblock->GetFloat(Host::SphereObject::RADIUS, 0), 5.f);
    EXPECT_EQ(sphere->ClassID(), Host::SPHERE_CID);
}

TEST_F(DisplacementModTest, ScriptedEventsWriteTheLevelsAndSourceAndTheControlsFollow) {
    // Answers the map browser with a new test map, which lets the scripted click on the map button
    // finish without a dialog.
    Host::SetBrowserChoice([](Host::DWORD) -> Host::ReferenceTarget* { return new Host::Testing::TestTex(); });
    host->editInCommandPanel(modifier);
    ASSERT_EQ(host->commandPanel().GetNumPanels(), 1);
    EXPECT_TRUE(enabled(MAP));
    EXPECT_FALSE(enabled(WATER_EDIT));
    EXPECT_FALSE(enabled(WATER_SPIN));
    struct Case {
        const char* command;
        Host::ParamID id;
        float value;
        std::vector<int> on;
        std::vector<int> off;
    };
    // Levels are unbounded and the minimum may exceed the maximum.
    const std::vector<Case> cases = {
        {"spinner 1101 -7.5", DM_LEVEL_MIN, -7.5f, {}, {}},
        {"spinner 1103 1e6", DM_LEVEL_MAX, 1e6f, {}, {}},
        {"spinner 1103 -20", DM_LEVEL_MAX, -20.f, {}, {}},
        {"click 1105", DM_USE_WATER_LEVEL, 1.f, {WATER_EDIT, WATER_SPIN}, {}},
        {"spinner 1106 -0.25", DM_WATER_LEVEL, -0.25f, {}, {}},
        {"click 1105", DM_USE_WATER_LEVEL, 0.f, {}, {WATER_EDIT, WATER_SPIN}},
        {"click 1108", DM_MAP_SOURCE, 0.f, {}, {MAP}},
        {"click 1109", DM_MAP_SOURCE, 1.f, {MAP}, {}},
    };
    // The cases share one block and build on each other. The first click on 1105 turns the water
    // level on and the second turns it off; the last row selects the custom source again, so the
    // map button is enabled for the click after the loop. Control numbers count up from MIN_EDIT =
    // 1101, which makes 1108 FROM_MATERIAL and 1110 MAP.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(ui(c.command));
        // The switch and the source are integers in the block; the levels are floats.
        const float value = c.id == DM_USE_WATER_LEVEL || c.id == DM_MAP_SOURCE ? float(block()->GetInt(c.id, 0))
                                                                                 : block()->GetFloat(c.id, 0);
        EXPECT_FLOAT_EQ(value, c.value);
        for (int id : c.on) {
            EXPECT_TRUE(enabled(id)) << id;
        }
        for (int id : c.off) {
            EXPECT_FALSE(enabled(id)) << id;
        }
    }
    // The map button takes a map; "Get from material" greys it out and the map stays.
    ASSERT_TRUE(ui("click 1110"));
    Host::Texmap* map = block()->GetTexmap(DM_TEXMAP, 0);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(ui("click 1108"));
    EXPECT_FALSE(enabled(MAP));
    EXPECT_FALSE(ui("click 1110"));
    // The refused click on the disabled button leaves the slot as it was: the same pointer, not
    // just some map.
    EXPECT_EQ(block()->GetTexmap(DM_TEXMAP, 0), map);
}

} // namespace
} // namespace Velmix

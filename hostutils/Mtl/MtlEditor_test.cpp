// The physical material's editor: controls bound to their parameters through a user's actions,
// maps dragged between slots and dropped on the small buttons, the buttons' captions, the
// enabling rules and hidden controls, stepping into a slot, the rollouts reused for another
// material, and the panel's drawing against a small golden picture, region by region.
// VELMIX_UPDATE_GOLDEN=1 writes the golden anew (look at it before committing it).

#include "hostutils/Mtl/Mtl.h"

#include "base/image/Image.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiDrawing.h"
#include "host/ui/UiScript.h"
#include "hostutils/ClassDescs/PluginClasses.h"

#include <cstdlib>

namespace Velmix {
namespace {

using namespace MtlPb;
using Host::HWND;

class PhysicalMtlEditorTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        for (int i = 0; i < 30; ++i) {
            Host::GetClassDirectory().AddClass(static_cast<Host::ClassDesc2*>(utilityClassDesc(i)), u"utilities");
        }
    }
    void TearDown() override {
        host->materialEditor().Close();
        host->resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
        HostFixture::TearDown();
    }
    Mtl* make(const char16_t* name) {
        auto* material = static_cast<Mtl*>(static_cast<Host::Animatable*>(getMtlCd()->Create(0)));
        material->SetName(name);
        host->CreateObjectNode(new Host::Testing::Thing(), name)->SetMtl(material);
        return material;
    }
    Host::HostMtlEditor& open(Mtl* material) {
        Host::HostMtlEditor& editor = host->materialEditor();
        EXPECT_TRUE(editor.Open(material));
        return editor;
    }
    void run(Host::HostMtlEditor& editor, const char16_t* script) {
        Host::UiScript ui(editor.Rollup(), &editor);
        Host::MSTR error;
        EXPECT_TRUE(ui.runAll(script, error)) << Host::fromHost(error).toUtf8();
    }
    HWND page(Host::HostMtlEditor& editor, int index) { return editor.Rollup().GetPanelDlg(index); }
    Host::MSTR caption(HWND dialog, int id) {
        Host::ICustButton* button = Host::GetICustButton(Host::GetDlgItem(dialog, id));
        Host::MSTR text;
        if (button) {
            button->GetText(text);
            Host::ReleaseICustButton(button);
        }
        return text;
    }
};

constexpr int BASIC = 0, VOLUME = 1, ADVANCED = 2, MAPS = 3;

TEST_F(PhysicalMtlEditorTest, EachControlWritesItsParameter) {
    Mtl* m = make(u"Glass");
    Host::HostMtlEditor& editor = open(m);
    ASSERT_EQ(editor.Rollup().GetNumPanels(), 4);
    EXPECT_EQ(Host::MSTR(editor.Rollup().GetPanelTitle(BASIC)), u"Basic options");
    EXPECT_EQ(Host::MSTR(editor.Rollup().GetPanelTitle(VOLUME)), u"Volumetric absorption and scattering");
    EXPECT_EQ(Host::MSTR(editor.Rollup().GetPanelTitle(ADVANCED)), u"Advanced options");
    EXPECT_EQ(Host::MSTR(editor.Rollup().GetPanelTitle(MAPS)), u"Maps");
    EXPECT_FALSE(editor.Rollup().IsPanelOpen(VOLUME));
    EXPECT_FALSE(editor.Rollup().IsPanelOpen(ADVANCED));
    run(editor, u"open 1; open 2");
    struct Case {
        const char16_t* action;
        Host::ParamID id;
        /// The value read back (colours: their red).
        float value;
    };
    const Case cases[] = {
        {u"spinner 5187 0.25", LEVEL_DIFFUSE, 0.25f},
        {u"spinner 5197 0.4", LEVEL_TRANSLUCENCY, 0.4f},
        {u"spinner 5191 0.6", LEVEL_REFLECT, 0.6f},
        {u"spinner 5078 0.5", REFLECT_GLOSSINESS, 0.5f},
        {u"spinner 5138 3", FRESNEL_IOR, 3.f},
        {u"spinner 5028 -0.5", ANISOTROPY, -0.5f},
        {u"spinner 5025 45", ANISOTROPY_ROTATION, 45.f},
        {u"spinner 5145 2.4", IOR, 2.4f},
        {u"spinner 5189 0.75", LEVEL_OPACITY, 0.75f},
        {u"spinner 5288 2", DISPLACEMENT_MAXIMUM, 2.f},
        {u"spinner 5185 3", ABSORPTION_DISTANCE, 3.f},
        {u"spinner 5716 0.5", SCATTER_DIRECTIONALITY, 0.5f},
        {u"spinner 5716 2", SCATTER_DIRECTIONALITY, 0.99f},
        {u"spinner 5195 2", LEVEL_SELF_ILLUM, 2.f},
        {u"spinner 5292 7", GBUFFER_OVERRIDE, 7.f},
        {u"spinner 5158 50", MAPAMOUNT_DIFFUSE, 0.5f},
        {u"spinner 5155 10", MAPAMOUNT_BUMP, 10.f},
        {u"spinner 5155 120", MAPAMOUNT_BUMP, 99.f},
        {u"color 5100 0.1 0.2 0.3", COLOR_DIFFUSE, 0.1f},
        {u"color 5715 0.6 0.1 0.1", SCATTER_COLOR, 0.6f},
        {u"color 5109 0.3 0.3 0.3", COLOR_SELF_ILLUM, 0.3f},
        {u"click 5280", CAUSTICS, 1.f},
        {u"click 5873", SINGLE_BOUNCE_ONLY, 1.f},
        {u"click 5282", VISIBLE_IN_MASKS, 0.f},
        {u"click 5458", TEXMAP_ON_DIFFUSE, 0.f},
        {u"click 5865", DISPLACEMENT_WATER_LEVEL_ON, 1.f},
        {u"spinner 5290 0.2", DISPLACEMENT_WATER_LEVEL, 0.2f},
        {u"click 16042", ANISOTROPY_ORIENTATION_MODE, 1.f},
        {u"spinner 16031 4", ANISOTROPY_ORIENTATION_UVW_CHANNEL, 4.f},
        {u"select 5021 1", ALPHA_MODE, float(ALPHA_TRANSPARENT)},
        {u"select 5021 2", ALPHA_MODE, float(ALPHA_SOLID)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Host::fromHost(c.action).toUtf8());
        run(editor, c.action);
        const Host::ParamDef& def = m->pblock->GetParamDef(c.id);
        const float value = def.type == Host::TYPE_RGBA  ? m->pblock->GetColor(c.id).r
                            : def.type == Host::TYPE_INT || def.type == Host::TYPE_BOOL ? float(m->pblock->GetInt(c.id))
                                                                                         : m->pblock->GetFloat(c.id);
        EXPECT_NEAR(value, c.value, 1e-5f);
    }
}

TEST_F(PhysicalMtlEditorTest, MapsMoveBetweenSlotsAndTheSmallButtonsShowThem) {
    Mtl* m = make(u"Paint");
    auto* first = new Host::CheckerTex();
    auto* second = new Host::CheckerTex();
    m->SetSubTexmap(0, first);
    m->SetSubTexmap(1, second);
    m->pblock->SetValue(TEXMAP_ON_REFLECT, 0, 0);
    Host::HostMtlEditor& editor = open(m);
    HWND basic = page(editor, BASIC);
    // Captions: a map that is on, a map that is off, no map.
    EXPECT_EQ(caption(basic, 5424), u"M");
    EXPECT_EQ(caption(basic, 5429), u"m");
    EXPECT_EQ(caption(basic, 5430), u" ");
    // Dragged from one map button of the Maps rollout to another, with the swap choice.
    run(editor, u"drag 5441 5447 swap");
    EXPECT_EQ(m->pblock->GetTexmap(TEXMAP_DIFFUSE), second);
    EXPECT_EQ(m->pblock->GetTexmap(TEXMAP_REFLECT), first);
    // Switched on from the Maps rollout: the small button follows.
    run(editor, u"click 5463");
    EXPECT_EQ(caption(basic, 5429), u"M");
    run(editor, u"click 5458");
    EXPECT_EQ(caption(basic, 5424), u"m");
    // A map dropped on the small button beside the refraction colour goes into that slot.
    EXPECT_TRUE(Host::UiDrag(page(editor, MAPS), 5447, basic, 5430));
    EXPECT_EQ(m->pblock->GetTexmap(TEXMAP_REFRACT), first);
    EXPECT_EQ(caption(basic, 5430), u"M");
    // From one small button to another.
    EXPECT_TRUE(Host::UiDrag(basic, 5430, basic, 5422));
    EXPECT_EQ(m->pblock->GetTexmap(TEXMAP_REFLECT_GLOSSINESS), first);
    // A material is refused.
    Mtl* other = make(u"Other");
    EXPECT_FALSE(Host::DropOnControl(other, Host::GetDlgItem(basic, 5428)));
    EXPECT_EQ(m->pblock->GetTexmap(TEXMAP_OPACITY), nullptr);
    // A map removed in the block empties the caption.
    m->SetSubTexmap(6, nullptr);
    EXPECT_EQ(caption(basic, 5430), u" ");
}

TEST_F(PhysicalMtlEditorTest, RulesEnableAndHideControls) {
    Mtl* m = make(u"Rules");
    Host::HostMtlEditor& editor = open(m);
    run(editor, u"open 1; open 2");
    HWND basic = page(editor, BASIC);
    HWND volume = page(editor, VOLUME);
    HWND advanced = page(editor, ADVANCED);
    auto enabled = [](HWND dialog, int id) { return Host::IsWindowEnabled(Host::GetDlgItem(dialog, id)) != 0; };
    auto visible = [](HWND dialog, int id) { return Host::IsWindowVisible(Host::GetDlgItem(dialog, id)) != 0; };
    // Outside a development environment the BSDF choice and "Optimize for SSS" are not shown.
    EXPECT_FALSE(visible(advanced, 5081));
    EXPECT_FALSE(visible(advanced, 5406));
    EXPECT_FALSE(visible(volume, 5717));
    EXPECT_TRUE(visible(volume, 5873));
    // A new material's legacy mode cannot be changed; the water level's spinner (not its field)
    // and the UVW channel's spinner wait for their switches.
    EXPECT_FALSE(enabled(advanced, 5284));
    EXPECT_FALSE(enabled(basic, 5290));
    EXPECT_TRUE(enabled(basic, 5289));
    EXPECT_FALSE(enabled(advanced, 16031));
    run(editor, u"click 5865; click 16042");
    EXPECT_TRUE(enabled(basic, 5290));
    EXPECT_TRUE(enabled(advanced, 16031));
    // Caustics and thin exclude each other.
    EXPECT_TRUE(enabled(basic, 5283));
    run(editor, u"click 5280");
    EXPECT_FALSE(enabled(basic, 5283));
    Host::UiSettle(basic);
    EXPECT_FALSE(Host::UiClick(basic, 5283)) << "a disabled control refuses the click";
    run(editor, u"click 5280; click 5283");
    EXPECT_FALSE(enabled(basic, 5280));
    // A legacy flag set by the upgrade makes legacy mode changeable.
    m->pblock->SetValue(LEGACY_COLORED_OPACITY, 0, 1);
    Host::UiSettle(advanced);
    EXPECT_TRUE(enabled(advanced, 5284));
}

TEST_F(PhysicalMtlEditorTest, ASmallButtonStepsIntoItsSlot) {
    Mtl* m = make(u"Glow");
    auto* glow = static_cast<Host::Texmap*>(static_cast<Host::Animatable*>(getColorTexCd()->Create(0)));
    m->SetSubTexmap(12, glow);
    Host::HostMtlEditor& editor = open(m);
    run(editor, u"open 2; click 5431");
    EXPECT_EQ(editor.Depth(), 1);
    EXPECT_EQ(editor.Edited(), glow);
    run(editor, u"parent");
    EXPECT_EQ(editor.Edited(), m);
    // An empty slot has nothing to step into.
    run(editor, u"page 0; click 5424");
    EXPECT_EQ(editor.Edited(), m);
}

TEST_F(PhysicalMtlEditorTest, RolloutsShowingAnotherMaterialServeThatOne) {
    Mtl* a = make(u"A");
    Mtl* b = make(u"B");
    b->SetSubTexmap(0, new Host::CheckerTex());
    Host::HostMtlEditor& editor = open(a);
    HWND basic = page(editor, BASIC);
    EXPECT_EQ(caption(basic, 5424), u" ");
    EXPECT_NE(a->buttons[0], nullptr);
    editor.Dialog()->SetThing(b);
    // The buttons went over to B: its caption shows, A holds none.
    EXPECT_EQ(a->buttons[0], nullptr);
    ASSERT_NE(b->buttons[0], nullptr);
    EXPECT_EQ(caption(basic, 5424), u"M");
    // A drop lands in the material shown.
    auto* map = new Host::CheckerTex();
    EXPECT_TRUE(Host::DropOnControl(map, Host::GetDlgItem(basic, 5430)));
    EXPECT_EQ(b->pblock->GetTexmap(TEXMAP_REFRACT), map);
    EXPECT_EQ(a->pblock->GetTexmap(TEXMAP_REFRACT), nullptr);
    // When the rollouts go, no material keeps a button.
    editor.Close();
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        EXPECT_EQ(a->buttons[std::size_t(slot)], nullptr);
        EXPECT_EQ(b->buttons[std::size_t(slot)], nullptr);
    }
    EXPECT_EQ(Host::OutstandingCustomControls(), 0);
}

TEST_F(PhysicalMtlEditorTest, TheBasicOptionsLookAsTheirTemplateSays) {
    Mtl* m = make(u"Copper");
    m->pblock->SetValue(COLOR_DIFFUSE, 0, Host::Color(0.8f, 0.3f, 0.1f));
    m->SetSubTexmap(1, new Host::CheckerTex());
    Host::HostMtlEditor& editor = open(m);
    run(editor, u"close 3; spinner 5191 0.8; click 5280");
    const Host::UiPicture picture = Host::DrawRollupWindow(editor.Rollup());
    const FilePath golden =
        FilePath(String::fromUtf8(VELMIX_TEST_DATA_DIR)) / "host" / "ui" / "physical-material-basic.png";
    if (std::getenv("VELMIX_UPDATE_GOLDEN")) {
        Host::MSTR error;
        ASSERT_TRUE(Host::SavePicture(picture, golden, error));
        return;
    }
    Host::MSTR error;
    const FilePath drawn = folder / "basic.png";
    ASSERT_TRUE(Host::SavePicture(picture, drawn, error));
    const Image reference(golden, ImageFormat::FROM_FILE_NAME);
    std::string where;
    EXPECT_EQ(Host::Testing::differingCells(Image(drawn, ImageFormat::FROM_FILE_NAME), reference, 12.0, where), 0)
        << "cells that differ:" << where;
}

} // namespace
} // namespace Velmix

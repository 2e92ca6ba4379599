// The layer's lights as a renderer and a user meet them: the photometric light's illuminance in
// lux for the scene's unit scale, and the General Parameters rollout's list of shadow types, which
// shows the light's type, gives it the one the user picks and rests while the light takes the
// host's global settings.

#include "host/objects/Lights.h"

#include "host/testing/HostTesting.h"
#include "host/testing/TestShadeContext.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostWindows.h"
#include "host/ui/UiScript.h"

#include <cmath>
#include <memory>

namespace Velmix::Host {
namespace {

using Testing::HostFixture;

class LightsTest : public HostFixture {};

/// What the light's descriptor gives at p (facing up), or a negative value when no light arrives.
float illuminance(GenLight& light, INode* node, const Point3& p) {
    std::unique_ptr<ObjLightDesc> desc(light.CreateLightDesc(nullptr, node, 0));
    const RendContext context;
    desc->Update(0, context, nullptr, 1, 1);
    desc->UpdateViewDepParams(Matrix3());
    Testing::TestShadeContext sc;
    sc.position = p;
    Point3 normal(0.f, 0.f, 1.f);
    Color colour(0.f, 0.f, 0.f);
    Point3 dir;
    float dotNL = 0.f, diffuse = 0.f;
    if (!desc->Illuminate(sc, normal, colour, dir, dotNL, diffuse)) {
        return -1.f;
    }
    return colour.g;
}

// I candela at d metres give I / d^2 lux in the light's colour, whatever unit the scene counts
// in; the light is of the host's photometric class.
TEST_F(LightsTest, APhotometricLightGivesItsIntensityOverTheSquaredDistanceInMetres) {
    auto* light = new PhotometricLight();
    EXPECT_TRUE(light->IsSubClassOf(PHOTOMETRIC_LIGHT_CID));
    EXPECT_FALSE(light->IsSubClassOf(OMNI_LIGHT_CID));
    light->SetIntensity(0, 200.f);
    light->SetRGBColor(0, Point3(1.f, 0.5f, 0.25f));
    INode* node = host->CreateObjectNode(light, u"Lamp");
    const struct {
        double millimetresPerUnit;
        float height;
        float expected;
    } cases[] = {
        {1.0, 2000.f, 200.f / 4.f},
        {10.0, 200.f, 200.f / 4.f},
        {1000.0, 2.f, 200.f / 4.f},
        {1000.0, 0.5f, 200.f / 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.millimetresPerUnit << " mm per unit, " << c.height << " units high");
        host->setUnitScale(c.millimetresPerUnit);
        node->SetNodeTM(0, Matrix3::Translation(Point3(0.f, 0.f, c.height)));
        EXPECT_NEAR(illuminance(*light, node, Point3()), 0.5f * c.expected, 1e-3f * c.expected);
    }
    // Off the axis by the height, the distance is sqrt(2) heights (the cosine is the renderer's).
    host->setUnitScale(1000.0);
    node->SetNodeTM(0, Matrix3::Translation(Point3(0.f, 0.f, 2.f)));
    EXPECT_NEAR(illuminance(*light, node, Point3(2.f, 0.f, 0.f)), 0.5f * 200.f / 8.f, 1e-3f);
    light->SetUseLight(0);
    EXPECT_LT(illuminance(*light, node, Point3()), 0.f);
}

// The list names every shadow type the host knows with the light's own selected; a pick gives the
// light a new type of that class, whose rollout joins the light's; it rests while the light takes
// the global settings.
TEST_F(LightsTest, TheShadowTypeListShowsAndSetsTheLightsType) {
    auto* omni = new OmniLight();
    host->CreateObjectNode(omni, u"Omni");
    host->editInCommandPanel(omni);
    IRollupWindow& panel = host->commandPanel();
    ASSERT_EQ(panel.GetNumPanels(), 1);
    HWND page = panel.GetPanelDlg(0);
    HWND list = GetDlgItem(page, StandardLight::IDC_SHADOW_TYPE);
    ASSERT_NE(list, nullptr);
    int shadowMap = -1;
    for (int i = 0; i < int(SendMessage(list, CB_GETCOUNT, 0, 0)); ++i) {
        MCHAR text[64] = {};
        SendMessage(list, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        if (MSTR(text) == u"Shadow Map") {
            shadowMap = i;
        }
    }
    ASSERT_GE(shadowMap, 0);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_TRUE(UiSelect(page, StandardLight::IDC_SHADOW_TYPE, shadowMap));
    ShadowType* type = omni->GetShadowGenerator();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->ClassID(), SHADOW_MAP_CID);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), shadowMap);
    // Picking the type it has keeps the light's object.
    EXPECT_TRUE(UiSelect(page, StandardLight::IDC_SHADOW_TYPE, shadowMap));
    EXPECT_EQ(omni->GetShadowGenerator(), type);
    EXPECT_TRUE(UiClick(page, StandardLight::IDC_USE_GLOBAL));
    EXPECT_EQ(omni->GetUseGlobal(), 1);
    EXPECT_FALSE(IsWindowEnabled(list));
    EXPECT_TRUE(UiClick(page, StandardLight::IDC_USE_GLOBAL));
    EXPECT_TRUE(IsWindowEnabled(list));
    host->endCommandPanelEdit();
    EXPECT_EQ(panel.GetNumPanels(), 0);
}

} // namespace
} // namespace Velmix::Host

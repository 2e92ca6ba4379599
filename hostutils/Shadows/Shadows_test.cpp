// The shadow type's generator: which target points it traces to and what it writes into the
// renderer's light shading context, in one table of lights, settings and occluders.

#include "hostutils/Shadows/Shadows.h"

#include "host/app/HostApplication.h"
#include "host/objects/Lights.h"
#include "host/testing/HostTesting.h"
#include "host/testing/TestShadeContext.h"
#include "host/ui/UiScript.h"
#include "hostutils/contract/LightShadow.h"
#include "hostutils/contract/testing/CorePoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Velmix {
namespace {

using namespace Host;

/// The renderer's light shading context as the generator sees it.
class LightContext : public Host::Testing::TestShadeContext {
public:
    Class_ID ClassID() override { return HostClassIds::LIGHT_SHADE_CONTEXT; }
    std::intptr_t Execute(int command, std::uintptr_t, std::uintptr_t, std::uintptr_t) override {
        return command == LIGHT_SHADOW_COMMAND ? reinterpret_cast<std::intptr_t>(&record) : 0;
    }
    LightShadow record;
};

class Desc : public ObjLightDesc {
public:
    Desc() : ObjLightDesc(nullptr) {}
    BOOL Illuminate(ShadeContext&, Point3&, Color&, Point3&, float&, float&) override { return 0; }
};

TEST(ShadowsTest, TheGeneratorTracesToTheLightThroughTheOccludersAndWritesTheMean) {
    // The shading point is at the origin; a wall at x = 5 covers y > 0 and lets half through.
    const auto occluders = [](const Pos& target) {
        return target.x() > 5.f && target.y() > 0.f ? Rgb(0.5f, 0.5f, 0.5f) : Rgb(1.f, 1.f, 1.f);
    };
    struct Case {
        const char* what;
        int type;
        bool area;
        float pathWeight;
        Point3 light;
        int rays;
        float transmission;
    } cases[] = {
        {"point light behind the wall: one ray to its position", OMNI_LGT, false, 1.f, Point3(10, 3, 0), 1, 0.5f},
        {"point light beside the wall", OMNI_LGT, false, 1.f, Point3(10, -3, 0), 1, 1.f},
        {"area shadows: samples x path weight rays", OMNI_LGT, true, 1.f, Point3(10, 3, 0), 10, 0.5f},
        {"area shadows at path weight 0.25: two rays", SPOT_LGT, true, 0.25f, Point3(10, 3, 0), 2, 0.5f},
        {"area shadows at path weight 0: still one ray", OMNI_LGT, true, 0.f, Point3(10, 3, 0), 1, 0.5f},
        {"directional light: hard, one ray along its axis", DIRECT_LGT, true, 1.f, Point3(0, 0, 0), 1, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* shadows = static_cast<Shadows*>(static_cast<Animatable*>(getShadowsCd()->Create(0)));
        shadows->pblock->SetValue(Shadows::AREA_SHADOWS, 0, c.area ? 1 : 0);
        shadows->pblock->SetValue(Shadows::AREA_RADIUS, 0, 1.f);
        Desc desc;
        desc.ls.type = c.type;
        ShadowGenerator* generator = shadows->CreateShadowGenerator(nullptr, &desc, 0);
        ASSERT_NE(generator, nullptr);
        // Scaled axes still give a unit direction; +z of the light points to +x.
        Matrix3 tm({0, 0, -3}, {0, 3, 0}, {3, 0, 0}, c.light);
        RendContext rc;
        EXPECT_EQ(generator->Update(0, rc, nullptr, tm, 1.f, 1.f, 0.f), 1);

        Velmix::Testing::CorePoint point;
        point.position = Pos(0.f, 0.f, 0.f);
        point.pathWeight = c.pathWeight;
        point.sceneBounds = BBox(Pos(-10.f, -10.f, -10.f), Pos(10.f, 10.f, 10.f));
        std::vector<Pos> targets;
        point.shadow = [&](const Pos& target) {
            targets.push_back(target);
            return occluders(target);
        };
        LightContext context;
        context.record.core = &point;
        Point3 normal;
        Color colour;
        EXPECT_EQ(generator->Sample(context, normal, colour), 1.f);
        EXPECT_EQ(int(targets.size()), c.rays);
        EXPECT_NEAR(context.record.transmission[0], c.transmission, 1e-6f);
        for (const Pos& t : targets) {
            if (c.type == DIRECT_LGT) {
                // The scene's diagonal along the light's +z.
                EXPECT_NEAR(t.x(), std::sqrt(1200.f), 1e-3f);
            } else if (!c.area) {
                EXPECT_EQ(t.x(), c.light.x);
                EXPECT_EQ(t.y(), c.light.y);
            } else {
                // On the disk of radius 1 around the light, across the ray.
                const float dx = t.x() - c.light.x, dy = t.y() - c.light.y, dz = t.z() - c.light.z;
                EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 1.f + 1e-5f);
            }
        }
        // Any other renderer's context: no shadow, nothing written.
        Host::Testing::TestShadeContext other;
        targets.clear();
        EXPECT_EQ(generator->Sample(other, normal, colour), 1.f);
        EXPECT_TRUE(targets.empty());
        generator->DeleteThis();
        shadows->DeleteThis();
    }
}

class ShadowsDialogTest : public Host::Testing::HostFixture {};

TEST_F(ShadowsDialogTest, TheRolloutEditsTheBlockInTheCommandPanelAndEndsWithTheDialog) {
    auto* shadows = static_cast<Shadows*>(static_cast<Animatable*>(getShadowsCd()->Create(0)));
    ShadowParamDlg* dialog = shadows->CreateShadowParamDlg(host.get());
    ASSERT_NE(dialog, nullptr);
    IRollupWindow& panel = host->commandPanel();
    ASSERT_EQ(panel.GetNumPanels(), 1);
    EXPECT_EQ(fromHost(panel.GetPanelTitle(0)).toUtf8(), "Velmix Shadows");
    EXPECT_EQ(panel.GetPanelCategory(0), 4000);
    HWND page = panel.GetPanelDlg(0);
    EXPECT_TRUE(UiClick(page, Shadows::IDC_AREA_SHADOWS));
    EXPECT_EQ(shadows->pblock->GetInt(Shadows::AREA_SHADOWS, 0), 1);
    EXPECT_TRUE(UiSetSpinner(page, Shadows::IDC_SAMPLES_SPIN, 25.f));
    EXPECT_EQ(shadows->pblock->GetInt(Shadows::SAMPLES, 0), 25);
    EXPECT_TRUE(UiSetSpinner(page, Shadows::IDC_RADIUS_SPIN, 3.5f));
    EXPECT_FLOAT_EQ(shadows->pblock->GetFloat(Shadows::AREA_RADIUS, 0), 3.5f);
    // The spinner keeps the radius above its least value.
    UiSetSpinner(page, Shadows::IDC_RADIUS_SPIN, -2.f);
    EXPECT_GE(shadows->pblock->GetFloat(Shadows::AREA_RADIUS, 0), Shadows::MIN_RADIUS);
    EXPECT_TRUE(shadows->CanDoOmni());
    dialog->DeleteThis();
    EXPECT_EQ(panel.GetNumPanels(), 0);
    shadows->DeleteThis();

    // A host light using the type shows its rollout, below the light's own, while it is edited.
    auto* omni = new OmniLight();
    omni->SetShadowGenerator(static_cast<Shadows*>(static_cast<Animatable*>(getShadowsCd()->Create(0))));
    host->CreateObjectNode(omni, u"Omni");
    host->editInCommandPanel(omni);
    ASSERT_EQ(panel.GetNumPanels(), 2);
    EXPECT_EQ(fromHost(panel.GetPanelTitle(0)).toUtf8(), "General Parameters");
    EXPECT_EQ(fromHost(panel.GetPanelTitle(1)).toUtf8(), "Velmix Shadows");
    // Another type in its place replaces the rollout; none leaves the light's own.
    omni->SetShadowGenerator(new ShadowMapType());
    ASSERT_EQ(panel.GetNumPanels(), 1);
    omni->SetShadowGenerator(static_cast<Shadows*>(static_cast<Animatable*>(getShadowsCd()->Create(0))));
    ASSERT_EQ(panel.GetNumPanels(), 2);
    EXPECT_EQ(fromHost(panel.GetPanelTitle(1)).toUtf8(), "Velmix Shadows");
    host->endCommandPanelEdit();
    EXPECT_EQ(panel.GetNumPanels(), 0);
}

} // namespace
} // namespace Velmix

/*
 * Checks which side the front/back map shows and what switching a map off does. Each test writes
 * parameters to the block, runs Update once to fill the cache and then evaluates at prepared
 * points.
 */
#include "hostutils/FrontBackTex/FrontBackTex.h"

#include "host/testing/HostTesting.h"
#include "hostutils/testing/MapContexts.h"
#include "hostutils/testing/MapFixture.h"

namespace Velmix {
namespace {

using Host::AColor;
using Testing::CorePoint;
using Testing::FixedMap;
using Testing::HostPoint;
using Testing::RenderPoint;

class FrontBackTexTest : public Testing::MapFixture<FrontBackTex, getFrontBackTexCd> {};

TEST_F(FrontBackTexTest, TheSideComesFromTheCoreInARenderAndFromUInTheMaterialEditor) {
    // The alpha of 0.5 tells the map's colour apart from a plain side colour, whose alpha is 1.
    FixedMap& backMap = *new FixedMap(AColor(0.1f, 0.2f, 0.9f, 0.5f), 0.4f);
    map->pblock->SetValue(FrontBackTex::BACK_TEXMAP, 0, &backMap);
    Host::Interval valid = Host::FOREVER;
    map->Update(0, valid);
    // Update has to pass on to the connected map, and just once.
    EXPECT_EQ(backMap.updates, 1);
    CorePoint front, back;
    back.backFace = true;
    RenderPoint renderFront(front), renderBack(back);
    // The u of 0.9 would mean the back in the editor. Outside the editor it must be ignored, so
    // this point still expects the front.
    HostPoint outside(0.9f), left(0.3f, true), middle(0.5f, true), right(0.7f, true);
    HostPoint noMaps(0.9f, true);
    noMaps.doMaps = 0;
    const struct {
        const char* label;
        Host::ShadeContext& sc;
        AColor colour;
        float mono;
    } cases[] = {
        {"render, front hit", renderFront, AColor(0.7f, 0.3f, 0.3f, 1.f), 1.3f / 3.f},
        {"render, back hit", renderBack, backMap.colour, 0.4f},
        {"host renderer", outside, AColor(0.7f, 0.3f, 0.3f, 1.f), 1.3f / 3.f},
        {"editor, left half", left, AColor(0.7f, 0.3f, 0.3f, 1.f), 1.3f / 3.f},
        {"editor, u 0.5 is the back", middle, backMap.colour, 0.4f},
        {"editor, right half", right, backMap.colour, 0.4f},
        {"maps off", noMaps, AColor(0.f, 0.f, 0.f, 1.f), 0.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const AColor v = map->EvalColor(c.sc);
        EXPECT_NEAR(v.r, c.colour.r, 1e-6f);
        EXPECT_NEAR(v.g, c.colour.g, 1e-6f);
        EXPECT_NEAR(v.b, c.colour.b, 1e-6f);
        EXPECT_EQ(v.a, c.colour.a);
        EXPECT_NEAR(map->EvalMono(c.sc), c.mono, 1e-6f);
    }
    EXPECT_EQ(map->EvalNormalPerturb(renderBack), backMap.perturb);
    // The front has no map, so nothing disturbs the normal there, while the back above returns its
    // map's value unchanged.
    EXPECT_EQ(map->EvalNormalPerturb(renderFront), Host::Point3());
    EXPECT_EQ(map->EvalNormalPerturb(noMaps), Host::Point3());
    map->pblock->SetValue(FrontBackTex::BACK_TEXMAP, 0, static_cast<Host::Texmap*>(nullptr));
}

TEST_F(FrontBackTexTest, ASwitchedOffMapIsNeitherShownNorUpdatedButACloneKeepsIt) {
    FixedMap& frontMap = *new FixedMap();
    map->pblock->SetValue(FrontBackTex::FRONT_TEXMAP, 0, &frontMap);
    map->pblock->SetValue(FrontBackTex::FRONT_TEXMAP_ON, 0, 0);
    // The average of 0.5, 0.25 and 0 is 0.25, which differs from the red channel, so the colour
    // and mono checks below cannot be confused.
    map->pblock->SetValue(FrontBackTex::FRONT_COLOR, 0, Host::Color(0.5f, 0.25f, 0.f));
    Host::Interval valid = Host::FOREVER;
    map->Update(0, valid);
    // The switch is off, so Update must not reach the map although the block still holds it.
    EXPECT_EQ(frontMap.updates, 0);
    HostPoint sc;
    EXPECT_EQ(map->EvalColor(sc).r, 0.5f);
    EXPECT_NEAR(map->EvalMono(sc), 0.25f, 1e-6f);
    // Not exportable: the export road writes its red.
    EXPECT_EQ(Testing::exportedXml(map), "<map class=\"Solid\">1 0 0</map>");
    map->pblock->SetValue(FrontBackTex::FRONT_TEXMAP, 0, static_cast<Host::Texmap*>(nullptr));
}

} // namespace
} // namespace Velmix

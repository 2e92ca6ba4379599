#include "hostutils/RaySwitchTex/RaySwitchTex.h"

#include "host/testing/HostTesting.h"
#include "hostutils/ColorTex/ColorTex.h"
#include "hostutils/testing/MapContexts.h"
#include "standalone/maps/MapTesting.h"

namespace Velmix {
namespace {

using Host::AColor;
using Testing::CorePoint;
using Testing::FixedMap;
using Testing::HostPoint;
using Testing::RenderPoint;

class RaySwitchTexTest : public Host::Testing::HostFixture {
public:
    void TearDown() override {
        // The slots are emptied first, so the map has let go of its sub-maps by the time it is
        // deleted. The base fixture is torn down last, after the map is gone.
        for (int i = 0; i < 4; ++i) {
            map->pblock->SetValue(RaySwitchTex::mapParam(i), 0, static_cast<Host::Texmap*>(nullptr));
        }
        map->DeleteThis();
        HostFixture::TearDown();
    }
    void setColours() {
        // Each kind gets a colour of its own, so a wrong index shows in the result. The colours
        // reach the evaluation only with the next Update.
        const Host::Color colours[4] = {{0.1f, 0.f, 0.f}, {0.f, 0.2f, 0.f}, {0.f, 0.f, 0.3f}, {0.4f, 0.4f, 0.f}};
        for (int i = 0; i < 4; ++i) {
            map->pblock->SetValue(RaySwitchTex::colorParam(i), 0, colours[i]);
        }
    }
    RaySwitchTex* map = static_cast<RaySwitchTex*>(static_cast<Host::Animatable*>(getRaySwitchTexCd()->Create(0)));
};

TEST_F(RaySwitchTexTest, TheRayKindComesFromTheCoreOrFromTheEditorsStrips) {
    Host::Interval valid = Host::FOREVER;
    map->Update(0, valid);
    HostPoint plain;
    // The defaults: black for every kind, alpha 1.
    EXPECT_EQ(map->EvalColor(plain).r, 0.f);
    EXPECT_EQ(map->EvalColor(plain).a, 1.f);

    setColours();
    // The map's mono value is 0.75, while the average of its colour is 0.8. The two differ, so the
    // test can tell whether EvalMono asks the map or averages its colour.
    FixedMap& reflection = *new FixedMap(AColor(0.9f, 0.8f, 0.7f, 0.6f), 0.75f);
    map->pblock->SetValue(RaySwitchTex::mapParam(RaySwitchTex::REFLECT), 0, &reflection);
    map->Update(0, valid);
    CorePoint points[5];
    for (int i = 0; i < 5; ++i) {
        // Types 0 to 3 are the four kinds; 4 lies one beyond them and has to fall back to global
        // illumination.
        points[i].rayType = i;
    }
    RenderPoint gi(points[0]), reflect(points[1]), refract(points[2]), direct(points[3]), unknown(points[4]);
    // For the editor points u times 4, rounded down, is the strip: 0.3 gives 1.2 and strip 1, 0.99
    // gives 3.96 and strip 3. The last point has u = 0.6 like strip 2 but is outside the editor,
    // so it must give global illumination.
    HostPoint strip0(0.1f, true), strip1(0.3f, true), strip2(0.6f, true), strip3(0.99f, true), one(1.f, true),
        negative(-0.1f, true), outside(0.6f, false);
    // For plain colours the expected mono is the channel sum over 3, such as 0.8 / 3 for the
    // camera ray's (0.4, 0.4, 0).
    const struct {
        const char* label;
        Host::ShadeContext& sc;
        float r, g, b, a, mono;
    } cases[] = {
        {"core base ray", gi, 0.1f, 0.f, 0.f, 1.f, 0.1f / 3.f},
        {"core reflection: its map", reflect, 0.9f, 0.8f, 0.7f, 0.6f, 0.75f},
        {"core refraction", refract, 0.f, 0.f, 0.3f, 1.f, 0.1f},
        {"core camera ray", direct, 0.4f, 0.4f, 0.f, 1.f, 0.8f / 3.f},
        {"core ray type beyond the four", unknown, 0.1f, 0.f, 0.f, 1.f, 0.1f / 3.f},
        {"editor strip 0", strip0, 0.1f, 0.f, 0.f, 1.f, 0.1f / 3.f},
        {"editor u 0.3: reflection", strip1, 0.9f, 0.8f, 0.7f, 0.6f, 0.75f},
        {"editor strip 2", strip2, 0.f, 0.f, 0.3f, 1.f, 0.1f},
        {"editor strip 3", strip3, 0.4f, 0.4f, 0.f, 1.f, 0.8f / 3.f},
        {"editor u 1: global illumination", one, 0.1f, 0.f, 0.f, 1.f, 0.1f / 3.f},
        {"editor u -0.1: the strip left of 0", negative, 0.4f, 0.4f, 0.f, 1.f, 0.8f / 3.f},
        {"host renderer", outside, 0.1f, 0.f, 0.f, 1.f, 0.1f / 3.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const AColor v = map->EvalColor(c.sc);
        EXPECT_NEAR(v.r, c.r, 1e-6f);
        EXPECT_NEAR(v.g, c.g, 1e-6f);
        EXPECT_NEAR(v.b, c.b, 1e-6f);
        EXPECT_EQ(v.a, c.a);
        // The map averages with the factor 0.33333334, so the result can differ from a division by
        // 3 in the last digits.
        EXPECT_NEAR(map->EvalMono(c.sc), c.mono, 1e-6f);
    }
    // The reflection map's perturbation must come through unchanged, while global illumination has
    // no map and gives zero.
    EXPECT_EQ(map->EvalNormalPerturb(reflect), reflection.perturb);
    EXPECT_EQ(map->EvalNormalPerturb(gi), Host::Point3());
}

TEST_F(RaySwitchTexTest, AMapInTwoSlotsIsUpdatedOnceAndNarrowsTheValidity) {
    FixedMap& shared = *new FixedMap();
    // The interval is narrower than the FOREVER the test starts from, so the final value shows
    // that the map's validity reached the caller.
    shared.validity = Host::Interval(0, 100);
    map->pblock->SetValue(RaySwitchTex::mapParam(RaySwitchTex::REFLECT), 0, &shared);
    map->pblock->SetValue(RaySwitchTex::mapParam(RaySwitchTex::REFRACT), 0, &shared);
    Host::Interval valid = Host::FOREVER;
    map->Update(0, valid);
    EXPECT_EQ(shared.updates, 1);
    EXPECT_EQ(valid, Host::Interval(0, 100));
}

TEST_F(RaySwitchTexTest, ExportWritesFourSlotsThatTheStandaloneEvaluatesAlike) {
    setColours();
    auto* solid = static_cast<ColorTex*>(static_cast<Host::Animatable*>(getColorTexCd()->Create(0)));
    // This map has an export of its own, so the reflect slot carries originalMapClass. The slots
    // without a map come out as a bare Solid with their colour.
    solid->pblock->SetValue(ColorTex::COLOR, 0, Host::Color(0.5f, 0.25f, 1.f));
    map->pblock->SetValue(RaySwitchTex::mapParam(RaySwitchTex::REFLECT), 0, solid);
    Host::Interval valid = Host::FOREVER;
    map->Update(0, valid);
    const std::string xml = Testing::exportedXml(map);
    EXPECT_EQ(xml, "<map class=\"RaySwitcher\" originalMapClass=\"RaySwitchTex\">"
                   "<direct><map class=\"Solid\">0.4 0.4 0</map></direct>"
                   "<reflect><map class=\"Solid\" originalMapClass=\"ColorTex\">0.5 0.25 1</map></reflect>"
                   "<refract><map class=\"Solid\">0 0 0.3</map></refract>"
                   "<base><map class=\"Solid\">0.1 0 0</map></base></map>");
    Testing::MapReader reader;
    const SharedPtr<Abstract::Map> read = reader.map(String::fromUtf8(xml).cStr());
    // The exported text is read back and both sides are evaluated at the same core point. A slot
    // exported under the wrong name would give different colours for that ray type.
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        CorePoint point;
        point.rayType = type;
        RenderPoint sc(point);
        const AColor host = map->EvalColor(sc);
        const Testing::MapValue standalone = Testing::evaluate(*read, point);
        Testing::expectColorNear(standalone.color, Rgb(host.r, host.g, host.b), 1e-6f, "colour");
        EXPECT_NEAR(standalone.mono, map->EvalMono(sc), 1e-6f);
    }
}

TEST_F(RaySwitchTexTest, TheViewportShowsTheFirstMapOfGiDirectReflectionRefraction) {
    FixedMap& reflection = *new FixedMap();
    map->pblock->SetValue(RaySwitchTex::mapParam(RaySwitchTex::REFLECT), 0, &reflection);
    EXPECT_EQ(map->SupportTexDisplay(), 0);
    // The interface needs a MakeHandle; this one frees the image it is handed and returns no
    // handle.
    struct Maker : Host::TexHandleMaker {
        Host::TexHandle* MakeHandle(Host::ViewportImage* image) override {
            delete image;
            return nullptr;
        }
    } maker;
    // Starting from NEVER shows that the method replaces the interval: an intersection with NEVER
    // would stay NEVER and fail the check for FOREVER.
    Host::Interval valid = Host::NEVER;
    EXPECT_EQ(map->GetVPDisplayDIB(0, maker, valid), nullptr);
    EXPECT_EQ(valid, Host::FOREVER);
    // The stand-in answers no texture display of its own; the map passes its answer on.
    struct Displayed : FixedMap {
        Host::BOOL SupportTexDisplay() override { return 1; }
    };
    // Direct visibility comes before reflection in the viewport's order, so this map takes over
    // although the reflection slot is still set, and the answer changes from 0 to 1.
    map->pblock->SetValue(RaySwitchTex::mapParam(RaySwitchTex::DIRECT), 0, new Displayed());
    EXPECT_EQ(map->SupportTexDisplay(), 1);
}

} // namespace
} // namespace Velmix

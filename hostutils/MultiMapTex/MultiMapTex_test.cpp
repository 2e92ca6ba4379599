/*
 * Runs the map through the fixture's `map` and checks which item it picks, how it varies the
 * colour, and what it exports and shows. The tests share a rhythm: write parameters into the
 * block, call update(), then evaluate, since evaluation works from what the update gathered. Item
 * colours carry their own index in red, so a result can be traced back to the item it came from.
 * Points come in two kinds, HostPoint for the host's own shading and RenderPoint for the core's,
 * and the key tests compare both.
 */
#include "hostutils/MultiMapTex/MultiMapTex.h"

#include "base/geometry/RandomMath.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"
#include "host/ui/HostWindows.h"
#include "host/ui/MaterialEditor.h"
#include "hostutils/ColorTex/ColorTex.h"
#include "hostutils/testing/MapContexts.h"
#include "hostutils/testing/MapFixture.h"
#include "standalone/maps/MapTesting.h"

#include <algorithm>
#include <cmath>

namespace Velmix {
namespace {

using Host::AColor;
using M = MultiMapTex;
using Testing::CorePoint;
using Testing::FixedMap;
using Testing::HostPoint;
using Testing::IdPrimitive;
using Testing::RenderPoint;

// GoogleTest builds a new fixture for each test, so parameters a test does not set are at their
// defaults: six items, picked by material ID, as the slot and export tests show.
class MultiMapTexTest : public Testing::MapFixture<MultiMapTex, getMultiMapTexCd> {
public:
    /// Item i's colour (i / 10, 0.5, 1 - i / 10).
    void numberItems(int n) {
        map->pblock->SetValue(M::ITEMS, 0, n);
        // Red rises and blue falls by the same step, so the three channels of every item sum to
        // 1.5. Item 2 becomes (0.2, 0.5, 0.8).
        for (int i = 0; i < n; ++i) {
            map->pblock->SetValue(M::COLORS, 0, Host::Color(0.1f * float(i), 0.5f, 1.f - 0.1f * float(i)), i);
        }
    }
    /// The item index whose colour c is (see numberItems).
    static int itemOf(const AColor& c) { return int(std::lround(c.r * 10.f)); }
};

TEST_F(MultiMapTexTest, MaterialIdsPickTheItemsInTurnWhateverTheSeed) {
    numberItems(6);
    // In this mode the key is the bare material number, so a second seed must change nothing.
    // Numbers 6 and 7 wrap round to items 0 and 1.
    for (const int seed : {0, 17}) {
        SCOPED_TRACE(seed);
        map->pblock->SetValue(M::SEED, 0, seed);
        update();
        for (int mtlNum = 0; mtlNum < 8; ++mtlNum) {
            HostPoint sc;
            sc.mtlNum = mtlNum;
            EXPECT_EQ(itemOf(map->EvalColor(sc)), mtlNum % 6) << mtlNum;
            // The mono value is the channel mean, (i / 10 + 0.5 + 1 - i / 10) / 3 = 0.5, whichever
            // item is picked.
            EXPECT_NEAR(map->EvalMono(sc), (0.5f + 1.f) / 3.f, 1e-6f);
        }
    }
}

TEST_F(MultiMapTexTest, EachModeKeysOnItsPropertyOfTheHit) {
    // The test derives the seed's key by itself; its first argument, 5, has to stay equal to the
    // SEED value stored before the loop below.
    const std::uint64_t seedKey = RandomMath::jenkinsMix(5, 0x000ABCDEu, 0x9E3779B9u);
    CorePoint point;
    // The upper 32 bits hold material number 3 and the lower 32 bits face 41, the same numbers the
    // host point gets below, so one set of expected values serves both kinds of point.
    point.faceId = (std::uint64_t(3) << 32) | 41u;
    CorePoint missed = point;
    // A copy that differs only in having no surface hit, which makes the material mode take the
    // number 3 unhashed.
    missed.hitKind = IShadeContext::HIT_KIND_NONE;
    RenderPoint withKeys(point), withoutKeys(point), background(missed);
    withKeys.hasKeys = true;
    withKeys.keys = RenderHitKeys{0x123456789abcdef0ull, 77};
    for (RenderPoint* sc : {&withKeys, &withoutKeys, &background}) {
        sc->nodeId = 9;
    }
    HostPoint host;
    host.faceNumber = 41;
    host.mtlNum = 3;
    host.nodeId = 9;
    const std::uint64_t mtlNum = 3, face = 41, node = 9;
    // Material number 3 yields two different keys: hashed at a core surface hit, raw at the host
    // point and at the missed point. Primitive and material keys are XORed with the seed's key,
    // and instance keys take it inside the hash. The material ID and g-buffer rows expect the
    // plain number without any seed.
    const struct {
        const char* label;
        int mode;
        Host::ShadeContext& sc;
        std::uint64_t key;
    } cases[] = {
        {"primitive", M::PRIMITIVE, withKeys, face ^ seedKey},
        {"primitive, host", M::PRIMITIVE, host, face ^ seedKey},
        {"material without a core material", M::MATERIAL, withoutKeys, RandomMath::hashWord64(mtlNum) ^ seedKey},
        {"material, host", M::MATERIAL, host, mtlNum ^ seedKey},
        {"material, no surface hit", M::MATERIAL, background, mtlNum ^ seedKey},
        {"instance identity", M::INSTANCE, withKeys, RandomMath::hashWord64(seedKey ^ 0x123456789abcdef0ull)},
        {"instance without data: the node", M::INSTANCE, withoutKeys, RandomMath::hashWord64(seedKey ^ node)},
        {"instance, host", M::INSTANCE, host, RandomMath::hashWord64(seedKey ^ node)},
        {"material id", M::MATERIAL_ID, withKeys, mtlNum},
        {"material g-buffer id without a core material", M::MATERIAL_GBUFFER_ID, withKeys, mtlNum},
        {"object g-buffer id", M::OBJECT_GBUFFER_ID, withKeys, 77},
        {"object g-buffer id without data: the face", M::OBJECT_GBUFFER_ID, withoutKeys, face},
        {"object g-buffer id, host", M::OBJECT_GBUFFER_ID, host, face},
    };
    map->pblock->SetValue(M::SEED, 0, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        map->pblock->SetValue(M::MODE, 0, c.mode);
        update();
        EXPECT_EQ(map->key(c.sc), c.key);
    }
    // Two instances that differ only in their identity get independent keys.
    RenderPoint other(point);
    // The two identities differ in their lowest bit alone, so the hash has to spread that single
    // bit for the keys to part.
    other.hasKeys = true;
    other.keys = RenderHitKeys{0x123456789abcdef1ull, 77};
    map->pblock->SetValue(M::MODE, 0, int(M::INSTANCE));
    update();
    EXPECT_NE(map->key(other), map->key(withKeys));
}

TEST_F(MultiMapTexTest, TheMixAmountBlendsTowardsTheAverageOfAllItems) {
    numberItems(4);
    auto* mapped = new FixedMap(AColor(0.9f, 0.9f, 0.9f, 1.f), 0.9f);
    // The map takes the place of item 3's constant colour, so 0.9 and not 0.3 enters the average.
    map->pblock->SetValue(M::TEXMAPS, 0, mapped, 3);
    // Items 0..2 constant, item 3 its map: the average of r is (0 + 0.1 + 0.2 + 0.9) / 4.
    const float averageR = 1.2f / 4.f;
    // The bounds follow max(0, 2a - 1) and min(1, 2a) for an amount a: 0.75 gives 0.5 and min(1,
    // 1.5) = 1. The width of the range thus shrinks to nothing at both ends.
    const struct {
        const char* label;
        float amount;
        float minW, maxW;
    } cases[] = {{"0 %: no blending", 0.f, 0.f, 0.f}, {"50 %: w in [0, 1)", 0.5f, 0.f, 1.f},
                 {"75 %: w in [0.5, 1)", 0.75f, 0.5f, 1.f}, {"100 %: the average", 1.f, 1.f, 1.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        map->pblock->SetValue(M::MIX_AMOUNT, 0, c.amount);
        update();
        EXPECT_FLOAT_EQ(map->mixMin(), c.minW);
        EXPECT_FLOAT_EQ(map->mixMax(), c.maxW);
        for (int mtlNum = 0; mtlNum < 4; ++mtlNum) {
            HostPoint sc;
            sc.mtlNum = mtlNum;
            const float own = mtlNum == 3 ? 0.9f : 0.1f * float(mtlNum);
            const float r = map->EvalColor(sc).r;
            // r = w x average + (1 - w) x own with w between the bounds.
            const float w = std::fabs(averageR - own) < 1e-6f ? c.minW : (r - own) / (averageR - own);
            // For item 3 at 75 %, r lies between 0.5 x 0.3 + 0.5 x 0.9 = 0.6 and the average 0.3,
            // which solves back to w between 0.5 and 1. The slack covers the rounding of that
            // division.
            EXPECT_GE(w, c.minW - 1e-5f) << mtlNum;
            EXPECT_LE(w, c.maxW + 1e-5f) << mtlNum;
            if (c.amount == 1.f) {
                EXPECT_NEAR(r, averageR, 1e-6f);
            }
        }
    }
}

TEST_F(MultiMapTexTest, TheHueShiftKeepsValueAndSaturation) {
    // The grey has saturation 0 and so has to stay grey under any shift. Two alphas lie below 1 to
    // show that the result's alpha is 1 regardless. Black must stay out of this list, because the
    // saturation below divides by the value.
    const AColor colours[] = {{0.8f, 0.2f, 0.1f, 0.3f}, {0.1f, 0.6f, 0.3f, 1.f}, {0.2f, 0.3f, 0.9f, 1.f},
                              {0.5f, 0.5f, 0.2f, 1.f}, {0.4f, 0.4f, 0.4f, 0.5f}};
    for (const AColor& c : colours) {
        for (const std::uint64_t key : {0ull, 1ull, 12345ull, 0xffffffffffffull}) {
            for (const float amount : {0.25f, 1.f}) {
                const AColor shifted = M::shiftHue(c, key, amount);
                const float value = std::max({c.r, c.g, c.b});
                // For (0.8, 0.2, 0.1) this is (0.8 - 0.1) / 0.8 = 0.875. Hue alone may move, so
                // the largest and smallest channels keep their sizes while their places may
                // change.
                const float saturation = (value - std::min({c.r, c.g, c.b})) / value;
                const float shiftedValue = std::max({shifted.r, shifted.g, shifted.b});
                EXPECT_NEAR(shiftedValue, value, 1e-5f);
                EXPECT_NEAR((shiftedValue - std::min({shifted.r, shifted.g, shifted.b})) / shiftedValue, saturation,
                            1e-5f);
                EXPECT_EQ(shifted.a, 1.f);
            }
        }
    }
    // Through the map: 0 leaves the colour and its alpha; a positive amount gives alpha 1.
    numberItems(2);
    update();
    HostPoint sc;
    const AColor plain = map->EvalColor(sc);
    map->pblock->SetValue(M::HUE_RANDOM, 0, 0.5f);
    update();
    const AColor shifted = map->EvalColor(sc);
    EXPECT_NEAR(std::max({shifted.r, shifted.g, shifted.b}), std::max({plain.r, plain.g, plain.b}), 1e-5f);
    EXPECT_EQ(shifted.a, 1.f);
}

TEST_F(MultiMapTexTest, AnItemCountOutsideTheRangeIsTakenAtItsNearerEnd) {
    HostPoint sc;
    // Once the count is taken as 2, material number 5 wraps to item 5 % 2 = 1.
    sc.mtlNum = 5;
    // Never updated: nothing to pick from.
    EXPECT_EQ(map->EvalColor(sc).r, 0.f);
    EXPECT_EQ(map->EvalMono(sc), 0.f);
    EXPECT_EQ(map->EvalNormalPerturb(sc), Host::Point3());
    const struct {
        int stored;
        int items;
    } cases[] = {{0, 2}, {-3, 2}, {1, 2}, {500, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        map->pblock->SetValue(M::ITEMS, 0, c.stored);
        // Full mixing makes each result depend on the average over all items, so dividing by a bad
        // count would surface as a non-finite value below.
        map->pblock->SetValue(M::MIX_AMOUNT, 0, 1.f);
        update();
        // The gathered items and the number of sub-map slots must agree, since callers use the
        // slot count to index the items' maps.
        EXPECT_EQ(map->items().size(), c.items);
        EXPECT_EQ(map->NumSubTexmaps(), c.items);
        const AColor v = map->EvalColor(sc);
        EXPECT_TRUE(std::isfinite(v.r) && std::isfinite(v.g) && std::isfinite(v.b));
        EXPECT_TRUE(std::isfinite(map->EvalMono(sc)));
    }
}

TEST_F(MultiMapTexTest, SubMapSlotsFollowTheItemsAndTheMode) {
    auto* first = new FixedMap();
    map->SetSubTexmap(4, first);
    EXPECT_EQ(map->GetSubTexmap(4), first);
    EXPECT_EQ(map->pblock->GetTexmap(M::TEXMAPS, 0, 4), first);
    EXPECT_EQ(map->NumSubTexmaps(), 6);
    EXPECT_EQ(Host::fromHost(map->GetSubTexmapSlotName(0)).toUtf8(), "Color 1");
    // Slot names count from 1 in the default material ID mode and from 0 in the instance mode, so
    // the same slot changes its name with the mode.
    map->pblock->SetValue(M::MODE, 0, int(M::INSTANCE));
    EXPECT_EQ(Host::fromHost(map->GetSubTexmapSlotName(0)).toUtf8(), "Color 0");
    // A clone picks the same items with its own copies of the maps.
    update();
    auto* clone = static_cast<M*>(Host::CloneRefHierarchy(map));
    // Stops the test here on a wrong size, because the next lines index item 4. The clone gets no
    // update() of its own, so its items must already be filled by the cloning.
    ASSERT_EQ(clone->items().size(), 6);
    EXPECT_NE(clone->items()[4].map, nullptr);
    EXPECT_EQ(clone->items()[4].map, clone->GetSubTexmap(4));
    EXPECT_NE(clone->items()[4].map, first);
    clone->DeleteThis();
}

TEST_F(MultiMapTexTest, ExportWritesASelectThatTheStandaloneEvaluatesAlike) {
    numberItems(3);
    auto* solid = static_cast<ColorTex*>(static_cast<Host::Animatable*>(getColorTexCd()->Create(0)));
    solid->pblock->SetValue(ColorTex::COLOR, 0, Host::Color(0.25f, 0.75f, 1.f));
    map->pblock->SetValue(M::TEXMAPS, 0, solid, 1);
    // By the rule of the mix test, 0.3 gives the bounds max(0, -0.4) = 0 and 0.6 that the text
    // below expects.
    map->pblock->SetValue(M::MIX_AMOUNT, 0, 0.3f);
    map->pblock->SetValue(M::SEED, 0, 3);
    update();
    const std::string xml = Testing::exportedXml(map);
    // Item 1 is exported through its own map and keeps that map's class name, while constant items
    // become bare Solid maps.
    EXPECT_EQ(xml, "<map class=\"Select\" originalMapClass=\"MultiMapTex\"><mixMin>0</mixMin><mixMax>0.6</mixMax>"
                   "<mode>MaterialId</mode><item><map class=\"Solid\">0 0.5 1</map></item>"
                   "<item><map class=\"Solid\" originalMapClass=\"ColorTex\">0.25 0.75 1</map></item>"
                   "<item><map class=\"Solid\">0.2 0.5 0.8</map></item></map>");
    Testing::MapReader reader;
    const SharedPtr<Abstract::Map> read = reader.map(String::fromUtf8(xml).cStr());
    // Seven ids over three items wrap twice, so id 4 picks item 1. The id goes into the primitive
    // and into the upper half of faceId, and both must match for the two sides to see the same
    // material number. Agreement within 1e-6 also means that both derive the same mix weight from
    // it.
    for (int id = 0; id < 7; ++id) {
        SCOPED_TRACE(id);
        IdPrimitive primitive(id);
        CorePoint point;
        point.primitive = &primitive;
        point.faceId = std::uint64_t(id) << 32;
        RenderPoint sc(point);
        const AColor host = map->EvalColor(sc);
        const Testing::MapValue standalone = Testing::evaluate(*read, point);
        Testing::expectColorNear(standalone.color, Rgb(host.r, host.g, host.b), 1e-6f, "colour");
        EXPECT_NEAR(standalone.mono, map->EvalMono(sc), 1e-6f);
    }
    // The core names of the modes.
    const char* const names[] = {"Primitive", "Material", "Instance", "MaterialId", "MaterialId", "Instance"};
    for (int mode = 0; mode < 6; ++mode) {
        map->pblock->SetValue(M::MODE, 0, mode);
        update();
        // The closing tag is part of the search, otherwise "Material" would also be found in
        // "MaterialId".
        EXPECT_NE(Testing::exportedXml(map).find(std::string("<mode>") + names[mode] + "</mode>"), std::string::npos)
            << mode;
    }
    // Every item is written, also beyond the rollout's rows.
    map->pblock->SetValue(M::ITEMS, 0, 20);
    update();
    const std::string many = Testing::exportedXml(map);
    int items = 0;
    for (std::size_t at = many.find("<item>"); at != std::string::npos; at = many.find("<item>", at + 1)) {
        ++items;
    }
    EXPECT_EQ(items, 20);
}

TEST_F(MultiMapTexTest, TheRolloutShowsTheRowsOfTheItemsAndTheNoteBeyondThem) {
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(map));
    Host::HWND dialog = editor.Rollup().GetPanelDlg(0);
    const auto visible = [&](int id) { return Host::IsWindowVisible(Host::GetDlgItem(dialog, id)) != 0; };
    const auto label = [&](int row) {
        Host::MCHAR buffer[64] = {};
        Host::GetDlgItemText(dialog, M::ROW_LABELS[row], buffer, 64);
        return Host::fromHost(Host::MSTR(buffer)).toUtf8();
    };
    // The visibility checks come after a paint, here and after the parameter change below, so that
    // they read the dialog in its current state.
    Host::PaintDialog(dialog);
    EXPECT_TRUE(visible(M::ROW_BUTTONS[5]));
    EXPECT_FALSE(visible(M::ROW_BUTTONS[6]));
    EXPECT_FALSE(visible(M::ROW_SWATCHES[6]));
    EXPECT_FALSE(visible(M::IDC_NOTE));
    EXPECT_EQ(label(0), "Color/Map 1");
    // Material ID keys ignore the seed, so its spinner is disabled; the primitive mode below uses
    // the seed and enables it.
    EXPECT_FALSE(Host::IsWindowEnabled(Host::GetDlgItem(dialog, M::IDC_SEED_SPIN)));
    map->pblock->SetValue(M::ITEMS, 0, 20);
    map->pblock->SetValue(M::MODE, 0, int(M::PRIMITIVE));
    Host::PaintDialog(dialog);
    EXPECT_TRUE(visible(M::ROW_BUTTONS[14]));
    EXPECT_TRUE(visible(M::IDC_NOTE));
    EXPECT_EQ(label(0), "Color/Map 0");
    EXPECT_TRUE(Host::IsWindowEnabled(Host::GetDlgItem(dialog, M::IDC_SEED_SPIN)));
    editor.Close();
}

} // namespace
} // namespace Velmix

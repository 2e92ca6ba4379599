// The UV generator: what it hands a map's sampler (tiled coordinates, filter widths, tile
// numbers), and its coordinates rollout driven as a user drives it: spinners write offsets,
// tiling, angle, blur and channel; the tile and mirror switches write their bits of the tiling
// flags and follow writes made elsewhere.

#include "host/materials/TextureMaps.h"

#include "base/geometry/MathConstants.h"
#include "host/materials/ShadeContext.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"
#include "host/testing/TestShadeContext.h"
#include "host/ui/Dialogs.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiScript.h"

#include <cmath>

namespace Velmix::Host::Testing {
namespace {

/// Records what it was asked; its colour is (u, v, 0.5, 1).
class RecordingSampler : public MapSampler {
public:
    // The unfiltered path passes -1 for both widths, which differs from the -9 of a sampler that
    // was not called and from a real change per pixel.
    AColor Sample(ShadeContext&, float u, float v) override { return record(u, v, -1.f, -1.f, false); }
    AColor SampleFilter(ShadeContext&, float u, float v, float du, float dv) override {
        return record(u, v, du, dv, true);
    }
    // Tile numbers arrive in a call of their own, so they are stored apart from what record()
    // keeps.
    void SetTileNumbers(int iu, int iv) override {
        tileU = iu;
        tileV = iv;
    }
    // Both sample forms end here. The returned colour carries the coordinates in red and green, so
    // a test can check them on the sampler and on the generator's result. With the fixed blue,
    // (0.25, 0.75) has the intensity (0.25 + 0.75 + 0.5) / 3 = 0.5.
    AColor record(float u, float v, float du, float dv, bool filter) {
        lastU = u, lastV = v, lastDu = du, lastDv = dv, filtered = filter;
        return AColor(u, v, 0.5f, 1.f);
    }
    // The starting values lie outside what the tests expect, so a call that never came cannot pass
    // for a result.
    float lastU = -9.f, lastV = -9.f, lastDu = -9.f, lastDv = -9.f;
    bool filtered = false;
    int tileU = -99, tileV = -99;
};

class ChangingPoint : public TestShadeContext {
public:
    // A constant change per pixel, whatever the channel, makes the filter widths depend on the
    // generator's settings alone.
    Point3 DUVW(int) override { return Point3(0.01f, 0.02f, 0.f); }
};

using MapSamplerTest = HostFixture;

TEST_F(MapSamplerTest, TheGeneratorSamplesAtTiledCoordinates) {
    struct Case {
        const char* name;
        Point3 uvw;
        float uOffset, uTiling;
        int tiling;
        float u, v;
        int tileU;
    };
    // The numbers fix the order of the arithmetic. The offset is subtracted: 0.5 - 0.25 = 0.25.
    // Tiling scales about the tile's centre: (0.6 - 0.5) * 3 + 0.5 = 0.8, still in tile 0, where
    // scaling about zero would give 1.8 in tile 1. Mirroring folds 1.25 to 2 - 1.25 = 0.75. Tile
    // numbers round down, so -0.25 lies in tile -1.
    const Case cases[] = {
        {"inside the tile", {0.25f, 0.75f, 0.f}, 0.f, 1.f, U_WRAP | V_WRAP, 0.25f, 0.75f, 0},
        {"wrapped into the next tile", {1.25f, 0.75f, 0.f}, 0.f, 1.f, U_WRAP | V_WRAP, 0.25f, 0.75f, 1},
        {"mirrored in the next tile", {1.25f, 0.75f, 0.f}, 0.f, 1.f, U_MIRROR | V_WRAP, 0.75f, 0.75f, 1},
        {"offset by a quarter", {0.5f, 0.5f, 0.f}, 0.25f, 1.f, U_WRAP | V_WRAP, 0.25f, 0.5f, 0},
        {"tiled three times", {0.6f, 0.5f, 0.f}, 0.f, 3.f, U_WRAP | V_WRAP, 0.8f, 0.5f, 0},
        {"below the tile", {-0.25f, 0.5f, 0.f}, 0.f, 1.f, U_WRAP | V_WRAP, 0.75f, 0.5f, -1},
    };
    // One generator serves all cases, so each case must set both the transform and the flags, or
    // it would inherit those of the case before.
    StdUVGen gen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gen.SetUVTransform(c.uOffset, 0.f, c.uTiling, 1.f, 0.f);
        gen.SetTextureTiling(c.tiling);
        ChangingPoint sc;
        sc.uvw = c.uvw;
        // A new sampler for each case keeps the recorded values of an earlier one from satisfying
        // the checks.
        RecordingSampler sampler;
        const AColor colour = gen.EvalUVMap(sc, &sampler, 0);
        EXPECT_FALSE(sampler.filtered);
        EXPECT_NEAR(sampler.lastU, c.u, 1e-5f);
        EXPECT_NEAR(sampler.lastV, c.v, 1e-5f);
        EXPECT_EQ(sampler.tileU, c.tileU);
        EXPECT_NEAR(colour.r, c.u, 1e-5f);
        // The mono form is the colour's intensity unless the sampler says otherwise.
        EXPECT_NEAR(gen.EvalUVMapMono(sc, &sampler, 0), (c.u + c.v + 0.5f) / 3.f, 1e-5f);
    }
}

TEST_F(MapSamplerTest, FilteredSamplesGetTheBlurredChangePerPixel) {
    StdUVGen gen;
    gen.SetUVTransform(0.f, 0.f, 2.f, 1.f, 0.f);
    gen.SetBlur(1.5f);
    ChangingPoint sc;
    // The centre of the tile stays put under tiling, so only the widths react to the factor 2.
    sc.uvw = Point3(0.5f, 0.5f, 0.f);
    RecordingSampler sampler;
    // The sampler has no mono form of its own, so the default one has to reach SampleFilter for
    // the flag and widths to be recorded.
    gen.EvalUVMapMono(sc, &sampler, 1);
    EXPECT_TRUE(sampler.filtered);
    // Tiling twice doubles the change in u; the blur widens both.
    EXPECT_NEAR(sampler.lastDu, 0.01f * 2.f * 1.5f, 1e-6f);
    EXPECT_NEAR(sampler.lastDv, 0.02f * 1.5f, 1e-6f);
    // No sampler, no value.
    EXPECT_EQ(gen.EvalUVMapMono(sc, nullptr, 1), 0.f);
    // The colour for a null sampler has zero alpha too, not opaque black.
    EXPECT_EQ(gen.EvalUVMap(sc, nullptr, 1), AColor(0.f, 0.f, 0.f, 0.f));
}

// Opens a generator in the material editor for each test. The generator is referenced before the
// editor opens it and stays referenced until the editor has closed, so keep both orders when
// changing the set-up or tear-down.
class UvGenRolloutTest : public HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        gen = new StdUVGen();
        keeper.ReplaceReference(0, gen);
        ASSERT_TRUE(host->materialEditor().Open(gen));
    }
    void TearDown() override {
        host->materialEditor().Close();
        keeper.DeleteAllRefsFromMe();
        HostFixture::TearDown();
    }
    // Runs one script command against the open rollout. A failure is reported here with the
    // command and the script's error text; the result lets the caller stop with ASSERT_TRUE. The
    // command is widened character by character, so it must be plain ASCII.
    bool ui(const std::string& command) {
        UiScript script(host->materialEditor().Rollup(), &host->materialEditor());
        MSTR error;
        const bool done = script.run(MSTR(command.begin(), command.end()), error);
        EXPECT_TRUE(done) << command << ": " << fromHost(error).toUtf8();
        return done;
    }
    bool checked(int id) {
        return IsDlgButtonChecked(host->materialEditor().Rollup().GetPanelDlg(0), id) == BST_CHECKED;
    }

    struct Keeper : ReferenceMaker {
        // The references are dropped in this destructor because a base class destructor could no
        // longer reach the overrides below.
        ~Keeper() override { DeleteAllRefsFromMe(); }
        SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
        int NumRefs() override { return 1; }
        RefTargetHandle GetReference(int) override { return target; }
        void SetReference(int, RefTargetHandle t) override { target = t; }
        ReferenceTarget* target = nullptr;
    } keeper;
    StdUVGen* gen = nullptr;
};

TEST_F(UvGenRolloutTest, SpinnersWriteTheCoordinates) {
    ASSERT_EQ(host->materialEditor().Rollup().GetNumPanels(), 1);
    EXPECT_EQ(DialogTemplateId(host->materialEditor().Rollup().GetPanelDlg(0)), StdUVGen::TEMPLATE_COORDS);
    using C = StdUVGen;
    struct Case {
        int spinner;
        float value;
        // Reading through a function that returns float lets the integer channel share the table
        // with the other values.
        std::function<float()> read;
        float expected;
    };
    // Out-of-range input is limited, not refused: a blur of 0 ends as 0.01 and channel 500 as 99.
    // The angle of 90 is stored as about 1.5708.
    const Case cases[] = {
        {C::IDC_U_OFFSET_SPIN, 0.25f, [&] { return gen->GetUOffs(0); }, 0.25f},
        {C::IDC_V_OFFSET_SPIN, -1.5f, [&] { return gen->GetVOffs(0); }, -1.5f},
        {C::IDC_U_TILING_SPIN, 4.f, [&] { return gen->GetUScl(0); }, 4.f},
        {C::IDC_V_TILING_SPIN, 0.5f, [&] { return gen->GetVScl(0); }, 0.5f},
        // The angle shows degrees and stores radians.
        {C::IDC_ANGLE_SPIN, 90.f, [&] { return gen->GetWAng(0); }, Math::PI / 2.f},
        {C::IDC_BLUR_SPIN, 0.f, [&] { return gen->GetBlur(0); }, 0.01f},
        {C::IDC_CHANNEL_SPIN, 3.f, [&] { return float(gen->GetMapChannel()); }, 3.f},
        {C::IDC_CHANNEL_SPIN, 500.f, [&] { return float(gen->GetMapChannel()); }, 99.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spinner);
        ASSERT_TRUE(ui("spinner " + std::to_string(c.spinner) + " " + std::to_string(c.value)));
        EXPECT_NEAR(c.read(), c.expected, 1e-5f);
    }
}

TEST_F(UvGenRolloutTest, SwitchesWriteAndShowTheirTilingBits) {
    using C = StdUVGen;
    // New generators tile in both directions and mirror in neither.
    EXPECT_TRUE(checked(C::IDC_U_TILE));
    EXPECT_TRUE(checked(C::IDC_V_TILE));
    EXPECT_FALSE(checked(C::IDC_U_MIRROR));
    EXPECT_FALSE(checked(C::IDC_V_MIRROR));
    // The flags start at 0x3 and each click flips one bit: 0x2, 0xA, 0xE, 0xC. Tile and mirror of
    // one direction are independent, so both may be set together.
    struct Case {
        int control;
        int flags;
    };
    // In order: each click sees the flags the ones before it left.
    const Case cases[] = {
        {C::IDC_U_TILE, V_WRAP},
        {C::IDC_V_MIRROR, V_WRAP | V_MIRROR},
        {C::IDC_U_MIRROR, V_WRAP | V_MIRROR | U_MIRROR},
        {C::IDC_V_TILE, V_MIRROR | U_MIRROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(ui("click " + std::to_string(c.control)));
        EXPECT_EQ(gen->GetTextureTiling(), c.flags);
    }
    // A write from elsewhere (a script) shows in the switches.
    gen->SetTextureTiling(U_WRAP);
    // This write did not come through a script command, so the dialog is given time to settle
    // before its boxes are read.
    UiSettle(host->materialEditor().Rollup().GetPanelDlg(0));
    EXPECT_TRUE(checked(C::IDC_U_TILE));
    EXPECT_FALSE(checked(C::IDC_V_TILE));
    EXPECT_FALSE(checked(C::IDC_U_MIRROR));
    EXPECT_FALSE(checked(C::IDC_V_MIRROR));
    // Mirroring then folds coordinates back: 1.25 reads as 0.75.
    ASSERT_TRUE(ui("click " + std::to_string(C::IDC_U_MIRROR)));
    // U now has both wrap and mirror, and mirror wins: wrapping alone would give 0.25. V has
    // neither, and its 0.5 is already in range.
    EXPECT_NEAR(gen->ApplyTiling(Point2(1.25f, 0.5f)).x, 0.75f, 1e-6f);
}

} // namespace
} // namespace Velmix::Host::Testing

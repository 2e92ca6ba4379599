// The UV generator's coordinates rollout, driven as a user drives it: spinners write offsets,
// tiling, angle, blur and channel; the tile and mirror switches write their bits of the tiling
// flags and follow writes made elsewhere.

#include "host/TextureMaps.h"

#include "base/geometry/MathConstants.h"
#include "host/Dialogs.h"
#include "host/HostText.h"
#include "host/MaterialEditor.h"
#include "host/ShadeContext.h"
#include "host/UiScript.h"
#include "host/testing/HostTesting.h"

#include <cmath>

namespace Velmix::Host::Testing {
namespace {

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
        std::function<float()> read;
        float expected;
    };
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
    UiSettle(host->materialEditor().Rollup().GetPanelDlg(0));
    EXPECT_TRUE(checked(C::IDC_U_TILE));
    EXPECT_FALSE(checked(C::IDC_V_TILE));
    EXPECT_FALSE(checked(C::IDC_U_MIRROR));
    EXPECT_FALSE(checked(C::IDC_V_MIRROR));
    // Mirroring then folds coordinates back: 1.25 reads as 0.75.
    ASSERT_TRUE(ui("click " + std::to_string(C::IDC_U_MIRROR)));
    EXPECT_NEAR(gen->ApplyTiling(Point2(1.25f, 0.5f)).x, 0.75f, 1e-6f);
}

} // namespace
} // namespace Velmix::Host::Testing

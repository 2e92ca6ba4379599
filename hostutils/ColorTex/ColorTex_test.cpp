/*
 * Drives the solid colour map through the host's parameter block, rollout, viewport and export,
 * and compares what comes out with values worked out by hand. A test first calls make(), which
 * stores the map in the fixture, then writes block parameters and calls updated(), because
 * evaluation returns only what the last Update cached. The tables cover each input method with its
 * edge cases, and later tests follow the colour into XML and back, into the viewport image and
 * into the rollout's preview. Parameters a test does not set keep the block's defaults, and some
 * expectations rely on that.
 */
#include "hostutils/ColorTex/ColorTex.h"

#include "base/common/Exception.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"
#include "host/ui/HostWindows.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiScript.h"
#include "hostutils/testing/MapContexts.h"
#include "standalone/maps/MapTesting.h"

#include <cmath>

namespace Velmix {
namespace {

using Host::AColor;

// Owns at most one map, created by make() and destroyed in TearDown, so a test calls make() once;
// a second call would drop the first pointer undeleted.
class ColorTexTest : public Host::Testing::HostFixture {
public:
    // The map goes before the base fixture is torn down, so it is never deleted after the host it
    // was created in. The pointer is still null when a test never called make().
    void TearDown() override {
        if (map) {
            map->DeleteThis();
        }
        HostFixture::TearDown();
    }
    ColorTex& make() {
        // Create returns void*, so the pointer is first taken back as Animatable and only then
        // cast down. With several base classes a direct cast to ColorTex could give a wrong
        // address.
        map = static_cast<ColorTex*>(static_cast<Host::Animatable*>(getColorTexCd()->Create(0)));
        return *map;
    }
    // Runs Update at time 0 and then reads the cache through EvalColor. Calling EvalColor alone
    // after a parameter change would return the previous colour.
    AColor updated() {
        Host::Interval valid = Host::FOREVER;
        map->Update(0, valid);
        Testing::HostPoint sc;
        return map->EvalColor(sc);
    }

    ColorTex* map = nullptr;
};

TEST_F(ColorTexTest, HexTextsDecodeToLinearColoursOrTheirDefinedFallbacks) {
    // The digits 80 are 128, so the expected green is (128 / 255)^2.2, about 0.2195.
    const float orange = std::pow(128.f / 255.f, 2.2f);
    const struct {
        const char16_t* text;
        AColor expected;
    } cases[] = {
        {u"#ff8000", AColor(1.f, orange, 0.f)},
        {u"ff8000", AColor(1.f, orange, 0.f)},
        {u"# FF 80 00", AColor(1.f, orange, 0.f)},
        {u"\tff8000\n", AColor(1.f, orange, 0.f)},
        {u"#0000ff", AColor(0.f, 0.f, 1.f)},
        // Not six characters: pure red, no gamma step.
        {u"#fff", AColor(1.f, 0.f, 0.f)},
        {u"", AColor(1.f, 0.f, 0.f)},
        {u"#ff80001", AColor(1.f, 0.f, 0.f)},
        // The blue digits come first once reordered: nothing reads, black.
        {u"0000zz", AColor(0.f, 0.f, 0.f)},
        // Reading stops at the first non-digit: "56" of "56zz12" is the red byte.
        {u"12zz56", AColor(std::pow(0x56 / 255.f, 2.2f), 0.f, 0.f)},
    };
    ColorTex& tex = make();
    // Method 3 reads the hex text. It is set once, since only the text changes between rows.
    tex.pblock->SetValue(ColorTex::METHOD, 0, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(Host::fromHost(c.text).toUtf8());
        tex.pblock->SetValue(ColorTex::HEX_COLOR, 0, c.text);
        const AColor v = updated();
        EXPECT_NEAR(v.r, c.expected.r, 1e-6f);
        EXPECT_NEAR(v.g, c.expected.g, 1e-6f);
        EXPECT_NEAR(v.b, c.expected.b, 1e-6f);
        // Exact comparison, because alpha does not pass through the gamma step.
        EXPECT_EQ(v.a, 1.f);
    }
}

TEST_F(ColorTexTest, MethodsMultiplierAndAlphaMakeTheCachedColour) {
    // 0.5^2.2 is about 0.2176, the linear value of a mid-grey component once its gamma is removed.
    const float half = std::pow(0.5f, 2.2f);
    const struct {
        const char* label;
        int method;
        bool linear;
        float multiplier, alpha;
        AColor expected;
        // Expected mean of the three colour channels, or -1 to skip the check. The first row gives
        // (2 + 1 + 0.5) / 3; its alpha of 0.5 takes no part.
        float mono;
    } cases[] = {
        {"solid", 0, true, 2.f, 0.5f, AColor(2.f, 1.f, 0.5f, 0.5f), 3.5f / 3.f},
        {"solid, gamma removed", 0, false, 1.f, 1.f, AColor(1.f, half, std::pow(0.25f, 2.2f), 1.f), -1.f},
        {"hdr", 1, true, 1.f, 1.f, AColor(4.f, -1.f, 0.5f, 1.f), 3.5f / 3.f},
        // A negative component keeps its sign instead of becoming NaN.
        {"hdr, gamma removed", 1, false, 1.f, 1.f, AColor(std::pow(4.f, 2.2f), -1.f,
                                                          std::pow(0.5f, 2.2f), 1.f), -1.f},
        {"white hex, doubled", 3, false, 2.f, 0.5f, AColor(2.f, 2.f, 2.f, 0.5f), 2.f},
    };
    ColorTex& tex = make();
    // Both colours are stored up front and the method picks between them. The hex row sets no
    // text, so it expects the block's default to be white, which is 1 with or without gamma.
    tex.pblock->SetValue(ColorTex::COLOR, 0, Host::Color(1.f, 0.5f, 0.25f));
    tex.pblock->SetValue(ColorTex::COLOR_HDR, 0, Host::Point3(4.f, -1.f, 0.5f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row writes these four parameters, so nothing carries over from the row before. For
        // "solid", (1, 0.5, 0.25) times 2 gives (2, 1, 0.5), while alpha stays 0.5 because the
        // multiplier skips it.
        tex.pblock->SetValue(ColorTex::METHOD, 0, c.method);
        tex.pblock->SetValue(ColorTex::INPUT_IS_LINEAR, 0, c.linear ? 1 : 0);
        tex.pblock->SetValue(ColorTex::MULTIPLIER, 0, c.multiplier);
        tex.pblock->SetValue(ColorTex::ALPHA, 0, c.alpha);
        const AColor v = updated();
        for (int i = 0; i < 4; ++i) {
            // Indexes from r through g and b to a, which relies on AColor holding the four floats
            // next to each other in that order.
            EXPECT_NEAR((&v.r)[i], (&c.expected.r)[i], 1e-5f) << i;
        }
        Testing::HostPoint sc;
        if (c.mono >= 0.f) {
            EXPECT_NEAR(tex.EvalMono(sc), c.mono, 1e-5f);
        }
        EXPECT_EQ(tex.EvalNormalPerturb(sc), Host::Point3());
    }
}

TEST_F(ColorTexTest, KelvinColoursAreNormalisedWithoutNegativeChannels) {
    ColorTex& tex = make();
    tex.pblock->SetValue(ColorTex::METHOD, 0, 2);
    // The gamma switch has no effect on temperatures.
    tex.pblock->SetValue(ColorTex::INPUT_IS_LINEAR, 0, 0);
    // 0 and -5 are outside the range a script may still store; NaN from a broken controller.
    for (const float kelvin : {1000.f, 1200.f, 1800.f, 3200.f, 6500.f, 12000.f, 50000.f, 0.f, -5.f, NAN}) {
        SCOPED_TRACE(kelvin);
        tex.pblock->SetValue(ColorTex::TEMPERATURE, 0, kelvin);
        const AColor v = updated();
        // Checked before the maximum below, because std::max gives no dependable answer when a
        // channel is NaN.
        for (const float channel : {v.r, v.g, v.b}) {
            EXPECT_TRUE(std::isfinite(channel));
            EXPECT_GE(channel, 0.f);
        }
        // Exact equality holds because the largest channel divided by itself is exactly 1.
        EXPECT_EQ(std::max({v.r, v.g, v.b}), 1.f);
    }
    // At the warm end red is the largest channel and blue is cut off at 0; at 20000 K blue is the
    // largest.
    tex.pblock->SetValue(ColorTex::TEMPERATURE, 0, 1500.f);
    EXPECT_EQ(updated().r, 1.f);
    EXPECT_EQ(updated().b, 0.f);
    tex.pblock->SetValue(ColorTex::TEMPERATURE, 0, 20000.f);
    EXPECT_EQ(updated().b, 1.f);
}

// The methods run from 0 to 3, so 4 is the first value past the end and Update must throw rather
// than leave a stale colour in use.
TEST_F(ColorTexTest, AMethodOutsideTheListStops) {
    ColorTex& tex = make();
    tex.pblock->SetValue(ColorTex::METHOD, 0, 4);
    Host::Interval valid = Host::FOREVER;
    EXPECT_THROW(tex.Update(0, valid), Exception);
}

TEST_F(ColorTexTest, ExportWritesTheColourAfterTheMultiplierAndTheStandaloneReadsItBack) {
    ColorTex& tex = make();
    tex.pblock->SetValue(ColorTex::COLOR, 0, Host::Color(1.f, 0.5f, 0.25f));
    tex.pblock->SetValue(ColorTex::MULTIPLIER, 0, 2.f);
    tex.pblock->SetValue(ColorTex::ALPHA, 0, 0.1f);
    const AColor v = updated();
    const std::string xml = Testing::exportedXml(&tex);
    // The text is (1, 0.5, 0.25) times 2. The alpha of 0.1 does not appear in it.
    EXPECT_EQ(xml, "<map class=\"Solid\" originalMapClass=\"ColorTex\">2 1 0.5</map>");
    // A clone exports the same element before any update.
    auto* clone = static_cast<ColorTex*>(Host::CloneRefHierarchy(&tex));
    EXPECT_EQ(Testing::exportedXml(clone), xml);
    // The fixture only knows the first map, so the clone is deleted here.
    clone->DeleteThis();

    Testing::MapReader reader;
    const ColorOrMap read = reader.read(u"<c>" + std::u16string(String::fromUtf8(xml).cStr()) + u"</c>");
    // The Solid element must come back as a plain colour, not as a map, before getColor can be
    // compared.
    ASSERT_FALSE(read.hasMap());
    Testing::expectColorNear(read.getColor(), Rgb(v.r, v.g, v.b), 1e-6f, "solid");
}

TEST_F(ColorTexTest, TheViewportShowsTheCachedColourWithoutAlpha) {
    ColorTex& tex = make();
    tex.pblock->SetValue(ColorTex::COLOR, 0, Host::Color(0.25f, 0.5f, 1.f));
    struct Maker : Host::TexHandleMaker {
        Host::TexHandle* MakeHandle(Host::ViewportImage* image) override {
            delete image;
            return nullptr;
        }
    } maker;
    // Starting from NEVER shows that the call sets the interval itself; narrowing an empty
    // interval could never give FOREVER.
    Host::Interval valid = Host::NEVER;
    // The caller owns the returned image. A constant colour needs a single pixel.
    std::unique_ptr<Host::ViewportImage> image(tex.GetVPDisplayDIB(0, maker, valid));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(valid, Host::FOREVER);
    ASSERT_EQ(image->pixels.size(), 1u);
    EXPECT_EQ(image->pixels[0].b, 1.f);
    EXPECT_EQ(image->pixels[0].a, 0.f);
    EXPECT_EQ(tex.SupportTexDisplay(), 1);
}

TEST_F(ColorTexTest, TheRolloutEnablesTheChosenMethodAndPreviewsItsColour) {
    ColorTex& tex = make();
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(&tex));
    ASSERT_EQ(editor.Rollup().GetNumPanels(), 1);
    Host::HWND dialog = editor.Rollup().GetPanelDlg(0);
    const auto enabled = [&](int id) { return Host::IsWindowEnabled(Host::GetDlgItem(dialog, id)) != 0; };
    const auto preview = [&] {
        Host::MCHAR buffer[128] = {};
        Host::GetDlgItemText(dialog, ColorTex::IDC_PREVIEW_TEXT, buffer, 128);
        return Host::fromHost(Host::MSTR(buffer)).toUtf8();
    };
    Host::UiScript script(editor.Rollup(), &editor);
    Host::MSTR error;
    // 5713 is the hex radio button and 5015 its edit field. Enter commits the text to the block,
    // which the next checks read.
    ASSERT_TRUE(script.runAll(u"click 5713; type 5015 #ff8000 enter", error)) << Host::fromHost(error).toUtf8();
    EXPECT_EQ(tex.pblock->GetInt(ColorTex::METHOD, 0), 3);
    EXPECT_EQ(Host::fromHost(Host::MSTR(tex.pblock->GetStr(ColorTex::HEX_COLOR, 0))).toUtf8(), "#ff8000");
    EXPECT_TRUE(enabled(ColorTex::IDC_HEX_EDIT));
    EXPECT_FALSE(enabled(ColorTex::IDC_COLOR));
    EXPECT_FALSE(enabled(ColorTex::IDC_KELVIN_SPIN));
    EXPECT_FALSE(enabled(ColorTex::IDC_LINEAR));
    // The linear colour the text decodes to, shown again as the 8-bit sRGB values typed.
    EXPECT_EQ(preview(), "sRGB 8bit values:\nR: 255, G: 128, B: 0");
    // 5409 is the HDR radio button. The HDR colour was not touched here, so the preview shows its
    // default as 255 in each channel.
    ASSERT_TRUE(script.runAll(u"click 5409", error)) << Host::fromHost(error).toUtf8();
    EXPECT_TRUE(enabled(ColorTex::IDC_HDR_G_SPIN));
    EXPECT_TRUE(enabled(ColorTex::IDC_LINEAR));
    EXPECT_FALSE(enabled(ColorTex::IDC_HEX_EDIT));
    EXPECT_EQ(preview(), "sRGB 8bit values:\nR: 255, G: 255, B: 255");
    // Closed while the map still exists, because TearDown deletes the map the editor is showing.
    editor.Close();
}

} // namespace
} // namespace Velmix

// The bitmap map: sampling a 4 x 4 PNG through host shading contexts (filtering, crop, tiling,
// gamma), the load messages, reloading a changed file, previews against direct sampling, the
// block's partner rules, the XML export, clones, and the crop/place window of the rollout.

#include "hostutils/BitmapTex/BitmapTex.h"

#include "base/image/ImageTestUtils.h"
#include "base/image/ImageWriter.h"
#include "base/io/TestDirectory.h"
#include "base/platform/gui/WindowTestApp.h"
#include "base/platform/gui/WindowTesting.h"
#include "base/system/Lib.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "core/shaders/imageTexture/ImageTextureCache.h"
#include "host/app/HostApplication.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/scene/AssetResolution.h"
#include "host/testing/HostTesting.h"
#include "host/ui/BitmapWindow.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostShell.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiScript.h"
#include "hostutils/BitmapTex/BitmapTexDialogs.h"
#include "hostutils/PluginTemplate/UvwContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Velmix {
namespace {

using B = BitmapTex;

/// Texel (x, y), y from the top row: r = (20 + 60 x) / 255, g = (20 + 60 y) / 255, b = 200 / 255,
/// alpha = (255 - 40 y) / 255. With offset every channel but alpha is shifted by offset / 255.
void writeGrid(const FilePath& path, int offset = 0) {
    TestImages::TestPicture picture(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The offset goes into red and green: with 30, texel (0, 0) has r = g = 50 / 255 while
            // blue stays 200 / 255. The largest value used is 20 + 180 + 30 = 230, so nothing is
            // clipped. Each value is a whole number of 255ths, which eight bits hold without
            // rounding.
            picture.set(x, y, Rgb(float(20 + 60 * x + offset) / 255.f, float(20 + 60 * y + offset) / 255.f, 200.f / 255.f),
                        float(255 - 40 * y) / 255.f);
        }
    }
    saveImage(path, picture, false);
}

/// The stored value of texel (x, y) raised to gamma.
Host::AColor texel(int x, int y, float gamma = 1.f) {
    // Gamma acts on the colours and not on alpha. With 2.2, the stored 200 / 255 = 0.784 becomes
    // about 0.586.
    const auto g = [gamma](float v) { return std::pow(v, gamma); };
    return Host::AColor(g(float(20 + 60 * x) / 255.f), g(float(20 + 60 * y) / 255.f), g(200.f / 255.f),
                        float(255 - 40 * y) / 255.f);
}

/// Files handed to the export by name only.
class NameResources : public IResourceManager {
public:
    // Dropping the folder keeps the temporary path out of the XML, so the element can be compared
    // with fixed text and with the golden file.
    String exportFile(const String& path) override { return FilePath(path).fileName(); }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
};

// Each test gets a fresh grid.png and a new map with nothing loaded. Tests change the map's block,
// call load() or update() to bring the map up to date, then sample with at() or read the messages
// with info() and log().
class BitmapTexTest : public Host::Testing::HostFixture {
public:
    static void SetUpTestSuite() { Lib::startup(); }
    static void TearDownTestSuite() { Lib::shutdown(); }
    void SetUp() override {
        HostFixture::SetUp();
        // Written after the base SetUp, since grid() lies in the folder prepared there.
        writeGrid(grid());
        map = new B();
        map->isNewMap = false;
    }
    void TearDown() override {
        // The map goes before the host is torn down.
        map->MaybeAutoDelete();
        HostFixture::TearDown();
    }
    FilePath grid() const { return folder / u"grid.png"; }
    // Only the file name is changed; the other parameters stay as the test set them. An empty name
    // leaves the map with nothing loaded.
    void load(const String& file) {
        map->pblock->SetValue(B::FILENAME, 0, Host::toHost(file).c_str());
        update();
    }
    // Updates at time 0. The resulting validity is dropped, as no parameter is animated here.
    void update() {
        Host::Interval valid = Host::FOREVER;
        map->Update(0, valid);
    }
    // The context gets two sets of coordinates. The first stays at zero and the second carries the
    // point; with a freshly reset block the map reads the second.
    Host::AColor at(float u, float v, bool filter = true) {
        UvwContext sc(0, filter);
        sc.pushUvw(Host::Point3(0.f, 0.f, 0.f));
        sc.pushUvw(Host::Point3(u, v, 0.f));
        return map->EvalColor(sc);
    }
    std::string info() const { return map->infoText().toUtf8(); }
    // Joins the host's log so far into one text. It grows over a test, so a test that wants only
    // new lines compares it with an earlier copy.
    std::string log() const {
        std::string text;
        for (const Host::MSTR& line : host->logLines()) {
            text += Host::fromHost(line).toUtf8() + "\n";
        }
        return text;
    }

    // Owned by the fixture; copies and extra maps made in a test are freed by that test.
    B* map = nullptr;
};

// Compares the four channels one by one, so a failure shows which channel is off; the label names
// the table row.
void expectColor(const Host::AColor& actual, const Host::AColor& expected, float tolerance, const std::string& label) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << label;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << label;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << label;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << label;
}

// With the block's reset alpha source the map returns opaque colours although the file's alpha
// differs from row to row, so those expectations replace the texel's alpha by 1.
Host::AColor withAlpha(Host::AColor c, float a) {
    c.a = a;
    return c;
}

// What bilinear filtering must give exactly halfway between two neighbouring texels.
Host::AColor mean(const Host::AColor& a, const Host::AColor& b) {
    return Host::AColor((a.r + b.r) / 2.f, (a.g + b.g) / 2.f, (a.b + b.b) / 2.f, (a.a + b.a) / 2.f);
}

// Texels are found as x = [4u] and y = 3 - [4v], because v runs upwards and rows count from the
// top. The point (0.375, 0.875) gives x = 1 and y = 3 - 3 = 0. The settings of a row change the
// coordinates before this step or the channels after it.
TEST_F(BitmapTexTest, SampleTable) {
    struct Case {
        const char* name;
        // Runs on a block that was just reset and before the file is loaded, so a row names only
        // what differs from the defaults.
        std::function<void(Host::IParamBlock2&)> set;
        float u, v;
        Host::AColor expected;
    };
    using P = Host::IParamBlock2;
    // Nearest texels and gamma 1 return the stored values unchanged, so a row shows the effect of
    // its other settings alone.
    const auto nearest = [](P& b) {
        b.SetValue(B::INTERPOLATION, 0, 2);
        b.SetValue(B::GAMMA, 0, 1.f);
    };
    // Interpolation stays at its reset value, which blends between neighbouring texels.
    const auto linear = [](P& b) { b.SetValue(B::GAMMA, 0, 1.f); };
    const Case cases[] = {
        {"nearest, texel centre (row 0 at v near 1)", nearest, 0.375f, 0.875f, withAlpha(texel(1, 0), 1.f)},
        {"nearest, off centre", nearest, 0.30f, 0.30f, withAlpha(texel(1, 2), 1.f)},
        {"bilinear at a texel centre", linear, 0.625f, 0.125f, withAlpha(texel(2, 3), 1.f)},
        {"bilinear between two texels", linear, 0.5f, 0.125f, withAlpha(mean(texel(1, 3), texel(2, 3)), 1.f)},
        {"gamma 2.2", [](P& b) {
             // The point hits texel (3, 1), so the stored r = 200 / 255 comes out as about 0.586.
             b.SetValue(B::INTERPOLATION, 0, 2);
             b.SetValue(B::GAMMA, 0, 2.2f);
         }, 0.875f, 0.625f, withAlpha(texel(3, 1, 2.2f), 1.f)},
        {"repeat tiling", nearest, 1.375f, -0.125f, withAlpha(texel(1, 0), 1.f)},
        {"mirrored tiling: the image and its mirror image per unit", [&](P& b) {
             // One unit of u holds the image and its mirror image. 0.55 doubles to 1.1, which
             // mirrors back to 2 - 1.1 = 0.9, and [3.6] = 3.
             nearest(b);
             b.SetValue(B::TILING_U, 0, 2);
         }, 0.55f, 0.875f, withAlpha(texel(3, 0), 1.f)},
        {"no tiling: outside is empty", [&](P& b) {
             // u = 1.2 lies outside the single copy, so alpha is 0 as well as the colour.
             nearest(b);
             b.SetValue(B::TILING_U, 0, 0);
         }, 1.2f, 0.5f, Host::AColor(0.f, 0.f, 0.f, 0.f)},
        {"tiling twice about the centre", [&](P& b) {
             // Scaling keeps the centre fixed: u = (0.375 - 0.5) * 2 + 0.5 = 0.25 gives x = 1, and
             // v = 0.625 gives y = 3 - 2 = 1.
             nearest(b);
             b.SetValue(B::UVW_SCALE, 0, Host::Point3(2.f, 2.f, 1.f));
         }, 0.375f, 0.5625f, withAlpha(texel(1, 1), 1.f)},
        {"offset", [&](P& b) {
             // The offset is taken off the coordinate: 0.625 - 0.25 = 0.375, which is x = 1.
             nearest(b);
             b.SetValue(B::UVW_OFFSET, 0, Host::Point3(0.25f, 0.f, 0.f));
         }, 0.625f, 0.875f, withAlpha(texel(1, 0), 1.f)},
        {"crop of the top right quarter", [&](P& b) {
             // The crop stretches its rectangle over the whole unit: u = 0.5 + 0.25 * 0.5 = 0.625
             // gives x = 2, v = 0.5 + 0.75 * 0.5 = 0.875 gives y = 0. A crop V of 0 with height
             // 0.5 is the upper half.
             nearest(b);
             b.SetValue(B::CLIPPING_ON, 0, 1);
             b.SetValue(B::CLIPPING_U, 0, 0.5f);
             b.SetValue(B::CLIPPING_WIDTH, 0, 0.5f);
             b.SetValue(B::CLIPPING_V, 0, 0.f);
             b.SetValue(B::CLIPPING_HEIGHT, 0, 0.5f);
         }, 0.25f, 0.75f, withAlpha(texel(2, 0), 1.f)},
        {"place into the left half", [&](P& b) {
             // Placing shrinks the image into the rectangle and leaves the rest empty. The left
             // half ends at u = 0.5, so 0.75 finds nothing.
             nearest(b);
             b.SetValue(B::CLIPPING_ON, 0, 1);
             b.SetValue(B::CLIPPING_MODE, 0, 1);
             b.SetValue(B::CLIPPING_WIDTH, 0, 0.5f);
         }, 0.75f, 0.5f, Host::AColor(0.f, 0.f, 0.f, 0.f)},
        {"image alpha", [&](P& b) {
             // The point is texel (0, 2), whose own alpha is (255 - 80) / 255 = 175 / 255.
             nearest(b);
             b.SetValue(B::ALPHA_SOURCE, 0, 0);
         }, 0.125f, 0.375f, texel(0, 2)},
        {"alpha from the RGB intensity", [&](P& b) {
             // Alpha becomes the mean of the three channels: (20 + 140 + 200) / 3 = 120, so 120 /
             // 255.
             nearest(b);
             b.SetValue(B::ALPHA_SOURCE, 0, 1);
         }, 0.125f, 0.375f, withAlpha(texel(0, 2), (texel(0, 2).r + texel(0, 2).g + texel(0, 2).b) / 3.f)},
        {"image alpha as grey", [&](P& b) {
             // The image's alpha, 175 / 255, fills the three colour channels. The returned alpha
             // is the image's too, although the alpha source is left at its reset value.
             nearest(b);
             b.SetValue(B::RGB_CHANNEL_OUTPUT, 0, 1);
         }, 0.125f, 0.375f, Host::AColor(texel(0, 2).a, texel(0, 2).a, texel(0, 2).a, texel(0, 2).a)},
    };
    for (const Case& c : cases) {
        // Without the reset a row would inherit the tiling or crop of the row before it.
        map->pblock->ResetAll();
        c.set(*map->pblock);
        load(grid().str());
        ASSERT_TRUE(map->isLoaded()) << info();
        // A filtered and an unfiltered context must give the same colour. The tolerance of 2e-5 is
        // far below one 8-bit step of about 0.0039.
        expectColor(at(c.u, c.v, false), c.expected, 2e-5f, std::string(c.name) + ", unfiltered context");
        expectColor(at(c.u, c.v, true), c.expected, 2e-5f, std::string(c.name) + ", filtered context");
    }
}

// A rectangle without width or height has no area to stretch or shrink, so a plain division by its
// size would give infinity or NaN. Both modes have to return finite colours and a usable preview.
TEST_F(BitmapTexTest, CropsAtTheImagesEdgeGiveNumbersNotFailures) {
    struct Case {
        const char* name;
        float u, v, w, h;
    };
    const Case cases[] = {
        {"no width at the right edge", 1.f, 0.f, 0.f, 1.f},
        {"no height at the bottom", 0.f, 1.f, 1.f, 0.f},
        {"nothing at all", 1.f, 1.f, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        for (const int mode : {0, 1}) {
            map->pblock->ResetAll();
            map->pblock->SetValue(B::CLIPPING_ON, 0, 1);
            map->pblock->SetValue(B::CLIPPING_MODE, 0, mode);
            // The sizes go in before the position. The pairs then fit already (width 0 and U 1 add
            // up to 1), so the partner rules leave the values of the case alone.
            map->pblock->SetValue(B::CLIPPING_WIDTH, 0, c.w);
            map->pblock->SetValue(B::CLIPPING_HEIGHT, 0, c.h);
            map->pblock->SetValue(B::CLIPPING_U, 0, c.u);
            map->pblock->SetValue(B::CLIPPING_V, 0, c.v);
            load(grid().str());
            // Both borders and the middle, since the borders are where an empty rectangle is hit
            // first.
            for (const float u : {0.f, 0.5f, 1.f}) {
                const Host::AColor colour = at(u, 0.5f);
                EXPECT_TRUE(std::isfinite(colour.r) && std::isfinite(colour.a)) << c.name << " mode " << mode;
            }
            Host::Interval valid = Host::FOREVER;
            // Width 0 asks for the image's own size. A crop of no width would come to 0 * 4 = 0
            // pixels, yet the bitmap has to be at least 1 x 1.
            Host::Bitmap* preview = map->renderPreviewBitmap(0, valid, 0, false);
            ASSERT_NE(preview, nullptr) << c.name;
            EXPECT_GE(preview->Width(), 1);
            EXPECT_GE(preview->Height(), 1);
            // The caller owns the preview and has to free it.
            preview->DeleteThis();
        }
    }
}

// The point (0.125, 0.125) is texel (0, 3) with r = 20, g = 200, b = 200 and alpha 135, in 255ths.
// Mono from intensity is 140 / 255.
TEST_F(BitmapTexTest, MonoAndOutput) {
    map->pblock->SetValue(B::INTERPOLATION, 0, 2);
    map->pblock->SetValue(B::GAMMA, 0, 1.f);
    load(grid().str());
    UvwContext sc(0);
    sc.SetUVW(Host::Point3(0.125f, 0.125f, 0.f));
    const Host::AColor t = texel(0, 3);
    EXPECT_NEAR(map->EvalMono(sc), (t.r + t.g + t.b) / 3.f, 1e-6f);
    // Mono now comes from the image's alpha, even though the colour result itself stays opaque.
    map->pblock->SetValue(B::MONO_CHANNEL_OUTPUT, 0, 1);
    auto* output = static_cast<Host::StdTexoutGen*>(map->getTextureOutput());
    ASSERT_TRUE(output);
    output->SetOutputLevel(0, 2.f);
    // The output level is changed behind the block's back, so the map is updated before it is
    // sampled again.
    update();
    // The level multiplies the mono result as well: 2 * 135 / 255 is about 1.06, so values above 1
    // have to pass unclipped.
    EXPECT_NEAR(map->EvalMono(sc), 2.f * t.a, 1e-5f);
    EXPECT_NEAR(map->EvalColor(sc).r, 2.f * t.r, 1e-5f);
    // Outside the renderer there is no bump.
    EXPECT_EQ(map->EvalNormalPerturb(sc), Host::Point3(0.f, 0.f, 0.f));
}

TEST_F(BitmapTexTest, LoadMessagesNameTheFileAndTheReason) {
    // Two ways to fail while reading: a file with bytes that are no image, and one with no bytes.
    // Both must give the same form of message as each other, unlike the missing file.
    Velmix::Testing::writeBytes(folder / u"broken.png", "not an image");
    Velmix::Testing::writeBytes(folder / u"empty.png", "");
    struct Case {
        String name;
        // The start of the expected message. A text that ends in "Reason: " is left open, because
        // the reason itself depends on the reader.
        std::string info;
        bool loaded;
        // Whether loading adds to the log: a failed file does, an empty choice or a success does
        // not.
        bool logged;
    };
    const Case cases[] = {
        {String(), "No file selected", false, false},
        {String(Host::NULL_ASSET_TEXT), "No file selected", false, false},
        {(folder / u"missing.png").str(), "No such file!\r\nFile: " + (folder / u"missing.png").str().toUtf8(), false,
         true},
        {(folder / u"broken.png").str(), "Could not load texture file: " + (folder / u"broken.png").str().toUtf8() +
                                             "\r\nReason: ", false, true},
        {(folder / u"empty.png").str(), "Could not load texture file: " + (folder / u"empty.png").str().toUtf8() +
                                            "\r\nReason: ", false, true},
        {grid().str(), "Loaded: grid.png\r\nResolution: 4 * 4", true, false},
        {u"grid.png", "Loaded: grid.png\r\nFull path: \r\n" + grid().normalized().str().toUtf8() +
                          "\r\nResolution: 4 * 4", true, false},
    };
    // Lets the bare name "grid.png" be found. As the name given then differs from the file read,
    // the message also shows the full path.
    Host::IFileResolutionManager::GetInstance()->AddMapDir(Host::toHost(folder.str()).c_str());
    for (const Case& c : cases) {
        // The log keeps the lines of earlier cases, so only its growth tells whether this case
        // wrote something.
        const std::string before = log();
        load(c.name);
        EXPECT_EQ(map->isLoaded(), c.loaded) << c.name.toUtf8();
        EXPECT_EQ(info().substr(0, c.info.size()), c.info) << c.name.toUtf8();
        // A failure with no reader's reason must match in full, not just at its start.
        if (!c.loaded && !c.info.ends_with("Reason: ")) {
            EXPECT_EQ(info(), c.info);
        }
        if (c.info.ends_with("Reason: ")) {
            EXPECT_GT(info().size(), c.info.size()) << "the reason is given";
        }
        EXPECT_EQ(log().size() > before.size(), c.logged) << c.name.toUtf8() << "\n" << log();
        if (c.logged) {
            EXPECT_NE(log().find(FilePath(c.name).fileName().toUtf8()), std::string::npos) << log();
        }
        Host::MSTR className;
        map->GetClassName(className);
        // The class name shown is the loaded file's name and falls back to the fixed name when
        // nothing is loaded, also right after a failed load.
        EXPECT_EQ(Host::fromHost(className).toUtf8(), c.loaded ? "grid.png" : "VelmixBitmap");
        // Nothing loaded is transparent black, never a NaN.
        const Host::AColor colour = at(0.5f, 0.5f);
        EXPECT_FALSE(std::isnan(colour.r) || std::isnan(colour.a));
        if (!c.loaded) {
            expectColor(colour, Host::AColor(0.f, 0.f, 0.f, 0.f), 0.f, c.name.toUtf8());
            // Gamma 0 means that no image is loaded; it is not a gamma to calculate with.
            EXPECT_EQ(map->getEffectiveGamma(), 0.f);
        }
    }
    // The manager is one shared instance, so the folder would otherwise stay in its search path
    // for later tests.
    Host::IFileResolutionManager::GetInstance()->ClearMapDirs();
}

TEST_F(BitmapTexTest, ResolvedFileNameAndGamma) {
    EXPECT_EQ(map->getResolvedFileName(0), String());
    EXPECT_EQ(map->getEffectiveGamma(), 0.f);
    // Setting the file name loads it at once.
    map->setFileName(grid().str());
    // No update() has run here, unlike after a plain change of the block.
    EXPECT_TRUE(map->isLoaded());
    EXPECT_EQ(map->getResolvedFileName(0), grid().normalized().str());
    // Automatic gamma is the image's own, as the core's sampler reports it.
    TextureShader reference;
    // The reference shader gets the image and nothing else, so the gamma it reports is the one it
    // derives from the image.
    TextureShader::Config config;
    config.image = map->image();
    reference.configure(config);
    EXPECT_EQ(map->getEffectiveGamma(), reference.getConfig().gamma);
    EXPECT_GT(map->getEffectiveGamma(), 0.f);
    // A gamma set by hand replaces the image's own, once the map is updated.
    map->pblock->SetValue(B::GAMMA, 0, 1.5f);
    update();
    EXPECT_EQ(map->getEffectiveGamma(), 1.5f);
}

TEST_F(BitmapTexTest, TouchingTheFileReloadsIt) {
    map->pblock->SetValue(B::INTERPOLATION, 0, 2);
    map->pblock->SetValue(B::GAMMA, 0, 1.f);
    load(grid().str());
    // Holding the first image keeps its memory in use. If it were freed, the new image could get
    // the same address and the comparison below would fail by chance.
    const SharedPtr<IImageTexture> first = map->image();
    expectColor(at(0.125f, 0.875f), withAlpha(texel(0, 0), 1.f), 2e-5f, "before");
    writeGrid(grid(), 30);
    // Both files may be written within one tick of the file system's clock. Moving the time five
    // seconds ahead makes the change certain to be seen.
    std::filesystem::last_write_time(grid().nativeUtf8(),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    // The sweep only notices the change and marks the map; the file is read again at the next
    // update.
    ImageTextureCache::sweep();
    EXPECT_TRUE(map->isReloadPending());
    update();
    EXPECT_NE(map->image().get(), first.get());
    const Host::AColor changed = at(0.125f, 0.875f);
    // (20 + 30) / 255 for texel (0, 0) after the rewrite with offset 30.
    EXPECT_NEAR(changed.r, 50.f / 255.f, 2e-5f);
    EXPECT_NEAR(changed.g, 50.f / 255.f, 2e-5f);
    // rfind with start 0 matches at the beginning only, so this is a test of the prefix.
    EXPECT_EQ(info().rfind("Loaded: grid.png", 0), 0u);
    // The reload button reads the file again even when nothing changed.
    map->requestReload();
    update();
    EXPECT_TRUE(map->isLoaded());
}

// The preview is built line by line and is compared with the sampler, pixel by pixel. The sizes 10
// and 11 lie on either side of the limit at which the work moves to the scheduler, so both paths
// have to give the same picture.
TEST_F(BitmapTexTest, PreviewEqualsDirectSampling) {
    map->pblock->SetValue(B::GAMMA, 0, 1.f);
    load(grid().str());
    struct Case {
        const char* name;
        // 0 asks for the native size. Otherwise the height follows the aspect of the visible part:
        // half of the 4 x 4 image is 2 x 4, so 7 wide gives 7 * 4 / 2 = 14 high.
        int width;
        bool crop;
        bool ignoreCrop;
        int w, h;
    };
    const Case cases[] = {
        {"native size", 0, false, false, 4, 4},
        {"ten rows, on the calling thread", 10, false, false, 10, 10},
        {"eleven rows, on the scheduler", 11, false, false, 11, 11},
        {"crop of the left half, native", 0, true, false, 2, 4},
        {"crop ignored", 0, true, true, 4, 4},
        {"crop, 7 wide", 7, true, false, 7, 14},
    };
    for (const Case& c : cases) {
        map->pblock->SetValue(B::CLIPPING_ON, 0, c.crop ? 1 : 0);
        // The width is written in each case but has an effect only where cropping is on.
        map->pblock->SetValue(B::CLIPPING_WIDTH, 0, 0.5f);
        Host::Interval valid = Host::FOREVER;
        // The caller owns the bitmap, and it is freed through DeleteThis rather than delete. No
        // update() comes between the block's changes and this call, so the preview has to show
        // them without one.
        std::unique_ptr<Host::Bitmap, void (*)(Host::Bitmap*)> bitmap(
            map->renderPreviewBitmap(0, valid, c.width, c.ignoreCrop), [](Host::Bitmap* b) { b->DeleteThis(); });
        ASSERT_TRUE(bitmap) << c.name;
        EXPECT_EQ(bitmap->Width(), c.w) << c.name;
        EXPECT_EQ(bitmap->Height(), c.h) << c.name;
        // Each pixel is the map's own sampler at its centre (zero footprint), the bottom line v near 0.
        TextureShader reference = map->textureShader();
        if (c.ignoreCrop) {
            TextureShader::Config whole = reference.getConfig();
            whole.crop.enabled = false;
            reference.configure(whole);
        }
        std::vector<Host::BMM_Color_fl> row(static_cast<std::size_t>(c.w));
        for (int r = 0; r < c.h; ++r) {
            bitmap->GetPixels(0, c.h - 1 - r, c.w, row.data());
            for (int i = 0; i < c.w; ++i) {
                bool outside = false;
                // The half pixel puts the sample in the centre: column 0 of 4 is u = 0.125.
                const Rgb e = reference.eval(Pos((float(i) + 0.5f) / float(c.w), (float(r) + 0.5f) / float(c.h), 0.f),
                                             Dir(0.f, 0.f, 0.f), outside, true);
                // One and a half steps of a 16-bit channel allow for rounding in the stored
                // bitmap.
                EXPECT_NEAR(row[std::size_t(i)].r, e.r(), 1.5f / 65535.f) << c.name << " " << i << "," << r;
                EXPECT_NEAR(row[std::size_t(i)].g, e.g(), 1.5f / 65535.f) << c.name << " " << i << "," << r;
                EXPECT_NEAR(row[std::size_t(i)].a, e.alpha(), 1.5f / 65535.f) << c.name << " " << i << "," << r;
            }
        }
        // The map's own sampler keeps its crop.
        EXPECT_EQ(map->textureShader().getConfig().crop.enabled, c.crop) << c.name;
    }
    // The viewport image is at least 1024 wide and keeps the aspect; nothing loaded gives none.
    struct NoHandles : Host::TexHandleMaker {
        // The maker takes over the image it is handed, so it has to delete it even though it makes
        // no handle.
        Host::TexHandle* MakeHandle(Host::ViewportImage* image) override {
            delete image;
            return nullptr;
        }
    } maker;
    // Starting from an empty interval shows that the call sets the validity itself.
    Host::Interval valid = Host::NEVER;
    std::unique_ptr<Host::ViewportImage> image(map->GetVPDisplayDIB(0, maker, valid));
    ASSERT_TRUE(image);
    // The last table row left the crop on, so the visible part is 2 x 4 and a width of 1024 gives
    // 1024 * 4 / 2 = 2048 lines.
    EXPECT_EQ(image->width, 1024);
    EXPECT_EQ(image->height, 2048);
    EXPECT_EQ(valid, Host::FOREVER);
    load(u"");
    // With nothing loaded there is no bitmap to free; callers have to test for null.
    EXPECT_EQ(map->renderPreviewBitmap(0, valid, 0, false), nullptr);
}

// Position plus size may not exceed 1. The value written last is kept and its partner gives way: U
// = 0.8 against a width of 0.5 cuts the width to 0.2, and a width of 0.9 against U = 0.8 moves U
// to 0.1.
TEST_F(BitmapTexTest, PartnerRulesKeepTheCropInsideAndRealWorldScaleKeepsTheMapping) {
    struct Case {
        const char* name;
        Host::ParamID first;
        float firstValue;
        Host::ParamID changed;
        float value;
        float u, v, w, h;
    };
    const Case cases[] = {
        {"U pushes the width", B::CLIPPING_WIDTH, 0.5f, B::CLIPPING_U, 0.8f, 0.8f, 0.f, 0.2f, 1.f},
        {"the width pushes U", B::CLIPPING_U, 0.8f, B::CLIPPING_WIDTH, 0.9f, 0.1f, 0.f, 0.9f, 1.f},
        {"V pushes the height", B::CLIPPING_HEIGHT, 0.5f, B::CLIPPING_V, 0.75f, 0.f, 0.75f, 1.f, 0.25f},
        {"the height pushes V", B::CLIPPING_V, 0.6f, B::CLIPPING_HEIGHT, 0.7f, 0.f, 0.3f, 1.f, 0.7f},
        {"inside: nothing gives way", B::CLIPPING_U, 0.25f, B::CLIPPING_WIDTH, 0.5f, 0.25f, 0.f, 0.5f, 1.f},
    };
    for (const Case& c : cases) {
        map->pblock->ResetAll();
        // Going through 0 makes the write of 1 a real change of value, and a full size leaves no
        // position but 0. Each case so starts from the whole image.
        map->pblock->SetValue(B::CLIPPING_WIDTH, 0, 0.f);
        map->pblock->SetValue(B::CLIPPING_HEIGHT, 0, 0.f);
        map->pblock->SetValue(B::CLIPPING_WIDTH, 0, 1.f);
        map->pblock->SetValue(B::CLIPPING_HEIGHT, 0, 1.f);
        map->pblock->SetValue(c.first, 0, c.firstValue);
        // This second write is the one that makes the partner give way; the first already fits
        // beside a full-size start or has adjusted it.
        map->pblock->SetValue(c.changed, 0, c.value);
        EXPECT_NEAR(map->pblock->GetFloat(B::CLIPPING_U, 0), c.u, 1e-6f) << c.name;
        EXPECT_NEAR(map->pblock->GetFloat(B::CLIPPING_V, 0), c.v, 1e-6f) << c.name;
        EXPECT_NEAR(map->pblock->GetFloat(B::CLIPPING_WIDTH, 0), c.w, 1e-6f) << c.name;
        EXPECT_NEAR(map->pblock->GetFloat(B::CLIPPING_HEIGHT, 0), c.h, 1e-6f) << c.name;
    }
    // The crop rectangle: V counts from the image's bottom.
    map->pblock->ResetAll();
    map->pblock->SetValue(B::CLIPPING_ON, 0, 1);
    for (const Host::ParamID id : {B::CLIPPING_U, B::CLIPPING_V, B::CLIPPING_WIDTH, B::CLIPPING_HEIGHT}) {
        // Position before size: U = 0.25 first cuts the full width to 0.75, and the 0.5 written
        // later fits, so the four values end up as written.
        map->pblock->SetValue(id, 0, id == B::CLIPPING_WIDTH || id == B::CLIPPING_HEIGHT ? 0.5f : 0.25f);
    }
    load(grid().str());
    const TextureShader::Region crop = map->textureShader().getConfig().crop;
    EXPECT_TRUE(crop.enabled);
    // Crop and placement exclude each other: the mode decides which of the two regions is enabled.
    EXPECT_FALSE(map->textureShader().getConfig().placement.enabled);
    EXPECT_EQ(crop.startX, 0.25f);
    EXPECT_EQ(crop.endX, 0.75f);
    // V 0.25 with height 0.5 leaves a quarter free above and below, so the range is 0.25 to 0.75
    // counted from either edge.
    EXPECT_EQ(crop.endY, 0.75f);
    EXPECT_EQ(crop.startY, 0.25f);

    auto* uv = static_cast<Host::StdUVGen*>(map->GetTheUVGen());
    ASSERT_TRUE(uv);
    map->pblock->SetValue(B::UVW_SCALE, 0, Host::Point3(2.f, 4.f, 1.f));
    // The UV generator follows the block at once; no update() is called here.
    EXPECT_EQ(uv->GetUScl(0), 2.f);
    EXPECT_EQ(uv->GetVScl(0), 4.f);
    map->pblock->SetValue(B::REAL_WORLD_SCALE, 0, 1);
    // Switching to real-world scale turns the tiling into a size, its reciprocal: 2 becomes 0.5
    // and 4 becomes 0.25. The generator keeps 2 and 4, so the picture on the object does not
    // change.
    EXPECT_EQ(map->pblock->GetPoint3(B::UVW_SCALE, 0), Host::Point3(0.5f, 0.25f, 1.f));
    EXPECT_EQ(uv->GetUScl(0), 2.f);
    EXPECT_EQ(uv->GetVScl(0), 4.f);
    EXPECT_EQ(uv->GetUseRealWorldScale(), 1);
    // The reciprocal may be taken only when the switch really changes; a second write of 1 would
    // otherwise bring back 2 and 4.
    map->pblock->SetValue(B::REAL_WORLD_SCALE, 0, 1);
    EXPECT_EQ(map->pblock->GetPoint3(B::UVW_SCALE, 0), Host::Point3(0.5f, 0.25f, 1.f)) << "setting it again keeps it";
    map->pblock->SetValue(B::REAL_WORLD_SCALE, 0, 0);
    EXPECT_EQ(map->pblock->GetPoint3(B::UVW_SCALE, 0), Host::Point3(2.f, 4.f, 1.f));
    map->pblock->SetValue(B::TILING_U, 0, 2);
    map->pblock->SetValue(B::TILING_V, 0, 0);
    map->pblock->SetValue(B::UVW_CHANNEL, 0, 3);
    map->pblock->SetValue(B::FILTERING_BLUR, 0, 0.5f);
    // Tiling 2 sets the mirror flag and 0 sets none, so U's mirror flag is all that remains.
    EXPECT_EQ(uv->GetTextureTiling(), Host::U_MIRROR);
    EXPECT_EQ(uv->GetMapChannel(), 3);
    EXPECT_EQ(uv->GetBlur(0), 0.5f);
}

// A trip through a scene file must bring back the block, the UV generator that follows it and the
// output generator, and must leave the map able to find its image.
TEST_F(BitmapTexTest, SavedScenesLoadTheMapWithItsMappingAndFile) {
    // Loading creates the map through the class directory. The separate module name lets the end
    // of the test remove just this entry.
    Host::GetClassDirectory().AddClass(getBitmapTexCd(), u"bitmap-test");
    auto* saved = new B();
    saved->isNewMap = false;
    saved->pblock->SetValue(B::FILENAME, 0, Host::toHost(grid().str()).c_str());
    saved->pblock->SetValue(B::UVW_SCALE, 0, Host::Point3(2.f, 4.f, 1.f));
    saved->pblock->SetValue(B::TILING_V, 0, 2);
    // The scene holds the map from here on, so the test neither frees it nor uses the pointer
    // after the file is loaded.
    host->SetEnvironmentMap(saved);
    const Host::MSTR path = Host::toHost((folder / u"scene.vxs").str());
    ASSERT_TRUE(host->SaveToFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    // The cast is checked, because an object of another class could stand in for a map that was
    // not recognised.
    auto* loaded = dynamic_cast<B*>(host->GetEnvironmentMap());
    ASSERT_NE(loaded, nullptr);
    // A map read from a file already has its settings and must not be treated as freshly created.
    EXPECT_FALSE(loaded->isNewMap);
    auto* uv = static_cast<Host::StdUVGen*>(loaded->GetTheUVGen());
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetVScl(0), 4.f);
    // V was set to mirror; U was not touched and keeps plain repetition.
    EXPECT_EQ(uv->GetTextureTiling(), Host::U_WRAP | Host::V_MIRROR);
    ASSERT_NE(loaded->getTextureOutput(), nullptr);
    Host::Interval valid = Host::FOREVER;
    // The image is asked for only after an update, which reads the file named in the scene.
    loaded->Update(0, valid);
    EXPECT_TRUE(loaded->isLoaded()) << loaded->infoText().toUtf8();
    // The scene is emptied before the class is removed, so no map outlives its registration.
    host->resetScene();
    Host::GetClassDirectory().RemoveModule(u"bitmap-test");
}

// Viewport shaders ask for values by name and type. A request has to match in both; the letters'
// case does not matter.
TEST_F(BitmapTexTest, ViewportShaderParametersByName) {
    map->pblock->SetValue(B::UVW_SCALE, 0, Host::Point3(2.f, 3.f, 1.f));
    map->pblock->SetValue(B::UVW_OFFSET, 0, Host::Point3(0.25f, 0.5f, 0.f));
    map->pblock->SetValue(B::TILING_U, 0, 2);
    map->pblock->SetValue(B::TILING_V, 0, 0);
    map->pblock->SetValue(B::UVW_CHANNEL, 0, 4);
    map->pblock->SetValue(B::ENVIRO_MAPPING, 0, 1);
    map->pblock->SetValue(B::CLIPPING_ON, 0, 1);
    map->pblock->SetValue(B::CLIPPING_MODE, 0, 1);
    map->pblock->SetValue(B::CLIPPING_WIDTH, 0, 0.5f);
    load(grid().str());
    Host::BaseInterface* face = map->GetInterface(Host::IParameterTranslator::ID);
    ASSERT_NE(face, nullptr);
    auto* translator = static_cast<Host::IParameterTranslator*>(face);
    EXPECT_EQ(translator->GetID(), Host::IParameterTranslator::ID);
    const auto number = [&](const Host::MCHAR* name) {
        // Starts at a value no parameter has here, so an answer that reports success without
        // writing would show up.
        float f = -99.f;
        EXPECT_TRUE(translator->GetParameterValue(0, name, &f, Host::ShaderParameterTypeFloat)) << Host::fromHost(Host::MSTR(name)).toUtf8();
        return f;
    };
    const auto whole = [&](const Host::MCHAR* name) {
        int i = -99;
        EXPECT_TRUE(translator->GetParameterValue(0, name, &i, Host::ShaderParameterTypeInt));
        return i;
    };
    const auto flag = [&](const Host::MCHAR* name) {
        bool b = false;
        EXPECT_TRUE(translator->GetParameterValue(0, name, &b, Host::ShaderParameterTypeBool));
        return b;
    };
    EXPECT_EQ(number(u"UScale"), 2.f);
    EXPECT_EQ(number(u"uscale"), 2.f) << "names are compared in any case";
    EXPECT_EQ(number(u"VScale"), 3.f);
    EXPECT_EQ(number(u"UOffset"), 0.25f);
    EXPECT_EQ(number(u"ClipW"), 0.5f);
    EXPECT_EQ(whole(u"MapChannel"), 4);
    EXPECT_EQ(whole(u"EnvType"), 4);
    EXPECT_EQ(whole(u"MapSlotType"), 1);
    // Tiling 2 is mirror and not wrap; tiling 0 on V is neither.
    EXPECT_TRUE(flag(u"UMirror"));
    EXPECT_FALSE(flag(u"UWrap"));
    EXPECT_FALSE(flag(u"VWrap"));
    EXPECT_TRUE(flag(u"Apply"));
    EXPECT_TRUE(flag(u"CropPlace"));
    EXPECT_TRUE(flag(u"ShowMapOnBack"));
    EXPECT_FALSE(flag(u"Clip"));
    Host::MSTR file;
    // For a texture the pointer is to a host string, which receives the resolved path and not the
    // name as typed.
    EXPECT_TRUE(translator->GetParameterValue(0, u"Bitmap", &file, Host::ShaderParameterTypeTexture));
    EXPECT_EQ(Host::fromHost(file), grid().normalized().str());
    // A name one letter short, or the file asked as another type, writes nothing.
    float untouched = 7.f;
    EXPECT_FALSE(translator->GetParameterValue(0, u"UScal", &untouched, Host::ShaderParameterTypeFloat));
    EXPECT_FALSE(translator->GetParameterValue(0, u"Bitmap", &untouched, Host::ShaderParameterTypeFloat));
    EXPECT_EQ(untouched, 7.f);
    // The browser-filter answer stays the template's.
    EXPECT_NE(map->GetInterface(Host::ISubMtlMap_BrowserFilter::ID), nullptr);
}

// Channel settings that the bare texture element cannot carry are written as a wrapper element
// around it; with image alpha and plain channels the wrapper is left out.
TEST_F(BitmapTexTest, ExportWritesTheTextureOrItsChannelWrapper) {
    struct Case {
        const char* name;
        // With grey output the alpha source of 2 writes no element, whereas without it the same
        // value gives "One". This agrees with sampling, where grey output also returns the image's
        // alpha.
        int alpha, mono, rgb;
        // Shorthand for the wrapper's children, each as |name=value. Empty stands for no wrapper.
        std::string xml;
    };
    const std::string texture = "<class>Texture</class>";
    const Case cases[] = {
        {"bare texture", 0, 0, 0, ""},
        {"alpha from intensity", 1, 0, 0, "Channel|alphaSource=RgbIntensity"},
        {"opaque", 2, 0, 0, "Channel|alphaSource=One"},
        {"alpha as grey", 2, 0, 1, "Channel|rSource=A|gSource=A|bSource=A"},
        {"mono from alpha", 0, 1, 0, "Channel|monoSource=A"},
    };
    NameResources resources;
    // A bitmap has no child maps, so a call of this exporter is a failure.
    const Contract::ChildMapExporter none = [](Host::Texmap*, const Rgb&, XmlWriterNode&) { FAIL(); };
    for (const Case& c : cases) {
        map->pblock->SetValue(B::ALPHA_SOURCE, 0, c.alpha);
        map->pblock->SetValue(B::MONO_CHANNEL_OUTPUT, 0, c.mono);
        map->pblock->SetValue(B::RGB_CHANNEL_OUTPUT, 0, c.rgb);
        load(grid().str());
        XmlWriterNode element(u"map");
        ASSERT_TRUE(map->exportMap(resources, none, element)) << c.name;
        const std::string xml = element.toString(false).toUtf8();
        std::string expected;
        if (c.xml.empty()) {
            // The block leaves gamma on automatic, yet a number is written: the export stores the
            // gamma found for the image, 2.2 for this PNG.
            expected = "<map class=\"Texture\" originalMapClass=\"TextureShader\"><image>grid.png</image><gamma>2.2</gamma>"
                       "<bumpStrength>0.01</bumpStrength></map>";
        } else {
            std::string rest = c.xml;
            std::string children;
            // Each bar starts an item that ends at the next bar or at the end of the text. The
            // word before the first bar is skipped, since the wrapper's class is written out
            // below.
            for (std::size_t bar = rest.find('|'); bar != std::string::npos; bar = rest.find('|', bar + 1)) {
                const std::size_t end = rest.find('|', bar + 1);
                const std::string item = rest.substr(bar + 1, end == std::string::npos ? end : end - bar - 1);
                const std::size_t eq = item.find('=');
                // "alphaSource=One" becomes <alphaSource>One</alphaSource>.
                children += "<" + item.substr(0, eq) + ">" + item.substr(eq + 1) + "</" + item.substr(0, eq) + ">";
            }
            expected = "<map class=\"Channel\">" + children +
                       "<child><map class=\"Texture\" originalMapClass=\"TextureShader\"><image>grid.png</image><gamma>2.2</gamma>"
                       "<bumpStrength>0.01</bumpStrength></map></child></map>";
        }
        EXPECT_EQ(xml, expected) << c.name;
        // The same map exported twice writes the same element.
        XmlWriterNode again(u"map");
        // An export must not change the map, or the second element would differ from the first.
        map->exportMap(resources, none, again);
        EXPECT_EQ(again.toString(false).toUtf8(), xml) << c.name;
    }
    EXPECT_EQ(map->getTextureOutput()->ClassID(), Host::STDTEXOUT_CID);
    // A map whose file is missing is not exported as black: it fails and the log names the file.
    load((folder / u"gone.png").str());
    XmlWriterNode element(u"map");
    // The caller has to heed the result: false means the element does not describe the map.
    EXPECT_FALSE(map->exportMap(resources, none, element));
    EXPECT_NE(log().find("Cannot export bitmap: No such file!"), std::string::npos) << log();
    EXPECT_NE(log().find("gone.png"), std::string::npos) << log();
}

/// Where the export's golden element and its values at a few points live; the standalone's
/// reader tests read the same files.
FilePath goldenFile(const char16_t* name) { return FilePath(String::fromUtf8(VELMIX_TEST_DATA_DIR)) / u"hostutils/bitmap" / String(name); }

// Values are first checked against texels worked out here, then against the stored file. The
// stored files thus tie the exported element to colours that are known to be right.
TEST_F(BitmapTexTest, ExportMatchesTheGoldenElementAndItsValues) {
    // Alpha from the intensity (a channel wrapper), nearest texels, gamma 1, the top right quarter.
    map->pblock->SetValue(B::ALPHA_SOURCE, 0, 1);
    map->pblock->SetValue(B::INTERPOLATION, 0, 2);
    map->pblock->SetValue(B::GAMMA, 0, 1.f);
    map->pblock->SetValue(B::CLIPPING_ON, 0, 1);
    map->pblock->SetValue(B::CLIPPING_U, 0, 0.5f);
    map->pblock->SetValue(B::CLIPPING_WIDTH, 0, 0.5f);
    // V is not written and stays at 0, which makes this the upper half.
    map->pblock->SetValue(B::CLIPPING_HEIGHT, 0, 0.5f);
    load(grid().str());
    NameResources resources;
    XmlWriterNode element(u"map");
    ASSERT_TRUE(map->exportMap(resources, [](Host::Texmap*, const Rgb&, XmlWriterNode&) {}, element));
    const std::string xml = element.toString(true).toUtf8();
    std::string values;
    // The last point lies outside the unit square and covers repetition.
    const float points[][2] = {{0.1f, 0.1f}, {0.4f, 0.9f}, {0.6f, 0.3f}, {0.9f, 0.6f}, {1.3f, 0.2f}};
    for (const auto& p : points) {
        const Host::AColor c = at(p[0], p[1], false);
        // Inside the crop: texel (2 + [2u], 1 - [2v]) of the whole image.
        const int x = 2 + int(2.f * (p[0] - std::floor(p[0])));
        const int y = 1 - int(2.f * (p[1] - std::floor(p[1])));
        const Host::AColor t = texel(x, y);
        expectColor(c, withAlpha(t, (t.r + t.g + t.b) / 3.f), 2e-5f, std::to_string(p[0]) + " " + std::to_string(p[1]));
        char line[160];
        // Nine significant digits are enough to write a float and read the same one back.
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g\n", p[0], p[1], c.r, c.g, c.b, c.a);
        values += line;
    }
    // With the variable set, the files are rewritten and the comparisons below read back what was
    // just written. In that run only the texel check above can find a wrong colour.
    if (std::getenv("VELMIX_UPDATE_GOLDEN")) {
        Velmix::Testing::writeBytes(goldenFile(u"export.xml"), xml);
        Velmix::Testing::writeBytes(goldenFile(u"values.txt"), values);
    }
    EXPECT_EQ(Velmix::Testing::readBytes(goldenFile(u"export.xml")), xml);
    EXPECT_EQ(Velmix::Testing::readBytes(goldenFile(u"values.txt")), values);
}

// A clone shares the image, which is costly to read, but has its own mapping, so that editing one
// map leaves the other alone.
TEST_F(BitmapTexTest, CloneSharesTheImageAndExportsTheSame) {
    map->pblock->SetValue(B::ALPHA_SOURCE, 0, 0);
    load(grid().str());
    auto* clone = static_cast<B*>(Host::CloneRefHierarchy(map));
    ASSERT_TRUE(clone);
    // The clone is loaded without an update of its own.
    EXPECT_TRUE(clone->isLoaded());
    EXPECT_EQ(clone->image().get(), map->image().get());
    EXPECT_EQ(clone->infoText(), map->infoText());
    EXPECT_NE(clone->GetTheUVGen(), map->GetTheUVGen());
    NameResources resources;
    const Contract::ChildMapExporter none = [](Host::Texmap*, const Rgb&, XmlWriterNode&) {};
    XmlWriterNode a(u"map"), b(u"map");
    map->exportMap(resources, none, a);
    clone->exportMap(resources, none, b);
    EXPECT_EQ(a.toString(false), b.toString(false));
    UvwContext sc(0);
    sc.SetUVW(Host::Point3(0.3f, 0.6f, 0.f));
    const Host::AColor fromClone = clone->EvalColor(sc);
    // Tolerance 0: the same image and settings have to give the very same numbers.
    expectColor(fromClone, map->EvalColor(sc), 0.f, "clone");
    // The fixture frees only its own map.
    clone->MaybeAutoDelete();
}

// The test plays the part of the window: it takes the crop callback from the shown bitmap and
// calls it as a drag in the window would.
TEST_F(BitmapTexTest, ViewImageWindowEditsTheCropRectangle) {
    load(grid().str());
    map->pblock->SetValue(B::CLIPPING_ON, 0, 1);
    map->pblock->SetValue(B::CLIPPING_WIDTH, 0, 0.5f);
    // There is one procedure for all rollouts and it outlives this test, so what is set on it has
    // to be undone at the end.
    BitmapTexDlgProc& dialog = bitmapTexDialog();
    dialog.SetThing(map);
    dialog.showViewImage();
    Host::Bitmap* shown = dialog.viewBitmap();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->IsDisplayed());
    EXPECT_EQ(Host::fromHost(shown->DisplayTitle()).toUtf8(), "Crop/Place");
    // The window shows the whole image, not the crop.
    EXPECT_EQ(shown->Width(), 4);
    Host::CropCallback* crop = shown->DisplayCrop();
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->GetInitW(), 0.5f);
    EXPECT_EQ(crop->GetInitMode(), 0);
    // The values fit their partners (0.25 + 0.5 and 0.125 + 0.75 are below 1), so they arrive
    // unchanged. The mode 1 switches from crop to place.
    crop->SetValues(0.25f, 0.125f, 0.5f, 0.75f, 1);
    EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_U, 0), 0.25f);
    EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_V, 0), 0.125f);
    EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_WIDTH, 0), 0.5f);
    EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_HEIGHT, 0), 0.75f);
    EXPECT_EQ(map->pblock->GetInt(B::CLIPPING_MODE, 0), 1);
    // The block has the new values at once; the shader takes them over at the update.
    update();
    EXPECT_TRUE(map->textureShader().getConfig().placement.enabled);
    // A map with nothing loaded shows no window.
    load(u"");
    dialog.showViewImage();
    EXPECT_EQ(dialog.viewBitmap(), nullptr);
    // Comparing with a string object compares the text; two plain pointers would compare
    // addresses.
    EXPECT_EQ(bitmapTexLabels(true).tiling, std::u16string(u"Size:"));
    EXPECT_EQ(bitmapTexLabels(false).u, std::u16string(u"U:"));
    // TearDown deletes the map, and the lasting procedure must not keep a pointer to it.
    dialog.SetThing(nullptr);
}


// One long session in an open rollout: each step starts from the state the step before left, so
// the order of the blocks matters. A prepared browser choice is used up by one opening of the
// browser; with none prepared, the browser counts as cancelled.
TEST_F(BitmapTexTest, RolloutBrowsesReloadsAndFollowsRealWorldScale) {
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(map));
    ASSERT_GE(editor.Rollup().GetNumPanels(), 1);
    Host::HWND rollout = editor.Rollup().GetPanelDlg(0);
    ASSERT_EQ(Host::DialogTemplateId(rollout), int(B::TEMPLATE));
    const auto text = [&](int id) {
        // Text longer than 511 characters would be cut off here; the messages read in this test
        // are short.
        Host::MCHAR buffer[512] = {};
        Host::GetDlgItemText(rollout, id, buffer, 512);
        return Host::fromHost(Host::MSTR(buffer)).toUtf8();
    };
    Host::UiScript script(editor.Rollup(), &editor);
    const auto run = [&](const char* commands) {
        Host::MSTR error;
        EXPECT_TRUE(script.runAll(Host::toHost(String(commands)), error)) << commands << ": " << Host::fromHost(error).toUtf8();
    };
    // "Load map" opens the host's browser (not in quiet mode): the chosen file and its gamma.
    host->setQuiet(false);
    Host::TheManager->SetFileInputChoice(Host::toHost(grid().str()), 1.8f);
    run("click 5754");
    EXPECT_EQ(Host::fromHost(map->pblock->GetStr(B::FILENAME, 0)), grid().str());
    EXPECT_EQ(map->pblock->GetFloat(B::GAMMA, 0), 1.8f);
    EXPECT_FALSE(map->isNewMap);
    update();
    // The info text is read after a repaint, so that it reflects the update above.
    Host::PaintDialog(rollout);
    EXPECT_EQ(text(B::IDC_INFO), "Loaded: grid.png\r\nResolution: 4 * 4");
    // Cancelling the browser changes nothing; in quiet mode it does not open.
    run("click 5754");
    EXPECT_EQ(Host::fromHost(map->pblock->GetStr(B::FILENAME, 0)), grid().str());
    host->setQuiet(true);
    // This choice would change the file name if the browser opened despite quiet mode.
    Host::TheManager->SetFileInputChoice(u"/elsewhere.png");
    run("click 5754");
    EXPECT_EQ(Host::fromHost(map->pblock->GetStr(B::FILENAME, 0)), grid().str());
    // (The choice was never asked for: take it back.)
    Host::BitmapInfo unused;
    EXPECT_TRUE(Host::TheManager->SelectFileInputEx(&unused, nullptr));
    // Right-clicking "Load map" offers the file menu, never the browser.
    host->setQuiet(false);
    // Again a waiting choice as bait: if the right click opened the browser, the file name would
    // change.
    Host::TheManager->SetFileInputChoice(u"/elsewhere.png");
    run("rightclick 5754");
    EXPECT_EQ(Host::fromHost(map->pblock->GetStr(B::FILENAME, 0)), grid().str());
    // The browser starts at the map's file with the map's gamma; choosing automatic gamma there
    // puts -1 back into "gamma".
    Host::TheManager->SetFileInputChoice(Host::toHost(grid().str()));
    run("click 5754");
    EXPECT_EQ(Host::fromHost(Host::TheManager->LastFileInputStart()), grid().normalized().str());
    // The start gamma is the 1.8 the map had when the browser opened, before the choice changed
    // it.
    EXPECT_EQ(Host::TheManager->LastFileInputStartGamma(), 1.8f);
    EXPECT_EQ(map->pblock->GetFloat(B::GAMMA, 0), -1.f);
    // A new map's browser starts at the file chosen last.
    auto* other = new B();
    other->isNewMap = false;
    // No choice is prepared, so the browser is cancelled; only the place it started from is of
    // interest.
    other->browseForFile();
    EXPECT_EQ(Host::fromHost(Host::TheManager->LastFileInputStart()), grid().str());
    other->MaybeAutoDelete();
    host->setQuiet(true);
    // "Reload" reads the file again at the next update.
    update();
    // The flag has to be clear before the click, or the check after it would prove nothing.
    EXPECT_FALSE(map->isReloadPending());
    run("click 5775");
    EXPECT_TRUE(map->isReloadPending());
    update();
    // The offset spinner writes the block and the UV generator at once.
    run("spinner 5773 0.25");
    EXPECT_EQ(map->pblock->GetPoint3(B::UVW_OFFSET, 0).x, 0.25f);
    EXPECT_EQ(static_cast<Host::StdUVGen*>(map->GetTheUVGen())->GetUOffs(0), 0.25f);
    // Real-world scale relabels the grid.
    EXPECT_EQ(text(B::IDC_LABEL_TILING), "Tiling:");
    // The click toggles the box; a second one further down returns the grid to tiling.
    run("click 5782");
    EXPECT_EQ(map->pblock->GetInt(B::REAL_WORLD_SCALE, 0), 1);
    EXPECT_EQ(text(B::IDC_LABEL_U), "Width:");
    EXPECT_EQ(text(B::IDC_LABEL_V), "Height:");
    EXPECT_EQ(text(B::IDC_LABEL_TILING), "Size:");
    run("click 5782");
    EXPECT_EQ(text(B::IDC_LABEL_U), "U:");
    // Dropped files: the first one is loaded at once; nothing dropped changes nothing.
    Velmix::Testing::writeBytes(folder / u"copy.png", Velmix::Testing::readBytes(grid()));
    const std::u16string copy = Host::toHost((folder / u"copy.png").str());
    // The paths are in quotes so that a folder name with spaces stays one argument. The second
    // file is there to show that it is ignored.
    run(("dropfile \"" + Host::fromHost(copy).toUtf8() + "\" \"" + grid().str().toUtf8() + "\"").c_str());
    EXPECT_EQ(Host::MSTR(map->pblock->GetStr(B::FILENAME, 0)), copy);
    EXPECT_TRUE(map->isLoaded());
    EXPECT_EQ(map->displayName(), String(u"copy.png"));
    // An empty drop is accepted by the window, yet it must not clear the file name.
    EXPECT_TRUE(Host::UiDropFiles(rollout, {}));
    EXPECT_EQ(Host::MSTR(map->pblock->GetStr(B::FILENAME, 0)), copy);
    // A window that does not accept files refuses them.
    const Host::LONG_PTR style = Host::GetWindowLongPtr(rollout, Host::GWL_EXSTYLE);
    // Only the bit for accepting files is taken away, and the saved style is put back for the
    // steps after this.
    Host::SetWindowLongPtr(rollout, Host::GWL_EXSTYLE, style & ~Host::WS_EX_ACCEPTFILES);
    EXPECT_FALSE(Host::UiDropFiles(rollout, {Host::toHost(grid().str())}));
    Host::SetWindowLongPtr(rollout, Host::GWL_EXSTYLE, style);
    // "View Image" shows the whole image in the crop/place window.
    run("click 5802");
    ASSERT_NE(bitmapTexDialog().viewBitmap(), nullptr);
    EXPECT_TRUE(bitmapTexDialog().viewBitmap()->IsDisplayed());
    // Closing the editor has to end the rollout's side as well: the map forgets its dialog and the
    // image window's bitmap is released.
    editor.Close();
    EXPECT_EQ(map->paramDialog, nullptr);
    EXPECT_EQ(bitmapTexDialog().viewBitmap(), nullptr);
}

// The menu acts on the file as resolved on disk. With a missing file or none chosen, picking an
// entry must lead to no request at all.
TEST_F(BitmapTexTest, TheLoadButtonsMenuRevealsOrOpensTheResolvedFile) {
    load(grid().str());
    const String resolved = map->getResolvedFileName(0);
    ASSERT_FALSE(resolved.isEmpty());
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(map));
    Host::UiScript script(editor.Rollup(), &editor);
    std::vector<std::pair<Host::ShellRequest, std::string>> requests;
    // The hook takes the place of the system's shell: it notes the request and reports success, so
    // no window opens during the test.
    Host::SetShellHook([&](Host::ShellRequest request, const Host::MSTR& path) {
        requests.emplace_back(request, Host::fromHost(path).toUtf8());
        return true;
    });
    host->setQuiet(false);
    using Requests = std::vector<std::pair<Host::ShellRequest, std::string>>;
    const struct {
        // An entry is picked by its index or its text. "cancel" closes the menu, and so does a
        // right click with no pick prepared.
        const char* script;
        String file;
        Requests expected;
    } cases[] = {
        {"menu 0; rightclick 5754", grid().str(), {{Host::ShellRequest::SHOW_IN_FOLDER, resolved.toUtf8()}}},
        {"menu Open; rightclick 5754", grid().str(), {{Host::ShellRequest::OPEN_FILE, resolved.toUtf8()}}},
        {"menu cancel; rightclick 5754", grid().str(), {}},
        {"rightclick 5754", grid().str(), {}},
        {"menu 1; rightclick 5754", (folder / u"gone.png").str(), {}},
        {"menu 1; rightclick 5754", String(Host::NULL_ASSET_TEXT), {}},
    };
    for (const auto& c : cases) {
        requests.clear();
        // The name is changed without an update, so the menu has to resolve the current name and
        // not rely on the image loaded earlier.
        map->pblock->SetValue(B::FILENAME, 0, Host::toHost(c.file).c_str());
        // The browser would change the file: a right click must not open it.
        Host::TheManager->SetFileInputChoice(u"/elsewhere.png");
        Host::MSTR error;
        EXPECT_TRUE(script.runAll(Host::toHost(String(c.script)), error)) << c.script << ": " << Host::fromHost(error).toUtf8();
        EXPECT_EQ(requests, c.expected) << c.script << " on " << c.file.toUtf8();
        EXPECT_EQ(Host::fromHost(map->pblock->GetStr(B::FILENAME, 0)), c.file) << c.script;
        // Both entries are offered in each case, also when there is no file for them to act on.
        EXPECT_EQ(Host::LastPopupMenuItems(), (std::vector<Host::MSTR>{u"Reveal location in Explorer", u"Open"}));
        Host::BitmapInfo unused;
        // Succeeds only if the choice is still waiting, which proves that no browser took it. It
        // also clears the choice for the next case.
        EXPECT_TRUE(Host::TheManager->SelectFileInputEx(&unused, nullptr)) << c.script << ": the browser was not asked";
    }
    Host::MSTR error;
    // A menu command without an entry is an error, not a cancelled menu.
    EXPECT_FALSE(script.run(u"menu", error));
    host->setQuiet(true);
    editor.Close();
}


/// The toolkit for the window cases (started only with a display).
struct WindowToolkit : WindowTestApp {
    using WindowTestApp::SetUpTestSuite;
    using WindowTestApp::TearDownTestSuite;
    // Makes the base's flag readable for the tests; it is false when there is no display to start
    // the toolkit on.
    static bool started() { return s_started; }
};

// The same fixture with a window toolkit around it. A test has to cover both situations, with a
// display and without, and asks headless() which one it is in.
class BitmapTexWindowTest : public BitmapTexTest {
public:
    // The toolkit first: the library then finds it running.
    static void SetUpTestSuite() {
        // Reversing these two would start the library before there is a toolkit for it to find.
        WindowToolkit::SetUpTestSuite();
        BitmapTexTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        // The reverse of the start: the library stops while the toolkit is still there.
        BitmapTexTest::TearDownTestSuite();
        WindowToolkit::TearDownTestSuite();
    }
    /// No display: the cases check what a user without one gets.
    static bool headless() { return !WindowToolkit::started(); }
};

// The whole way from a mouse drag in the image window through the crop callback and the block to
// the sampled colour. Without a display the test ends early, after checking that the missing
// window does no harm.
TEST_F(BitmapTexWindowTest, ViewImageCropsByDraggingOverTheWholeImage) {
    load(grid().str());
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(map));
    Host::UiScript script(editor.Rollup(), &editor);
    Host::MSTR error;
    ASSERT_TRUE(script.runAll(u"click 5796; click 5802", error)) << Host::fromHost(error).toUtf8();
    Host::Bitmap* shown = bitmapTexDialog().viewBitmap();
    ASSERT_NE(shown, nullptr);
    Host::BitmapWindow* window = shown->DisplayWindow();
    if (headless()) {
        // The image is shown without its window; the crop stays the whole image.
        EXPECT_EQ(window, nullptr);
        EXPECT_TRUE(shown->IsDisplayed());
        // Nobody can drag without a window, so the rectangle has to be the full image still.
        EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_U, 0), 0.f);
        EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_WIDTH, 0), 1.f);
        editor.Close();
        return;
    }
    ASSERT_NE(window, nullptr);
    // Gives the new window time to appear and lay itself out before the drag aims at image pixels.
    Testing::pumpEvents(50);
    // The top right quarter of the 4 x 4 image.
    ASSERT_TRUE(Host::BitmapWindowDrag(window, 2, 0, 3, 1));
    Testing::pumpEvents(20);
    EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_U, 0), 0.5f);
    EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_V, 0), 0.f);
    EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_WIDTH, 0), 0.5f);
    EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_HEIGHT, 0), 0.5f);
    EXPECT_EQ(map->pblock->GetInt(B::CLIPPING_MODE, 0), 0);
    // The map now samples the quarter as its whole texture.
    map->pblock->SetValue(B::INTERPOLATION, 0, 2);
    map->pblock->SetValue(B::GAMMA, 0, 1.f);
    update();
    // u = 0.5 + 0.25 * 0.5 = 0.625 is column 2, v = 0.5 + 0.75 * 0.5 = 0.875 is the top row.
    expectColor(at(0.25f, 0.75f), withAlpha(texel(2, 0), 1.f), 2e-5f, "cropped");
    // "Place" keeps the rectangle and places the image into it.
    ASSERT_TRUE(Host::BitmapWindowChoose(window, 1));
    EXPECT_EQ(map->pblock->GetInt(B::CLIPPING_MODE, 0), 1);
    EXPECT_EQ(map->pblock->GetFloat(B::CLIPPING_U, 0), 0.5f);
    editor.Close();
    // Lets the events of the closing window run while the map and the host still exist.
    Testing::pumpEvents(20);
}

} // namespace
} // namespace Velmix

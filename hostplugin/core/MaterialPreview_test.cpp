// Material-editor sample renders: the preview settings, the size of the sample object, and the
// sample render of the host's material editor, which ends with the preview's passes whatever the
// production settings say and shows the material.

#include "hostplugin/core/MaterialPreview.h"

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "core/api/SettingIds.h"
#include "host/materials/Bitmap.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/ui/HostWindows.h"
#include "host/ui/MaterialEditor.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace Velmix {
namespace {

using Testing::RendererFixture;

// Gives each test a renderer of its own on top of the base fixture. The tests use two settings
// objects: the renderer's stand for production, while the environment's are those a sample render
// works with, so a check on one also shows that the other was left alone or replaced.
class MaterialPreviewTest : public RendererFixture {
public:
    void SetUp() override {
        // The base runs first because the host that the tests use comes from it.
        RendererFixture::SetUp();
        renderer = makeRenderer();
    }
    VelmixMax* renderer = nullptr;
};

// Calls the copy directly, without a render, and compares each setting it writes.
TEST_F(MaterialPreviewTest, PreviewSettingsKeepTheEditorsOwnAndSetAQuickRenderThatEnds) {
    MaxSettings& source = renderer->settings();
    // These four must arrive unchanged, so the table below repeats their values.
    source.set(RendererSetting::MTL_EDITOR_QUALITY, PropertyValue(5.f));
    source.set(RendererSetting::MTL_EDITOR_CUSTOM, PropertyValue(true));
    source.set(RendererSetting::MTL_EDITOR_LIGHTS_INTENSITY, PropertyValue(2.f));
    source.set(RendererSetting::MTL_EDITOR_LIGHTS_SIZE, PropertyValue(0.5f));
    // Production settings that would never end, and values the preview replaces.
    source.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(0));
    source.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(0));
    // The depth differs from the preview's 6, so a copy of the source's value would show up.
    source.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(25));
    MaxSettings& preview = MaxEnvironment::get()->settings();
    // The target starts with a limit other than 0. The 0 expected below therefore proves that the
    // copy overwrites what the environment held.
    preview.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(3600000));
    copyPreviewSettingsFrom(preview, source);

    const struct {
        int id;
        PropertyValue expected;
    } cases[] = {
        {RendererSetting::MTL_EDITOR_QUALITY, PropertyValue(5.f)},
        {RendererSetting::MTL_EDITOR_CUSTOM, PropertyValue(true)},
        {RendererSetting::MTL_EDITOR_LIGHTS_INTENSITY, PropertyValue(2.f)},
        {RendererSetting::MTL_EDITOR_LIGHTS_SIZE, PropertyValue(0.5f)},
        {Setting::SHADING_RENDER_ENGINE, PropertyValue(2)},
        {Setting::SHADING_PRIMARY_SOLVER, PropertyValue(1)},
        {Setting::SHADING_SECONDARY_SOLVER, PropertyValue(1)},
        {Setting::LIGHTS_SAMPLING_MODE, PropertyValue(1)},
        {Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1)},
        {Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(0)},
        {Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(6)},
        {Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(100)},
        {Setting::SHADING_EXIT_COLOR, PropertyValue(0.f, 0.f, 0.f)},
        {RendererSetting::BG_COLOR, PropertyValue(0.25f, 0.25f, 0.25f)},
        {Setting::SHADING_MAX_SAMPLE_INTENSITY, PropertyValue(3.f)},
        {Setting::LIGHTS_SAMPLES_MULT, PropertyValue(2.f)},
        {Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION, PropertyValue(2.f)},
        {Setting::SYSTEM_THREAD_PRIORITY, PropertyValue(-1)},
        {Setting::SHADING_GI_TO_AA_RATIO, PropertyValue(32)},
        {Setting::IMAGE_PREFILTER_TYPE, PropertyValue(3)},
        {Setting::IMAGE_PREFILTER_WIDTH, PropertyValue(1.5f)},
    };
    for (const auto& c : cases) {
        // The check does not stop the loop, so one run reports each wrong setting by its id.
        EXPECT_EQ(preview.get(c.id), c.expected) << "setting " << c.id;
    }
    // The source keeps its own values.
    EXPECT_EQ(source.get(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 0);
    // 25 here and 6 in the preview show that the two objects share no storage for this value.
    EXPECT_EQ(source.get(Setting::SHADING_MAX_RAY_DEPTH).getInt(), 25);
}

// Each case builds a scene that leads previewSampleSize into a different branch: box, other mesh,
// 840 faces, and no mesh.
TEST_F(MaterialPreviewTest, TheSampleSizeFollowsTheSampleObject) {
    struct Case {
        const char* what;
        std::function<void(RendererFixture&)> make;
        float size;
    };
    const Case cases[] = {
        {"a box of side 20: its largest extent x 1.55 / 2", [](RendererFixture& f) { f.call("createBox(\"S\", 20)"); },
         15.5f},
        {"a sphere of radius 10: its height x 1.33 / 2", [](RendererFixture& f) { f.call("createSphere(\"S\", 10)"); },
         13.3f},
        {"840 faces reaching down to z = -12: the depth below 0",
         [](RendererFixture& f) {
             Host::TriObject* object = Host::CreateNewTriObject();
             // Two vertices are enough, since they span the bounding box and the faces are only
             // counted. The height is 42, so the general formula would give 27.93 instead of 12,
             // and a wrong branch cannot pass.
             object->mesh.setNumVerts(2);
             object->mesh.verts[0] = Host::Point3(-5, -5, -12);
             object->mesh.verts[1] = Host::Point3(5, 5, 30);
             object->mesh.setNumFaces(840);
             f.host->CreateObjectNode(object, u"S");
         },
         12.f},
        {"no mesh at all", [](RendererFixture& f) { f.call("createOmniLight(\"L\", [1, 1, 1], 1)"); }, 100.f},
    };
    for (const Case& c : cases) {
        // The search returns the first mesh it meets, so an object left from the previous case
        // could be measured instead. The last case even needs a scene with no mesh.
        host->resetScene();
        c.make(*this);
        // The tolerance absorbs the rounding of the float factors.
        EXPECT_NEAR(previewSampleSize(host->GetRootNode()), c.size, 1e-3f) << c.what;
    }
}

// Renders through the editor itself, once with the host's sample scene and once with the custom
// one, and judges the picture by its colours.
TEST_F(MaterialPreviewTest, ASampleRenderEndsWithThePreviewPassesAndShowsTheMaterial) {
    call("createSphere(\"Ball\", 20)");
    call("createStandardMaterial(\"Ball\", [0.9, 0.05, 0.05], \"\")");
    Host::Mtl* red = host->GetINodeByName(u"Ball")->GetMtl();
    ASSERT_NE(red, nullptr);
    // The production render would never end.
    renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(0));
    // With both limits at 0, a sample that took over the production values would hang this test
    // rather than fail a check.
    renderer->settings().set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(0));
    Host::HostMtlEditor& editor = host->materialEditor();
    // The pixel positions read below assume this size.
    ASSERT_TRUE(editor.SetSampleSize(48));
    editor.Open(red);
    // Makes sure the active slot holds this material, so that a wrong colour later points to the
    // render and not to the slot.
    ASSERT_EQ(editor.GetSlotMaterial(editor.ActiveSlot()), red);

    for (const bool custom : {false, true}) {
        renderer->settings().set(RendererSetting::MTL_EDITOR_CUSTOM, PropertyValue(custom));
        Host::MSTR error;
        Host::Bitmap* image = editor.RenderSample(editor.ActiveSlot(), error);
        ASSERT_NE(image, nullptr) << (custom ? "custom preview scene: " : "host sample scene: ")
                                  << Host::fromHost(error).toUtf8();
        EXPECT_EQ(image->Width(), 48);
        EXPECT_EQ(image->Height(), 48);
        // Read from the environment's settings, where the sample's values are written. The
        // renderer's own limit is still 0 at this point.
        EXPECT_EQ(MaxEnvironment::get()->settings().get(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 1);
        // The sphere's middle is red; the corners are not the sphere.
        double r = 0, g = 0, b = 0;
        Host::BMM_Color_fl pixel;
        int n = 0;
        // The block covers 20 to 27 in both directions, 64 pixels around the centre of the 48 x 48
        // image. Averaging them evens out the noise of a single pass.
        for (int y = 20; y < 28; ++y) {
            for (int x = 20; x < 28; ++x) {
                image->GetPixels(x, y, 1, &pixel);
                r += pixel.r;
                g += pixel.g;
                b += pixel.b;
                ++n;
            }
        }
        EXPECT_GT(r / n, 0.05) << "custom " << custom;
        // Sums serve as well as means, because the pixel count cancels out. The material's red is
        // 18 times its green and blue, so a factor of 4 leaves room for highlights and light from
        // the surroundings.
        EXPECT_GT(r, 4.0 * g) << "custom " << custom;
        EXPECT_GT(r, 4.0 * b) << "custom " << custom;
        image->GetPixels(1, 1, 1, &pixel);
        // With green at 0.2 the red must stay below 0.42. The added 0.02 lets a nearly black
        // corner pass, where a bare ratio would fail on noise.
        EXPECT_LT(pixel.r, 2.f * pixel.g + 0.02f) << "custom " << custom << ": the corner shows no red sphere";
    }
    // The production settings are what they were.
    EXPECT_EQ(renderer->settings().get(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 0);

    Host::MSTR error;
    // Nothing was opened in slot 1, so the call returns null and explains it in the error string.
    EXPECT_EQ(editor.RenderSample(1, error), nullptr);
    EXPECT_EQ(Host::fromHost(error).toUtf8(), "the sample slot is empty");
}

// A slot that shows its background hands the renderer an environment map: the product's
// studio puts its checker on the backdrop then, and only then.
TEST_F(MaterialPreviewTest, TheSlotsBackgroundSwitchesTheStudiosChecker) {
    call("createSphere(\"Ball\", 20)");
    call("createStandardMaterial(\"Ball\", [0.9, 0.05, 0.05], \"\")");
    // The checker belongs to the core's studio, so the custom scene has to be on.
    renderer->settings().set(RendererSetting::MTL_EDITOR_CUSTOM, PropertyValue(true));
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.SetSampleSize(48));
    editor.Open(host->GetINodeByName(u"Ball")->GetMtl());
    // The background starts switched off, which makes the first round below the plain case.
    EXPECT_FALSE(editor.SampleBackground(editor.ActiveSlot()));
    // An index equal to SAMPLE_SLOTS is outside the slots and must be refused.
    EXPECT_FALSE(editor.SetSampleBackground(Host::HostMtlEditor::SAMPLE_SLOTS, true));
    // The backdrop's spread of brightness over the top rows, with the background off and on.
    std::vector<double> spreads;
    // The order matters: the plain backdrop lands in spreads[0] and the checker in spreads[1].
    for (const bool shown : {false, true}) {
        ASSERT_TRUE(editor.SetSampleBackground(editor.ActiveSlot(), shown));
        Host::MSTR error;
        Host::Bitmap* image = editor.RenderSample(editor.ActiveSlot(), error);
        ASSERT_NE(image, nullptr) << Host::fromHost(error).toUtf8();
        double sum = 0, squares = 0;
        int n = 0;
        Host::BMM_Color_fl pixel;
        // Ten rows of 48 pixels give 480 samples from the top edge of the picture.
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 48; ++x) {
                image->GetPixels(x, y, 1, &pixel);
                const double v = pixel.r + pixel.g + pixel.b;
                sum += v;
                squares += v * v;
                ++n;
            }
        }
        // This is the variance, the mean of the squares less the square of the mean. An even
        // backdrop gives 0; one half at 1 and the other at 2 gives 2.5 - 2.25 = 0.25.
        spreads.push_back(squares / n - (sum / n) * (sum / n));
    }
    // The small constant keeps the check strict when the plain backdrop has no spread at all: the
    // checker must then still exceed 0.0001.
    EXPECT_GT(spreads[1], 4.0 * spreads[0] + 1e-4) << "off " << spreads[0] << ", on " << spreads[1];
}

// A global, because the window procedure is a plain function and cannot capture the test's locals.
bool g_messageHandled = false;

// Notes the probe message and answers 0 to everything, so other messages that reach the window
// leave the flag alone.
Host::LRESULT recordMessage(Host::HWND, unsigned message, Host::WPARAM, Host::LPARAM) {
    if (message == Host::WM_USER + 7) {
        g_messageHandled = true;
    }
    return 0;
}

// Shows that the host's message queue is served during a sample render, so the host does not
// freeze until the picture is done.
TEST_F(MaterialPreviewTest, TheHostsMessagesRunWhileASampleRenders) {
    call("createSphere(\"Ball\", 20)");
    call("createStandardMaterial(\"Ball\", [0.9, 0.05, 0.05], \"\")");
    // Thirty passes of the preview studio: the sample renders for a while.
    renderer->settings().set(RendererSetting::MTL_EDITOR_CUSTOM, PropertyValue(true));
    // With the custom scene this quality becomes the pass limit, as the check of 30 near the end
    // confirms.
    renderer->settings().set(RendererSetting::MTL_EDITOR_QUALITY, PropertyValue(30.f));
    // The class must be registered before a window can be created by its name.
    Host::RegisterHostWindowClass(u"SampleMessageProbe", recordMessage, nullptr);
    Host::HWND window = Host::CreateHostWindowAt(u"SampleMessageProbe", u"", nullptr, 0, 0, 0, 0);
    g_messageHandled = false;
    // Posting only queues the message. The test never runs a message loop itself, so the flag can
    // be set only if RenderSample dispatches messages while it works.
    ASSERT_TRUE(Host::PostHostMessage(window, Host::WM_USER + 7, 0, 0));
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.SetSampleSize(32));
    editor.Open(host->GetINodeByName(u"Ball")->GetMtl());
    Host::MSTR error;
    ASSERT_NE(editor.RenderSample(editor.ActiveSlot(), error), nullptr) << Host::fromHost(error).toUtf8();
    EXPECT_TRUE(g_messageHandled) << "the message waited for the sample";
    // The single pass set by copyPreviewSettingsFrom has been replaced by the studio's value, so
    // the render really was a longer one.
    EXPECT_EQ(MaxEnvironment::get()->settings().get(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 30);
    Host::DestroyHostWindow(window);
}

// Two renderers of the same class hold different qualities, 2 and 5, and the value that reaches
// the environment tells whose settings were used.
TEST_F(MaterialPreviewTest, TheEditorSettingsComeFromTheProductionRendererWhenItIsThisRenderer) {
    call("createSphere(\"Ball\", 20)");
    call("createStandardMaterial(\"Ball\", [0.9, 0.05, 0.05], \"\")");
    renderer->settings().set(RendererSetting::MTL_EDITOR_QUALITY, PropertyValue(2.f));
    // A second renderer of the class, not the production one, renders the sample.
    Host::ClassDesc* desc = Host::GetClassDirectory().FindClass(Host::RENDERER_CLASS_ID, renderer->ClassID());
    // The class is looked up by the renderer's own id, and creating an instance needs its
    // descriptor.
    ASSERT_NE(desc, nullptr);
    // The dynamic cast gives null for an object of another class, which the next check catches.
    auto* sampler = dynamic_cast<VelmixMax*>(static_cast<Host::Animatable*>(desc->Create(0)));
    ASSERT_NE(sampler, nullptr);
    sampler->settings().set(RendererSetting::MTL_EDITOR_QUALITY, PropertyValue(5.f));
    // Drives a whole sample render by hand, in the order Open, Render, Close, because the editor
    // would pick its own renderer. A failed assertion inside leaves only the lambda, and the test
    // goes on with the check after the call.
    const auto renderSample = [&] {
        Host::RendParams params;
        // This flag marks the render as a material-editor sample; without it the preview settings
        // would not be expected to apply.
        params.inMtlEdit = 1;
        params.width = 16;
        params.height = 16;
        Host::ViewParams view;
        ASSERT_TRUE(sampler->Open(host->GetRootNode(), nullptr, &view, params, nullptr, nullptr, 0, nullptr));
        Host::BitmapInfo info;
        info.SetWidth(16);
        info.SetHeight(16);
        // The bitmap is owned here and freed when the lambda returns, after the renderer has been
        // closed.
        std::unique_ptr<Host::Bitmap> image(Host::GetBitmapManager()->Create(&info));
        Host::FrameRendParams frame;
        EXPECT_TRUE(sampler->Render(0, image.get(), frame, nullptr, nullptr, &view));
        sampler->Close(nullptr, nullptr);
    };
    // A reference, not a copy, so each check below sees what the latest render wrote.
    const MaxSettings& preview = MaxEnvironment::get()->settings();
    renderSample();
    // The production renderer is of the same class, so its 2 wins over the sampler's 5.
    EXPECT_EQ(preview.get(RendererSetting::MTL_EDITOR_QUALITY).getFloat(), 2.f) << "the production renderer's";
    // Another production renderer: the sample renderer's own.
    ASSERT_TRUE(host->assignRendererByName(u"Background Renderer"));
    renderSample();
    // The production renderer is now of another class and has no such settings to offer, so the
    // sampler falls back to its own.
    EXPECT_EQ(preview.get(RendererSetting::MTL_EDITOR_QUALITY).getFloat(), 5.f) << "the sample renderer's own";
    // The test created this instance itself and has to delete it.
    sampler->DeleteThis();
}

// Repeats the sample render from outside, as a separate process with the plugin loaded, and reads
// the result back from a file.
TEST(MaterialPreviewProgramTest, FakehostRendersTheSampleSlotOfTheEditedMaterial) {
    using namespace Testing;
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string image = folder + "/sample.png";
    // The timeout command ends a render that runs longer than 300 seconds and returns a non-zero
    // code, so an endless sample fails the exit check instead of blocking the tests.
    std::string line = "timeout 300 " + std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " +
                       shellQuoted(folder + "/cfg") + " --load " + shellQuoted(VELMIX_MAX_PLUGIN) +
                       " --renderer VelmixRenderer";
    // The calls run in this order: the sphere has to exist before a material can be assigned to it
    // by name. The two zero limits again describe a production render without an end.
    for (const char* call : {"fakehost.createSphere(\"Ball\", 20)",
                             "fakehost.createStandardMaterial(\"Ball\", [0.9, 0.05, 0.05], \"\")",
                             "fakehost.setRendererParameter(\"progressive.passLimit\", \"0\")",
                             "fakehost.setRendererParameter(\"progressive.timeLimit\", \"0\")"}) {
        // The calls contain quotes, brackets and spaces, so each must be quoted to reach the
        // program as one argument.
        line += " --call " + shellQuoted(call);
    }
    const ProgramRun run =
        runProgram(line + " --edit-material Ball --sample-size 40 --mtl-preview " + shellQuoted(image));
    // Stops here on failure, since there would be no valid picture to read.
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Rendered the sample of Ball material into " + image + " (40 x 40)"), std::string::npos)
        << run.output;
    // The format follows from the file name, here a PNG.
    const Image picture(FilePath(String::fromUtf8(image)), ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(picture.descriptor().width, 40);
    // One pixel at the centre of the 40 x 40 picture is enough, as the sphere covers the middle.
    const Rgb middle = picture.getRgba(20, 20);
    EXPECT_GT(middle.r(), 0.1f);
    EXPECT_GT(middle.r(), 4.f * middle.g());
    EXPECT_GT(middle.r(), 4.f * middle.b());

    // Without a material open there is no sample to render.
    const ProgramRun none = runProgram(std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " +
                                       shellQuoted(folder + "/cfg") + " --mtl-preview " + shellQuoted(image));
    // The picture of the first run still lies in the folder, so its presence would prove nothing.
    // The exit code and the message are checked instead.
    EXPECT_EQ(none.code, 1) << none.output;
    EXPECT_NE(none.output.find("the sample slot is empty"), std::string::npos) << none.output;
}

} // namespace
} // namespace Velmix

// The renderer as the host drives it: frames rendered through Open, Render and Close into the
// host's output file, the checks and string options of a job, a cancel from the host's progress
// display, jobs that arrive while another render runs, and the capability answers.

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "base/thread/Scheduler.h"
#include "base/thread/ThreadUtils.h"
#include "core/api/ICore.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "host/app/RenderElements.h"
#include "host/app/TabDialogs.h"
#include "host/materials/Bitmap.h"
#include "host/materials/BitmapPager.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Notifications.h"
#include "host/ui/Dialogs.h"
#include "hostplugin/renderElements/RenderElements.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/PendingRenderRequests.h"
#include "hostplugin/velmixApi/RenderRecord.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

namespace Velmix {
namespace {

using namespace Testing;

/// Answers "go on" for the first calls, then "abort"; remembers when it first said "abort".
class AbortingProgress : public Host::RendProgressCallback {
public:
    explicit AbortingProgress(int callsBeforeAbort) : m_left(callsBeforeAbort) {}
    void SetTitle(const Host::MCHAR*) override {}
    int Progress(int, int) override {
        if (m_left-- > 0) {
            return Host::RENDPROG_CONTINUE;
        }
        if (!aborted) {
            aborted = std::chrono::steady_clock::now();
        }
        return Host::RENDPROG_ABORT;
    }

    std::optional<std::chrono::steady_clock::time_point> aborted;

private:
    int m_left;
};

class RendererTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
        renderer->settings().set(RendererSetting::BG_SOURCE, PropertyValue(0));
        renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(4));
        host->SetRendWidth(40);
        host->SetRendHeight(30);
        output = folder / "frame.exr";
        host->GetRendFileBI().SetName(Host::toHost(output.genericStr()));
    }
    void TearDown() override {
        Host::gammaMgr.Enable(1);
        Host::gammaMgr.SetDisplayGamma(2.2f);
        PendingRenderRequests::instance() = PendingRenderRequests();
        RendererFixture::TearDown();
    }

    /// A uniform colour written as an EXR texture.
    FilePath writeTexture(const Host::BMM_Color_fl& colour) {
        Host::BitmapInfo info;
        info.SetWidth(4);
        info.SetHeight(4);
        const FilePath path = folder / "texture.exr";
        info.SetName(Host::toHost(path.genericStr()));
        std::unique_ptr<Host::Bitmap> bitmap(Host::TheManager->Create(&info));
        const Host::BMM_Color_fl row[4] = {colour, colour, colour, colour};
        for (int y = 0; y < 4; ++y) {
            bitmap->PutPixels(0, y, 4, row);
        }
        EXPECT_TRUE(bitmap->Write(&info));
        return path;
    }
    /// A box with a red bitmap on the left, a sphere glowing green on the right, a light and a blue
    /// background; the camera looks at them from the front.
    Host::INode* buildScene() {
        Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, -60, 0), Host::Point3(0, 0, 0));
        const FilePath texture = writeTexture(Host::BMM_Color_fl{1.f, 0.f, 0.f, 1.f});
        addBox(*host, u"Box", 20.f, Host::Point3(-12, 0, 0))
            ->SetMtl(standardMaterial(u"Painted", Host::Color(1, 1, 1), Host::toHost(texture.genericStr())));
        Host::INode* ball = addSphere(*host, u"Ball", 8.f, Host::Point3(12, 0, 0), 24);
        auto* glow = standardMaterial(u"Glow", Host::Color(0, 0, 0));
        glow->SetSelfIllumColorOn(1);
        glow->SetSelfIllumColorAt(Host::Color(0.f, 2.f, 0.f), 0);
        ball->SetMtl(glow);
        auto* omni = new Host::OmniLight();
        host->CreateObjectNode(omni, u"Omni")->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, -30, 30)));
        host->SetBackGround(0, background);
        return camera;
    }
    Velmix::Bitmap<Rgb, 1> readOutput() {
        Velmix::Bitmap<Rgb, 1> colour;
        loadImage(output, colour, nullptr, ImageFormat::FROM_FILE_NAME);
        return colour;
    }

    VelmixMax* renderer = nullptr;
    FilePath output;
    const Host::Point3 background{0.2f, 0.3f, 0.6f};
};

TEST_F(RendererTest, TheHostSceneRendersIntoTheOutputFileWithItsMaterialsMapsAndBackground) {
    Host::INode* camera = buildScene();
    std::vector<int> notifications;
    auto record = [](void* param, Host::NotifyInfo* info) {
        static_cast<std::vector<int>*>(param)->push_back(info->intcode);
    };
    for (int code : {Host::NOTIFY_PRE_RENDER, Host::NOTIFY_POST_RENDER, Host::NOTIFY_PRE_RENDERFRAME,
                     Host::NOTIFY_POST_RENDERFRAME}) {
        Host::RegisterNotification(record, &notifications, code);
    }
    ASSERT_TRUE(host->RenderOneFrame(0, camera));
    const Velmix::Bitmap<Rgb, 1> image = readOutput();
    ASSERT_EQ(image.getSize(), Pixel(40, 30));
    // The corner sees the background: the host's bitmap and its EXR hold linear values, the
    // display gamma is the host's to apply.
    EXPECT_NEAR(image(1, 1).r(), background.x, 2e-3f);
    EXPECT_NEAR(image(1, 1).g(), background.y, 2e-3f);
    EXPECT_NEAR(image(1, 1).b(), background.z, 2e-3f);
    // The box shows its red bitmap, the ball its green glow.
    const Rgb box = image(10, 15);
    EXPECT_GT(box.r(), 2.f * box.g());
    EXPECT_GT(box.r(), 2.f * box.b());
    const Rgb ball = image(30, 15);
    EXPECT_GT(ball.g(), 2.f * ball.r());
    EXPECT_GT(ball.g(), 2.f * ball.b());

    EXPECT_EQ(notifications, (std::vector<int>{Host::NOTIFY_PRE_RENDER, Host::NOTIFY_PRE_RENDERFRAME,
                                               Host::NOTIFY_POST_RENDERFRAME, Host::NOTIFY_POST_RENDER}));
    for (int code : {Host::NOTIFY_PRE_RENDER, Host::NOTIFY_POST_RENDER, Host::NOTIFY_PRE_RENDERFRAME,
                     Host::NOTIFY_POST_RENDERFRAME}) {
        Host::UnRegisterNotification(record, &notifications, code);
    }
    // The host's light renders: nothing is left out.
    EXPECT_EQ(logged("cannot be rendered by this build"), 0);
    EXPECT_EQ(logged("VELMIX ERROR"), 0);
    EXPECT_EQ(PendingRenderRequests::instance().openRenders, 0);
    EXPECT_EQ(MaxEnvironment::get()->activeRender(), nullptr);
}

// A camera holding a value the core cannot render (only a damaged scene or render parameter holds
// one) is the scene's fault, not an internal error: an error naming the scene file, the camera
// and the value; nothing is rendered or written.
TEST_F(RendererTest, ACameraThatCannotBeRenderedIsReportedAsTheScenesFault) {
    buildScene();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Host::IParamBlock2* parameters = renderer->GetParamBlock(0);
    const float filmWidth = parameters->GetFloat(RendererSetting::DOF_SENSOR_WIDTH, 0);
    const struct {
        const Host::MCHAR* camera;
        std::function<void(Host::INode*)> damage;
        const char* reason;
    } cases[] = {
        {u"Wide", [&](Host::INode* node) { static_cast<Host::CameraObject*>(node->GetObjectRef())->SetFOV(0, nan); },
         "the field of view is not above 0 and below 180 degrees"},
        {u"Lost", [&](Host::INode* node) { node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(nan, 0, 0))); },
         "the origin or the target is not a finite point"},
        {u"Film", [&](Host::INode*) { parameters->SetValue(RendererSetting::DOF_SENSOR_WIDTH, 0, nan); },
         "the film width is not a finite number above 0"},
    };
    const FilePath scene = folder / "damaged.vxs";
    for (const auto& c : cases) {
        const std::string name = Host::fromHost(c.camera).toUtf8();
        SCOPED_TRACE(name);
        Host::INode* camera = addCamera(*host, c.camera, Host::Point3(0, -60, 0), Host::Point3(0, 0, 0));
        c.damage(camera);
        ASSERT_TRUE(host->SaveToFile(Host::toHost(scene.genericStr()).c_str()));
        std::filesystem::remove(output.nativeUtf8());
        EXPECT_FALSE(host->RenderOneFrame(0, camera));
        EXPECT_EQ(logged("VELMIX ERROR: Cannot render the scene file '" + scene.genericStr().toUtf8() + "': the camera " +
                         name + " has a value that cannot be rendered (" + c.reason + ")"),
                  1);
        EXPECT_FALSE(std::filesystem::exists(output.nativeUtf8()));
        parameters->SetValue(RendererSetting::DOF_SENSOR_WIDTH, 0, filmWidth);
    }
    EXPECT_EQ(logged("Internal error"), 0);
    EXPECT_EQ(MaxEnvironment::get()->activeRender(), nullptr);
}

TEST_F(RendererTest, WithoutACameraTheViewOfTheHostRenders) {
    buildScene();
    Host::Interface* hostInterface = host.get();
    ASSERT_TRUE(hostInterface->RenderOneFrame(0, nullptr));
    EXPECT_EQ(readOutput().getSize(), Pixel(40, 30));
}

// A cancel from the host's progress display ends the render within a refresh, whether it comes
// while the scene is translated or while the frame renders; the output is not written.
TEST_F(RendererTest, AnAbortFromTheHostEndsTheRenderQuickly) {
    Host::INode* camera = buildScene();
    for (int i = 0; i < 200; ++i) {
        addBox(*host, u"Extra", 1.f, Host::Point3(float(i % 20) * 2.f - 20.f, 20.f, float(i / 20) * 2.f - 10.f));
    }
    // Unlimited passes that never converge: only the abort ends the render.
    renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(0));
    renderer->settings().set(Setting::ADAPTIVITY_ENABLE, PropertyValue(false));
    // Workers at the test's own priority: at the default idle priority any other work on a loaded
    // machine can starve them between the abort and the end of their current pass.
    renderer->settings().set(Setting::SYSTEM_THREAD_PRIORITY, PropertyValue(int(Scheduler::PRIORITY_NORMAL)));
    for (int callsBeforeAbort : {1, 2, 4}) {
        SCOPED_TRACE(callsBeforeAbort);
        AbortingProgress progress(callsBeforeAbort);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(host->RenderOneFrame(0, camera, &progress));
        const auto end = std::chrono::steady_clock::now();
        EXPECT_LT(end - start, std::chrono::seconds(10));
        // The render ends within a refresh of the abort (one second, with room for a loaded machine).
        ASSERT_TRUE(progress.aborted);
        EXPECT_LT(end - *progress.aborted, std::chrono::seconds(2));
        EXPECT_FALSE(std::filesystem::exists(output.nativeUtf8()));
        EXPECT_EQ(MaxEnvironment::get()->activeRender(), nullptr);
        EXPECT_EQ(PendingRenderRequests::instance().openRenders, 0);
    }
    // The renderer renders again afterwards.
    renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
    EXPECT_TRUE(host->RenderOneFrame(0, camera));
}

TEST_F(RendererTest, StringOptionsApplyToTheJobAndEveryBadLineIsReported) {
    buildScene();
    renderer->settings().set(RendererSetting::STRING_OPTIONS,
                             PropertyValue(String("int lights.envResolution = 123\nint no.such.setting = 1\n\nnot a line")));
    Host::RendParams params;
    Host::ViewParams view;
    ASSERT_TRUE(renderer->Open(host->GetRootNode(), nullptr, &view, params, nullptr));
    EXPECT_EQ(renderer->settings().get(Setting::LIGHTS_ENV_RESOLUTION).getInt(), 123);
    renderer->Close(nullptr);
    // Close puts the settings without a parameter back to their defaults.
    EXPECT_EQ(renderer->settings().get(Setting::LIGHTS_ENV_RESOLUTION),
              PropertyDescriptor::get(Setting::LIGHTS_ENV_RESOLUTION)->defaultValue);
    EXPECT_EQ(logged("Invalid string option: int no.such.setting = 1"), 1);
    EXPECT_EQ(logged("Invalid string option: not a line"), 1);
    EXPECT_EQ(logged("Invalid string option: "), 2);
}

TEST(RendererThreads, TheThreadCountFollowsTheSettingAndTheMachine) {
    struct Case {
        int setting, processors, threads;
    } cases[] = {{0, 16, 16}, {10, 16, 10}, {-2, 16, 14}, {13, 16, 13}, {40, 16, 16}, {-20, 16, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(effectiveThreadCount(c.setting, c.processors), c.threads) << c.setting << " of " << c.processors;
    }
}

// The set-up checks of a production job: each case changes one thing and expects its message;
// none of them stops the render.
TEST_F(RendererTest, OpeningAJobReportsEachSetUpProblemOnce) {
    const int processors = Utils::getLogicalProcessorCount();
    struct Case {
        const char* name;
        std::function<void(MaxSettings&, Host::RendParams&)> change;
        std::vector<const char*> messages;
    };
    const Case cases[] = {
        {"defaults", [](MaxSettings&, Host::RendParams&) {}, {}},
        {"gamma off", [](MaxSettings&, Host::RendParams&) { Host::gammaMgr.Enable(0); },
         {"3ds max is configured to use incorrect gamma (1). Value of 2.2 is required"}},
        {"gamma 1.8", [](MaxSettings&, Host::RendParams&) { Host::gammaMgr.SetDisplayGamma(1.8f); },
         {"incorrect gamma (1.8)"}},
        {"gamma near 2.2", [](MaxSettings&, Host::RendParams&) { Host::gammaMgr.SetDisplayGamma(2.20005f); }, {}},
        {"one thread", [](MaxSettings& s, Host::RendParams&) { s.set(Setting::SYSTEM_NUM_THREADS, PropertyValue(1)); },
         processors > 3 ? std::vector<const char*>{"but Velmix is configured to use only 1 - rendering will not run at optimal speed."}
                        : std::vector<const char*>{}},
        {"bidirectional engine",
         [](MaxSettings& s, Host::RendParams&) { s.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(3)); },
         {"Render engine: Bidir/VCM is not yet production ready"}},
        {"no sample clamp",
         [](MaxSettings& s, Host::RendParams&) { s.set(Setting::SHADING_MAX_SAMPLE_INTENSITY, PropertyValue(0.f)); },
         {"Disabling 'max sample intensity'"}},
        {"high sample clamp",
         [](MaxSettings& s, Host::RendParams&) { s.set(Setting::SHADING_MAX_SAMPLE_INTENSITY, PropertyValue(150.f)); },
         {"Disabling 'max sample intensity'"}},
        {"sample clamp 100",
         [](MaxSettings& s, Host::RendParams&) { s.set(Setting::SHADING_MAX_SAMPLE_INTENSITY, PropertyValue(100.f)); },
         {}},
        {"black tint",
         [](MaxSettings& s, Host::RendParams&) { s.set(Setting::COLOR_MAP_TINT, PropertyValue(0.f, 0.f, 0.f)); },
         {"'Color tint' in Tone Mapping controls is set to black"}},
        {"distributed selection",
         [](MaxSettings& s, Host::RendParams& p) {
             s.set(RendererSetting::DR_ENABLE, PropertyValue(true));
             p.rendType = Host::RENDTYPE_SELECT;
         },
         {"'Area to render: Selected' is not compatible with distributed/command-line rendering.",
          "An empty scene will be rendered."}},
        {"distributed viewport selection",
         [](MaxSettings& s, Host::RendParams&) {
             s.set(RendererSetting::DR_ENABLE, PropertyValue(true));
             s.set(RendererSetting::RENDER_SELECTED_MODE, PropertyValue(1));
             s.set(RendererSetting::VFB_CLEAR_BETWEEN_RENDERS, PropertyValue(true));
         },
         {"'Render selected: Viewport selection' is not compatible"}},
        {"selection of nothing", [](MaxSettings&, Host::RendParams& p) { p.rendType = Host::RENDTYPE_SELECT; },
         {"An empty scene will be rendered."}},
        {"bitmap paging", [](MaxSettings&, Host::RendParams&) { Host::TheBitmapPager().SetPaging(1); },
         {"You have 3ds Max bitmap paging enabled. This is known to drastically reduce performance of textures while "
          "rendering."}},
    };
    buildScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmixMax* job = makeRenderer();
        Host::RendParams params;
        c.change(job->settings(), params);
        std::vector<int> before;
        for (const char* message : c.messages) {
            before.push_back(logged(message));
        }
        const int allBefore = logged("VELMIX");
        Host::ViewParams view;
        EXPECT_TRUE(job->Open(host->GetRootNode(), nullptr, &view, params, nullptr));
        job->Close(nullptr);
        Host::gammaMgr.Enable(1);
        Host::gammaMgr.SetDisplayGamma(2.2f);
        Host::TheBitmapPager().SetPaging(0);
        EXPECT_EQ(logged("VELMIX") - allBefore, int(c.messages.size()));
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(logged(c.messages[i]) - before[i], 1) << c.messages[i];
        }
    }
}

// The paging error's button switches paging off through the host's pager and says what to do;
// a slave's missing XRef files are listed in one error, the files present are not.
TEST_F(RendererTest, PagingIsSwitchedOffByItsButtonAndMissingXRefFilesAreListed) {
    Host::TheBitmapPager().SetPaging(1);
    const LogAttachment button = disablePagingButton();
    EXPECT_EQ(button.label, String("Disable paging"));
    (*button.action)();
    EXPECT_EQ(Host::TheBitmapPager().GetPaging(), 0);
    const std::vector<Host::MSTR> boxes = Host::MessageBoxesShown();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(Host::fromHost(boxes.back()).toUtf8().find("Bitmap paging disabled. You now have to save the scene and "
                                                          "restart 3ds Max."),
              std::string::npos);

    Host::INode* root = host->GetRootNode();
    EXPECT_FALSE(reportMissingXRefFiles(root));
    const std::string present = (folder / "present.vxs").nativeUtf8();
    std::ofstream(present) << "scene";
    root->AddXRefFile(Host::toHost(String::fromUtf8(present)));
    EXPECT_FALSE(reportMissingXRefFiles(root));
    root->AddXRefFile(u"/nowhere/a.vxs");
    root->AddXRefFile(u"/nowhere/b.vxs");
    EXPECT_TRUE(reportMissingXRefFiles(root));
    EXPECT_EQ(logged("There are missing XRef files:"), 1);
    EXPECT_EQ(logged("/nowhere/a.vxs"), 1);
    EXPECT_EQ(logged("/nowhere/b.vxs"), 1);
    EXPECT_EQ(logged("present.vxs"), 0);
}

// Jobs that arrive while a render of this plug-in is active: a material preview waits (grey
// sample) unless previews may interrupt, a production render asked for from the interactive
// session becomes a deferred request, and another job is accepted without preparation.
TEST_F(RendererTest, JobsThatArriveDuringAnActiveRenderWaitOrAreDeferred) {
    MaxEnvironment* environment = MaxEnvironment::get();
    RenderRecord active;
    active.core = environment->mainCore();
    environment->setActiveRender(&active);
    PendingRenderRequests& requests = PendingRenderRequests::instance();
    Host::ViewParams view;
    Host::FrameRendParams frame;

    renderer->settings().set(RendererSetting::INTERACTIVE_ENABLE_MTL_EDITOR, PropertyValue(false));
    Host::RendParams preview;
    preview.inMtlEdit = 1;
    Host::Bitmap sample(8, 8, true);
    EXPECT_FALSE(renderer->Open(host->GetRootNode(), nullptr, &view, preview, nullptr));
    EXPECT_EQ(requests.openRenders, 1);
    EXPECT_FALSE(renderer->Render(0, &sample, frame, nullptr));
    Host::BMM_Color_fl pixel;
    ASSERT_TRUE(sample.GetPixels(3, 3, 1, &pixel));
    EXPECT_EQ(pixel.r, 0.5f);
    EXPECT_EQ(pixel.a, 1.f);
    renderer->Close(nullptr);
    EXPECT_EQ(requests.openRenders, 0);

    // Another renderer takes over as the host's current one.
    VelmixMax* other = makeRenderer();
    Host::RendParams production;
    EXPECT_TRUE(other->Open(host->GetRootNode(), nullptr, &view, production, nullptr));
    EXPECT_TRUE(other->Render(0, &sample, frame, nullptr));
    other->Close(nullptr);
    EXPECT_EQ(requests.openRenders, 0);

    other->settings().set(RendererSetting::IS_INTERACTIVE, PropertyValue(true));
    EXPECT_FALSE(other->Open(host->GetRootNode(), nullptr, &view, production, nullptr));
    EXPECT_TRUE(requests.productionRenderPending);
    environment->setActiveRender(nullptr);
    other->settings().set(RendererSetting::IS_INTERACTIVE, PropertyValue(false));
    // Once nothing is open the host is asked for the production render.
    int rendered = 0;
    auto count = [](void* param, Host::NotifyInfo*) { ++*static_cast<int*>(param); };
    Host::RegisterNotification(count, &rendered, Host::NOTIFY_POST_RENDER);
    host->GetRendFileBI().SetName(u"");
    other->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
    host->ProcessEvents();
    Host::UnRegisterNotification(count, &rendered, Host::NOTIFY_POST_RENDER);
    EXPECT_FALSE(requests.productionRenderPending);
    EXPECT_EQ(rendered, 1);
}

TEST_F(RendererTest, TheRendererAnswersTheHostsCapabilityQueries) {
    const bool expected[] = {true, false, true, false, true, true};
    for (int code = 1; code <= 6; ++code) {
        EXPECT_EQ(renderer->HasRequirement(code), expected[code - 1]) << code;
    }
    EXPECT_THROW(renderer->HasRequirement(7), Exception);
    EXPECT_TRUE(renderer->IsStopSupported());
    EXPECT_TRUE(renderer->SupportsTexureBaking());
    EXPECT_TRUE(renderer->CompatibleWithAnyRenderElement());
    auto* own = static_cast<Host::IRenderElement*>(renderElementClassDesc(0)->Create(0));
    Host::MaxRenderElement hostElement;
    EXPECT_TRUE(renderer->CompatibleWithRenderElement(*own));
    EXPECT_FALSE(renderer->CompatibleWithRenderElement(hostElement));
    own->DeleteThis();
    EXPECT_EQ(Host::fromHost(renderer->GetVendorInformation()), "Velmix Renderer " + ICore::getLibVersion());
    EXPECT_NE(renderer->GetInterface(Host::ITabDialogObject::ID), nullptr);
    EXPECT_EQ(renderer->GetInterface(Host::Interface_ID(1, 2)), nullptr);
}

// A render region reaching past the image is clamped by the core alike for both hosts: a region
// render of the host whose corners lie outside the bitmap covers the pixels that the standalone
// covers for the same region settings (rendering a sample lit by a sky, so that every rendered
// pixel has colour), and no others.
TEST_F(RendererTest, AnOutOfRangeRegionCoversThePixelsTheStandaloneCovers) {
    constexpr int W = 64, H = 48;
    buildScene();
    renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
    Host::RendParams params;
    params.rendType = Host::RENDTYPE_REGION;
    Host::ViewParams view;
    Host::FrameRendParams frame;
    // Host rows run from the top: x from 40 to past the right edge, y from above the top edge to
    // row 18, which is image.region 40, 30, 5000, 148 of the settings (rows from the bottom).
    frame.regxmin = 40;
    frame.regxmax = 5000;
    frame.regymin = -100;
    frame.regymax = 18;
    Host::Bitmap bitmap(W, H, true);
    ASSERT_TRUE(renderer->Open(host->GetRootNode(), nullptr, &view, params, nullptr));
    EXPECT_TRUE(renderer->Render(0, &bitmap, frame, nullptr));
    renderer->Close(nullptr);

    const FilePath conf = folder / "region.conf";
    std::ofstream(conf.nativeUtf8()) << "int image.width = 64\nint image.height = 48\nint progressive.passLimit = 2\n"
                                        "int image.region.startX = 40\nint image.region.startY = 30\n"
                                        "int image.region.endX = 5000\nint image.region.endY = 148\nbool renderstamp.use = false\n";
    const FilePath standalone = folder / "standalone.png";
    const std::string command = std::string("cd '") + folder.nativeUtf8() + "' && '" + VELMIX_STANDALONE_EXE + "' '" +
                                VELMIX_SAMPLES_DIR + "/envlit/envlit.scn' -silent -c '" + conf.nativeUtf8() +
                                "' -o '" + standalone.nativeUtf8() + "' > standalone.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Image image(standalone, ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(image.descriptor().width, W);
    ASSERT_EQ(image.descriptor().height, H);

    int covered = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            Host::BMM_Color_fl pixel;
            ASSERT_TRUE(bitmap.GetPixels(x, y, 1, &pixel));
            const bool inHost = pixel.r + pixel.g + pixel.b + pixel.a > 0.f;
            // Host rows run from the top, the image's from the bottom; the PNG holds no alpha.
            const Rgb s = image.getRgba(x, H - 1 - y);
            const bool inStandalone = s.r() + s.g() + s.b() > 0.f;
            EXPECT_EQ(inHost, inStandalone) << x << " " << y;
            EXPECT_EQ(inHost, x >= 40 && y < 18) << x << " " << y;
            covered += inHost;
        }
    }
    EXPECT_EQ(covered, 24 * 18);
}

// The start notice of the outside geometry-object plug-ins, through fakehost with the host's
// record instancer and a plug-in of our own that publishes the other one: one notice per process, at the first job that opens (a
// material-editor preview too), none for the jobs after it, and none for an interface published
// where the renderer does not look.
TEST(RenderStartNoticeTest, TheFirstJobOfAProcessNoticesAnInstalledPluginOnce) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string frame = shellQuoted("fakehost.renderFrame(0)"), calls = shellQuoted("renderNoticeTest.calls()");
    const struct {
        const char* name;
        const char* module;
        std::string steps;
        std::vector<std::string> results;
    } cases[] = {
        {"two frames", VELMIX_NOTICE_MODULE, "--call " + calls + " --call " + frame + " --call " + calls +
                                                 " --call " + frame + " --call " + calls,
         {"0", "true", "1", "true", "1"}},
        {"a preview first", VELMIX_NOTICE_MODULE,
         "--edit-material Ball --mtl-preview " + shellQuoted(folder + "/sample.png") + " --call " + calls +
             " --call " + frame + " --call " + calls,
         {"Rendered the sample", "1", "true", "1"}},
        {"published elsewhere", VELMIX_NOTICE_MODULE_ELSEWHERE, "--call " + frame + " --call " + calls,
         {"true", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                           " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                           " --load " + shellQuoted(c.module) + " --renderer VelmixRenderer";
        for (const char* call : {"createSphere(\"Ball\", 10)", "createStandardMaterial(\"Ball\", [1, 1, 1], \"\")",
                                 "setRenderSize(16, 12)", "setRendererParameter(\"progressive.passLimit\", \"1\")"}) {
            line += " --call " + shellQuoted(std::string("fakehost.") + call);
        }
        const ProgramRun run = runProgram(line + " " + c.steps);
        ASSERT_EQ(run.code, 0) << run.output;
        std::size_t at = run.output.find("Render notice test plug-in");
        ASSERT_NE(at, std::string::npos) << run.output;
        for (const std::string& result : c.results) {
            const std::size_t found = run.output.find("\n" + result, at);
            ASSERT_NE(found, std::string::npos) << "missing " << result << " after offset " << at << "\n" << run.output;
            at = found + result.size() + 1;
        }
        // The host's record instancer answers the other row of the notice: once a process too.
        const ProgramRun counted = runProgram(line + " " + c.steps + " --call " +
                                              shellQuoted("recordInstancerClass.notices()"));
        ASSERT_EQ(counted.code, 0) << counted.output;
        EXPECT_EQ(counted.output.substr(counted.output.rfind('\n', counted.output.size() - 2) + 1), "1\n")
            << counted.output;
    }
}

} // namespace
} // namespace Velmix

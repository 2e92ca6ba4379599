// The core frame-buffer window shown for a render of the renderer plug-in: its buttons and
// requests reach the host (bitmaps, files, the renderer's settings, the system settings) and the
// render (cancel on close, restart on resize, resume from a file). Runs under a virtual display.

#include "base/platform/gui/NativeHandles.h"
#include "base/platform/gui/WindowTesting.h"
#include "core/api/ColorMappingParams.h"
#include "core/api/ICore.h"
#include "base/widgets/CustomDropdownButton.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/SettingIds.h"
#include "core/ui/VfbWindow/VfbFrame.h"
#include "core/ui/WxVfb.h"
#include "host/Bitmap.h"
#include "host/HostText.h"
#include "host/Notifications.h"
#include "hostplugin/core/PendingRenderRequests.h"
#include "hostplugin/maxApi/VelmixFp.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/FbWindow.h"

#include <filesystem>
#include <functional>

#include <wx/dialog.h>
#include <wx/filedlg.h>

namespace Velmix {
namespace {

using namespace Testing;
namespace fs = std::filesystem;

void click(wxWindow* button) {
    sendMouse(button, wxEVT_LEFT_DOWN, wxPoint(3, 3));
    sendMouse(button, wxEVT_LEFT_UP, wxPoint(3, 3));
}

/// What the renderer's settings said when a frame started.
struct FrameStart {
    int frames = 0;
    bool resumed = false;
    String resumeFile;
};
FrameStart g_start;
VelmixMax* g_renderer = nullptr;

void recordFrameStart(void*, Host::NotifyInfo*) {
    ++g_start.frames;
    g_start.resumed = g_renderer->settings().get(RendererSetting::IS_RESUMED).getBool();
    g_start.resumeFile = g_renderer->settings().get(RendererSetting::RESUME_FILENAME).getString();
}

class HostVfbWindowTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        if (!std::getenv("DISPLAY") || !isGuiRunning()) {
            GTEST_SKIP() << "no display";
        }
        renderer = g_renderer = makeRenderer();
        MaxSettings& settings = renderer->settings();
        settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
        settings.set(RendererSetting::VFB_TYPE, PropertyValue(2));
        host->SetBackGround(0, Host::Point3(0.2f, 0.4f, 0.6f));
        host->SetRendWidth(16);
        host->SetRendHeight(12);
        camera = addCamera(*host, u"Cam", Host::Point3(0, -50, 0), Host::Point3(0, 0, 0));
        Host::RegisterNotification(recordFrameStart, nullptr, Host::NOTIFY_PRE_RENDERFRAME);
        g_start = FrameStart();
    }
    void TearDown() override {
        if (renderer) {
            Host::UnRegisterNotification(recordFrameStart, nullptr, Host::NOTIFY_PRE_RENDERFRAME);
        }
        pumpEvents(10);
        PendingRenderRequests::instance() = PendingRenderRequests();
        RendererFixture::TearDown();
    }
    /// Renders (the window shows the render) and answers the core's window.
    VfbFrame& renderAndShow() {
        EXPECT_TRUE(host->RenderOneFrame(0, camera));
        VfbFrame* frame = static_cast<WxVfb*>(MaxEnvironment::get()->mainCore()->getVfb())->frame();
        EXPECT_NE(frame, nullptr);
        pumpUntil([frame] { return frame->IsShownOnScreen(); });
        return *frame;
    }
    /// Runs the action on the user-interface thread once the core's window shows the render.
    static void during(std::function<void()> action, int tries = 100000) {
        MaxEnvironment::get()->postTask([action = std::move(action), tries]() mutable {
            VfbFrame* frame = static_cast<WxVfb*>(MaxEnvironment::get()->mainCore()->getVfb())->frame();
            if (frame && frame->isRendering() && MaxEnvironment::get()->activeRender()) {
                action();
            } else if (tries > 0) {
                during(std::move(action), tries - 1);
            } else {
                ADD_FAILURE() << "the render did not show in the window";
            }
        });
    }
    String path(const char* name) { return (folder / name).genericStr(); }

    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
};

// ">Max" makes a host bitmap of the frame; Save writes the chosen file, Save All the main output
// beside it (a dot in a folder name is not the extension), Dump EXR a file the frame buffer can
// load again; what cannot be written is reported with its path.
TEST_F(HostVfbWindowTest, TheWindowsCommandsCopyAndSaveTheFrameThroughTheHost) {
    VfbFrame& frame = renderAndShow();
    IFrameBuffer* frameBuffer = MaxEnvironment::get()->mainFrameBuffer();
    const int kept = Host::DisplayedBitmapCount();
    click(frame.FindWindow(VfbFrame::ID_TO_HOST));
    ASSERT_EQ(Host::DisplayedBitmapCount(), kept + 1);
    Host::Bitmap* copy = Host::DisplayedBitmapAt(kept);
    EXPECT_EQ(Host::fromHost(copy->DisplayTitle()), "Copy of Velmix VFB");
    Host::BMM_Color_fl pixel;
    ASSERT_TRUE(copy->GetPixels(8, 6, 1, &pixel));
    EXPECT_NEAR(pixel.b, 0.6f, 2e-3f);
    EXPECT_NEAR(pixel.r, 0.2f, 2e-3f);

    fs::create_directories((folder / "v1.2").nativeUtf8());
    DialogAnswer dialogs;
    dialogs.answer = [&](wxDialog* dialog) {
        auto* file = dynamic_cast<wxFileDialog*>(dialog);
        file->SetPath(wxString::FromUTF8(path("dump.exr").toUtf8()));
        pumpUntil([file] { return !file->GetPath().empty(); });
        return int(wxID_OK);
    };
    struct Case {
        const char* name;
        std::function<void()> command;
        const char* file;
    } cases[] = {
        {"save",
         [&] {
             Host::TheManager->SetFileOutputChoice(Host::toHost(path("one.png")));
             click(frame.getSaveButton());
         },
         "one.png"},
        {"save all",
         [&] {
             Host::TheManager->SetFileOutputChoice(Host::toHost(path("v1.2/all.exr")));
             click(frame.getSaveButton()->item(0));
         },
         "v1.2/all.exr"},
        {"dump EXR", [&] { click(frame.getSaveButton()->item(1)); }, "dump.exr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.command();
        EXPECT_TRUE(fs::exists((folder / c.file).nativeUtf8()));
    }
    EXPECT_TRUE(frameBuffer->loadExr(folder / "dump.exr").hasValue());
    // Without an extension the name in the folder with a dot takes the suffixes at its end.
    Host::TheManager->SetFileOutputChoice(Host::toHost(path("v1.2/plain")));
    click(frame.getSaveButton()->item(0));
    EXPECT_EQ(logged("Cannot save the frame buffer: '" + path("v1.2/plain").toUtf8() + "'"), 1);
    EXPECT_FALSE(fs::exists((folder / "v1_.2").nativeUtf8()));

    // A folder that cannot take the file: a directory stands where the file would go.
    fs::create_directories((folder / "unwritable" / "dump.exr").nativeUtf8());
    dialogs.answer = [&](wxDialog* dialog) {
        auto* file = dynamic_cast<wxFileDialog*>(dialog);
        file->SetPath(wxString::FromUTF8(path("unwritable/dump.exr").toUtf8()));
        pumpUntil([file] { return !file->GetPath().empty(); });
        return int(wxID_OK);
    };
    click(frame.getSaveButton()->item(1));
    EXPECT_EQ(logged("Cannot write the EXR file '" + path("unwritable/dump.exr").toUtf8() + "'."), 1);
}

// The post-processing values go into the renderer's settings; the sidebar's state into the
// system settings; a resume from a file renders again with the resumed flag and that file.
TEST_F(HostVfbWindowTest, TheWindowsStateGoesBackToTheHost) {
    VfbFrame& frame = renderAndShow();
    Abstract::VfbCallbacks* callbacks = frame.getCallbacks();
    ASSERT_NE(callbacks, nullptr);
    ColorMappingParams params;
    params.highlightCompression = 0.5f;
    params.simpleExposure = 1.5f;
    params.colorTemp = 5000.f;
    params.contrast = 1.2f;
    params.iso = 400.f;
    params.blendAmount = 0.3f;
    callbacks->onColorMappingChanged(params);
    MaxSettings& settings = renderer->settings();
    EXPECT_FLOAT_EQ(settings.get(Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION).getFloat(), 0.5f);
    EXPECT_FLOAT_EQ(settings.get(Setting::COLOR_MAP_SIMPLE_EXPOSURE).getFloat(), 1.5f);
    EXPECT_FLOAT_EQ(settings.get(Setting::COLOR_MAP_COLOR_TEMP).getFloat(), 5000.f);
    EXPECT_FLOAT_EQ(settings.get(Setting::COLOR_MAP_CONTRAST).getFloat(), 1.2f);
    EXPECT_FLOAT_EQ(settings.get(Setting::COLOR_MAP_ISO).getFloat(), 400.f);
    EXPECT_FLOAT_EQ(settings.get(Setting::DENOISE_BLEND_AMOUNT).getFloat(), 0.3f);

    MaxEnvironment* environment = MaxEnvironment::get();
    callbacks->onSidebarToggled(false);
    EXPECT_EQ(environment->getSystemSetting("VfbSidebarActive"), "false");
    callbacks->onSidebarTabChanged(2);
    EXPECT_EQ(environment->getSystemSetting("VfbSidebarTab"), "history");
    callbacks->onSidebarTabChanged(7);
    EXPECT_EQ(environment->getSystemSetting("VfbSidebarTab"), "[ERROR]");
    // The next render applies the stored state: "FALSE" in capitals hides the sidebar too.
    environment->setSystemSetting("VfbSidebarActive", "FALSE");
    renderAndShow();
    EXPECT_FALSE(frame.isSidebarVisible());

    const FilePath dump = folder / "resume.exr";
    ASSERT_TRUE(environment->mainFrameBuffer()->saveExr(dump, environment->mainCore()->getStats()->getExrStats(),
                                                        PixelRect()));
    g_start = FrameStart();
    callbacks->resumeFromFile(dump);
    host->ProcessEvents();
    EXPECT_EQ(g_start.frames, 1);
    EXPECT_TRUE(g_start.resumed);
    EXPECT_EQ(g_start.resumeFile, dump.nativeStr());
    EXPECT_FALSE(settings.get(RendererSetting::IS_RESUMED).getBool());
    EXPECT_EQ(logged("Cannot read EXR"), 0);
}

// Closing the window leaves a production render running. During an interactive render: closing
// the window cancels it; a resize whose fitted size
// differs from the frame restarts it; a report of no area does nothing.
TEST_F(HostVfbWindowTest, ClosingTheWindowEndsAnInteractiveRenderAndResizingItRestartsOne) {
    renderAndShow();
    MaxSettings& settings = renderer->settings();
    MaxEnvironment* environment = MaxEnvironment::get();
    // A production render without a pass limit goes on when the window closes; Stop ends it.
    settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(0));
    bool keptRunning = false;
    during([&] {
        VfbFrame* frame = static_cast<WxVfb*>(environment->mainCore()->getVfb())->frame();
        frame->Close();
        keptRunning = environment->activeRender() && !environment->mainCore()->isCancelled() &&
                      !PendingRenderRequests::instance().stopRequested;
        frame->getCallbacks()->stopRender(false);
    });
    EXPECT_TRUE(host->RenderOneFrame(0, camera));
    EXPECT_TRUE(keptRunning);
    settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
    renderAndShow();
    pumpEvents(100);

    settings.set(RendererSetting::IS_INTERACTIVE, PropertyValue(true));
    settings.set(RendererSetting::INTERACTIVE_DOCKED_VFB, PropertyValue(false));
    bool cancelled = false;
    during([&] {
        VfbFrame* frame = static_cast<WxVfb*>(environment->mainCore()->getVfb())->frame();
        frame->Close();
        cancelled = environment->activeRender() && environment->mainCore()->isCancelled();
    });
    EXPECT_TRUE(host->RenderOneFrame(0, camera));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(logged("Interactive rendering cannot be started"), 0);

    // The window shown again (its pane reports its new size) before the next interactive render;
    // the job's end reset its local settings.
    renderAndShow();
    pumpEvents(100);
    settings.set(RendererSetting::IS_INTERACTIVE, PropertyValue(true));
    settings.set(RendererSetting::INTERACTIVE_DOCKED_VFB, PropertyValue(false));
    int restarts = 0;
    during([&] {
        Abstract::VfbCallbacks* callbacks =
            static_cast<WxVfb*>(environment->mainCore()->getVfb())->frame()->getCallbacks();
        // Sizes that fit to the frame's own size and no area restart nothing.
        callbacks->onViewResized(Pixel(16, 12));
        callbacks->onViewResized(Pixel(16, 20));
        callbacks->onViewResized(Pixel(0, 24));
        restarts += PendingRenderRequests::instance().windowInteractivePending;
        callbacks->onViewResized(Pixel(64, 24));
        restarts += PendingRenderRequests::instance().windowInteractivePending;
    });
    EXPECT_TRUE(host->RenderOneFrame(0, camera));
    EXPECT_EQ(restarts, 1);
    // The restart starts interactive rendering in the window once the render has closed; the
    // script's stop ends that session as soon as it shows.
    bool restarted = false;
    during([&] {
        restarted = settings.get(RendererSetting::IS_INTERACTIVE).getBool();
        velmixFp().stopRender();
    });
    EXPECT_EQ(logged("Interactive rendering cannot be started"), 0);
    EXPECT_TRUE(restarted);
}

// Another window type replaces the core's window: the hidden window forgets the plug-in's side,
// and a late close of it reaches nothing.
TEST_F(HostVfbWindowTest, TheCoreWindowForgetsTheRenderersSideWhenAnotherWindowTakesOver) {
    VfbFrame& frame = renderAndShow();
    EXPECT_NE(frame.getCallbacks(), nullptr);
    renderer->settings().set(RendererSetting::VFB_TYPE, PropertyValue(1));
    MaxEnvironment::get()->selectFbWindow(renderer->settings());
    ASSERT_EQ(MaxEnvironment::get()->fbWindow()->kind(), 1);
    EXPECT_EQ(frame.getCallbacks(), nullptr);
    EXPECT_FALSE(frame.IsShown());
    frame.Close();
    pumpEvents(20);
}

} // namespace
} // namespace Velmix

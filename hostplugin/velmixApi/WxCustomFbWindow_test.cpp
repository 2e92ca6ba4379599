// The core frame-buffer window shown for a render of the renderer plug-in: its buttons and
// controls, used as a user does, reach the host (bitmaps, files, the renderer's settings, the system settings) and the
// render (cancel on close, restart on resize, resume from a file). Runs under a virtual display;
// without one a render asked to show the window renders without it.

#include "base/image/Image.h"
#include "base/platform/gui/NativeHandles.h"
#include "base/platform/gui/WindowTesting.h"
#include "base/widgets/CustomDropdownButton.h"
#include "base/widgets/CustomSpinner.h"
#include "base/widgets/CustomTextControl.h"
#include "core/api/ColorMappingParams.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "core/ui/VfbWindow/VfbFrame.h"
#include "core/ui/VfbWindow/Viewable.h"
#include "core/ui/VfbWindow/tabs/HistoryTab.h"
#include "core/ui/VfbWindow/tabs/PostProcessTab.h"
#include "core/ui/WxVfb.h"
#include "host/materials/Bitmap.h"
#include "host/objects/HostText.h"
#include "host/objects/Notifications.h"
#include "hostplugin/maxApi/VelmixFp.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/FbWindow.h"
#include "hostplugin/velmixApi/PendingRenderRequests.h"

#include <filesystem>
#include <functional>

#include <wx/aui/auibook.h>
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
    /// No display: the graphical application did not start, as for a user without one.
    static bool headless() { return !std::getenv("DISPLAY") || !isGuiRunning(); }
    static constexpr const char* COMMANDS = "the window's commands are given only in it";

    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
};

// ">Max" makes a host bitmap of the frame; Save writes the chosen file, Save All the main output
// beside it (a dot in a folder name is not the extension), Dump EXR a file the frame buffer can
// load again; what cannot be written is reported with its path.
TEST_F(HostVfbWindowTest, TheWindowsCommandsCopyAndSaveTheFrameThroughTheHost) {
    if (headless()) {
        // The render goes on without the window and writes its output; the host's log has no
        // error of it.
        host->GetRendFileBI().SetName(Host::toHost(path("frame.exr")));
        ASSERT_TRUE(host->RenderOneFrame(0, camera)) << ::testing::PrintToString(hostLog());
        host->GetRendFileBI().SetName(u"");
        EXPECT_EQ(static_cast<WxVfb*>(MaxEnvironment::get()->mainCore()->getVfb())->frame(), nullptr);
        Velmix::Bitmap<Rgb, 1> image;
        loadImage(folder / "frame.exr", image, nullptr, ImageFormat::FROM_FILE_NAME);
        ASSERT_EQ(image.getSize(), Pixel(16, 12));
        EXPECT_NEAR(image(8, 6).r(), 0.2f, 2e-3f);
        EXPECT_NEAR(image(8, 6).b(), 0.6f, 2e-3f);
        EXPECT_EQ(logged("Cannot"), 0) << ::testing::PrintToString(hostLog());
        return;
    }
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

/// The user types the value into the spinner and presses Enter.
void typeInto(CustomSpinner* spinner, const char* text) {
    spinner->textField()->ChangeValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, spinner->textField()->GetId());
    enter.SetEventObject(spinner->textField());
    spinner->textField()->GetEventHandler()->ProcessEvent(enter);
}

/// A click on the sidebar's tab that shows page: the tab strip is searched for the point that
/// hits it.
bool clickSidebarTab(VfbFrame& frame, int page) {
    wxAuiNotebook* sidebar = frame.getSidebar();
    wxWindow* wanted = sidebar->GetPage(std::size_t(page));
    for (wxWindow* child : sidebar->GetChildren()) {
        auto* tabs = dynamic_cast<wxAuiTabCtrl*>(child);
        if (!tabs || !tabs->IsShown()) {
            continue;
        }
        const wxSize size = tabs->GetClientSize();
        for (int x = 1; x < size.x; x += 2) {
            wxWindow* hit = nullptr;
            if (tabs->TabHitTest(x, size.y / 2, &hit) && hit == wanted) {
                sendMouse(tabs, wxEVT_LEFT_DOWN, wxPoint(x, size.y / 2));
                sendMouse(tabs, wxEVT_LEFT_UP, wxPoint(x, size.y / 2));
                return true;
            }
        }
    }
    return false;
}

// The post-processing values the user edits go into the renderer's settings, and a change of
// those settings shows in the window's post-processing values; the sidebar's state goes into
// the system settings; the history's resume renders again with the resumed flag and the
// snapshot's file.
TEST_F(HostVfbWindowTest, TheWindowsStateGoesBackToTheHost) {
    VELMIX_SKIP_WITHOUT_DISPLAY(COMMANDS);
    MaxSettings& settings = renderer->settings();
    // Denoising on, so that its blend amount can be edited.
    settings.set(Setting::DENOISE_FILTER_TYPE, PropertyValue(1));
    VfbFrame& frame = renderAndShow();
    frame.selectSidebarTab(VfbFrame::TAB_POST);
    pumpEvents(20);
    PostProcessTab* post = frame.getPostProcessTab();
    const struct {
        int spinner;
        const char* text;
        int setting;
        float value;
    } edits[] = {
        {PostProcessTab::HIGHLIGHT_COMPRESSION, "0.5", Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION, 0.5f},
        {PostProcessTab::EXPOSURE, "1.5", Setting::COLOR_MAP_SIMPLE_EXPOSURE, 1.5f},
        {PostProcessTab::WHITE_BALANCE, "5000", Setting::COLOR_MAP_COLOR_TEMP, 5000.f},
        {PostProcessTab::CONTRAST, "1.2", Setting::COLOR_MAP_CONTRAST, 1.2f},
        {PostProcessTab::DENOISE, "0.3", Setting::DENOISE_BLEND_AMOUNT, 0.3f},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.text);
        ASSERT_TRUE(post->spinner(edit.spinner)->IsEnabled());
        typeInto(post->spinner(edit.spinner), edit.text);
        host->ProcessEvents();
        EXPECT_FLOAT_EQ(settings.get(edit.setting).getFloat(), edit.value);
    }
    // The ISO has no control in the window: it keeps its value.
    EXPECT_FLOAT_EQ(settings.get(Setting::COLOR_MAP_ISO).getFloat(),
                    PropertyDescriptor::get(Setting::COLOR_MAP_ISO)->defaultValue.getFloat());
    // The other way: a change of the settings is applied to the window at once.
    settings.set(Setting::COLOR_MAP_SIMPLE_EXPOSURE, PropertyValue(-0.75f));
    host->ProcessEvents();
    EXPECT_FLOAT_EQ(post->spinner(PostProcessTab::EXPOSURE)->getValue(), -0.75f);
    EXPECT_FLOAT_EQ(MaxEnvironment::get()->mainFrameBuffer()->getColorMapping().simpleExposure, -0.75f);

    // The Tools button shows and hides the sidebar; a click on a tab selects it.
    MaxEnvironment* environment = MaxEnvironment::get();
    ASSERT_TRUE(frame.isSidebarVisible());
    click(frame.FindWindow(VfbFrame::ID_TOOLS));
    EXPECT_FALSE(frame.isSidebarVisible());
    EXPECT_EQ(environment->getSystemSetting("VfbSidebarActive"), "false");
    click(frame.FindWindow(VfbFrame::ID_TOOLS));
    EXPECT_EQ(environment->getSystemSetting("VfbSidebarActive"), "true");
    pumpEvents(20);
    ASSERT_TRUE(clickSidebarTab(frame, VfbFrame::TAB_HISTORY));
    EXPECT_EQ(environment->getSystemSetting("VfbSidebarTab"), "history");
    ASSERT_TRUE(clickSidebarTab(frame, VfbFrame::TAB_STATS));
    EXPECT_EQ(environment->getSystemSetting("VfbSidebarTab"), "stats");
    EXPECT_EQ(sidebarTabName(7), "[ERROR]");
    // The next render applies the stored state: "FALSE" in capitals hides the sidebar too.
    environment->setSystemSetting("VfbSidebarActive", "FALSE");
    renderAndShow();
    EXPECT_FALSE(frame.isSidebarVisible());
    click(frame.FindWindow(VfbFrame::ID_TOOLS));
    pumpEvents(20);

    // Store the frame in the history, then resume from the snapshot with the row's button.
    HistoryTab* history = frame.getHistoryTab();
    ASSERT_TRUE(clickSidebarTab(frame, VfbFrame::TAB_HISTORY));
    pumpEvents(20);
    click(history->FindWindow(HistoryTab::ID_STORE));
    ASSERT_EQ(history->rowCount(), 1);
    const String snapshot = history->store().at(0)->getPath().nativeStr();
    g_start = FrameStart();
    ASSERT_TRUE(history->row(0)->resumeButton->state.has(TilkBorderState::ENABLED));
    click(history->row(0)->resumeButton);
    // The row acts after the click's event; the request reaches the host through its messages.
    pumpUntil([&] {
        host->ProcessEvents();
        return g_start.frames > 0;
    });
    EXPECT_EQ(g_start.frames, 1);
    EXPECT_TRUE(g_start.resumed);
    EXPECT_EQ(g_start.resumeFile, snapshot);
    EXPECT_FALSE(settings.get(RendererSetting::IS_RESUMED).getBool());
    EXPECT_EQ(logged("Cannot read EXR"), 0);
}

// Closing the window leaves a production render running. During an interactive render: closing
// the window cancels it; a resize whose fitted size
// differs from the frame restarts it; a report of no area does nothing.
TEST_F(HostVfbWindowTest, ClosingTheWindowEndsAnInteractiveRenderAndResizingItRestartsOne) {
    VELMIX_SKIP_WITHOUT_DISPLAY(COMMANDS);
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
    VELMIX_SKIP_WITHOUT_DISPLAY(COMMANDS);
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

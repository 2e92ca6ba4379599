#include "standalone/frameBuffers/WxFbWindow.h"

#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/gui/WindowTesting.h"
#include "base/widgets/CustomComboBox.h"
#include "core/api/IRenderElement.h"
#include "core/api/IWxVfb.h"
#include "core/api/RenderElementData.h"
#include "core/api/SettingIds.h"
#include "core/components/frameBuffer/FrameBufferPostProcess.h"
#include "core/core/RenderTesting.h"
#include "core/ui/CoreWindowTestApp.h"
#include "core/ui/ErrorWindow.h"
#include "core/ui/VfbWindow/VfbFrame.h"
#include "core/ui/WxVfb.h"
#include "standalone/Console.h"
#include "standalone/RenderDriver.h"
#include "standalone/StandaloneJob.h"
#include "standalone/StandaloneLogger.h"

#include <gtest/gtest.h>

#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIntAttribute.h>

#include <fstream>
#include <memory>
#include <vector>
#include <sstream>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

namespace Velmix {
namespace {

using Testing::pumpEvents;

// Answers the window's dialogs: a file chooser with the path the case chose (cancelled while it
// is empty), a message box with OK after noting its text.
struct SaveAnswers {
    FilePath chosen;
    std::vector<wxString> messages;
    Testing::DialogAnswer hook;

    SaveAnswers() {
        hook.answer = [this](wxDialog* dialog) {
            if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) {
                if (chosen.isEmpty()) {
                    return int(wxID_CANCEL);
                }
                file->SetPath(wxString::FromUTF8(chosen.nativeUtf8()));
                // The native chooser takes the path once it has read the folder.
                Testing::pumpUntil([file] { return !file->GetPath().empty(); });
                return int(wxID_OK);
            }
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
                messages.push_back(box->GetMessage());
                return int(wxID_OK);
            }
            return int(wxID_CANCEL);
        };
    }
};

// A standalone run over a small closed box: the job, its logger and a driver of its own.
class StandaloneWindowTest : public Testing::CoreWindowTestApp {
protected:
    /// The frame of the settings as they are now, as the standalone sets it up before the window.
    void setUpFrame() {
        host->core->setupFrame(&host->settings, host->frameBuffer, Array<SharedPtr<IRenderElement>>(), host->logger);
    }
    void SetUp() override {
        CoreWindowTestApp::SetUp();
        if (IsSkipped()) {
            return;
        }
        host = std::make_unique<Testing::RenderHost>(40, 30);
        Testing::buildClosedBox(*host);
        host->settings.set(Setting::RENDER_STAMP, PropertyValue(String(u"stamp")));
        host->settings.set(Setting::RENDERSTAMP_USE, PropertyValue(false));
        host->settings.set(Setting::SYSTEM_VFB_UPDATE_INTERVAL, PropertyValue(50));
        host->settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
        setUpFrame();
        logger = std::make_unique<StandaloneLogger>(host->core->getStats(), dir / u"log.txt", dir / u"fallback",
                                                    console, errors);
        job.core = host->core;
        job.scene = host->scene;
        job.frameBuffer = host->frameBuffer;
        job.settings = &host->settings;
        job.logger = logger.get();
        driver.job = &job;
        window = std::make_unique<WxFbWindow>(job, driver);
    }
    void TearDown() override {
        m_pollers.clear();
        window.reset();
        logger.reset();
        host.reset();
        ErrorWindow::close();
        pumpEvents(10);
    }
    VfbFrame* frame() const { return static_cast<WxVfb*>(host->core->getVfb())->frame(); }
    // What the run wrote to its log file.
    std::string logText() const {
        std::ifstream in((dir / u"log.txt").nativeUtf8());
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // How many frames the run has finished.
    int framesDone() const {
        const std::string log = logText();
        int frames = 0;
        for (std::size_t at = log.find("Rendering took "); at != std::string::npos;
             at = log.find("Rendering took ", at + 1)) {
            ++frames;
        }
        return frames;
    }
    // Polls inside the run's message loop (a timer: the queue stays free for the loop's own
    // messages) until step answers true.
    void poll(std::function<bool()> step) {
        auto timer = std::make_shared<wxTimer>();
        // The fixture's list owns the timer: a handler that held it too would never let it go.
        timer->Bind(wxEVT_TIMER, [raw = timer.get(), step](wxTimerEvent&) {
            if (step()) {
                raw->Stop();
            }
        });
        m_pollers.push_back(timer);
        timer->Start(20);
    }
    // Runs fn once the window shows (and the render has ended when afterRender).
    void whenShown(std::function<void()> fn, bool afterRender) {
        poll([this, fn, afterRender] {
            VfbFrame* f = frame();
            if (f && f->IsShown() && (!afterRender || framesDone() > 0)) {
                fn();
                return true;
            }
            return false;
        });
    }

    std::vector<std::shared_ptr<wxTimer>> m_pollers;
    TestDirectory dir;
    std::ostringstream out;
    std::ostringstream errors;
    Console console{out, errors, false};
    std::unique_ptr<Testing::RenderHost> host;
    std::unique_ptr<StandaloneLogger> logger;
    StandaloneJob job;
    RenderDriver driver;
    std::unique_ptr<WxFbWindow> window;
};

TEST_F(StandaloneWindowTest, ARenderErrorOpensTheErrorWindowWithItsText) {
    // A map of the scene fails: the render fails with an error message.
    NativeMtlData failing;
    failing.diffuse = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), makeShared<Testing::FailingMap>(1));
    host->sphere(Pos(0.f, 0.5f, 0.f), 0.3f, failing.createMaterial());
    logger->setErrorWindow(job.core);
    EXPECT_THROW(driver.run(*window, false), Exception);
    ASSERT_TRUE(Testing::pumpUntil([] { return ErrorWindow::instance() && ErrorWindow::instance()->rowCount() > 0; }));
    const ErrorWindow& errors = *ErrorWindow::instance();
    bool found = false;
    for (int i = 0; i < errors.rowCount(); ++i) {
        found = found || errors.rowText(i)->GetValue().Contains("the map failed");
    }
    EXPECT_TRUE(found);
}

TEST_F(StandaloneWindowTest, ClosingTheWindowDuringTheRenderStopsItAndKeepsTheOutputs) {
    host->settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(100000));
    setUpFrame();
    whenShown(
        [this] {
            // The close box once a few passes are done.
            poll([this] {
                if (host->core->getStats()->getCounter(IStats::PASSES) < 2) {
                    return false;
                }
                frame()->Close();
                return true;
            });
        },
        false);
    driver.run(*window, false);
    const std::uint64_t passes = host->core->getStats()->getCounter(IStats::PASSES);
    EXPECT_GE(passes, 2u);
    EXPECT_LT(passes, 100000u);
    EXPECT_TRUE(job.saveOutputs);
    EXPECT_FALSE(host->core->isInRenderFrame());
    EXPECT_FALSE(frame()->IsShown());
}

// How a benchmark's result is opened: from the window's loop with the window shown, after a
// render the core ended at its limit; not after the window's Stop or Cancel. One session each.
struct EndCase {
    const char* name;
    int timeLimitMs;
    int stop; // -1 none, 0 Stop, 1 Cancel
    bool announced;
};

class StandaloneEndWindowTest : public StandaloneWindowTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StandaloneEndWindowTest, ARenderIsAnnouncedInTheLoopOnlyWhenItEndsByItself) {
    const EndCase& c = GetParam();
    host->settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(c.timeLimitMs > 0 || c.stop >= 0 ? 100000 : 2));
    host->settings.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(c.timeLimitMs));
    setUpFrame();
    int announced = 0;
    bool shown = false;
    driver.setEndedByItselfCallback(makeFunction<void()>([&] {
        ++announced;
        shown = frame()->IsShown();
    }));
    whenShown(
        [&] {
            poll([&] {
                if (c.stop >= 0 && host->core->getStats()->getCounter(IStats::PASSES) >= 2 &&
                    host->core->isInRenderFrame()) {
                    window->stopRender(c.stop == 1);
                }
                // Closed only once the loop has handled the render's end: a close before it
                // would end the loop before any announcement could be made.
                if (framesDone() == 0 || host->core->isInRenderFrame() || !driver.windowToldOfEnd()) {
                    return false;
                }
                frame()->Close();
                return true;
            });
        },
        false);
    driver.run(*window, false);
    EXPECT_EQ(announced, c.announced ? 1 : 0);
    EXPECT_EQ(shown, c.announced);
}

INSTANTIATE_TEST_SUITE_P(Ends, StandaloneEndWindowTest,
                         ::testing::Values(EndCase{"PassLimit", 0, -1, true}, EndCase{"TimeLimit", 300, -1, true},
                                           EndCase{"Stop", 0, 0, false}, EndCase{"Cancel", 0, 1, false}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(StandaloneWindowTest, EngineSwitchAfterTheRenderRestartsItWithTheNewSettings) {
    whenShown(
        [this] {
            window->onMenuCommand(WxFbWindow::ENGINE_NONE, true);
            window->onMenuCommand(114, true);
            // Closed once the restarted render has ended as well.
            poll([this] {
                if (framesDone() < 2 || host->core->isInRenderFrame() || driver.restartRequested) {
                    return false;
                }
                frame()->Close();
                return true;
            });
        },
        true);
    driver.run(*window, false);
    EXPECT_EQ(host->settings.get(Setting::SHADING_RENDER_ENGINE).getInt(), 0);
    EXPECT_NE(logText().find("----- RESETTING, new algo ID: 114"), std::string::npos);
    // Two frames in the one session.
    EXPECT_EQ(framesDone(), 2);
}

TEST_F(StandaloneWindowTest, PostProcessingWritesTheSettingsAndRemapsTheImage) {
    window->show();
    ColorMappingParams params;
    params.simpleExposure = 2.f;
    params.contrast = 3.f;
    params.blendAmount = 0.5f;
    window->onColorMappingChanged(params);
    EXPECT_FLOAT_EQ(host->settings.get(Setting::COLOR_MAP_SIMPLE_EXPOSURE).getFloat(), 2.f);
    EXPECT_FLOAT_EQ(host->settings.get(Setting::COLOR_MAP_CONTRAST).getFloat(), 3.f);
    EXPECT_FLOAT_EQ(host->settings.get(Setting::DENOISE_BLEND_AMOUNT).getFloat(), 0.5f);
    EXPECT_FLOAT_EQ(host->frameBuffer->getPostProcess()->params.simpleExposure, 2.f);
    // The window has the engine menu.
    ASSERT_NE(frame()->GetMenuBar(), nullptr);
    EXPECT_EQ(frame()->GetMenuBar()->GetMenuLabelText(0), "Change GI algorithm");
}

TEST_F(StandaloneWindowTest, SaveAllWritesAFilePerElementAndAFailedSaveIsShownInABox) {
    job.renderElements = Array<SharedPtr<IRenderElement>>(2);
    job.renderElements[0] = job.core->createRenderElement(RenderElementData(u"ZDepth", u"Depth"));
    // A name from the scene file may not lead out of the chosen folder.
    job.renderElements[1] = job.core->createRenderElement(RenderElementData(u"ZDepth", u"../up/Z"));
    host->core->setupFrame(&host->settings, host->frameBuffer, job.renderElements, host->logger);
    window->show();
    SaveAnswers answer;

    // Cancelled: nothing written, nothing said.
    window->saveAllChannels();
    EXPECT_FALSE(Io::fileExists(dir / u"shot.png"));

    answer.chosen = dir / u"shot.png";
    window->saveAllChannels();
    for (const char16_t* name : {u"shot.png", u"shot_Depth.png", u"shot_.._up_Z.png"}) {
        SCOPED_TRACE(String(name).toUtf8());
        ASSERT_TRUE(Io::fileExists(dir / name));
        EXPECT_EQ(Image(dir / name, ImageFormat::PNG).descriptor().width, 40);
    }
    EXPECT_FALSE(Io::dirExists(dir / u".." / u"up"));
    EXPECT_TRUE(answer.messages.empty());

    // A name of no image format and a dump that cannot be written: the window says why and stays.
    answer.chosen = dir / u"shot.unknown";
    window->saveChannel(host->frameBuffer, -1);
    ASSERT_EQ(answer.messages.size(), 1u);
    EXPECT_TRUE(answer.messages[0].Contains("shot.unknown"));
    // (A folder of the name takes no file; the chooser cannot pick a folder that does not exist.)
    Io::createDirs(dir / u"taken.exr");
    answer.chosen = dir / u"taken.exr";
    window->dumpExr();
    ASSERT_EQ(answer.messages.size(), 2u);
    EXPECT_TRUE(answer.messages[1].Contains("Cannot write the EXR dump"));
    EXPECT_TRUE(frame()->IsShown());

    answer.chosen = dir / u"dump.exr";
    window->dumpExr();
    EXPECT_EQ(Image(dir / u"dump.exr", ImageFormat::EXR).descriptor().width, 40);
    EXPECT_EQ(answer.messages.size(), 2u);

    // An EXR saved from the window carries the statistics and the colour mapping, as an output does.
    answer.chosen = dir / u"saved.exr";
    window->saveAllChannels();
    for (const char16_t* name : {u"saved.exr", u"saved_Depth.exr"}) {
        SCOPED_TRACE(String(name).toUtf8());
        Imf::InputFile input((dir / name).nativeUtf8().c_str());
        EXPECT_NE(input.header().findTypedAttribute<Imf::IntAttribute>("velmix.stats.passes"), nullptr);
        EXPECT_NE(input.header().findTypedAttribute<Imf::FloatAttribute>("velmix.colorMapping.gamma"), nullptr);
    }
    EXPECT_EQ(answer.messages.size(), 2u);
}

} // namespace
} // namespace Velmix

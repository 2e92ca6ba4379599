/*
 * Ties the core's frame-buffer window to the job and the render driver. show() hands this object
 * to the window as its callback receiver, and the user's requests then arrive as calls on it.
 * Closing and restarting are posted to the message loop, while Stop and Cancel go straight to the
 * core. Colour mapping and engine choices are written into the job's settings, which the next
 * frame reads. Saving asks for a path, takes the pixels from the frame buffer and shows a failure
 * in a box over the window.
 */
#include "standalone/frameBuffers/WxFbWindow.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/platform/gui/NativeHandles.h"
#include "base/widgets/FileDialogs.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IRenderElement.h"
#include "core/api/IStats.h"
#include "core/api/IWxVfb.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/api/SettingIds.h"
#include "core/api/Settings.h"
#include "core/api/ColorMappingParams.h"
#include "core/api/ColorMappingSettings.h"
#include "standalone/BenchmarkReport.h"
#include "standalone/OutputSaving.h"
#include "standalone/RenderDriver.h"
#include "standalone/StandaloneJob.h"
#include "standalone/frameBuffers/WxMessageLoop.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>

namespace Velmix {

const char16_t WxFbWindow::SAVE_WILDCARD[] =
    u"EXR (*.exr)|*.exr|PNG (*.png)|*.png|JPEG (*.jpg)|*.jpg|BMP (*.bmp)|*.bmp|TGA (*.tga)|*.tga|TIFF (*.tiff)|*.tiff";
const char16_t WxFbWindow::DUMP_WILDCARD[] = u"Velmix EXR (*.exr)|*.exr";

namespace {

// The flags of a saved image: colour mapping, render stamp and alpha.
constexpr int SAVE_FLAGS = 63;

// One entry of the engine menu with the settings it writes. A negative default means the setting
// is left as it is: {107, ..., 2, -1, 1, 1} sets engine 2 and both solvers to 1, but touches
// neither the VCM mode nor the clamping.
struct EngineChoice {
    int id;
    const char* label;
    int engine;
    // Further settings: (id, value), -1 ends; gi.vpl.clamping is a float.
    int vcmMode = -1;
    int primary = -1;
    int secondary = -1;
    float clamping = -1.f;
};

// The array order is the menu order, which is why 110 may follow 113. onMenuCommand() takes the
// first entry with a matching id, so ids must be unique and stay clear of ENGINE_NONE and ABOUT.
const EngineChoice ENGINES[] = {
    {101, "VCM (BDPT mode)", 3, 4},
    {102, "VCM (VCM mode)", 3, 5},
    {103, "VCM (BDPPM mode)", 3, 3},
    {104, "VCM (PT-MIS mode)", 3, 0},
    {105, "VCM (PPM mode)", 3, 2},
    {106, "VCM (LT mode)", 3, 1},
    {107, "Path tracing + MIS", 2, -1, 1, 1},
    {108, "Path tracing + cache", 2, -1, 1, 4},
    {109, "Light tracing", 1},
    {111, "Instant radiosity (unbiased)", 4, -1, -1, -1, 0.f},
    {112, "Instant radiosity (small bias)", 4, -1, -1, -1, 50.f},
    {113, "Instant radiosity (large bias)", 4, -1, -1, -1, 5.f},
    {110, "Progressive Photon mapping", 5},
    {114, "Path tracing", 0},
    {115, "Photon mapping + FG", 2, -1, 1, 2},
};

} // namespace

// job.core must be set already, since the window is fetched from it here. The job and the driver
// are kept by reference and have to outlive this object.
WxFbWindow::WxFbWindow(StandaloneJob& job, RenderDriver& driver)
    : m_vfb(job.core->getVfb()), m_job(job), m_driver(driver), m_loop(new WxMessageLoop) {}

// Defined here because the header only forward-declares WxMessageLoop, and destroying m_loop needs
// the complete type.
WxFbWindow::~WxFbWindow() = default;

bool WxFbWindow::available() {
    return isGuiRunning();
}

Abstract::MessageLoop* WxFbWindow::messageLoop() {
    return m_loop.get();
}

void WxFbWindow::refresh() {
    m_vfb->refresh(false);
}

void WxFbWindow::onRenderEnd() {
    m_vfb->onRenderFinished();
}

void WxFbWindow::show() {
    // The handle is the parent of the later file dialogs and error boxes, so it is kept here as
    // well as in the job.
    m_windowHandle = m_vfb->show(m_job.frameBuffer, m_job.settings, this, m_job.skin, true);
    m_job.vfbWindowHandle = m_windowHandle;
    m_vfb->setColorMappingControls(m_job.frameBuffer->getColorMapping(), String(), 0x7C0);
    if (m_job.benchmark) {
        m_vfb->setInfoText(Benchmark::NAME);
    }
}

bool WxFbWindow::useReducedToolbar() {
    return m_job.benchmark;
}

// Only posts: the reaction runs from the loop's message handler, not inside the window's own close
// handling.
void WxFbWindow::onWindowClosed() {
    m_loop->post(Abstract::MessageLoop::WINDOW_CLOSED, 0);
}

void WxFbWindow::startRender(bool) {
    m_loop->post(Abstract::MessageLoop::RESTART_RENDER, 0);
}

void WxFbWindow::stopRender(bool cancel) {
    // The driver is told and saveOutputs is set before the core is asked to stop, so both are in
    // place by the time the render ends.
    m_driver.noteUserStop();
    m_job.saveOutputs = !cancel;
    if (cancel) {
        m_job.core->cancelRender();
    } else {
        m_job.core->stopRender();
    }
}

void WxFbWindow::onColorMappingChanged(const ColorMappingParams& params) {
    storeColorMapping(*m_job.settings, params);
    // The settings carry the change to the next frame; this frame shows it now.
    m_job.frameBuffer->setColorMapping(params);
    m_vfb->refresh(false);
}

void WxFbWindow::reportFailure(const String& text) {
    wxMessageBox(toWxString(text), "Velmix Error", wxOK | wxICON_ERROR, toWxWindow(m_windowHandle.native()));
}

void WxFbWindow::saveChannel(IFrameBuffer* frameBuffer, int channel) {
    const FilePath path = Utils::filenameSaveDlg(m_windowHandle.native(), SAVE_WILDCARD,
                                                 FileSelect::OVERWRITE_PROMPT, FilePath());
    if (path.isEmpty()) {
        return;
    }
    // Covers fetching the bitmap as well as writing it; a file name of no known image format, for
    // example, ends up in the box.
    try {
        OutputSaving::writeImage(path, frameBuffer->getBitmap(channel, SAVE_FLAGS, PixelRect()), false, true,
                                 frameBuffer->getExrAttributes());
    } catch (const Exception& e) {
        reportFailure(e.getMessage());
    }
}

// Writes the main image under the chosen name and each render element beside it: "shot.png" with
// an element "Depth" gives "shot.png" and "shot_Depth.png".
void WxFbWindow::saveAllChannels() {
    const FilePath path = Utils::filenameSaveDlg(m_windowHandle.native(), SAVE_WILDCARD,
                                                 FileSelect::OVERWRITE_PROMPT, FilePath());
    if (path.isEmpty()) {
        return;
    }
    const FilePath folder(path.parentDirectory());
    const String stem = path.fileName(FilePath::NO_EXTENSION);
    const String extension = path.extension();
    // Messages are gathered, one per line, so that one failed file does not keep the others from
    // being written and the user sees a single box.
    String failures;
    const ExrAttributes attributes = m_job.frameBuffer->getExrAttributes();
    // Signed on purpose: compared with an unsigned size, the starting channel -1 would turn into a
    // huge number and the loop would never run.
    const int count = int(m_job.renderElements.size());
    for (int channel = -1; channel < count; ++channel) {
        // Instance names come from the scene, so they are escaped to stay inside the chosen
        // folder: "../up/Z" becomes ".._up_Z".
        const String suffix =
            channel < 0 ? String() : u"_" + Str::escapeFilename(m_job.renderElements[channel]->getInstanceName());
        const FilePath file = folder / (stem + suffix + u"." + extension);
        try {
            OutputSaving::writeImage(file, m_job.frameBuffer->getBitmap(channel, SAVE_FLAGS, PixelRect()), false, true,
                                     attributes);
        } catch (const Exception& e) {
            failures += (failures.isEmpty() ? String() : String(u"\n")) + e.getMessage();
        }
    }
    if (!failures.isEmpty()) {
        reportFailure(failures);
    }
}

void WxFbWindow::dumpExr() {
    const FilePath path = Utils::filenameSaveDlg(m_windowHandle.native(), DUMP_WILDCARD,
                                                 FileSelect::OVERWRITE_PROMPT, FilePath());
    if (path.isEmpty()) {
        return;
    }
    // saveExr() reports failure through its return value, so the message is put together here.
    if (!m_job.frameBuffer->saveExr(path, m_job.core->getStats()->getExrStats(), PixelRect())) {
        reportFailure(u"Cannot write the EXR dump '" + path.genericStr() + u"'.");
    }
}

std::vector<VfbMenu> WxFbWindow::menus() {
    // Without the menu, a benchmark offers no way to switch the engine from the window.
    if (m_job.benchmark) {
        return {};
    }
    VfbMenu engines;
    engines.title = u"Change GI algorithm";
    engines.items.push_back({ENGINE_NONE, u"---", true});
    for (const EngineChoice& choice : ENGINES) {
        engines.items.push_back({choice.id, String::fromUtf8(choice.label), true});
    }
    VfbMenu about;
    about.title = u"About";
    about.items.push_back({ABOUT, u"About Velmix renderer", false});
    return {engines, about};
}

void WxFbWindow::onMenuCommand(int id, bool) {
    // The "---" entry is a placeholder and changes nothing.
    if (id == ENGINE_NONE) {
        return;
    }
    if (id == ABOUT) {
        wxMessageBox("Velmix Renderer Alpha Standalone\nVersion " + toWxString(ICore::getLibVersion()),
                     "About Velmix renderer", wxOK | wxCENTRE);
        return;
    }
    for (const EngineChoice& choice : ENGINES) {
        if (choice.id != id) {
            continue;
        }
        Abstract::Settings& settings = *m_job.settings;
        // Only what the entry names is written; values from an earlier choice stay. Picking 112
        // and then 114 leaves the clamping at 50 and sets the engine to 0.
        settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(choice.engine));
        if (choice.vcmMode >= 0) {
            settings.set(Setting::GI_VCM_MODE, PropertyValue(choice.vcmMode));
        }
        // The secondary solver has no test of its own, so an entry that gives a primary solver
        // must give both.
        if (choice.primary >= 0) {
            settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(choice.primary));
            settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(choice.secondary));
        }
        // Zero is a real value here, used by entry 111, hence the comparison with >= rather than
        // >.
        if (choice.clamping >= 0.f) {
            settings.set(Setting::GI_VPL_CLAMPING, PropertyValue(choice.clamping));
        }
        m_job.logger->log(LogMessage(LogMessage::INFO, u"----- RESETTING, new algo ID: " + toString(id)));
        // A render that runs is cancelled and restarted; after it ended the restart is asked
        // for directly (a cancel would reach no render).
        if (m_job.core->isInRenderFrame()) {
            // Set before the cancel, so the request is already there when the render ends. Unlike
            // stopRender(), this path leaves saveOutputs alone.
            m_driver.restartRequested = true;
            m_job.core->cancelRender();
        } else {
            m_loop->post(Abstract::MessageLoop::RESTART_RENDER, 0);
        }
        return;
    }
}

} // namespace Velmix

/*
 * Starts, holds and ends the plug-in's one global environment: the main and material cores, their
 * frame buffers, the logger, the settings and the window the frame buffer shows in. init() builds
 * it through start() and shutdown() undoes it through stop(), which also cleans up after a start
 * that threw. In between, renders choose their window here, and tasks reach the user-interface
 * thread as messages to a hidden window. Dialog state lives in a name-to-value table, read from
 * SystemSettings.ini at the start and written back at the stop.
 */
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/io/FileSystem.h"
#include "base/io/TextInputStream.h"
#include "base/system/Environment.h"
#include "core/api/ColorMappingParams.h"
#include "core/api/ConfFile.h"
#include "core/api/ICore.h"
#include "core/api/IDistributedRender.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/materials/MtlBrowserFilter.h"
#include "host/objects/HostText.h"
#include "host/ui/HostWindows.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/velmixApi/FbWindow.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderRecord.h"
#include "hostutils/PluginTemplate/MtlFilter.h"

#include <cstdio>
#include <cwctype>

namespace Velmix {

namespace {

// Null before init() and after shutdown(). start() sets it partway through, so code that reaches
// the environment through it can meet one whose logger does not exist yet.
MaxEnvironment* g_environment = nullptr;

/// The global environment, which is also the one the settings read.
void setGlobalEnvironment(MaxEnvironment* environment) {
    g_environment = environment;
    SettingsEnvironment::setCurrent(environment);
}

constexpr const Host::MCHAR* HIDDEN_WINDOW_CLASS = u"VelmixHiddenGlobalWindow";
constexpr Host::Interface_ID FILTER_MANAGER_ID = Host::IMtlBrowserFilter_Manager::ID;

/// The top-level material-browser filter: the product's filter with the multi-material shown.
VelmixMtlFilter& topLevelFilter() {
    // One static object, so that start() adds and stop() removes the same filter.
    static VelmixMtlFilter filter(false);
    return filter;
}

Host::IMtlBrowserFilter_Manager* filterManager() {
    Host::FPInterface* found = Host::GetCOREInterface(FILTER_MANAGER_ID);
    // The cast itself checks nothing, so the interface must first report the filter manager's ID.
    // Callers get null when the host has no such manager and then leave the filter out.
    return found && found->GetID() == FILTER_MANAGER_ID ? static_cast<Host::IMtlBrowserFilter_Manager*>(found)
                                                        : nullptr;
}

// Runs the tasks that postToUiThread() queues. The message's wParam carries the pointer to a
// heap-allocated task, and this procedure owns it from then on: each task is deleted here, whether
// it ran or was dropped with the window.
Host::LRESULT hiddenWindowProcedure(Host::HWND window, unsigned message, Host::WPARAM wParam, Host::LPARAM lParam) {
    if (message == UI_TASK_MESSAGE) {
        auto* task = reinterpret_cast<Function<void()>*>(wParam);
        (*task)();
        delete task;
        return 0;
    }
    if (message == Host::WM_NCDESTROY_DROPPED && Host::HostWindowDroppedMessage() == UI_TASK_MESSAGE) {
        // The window goes before the task ran: the task is freed without running.
        delete reinterpret_cast<Function<void()>*>(wParam);
        return 0;
    }
    if (message == Host::WM_TIMER) {
        return 0;
    }
    return Host::DefHostWindowProc(window, message, wParam, lParam);
}

// Works on one UTF-16 unit at a time, so the length never changes. It is used to compare setting
// names without regard to case.
String lowered(const String& text) {
    String result = text;
    for (int i = 0; i < result.length(); ++i) {
        result[i] = char16_t(std::towlower(wint_t(result[i])));
    }
    return result;
}

} // namespace

// Reads one key or value from position at and leaves at just behind it, so that the caller can go
// on with the same line. Bare text ends at a blank or line end; quoted text may hold blanks and
// ends at the next unescaped quote. Nothing left to read gives an empty string.
String Detail::readSystemSettingsString(const String& line, int& at) {
    while (at < line.length() && (line[at] == u' ' || line[at] == u'\t')) {
        ++at;
    }
    String text;
    if (at >= line.length() || line[at] != u'"') {
        while (at < line.length() && line[at] != u' ' && line[at] != u'\t' && line[at] != u'\n' && line[at] != u'\r') {
            text += line[at++];
        }
        return text;
    }
    for (++at; at < line.length(); ++at) {
        if (line[at] == u'"') {
            ++at;
            return text;
        }
        // Only a backslash right before a quote is dropped: "say \"hi\"" in the file becomes say
        // "hi". A backslash before any other character stays in the text.
        if (line[at] == u'\\' && at + 1 < line.length() && line[at + 1] == u'"') {
            ++at;
        }
        text += line[at];
    }
    // Reached when a quoted text has no closing quote before the line ends.
    throw Exception("Incorrectly escaped string");
}

MaxEnvironment::MaxEnvironment() = default;

MaxEnvironment::~MaxEnvironment() = default;

MaxEnvironment* MaxEnvironment::get() { return g_environment; }

// A second call while an environment exists does nothing. If start() throws, what it had built is
// taken down, the global pointer is null again and the caller gets the exception, so a later
// init() can try afresh.
void MaxEnvironment::init(Host::HINSTANCE module) {
    if (g_environment) {
        return;
    }
    auto* environment = new MaxEnvironment();
    try {
        environment->start(module);
    } catch (...) {
        environment->stop();
        delete environment;
        setGlobalEnvironment(nullptr);
        throw;
    }
}

void MaxEnvironment::shutdown() {
    // stop() forgets the global pointer.
    MaxEnvironment* environment = g_environment;
    if (!environment) {
        return;
    }
    environment->stop();
    delete environment;
}

void MaxEnvironment::start(Host::HINSTANCE module) {
    Host::Interface* host = Host::GetCOREInterface();
    // The hidden window of the user-interface thread's work.
    Host::RegisterHostWindowClass(HIDDEN_WINDOW_CLASS, hiddenWindowProcedure, module);
    m_hiddenWindow = Host::CreateHostWindow(HIDDEN_WINDOW_CLASS, u"", nullptr);
    if (host) {
        host->RegisterDlgWnd(m_hiddenWindow);
    }
    // The cores come before everything that is made from them below: the logger takes the main
    // core's statistics, and the frame buffers are created by the cores.
    m_mainCore = ICore::createInstance("Main");
    m_drSlave = false;
    // Only a host in network-render mode looks at the variable, so setting it on an ordinary
    // workstation has no effect. The connection asked for here is polled at the end of the start.
    if (host && host->IsNetRenderMode()) {
        String slave = WinApi::getEnvironmentVariable("VelmixDrSlave").getOr(String());
        if (slave.trim() == String("SlaveMode")) {
            m_mainCore->getDistributedRender()->connectLocalServer();
            m_drSlave = true;
        }
    }
    m_materialCore = ICore::createInstance("MtlRender");
    setGlobalEnvironment(this);
    setActiveRender(nullptr);
    m_module = module;

    // Taken before the loop below puts the settings back to their defaults and before the
    // configuration file is read. The file is looked for in this folder, so a folder named inside
    // it does not move the one used here.
    m_workingDirectory = FilePath(m_settings.get(Setting::SYSTEM_WORKING_DIRECTORY).getString());
    // A folder that already exists counts as ready whatever createDirs() returns. A missing one
    // does not end the start; it is only reported.
    const bool folderReady = Io::createDirs(m_workingDirectory) || Io::dirExists(m_workingDirectory);
    m_logger.reset(new MaxLogger(m_mainCore->getStats(), m_workingDirectory));
    if (!folderReady) {
        m_logger->printToHostLog("The configuration folder " + m_workingDirectory.genericStr() +
                                     " cannot be created: the plug-in keeps no log files and settings there",
                                 true);
    }
    m_mainFrameBuffer = m_mainCore->createFrameBuffer();
    m_materialFrameBuffer = m_materialCore->createFrameBuffer();

    // Defaults go in first, so a setting that the configuration file leaves out still has a value.
    // Parsing must stay after this loop, or the defaults would overwrite what the file set.
    for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
        const PropertyDescriptor* descriptor = PropertyDescriptor::getNth(i);
        m_settings.set(descriptor->id, descriptor->defaultValue);
    }
    // A bad configuration file does not stop the plug-in from starting: the error is shown and
    // logged, and the start goes on.
    try {
        ConfFile::parseFile(m_workingDirectory / ConfFile::defaultFileName(), &m_settings, true, nullptr);
    } catch (const Exception& e) {
        showConfErrorMessage(e.getMessage());
        // In quiet mode the box is not shown: the reason still reaches the log. A bad line's
        // message says "Error in .conf file" itself, with the file and the line.
        const String reason = e.getMessage();
        m_logger->printToHostLog(reason.startsWith("Error in .conf file") ? reason : "Error in .conf file: " + reason,
                                 true);
    }
    // The host's window serves until selectFbWindow() picks another, so a window exists from here
    // until stop().
    m_fbWindow.reset(new MaxFbWindow(m_mainFrameBuffer));
    loadSystemSettings();
    ErrorFilter filter;
    // Only the text false turns a kind of message off. A first run, where the setting is missing
    // and reads as empty, shows both errors and warnings.
    filter.showErrors = getSystemSetting("ErrorWindowShowErrors") == String("false") ? 0 : 1;
    filter.showWarnings = getSystemSetting("ErrorWindowShowWarnings") == String("false") ? 0 : 1;
    m_mainCore->setErrorFilter(filter);
    m_memoryWatcher.start(&MaxEnvironment::onLowMemory);
    startDockedWindowSupport();
    if (Host::IMtlBrowserFilter_Manager* manager = filterManager()) {
        manager->AddFilter(topLevelFilter());
    }
    if (m_drSlave && m_mainCore->getDistributedRender()->pollLocalServer() == IDistributedRender::DR_NOT_CONNECTED) {
        logError(35, "Could not connect to the local Gantrel during 3zurev startup.", LogAttachment(), 0);
    }
}

// Also runs after a start that failed partway, which is why the window, the logger and the main
// core are tested before they are used. The order matters: settings are saved while the core and
// logger still exist, and the cores go last.
void MaxEnvironment::stop() {
    if (Host::IMtlBrowserFilter_Manager* manager = filterManager()) {
        manager->RemoveFilter(topLevelFilter());
    }
    // The watcher's callback goes through the global pointer, so the watcher is stopped while that
    // pointer is still set.
    m_memoryWatcher.stop();
    stopDockedWindowSupport();
    if (m_mainCore) {
        // The filter is copied into the system settings before saveSystemSettings() below, or the
        // user's last choice would not reach the file.
        const ErrorFilter filter = m_mainCore->getErrorFilter();
        setSystemSetting("ErrorWindowShowErrors", filter.showErrors ? "true" : "false");
        setSystemSetting("ErrorWindowShowWarnings", filter.showWarnings ? "true" : "false");
    }
    if (m_hiddenWindow) {
        if (Host::Interface* host = Host::GetCOREInterface()) {
            host->UnRegisterDlgWnd(m_hiddenWindow);
        }
        // Tasks still queued come back to the window procedure as dropped messages and are freed
        // there without running. The window goes before its class is unregistered.
        Host::DestroyHostWindow(m_hiddenWindow);
        m_hiddenWindow = nullptr;
    }
    Host::UnregisterHostWindowClass(HIDDEN_WINDOW_CLASS, m_module);
    // The logger is created once the working folder is known, so without one there is no place to
    // save to.
    if (m_logger) {
        saveSystemSettings();
    }
    if (m_mainCore) {
        m_mainCore->destroyFrameBuffer(m_mainFrameBuffer);
        m_mainCore->destroyFrameBuffer(m_materialFrameBuffer);
    }
    m_mainFrameBuffer = nullptr;
    m_materialFrameBuffer = nullptr;
    m_fbWindow.reset();
    // The logger was built on the main core's statistics, so it goes before that core is
    // destroyed.
    m_logger.reset();
    setGlobalEnvironment(nullptr);
    ICore::destroyInstance(m_mainCore);
    ICore::destroyInstance(m_materialCore);
    m_mainCore = nullptr;
    m_materialCore = nullptr;
}

// System settings ----------------------------------------------------------------------------

String MaxEnvironment::getSystemSetting(const String& key) const {
    const String wanted = lowered(key);
    for (const auto& [name, value] : m_systemSettings) {
        if (lowered(name) == wanted) {
            return value;
        }
    }
    return String();
}

void MaxEnvironment::setSystemSetting(const String& key, const String& value) { m_systemSettings[key] = value; }

// Rewrites the whole file from the table, so comments or lines added by hand do not survive a
// save.
void MaxEnvironment::saveSystemSettings() {
    const FilePath path = m_workingDirectory / "SystemSettings.ini";
    String text = "# Velmix system-wide settings - dialog status, etc.\n";
    for (const auto& [key, value] : m_systemSettings) {
        text += Str::getExportString(key) + " = " + Str::getExportString(value) + "\n";
    }
    const std::string bytes = text.toUtf8();
    std::FILE* file = std::fopen(path.nativeUtf8().c_str(), "w");
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a failed fclose() counts as a failed
    // save even when fwrite() took everything.
    if (file && std::fclose(file) != 0) {
        written = false;
    }
    // Reported once per environment; later failures stay silent.
    if (!written && !m_reportedSaveFailure && m_logger) {
        m_reportedSaveFailure = true;
        m_logger->printToHostLog("Cannot save " + path.genericStr(), true);
    }
}

void MaxEnvironment::loadSystemSettings() {
    const FilePath path = m_workingDirectory / "SystemSettings.ini";
    if (!Io::fileExists(path)) {
        return;
    }
    try {
        Io::TextInputStream input(path, 1);
        while (Optional<String> line = input.readLine()) {
            String text = *line;
            text.trim();
            if (text.isEmpty() || text[0] == u'#') {
                continue;
            }
            int at = 0;
            // A bare key runs to the next blank, so a = b is read as key a with value b. In a=b
            // the whole text becomes the key, no equals sign follows, and the line is skipped.
            const String key = Detail::readSystemSettingsString(text, at);
            while (at < text.length() && (text[at] == u' ' || text[at] == u'\t')) {
                ++at;
            }
            if (at >= text.length() || text[at] != u'=') {
                continue;
            }
            ++at;
            const String value = Detail::readSystemSettingsString(text, at);
            setSystemSetting(key, value);
        }
    } catch (const Exception&) {
        // What was read before the failure stays.
    }
}

// Windows and renders --------------------------------------------------------------------------

void MaxEnvironment::selectFbWindow(const MaxSettings& settings) {
    int type = settings.get(RendererSetting::VFB_TYPE).getInt();
    if (settings.get(RendererSetting::IS_INTERACTIVE).getBool()) {
        type = settings.get(RendererSetting::INTERACTIVE_DOCKED_VFB).getBool() ? 3 : 2;
    }
    Host::Interface* host = Host::GetCOREInterface();
    if (host && host->GetRendShowVFB() == 0) {
        type = 0;
    }
    // A window of the right kind is kept with its state. Type 0 equals no window's kind, so it
    // makes a new MaxFbWindow at each call.
    if (m_fbWindow && type == m_fbWindow->kind()) {
        return;
    }
    switch (type) {
    case 0:
    case 1:
        m_fbWindow.reset(new MaxFbWindow(m_mainFrameBuffer));
        break;
    case 2:
        m_fbWindow.reset(new WxCustomFbWindow(m_mainFrameBuffer, m_mainCore));
        break;
    case 3:
        m_fbWindow.reset(new DockedFbWindow(m_mainFrameBuffer));
        break;
    default:
        VELMIX_STOP();
    }
}

// Needs an active render with a core; neither is tested here, unlike in checkHostAbort().
void MaxEnvironment::cancelRender() { m_activeRender->core->cancelRender(); }

// Asks the logger to report progress and acts on the answer: 0 lets the render go on, 2 cancels it
// if one is active, and any other value is a failed check. Before the logger exists there is
// nothing to ask.
void MaxEnvironment::checkHostAbort(MaxEnvironment& environment) {
    if (!environment.m_logger) {
        return;
    }
    switch (environment.m_logger->reportProgress()) {
    case 0:
        break;
    case 2:
        if (environment.m_activeRender && environment.m_activeRender->core) {
            environment.m_activeRender->core->cancelRender();
        }
        break;
    default:
        VELMIX_STOP();
    }
}

String MaxEnvironment::activeViewName() const {
    return m_activeRender ? m_activeRender->sessionInfo.cameraName : String();
}

void MaxEnvironment::stopRender() { m_activeRender->core->stopRender(); }

bool MaxEnvironment::showFbWindow(bool show) { return m_fbWindow->show(show); }

void MaxEnvironment::applyRenderStamp(const MaxSettings& settings) {
    m_mainFrameBuffer->setRenderStamp(settings.get(RendererSetting::RENDER_STAMP).getString(),
                                      settings.get(RendererSetting::RENDERSTAMP_USE).getBool());
}

void MaxEnvironment::applyColorMapping(const MaxSettings& settings) {
    if (!m_fbWindow) {
        return;
    }
    // The frame's reading of the colour-mapping settings: the tint floored at 1e-6 per lane
    // (NaN too), the exposure time the inverse of the shutter speed.
    ColorMappingParams params = m_mainFrameBuffer->getColorMapping();
    params.gamma = settings.get(Setting::COLOR_MAP_GAMMA).getFloat();
    params.highlightCompression = settings.get(Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION).getFloat();
    params.colorTemp = settings.get(Setting::COLOR_MAP_COLOR_TEMP).getFloat();
    params.contrast = settings.get(Setting::COLOR_MAP_CONTRAST).getFloat();
    const Float4 tint = settings.get(Setting::COLOR_MAP_TINT).getVector();
    const auto floor = [](float v) { return v >= 1e-6f ? v : 1e-6f; };
    params.tint = Float4(floor(tint[0]), floor(tint[1]), floor(tint[2]), floor(tint[3]));
    params.usePhotographic = settings.get(Setting::COLOR_MAP_USE_PHOTOGRAPHIC).getBool();
    params.fStop = settings.get(Setting::COLOR_MAP_F_STOP).getFloat();
    const float shutter = settings.get(Setting::COLOR_MAP_SHUTTER_SPEED).getFloat();
    // A shutter speed of 50 gives an exposure time of 0.02. Zero, a negative number or NaN fails
    // the test and the frame buffer's present exposure time stays, which avoids a division by
    // zero.
    if (shutter > 0.f) {
        params.exposureTime = 1.f / shutter;
    }
    params.iso = settings.get(Setting::COLOR_MAP_ISO).getFloat();
    params.simpleExposure = settings.get(Setting::COLOR_MAP_SIMPLE_EXPOSURE).getFloat();
    params.blendAmount = settings.get(Setting::DENOISE_BLEND_AMOUNT).getFloat();
    m_fbWindow->applyColorMapping(params);
}

// Takes ownership of the task, which must come from new. Once posted, the window procedure deletes
// it; if the post fails, it is deleted here and never runs. A null task is ignored.
void MaxEnvironment::postToUiThread(Function<void()>* task) {
    if (!task) {
        return;
    }
    if (!Host::PostHostMessage(m_hiddenWindow, UI_TASK_MESSAGE, reinterpret_cast<Host::WPARAM>(task), 0)) {
        delete task;
    }
}

void MaxEnvironment::onLowMemory() {
    MaxEnvironment* environment = g_environment;
    // Warns only while a render is running. The relaxed load is enough because the flag is read by
    // itself and no other data depends on its order.
    if (environment && environment->m_rendering.load(std::memory_order_relaxed)) {
        logWarning(33,
                   "System is running low on RAM. You may experience excessive parsing times and/or crashes.\n"
                   "You will probably have to simplify the scene.",
                   LogAttachment(), 1);
    }
}

} // namespace Velmix

#pragma once
// The renderer plug-in's one process-wide environment, from the library's start-up to its
// shut-down: the two cores ("Main" for production, interactive and distributed renders,
// "MtlRender" for material previews) with their frame buffers, the frame-buffer window of the
// coming render, the logger, the process-wide settings, the working directory with
// SystemSettings.ini, the distributed-rendering slave flag, a hidden window through which any
// thread hands work to the host's user-interface thread, and the low-memory watcher.
//
// SystemSettings.ini: a comment line, then one "key = value" line per entry, keys and values in
// the export form (quoted when they hold a blank, a tab or a quote; \" for a quote inside).
// Reading trims each line, skips empty lines and "#" lines, and keeps a pair only when "="
// follows the key; an unterminated quoted text ends the reading.
//
// Thread rules: the user-interface thread, except postToUiThread (any thread) and the
// low-memory warning (the watcher's thread).

#include "base/common/AutoPtr.h"
#include "base/common/Function.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "base/system/LowSystemMemoryChecker.h"
#include "host/objects/HostTypes.h"
#include "hostplugin/settings/MaxSettings.h"

#include <atomic>
#include <map>

namespace Velmix {

class ICore;
class IFrameBuffer;
class MaxLogger;
struct RenderRecord;

namespace Abstract {
class FbWindow;
}

/// The message that carries work to the user-interface thread.
constexpr unsigned UI_TASK_MESSAGE = 37433;

class MaxEnvironment final : public SettingsEnvironment {
public:
    /// Builds the environment (see the start-up order in the .cpp) and makes it the global one.
    /// Throws when the core cannot start a core instance; everything made so far is undone.
    static void init(Host::HINSTANCE module);
    /// Tears it down and clears the global pointer; nothing when there is none.
    static void shutdown();
    /// The environment; null outside start-up and shut-down.
    static MaxEnvironment* get();

    /// The value of the first entry whose key equals key ignoring letter case; empty when none.
    String getSystemSetting(const String& key) const;
    /// Inserts or overwrites the entry of exactly this key; the file is not written.
    void setSystemSetting(const String& key, const String& value);
    /// Writes the whole map; a file that cannot be written is reported once in the host's log.
    void saveSystemSettings();
    /// Reads the file's pairs into the map (see the header comment).
    void loadSystemSettings();

    /// Chooses, and replaces when needed, the frame-buffer window of the coming render.
    void selectFbWindow(const MaxSettings& settings);
    /// Cancel or stop on the active render's core; callers check a render is active.
    void cancelRender();
    void stopRender();
    /// Asks the host whether the user aborted (the logger's progress callback) and cancels the
    /// active render when so.
    static void checkHostAbort(MaxEnvironment& environment);
    /// The view name of the active render; empty when none runs.
    String activeViewName() const;
    bool showFbWindow(bool show);
    /// The render stamp text (149) and switch (180) of the settings into the main frame buffer.
    void applyRenderStamp(const MaxSettings& settings);
    /// The colour mapping of the settings (as the frame reads it) onto the current frame-buffer
    /// window's frame buffer, which shows it.
    void applyColorMapping(const MaxSettings& settings);
    /// Runs task on the user-interface thread (posted to the hidden window, which deletes it after
    /// the call). Any thread; the poster gives up the task.
    void postToUiThread(Function<void()>* task);
    template <typename Lambda>
    void postTask(Lambda lambda) {
        postToUiThread(new WrapperFunction<Lambda, void()>(std::move(lambda)));
    }

    ICore* mainCore() const { return m_mainCore; }
    ICore* materialCore() const { return m_materialCore; }
    IFrameBuffer* mainFrameBuffer() const { return m_mainFrameBuffer; }
    IFrameBuffer* materialFrameBuffer() const { return m_materialFrameBuffer; }
    MaxLogger* logger() const { return m_logger.get(); }
    MaxSettings& settings() { return m_settings; }
    const FilePath& workingDirectory() const override { return m_workingDirectory; }
    bool isDrSlave() const override { return m_drSlave; }
    RenderRecord* activeRender() const { return m_activeRender; }
    void setActiveRender(RenderRecord* record) {
        m_activeRender = record;
        m_rendering.store(record != nullptr, std::memory_order_relaxed);
    }
    Host::HWND hiddenWindow() const { return m_hiddenWindow; }
    Host::HINSTANCE moduleInstance() const { return m_module; }
    Abstract::FbWindow* fbWindow() const { return m_fbWindow.get(); }
    const std::map<String, String, std::less<>>& systemSettings() const { return m_systemSettings; }

private:
    MaxEnvironment();
    ~MaxEnvironment();
    void start(Host::HINSTANCE module);
    void stop();
    static void onLowMemory();

    std::map<String, String, std::less<>> m_systemSettings;
    FilePath m_workingDirectory;
    Host::HINSTANCE m_module = nullptr;
    AutoPtr<MaxLogger> m_logger;
    MaxSettings m_settings;
    RenderRecord* m_activeRender = nullptr;
    // Whether a render is active, for the memory watch's thread (the record is the host thread's).
    std::atomic<bool> m_rendering{false};
    bool m_drSlave = false;
    IFrameBuffer* m_mainFrameBuffer = nullptr;
    IFrameBuffer* m_materialFrameBuffer = nullptr;
    AutoPtr<Abstract::FbWindow> m_fbWindow;
    Host::HWND m_hiddenWindow = nullptr;
    LowSystemMemoryChecker m_memoryWatcher{10000};
    ICore* m_mainCore = nullptr;
    ICore* m_materialCore = nullptr;
    bool m_reportedSaveFailure = false;
};

namespace Detail {
/// Reads one escaped text of a SystemSettings.ini line from position at; at ends after it.
/// Throws Exception "Incorrectly escaped string" when a quoted text does not end on the line.
String readSystemSettingsString(const String& line, int& at);
} // namespace Detail

} // namespace Velmix

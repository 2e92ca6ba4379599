#pragma once
// The renderer plug-in's logger: the core's stages, passes, progress, warnings and errors and
// the plug-in's own messages go to three log files in the working directory ("VelmixMax" + the
// host year + "_log.txt", "_errors.txt", "_interactive.txt"), to the host's system log, to the
// core's error window (with a help link), to the host's progress display and, on a
// distributed-rendering slave, to the master.
//
// Log files that cannot be opened leave the logger without files; the reason is reported once
// in the host's system log.
//
// Thread rules: log, setStage and setProgress from any thread; refreshProgress and newLine on
// the user-interface thread. Everything that touches the host's user interface is posted to the
// user-interface thread.

#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace Velmix {

class IStats;

namespace Host {
class RendProgressCallback;
class INode;
} // namespace Host

namespace Abstract {

/// The plug-in's logger interface: the core's, plus a progress refresh and an empty line.
class MaxLoggerBase : public Logger {
public:
    virtual void refreshProgress() = 0;
    virtual void newLine() = 0;
};

} // namespace Abstract

class MaxLogger : public Abstract::MaxLoggerBase {
public:
    /// Opens the three files for appending (they are never truncated).
    MaxLogger(IStats* stats, const FilePath& workingDirectory);
    ~MaxLogger() override;

    void setStage(int stage) override;
    void log(const LogMessage& message) override;
    void setProgress(float progress) override;
    void refreshProgress() override;
    void newLine() override;

    /// The stage-timing line of the stage that ended.
    void onStageChanged(int stage);
    /// The progress for the host: 0 go on, 2 abort (the host answered other than "go on").
    int reportProgress();
    void setProgressCallback(Host::RendProgressCallback* callback) { m_progressCallback = callback; }
    /// One entry of the host's system log ("VELMIX ERROR: " or "VELMIX : " first; "\" as "/",
    /// newlines as blanks, at most 400 characters; the text is the argument of the entry's "%s",
    /// so a "%" in it stays as it is), made on the user-interface thread.
    void printToHostLog(const String& text, bool isError);

    /// Whether the three files are open.
    bool hasFiles() const { return m_log != nullptr; }
    const String& caption() const;

private:
    void writeLine(std::FILE* file, const String& text);
    static int elapsedMilliseconds();

    IStats* m_stats;
    std::FILE* m_log = nullptr;
    std::FILE* m_errors = nullptr;
    std::FILE* m_interactive = nullptr;
    // Written by the core's workers, read by the user-interface thread.
    std::atomic<float> m_progress{0.f};
    mutable std::mutex m_textLock;
    String m_caption;
    String m_lastPassText;
    std::atomic<int> m_renderStart{0};
    std::atomic<int> m_stageStart{0};
    Host::RendProgressCallback* m_progressCallback = nullptr;
};

/// The help page of a message code (the code + 1050 as the last path segment).
String helpLink(int code);

// The plug-in's logging functions (through the environment's logger; nothing without one).
void logMessage(int type, int code, const String& text, const LogAttachment& attachment, int flag);
void logError(int code, const String& text, const LogAttachment& attachment, int flag);
void logWarning(int code, const String& text, const LogAttachment& attachment, int flag);
/// A message about a scene node with a button that selects it.
void logObjectMessage(int type, Host::INode* node, int code, const String& text, const String& caption);
void logObjectError(Host::INode* node, int code, const String& text, const String& caption);
void logObjectWarning(Host::INode* node, int code, const String& text, const String& caption);
LogAttachment makeSelectAttachment(Host::INode* node, const String& caption);
/// The XRef scene file the node comes from; empty (the layer's scenes have no XRef scenes).
String getXRefSceneFileName(Host::INode* node);

} // namespace Velmix

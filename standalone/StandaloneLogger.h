#pragma once
// The standalone renderer's logger: every message on its own line in the log file
// "VelmixStandalone_log.txt" and on the console (warnings and errors on standard error), a timing
// line whenever a render stage ends, and a "Done: " line whenever the progress has moved by a
// fifth. The pass a stage is in is said once ("Pass 3/16"; the renderers repeat it every second),
// and once a stage has said a pass, its passes are its progress and no "Done: " lines follow. On
// a terminal the console's status line shows the pass and the progress instead of the pass and
// "Done: " lines. The core's status notes (type STATUS: "VelmixCore::renderFrame ...",
// "rtcCommit: ...") trace its steps for developers: they are printed and kept only in a
// development environment (VELMIX_DEVELOPMENT=1).
//
// The log file is opened for appending in the current directory, shared with other runs that
// append to it, else in the folder "VelmixRenderer" of the user's local data folder, which the log
// and standard error then say. Every line is handed to the system as it comes, so the file holds
// it whatever happens to the program later. A line that cannot be written to the file (a full
// disk) is reported once on standard error; writeFailure() tells the entry.
//
// Thread rules: the core calls it from its render thread and its workers at once; every call is
// atomic.

#include "base/common/Optional.h"
#include "base/io/FilePath.h"
#include "base/io/TextFileWriter.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"

#include <iosfwd>
#include <mutex>
#include <vector>

namespace Velmix {

class Console;
class ICore;
class IStats;

class StandaloneLogger : public Abstract::Logger {
public:
    static const char16_t LOG_FILE_NAME[];

    /// Over the core's statistics (not owned), with the log file in the current directory (or
    /// the fallback folder) and standard output. Throws when neither log file opens.
    explicit StandaloneLogger(IStats* stats);
    /// The same with the log file, the folder tried when it does not open, the console and the
    /// stream for the logger's own problems (standard error).
    StandaloneLogger(IStats* stats, const FilePath& logFile, const FilePath& fallbackFolder, Console& console,
                     std::ostream& errors);

    /// Enters the stage in the statistics; the stage it closes (1 to 9) gets its timing line,
    /// "<title> took <seconds> seconds" (a message of type 15).
    void setStage(int stage) override;
    void log(const LogMessage& message) override;
    void setProgress(float fraction) override;

    /// The text and a line end into the log file only (an error the entry writes to standard
    /// error itself).
    void logToFile(const String& text);
    /// The last progress given, nothing before the first.
    Optional<float> progress() const;
    /// The last stage entered through setStage (1 to 9); 0 before the first.
    int lastStage() const;
    /// The first failure to write the log file; nothing while every line was written.
    Optional<String> writeFailure() const;

    /// With a core, warnings and errors also go to the core's error window (as its filter lets
    /// them), those logged while there was none first (settings lines not applied, ignored
    /// arguments: a user started from a desktop sees no console); null stops that.
    void setErrorWindow(ICore* core);

    /// The log file in use.
    const FilePath& logFile() const { return m_log.path(); }
    Console& console() const { return m_console; }

    /// "Scene parsing" ... "Saving + Cleaning up" for the stages 1 to 9.
    static String stageTitle(int stage);

private:
    /// Writes a line to the file with the lock held.
    void writeLine(const String& text);
    /// A warning or error into the core's error window, as its filter lets it.
    static void showInErrorWindow(ICore& core, const LogMessage& message);

    mutable std::mutex m_lock;
    IStats* m_stats;
    /// The progress last printed in the current stage.
    float m_lastProgress = 0.f;
    Optional<float> m_progress;
    /// The last pass text of the current stage.
    Optional<String> m_lastPassText;
    int m_lastStage = 0;
    TextFileWriter m_log;
    Console& m_console;
    std::ostream& m_errors;
    Optional<String> m_writeFailure;
    ICore* m_errorWindowCore = nullptr;
    /// Warnings and errors logged while there was no error window, for the first one.
    std::vector<LogMessage> m_heldForWindow;
};

} // namespace Velmix

/*
 * Turns messages, stage changes and progress into lines of a log file and of the console, and
 * passes warnings and errors on to the core's error window. One mutex guards the mutable state and
 * keeps a message's file and console lines together. Calls into the error window are made after
 * that mutex is released. Warnings and errors that come before a window exists wait in a list,
 * which setErrorWindow() empties once it gets a core.
 */
#include "standalone/StandaloneLogger.h"

#include "core/api/ICore.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/io/FileSystem.h"
#include "base/system/Environment.h"
#include "core/api/IStats.h"
#include "standalone/Console.h"

#include <cmath>
#include <iostream>

namespace Velmix {

const char16_t StandaloneLogger::LOG_FILE_NAME[] = u"VelmixStandalone_log.txt";

namespace {

// Without a known local data folder the result is a relative path, so the fallback lies below the
// current directory.
FilePath localFallbackFolder() {
    const Optional<FilePath> data = WinApi::getKnownFolder(WinApi::KnownFolder::LOCAL_APP_DATA);
    return data ? *data / u"VelmixRenderer" : FilePath(u"VelmixRenderer");
}

} // namespace

StandaloneLogger::StandaloneLogger(IStats* stats)
    : StandaloneLogger(stats, FilePath(LOG_FILE_NAME), localFallbackFolder(), Console::standardOutput(), std::cerr) {}

StandaloneLogger::StandaloneLogger(IStats* stats, const FilePath& logFile, const FilePath& fallbackFolder,
                                   Console& console, std::ostream& errors)
    : m_stats(stats), m_console(console), m_errors(errors) {
    try {
        m_log.open(logFile, TextFileWriter::APPEND | TextFileWriter::SHARE);
        return;
    } catch (const Exception& e) {
        // Opening a file does not create its folders, so they are made first. An exception from
        // here or from the second open leaves the constructor, and no logger exists then.
        Io::createDirs(fallbackFolder);
        m_log.open(fallbackFolder / FilePath(logFile.fileName()), TextFileWriter::APPEND | TextFileWriter::SHARE);
        // A log that is not where the user looks must say where it is, and why.
        const String notice = u"The log goes to '" + m_log.path().genericStr() + u"': " + e.getMessage();
        m_errors << notice.toUtf8() << "\n";
        m_errors.flush();
        // No lock is taken: no other thread can know the object during construction.
        writeLine(notice);
    }
}

String StandaloneLogger::stageTitle(int stage) {
    static const char16_t* const TITLES[] = {
        u"Scene parsing",
        u"Calculating displacement",
        u"Preparing geometry",
        u"Precomputing light distribution",
        u"Computing secondary GI",
        u"Computing primary GI",
        u"Rendering",
        u"Denoising",
        u"Saving + Cleaning up",
    };
    // Stage 0 means that no stage is open and has no title, so setStage() returns before asking
    // for one.
    if (stage < 1 || stage > 9) {
        VELMIX_STOP();
    }
    return String(TITLES[stage - 1]);
}

int StandaloneLogger::lastStage() const {
    std::lock_guard lock(m_lock);
    return m_lastStage;
}

void StandaloneLogger::setStage(int stage) {
    // Read before setStage() replaces it; afterwards the closed stage could no longer be named.
    const int previous = m_stats->getCurrentStage();
    m_stats->setStage(stage);
    {
        // The lock must end with this block, because log() below takes the same mutex, which is
        // not recursive.
        std::lock_guard lock(m_lock);
        m_lastStage = stage;
        // A stage's progress and passes count from its start.
        m_lastProgress = 0.f;
        m_lastPassText.reset();
    }
    if (previous == 0) {
        return;
    }
    // Milliseconds to seconds: 1500 becomes "took 1.5 seconds".
    const double seconds = m_stats->getStageTime(previous) * 0.001;
    log(LogMessage(LogMessage::STATISTICS, stageTitle(previous) + u" took " + toString(seconds) + u" seconds"));
}

// A write error never reaches the caller, so a full disk does not stop a render. Only the first
// failure is stored and reported, but later lines are still tried.
void StandaloneLogger::writeLine(const String& text) {
    try {
        m_log << text + u"\n";
        m_log.flush();
    } catch (const Exception& e) {
        if (!m_writeFailure) {
            m_writeFailure = u"The log file could not be written: " + e.getMessage();
            m_errors << m_writeFailure->toUtf8() << "\n";
            m_errors.flush();
        }
    }
}

void StandaloneLogger::log(const LogMessage& message) {
    if (message.type == LogMessage::STATUS && !Utils::isDevelopmentEnviro()) {
        return;
    }
    ICore* errorWindowCore = nullptr;
    {
        std::lock_guard lock(m_lock);
        // Only a repeat of the latest pass text is dropped. The stored text also tells
        // setProgress() that this stage reports passes.
        if (message.type == LogMessage::PASS_TEXT) {
            // The renderers say the pass they are in every second: each pass once.
            if (m_lastPassText && *m_lastPassText == message.text) {
                return;
            }
            m_lastPassText = message.text;
        }
        writeLine(message.text);
        if (message.type == LogMessage::ERROR || message.type == LogMessage::WARNING) {
            m_console.writeErrorLine(message.text);
        } else if (message.type != LogMessage::PASS_TEXT || !m_console.hasStatusLine()) {
            m_console.writeLine(message.text);
        }
        // Copied under the lock and used after it, so that a window call which logs again does not
        // block on m_lock.
        errorWindowCore = m_errorWindowCore;
        if (!errorWindowCore && (message.type == LogMessage::ERROR || message.type == LogMessage::WARNING)) {
            m_heldForWindow.push_back(message);
        }
    }
    if (errorWindowCore) {
        showInErrorWindow(*errorWindowCore, message);
    }
}

void StandaloneLogger::showInErrorWindow(ICore& core, const LogMessage& message) {
    if (message.type != LogMessage::ERROR && message.type != LogMessage::WARNING) {
        return;
    }
    // Asked when the message is shown, so held messages follow the filter in force when the window
    // arrives.
    const ErrorFilter filter = core.getErrorFilter();
    if (message.type == LogMessage::ERROR ? filter.showErrors != 0 : filter.showWarnings != 0) {
        core.showErrorWindow(message);
    }
}

void StandaloneLogger::setErrorWindow(ICore* core) {
    std::vector<LogMessage> held;
    {
        std::lock_guard lock(m_lock);
        m_errorWindowCore = core;
        if (core) {
            // Swapping empties the list, so each held message is shown once. With a null core it
            // stays empty here and the loop below never dereferences the pointer.
            held.swap(m_heldForWindow);
        }
    }
    for (const LogMessage& message : held) {
        showInErrorWindow(*core, message);
    }
}

void StandaloneLogger::logToFile(const String& text) {
    std::lock_guard lock(m_lock);
    writeLine(text);
}

Optional<String> StandaloneLogger::writeFailure() const {
    std::lock_guard lock(m_lock);
    return m_writeFailure;
}

Optional<float> StandaloneLogger::progress() const {
    std::lock_guard lock(m_lock);
    return m_progress;
}

void StandaloneLogger::setProgress(float fraction) {
    std::lock_guard lock(m_lock);
    // The distance is taken from the last printed value, not the last given one: small steps add
    // up until they reach 0.2. A drop of that size prints as well.
    m_progress = fraction;
    // Once a stage says its passes, they are its progress: "Done: " lines would come between them.
    if (!m_console.hasStatusLine() && !m_lastPassText && std::fabs(fraction - m_lastProgress) >= 0.2f) {
        m_console.writeLine(u"Done: " + toString(fraction * 100.f) + u"%");
        m_lastProgress = fraction;
    }
}

} // namespace Velmix

#include "standalone/StandaloneLogger.h"

#include "base/common/Exception.h"
#include "base/io/FileSystem.h"
#include "base/system/Environment.h"
#include "core/api/IStats.h"
#include "standalone/Console.h"

#include <cmath>

namespace Velmix {

const char16_t StandaloneLogger::LOG_FILE_NAME[] = u"VelmixStandalone_log.txt";

namespace {

FilePath localFallbackFolder() {
    const Optional<FilePath> data = WinApi::getKnownFolder(WinApi::KnownFolder::LOCAL_APP_DATA);
    return data ? *data / u"VelmixRenderer" : FilePath(u"VelmixRenderer");
}

} // namespace

StandaloneLogger::StandaloneLogger(IStats* stats)
    : StandaloneLogger(stats, FilePath(LOG_FILE_NAME), localFallbackFolder(), Console::standardOutput()) {}

StandaloneLogger::StandaloneLogger(IStats* stats, const FilePath& logFile, const FilePath& fallbackFolder,
                                   Console& console)
    : m_stats(stats), m_console(console) {
    try {
        m_log.open(logFile, TextFileWriter::APPEND | TextFileWriter::SHARE);
    } catch (const Exception&) {
        Io::createDirs(fallbackFolder);
        m_log.open(fallbackFolder / FilePath(logFile.fileName()), TextFileWriter::APPEND | TextFileWriter::SHARE);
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
    if (stage < 1 || stage > 9) {
        VELMIX_STOP();
    }
    return String(TITLES[stage - 1]);
}

void StandaloneLogger::setStage(int stage) {
    const int previous = m_stats->getCurrentStage();
    m_stats->setStage(stage);
    if (previous == 0) {
        return;
    }
    const double seconds = m_stats->getStageTime(previous) * 0.001;
    log(LogMessage(LogMessage::STATISTICS, stageTitle(previous) + u" took " + toString(seconds) + u" seconds"));
}

void StandaloneLogger::log(const LogMessage& message) {
    std::lock_guard lock(m_lock);
    m_log << message.text << EOL;
    m_console.writeLine(message.text);
}

void StandaloneLogger::setProgress(float fraction) {
    std::lock_guard lock(m_lock);
    if (std::fabs(fraction - m_lastProgress) >= 0.2f) {
        m_console.writeLine(u"Done: " + toString(fraction * 100.f) + u"%");
        m_lastProgress = fraction;
    }
}

} // namespace Velmix

#include "nodeserver/NodeServer.h"

#include "base/io/FileSystem.h"
#include "base/system/Environment.h"

#include <chrono>

namespace Velmix::Gantrel {

String getServerVersion() {
    return u"1.4 (hotfix 1)";
}

FilePath getDataFolder() {
    static const FilePath folder = [] {
        const Optional<FilePath> base = WinApi::getKnownFolder(WinApi::KnownFolder::LOCAL_APP_DATA);
        FilePath root = base ? *base : Io::workingDirectory();
        return root / u"VelmixRenderer/DrData/";
    }();
    return folder;
}

std::int64_t clockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void NodeLog::logFrom(const String& source, const String& text) {
    const LogBudget::Verdict verdict = m_sourceBudget.take(source, text.length());
    if (verdict.log) {
        if (verdict.leftOutBefore > 0) {
            log("(" + toString(verdict.leftOutBefore) + " more lines about " + source +
                " were left out of the log)");
        }
        log(text);
    } else if (verdict.firstLeftOut) {
        log("Too many lines about " + source + ": further ones are left out of the log for a while");
    }
}

} // namespace Velmix::Gantrel

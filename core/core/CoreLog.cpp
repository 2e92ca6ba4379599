#include "core/core/CoreLog.h"

#include "core/api/Logger.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace Velmix {

namespace {

struct LogState {
    // Recursive: a logger may report again from inside its own log call.
    std::recursive_mutex mutex;
    std::vector<Abstract::Logger*> loggers;
};

LogState& state() {
    static LogState instance;
    return instance;
}

const char* typeWord(int type) {
    switch (type) {
    case LogMessage::ERROR:
        return "error";
    case LogMessage::WARNING:
        return "warning";
    default:
        return "info";
    }
}

} // namespace

void CoreLog::report(const LogMessage& message) {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.loggers.empty()) {
        std::fprintf(stderr, "Velmix %s: %s\n", typeWord(message.type), message.text.toUtf8().c_str());
        return;
    }
    for (Abstract::Logger* logger : s.loggers) {
        logger->log(message);
    }
}

void CoreLog::attach(Abstract::Logger* logger) {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (logger && std::find(s.loggers.begin(), s.loggers.end(), logger) == s.loggers.end()) {
        s.loggers.push_back(logger);
    }
}

void CoreLog::detach(Abstract::Logger* logger) {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.loggers.erase(std::remove(s.loggers.begin(), s.loggers.end(), logger), s.loggers.end());
}

int CoreLog::attachedCount() {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return int(s.loggers.size());
}

} // namespace Velmix

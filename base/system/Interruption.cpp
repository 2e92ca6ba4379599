#include "base/system/Interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace Velmix::Interruption {

namespace {

struct State {
    std::mutex lock;
    // The scopes' actions, innermost last.
    std::vector<std::function<void()>> stops;
    std::vector<std::function<void(const String&)>> logs;
    std::vector<FilePath> temporaryFiles;
    std::thread thread;
};

State& state() {
    static State instance;
    return instance;
}

std::atomic<int> g_firstSignal{0};
std::atomic<bool> g_uninstalling{false};

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

/// To standard error and to the log of the innermost scope; called with the lock held.
void report(State& s, const String& text) {
    std::cerr << "\n" << text.toUtf8() << "\n";
    std::cerr.flush();
    if (!s.logs.empty()) {
        try {
            s.logs.back()(text);
        } catch (...) {
            // The program is going down; standard error has the line.
        }
    }
}

void takeSignals() {
    const sigset_t set = handledSignals();
    State& s = state();
    int taken = 0;
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) {
            continue;
        }
        if (g_uninstalling.load()) {
            return;
        }
        ++taken;
        int none = 0;
        g_firstSignal.compare_exchange_strong(none, signal);
        const String name = signal == SIGINT ? u"SIGINT" : u"SIGTERM";
        std::lock_guard lock(s.lock);
        if (taken == 1 && !s.stops.empty()) {
            report(s, u"Interrupted by " + name +
                          u": stopping the render; the outputs are still written (interrupt again to end at once)");
            try {
                s.stops.back()();
            } catch (...) {
            }
            continue;
        }
        report(s, taken == 1 ? u"Interrupted by " + name + u": ending" : u"Interrupted again by " + name + u": ending at once");
        // The latest first: a file goes before the folder that holds it.
        for (auto file = s.temporaryFiles.rbegin(); file != s.temporaryFiles.rend(); ++file) {
            ::remove(file->nativeUtf8().c_str());
        }
        ::_exit(128 + g_firstSignal.load());
    }
}

} // namespace

void install() {
    const sigset_t set = handledSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_uninstalling = false;
    state().thread = std::thread(takeSignals);
}

void uninstall() {
    State& s = state();
    if (!s.thread.joinable()) {
        return;
    }
    g_uninstalling = true;
    pthread_kill(s.thread.native_handle(), SIGTERM);
    s.thread.join();
    const sigset_t set = handledSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int exitCode() {
    const int signal = g_firstSignal.load();
    return signal == 0 ? 0 : 128 + signal;
}

StopScope::StopScope(std::function<void()> stop) {
    std::lock_guard lock(state().lock);
    state().stops.push_back(std::move(stop));
}

StopScope::~StopScope() {
    std::lock_guard lock(state().lock);
    state().stops.pop_back();
}

LogScope::LogScope(std::function<void(const String&)> log) {
    std::lock_guard lock(state().lock);
    state().logs.push_back(std::move(log));
}

LogScope::~LogScope() {
    std::lock_guard lock(state().lock);
    state().logs.pop_back();
}

TemporaryFile::TemporaryFile(const FilePath& path) : m_path(path) {
    std::lock_guard lock(state().lock);
    state().temporaryFiles.push_back(path);
}

TemporaryFile::~TemporaryFile() {
    std::lock_guard lock(state().lock);
    std::vector<FilePath>& files = state().temporaryFiles;
    const auto found = std::find(files.begin(), files.end(), m_path);
    if (found != files.end()) {
        files.erase(found);
    }
}

} // namespace Velmix::Interruption

#include "base/system/LowSystemMemoryChecker.h"

#include "base/thread/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

namespace Velmix {

namespace Detail {

struct MemoryWatchState {
    MemoryWatchState(int interval, std::string meminfoFile, int pollMs)
        : interval(interval), meminfoFile(std::move(meminfoFile)), pollMs(pollMs) {}

    int interval;
    std::string meminfoFile;
    int pollMs;

    LowSystemMemoryChecker::Callback callback = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    bool stopRequest = false;
    Thread watcher;
};

bool isMemoryLow(const std::string& meminfo) {
    std::istringstream in(meminfo);
    std::string line;
    std::uint64_t totalKb = 0, availableKb = 0;
    bool haveTotal = false, haveAvailable = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t value = 0;
        if (!(fields >> key >> value)) {
            continue;
        }
        if (key == "MemTotal:") {
            totalKb = value;
            haveTotal = true;
        } else if (key == "MemAvailable:") {
            availableKb = value;
            haveAvailable = true;
        }
    }
    if (!haveTotal || !haveAvailable) {
        return false;
    }
    const std::uint64_t thresholdKb = std::min<std::uint64_t>(totalKb / 20, 1024 * 1024);
    return availableKb < thresholdKb;
}

} // namespace Detail

namespace {

constexpr std::size_t WATCHER_STACK = 0x100000;

bool memoryIsLow(const std::string& meminfoFile) {
    std::ifstream in(meminfoFile);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    return Detail::isMemoryLow(content);
}

void watch(Detail::MemoryWatchState* state, LowSystemMemoryChecker::Callback callback) {
    std::unique_lock<std::mutex> guard(state->lock);
    while (!state->stopRequest) {
        guard.unlock();
        const bool low = memoryIsLow(state->meminfoFile);
        if (low) {
            callback();
        }
        guard.lock();
        const int pause = low ? state->interval : state->pollMs;
        state->wake.wait_for(guard, std::chrono::milliseconds(std::max(pause, 0)), [state] { return state->stopRequest; });
    }
}

} // namespace

LowSystemMemoryChecker::LowSystemMemoryChecker(int interval)
    : LowSystemMemoryChecker(interval, FilePath(u"/proc/meminfo"), 1000) {}

LowSystemMemoryChecker::LowSystemMemoryChecker(int interval, const FilePath& meminfoFile, int pollMs)
    : m_state(new Detail::MemoryWatchState(interval, meminfoFile.nativeUtf8(), pollMs)) {}

LowSystemMemoryChecker::~LowSystemMemoryChecker() {
    stop();
    delete m_state;
}

void LowSystemMemoryChecker::start(Callback callback) {
    stop();
    m_state->callback = callback;
    if (!callback) {
        return;
    }
    m_state->watcher = Thread(WATCHER_STACK, watch, m_state, callback);
}

void LowSystemMemoryChecker::stop() {
    if (!m_state->watcher.isJoinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->stopRequest = true;
    }
    m_state->wake.notify_all();
    m_state->watcher.join();
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->stopRequest = false;
}

} // namespace Velmix

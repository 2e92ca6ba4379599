#include "base/common/Utils.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <sys/random.h>
#include <unistd.h>

namespace Velmix {

namespace {

// Taken by a static initialiser when the library is loaded.
const std::uint32_t g_mainThreadId = std::uint32_t(gettid());

std::atomic<float> g_fontScale{-1.0f};
std::atomic<Utils::ScreenDpiProvider> g_dpiProvider{nullptr};

} // namespace

void DEBUG_PRINT(const String& text) {
    if (!Utils::isDevelopmentEnviro()) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string line = Utils::Detail::formatDebugLine(text, local.tm_hour, local.tm_min, local.tm_sec).toUtf8();
    // One write call, so that lines of different threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

namespace Utils {

bool isDevelopmentEnviro() {
    static const bool development = [] {
        const char* value = std::getenv("VELMIX_DEVELOPMENT");
        return value && std::strcmp(value, "1") == 0;
    }();
    return development;
}

String getExecutableFilepath() {
    return Detail::readSymlink("/proc/self/exe");
}

float getFontScale() {
    float scale = g_fontScale.load();
    if (scale < 0.0f) {
        scale = 1.0f;
        if (ScreenDpiProvider provider = g_dpiProvider.load()) {
            const float dpi = provider();
            if (dpi > 0.0f) {
                scale = dpi * (1.0f / 96.0f);
            }
        }
        g_fontScale.store(scale);
    }
    return scale;
}

void setScreenDpiProvider(ScreenDpiProvider provider) {
    g_dpiProvider.store(provider);
}

bool isDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 10, "TracerPid:") == 0) {
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
        }
    }
    return false;
}

bool secureRandom(std::uint8_t* buffer, int length) {
    if (length < 0 || (length > 0 && !buffer)) {
        return false;
    }
    int filled = 0;
    while (filled < length) {
        const ssize_t n = getrandom(buffer + filled, std::size_t(length - filled), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += int(n);
    }
    return true;
}

std::uint32_t getMainThreadId() {
    return g_mainThreadId;
}

namespace Detail {

String formatDebugLine(const String& text, int hour, int minute, int second) {
    return u"#VELMIX (" + toString(hour) + u":" + toString(minute) + u":" + toString(second) + u")  " + text + u"\n";
}

String readSymlink(const char* path) {
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t n = readlink(path, buffer.data(), buffer.size());
        if (n < 0) {
            return String();
        }
        if (std::size_t(n) < buffer.size()) {
            return String::fromUtf8(buffer.data(), std::size_t(n));
        }
        // Possibly cut: try again with twice the room.
        buffer.assign(buffer.size() * 2, 0);
    }
}

void resetFontScaleCache() {
    g_fontScale.store(-1.0f);
}

} // namespace Detail

} // namespace Utils

} // namespace Velmix

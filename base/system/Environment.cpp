#include "base/system/Environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace Velmix::WinApi {

namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return home;
    }
    const struct passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir && user->pw_dir[0] == '/' ? std::string(user->pw_dir) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string xdgFolder(const char* variable, const std::string& home, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') {
        return value;
    }
    return home.empty() ? std::string() : home + fallback;
}

std::string userDir(const std::string& home, const char* key, const char* fallback) {
    if (home.empty()) {
        return {};
    }
    const std::string config = xdgFolder("XDG_CONFIG_HOME", home, "/.config") + "/user-dirs.dirs";
    std::ifstream in(config);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    const String configured = Detail::userDirFromConfig(content, key, home);
    return configured.isEmpty() ? home + fallback : configured.toUtf8();
}

Optional<FilePath> folderWithSlash(const std::string& folder) {
    if (folder.empty()) {
        return {};
    }
    return FilePath(String::fromUtf8(folder)) / String(u"/");
}

} // namespace

namespace Detail {

String userDirFromConfig(const std::string& content, const std::string& key, const std::string& home) {
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line.compare(start, key.size(), key) != 0 ||
            line.compare(start + key.size(), 1, "=") != 0) {
            continue;
        }
        std::string value = line.substr(start + key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) {
            value = home + value.substr(5);
        }
        return value.empty() || value[0] != '/' ? String() : String::fromUtf8(value);
    }
    return String();
}

} // namespace Detail

Optional<String> getEnvironmentVariable(const String& name) {
    const char* value = std::getenv(name.toUtf8().c_str());
    if (!value || !*value) {
        return {};
    }
    return String::fromUtf8(value);
}

Optional<FilePath> getKnownFolder(KnownFolder folder) {
    const std::string home = homeFolder();
    switch (folder) {
    case KnownFolder::LOCAL_APP_DATA: return folderWithSlash(xdgFolder("XDG_DATA_HOME", home, "/.local/share"));
    case KnownFolder::ROAMING_APP_DATA: return folderWithSlash(xdgFolder("XDG_CONFIG_HOME", home, "/.config"));
    case KnownFolder::DOCUMENTS: return folderWithSlash(userDir(home, "XDG_DOCUMENTS_DIR", "/Documents"));
    case KnownFolder::DESKTOP: return folderWithSlash(userDir(home, "XDG_DESKTOP_DIR", "/Desktop"));
    case KnownFolder::PROFILE: return folderWithSlash(home);
    }
    return {};
}

Optional<FilePath> getTempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    return folderWithSlash(tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp"));
}

String getLastErrorMessage() {
    const int error = errno;
    if (error == 0) {
        return String();
    }
    char buffer[256] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof(buffer));
    return String::fromUtf8(text ? text : buffer);
}

bool isUacElevated() {
    return ::geteuid() == 0;
}

} // namespace Velmix::WinApi

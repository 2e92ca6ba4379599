/*
 * Fills the configuration with its start values and answers the questions about the machine that
 * the installer asks. An empty folder string means "not available" throughout: detectHostFolder
 * returns it, and withDefaults turns it into an unselected host. Host items are indexed by year
 * minus FIRST_HOST_YEAR, and the other items follow them. The replaceable processor probe is the
 * one piece of changeable shared state, and a mutex guards it.
 */
#include "installer/InstallerConfig.h"

#include "base/system/Environment.h"
#include "base/system/Registry.h"
#include "base/system/SystemInfo.h"

#include <cpuid.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace Velmix::Installer {

const char* const INSTALLER_VERSION = "1.4 (hotfix 1)";
const char* const HOST_PROCESS = "fakehost";
const char* const NODE_SERVER_PROCESS = "Gantrel";

namespace {

std::mutex s_probeLock;
std::function<bool()> s_probe;

bool cpuidSse41() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Returns 0 when the processor doesn't offer leaf 1; that counts as having no SSE4.1, which
    // selects the legacy build.
    if (!__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    return (ecx & bit_SSE4_1) != 0;
}

// Adds a slash only where one is lacking; empty text stays empty so that it keeps meaning "no
// folder".
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string lower(std::string text) {
    // std::tolower is undefined for negative values, which bytes above 127 would be as a signed
    // char, hence the unsigned parameter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

InstallerConfig InstallerConfig::withDefaults() {
    InstallerConfig config;
    for (int i = 0; i < HOST_COUNT; ++i) {
        // Index 4, for example, is host year 2015.
        config.itemFolders[i] = detectHostFolder(FIRST_HOST_YEAR + i);
        config.itemSelected[i] = !config.itemFolders[i].empty();
    }
    const std::string folder = defaultInstallFolder();
    config.itemFolders[NodeServer] = folder;
    config.itemFolders[Uninstaller] = folder;
    config.itemFolders[Standalone] = folder;
    config.itemFolders[UnpackAll] = defaultUnpackFolder();
    config.itemSelected[NodeServer] = true;
    config.itemSelected[Uninstaller] = true;
    config.itemSelected[Standalone] = true;
    config.itemSelected[UnpackAll] = false;
    // Either reason alone is enough for the legacy build. hasSse41() asks the replaceable probe,
    // so a test can steer this value.
    config.legacyBuild = !hasSse41() || !is64BitOs();
    return config;
}

std::string itemLabel(int item) {
    if (item >= 0 && item < HOST_COUNT) {
        // The label is computed from the index: item 4 gives "3ds Max 2015".
        return "3ds Max " + std::to_string(FIRST_HOST_YEAR + item);
    }
    switch (item) {
    case NodeServer: return "Gantrel";
    case Uninstaller: return "Uninstaller";
    case Standalone: return "Standalone";
    case UnpackAll: return "Unpack all files";
    default: return {};
    }
}

std::string defaultInstallFolder() {
    if (Optional<FilePath> data = WinApi::getKnownFolder(WinApi::KnownFolder::LOCAL_APP_DATA)) {
        return withSlash((*data / u"velmix/").nativeUtf8());
    }
    return {};
}

std::string defaultUnpackFolder() {
    if (Optional<FilePath> home = WinApi::getKnownFolder(WinApi::KnownFolder::PROFILE)) {
        return withSlash((*home / u"Velmix Manual Deployment/").nativeUtf8());
    }
    return {};
}

std::string detectHostFolder(int year) {
    const Optional<FilePath> folder = WinApi::maxInstallPath(year);
    if (!folder) {
        return {};
    }
    const std::string text = folder->nativeUtf8();
    // A folder the store gives relative would resolve against whatever the current folder is.
    if (text.empty() || text.front() != '/') {
        // An unusable entry is treated like an absent one, so withDefaults leaves that year
        // unselected.
        return {};
    }
    return text;
}

bool hasSse41() {
    std::function<bool()> probe;
    {
        std::lock_guard<std::mutex> lock(s_probeLock);
        // The probe is copied under the lock and called after it is released, so a slow probe
        // blocks nobody and one that calls setCpuFeatureProbe does not deadlock.
        probe = s_probe;
    }
    return probe ? probe() : cpuidSse41();
}

void setCpuFeatureProbe(std::function<bool()> probe) {
    std::lock_guard<std::mutex> lock(s_probeLock);
    s_probe = std::move(probe);
}

bool is64BitOs() {
    return sizeof(void*) == 8;
}

bool isProcessRunning(const std::string& exeName) {
    const std::string wanted = lower(exeName);
    for (const String& name : listRunningProcesses()) {
        if (lower(name.toUtf8()) == wanted) {
            return true;
        }
    }
    return false;
}

bool isSystemFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') {
        // Empty or relative text can't be judged, so it is refused like a system folder.
        return true;
    }
    std::error_code error;
    // Resolves links and ".." in the part of the path that exists, so "/tmp/../etc/x" is judged as
    // "/etc/x" and a link into /etc by its target. The folder itself need not exist yet. If
    // resolving fails, the path is only tidied as text.
    std::filesystem::path path = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        path = std::filesystem::path(folder).lexically_normal();
    }
    std::string text = path.string();
    // The tables hold no trailing slashes, so "/opt/" has to become "/opt" to match. The size test
    // keeps "/" itself.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    // Only these folders themselves are refused: "/opt" is, "/opt/velmix" is not.
    static const char* const EXACT[] = {"/", "/home", "/opt", "/srv", "/mnt", "/media", "/tmp", "/var", "/var/tmp",
                                        "/root", "/run", "/usr/local", "/usr/local/bin", "/usr/local/lib",
                                        "/usr/local/share"};
    for (const char* exact : EXACT) {
        if (text == exact) {
            return true;
        }
    }
    // Here everything below is refused as well.
    static const char* const TREES[] = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32",
                                        "/proc", "/sbin", "/sys", "/usr/bin", "/usr/include", "/usr/lib",
                                        "/usr/lib32", "/usr/lib64", "/usr/libexec", "/usr/sbin", "/usr/share",
                                        "/usr/src", "/var/lib", "/var/log", "/var/cache", "/var/spool"};
    for (const char* tree : TREES) {
        const std::string prefix = tree;
        // The added slash limits the match to whole names, so "/lib" covers "/lib/x" but not
        // "/library".
        if (text == prefix || text.rfind(prefix + "/", 0) == 0) {
            return true;
        }
    }
    // Below /usr only /usr/local/<folder> is the administrator's to choose.
    if ((text == "/usr" || text.rfind("/usr/", 0) == 0) && text.rfind("/usr/local/", 0) != 0) {
        // "/usr/games" ends here, while "/usr/local/velmix" goes on to the home check.
        return true;
    }
    if (Optional<FilePath> home = WinApi::getKnownFolder(WinApi::KnownFolder::PROFILE)) {
        std::string homeText = std::filesystem::weakly_canonical(home->nativeUtf8(), error).string();
        while (homeText.size() > 1 && homeText.back() == '/') {
            homeText.pop_back();
        }
        // The home folder was resolved in the same way, so two spellings of it compare equal.
        // Folders inside it are allowed, and the default install folder normally lies there.
        if (!error && text == homeText) {
            return true;
        }
    }
    return false;
}

} // namespace Velmix::Installer

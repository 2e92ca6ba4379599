#include "uninstaller/Removal.h"

#include "installer/Deployment.h"
#include "installer/InstallMarker.h"
#include "installer/InstallerConfig.h"
#include "installer/Payload.h"

#include "base/common/Function.h"
#include "base/system/Environment.h"
#include "base/system/Registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmix::Uninstaller {

namespace {

namespace fs = std::filesystem;
using namespace Velmix::Installer;

/// Whether the record's relative path leads to the same place with and without following links:
/// no link on the way from the folder to it (the folder's own path may hold links).
bool reachedDirectly(const std::string& root, const std::string& relative) {
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(root, error);
    if (error) {
        return false;
    }
    const fs::path parent = fs::path(relative).parent_path();
    const fs::path canonicalParent = fs::canonical(fs::path(root) / parent, error);
    return !error && canonicalParent == (parent.empty() ? canonicalRoot : (canonicalRoot / parent).lexically_normal());
}

bool line(std::ostream& stream, const std::string& text) {
    stream << text << std::endl;
    return true;
}

} // namespace

bool isQuietArgument(const std::string& argument) {
    std::string text = argument;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool switchChar = !text.empty() && (text[0] == '-' || text[0] == '/');
    return switchChar && text.size() >= 5 && text.compare(text.size() - 5, 5, "quiet") == 0;
}

bool removeInstalledFolder(const std::string& folderText, bool recordRequired, std::ostream& out, std::ostream& err) {
    const std::string folder = slashed(fs::path(folderText).lexically_normal().string());
    struct stat info {};
    if (folder.front() != '/' || ::lstat(unslashed(folder).c_str(), &info) != 0) {
        return true; // gone already
    }
    if (isSystemFolder(folder) || !S_ISDIR(info.st_mode)) {
        line(err, "Not removing anything from \"" + folder + "\": it is a system folder.");
        return false;
    }
    const std::optional<InstallMarker> marker = InstallMarker::readFrom(folder);
    if (!marker) {
        if (recordRequired) {
            line(err, "Not removing anything from \"" + folder + "\": it holds no install record (" +
                          INSTALL_MARKER_NAME + ") of Velmix Renderer.");
        }
        return !recordRequired;
    }
    bool complete = true;
    for (const InstallMarker::File& file : marker->files) {
        const std::string path = folder + file.path;
        if (::lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (!S_ISREG(info.st_mode) || !reachedDirectly(folder, file.path)) {
            complete = line(err, "Cannot remove file: " + path + " (not the file that was installed)") && false;
        } else if (sha256OfFile(path) != file.sha256) {
            complete = line(err, "Kept file: " + path + " (changed since it was installed)") && false;
        } else if (::unlink(path.c_str()) == 0) {
            line(out, "Removed file: " + path);
        } else {
            complete = line(err, "Cannot remove file: " + path + " (" + std::strerror(errno) + ")") && false;
        }
    }
    std::vector<std::string> dirs = marker->dirs;
    std::sort(dirs.begin(), dirs.end());
    for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir) {
        const std::string path = folder + *dir;
        if (::lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (!S_ISDIR(info.st_mode) || !reachedDirectly(folder, *dir)) {
            complete = line(err, "Cannot remove directory: " + path + "/ (not the folder that was installed)") && false;
        } else if (::rmdir(path.c_str()) == 0) {
            line(out, "Removed directory: " + path + "/");
        } else if (errno == ENOTEMPTY || errno == EEXIST) {
            line(out, "Kept directory: " + path + "/ (it holds files that were not installed)");
        } else {
            complete = line(err, "Cannot remove directory: " + path + "/ (" + std::strerror(errno) + ")") && false;
        }
    }
    const std::string markerPath = folder + INSTALL_MARKER_NAME;
    if (!complete) {
        return false; // the record stays, so that a later run can remove the rest
    }
    if (::unlink(markerPath.c_str()) != 0) {
        line(err, "Cannot remove file: " + markerPath + " (" + std::strerror(errno) + ")");
        return false;
    }
    line(out, "Removed file: " + markerPath);
    if (marker->createdRoot) {
        if (::rmdir(unslashed(folder).c_str()) == 0) {
            line(out, "Removed directory: " + folder);
        } else if (errno == ENOTEMPTY || errno == EEXIST) {
            line(out, "Kept directory: " + folder + " (it holds files that were not installed)");
        } else {
            line(err, "Cannot remove directory: " + folder + " (" + std::strerror(errno) + ")");
            return false;
        }
    }
    return true;
}

bool removeInstallation(std::ostream& out, std::ostream& err) {
    using WinApi::RegistryRoot;
    bool complete = true;
    for (int year = FIRST_HOST_YEAR; year < FIRST_HOST_YEAR + HOST_COUNT; ++year) {
        const std::string folder = detectHostFolder(year);
        if (!folder.empty()) {
            complete = removeInstalledFolder(folder, false, out, err) && complete;
        }
    }
    // The uninstaller's own folder may hold the others: it goes last.
    for (const char16_t* value : {GANTREL_PATH_VALUE, STANDALONE_PATH_VALUE, UNINSTALLER_PATH_VALUE}) {
        const Optional<String> folder = WinApi::readRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, value);
        if (!folder) {
            continue;
        }
        if (removeInstalledFolder(folder->toUtf8(), true, out, err)) {
            WinApi::deleteRegistryValue(RegistryRoot::CURRENT_USER, PRODUCT_KEY, value);
        } else {
            complete = false;
        }
    }
    WinApi::deleteRegistryValue(RegistryRoot::CURRENT_USER, PRODUCT_KEY, REFERRAL_VALUE);
    int remaining = 0;
    const auto count = wrapFunction<void(const WinApi::IRegistryValue&)>([&](const WinApi::IRegistryValue&) { ++remaining; });
    WinApi::enumerateRegistryValues(RegistryRoot::CURRENT_USER, PRODUCT_KEY, count);
    if (remaining == 0) {
        WinApi::deleteRegistryKey(RegistryRoot::CURRENT_USER, PRODUCT_KEY);
    }
    if (Optional<FilePath> data = WinApi::getKnownFolder(WinApi::KnownFolder::LOCAL_APP_DATA)) {
        const std::string path = (*data / u"VelmixRenderer/").nativeUtf8();
        struct stat info {};
        if (::lstat(unslashed(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (::rmdir(unslashed(path).c_str()) == 0) {
                line(out, "Removed directory: " + path);
            } else {
                line(err, "Cannot remove directory: " + path + " (" + std::strerror(errno) + ")");
                complete = false;
            }
        }
    }
    return complete;
}

} // namespace Velmix::Uninstaller

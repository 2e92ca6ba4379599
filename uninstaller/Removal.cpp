#include "uninstaller/Removal.h"

#include "installer/Deployment.h"
#include "installer/FolderRemover.h"
#include "installer/InstallMarker.h"
#include "installer/InstallerConfig.h"

#include "base/io/FileSystem.h"
#include "base/system/Environment.h"
#include "base/system/Registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmix::Uninstaller {

namespace {

namespace fs = std::filesystem;
using namespace Velmix::Installer;
using WinApi::RegistryRoot;

/// The folder values of the product key, in the order they are removed: the uninstaller's own
/// folder may hold the others, so it goes last.
const char16_t* const FOLDER_VALUES[] = {GANTREL_PATH_VALUE, STANDALONE_PATH_VALUE, UNINSTALLER_PATH_VALUE};

void line(std::ostream& stream, const std::string& text) {
    stream << text << std::endl;
}

bool isAbsolute(const std::string& folder) {
    return !folder.empty() && folder.front() == '/';
}

/// Removes a value that exists; false (said on err) when the store could not be written.
bool removeValue(const char16_t* name, std::ostream& err) {
    if (!WinApi::readRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, name) ||
        WinApi::deleteRegistryValue(RegistryRoot::CURRENT_USER, PRODUCT_KEY, name)) {
        return true;
    }
    line(err, "Cannot remove the registry value " + String(name).toUtf8() + ".");
    return false;
}

/// Every folder the registry store names as installed: the host versions' and the product's.
std::vector<std::string> installedFolders() {
    std::vector<std::string> folders;
    for (int year = FIRST_HOST_YEAR; year < FIRST_HOST_YEAR + HOST_COUNT; ++year) {
        const std::string folder = detectHostFolder(year);
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    for (const char16_t* value : FOLDER_VALUES) {
        const Optional<String> folder = WinApi::readRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, value);
        if (folder && isAbsolute(folder->toUtf8())) {
            folders.push_back(folder->toUtf8());
        }
    }
    return folders;
}

std::string processFile(const std::string& pid, const char* name) {
    return "/proc/" + pid + "/" + name;
}

} // namespace

bool isQuietArgument(const std::string& argument) {
    std::string text = argument;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool switchChar = !text.empty() && (text[0] == '-' || text[0] == '/');
    return switchChar && text.size() >= 5 && text.compare(text.size() - 5, 5, "quiet") == 0;
}

std::vector<std::string> runningProgramWarnings() {
    // The installed files by their real paths, as the system names a process's program and the
    // files it has loaded.
    std::set<std::string> installed;
    for (const std::string& folder : installedFolders()) {
        std::error_code error;
        const std::string real = fs::weakly_canonical(folder, error).string();
        const std::optional<InstallMarker> marker = InstallMarker::readFrom(folder);
        if (error || !marker) {
            continue;
        }
        for (const InstallMarker::File& file : marker->files) {
            installed.insert(slashed(real) + file.path);
        }
    }
    std::vector<std::string> warnings;
    DIR* proc = installed.empty() ? nullptr : ::opendir("/proc");
    if (!proc) {
        return warnings;
    }
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        char target[4096];
        const ssize_t length = ::readlink(processFile(pid, "exe").c_str(), target, sizeof(target) - 1);
        if (length <= 0) {
            continue; // gone meanwhile, or another user's
        }
        std::string program(target, std::size_t(length));
        if (program.size() > 10 && program.compare(program.size() - 10, 10, " (deleted)") == 0) {
            program.resize(program.size() - 10);
        }
        std::string shown;
        if (installed.count(program)) {
            shown = program;
        } else {
            // A program that loaded an installed file (a host with the plug-ins).
            const Io::RegularFileContent maps =
                Io::readRegularFile(FilePath(String::fromUtf8(processFile(pid, "maps"))), std::size_t(64) << 20);
            std::istringstream lines(maps.bytes);
            std::string mapping;
            while (shown.empty() && std::getline(lines, mapping)) {
                const std::size_t slash = mapping.find('/');
                if (slash != std::string::npos && installed.count(mapping.substr(slash))) {
                    shown = program + " (with " + mapping.substr(slash) + ")";
                }
            }
        }
        if (!shown.empty()) {
            warnings.push_back("Warning: " + shown + " is running - uninstaller might not be able to remove all files.");
        }
    }
    ::closedir(proc);
    std::sort(warnings.begin(), warnings.end());
    return warnings;
}

bool removeInstalledFolder(const std::string& folderText, bool recordRequired, std::ostream& out, std::ostream& err) {
    if (!isAbsolute(folderText)) {
        line(err, "Not removing anything from \"" + folderText + "\": it is not an absolute folder.");
        return false;
    }
    const std::string folder = slashed(fs::path(folderText).lexically_normal().string());
    struct stat info {};
    if (::lstat(unslashed(folder).c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return true; // gone already
        }
        line(err, "Not removing anything from \"" + folder + "\": " + std::strerror(errno) + ".");
        return false;
    }
    if (isSystemFolder(folder)) {
        line(err, "Not removing anything from \"" + folder + "\": it is a system folder.");
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        line(err, "Not removing anything from \"" + folder + "\": it is not a folder.");
        return false;
    }
    std::string problem;
    const std::optional<InstallMarker> marker = InstallMarker::readFrom(folder, problem);
    if (!problem.empty()) {
        line(err, "Not removing anything from \"" + folder + "\": " + problem + ".");
        return false;
    }
    if (!marker) {
        if (recordRequired) {
            line(err, "Not removing anything from \"" + folder + "\": it holds no install record (" +
                          INSTALL_MARKER_NAME + ") of Velmix Renderer.");
        }
        return !recordRequired;
    }
    // Everything goes through the folder as opened here, never through a link below it.
    FolderRemover remover(folder);
    using Outcome = FolderRemover::Outcome;
    bool complete = true;
    for (const InstallMarker::File& file : marker->files) {
        const std::string path = folder + file.path;
        const FolderRemover::Result result = remover.removeFile(file.path, file.sha256);
        switch (result.outcome) {
        case Outcome::REMOVED: line(out, "Removed file: " + path); break;
        case Outcome::MISSING: break;
        case Outcome::CHANGED:
            line(err, "Kept file: " + path + " (changed since it was installed)");
            complete = false;
            break;
        case Outcome::FAILED:
            line(err, "Cannot remove file: " + path + " (" + std::strerror(result.error) + ")");
            complete = false;
            break;
        default:
            line(err, "Cannot remove file: " + path + " (not the file that was installed)");
            complete = false;
            break;
        }
    }
    std::vector<std::string> dirs = marker->dirs;
    std::sort(dirs.begin(), dirs.end());
    for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir) {
        const std::string path = folder + *dir + "/";
        const FolderRemover::Result result = remover.removeDir(*dir);
        switch (result.outcome) {
        case Outcome::REMOVED: line(out, "Removed directory: " + path); break;
        case Outcome::MISSING: break;
        case Outcome::NOT_EMPTY: line(out, "Kept directory: " + path + " (it holds files that were not installed)"); break;
        case Outcome::FAILED:
            line(err, "Cannot remove directory: " + path + " (" + std::strerror(result.error) + ")");
            complete = false;
            break;
        default:
            line(err, "Cannot remove directory: " + path + " (not the folder that was installed)");
            complete = false;
            break;
        }
    }
    if (!complete) {
        return false; // the record stays, so that a later run can remove the rest
    }
    const std::string markerPath = folder + INSTALL_MARKER_NAME;
    const FolderRemover::Result record = remover.removeFile(INSTALL_MARKER_NAME);
    if (record.outcome != Outcome::REMOVED) {
        line(err, "Cannot remove file: " + markerPath +
                      (record.outcome == Outcome::FAILED ? " (" + std::string(std::strerror(record.error)) + ")" : ""));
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
    const String storeProblem = WinApi::registryStoreProblem();
    if (!storeProblem.isEmpty()) {
        line(err, storeProblem.toUtf8() + " Nothing was removed.");
        return false;
    }
    bool hostsComplete = true;
    for (int year = FIRST_HOST_YEAR; year < FIRST_HOST_YEAR + HOST_COUNT; ++year) {
        const std::string folder = detectHostFolder(year);
        if (!folder.empty()) {
            hostsComplete = removeInstalledFolder(folder, false, out, err) && hostsComplete;
        }
    }
    bool complete = hostsComplete;
    // A folder's value goes only when everything installed there is gone.
    for (const char16_t* value : FOLDER_VALUES) {
        const Optional<String> folder = WinApi::readRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, value);
        if (!folder) {
            continue;
        }
        if (!isAbsolute(folder->toUtf8())) {
            line(err, "Not removing anything from \"" + folder->toUtf8() + "\": the registry value " +
                          String(value).toUtf8() + " is not an absolute folder; it stays.");
            complete = false;
        } else if (removeInstalledFolder(folder->toUtf8(), true, out, err)) {
            complete = removeValue(value, err) && complete;
        } else {
            complete = false;
        }
    }
    if (hostsComplete) {
        complete = removeValue(REFERRAL_VALUE, err) && complete;
    }
    // Only the values the installer wrote go; the key itself only when nothing at all is left in it.
    WinApi::deleteEmptyRegistryKey(RegistryRoot::CURRENT_USER, PRODUCT_KEY);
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

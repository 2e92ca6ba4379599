/*
 * Installs the selected items from a payload, or leaves none of them if a step fails. A run plans
 * first, checking folders and collecting targets without writing to disk, then stages new content
 * as temporary files beside the targets, renames them into place, writes the registry values, and
 * last deletes backups and outdated files. The plan structures record how far each file has come,
 * and the roll-back reads that state to undo the work in reverse. The file lists further down
 * decide what an item consists of and feed the planning step.
 */
#include "installer/Deployment.h"

#include "installer/FolderRemover.h"
#include "installer/InstallMarker.h"
#include "installer/Payload.h"

#include "base/common/String.h"
#include "base/io/FileSystem.h"
#include "base/platform/registry/RegistryStore.h"
#include "base/system/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmix::Installer {

// Path below the current user's registry root. Saving, writing and restoring the values must use
// the same key, or a roll-back would leave the new values behind.
const char16_t* const PRODUCT_KEY = u"Software/VelmixRenderer";
const char16_t* const GANTREL_PATH_VALUE = u"GantrelInstallPath";
const char16_t* const STANDALONE_PATH_VALUE = u"StandaloneInstallPath";
const char16_t* const UNINSTALLER_PATH_VALUE = u"UninstallerInstallPath";
const char16_t* const REFERRAL_VALUE = u"Referral";

// Gives a folder the form that a relative name can be appended to: "/opt/x" becomes "/opt/x/",
// while "/" and an empty string come back unchanged. The install records are keyed by this form,
// so one folder does not get two records.
std::string slashed(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// Strips every trailing slash but keeps a lone one, so "/opt/x//" gives "/opt/x" and "/" stays the
// root.
std::string unslashed(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

namespace {

namespace fs = std::filesystem;

std::mutex s_faultLock;
std::function<int(const std::string&)> s_fault;

// Asks the test hook for an errno value to fail the write of this target with; 0 means go on. The
// lock is held during the call, so the hook must not set a new hook itself.
int injectedFault(const std::string& target) {
    std::lock_guard<std::mutex> lock(s_faultLock);
    return s_fault ? s_fault(target) : 0;
}

// Yields "/" for "/a" and for a name without a slash, so repeated calls end at the root and the
// upward walk in createFolders terminates.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses lstat, so a dangling link counts as existing. With stat it would look like a free name.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A link to a folder is not a folder here, because lstat describes the link itself. The planning
// checks rely on this to refuse paths that lead out of the item's folder.
bool isDir(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One file to write, with its progress. A null entry means the content is text, otherwise it comes
// from the payload. A non-empty temporary is a staged file not yet renamed, a non-empty backup is
// where the previous target was moved, and committed says the new file is at the target. Keep
// these three exact after each step, since rollBack decides from them alone.
struct PlannedFile {
    std::string target;
    const PayloadEntry* entry = nullptr;
    std::string text;
    std::uint32_t mode = 0644;
    std::string temporary;
    std::string backup;
    bool committed = false;
};

// What one selected item will do, complete before the first write. folder is the final install
// folder, registry holds name and value pairs, and sweep names files to delete without a recorded
// hash, unlike obsolete.
struct PlannedItem {
    int item = 0;
    std::string folder;
    std::vector<PlannedFile> files;
    std::vector<std::pair<String, String>> registry;
    /// Files of an earlier installation to remove after the new ones are in place, and the host
    /// plug-ins of other years (relative to folder).
    std::vector<InstallMarker::File> obsolete;
    std::vector<std::string> sweep;
};

/// Installed files get their permission bits from the payload's executable bit alone.
std::uint32_t installedMode(std::uint32_t payloadMode) {
    return (payloadMode & S_IXUSR) != 0 ? 0755 : 0644;
}

// One installation, meant for a single execute call. It keeps references to the configuration and
// the payload, so both must outlive it.
class Run {
public:
    Run(InstallerConfig& config, const PayloadReader& payload) : m_config(config), m_payload(payload) {}

    bool execute();

private:
    // A line logged here also turns the result of the run to false, because steps ends by testing
    // whether the error log is empty. Use notice for something the user should know that is not a
    // failure.
    void log(const std::string& line) { m_config.errorLog += line + "\n"; }
    void notice(const std::string& line) { m_config.noticeLog += line + "\n"; }
    bool steps();
    const PayloadEntry* payloadEntry(const std::string& name, bool legacy);
    bool holdsLegacyBuildOf(const std::vector<ItemFile>& files) const;
    bool plan(int item, const std::string& folder, bool legacy);
    bool planFiles(PlannedItem& planned, const std::vector<ItemFile>& files, bool legacy, bool marker);
    bool createFolders(const std::string& folder);
    bool stage(PlannedFile& file);
    bool commit();
    bool writeRegistry();
    void rollBack();
    void planRecords();
    void finish();

    // The install record of one folder, possibly filled by several items. marker is the new list,
    // earlier the one found on disk, dirs the folders to list as created by the installer, written
    // the relative paths of this run, and item the index in m_items of the item that will write
    // the marker.
    struct FolderRecord {
        InstallMarker marker;
        std::optional<InstallMarker> earlier;
        std::set<std::string> dirs;
        std::set<std::string> written;
        std::size_t item = 0;
    };

    InstallerConfig& m_config;
    std::map<std::string, FolderRecord> m_records;
    const PayloadReader& m_payload;
    std::vector<PlannedItem> m_items;
    std::vector<std::string> m_createdDirs;
    // Full paths of the files this run writes, across the items. It drops duplicates while
    // planning and shields new files from the sweep in finish.
    std::set<std::string> m_targets;
    // A registry value as it was before the run; no value means it did not exist, so undoing
    // deletes the name.
    struct OldValue {
        String name;
        std::optional<String> value;
    };
    std::vector<OldValue> m_oldValues;
};

const PayloadEntry* Run::payloadEntry(const std::string& name, bool legacy) {
    // Each build's files come from that build only: a file the legacy build lacks is never
    // replaced by the full-speed build's (which would not run where the legacy one is needed).
    const PayloadEntry* entry = m_payload.find((legacy ? "legacy/" : "normal/") + name);
    // When the payload has some legacy files, the message names the one that is absent; when it
    // has none, the name is left out because no other file would do better.
    if (!entry && legacy) {
        log("The payload \"" + m_payload.file() + "\" holds no legacy build" +
            (m_payload.holdsLegacyBuild() ? " of \"" + name + "\"" : std::string()) +
            " (for processors without SSE4.1), so the legacy build cannot be installed.");
    } else if (!entry) {
        log("The payload \"" + m_payload.file() + "\" holds no \"" + name + "\".");
    }
    return entry;
}

// Tells beforehand whether a legacy plan would find its files, without logging errors as
// payloadEntry does. Files made from text and files shared by the builds need no legacy copy and
// count as present.
bool Run::holdsLegacyBuildOf(const std::vector<ItemFile>& files) const {
    return std::all_of(files.begin(), files.end(), [this](const ItemFile& file) {
        return file.payloadName.empty() || file.sharedByBuilds || m_payload.find("legacy/" + file.payloadName);
    });
}

// Turns a file list into planned files and, with marker set, enters them into the folder's record.
// It can be called more than once for an item, as the files are appended. A false return has
// logged the reason and leaves the plan incomplete, which is acceptable because steps then
// abandons the run before writing.
bool Run::planFiles(PlannedItem& planned, const std::vector<ItemFile>& files, bool legacy, bool marker) {
    const std::string folder = slashed(planned.folder);
    FolderRecord* record = nullptr;
    if (marker) {
        // Items that share a folder (two host versions in one folder) share its record.
        auto [it, added] = m_records.try_emplace(folder);
        record = &it->second;
        if (added) {
            std::string problem;
            record->earlier = InstallMarker::readFrom(folder, problem);
            if (!problem.empty()) {
                // An earlier marker that cannot be read stops the item. Going on would replace it
                // and lose the list of files it held.
                m_records.erase(it);
                log("Cannot install \"" + itemLabel(planned.item) + "\": " + problem + ".");
                return false;
            }
            // On a reinstallation the folder exists, so testing it again would say it was not
            // created by the installer. The earlier answer is therefore carried over, and the same
            // goes for the folders listed below.
            record->marker.createdRoot = record->earlier ? record->earlier->createdRoot : !exists(folder);
            if (record->earlier) {
                record->dirs.insert(record->earlier->dirs.begin(), record->earlier->dirs.end());
            }
            // The item is not in m_items yet; this is the index it gets when plan appends it. If
            // plan fails before that, the index is not used, since planRecords runs only after
            // every plan succeeded.
            record->item = m_items.size();
        }
    }
    for (const ItemFile& file : files) {
        PlannedFile plannedFile;
        plannedFile.target = folder + file.relative;
        if (!m_targets.insert(plannedFile.target).second) {
            continue; // two items share a file (the same folder chosen twice): written once
        }
        std::string hash;
        if (file.payloadName.empty()) {
            plannedFile.text = file.text;
            hash = sha256Hex(file.text.data(), file.text.size());
        } else {
            plannedFile.entry = payloadEntry(file.payloadName, legacy && !file.sharedByBuilds);
            if (!plannedFile.entry) {
                return false;
            }
            plannedFile.mode = installedMode(plannedFile.entry->mode);
            hash = plannedFile.entry->sha256;
        }
        // Walks the parent folders of the file from the outside in: "samples/a/b.txt" checks
        // "samples", then "samples/a". Folders that exist already are not recorded, so the marker
        // lists those this run will create plus those inherited from an earlier one.
        for (std::size_t slash = file.relative.find('/'); slash != std::string::npos;
             slash = file.relative.find('/', slash + 1)) {
            const std::string part = file.relative.substr(0, slash);
            if (isDir(folder + part)) {
                continue;
            }
            // A link (or file) where the item's folder has a folder would lead the writes elsewhere.
            if (exists(folder + part)) {
                log("Cannot write file \"" + plannedFile.target + "\": \"" + folder + part + "\" is not a folder.");
                return false;
            }
            if (record) {
                record->dirs.insert(part);
            }
        }
        if (record) {
            record->marker.files.push_back({file.relative, hash});
            record->written.insert(file.relative);
        }
        planned.files.push_back(std::move(plannedFile));
    }
    return true;
}

// Completes the markers once the items are planned, because items sharing a folder add to one
// list. If the earlier marker lists A and B and this run writes A and C, B is either queued for
// removal or, when clean-up is off, kept in the new marker with its old hash so that it stays
// known.
void Run::planRecords() {
    for (auto& [folder, record] : m_records) {
        PlannedItem& owner = m_items[record.item];
        if (record.earlier) {
            for (const InstallMarker::File& old : record.earlier->files) {
                if (record.written.count(old.path)) {
                    continue;
                }
                if (m_config.cleanUpPreviousVersions) {
                    owner.obsolete.push_back(old);
                } else {
                    record.marker.files.push_back(old);
                }
            }
        }
        // The set is sorted, so a parent such as "samples" comes before "samples/a" in the marker.
        record.marker.dirs.assign(record.dirs.begin(), record.dirs.end());
        PlannedFile markerFile;
        markerFile.target = folder + INSTALL_MARKER_NAME;
        markerFile.text = record.marker.text();
        markerFile.mode = 0644;
        m_targets.insert(markerFile.target);
        // Appended last, so within the owning item the marker is staged and renamed after the
        // item's other files.
        owner.files.push_back(std::move(markerFile));
    }
}

// Checks an item's folder and gathers its files, registry values and sweep names, adding the item
// to m_items only on success. The folder must not be empty, as its first character is read; steps
// skips empty ones.
bool Run::plan(int item, const std::string& folder, bool legacy) {
    const std::string label = itemLabel(item);
    if (folder.front() != '/') {
        log("The folder of \"" + label + "\" is not an absolute path: \"" + folder + "\".");
        return false;
    }
    PlannedItem planned;
    planned.item = item;
    // Resolves "." and ".." in the text before the system folder check, so "/opt/x/../y" is judged
    // as "/opt/y/". Links are not followed by this.
    const std::string root = slashed(fs::path(folder).lexically_normal().string());
    if (isSystemFolder(root)) {
        log("Refusing to install \"" + label + "\" into the system folder \"" + root + "\".");
        return false;
    }
    planned.folder = itemInstallFolder(item, root);
    if (item < HOST_COUNT) {
        const std::string year = std::to_string(FIRST_HOST_YEAR + item);
        // Queues the plug-in names of the other host years, whatever the clean-up setting says.
        // With two years installed into one folder, each item queues the other's plug-ins, and the
        // test against m_targets in finish is what keeps them.
        for (int y = FIRST_HOST_YEAR; y < FIRST_HOST_YEAR + HOST_COUNT; ++y) {
            if (y != FIRST_HOST_YEAR + item) {
                planned.sweep.push_back("plugins/Velmix" + std::to_string(y) + ".dlr");
                planned.sweep.push_back("plugins/VelmixUtils" + std::to_string(y) + ".dlt");
            }
        }
        planned.registry.emplace_back(REFERRAL_VALUE, u"5000");
        if (!planFiles(planned, hostVersionFiles(item), legacy, true)) {
            return false;
        }
    } else if (item == NodeServer) {
        planned.registry.emplace_back(GANTREL_PATH_VALUE, String::fromUtf8(planned.folder));
        if (!planFiles(planned, nodeServerFiles(), legacy, true)) {
            return false;
        }
    } else if (item == Uninstaller) {
        planned.registry.emplace_back(UNINSTALLER_PATH_VALUE, String::fromUtf8(planned.folder));
        if (!planFiles(planned, uninstallerFiles(), legacy, true)) {
            return false;
        }
    } else if (item == Standalone) {
        planned.registry.emplace_back(STANDALONE_PATH_VALUE, String::fromUtf8(planned.folder));
        std::vector<std::string> names;
        for (const PayloadEntry& entry : m_payload.entries()) {
            names.push_back(entry.path);
        }
        if (!planFiles(planned, standaloneFiles(names), legacy, true)) {
            return false;
        }
    } else if (item == UnpackAll) {
        // Every build, for copying by hand: nothing is recorded, nothing is swept.
        std::vector<ItemFile> files;
        // Places an item's list below a subfolder of the unpack folder. Only the target changes;
        // the payload name stays, so the content is still found.
        const auto addUnder = [&files](const std::string& prefix, const std::vector<ItemFile>& inner,
                                       std::vector<ItemFile>& out) {
            for (ItemFile file : inner) {
                file.relative = prefix + file.relative;
                out.push_back(std::move(file));
            }
        };
        std::vector<ItemFile> normal, legacyFiles;
        std::vector<std::string> missingLegacy;
        // A legacy folder is written only when the payload holds the legacy build of all its files.
        const auto addLegacyUnder = [&](const std::string& prefix, const std::vector<ItemFile>& inner) {
            if (holdsLegacyBuildOf(inner)) {
                addUnder(prefix, inner, legacyFiles);
            } else {
                missingLegacy.push_back(prefix);
            }
        };
        for (int i = 0; i < HOST_COUNT; ++i) {
            const std::string year = std::to_string(FIRST_HOST_YEAR + i);
            addUnder("3ds max " + year + "/", hostVersionFiles(i), normal);
            addLegacyUnder("3ds max " + year + " - legacy/", hostVersionFiles(i));
        }
        std::vector<std::string> names;
        for (const PayloadEntry& entry : m_payload.entries()) {
            names.push_back(entry.path);
        }
        addUnder("Standalone/", standaloneFiles(names), normal);
        addLegacyUnder("Standalone - legacy/", standaloneFiles(names));
        addUnder("Gantrel/", nodeServerFiles(), normal);
        std::string readme = unpackReadme();
        if (!missingLegacy.empty()) {
            std::string folders;
            for (const std::string& folder : missingLegacy) {
                folders += (folders.empty() ? "\"" : ", \"") + unslashed(folder) + "\"";
            }
            const std::string text = "The payload holds no legacy build (for processors without SSE4.1) of " + folders +
                                     ": those folders are not unpacked.";
            // Absent legacy builds are not an error here: the readme and the notice log name the
            // folders left out, and the rest is unpacked.
            readme += "\n" + text + "\n";
            notice("Unpack all files: " + text);
        }
        normal.push_back({"!Readme.txt", "", readme});
        // Two calls, because the build is chosen per call: the first list is looked up under
        // "normal/", the second under "legacy/" except for shared files.
        if (!planFiles(planned, normal, false, false) || !planFiles(planned, legacyFiles, true, false)) {
            return false;
        }
    }
    // The trailing slash has to go first: with it, lstat would follow a link and would fail on a
    // plain file, and neither would be noticed here.
    if (exists(unslashed(planned.folder)) && !isDir(unslashed(planned.folder))) {
        log("Cannot install \"" + label + "\": \"" + planned.folder + "\" is not a folder.");
        return false;
    }
    // Checked again because itemInstallFolder may have added a subfolder to the root tested above.
    if (isSystemFolder(planned.folder)) {
        log("Refusing to install \"" + label + "\" into the system folder \"" + planned.folder + "\".");
        return false;
    }
    m_items.push_back(std::move(planned));
    return true;
}

// Collects the missing folders from the deepest upwards, then creates them from the top down. For
// "/opt/v/plugins" with only "/opt" present, "/opt/v" is made before "/opt/v/plugins". Each one
// made is remembered for rollBack. On failure the caller reads errno, so do nothing in between
// that may change it.
bool Run::createFolders(const std::string& folder) {
    std::vector<std::string> missing;
    for (std::string path = folder; path != "/" && !isDir(path); path = parentOf(path)) {
        missing.push_back(path);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0) {
            // Someone else made the folder in the meantime. It is usable but not remembered, so a
            // roll-back does not try to remove it.
            if (errno == EEXIST && isDir(*it)) {
                continue;
            }
            return false;
        }
        m_createdDirs.push_back(*it);
    }
    return true;
}

// Writes the complete content to a temporary file and leaves the target untouched. Running this
// for every file before commit means a full disk or a damaged payload shows up while the previous
// installation is still in place. After a failure the temporary name stays set so that rollBack
// deletes the file.
bool Run::stage(PlannedFile& file) {
    const std::string folder = parentOf(file.target);
    if (!createFolders(folder)) {
        log("Cannot create folder for file \"" + file.target + "\": " + std::strerror(errno) + ".");
        return false;
    }
    // A fresh name in the target's folder, created exclusively: a file or link planted under that
    // name is never opened, and the rename that follows replaces the target in one step.
    const int fd = Io::createExclusiveFile(folder + "/." + nameOf(file.target) + ".velmix-new-", file.temporary);
    if (fd < 0) {
        file.temporary.clear();
        log("Cannot write file \"" + file.target + "\": " + std::strerror(errno) + ".");
        return false;
    }
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string error;
    if (file.entry) {
        bytes = m_payload.read(*file.entry, error);
    } else {
        bytes.emplace(file.text.begin(), file.text.end());
    }
    bool ok = bytes.has_value();
    int failure = 0;
    if (ok) {
        failure = injectedFault(file.target);
        // fchmod sets the exact mode regardless of the process umask, and fsync gets the content
        // to disk before the rename makes it visible under the target name. The chain stops at the
        // first failure, so errno below belongs to that step.
        ok = failure == 0 && Io::writeAll(fd, bytes->data(), bytes->size()) && ::fchmod(fd, file.mode) == 0 &&
             ::fsync(fd) == 0;
        if (!ok && failure == 0) {
            failure = errno;
        }
    }
    // Closing can report a late write error. The descriptor is closed on every path, but an error
    // from an earlier step is kept in preference to this one.
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        log(bytes ? "Cannot write file \"" + file.target + "\": " + std::strerror(failure) + "." : error);
        return false;
    }
    return true;
}

// Moves existing targets aside and the staged files in. Each field is updated right after its
// rename, so a stop at any point leaves rollBack an exact picture: if the second rename fails,
// backup is set and committed is not, and the old file is simply moved back.
bool Run::commit() {
    for (PlannedItem& item : m_items) {
        for (PlannedFile& file : item.files) {
            if (exists(file.target)) {
                if (isDir(file.target)) {
                    log("Cannot write file \"" + file.target + "\": a folder of that name is in the way.");
                    return false;
                }
                // The backup lies in the same folder as the target, so both renames stay within
                // one directory and copy no data.
                file.backup = file.temporary + "-old";
                if (::rename(file.target.c_str(), file.backup.c_str()) != 0) {
                    file.backup.clear();
                    log("Cannot replace file \"" + file.target + "\": " + std::strerror(errno) + ".");
                    return false;
                }
            }
            if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
                log("Cannot write file \"" + file.target + "\": " + std::strerror(errno) + ".");
                return false;
            }
            file.temporary.clear();
            file.committed = true;
        }
    }
    return true;
}

bool Run::writeRegistry() {
    std::set<std::string> seen;
    for (const PlannedItem& item : m_items) {
        for (const auto& [name, value] : item.registry) {
            // Two host items both write the referral value. The old value is saved only at the
            // first sight of a name; saving it again would record what this run has just written.
            // It is saved before the write, so a failed write is undone as well.
            if (seen.insert(name.toUtf8()).second) {
                Optional<String> old = WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, name);
                m_oldValues.push_back({name, old ? std::optional<String>(*old) : std::nullopt});
            }
            if (!WinApi::writeRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, name, value)) {
                log("Cannot write the registry value " + name.toUtf8() + " into \"" +
                    RegistryStore::defaultFile().nativeUtf8() + "\".");
                return false;
            }
        }
    }
    return true;
}

// Undoes whatever has been done so far and may be called after any step, since untouched files
// have empty names and committed unset. For each file the new target and the temporary go first,
// then the backup returns to its name. Failure to restore a file is logged with the backup's path,
// where the old content remains.
void Run::rollBack() {
    for (const OldValue& old : m_oldValues) {
        if (old.value) {
            WinApi::writeRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, old.name, *old.value);
        } else {
            WinApi::deleteRegistryValue(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, old.name);
        }
    }
    for (auto item = m_items.rbegin(); item != m_items.rend(); ++item) {
        for (auto file = item->files.rbegin(); file != item->files.rend(); ++file) {
            if (file->committed) {
                ::unlink(file->target.c_str());
            }
            if (!file->temporary.empty()) {
                ::unlink(file->temporary.c_str());
            }
            if (!file->backup.empty() && ::rename(file->backup.c_str(), file->target.c_str()) != 0) {
                log("Cannot restore file \"" + file->target + "\" from \"" + file->backup + "\".");
            }
        }
    }
    // Deepest folders first, as rmdir removes only empty ones. A folder in which something else
    // has been placed therefore stays.
    for (auto dir = m_createdDirs.rbegin(); dir != m_createdDirs.rend(); ++dir) {
        ::rmdir(dir->c_str());
    }
    log("Nothing was installed: the files and folders this run had written were removed again.");
}

// Runs after files and registry values are in place, so the backups are no longer needed. Failures
// here do not undo the installation; they are logged, which still makes the run return false.
void Run::finish() {
    for (PlannedItem& item : m_items) {
        for (PlannedFile& file : item.files) {
            if (!file.backup.empty() && ::unlink(file.backup.c_str()) != 0) {
                log("Cannot remove file \"" + file.backup + "\".");
            }
        }
        // Old files go only from inside the item's folder: never through a link, never a
        // non-regular file, and files of an earlier installation only when unchanged.
        const std::string folder = slashed(item.folder);
        FolderRemover remover(folder);
        const auto remove = [&](const std::string& relative, const std::string& sha256) {
            const FolderRemover::Result result = remover.removeFile(relative, sha256);
            if (result.outcome == FolderRemover::Outcome::NOT_INSTALLED_KIND) {
                notice("Kept \"" + folder + relative + "\": it is not a regular file inside \"" + folder + "\".");
            } else if (result.outcome == FolderRemover::Outcome::FAILED) {
                log("Cannot remove file \"" + folder + relative + "\": " + std::strerror(result.error) + ".");
            }
        };
        for (const std::string& old : item.sweep) {
            // Keeps a file this run has just written, for example the plug-in of another year
            // installed into the same folder.
            if (!m_targets.count(folder + old)) {
                remove(old, {});
            }
        }
        for (const InstallMarker::File& old : item.obsolete) {
            remove(old.path, old.sha256);
        }
    }
}

bool Run::execute() {
    // Any failure, an exception included, undoes the run.
    try {
        return steps();
    } catch (const std::exception& error) {
        log(std::string("The installation stopped: ") + error.what() + ".");
    } catch (...) {
        log("The installation stopped on an unknown error.");
    }
    rollBack();
    return false;
}

bool Run::steps() {
    bool ok = true;
    for (int item = 0; item < ITEM_COUNT; ++item) {
        if (!m_config.itemSelected[item] || m_config.itemFolders[item].empty()) {
            continue;
        }
        const bool legacy = m_config.legacyBuild;
        // plan stands before "&& ok" so that it runs even after an earlier item failed, and the
        // user sees the problems of all items at once.
        ok = plan(item, m_config.itemFolders[item], legacy) && ok;
    }
    // No roll-back is needed at this point, as planning has created nothing on disk.
    if (!ok) {
        log("Nothing was installed.");
        return false;
    }
    planRecords();
    for (PlannedItem& item : m_items) {
        for (PlannedFile& file : item.files) {
            if (!stage(file)) {
                rollBack();
                return false;
            }
        }
    }
    if (!commit() || !writeRegistry()) {
        rollBack();
        return false;
    }
    finish();
    return m_config.errorLog.empty();
}

} // namespace

// Index 0 stands for FIRST_HOST_YEAR. The payload holds one plug-in binary for all years and the
// year appears only in the installed name, so several versions can share a folder.
std::vector<ItemFile> hostVersionFiles(int hostIndex) {
    const std::string year = std::to_string(FIRST_HOST_YEAR + hostIndex);
    // The host loads a plug-in with the system's loader, which finds the plug-in's libraries
    // beside it.
    return {
        {"plugins/libVelmix_Release.so", "lib/libVelmix_Release.so", ""},
        {"plugins/libVelmixLib_Release.so", "lib/libVelmixLib_Release.so", ""},
        {"plugins/Velmix" + year + ".dlr", "lib/libVelmixMax_Release.so", ""},
        {"plugins/VelmixUtils" + year + ".dlt", "lib/libVelmixMaxUtils_Release.so", ""},
    };
}

// Adds the payload's samples to the fixed list. "normal/samples/a.txt" becomes "samples/a.txt" for
// both target and payload name, because payloadEntry puts the build prefix back. The last field
// marks samples as shared, so a legacy installation takes them from the normal build.
std::vector<ItemFile> standaloneFiles(const std::vector<std::string>& payloadNames) {
    std::vector<ItemFile> files = {
        {"bin/Velmix", "bin/Velmix", ""},
        {"bin/VelmixDrRender", "bin/VelmixDrRender", ""},
        {"lib/libVelmix_Release.so", "lib/libVelmix_Release.so", ""},
        {"lib/libVelmixLib_Release.so", "lib/libVelmixLib_Release.so", ""},
    };
    for (const std::string& name : payloadNames) {
        if (name.rfind("normal/samples/", 0) == 0) {
            const std::string inner = name.substr(std::string("normal/").size());
            files.push_back({inner, inner, "", true});
        }
    }
    return files;
}

std::vector<ItemFile> nodeServerFiles() {
    return {
        {"bin/Gantrel", "bin/Gantrel", ""},
        {"bin/VelmixDrRender", "bin/VelmixDrRender", ""},
        {"lib/libVelmix_Release.so", "lib/libVelmix_Release.so", ""},
        {"lib/libVelmixLib_Release.so", "lib/libVelmixLib_Release.so", ""},
    };
}

std::vector<ItemFile> uninstallerFiles() {
    return {
        {"bin/VelmixRemove", "bin/VelmixRemove", ""},
        {"lib/libVelmixLib_Release.so", "lib/libVelmixLib_Release.so", ""},
    };
}

// The node server and the standalone renderer contain files of the same names, such as
// bin/VelmixDrRender. Separate subfolders keep them apart when the user picks one root for both;
// other items go directly into the root.
std::string itemInstallFolder(int item, const std::string& root) {
    const std::string folder = slashed(root);
    switch (item) {
    case NodeServer: return folder + "Gantrel/";
    case Standalone: return folder + "Standalone/";
    default: return folder;
    }
}

// The folder names in this text must match the prefixes used for unpacking in Run::plan.
std::string unpackReadme() {
    return "To deploy:\n"
           "- Gantrel: copy the \"Gantrel\" directory to the target machine and run bin/Gantrel\n"
           "- Velmix for the host: choose the folder for your host version (\" - legacy\" for processors "
           "without SSE4.1) and copy its contents into the host's directory.\n"
           "- Standalone: copy \"Standalone\" (or \"Standalone - legacy\") anywhere and run bin/Velmix\n";
}

// Entry point. The registry store is checked before anything else because its values are written
// last, when the files are already in place. Messages are appended to the configuration's logs, so
// the error log must be empty on entry for the result to be true.
bool runInstallation(InstallerConfig& config) {
    const String storeProblem = WinApi::registryStoreProblem();
    if (!storeProblem.isEmpty()) {
        config.errorLog += storeProblem.toUtf8() + "\nNothing was installed.\n";
        return false;
    }
    PayloadReader payload;
    const std::string error = payload.open(config.payloadFile);
    if (!error.empty()) {
        config.errorLog += error + "\n";
        return false;
    }
    Run run(config, payload);
    return run.execute();
}

// Passing an empty function turns the fault off again. The hook is global and stays set for later
// runs until replaced.
void setWriteFaultForTesting(std::function<int(const std::string& target)> fault) {
    std::lock_guard<std::mutex> lock(s_faultLock);
    s_fault = std::move(fault);
}

} // namespace Velmix::Installer

/*
 * Turns a file name stored in a scene into the path of an existing file. The name is first reduced
 * to a "/" path without its drive letter, then tried directly, then tried under the open scene's
 * folder and each map folder in the order they were added. The folder list belongs to the one
 * manager of the process and is touched only under its lock.
 */
#include "host/scene/AssetResolution.h"

#include "base/io/FilePath.h"
#include "base/io/FileSystem.h"
#include "host/app/Interface.h"
#include "host/objects/HostText.h"

#include <algorithm>

namespace Velmix::Host {

namespace {

/// The name with "\" as "/" and a drive letter ("C:") dropped: what a Linux path can use of it.
String portableName(const String& name, bool& hadDrive) {
    String text = FilePath(name).genericStr();
    // "C:\textures\wood.png" becomes "/textures/wood.png". That looks like an absolute Linux path,
    // so hadDrive tells the caller not to take it for one.
    hadDrive = text.length() >= 2 && text[1] == u':' &&
               ((text[0] >= u'a' && text[0] <= u'z') || (text[0] >= u'A' && text[0] <= u'Z'));
    if (hadDrive) {
        text = text.substr(2);
    }
    return text;
}

bool isAbsolute(const String& text) { return !text.isEmpty() && text[0] == u'/'; }

/// The existing file of path, normalised; empty when it is not a file.
String existing(const FilePath& path) {
    if (path.isEmpty() || !Io::fileExists(path)) {
        return String();
    }
    return path.normalized().str();
}

} // namespace

IFileResolutionManager* IFileResolutionManager::GetInstance() {
    static IFileResolutionManager manager;
    return &manager;
}

MSTR IFileResolutionManager::GetFullFilePath(const MCHAR* name, int, bool) {
    if (!name || !*name || MSTR(name) == NULL_ASSET_TEXT) {
        return MSTR();
    }
    bool hadDrive = false;
    const String text = portableName(String(name), hadDrive);
    // A name as it stands (absolute, or relative to the working folder).
    if (!hadDrive) {
        if (String found = existing(FilePath(text)); !found.isEmpty()) {
            return toHost(found);
        }
    }
    // The folders to search: the scene's own, then the map folders.
    std::vector<String> folders;
    if (Interface* host = GetCOREInterface()) {
        const MCHAR* scenePath = host->GetCurFilePath();
        if (scenePath && *scenePath) {
            const String folder = FilePath(String(scenePath)).parentDirectory();
            if (!folder.isEmpty()) {
                folders.push_back(folder);
            }
        }
    }
    {
        // The folders are copied so that the lock is released before the disk is probed.
        std::lock_guard<std::mutex> guard(m_lock);
        for (const MSTR& folder : m_mapDirs) {
            folders.push_back(fromHost(folder));
        }
    }
    const String fileName = FilePath(text).fileName();
    for (const String& folder : folders) {
        // An absolute or drive path has no relative part to append, so only its file name is
        // tried. Both attempts are made in one folder before the next, so a bare file name in an
        // early folder wins over a relative match in a later one.
        if (!isAbsolute(text) && !hadDrive) {
            if (String found = existing(FilePath(folder) / text); !found.isEmpty()) {
                return toHost(found);
            }
        }
        if (String found = existing(FilePath(folder) / fileName); !found.isEmpty()) {
            return toHost(found);
        }
    }
    return MSTR();
}

int IFileResolutionManager::GetNumMapDirs() {
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_mapDirs.size());
}

MSTR IFileResolutionManager::GetMapDir(int i) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The list can change between GetNumMapDirs and this call, so an index out of range answers an
    // empty text.
    return i >= 0 && i < int(m_mapDirs.size()) ? m_mapDirs[std::size_t(i)] : MSTR();
}

bool IFileResolutionManager::AddMapDir(const MCHAR* folder) {
    if (!folder || !*folder) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // The "/" form is stored and compared, so one folder written with either separator is listed
    // once.
    const MSTR entry = toHost(FilePath(String(folder)).genericStr());
    if (std::find(m_mapDirs.begin(), m_mapDirs.end(), entry) != m_mapDirs.end()) {
        return false;
    }
    m_mapDirs.push_back(entry);
    return true;
}

void IFileResolutionManager::ClearMapDirs() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_mapDirs.clear();
}

} // namespace Velmix::Host

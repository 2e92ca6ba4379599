/*
 * Forwards to the base directory file system first, then adds the path's generic text to a
 * mutex-guarded set, which files() copies out under the same lock.
 */
#include "standalone/RecordingDirectoryVfs.h"

namespace Velmix {

AutoPtr<Io::SeekableBinaryInputStream> RecordingDirectoryVfs::openForReading(const FilePath& path) const {
    AutoPtr<Io::SeekableBinaryInputStream> stream = Io::DirectoryVfs::openForReading(path);
    note(path);
    return stream;
}

bool RecordingDirectoryVfs::fileExists(const FilePath& path) const {
    const bool exists = Io::DirectoryVfs::fileExists(path);
    // A failed check notes nothing, so a name merely probed here stays out of files().
    if (exists) {
        note(path);
    }
    return exists;
}

std::uint64_t RecordingDirectoryVfs::fileId(const FilePath& path) const {
    const std::uint64_t id = Io::DirectoryVfs::fileId(path);
    note(path);
    return id;
}

Stack<FilePath> RecordingDirectoryVfs::files() const {
    std::lock_guard<std::mutex> guard(m_lock);
    Stack<FilePath> out;
    for (const String& name : m_files) {
        out.push(FilePath(name));
    }
    return out;
}

void RecordingDirectoryVfs::note(const FilePath& path) const {
    std::lock_guard<std::mutex> guard(m_lock);
    m_files.insert(path.genericStr());
}

} // namespace Velmix

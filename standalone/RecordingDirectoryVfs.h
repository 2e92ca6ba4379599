#pragma once
// A folder's file system (Io::DirectoryVfs) that notes every file taken from it: opened, found to
// exist or identified, under the name the reader asked for. Reading a scene through it gives the
// list of every file the scene refers to (ScenePack.h).
//
// Thread rules: any number of threads at once (geometry groups are read in parallel).

#include "base/common/Stack.h"
#include "base/io/DirectoryVfs.h"

#include <mutex>
#include <set>

namespace Velmix {

class RecordingDirectoryVfs : public Io::DirectoryVfs {
public:
    explicit RecordingDirectoryVfs(const FilePath& root) : Io::DirectoryVfs(root) {}

    AutoPtr<Io::SeekableBinaryInputStream> openForReading(const FilePath& path) const override;
    bool fileExists(const FilePath& path) const override;
    std::uint64_t fileId(const FilePath& path) const override;

    /// The names of the files taken so far, each once, in text order.
    Stack<FilePath> files() const;

private:
    void note(const FilePath& path) const;

    mutable std::mutex m_lock;
    mutable std::set<String> m_files;
};

} // namespace Velmix

#pragma once
// A virtual file system rooted at a directory: every path is joined to the root with the
// FilePath join rule, whatever it holds (an absolute path ends up appended to the root).
// Holds no mutable state: one instance may serve several threads at once.

#include "base/io/VirtualFileSystem.h"

namespace Velmix::Io {

class DirectoryVfs : public Abstract::VirtualFileSystem {
public:
    explicit DirectoryVfs(const FilePath& root) : m_root(root) {}

    /// A FileInputStream of root / path that lets others read meanwhile.
    AutoPtr<SeekableBinaryInputStream> openForReading(const FilePath& path) const override;
    bool fileExists(const FilePath& path) const override;
    std::uint64_t fileId(const FilePath& path) const override;

    const FilePath& root() const noexcept { return m_root; }

private:
    FilePath m_root;
};

} // namespace Velmix::Io

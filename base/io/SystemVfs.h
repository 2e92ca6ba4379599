#pragma once
// The virtual file system of the disk itself: paths are taken as they are. Holds no state.

#include "base/io/VirtualFileSystem.h"

namespace Velmix::Io {

class SystemVfs : public Abstract::VirtualFileSystem {
public:
    /// A FileInputStream of path that lets others read meanwhile.
    AutoPtr<SeekableBinaryInputStream> openForReading(const FilePath& path) const override;
    bool fileExists(const FilePath& path) const override;
    std::uint64_t fileId(const FilePath& path) const override;
};

} // namespace Velmix::Io

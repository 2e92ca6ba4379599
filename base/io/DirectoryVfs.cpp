#include "base/io/DirectoryVfs.h"

#include "base/io/FileInputStream.h"
#include "base/io/FileSystem.h"

namespace Velmix::Io {

AutoPtr<SeekableBinaryInputStream> DirectoryVfs::openForReading(const FilePath& path) const {
    return AutoPtr<SeekableBinaryInputStream>(
        new FileInputStream(m_root / path, FileInputStream::SHARE_READ));
}

bool DirectoryVfs::fileExists(const FilePath& path) const {
    return Io::fileExists(m_root / path);
}

std::uint64_t DirectoryVfs::fileId(const FilePath& path) const {
    return Io::fileId(m_root / path);
}

} // namespace Velmix::Io

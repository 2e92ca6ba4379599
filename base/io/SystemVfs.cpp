#include "base/io/SystemVfs.h"

#include "base/io/FileInputStream.h"
#include "base/io/FileSystem.h"

namespace Velmix::Io {

AutoPtr<SeekableBinaryInputStream> SystemVfs::openForReading(const FilePath& path) const {
    return AutoPtr<SeekableBinaryInputStream>(new FileInputStream(path, FileInputStream::SHARE_READ));
}

bool SystemVfs::fileExists(const FilePath& path) const {
    return Io::fileExists(path);
}

std::uint64_t SystemVfs::fileId(const FilePath& path) const {
    return Io::fileId(path);
}

} // namespace Velmix::Io

#pragma once
// The interface through which scene loading opens every file a scene refers to, so that one
// loader reads from a folder, from the real file system or from a pack file. Users hold an
// implementation in a SharedPtr.

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/io/FilePath.h"
#include "base/io/SeekableBinaryInputStream.h"

#include <cstdint>

namespace Velmix::Io::Abstract {

class VirtualFileSystem : public Polymorphic {
public:
    /// A new, independently owned stream at the first byte of the file. Throws Exception when the
    /// file cannot be opened (never returns an empty pointer).
    virtual AutoPtr<SeekableBinaryInputStream> openForReading(const FilePath& path) const = 0;
    /// True when the path names a file (not a directory); never throws for a missing file.
    virtual bool fileExists(const FilePath& path) const = 0;
    /// A 64-bit identity, equal for two paths that reach the same file. Throws Exception when the
    /// file cannot be opened or queried.
    virtual std::uint64_t fileId(const FilePath& path) const = 0;
};

} // namespace Velmix::Io::Abstract

#pragma once
// Reads a file through the C library's buffered FILE layer.
//
// Flag 1 lets other readers open the file meanwhile (writers are refused); without it the file
// is held exclusively (see FileStreamBase). Non-ASCII file names are passed as UTF-8.
// Read errors throw Exception::fileAccess; a short read is the end of the file.

#include "base/io/FileStreamBase.h"
#include "base/io/SeekableBinaryInputStream.h"

namespace Velmix::Io {

class FileInputStream : public FileStreamBase, public SeekableBinaryInputStream {
public:
    enum Flag : unsigned {
        /// Others may read the file meanwhile.
        SHARE_READ = 1,
    };

    /// Not opened.
    FileInputStream() = default;
    FileInputStream(const FilePath& path, unsigned flags) { open(path, flags); }
    /// Takes over the other's file; the other is left unopened.
    FileInputStream(FileInputStream&& other) noexcept : FileStreamBase(std::move(other)) {}
    /// Closes a file this stream held, then takes over the other's.
    FileInputStream& operator=(FileInputStream&& other) {
        FileStreamBase::operator=(std::move(other));
        return *this;
    }

    /// Throws when already open or when the file cannot be opened.
    void open(const FilePath& path, unsigned flags);

    std::int64_t tellg() const override;
    /// Targets beyond the size recorded at opening throw Exception::fileAccess; the size itself is
    /// allowed. Negative targets throw too.
    void seekg(std::int64_t offset, SeekOrigin origin) override;

protected:
    std::int64_t readImpl(void* destination, std::int64_t n) override;
    bool eofImpl() const override;
};

} // namespace Velmix::Io

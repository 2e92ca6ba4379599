#include "base/io/FileInputStream.h"

#include "base/common/Exception.h"
#include "base/io/SeekTarget.h"

namespace Velmix::Io {

void FileInputStream::open(const FilePath& path, unsigned flags) {
    openFile(path, MODE_READ | ((flags & SHARE_READ) ? MODE_SHARE_READ : 0u));
}

std::int64_t FileInputStream::tellg() const {
    return tellFile();
}

void FileInputStream::seekg(std::int64_t offset, SeekOrigin origin) {
    std::int64_t target = 0;
    if (!seekTarget(offset, origin, m_size, [this] { return tellg(); }, target)) {
        VELMIX_STOP();
    }
    // Checked against the size before the open state, so an unopened stream (size 0) reports a
    // positive target as a file-access failure of its empty path.
    if (target > m_size) {
        throw Exception::fileAccess(m_path);
    }
    seekFile(target, SEEK_SET);
}

std::int64_t FileInputStream::readImpl(void* destination, std::int64_t n) {
    checkOpen();
    const std::size_t count = fread_unlocked(destination, 1, std::size_t(n), m_file);
    if (count < std::size_t(n) && ferror_unlocked(m_file)) {
        // A failing device is no end of file.
        std::clearerr(m_file);
        throw Exception::fileAccess(m_path);
    }
    return std::int64_t(count);
}

bool FileInputStream::eofImpl() const {
    checkOpen();
    return feof_unlocked(m_file) != 0;
}

} // namespace Velmix::Io

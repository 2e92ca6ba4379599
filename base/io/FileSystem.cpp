/*
 * Wraps POSIX and Linux calls to query, copy, move, remove, list and read files, handing paths to
 * the system as UTF-8. Simple queries go through stat, while copyFile and the regular-file readers
 * examine an already open descriptor, so that what they check is the file they then use. moveFile
 * falls back on copyFile across file systems, and copyFile sends its blocks through writeAll. Two
 * small owner classes close descriptors and directory streams on every way out, exceptions
 * included. The only state kept between calls is a pair of atomic counters for unique names.
 * Failures are told apart by errno, which has to be read before another call can change it.
 */
#include "base/io/FileSystem.h"

#include "base/common/Exception.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Velmix::Io {

namespace {

constexpr std::size_t COPY_BLOCK = 4096;

// Sole owner of a descriptor; -1 or any negative value means closed. Copying is deleted because
// two owners would close the same number twice. A move empties its source, which lets
// openRegularFile hand an open file to its caller.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    ~FileDescriptor() { close(); }

    int get() const noexcept { return m_fd; }
    bool isOpen() const noexcept { return m_fd >= 0; }
    /// Closes now; false when the close reports an error (for example a delayed write failure).
    bool close() noexcept {
        if (m_fd < 0) {
            return true;
        }
        const int result = ::close(m_fd);
        // Cleared even when the close failed: Linux has released the number by then, and a second
        // close could hit a file that another thread has just opened under it.
        m_fd = -1;
        return result == 0;
    }

private:
    int m_fd;
};

// Owns the stream from opendir, null when that call failed. closedir also closes the descriptor
// that dirfd returns, so getFiles must not close that one itself.
class DirectoryHandle {
public:
    explicit DirectoryHandle(DIR* dir) noexcept : m_dir(dir) {}
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle() {
        if (m_dir) {
            ::closedir(m_dir);
        }
    }
    DIR* get() const noexcept { return m_dir; }

private:
    DIR* m_dir;
};

bool statPath(const FilePath& path, struct stat& info) {
    return ::stat(path.nativeUtf8().c_str(), &info) == 0;
}

// Spreads the device number over 64 bits so that ids of different devices rarely meet; within one
// device the inode keeps ids distinct.
std::uint64_t mixDevice(std::uint64_t device) noexcept {
    // Each step can be undone (an addition, xors with a right shift, products with odd factors
    // modulo 2^64), so different device numbers always give different results. In fileId a clash
    // therefore needs both the device and the inode to differ.
    std::uint64_t z = device + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Identity of a directory that getFiles has entered. The parent is an index and not a pointer
// because the vector of these records reallocates as it grows.
struct DirectoryId {
    dev_t device;
    ino_t inode;
    int parent; // index of the directory walked above this one, -1 for the root
};

struct PendingDirectory {
    FilePath path; // ends with a separator
    int parent;    // index into the walked directories
};

} // namespace

bool fileExists(const FilePath& path) {
    struct stat info;
    return statPath(path, info) && !S_ISDIR(info.st_mode);
}

bool dirExists(const FilePath& path) {
    struct stat info;
    if (!statPath(path, info)) {
        // ENOENT also covers a link whose target is gone, and ENOTDIR a path that runs through a
        // plain file. A link that leads back to itself fails with ELOOP and so gives true, while
        // fileExists gives false for it.
        return !(errno == ENOENT || errno == ENOTDIR);
    }
    return S_ISDIR(info.st_mode);
}

std::int64_t fileSize(const FilePath& path) {
    struct stat info;
    if (!statPath(path, info) || S_ISDIR(info.st_mode)) {
        return -1;
    }
    return std::int64_t(info.st_size);
}

std::uint64_t fileId(const FilePath& path) {
    struct stat info;
    if (!statPath(path, info) || S_ISDIR(info.st_mode)) {
        throw Exception::fileAccess(path);
    }
    return std::uint64_t(info.st_ino) ^ mixDevice(std::uint64_t(info.st_dev));
}

Optional<TimeStamp> getFileTimeStamp(const FilePath& path, FileTimeStampType type) {
    // Tested before the path is looked at, so a wrong type stops even when the file does not
    // exist.
    if (type != FileTimeStampType::LAST_WRITE && type != FileTimeStampType::LAST_ACCESS &&
        type != FileTimeStampType::CREATION) {
        VELMIX_STOP();
    }
    struct statx info;
    if (::statx(AT_FDCWD, path.nativeUtf8().c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 ||
        S_ISDIR(info.stx_mode)) {
        return {};
    }
    struct statx_timestamp time = info.stx_mtime;
    if (type == FileTimeStampType::LAST_ACCESS) {
        time = info.stx_atime;
    } else if (type == FileTimeStampType::CREATION) {
        // statx sets the STATX_BTIME bit in the returned mask only when the file system supplied a
        // birth time; without the bit stx_btime holds nothing usable.
        time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    }
    return TimeStamp::fromUnixTime(time.tv_sec, time.tv_nsec);
}

bool copyFile(const FilePath& from, const FilePath& to, unsigned flags) {
    // fileExists is false for a directory, so a directory as target passes this test and fails at
    // the open for writing, which throws.
    if (!(flags & REPLACE_EXISTING) && fileExists(to)) {
        return false;
    }
    FileDescriptor source(::open(from.nativeUtf8().c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceInfo;
    // A directory can be opened read-only without an error, hence the explicit S_ISDIR test.
    if (!source.isOpen() || ::fstat(source.get(), &sourceInfo) != 0 || S_ISDIR(sourceInfo.st_mode)) {
        throw Exception::fileAccess(from);
    }
    // Opened without truncation, so that a target that turns out to be the source itself (under
    // another name or through a link) is refused before any byte of it changes.
    FileDescriptor target(::open(to.nativeUtf8().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    struct stat targetInfo;
    if (!target.isOpen() || ::fstat(target.get(), &targetInfo) != 0) {
        throw Exception::fileAccess(to);
    }
    if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) {
        return false;
    }
    // Needed because the open left the old bytes in place: copying 11 bytes over a 25-byte target
    // would otherwise keep the last 14 old ones.
    if (::ftruncate(target.get(), 0) != 0) {
        throw Exception::fileAccess(to);
    }
    char block[COPY_BLOCK];
    for (;;) {
        // A read may return less than a full block; only 0 means the end. A source of 4097 bytes
        // typically takes reads of 4096, 1 and 0.
        const ssize_t count = ::read(source.get(), block, sizeof(block));
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Exception::fileAccess(from);
        }
        if (!writeAll(target.get(), block, std::size_t(count))) {
            throw Exception::fileAccess(to);
        }
    }
    // The source is measured again because it may have grown during the loop; its size from before
    // the copy could then differ from a complete target. The target has to be measured before
    // close gives up its descriptor.
    struct stat sourceAfter;
    if (::fstat(target.get(), &targetInfo) != 0 || ::fstat(source.get(), &sourceAfter) != 0) {
        throw Exception::fileAccess(to);
    }
    // Closed by hand since the destructor drops the result, and an error reported only at close
    // would go unnoticed.
    if (!target.close()) {
        throw Exception::fileAccess(to);
    }
    return targetInfo.st_size == sourceAfter.st_size && fileExists(to);
}

bool moveFile(const FilePath& from, const FilePath& to, unsigned flags) {
    if (!(flags & REPLACE_EXISTING) && fileExists(to)) {
        return false;
    }
    const std::string source = from.nativeUtf8();
    if (::rename(source.c_str(), to.nativeUtf8().c_str()) == 0) {
        return true;
    }
    // EXDEV is the one failure that a copy can get round. All others, such as a missing source,
    // leave both paths as they were.
    if (errno != EXDEV) {
        return false;
    }
    // Another file system: copy the file, then remove the source.
    struct stat info;
    // Only regular files take the copy route, so a directory cannot be moved to another file
    // system here.
    if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    try {
        // The flag is passed regardless of the caller's, as the first test of this method has
        // already settled whether a target may be replaced. Exceptions become false, because
        // moveFile reports failure by its result.
        if (!copyFile(from, to, REPLACE_EXISTING)) {
            return false;
        }
    } catch (const Exception&) {
        return false;
    }
    // The source goes last, once copyFile has confirmed the size of the copy.
    return ::unlink(source.c_str()) == 0;
}

bool removeFile(const FilePath& path) {
    return ::unlink(path.nativeUtf8().c_str()) == 0;
}

bool removeDir(const FilePath& path) {
    return ::rmdir(path.nativeUtf8().c_str()) == 0;
}

bool createDirs(const FilePath& path) {
    // Prefixes "a/", "a/b/", ... of the generic form, each created when it is not a directory.
    const std::string text = path.nativeUtf8() + "/";
    std::size_t slash = 0;
    while ((slash = text.find('/', slash)) != std::string::npos) {
        // Steps past the slash so that the prefix includes it and the next search moves on. For
        // "a/b" the text is "a/b/" and the prefixes are "a/" and "a/b/"; an empty path gives just
        // "/", which exists.
        ++slash;
        const std::string prefix = text.substr(0, slash);
        struct stat info;
        if (::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        if (::mkdir(prefix.c_str(), 0777) != 0) {
            // Another thread or process may have made it meanwhile.
            if (!(errno == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
                return false;
            }
        }
    }
    return true;
}

// Walks with an explicit stack instead of recursion, so deep trees cost heap memory and not call
// stack. One directory is read to its end before the next is opened, and the next is taken from
// the back of pending: if d1 queues d2, d2 is read straight after d1, ahead of d1's waiting
// siblings.
Stack<FilePath> getFiles(const FilePath& directory, unsigned flags) {
    Stack<FilePath> result;
    std::vector<DirectoryId> walked;
    std::vector<PendingDirectory> pending;
    pending.push_back({directory / String(u"/"), -1});
    while (!pending.empty()) {
        PendingDirectory current = std::move(pending.back());
        pending.pop_back();

        DirectoryHandle dir(::opendir(current.path.nativeUtf8().c_str()));
        struct stat dirInfo;
        // The identity is taken from the opened stream, not from the path, which could name
        // another directory by now.
        if (!dir.get() || ::fstat(::dirfd(dir.get()), &dirInfo) != 0) {
            continue;
        }
        bool isLoop = false;
        // Follows the parent links up to the root and ignores other walked directories. A
        // directory reached through two separate branches is thus listed twice, under two paths,
        // and only a return to an ancestor counts as a loop.
        for (int up = current.parent; up >= 0; up = walked[std::size_t(up)].parent) {
            const DirectoryId& ancestor = walked[std::size_t(up)];
            if (ancestor.device == dirInfo.st_dev && ancestor.inode == dirInfo.st_ino) {
                isLoop = true;
                break;
            }
        }
        if (isLoop) {
            continue;
        }
        // Recorded only after the loop test, so skipped directories get no index; self is what the
        // children queued below carry as their parent.
        walked.push_back({dirInfo.st_dev, dirInfo.st_ino, current.parent});
        const int self = int(walked.size()) - 1;

        while (const struct dirent* entry = ::readdir(dir.get())) {
            const std::string name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            // d_type says nothing about where a link leads, and some file systems report
            // DT_UNKNOWN for everything. fstatat with flags 0 follows the link; a broken one fails
            // the call and is therefore listed among the files.
            bool isDirectory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat info;
                isDirectory = ::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
            }
            const FilePath entryPath = current.path / String::fromUtf8(name);
            if (isDirectory) {
                FilePath asDirectory = entryPath / String(u"/");
                if (flags & LIST_DIRECTORIES) {
                    result.push(asDirectory);
                }
                if (flags & LIST_RECURSIVE) {
                    pending.push_back({std::move(asDirectory), self});
                }
            } else if (flags & LIST_FILES) {
                result.push(entryPath);
            }
        }
    }
    return result;
}

FilePath workingDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // The buffer doubles from 4096 while ERANGE says it is too short. A size of exactly 1 MiB
        // still doubles, so 2 MiB is the last size tried.
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            return FilePath();
        }
        buffer.resize(buffer.size() * 2);
    }
    return FilePath(String::fromUtf8(buffer.data()));
}

// The process id separates processes and the counter separates calls and threads within one. The
// first call for "a.txt" in process 42 gives "a.txt.saving-42-0". Nothing is created here.
FilePath temporaryPathBeside(const FilePath& path) {
    static std::atomic<unsigned> counter{0};
    return FilePath(path.str() + u".saving-" + toString(long(::getpid())) + u"-" + toString(counter.fetch_add(1)));
}

int createExclusiveFile(const std::string& prefix, std::string& name, unsigned mode) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = prefix + std::to_string(long(::getpid())) + "." + std::to_string(counter.fetch_add(1));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        // Only a taken name is worth another try. Any other error, such as a missing directory,
        // would repeat for each name, so it is returned at once with errno intact.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// After a short write it goes on behind the bytes already taken: if 4 of 10 are written, the next
// call offers 6 from offset 4. A size of 0 succeeds without calling write.
bool writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

namespace {

/// Opens the path and checks it as readRegularFile does; the descriptor stays closed (and the
/// status and reason tell why) when the file is not to be read.
FileDescriptor openRegularFile(const FilePath& path, std::uint64_t maxBytes, LinkRule links,
                               RegularFileContent& result, struct stat& info) {
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == LinkRule::REFUSE ? O_NOFOLLOW : 0);
    FileDescriptor fd(::open(path.nativeUtf8().c_str(), flags));
    if (!fd.isOpen()) {
        // The result keeps its initial state here, MISSING with an empty reason.
        if (errno == ENOENT || errno == ENOTDIR) {
            return fd;
        }
        // With O_NOFOLLOW the system reports a link at the last part as ELOOP. Under FOLLOW the
        // same error means too many links in a row, so it stays UNREADABLE with the system's text.
        const bool link = errno == ELOOP && links == LinkRule::REFUSE;
        result.status = link ? RegularFileStatus::NOT_REGULAR : RegularFileStatus::UNREADABLE;
        result.reason = link ? "is not a regular file (a link)" : std::strerror(errno);
        return fd;
    }
    if (::fstat(fd.get(), &info) != 0) {
        result.status = RegularFileStatus::UNREADABLE;
        result.reason = std::strerror(errno);
        // The caller gets a closed descriptor, while the local fd closes the file as it goes out
        // of scope.
        return FileDescriptor(-1);
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = RegularFileStatus::NOT_REGULAR;
        result.reason = "is not a regular file";
        return FileDescriptor(-1);
    }
    if (std::uint64_t(info.st_size) > maxBytes) {
        result.status = RegularFileStatus::TOO_LARGE;
        result.reason = "is larger than " + std::to_string(maxBytes) + " bytes";
        return FileDescriptor(-1);
    }
    result.status = RegularFileStatus::READ;
    return fd;
}

} // namespace

RegularFileContent checkRegularFile(const FilePath& path, std::uint64_t maxBytes, LinkRule links) {
    RegularFileContent result;
    struct stat info {};
    // The returned descriptor is a temporary and closes at the end of this statement; only the
    // status and reason are kept.
    openRegularFile(path, maxBytes, links, result, info);
    return result;
}

RegularFileContent readRegularFile(const FilePath& path, std::size_t maxBytes, LinkRule links) {
    RegularFileContent result;
    struct stat info {};
    const FileDescriptor fd = openRegularFile(path, maxBytes, links, result, info);
    if (!fd.isOpen()) {
        return result;
    }
    const std::string tooLarge = "is larger than " + std::to_string(maxBytes) + " bytes";
    // The file may grow while it is read: never more than maxBytes + 1 bytes are taken.
    result.bytes.reserve(std::size_t(info.st_size));
    char block[COPY_BLOCK * 4];
    for (;;) {
        const ssize_t count = ::read(fd.get(), block, sizeof(block));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.status = RegularFileStatus::UNREADABLE;
            result.reason = std::strerror(errno);
            result.bytes.clear();
            return result;
        }
        if (count == 0) {
            break;
        }
        // Tested before appending, so the kept bytes never exceed maxBytes. The size from fstat is
        // not enough, as some files, such as those below /proc, report 0 and still deliver data.
        if (result.bytes.size() + std::size_t(count) > maxBytes) {
            result.status = RegularFileStatus::TOO_LARGE;
            result.reason = tooLarge;
            result.bytes.clear();
            return result;
        }
        result.bytes.append(block, std::size_t(count));
    }
    result.status = RegularFileStatus::READ;
    return result;
}

// The setting holds for the whole process, and programs it starts inherit it, since ignored
// signals stay ignored across exec.
void ignoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace Velmix::Io

/*
 * Deletes one file or empty folder at a time below a root folder that stays open for the object's
 * lifetime. removeFile and removeDir both go to remove, which gets the parent folder from
 * openParent, checks what lies at the name, compares the hash if one is given, then unlinks.
 * Errors travel through errno, which failed() sorts into outcomes, so no other call may come
 * between a failure and that read.
 */
#include "installer/FolderRemover.h"

#include "installer/Payload.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmix::Installer {

namespace {

// Owns one descriptor and closes it on every return path of remove; a negative value means there
// is nothing to close. A copy would close the same number twice, hence the deleted copies.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

FolderRemover::Result failed(int error) {
    if (error == ENOENT) {
        return {FolderRemover::Outcome::MISSING, 0};
    }
    // A link where a folder is expected (O_NOFOLLOW), or a file there.
    if (error == ELOOP || error == ENOTDIR) {
        return {FolderRemover::Outcome::NOT_INSTALLED_KIND, 0};
    }
    return {FolderRemover::Outcome::FAILED, error};
}

} // namespace

FolderRemover::FolderRemover(const std::string& folder) {
    m_root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Kept at once because later calls overwrite errno.
    m_rootError = m_root < 0 ? errno : 0;
}

FolderRemover::~FolderRemover() {
    if (m_root >= 0) {
        ::close(m_root);
    }
}

int FolderRemover::openParent(const std::string& relative, std::string& name) const {
    if (m_root < 0) {
        // The constructor's errno is replayed for failed(), so a root that did not exist gives
        // MISSING.
        errno = m_rootError;
        return -1;
    }
    if (!isPlainRelativePath(relative)) {
        errno = EINVAL;
        return -1;
    }
    // The loop closes each folder it leaves and the caller closes the result, so the walk starts
    // from a duplicate and m_root stays open. For "a/b/c.txt" it opens "a", then "b", and name
    // becomes "c.txt"; for "c.txt" the duplicate itself is returned.
    int current = ::dup(m_root);
    std::size_t start = 0;
    for (std::size_t slash = relative.find('/'); current >= 0 && slash != std::string::npos;
         slash = relative.find('/', start)) {
        const std::string part = relative.substr(start, slash - start);
        const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, so the openat error is saved across it.
        const int error = errno;
        ::close(current);
        current = next;
        errno = error;
        start = slash + 1;
    }
    name = relative.substr(start);
    return current;
}

FolderRemover::Result FolderRemover::removeFile(const std::string& relative, const std::string& sha256) {
    return remove(relative, false, sha256);
}

FolderRemover::Result FolderRemover::removeDir(const std::string& relative) {
    return remove(relative, true, {});
}

FolderRemover::Result FolderRemover::remove(const std::string& relative, bool folder, const std::string& sha256) {
    std::string name;
    const Descriptor parent(openParent(relative, name));
    if (parent.get() < 0) {
        return failed(errno);
    }
    struct stat info {};
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return failed(errno);
    }
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        return {Outcome::NOT_INSTALLED_KIND, 0};
    }
    if (!sha256.empty()) {
        // O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken the name since
        // the fstatat. The second type check then looks at the opened file itself.
        const Descriptor file(::openat(parent.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0) {
            return failed(errno);
        }
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return {Outcome::NOT_INSTALLED_KIND, 0};
        }
        if (sha256OfDescriptor(file.get()) != sha256) {
            return {Outcome::CHANGED, 0};
        }
    }
    if (::unlinkat(parent.get(), name.c_str(), folder ? AT_REMOVEDIR : 0) != 0) {
        // POSIX allows either code for a folder with entries.
        if (folder && (errno == ENOTEMPTY || errno == EEXIST)) {
            return {Outcome::NOT_EMPTY, 0};
        }
        return failed(errno);
    }
    return {Outcome::REMOVED, 0};
}

} // namespace Velmix::Installer

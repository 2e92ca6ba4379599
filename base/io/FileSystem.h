#pragma once
// Free functions that touch the file system. Paths reach the system in FilePath::nativeStr() form
// as UTF-8. Queries and actions report failure through their result (false, -1, an empty Optional,
// an empty list) and never throw for file-system errors; fileId and copyFile throw
// Exception::fileAccess as documented. No shared state: callable from any thread.

#include "base/common/Optional.h"
#include "base/common/Stack.h"
#include "base/io/FilePath.h"
#include "base/io/TimeStamp.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velmix::Io {

/// Which time getFileTimeStamp reads.
enum class FileTimeStampType : int { LAST_WRITE = 0, LAST_ACCESS = 1, CREATION = 2 };

/// copyFile / moveFile flag: an existing target may be replaced.
constexpr unsigned REPLACE_EXISTING = 1;
/// getFiles flags, combined by OR.
constexpr unsigned LIST_RECURSIVE = 1;
constexpr unsigned LIST_DIRECTORIES = 2;
constexpr unsigned LIST_FILES = 4;

/// The path names something that is not a directory (symbolic links followed).
bool fileExists(const FilePath& path);

/// False when the path or one of its parents does not exist; true when it is a directory, and
/// also when the query fails for another reason (no access, a link loop, a name too long).
bool dirExists(const FilePath& path);

/// Size in bytes; -1 for a directory or when the file cannot be queried.
std::int64_t fileSize(const FilePath& path);

/// Identity of the file (device and inode): the same for every name of one file (hard and
/// symbolic links, other spellings). Throws Exception::fileAccess when the path cannot be queried
/// or names a directory.
std::uint64_t fileId(const FilePath& path);

/// The selected time of a file; empty for a directory or when the file cannot be queried. The
/// creation time is the file system's birth time where it records one, else the inode change
/// time. A type outside the enum throws the STOP exception.
Optional<TimeStamp> getFileTimeStamp(const FilePath& path, FileTimeStampType type);

/// Copies the bytes of from to to in blocks of 4096. Returns false without touching anything when
/// to exists and REPLACE_EXISTING is not given, or when to is the same file as from (another name,
/// a hard or symbolic link); otherwise true when the target ends with the source's size. Throws
/// Exception::fileAccess when the source cannot be read or the target cannot be written.
bool copyFile(const FilePath& from, const FilePath& to, unsigned flags = 0);

/// Renames or moves a file or directory; across file systems a file is copied and the source
/// removed. Returns false when to exists as a file and REPLACE_EXISTING is not given, or on failure.
bool moveFile(const FilePath& from, const FilePath& to, unsigned flags = 0);

/// Removes a file (not a directory); true on success.
bool removeFile(const FilePath& path);

/// Removes an empty directory; true on success.
bool removeDir(const FilePath& path);

/// Creates the directory and every missing ancestor; true when all exist afterwards. False when a
/// file stands where a directory is needed.
bool createDirs(const FilePath& path);

/// Lists a directory: with LIST_FILES its files, with LIST_DIRECTORIES its subdirectories (each
/// with a trailing "/"), with LIST_RECURSIVE the same for every directory below, depth first, most
/// recently found directory first. Entries are the directory joined with their names; hidden
/// entries are included; symbolic links are followed, except into a directory that is already
/// being walked on the way down (a link loop), which is listed but not entered. A missing or
/// unreadable directory gives no entries.
Stack<FilePath> getFiles(const FilePath& directory, unsigned flags);

/// The current directory of the process; empty when it cannot be read.
FilePath workingDirectory();

/// A name beside path (path + ".saving-" + a token) that no other call of this or another process
/// gives at the same time: where a file is written before it replaces path in one rename.
FilePath temporaryPathBeside(const FilePath& path);

/// Creates a new file for writing, exclusively and never through a link (O_CREAT | O_EXCL |
/// O_NOFOLLOW), under the first free name of prefix + this process's id + "." + a counter: a file
/// or link planted under a name it tries is left alone and the next name is tried. The descriptor
/// (close-on-exec; mode before the umask), or -1 with errno telling why; name: the name taken.
int createExclusiveFile(const std::string& prefix, std::string& name, unsigned mode = 0600);

/// Writes all size bytes to the open descriptor fd, resuming after interrupted and short writes;
/// false on the first error (errno tells which).
bool writeAll(int fd, const void* data, std::size_t size);

/// What readRegularFile found.
enum class RegularFileStatus { READ, MISSING, NOT_REGULAR, TOO_LARGE, UNREADABLE };

struct RegularFileContent {
    RegularFileStatus status = RegularFileStatus::MISSING;
    std::string bytes;
    /// Why the file was not read, for a message that names it ("is not a regular file", "is larger
    /// than 4194304 bytes", the system's error text); empty when it was read or is missing.
    std::string reason;
};

/// Whether a link at the last part of a path is refused (a file that may have been planted) or
/// followed (a file the user names, which may be a link to a regular file).
enum class LinkRule { REFUSE, FOLLOW };

/// Reads a file that may be hostile: only a regular file at the path itself (a link at its last
/// part unless FOLLOW, a FIFO, a device or a folder is refused; opening never blocks), of at most
/// maxBytes bytes, which is checked while it is read too.
RegularFileContent readRegularFile(const FilePath& path, std::size_t maxBytes, LinkRule links = LinkRule::REFUSE);

/// readRegularFile's checks without the reading, for a file that another reader then opens:
/// status READ (and no bytes) when the path names a regular file of at most maxBytes bytes.
RegularFileContent checkRegularFile(const FilePath& path, std::uint64_t maxBytes, LinkRule links = LinkRule::REFUSE);

/// Ignores SIGXFSZ, whose default ends the process without a word when a file would grow beyond
/// the file-size limit (ulimit -f): the write then fails with EFBIG, which the writer reports as
/// it reports a full disk. Programs that write files call it at their start.
void ignoreFileSizeSignal();

} // namespace Velmix::Io

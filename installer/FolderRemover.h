#pragma once
// Removes files and folders named relative to one folder (the folder that holds an install
// record) without ever following a link below it: every folder on the way is opened with
// O_NOFOLLOW from that folder down, and only regular files are removed, by unlinkat on the folder
// opened last. The folder's own path may hold links (a home folder reached through one, say).

#include <string>

namespace Velmix::Installer {

class FolderRemover {
public:
    enum class Outcome {
        REMOVED,
        MISSING,
        /// Not a regular file (or folder, for removeDir) at its name, or a link on the way.
        NOT_INSTALLED_KIND,
        /// The file's SHA-256 is not the recorded one.
        CHANGED,
        /// A folder that still holds something.
        NOT_EMPTY,
        FAILED,
    };
    struct Result {
        Outcome outcome = Outcome::FAILED;
        /// errno of a FAILED result.
        int error = 0;
    };

    /// Opens the folder; every call fails (FAILED with the reason) when it cannot be opened.
    explicit FolderRemover(const std::string& folder);
    ~FolderRemover();
    FolderRemover(const FolderRemover&) = delete;
    FolderRemover& operator=(const FolderRemover&) = delete;

    /// Removes the regular file at the plain relative path (Payload.h's isPlainRelativePath),
    /// only when its content has the SHA-256 given (any content when sha256 is empty).
    Result removeFile(const std::string& relative, const std::string& sha256 = {});
    /// Removes the empty folder at the plain relative path.
    Result removeDir(const std::string& relative);

private:
    /// The folder holding the path's last part, opened part by part without following links,
    /// and that part's name; -1 with errno set when a part is missing or not a folder.
    int openParent(const std::string& relative, std::string& name) const;
    /// removeFile (with the hash check when sha256 is not empty) or removeDir (folder).
    Result remove(const std::string& relative, bool folder, const std::string& sha256);

    int m_root = -1;
    int m_rootError = 0;
};

} // namespace Velmix::Installer

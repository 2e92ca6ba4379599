#pragma once
// The record an installation leaves in each folder it installed into, ".velmix-install": which
// files it wrote (with their SHA-256) and which folders it created. The uninstaller removes only
// what a folder's record names, and only from a folder that holds one.
//
//   velmix-install 1
//   created-root                       (only when the installation created the folder itself)
//   dir <relative path>                one line per folder the installation created
//   file <sha256 hex> <relative path>  one line per file it wrote
//
// Every relative path is checked (InstallMarker::parse): a record naming a path outside its folder
// does not parse.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Velmix::Installer {

constexpr char INSTALL_MARKER_NAME[] = ".velmix-install";

struct InstallMarker {
    struct File {
        std::string path;
        std::string sha256;
    };
    bool createdRoot = false;
    std::vector<std::string> dirs;
    std::vector<File> files;

    /// The largest record that is read.
    static constexpr std::size_t MAX_BYTES = std::size_t(16) << 20;

    std::string text() const;
    /// The record of the text; empty when any line does not parse.
    static std::optional<InstallMarker> parse(const std::string& text);
    /// The record in the folder; empty when there is none or it does not parse. A record that is
    /// not a regular file (a link, a FIFO, a device), is larger than MAX_BYTES or cannot be read is
    /// not read: problem then says so, naming it (and is cleared otherwise).
    static std::optional<InstallMarker> readFrom(const std::string& folder, std::string& problem);
    static std::optional<InstallMarker> readFrom(const std::string& folder);
};

} // namespace Velmix::Installer

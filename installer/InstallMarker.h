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

    std::string text() const;
    /// The record of the text; empty when any line does not parse.
    static std::optional<InstallMarker> parse(const std::string& text);
    /// The record in the folder; empty when there is none or it does not parse.
    static std::optional<InstallMarker> readFrom(const std::string& folder);
};

} // namespace Velmix::Installer

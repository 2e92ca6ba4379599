#pragma once
// The process environment and the user's folders. Failures give empty results; nothing throws.

#include "base/common/Optional.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

namespace Velmix::WinApi {

/// The user's folders that the system asks for.
enum class KnownFolder {
    /// Per-user application data kept on this machine: $XDG_DATA_HOME, else ~/.local/share.
    LOCAL_APP_DATA,
    /// Per-user settings: $XDG_CONFIG_HOME, else ~/.config.
    ROAMING_APP_DATA,
    /// XDG_DOCUMENTS_DIR of ~/.config/user-dirs.dirs, else ~/Documents.
    DOCUMENTS,
    /// XDG_DESKTOP_DIR of ~/.config/user-dirs.dirs, else ~/Desktop.
    DESKTOP,
    /// The home folder.
    PROFILE,
};

/// The variable's value; empty when it is not set or set to an empty text.
Optional<String> getEnvironmentVariable(const String& name);

/// The folder with "/" appended; empty when the home folder is unknown.
Optional<FilePath> getKnownFolder(KnownFolder folder);

/// $TMPDIR when it is an absolute path, else "/tmp", with "/" appended.
Optional<FilePath> getTempDirectory();

/// The system's text for the calling thread's last error (errno); empty when there is none.
String getLastErrorMessage();

/// Whether the process runs with administrator rights (effective user root).
bool isUacElevated();

namespace Detail {
/// The folder a user-dirs.dirs text gives for key ("XDG_DOCUMENTS_DIR"), "$HOME" replaced by home;
/// empty when the key is missing or its value is neither absolute nor under $HOME.
String userDirFromConfig(const std::string& content, const std::string& key, const std::string& home);
} // namespace Detail

} // namespace Velmix::WinApi

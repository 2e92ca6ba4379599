#pragma once
// What VelmixRemove removes: the files and folders that the install record (installer/
// InstallMarker.h) of each installed folder names, from the folders the registry store gives (the
// host versions' folders, GantrelInstallPath, StandaloneInstallPath, UninstallerInstallPath), and
// the product's data folder when it is empty. A folder without a record, or a system folder, is
// never touched; a file that changed since it was installed, or that is reached through a link,
// stays. Afterwards the registry value of each folder whose installed files are all gone goes (and
// Referral when every host folder's are), and the product's key only when nothing at all is left
// in it (a key below it, such as the benchmark's settings, keeps it).

#include <iosfwd>
#include <string>
#include <vector>

namespace Velmix::Uninstaller {

/// Whether the first argument selects quiet mode: it starts with "-" or "/" and ends with "quiet"
/// (case ignored).
bool isQuietArgument(const std::string& argument);

/// A warning line for every running process (other than this one) whose program is a file the
/// installation wrote, or that has such a file loaded (a host with the plug-ins), found by the
/// files' paths in the install records of the folders the registry store names.
std::vector<std::string> runningProgramWarnings();

/// Removes one installed folder by its record; progress lines on out, failures on err. True when
/// everything the record names is gone (or there was nothing to remove).
bool removeInstalledFolder(const std::string& folder, bool recordRequired, std::ostream& out, std::ostream& err);

/// The whole removal; true when nothing that the installer wrote stayed.
bool removeInstallation(std::ostream& out, std::ostream& err);

} // namespace Velmix::Uninstaller

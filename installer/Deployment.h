#pragma once
// The installation run: writes the payload's files for the selected items into their folders,
// leaves an install record (InstallMarker.h) in each, and records the folders in the registry
// store under HKEY_CURRENT_USER "Software/VelmixRenderer".
//
// The run is all or nothing. Every file is first written beside its target under a fresh name
// created exclusively (never following a planted link, never reusing a file someone placed there),
// checked on write, flush and close; only when every file of every item is written are they
// renamed into place (a replaced file is kept aside until the end). Any failure (a full disk, a
// folder that cannot be created, a registry value that cannot be written, an exception) undoes
// the run: the new files and the folders it created are removed, replaced files and registry
// values restored, and the failure and the roll-back are said in the error log. A registry store
// or an earlier install record that is not a regular file stops the run before anything is
// written.
//
// Installed files are 0755 when the payload's entry has its owner's executable bit, else 0644.
// Each build's files come from that build's entries only: the legacy build is refused when the
// payload lacks a legacy file an item needs ("Unpack all files" leaves such folders out).
// Files of an earlier installation and other years' host plug-ins are removed only from inside
// the item's folder (FolderRemover.h: never through a link, only regular files).

#include "installer/InstallerConfig.h"

#include <functional>
#include <string>
#include <vector>

namespace Velmix::Installer {

/// The registry key of the product (HKEY_CURRENT_USER) and its values.
extern const char16_t* const PRODUCT_KEY;
extern const char16_t* const GANTREL_PATH_VALUE;
extern const char16_t* const STANDALONE_PATH_VALUE;
extern const char16_t* const UNINSTALLER_PATH_VALUE;
extern const char16_t* const REFERRAL_VALUE;

/// One file an item writes: its path relative to the item's folder and the payload entry it comes
/// from (without the "normal/" or "legacy/" part), or a text of its own.
struct ItemFile {
    std::string relative;
    std::string payloadName;
    std::string text;
    /// Data both builds share (the samples): taken from the normal build's entries for either.
    bool sharedByBuilds = false;
};

/// folder with one '/' at its end (empty stays empty), and folder without the '/'s at its end
/// (the root "/" stays).
std::string slashed(std::string folder);
std::string unslashed(std::string folder);

/// The folder an item's files go into when the item's folder is root (absolute): the host's folder
/// itself for a host version, root + "Gantrel/" for the node server, root + "Standalone/" for the
/// standalone renderer, root for the uninstaller and "Unpack all files". Ends with '/'.
std::string itemInstallFolder(int item, const std::string& root);

/// The files of a host version (plug-ins and the libraries they need), of the standalone renderer,
/// the node server and the uninstaller, relative to the folder the item writes into.
std::vector<ItemFile> hostVersionFiles(int hostIndex);
std::vector<ItemFile> standaloneFiles(const std::vector<std::string>& payloadNames);
std::vector<ItemFile> nodeServerFiles();
std::vector<ItemFile> uninstallerFiles();
/// The readme of "Unpack all files".
std::string unpackReadme();

/// Runs the installation of the selected items; true when it ended without errors (errorLog
/// empty). The busy cursor is the caller's.
bool runInstallation(InstallerConfig& config);

/// Test hook: called before each file's content is written with the target path; a non-zero
/// result fails that write with that error number (as a full disk would). Empty to remove.
void setWriteFaultForTesting(std::function<int(const std::string& target)> fault);

} // namespace Velmix::Installer

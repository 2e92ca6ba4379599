#pragma once
// The installer's one configuration record, filled by the wizard's pages (or the headless command
// line) and read by the installation run (Deployment.h), and the checks that fill it at start:
// host detection, the default folders and the processor's features.

#include <array>
#include <functional>
#include <string>

namespace Velmix::Installer {

/// The selectable items, in the order in which the installation run processes them.
enum InstallItem : int {
    Max2011 = 0,
    Max2017 = 6,
    NodeServer = 7,
    Uninstaller = 8,
    Standalone = 9,
    UnpackAll = 10,
};
constexpr int ITEM_COUNT = 11;
constexpr int HOST_COUNT = 7;
constexpr int FIRST_HOST_YEAR = 2011;

/// Which build of the programs and libraries a writer takes.
enum class BuildMode { FullSpeed = 0, Legacy = 1, Automatic = 2 };

/// Installer version text, in the window title and the welcome text.
extern const char* const INSTALLER_VERSION;

struct InstallerConfig {
    bool legacyBuild = false;
    bool eulaAccepted = false;
    bool cleanUpPreviousVersions = true;
    /// One absolute folder (UTF-8) per item; empty when the item has none.
    std::array<std::string, ITEM_COUNT> itemFolders;
    std::array<bool, ITEM_COUNT> itemSelected{};
    int currentPage = 0;
    /// Failures of the run, one line each, in the order they happened.
    std::string errorLog;
    /// What the user should know about a run that did not fail (files it kept, folders it left
    /// out), one line each.
    std::string noticeLog;
    /// The payload archive (by default "VelmixPayload.vxp" beside the installer program).
    std::string payloadFile;

    /// Defaults: host versions detected through the registry store, the other items in the
    /// default folder (defaultInstallFolder()), the legacy build when the processor lacks SSE4.1.
    static InstallerConfig withDefaults();
};

/// The check-box text of an item ("3ds Max 2015", "Gantrel", ...).
std::string itemLabel(int item);

/// The per-user folder the programs go to unless the user chooses another one:
/// $XDG_DATA_HOME/velmix/ (else ~/.local/share/velmix/).
std::string defaultInstallFolder();
/// The folder of "Unpack all files": "Velmix Manual Deployment" in the home folder.
std::string defaultUnpackFolder();

/// The folder of the host version of the year from the registry store, empty when not installed.
std::string detectHostFolder(int year);

/// The processor test: whether it runs the full-speed (SSE4.1) build. Tests replace the probe;
/// an empty function restores the processor's own answer (CPUID).
bool hasSse41();
void setCpuFeatureProbe(std::function<bool()> probe);

/// A 64-bit system: the build's own pointer width (the installer is built for x86-64 only).
bool is64BitOs();

/// Whether a process of that executable name runs, compared without regard to case.
bool isProcessRunning(const std::string& exeName);
/// The process names of the host application and the node server, whose running the wizard warns
/// about.
extern const char* const HOST_PROCESS;
extern const char* const NODE_SERVER_PROCESS;

/// Whether the folder (absolute) is a folder of the system or the home folder itself, which the
/// installer never writes into and the uninstaller never deletes from.
bool isSystemFolder(const std::string& folder);

} // namespace Velmix::Installer

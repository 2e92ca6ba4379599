#pragma once
// The installer without its window, for scripts and tests: the wizard's choices as options.

#include "installer/InstallerConfig.h"

#include <string>
#include <vector>

namespace Velmix::Installer {

/// The payload beside the running program ("VelmixPayload.vxp").
std::string defaultPayloadFile();

/// Whether the arguments ask for the headless run ("--headless") or the usage ("--help").
bool wantsHeadless(int argc, char** argv);

/// Applies the command-line options to the configuration; an error text for a bad option.
std::string applyOptions(const std::vector<std::string>& arguments, InstallerConfig& config);

/// The headless run: 0 when everything was installed, 1 when the run logged errors, 2 for bad
/// options (the usage on standard error).
int runHeadless(int argc, char** argv);

} // namespace Velmix::Installer

/*
 * Turns command-line arguments into an InstallerConfig, starts the installation with it and maps
 * the result to an exit status. The defaults must be filled in before applyOptions runs: options
 * only override them, and --hosts checks the years asked for against the folders that detection
 * stored. Bad options come back as text rather than exceptions, and an empty text means success.
 * Nothing is installed until the options have parsed and the licence has been accepted.
 */
#include "installer/Headless.h"

#include "installer/Deployment.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include <limits.h>
#include <unistd.h>

namespace Velmix::Installer {

namespace {

// Goes to standard output for --help and to standard error after a bad option.
const char USAGE[] =
    "Usage: VelmixInstaller [--headless --accept-eula [options]]\n"
    "Without --headless the installer opens its wizard. Options of the headless run:\n"
    "  --prefix DIR          absolute folder of the standalone, the node server and the uninstaller\n"
    "                        (default: $XDG_DATA_HOME/velmix, else ~/.local/share/velmix)\n"
    "  --hosts LIST          host versions to install the plug-ins for: \"detected\" (default),\n"
    "                        \"none\", or years such as 2015,2017 (each must be detected)\n"
    "  --no-standalone, --no-gantrel, --no-uninstaller   leave that item out\n"
    "  --unpack-all DIR      also unpack every build into the absolute folder DIR for copying by hand\n"
    "  --keep-previous       keep the files of an earlier installation that this one does not write\n"
    "  --cpu-features F      \"sse4.1\" or \"sse2\": take the build for that processor instead of\n"
    "                        asking the processor\n"
    "  --payload FILE        the payload archive (default: VelmixPayload.vxp beside the program)\n";

// Resolves a relative path against the current folder, as "a.vxp" in "/work" becomes
// "/work/a.vxp". Empty and absolute text comes back unchanged, and so does a relative path when
// getcwd fails.
std::string absolute(const std::string& folder) {
    if (folder.empty() || folder.front() == '/') {
        return folder;
    }
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof(cwd))) {
        return folder;
    }
    return std::string(cwd) + "/" + folder;
}

} // namespace

std::string defaultPayloadFile() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return "VelmixPayload.vxp";
    }
    std::string exe(path, std::size_t(length));
    // Keeps the folder with its slash: "/opt/v/VelmixInstaller" gives "/opt/v/VelmixPayload.vxp".
    // Without a slash, npos + 1 wraps to 0 and the bare file name is left.
    return exe.substr(0, exe.find_last_of('/') + 1) + "VelmixPayload.vxp";
}

bool wantsHeadless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--headless" || std::string(argv[i]) == "--help") {
            return true;
        }
    }
    return false;
}

// Works from left to right, so a later option overrides an earlier one for the same field. Options
// before a bad one have already changed config when the error returns, so the caller must drop
// config then, as runHeadless does.
std::string applyOptions(const std::vector<std::string>& arguments, InstallerConfig& config) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Takes the next argument and moves i past it, so that the loop doesn't read the value as
        // an option. option stays bound to the earlier element. Whatever follows is taken, even
        // text starting with "--": "--prefix --no-gantrel" ends in the absolute folder error.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            return arguments[++i];
        };
        // Accepted without effect, since the choice of the headless run is made in wantsHeadless.
        if (option == "--headless") {
        } else if (option == "--accept-eula") {
            config.eulaAccepted = true;
        } else if (option == "--no-standalone") {
            config.itemSelected[Standalone] = false;
        } else if (option == "--no-gantrel") {
            config.itemSelected[NodeServer] = false;
        } else if (option == "--no-uninstaller") {
            config.itemSelected[Uninstaller] = false;
        } else if (option == "--keep-previous") {
            config.cleanUpPreviousVersions = false;
        } else if (option == "--prefix" || option == "--unpack-all" || option == "--payload" ||
                   option == "--hosts" || option == "--cpu-features") {
            const std::optional<std::string> text = value();
            if (!text || text->empty()) {
                return option + " needs a value";
            }
            // These two are refused when relative, while a relative --payload is resolved against
            // the current folder.
            if ((option == "--prefix" || option == "--unpack-all") && text->front() != '/') {
                return option + " needs an absolute folder, not \"" + *text + "\" (relative folders are refused)";
            }
            if (option == "--prefix") {
                // One prefix sets all three folders. Host folders are left alone, as they come
                // from detection only.
                for (int item : {NodeServer, Uninstaller, Standalone}) {
                    config.itemFolders[item] = *text;
                }
            } else if (option == "--unpack-all") {
                config.itemFolders[UnpackAll] = *text;
                // This item is off by default, so naming its folder is also what selects it.
                config.itemSelected[UnpackAll] = true;
            } else if (option == "--payload") {
                config.payloadFile = absolute(*text);
            } else if (option == "--cpu-features") {
                if (*text != "sse4.1" && *text != "sse2") {
                    return "--cpu-features takes \"sse4.1\" or \"sse2\", not \"" + *text + "\"";
                }
                // Replaces the answer of the processor test from withDefaults. "sse4.1" still
                // leaves the legacy build on when pointers are not 64 bits wide.
                config.legacyBuild = *text == "sse2" || !is64BitOs();
            } else if (*text == "none") {
                for (int host = 0; host < HOST_COUNT; ++host) {
                    config.itemSelected[host] = false;
                }
            } else if (*text != "detected") {
                // A list replaces the detected selection, so all hosts are cleared before the
                // named ones are set. "detected" reaches neither branch and leaves the selection
                // as it is.
                for (int host = 0; host < HOST_COUNT; ++host) {
                    config.itemSelected[host] = false;
                }
                std::size_t start = 0;
                // The <= lets an empty last part be seen: "2015," has length 5, start becomes 5
                // after the first year, and the empty part is refused instead of ignored. After a
                // real last year, start is one past the length and the loop ends.
                while (start <= text->size()) {
                    const std::size_t end = std::min(text->find(',', start), text->size());
                    const std::string year = text->substr(start, end - start);
                    // Demanding exactly four digits first means std::stoi can't throw here. "2015"
                    // gives 2015 - 2011 = 4, "2018" gives 7 and "2010" gives -1; the last two fail
                    // the range check below.
                    const int host = year.size() == 4 && year.find_first_not_of("0123456789") == std::string::npos
                                         ? std::stoi(year) - FIRST_HOST_YEAR
                                         : -1;
                    if (host < 0 || host >= HOST_COUNT) {
                        return "--hosts: \"" + year + "\" is not a host version (2011 to 2017)";
                    }
                    // An empty folder is how detection marks a version that it did not find.
                    if (config.itemFolders[host].empty()) {
                        return "--hosts: host version " + year + " is not installed";
                    }
                    config.itemSelected[host] = true;
                    start = end + 1;
                }
            }
        } else {
            return "unknown option \"" + option + "\"";
        }
    }
    return {};
}

int runHeadless(int argc, char** argv) {
    // Looked for before anything else, so --help wins wherever it stands, even beside bad options,
    // and needs no licence flag.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            std::cout << USAGE;
            return 0;
        }
    }
    InstallerConfig config = InstallerConfig::withDefaults();
    // Set before the options are applied so that --payload can replace it.
    config.payloadFile = defaultPayloadFile();
    const std::string error = applyOptions(std::vector<std::string>(argv + 1, argv + argc), config);
    if (!error.empty()) {
        std::cerr << "VelmixInstaller: " << error << "\n" << USAGE;
        return 2;
    }
    if (!config.eulaAccepted) {
        std::cerr << "VelmixInstaller: the headless run needs --accept-eula (the licence: the wizard's second page, "
                     "or LICENCE.txt in the payload)\n";
        return 2;
    }
    std::cout << "Installing Velmix Renderer " << INSTALLER_VERSION << " ("
              << (config.legacyBuild ? "legacy build for processors without SSE4.1" : "full-speed build") << ")\n";
    for (int item = 0; item < ITEM_COUNT; ++item) {
        // A selected item can still have no folder, when no default folder could be found, and is
        // then not listed.
        if (config.itemSelected[item] && !config.itemFolders[item].empty()) {
            std::cout << "  " << itemLabel(item) << ": " << config.itemFolders[item] << "\n";
        }
    }
    if (!is64BitOs()) {
        config.errorLog += "Your computer does not meet the minimal requirements.\n";
    }
    runInstallation(config);
    // Notices are printed whether or not the run failed; the exit status depends on errorLog
    // alone.
    std::cout << config.noticeLog;
    if (!config.errorLog.empty()) {
        std::cerr << "There were errors during the install:\n\n" << config.errorLog;
        return 1;
    }
    std::cout << "Velmix Renderer was successfully installed on your computer\n";
    return 0;
}

} // namespace Velmix::Installer

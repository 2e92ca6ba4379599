// VelmixRemove: removes what the installer installed (Removal.h).
//   VelmixRemove [-quiet]   the first argument, when it starts with "-" or "/" and ends with
//                           "quiet", removes without asking; exit code 1 when the user cancels,
//                           2 when something stayed, 0 when everything was removed.
//   VelmixRemove --help     (also -h, -help, -?, /?, /help) prints the usage and removes nothing.

#include "uninstaller/Removal.h"

#include "base/system/Registry.h"

#include <iostream>
#include <string>

namespace {

const char* const USAGE =
    "Usage: VelmixRemove [-quiet]\n"
    "Removes Velmix Renderer for 3ds max: the folders and host plug-ins the installer recorded.\n"
    "  -quiet   remove without asking (also --quiet, /quiet)\n"
    "  --help   this text (also -h, -help, -?, /?, /help); nothing is removed\n"
    "Exit code: 0 everything was removed, 1 cancelled, 2 something stayed.\n";

bool isHelpArgument(const std::string& argument) {
    for (const char* help : {"--help", "-help", "-h", "-?", "/?", "/help", "/h"}) {
        if (argument == help) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using namespace Velmix;
    if (argc > 1 && isHelpArgument(argv[1])) {
        std::cout << USAGE;
        return 0;
    }
    const bool quiet = argc > 1 && Uninstaller::isQuietArgument(argv[1]);
    if (!quiet) {
        std::cout << "Really uninstall all Velmix Renderer 3ds max plugins and utilities? [y/N] " << std::flush;
        std::string answer;
        std::getline(std::cin, answer);
        if (answer != "y" && answer != "Y" && answer != "yes" && answer != "Yes") {
            std::cout << "Cancelled: nothing was removed." << std::endl;
            return 1;
        }
    }
    std::cout << "Removing Velmix Renderer for 3ds max..." << std::endl;
    // Without a readable store no installed folder is known.
    const String storeProblem = WinApi::registryStoreProblem();
    if (!storeProblem.isEmpty()) {
        std::cerr << storeProblem.toUtf8() << " Nothing was removed." << std::endl;
        return 2;
    }
    for (const std::string& warning : Uninstaller::runningProgramWarnings()) {
        std::cerr << warning << std::endl;
    }
    const bool complete = Uninstaller::removeInstallation(std::cout, std::cerr);
    if (complete) {
        std::cout << "Velmix Renderer for 3ds max was removed from this computer." << std::endl;
    } else {
        std::cout << "Velmix Renderer for 3ds max was removed from this computer, but some files remain (see the "
                     "messages above)."
                  << std::endl;
    }
    return complete ? 0 : 2;
}

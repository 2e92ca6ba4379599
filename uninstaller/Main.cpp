// VelmixRemove: removes what the installer installed (Removal.h).
//   VelmixRemove [-quiet]   the first argument, when it starts with "-" or "/" and ends with
//                           "quiet", removes without asking; exit code 1 when the user cancels,
//                           2 when something stayed, 0 when everything was removed.

#include "uninstaller/Removal.h"

#include "installer/InstallerConfig.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace Velmix;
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
    const struct {
        const char* process;
        const char* shown;
    } programs[] = {{Installer::HOST_PROCESS, "fakehost"},
                    {Installer::STANDALONE_PROCESS, "Velmix"},
                    {Installer::NODE_SERVER_PROCESS, "Gantrel"}};
    for (const auto& program : programs) {
        if (Installer::isProcessRunning(program.process)) {
            std::cerr << "Warning: " << program.shown
                      << " is running - uninstaller might not be able to remove all files." << std::endl;
        }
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

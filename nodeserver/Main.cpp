// Gantrel, the distributed-rendering node server (see nodeserver/NodeProgram.h).

#include "base/io/FileSystem.h"
#include "base/platform/gui/NativeHandles.h"
#include "base/system/Lib.h"
#include "nodeserver/NodeProgram.h"
#include "nodeserver/window/NodeWindow.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    // A write beyond the file-size limit fails and is reported like a full disk.
    Velmix::Io::ignoreFileSizeSignal();
    Velmix::Stack<Velmix::String> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push(Velmix::String::fromUtf8(argv[i]));
    }
    const Velmix::Gantrel::CommandLine commandLine = Velmix::Gantrel::parseCommandLine(arguments);
    if (commandLine.help) {
        Velmix::Gantrel::printUsage(std::cout);
        return 0;
    }
    // Anything else still starts the server, as without it.
    for (const Velmix::String& unknown : commandLine.unknown) {
        std::cerr << "Gantrel: unknown option '" << unknown.toUtf8() << "' ignored (Gantrel --help lists the options)\n";
    }
    const bool noGui = commandLine.noGui;
    Velmix::Gantrel::installApplication(!noGui);
    try {
        Velmix::Lib::startup();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 1;
    }
    int code = 0;
    if (!noGui && Velmix::isGuiRunning()) {
        code = Velmix::Gantrel::runWithWindow();
    } else {
        code = Velmix::Gantrel::runHeadless(noGui ? Velmix::String()
                                                  : Velmix::String(u"No display: Gantrel runs without its window"));
    }
    Velmix::Lib::shutdown();
    return code;
}

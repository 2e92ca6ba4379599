#include "nodeserver/NodeProgram.h"

#include "base/io/FileSystem.h"
#include "base/system/Environment.h"
#include "core/api/DrWire.h"
#include "nodeserver/DrNode.h"
#include "nodeserver/LogBuffer.h"

#include <csignal>
#include <ctime>
#include <ostream>
#include <pthread.h>

namespace Velmix::Gantrel {

CommandLine parseCommandLine(const Stack<String>& arguments) {
    CommandLine line;
    for (const String& a : arguments) {
        if (a == String(u"-n") || a == String(u"--noGui")) {
            line.noGui = true;
        } else if (a == String(u"-h") || a == String(u"--help") || a == String(u"-?")) {
            line.help = true;
        } else {
            line.unknown.push(a);
        }
    }
    return line;
}

void printUsage(std::ostream& out) {
    out << "Usage: Gantrel [-n | --noGui]\n"
           "       Gantrel -h | --help\n"
           "\n"
           "The Velmix distributed-rendering node server of a render machine: it answers the discovery\n"
           "of masters on UDP port "
        << int(DrWire::DISCOVERY_PORT) << ", takes their jobs on TCP port " << int(DrWire::REMOTE_PORT)
        << " and renders them with the renderer\nits configuration names, which it serves on loopback TCP port "
        << int(DrWire::LOOPBACK_PORT)
        << ".\nWithout a line for it, that is the VelmixDrRender beside Gantrel, in the build tree, in the install\n"
           "prefix or on the PATH.\n"
           "\n"
           "  -n, --noGui  run without window, tray icon or message boxes (as without a display);\n"
           "               SIGINT or SIGTERM end it\n"
           "  -h, --help   print this help and start nothing\n"
           "\n"
           "Its log DrLog.txt and its configuration DrConfig-1.00.txt are in\n"
        << getDataFolder().nativeStr().toUtf8() << "\n";
}

void logStartup(NodeLog& log, const DrConfig& config) {
    log.log("Running Velmix Gantrel build " + String(__DATE__) + " on ports UDP" + toString(int(DrWire::DISCOVERY_PORT)) +
            ", TCP" + toString(int(DrWire::REMOTE_PORT)) + ", loopback TCP" + toString(int(DrWire::LOOPBACK_PORT)));
    log.log(u"Renderers for jobs, per host year:");
    for (int year = DrConfig::FIRST_YEAR; year <= DrConfig::LAST_YEAR; ++year) {
        const Optional<FilePath>* host = config.host(year);
        if (host && !(*host)->isEmpty()) {
            const bool found = config.found && year == DrConfig::LAST_YEAR && **host == config.found->program;
            log.log(toString(year) + ": " + DrConfig::programOf(**host).nativeStr() +
                    (found ? " (found " + config.found->where + ")" : String()));
        }
    }
    if (!config.hasRenderer()) {
        log.log("Warning: Gantrel has no renderer for jobs: VelmixDrRender is neither beside it, in the build tree, "
                "in the install prefix nor on the PATH, and " +
                (getDataFolder() / u"DrConfig-1.00.txt").nativeStr() +
                " names none. Name it there, e.g. \"2017 /opt/velmix/bin/VelmixDrRender\"; until then this node "
                "answers no discovery and takes no job.");
    }
    if (WinApi::isUacElevated()) {
        log.log(u"Velmix Distributed Rendering Server is running as root. Renderers it starts run as root as well; "
                u"run Gantrel as an ordinary user.");
    }
}

int runHeadless(const String& reason) {
    // The stop signals are taken by this thread alone: every thread started below inherits the
    // blocked set.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    Io::createDirs(getDataFolder());
    LogBuffer log(getDataFolder() / u"DrLog.txt");
    log.log(u"Gantrel started");
    if (!reason.isEmpty()) {
        log.log(reason);
    }
    if (!log.openError().isEmpty()) {
        log.log("Cannot open log file in directory '" + getDataFolder().nativeStr() + "'\nError: " + log.openError());
    }
    int code = 0;
    {
        DrNode node(log);
        logStartup(log, node.config());
        for (;;) {
            log.flush();
            if (log.closeRequested()) {
                code = 1;
                break;
            }
            const timespec wait{0, 500 * 1000 * 1000};
            const int signal = sigtimedwait(&stops, nullptr, &wait);
            if (signal == SIGINT || signal == SIGTERM) {
                log.log(u"Gantrel stops (signal)");
                break;
            }
        }
    }
    log.log(u"Gantrel ended");
    log.flush();
    return code;
}

} // namespace Velmix::Gantrel

#pragma once
// Test helper: node servers on the machines of a network lab (base/platform/net/NetworkLab.h),
// for the programs that render a frame with them (the network tests and the benchmark).

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/NetworkLab.h"
#include "base/system/TestTiming.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace Velmix::Testing {

/// Whether the file holds the text within the time (read again every 50 ms); the time is the
/// release build's, the sanitizer builds allow proportionally more (allowedTime).
inline bool waitForText(const FilePath& file, const std::string& part, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + allowedTime(limit);
    while (std::chrono::steady_clock::now() < end) {
        if (readBytes(file).find(part) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct LabNode {
    AutoPtr<ChildProcess> process;
    /// The node server's log ("DrLog.txt") and its standard output.
    FilePath log;
    FilePath output;
    /// Whether it came up (its discovery replier started) within the time given.
    bool started = false;
};

/// Starts the node server (without window) on the lab's machine peer, its data and configuration
/// under home, with the configuration given (none: it writes its default one), and waits until it
/// listens.
inline LabNode startNodeServerWithConfig(NetworkLab& lab, int peer, const FilePath& home, const FilePath& gantrel,
                                         const std::string* configuration,
                                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const FilePath data = home / u"VelmixRenderer/DrData/";
    Io::createDirs(data);
    if (configuration) {
        std::ofstream(data.nativeUtf8() + "DrConfig-1.00.txt") << *configuration;
    }
    ChildProcessOptions options;
    options.program = gantrel;
    options.arguments.push(u"--noGui");
    options.environment.push({u"XDG_DATA_HOME", home.nativeStr()});
    options.environment.push({u"XDG_CONFIG_HOME", home.nativeStr()});
    options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
    options.outputFile = home / u"out.txt";
    LabNode node;
    node.process = lab.start(peer, options);
    node.log = data / u"DrLog.txt";
    node.output = options.outputFile;
    node.started = waitForText(node.log, "Starting UDP socket", limit);
    return node;
}

/// The same with renderer as the renderer of host year 2017.
inline LabNode startNodeServer(NetworkLab& lab, int peer, const FilePath& home, const FilePath& gantrel,
                               const FilePath& renderer, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const std::string configuration = "2017 " + renderer.nativeUtf8() + "\n";
    return startNodeServerWithConfig(lab, peer, home, gantrel, &configuration, limit);
}

} // namespace Velmix::Testing

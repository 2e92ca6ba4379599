#include "nodeserver/DrNode.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "base/io/FileSystem.h"
#include "base/platform/net/Framing.h"
#include "base/xml/XmlMessage.h"
#include "core/api/DrWire.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace Velmix::Gantrel {

namespace {

constexpr int ACCEPT_MS = 2000;
constexpr int HANDSHAKE_MS = 5000;
constexpr int SCENE_MS = 45000;
/// The least pace of the scene from the master and of each dump to it.
constexpr Net::Pace TRANSFER_PACE{10000, 256 * 1024};
constexpr int SEND_MS = 10000;
/// The relay's waits for the master's command and the renderer's messages: together they bound
/// how long a written dump waits to be sent and the end command to be forwarded.
constexpr int COMMAND_MS = 100;
constexpr int SLAVE_MESSAGE_MS = 100;
/// How long an ended job waits for its renderer to exit by itself.
constexpr int RENDERER_EXIT_MS = 60000;

/// The argument vector as one line for the log, each argument quoted.
String commandLine(const FilePath& program, const Stack<String>& arguments) {
    String line = "\"" + program.nativeStr() + "\"";
    for (const String& a : arguments) {
        line += " \"" + Str::escapeForLog(a) + "\"";
    }
    return line;
}

/// A relayed message as the log shows it: the text of the error it carries (or its payload), with
/// the markup of the wire taken off, escaped once for the log; a message that is no such markup
/// as it came.
String messageForLog(const String& message) {
    const Optional<String> payload = xmlMessageValue(message, DrWire::MESSAGE);
    if (!payload) {
        return Str::escapeForLog(message);
    }
    return Str::escapeForLog(xmlMessageValue(*payload, u"Error").getOr(*payload));
}

} // namespace

DrNode::DrNode(NodeLog& log) : m_log(log) {
    m_serverThread.configure(0x100000, u"MY_ServerThread");
    Io::createDirs(getDataFolder());
    m_config.load(getDataFolder() / u"DrConfig-1.00.txt", m_log);
    m_discovery = AutoPtr<DiscoveryReplier>(new DiscoveryReplier(m_config, m_log));
    m_loopback = AutoPtr<LoopbackServer>(new LoopbackServer(m_log));
    m_gate = AutoPtr<MasterGate>(new MasterGate(m_config, m_log));
    if (!m_gate->isOk()) {
        m_log.showError("Cannot bind to the remote connection port (TCP " + toString(int(DrWire::REMOTE_PORT)) +
                        ").\n\nThis probably means that some other application is already using this port (probably "
                        "another instance of Gantrel) - shut it down first.");
        m_stopRequested.store(true);
    } else if (!Utils::isDevelopmentEnviro()) {
        // Holding the port, this is the one node server of the data folder: what is left there
        // belongs to a run that was killed during a job.
        const int removed = removeLeftovers(getDataFolder());
        if (removed > 0) {
            m_log.log("Removed " + toString(removed) + (removed == 1 ? " file" : " files") +
                      " left by an earlier run of Gantrel that ended during a job");
        }
    }
    m_serverThread.invoke(makeFunction<void()>([this] { serverLoop(); }), false);
}

DrNode::~DrNode() {
    m_stopRequested.store(true);
    m_serverThread.waitForThis();
    m_discovery.reset();
    m_loopback.reset();
    m_gate.reset();
}

int DrNode::removeLeftovers(const FilePath& folder) {
    int removed = 0;
    for (const FilePath& file : Io::getFiles(folder, Io::LIST_FILES)) {
        const String name = file.fileName();
        const bool scene = name.startsWith(u"received_scene_");
        // Dumps, finished or still under their temporary name.
        const bool dump = name.startsWith(u"dump") && (name.toLower().endsWith(u".exr") || name.endsWith(u".exr-tmp"));
        if ((scene || dump) && Io::removeFile(file)) {
            ++removed;
        }
    }
    return removed;
}

bool DrNode::isAcceptableCameraName(const String& name) {
    if (name.length() > 255) {
        return false;
    }
    for (const char16_t c : name) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

Stack<String> DrNode::rendererArguments(const FilePath& scene, const FilePath& output, const JobInfo& job) {
    Stack<String> args;
    args.push(scene.nativeStr());
    args.push("-o:" + output.nativeStr());
    // The frame as the unsigned decimal of the number the master sent (0 when it is none).
    args.push("-frames:" + toString(std::uint32_t(parseInt(job.frameName).getOr(0))));
    for (const char16_t* fixed : {u"-continueOnError", u"-gammaCorrection:1", u"-rfw:1", u"-sf", u"-v:5"}) {
        args.push(fixed);
    }
    if (!job.cameraName.isEmpty()) {
        args.push(u"-camera:");
        args.push(job.cameraName);
    }
    return args;
}

void DrNode::serverLoop() {
    while (!m_stopRequested.load()) {
        MasterGate::Master master;
        if (!m_gate->take(master, ACCEPT_MS)) {
            continue;
        }
        const String address = master.peer.addressText();
        if (!Net::sendText(*master.socket,
                           buildXmlMessage(DrWire::REMOTE, DrWire::HANDSHAKE_RESPONSE, DrWire::OK),
                           HANDSHAKE_MS)) {
            m_log.log(u"Error writing response");
        } else {
            m_log.log("Accepted remote connection from " + address);
            m_log.logFrom(address, "Handshake: " + Str::escapeForLog(master.handshake));
            runJob(*master.socket, address, master.handshake);
        }
        m_log.log(u"Ready for new connection");
    }
    m_log.requestClose();
}

void DrNode::sendError(Net::TcpSocket& master, const String& text) {
    Net::sendText(master, errorMessage(text), SEND_MS);
}

namespace {

/// How a renderer that has ended ended: "ended with exit code 1", "was ended by signal 9 (Killed)".
String howItEnded(const ChildProcess& renderer, int exitCode) {
    if (const int signal = renderer.endSignal()) {
        const char* description = ::sigdescr_np(signal);
        return "was ended by signal " + toString(signal) + (description ? " (" + String::fromUtf8(description) + ")" : String());
    }
    return "ended with exit code " + toString(exitCode);
}

} // namespace

void DrNode::runJob(Net::TcpSocket& master, const String& masterAddress, const String& handshake) {
    const Optional<JobInfo> read = readJobInfo(handshake);
    if (!read) {
        m_log.logFrom(masterAddress, "Malformed XML: " + Str::escapeForLog(handshake));
        return;
    }
    const JobInfo job = *read;
    const int requested = hostYear(job.hostVersion);
    int chosen = 0;
    for (int year = std::max(requested, DrConfig::FIRST_YEAR); requested >= DrConfig::FIRST_YEAR && year <= DrConfig::LAST_YEAR;
         ++year) {
        const Optional<FilePath>* host = m_config.host(year);
        if (host && !(*host)->isEmpty()) {
            chosen = year;
            break;
        }
    }

    // The scene comes first whatever is decided: a master reads the node's answer only once its
    // scene has gone out.
    std::uint32_t n = 0;
    Utils::secureRandom(reinterpret_cast<std::uint8_t*>(&n), 4);
    const std::int64_t downloadStart = clockMs();
    m_log.log("Receiving the scene of a job for host year " + toString(requested) +
              (chosen != 0 ? ", to render with the renderer for " + toString(chosen) : String()));
    const FilePath folder = getDataFolder();
    const FilePath scene = folder / ("received_scene_" + toString(n) + ".max");
    String writeFailure;
    const Net::ReadResult received =
        Net::receiveFile(master, scene, Net::MAX_FRAMED_BYTES, SCENE_MS, SCENE_MS, TRANSFER_PACE, &writeFailure);
    if (received == Net::ReadResult::UNWRITABLE) {
        // The whole scene came but the data folder could not take it (a full disk): the master
        // is told why, as it would be for a refused job.
        m_log.log("Cannot save the scene to " + scene.nativeStr() + ": " + writeFailure + "; the job is refused");
        sendError(master, "The node could not save the scene: " + writeFailure);
        return;
    }
    if (received != Net::ReadResult::OK) {
        // A scene that does not arrive whole (cut short, trickled behind the pace, a length out of
        // range) ends the connection; nothing of it stays and no renderer is started.
        m_log.log(u"Receiving the scene failed: the connection and the job end");
        return;
    }
    m_log.log("Downloaded scene: " + Str::getFormatted(std::uint64_t(std::max<std::int64_t>(Io::fileSize(scene), 0))) +
              " bytes in " + toString((clockMs() - downloadStart) / 1000) + " s");
    struct SceneRemoval {
        const FilePath& scene;
        ~SceneRemoval() {
            if (!Utils::isDevelopmentEnviro()) {
                Io::removeFile(scene);
            }
        }
    } removal{scene};

    if (chosen == 0) {
        m_log.log("No renderer for host year " + toString(requested) + " or later: the job is refused");
        sendError(master, "The render node has no renderer for host year " + toString(requested) +
                              ": its DrConfig-1.00.txt names none, and no VelmixDrRender was found beside Gantrel");
        return;
    }
    // Text from the master reaches the renderer's command line only as single arguments, and
    // only when it is plain text.
    if (!isAcceptableCameraName(job.cameraName)) {
        m_log.logFrom(masterAddress,
                      "Refused job: camera name with control characters or longer than 255 characters: " +
                          Str::escapeForLog(job.cameraName, 300));
        sendError(master, u"Gantrel refused the job: the camera name holds control characters or is too long.");
        return;
    }

    ChildProcessOptions options;
    options.program = DrConfig::programOf(**m_config.host(chosen));
    options.arguments = rendererArguments(scene, folder / u"dr_out.png", job);
    options.environment.push({DrWire::SLAVE_VARIABLE, DrWire::SLAVE_MODE});
    options.outputFile = folder / u"MaxLog.txt";
    options.workingDirectory = folder;
    // A node server killed during the job takes its renderer with it.
    options.endWithParent = true;
    m_log.log("Running command:\n" + commandLine(options.program, options.arguments));
    deleteDumpFiles(folder);
    m_loopback->drain();

    AutoPtr<ChildProcess> renderer;
    String startFailure;
    try {
        renderer = ChildProcess::start(options);
    } catch (const Exception& e) {
        startFailure = e.getMessage();
        m_log.log("Cannot start the renderer: " + startFailure);
    }
    const std::int64_t startClock = clockMs();
    bool online = false;
    String slaveVersion;
    while (renderer && !m_stopRequested.load() && master.isUsable() && renderer->isRunning() &&
           clockMs() - startClock < std::int64_t(m_config.slaveStartTimeoutSeconds) * 1000) {
        if (m_loopback->acceptAndHandshake(job, slaveVersion)) {
            online = true;
            break;
        }
    }
    const String renderLog = (folder / u"MaxLog.txt").nativeStr();
    if (!online) {
        String why = startFailure;
        if (why.isEmpty() && renderer && !renderer->isRunning()) {
            why = "it " + howItEnded(*renderer, renderer->wait(0).getOr(-1)) + " before it connected";
        } else if (why.isEmpty()) {
            why = "it did not connect within " + toString(m_config.slaveStartTimeoutSeconds) + " s";
        }
        m_log.log("Got no response from the renderer, aborting: " + why);
        sendError(master, "The render node could not start its renderer " + options.program.nativeStr() + ": " + why +
                              " (its output is in " + renderLog + ")");
        if (renderer) {
            renderer->terminate(5000);
        }
    } else {
        m_log.log("The renderer is online after " + toString((clockMs() - startClock) / 1000) + " seconds");
        const String masterVersion = readCoreVersion(handshake).getOr(String());
        if (masterVersion != slaveVersion) {
            sendError(master, "Velmix version mismatch. Slave version: " +
                                  (slaveVersion.isEmpty() ? String(u"Unknown (pre 1.3)") : slaveVersion) +
                                  ", Master version: " +
                                  (masterVersion.isEmpty() ? String(u"Unknown (pre 1.3)") : masterVersion));
        }
        m_log.log(u"DR is running");
        relay(master, masterAddress);
    }

    if (master.isUsable()) {
        relayDumps(master, folder, m_config.retainExr, m_log, TRANSFER_PACE);
    }
    m_loopback->closeConnection();
    m_log.log(u"Closed loopback connection");
    if (online) {
        // How the renderer ended says how the job went: one that was killed or failed did not
        // finish its part, whatever it sent before.
        Optional<int> exitCode = renderer->wait(m_stopRequested.load() ? 0 : RENDERER_EXIT_MS);
        if (!exitCode) {
            m_log.log(u"The renderer did not end by itself: ending it");
            renderer->terminate(5000);
            m_log.log(u"DR is finished\n\n");
        } else if (*exitCode != 0 && !m_stopRequested.load()) {
            const String how = howItEnded(*renderer, *exitCode);
            m_log.log("The job failed: the renderer " + how + " before it finished the frame (its output is in " +
                      renderLog + ")\n\n");
            if (master.isUsable()) {
                sendError(master, "The renderer of the render node " + how +
                                      " before it finished the frame (its output is in " + renderLog + ")");
            }
        } else {
            m_log.log(u"DR is finished\n\n");
        }
    }
    if (!Utils::isDevelopmentEnviro()) {
        deleteDumpFiles(folder);
    }
}

void DrNode::relay(Net::TcpSocket& master, const String& masterAddress) {
    while (!m_stopRequested.load() && master.isUsable() && m_loopback->connection() &&
           m_loopback->connection()->isUsable()) {
        relayDumps(master, getDataFolder(), m_config.retainExr, m_log, TRANSFER_PACE);
        Net::TcpSocket& slave = *m_loopback->connection();
        for (;;) {
            String message;
            const Net::ReadResult r = Net::receiveText(slave, message, SLAVE_MESSAGE_MS, DrWire::TEXT_COMPLETION_MS,
                                                       std::size_t(DrWire::MAX_MESSAGE_BYTES));
            if (r != Net::ReadResult::OK) {
                break;
            }
            if (!message.contains(String(u"<") + DrWire::MESSAGE)) {
                m_log.logFrom(masterAddress, "ERROR - got unrecognized message from loopback connection: " +
                                                 Str::escapeForLog(message));
            } else if (Net::sendText(master, message, SEND_MS)) {
                m_log.logFrom(masterAddress, "Successfully forwarded message to master: " + messageForLog(message));
            } else {
                m_log.logFrom(masterAddress,
                              "Unsuccessfully tried to forward message to master: " + messageForLog(message));
            }
        }
        String command;
        const Net::ReadResult r = Net::receiveText(master, command, COMMAND_MS, DrWire::TEXT_COMPLETION_MS,
                                                   std::size_t(DrWire::MAX_MESSAGE_BYTES));
        if (r == Net::ReadResult::BROKEN) {
            m_log.log(u"The master's connection ended");
        } else if (r == Net::ReadResult::OK &&
                   hasChildValue(command, DrWire::COMMAND_ROOT, DrWire::COMMAND, DrWire::END_RENDER)) {
            m_log.log(u"Got END signal from remote side, forwarding to the renderer");
            m_loopback->sendEndRender();
        }
    }
}

} // namespace Velmix::Gantrel

#include "core/distributedRender/DistributedRender.h"

#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "base/io/FileOutputStream.h"
#include "base/io/FileSystem.h"
#include "base/system/Environment.h"
#include "base/xml/XmlMessage.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/DrWire.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/common/DrProgressWindow.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/distributedRender/DrProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <ctime>
#include <map>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Velmix {

namespace {

constexpr int CONNECT_SECONDS = 15;
constexpr int HANDSHAKE_SEND_SECONDS = 15;
constexpr int HANDSHAKE_REPLY_SECONDS = 120;
constexpr int SCENE_SEND_SECONDS = 30;
constexpr int MESSAGE_SECONDS = 2;
/// While the frame renders, a handler waits this long for a node's next message before it looks
/// whether the frame has ended: the end command reaches the node this soon after the pass limit.
constexpr int RENDER_MESSAGE_MS = 50;
constexpr int BLOB_SECONDS = 60;
constexpr int END_SEND_SECONDS = 5;
constexpr std::int64_t FINAL_SILENCE_MS = 4000;
constexpr std::int64_t DISCOVERY_WINDOW_MS = 2000;
constexpr std::int64_t DISCOVERY_LIMIT_MS = 10000;
constexpr int DISCOVERY_STEP_MS = 200;
constexpr std::int64_t DISCOVERY_INTERVAL_MS = 5000;
constexpr int LOCAL_CONNECT_SECONDS = 60;
constexpr int LOCAL_HANDSHAKE_SECONDS = 30;
constexpr int LOCAL_POLL_MS = 1000;
constexpr int LOCAL_SEND_SECONDS = 10;
/// Dumps for a frame buffer that cannot merge them are still read whole, up to this size.
constexpr std::int64_t UNMERGEABLE_DUMP_BYTES = 64 << 20;
/// After the frame's end a node has this long, plus the time the whole frame takes at
/// FINAL_BYTES_PER_SECOND, for its last images.
constexpr std::int64_t FINAL_BASE_MS = 30000;
constexpr std::int64_t FINAL_BYTES_PER_SECOND = 4 << 20;
/// Copies of unreadable dumps kept for support by one core.
constexpr int MAX_FAILED_DUMP_FILES = 16;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

/// The node role's connection, one per process.
struct LoopbackState {
    std::recursive_mutex lock;
    AutoPtr<Net::TcpSocket> connection;
    FilePath dumpFolder;
};

LoopbackState& loopback() {
    static LoopbackState state;
    return state;
}

/// A dump folder named by the local peer: an existing folder of this user, not the file-system
/// root, given as an absolute path. Another program that took the loopback port first must not
/// choose where this process writes.
bool isAcceptableDumpFolder(const String& folder) {
    const FilePath path(folder);
    const std::string native = path.nativeUtf8();
    if (native.empty() || native[0] != '/' || path.normalized().genericStr() == String(u"/")) {
        return false;
    }
    struct stat info {};
    return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

void logTo(Abstract::Logger* logger, int type, int code, const String& text) {
    if (logger) {
        logger->log(LogMessage(type, code, text, String()));
    }
}

} // namespace

/// One node handler of the master role.
struct DrNode {
    String name;
    FilePath scenePath;
    String hostVersion;
    String cameraName;
    String frameName;
    SharedPtr<DrMessageCallback> messageCallback;
    DistributedRender* owner = nullptr;
    StandbyThread thread;
    std::atomic<bool> active{true};
    std::atomic<std::int64_t> lastDumpClock{-1};
    std::atomic<int> passesReceived{0};
    std::atomic<int> dumpsReceived{0};
    /// Passes of every merged dump, the final ones included.
    std::atomic<int> passesMerged{0};
    /// The node's light paths, in passes, that its splats so far came from (the largest its
    /// dumps told: each tells all the node has traced); under the owner's accumulate lock.
    float splatPaths = 0.f;
    /// The address the name resolved to (0 before), for discovery's comparison.
    std::atomic<std::uint32_t> address{0};
    /// The node took the job (the scene went out whole).
    std::atomic<bool> jobTaken{false};
    /// The frame ended before the node took the job: the handler ends at once.
    std::atomic<bool> released{false};
    /// When the handler ended (steady milliseconds; -1 while it runs).
    std::atomic<std::int64_t> endClock{-1};
    /// The handler still ran when the frame ended (set by finishFrame under the nodes' lock): only
    /// such a node has a wait for its last images to report.
    bool workingAtFrameEnd = false;
    /// The connection while it exists; finishFrame shuts it down to end blocked reads.
    std::mutex connectionLock;
    Net::TcpSocket* connection = nullptr;

    /// Why the node left early or took no part (the first reason given); empty for an orderly end.
    std::mutex failureLock;
    String failure;
    /// The last error the node reported (escaped for the log); under failureLock.
    String reportedError;
    /// Why the master itself ended the connection (what the node sent broke the framing); empty
    /// while it has not. The handler's thread only.
    String closedByMaster;
    /// Images the node sent that did not merge into the frame.
    std::atomic<int> unmergedDumps{0};

    void run();
    /// Reads and handles one message; its first byte must come within firstMs.
    bool handleMessage(Net::TcpSocket* socket, int firstMs = MESSAGE_SECONDS * 1000);
    /// Notes why the node left early or takes no part and tells the job's logger, unless the
    /// frame's end let the node go (finishFrame says so itself).
    void fail(const String& why);
    String failureText() {
        std::lock_guard<std::mutex> guard(failureLock);
        return failure;
    }
    void shutdownConnection() {
        std::lock_guard<std::mutex> guard(connectionLock);
        if (connection) {
            connection->shutdown();
        }
    }
};

namespace {

/// Why a connection could not be made, as a user can act on it.
String connectFailure(int error) {
    if (error == ETIMEDOUT) {
        return "no answer within " + toString(CONNECT_SECONDS) + " s";
    }
    String text = Net::errorText(error);
    if (error == ECONNREFUSED) {
        text += ": no node server (Gantrel) listens on TCP " + toString(int(DrWire::REMOTE_PORT)) + " there";
    }
    return text;
}

/// Why the master ends a connection whose read broke as cause says, for what it read ("its answer
/// to the job", "a message", "a partial image" of at most limit bytes); empty when the node ended
/// the connection itself.
String masterClosure(Net::BreakCause cause, const String& what, bool image, std::int64_t limit) {
    switch (cause) {
    case Net::BreakCause::TOO_LARGE:
        return what + " was longer than the " + Str::getFormatted(std::uint64_t(limit)) + " bytes " +
               (image ? String(u"a partial image of this frame may have") : String(u"a message may have"));
    case Net::BreakCause::MALFORMED_LENGTH:
        return what + " came with a malformed length (negative or above " +
               Str::getFormatted(std::uint64_t(Net::MAX_FRAMED_BYTES)) + " bytes)";
    case Net::BreakCause::STALLED:
        return what + " stopped midway";
    default:
        return String();
    }
}

String imagesText(int count) {
    return toString(count) + (count == 1 ? String(u" image") : String(u" images"));
}

/// The error text of a node's message payload ("<Error>...</Error>"), else the payload; escaped.
String payloadText(const String& payload) {
    return Str::escapeForLog(xmlMessageValue(payload, u"Error").getOr(payload), 300);
}

} // namespace

void DrNode::fail(const String& why) {
    {
        std::lock_guard<std::mutex> guard(failureLock);
        if (failure.isEmpty()) {
            failure = why;
        }
    }
    if (!released.load() && !owner->m_giveUpFinalDumps.load()) {
        logTo(owner->m_job.logger, LogMessage::WARNING, LogMessage::NO_CODE,
              "Distributed rendering: render node " + name + " " + why);
    }
}

void DrNode::run() {
    const Optional<Net::Endpoint> endpoint = Net::Endpoint::resolve(name, DrWire::REMOTE_PORT);
    if (!endpoint) {
        fail(u"takes no part: its name does not resolve to an IPv4 address");
        return;
    }
    address.store(endpoint->address);
    int error = 0;
    AutoPtr<Net::TcpSocket> socket = Net::TcpSocket::connect(*endpoint, CONNECT_SECONDS * 1000, &error);
    if (!socket) {
        const String where = endpoint->addressText() == name ? String() : " at " + endpoint->addressText();
        fail("takes no part: it cannot be reached" + where + " (" + connectFailure(error) + ")");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(connectionLock);
        connection = socket.get();
    }
    if (owner->m_giveUpFinalDumps.load() || released.load()) {
        socket->shutdown();
    }
    // A peer that closes at once may do so before the handshake is out or after: the same to the user.
    const String ended(u"takes no part: it ended the connection without taking the job (a node server does so for a "
                       u"master that its AllowedMasters line leaves out)");
    String text;
    Net::BreakCause cause = Net::BreakCause::NONE;
    if (DrProtocol::sendDrString(socket.get(), DrProtocol::remoteHandshake(frameName, hostVersion, cameraName),
                                 HANDSHAKE_SEND_SECONDS) != 0) {
        fail(DrProtocol::usable(socket.get()) ? "takes no part: the job's handshake could not be sent within " +
                                                    toString(HANDSHAKE_SEND_SECONDS) + " s"
                                              : ended);
    } else if (DrProtocol::receiveDrString(socket.get(), text, HANDSHAKE_REPLY_SECONDS, &cause) != 0) {
        const String closure = masterClosure(cause, u"its answer to the job", false, DrWire::MAX_MESSAGE_BYTES);
        fail(!closure.isEmpty() ? "takes no part: the master ended the connection: " + closure
             : DrProtocol::usable(socket.get())
                 ? "takes no part: it did not answer the job within " + toString(HANDSHAKE_REPLY_SECONDS) + " s"
                 : ended);
    } else if (!DrProtocol::isRemoteHandshakeAccepted(text)) {
        const Optional<String> payload = DrProtocol::readMessagePayload(text);
        fail("takes no part: it refused the job (" +
             (payload ? payloadText(*payload) : "it answered " + Str::escapeForLog(text, 300)) + ")");
    } else if (DrProtocol::sendDrFile(socket.get(), scenePath, SCENE_SEND_SECONDS) != 0) {
        // A node that refuses the job may have said why before it ended the connection.
        handleMessage(socket.get());
        fail(u"takes no part: the scene could not be sent to it (the connection ended or stalled)");
    } else {
        jobTaken.store(true);
        while (DrProtocol::usable(socket.get())) {
            if (owner->m_stopRequested.load()) {
                DEBUG_PRINT(u"[[[[[Waiting for final EXR dump");
                const std::int64_t begin = steadyMilliseconds();
                if (DrProtocol::usable(socket.get())) {
                    DrProtocol::sendDrString(
                        socket.get(), DrProtocol::makeDrMessage(DrWire::COMMAND_ROOT, DrWire::COMMAND, DrWire::END_RENDER),
                        END_SEND_SECONDS);
                }
                std::int64_t t = steadyMilliseconds();
                while (DrProtocol::usable(socket.get()) && !owner->m_giveUpFinalDumps.load() &&
                       steadyMilliseconds() - t < FINAL_SILENCE_MS) {
                    if (handleMessage(socket.get())) {
                        t = steadyMilliseconds();
                    }
                }
                DEBUG_PRINT("]]]]]Waiting for final EXR dump took " + toString(steadyMilliseconds() - begin));
                if (!closedByMaster.isEmpty()) {
                    fail("has its last images left out: the master ended the connection: " + closedByMaster);
                } else if (DrProtocol::usable(socket.get()) && !owner->m_giveUpFinalDumps.load()) {
                    fail("sent nothing for " + toString(FINAL_SILENCE_MS / 1000) +
                         " s after the end of the frame: the master gave up waiting for its last images");
                }
                break;
            }
            handleMessage(socket.get(), RENDER_MESSAGE_MS);
        }
        if (!owner->m_stopRequested.load()) {
            const int passes = passesMerged.load();
            // What the node said before it went (a scene it could not save, a renderer that
            // failed) is the reason the user needs.
            String reported;
            {
                std::lock_guard<std::mutex> guard(failureLock);
                reported = reportedError.isEmpty() ? String() : " (it reported: " + reportedError + ")";
            }
            const int unmerged = unmergedDumps.load();
            const String passesText = toString(passes) + (passes == 1 ? String(u" pass") : String(u" passes"));
            if (!closedByMaster.isEmpty()) {
                fail((dumpsReceived.load() == 0 ? String(u"took the job, but the master ended the connection before "
                                                         u"an image of it merged: ")
                                                : "left during the render: the master ended the connection after " +
                                                      passesText + ": ") +
                     closedByMaster + reported + "; the frame goes on without it");
            } else if (dumpsReceived.load() == 0) {
                fail((unmerged == 0 ? String(u"took the job but ended the connection before it sent an image")
                                    : "took the job but ended the connection, and none of the " + imagesText(unmerged) +
                                          " it sent merged into the frame") +
                     reported + "; the frame goes on without it");
            } else {
                fail("left during the render: the connection ended after " + passesText + reported +
                     "; the frame goes on without it");
            }
        }
    }
    std::lock_guard<std::mutex> guard(connectionLock);
    connection = nullptr;
    socket.reset();
}

namespace {

/// Whether finishFrame waits for the node's last images: it still works and has taken the job.
bool awaited(const DrNode* node) {
    return node->active.load() && !node->released.load();
}

} // namespace

bool DrNode::handleMessage(Net::TcpSocket* socket, int firstMs) {
    String text;
    Net::BreakCause cause = Net::BreakCause::NONE;
    const Net::ReadResult read = DrProtocol::usable(socket)
                                     ? Net::receiveText(*socket, text, firstMs, std::max(firstMs, DrWire::TEXT_COMPLETION_MS),
                                                        std::size_t(DrWire::MAX_MESSAGE_BYTES), &cause)
                                     : Net::ReadResult::BROKEN;
    if (read != Net::ReadResult::OK) {
        // No message within the wait is no failure.
        if (read != Net::ReadResult::NOTHING) {
            DEBUG_PRINT(u"Accumulating exr failed - received 1");
            closedByMaster = masterClosure(cause, u"a message", false, DrWire::MAX_MESSAGE_BYTES);
        }
        return false;
    }
    const Optional<String> command = DrProtocol::readCommand(text);
    if (command && *command == String(DrWire::DUMP_EXR)) {
        Net::Blob blob;
        const std::int64_t limit = owner->maxDumpBytes();
        if (DrProtocol::receiveDrBlob(socket, blob, limit, BLOB_SECONDS, &cause) != 0) {
            DEBUG_PRINT(u"Accumulating exr failed - network problem");
            closedByMaster = masterClosure(cause, u"a partial image", true, limit);
            return false;
        }
        owner->mergeDump(*this, blob);
        return true;
    }
    if (const Optional<String> payload = DrProtocol::readMessagePayload(text)) {
        if (const Optional<String> error = xmlMessageValue(*payload, u"Error")) {
            std::lock_guard<std::mutex> guard(failureLock);
            reportedError = Str::escapeForLog(*error, 300);
        }
        if (messageCallback) {
            // Within the node's allowance, so that a node cannot flood the host's log.
            const LogBudget::Verdict verdict = owner->m_messageBudget.take(name, payload->length());
            if (verdict.log) {
                if (verdict.leftOutBefore > 0) {
                    logTo(owner->m_job.logger, LogMessage::WARNING, LogMessage::NO_CODE,
                          "Render node " + name + ": " + toString(verdict.leftOutBefore) +
                              " more messages were left out of the log");
                }
                messageCallback->onMessage(name, *payload);
            } else if (verdict.firstLeftOut) {
                logTo(owner->m_job.logger, LogMessage::WARNING, LogMessage::NO_CODE,
                      "Render node " + name +
                          " sends more messages than the log takes: further ones are left out for a while");
            }
        }
        return true;
    }
    DEBUG_PRINT("Invalid message received: " + Str::escapeForLog(text));
    return false;
}

// DistributedRender

DistributedRender::DistributedRender(Stats& stats, std::function<Abstract::Logger*()> currentLogger)
    : m_stats(&stats), m_currentLogger(std::move(currentLogger)) {
    m_discoveryThread.configure(1048576, u"_VELMIX_DrDiscoveryThread");
    // The steady clock starts at about 0 in every process: renderers a node server started in the
    // same second differ by what the system's random source gives each of them.
    m_dumpCounter = initialDumpCounter(std::uint32_t(std::time(nullptr)), std::uint32_t(steadyMilliseconds()),
                                       std::random_device()() ^ std::uint32_t(::getpid()));
}

DistributedRender::~DistributedRender() {
    bool unfinished;
    {
        std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
        unfinished = !m_nodes.isEmpty();
    }
    if (unfinished || m_rendering.load()) {
        finishFrame(false);
    }
    m_stopRequested.store(true);
    m_discoveryThread.waitForThis();
}

int DistributedRender::initialDumpCounter(std::uint32_t seconds, std::uint32_t milliseconds, std::uint32_t process) {
    // Bob Jenkins's 96-bit mix.
    std::uint32_t a = seconds;
    std::uint32_t b = milliseconds;
    std::uint32_t c = 0x9E3779B9u ^ process;
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
    return int(c % 10000u);
}

void DistributedRender::bandLayout(int width, int height, int maxDumpPixels, int& rows, int& cycle) {
    rows = width > 0 ? std::max(maxDumpPixels, 1) / width + 1 : 1;
    cycle = height > 0 ? height / rows + (height % rows != 0 ? 1 : 0) : 0;
}

bool DistributedRender::compareNodeAddress(const DrNodeAddress& a, const DrNodeAddress& b) {
    const int n = std::min(a.address.length(), b.address.length());
    for (int i = 0; i < n; ++i) {
        if (a.address[i] != b.address[i]) {
            return std::uint16_t(a.address[i]) < std::uint16_t(b.address[i]);
        }
    }
    return a.address.length() < b.address.length();
}

// Master role

void DistributedRender::discoverNodes(Array<DrNodeAddress>& out, const String& hostVersion) {
    out = Array<DrNodeAddress>();
    setDiscoveryWarning(String());
    if (!m_discoverySocket) {
        m_discoverySocket = AutoPtr<Net::UdpSocket>(new Net::UdpSocket());
    }
    if (!m_discoverySocket->isOk()) {
        setDiscoveryWarning("Distributed rendering: discovery cannot open a UDP socket (" +
                            Net::errorText(m_discoverySocket->lastError()) + "); no render node is looked for");
        m_discoverySocket.reset();
        return;
    }
    const std::string request =
        DrProtocol::makeDrMessage(DrWire::DISCOVERY, DrWire::REQUEST, hostVersion).toUtf8() + std::string(1, '\0');
    if (!m_discoverySocket->sendTo(request.data(), int(request.size()),
                                   Net::Endpoint{Net::Endpoint::BROADCAST, DrWire::DISCOVERY_PORT})) {
        setDiscoveryWarning("Distributed rendering: the discovery broadcast (UDP port " +
                            toString(int(DrWire::DISCOVERY_PORT)) + ") could not be sent: " +
                            Net::errorText(m_discoverySocket->lastError()) +
                            "; no render node is found this way (no network, or no route for broadcasts: give "
                            "the nodes with --node)");
        return;
    }
    std::map<String, Net::Endpoint> seen;
    bool more = false;
    const std::int64_t begin = steadyMilliseconds();
    std::int64_t windowStart = begin;
    // The window ends on time however many datagrams come; only a new node taken restarts it.
    const auto open = [&] {
        const std::int64_t now = steadyMilliseconds();
        return now - windowStart < DISCOVERY_WINDOW_MS && now - begin < DISCOVERY_LIMIT_MS;
    };
    while (open()) {
        while (open()) {
            char buffer[256] = {};
            Net::Endpoint from;
            const int n = m_discoverySocket->receiveFrom(buffer, DrWire::MAX_DATAGRAM_BYTES, from, 0);
            if (n <= 0) {
                break;
            }
            if (!DrProtocol::isDiscoveryReply(String::fromUtf8(buffer))) {
                continue;
            }
            const String address = from.addressText();
            DEBUG_PRINT("Found DR slave: " + address);
            if (seen.count(address) == 0) {
                if (int(seen.size()) < MAX_DISCOVERED_NODES) {
                    seen.emplace(address, from);
                    windowStart = steadyMilliseconds();
                } else {
                    more = true;
                }
            }
        }
        sleepMs(DISCOVERY_STEP_MS);
    }
    Stack<DrNodeAddress> found;
    for (const auto& [address, from] : seen) {
        found.push(DrNodeAddress{address, address});
    }
    std::sort(found.begin(), found.end(), compareNodeAddress);
    out = Array<DrNodeAddress>(found.size());
    for (int i = 0; i < found.size(); ++i) {
        out[i] = found[i];
    }
    if (more) {
        setDiscoveryWarning("Distributed rendering: more than " + toString(MAX_DISCOVERED_NODES) +
                            " render nodes answered the discovery; the first " + toString(MAX_DISCOVERED_NODES) +
                            " are used");
    }
    DEBUG_PRINT("Found " + toString(found.size()) + " slaves in " + toString(steadyMilliseconds() - begin));
}

String DistributedRender::getDiscoveryWarning() {
    std::lock_guard<std::mutex> guard(m_reportLock);
    return m_discoveryWarning;
}

void DistributedRender::setDiscoveryWarning(const String& text) {
    std::lock_guard<std::mutex> guard(m_reportLock);
    m_discoveryWarning = text;
}

Array<DrNodeReport> DistributedRender::getLastFrameReport() {
    std::lock_guard<std::mutex> guard(m_reportLock);
    return m_lastReport;
}

void DistributedRender::beginRender(const DrJob& job) {
    m_job = job;
    m_searchedNodes = 0;
    // The warning of a discovery before the frame is the host's to tell.
    m_loggedDiscoveryWarning = getDiscoveryWarning();
    m_distributedFrame.store(true);
    m_stopRequested.store(false);
    m_giveUpFinalDumps.store(false);
    m_frameBuffer = dynamic_cast<FrameBuffer*>(job.frameBuffer);
    startNodeHandlers();
    m_rendering.store(true);
}

void DistributedRender::startNodeHandlers() {
    std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
    if (!m_job.retainFolder.isEmpty()) {
        Io::createDirs(m_job.retainFolder);
    }
    for (const String& name : m_job.nodes) {
        DrNode* node = new DrNode();
        node->name = name;
        node->scenePath = m_job.scenePath;
        node->hostVersion = m_job.hostVersion;
        node->cameraName = m_job.cameraName;
        node->frameName = m_job.frameName;
        node->messageCallback = m_job.messageCallback;
        node->owner = this;
        node->thread.configure(1048576, u"_VELMIX_DR_Handler");
        m_nodes.push(node);
        m_nodeCount.store(m_nodes.size());
        node->thread.invoke(makeFunction<void()>([node] {
                                try {
                                    node->run();
                                } catch (...) {
                                }
                                node->endClock.store(steadyMilliseconds());
                                node->active.store(false);
                            }),
                            false);
    }
    if (m_job.searchNodes) {
        m_discoveryThread.invoke(makeFunction<void()>([this] { discoveryLoop(); }), true);
    }
}

void DistributedRender::discoveryLoop() {
    std::int64_t t = steadyMilliseconds();
    for (;;) {
        while (!m_stopRequested.load()) {
            sleepMs(333);
            if (steadyMilliseconds() - t >= DISCOVERY_INTERVAL_MS) {
                break;
            }
        }
        if (m_stopRequested.load()) {
            return;
        }
        t = steadyMilliseconds();
        Array<DrNodeAddress> found;
        discoverNodes(found, m_job.hostVersion);
        // A failing broadcast is told once, and again only when its reason changes.
        const String warning = getDiscoveryWarning();
        if (!warning.isEmpty() && warning != m_loggedDiscoveryWarning) {
            logTo(m_job.logger, LogMessage::WARNING, LogMessage::NO_CODE, warning);
        }
        m_loggedDiscoveryWarning = warning;
        Stack<String> fresh;
        for (const DrNodeAddress& entry : found) {
            const Optional<Net::Endpoint> wanted = Net::Endpoint::resolve(entry.address, 0);
            bool busy = false;
            std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
            for (const DrNode* node : m_nodes) {
                // Names and addresses are compared as resolved addresses: a node given by host
                // name is the same machine as its discovered address.
                const std::uint32_t nodeAddress = node->address.load();
                busy = busy || (node->active.load() &&
                                (node->name == entry.address || (wanted && nodeAddress == wanted->address)));
            }
            if (!busy) {
                fresh.push(entry.address);
            }
        }
        // The frame's search starts at most MAX_DISCOVERED_NODES handlers in all.
        const int taken = std::min(fresh.size(), MAX_DISCOVERED_NODES - m_searchedNodes);
        if (taken > 0 && !m_stopRequested.load()) {
            std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
            m_searchedNodes += taken;
            m_job.nodes = Array<String>(taken);
            for (int i = 0; i < taken; ++i) {
                m_job.nodes[i] = fresh[i];
            }
            m_job.searchNodes = false;
            startNodeHandlers();
        }
    }
}

bool DistributedRender::anyNodeAwaited() {
    std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
    return std::any_of(m_nodes.begin(), m_nodes.end(), awaited);
}

void DistributedRender::finishFrame(bool wait) {
    const std::int64_t frameEnd = steadyMilliseconds();
    m_rendering.store(false);
    m_stopRequested.store(true);
    Abstract::Logger* logger = m_job.logger;
    {
        // A node that has not taken the job has nothing to give: it is let go at once.
        std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
        for (DrNode* node : m_nodes) {
            node->workingAtFrameEnd = node->active.load();
            if (node->active.load() && !node->jobTaken.load()) {
                node->released.store(true);
                node->fail(u"took no part: it had not taken the job when the frame ended");
                node->shutdownConnection();
                logTo(logger, LogMessage::INFO, LogMessage::NO_CODE,
                      "Distributed rendering: render node " + node->name +
                          " had not taken the job; it is left out");
            }
        }
    }
    if (wait && anyNodeAwaited()) {
        const std::int64_t limit = finalImagesMs();
        const std::int64_t deadline = steadyMilliseconds() + limit;
        {
            std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
            for (const DrNode* node : m_nodes) {
                if (awaited(node)) {
                    logTo(logger, LogMessage::INFO, LogMessage::NO_CODE,
                          "Distributed rendering: waiting up to " + toString(limit / 1000) +
                              " s for the last images of render node " + node->name);
                }
            }
        }
        DrProgressWindow::resetCancel();
        DrProgressWindow::show();
        while (!DrProgressWindow::isCancelled() && anyNodeAwaited() && steadyMilliseconds() < deadline) {
            DrProgressWindow::dispatchPending();
            sleepMs(30);
        }
        DrProgressWindow::hide();
        std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
        for (DrNode* node : m_nodes) {
            if (awaited(node)) {
                logTo(logger, LogMessage::WARNING, LogMessage::NO_CODE,
                      "Distributed rendering: gave up waiting for render node " + node->name +
                          "; its last images are left out");
                std::lock_guard<std::mutex> failureGuard(node->failureLock);
                if (node->failure.isEmpty()) {
                    node->failure = u"did not send its last images in time; they are left out";
                }
            }
        }
    }
    m_giveUpFinalDumps.store(true);
    {
        // Handlers blocked in a read or write end at once.
        std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
        for (DrNode* node : m_nodes) {
            node->shutdownConnection();
        }
    }
    m_discoveryThread.waitForThis();
    std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
    Array<DrNodeReport> report(m_nodes.size());
    for (int i = 0; i < m_nodes.size(); ++i) {
        DrNode* node = m_nodes[i];
        node->shutdownConnection();
        node->thread.waitForThis();
        DrNodeReport& r = report[i];
        r.name = node->name;
        const std::uint32_t address = node->address.load();
        r.address = address != 0 ? Net::Endpoint{address, 0}.addressText() : String();
        r.tookJob = node->jobTaken.load();
        r.dumps = node->dumpsReceived.load();
        r.passes = node->passesMerged.load();
        r.failure = node->failureText();
        if (const int unmerged = node->unmergedDumps.load(); unmerged > 0 && r.failure.isEmpty()) {
            r.failure = r.dumps == 0 ? "took no part: none of the " + imagesText(unmerged) + " it sent merged into the frame"
                                     : "sent " + imagesText(unmerged) + " that did not merge into the frame";
        }
        const std::int64_t ended = node->endClock.load();
        // Every node the frame's end waited for counts, also one that sent nothing.
        r.lastImagesMs = r.tookJob && node->workingAtFrameEnd && ended >= frameEnd ? int(ended - frameEnd) : -1;
        delete node;
    }
    m_nodes.clear();
    m_nodeCount.store(0);
    if (m_distributedFrame.exchange(false)) {
        std::lock_guard<std::mutex> reportGuard(m_reportLock);
        m_lastReport = report;
    }
}

int DistributedRender::getNodeCount() {
    return m_nodeCount.load();
}

void DistributedRender::getNodeInfo(int index, bool& active, int& millisecondsSinceLastDump, String& name) {
    std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
    if (index < 0 || index >= m_nodes.size()) {
        active = false;
        millisecondsSinceLastDump = -1;
        name.clear();
        return;
    }
    const DrNode& node = *m_nodes[index];
    active = node.active.load();
    const std::int64_t last = node.lastDumpClock.load();
    millisecondsSinceLastDump = last < 0 ? -1 : int(steadyMilliseconds() - last);
    name = node.name;
}

Optional<Stack<String>> DistributedRender::getNodeStatusLines() {
    if (!m_rendering.load()) {
        return {};
    }
    std::lock_guard<std::recursive_mutex> guard(m_nodesLock);
    Stack<String> lines;
    for (const DrNode* node : m_nodes) {
        const std::int64_t last = node->lastDumpClock.load();
        const String age = last < 0 ? String(u"---") : toString((steadyMilliseconds() - last) / 1000) + "s";
        lines.push(String(node->active.load() ? u"OK" : u"FAILED") + " [" + node->name + "] last " + age +
                   " updates: " + toString(node->dumpsReceived.load()) + " passes " +
                   toString(node->passesReceived.load()));
    }
    return lines;
}

std::int64_t DistributedRender::frameBytes() const {
    std::lock_guard<std::recursive_mutex> guard(m_accumulateLock);
    if (!m_frameBuffer) {
        return UNMERGEABLE_DUMP_BYTES;
    }
    // Every element buffer's three colour channels, alpha, weights and the splats, as floats.
    const Pixel size = m_frameBuffer->getSize();
    const std::int64_t channels = std::int64_t(m_frameBuffer->elementBufferCount()) * 3 + 5;
    return std::int64_t(std::max(size.x, 0)) * std::max(size.y, 0) * channels * 4;
}

std::int64_t DistributedRender::maxDumpBytes() const {
    if (!m_frameBuffer) {
        return UNMERGEABLE_DUMP_BYTES;
    }
    // Room for the header and for data that compresses badly.
    const std::int64_t raw = frameBytes();
    return std::min<std::int64_t>(raw + raw / 8 + (1 << 20), Net::MAX_FRAMED_BYTES);
}

std::int64_t DistributedRender::finalImagesMs() const {
    return FINAL_BASE_MS + frameBytes() * 1000 / FINAL_BYTES_PER_SECOND;
}

void DistributedRender::mergeDump(DrNode& node, const Net::Blob& blob) {
    const std::int64_t begin = steadyMilliseconds();
    std::lock_guard<std::recursive_mutex> guard(m_accumulateLock);
    Stats& stats = *m_stats;
    Optional<IFrameBuffer::ExrStats> merged;
    float splatScale = 0.f;
    if (m_frameBuffer) {
        merged = m_frameBuffer->accumulateFromExr(blob, &splatScale);
    }
    if (merged) {
        node.dumpsReceived.fetch_add(1);
        // The dump's splats are those of its band since the band's last dump; its coefficient
        // counts every path the node has traced. The image divides all splats among the paths
        // of every machine, each node's counted once.
        if (splatScale > 0.f && std::isfinite(1.f / splatScale) && 1.f / splatScale > node.splatPaths) {
            m_frameBuffer->addMergedSplatPaths(1.f / splatScale - node.splatPaths);
            node.splatPaths = 1.f / splatScale;
        }
        IFrameBuffer::ExrStats record = *merged;
        record.renderTime = 0;
        stats.addExrStats(record);
        stats.addCounter(0, IStats::DR_PASSES, record.passes);
        node.lastDumpClock.store(steadyMilliseconds());
        node.passesMerged.fetch_add(int(record.passes));
        if (stats.getCurrentStage() == IStats::STAGE_RENDERING && record.passes != 0) {
            node.passesReceived.fetch_add(int(record.passes));
            DEBUG_PRINT("DR: Received another " + toString(record.passes) + " passes.");
        }
    } else {
        node.unmergedDumps.fetch_add(1);
    }
    if (!merged && m_job.logger) {
        const Optional<FilePath> folder = WinApi::getKnownFolder(WinApi::KnownFolder::LOCAL_APP_DATA);
        FilePath saved;
        // Numbered as the retained dumps are, and only the first few: a node that sends nothing
        // but bad dumps must not fill the disk.
        const int failed = m_failedDumpFiles.fetch_add(1);
        if (folder && failed < MAX_FAILED_DUMP_FILES) {
            saved = *folder / u"VelmixRenderer";
            Io::createDirs(saved);
            saved = saved /
                    (Str::escapeFilename("dr-exr-fail___" + node.name + "___" +
                                         Str::getTimestamp(TimestampFormat::DATE | TimestampFormat::TIME) +
                                         "___" + toString(failed)) +
                     ".exr");
            try {
                Io::FileOutputStream out(saved, 0);
                out.write(blob.data(), blob.size());
                out.close();
            } catch (const Exception&) {
                saved = FilePath();
            }
        }
        String text = "DR error: Accumulating EXR from slave '" + node.name + "' failed.";
        text += m_frameBuffer ? String() : String(u" The render's frame buffer is not one of this core's.");
        if (!saved.isEmpty()) {
            text += "\nPlease send this file to our support: " + saved.nativeStr();
        }
        logTo(m_job.logger, LogMessage::ERROR, -8, text);
    }
    if (!m_job.retainFolder.isEmpty()) {
        // A sequence number keeps two dumps of one second apart.
        const String name = Str::escapeFilename(node.name + "___" +
                                                Str::getTimestamp(TimestampFormat::DATE | TimestampFormat::TIME) +
                                                "___" + toString(m_retainSequence.fetch_add(1)));
        try {
            Io::FileOutputStream out(m_job.retainFolder / (name + ".exr"), 0);
            out.write(blob.data(), blob.size());
            out.close();
        } catch (const Exception&) {
        }
    }
    DEBUG_PRINT("Accumulating EXR frame took " + toString(steadyMilliseconds() - begin));
}

// Node role

bool DistributedRender::connectLocalServer() {
    LoopbackState& state = loopback();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.connection = Net::TcpSocket::connect(Net::Endpoint{Net::Endpoint::LOOPBACK, DrWire::LOOPBACK_PORT},
                                               LOCAL_CONNECT_SECONDS * 1000);
    if (!state.connection) {
        return false;
    }
    String reply;
    Optional<String> folder;
    if (DrProtocol::sendDrString(state.connection.get(), DrProtocol::localHandshake(), LOCAL_SEND_SECONDS) == 0 &&
        DrProtocol::receiveDrString(state.connection.get(), reply, LOCAL_HANDSHAKE_SECONDS) == 0) {
        folder = DrProtocol::readLocalHandshakeReply(reply);
    }
    if (!folder || !isAcceptableDumpFolder(*folder)) {
        state.connection.reset();
        return false;
    }
    state.dumpFolder = FilePath(*folder);
    m_endReceived.store(false);
    return true;
}

void DistributedRender::disconnectLocalServer() {
    LoopbackState& state = loopback();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.connection.reset();
}

bool DistributedRender::isLocalServerConnected() const {
    LoopbackState& state = loopback();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return DrProtocol::usable(state.connection.get());
}

int DistributedRender::poll(int timeoutMs) {
    LoopbackState& state = loopback();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (!DrProtocol::usable(state.connection.get())) {
        return DR_NOT_CONNECTED;
    }
    if (m_endReceived.load()) {
        return DR_END_RECEIVED;
    }
    String text;
    if (Net::receiveText(*state.connection, text, timeoutMs, std::max(timeoutMs, DrWire::TEXT_COMPLETION_MS),
                         std::size_t(DrWire::MAX_MESSAGE_BYTES)) != Net::ReadResult::OK) {
        return DrProtocol::usable(state.connection.get()) ? DR_CONNECTED : DR_NOT_CONNECTED;
    }
    const Optional<String> command = DrProtocol::readCommand(text);
    if (command && *command == String(DrWire::END_RENDER)) {
        m_endReceived.store(true);
        return DR_END_RECEIVED;
    }
    return DR_CONNECTED;
}

int DistributedRender::pollLocalServer() {
    return poll(LOCAL_POLL_MS);
}

bool DistributedRender::sendLocalMessage(const String& message) {
    LoopbackState& state = loopback();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // No wait: the logger calls this from any thread, and a render must not stall on it.
    if (poll(0) != DR_CONNECTED) {
        return false;
    }
    return DrProtocol::sendDrString(state.connection.get(), XmlWriterNode(DrWire::MESSAGE, message).toString(false),
                                    LOCAL_SEND_SECONDS) == 0;
}

void DistributedRender::sendResults(IFrameBuffer* frameBuffer, IStats* statistics, bool allBands) {
    LoopbackState& state = loopback();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    FrameBuffer* fb = dynamic_cast<FrameBuffer*>(frameBuffer);
    Stats* stats = dynamic_cast<Stats*>(statistics);
    if (!fb || !stats) {
        return;
    }
    const int stage = stats->getCurrentStage();
    if ((stage != IStats::STAGE_NONE && stage < IStats::STAGE_RENDERING) || !DrProtocol::usable(state.connection.get())) {
        return;
    }
    const int x0 = region[0];
    const int y0 = region[1];
    const int x1 = region[2];
    const int y1 = region[3];
    // A region without pixels has no band to send.
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    // The counters since the last dump that went out; they restart once a dump that carries them
    // is written, so that the dump's header counts its passes too.
    IFrameBuffer::ExrStats snapshot = stats->takeSnapshot(false);
    bool counted = false;
    int rows = 0;
    int cycle = 0;
    bandLayout(x1 - x0, y1 - y0, maxDumpPixels, rows, cycle);
    DEBUG_PRINT("DR: line count: " + toString(rows) + ", cycle length: " + toString(cycle));
    const int height = fb->getSize().y;
    const int count = allBands ? cycle : 1;
    for (int i = 0; i < count; ++i) {
        // After the end command the final dumps still go out.
        if (poll(0) == DR_NOT_CONNECTED) {
            break;
        }
        const int top = y0 + rows * (m_dumpCounter % cycle);
        const int bottom = std::min(top + rows, y1);
        // The band's image rows (from the top) as frame-buffer rows (from the bottom).
        const PixelRect band(x0, height - bottom, x1, height - top);
        const FilePath path = state.dumpFolder / ("dump" + toString(m_dumpCounter) + ".exr");
        const FilePath temporary(path.nativeStr() + "-tmp");
        DEBUG_PRINT("DistributedRender::sendResults: dumpExr: " + path.genericStr());
        ++m_dumpCounter;
        errno = 0;
        bool written = fb->saveExr(temporary, counted ? IFrameBuffer::ExrStats() : snapshot, band);
        int error = errno;
        if (written && !Io::moveFile(temporary, path, Io::REPLACE_EXISTING)) {
            written = false;
            error = errno;
        }
        if (written) {
            if (!counted) {
                // What was counted while the dump was written goes with the next one.
                const IFrameBuffer::ExrStats now = stats->takeSnapshot(true);
                stats->addCounter(0, IStats::RAYS, now.rays - snapshot.rays);
                stats->addCounter(0, IStats::SAMPLES, now.samples - snapshot.samples);
                stats->addCounter(0, IStats::PASSES, now.passes - snapshot.passes);
                counted = true;
            }
            // The next dump of this band holds only what is rendered from now on; the node's
            // adaptivity keeps reading what went out.
            fb->clearSentRegion(band);
            m_dumpFailure.clear();
        } else {
            // The band keeps its samples: they go out with its next dump.
            Io::removeFile(temporary);
            const String text = "The render node could not write its partial images into " +
                                state.dumpFolder.nativeStr() +
                                (error != 0 ? ": " + Detail::systemErrorText(error) : String()) +
                                "; the master gets none of them until it can";
            // Said once for each reason, here and to the master.
            if (text != m_dumpFailure) {
                m_dumpFailure = text;
                logTo(m_currentLogger(), LogMessage::WARNING, LogMessage::NO_CODE,
                      "Distributed rendering: the partial image " + path.nativeStr() + " could not be written" +
                          (error != 0 ? ": " + Detail::systemErrorText(error) : String()));
                sendLocalMessage(XmlWriterNode(u"Error", text).toString(false));
            }
        }
    }
}

} // namespace Velmix

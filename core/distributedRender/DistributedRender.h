#pragma once
// The core's distributed-rendering object, one per core, serving both roles.
//
// Master role: discovery of node servers (UDP broadcast), one handler thread per node that sends
// the job and the scene file over TCP and merges the partial images (EXR dumps) the node sends
// into the job's frame buffer, and the end of the distributed part of every frame (finishFrame).
// Every node that takes no part (a name that does not resolve, no node server, a refused job) or
// leaves during the render is told to the job's logger as it happens, and finishFrame leaves a
// report of what each node gave (getLastFrameReport).
// Node role: the renderer started by a node server connects to it over loopback TCP, polls it for
// the end command, writes its frame buffer band by band as dump files into the folder the node
// server named, and forwards messages. The node role's connection is one per process, shared by
// every core in it.
//
// Thread rules: discoverNodes and beginRender on the host's threads; finishFrame on the render
// thread; getNodeCount, getNodeInfo and getNodeStatusLines from any thread. nodesLock guards the
// node list; node threads never take it. The node-role operations hold one process-wide lock.

#include "base/common/LogBudget.h"
#include "base/common/Optional.h"
#include "base/common/Stack.h"
#include "base/io/FilePath.h"
#include "base/platform/net/Framing.h"
#include "base/thread/StandbyThread.h"
#include "core/api/DrJob.h"
#include "core/api/IDistributedRender.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Velmix {

class FrameBuffer;
class Stats;
namespace Abstract {
class Logger;
}
struct DrNode;

class DistributedRender final : public IDistributedRender, public Noncopyable {
public:
    /// stats: the core's statistics, which merged dumps add to; currentLogger: the logger of the
    /// core's open render session (null without one), for warnings of the node role.
    DistributedRender(Stats& stats, std::function<Abstract::Logger*()> currentLogger);
    /// Ends a frame left unfinished (as finishFrame(false)), then the discovery thread.
    ~DistributedRender() override;

    // Master role.
    /// Broadcasts a discovery request and lists the nodes that answer within 2000 ms of the
    /// request or of the last new answer (10 s at most), sorted by address text: the first
    /// MAX_DISCOVERED_NODES addresses. No names are looked up. A broadcast that cannot be sent, or
    /// more answers than it takes, leave their warning for getDiscoveryWarning (the frame's search
    /// tells the job's logger).
    void discoverNodes(Array<DrNodeAddress>& nodes, const String& hostVersion) override;
    /// Starts one handler per node of the job (and discovery when asked); returns at once.
    void beginRender(const DrJob& job) override;
    int getNodeCount() override;
    /// For 0 <= index < count: the node's state, the milliseconds since its last merged dump (-1
    /// before the first) and its name; otherwise false, -1 and an empty name.
    void getNodeInfo(int index, bool& active, int& millisecondsSinceLastDump, String& name) override;
    String getDiscoveryWarning() override;
    Array<DrNodeReport> getLastFrameReport() override;

    /// Ends the distributed part of a frame: nodes that have not taken the job yet are let go;
    /// the others get the end command and send their final dumps. With wait, this waits until
    /// every handler has ended, at most 30 s plus the time the frame's size takes at 4 MiB/s (the
    /// progress window's Cancel gives up earlier), and tells the job's logger which nodes it waits
    /// for and which it gave up; then every handler is stopped and freed. The core calls it after
    /// every frame.
    void finishFrame(bool wait);
    /// One status line per node while a distributed render runs ("OK [name] last 3s updates: 12
    /// passes 40"); empty while none runs.
    Optional<Stack<String>> getNodeStatusLines();

    // Node role.
    void sendResults(IFrameBuffer* frameBuffer, IStats* stats, bool allBands) override;
    int pollLocalServer() override;
    void disconnectLocalServer() override;
    bool connectLocalServer() override;
    bool sendLocalMessage(const String& message) override;
    /// Whether this process holds a usable connection to its node server.
    bool isLocalServerConnected() const;

    /// Set by frame rendering at the start of every frame: the pixel budget of one dump band and
    /// the render region (x0, y0, x1, y1 in image rows from the top, ends exclusive). Atomic: the
    /// render thread writes them while a host's thread sends results.
    std::atomic<int> maxDumpPixels{500000};
    std::atomic<int> region[4] = {0, 0, 0, 0};

    /// Nodes taken from one discovery, and started by the search of one frame in all.
    static constexpr int MAX_DISCOVERED_NODES = 64;

    // Parts exposed for tests.
    /// Start value of the dump counter: a mix of the calendar time, the clock and a value of the
    /// process's own, 0 to 9999.
    static int initialDumpCounter(std::uint32_t seconds, std::uint32_t milliseconds, std::uint32_t process);
    /// Rows per band and bands per cycle of a region width and height for the pixel budget.
    static void bandLayout(int width, int height, int maxDumpPixels, int& rows, int& cycle);
    /// The address order of discovery results.
    static bool compareNodeAddress(const DrNodeAddress& a, const DrNodeAddress& b);
    /// Held while a node's image merges into the frame buffer and while the frame buffer is set
    /// up for a frame: a node's image may arrive before the host has set up its first frame.
    std::recursive_mutex& frameLock() { return m_accumulateLock; }
    int dumpCounter() const { return m_dumpCounter; }
    void setDumpCounter(int value) { m_dumpCounter = value; }

private:
    friend struct DrNode;

    void startNodeHandlers();
    void discoveryLoop();
    /// Whether a node still works on the job and has not been let go.
    bool anyNodeAwaited();
    /// Merges one dump of a node (the node's thread).
    void mergeDump(DrNode& node, const Net::Blob& blob);
    /// The bytes of the job's frame buffer as floats.
    std::int64_t frameBytes() const;
    /// The largest dump accepted for the job's frame buffer.
    std::int64_t maxDumpBytes() const;
    /// How long finishFrame waits for the nodes' last images.
    std::int64_t finalImagesMs() const;
    /// One poll of the loopback connection, waiting up to timeoutMs for a message.
    int poll(int timeoutMs);
    void setDiscoveryWarning(const String& text);

    Stats* m_stats;
    std::function<Abstract::Logger*()> m_currentLogger;
    AutoPtr<Net::UdpSocket> m_discoverySocket;
    int m_dumpCounter = 0;
    Stack<DrNode*> m_nodes;
    std::atomic<int> m_nodeCount{0};
    mutable std::recursive_mutex m_accumulateLock;
    std::recursive_mutex m_nodesLock;
    DrJob m_job;
    StandbyThread m_discoveryThread;
    std::atomic<bool> m_endReceived{false};
    std::atomic<bool> m_rendering{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_giveUpFinalDumps{false};
    FrameBuffer* m_frameBuffer = nullptr;
    std::atomic<int> m_retainSequence{0};
    std::atomic<int> m_failedDumpFiles{0};
    /// Handlers the search of the current frame has started (discovery thread).
    int m_searchedNodes = 0;
    /// The allowance of each node's messages to the job's callback (LogBudget).
    LogBudget m_messageBudget;
    /// Guards the discovery warning and the last frame's report.
    std::mutex m_reportLock;
    String m_discoveryWarning;
    Array<DrNodeReport> m_lastReport;
    /// beginRender has run since the last finishFrame: its end makes a report.
    std::atomic<bool> m_distributedFrame{false};
    /// The discovery warning the frame's search told last (discovery thread).
    String m_loggedDiscoveryWarning;
    /// Node role: why the last partial image could not be written, as the master was told; empty
    /// after one that was (under the loopback lock).
    String m_dumpFailure;
};

} // namespace Velmix

#pragma once
// Distributed rendering from the host, one link per call of the frame routine.
//
// Master (dr.enable): the host scene is saved to a temporary file beside the working directory,
// the job is described to the core's distributed-rendering object, which sends that file to the
// node servers and merges what they render; the file is deleted at the end. A scene that cannot
// be saved, or a camera whose name another node of the scene shares (the nodes find the camera by
// name), leaves the frame to this machine alone, with an error saying why.
// Slave (a host started by a node server for a network render, MaxEnvironment::isDrSlave): the
// local node server is polled; its end command stops the render, its loss cancels it; partial
// results go out every dr.synchInterval seconds and a final result at the end.
//
// Intervals are measured on a steady clock (the process's processor time grows with every busy
// render thread). Thread rules: start, tick and finish on the user-interface thread;
// reportSlaveMessage from the core's node-handler threads.

#include "base/common/Array.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

#include <cstdint>
#include <functional>

namespace Velmix {

class IDistributedRender;
class RenderParams;
struct RenderRecord;
struct DrJob;

namespace Host {
class INode;
}

class DrRenderLink {
public:
    /// Milliseconds of a steady clock.
    using ClockMs = std::function<std::int64_t()>;

    static constexpr std::int64_t POLL_INTERVAL_MS = 333;
    static constexpr std::int64_t MASTER_SEND_INTERVAL_MS = 1000;

    /// The steady clock of the process.
    DrRenderLink();
    /// A clock of the caller's (tests).
    explicit DrRenderLink(ClockMs clock);

    /// Before the camera translation: the slave link or the master's job (see the file comment).
    void start(RenderRecord& record, RenderParams& params, IDistributedRender* distributed);
    /// Once per poll-loop iteration: the slave's poll and partial results.
    void tick();
    /// After the last run: the slave's final result and goodbye; the master's summary and the
    /// temporary scene deleted.
    void finish();

    bool isSlave() const { return m_slave; }
    /// The master handed a job to the core.
    bool isDistributing() const { return m_distributing; }
    /// The master's temporary scene; empty without dr.enable.
    const FilePath& temporaryScene() const { return m_temporaryScene; }
    std::int64_t sendIntervalMs() const { return m_sendInterval; }

    /// A node's message to the master: error 38 with its "Error" text, or with the whole message
    /// when it has none (control characters escaped).
    static void reportSlaveMessage(const String& slave, const String& message);
    /// The node addresses of the dr.slaveAddresses entries: trimmed, without empty ones and
    /// without those that begin with "#".
    static Array<String> nodeAddresses(const Array<String>& entries);
    /// How many nodes under root (root excluded) carry the name.
    static int countNodesNamed(Host::INode* root, const String& name);

private:
    void startMaster(RenderRecord& record, RenderParams& params);
    bool saveScene();

    ClockMs m_clock;
    std::int64_t m_lastPoll = 0;
    std::int64_t m_lastSend = 0;
    std::int64_t m_sendInterval = MASTER_SEND_INTERVAL_MS;
    bool m_slave = false;
    bool m_distributing = false;
    bool m_stopped = false;
    IDistributedRender* m_distributed = nullptr;
    RenderRecord* m_record = nullptr;
    FilePath m_temporaryScene;
};

} // namespace Velmix

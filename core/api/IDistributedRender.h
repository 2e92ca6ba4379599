#pragma once
// Distributed rendering as hosts reach it (ICore::getDistributedRender): the master role that
// finds render nodes and merges their partial images, and the node role of a renderer started
// by a node server, which talks to that server over a loopback connection.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/common/String.h"

namespace Velmix {

class IFrameBuffer;
class IStats;
struct DrJob;
struct DrNodeAddress;
struct DrNodeReport;

class IDistributedRender : public Polymorphic {
public:
    /// Results of pollLocalServer.
    enum PollResult : int {
        DR_CONNECTED = 111,
        DR_NOT_CONNECTED = 222,
        DR_END_RECEIVED = 333,
    };

    // Master role.
    /// Fills the list with the nodes that answer a discovery broadcast.
    virtual void discoverNodes(Array<DrNodeAddress>& nodes, const String& hostVersion) = 0;
    /// Starts one handler per node of the job.
    virtual void beginRender(const DrJob& job) = 0;

    // Node role.
    /// Writes the frame buffer (one band, or all bands) as dumps for the node server.
    virtual void sendResults(IFrameBuffer* frameBuffer, IStats* stats, bool allBands) = 0;
    virtual int pollLocalServer() = 0;
    virtual void disconnectLocalServer() = 0;
    virtual bool connectLocalServer() = 0;
    virtual bool sendLocalMessage(const String& message) = 0;

    // Master role.
    virtual int getNodeCount() = 0;
    virtual void getNodeInfo(int index, bool& active, int& millisecondsSinceLastDump, String& name) = 0;

    // Master role, what a host tells its user.
    /// What the last discoverNodes could not do: the broadcast that could not be sent (with the
    /// system's reason), or answers beyond the nodes it takes; empty when there is nothing to say.
    virtual String getDiscoveryWarning() = 0;
    /// One record per node handler of the last distributed frame, in the order they started
    /// (filled at the frame's end; empty before the first).
    virtual Array<DrNodeReport> getLastFrameReport() = 0;
};

} // namespace Velmix

#pragma once
// The core's distributed-rendering object, one per core, serving the master and the node role.
//
// Stand-in: no network exists yet. Discovery finds no node, a render starts no handler, the node
// role is never connected to a node server (pollLocalServer answers DR_NOT_CONNECTED), and
// finishFrame returns at once.

#include "core/api/IDistributedRender.h"

namespace Velmix {

class ICore;

class DistributedRender final : public IDistributedRender, public Noncopyable {
public:
    explicit DistributedRender(ICore& core) : m_core(&core) {}

    void discoverNodes(Array<DrNodeAddress>& nodes, const String& hostVersion) override {}
    void beginRender(const DrJob& job) override {}
    void sendResults(IFrameBuffer* frameBuffer, IStats* stats, bool allBands) override {}
    int pollLocalServer() override { return DR_NOT_CONNECTED; }
    void disconnectLocalServer() override {}
    bool connectLocalServer() override { return false; }
    bool sendLocalMessage(const String& message) override { return false; }
    int getNodeCount() override { return 0; }
    void getNodeInfo(int index, bool& active, int& millisecondsSinceLastDump, String& name) override;

    /// Ends the distributed part of a frame; with waitForNodes, first waits for nodes that still
    /// owe their final result (there are none).
    void finishFrame(bool waitForNodes) {}
    /// Whether this process renders as a node connected to its node server.
    bool isLocalServerConnected() const { return false; }

    /// Set by frame rendering at the start of every frame.
    int maxDumpPixels = 0;
    int region[4] = {0, 0, 0, 0};

private:
    ICore* m_core;
};

} // namespace Velmix

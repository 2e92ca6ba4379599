#pragma once
// The node server's door for masters on TCP 19668. It takes every connection at once, refuses
// peers that are not allowed masters, and reads the handshakes of many connections side by side,
// so that idle or slow peers cannot keep a master out: each connection has 5 s for its first byte
// and 10 s for its whole handshake; at most 8 connections of one address and 64 in all wait for
// theirs, and a newcomer beyond that closes the oldest waiting one (of its own address first). A
// connection whose handshake is "VelmixDrRemote" with "HandshakeInit" = "init" waits in a short
// queue until the node server takes it; every other one is logged and closed. Lines about a peer
// go through the log's allowance per peer (NodeLog::logFrom).
//
// Thread rules: reads on its own thread ("MY_MasterGate") from construction until destruction;
// take from one other thread.

#include "base/common/AutoPtr.h"
#include "base/platform/net/Socket.h"
#include "base/thread/StandbyThread.h"
#include "nodeserver/DrConfig.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Velmix::Gantrel {

class MasterGate : public Noncopyable {
public:
    static constexpr int FIRST_BYTE_MS = 5000;
    static constexpr int HANDSHAKE_MS = 10000;
    static constexpr int WAITING_PER_ADDRESS = 8;
    static constexpr int WAITING = 64;
    /// Masters with a good handshake that wait for the node server.
    static constexpr int QUEUED = 4;

    /// Binds the port (isOk tells whether it worked) and starts reading.
    MasterGate(const DrConfig& config, NodeLog& log);
    /// Stops the thread and closes every connection it holds.
    ~MasterGate();

    bool isOk() const { return m_listener.isOk(); }

    struct Master {
        AutoPtr<Net::TcpSocket> socket;
        Net::Endpoint peer;
        /// The handshake as received.
        String handshake;
    };
    /// Waits up to the time for the next master with a good handshake; false when none came.
    bool take(Master& master, int timeoutMs);

private:
    void run();

    const DrConfig& m_config;
    NodeLog& m_log;
    Net::TcpServer m_listener;
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_lock;
    std::condition_variable m_queued;
    std::deque<Master> m_queue;
    StandbyThread m_thread;
};

} // namespace Velmix::Gantrel

#pragma once
// The heart of the node server: the configuration, the discovery replier, the loopback server and
// the listener for masters on TCP 19668, with the thread that serves one master at a time.
//
// A job: the master's handshake ("VelmixDrRemote" with "HandshakeInit" = "init" and the job), the
// scene file saved in the data folder, the renderer of the requested host year (or the next one
// configured) started with an argument vector and VelmixDrSlave=SlaveMode in its environment, its
// loopback handshake, then the relay of its dumps and messages to the master and of the master's
// end command to it, until either side goes. Connections and their handshakes are taken by the
// MasterGate side by side; the jobs run one at a time, so a second master waits until the job is
// over. The scene and every dump must keep a least pace (10 s plus 256 KiB/s), so that a master
// trickling bytes cannot hold the node.
//
// Thread rules: constructed and destroyed on the main thread; the jobs run on "MY_ServerThread".

#include "base/common/AutoPtr.h"
#include "base/platform/net/Socket.h"
#include "base/system/ChildProcess.h"
#include "base/thread/StandbyThread.h"
#include "nodeserver/DiscoveryReplier.h"
#include "nodeserver/DrConfig.h"
#include "nodeserver/LoopbackServer.h"
#include "nodeserver/MasterGate.h"

#include <atomic>
#include <mutex>

namespace Velmix::Gantrel {

class DrNode : public Noncopyable {
public:
    /// Creates the data folder, loads the configuration, starts discovery, the loopback server,
    /// the master listener and the server thread. A master port that is taken is reported with
    /// showError and ends the program (requestClose).
    explicit DrNode(NodeLog& log);
    /// Stops the server thread; a running job ends at once and its renderer is ended.
    ~DrNode();

    DrConfig& config() { return m_config; }

    /// The renderer's argument vector for a job (after the program's own name): the scene,
    /// "-o:" output, "-frames:" frame, the fixed switches and, with a camera, "-camera:" and the
    /// name as one argument.
    static Stack<String> rendererArguments(const FilePath& scene, const FilePath& output, const JobInfo& job);
    /// Whether a camera name from a master may reach the renderer: at most 255 characters, none of
    /// them a control character.
    static bool isAcceptableCameraName(const String& name);

private:
    void serverLoop();
    void runJob(Net::TcpSocket& master, const String& masterAddress, const String& handshake);
    /// Sends an error message to the master (the result is not looked at).
    void sendError(Net::TcpSocket& master, const String& text);
    /// Relays the renderer's messages and the master's commands until either side goes; lines
    /// about the messages count against the allowance of the master's address.
    void relay(Net::TcpSocket& master, const String& masterAddress);

    NodeLog& m_log;
    StandbyThread m_serverThread;
    DrConfig m_config;
    AutoPtr<DiscoveryReplier> m_discovery;
    AutoPtr<LoopbackServer> m_loopback;
    AutoPtr<MasterGate> m_gate;
    std::atomic<bool> m_stopRequested{false};
};

} // namespace Velmix::Gantrel

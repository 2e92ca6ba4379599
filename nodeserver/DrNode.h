#pragma once
// The heart of the node server: the configuration, the discovery replier, the loopback server and
// the listener for masters on TCP 19668, with the thread that serves one master at a time.
//
// A job: the master's handshake ("VelmixDrRemote" with "HandshakeInit" = "init" and the job), the
// scene file saved in the data folder (a job without a renderer for its host year, or with a camera
// name that cannot be passed on, is refused then with an error to the master, which reads it only
// once its scene is out), the renderer of the requested host year (or the next one
// configured) started with an argument vector and VelmixDrSlave=SlaveMode in its environment, its
// loopback handshake, then the relay of its dumps and messages to the master and of the master's
// end command to it, until either side goes; a renderer that ends badly (killed, or with an exit
// code other than 0) fails the job and the master is told. Connections and their handshakes are taken by the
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
    /// Removes the job files of the data folder (received scenes, dumps finished or not) that a
    /// node server killed during a job left; how many. The constructor calls it once it holds the
    /// master port, outside a development environment.
    static int removeLeftovers(const FilePath& folder);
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

#pragma once
// The node server's side of the loopback connection to the renderer it started (TCP
// 127.0.0.1:19667): the local handshake that hands the renderer the job and the folder for its
// partial images, the end command, and the relay of finished dump files ("dump*.exr" in the data
// folder) to the master.
//
// Thread rules: constructed and destroyed on the main thread; everything else on the node's
// server thread.

#include "base/common/AutoPtr.h"
#include "base/common/Stack.h"
#include "base/io/FilePath.h"
#include "base/platform/net/Framing.h"
#include "base/platform/net/Socket.h"
#include "nodeserver/NodeMessages.h"
#include "nodeserver/NodeServer.h"

#include <atomic>

namespace Velmix::Gantrel {

class LoopbackServer : public Noncopyable {
public:
    /// Binds the port; a port that is taken is reported with showError.
    explicit LoopbackServer(NodeLog& log);

    /// Waits up to 1 s for a local connection and hand-shakes: true when the renderer answered
    /// with "HandshakeInit" = "init"; version then holds its "CoreVersion" (empty when missing).
    bool acceptAndHandshake(const JobInfo& job, String& version);
    /// Takes and drops every connection waiting (left over from an earlier run).
    void drain();
    void sendEndRender();
    void closeConnection();
    /// The current connection (null between jobs).
    Net::TcpSocket* connection() { return m_connection.get(); }

private:
    NodeLog& m_log;
    Net::TcpServer m_listener;
    AutoPtr<Net::TcpSocket> m_connection;
};

/// The finished dump files of the data folder: extension "exr" in any case, name starting with
/// "dump".
Stack<FilePath> listDumpFiles(const FilePath& folder);
void deleteDumpFiles(const FilePath& folder);

/// Sends every finished dump to the master ("DumpExr" and the file, which must keep the pace) and
/// deletes it, keeping a copy in "retainedImages" first when retainExr is set. Stops at the first
/// failure (the rest wait for the next call); false then.
bool relayDumps(Net::TcpSocket& master, const FilePath& folder, const std::atomic<bool>& retainExr,
                NodeLog& log, const Net::Pace& pace = Net::Pace());

} // namespace Velmix::Gantrel

#include "nodeserver/LoopbackServer.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/io/FileSystem.h"
#include "base/platform/net/Framing.h"
#include "base/xml/XmlMessage.h"
#include "core/api/DrWire.h"

namespace Velmix::Gantrel {

namespace {

constexpr int HANDSHAKE_MS = 20000;
constexpr int END_SEND_MS = 10000;
constexpr int COMMAND_SEND_MS = 10000;
constexpr int FILE_SEND_MS = 60000;

} // namespace

LoopbackServer::LoopbackServer(NodeLog& log)
    : m_log(log), m_listener(Net::Endpoint{Net::Endpoint::LOOPBACK, DrWire::LOOPBACK_PORT}) {
    if (!m_listener.isOk()) {
        m_log.showError("Cannot bind to loopback port (TCP " + toString(int(DrWire::LOOPBACK_PORT)) +
                        ").\n\nThis probably means that some other application is already using this port (probably "
                        "another instance of Gantrel) - shut it down first.");
    }
}

bool LoopbackServer::acceptAndHandshake(const JobInfo& job, String& version) {
    version.clear();
    AutoPtr<Net::TcpSocket> socket = m_listener.accept(1000);
    if (!socket) {
        return false;
    }
    // Sent at once, without waiting for the renderer's own first message.
    Net::sendText(*socket, localHandshakeReply(getDataFolder().genericStr(), job), HANDSHAKE_MS);
    String text;
    Net::receiveText(*socket, text, HANDSHAKE_MS, DrWire::TEXT_COMPLETION_MS, std::size_t(DrWire::MAX_MESSAGE_BYTES));
    if (hasChildValue(text, DrWire::LOCAL, DrWire::HANDSHAKE_INIT, DrWire::INIT)) {
        version = xmlMessageChild(text, DrWire::LOCAL, DrWire::CORE_VERSION).getOr(String());
        m_connection = std::move(socket);
        return true;
    }
    m_log.logFrom(
        u"the loopback port",
        "WARNING: A local application connected to Gantrel, but did not follow required protocol. This could "
        "some other application in this computer is using port TCP " +
            toString(int(DrWire::LOOPBACK_PORT)) + ". Received response is: \"" + Str::escapeForLog(text) +
            "\"");
    return false;
}

void LoopbackServer::drain() {
    while (AutoPtr<Net::TcpSocket> stale = m_listener.accept(0)) {
    }
}

void LoopbackServer::sendEndRender() {
    if (m_connection) {
        Net::sendText(*m_connection, buildXmlMessage(DrWire::COMMAND_ROOT, DrWire::COMMAND, DrWire::END_RENDER),
                      END_SEND_MS);
    }
}

void LoopbackServer::closeConnection() {
    m_connection.reset();
}

Stack<FilePath> listDumpFiles(const FilePath& folder) {
    Stack<FilePath> dumps;
    for (const FilePath& file : Io::getFiles(folder, Io::LIST_FILES)) {
        if (file.extension().toLower() == String(u"exr") && file.fileName().find(u"dump") == 0) {
            dumps.push(file);
        }
    }
    return dumps;
}

void deleteDumpFiles(const FilePath& folder) {
    for (const FilePath& file : listDumpFiles(folder)) {
        Io::removeFile(file);
    }
}

bool relayDumps(Net::TcpSocket& master, const FilePath& folder, const std::atomic<bool>& retainExr,
                NodeLog& log, const Net::Pace& pace) {
    static std::atomic<int> retained{0};
    for (const FilePath& file : listDumpFiles(folder)) {
        const std::int64_t start = clockMs();
        const std::int64_t size = Io::fileSize(file);
        log.log("Started EXR dump (" + Str::getFormatted(std::uint64_t(std::max<std::int64_t>(size, 0))) +
                " bytes, filename: " + file.genericStr() + ")");
        if (!master.isUsable() ||
            !Net::sendText(master, buildXmlMessage(DrWire::COMMAND_ROOT, DrWire::COMMAND, DrWire::DUMP_EXR),
                           COMMAND_SEND_MS)) {
            log.log(u"File dump signal write failed: 1");
            return false;
        }
        if (!Net::sendFile(master, file, FILE_SEND_MS, pace)) {
            log.log(u"Sending file to remote side failed: 1");
            // The command is out without its file: the stream cannot go on.
            master.close();
            return false;
        }
        log.log("Finished EXR dump after " + toString((clockMs() - start) / 1000) + " s");
        if (retainExr.load()) {
            const FilePath keep = folder / u"retainedImages/";
            Io::createDirs(keep);
            // A counter keeps two images of one second apart.
            try {
                Io::copyFile(file,
                             keep / (Str::escapeFilename(Str::getTimestamp(TimestampFormat::DATE | TimestampFormat::TIME)) +
                                     "_" + toString(retained.fetch_add(1)) + ".exr"),
                             Io::REPLACE_EXISTING);
            } catch (const Exception&) {
                // A copy for debugging only: the image still goes out.
            }
        }
        Io::removeFile(file);
    }
    return true;
}

} // namespace Velmix::Gantrel

// A renderer for the node server's tests, started by Gantrel in place of a host's renderer. It
// writes its arguments and VelmixDrSlave to $GANTREL_TEST_RECORD (one per line) and then acts as
// $GANTREL_TEST_BEHAVIOUR says:
//   exit     ends at once (a renderer that cannot start);
//   silent   sleeps and never connects;
//   stranger connects and answers the handshake with something else;
//   render   (default) hand-shakes with CoreVersion $GANTREL_TEST_VERSION (none when unset), writes
//            dump1.exr (bytes "first dump") into the dump folder, sends an error message and an
//            unrecognised text, waits for the end command, writes dump2.exr ("final dump") and ends;
//   killed   as render up to the first dump, then is killed (SIGKILL) without a word;
//   failed   as render up to the first dump, then ends with exit code 3;
//   deaf     hand-shakes, writes "pid: " and its process id to the record and then sleeps two
//            minutes without looking at its connection (a renderer busy with a frame).

#include "base/platform/net/Framing.h"
#include "base/xml/XmlMessage.h"
#include "base/xml/XmlWriterNode.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Velmix;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void writeFile(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + "-tmp";
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::rename(temporary.c_str(), path.c_str());
}

} // namespace

int main(int argc, char** argv) {
    {
        std::ofstream record(env("GANTREL_TEST_RECORD"));
        for (int i = 1; i < argc; ++i) {
            record << argv[i] << "\n";
        }
        record << "VelmixDrSlave=" << env("VelmixDrSlave") << "\n";
    }
    const std::string behaviour = env("GANTREL_TEST_BEHAVIOUR");
    if (behaviour == "exit") {
        return 0;
    }
    if (behaviour == "silent") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    AutoPtr<Net::TcpSocket> socket;
    for (int i = 0; i < 100 && !socket; ++i) {
        socket = Net::TcpSocket::connect(Net::Endpoint{Net::Endpoint::LOOPBACK, 19667}, 1000);
        if (!socket) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!socket) {
        return 2;
    }
    if (behaviour == "stranger") {
        Net::sendText(*socket, u"HELLO?", 2000);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return 0;
    }
    XmlWriterNode init(u"VelmixDrLocal");
    init.addChild(u"HandshakeInit", u"init");
    if (!env("GANTREL_TEST_VERSION").empty()) {
        init.addChild(u"CoreVersion", String::fromUtf8(env("GANTREL_TEST_VERSION")));
    }
    Net::sendText(*socket, init.toString(false), 2000);
    String reply;
    if (Net::receiveText(*socket, reply, 20000, 20000) != Net::ReadResult::OK) {
        return 3;
    }
    const std::string folder = xmlMessageChild(reply, u"VelmixDrLocal", u"DumpFilename").getOr(String()).toUtf8();
    {
        std::ofstream record(env("GANTREL_TEST_RECORD"), std::ios::app);
        record << "reply: " << reply.toUtf8() << "\n";
    }
    if (behaviour == "deaf") {
        std::ofstream(env("GANTREL_TEST_RECORD"), std::ios::app) << "pid: " << ::getpid() << "\n";
        std::this_thread::sleep_for(std::chrono::seconds(120));
        return 0;
    }
    writeFile(folder + "dump1.exr", "first dump");
    if (behaviour == "killed" || behaviour == "failed") {
        // Long enough for the node server to relay the dump first.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (behaviour == "killed") {
            std::raise(SIGKILL);
        }
        return 3;
    }
    // An error as a renderer sends it: the serialised Error element as the message's text.
    Net::sendText(*socket,
                  XmlWriterNode(u"VelmixDrMessage",
                                XmlWriterNode(u"Error", u"Cannot open/read/write file 'maps/a&b.png'\x1b[2J").toString(false))
                      .toString(false),
                  2000);
    Net::sendText(*socket, u"<Unrecognised/>", 2000);
    for (;;) {
        String text;
        const Net::ReadResult r = Net::receiveText(*socket, text, 30000, 30000);
        if (r != Net::ReadResult::OK) {
            return 4;
        }
        if (xmlMessageChild(text, u"VelmixDrCommand", u"Command").getOr(String()) == String(u"EndRender")) {
            break;
        }
    }
    writeFile(folder + "dump2.exr", "final dump");
    return 0;
}

// libFuzzer target of the messages the node server reads (built with VELMIX_FUZZ; see
// scripts/fuzz.sh): the input arrives over a connection as a master or a local renderer would send
// it; every text goes through the node server's readers (handshakes, job, core version, discovery
// request, host year, camera check and the renderer's arguments), and the bytes after a handshake
// are taken as a scene file of limited size.

#include "base/io/FileSystem.h"
#include "base/io/TemporaryDirectory.h"
#include "base/platform/net/Framing.h"
#include "base/platform/net/SocketTesting.h"
#include "core/api/DrWire.h"
#include "nodeserver/DiscoveryReplier.h"
#include "nodeserver/DrNode.h"
#include "nodeserver/NodeMessages.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace Velmix;

const Gantrel::DrConfig& config() {
    static Gantrel::DrConfig* made = [] {
        auto* c = new Gantrel::DrConfig();
        c->hosts[2016 - Gantrel::DrConfig::FIRST_YEAR] = FilePath(u"/opt/renderer");
        return c;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AutoPtr<Net::TcpSocket> connection = Testing::peerThatSent(data, size);
    if (!connection) {
        return 0;
    }
    Net::TcpSocket& peer = *connection;
    // A private folder under TMPDIR, removed when the run ends.
    static const TemporaryDirectory folder("velmix-fuzz-scene-");
    static const FilePath scene = folder.path() / "scene";
    for (int messages = 0; messages < 64 && peer.isUsable(); ++messages) {
        String text;
        if (Net::receiveText(peer, text, 0, 0, DrWire::MAX_MESSAGE_BYTES) != Net::ReadResult::OK) {
            break;
        }
        Gantrel::hasChildValue(text, DrWire::LOCAL, DrWire::HANDSHAKE_INIT, DrWire::INIT);
        Gantrel::DiscoveryReplier::answers(config(), text);
        Gantrel::readCoreVersion(text);
        if (const Optional<Gantrel::JobInfo> job = Gantrel::readJobInfo(text)) {
            Gantrel::hostYear(job->hostVersion);
            if (Gantrel::DrNode::isAcceptableCameraName(job->cameraName)) {
                Gantrel::DrNode::rendererArguments(scene, folder.path() / "out.png", *job);
            }
        }
        if (Gantrel::hasChildValue(text, DrWire::REMOTE, DrWire::HANDSHAKE_INIT, DrWire::INIT)) {
            Net::receiveFile(peer, scene, 1 << 20, 0, 0);
            Io::removeFile(scene);
        }
    }
    return 0;
}

// libFuzzer target of the messages a distributed-rendering master and node read (built with
// VELMIX_FUZZ; see scripts/fuzz.sh): the input arrives over a connection as a peer would send it,
// is read message by message with the framing's limits, every text goes through every reader of
// both roles, and a "DumpExr" command's blob is merged into a small frame buffer.

#include "base/platform/net/Framing.h"
#include "base/platform/net/SocketTesting.h"
#include "core/api/IRenderElement.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"
#include "core/distributedRender/DrProtocol.h"
#include "core/structs/FrameSettings.h"

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

using namespace Velmix;

FrameBuffer& frameBuffer() {
    static FrameBuffer* fb = [] {
        auto* made = new FrameBuffer(nullptr, false);
        made->setup(FrameSettings::read(Testing::frameSettings(8, 6)), Array<SharedPtr<IRenderElement>>());
        return made;
    }();
    return *fb;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AutoPtr<Net::TcpSocket> connection = Testing::peerThatSent(data, size);
    if (!connection) {
        return 0;
    }
    Net::TcpSocket& peer = *connection;
    for (int messages = 0; messages < 64 && DrProtocol::usable(&peer); ++messages) {
        String text;
        if (DrProtocol::receiveDrString(&peer, text, 0) != 0) {
            break;
        }
        DrProtocol::isDiscoveryReply(text);
        DrProtocol::isRemoteHandshakeAccepted(text);
        DrProtocol::readMessagePayload(text);
        DrProtocol::readLocalHandshakeReply(text);
        const Optional<String> command = DrProtocol::readCommand(text);
        if (command && *command == String(u"DumpExr")) {
            Net::Blob blob;
            if (DrProtocol::receiveDrBlob(&peer, blob, 1 << 20, 0) == 0) {
                frameBuffer().accumulateFromExr(blob);
            }
        }
    }
    return 0;
}

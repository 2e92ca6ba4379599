/*
 * Wraps the socket framing and the XML messages that distributed-rendering peers exchange. The
 * transfer functions first check that the socket is usable, convert seconds to milliseconds and
 * reduce the outcome to 0 for success or 1 for failure. The builders turn handshake data into XML
 * text without touching a socket, and the readers take text already received, so a caller pairs
 * each with a transfer call. Nothing here keeps state between calls.
 */
#include "core/distributedRender/DrProtocol.h"

#include "base/xml/XmlMessage.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/DrWire.h"
#include "core/api/ICore.h"

#include <algorithm>

namespace Velmix::DrProtocol {

bool usable(const Net::TcpSocket* socket) {
    return socket != nullptr && socket->isUsable();
}

int sendDrString(Net::TcpSocket* socket, const String& text, int timeoutSeconds) {
    if (!usable(socket)) {
        return 1;
    }
    return Net::sendText(*socket, text, timeoutSeconds * 1000) ? 0 : 1;
}

// An unusable socket returns 1 without writing cause, so a caller that inspects it must initialise
// it first. The text is cleared up front, so no earlier message survives that return.
int receiveDrString(Net::TcpSocket* socket, String& text, int timeoutSeconds, Net::BreakCause* cause) {
    text.clear();
    if (!usable(socket)) {
        return 1;
    }
    const int firstMs = timeoutSeconds * 1000;
    // The second limit never drops below TEXT_COMPLETION_MS: a timeout of 0 passes 0 for the first
    // wait, yet still leaves that long for the rest of the message.
    return Net::receiveText(*socket, text, firstMs, std::max(firstMs, DrWire::TEXT_COMPLETION_MS),
                            std::size_t(DrWire::MAX_MESSAGE_BYTES), cause) == Net::ReadResult::OK
               ? 0
               : 1;
}

int sendDrFile(Net::TcpSocket* socket, const FilePath& path, int timeoutSeconds) {
    if (!usable(socket)) {
        return 1;
    }
    return Net::sendFile(*socket, path, timeoutSeconds * 1000) ? 0 : 1;
}

int receiveDrBlob(Net::TcpSocket* socket, Net::Blob& blob, std::int64_t maxBytes, int timeoutSeconds,
                  Net::BreakCause* cause) {
    blob.clear();
    if (!usable(socket)) {
        return 1;
    }
    // Both waits get the same value, with no minimum as for text, so a timeout of 0 gives 0 for
    // each.
    const int ms = timeoutSeconds * 1000;
    return Net::receiveBlob(*socket, blob, maxBytes, ms, ms, Net::Pace(), cause) == Net::ReadResult::OK ? 0 : 1;
}

String makeDrMessage(const String& root, const String& child, const String& value) {
    return buildXmlMessage(root, child, value);
}

void addFrameInfo(XmlWriterNode& element, const String& frameName, const String& hostVersion,
                  const String& cameraName) {
    element.addChild(DrWire::FRAME_NAME, frameName);
    element.addChild(DrWire::HOST_VERSION, hostVersion);
    element.addChild(DrWire::CAMERA_NAME, cameraName);
    addCoreVersion(element);
}

void addCoreVersion(XmlWriterNode& element) {
    element.addChild(DrWire::CORE_VERSION, ICore::getLibVersion());
}

String remoteHandshake(const String& frameName, const String& hostVersion, const String& cameraName) {
    XmlWriterNode element(DrWire::REMOTE);
    element.addChild(DrWire::HANDSHAKE_INIT, DrWire::INIT);
    addFrameInfo(element, frameName, hostVersion, cameraName);
    return element.toString(false);
}

String localHandshake() {
    XmlWriterNode element(DrWire::LOCAL);
    element.addChild(DrWire::HANDSHAKE_INIT, DrWire::INIT);
    addCoreVersion(element);
    return element.toString(false);
}

// A missing child yields an empty Optional and counts as a refusal, the same as a value other than
// OK.
bool isDiscoveryReply(const String& text) {
    const Optional<String> reply = xmlMessageChild(text, DrWire::DISCOVERY, DrWire::REPLY);
    return reply && *reply == String(DrWire::OK);
}

bool isRemoteHandshakeAccepted(const String& text) {
    const Optional<String> response = xmlMessageChild(text, DrWire::REMOTE, DrWire::HANDSHAKE_RESPONSE);
    return response && *response == String(DrWire::OK);
}

Optional<String> readCommand(const String& text) {
    return xmlMessageChild(text, DrWire::COMMAND_ROOT, DrWire::COMMAND);
}

Optional<String> readMessagePayload(const String& text) {
    return xmlMessageValue(text, DrWire::MESSAGE);
}

// An empty result means either that the handshake was not accepted or that an accepted reply
// carried no DUMP_FILENAME; callers cannot tell the two apart.
Optional<String> readLocalHandshakeReply(const String& text) {
    const Optional<String> response = xmlMessageChild(text, DrWire::LOCAL, DrWire::HANDSHAKE_RESPONSE);
    if (!response || *response != String(DrWire::OK)) {
        return {};
    }
    return xmlMessageChild(text, DrWire::LOCAL, DrWire::DUMP_FILENAME);
}

} // namespace Velmix::DrProtocol

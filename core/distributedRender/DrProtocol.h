#pragma once
// The distributed-rendering wire protocol on the core's side: the framing operations both roles
// use (0 success, 1 failure; never throwing for a network failure), the messages they compose and
// the readers of every message they receive. Names and ports: core/api/DrWire.h.
//
// A text that breaks the framing (longer than DrWire::MAX_MESSAGE_BYTES, no terminator in time, a
// blob length that is negative or above the reader's limit, a connection cut midway) closes the
// connection, so that a broken stream is never read on.

#include "base/common/Optional.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "base/platform/net/Framing.h"

namespace Velmix {

class XmlWriterNode;

namespace DrProtocol {

/// Usable: the connection exists and its peer has not closed it (or sent data is still unread).
bool usable(const Net::TcpSocket* socket);

int sendDrString(Net::TcpSocket* socket, const String& text, int timeoutSeconds);
/// Empties text, then reads one message; the first byte must come within the time-out. cause, when
/// given, says why a read broke the connection.
int receiveDrString(Net::TcpSocket* socket, String& text, int timeoutSeconds, Net::BreakCause* cause = nullptr);
int sendDrFile(Net::TcpSocket* socket, const FilePath& path, int timeoutSeconds);
/// Reads one blob of at most maxBytes; every wait for more bytes is limited by the time-out.
int receiveDrBlob(Net::TcpSocket* socket, Net::Blob& blob, std::int64_t maxBytes, int timeoutSeconds,
                  Net::BreakCause* cause = nullptr);

/// <root><child>value</child></root>.
String makeDrMessage(const String& root, const String& child, const String& value);
/// Appends "FrameName", "HostVersion", "CameraName", then "CoreVersion".
void addFrameInfo(XmlWriterNode& element, const String& frameName, const String& hostVersion,
                  const String& cameraName);
/// Appends "CoreVersion" with this core's version text.
void addCoreVersion(XmlWriterNode& element);

/// The master's remote handshake: "VelmixDrRemote" with "HandshakeInit" = "init" and the job.
String remoteHandshake(const String& frameName, const String& hostVersion, const String& cameraName);
/// The local renderer's handshake: "VelmixDrLocal" with "HandshakeInit" = "init" and "CoreVersion".
String localHandshake();

// Readers of received texts.

/// "VelmixDrDiscovery" with "Reply" exactly "ok".
bool isDiscoveryReply(const String& text);
/// "VelmixDrRemote" with "HandshakeResponse" exactly "ok".
bool isRemoteHandshakeAccepted(const String& text);
/// The value of "Command" of a "VelmixDrCommand" message.
Optional<String> readCommand(const String& text);
/// The payload of a "VelmixDrMessage" message (the element's own text).
Optional<String> readMessagePayload(const String& text);
/// The dump folder of an accepted "VelmixDrLocal" handshake ("HandshakeResponse" "ok" and a
/// "DumpFilename"); empty otherwise.
Optional<String> readLocalHandshakeReply(const String& text);

} // namespace DrProtocol
} // namespace Velmix

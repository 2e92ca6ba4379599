#pragma once
// What a host hands to distributed rendering (IDistributedRender): the job of a distributed frame,
// the nodes that discovery finds and the receiver of the nodes' messages.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

namespace Velmix {

class IFrameBuffer;

namespace Abstract {
class Logger;
}

/// Receives the payloads of the nodes' "VelmixDrMessage" messages, on the node handlers' threads,
/// within an allowance per node (64 KiB at once, then 1 KiB/s; the job's logger hears of what is
/// left out).
class DrMessageCallback : public Polymorphic {
public:
    /// node: the node's name as the job gave it; payload: the message's text (XML of the node's
    /// host, usually an "Error" element) as the peer sent it: escape it before it reaches a log
    /// or a terminal (Str::escapeForLog).
    virtual void onMessage(const String& node, const String& payload) = 0;
};

struct DrJob {
    /// Host names or dotted IPv4 addresses of the nodes to use; a name listed twice gets two
    /// handlers.
    Array<String> nodes;
    /// Receives the merged dumps; should be the core's own frame buffer (createFrameBuffer),
    /// otherwise dumps are reported and dropped.
    IFrameBuffer* frameBuffer = nullptr;
    /// Receives the error about a dump that cannot be merged and the lines about the nodes at the
    /// frame's end (which it waits for, which it gave up); may be null.
    Abstract::Logger* logger = nullptr;
    /// The scene file sent to every node.
    FilePath scenePath;
    /// Look for more nodes by discovery while the frame renders.
    bool searchNodes = false;
    /// "Max" and the host's four-digit version year.
    String hostVersion;
    String cameraName;
    /// The frame number in decimal.
    String frameName;
    /// When not empty, every received dump is also saved in this folder.
    FilePath retainFolder;
    SharedPtr<DrMessageCallback> messageCallback;
};

/// A node that answered discovery.
struct DrNodeAddress {
    /// The name a reverse lookup of the address gives (the address when there is none).
    String hostName;
    /// Dotted IPv4 address.
    String address;
};

} // namespace Velmix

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
    /// The node's name as discovery knows it: its address (discovery makes no reverse name
    /// lookups, which can take seconds each where no name server answers).
    String hostName;
    /// Dotted IPv4 address.
    String address;
};

/// What one node handler gave a distributed frame, as the frame's end left it.
struct DrNodeReport {
    /// The node's name as the job or discovery gave it.
    String name;
    /// The dotted address the name resolved to; empty when it did not resolve.
    String address;
    /// The node took the job: its scene went out whole.
    bool tookJob = false;
    /// Dumps merged into the frame and the passes they carried (the final ones included).
    int dumps = 0;
    int passes = 0;
    /// Milliseconds from the frame's end until the node's last images were in or it was given up
    /// (its connection ended); -1 for a node that had not taken the job or left before the
    /// frame's end.
    int lastImagesMs = -1;
    /// Why the node left early or took no part ("its name does not resolve", "the connection ended
    /// during the render", ...); empty when it ended in order.
    String failure;
};

} // namespace Velmix

/*
 * Connects one frame of the host to the core's distributed rendering, as the machine that hands
 * out the job or as one that works for it. start stores the record and the core's object and
 * decides the role; tick does work only for a slave; finish sends the slave's last result or logs
 * the master's summary, then removes the temporary scene. The calls must come in that order, and
 * both stored pointers are not owned, so what they point to must live until finish has returned.
 * Failures while the job is prepared are logged and leave the frame to render locally.
 */
#include "hostplugin/core/DrRenderLink.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "base/io/FileSystem.h"
#include "base/xml/XmlMessage.h"
#include "core/api/DrJob.h"
#include "core/api/ICore.h"
#include "core/api/IDistributedRender.h"
#include "core/api/IStats.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/ProductRenderer.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostplugin/velmixApi/RenderRecord.h"

#include <chrono>

namespace Velmix {

namespace {

// The clock's starting point is arbitrary, so only differences between two readings mean anything.
// It never runs backwards, so a change of the system time cannot stall or hurry the intervals.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Receives the nodes' messages for the master's log.
class SlaveMessages : public DrMessageCallback {
public:
    // Goes to a static method and keeps no pointer to the link, so a message that arrives late
    // from another thread cannot reach a link that is gone.
    void onMessage(const String& node, const String& payload) override { DrRenderLink::reportSlaveMessage(node, payload); }
};

// The action looks the renderer up when it runs and captures nothing, since the log entry may
// outlast the frame and its renderer. Without a host, or with a current renderer of another type,
// it does nothing.
LogAttachment disableRenderStampButton() {
    LogAttachment attachment;
    attachment.label = "Disable Render Stamp";
    attachment.action = makeFunction<void()>([] {
        Host::Interface* host = Host::GetCOREInterface11();
        if (auto* renderer = host ? dynamic_cast<ProductRenderer*>(host->GetRenderer(0, true)) : nullptr) {
            renderer->settings().set(RendererSetting::RENDERSTAMP_USE, PropertyValue(false));
        }
    });
    return attachment;
}

// 1 gives "1 pass"; 0 and 12 give "0 passes" and "12 passes".
String passesText(std::uint64_t passes) { return toString(passes) + (passes == 1 ? u" pass" : u" passes"); }

} // namespace

DrRenderLink::DrRenderLink() : m_clock(steadyMs) {}

DrRenderLink::DrRenderLink(ClockMs clock) : m_clock(std::move(clock)) {}

// Trims before it tests, so an indented "#" also switches an entry off: " nodeA ", "", "  #nodeB"
// gives just "nodeA". Order and duplicates are kept.
Array<String> DrRenderLink::nodeAddresses(const Array<String>& entries) {
    Stack<String> kept;
    for (const String& entry : entries) {
        String address = entry;
        address.trim();
        if (!address.isEmpty() && !address.startsWith(u"#")) {
            kept.push(address);
        }
    }
    Array<String> addresses(kept.size());
    for (int i = 0; i < kept.size(); ++i) {
        addresses[i] = kept[i];
    }
    return addresses;
}

// Walks the tree with a stack of its own instead of recursion, so a deep hierarchy cannot exhaust
// the call stack. A null root gives 0.
int DrRenderLink::countNodesNamed(Host::INode* root, const String& name) {
    int count = 0;
    Stack<Host::INode*> pending;
    if (root) {
        pending.push(root);
    }
    while (!pending.isEmpty()) {
        Host::INode* node = pending.pop();
        for (int i = 0; i < node->NumberOfChildren(); ++i) {
            Host::INode* child = node->GetChildNode(i);
            if (!child) {
                continue;
            }
            if (Host::fromHost(child->GetName()) == name) {
                ++count;
            }
            // Pushed whether or not its name matched, so that nodes below a match are counted too.
            pending.push(child);
        }
    }
    return count;
}

void DrRenderLink::start(RenderRecord& record, RenderParams& params, IDistributedRender* distributed) {
    // Stored before the early return below, because tick and finish test these pointers to see
    // whether there is anything to do.
    m_distributed = distributed;
    m_record = &record;
    // Both intervals begin here, so the first poll and the first partial result come one full
    // interval after the start, not at the first tick.
    const std::int64_t now = m_clock();
    m_lastPoll = now;
    m_lastSend = now;
    if (!distributed || !record.settings) {
        return;
    }
    MaxSettings& settings = *record.settings;
    MaxEnvironment* environment = MaxEnvironment::get();
    // Both conditions are needed: an ordinary network render that no node server started for
    // distributed rendering is not a slave.
    if (params.rendParams.isNetRender && environment && environment->isDrSlave()) {
        m_slave = true;
        // Seconds to milliseconds: 5 becomes 5000. The value is widened to 64 bits before the
        // multiplication, so a large setting cannot overflow an int.
        m_sendInterval = std::int64_t(settings.get(RendererSetting::DR_SYNCH_INTERVAL).getInt()) * 1000;
    }
    if (settings.get(RendererSetting::DR_ENABLE).getBool()) {
        startMaster(record, params);
    }
}

// Returns false for each failure, a missing host included, and lets no Exception of the copy out,
// so that startMaster can report it and the frame still renders here.
bool DrRenderLink::saveScene() {
    Host::Interface* host = Host::GetCOREInterface();
    if (!host) {
        return false;
    }
    if (host->IsNetRenderMode()) {
        // A command-line render: the scene file as it was opened.
        try {
            return Io::copyFile(FilePath(Host::fromHost(host->GetCurFilePath())), m_temporaryScene, Io::REPLACE_EXISTING);
        } catch (const Exception&) {
            return false;
        }
    }
    // The host reports success as a nonzero value. Unlike the copy above, this writes the scene as
    // it is in memory, with unsaved changes.
    return host->SaveToFile(Host::toHost(m_temporaryScene.nativeStr()).c_str(), 0, 0) != 0;
}

// Whatever can rule the job out is checked first, then come the warnings, then the job itself. A
// return before beginRender leaves m_distributing false, so finish writes no summary for a frame
// that was never distributed.
void DrRenderLink::startMaster(RenderRecord& record, RenderParams& params) {
    MaxSettings& settings = *record.settings;
    std::uint32_t number = 0;
    // Fills all 4 bytes of number. The random part of the name keeps renders that share this
    // folder from overwriting each other's scene.
    Utils::secureRandom(reinterpret_cast<std::uint8_t*>(&number), 4);
    const FilePath working(settings.get(Setting::SYSTEM_WORKING_DIRECTORY).getString());
    m_temporaryScene = FilePath(working.parentDirectory()) / ("sent_scene-" + toString(number) + ".max");

    // The nodes find the camera by its name: a name that another node shares could give them the
    // other node's view, and their bands would be merged into this one's image.
    const String cameraName = params.viewNode ? Host::fromHost(params.viewNode->GetName()) : String();
    Host::Interface* host = Host::GetCOREInterface();
    Host::INode* root = params.sceneRoot ? params.sceneRoot : host ? host->GetRootNode() : nullptr;
    // The camera itself is among the nodes counted, so 1 is the normal result and 2 means that
    // another node has its name. A free view has no name to check.
    if (params.viewNode && countNodesNamed(root, cameraName) > 1) {
        logError(16,
                 "Distributed rendering needs a camera whose name no other node of the scene has: several nodes are "
                 "named \"" + cameraName + "\". Rename the camera; the frame renders on this machine only.",
                 LogAttachment(), 0);
        return;
    }
    if (!saveScene()) {
        // The nodes would render a missing or stale file: they get no job.
        logError(6,
                 "Cannot save temporary DR scene to: \"" + m_temporaryScene.nativeStr() +
                     "\".\nThe frame renders on this machine only.",
                 LogAttachment(), 0);
        return;
    }
    if (!params.viewNode) {
        logWarning(36,
                   "Distributed rendering from a free (non-camera) view can lead to incorrect results.\nIf you see "
                   "incorrectly overlapped objects, render from a camera view.",
                   LogAttachment(), 1);
    }
    if (settings.get(RendererSetting::RENDERSTAMP_USE).getBool()) {
        logWarning(39,
                   "Distributed rendering is enabled, but the render stamp is turned on.\nYou may want to disable it "
                   "for final frame rendering.",
                   disableRenderStampButton(), 0);
    }

    DrJob job;
    Array<String> entries;
    if (Host::IParamBlock2* block = settings.getBlock()) {
        const int count = block->Count(Host::ParamID(RendererSetting::DR_SLAVE_ADDRESSES));
        // A negative count would be no valid array size, so it is taken as 0; the loop then does
        // not run either.
        entries = Array<String>(std::max(count, 0));
        for (int i = 0; i < count; ++i) {
            entries[i] = settings.getValueAt(RendererSetting::DR_SLAVE_ADDRESSES, 0, nullptr, i).getString();
        }
    }
    job.nodes = nodeAddresses(entries);
    job.frameBuffer = record.frameBuffer;
    MaxEnvironment* environment = MaxEnvironment::get();
    job.logger = environment ? environment->logger() : nullptr;
    job.scenePath = m_temporaryScene;
    job.searchNodes = settings.get(RendererSetting::DR_SEARCH_DURING_RENDER).getBool();
    job.hostVersion = "Max" + toString(getMaxVersion());
    job.cameraName = cameraName;
    // The time is in ticks and the division drops any remainder: with 160 ticks per frame, time
    // 800 gives frame "5".
    job.frameName = toString(params.time / Host::GetTicksPerFrame());
    if (settings.get(RendererSetting::DR_RETAIN_EXR).getBool() && environment) {
        job.retainFolder = environment->workingDirectory() / u"drDump/";
    }
    job.messageCallback = SharedPtr<DrMessageCallback>(new SlaveMessages());
    m_distributed->beginRender(job);
    // Set only after beginRender has returned. If it throws, finish does not ask the core for the
    // report of a job that never began.
    m_distributing = true;
}

// Returns at once on the master and in a plain render, so the poll loop can call it in each of its
// rounds.
void DrRenderLink::tick() {
    if (!m_slave || !m_distributed || !m_record || !m_record->core) {
        return;
    }
    const std::int64_t now = m_clock();
    if (now - m_lastPoll >= POLL_INTERVAL_MS) {
        const int answer = m_distributed->pollLocalServer();
        // m_stopped makes the stop happen once. Later polls may give the same answer; they fall
        // through both branches, so a frame that is ending in order is not cancelled.
        if (answer == IDistributedRender::DR_END_RECEIVED && !m_stopped) {
            // The master has its pixels: the frame ends in order, the final result follows.
            m_stopped = true;
            m_record->core->stopRender();
        } else if (answer != IDistributedRender::DR_CONNECTED && answer != IDistributedRender::DR_END_RECEIVED) {
            // Any other answer counts as a lost server, and nobody is left to take the result.
            m_record->core->cancelRender();
        }
        // The clock is read again, so that the time the poll itself took does not count. After a
        // poll of 500 ms the next one still waits 333 ms instead of following at once.
        m_lastPoll = m_clock();
    }
    if (now - m_lastSend >= m_sendInterval) {
        // The last argument marks the result as partial; finish sends the same data with true.
        m_distributed->sendResults(m_record->frameBuffer, m_record->core->getStats(), false);
        m_lastSend = m_clock();
    }
}

void DrRenderLink::finish() {
    if (m_slave && m_distributed && m_record && m_record->core) {
        // The final result must go out before the disconnect, which ends the connection it travels
        // over.
        m_distributed->sendResults(m_record->frameBuffer, m_record->core->getStats(), true);
        m_distributed->disconnectLocalServer();
    }
    if (m_distributing && m_distributed) {
        // Which nodes took part and what each gave (the core's report of the frame just ended).
        const Array<DrNodeReport> report = m_distributed->getLastFrameReport();
        String text = u"Distributed rendering summary:";
        int tookPart = 0;
        for (const DrNodeReport& node : report) {
            text += "\n  render node " + node.name;
            if (!node.address.isEmpty() && node.address != node.name) {
                text += " (" + node.address + ")";
            }
            // A node that sent at least one image took part, even if it failed later. With 12
            // passes in 3 images the line reads "12 passes in 3 images", followed by "; it " and
            // the failure text if there is one.
            if (node.dumps > 0) {
                ++tookPart;
                text += ": " + passesText(std::uint64_t(node.passes)) + " in " + toString(node.dumps) +
                        (node.dumps == 1 ? u" image" : u" images");
                if (!node.failure.isEmpty()) {
                    text += "; it " + node.failure;
                }
            } else {
                text += node.failure.isEmpty() ? String(u": took no part (it sent no image)") : " " + node.failure;
            }
        }
        if (m_record && m_record->core) {
            const IStats& stats = *m_record->core->getStats();
            const std::uint64_t all = stats.getCounter(IStats::PASSES);
            const std::uint64_t fromNodes = stats.getCounter(IStats::DR_PASSES);
            // The core's total includes the nodes' passes: 40 in all with 28 from nodes leaves 12
            // for this machine. The counters are unsigned, so the comparison keeps a larger node
            // count from wrapping round to a huge number.
            text += "\n  this machine: " + passesText(all > fromNodes ? all - fromNodes : 0);
        }
        logMessage(LogMessage::INFO, LogMessage::NO_CODE, text, LogAttachment(), 0);
        // Also true when the report is empty, for instance when no node was found.
        if (tookPart == 0) {
            logWarning(16, "Distributed rendering: no render node took part; the frame was rendered on this machine alone",
                       LogAttachment(), 0);
        }
    }
    // Does not depend on m_distributing: the path is set before the checks in startMaster, so a
    // file left by a save that failed halfway is removed as well.
    if (!m_temporaryScene.isEmpty()) {
        Io::removeFile(m_temporaryScene);
    }
}

// Uses no member of a link, as it is called from other threads. Only the received parts are
// escaped, so a node's text cannot add lines to the log, while the line breaks written here stay.
void DrRenderLink::reportSlaveMessage(const String& slave, const String& message) {
    const Optional<String> error = xmlMessageValue(message, u"Error");
    const String text =
        error ? "Slave '" + Str::escapeForLog(slave) + "' reported error:\n" + Str::escapeForLog(*error) +
                    "\nThe image may come out wrong (e.g. darker or missing objects) because of this."
              : "Slave '" + Str::escapeForLog(slave) + "' sent unrecognized message. Maybe Velmix version mismatch? "
                                                         "Message:\n" + Str::escapeForLog(message);
    logError(38, text, LogAttachment(), 0);
}

} // namespace Velmix

/*
 * Sends each message of the renderer to the places its type calls for: the log files, the host's
 * log, the core's error window and, on a slave, the master. The free functions at the end build a
 * message and pass it to the environment's logger, whose log method makes the choice. Work for the
 * host's log and the error window is posted to the user-interface thread. The stage and progress
 * methods keep the caption and times from which the progress title is made. The caption and last
 * pass text change under one lock, while the progress value is atomic.
 */
#include "hostplugin/velmixApi/MaxLogger.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/ICore.h"
#include "core/api/IDistributedRender.h"
#include "core/api/IStats.h"
#include "host/app/Interface.h"
#include "host/app/Renderer.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace Velmix {

namespace {

// Start of the current interactive run (milliseconds of the steady clock), shared by all loggers.
std::atomic<int> g_interactiveRunStart{0};

constexpr const char* HELP_LINK_BASE = "https://help.velmixrenderer.com/message/";

// Both tables are indexed by stage - 1 and must keep nine entries in the same stage order. These
// captions go to the progress title, the names below to the timing lines.
const char* const STAGE_CAPTIONS[] = {"Parsing the scene",      "Calculating displacement", "Building acc. structure",
                                      "Computing light distr.", "Computing secondary GI",   "Computing primary GI",
                                      "Rendering",              "Denoising",                "Saving + Cleaning up"};
const char* const STAGE_NAMES[] = {"Scene parsing",          "Calculating displacement",        "Preparing geometry",
                                   "Precomputing light distribution", "Computing secondary GI", "Computing primary GI",
                                   "Rendering",              "Denoising",                       "Saving + Cleaning up"};

// Codes a slave passes on to its master, whatever the message's type.
bool isForwardedCode(int code) {
    for (int forwarded : {-7, -1, 1, 3, 33, 35, 37, 40}) {
        if (code == forwarded) {
            return true;
        }
    }
    return false;
}

bool hasNoHelpLink(int code) { return code == -9 || code == -2 || code == 35; }

// Without a host interface the answer is quiet, so no error window is asked for.
bool isQuiet() {
    Host::Interface* host = Host::GetCOREInterface();
    return !host || host->GetQuietMode(1);
}

} // namespace

// The page number is the code plus 1050, so negative codes work too: -7 gives 1043 and 40 gives
// 1090.
String helpLink(int code) { return String(HELP_LINK_BASE) + toString(code + 1050); }

// Counts from the first call in the process, which itself returns 0. Only differences between two
// results mean anything, and the steady clock keeps them right when the system time is changed.
int MaxLogger::elapsedMilliseconds() {
    static const auto start = std::chrono::steady_clock::now();
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

MaxLogger::MaxLogger(IStats* stats, const FilePath& workingDirectory) : m_stats(stats) {
    const String year = toString(getMaxVersion());
    const FilePath names[3] = {workingDirectory / ("VelmixMax" + year + "_log.txt"),
                               workingDirectory / ("VelmixMax" + year + "_errors.txt"),
                               workingDirectory / ("VelmixMax" + year + "_interactive.txt")};
    // Pointers to the members, so that the loop can both open the files and reset them all on
    // failure.
    std::FILE** files[3] = {&m_log, &m_errors, &m_interactive};
    for (int i = 0; i < 3; ++i) {
        *files[i] = std::fopen(names[i].nativeUtf8().c_str(), "a+");
        if (!*files[i]) {
            // Read before the files are closed below, since closing may overwrite errno.
            const String reason = String::fromUtf8(std::strerror(errno));
            // All three files or none: one failure closes those already open and nulls every
            // pointer. The writing methods test for null, so logging goes on without files.
            for (std::FILE** file : files) {
                if (*file) {
                    std::fclose(*file);
                    *file = nullptr;
                }
            }
            printToHostLog("Cannot open the log file " + names[i].genericStr() + " (" + reason +
                               "): messages go to the host's log only",
                           true);
            break;
        }
    }
}

MaxLogger::~MaxLogger() {
    for (std::FILE* file : {m_log, m_errors, m_interactive}) {
        if (file) {
            std::fclose(file);
        }
    }
}

const String& MaxLogger::caption() const { return m_caption; }

void MaxLogger::writeLine(std::FILE* file, const String& text) {
    if (!file) {
        return;
    }
    // Each line is flushed at once, so it is on its way to disk even if the host process dies soon
    // after. The text is passed as an argument and not as the format, so a percent sign in it
    // prints as it is.
    const std::string line = (Str::getTimestamp(TimestampFormat::DATE | TimestampFormat::TIME) + "  " + text).toUtf8();
    std::fprintf(file, "%s\n", line.c_str());
    std::fflush(file);
}

void MaxLogger::setStage(int stage) {
    // The stage's caption is the progress display's title: a render without one (an interactive
    // run) logs no stage line, rather than an empty one or the last pass text again.
    if (m_progressCallback) {
        // Stage 1 opens a render: the elapsed time in the progress title counts from here.
        if (stage == 1) {
            m_renderStart = elapsedMilliseconds();
        }
        // Guards the table index below, for which only 1 to 9 are valid.
        if (stage < 1 || stage > 9) {
            VELMIX_STOP();
        }
        String caption;
        {
            // The lock covers only the change and the copy; the host's log is written from the
            // copy after it is released.
            std::lock_guard<std::mutex> guard(m_textLock);
            m_caption = STAGE_CAPTIONS[stage - 1];
            caption = m_caption;
        }
        printToHostLog(caption, false);
    }
    m_stageStart = elapsedMilliseconds();
    onStageChanged(stage);
}

void MaxLogger::onStageChanged(int stage) {
    if (!m_stats) {
        return;
    }
    // Must be read before setStage replaces it, because the line logged below is about the stage
    // that just ended. Stage 0 means nothing ran before, so there is no time to report.
    const int previous = m_stats->getCurrentStage();
    m_stats->setStage(stage);
    if (previous == 0) {
        return;
    }
    if (previous < 1 || previous > 9) {
        VELMIX_STOP();
    }
    // Milliseconds to seconds: 4500 becomes 4.5.
    const float seconds = float(m_stats->getStageTime(previous)) * 0.001f;
    log(LogMessage(LogMessage::STATISTICS, String(STAGE_NAMES[previous - 1]) + " took " + toString(seconds) + " seconds"));
}

// Status messages go to the interactive file alone and return early. Other types are written to
// the main log, with the flags set by type deciding on the host's log and the error window.
// Without an environment there is neither forwarding nor an error window, and a default filter is
// used.
void MaxLogger::log(const LogMessage& message) {
    MaxEnvironment* environment = MaxEnvironment::get();
    ICore* core = environment ? environment->mainCore() : nullptr;
    const ErrorFilter filter = core ? core->getErrorFilter() : ErrorFilter();
    if (message.type == LogMessage::STATUS) {
        if (m_interactive) {
            if (message.text == String("NEXT_RUN")) {
                std::fprintf(m_interactive, "\n\n");
                // The run start is reset with or without an open file, so later times stay
                // relative to the current run.
                g_interactiveRunStart = elapsedMilliseconds();
            } else {
                // The number is milliseconds since the run began: a start at 12000 and a message
                // at 12350 print 350.
                std::fprintf(m_interactive, "%d %s\n", elapsedMilliseconds() - g_interactiveRunStart.load(),
                             message.text.toUtf8().c_str());
            }
            std::fflush(m_interactive);
        } else if (message.text == String("NEXT_RUN")) {
            g_interactiveRunStart = elapsedMilliseconds();
        }
        return;
    }
    bool toHostLog = false;
    bool asError = false;
    bool toErrorWindow = false;
    if (message.type == LogMessage::PASS_TEXT) {
        std::lock_guard<std::mutex> guard(m_textLock);
        // A repeated pass text is kept out of the host's log but still goes to the log file and
        // becomes the caption. The lock ends with this branch, before any output.
        if (!(message.text == m_lastPassText)) {
            m_lastPassText = message.text;
            toHostLog = true;
        }
        m_caption = message.text;
    } else if (message.type == LogMessage::WARNING) {
        toHostLog = true;
        toErrorWindow = filter.showWarnings != 0;
    } else if (message.type == LogMessage::ERROR) {
        // Errors are written twice: here to the errors file and below, like the other types, to
        // the main log.
        writeLine(m_errors, message.text);
        toHostLog = true;
        asError = true;
        toErrorWindow = filter.showErrors != 0;
    }
    writeLine(m_log, message.text);
    if (environment && environment->isDrSlave() && isForwardedCode(message.code)) {
        const String xml = XmlWriterNode("Error", message.text).toString(false);
        if (!core->getDistributedRender()->sendLocalMessage(xml)) {
            // Goes straight to the host's log and not through log, which would try to forward
            // again.
            printToHostLog("Cannot send error message to master: " + message.text, true);
        }
    }
    if (!isQuiet() && toErrorWindow && environment) {
        // The task runs later on the user-interface thread, when the caller's message may no
        // longer exist, so it carries its own copy.
        LogMessage copy = message;
        environment->postTask([copy]() mutable {
            // Looked up again because the environment may have been shut down between the posting
            // and the call.
            MaxEnvironment* env = MaxEnvironment::get();
            if (!env || !env->mainCore()) {
                return;
            }
            // The link replaces whatever detail the message had; codes without a help page keep
            // theirs.
            if (!hasNoHelpLink(copy.code)) {
                copy.detail = helpLink(copy.code);
            }
            env->mainCore()->showErrorWindow(copy);
        });
    }
    if (toHostLog) {
        printToHostLog(message.text, asError);
    }
}

// Relaxed order is enough: the number stands alone, and readers need only a recent value.
void MaxLogger::setProgress(float progress) { m_progress.store(progress, std::memory_order_relaxed); }

// Rebuilds the progress title from the caption and the times, for example "Rendering (elapsed:
// ..., left: ...)". The caption is copied under the lock, since log may change it from another
// thread.
void MaxLogger::refreshProgress() {
    if (!m_progressCallback) {
        return;
    }
    String title;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        title = m_caption;
    }
    title += " (elapsed: " + Str::getTime(elapsedMilliseconds() - m_renderStart.load(), u':', 0);
    // Used as the milliseconds left in the render. Zero or less, or no statistics, leaves out the
    // "left" part and the log line.
    const int remaining = m_stats ? m_stats->getStageFlag() : 0;
    if (remaining > 0) {
        title += ", left: " + Str::getTime(remaining, u':', 0);
        log(LogMessage(LogMessage::INFO, "Estimated time left: " + Str::getTime(remaining, u':', 0)));
    }
    title += ")";
    m_progressCallback->SetTitle(Host::toHost(title).c_str());
}

void MaxLogger::newLine() {
    if (m_log) {
        std::fprintf(m_log, "\n");
        std::fflush(m_log);
    }
}

// Returns 0 to go on and 2 when the host answers anything but continue. The fraction is scaled to
// 1024 steps, so 0.5 is reported as 512 of 1024. Without a callback nothing can abort and the
// result is 0.
int MaxLogger::reportProgress() {
    if (!m_progressCallback) {
        return 0;
    }
    const float progress = m_progress.load(std::memory_order_relaxed);
    return m_progressCallback->Progress(int(progress * 1024.f), 1024) == Host::RENDPROG_CONTINUE ? 0 : 2;
}

void MaxLogger::printToHostLog(const String& text, bool isError) {
    // A message without text says nothing: the host log gets no bare prefix.
    if (String(text).trim().isEmpty()) {
        return;
    }
    String line = String(isError ? "VELMIX ERROR: " : "VELMIX : ") + text;
    // Line breaks become blanks, so one message stays one entry in the host's log.
    line.replace("\\", "/").replace("\n", " ");
    // The prefix counts towards the limit. A longer line is cut to 396 characters plus three dots,
    // 399 in all, while one of exactly 400 stays whole.
    if (line.length() > 400) {
        line = line.substr(0, 396) + "...";
    }
    // Captures the line by value because the entry may run after this method has returned.
    auto entry = [line, isError]() {
        if (Host::Interface* host = Host::GetCOREInterface()) {
            host->Log()->LogEntry(isError ? 65538 : 65540, 0, u"Velmix Renderer Log", u"%s", Host::toHost(line).c_str());
        }
    };
    // With the hidden window the entry is written on the user-interface thread, whichever thread
    // logs. Before that window exists, as when the logger reports early in start-up, it is written
    // at once on the calling thread.
    if (MaxEnvironment* environment = MaxEnvironment::get(); environment && environment->hiddenWindow()) {
        environment->postTask(entry);
    } else {
        entry();
    }
}

// Logging functions ---------------------------------------------------------------------------

void logMessage(int type, int code, const String& text, const LogAttachment& attachment, int flag) {
    MaxEnvironment* environment = MaxEnvironment::get();
    // Without a running environment and its logger the message is dropped silently, so callers
    // need no check of their own.
    if (!environment || !environment->logger()) {
        return;
    }
    LogMessage message(type, code, text, String());
    message.attachment = attachment;
    message.flags = std::uint32_t(flag);
    environment->logger()->log(message);
}

void logError(int code, const String& text, const LogAttachment& attachment, int flag) {
    logMessage(LogMessage::ERROR, code, text, attachment, flag);
}

void logWarning(int code, const String& text, const LogAttachment& attachment, int flag) {
    logMessage(LogMessage::WARNING, code, text, attachment, flag);
}

LogAttachment makeSelectAttachment(Host::INode* node, const String& caption) {
    LogAttachment attachment;
    if (!node) {
        return attachment;
    }
    // The action keeps the node's handle and not its pointer, because the node may be deleted
    // before the user clicks. The handle is looked up at that moment, and nothing happens when no
    // node is found.
    const Host::ULONG handle = node->GetHandle();
    attachment.label = caption;
    attachment.action = makeFunction<void()>([handle]() {
        Host::Interface* host = Host::GetCOREInterface11();
        if (Host::INode* found = host ? host->GetINodeByHandle(handle) : nullptr) {
            selectNode(found);
        }
    });
    return attachment;
}

// Climbs from the node to its outermost parent, then looks for the XRef record whose tree is that
// parent and returns its file name, or an empty string when there is none. With file B referenced
// inside file A, a node of B yields B's name: A's tree is put on the list from the root, and B is
// found among its records.
String getXRefSceneFileName(Host::INode* node) {
    if (!node) {
        return String();
    }
    Host::INode* outermost = node;
    while (outermost->GetParentNode()) {
        outermost = outermost->GetParentNode();
    }
    Host::Interface* host = Host::GetCOREInterface7();
    Host::INode* root = host ? host->GetRootNode() : nullptr;
    // Depth first through the XRef scene records below the root.
    std::vector<Host::INode*> pending{root};
    while (!pending.empty()) {
        Host::INode* current = pending.back();
        pending.pop_back();
        if (!current) {
            continue;
        }
        for (int i = 0; i < current->GetXRefFileCount(); ++i) {
            if (current->GetXRefTree(i) == outermost) {
                return Host::fromHost(current->GetXRefFileName(i));
            }
            pending.push_back(current->GetXRefTree(i));
        }
    }
    return String();
}

void logObjectMessage(int type, Host::INode* node, int code, const String& text, const String& caption) {
    String message = text;
    LogAttachment attachment;
    // An object from an XRef scene gets no select action; the text names the object and its scene
    // file instead. Other nodes get the action, and a null node gets an empty attachment.
    if (node && node->IsSceneXRefNode()) {
        message = text + "\nOffending object " + Host::fromHost(node->GetName()) + " is a part of XRef scene " +
                  getXRefSceneFileName(node);
    } else {
        attachment = makeSelectAttachment(node, caption);
    }
    logMessage(type, code, message, attachment, 0);
}

void logObjectError(Host::INode* node, int code, const String& text, const String& caption) {
    logObjectMessage(LogMessage::ERROR, node, code, text, caption);
}

void logObjectWarning(Host::INode* node, int code, const String& text, const String& caption) {
    logObjectMessage(LogMessage::WARNING, node, code, text, caption);
}

} // namespace Velmix

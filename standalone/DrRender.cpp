#include "standalone/DrRender.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/io/FileSystem.h"
#include "base/io/TemporaryDirectory.h"
#include "base/platform/net/Framing.h"
#include "base/system/Environment.h"
#include "base/xml/XmlMessage.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/DrJob.h"
#include "core/api/DrWire.h"
#include "core/api/ICore.h"
#include "core/api/IDistributedRender.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IScene.h"
#include "core/api/IStats.h"
#include "core/api/LogMessage.h"
#include "base/system/Interruption.h"
#include "standalone/CommandLine.h"
#include "standalone/OutputSaving.h"
#include "standalone/PackFileVfs.h"
#include "standalone/RecordingDirectoryVfs.h"
#include "standalone/RenderDriver.h"
#include "standalone/ScenePack.h"
#include "standalone/StandaloneDescriptors.h"
#include "standalone/StandaloneEntry.h"
#include "standalone/StandaloneJob.h"
#include "standalone/StandaloneLogger.h"
#include "standalone/StandaloneSettings.h"
#include "standalone/frameBuffers/NoFbWindow.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

namespace Velmix::DrRender {

namespace {

/// The host version of every job: the node servers' renderer for 2017 renders it.
const char16_t HOST_VERSION[] = u"Max2017";

/// How often a node sends one band of its frame buffer while it renders.
constexpr std::int64_t SEND_INTERVAL_MS = 2000;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char USAGE[] =
    "Usage: VelmixDrRender --master [--node <host>]... [--discover] [-c <file.conf>]... -o <image>... <scene>\n"
    "       VelmixDrRender --pack <file.pack> [-c <file.conf>]... <scene>\n"
    "       VelmixDrRender <scene> [switches of the node server]\n"
    "       VelmixDrRender -h | --help\n"
    "\n"
    "Distributed rendering of an exported scene: a scene file (.scn) with the files it refers to, which go\n"
    "to the render nodes packed into one file, or a pack file.\n"
    "\n"
    "  --master          render the scene with render nodes and write the merged image\n"
    "  --node <host>     a node server to render with (again for more)\n"
    "  --discover        also render with the node servers that discovery finds\n"
    "  -c <file.conf>    settings that override the scene's, here and on the nodes (again for more)\n"
    "  -o <image>        the merged image, colour-mapped as Velmix writes it (its extension chooses\n"
    "                    the format; again for more); -oR without colour mapping, -oA with alpha,\n"
    "                    -oAR both\n"
    "  --pack <file>     write the pack the nodes get (the scene, every file it refers to and the -c\n"
    "                    files) instead of rendering; Velmix runs a pack as its benchmark\n"
    "  -h, --help        print this help and render nothing\n"
    "\n"
    "Without --master it is the renderer a node server (Gantrel) starts for a job, with\n"
    "VelmixDrSlave=SlaveMode in its environment.\n";

bool isHelp(const String& argument) {
    return argument == String(u"-h") || argument == String(u"--help") || argument == String(u"-?");
}

struct Options {
    bool help = false;
    bool master = false;
    /// --pack: write the scene's pack to output instead of rendering.
    bool pack = false;
    Stack<String> nodes;
    bool discover = false;
    Stack<FilePath> confFiles;
    /// --master: the images to write, in argument order.
    Stack<OutputRequest> outputs;
    /// --pack: the pack to write.
    FilePath packFile;
    FilePath scene;
};

[[noreturn]] void usageError(const String& text) {
    throw Exception(text + " (VelmixDrRender --help lists the options)");
}

/// An error of the command line after which the usage is printed.
class UsageError : public Exception {
public:
    using Exception::Exception;
};

/// An output option as Velmix takes it ("-o", "-oR", "-oA", "-oAR", any case and order of A and R):
/// the output it asks for, without its path; empty for any other argument.
Optional<OutputRequest> outputOption(const String& argument) {
    const String option = argument.toLower();
    for (const char16_t* o : {u"-o", u"-or", u"-oa", u"-oar", u"-ora"}) {
        if (option == String(o)) {
            return OutputRequest{FilePath(), !option.contains(u"r"), option.contains(u"a")};
        }
    }
    return {};
}

Options parse(const Array<String>& arguments) {
    Options o;
    o.master = !arguments.isEmpty() && arguments[0] == String(u"--master");
    o.pack = !arguments.isEmpty() && arguments[0] == String(u"--pack");
    if (!o.master && !o.pack) {
        // A node server's command line: the scene first, then switches meant for a host's renderer.
        if (arguments.isEmpty()) {
            usageError(u"No scene given");
        }
        if (isHelp(arguments[0])) {
            o.help = true;
        } else if (arguments[0].startsWith(u"-")) {
            usageError("Unknown option " + arguments[0]);
        }
        o.scene = FilePath(arguments[0]);
        return o;
    }
    int i = 1;
    if (o.pack) {
        if (arguments.size() < 2 || arguments[1].startsWith(u"-")) {
            usageError(u"--pack needs the pack file to write");
        }
        o.packFile = FilePath(arguments[1]);
        i = 2;
    }
    for (; i < arguments.size(); ++i) {
        const String& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (isHelp(a)) {
            o.help = true;
            return o;
        }
        const Optional<OutputRequest> output = o.master ? outputOption(a) : Optional<OutputRequest>();
        const bool valued = a == String(u"--node") || a == String(u"-c") || output;
        if (valued && !hasValue) {
            usageError(a + (a == String(u"--node") ? String(u" needs a host name or address")
                                                   : a == String(u"-c") ? String(u" needs a settings file")
                                                                        : String(u" needs an image file")));
        }
        if (o.master && a == String(u"--node")) {
            o.nodes.push(arguments[++i]);
        } else if (o.master && a == String(u"--discover")) {
            o.discover = true;
        } else if (a == String(u"-c")) {
            o.confFiles.push(FilePath(arguments[++i]));
        } else if (output) {
            OutputRequest request = *output;
            request.path = FilePath(arguments[++i]);
            o.outputs.push(request);
        } else if (a.startsWith(u"-")) {
            usageError("Unknown option " + a + (o.pack ? String(u" with --pack") : String()));
        } else if (!o.scene.isEmpty()) {
            throw UsageError("Two scenes given, '" + o.scene.nativeStr() + "' and '" + a +
                             "': VelmixDrRender renders one scene");
        } else {
            o.scene = FilePath(a);
        }
    }
    if (o.scene.isEmpty() || (o.master && o.outputs.isEmpty())) {
        usageError(String(o.scene.isEmpty() ? u"No scene given" : u"No image given (-o)"));
    }
    return o;
}

/// The node's logger: the standalone's, and errors also to the master.
class ForwardingLogger : public Abstract::Logger {
public:
    ForwardingLogger(StandaloneLogger& inner, IDistributedRender& dr) : m_inner(inner), m_dr(dr) {}
    void setStage(int stage) override { m_inner.setStage(stage); }
    void setProgress(float fraction) override { m_inner.setProgress(fraction); }
    void log(const LogMessage& message) override {
        m_inner.log(message);
        if (message.type == LogMessage::ERROR) {
            m_dr.sendLocalMessage(XmlWriterNode(u"Error", message.text).toString(false));
        }
    }

private:
    StandaloneLogger& m_inner;
    IDistributedRender& m_dr;
};

/// The nodes' messages, as warnings of the master's log: an error as its text, anything else as it
/// came (escaped). The last error of each node is kept for the summary.
class NodeMessages : public DrMessageCallback {
public:
    explicit NodeMessages(Abstract::Logger& logger) : m_logger(logger) {}
    void onMessage(const String& node, const String& payload) override {
        const Optional<String> error = xmlMessageValue(payload, u"Error");
        if (error) {
            const String text = Str::escapeForLog(*error);
            m_logger.log(LogMessage(LogMessage::WARNING, "Render node " + node + " reports an error: " + text));
            std::lock_guard<std::mutex> guard(m_lock);
            m_lastError[node] = Str::escapeForLog(*error, 300);
        } else {
            m_logger.log(LogMessage(LogMessage::WARNING, "Render node " + node + ": " + Str::escapeForLog(payload)));
        }
    }
    /// The last error the node reported; empty when none.
    String lastError(const String& node) const {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_lastError.find(node);
        return found == m_lastError.end() ? String() : found->second;
    }

private:
    Abstract::Logger& m_logger;
    mutable std::mutex m_lock;
    std::map<String, String> m_lastError;
};

/// The text of an error that ends the run.
String failureText(const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->getMessage() : String::fromUtf8(e.what());
}

/// The core objects of one render, released in a fixed order on every way out.
struct Render {
    StandaloneJob job;
    StandaloneLogger* standaloneLogger = nullptr;
    Abstract::Logger* forwarding = nullptr;

    /// The error that ends the run goes to the log as well as to standard error (run).
    void logFailure(const std::exception& e) {
        if (standaloneLogger) {
            standaloneLogger->logToFile("ERROR: " + failureText(e));
        }
    }

    ~Render() {
        RenderDriver::instance().job = nullptr;
        delete forwarding;
        delete standaloneLogger;
        delete job.settings;
        if (job.core) {
            job.core->destroyFrameBuffer(job.frameBuffer);
            job.core->destroyScene(job.scene);
            ICore::destroyInstance(job.core);
        }
    }
};

void renderAsNodeWith(Render& render, const Options& options, IDistributedRender& dr);

void renderAsNode(const Options& options) {
    const Optional<String> slave = WinApi::getEnvironmentVariable(DrWire::SLAVE_VARIABLE);
    if (!slave || *slave != String(DrWire::SLAVE_MODE)) {
        throw Exception(u"VelmixDrRender renders for a node server, which starts it with VelmixDrSlave=SlaveMode; "
                        u"--master renders as the master");
    }
    Render render;
    StandaloneJob& job = render.job;
    job.core = ICore::createInstance(u"Main");
    IDistributedRender& dr = *job.core->getDistributedRender();
    if (!dr.connectLocalServer()) {
        throw Exception(u"Could not connect to the local Gantrel (loopback TCP 19667)");
    }
    // Made after the connection: a node's frame buffer knows it renders for a master.
    job.frameBuffer = job.core->createFrameBuffer();
    job.scene = job.core->createScene();
    render.standaloneLogger = new StandaloneLogger(job.core->getStats());
    render.forwarding = new ForwardingLogger(*render.standaloneLogger, dr);
    job.logger = render.forwarding;
    job.settings = new StandaloneSettings();
    RenderDriver::instance().job = &job;
    try {
        renderAsNodeWith(render, options, dr);
    } catch (const std::exception& e) {
        render.logFailure(e);
        throw;
    }
}

/// The node's render once its logger exists.
void renderAsNodeWith(Render& render, const Options& options, IDistributedRender& dr) {
    StandaloneJob& job = render.job;
    RenderDriver& driver = RenderDriver::instance();
    try {
        StandaloneEntry::prepareJob(job, StandaloneEntry::sceneSourceOf(options.scene), Stack<FilePath>());
    } catch (const Exception& e) {
        dr.sendLocalMessage(XmlWriterNode(u"Error", "The node could not read the scene: " + e.getMessage()).toString(false));
        throw;
    }

    IFrameBuffer* frameBuffer = job.frameBuffer;
    IStats* stats = job.core->getStats();
    std::int64_t lastSend = nowMs();
    driver.clearStopRequest();
    driver.setWaitCallback(makeFunction<void()>([&] {
                               // The master's end command, or a node server that went, ends the render.
                               if (dr.pollLocalServer() != IDistributedRender::DR_CONNECTED) {
                                   driver.requestStop();
                               }
                               if (nowMs() - lastSend >= SEND_INTERVAL_MS) {
                                   dr.sendResults(frameBuffer, stats, false);
                                   lastSend = nowMs();
                               }
                           }),
                           250);
    struct WaitCallbackReset {
        RenderDriver& driver;
        ~WaitCallbackReset() { driver.setWaitCallback(SharedPtr<Function<void()>>(), 500); }
    } reset{driver};
    NoFbWindow window;
    driver.run(window, true);
    // Every band once more: whatever was rendered since its last dump.
    dr.sendResults(frameBuffer, stats, true);
    dr.disconnectLocalServer();
}

/// Where the master reads its scene: a pack as it is, or the scene's folder through a recorder of
/// every file its reading takes.
StandaloneEntry::SceneSource masterSource(const FilePath& scene, SharedPtr<RecordingDirectoryVfs>& recorder) {
    // Only a regular file is opened to find out whether it is a pack: a FIFO or a device would
    // wait or read without end.
    StandaloneEntry::checkSceneFile(scene, true);
    if (isPackFile(scene)) {
        return StandaloneEntry::sceneSourceOf(scene);
    }
    StandaloneEntry::checkSceneFile(scene, false);
    StandaloneEntry::SceneSource source;
    source.sceneFolder = FilePath(scene.parentDirectory());
    recorder = makeShared<RecordingDirectoryVfs>(source.sceneFolder);
    source.fileSystem = recorder;
    source.sceneFile = FilePath(scene.fileName());
    return source;
}

/// The files a read of the source took: what the recorder saw, or every entry of a pack.
Stack<FilePath> filesTaken(const StandaloneEntry::SceneSource& source, const RecordingDirectoryVfs* recorder) {
    Stack<FilePath> names;
    if (recorder) {
        names = recorder->files();
    } else if (const auto* pack = dynamic_cast<const PackFileVfs*>(source.fileSystem.get())) {
        for (const auto& [name, entry] : pack->entries()) {
            names.push(FilePath(name));
        }
    }
    return names;
}

/// The file the nodes get: the scene with every file it took and the settings files of -c, in one
/// pack in the folder; a pack given without -c goes as it is.
FilePath sceneForNodes(const Options& options, const StandaloneEntry::SceneSource& source,
                       const RecordingDirectoryVfs* recorder, const FilePath& folder, Abstract::Logger& logger) {
    if (!recorder && options.confFiles.isEmpty()) {
        return FilePath(options.scene.normalized());
    }
    const FilePath packed = folder / u"scene.pack";
    const ScenePack::Summary summary = ScenePack::write(*source.fileSystem, source.sceneFile,
                                                        filesTaken(source, recorder), options.confFiles, packed);
    if (summary.bytes > Net::MAX_FRAMED_BYTES) {
        throw Exception("The scene with its files takes " + Str::getFormatted(std::uint64_t(summary.bytes)) +
                        " bytes packed; distributed rendering sends at most " +
                        Str::getFormatted(std::uint64_t(Net::MAX_FRAMED_BYTES)) + " bytes to a render node");
    }
    const int referred = summary.files - 1 - options.confFiles.size();
    String text = "Distributed rendering: the scene goes to the render nodes in one pack with the " + toString(referred) +
                  (referred == 1 ? " file" : " files") + " it refers to";
    if (!options.confFiles.isEmpty()) {
        text += " and the settings files of -c";
    }
    logger.log(LogMessage(LogMessage::INFO, text + " (" + Str::getFormatted(std::uint64_t(summary.bytes)) + " bytes)"));
    return packed;
}

String passesText(std::uint64_t passes) {
    return toString(passes) + (passes == 1 ? u" pass" : u" passes");
}

/// Which nodes took part and what each gave, after the frame: one line per node handler and one
/// for this machine; a warning when no node took part.
void logSummary(Abstract::Logger& logger, const Array<DrNodeReport>& report, const NodeMessages& messages,
                const IStats& stats) {
    logger.log(LogMessage(LogMessage::INFO, u"Distributed rendering summary:"));
    int tookPart = 0;
    for (const DrNodeReport& node : report) {
        String line = "  render node " + node.name;
        if (!node.address.isEmpty() && node.address != node.name) {
            line += " (" + node.address + ")";
        }
        if (node.dumps > 0) {
            ++tookPart;
            line += ": " + passesText(std::uint64_t(node.passes)) + " in " + toString(node.dumps) +
                    (node.dumps == 1 ? u" image" : u" images");
            if (!node.failure.isEmpty()) {
                line += "; it " + node.failure;
            }
        } else {
            line += node.failure.isEmpty() ? String(u": took no part (it sent no image)") : " " + node.failure;
        }
        // The core's reason names what the node reported before it went.
        const String error = messages.lastError(node.name);
        if (!error.isEmpty() && !node.failure.contains("(it reported: " + error + ")")) {
            line += "; it reported: " + error;
        }
        logger.log(LogMessage(LogMessage::INFO, line));
    }
    const std::uint64_t all = stats.getCounter(IStats::PASSES);
    const std::uint64_t fromNodes = stats.getCounter(IStats::DR_PASSES);
    logger.log(LogMessage(LogMessage::INFO, "  this machine: " + passesText(all > fromNodes ? all - fromNodes : 0)));
    int lastImagesMs = -1;
    for (const DrNodeReport& node : report) {
        lastImagesMs = std::max(lastImagesMs, node.lastImagesMs);
    }
    if (lastImagesMs >= 0) {
        logger.log(LogMessage(LogMessage::INFO, "  the frame's end waited " + toString(lastImagesMs) +
                                                    " ms for the nodes' last images"));
    }
    if (tookPart == 0) {
        logger.log(LogMessage(LogMessage::WARNING,
                              report.isEmpty()
                                  ? String(u"Distributed rendering: no render node was found; the frame was rendered "
                                           u"on this machine alone")
                                  : String(u"Distributed rendering: no render node took part; the frame was rendered "
                                           u"on this machine alone")));
    }
}

/// The master's render once its logger exists; packFolder outlives the render.
void renderAsMasterWith(Render& render, const Options& options, std::unique_ptr<TemporaryDirectory>& packFolder) {
    StandaloneJob& job = render.job;
    RenderDriver& driver = RenderDriver::instance();
    SharedPtr<RecordingDirectoryVfs> recorder;
    const StandaloneEntry::SceneSource source = masterSource(options.scene, recorder);
    StandaloneEntry::prepareJob(job, source, options.confFiles);
    FilePath sent = FilePath(options.scene.normalized());
    // A signal that ends the program at once (outside the render, or a second one) takes the pack
    // and its folder.
    std::unique_ptr<Interruption::TemporaryFile> folderRemoval;
    std::unique_ptr<Interruption::TemporaryFile> packRemoval;
    if (!options.nodes.isEmpty() || options.discover) {
        packFolder = std::make_unique<TemporaryDirectory>("velmix-dr-");
        folderRemoval = std::make_unique<Interruption::TemporaryFile>(packFolder->path());
        packRemoval = std::make_unique<Interruption::TemporaryFile>(packFolder->path() / u"scene.pack");
        sent = sceneForNodes(options, source, recorder.get(), packFolder->path(), *job.logger);
    }

    IDistributedRender& dr = *job.core->getDistributedRender();
    Stack<String> nodes = options.nodes;
    if (options.discover) {
        job.logger->log(LogMessage(LogMessage::INFO, "Looking for render nodes (UDP broadcast on port " +
                                                         toString(int(DrWire::DISCOVERY_PORT)) + ")"));
        Array<DrNodeAddress> found;
        dr.discoverNodes(found, HOST_VERSION);
        const String warning = dr.getDiscoveryWarning();
        if (!warning.isEmpty()) {
            job.logger->log(LogMessage(LogMessage::WARNING, warning));
        }
        for (const DrNodeAddress& node : found) {
            job.logger->log(LogMessage(LogMessage::INFO, "Found render node " + node.address));
            nodes.push(node.address);
        }
        if (found.isEmpty()) {
            job.logger->log(LogMessage(LogMessage::INFO, u"Discovery found no render node yet; it looks again every 5 s "
                                                         u"while the frame renders"));
        }
    }
    DrJob drJob;
    drJob.nodes = Array<String>(nodes.size());
    for (int i = 0; i < nodes.size(); ++i) {
        drJob.nodes[i] = nodes[i];
    }
    drJob.frameBuffer = job.frameBuffer;
    drJob.logger = job.logger;
    drJob.scenePath = sent;
    drJob.searchNodes = options.discover;
    drJob.hostVersion = HOST_VERSION;
    drJob.frameName = u"0";
    const SharedPtr<NodeMessages> messages(new NodeMessages(*job.logger));
    drJob.messageCallback = messages;
    dr.beginRender(drJob);

    NoFbWindow window;
    driver.clearStopRequest();
    const std::int64_t start = nowMs();
    {
        const Interruption::StopScope stopOnSignal([&driver] { driver.requestStop(); });
        driver.run(window, true);
    }
    const std::int64_t frameMs = nowMs() - start;
    if (!options.nodes.isEmpty() || options.discover) {
        logSummary(*job.logger, dr.getLastFrameReport(), *messages, *job.core->getStats());
    }
    // Each output as Velmix writes it.
    OutputSaving::writeOutputs(options.outputs, job);
    std::cout << "Frame time: " << frameMs << " ms, passes from nodes: "
              << job.core->getStats()->getCounter(IStats::DR_PASSES) << "\n";
}

/// --pack: the scene with every file it refers to and the -c files, as the nodes would get it.
void writePack(const Options& options) {
    Render render;
    StandaloneJob& job = render.job;
    job.core = ICore::createInstance(u"Main");
    job.frameBuffer = job.core->createFrameBuffer();
    job.scene = job.core->createScene();
    render.standaloneLogger = new StandaloneLogger(job.core->getStats());
    job.logger = render.standaloneLogger;
    job.settings = new StandaloneSettings();
    RenderDriver::instance().job = &job;
    try {
        SharedPtr<RecordingDirectoryVfs> recorder;
        const StandaloneEntry::SceneSource source = masterSource(options.scene, recorder);
        StandaloneEntry::prepareJob(job, source, options.confFiles);
        // Written beside its name and renamed when complete: an earlier pack stays until then.
        const FilePath temporary(options.packFile.nativeStr() + ".part");
        const Interruption::TemporaryFile unfinished(temporary);
        const ScenePack::Summary summary = ScenePack::write(*source.fileSystem, source.sceneFile,
                                                            filesTaken(source, recorder.get()), options.confFiles, temporary);
        if (!Io::moveFile(temporary, options.packFile, Io::REPLACE_EXISTING)) {
            Io::removeFile(temporary);
            throw Exception("The pack cannot be written to " + options.packFile.nativeStr());
        }
        job.logger->log(LogMessage(LogMessage::INFO, "Packed " + options.packFile.nativeStr() + ": the scene and " +
                                                         toString(summary.files - 1) + " files, " +
                                                         Str::getFormatted(std::uint64_t(summary.bytes)) + " bytes"));
    } catch (const std::exception& e) {
        render.logFailure(e);
        throw;
    }
}

void renderAsMaster(const Options& options) {
    // An output that cannot be written fails now, not after the render.
    for (const OutputRequest& output : options.outputs) {
        OutputSaving::checkOutput(output.path);
    }
    // Outlives the render: handlers that discovery starts late still send the pack.
    std::unique_ptr<TemporaryDirectory> packFolder;
    Render render;
    StandaloneJob& job = render.job;
    job.core = ICore::createInstance(u"Main");
    job.frameBuffer = job.core->createFrameBuffer();
    job.scene = job.core->createScene();
    render.standaloneLogger = new StandaloneLogger(job.core->getStats());
    job.logger = render.standaloneLogger;
    job.settings = new StandaloneSettings();
    RenderDriver::instance().job = &job;
    StandaloneLogger* logger = render.standaloneLogger;
    const Interruption::LogScope signalLog([logger](const String& text) { logger->logToFile(text); });
    try {
        renderAsMasterWith(render, options, packFolder);
    } catch (const std::exception& e) {
        render.logFailure(e);
        throw;
    }
}

} // namespace

int run(const Array<String>& arguments) {
    std::setlocale(LC_ALL, "C");
    try {
        const Options options = parse(arguments);
        if (options.help) {
            std::cout << USAGE;
            std::cout.flush();
            return 0;
        }
        // The master stops at Ctrl-C or SIGTERM as the standalone renderer does: what was rendered
        // is written. Taken before any other thread exists; a node's renderer is ended by its node
        // server instead.
        struct Signals {
            bool taken;
            explicit Signals(bool master) : taken(master) {
                if (taken) {
                    Interruption::install();
                }
            }
            ~Signals() {
                if (taken) {
                    Interruption::uninstall();
                }
            }
        } signals(options.master || options.pack);
        {
            ICore::initLib(ApplicationId::HOST);
            RenderDriver::instance();
            StandaloneDescriptors::registerAll();
            struct Library {
                ~Library() {
                    RenderDriver::destroyInstance();
                    ICore::shutdownLib();
                }
            } library;
            if (options.pack) {
                writePack(options);
            } else if (options.master) {
                renderAsMaster(options);
            } else {
                renderAsNode(options);
            }
        }
        std::cout.flush();
        return Interruption::exitCode();
    } catch (const UsageError& e) {
        std::cerr << "ERROR: " << e.getMessage().toUtf8() << "\n";
        std::cout << "\n" << USAGE;
        std::cout.flush();
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << failureText(e).toUtf8() << "\n";
        return 1;
    }
}

} // namespace Velmix::DrRender

#include "standalone/StandaloneEntry.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/io/DirectoryVfs.h"
#include "base/io/FileSystem.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TextInputStream.h"
#include "base/platform/ipc/InterprocessEvent.h"
#include "base/system/CpuSpeedMonitor.h"
#include "core/api/FrameShape.h"
#include "core/api/ConfParser.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/PropertyValue.h"
#include "core/api/SceneExport.h"
#include "core/api/SettingIds.h"
#include "standalone/CommandLine.h"
#include "standalone/Console.h"
#include "base/system/Interruption.h"
#include "standalone/MaterialPreview.h"
#include "standalone/OutputSaving.h"
#include "standalone/PackFileVfs.h"
#include "standalone/RenderDriver.h"
#include "standalone/RenderProgress.h"
#include "standalone/SceneOutputPaths.h"
#include "standalone/SceneReading.h"
#include "standalone/StandaloneDescriptors.h"
#include "standalone/StandaloneJob.h"
#include "standalone/StandaloneLogger.h"
#include "standalone/StandaloneSettings.h"
#include "standalone/frameBuffers/NoFbWindow.h"
#include "standalone/frameBuffers/StandaloneDialogs.h"
#include "standalone/frameBuffers/WxFbWindow.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>

namespace Velmix::StandaloneEntry {

namespace {

const char* const USAGE_LINES[] = {
    "USAGE                                            ",
    "********************************************************************************",
    " Velmix -?",
    "    Prints this help.",
    "",
    " Velmix -confHelp",
    "    Prints a detailed list of settings for the .conf files.",
    "",
    " Velmix -mtlPreview",
    "    Starts the material editor preview mode. In this mode Velmix reads settings",
    "    and material config, and renders a preview for the material. This happens",
    "    in a loop until stdin is closed. 1 float, 2 ints, and string is read from ",
    "    stdin before the material definition: ",
    "        [quality] [resolutionX] [resolutionY] [filename]",
    "    Material definition is then read from stdin until \\0 is encountered. The ",
    "    file is rendered and saved to the specified filenames. End of rendering is",
    "    signalized by writing '.' on standard output. This can be repeated multiple",
    "    times.",
    "",
    " Velmix scene.scn [-c file.conf]... [-o output.jpg]... [-oAR output.exr] [-silent]",
    "    Standard rendering mode. Renders a single scene. \"scene.scn\" is the ",
    "    XML-based description of the scene. See docs/standalone.md and",
    "    docs/scene-files.md of Velmix Renderer for details. The options may stand",
    "    before or after the scene.",
    "    -c Specifies path to an additional configuration (.conf) file to be ",
    "       parsed and used for rendering. Settings from this file will override any",
    "       previous settings (for example from the .scn file). Several -c options",
    "       are applied in their order, so a later file overrides an earlier one.",
    "    -o Specifies an output file; several -o options write several outputs.",
    "       File format is automatically determined from file extension (exr, png,",
    "       jpg, jpeg, bmp, tga, tif, tiff, gif). If \"A\" (alpha) is added, alpha",
    "       will be saved in the image. If \"R\" (raw) is added, no tone mapping will",
    "       be applied. These two can be combined: -oAR saves the image with alpha,",
    "       but without tone mapping. Every file written is named after the render.",
    "    -silent Runs with no frame buffer displayed and does not wait for user to",
    "            close the window after rendering.",
    "********************************************************************************",
};

/// Whether runStandalone started the core library (the error path shuts it down).
bool g_libraryStarted = false;

// The sanitizer builds take everything down, so that their leak and race checks cover it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool LEAVE_TO_PROCESS_END = false;
#else
constexpr bool LEAVE_TO_PROCESS_END = true;
#endif

/// Set by runProcess: the process ends when the run does.
bool g_processEnds = false;
/// A render that went well in a process that ends with it leaves its core, frame buffer and scene,
/// and the library, to the end of the process: joining every worker thread and handing back every
/// buffer one by one takes longer than the end of the process does it.
bool g_leftToProcessEnd = false;

/// A value as a default-formatted output stream writes it.
template <typename T>
std::string streamed(const T& value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::string defaultText(const PropertyValue& value) {
    switch (value.getType()) {
    case PropertyValue::BOOL:
        return value.getBool() ? "true" : "false";
    case PropertyValue::VEC3: {
        const Float4 v = value.getVector();
        return streamed(v[0]) + " " + streamed(v[1]) + " " + streamed(v[2]);
    }
    case PropertyValue::STRING:
        return value.getString().toUtf8();
    case PropertyValue::INT:
        return streamed(value.getInt());
    default:
        return streamed(value.getFloat());
    }
}

/// The text of an error that ends the run.
String errorText(const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->getMessage() : String::fromUtf8(e.what());
}

void shutDownLibrary() {
    if (g_libraryStarted) {
        RenderDriver::destroyInstance();
        ICore::shutdownLib();
        g_libraryStarted = false;
    }
}

} // namespace

void printUsage(std::ostream& out) {
    out << "\n"
        << "Velmix Renderer - Standalone, version: " << ICore::getLibVersion().toUtf8() << "\n"
        << "BUILD_DATE: " << __DATE__ << " " << __TIME__ << ", internal color space: " << "Wide RGB" << "\n"
        << "Defines: ";
    if (Utils::isDevelopmentEnviro()) {
        out << " DEVEL_RUNTIME ";
    }
#ifdef VELMIX_LEGACY_CPU
    out << " LEGACY ";
#endif
    out << "\n\n";
    bool first = true;
    for (const char* line : USAGE_LINES) {
        out << (first ? "" : "\n") << line;
        first = false;
    }
    out << "\n\n";
}

void printConfHelp(std::ostream& out) {
    out << "Velmix Renderer Standalone - list of parameters:" << "\n";
    for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
        const PropertyDescriptor& d = *PropertyDescriptor::getNth(i);
        const char* typeWord = nullptr;
        switch (d.type) {
        case PropertyValue::INT:
            typeWord = "int    ";
            break;
        case PropertyValue::FLOAT:
            typeWord = "float  ";
            break;
        case PropertyValue::BOOL:
            typeWord = "bool   ";
            break;
        case PropertyValue::VEC3:
            typeWord = "vec3   ";
            break;
        case PropertyValue::STRING:
            typeWord = "string ";
            break;
        default:
            VELMIX_STOP();
        }
        out << typeWord << d.key.toUtf8() << "  (def: " << defaultText(d.defaultValue);
        if (d.type == PropertyValue::INT) {
            out << ", min: " << d.minValue.getInt() << ", max: " << d.maxValue.getInt();
        } else if (d.type == PropertyValue::FLOAT) {
            out << ", min: " << d.minValue.getFloat() << ", max: " << d.maxValue.getFloat();
        }
        out << ")" << "\n";
    }
}

void checkSceneFile(const FilePath& scene, bool packFile) {
    const Io::RegularFileContent checked = Io::checkRegularFile(
        scene, packFile ? std::numeric_limits<std::uint64_t>::max() : MAX_SCENE_FILE_BYTES, Io::LinkRule::FOLLOW);
    if (checked.status != Io::RegularFileStatus::READ && checked.status != Io::RegularFileStatus::MISSING) {
        throw Exception(u"Cannot read the scene file '" + scene.genericStr() + u"': " + String::fromUtf8(checked.reason));
    }
}

namespace {

/// Whether the scene path is a pack file, once it is known to be a regular file (opening a FIFO
/// or reading a device to find out would wait or read without end).
bool isPackScene(const FilePath& scene) {
    checkSceneFile(scene, true);
    return isPackFile(scene);
}

} // namespace

SceneSource sceneSourceOf(const FilePath& scene) {
    SceneSource source;
    if (isPackScene(scene)) {
        source.fileSystem = SharedPtr<Io::Abstract::VirtualFileSystem>(new PackFileVfs(scene));
        source.sceneFile = FilePath(u"export.scn");
        source.packFile = true;
    } else {
        checkSceneFile(scene, false);
        source.fileSystem = SharedPtr<Io::Abstract::VirtualFileSystem>(new Io::DirectoryVfs(FilePath(scene.parentDirectory())));
        source.sceneFile = FilePath(scene.fileName());
    }
    source.sceneFolder = FilePath(scene.parentDirectory());
    return source;
}

SceneSource chooseSceneSource(const CommandLine& commandLine) {
    const FilePath& scene = commandLine.scenePath;
    // A pack file given together with other arguments is read as a scene file.
    if (commandLine.argumentCount == 1 && isPackScene(scene)) {
        return sceneSourceOf(scene);
    }
    checkSceneFile(scene, false);
    SceneSource source;
    source.fileSystem = SharedPtr<Io::Abstract::VirtualFileSystem>(new Io::DirectoryVfs(FilePath(scene.parentDirectory())));
    source.sceneFile = FilePath(scene.fileName());
    source.sceneFolder = FilePath(scene.parentDirectory());
    return source;
}

void prepareJob(StandaloneJob& job, const SceneSource& source, const Stack<FilePath>& confFiles) {
    SceneReading::read(job, source.fileSystem, source.sceneFile);
    SceneOutputPaths::confine(*job.settings, source.sceneFolder, *job.logger);

    ConfParser confParser;
    for (const FilePath& confFile : confFiles) {
        const Io::RegularFileContent content =
            Io::readRegularFile(confFile, MAX_SETTINGS_FILE_BYTES, Io::LinkRule::FOLLOW);
        if (content.status == Io::RegularFileStatus::MISSING) {
            throw Exception::fileAccess(confFile);
        }
        if (content.status != Io::RegularFileStatus::READ) {
            throw Exception(u"Cannot read the settings file '" + confFile.genericStr() + u"': " +
                            String::fromUtf8(content.reason));
        }
        Io::TextInputStream in(
            AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(content.bytes.data(), std::int64_t(content.bytes.size()))),
            Io::TextEncoding::DETECT);
        confParser.parseInputStream(in, job.settings, ConfParserFlag::LOG_ERRORS_AND_CONTINUE, job.logger, confFile);
    }

    if (job.benchmark) {
        // The benchmark's result comes from the scene report; its images carry the stamp.
        job.settings->set(Setting::SYSTEM_SCENE_REPORT_FILE, PropertyValue(job.reportFile.nativeStr()));
        job.settings->set(Setting::RENDERSTAMP_USE, PropertyValue(true));
        // Other programs wait for this to know that the scene is read.
        InterprocessEvent parsed(u"VelmixStandaloneParsingFinished", InterprocessEvent::CREATE_OR_OPEN);
        parsed.set();
    }

    // The core reads the frame's settings once and shapes the frame buffer from them (a frame
    // too large for the memory is refused before anything is allocated for it).
    job.frame = job.core->setupFrame(job.settings, job.frameBuffer, job.renderElements, job.logger);
    job.frameBuffer->setRenderStamp(job.settings->get(Setting::RENDER_STAMP).getString(),
                                    job.settings->get(Setting::RENDERSTAMP_USE).getBool());
}

namespace {

/// The part of a scene render after the core objects and the logger exist.
void renderJob(const CommandLine& commandLine, const SceneSource& source, StandaloneJob& job,
               StandaloneLogger& logger) {
    for (const String& argument : commandLine.ignored) {
        job.logger->log(LogMessage(LogMessage::WARNING, u"Ignored argument '" + argument +
                                                            u"': no option of Velmix (Velmix -? prints the usage)"));
    }
    // Without a display the run is silent and says so.
    const bool noDisplay = !commandLine.silent && !WxFbWindow::available();
    if (noDisplay) {
        job.logger->log(LogMessage(LogMessage::INFO, u"No display: rendering without the frame-buffer window, "
                                                     u"as with -silent"));
    }
    const bool silent = commandLine.silent || noDisplay;
    // An output that cannot be written fails now, not after the render.
    for (const OutputRequest& output : commandLine.outputs) {
        OutputSaving::checkOutput(output.path);
    }

    prepareJob(job, source, commandLine.confFiles);

    // A frame that exports its scene renders no image (the core says where the scene went).
    const Optional<FilePath> exportFile =
        sceneExportFile(job.settings->get(Setting::SYSTEM_SCENE_EXPORT_PATH).getString());
    if (exportFile && !commandLine.outputs.isEmpty()) {
        job.logger->log(LogMessage(LogMessage::WARNING, u"No output (-o) is written: the frame exports its scene to '" +
                                                            exportFile->genericStr() +
                                                            u"' instead of rendering it (system.sceneExportPath)"));
    }
    // Only the window could save the image of a silent run without outputs; a benchmark's result
    // is its report.
    if (!exportFile && silent && commandLine.outputs.isEmpty() && !job.benchmark) {
        job.logger->log(LogMessage(LogMessage::WARNING, u"No output file (-o) given: this run without a window writes "
                                                        u"no image"));
    }

    RenderDriver& driver = RenderDriver::instance();
    NoFbWindow noWindow;
    std::unique_ptr<WxFbWindow> shown;
    if (!silent) {
        shown = std::make_unique<WxFbWindow>(job, driver);
    }
    Abstract::FbWindow& window = shown ? static_cast<Abstract::FbWindow&>(*shown) : noWindow;
    struct ErrorWindowScope {
        StandaloneLogger& logger;
        ~ErrorWindowScope() { logger.setErrorWindow(nullptr); }
    } errorWindowScope{logger};
    if (shown) {
        logger.setErrorWindow(job.core);
    }
    Console& console = logger.console();
    console.writeLine(String());
    console.writeLine(String());
    IStats* stats = job.core->getStats();
    // The benchmark samples the processor's speed while it renders.
    Utils::CpuSpeedMonitor cpuSpeed(1100);
    const bool benchmark = job.benchmark;
    driver.setWaitCallback(makeFunction<void()>([&console, &logger, stats, &cpuSpeed, benchmark] {
                               console.showStatus(RenderProgress::statusText(*stats, logger.progress()));
                               if (benchmark) {
                                   cpuSpeed.update();
                               }
                           }),
                           500);
    // The benchmark's result once its render has ended by itself: with the window still open, or
    // after a silent render.
    if (benchmark) {
        driver.setEndedByItselfCallback(makeFunction<void()>([&console, &cpuSpeed, &job] {
            console.clearStatus();
            StandaloneDialogs::showBenchmarkResult(job.skin, job.reportFile, cpuSpeed.getCurrentAverage() * 0.001,
                                                   std::cout);
            cpuSpeed.reset();
        }));
    }
    struct WaitCallbackReset {
        RenderDriver& driver;
        Console& console;
        ~WaitCallbackReset() {
            driver.setWaitCallback(SharedPtr<Function<void()>>(), 500);
            driver.setEndedByItselfCallback(SharedPtr<Function<void()>>());
            console.clearStatus();
        }
    } waitCallbackReset{driver, console};

    {
        // A first signal stops the render the way closing the window does: the outputs of what
        // was rendered are still written.
        driver.clearStopRequest();
        const Interruption::StopScope stopOnSignal([&driver] { driver.requestStop(); });
        driver.run(window, silent);

        if (job.saveOutputs && !exportFile) {
            OutputSaving::writeOutputs(commandLine.outputs, job);
        } else if (!job.saveOutputs && !commandLine.outputs.isEmpty()) {
            String names;
            for (const OutputRequest& output : commandLine.outputs) {
                names += (names.isEmpty() ? String() : String(u", ")) + u"'" + output.path.genericStr() + u"'";
            }
            job.logger->log(LogMessage(LogMessage::INFO, u"The render was cancelled: the outputs " + names +
                                                             u" were not written"));
        }
    }
    if (const Optional<String> failure = logger.writeFailure()) {
        throw Exception(failure.get());
    }
}

} // namespace

void renderScene(const CommandLine& commandLine, const SceneSource& source) {
    StandaloneJob job;
    RenderDriver& driver = RenderDriver::instance();

    // Everything made here goes in one fixed order on every way out: logger, settings, frame
    // buffer, scene, core; the driver forgets the job. A good render in a process that ends with
    // it stops after the settings (g_leftToProcessEnd).
    struct Teardown {
        StandaloneJob& job;
        RenderDriver& driver;
        ~Teardown() {
            driver.job = nullptr;
            delete job.logger;
            job.logger = nullptr;
            delete job.settings;
            job.settings = nullptr;
            if (job.core && g_processEnds && LEAVE_TO_PROCESS_END && std::uncaught_exceptions() == 0) {
                g_leftToProcessEnd = true;
                return;
            }
            if (job.core) {
                job.core->destroyFrameBuffer(job.frameBuffer);
                job.core->destroyScene(job.scene);
                ICore::destroyInstance(job.core);
            }
        }
    } teardown{job, driver};

    job.core = ICore::createInstance(u"Main");
    job.frameBuffer = job.core->createFrameBuffer();
    job.scene = job.core->createScene();
    auto* logger = new StandaloneLogger(job.core->getStats());
    job.logger = logger;
    job.settings = new StandaloneSettings();
    driver.job = &job;
    job.benchmark = source.packFile;

    // A signal's message reaches the log too (standard error has it already).
    const Interruption::LogScope signalLog([logger](const String& text) { logger->logToFile(text); });
    try {
        renderJob(commandLine, source, job, *logger);
    } catch (const std::bad_alloc& e) {
        // Which part of the run ran out of memory, and the size asked for when it is known.
        const int stage = logger->lastStage();
        const Exception outOfMemory(
            (stage > 0 ? u"Out of memory in the render stage \"" + StandaloneLogger::stageTitle(stage) + u"\""
                       : String(u"Out of memory while reading the scene and setting up the frame buffer")) +
            u": " + String::fromUtf8(e.what()));
        logger->logToFile(u"ERROR: " + outOfMemory.getMessage());
        throw outOfMemory;
    } catch (const std::exception& e) {
        // The error that ends the run is in the log as well as on standard error.
        logger->logToFile(u"ERROR: " + errorText(e));
        throw;
    }
}

int runStandalone(const Array<String>& arguments) {
    std::setlocale(LC_ALL, "C");
    ICore::initLib(ICore::is3zurevVersion() ? ApplicationId::HOST : ApplicationId(2));
    g_libraryStarted = true;

    Array<String> args = arguments;
    if (args.isEmpty()) {
        if (const Optional<String> chosen = StandaloneDialogs::askSceneFile()) {
            args = Array<String>{*chosen};
        }
    }
    RenderDriver::instance();
    StandaloneDescriptors::registerAll();

    const CommandLine commandLine = CommandLine::parse(args);
    switch (commandLine.mode) {
    case CommandLine::Mode::USAGE:
        printUsage(std::cout);
        break;
    case CommandLine::Mode::CONF_HELP:
        printConfHelp(std::cout);
        break;
    case CommandLine::Mode::MATERIAL_PREVIEW:
        // Relative file names of the definitions resolve against the folder the caller started
        // the program in. An error ends the process with exit code 1 through runProcess.
        MaterialPreview::run(std::cin, std::cout, Io::workingDirectory());
        break;
    case CommandLine::Mode::RENDER: {
        renderScene(commandLine, chooseSceneSource(commandLine));
        break;
    }
    }
    std::cout.flush();
    if (!g_leftToProcessEnd) {
        shutDownLibrary();
    }
    return 0;
}

int runProcess(int argc, char** argv) {
    // A write beyond the file-size limit fails and is reported like a full disk.
    Io::ignoreFileSizeSignal();
    // Before any other thread exists, so that every thread leaves the signals to their own thread.
    Interruption::install();
    struct SignalsUninstalled {
        ~SignalsUninstalled() { Interruption::uninstall(); }
    } signalsUninstalled;
    g_processEnds = true;
    const int code = runProcessBody(argc, argv);
    // A signal ends the run with its own code, also after the outputs were written.
    const int exitCode = Interruption::exitCode() != 0 ? Interruption::exitCode() : code;
    if (g_leftToProcessEnd) {
        // The outputs and the log file are written and closed; what the streams still hold goes
        // out, and the process ends without the library's shut-down and the static destructors.
        std::cout.flush();
        std::cerr.flush();
        std::clog.flush();
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

int runProcessBody(int argc, char** argv) {
    Array<String> arguments(argc > 1 ? argc - 1 : 0);
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        arguments[i - 1] = String::fromUtf8(argv[i]);
        // The preview loop serves another program: an error box would stall it.
        silent = silent || arguments[i - 1].equalsIgnoreCase(u"-silent") ||
                 arguments[i - 1].equalsIgnoreCase(u"-mtlPreview");
    }
    try {
        return runStandalone(arguments);
    } catch (const std::exception& e) {
        const String text = errorText(e);
        std::cerr << "ERROR: " << text.toUtf8() << "\n";
        std::cerr.flush();
        if (arguments.isEmpty()) {
            printUsage(std::cout);
            std::cout.flush();
        }
        if (!silent) {
            StandaloneDialogs::showErrorBox(text);
        }
        try {
            shutDownLibrary();
        } catch (...) {
        }
        return 1;
    }
}

} // namespace Velmix::StandaloneEntry

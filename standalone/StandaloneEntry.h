#pragma once
// The standalone renderer's entry: the command line to the saved outputs and the exit code.
//
// Modes: usage text, settings listing ("-confHelp"), material preview ("-mtlPreview",
// MaterialPreview.h) and scene render. A scene render builds one core ("Main") with its
// frame buffer and scene, the logger and the settings, reads the scene, applies the "-c" files,
// sets up the frame buffer, renders through the RenderDriver and writes the "-o" outputs.
// A pack file as the only argument asks for the benchmark, which this build does not have.
//
// Exit codes: 0 after every orderly end, 1 after an error, which is written to standard error as
// "ERROR: " + its text and a line end, followed by the usage text on standard output when the
// program got no argument at all. A "-c" or "-o" option without its file name is such an error;
// arguments that are no option get a warning and are ignored. Outside silent runs the error is also shown in a message box
// when a display is in use.
//
// Thread rules: the main thread only.

#include "base/common/Array.h"
#include "base/common/SharedPtr.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace Velmix {

struct CommandLine;
struct StandaloneJob;

namespace Io::Abstract {
class VirtualFileSystem;
}

namespace StandaloneEntry {

/// Where a scene render reads its files.
struct SceneSource {
    SharedPtr<Io::Abstract::VirtualFileSystem> fileSystem;
    /// The scene file's path inside the file system.
    FilePath sceneFile;
    /// The folder the scene's own settings may write into (scene export, scene report).
    FilePath sceneFolder;
    /// A pack file (benchmark run).
    bool packFile = false;
};

/// The whole process: the signals taken (Interruption), arguments as UTF-8 texts, the error
/// handler, the exit code (130 or 143 after SIGINT or SIGTERM). After a scene render that went
/// well (its outputs and log written) it ends the process itself, with the exit code, once the
/// standard streams are flushed: the core, its threads and the library are left to the end of
/// the process (the sanitizer builds take them down and return).
int runProcess(int argc, char** argv);
/// The same without taking the signals.
int runProcessBody(int argc, char** argv);

/// The body: library start-up, mode, library shut-down. Returns 0; errors throw.
int runStandalone(const Array<String>& arguments);

/// Banner and usage text.
void printUsage(std::ostream& out);

/// "Velmix Renderer Standalone - list of parameters:" and one line per registered setting.
void printConfHelp(std::ostream& out);

/// The largest XML scene file read (meshes live in files of their own) and the largest settings
/// (.conf) file: far beyond any real one, so that a runaway file is refused at once. A pack file
/// is read in parts as its entries are needed and has no limit.
constexpr std::uint64_t MAX_SCENE_FILE_BYTES = std::uint64_t(1) << 30;
constexpr std::size_t MAX_SETTINGS_FILE_BYTES = std::size_t(16) << 20;

/// Refuses, before anything opens it, a scene path that names no regular file (a folder, a
/// device, a FIFO; a link is followed to what it names), and when packFile is false a file over
/// MAX_SCENE_FILE_BYTES: "Cannot read the scene file '<path>': <reason>". A missing file is left
/// to the scene reader, which says so.
void checkSceneFile(const FilePath& scene, bool packFile);

/// A pack file when it is the only argument and is one; otherwise the scene's folder. The scene
/// path is checked first (checkSceneFile).
SceneSource chooseSceneSource(const CommandLine& commandLine);

/// Reads the source's scene into the job (whose core objects, settings and logger exist), keeps
/// the scene's own output settings inside its folder, applies the settings files in order and
/// sets the frame buffer up for the render.
void prepareJob(StandaloneJob& job, const SceneSource& source, const Stack<FilePath>& confFiles);
/// The source of a scene path: a pack file when it is one, else the scene's folder; the path is
/// checked first (checkSceneFile).
SceneSource sceneSourceOf(const FilePath& scene);
/// A scene render of the source with the command line's settings files, silence and outputs.
/// Every output is checked before the scene is read; one that fails after the render does not
/// keep the others from being written (the run then fails with every failure). The error that
/// ends the run goes to the log as well. Needs the core library started and the standalone's
/// settings registered.
void renderScene(const CommandLine& commandLine, const SceneSource& source);

} // namespace StandaloneEntry
} // namespace Velmix

#pragma once
// Keeps the files a scene's own settings ask the core to write (the scene export and the scene
// report) inside the scene's folder: a scene comes from outside and must not choose where on the
// machine its render writes. Settings files given on the command line are applied afterwards and
// may point anywhere.

namespace Velmix {

class FilePath;

namespace Abstract {
class Logger;
class Settings;
} // namespace Abstract

namespace SceneOutputPaths {

/// For system.sceneExportPath and system.sceneReportFile: a relative path is taken relative to
/// sceneFolder (empty: the current directory) and stored as the absolute path; a path that, with
/// links and ".." resolved, lies outside the folder is reported as a warning and cleared. Blank
/// values are left alone.
void confine(Abstract::Settings& settings, const FilePath& sceneFolder, Abstract::Logger& logger);

} // namespace SceneOutputPaths
} // namespace Velmix

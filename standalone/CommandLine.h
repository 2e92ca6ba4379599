#pragma once
// The standalone renderer's command line: which mode runs, and for a scene render the scene,
// "-silent", the "-c" settings files and the "-o" outputs.
//
// Rules: the first three modes need exactly one argument ("/?", "-?", "-h", "-help", "--help" or
// "/help" in any case: usage; "-confHelp": settings listing; "-mtlPreview": material preview);
// anything else renders. "-silent" anywhere (any case) makes the run silent. Every argument is
// tested as an option: "-c" (any case) names a settings file, and an argument that begins with
// "-o" (any case) an output, with alpha when it contains "a" and linear when it contains "r"; the
// value after an option is tested as an option too. Such an option as the last argument has no
// value and is refused. The scene is the first argument that is neither an option nor an
// option's value and does not begin with "-", so options may stand before it or after it; the
// arguments without a scene are refused. Any other argument is ignored, and listed for a warning.

#include "base/common/Array.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

namespace Velmix {

struct OutputRequest {
    FilePath path;
    /// Not "r": colour-mapped.
    bool colorMapped = true;
    bool alpha = false;

    bool operator==(const OutputRequest&) const = default;
};

struct CommandLine {
    enum class Mode { USAGE, CONF_HELP, MATERIAL_PREVIEW, RENDER };

    Mode mode = Mode::RENDER;
    int argumentCount = 0;
    bool silent = false;
    /// The first argument that is no option nor an option's value, or "export.scn" without
    /// arguments.
    FilePath scenePath;
    /// In argument order.
    Stack<FilePath> confFiles;
    /// In argument order.
    Stack<OutputRequest> outputs;
    /// Arguments that are neither the scene, an option nor an option's value, in order.
    Stack<String> ignored;

    /// Throws Exception for a "-c" or "-o" option without its value, and for arguments without a
    /// scene.
    static CommandLine parse(const Array<String>& arguments);
};

} // namespace Velmix

#include "standalone/CommandLine.h"

#include "base/common/Exception.h"
#include "base/common/Optional.h"

namespace Velmix {

CommandLine CommandLine::parse(const Array<String>& arguments) {
    CommandLine result;
    const int count = arguments.size();
    result.argumentCount = count;

    if (count == 1) {
        const String& only = arguments[0];
        if (only == String(u"/?") || only == String(u"-?") || only.equalsIgnoreCase(u"-h") ||
            only.equalsIgnoreCase(u"-help") || only.equalsIgnoreCase(u"--help") || only.equalsIgnoreCase(u"/help")) {
            result.mode = Mode::USAGE;
            return result;
        }
        if (only.equalsIgnoreCase(u"-confHelp")) {
            result.mode = Mode::CONF_HELP;
            return result;
        }
        if (only.equalsIgnoreCase(u"-mtlPreview")) {
            result.mode = Mode::MATERIAL_PREVIEW;
            return result;
        }
    }

    for (int i = 0; i < count; ++i) {
        if (arguments[i].equalsIgnoreCase(u"-silent")) {
            result.silent = true;
        }
    }
    // The scene is the first argument that is neither an option nor an option's value, so that
    // options may come before it too; a value is used even when it is an option too.
    Optional<String> scene;
    bool valueOfPrevious = false;
    for (int i = 0; i < count; ++i) {
        const String option = arguments[i].toLower();
        const bool conf = option == String(u"-c");
        const bool output = option.startsWith(u"-o");
        if ((conf || output) && i + 1 == count) {
            throw Exception(u"The option " + arguments[i] + u" needs a file name after it (Velmix -? prints the usage)");
        }
        if (conf) {
            result.confFiles.push(FilePath(arguments[i + 1]));
        }
        if (output) {
            result.outputs.push(OutputRequest{FilePath(arguments[i + 1]), !option.contains(u"r"), option.contains(u"a")});
        }
        if (!valueOfPrevious && !conf && !output && option != String(u"-silent")) {
            // An unknown option before the scene is no scene.
            if (!scene && !arguments[i].startsWith(u"-")) {
                scene = arguments[i];
            } else {
                result.ignored.push(arguments[i]);
            }
        }
        valueOfPrevious = conf || output;
    }
    if (count > 0 && !scene) {
        throw Exception(String(u"No scene file among the arguments: Velmix SCENE [-c FILE.conf]... [-o FILE]... "
                               u"[-silent], the options before or after the scene (Velmix -? prints the usage)"));
    }
    result.scenePath = FilePath(scene ? *scene : String(u"export.scn"));
    return result;
}

} // namespace Velmix

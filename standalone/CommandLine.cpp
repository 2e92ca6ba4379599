#include "standalone/CommandLine.h"

#include "base/common/Exception.h"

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

    result.scenePath = FilePath(count > 0 ? arguments[0] : String(u"export.scn"));
    for (int i = 0; i < count; ++i) {
        if (arguments[i].equalsIgnoreCase(u"-silent")) {
            result.silent = true;
        }
    }
    // Argument 0 is the scene whatever it holds; a value is used even when it is an option too.
    bool valueOfPrevious = true;
    for (int i = 0; i < count; ++i) {
        const String option = arguments[i].toLower();
        const bool conf = option == String(u"-c");
        const bool output = option.startsWith(u"-o");
        if ((conf || output) && i > 0 && i + 1 == count) {
            throw Exception(u"The option " + arguments[i] + u" needs a file name after it (Velmix -? prints the usage)");
        }
        if (conf && i + 1 < count) {
            result.confFiles.push(FilePath(arguments[i + 1]));
        }
        if (output && i + 1 < count) {
            result.outputs.push(OutputRequest{FilePath(arguments[i + 1]), !option.contains(u"r"), option.contains(u"a")});
        }
        if (!valueOfPrevious && !conf && !output && option != String(u"-silent")) {
            result.ignored.push(arguments[i]);
        }
        valueOfPrevious = conf || output;
    }
    return result;
}

} // namespace Velmix

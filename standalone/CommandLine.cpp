#include "standalone/CommandLine.h"

namespace Velmix {

CommandLine CommandLine::parse(const Array<String>& arguments) {
    CommandLine result;
    const int count = arguments.size();
    result.argumentCount = count;

    if (count == 1) {
        const String& only = arguments[0];
        if (only == String(u"/?") || only == String(u"-?") || only.equalsIgnoreCase(u"/help")) {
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
    for (int i = 0; i + 1 < count; ++i) {
        const String option = arguments[i].toLower();
        if (option == String(u"-c")) {
            result.confFiles.push(FilePath(arguments[i + 1]));
        }
        if (option.startsWith(u"-o")) {
            result.outputs.push(OutputRequest{FilePath(arguments[i + 1]), !option.contains(u"r"), option.contains(u"a")});
        }
    }
    return result;
}

} // namespace Velmix

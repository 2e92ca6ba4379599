// The scripting interfaces as a script sees them: `showInterface VelmixFp` in fakehost lists every
// published function with its parameters and the plug-in's descriptions of them.

#include "base/io/TemporaryDirectory.h"
#include "hostplugin/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Velmix {
namespace {

struct Parameter {
    const char* name;
    const char* type;
    const char* description;
};

struct Function {
    const char* result;
    const char* name;
    const char* description;
    std::vector<Parameter> parameters;
};

/// The listing fakehost prints for an interface of these functions.
std::string listing(const std::string& head, const std::vector<Function>& functions) {
    std::string text = head;
    for (const Function& f : functions) {
        text += std::string("\n  <") + f.result + ">" + f.name;
        for (const Parameter& p : f.parameters) {
            text += std::string(" <") + p.type + ">" + p.name;
        }
        text += std::string(": ") + f.description;
        for (const Parameter& p : f.parameters) {
            text += std::string("\n    ") + p.name + ": " + p.description;
        }
    }
    return text + "\n";
}

TEST(ScriptingDescriptions, TheInterfacesArePublishedWithTheirDescriptions) {
    const Parameter exrFilename{"exrFilename", "string", ".EXR Filename to load/save"};
    const std::vector<Function> functions = {
        {"integer", "showVfb", "Show Virtual Frame Buffer", {{"show", "boolean", "show"}}},
        {"integer", "resumeRender", "Resume rendering from last VFB", {}},
        {"integer", "loadAndResume", "Load VFB from disk and resume rendering", {exrFilename}},
        {"integer", "dumpVfb", "Dump VFB to disk (suspend render)", {exrFilename}},
        {"integer", "parseViewexp_INTERNAL", "parseViewexp_INTERNAL",
         {{"viewExp", "maxObject", "viewExp"}, {"outCamera", "maxObject", "outCamera"}}},
        {"integer", "setDisplayedChannel", "Set displayed render channel", {{"channel", "integer", "Channel to display"}}},
        {"value", "getVfbContent", "Get contents of VFB",
         {{"channel", "integer", "VFB channel to use"}, {"toneMapping", "boolean", "use tonemapping?"},
          {"renderStamp", "boolean", "use renderstamp?"}}},
        {"integer", "resetSettings", "Reset renderer settings", {}},
        {"integer", "renderElements", "Render elements only", {{"useAntialiasing", "boolean", "Use antialiasing"}}},
        {"integer", "exportScene", "Export scene to standalone format",
         {{"filename", "string", "Filename where to export"}, {"renderImmediately", "boolean", "Render Immediately"}}},
        {"string", "getVelmixVersion", "Returns a string with the Velmix version", {}},
        {"double", "getStatistic", "Returns one of the scene statistics",
         {{"statisticId", "integer", "ID of the statistic to return"}}},
        {"color", "getBlackbodyColor",
         "Returns temperature of black body emission for an object with given kelvin temperature. Returned values are "
         "in sRGB linear space (without gamma correction)",
         {{"temperature", "float", "Kelvin temperature"}}},
        {"integer", "loadDrIpFile", "Load IP addresses from a text file", {{"filename", "string", "Filename to read"}}},
        {"integer", "startInteractive", "Start interactive rendering", {}},
        {"integer", "startInteractiveDocked", "Start interactive rendering", {}},
        {"integer", "stopRender", "stopRender", {}},
    };
    TemporaryDirectory folder("velmix-scripting-");
    const std::string command = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " +
                                Testing::shellQuoted(folder.path().nativeUtf8() + "/config") + " --load " +
                                Testing::shellQuoted(VELMIX_MAX_PLUGIN) + " --call " +
                                Testing::shellQuoted("showInterface VelmixFp") + " --call " +
                                Testing::shellQuoted("showInterface VelmixFpTest");
    const Testing::ProgramRun run = Testing::runProgram(command);
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string expected = listing("Interface VelmixFp: VelmixFp", functions);
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Interface VelmixFpTest: VelmixTest\n  <void>dummy: Show Virtual Frame Buffer\n"),
              std::string::npos)
        << run.output;
}

} // namespace
} // namespace Velmix

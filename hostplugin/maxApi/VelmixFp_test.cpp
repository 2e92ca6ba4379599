// The scripting interfaces VelmixFp and VelmixFpTest, called as scripts call them: through
// `fakehost --call` with both plug-ins loaded. One table holds every published function with the
// result code it answers in each situation; the node-list parsing runs in-process.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/registry/RegistryStore.h"
#include "core/api/CameraData.h"
#include "host/ui/Viewports.h"
#include "hostplugin/maxApi/VelmixFp.h"
#include "hostplugin/maxApi/VelmixFpTest.h"
#include "hostplugin/maxApi/VelmixPb.h"
#include "hostplugin/settings/DrSlaveList.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/ui/Widgets.h"
#include "hostplugin/velmixApi/PendingRenderRequests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

/// One published call and the result line it prints (a regular expression).
struct Call {
    std::string expression;
    std::string result;
};

class ScriptingTest : public ::testing::Test {
public:
    void SetUp() override { folder = directory.native().string(); }

    /// fakehost with both plug-ins and the product's renderer (unless asked otherwise), a small
    /// lit scene and then the calls; the registry of the run is this test's own.
    ProgramRun fakehost(const std::vector<std::string>& calls, bool velmixRenderer = true) const {
        std::string line = "XDG_CONFIG_HOME=" + shellQuoted(folder + "/xdg") + " " + VELMIX_FAKEHOST_EXE +
                           " --config-dir " + shellQuoted(folder + "/cfg") + " --load " +
                           shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
        if (velmixRenderer) {
            line += " --renderer VelmixRenderer";
        }
        for (const std::string& c : sceneCalls(velmixRenderer)) {
            line += " --call " + shellQuoted(c);
        }
        for (const std::string& c : calls) {
            line += " --call " + shellQuoted(c);
        }
        return runProgram(line);
    }
    static std::vector<std::string> sceneCalls(bool velmixRenderer = true) {
        std::vector<std::string> calls = {"fakehost.createSphere(\"Ball\", 10)",
                "fakehost.createCamera(\"Cam\", 0.8)",
                "fakehost.moveNode(\"Cam\", [0, -80, 0])",
                "fakehost.lookAt(\"Cam\", [0, 0, 0])",
                "fakehost.setBackground([0.2, 0.3, 0.6])",
                "fakehost.setRenderSize(64, 48)"};
        if (velmixRenderer) {
            calls.push_back("fakehost.setRendererParameter(\"progressive.passLimit\", \"2\")");
            calls.push_back("fakehost.setRendererParameter(\"system.numThreads\", \"2\")");
        }
        return calls;
    }
    /// The result lines of the calls after the scene's (log lines and the lines of calls run
    /// during a render left out).
    static std::vector<std::string> results(const std::string& output, bool velmixRenderer = true) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Velmix Renderer Log", 0) == 0 || line.rfind("Loaded ", 0) == 0 ||
                line.rfind("during render: ", 0) == 0 || line.rfind("Running standalone...", 0) == 0 ||
                line.rfind("Render output [", 0) == 0 || line.rfind("Cannot write render output", 0) == 0) {
                continue;
            }
            lines.push_back(line);
        }
        const std::size_t scene = sceneCalls(velmixRenderer).size();
        return lines.size() >= scene ? std::vector<std::string>(lines.begin() + long(scene), lines.end())
                                     : std::vector<std::string>();
    }
    /// Runs the table in one fakehost and checks every result line.
    void runTable(const std::vector<Call>& table, bool velmixRenderer = true) const {
        std::vector<std::string> calls;
        for (const Call& c : table) {
            calls.push_back(c.expression);
        }
        const ProgramRun run = fakehost(calls, velmixRenderer);
        ASSERT_EQ(run.code, 0) << run.output;
        const std::vector<std::string> lines = results(run.output, velmixRenderer);
        ASSERT_EQ(lines.size(), table.size()) << run.output;
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(table[i].result)))
                << table[i].expression << " answered " << lines[i] << ", expected " << table[i].result;
        }
    }
    /// The "during render: ..." lines, in order.
    static std::vector<std::string> duringRender(const std::string& output) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("during render: ", 0) == 0) {
                lines.push_back(line.substr(15));
            }
        }
        return lines;
    }
    /// A program that writes its arguments, one a line, to the file named (the program is a
    /// test double of the standalone renderer).
    void writeRecorder(const std::string& path, const std::string& record) const {
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << "'\n";
        ::chmod(path.c_str(), 0755);
    }
    /// Records the standalone's install folder as the installer does.
    void installStandalone(const std::string& installFolder) const {
        RegistryStore store(FilePath(String::fromUtf8(folder + "/xdg/velmix/registry")));
        RegistryStore::Value value;
        value.name = "StandaloneInstallPath";
        value.type = RegistryStore::TYPE_SZ;
        value.data = RegistryStore::stringData(String::fromUtf8(installFolder));
        ASSERT_TRUE(store.write("HKEY_CURRENT_USER\\SOFTWARE\\VelmixRenderer", value));
    }
    bool exists(const std::string& path) const { return Io::fileExists(FilePath(String::fromUtf8(path))); }
    /// Waits (generously) for a file that a detached program writes.
    bool waitFor(const std::string& path) const {
        for (int i = 0; i < 600 && !exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return exists(path);
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TestDirectory directory;
    std::string folder;
};

const std::string NUMBER = "[0-9.e+]+";
const std::string NEAR_ONE = "(1|0\\.99[0-9]*)";

TEST_F(ScriptingTest, EveryPublishedFunctionAnswersItsResultCodes) {
    const std::string dump = folder + "/dump.exr";
    std::ofstream(folder + "/nodes.txt") << "10.0.0.1 (alpha)\r\n10.0.0.2\r\n";
    // In this order: before any render, a render, after it, during an interactive session.
    const std::vector<Call> table = {
        // Nothing renders yet.
        {"VelmixFp.stopRender()", "1"},
        {"VelmixFp.getStatistic(4)", "0"},  // no samples: divided by 1
        {"VelmixFp.getStatistic(7)", "nan"},
        {"VelmixFp.getStatistic(-1)", "nan"},
        {"VelmixFp.getBlackbodyColor(1000)", "\\[1, " + NUMBER + ", " + NUMBER + "\\]"},
        {"VelmixFp.getBlackbodyColor(99000)", "\\[" + NUMBER + ", " + NUMBER + ", 1\\]"},
        {"VelmixFp.getBlackbodyColor(999.9)", "\\[nan, nan, nan\\]"},
        {"VelmixFp.getBlackbodyColor(99000.1)", "\\[nan, nan, nan\\]"},
        {"VelmixFp.getVelmixVersion()",
         "\".+, build timestamp: [A-Z][a-z]{2} [ 0-9]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\""},
        {"VelmixFp.startInteractiveDocked()", "3"},  // no docked panel
        {"VelmixFp.setDisplayedChannel(-1)", "1"},
        {"VelmixFp.showVfb(true)", "1"},  // the host's own window (fakehost has none) refuses
        {"VelmixFp.dumpVfb(\"" + folder + "/none/dump.exr\")", "1"},  // no such folder
        // Renders.
        {"VelmixFp.renderElements(true)", "0"},
        {"VelmixFp.resumeRender()", "0"},
        {"VelmixFp.getStatistic(0)", "[1-9][0-9]*"},
        {"VelmixFp.getStatistic(1)", "[1-9][0-9]*"},  // the ball's triangles
        {"VelmixFp.getStatistic(3)", NUMBER},
        {"VelmixFp.getStatistic(5)", NUMBER},
        {"VelmixFp.getStatistic(6)", NUMBER},
        {"VelmixFp.dumpVfb(\"" + dump + "\")", "0"},
        {"VelmixFp.loadAndResume(\"" + dump + "\")", "0"},
        // The frame: the ball in the middle, opaque; no render elements, so channel 2 is out of range.
        {"VelmixFp.getVfbContent(0, false, false)", "bitmap 64x48, centre \\[.*\\]"},
        {"VelmixFp.getVfbContent(1, true, false)",
         "bitmap 64x48, centre \\[" + NEAR_ONE + ", " + NEAR_ONE + ", " + NEAR_ONE + ", " + NEAR_ONE + "\\]"},
        {"VelmixFp.getVfbContent(2, false, false)", "undefined"},
        {"VelmixFp.setDisplayedChannel(1)", "0"},
        {"VelmixFp.setDisplayedChannel(2)", "1"},
        {"VelmixFp.exportScene(\"\", false)", "1"},
        {"VelmixFp.exportScene(\"" + folder + "/export/a.scn\", false)", "0"},
        {"VelmixFp.exportScene(\"" + folder + "/export/a.scn\", true)", "2"},  // no standalone installed
        {"VelmixFp.loadDrIpFile(\"" + folder + "/nodes.txt\")", "0"},
        {"VelmixFp.loadDrIpFile(\"" + folder + "/missing.txt\")", "1"},
        {"VelmixFp.resetSettings()", "0"},
        // An interactive session: calls made while it runs, then the stop that ends it.
        {"fakehost.setRendererParameter(\"progressive.passLimit\", \"2\")", "OK"},
        {"VelmixFpTest.callDuringRender(1, \"VelmixFp.startInteractive()\")", "true"},
        {"VelmixFpTest.callDuringRender(1, \"VelmixFp.renderElements(false)\")", "true"},
        {"VelmixFpTest.callDuringRender(1, \"VelmixFp.exportScene(\\\"" + folder + "/export/b.scn\\\", false)\")",
         "true"},
        {"VelmixFpTest.callDuringRender(1, \"VelmixFp.resumeRender()\")", "true"},
        {"VelmixFpTest.callDuringRender(1, \"VelmixFp.stopRender()\")", "true"},
        {"VelmixFp.startInteractive()", "0"},
        {"VelmixFp.stopRender()", "1"},  // the session ended
        {"VelmixFpTest.dummy()", "OK"},
    };
    runTable(table);
    EXPECT_TRUE(exists(dump));
    EXPECT_TRUE(exists(folder + "/export/a.scn"));
    EXPECT_FALSE(exists(folder + "/export/a.scn.previous"));  // the older export, set aside, is gone
    EXPECT_FALSE(exists(folder + "/export/b.scn"));

    // The codes of the calls made during the session: a second session and the host renders are
    // refused while it runs; the stop is taken.
    const ProgramRun again = fakehost({"VelmixFpTest.callDuringRender(1, \"VelmixFp.startInteractive()\")",
                                       "VelmixFpTest.callDuringRender(1, \"VelmixFp.renderElements(false)\")",
                                       "VelmixFpTest.callDuringRender(1, \"VelmixFp.loadAndResume(\\\"\\\")\")",
                                       "VelmixFpTest.callDuringRender(1, \"VelmixFp.stopRender()\")",
                                       "VelmixFp.startInteractive()"});
    ASSERT_EQ(again.code, 0) << again.output;
    EXPECT_EQ(duringRender(again.output), (std::vector<std::string>{"2", "3", "3", "0"})) << again.output;
}

TEST_F(ScriptingTest, WithAnotherRendererTheOperationsAnswerTheirCodes) {
    runTable({{"fakehost.rendererClass()", "\"Background Renderer\""},
              {"VelmixFp.resumeRender()", "1"},
              {"VelmixFp.loadAndResume(\"x.exr\")", "1"},
              {"VelmixFp.resetSettings()", "1"},
              {"VelmixFp.renderElements(true)", "1"},
              {"VelmixFp.exportScene(\"" + folder + "/a.scn\", true)", "1"},
              {"VelmixFp.loadDrIpFile(\"" + folder + "/nodes.txt\")", "2"},
              {"VelmixFp.startInteractive()", "1"},
              {"VelmixFp.startInteractiveDocked()", "1"},
              {"VelmixFp.stopRender()", "1"},
              {"VelmixFp.getStatistic(4)", "0"}},
             false);
}

TEST_F(ScriptingTest, FailedRendersAndUnpublishedFunctionsAreReported) {
    // A render whose output cannot be written did not complete: the wrappers say so.
    runTable({{"fakehost.setRenderOutput(\"" + folder + "/none/out.png\")", "OK"},
              {"VelmixFp.renderElements(true)", "4"},
              {"VelmixFp.resumeRender()", "4"},
              {"VelmixFp.exportScene(\"" + folder + "/export/a.scn\", false)", "0"}});  // an export writes no image
    // An export that cannot be written (its folder is a file) fails the render.
    std::ofstream(folder + "/file") << "a file, not a folder";
    runTable({{"VelmixFp.exportScene(\"" + folder + "/file/a.scn\", false)", "4"}});

    // parseViewexp_INTERNAL is published but not run from scripts; too few arguments fail.
    const ProgramRun view = fakehost({"VelmixFp.parseViewexp_INTERNAL(undefined, undefined)"});
    EXPECT_EQ(view.code, 1);
    EXPECT_NE(view.output.find("VelmixFp.parseViewexp_INTERNAL: the interface runs no such function"),
              std::string::npos)
        << view.output;
    const ProgramRun few = fakehost({"VelmixFp.getVfbContent(0)"});
    EXPECT_EQ(few.code, 1);
    EXPECT_NE(few.output.find("getVfbContent takes 3 argument(s), 1 given"), std::string::npos) << few.output;
}

TEST_F(ScriptingTest, ExportAndRenderStartsOnlyTheInstalledStandaloneWithTheSceneAsOneArgument) {
    // A program planted in the export folder under the first name the search once tried.
    const std::string exportFolder = folder + "/export";
    Io::createDirs(FilePath(String::fromUtf8(exportFolder)));
    writeRecorder(exportFolder + "/Velmix_Release.exe", folder + "/planted.txt");
    const std::string install = folder + "/install";
    Io::createDirs(FilePath(String::fromUtf8(install)));
    installStandalone(install);

    // Names a shell would expand or split, each passed as it is.
    const std::vector<std::string> names = {"a $(touch " + folder + "/expanded) b.scn", "it's \"quoted\".scn",
                                            "100% `done`.scn", "plain.scn"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string record = folder + "/args" + std::to_string(i) + ".txt";
        writeRecorder(install + "/Velmix", record);
        const std::string scene = exportFolder + "/" + names[i];
        std::string escaped;
        for (char c : scene) {
            if (c == '"' || c == '\\') {
                escaped += '\\';
            }
            escaped += c;
        }
        const ProgramRun run = fakehost({"VelmixFp.exportScene(\"" + escaped + "\", true)"});
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(results(run.output), std::vector<std::string>{"0"}) << run.output;
        EXPECT_NE(run.output.find("Running standalone..."), std::string::npos);
        EXPECT_TRUE(exists(scene));
        ASSERT_TRUE(waitFor(record));
        // Written by the program at its end: wait until the line is complete.
        for (int k = 0; k < 100 && read(record).find('\n') == std::string::npos; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(read(record), scene + "\n");
    }
    EXPECT_FALSE(exists(folder + "/planted.txt"));
    EXPECT_FALSE(exists(folder + "/expanded"));

    // An installed folder without the program is no installed standalone.
    ::unlink((install + "/Velmix").c_str());
    runTable({{"VelmixFp.exportScene(\"" + exportFolder + "/again.scn\", true)", "2"}});
    EXPECT_FALSE(exists(folder + "/planted.txt"));
}

TEST_F(ScriptingTest, TheTestInterfaceRendersWithAScaledPassLimitAndWritesItsFiles) {
    const std::string raw = folder + "/raw.exr";
    const std::string mapped = folder + "/mapped.png";
    runTable({{"fakehost.setRendererParameter(\"progressive.passLimit\", \"8\")", "OK"},
              {"VelmixFpTest.renderToFiles(0.25, \"" + raw + "\", \"" + mapped + "\")", "\"64x48\""},
              {"VelmixFp.getStatistic(0)", "2"},
              {"VelmixFpTest.loadColorTable(\"" + mapped + "\")", "3072"},
              {"VelmixFpTest.renderToFiles(0.01, \"" + raw + "\", \"" + mapped + "\")", "\"64x48\""},
              {"VelmixFp.getStatistic(0)", "1"},
              {"VelmixFpTest.renderAndExport(1, \"" + folder + "/test\")", "true"},
              {"VelmixFpTest.dummy()", "OK"}});
    EXPECT_TRUE(exists(raw));
    EXPECT_TRUE(exists(folder + "/test/export.scn"));
    EXPECT_TRUE(exists(folder + "/test/stats.xml"));
    // The export path was emptied after the test render: a later render exports nothing.
    runTable({{"fakehost.renderFrame(0)", "true"}});
    EXPECT_FALSE(exists(folder + "/cfg/export.scn"));
    const ProgramRun loaded = fakehost({"VelmixFpTest.loadColorTable(\"" + folder + "/missing.png\")"});
    EXPECT_EQ(loaded.code, 1) << loaded.output;
}

TEST_F(ScriptingTest, ChooseDirectoryAnswersTheHostsFolderChoiceAndForgetsItWhenCancelled) {
    // The folder dialog answers what --file-choice set, in the order of the options.
    const std::string chosen = folder + "/my folder/with 'quotes' $(x)";
    const std::string call = "VelmixFpTest.chooseDirectory(\"Pick a folder\", \"" + folder + "\")";
    std::string line = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                       " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --renderer VelmixRenderer";
    line += " --call " + shellQuoted(call);                                          // no choice: cancelled
    line += " --file-choice " + shellQuoted(chosen) + " --call " + shellQuoted(call); // chosen
    line += " --call " + shellQuoted(call);                                          // chosen again
    line += " --file-choice '' --call " + shellQuoted(call);                         // cancelled
    const ProgramRun run = runProgram(line);
    ASSERT_EQ(run.code, 0) << run.output;
    std::vector<std::string> lines;
    std::istringstream in(run.output);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("Velmix Renderer Log", 0) != 0 && l.rfind("Loaded ", 0) != 0) {
            lines.push_back(l);
        }
    }
    const std::vector<std::string> expected = {"\"\"", "\"" + chosen + "\"", "\"" + chosen + "\"", "\"\""};
    EXPECT_EQ(lines, expected) << run.output;
}

TEST(ScriptingPassLimit, ScaledLimitsAreTruncatedAndAtLeastOne) {
    EXPECT_EQ(scaledPassLimit(10, 0.25f), 2);
    EXPECT_EQ(scaledPassLimit(10, 0.01f), 1);
    EXPECT_EQ(scaledPassLimit(0, 4.f), 1);
    EXPECT_EQ(scaledPassLimit(7, 1.f), 7);
}

// The node list ------------------------------------------------------------------------------

class NodeListTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
    }
    std::vector<std::pair<std::string, std::string>> entries() {
        Host::IParamBlock2* block = renderer->GetParamBlock(0);
        std::vector<std::pair<std::string, std::string>> list;
        const int n = block->Count(RendererSetting::DR_SLAVE_ADDRESSES);
        EXPECT_EQ(block->Count(RendererSetting::DR_SLAVE_RESOLVED_NAMES), n);
        for (int i = 0; i < n; ++i) {
            const Host::MCHAR* a = block->GetStr(RendererSetting::DR_SLAVE_ADDRESSES, 0, i);
            const Host::MCHAR* b = block->GetStr(RendererSetting::DR_SLAVE_RESOLVED_NAMES, 0, i);
            list.emplace_back(a ? String(a).toUtf8() : "", b ? String(b).toUtf8() : "");
        }
        return list;
    }
    VelmixMax* renderer = nullptr;
};

TEST_F(NodeListTest, LinesBecomeAddressesAndResolvedNames) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* text;
        Entries expected;
    } cases[] = {
        // An address with its name, a comment line kept whole, the line end after the last line.
        {"10.0.0.1 (render01)\n# (spare) node\n", {{"10.0.0.1", "render01"}, {"# (spare) node", ""}}},
        // ")" before "(": the whole line is the address.
        {"a) b (c", {{"a) b (c", ""}}},
        // The first "(" and the last ")"; text after the name stays in the address; blanks trimmed.
        {"  host (x (y)) :20204 \t", {{"host  :20204", "x (y)"}}},
        {"(only name)", {{"", "only name"}}},
        // A "(" after the name, or an address that would read as a "#" line: the whole line is the
        // address, as the address box shows it again.
        {"host (x (y)) :20204 (", {{"host (x (y)) :20204 (", ""}}},
        {"(n) # spare", {{"(n) # spare", ""}}},
        // Empty lines inside the list are entries; at its end they are line ends.
        {"a\n\nb\r\n\r\n\n", {{"a", ""}, {"", ""}, {"b", ""}}},
        {"", {}},
        {"\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        parseDrSlaveList(String::fromUtf8(c.text), renderer->settings());
        EXPECT_EQ(entries(), c.expected);
    }
}

TEST_F(NodeListTest, TheListWrittenBackWithALineEndAfterEveryEntryDoesNotGrow) {
    parseDrSlaveList("10.0.0.1 (alpha)\n10.0.0.2 (beta)", renderer->settings());
    for (int round = 0; round < 3; ++round) {
        // What the address box writes back: every entry followed by a line end.
        std::string text;
        for (const auto& [address, name] : entries()) {
            text += address + (name.empty() ? "" : " (" + name + ")") + "\r\n";
        }
        parseDrSlaveList(String::fromUtf8(text), renderer->settings());
        EXPECT_EQ(entries().size(), 2u) << "round " << round;
    }
    EXPECT_EQ(entries(), (std::vector<std::pair<std::string, std::string>>{{"10.0.0.1", "alpha"}, {"10.0.0.2", "beta"}}));
}

TEST_F(NodeListTest, TheAddressBoxTextOfTheListReadsBackAsTheSameList) {
    // What the box shows for a list is parsed again when the box is left: no entry may change.
    for (const char* text : {"10.0.0.1 (alpha)\n# (spare) node\n\n(only name)", "  hnst (x (y)) :20204 \xf7\xf2(\n\n",
                             "a) b (c) d", " (n)#c"}) {
        SCOPED_TRACE(text);
        parseDrSlaveList(String::fromUtf8(text), renderer->settings());
        const auto listed = entries();
        std::vector<String> addresses, names;
        readSlaveLists(renderer->settings(), addresses, names);
        parseDrSlaveList(IpBox::format(addresses, names), renderer->settings());
        EXPECT_EQ(entries(), listed);
    }
}

TEST_F(NodeListTest, AFileLoadsIntoTheCurrentRendererAndAnUnreadableOneChangesNothing) {
    TestDirectory files;
    const std::string path = (files.native() / "nodes.txt").string();
    // UTF-16 with its byte-order mark, as some editors save it.
    const std::u16string text = u"\uFEFF10.0.0.7 (gamma)\r\n";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * sizeof(char16_t)));
    VelmixFpImp fp;
    EXPECT_EQ(fp.loadDrIpFile(String::fromUtf8(path)), 0);
    EXPECT_EQ(entries(), (std::vector<std::pair<std::string, std::string>>{{"10.0.0.7", "gamma"}}));
    EXPECT_EQ(fp.loadDrIpFile(String::fromUtf8(path + ".missing")), 1);
    EXPECT_EQ(entries(), (std::vector<std::pair<std::string, std::string>>{{"10.0.0.7", "gamma"}}));
}

// Only a regular file of a node list's size is read: a device that never ends, a FIFO without a
// writer (which would hold the host) and an oversize file are refused at once with an error
// naming the file, and the list stays as it was.
TEST_F(NodeListTest, OnlyARegularFileOfANodeListsSizeIsRead) {
    TestDirectory files;
    const std::string fifo = (files.native() / "nodes.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (files.native() / "big.txt").string();
    {
        std::ofstream out(big, std::ios::binary);
        const std::string line = "10.0.0.9 (spare)\n";
        for (std::size_t written = 0; written <= (std::size_t(1) << 20); written += line.size()) {
            out << line;
        }
    }
    const std::string link = (files.native() / "link.txt").string();
    std::ofstream(files.native() / "real.txt") << "10.0.0.8\n";
    ASSERT_EQ(::symlink((files.native() / "real.txt").c_str(), link.c_str()), 0);
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {"/dev/zero", "it is not a regular file."},
        {fifo, "it is not a regular file."},
        {big, "it is larger than 1048576 bytes."},
        {link, "it is not a regular file (a link)."},
        {(files.native() / "missing.txt").string(), "it does not exist."},
    };
    VelmixFpImp fp;
    std::ofstream(files.native() / "nodes.txt") << "10.0.0.7 (gamma)\n";
    ASSERT_EQ(fp.loadDrIpFile(String::fromUtf8((files.native() / "nodes.txt").string())), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fp.loadDrIpFile(String::fromUtf8(c.path)), 1);
        EXPECT_EQ(entries(), (std::vector<std::pair<std::string, std::string>>{{"10.0.0.7", "gamma"}}));
        EXPECT_EQ(logged("The render node list " + c.path + " was not loaded: " + c.why), 1);
    }
}

// Starting an interactive session ------------------------------------------------------------

/// A renderer whose Open or Render fails, counting the Close calls.
class FailingRenderer : public VelmixMax {
public:
    enum Stage { OPEN, RENDER };
    explicit FailingRenderer(Stage stage) : m_stage(stage) {}
    int Open(Host::INode* scene, Host::INode* viewNode, Host::ViewParams* view, Host::RendParams& params,
             Host::HWND window, void* lights, int lightCount, Host::RendProgressCallback* progress) override {
        opens += 1;
        return m_stage == OPEN ? 0 : VelmixMax::Open(scene, viewNode, view, params, window, lights, lightCount, progress);
    }
    int Render(Host::TimeValue, Host::Bitmap*, Host::FrameRendParams&, Host::HWND, Host::RendProgressCallback*,
               Host::ViewParams*) override {
        sawInteractive = settings().get(RendererSetting::IS_INTERACTIVE).getBool();
        return 0;
    }
    void Close(Host::HWND window, Host::RendProgressCallback* progress) override {
        closes += 1;
        VelmixMax::Close(window, progress);
    }
    int opens = 0;
    int closes = 0;
    bool sawInteractive = false;

private:
    Stage m_stage;
};

class InteractiveStartTest : public RendererFixture {};

TEST_F(InteractiveStartTest, AFailedStartLeavesTheRendererAsItWas) {
    call("setRenderSize(64, 48)");
    for (const auto stage : {FailingRenderer::OPEN, FailingRenderer::RENDER}) {
        SCOPED_TRACE(stage == FailingRenderer::OPEN ? "Open fails" : "Render fails");
        auto* renderer = new FailingRenderer(stage);
        host->AssignCurRenderer(renderer);
        const bool docked = renderer->settings().get(RendererSetting::INTERACTIVE_DOCKED_VFB).getBool();
        const int answer = startInteractiveSession(false);
        EXPECT_EQ(answer, stage == FailingRenderer::OPEN ? InteractiveStart::OPEN_FAILED : InteractiveStart::RENDER_FAILED);
        EXPECT_EQ(renderer->opens, 1);
        // A job that opened is closed; one that did not is not.
        EXPECT_EQ(renderer->closes, stage == FailingRenderer::OPEN ? 0 : 1);
        EXPECT_EQ(renderer->sawInteractive, stage == FailingRenderer::RENDER);
        // The next production render of this renderer is no interactive session.
        EXPECT_FALSE(renderer->settings().get(RendererSetting::IS_INTERACTIVE).getBool());
        EXPECT_EQ(renderer->settings().get(RendererSetting::INTERACTIVE_DOCKED_VFB).getBool(), docked);
        EXPECT_EQ(PendingRenderRequests::instance().openRenders, 0);
    }
    // Without the docked panel: nothing is opened and nothing changes.
    auto* renderer = new FailingRenderer(FailingRenderer::RENDER);
    host->AssignCurRenderer(renderer);
    EXPECT_EQ(startInteractiveSession(true), InteractiveStart::NO_DOCKED_PANEL);
    EXPECT_EQ(renderer->opens, 0);
    EXPECT_FALSE(renderer->settings().get(RendererSetting::IS_INTERACTIVE).getBool());
}

TEST_F(InteractiveStartTest, TheUtilitiesPluginReachesTheViewConversionThroughTheRenderersClass) {
    // Found as the utilities plug-in finds it: by the renderer's class and the interface id.
    auto* fp = dynamic_cast<VelmixFp*>(Host::GetInterface(Host::RENDERER_CLASS_ID, velmixClassDesc().ClassID(), VELMIX_FP_ID));
    ASSERT_NE(fp, nullptr);
    Host::HostViewport view;
    view.perspective = true;
    view.focalDist = 42.f;
    CameraData perspective;
    EXPECT_EQ(fp->parseViewexp_INTERNAL(view, perspective), 0);
    EXPECT_FLOAT_EQ(perspective.focalDist.getSample(0), 42.f);
    view.perspective = false;
    CameraData ortho;
    EXPECT_EQ(fp->parseViewexp_INTERNAL(view, ortho), 0);
    EXPECT_TRUE(ortho.orthoPlaceOutsideScene);
    // The dispatcher does not run it.
    Host::FPValue result;
    Host::FPParams none;
    EXPECT_EQ(fp->Invoke(VelmixFp::PARSE_VIEWEXP_INTERNAL, result, &none), Host::FPS_NO_SUCH_FUNCTION);
    EXPECT_EQ(fp->Invoke(112, result, &none), Host::FPS_NO_SUCH_FUNCTION);
    // Too few parameters: the host's out-of-range failure, not a crash.
    EXPECT_EQ(fp->Invoke(VelmixFp::SHOW_VFB, result, &none), Host::FPS_FAIL);
    EXPECT_NE(result.s.find(u"Argument index out of bounds"), Host::MSTR::npos);
}

} // namespace
} // namespace Velmix

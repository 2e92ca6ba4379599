// An interactive session under fakehost: each scripted edit restarts the runs and rebuilds only
// what it touched (the update's counts), and a deleted node leaves the session running.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "hostplugin/testing/ProgramRun.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

using namespace Testing;

TEST(InteractiveSessionTest, ScriptedEditsRebuildOnlyWhatTheyTouched) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string line =
        std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") + " --load " +
        shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
        " --renderer VelmixRenderer" + " --call 'fakehost.createBox(\"Ground\", 400)'" +
        " --call 'fakehost.moveNode(\"Ground\", [0, 0, -200])'" +
        " --call 'fakehost.createStandardMaterial(\"Ground\", [0.6, 0.6, 0.6], \"\")'" +
        " --call 'fakehost.createSphere(\"Ball\", 20)'" + " --call 'fakehost.moveNode(\"Ball\", [5, 0, 20])'" +
        " --call 'fakehost.createStandardMaterial(\"Ball\", [0.8, 0.3, 0.1], \"\")'" +
        " --call 'fakehost.createCamera(\"Cam\", 0.8)'" + " --call 'fakehost.moveNode(\"Cam\", [0, -120, 60])'" +
        " --call 'fakehost.lookAt(\"Cam\", [0, 0, 15])'" + " --call 'fakehost.setRenderSize(32, 24)'" +
        " --call 'fakehost.setRendererParameter(\"interactive.passLimit\", \"4\")'" + " --view-camera Cam" +
        " --interactive " +
        shellQuoted("wait; counts; move Ball -20 0 20; wait; counts; color Ball 0.1 0.3 0.8; wait; counts; image " +
                    folder + "/after.exr; delete Ground; wait; counts; stop");
    const ProgramRun run = runProgram(line);
    ASSERT_EQ(run.code, 0) << run.output;
    // The first run translates the whole scene; then each edit only what it touched.
    const struct {
        const char* edit;
        const char* counts;
    } rows[] = {
        {"first run", "Run 1: translated 4, moved 0, materials swapped 0, removed 0"},
        {"a node moved", "Run 2: translated 0, moved 1, materials swapped 0, removed 0"},
        {"a material changed", "Run 3: translated 0, moved 0, materials swapped 1, removed 0"},
        {"a node deleted", "Run 4: translated 0, moved 0, materials swapped 0, removed 1"},
    };
    for (const auto& row : rows) {
        EXPECT_NE(run.output.find(row.counts), std::string::npos) << row.edit << "\n" << run.output;
    }
    EXPECT_NE(run.output.find("Interactive session ended after 4 runs"), std::string::npos) << run.output;
    EXPECT_TRUE(Io::fileExists(FilePath(String::fromUtf8(folder + "/after.exr"))));
}

} // namespace
} // namespace Velmix

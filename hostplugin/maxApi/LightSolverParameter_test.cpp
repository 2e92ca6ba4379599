// The renderer's lights.solver parameter through the host's programs: a scene saved with 3
// ("Photon"), a listed value without a solver of its own, opens and renders with the
// hierarchical solver, and the render's log says so.

#include "base/io/TestDirectory.h"
#include "hostplugin/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Velmix {
namespace {

using namespace Testing;

// Two separate processes share only the scene file and the config folder, so the value 3 has to
// survive being written to disk and read back before the second one renders with it.
TEST(LightSolverParameter, ASceneSavedWithThePhotonSolverRendersWithTheHierarchicalOneAndSaysSo) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string plugins = " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
    std::string made = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") + plugins +
                       " --renderer VelmixRenderer";
    // The calls run in list order, so each object is created before a later call names it. No
    // light object is created: the self-illuminated ball is what lights the box.
    for (const char* c : {"createSphere(\"Ball\", 10)", "createStandardMaterial(\"Ball\", [1, 1, 1], \"\")",
                          "setSelfIllumination(\"Ball\", [4, 4, 3.5])", "createBox(\"Box\", 20)",
                          "moveNode(\"Box\", [-15, 0, -10])", "createCamera(\"Cam\", 0.8)", "moveNode(\"Cam\", [0, -80, 20])",
                          "lookAt(\"Cam\", [0, 0, 0])", "setRenderSize(48, 36)",
                          "setRendererParameter(\"progressive.passLimit\", \"4\")",
                          "setRendererParameter(\"lights.solver\", \"3\")"}) {
        // Each expression holds spaces, brackets and double quotes, so it is quoted as a whole to
        // reach the program as one argument.
        made += " --call " + shellQuoted(std::string("fakehost.") + c);
    }
    const std::string scene = folder + "/photon.vxs";
    const ProgramRun saved = runProgram(made + " --save " + shellQuoted(scene));
    // Stops here on failure, since the render below needs the saved scene.
    ASSERT_EQ(saved.code, 0) << saved.output;

    const std::string output = folder + "/photon.exr";
    const ProgramRun render = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") +
                                         " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" +
                                         shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam -v:1 " + shellQuoted(scene) +
                                         " -o:" + shellQuoted(output));
    ASSERT_EQ(render.code, 0) << render.output;
    // The adjacent literals join into one string that must appear unbroken in the output, so
    // rewording the renderer's message or the solver names in it fails this test.
    EXPECT_NE(render.output.find("lights.solver 3 (Photon) has no solver of its own: the frame renders with lights.solver 4 "
                                 "(Hierarchical). The values with a solver are 0 (Combined), 1 (GroupNew), 2 (Group) and 4 "
                                 "(Hierarchical)."),
              std::string::npos)
        << render.output;
    // A zero exit code and the logged message don't prove that an image was written, hence the
    // separate look for the file.
    EXPECT_TRUE(std::filesystem::exists(output)) << render.output;
}

} // namespace
} // namespace Velmix

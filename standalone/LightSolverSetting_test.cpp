// lights.solver through the program: every value -confHelp lists renders, and 3 ("Photon"), a
// listed value without a solver of its own, renders with the hierarchical solver and says so
// once per frame, naming the setting and the values that have a solver.

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "standalone/ProgramTesting.h"
#include "standalone/RenderTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Velmix {
namespace {

const std::string CORNELL = VELMIX_SOURCE_DIR "/samples/cornell/cornell.scn";
const char* const WARNING = "lights.solver 3 (Photon) has no solver of its own: the frame renders with lights.solver 4 "
                            "(Hierarchical). The values with a solver are 0 (Combined), 1 (GroupNew), 2 (Group) and 4 "
                            "(Hierarchical).\n";

double meanOf(const Image& image) {
    double sum = 0.0;
    for (int y = 0; y < image.descriptor().height; ++y) {
        for (int x = 0; x < image.descriptor().width; ++x) {
            sum += image.getRgba(x, y).average();
        }
    }
    return sum / (image.descriptor().width * image.descriptor().height);
}

TEST(LightSolverSetting, EveryListedValueRendersAndThePhotonValueSaysWhichSolverStandsIn) {
    TestDirectory dir;
    const Testing::ProgramResult help = Testing::runVelmix({"-confHelp"}, dir.path());
    ASSERT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("lights.solver  (def: 1, min: 0, max: 4)"), std::string::npos) << help.out;

    double means[5] = {};
    for (int value = 0; value <= 4; ++value) {
        const Testing::ExrRender render =
            Testing::renderExr(dir.path(), "solver" + std::to_string(value), CORNELL,
                               "int image.width = 32\nint image.height = 32\nint progressive.passLimit = 8\n"
                               "int progressive.timeLimit = 0\nint shading.primarySolver = 0\nbool renderstamp.use = false\n"
                               "int lights.solver = " +
                                   std::to_string(value) + "\n",
                               value != 3);
        ASSERT_TRUE(render.image) << value;
        if (value == 3) {
            EXPECT_EQ(render.run.err, WARNING);
        }
        means[value] = meanOf(*render.image);
    }
    // 3 renders what 4 renders (the same seed, the same solver).
    EXPECT_GT(means[4], 0.05);
    EXPECT_DOUBLE_EQ(means[3], means[4]);
    // The others render the same box within their noise.
    for (const int value : {0, 1, 2}) {
        EXPECT_NEAR(means[value], means[4], 0.1 * means[4]) << value;
    }
}

} // namespace
} // namespace Velmix

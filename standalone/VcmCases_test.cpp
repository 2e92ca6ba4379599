// Renders of the VCM engine (shading.renderEngine 3) through the built program, read from its raw
// EXR, in cases the engine table does not reach: a white sphere in a white furnace through every
// camera model in the weighted modes (the image must read 1 everywhere), the Cornell box merged
// at the default photon count (one iteration then holds many passes and a merge finds far more
// light vertices than it keeps), and a translucent sphere in the furnace, whose value is known.

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "standalone/ProgramTesting.h"
#include "standalone/RenderTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Velmix {
namespace {

const std::string CORNELL = VELMIX_SOURCE_DIR "/samples/cornell/cornell.scn";

/// Settings of every render: no stamp, no clamping, no adaptivity, 8 threads, the pass limit alone
/// ends it.
const char* const BASE_CONF = "bool renderstamp.use = false\nint progressive.timeLimit = 0\n"
                              "float shading.maxSampleIntensity = 0\nbool adaptivity.enable = false\n"
                              "int system.numThreads = 8\nint shading.renderEngine = 3\n";

/// A unit sphere of the material under a uniform environment of 1, seen through the camera.
std::string furnaceScene(const std::string& camera, const std::string& material) {
    return "<scene>\n  <environment>1 1 1</environment>\n  " + camera +
           "\n  <geometryGroup>\n    <object class=\"sphere\"><materialId>0</materialId></object>\n    <instance>\n"
           "      <material class=\"native\">" +
           material + "</material>\n      <transform name=\"ball\">1 0 0 0  0 1 0 0  0 0 1 0</transform>\n"
                      "    </instance>\n  </geometryGroup>\n</scene>\n";
}

const char* const WHITE = "<diffuse>1 1 1</diffuse>";
const char* const ORTHO =
    "<camera class=\"ortho\"><origin>0 -20 0</origin><target>0 0 0</target><roll>0 0 1</roll><width>2.4</width></camera>";
/// The sphere fills the centre of the image as in the orthographic view.
const char* const PERSPECTIVE =
    "<camera class=\"perspective\"><origin>0 -20 0</origin><target>0 0 0</target><roll>0 0 1</roll><fov>6.87</fov></camera>";

/// A square of side `size` pixels centred on (x, y), y upwards.
struct Square {
    int x, y, size;
};

class VcmCases : public ::testing::Test {
protected:
    /// Renders the scene at size x size pixels with the settings and returns the means (of the
    /// three channels) of the squares, or nothing when the run failed.
    std::vector<double> render(const std::string& name, const std::string& scene, int size, const std::string& conf,
                               const std::vector<Square>& squares) {
        std::string sceneName = scene;
        if (scene.rfind("<scene>", 0) == 0) {
            sceneName = name + ".scn";
            Testing::writeBytes(dir.path() / String::fromUtf8(sceneName.c_str()), scene);
        }
        const Testing::ExrRender render = Testing::renderExr(
            dir.path(), name, sceneName,
            std::string(BASE_CONF) + "int image.width = " + std::to_string(size) + "\nint image.height = " +
                std::to_string(size) + "\n" + conf + "\n",
            false);
        if (!render.image) {
            return {};
        }
        const Image& image = *render.image;
        EXPECT_EQ(image.descriptor().width, size) << name;
        std::vector<double> means;
        for (const Square& s : squares) {
            double sum = 0.0;
            for (int y = s.y - s.size / 2; y < s.y - s.size / 2 + s.size; ++y) {
                for (int x = s.x - s.size / 2; x < s.x - s.size / 2 + s.size; ++x) {
                    const Rgb c = image.getRgba(x, y);
                    sum += (double(c.r()) + double(c.g()) + double(c.b())) / 3.0;
                }
            }
            means.push_back(sum / double(s.size * s.size));
        }
        return means;
    }

    TestDirectory dir;
};

struct FurnaceRow {
    const char* name;
    const char* camera;
    int mode;
    int passes;
    /// gi.photons.emitted; 0 keeps the default.
    int photons;
    /// Relative difference from 1 allowed, with the spread measured over seeds behind it.
    double tolerance;
};

// A white sphere under a white sky reflects exactly what reaches it: every pixel reads 1, in every
// mode and through every camera, whatever the weights of the techniques as long as they add up to
// one. The merging rows use few photons per iteration, so that their passes are many iterations
// with merge sets of their own rather than one shared set whose chance shows in the whole region.
TEST_F(VcmCases, WhiteFurnaceReadsOneThroughEveryCameraInEveryMode) {
    const char* const spherical =
        "<camera class=\"spherical\"><origin>0 -1.5 0</origin><target>0 0 0</target><roll>0 0 1</roll></camera>";
    const char* const cylindrical = "<camera class=\"cylindrical\"><origin>0 -1.5 0</origin><target>0 0 0</target>"
                                    "<roll>0 0 1</roll><height>2</height></camera>";
    const char* const stereo = "<camera class=\"spherical\"><origin>0 -1.5 0</origin><target>0 0 0</target><roll>0 0 1</roll>"
                               "<vr><eyeSeparation>0.065</eyeSeparation><convergenceDistance>3</convergenceDistance></vr></camera>";
    // A lens of radius 0.3 focused in front of the sphere.
    const char* const lens = "<camera class=\"perspective\"><origin>0 -20 0</origin><target>0 0 0</target><roll>0 0 1</roll>"
                             "<fov>6.87</fov><fstop>0.5</fstop><filmWidth>0.036</filmWidth><focalDist>15</focalDist>"
                             "<bokehPolygonal><blades>6</blades><rotation>30</rotation></bokehPolygonal></camera>";
    const std::vector<FurnaceRow> rows = {
        // Path tracing and BDPT within 0.5 % over seeds; light tracing to an orthographic film
        // within 4 % at 256 passes, the merging modes within 3 % (VCM 0.5 %).
        {"ortho path tracing", ORTHO, 0, 64, 0, 0.03},
        {"ortho light tracing", ORTHO, 1, 256, 0, 0.1},
        {"ortho PPM", ORTHO, 2, 64, 4096, 0.08},
        {"ortho bidirectional PM", ORTHO, 3, 64, 4096, 0.08},
        {"ortho BDPT", ORTHO, 4, 64, 0, 0.03},
        {"ortho VCM", ORTHO, 5, 64, 4096, 0.04},
        {"perspective BDPT", PERSPECTIVE, 4, 64, 0, 0.03},
        {"perspective VCM", PERSPECTIVE, 5, 64, 4096, 0.04},
        {"lens BDPT", lens, 4, 64, 0, 0.03},
        {"lens VCM", lens, 5, 64, 4096, 0.04},
        // The panoramas from 1.5 units: the sphere fills the centre of the view (of each eye).
        {"spherical BDPT", spherical, 4, 64, 0, 0.03},
        {"spherical VCM", spherical, 5, 64, 4096, 0.05},
        {"cylindrical BDPT", cylindrical, 4, 64, 0, 0.03},
        {"cylindrical VCM", cylindrical, 5, 64, 4096, 0.05},
        {"stereo BDPT", stereo, 4, 64, 0, 0.03},
        {"stereo VCM", stereo, 5, 64, 4096, 0.05},
    };
    constexpr int SIZE = 64;
    for (const FurnaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        const bool twoEyes = row.camera == stereo;
        // The centre, or the centre of each eye's half (the left eye above).
        const std::vector<Square> squares =
            twoEyes ? std::vector<Square>{{SIZE / 2, SIZE / 4, 9}, {SIZE / 2, 3 * SIZE / 4, 9}}
                    : std::vector<Square>{{SIZE / 2, SIZE / 2, 13}};
        std::string conf = "int gi.vcm.mode = " + std::to_string(row.mode) +
                           "\nint progressive.passLimit = " + std::to_string(row.passes) + "\n";
        if (row.photons > 0) {
            conf += "int gi.photons.emitted = " + std::to_string(row.photons) + "\n";
        }
        std::string name = row.name;
        for (char& c : name) {
            c = c == ' ' ? '-' : c;
        }
        const std::vector<double> means = render(name, furnaceScene(row.camera, WHITE), SIZE, conf, squares);
        ASSERT_EQ(means.size(), squares.size());
        for (std::size_t i = 0; i < means.size(); ++i) {
            std::printf("%s | square %zu | %.4f\n", row.name, i, means[i]);
            EXPECT_NEAR(means[i], 1.0, row.tolerance) << "square " << i;
        }
    }
}

// At the default gi.photons.emitted (5,000,000) an iteration of a 32 x 32 image holds all its
// passes, and its merge set grows with them: at 64 passes a merge radius holds more light vertices
// than a merge keeps. The frame's mean must stay at the path-traced one at few passes and at many.
TEST_F(VcmCases, CornellBoxMergedAtTheDefaultPhotonCountKeepsItsLightAsPassesGrow) {
    constexpr int SIZE = 32;
    const std::vector<Square> frame = {{SIZE / 2, SIZE / 2, SIZE}};
    const std::vector<double> reference =
        render("reference", CORNELL, SIZE, "int shading.renderEngine = 2\nint shading.primarySolver = 0\n"
                                           "int progressive.passLimit = 256\n", frame);
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_GT(reference[0], 0.0);
    struct ModeRow {
        const char* name;
        int mode;
    };
    // Within 3 % of the reference at 16 passes (the merge radius blurs PPM's light most) and 2.3 %
    // at 64, over seeds.
    constexpr double TOLERANCE = 0.05;
    for (const ModeRow& row : {ModeRow{"PPM", 2}, ModeRow{"bidirectional PM", 3}, ModeRow{"VCM", 5}}) {
        for (const int passes : {16, 64}) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(passes) + " passes");
            const std::vector<double> mean =
                render("cornell-" + std::to_string(row.mode) + "-" + std::to_string(passes), CORNELL, SIZE,
                       "int gi.vcm.mode = " + std::to_string(row.mode) +
                           "\nint progressive.passLimit = " + std::to_string(passes) + "\n",
                       frame);
            ASSERT_EQ(mean.size(), 1u);
            std::printf("cornell | %s | %d passes | %.4f (reference %.4f, %+.1f%%)\n", row.name, passes, mean[0],
                        reference[0], 100.0 * (mean[0] / reference[0] - 1.0));
            EXPECT_NEAR(mean[0] / reference[0], 1.0, TOLERANCE);
        }
    }
}

// A closed sphere that reflects a quarter diffusely and lets half through (translucency 0.5 of a
// diffuse 0.5) under a sky of 1: inside, L = 0.5 + 0.25 L gives 2/3; outside 0.25 + 0.5 * 2/3 =
// 7/12. The modes that weigh their techniques must agree with it as each technique alone does.
TEST_F(VcmCases, TranslucentSphereInTheFurnaceMatchesItsValueInTheWeightedModes) {
    const std::string scene = furnaceScene(
        PERSPECTIVE, "<diffuse>0.5 0.5 0.5</diffuse><translucency><color>1 1 1</color><level>0.5</level></translucency>");
    constexpr double EXPECTED = 7.0 / 12.0;
    struct ModeRow {
        const char* name;
        int mode;
        /// Relative difference allowed, with the spread over seeds behind it.
        double tolerance;
    };
    const std::vector<ModeRow> rows = {
        {"path tracing", 0, 0.02},      // within 0.5 %
        {"bidirectional PM", 3, 0.035}, // -0.3 to +1.5 %
        {"BDPT", 4, 0.02},              // within 0.5 %
        {"VCM", 5, 0.02},               // within 0.5 %
    };
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<double> mean =
            render("translucent-" + std::to_string(row.mode), scene, 64,
                   "int gi.vcm.mode = " + std::to_string(row.mode) +
                       "\nint progressive.passLimit = 128\nint gi.photons.emitted = 4096\n",
                   {{32, 32, 13}});
        ASSERT_EQ(mean.size(), 1u);
        std::printf("translucent | %s | %.4f (expected %.4f)\n", row.name, mean[0], EXPECTED);
        EXPECT_NEAR(mean[0] / EXPECTED, 1.0, row.tolerance);
    }
}

} // namespace
} // namespace Velmix

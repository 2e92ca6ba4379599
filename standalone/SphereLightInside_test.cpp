// Emitting spheres lighting what is inside them, through every render engine and the progressive
// engine's GI solvers, each case rendered by the built program and read from its -oR EXR: a
// closed shell around the camera (two-sided diffuse emitter, emission alone, one-sided emission
// facing out) and a ball under a dome light, with the same dome built as a mesh beside it.
//
// Inside a closed shell of albedo a that emits Le everywhere the radiance is Le / (1 - a); a ball
// of albedo a under a dome of radiance Le shows a x Le.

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

constexpr int SIZE = 64;
/// The centre's square, in pixels.
constexpr int CENTRE = 13;
const char* const BASE_CONF = "int image.width = 64\nint image.height = 64\nbool renderstamp.use = false\n"
                              "int progressive.timeLimit = 0\nint progressive.passLimit = 16\n"
                              "int system.numThreads = 8\n";

/// A render engine, or the progressive engine with one GI solver.
struct Engine {
    const char* name;
    const char* conf;
    /// Its light reaches a camera's view through light paths alone (splats, photons): from a
    /// dome 100 units wide a frame's worth of them hardly meets the ball.
    bool lightPathsOnly;
};

const std::vector<Engine>& engines() {
    static const std::vector<Engine> list = {
        {"simple PT", "int shading.renderEngine = 0\n", false},
        {"light tracer", "int shading.renderEngine = 1\n", true},
        {"progressive, default solvers", "int shading.renderEngine = 2\n", false},
        {"progressive, path tracing",
         "int shading.renderEngine = 2\nint shading.primarySolver = 0\nint shading.secondarySolver = 0\n", false},
        {"progressive, photon map", "int shading.renderEngine = 2\nint shading.primarySolver = 2\n", true},
        {"progressive, VPL solver", "int shading.renderEngine = 2\nint shading.primarySolver = 3\n", false},
        {"progressive, irradiance cache", "int shading.renderEngine = 2\nint shading.primarySolver = 5\n", false},
        {"VCM engine (BDPT)", "int shading.renderEngine = 3\n", false},
        {"VCM engine, mode 5", "int shading.renderEngine = 3\nint gi.vcm.mode = 5\n", true},
        {"VPL engine", "int shading.renderEngine = 4\n", false},
        {"PPM engine", "int shading.renderEngine = 5\nint gi.ppm.photonsPerIter = 200000\n", true},
    };
    return list;
}

/// The shell: a unit sphere scaled by 5 around the camera.
std::string shellScene(const std::string& material) {
    return "<scene>\n"
           "  <confFile>base.conf</confFile>\n"
           "  <camera class=\"perspective\"><origin>0 0 0</origin><target>0 1 0</target><roll>0 0 1</roll>"
           "<fov>60</fov></camera>\n"
           "  <geometryGroup>\n"
           "    <object class=\"sphere\"><materialId>0</materialId></object>\n"
           "    <instance><material class=\"native\">" +
           material +
           "</material><transform name=\"shell\">5 0 0 0  0 5 0 0  0 0 5 0</transform></instance>\n"
           "  </geometryGroup>\n"
           "</scene>\n";
}

/// A unit ball of albedo 0.5 under a two-sided dome of radiance 0.5, 100 units from it: a sphere
/// or a mesh cube of that size.
std::string domeScene(bool mesh) {
    const std::string dome = mesh ? "<object class=\"file\">dome.obj</object>"
                                  : "<object class=\"sphere\"><materialId>0</materialId></object>";
    return "<scene>\n"
           "  <confFile>base.conf</confFile>\n"
           "  <camera class=\"perspective\"><origin>0 -4 0</origin><target>0 0 0</target><roll>0 0 1</roll>"
           "<fov>40</fov></camera>\n"
           "  <geometryGroup>\n    " +
           dome +
           "\n    <instance><material class=\"native\"><emission><color>0.5 0.5 0.5</color><twosided>true</twosided>"
           "</emission></material><transform name=\"dome\">100 0 0 0  0 100 0 0  0 0 100 0</transform></instance>\n"
           "  </geometryGroup>\n"
           "  <geometryGroup>\n"
           "    <object class=\"sphere\"><materialId>0</materialId></object>\n"
           "    <instance><material class=\"native\"><diffuse>0.5 0.5 0.5</diffuse></material>"
           "<transform name=\"ball\">1 0 0 0  0 1 0 0  0 0 1 0</transform></instance>\n"
           "  </geometryGroup>\n"
           "</scene>\n";
}

/// The cube from -1 to 1, its faces facing in.
const char* const DOME_OBJ = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                             "vt 0 0\nvn 0 0 1\nvn 0 0 -1\nvn 0 1 0\nvn -1 0 0\nvn 0 -1 0\nvn 1 0 0\nusemtl 0\n"
                             "f 1/1/1 4/1/1 3/1/1 2/1/1\nf 5/1/2 6/1/2 7/1/2 8/1/2\nf 1/1/3 2/1/3 6/1/3 5/1/3\n"
                             "f 2/1/4 3/1/4 7/1/4 6/1/4\nf 3/1/5 4/1/5 8/1/5 7/1/5\nf 4/1/6 1/1/6 5/1/6 8/1/6\n";

struct Case {
    const char* name;
    std::string scene;
    double expected;
    /// Measured over the whole frame (the shell looks the same everywhere) or the centre (the
    /// ball).
    bool wholeFrame;
    /// Left out for the engines whose light reaches the camera through light paths alone.
    bool needsCameraPaths;
};

struct Measure {
    double mean = 0.0;
    double standardError = 0.0;
};

/// Mean of the three channels over the square of side n at the centre (the whole frame for n =
/// SIZE), and its standard error from the differences of horizontal neighbours.
Measure measure(const Image& image, int n) {
    const int x0 = (SIZE - n) / 2;
    double sum = 0.0;
    double squaredSteps = 0.0;
    int steps = 0;
    const auto value = [&](int x, int y) {
        const Rgb c = image.getRgba(x, y);
        return (double(c.r()) + double(c.g()) + double(c.b())) / 3.0;
    };
    for (int y = x0; y < x0 + n; ++y) {
        for (int x = x0; x < x0 + n; ++x) {
            sum += value(x, y);
            if (x + 1 < x0 + n) {
                const double d = value(x + 1, y) - value(x, y);
                squaredSteps += d * d;
                ++steps;
            }
        }
    }
    Measure m;
    m.mean = sum / (n * n);
    m.standardError = std::sqrt(squaredSteps / steps / 2.0 / (n * n));
    return m;
}

/// Relative difference allowed beyond the noise: the biased solvers' interpolation, and the
/// depth limit's share of the shell's light (0.5^25).
constexpr double TOLERANCE = 0.03;
/// Standard errors allowed beyond it.
constexpr double Z_LIMIT = 4.5;

class SphereLightInside : public ::testing::Test {
protected:
    SphereLightInside() {
        Testing::writeBytes(dir.path() / u"base.conf", BASE_CONF);
        Testing::writeBytes(dir.path() / u"dome.obj", DOME_OBJ);
    }

    Measure render(const std::string& scene, const Engine& engine, const std::string& name, bool wholeFrame) {
        const std::string scn = name + ".scn";
        Testing::writeBytes(dir.path() / String::fromUtf8(scn.c_str()), scene);
        const Testing::ExrRender render = Testing::renderExr(dir.path(), name, scn, engine.conf, true);
        if (!render.image) {
            return Measure{-1.0, 0.0};
        }
        return measure(*render.image, wholeFrame ? SIZE : CENTRE);
    }

    static bool agrees(const Measure& m, double expected) {
        return std::fabs(m.mean - expected) <= TOLERANCE * expected + Z_LIMIT * m.standardError + 1e-4;
    }

    TestDirectory dir;
};

TEST_F(SphereLightInside, EveryEngineAndSolverLightsTheInsideOfAnEmittingSphere) {
    const std::vector<Case> cases = {
        {"two-sided diffuse shell",
         shellScene("<diffuse>0.5 0.5 0.5</diffuse><emission><color>0.5 0.5 0.5</color><twosided>true</twosided></emission>"),
         1.0, true, false},
        {"emission alone", shellScene("<emission><color>0.5 0.5 0.5</color><twosided>true</twosided></emission>"), 0.5, true,
         false},
        {"one-sided, facing out",
         shellScene("<diffuse>0.5 0.5 0.5</diffuse><emission><color>0.5 0.5 0.5</color><twosided>false</twosided></emission>"),
         0.0, true, false},
        {"ball under a dome", domeScene(false), 0.25, false, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        for (const Engine& engine : engines()) {
            if (c.needsCameraPaths && engine.lightPathsOnly) {
                continue;
            }
            const std::string name = "case" + std::to_string(index++);
            const Measure m = render(c.scene, engine, name, c.wholeFrame);
            std::string line = std::string(c.name) + " | " + engine.name + " | ";
            char cell[96];
            std::snprintf(cell, sizeof cell, "%.4f+-%.4f (expected %.2f)", m.mean, m.standardError, c.expected);
            line += cell;
            bool ok = agrees(m, c.expected);
            if (c.needsCameraPaths) {
                // The same dome as a mesh: the ball is lit alike.
                const Measure mesh = render(domeScene(true), engine, name + "-mesh", c.wholeFrame);
                std::snprintf(cell, sizeof cell, ", mesh dome %.4f+-%.4f", mesh.mean, mesh.standardError);
                line += cell;
                ok = ok && std::fabs(m.mean - mesh.mean) <=
                               TOLERANCE * c.expected + Z_LIMIT * std::hypot(m.standardError, mesh.standardError);
            }
            std::printf("%s\n", line.c_str());
            EXPECT_TRUE(ok) << line;
        }
    }
}

} // namespace
} // namespace Velmix

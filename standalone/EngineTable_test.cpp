// One table of renders of the two samples (the closed Cornell box and the open, environment-lit
// scene) through every render engine and every primary GI solver, each row rendered by the
// built program from a settings file of its own, and compared region by region with a long
// path-traced reference of the same scene.
//
// The noise of a region's mean is measured from the render itself: the pixels of a region see a
// smooth, untextured surface, so half the mean squared difference of horizontal neighbours is
// the variance of one pixel's noise (the slow shading gradient adds a little and only makes the
// estimate cautious), and the mean of n pixels has that over n. Pixels of these engines are
// estimated apart from each other (light-path splats land in the pixel their vertex projects
// to), so their noise adds up like that of independent pixels.
//
// Each row names how it is held to the reference and why:
// - unbiased rows (path tracing, the light tracer, VCM's unbiased modes): within Z_UNBIASED
//   standard errors of the difference;
// - consistent rows (merging: progressive photon mapping, VCM's merging modes): the bias of a
//   shrinking merge radius, so a relative tolerance on top of the noise, and their error after
//   four times the passes is no larger than after the first (noise allowing);
// - biased rows (interpolating caches, photon map, virtual point lights): a relative tolerance
//   on top of the noise, stated per row.
// A row may name regions where it is allowed more, or that it cannot show (not compared), each
// with the reason beside it.

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "standalone/PackFileTesting.h"
#include "standalone/ProgramTesting.h"
#include "standalone/RenderTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Velmix {
namespace {

const std::string SAMPLES = VELMIX_SOURCE_DIR "/samples";

/// A rectangle of the image in fractions of its size, y downwards.
struct Region {
    const char* name;
    float x0, y0, x1, y1;
};

struct SampleScene {
    const char* name;
    std::string file;
    std::vector<Region> regions;
};

const SampleScene& cornell() {
    // Walls, ceiling and floor away from the light, the light itself, and what the glass sphere
    // and the metal block show. The light's image is two rows high: its region holds the rows
    // above and below, so that a spread of its light over a pixel more (light-path splats land
    // in the pixel the film position jittered by the prefilter falls in) keeps the region's mean;
    // its columns stay two pixels inside its edges.
    static const SampleScene scene{"cornell",
                                   SAMPLES + "/cornell/cornell.scn",
                                   {{"left wall", 0.03f, 0.22f, 0.16f, 0.62f},
                                    {"right wall", 0.84f, 0.22f, 0.97f, 0.62f},
                                    {"back wall", 0.25f, 0.22f, 0.47f, 0.41f},
                                    {"ceiling", 0.20f, 0.02f, 0.80f, 0.09f},
                                    {"floor", 0.47f, 0.92f, 0.90f, 0.97f},
                                    {"light", 0.44f, 0.085f, 0.55f, 0.21f},
                                    {"glass", 0.30f, 0.69f, 0.44f, 0.83f},
                                    {"metal", 0.59f, 0.46f, 0.72f, 0.73f}}};
    return scene;
}

const SampleScene& envlit() {
    // The sky, the chrome sphere below its sun highlight, the ground in the sun and in the two
    // shadows; never the textured cube.
    static const SampleScene scene{"envlit",
                                   SAMPLES + "/envlit/envlit.scn",
                                   {{"sky", 0.02f, 0.04f, 0.98f, 0.21f},
                                    {"chrome", 0.50f, 0.53f, 0.67f, 0.62f},
                                    {"near ground", 0.00f, 0.88f, 0.20f, 0.99f},
                                    {"right ground", 0.75f, 0.47f, 0.99f, 0.62f},
                                    {"far ground", 0.02f, 0.36f, 0.98f, 0.42f},
                                    {"cube shadow", 0.27f, 0.67f, 0.45f, 0.74f},
                                    {"sphere shadow", 0.44f, 0.75f, 0.67f, 0.83f}}};
    return scene;
}

constexpr int SIZE = 48;
/// Settings of every render: no render stamp, no clamping, no adaptive sampling, the pass limit
/// alone ends it.
const char* const BASE_CONF = "int image.width = 48\nint image.height = 48\nbool renderstamp.use = false\n"
                              "int progressive.timeLimit = 0\nfloat shading.maxSampleIntensity = 0\n"
                              "bool adaptivity.enable = false\nint shading.secondarySolver = 0\n";

enum class Kind { UNBIASED, CONSISTENT, BIASED };

/// Tolerance of a region that the row cannot show: it is not compared.
constexpr double UNSEEN = -1.0;

/// A region where a row may differ by another relative tolerance (or is not compared), and why.
struct Allowance {
    const char* region;
    double tolerance;
    const char* why;
};

struct Row {
    const char* name;
    /// The row's own settings.
    const char* conf;
    int passes;
    Kind kind;
    /// The relative difference a consistent or biased row may show beyond the noise.
    double tolerance;
    const char* why;
    std::vector<Allowance> allowances = {};
};

/// Standard errors a row may differ by (beyond its tolerance): the tables make about 230
/// comparisons, and a normal deviate beyond 4.5 has odds of 7e-6 each (each estimated error comes
/// from dozens of pixel pairs).
constexpr double Z_UNBIASED = 4.5;

struct RegionStats {
    double mean = 0.0;
    double standardError = 0.0;
};

/// Mean and standard error of each region (mean of the three channels per pixel).
std::vector<RegionStats> measure(const Image& image, const SampleScene& scene) {
    const int w = image.descriptor().width;
    const int h = image.descriptor().height;
    const auto value = [&](int x, int y) {
        const Rgb c = image.getRgba(x, h - 1 - y);
        return (double(c.r()) + double(c.g()) + double(c.b())) / 3.0;
    };
    std::vector<RegionStats> stats;
    for (const Region& r : scene.regions) {
        const int x0 = int(r.x0 * float(w));
        const int x1 = int(r.x1 * float(w));
        const int y0 = int(r.y0 * float(h));
        const int y1 = int(r.y1 * float(h));
        double sum = 0.0;
        double squaredSteps = 0.0;
        int n = 0;
        int steps = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                sum += value(x, y);
                ++n;
                if (x + 1 < x1) {
                    const double d = value(x + 1, y) - value(x, y);
                    squaredSteps += d * d;
                    ++steps;
                }
            }
        }
        RegionStats s;
        s.mean = sum / n;
        s.standardError = std::sqrt(squaredSteps / steps / 2.0 / n);
        stats.push_back(s);
    }
    return stats;
}

class EngineTable : public ::testing::Test {
protected:
    /// Renders the scene with the row's settings and returns its regions.
    std::vector<RegionStats> render(const SampleScene& scene, const std::string& name, const std::string& conf,
                                    int passes) {
        const Testing::ExrRender render = Testing::renderExr(
            dir.path(), std::string(scene.name) + "-" + name, scene.file,
            std::string(BASE_CONF) + conf + "\nint progressive.passLimit = " + std::to_string(passes) + "\n", true);
        lastSeconds = render.seconds;
        if (!render.image) {
            return std::vector<RegionStats>(scene.regions.size());
        }
        EXPECT_EQ(render.image->descriptor().width, SIZE);
        return measure(*render.image, scene);
    }

    /// Normalised difference of every region of a render against the reference, beyond the
    /// row's relative tolerance.
    /// Regions the row does not show get 0.
    static std::vector<double> deviations(const SampleScene& scene, const Row& row, const std::vector<RegionStats>& result,
                                          const std::vector<RegionStats>& reference) {
        std::vector<double> z;
        for (std::size_t i = 0; i < result.size(); ++i) {
            const double tolerance = toleranceOf(scene.regions[i], row);
            if (tolerance == UNSEEN) {
                z.push_back(0.0);
                continue;
            }
            const double difference = std::fabs(result[i].mean - reference[i].mean);
            const double allowed = tolerance * reference[i].mean;
            const double error = std::hypot(result[i].standardError, reference[i].standardError);
            z.push_back(std::max(difference - allowed, 0.0) / error);
        }
        return z;
    }

    static double toleranceOf(const Region& region, const Row& row) {
        for (const Allowance& a : row.allowances) {
            if (std::string(a.region) == region.name) {
                return a.tolerance;
            }
        }
        return row.kind == Kind::UNBIASED ? 0.0 : row.tolerance;
    }

    void check(const SampleScene& scene, const std::vector<Row>& rows) {
        // The reference: path tracing alone, long.
        const std::vector<RegionStats> reference =
            render(scene, "reference", "int shading.renderEngine = 2\nint shading.primarySolver = 0\nint system.randomSeed = 99\n",
                   REFERENCE_PASSES);
        for (std::size_t i = 0; i < reference.size(); ++i) {
            ASSERT_GT(reference[i].mean, 0.0) << scene.regions[i].name;
            // The reference's own noise stays small (a few percent at most).
            EXPECT_LT(reference[i].standardError, 0.08 * reference[i].mean) << scene.regions[i].name;
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(scene.name) + ", " + row.name + " (" + row.why + ")");
            const std::vector<RegionStats> result = render(scene, row.name, row.conf, row.passes);
            const std::vector<double> z = deviations(scene, row, result, reference);
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, " %.1f s |", lastSeconds);
            std::string line = std::string(scene.name) + " | " + row.name + " |" + seconds;
            for (std::size_t i = 0; i < z.size(); ++i) {
                char cell[96];
                std::snprintf(cell, sizeof cell, " %.4f+-%.4f (ref %.4f, %+.1f%%%s)", result[i].mean, result[i].standardError,
                              reference[i].mean, 100.0 * (result[i].mean / reference[i].mean - 1.0),
                              toleranceOf(scene.regions[i], row) == UNSEEN ? ", unseen" : "");
                line += cell;
                EXPECT_LE(z[i], Z_UNBIASED) << scene.regions[i].name << ": " << result[i].mean << " +- "
                                            << result[i].standardError << " against " << reference[i].mean << " +- "
                                            << reference[i].standardError;
            }
            std::printf("%s\n", line.c_str());
            if (row.kind == Kind::CONSISTENT) {
                // Four times the passes: the row comes no further from the reference, within the
                // noise (its radius has shrunk further).
                const std::vector<RegionStats> longer =
                    render(scene, std::string(row.name) + "-longer", row.conf, 4 * row.passes);
                double before = 0.0;
                double after = 0.0;
                double noise = 0.0;
                for (std::size_t i = 0; i < result.size(); ++i) {
                    if (toleranceOf(scene.regions[i], row) == UNSEEN) {
                        continue;
                    }
                    before += std::fabs(result[i].mean / reference[i].mean - 1.0);
                    after += std::fabs(longer[i].mean / reference[i].mean - 1.0);
                    noise += (result[i].standardError + longer[i].standardError + reference[i].standardError) /
                             reference[i].mean;
                }
                std::printf("%s | %s | relative error %.4f at %d passes, %.4f at %d (noise %.4f)\n", scene.name, row.name,
                            before, row.passes, after, 4 * row.passes, noise);
                EXPECT_LE(after, before + 2.0 * noise);
            }
        }
    }

    static constexpr int REFERENCE_PASSES = 512;
    /// Wall-clock seconds of the last render (start-up and writing included).
    double lastSeconds = 0.0;
    TestDirectory dir;
};

// Every engine, and the progressive engine with every primary solver (the other engines bring
// their own or none; primary solver 4 is the UHD cache again).
TEST_F(EngineTable, CornellBoxThroughEveryEngineAndSolverAgreesWithPathTracing) {
    // The ceiling sees much of its light through the mirror block and the glass sphere: paths
    // that virtual point lights cannot carry (a light on a mirror sends nothing elsewhere), and
    // that path tracers without light sampling at the mirror find by chance only, so that their
    // rare bright samples make the ceiling's noise more than the neighbour differences show.
    const Allowance mirrored{"ceiling", 0.3, "light through the mirror block and the glass sphere"};
    // Light paths end at the glass (a specular surface connects to nothing): what it shows
    // reaches no engine that traces light paths alone.
    const Allowance glassUnseen{"glass", UNSEEN, "light paths end at the specular glass"};
    // Light paths carry next to nothing through the sharp glossy metal (the light tracer shows
    // it below 5 % of the reference): rows whose light on the metal comes from light paths
    // alone (splats, photons, virtual point lights, merged light vertices) do not show it.
    const Allowance metalUnseen{"metal", UNSEEN, "its light comes from light paths, which the sharp gloss stops"};
    const std::vector<Row> rows = {
        {"progressive PT", "int shading.renderEngine = 2\nint shading.primarySolver = 0\n", 128, Kind::UNBIASED, 0.0,
         "path tracing, another seed"},
        {"simple PT", "int shading.renderEngine = 0\n", 128, Kind::UNBIASED, 0.0, "path tracing", {mirrored}},
        {"light tracer", "int shading.renderEngine = 1\n", 64, Kind::UNBIASED, 0.0, "unbiased",
         {glassUnseen, metalUnseen}},
        {"VCM path tracing", "int shading.renderEngine = 3\nint gi.vcm.mode = 0\n", 64, Kind::UNBIASED, 0.0, "unbiased",
         {mirrored}},
        {"VCM path tracing without MIS", "int shading.renderEngine = 3\nint gi.vcm.mode = 0\nbool gi.vcm.mis = false\n", 64,
         Kind::UNBIASED, 0.0, "unbiased: both techniques weighted a half", {mirrored}},
        {"VCM light tracing", "int shading.renderEngine = 3\nint gi.vcm.mode = 1\n", 64, Kind::UNBIASED, 0.0, "unbiased",
         {glassUnseen, metalUnseen}},
        {"BDPT", "int shading.renderEngine = 3\nint gi.vcm.mode = 4\n", 64, Kind::UNBIASED, 0.0, "unbiased"},
        {"VCM", "int shading.renderEngine = 3\nint gi.vcm.mode = 5\nint gi.photons.emitted = 4096\n", 16, Kind::CONSISTENT,
         0.05, "merging blurs the light over its radius"},
        {"VCM PPM", "int shading.renderEngine = 3\nint gi.vcm.mode = 2\nint gi.photons.emitted = 4096\n", 32,
         Kind::CONSISTENT, 0.1, "all indirect light merged over the radius", {metalUnseen}},
        {"VCM bidirectional PM", "int shading.renderEngine = 3\nint gi.vcm.mode = 3\nint gi.photons.emitted = 4096\n", 32,
         Kind::CONSISTENT, 0.1, "all indirect light merged over the radius"},
        {"PPM engine", "int shading.renderEngine = 5\nint gi.ppm.photonsPerIter = 30000\n", 8, Kind::CONSISTENT, 0.1,
         "direct light too from photons, blurred over the radius", {metalUnseen}},
        {"VPL engine", "int shading.renderEngine = 4\n", 16, Kind::BIASED, 0.1,
         "clamped point lights lose the light close to corners; each pass's set of point lights is shared by all "
         "pixels, so the sets' spread from run to run (a few percent at 8 passes) does not show in the pixels' noise",
         {mirrored, metalUnseen}},
        {"UHD cache", "int shading.renderEngine = 2\nint shading.primarySolver = 1\n", 32, Kind::BIASED, 0.06,
         "records interpolated over their neighbourhood"},
        {"photon map", "int shading.renderEngine = 2\nint shading.primarySolver = 2\nint gi.photons.emitted = 200000\n", 32,
         Kind::BIASED, 0.05, "density estimation over the photons' disc", {metalUnseen}},
        {"VPL solver", "int shading.renderEngine = 2\nint shading.primarySolver = 3\nint gi.vpl.emittedCount = 20000\n", 32,
         Kind::BIASED, 0.08, "clamped point lights lose the light close to corners", {mirrored, metalUnseen}},
        {"irradiance cache", "int shading.renderEngine = 2\nint shading.primarySolver = 5\n", 32, Kind::BIASED, 0.05,
         "irradiance records interpolated with gradients", {{"ceiling", 0.15, "irradiance records interpolated with gradients"}}},
    };
    check(cornell(), rows);
}

// The Cornell box lit only through a bounce: its light, lowered to 1.5 units below the ceiling,
// faces up, so the floor and the walls below it see no emitter and receive all their light from
// the ceiling and the walls above. The solvers that carry indirect light in light paths
// (photons, virtual point lights) must carry all of it here, within their stated tolerances.
TEST_F(EngineTable, RoomLitThroughABounceGetsItsLightFromEverySolver) {
    const std::string light = "v 2.13 2.27 4.0\nv 3.43 2.27 4.0\nv 3.43 3.32 4.0\nv 2.13 3.32 4.0\n"
                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl 0\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";
    const FilePath copy = dir.path() / u"bounce";
    for (const Testing::PackEntry& entry : Testing::folderEntries(FilePath(u"" VELMIX_SOURCE_DIR "/samples/cornell"))) {
        const FilePath file = copy / String::fromUtf8(entry.name.c_str());
        Io::createDirs(FilePath(file.parentDirectory()));
        Testing::writeBytes(file, entry.name == "geometry/light.obj" ? light : entry.bytes);
    }
    // The walls below the light, the back wall beside the glass sphere and the floor.
    const SampleScene bounce{"bounce",
                             (copy / u"cornell.scn").nativeStr().toUtf8(),
                             {{"left wall", 0.03f, 0.40f, 0.16f, 0.62f},
                              {"right wall", 0.84f, 0.40f, 0.97f, 0.62f},
                              {"back wall", 0.25f, 0.42f, 0.45f, 0.60f},
                              {"floor", 0.47f, 0.92f, 0.90f, 0.97f}}};
    // The floor region reaches the foot of the walls, where clamped point lights lose the most
    // (about 9 % with either VPL row, steady from run to run at their pass counts).
    const Allowance clampedAtTheFloor{"floor", 0.13, "clamped point lights lose the most where the floor meets the walls"};
    const std::vector<Row> rows = {
        {"photon map", "int shading.renderEngine = 2\nint shading.primarySolver = 2\nint gi.photons.emitted = 200000\n", 32,
         Kind::BIASED, 0.05, "density estimation over the photons' disc"},
        {"VPL solver", "int shading.renderEngine = 2\nint shading.primarySolver = 3\nint gi.vpl.emittedCount = 20000\n", 32,
         Kind::BIASED, 0.08, "clamped point lights lose the light close to corners", {clampedAtTheFloor}},
        {"VPL engine", "int shading.renderEngine = 4\n", 32, Kind::BIASED, 0.1,
         "clamped point lights lose the light close to corners; each pass's set of point lights is shared by all "
         "pixels, so the sets' spread from run to run (up to 5 % at 8 passes) does not show in the pixels' noise",
         {clampedAtTheFloor}},
        {"PPM engine", "int shading.renderEngine = 5\nint gi.ppm.photonsPerIter = 30000\n", 8, Kind::CONSISTENT, 0.1,
         "all light from photons, blurred over the radius"},
    };
    check(bounce, rows);
}

// The environment lights an open ground of 200 x 200 units. The light tracer is left out: its
// paths start on a disc as wide as the ground, so a frame's worth of them leaves the few square
// units in view nearly unlit (BDPT carries its technique here); for the same reason so is the
// progressive photon-mapping engine, whose photons carry the direct light too. So is the simple
// path tracer, which has no light sampling: it finds the small sun by chance only, and its rare,
// very bright samples make a region's noise more than the neighbour differences show.
//
// The same spread leaves the photon map and the virtual point lights nearly without the light
// that the cube and the sphere bounce into their shadows: of 200000 paths about 16 reach the
// cube. Those rows show the shadows with the direct light alone (the two solvers agree there to
// the digit), so they are allowed what that light is worth; the bounce test above shows that
// both carry indirect light where their paths reach it.
TEST_F(EngineTable, EnvironmentLitSceneThroughEveryEngineAndSolverAgreesWithPathTracing) {
    const char* const spread = "light paths spread over the whole ground hardly reach the objects that light the shadows";
    const std::vector<Allowance> unlitShadows = {{"cube shadow", 0.25, spread}, {"sphere shadow", 0.15, spread}};
    const std::vector<Row> rows = {
        {"progressive PT", "int shading.renderEngine = 2\nint shading.primarySolver = 0\n", 128, Kind::UNBIASED, 0.0,
         "path tracing, another seed"},
        {"BDPT", "int shading.renderEngine = 3\nint gi.vcm.mode = 4\n", 64, Kind::UNBIASED, 0.0, "unbiased"},
        {"VCM", "int shading.renderEngine = 3\nint gi.vcm.mode = 5\nint gi.photons.emitted = 4096\n", 16, Kind::CONSISTENT,
         0.05, "merging blurs the light over its radius"},
        {"VPL engine", "int shading.renderEngine = 4\n", 8, Kind::BIASED, 0.08,
         "clamped point lights lose the light close to the objects", unlitShadows},
        {"UHD cache", "int shading.renderEngine = 2\nint shading.primarySolver = 1\n", 32, Kind::BIASED, 0.05,
         "records interpolated over their neighbourhood"},
        // With the direct light in the map, the shadows would be blurred over the photons' disc,
        // which is wide on a ground this large: the direct light comes from light sampling.
        {"photon map",
         "int shading.renderEngine = 2\nint shading.primarySolver = 2\nint gi.photons.emitted = 200000\n"
         "bool gi.photons.storeDirect = false\n",
         32, Kind::BIASED, 0.1, "indirect light estimated over the photons' disc", unlitShadows},
        {"VPL solver", "int shading.renderEngine = 2\nint shading.primarySolver = 3\nint gi.vpl.emittedCount = 20000\n", 32,
         Kind::BIASED, 0.08, "clamped point lights lose the light close to the objects", unlitShadows},
        {"irradiance cache", "int shading.renderEngine = 2\nint shading.primarySolver = 5\n", 32, Kind::BIASED, 0.15,
         "irradiance records interpolated across the shadows' edges"},
    };
    check(envlit(), rows);
}

} // namespace
} // namespace Velmix

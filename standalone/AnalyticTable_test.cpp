// One table of small scenes whose pictures are known in closed form (or from a long path-traced
// render), rendered by the built program through every render engine and every VCM mode at their
// defaults, through every camera class, with each material class and under each kind of light,
// each at two pass counts far apart. A case's value is the mean of the centre pixels of its
// picture; one line per case is printed.
//
// The scenes:
// - the white furnace: a unit sphere under a uniform environment of 1. Convex, it sees only the
//   environment, so a surface that keeps what it scatters shows its albedo: 0.5 for diffuse 0.5,
//   1 for lossless glass, R + T^2 / (1 - R) for a translucent surface that reflects R and passes T
//   diffusely (the light inside the sphere is T / (1 - R) everywhere);
// - inside an emitting sphere (radius 5, camera at its centre): emission E and diffuse albedo a
//   give E / (1 - a) with emission on both sides, E without the diffuse, 0 when the emission faces
//   out only;
// - a diffuse plane of albedo a seen from above at a slant, lit from straight above (height h) by
//   one light: a sphere of radius r and radiance L gives a L (r / h)^2; a square of half-side s
//   facing down gives a / pi * 4 L X / sqrt(1 + X^2) atan(X / sqrt(1 + X^2)) with X = s / h (the
//   same square as one quad or as a mesh of triangles); the sun of radiance L gives
//   2 a L (1 - cos theta) over its disc of half-angle theta. The centre pixels see a patch far
//   smaller than h, where the irradiance is that of the centre within 0.3 %.
//
// Each case holds the value within its relative tolerance (the bias its method has by design,
// stated with the reason) plus Z standard errors of the centre's mean. The noise is measured from
// the picture itself, as half the mean squared difference of horizontal neighbours; for methods
// whose pixels share their estimates (caches, photon maps, point lights), whose neighbours'
// differences do not show that shared error, the tolerance covers it. The merging methods share
// their photons far beyond a pixel (at the default photon count a short render is a fraction of
// one iteration, whose photons are few), so their cases render with several seeds and take the
// spread of the seeds' means as their noise. The light tracer shows no background by its method:
// its cases look at surfaces that fill the centre.

#include "base/image/Image.h"
#include "base/image/PictureFilesTesting.h"
#include "base/io/TestDirectory.h"
#include "standalone/ProgramTesting.h"
#include "standalone/RenderTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace Velmix {
namespace {

constexpr int SIZE = 64;
/// The centre square whose mean is a case's value.
constexpr int CENTRE = 13;
constexpr double PI = 3.14159265358979323846;
/// Standard errors a case may differ by beyond its tolerance.
constexpr double Z = 4.5;
/// What a noiseless case may differ by: the output's half floats.
constexpr double FLOOR = 0.002;

/// Settings of every render: no stamp, no clamping of bright samples, no adaptive sampling, the
/// pass count alone ends it; everything else at its default.
const std::string BASE_CONF = "int image.width = " + std::to_string(SIZE) + "\nint image.height = " +
                              std::to_string(SIZE) +
                              "\nbool renderstamp.use = false\nint progressive.timeLimit = 0\n"
                              "float shading.maxSampleIntensity = 0\nbool adaptivity.enable = false\n"
                              "int system.numThreads = 8\n";

// Why the methods that are not unbiased may differ, beyond the noise the neighbours show.
const char* const UNBIASED = "unbiased";
const char* const CACHED = "records shared by neighbouring pixels, interpolated";
const char* const MERGED =
    "merging blurs over the radius; pixels share the photons, so neighbours hide their common error";
const char* const POINT_LIGHTS = "one set of point lights per pass shared by all pixels";
/// Seeds of a merging VCM mode's case.
constexpr int MERGE_SEEDS = 8;

struct Method {
    const char* name;
    const char* conf;
    /// Two pass counts far apart (fewer where a pass is dear: merging with the default photon
    /// counts, a pass of point lights).
    std::array<int, 2> passes;
    /// The relative difference the method may show by design, and why.
    double tolerance;
    const char* why;
    /// Renders a case takes, each with its own seed: more than one where the pixels share their
    /// error, whose spread over the seeds is then its noise.
    int seeds = 1;
};

const Method PT{"PT", "int shading.renderEngine = 0\n", {16, 256}, 0.0, UNBIASED};
const Method LIGHT_TRACER{"light tracer", "int shading.renderEngine = 1\n", {16, 256}, 0.0, UNBIASED};
const Method PROGRESSIVE{"progressive", "int shading.renderEngine = 2\n", {16, 128}, 0.02, CACHED};
const Method VCM_PT{"VCM 0 PT", "int shading.renderEngine = 3\nint gi.vcm.mode = 0\n", {16, 256}, 0.0, UNBIASED};
const Method VCM_LT{"VCM 1 LT", "int shading.renderEngine = 3\nint gi.vcm.mode = 1\n", {16, 256}, 0.0, UNBIASED};
const Method VCM_PPM{"VCM 2 PPM", "int shading.renderEngine = 3\nint gi.vcm.mode = 2\n", {8, 128}, 0.05, MERGED, MERGE_SEEDS};
const Method VCM_BPM{"VCM 3 BPM", "int shading.renderEngine = 3\nint gi.vcm.mode = 3\n", {8, 128}, 0.05, MERGED, MERGE_SEEDS};
const Method BDPT{"VCM 4 BDPT", "int shading.renderEngine = 3\nint gi.vcm.mode = 4\n", {16, 256}, 0.0, UNBIASED};
const Method VCM{"VCM 5 VCM", "int shading.renderEngine = 3\nint gi.vcm.mode = 5\n", {8, 128}, 0.05, MERGED, MERGE_SEEDS};
const Method VPL{"VPL", "int shading.renderEngine = 4\n", {4, 32}, 0.02, POINT_LIGHTS};
// The default of 5,000,000 photons a pass takes about half a second a pass.
const Method PPM{"PPM", "int shading.renderEngine = 5\n", {1, 4}, 0.05, MERGED, 4};

/// What a scene is made of: the furnace around a sphere, the inside of an emitting sphere, or a
/// plane under a light.
enum class Setting { FURNACE, INSIDE, PLANE };

struct Camera {
    const char* name;
    /// The camera element (%s: its placement, which the setting gives).
    const char* xml;
};

const Camera PERSPECTIVE{"perspective", "<camera class=\"perspective\">%s<roll>0 0 1</roll><fov>40</fov></camera>"};
const Camera ORTHO{"ortho", "<camera class=\"ortho\">%s<roll>0 0 1</roll><width>1</width></camera>"};
const Camera SPHERICAL{"spherical", "<camera class=\"spherical\">%s<roll>0 0 1</roll></camera>"};
const Camera CYLINDRICAL{"cylindrical",
                         "<camera class=\"cylindrical\">%s<roll>0 0 1</roll><height>1</height></camera>"};
const Camera DOF{"depth of field", "<camera class=\"perspective\">%s<roll>0 0 1</roll><fov>40</fov><fstop>8</fstop>"
                                   "<focalDist>3</focalDist></camera>"};

struct Subject {
    const char* name;
    Setting setting;
    /// Scene elements: the environment, the sun and the geometry groups.
    std::string xml;
    double expected;
    /// How far the expected value may be from the exact one (the planes' centre patch).
    double tolerance = 0.0;
};

const char* const UNIT = "1 0 0 0  0 1 0 0  0 0 1 0";

std::string sphereGroup(const std::string& transform, const std::string& material) {
    return "<geometryGroup><object class=\"sphere\"><materialId>0</materialId></object><instance>"
           "<material class=\"native\">" +
           material + "</material><transform>" + transform + "</transform></instance></geometryGroup>";
}

std::string fileGroup(const char* file, const std::string& material) {
    return std::string("<geometryGroup><object class=\"file\">") + file +
           "</object><instance><material class=\"native\">" + material + "</material><transform>" + UNIT +
           "</transform></instance></geometryGroup>";
}
const char* const FURNACE = "<environment>1 1 1</environment>";

Subject furnace(const char* name, const std::string& material, double expected) {
    return {name, Setting::FURNACE, FURNACE + sphereGroup(UNIT, material), expected};
}

Subject inside(const char* name, const std::string& material, double expected) {
    return {name, Setting::INSIDE, sphereGroup("5 0 0 0  0 5 0 0  0 0 5 0", material), expected};
}

std::string grey(double value) {
    const std::string v = std::to_string(value);
    return v + " " + v + " " + v;
}

constexpr double PLANE_ALBEDO = 0.5;
/// The irradiance over the plane's centre patch against that of its centre.
constexpr double PATCH = 0.005;
const std::string PLANE = fileGroup("plane.obj", "<diffuse>" + grey(PLANE_ALBEDO) + "</diffuse>");
/// Height of the lights' centres over the plane.
constexpr double HEIGHT = 10.0;

std::string emitter(double radiance) {
    return "<emission><color>" + grey(radiance) + "</color><twosided>false</twosided></emission>";
}

/// The sphere light: radius 2 with its centre at the height, radiance 25.
constexpr double SPHERE_LIGHT_RADIUS = 2.0;
constexpr double SPHERE_LIGHT_RADIANCE = 25.0;
std::string sphereLightTransform() {
    const std::string r = std::to_string(SPHERE_LIGHT_RADIUS);
    return r + " 0 0 0  0 " + r + " 0 0  0 0 " + r + " " + std::to_string(HEIGHT);
}

/// The square light: half-side 5 at the height, facing down, radiance 4.
constexpr double SQUARE_HALF_SIDE = 5.0;
constexpr double SQUARE_RADIANCE = 4.0;
double squareExpected() {
    const double x = SQUARE_HALF_SIDE / HEIGHT;
    const double k = x / std::sqrt(1.0 + x * x);
    return PLANE_ALBEDO / PI * 4.0 * SQUARE_RADIANCE * k * std::atan(k);
}

/// The sun's radiance; the disc's half-angle is the real sun's.
constexpr double SUN_RADIANCE = 50000.0;
constexpr double SUN_HALF_ANGLE = 0.0044505894;

// Path-traced references (engine 0, 4096 passes: the centre's standard error about 0.0005).
constexpr double ROUGH_GLASS = 0.9990;
constexpr double METAL = 0.6816;
constexpr double LAYERED = 0.2700;

const std::vector<Subject>& subjects() {
    const std::string diffuse = "<diffuse>0.5 0.5 0.5</diffuse>";
    static const std::vector<Subject> all = {
        furnace("diffuse", diffuse, 0.5),
        // Reflects 0.5 x 0.5 and passes 1 x 0.5 diffusely.
        furnace("translucent",
                "<diffuse>0.5 0.5 0.5</diffuse><translucency><color>1 1 1</color><level>0.5</level></translucency>",
                0.25 + 0.25 / 0.75),
        furnace("smooth glass",
                "<reflect><color>1 1 1</color><ior>1.5</ior><glossiness>1</glossiness></reflect>"
                "<refract><color>1 1 1</color><ior>1.5</ior><glossiness>1</glossiness></refract>",
                1.0),
        furnace("rough glass",
                "<reflect><color>1 1 1</color><ior>1.5</ior><glossiness>0.6</glossiness><bsdfType>Ggx</bsdfType>"
                "</reflect>"
                "<refract><color>1 1 1</color><ior>1.5</ior><glossiness>0.6</glossiness></refract>",
                ROUGH_GLASS),
        furnace("metal",
                "<reflect><color>0.8 0.8 0.8</color><ior>25</ior><glossiness>0.6</glossiness><bsdfType>Ggx</bsdfType>"
                "</reflect>",
                METAL),
        {"layered", Setting::FURNACE,
         FURNACE + std::string("<geometryGroup><object class=\"sphere\"><materialId>0</materialId></object><instance>"
                               "<material class=\"Layered\"><base><material class=\"native\">") +
             diffuse +
             "</material></base><layer><material class=\"native\"><reflect><color>1 1 1</color><ior>1.5</ior>"
             "<glossiness>0.8</glossiness></reflect></material><weight>0.5</weight></layer></material><transform>" +
             UNIT + "</transform></instance></geometryGroup>",
         LAYERED},
        // An 8 x 8 PNG of grey 128 (one channel): (128 / 255)^2.2.
        furnace("grey texture", "<diffuse><map class=\"texture\"><image>grey.png</image></map></diffuse>",
                std::pow(128.0 / 255.0, 2.2)),
        inside("inside two-sided", diffuse + "<emission><color>0.5</color><twosided>true</twosided></emission>", 1.0),
        inside("inside emission only", "<emission><color>0.5</color><twosided>true</twosided></emission>", 0.5),
        inside("inside, emits out", diffuse + "<emission><color>0.5</color><twosided>false</twosided></emission>", 0.0),
        {"sphere light", Setting::PLANE, PLANE + sphereGroup(sphereLightTransform(), emitter(SPHERE_LIGHT_RADIANCE)),
         PLANE_ALBEDO * SPHERE_LIGHT_RADIANCE * std::pow(SPHERE_LIGHT_RADIUS / HEIGHT, 2.0), PATCH},
        {"quad light", Setting::PLANE, PLANE + fileGroup("quad.obj", emitter(SQUARE_RADIANCE)), squareExpected(),
         PATCH},
        {"mesh light", Setting::PLANE, PLANE + fileGroup("mesh.obj", emitter(SQUARE_RADIANCE)), squareExpected(),
         PATCH},
        {"sun", Setting::PLANE,
         PLANE + "<sun><dirTo>0 0 1</dirTo><color>" + grey(SUN_RADIANCE) + "</color></sun>",
         2.0 * PLANE_ALBEDO * SUN_RADIANCE * (1.0 - std::cos(SUN_HALF_ANGLE)), PATCH},
    };
    return all;
}

const Subject& subject(const std::string& name) {
    for (const Subject& s : subjects()) {
        if (s.name == name) {
            return s;
        }
    }
    throw std::runtime_error("no subject " + name);
}

std::string cameraXml(const Camera& camera, Setting setting) {
    const bool panorama = &camera == &SPHERICAL || &camera == &CYLINDRICAL;
    const char* place = setting == Setting::INSIDE ? "<origin>0 0 0</origin><target>0 1 0</target>"
                        : setting == Setting::PLANE ? "<origin>0 -4 3</origin><target>0 0 0</target>"
                        : panorama                  ? "<origin>0 -1.5 0</origin><target>0 0 0</target>"
                                                    : "<origin>0 -4 0</origin><target>0 0 0</target>";
    char xml[512];
    std::snprintf(xml, sizeof xml, camera.xml, place);
    return xml;
}

/// The files the scenes name: the plane (20 x 20 at height 0, facing up), the square light as one
/// quad and as a mesh of 8 x 8 x 2 triangles (facing down).
void writeSceneFiles(const FilePath& folder) {
    Testing::writeBytes(folder / u"plane.obj",
                        "v -10 -10 0\nv 10 -10 0\nv 10 10 0\nv -10 10 0\nvt 0 0\nvn 0 0 1\nusemtl 0\n"
                        "f 1//1 2//1 3//1 4//1\n");
    char line[128];
    const double s = SQUARE_HALF_SIDE;
    std::snprintf(line, sizeof line, "v %g %g %g\nv %g %g %g\nv %g %g %g\nv %g %g %g\n", -s, -s, HEIGHT, -s, s,
                  HEIGHT, s, s, HEIGHT, s, -s, HEIGHT);
    Testing::writeBytes(folder / u"quad.obj",
                        std::string(line) + "vt 0 0\nvn 0 0 -1\nusemtl 0\nf 1//1 2//1 3//1 4//1\n");
    constexpr int N = 8;
    std::string mesh;
    for (int j = 0; j <= N; ++j) {
        for (int i = 0; i <= N; ++i) {
            std::snprintf(line, sizeof line, "v %g %g %g\n", -s + 2.0 * s * i / N, -s + 2.0 * s * j / N, HEIGHT);
            mesh += line;
        }
    }
    mesh += "vt 0 0\nvn 0 0 -1\nusemtl 0\n";
    for (int j = 0; j < N; ++j) {
        for (int i = 0; i < N; ++i) {
            const int a = j * (N + 1) + i + 1;
            const int b = a + 1;
            const int c = a + N + 1;
            const int d = c + 1;
            // Wound clockwise seen from below, like the quad.
            std::snprintf(line, sizeof line, "f %d//1 %d//1 %d//1\nf %d//1 %d//1 %d//1\n", a, c, d, a, d, b);
            mesh += line;
        }
    }
    Testing::writeBytes(folder / u"mesh.obj", mesh);
}

struct Case {
    const Method& method;
    const Camera& camera;
    const char* subject;
    /// Set when the method cannot show the case by a documented limit: the reason. Not rendered.
    const char* notApplicable = nullptr;
};

struct CentreStats {
    double mean = 0.0;
    double standardError = 0.0;
};

CentreStats measureCentre(const Image& image) {
    const int w = image.descriptor().width;
    const int h = image.descriptor().height;
    const auto value = [&](int x, int y) {
        const Rgb c = image.getRgba(x, y);
        return (double(c.r()) + double(c.g()) + double(c.b())) / 3.0;
    };
    const int x0 = (w - CENTRE) / 2;
    const int y0 = (h - CENTRE) / 2;
    double sum = 0.0;
    double squaredSteps = 0.0;
    int steps = 0;
    for (int y = y0; y < y0 + CENTRE; ++y) {
        for (int x = x0; x < x0 + CENTRE; ++x) {
            sum += value(x, y);
            if (x + 1 < x0 + CENTRE) {
                const double d = value(x + 1, y) - value(x, y);
                squaredSteps += d * d;
                ++steps;
            }
        }
    }
    const int n = CENTRE * CENTRE;
    return {sum / n, std::sqrt(squaredSteps / steps / 2.0 / n)};
}

class AnalyticTable : public ::testing::Test {
protected:
    void SetUp() override {
        writeSceneFiles(dir.path());
        // The grey picture of the texture case (grey.png, one channel), with its other forms.
        Testing::writePictureInEveryForm(dir.path(), "", 8, 8, 128, 128, 128);
    }

    /// Renders the scene file with the settings and returns its centre.
    CentreStats render(const std::string& name, const std::string& scene, const std::string& conf, int passes) {
        const std::string sceneName = name + ".scn";
        Testing::writeBytes(dir.path() / String::fromUtf8(sceneName.c_str()), scene);
        const Testing::ExrRender render = Testing::renderExr(
            dir.path(), name, sceneName, BASE_CONF + conf + "int progressive.passLimit = " + std::to_string(passes) + "\n",
            false);
        lastSeconds = render.seconds;
        if (!render.image) {
            return {};
        }
        EXPECT_EQ(render.image->descriptor().width, SIZE);
        return measureCentre(*render.image);
    }

    /// Renders the scene with each of `seeds` seeds (the default one alone for one seed): the
    /// mean of their centres, with the spread of the seeds' means as its standard error where
    /// there are several. lastSeconds is their total time.
    CentreStats renderSeeds(const std::string& name, const std::string& scene, const std::string& conf, int passes,
                            int seeds) {
        if (seeds <= 1) {
            return render(name, scene, conf, passes);
        }
        double sum = 0.0;
        double squares = 0.0;
        double seconds = 0.0;
        for (int seed = 1; seed <= seeds; ++seed) {
            const CentreStats one = render(name + "-" + std::to_string(seed), scene,
                                           conf + "int system.randomSeed = " + std::to_string(seed) + "\n", passes);
            sum += one.mean;
            squares += one.mean * one.mean;
            seconds += lastSeconds;
        }
        lastSeconds = seconds;
        const double mean = sum / seeds;
        const double variance = std::max(0.0, (squares - seeds * mean * mean) / (seeds - 1));
        return {mean, std::sqrt(variance / seeds)};
    }

    static std::string sceneOf(const Camera& camera, const Subject& subject) {
        return "<scene>" + cameraXml(camera, subject.setting) + subject.xml + "</scene>\n";
    }

    /// Renders the cases and prints one line each.
    void check(const std::vector<Case>& cases) {
        int index = 0;
        for (const Case& c : cases) {
            const Subject& s = subject(c.subject);
            const std::string label = std::string(c.method.name) + " | " + c.camera.name + " | " + s.name;
            SCOPED_TRACE(label + " (" + c.method.why + ")");
            std::string line = label + " | expected " + format(s.expected);
            if (c.notApplicable != nullptr) {
                std::printf("%s | not applicable: %s\n", line.c_str(), c.notApplicable);
                continue;
            }
            for (const int passes : c.method.passes) {
                const CentreStats stats = renderSeeds("case" + std::to_string(index++), sceneOf(c.camera, s),
                                                      c.method.conf, passes, c.method.seeds);
                const double allowed =
                    FLOOR + (c.method.tolerance + s.tolerance) * s.expected + Z * stats.standardError;
                char cell[128];
                std::snprintf(cell, sizeof cell, " | %d passes %.4f+-%.4f (%+.1f%%) %.1f s", passes, stats.mean,
                              stats.standardError, s.expected > 0.0 ? 100.0 * (stats.mean / s.expected - 1.0) : 0.0,
                              lastSeconds);
                line += cell;
                EXPECT_NEAR(stats.mean, s.expected, allowed) << passes << " passes";
            }
            std::printf("%s\n", line.c_str());
        }
    }

    static std::string format(double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", v);
        return text;
    }

    TestDirectory dir;
    double lastSeconds = 0.0;
};

Case notApplicable(const Method& method, const Camera& camera, const char* subject, const char* reason) {
    return {method, camera, subject, reason};
}


const char* const SPECULAR_ENDS_LIGHT_PATHS = "light paths end at specular glass (documented)";

// Every engine and every VCM mode, in the furnace.
std::vector<Case> everyEngine() {
    std::vector<Case> cases;
    for (const Method* method :
         {&PT, &LIGHT_TRACER, &PROGRESSIVE, &VCM_PT, &VCM_LT, &VCM_PPM, &VCM_BPM, &BDPT, &VCM, &VPL, &PPM}) {
        cases.push_back({*method, PERSPECTIVE, "diffuse"});
    }
    return cases;
}

// Every camera class, looking at the furnace's sphere (the panoramas from close by, so that the
// centre sees the sphere only); the orthographic camera through every method that traces light
// paths.
std::vector<Case> everyCamera() {
    return {{PT, ORTHO, "diffuse"},
            {LIGHT_TRACER, ORTHO, "diffuse"},
            {VCM_LT, ORTHO, "diffuse"},
            {VCM_PPM, ORTHO, "diffuse"},
            {VCM_BPM, ORTHO, "diffuse"},
            {BDPT, ORTHO, "diffuse"},
            {VCM, ORTHO, "diffuse"},
            {PT, SPHERICAL, "diffuse"},
            {LIGHT_TRACER, SPHERICAL, "diffuse"},
            {BDPT, SPHERICAL, "diffuse"},
            {PT, CYLINDRICAL, "diffuse"},
            {BDPT, CYLINDRICAL, "diffuse"},
            {VCM, CYLINDRICAL, "diffuse"},
            {PT, DOF, "diffuse"},
            {LIGHT_TRACER, DOF, "diffuse"},
            {BDPT, DOF, "diffuse"}};
}

// Each material class in the furnace.
std::vector<Case> everyMaterial() {
    return {{PT, PERSPECTIVE, "translucent"},
            {PROGRESSIVE, PERSPECTIVE, "translucent"},
            {LIGHT_TRACER, PERSPECTIVE, "translucent"},
            {BDPT, PERSPECTIVE, "translucent"},
            {VCM, PERSPECTIVE, "translucent"},
            {PT, PERSPECTIVE, "smooth glass"},
            {BDPT, PERSPECTIVE, "smooth glass"},
            {VCM, PERSPECTIVE, "smooth glass"},
            notApplicable(LIGHT_TRACER, PERSPECTIVE, "smooth glass", SPECULAR_ENDS_LIGHT_PATHS),
            {PT, PERSPECTIVE, "rough glass"},
            {PROGRESSIVE, PERSPECTIVE, "rough glass"},
            {BDPT, PERSPECTIVE, "rough glass"},
            {VCM_PPM, PERSPECTIVE, "rough glass"},
            {VCM, PERSPECTIVE, "rough glass"},
            {PPM, PERSPECTIVE, "rough glass"},
            {VPL, PERSPECTIVE, "rough glass"},
            {PT, PERSPECTIVE, "metal"},
            {PROGRESSIVE, PERSPECTIVE, "metal"},
            {BDPT, PERSPECTIVE, "metal"},
            {PT, PERSPECTIVE, "layered"},
            {BDPT, PERSPECTIVE, "layered"},
            {VCM_PT, PERSPECTIVE, "layered"},
            {PT, PERSPECTIVE, "grey texture"},
            {PROGRESSIVE, PERSPECTIVE, "grey texture"},
            {LIGHT_TRACER, PERSPECTIVE, "grey texture"}};
}

// Inside an emitting sphere.
std::vector<Case> insideAnEmitter() {
    const char* const two = "inside two-sided";
    const char* const alone = "inside emission only";
    const char* const out = "inside, emits out";
    return {{PT, PERSPECTIVE, two},
            {PROGRESSIVE, PERSPECTIVE, two},
            {VPL, PERSPECTIVE, two},
            {PPM, PERSPECTIVE, two},
            {BDPT, PERSPECTIVE, two},
            {LIGHT_TRACER, PERSPECTIVE, two},
            {VCM_PT, SPHERICAL, two},
            {PT, PERSPECTIVE, alone},
            {PROGRESSIVE, PERSPECTIVE, alone},
            {VPL, PERSPECTIVE, alone},
            {BDPT, PERSPECTIVE, alone},
            {PT, PERSPECTIVE, out},
            {PROGRESSIVE, PERSPECTIVE, out},
            {VPL, PERSPECTIVE, out},
            {BDPT, PERSPECTIVE, out}};
}

// A plane under each kind of light, perspective and orthographic.
std::vector<Case> planesUnderLights() {
    return {{PT, PERSPECTIVE, "sphere light"},
            {PROGRESSIVE, PERSPECTIVE, "sphere light"},
            {LIGHT_TRACER, PERSPECTIVE, "sphere light"},
            {BDPT, PERSPECTIVE, "sphere light"},
            {VCM, PERSPECTIVE, "sphere light"},
            {PROGRESSIVE, ORTHO, "sphere light"},
            {BDPT, ORTHO, "sphere light"},
            {VCM, ORTHO, "sphere light"},
            {PT, PERSPECTIVE, "quad light"},
            {PROGRESSIVE, PERSPECTIVE, "quad light"},
            {BDPT, PERSPECTIVE, "quad light"},
            {VCM, PERSPECTIVE, "quad light"},
            {BDPT, ORTHO, "quad light"},
            {VCM, ORTHO, "quad light"},
            {PROGRESSIVE, PERSPECTIVE, "mesh light"},
            {BDPT, PERSPECTIVE, "mesh light"},
            {VCM, PERSPECTIVE, "mesh light"},
            {BDPT, ORTHO, "mesh light"},
            {VCM, ORTHO, "mesh light"},
            notApplicable(PT, PERSPECTIVE, "sun", "finds the small sun by chance only (documented)"),
            {PROGRESSIVE, PERSPECTIVE, "sun"},
            {LIGHT_TRACER, PERSPECTIVE, "sun"},
            {BDPT, PERSPECTIVE, "sun"},
            {VCM, PERSPECTIVE, "sun"},
            {BDPT, ORTHO, "sun"},
            {VCM, ORTHO, "sun"}};
}

TEST_F(AnalyticTable, EveryEngineInTheFurnace) {
    check(everyEngine());
}

TEST_F(AnalyticTable, EveryCameraInTheFurnace) {
    check(everyCamera());
}

TEST_F(AnalyticTable, EveryMaterialInTheFurnace) {
    check(everyMaterial());
}

TEST_F(AnalyticTable, InsideAnEmittingSphere) {
    check(insideAnEmitter());
}

TEST_F(AnalyticTable, PlaneUnderEachLight) {
    check(planesUnderLights());
}

// One picture, grey and coloured, in every form the readers take, as the diffuse map of the
// furnace's sphere: each form renders its linear colour (path tracing, whose noise alone it
// may differ by).
TEST_F(AnalyticTable, OnePictureRendersOneValueInEveryForm) {
    struct Picture {
        const char* name;
        std::uint8_t r, g, b;
    };
    const Picture pictures[] = {{"grey", 128, 128, 128}, {"coloured", 200, 100, 50}};
    constexpr int PASSES = 64;
    int index = 0;
    for (const Picture& picture : pictures) {
        const double expected =
            (Testing::linearOf(picture.r) + Testing::linearOf(picture.g) + Testing::linearOf(picture.b)) / 3.0;
        const std::string prefix = std::string(picture.name) + "-";
        for (const Testing::PictureFile& file :
             Testing::writePictureInEveryForm(dir.path(), prefix, 8, 8, picture.r, picture.g, picture.b)) {
            SCOPED_TRACE(std::string(picture.name) + " as " + file.name);
            const std::string map = "<map class=\"texture\"><image>" + prefix + file.name + "</image></map>";
            const std::string scene = "<scene>" + cameraXml(PERSPECTIVE, Setting::FURNACE) + FURNACE +
                                      sphereGroup(UNIT, "<diffuse>" + map + "</diffuse>") + "</scene>\n";
            const CentreStats stats = render("form" + std::to_string(index++), scene, PT.conf, PASSES);
            std::printf("%s | %s | expected %.4f | %d passes %.4f+-%.4f (%+.1f%%)\n", picture.name, file.name.c_str(),
                        expected, PASSES, stats.mean, stats.standardError, 100.0 * (stats.mean / expected - 1.0));
            EXPECT_NEAR(stats.mean, expected, file.tolerance * expected + Z * stats.standardError);
        }
    }
}

} // namespace
} // namespace Velmix

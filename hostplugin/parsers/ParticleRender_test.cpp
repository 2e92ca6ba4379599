// A particle system and an instancer made through fakehost's published functions, saved and
// rendered through fakehostcmd: the bright spots of the frame's middle rows are the particles
// (their count, and the places of spheres put where the particles should be), speed with geometry motion blur streaks them about the
// same centres, the host's Particle Age map colours each particle by its age, and an
// instancer's instances render where it puts them.

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "hostplugin/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

/// One run of bright pixels along a row: its first and last column.
struct Spot {
    int first = 0;
    int last = 0;
    /// The sum of its pixels' colours.
    double rgb[3] = {0.0, 0.0, 0.0};
    /// Component c's share of the colour.
    double share(int c) const { return rgb[c] / std::max(rgb[0] + rgb[1] + rgb[2], 1e-9); }
    double centre() const { return 0.5 * (first + last); }
    int width() const { return last - first + 1; }
};

class ParticleRenderTest : public ::testing::Test {
public:
    void SetUp() override { folder = directory.native().string(); }
    /// Makes the scene of the calls (after a black background, a camera 200 units in front of
    /// the origin and a small frame), saves and renders it; the image file, empty when the
    /// render failed.
    std::string renderImage(const std::string& name, const std::vector<std::string>& calls) {
        std::string line = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                           " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                           " --renderer VelmixRenderer";
        std::vector<std::string> all = {"setBackground([0, 0, 0])", "createCamera(\"Cam\", 0.8)",
                                        "moveNode(\"Cam\", [0, -200, 0])", "lookAt(\"Cam\", [0, 0, 0])",
                                        "setRenderSize(128, 48)", "setRendererParameter(\"progressive.passLimit\", \"8\")"};
        all.insert(all.end(), calls.begin(), calls.end());
        for (const std::string& c : all) {
            line += " --call " + shellQuoted("fakehost." + c);
        }
        const std::string scene = folder + "/" + name + ".vxs", image = folder + "/" + name + ".exr";
        const ProgramRun made = runProgram(line + " --save " + shellQuoted(scene));
        EXPECT_EQ(made.code, 0) << made.output;
        const ProgramRun run = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") +
                                          " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" +
                                          shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " + shellQuoted(scene) +
                                          " -o:" + shellQuoted(image));
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(run.output.find("cannot be rendered"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("changing topology"), std::string::npos) << run.output;
        return run.code == 0 ? image : std::string();
    }
    /// The spots of the middle rows of the scene's image.
    std::vector<Spot> renderSpots(const std::string& name, const std::vector<std::string>& calls) {
        const std::string image = renderImage(name, calls);
        std::vector<Spot> spots;
        if (image.empty()) {
            return spots;
        }
        const Image frame(FilePath(String::fromUtf8(image)), ImageFormat::FROM_FILE_NAME);
        width = frame.descriptor().width;
        const int h = frame.descriptor().height;
        bool inside = false;
        for (int x = 0; x < width; ++x) {
            double brightness = 0.0, rgb[3] = {0.0, 0.0, 0.0};
            for (int y = h / 2 - 1; y <= h / 2; ++y) {
                const Rgb colour = frame.getRgba(x, y);
                brightness += colour.average() / 2.0;
                for (int c = 0; c < 3; ++c) {
                    rgb[c] += colour[c];
                }
            }
            const bool bright = brightness > 0.05;
            if (bright && !inside) {
                spots.push_back(Spot{x, x});
            }
            if (bright) {
                spots.back().last = x;
                for (int c = 0; c < 3; ++c) {
                    spots.back().rgb[c] += rgb[c];
                }
            }
            inside = bright;
        }
        return spots;
    }
    /// Spots evenly spaced about the frame's middle column.
    void expectEvenAboutTheMiddle(const std::vector<Spot>& spots) {
        ASSERT_GE(spots.size(), 2u);
        const double gap = spots[1].centre() - spots[0].centre();
        EXPECT_GT(gap, 4.0);
        for (std::size_t i = 1; i < spots.size(); ++i) {
            EXPECT_NEAR(spots[i].centre() - spots[i - 1].centre(), gap, 1.5) << i;
        }
        EXPECT_NEAR(0.5 * (spots.front().centre() + spots.back().centre()), 0.5 * (width - 1), 1.5);
    }

    TestDirectory directory;
    std::string folder;
    int width = 0;
};

/// The coverage (alpha) of one spot summed over the image's rows, as a distribution over the
/// columns: the image's colour is not premultiplied, the part of the shutter a point is covered
/// is in its alpha.
struct Profile {
    double total = 0.0;
    double mean = 0.0;
    double variance = 0.0;
};

/// The spots of an image cut at the columns without coverage, left to right.
std::vector<Profile> columnProfiles(const std::string& image) {
    std::vector<Profile> profiles;
    if (image.empty()) {
        return profiles;
    }
    const Image frame(FilePath(String::fromUtf8(image)), ImageFormat::FROM_FILE_NAME);
    const int w = frame.descriptor().width, h = frame.descriptor().height;
    std::vector<double> column(std::size_t(w), 0.0);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            column[std::size_t(x)] += frame.getRgba(x, y)[3];
        }
    }
    double sum = 0.0, first = 0.0, second = 0.0;
    for (int x = 0; x <= w; ++x) {
        const double c = x < w ? column[std::size_t(x)] : 0.0;
        if (c > 1e-4) {
            sum += c;
            first += c * x;
            second += c * x * x;
        } else if (sum > 0.0) {
            const double mean = first / sum;
            profiles.push_back(Profile{sum, mean, second / sum - mean * mean});
            sum = first = second = 0.0;
        }
    }
    return profiles;
}

TEST_F(ParticleRenderTest, ParticlesRenderAtTheirPlacesAndStreakWithTheirSpeed) {
    const std::vector<std::string> drops = {
        "createParticleSystem(\"Drops\", 4, 1, 40)", "setObjectParameter(\"Drops\", \"size\", \"12\")",
        "createStandardMaterial(\"Drops\", [0, 0, 0], \"\")", "setSelfIllumination(\"Drops\", [1, 1, 1])"};
    const std::vector<Spot> still = renderSpots("still", drops);
    ASSERT_EQ(still.size(), 4u);
    expectEvenAboutTheMiddle(still);
    // Spheres of the same size placed where the particles should be.
    std::vector<std::string> balls;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "\"Ball" + std::to_string(i) + "\"";
        balls.push_back("createSphere(" + name + ", 6)");
        balls.push_back("moveNode(" + name + ", [" + std::to_string(-60 + 40 * i) + ", 0, 0])");
        balls.push_back("createStandardMaterial(" + name + ", [0, 0, 0], \"\")");
        balls.push_back("setSelfIllumination(" + name + ", [1, 1, 1])");
    }
    const std::vector<Spot> reference = renderSpots("reference", balls);
    ASSERT_EQ(reference.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(still[i].centre(), reference[i].centre(), 1.0) << i;
        EXPECT_NEAR(still[i].width(), reference[i].width(), 2) << i;
    }

    // 900 units a second along x over the 1/50 s shutter: 18 units of streak, one and a half sizes.
    std::vector<std::string> moving = drops;
    moving.push_back("setObjectParameter(\"Drops\", \"speed\", \"900 0 0\")");
    moving.push_back("setRendererParameter(\"mb.useGeometry\", \"1\")");
    const std::vector<Spot> streaked = renderSpots("streaked", moving);
    ASSERT_EQ(streaked.size(), 4u);
    expectEvenAboutTheMiddle(streaked);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(streaked[i].centre(), still[i].centre(), 1.5) << i << ": the shutter is centred on the frame";
        EXPECT_GE(streaked[i].width(), 2 * still[i].width() - 2) << i;
    }
}

TEST_F(ParticleRenderTest, TheParticleAgeMapColoursEachParticleByItsAge) {
    // Ages 0, 25, 50 and 75 % of the life span; the map goes red, green, blue at 0, 50, 100 %.
    const std::vector<Spot> spots = renderSpots(
        "ages", {"createParticleSystem(\"Drops\", 4, 1, 40)", "setObjectParameter(\"Drops\", \"size\", \"24\")",
                 "setObjectParameter(\"Drops\", \"lifeSpan\", \"4800\")",
                 "setObjectParameter(\"Drops\", \"ageStep\", \"1200\")",
                 "createStandardMaterial(\"Drops\", [1, 1, 1], \"\")",
                 "setParticleAgeMap(\"Drops\", [1, 0, 0], [0, 1, 0], [0, 0, 1])",
                 "createDirectionalLight(\"Sun\", [1, 1, 1], 1)", "moveNode(\"Sun\", [0, -200, 0])",
                 "lookAt(\"Sun\", [0, 0, 0])"});
    ASSERT_EQ(spots.size(), 4u);
    const double expected[4][3] = {{1, 0, 0}, {0.5, 0.5, 0}, {0, 1, 0}, {0, 0.5, 0.5}};
    for (std::size_t i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(spots[i].share(c), expected[i][c], 0.06) << "particle " << i << " component " << c;
        }
    }
}

TEST_F(ParticleRenderTest, AnInstancersInstancesRenderWhereItPutsThem) {
    const std::vector<Spot> spots = renderSpots(
        "instancer", {"createBox(\"Brick\", 10)", "moveNode(\"Brick\", [0, 0, -100000])", "createInstancer(\"Wall\")",
                      "addInstances(\"Wall\", \"Brick\", [-60, 0, 0], [40, 0, 0], 4)",
                      "createStandardMaterial(\"Wall\", [0, 0, 0], \"\")", "setSelfIllumination(\"Wall\", [1, 1, 1])"});
    ASSERT_EQ(spots.size(), 4u);
    expectEvenAboutTheMiddle(spots);
}

// A particle system that renders as one mesh streaks by its particles' own velocities: the
// renderer moves the mesh of the shutter's start by the velocity of each face's particle (its
// material id), also while particles are born during the shutter. A uniform motion of L pixels
// keeps a spot's light and centre and adds L^2 / 12 to its variance along the motion.
TEST_F(ParticleRenderTest, MeshParticlesStreakByTheirOwnVelocities) {
    // Four particles 40 units apart moving along x at 0, 450, 900 and 1350 units a second; the
    // last is born at the frame's time, inside the shutter (1/50 s about it).
    const std::vector<std::string> drops = {
        "createMeshParticles(\"Drops\", 4, 1, 40)", "setObjectParameter(\"Drops\", \"size\", \"8\")",
        "setObjectParameter(\"Drops\", \"speedStep\", \"450 0 0\")",
        "setObjectParameter(\"Drops\", \"birthTime\", \"-4800\")",
        "setObjectParameter(\"Drops\", \"birthStep\", \"1600\")",
        "createStandardMaterial(\"Drops\", [0, 0, 0], \"\")", "setSelfIllumination(\"Drops\", [1, 1, 1])",
        "setRenderSize(256, 48)", "setRendererParameter(\"progressive.passLimit\", \"16\")"};
    const std::vector<Profile> still = columnProfiles(renderImage("still", drops));
    ASSERT_EQ(still.size(), 4u);
    std::vector<std::string> moving = drops;
    moving.push_back("setRendererParameter(\"mb.useGeometry\", \"1\")");
    const std::vector<Profile> streaked = columnProfiles(renderImage("streaked", moving));
    // The newborn particle is not in the mesh of the shutter's start.
    ASSERT_EQ(streaked.size(), 3u);
    // Pixels per scene unit along x, from the particles at rest.
    const double scale = (still[2].mean - still[0].mean) / 80.0;
    ASSERT_GT(scale, 1.0);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const double length = scale * 450.0 * double(i) / 50.0;
        EXPECT_NEAR(streaked[i].mean, still[i].mean, 0.25);
        EXPECT_NEAR(streaked[i].total, still[i].total, 0.03 * still[i].total);
        EXPECT_NEAR(streaked[i].variance - still[i].variance, length * length / 12.0, 0.08 * length * length / 12.0 + 0.3);
    }
}

} // namespace
} // namespace Velmix

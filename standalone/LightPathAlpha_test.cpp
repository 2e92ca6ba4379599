// The alpha the two pure light tracers (the light tracer, and the VCM engine in its light-tracing
// mode) write with -oAR through the built program: light paths cannot tell where the image is
// covered, so both give the render region opaque and the rest of the image transparent, pixel for
// pixel alike.

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "standalone/ProgramTesting.h"
#include "standalone/RenderTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Velmix {
namespace {

const std::string CORNELL = VELMIX_SOURCE_DIR "/samples/cornell/cornell.scn";
constexpr int SIZE = 16;

/// The alpha of every pixel of the Cornell box rendered with the settings, or nothing when the
/// run failed.
std::vector<float> renderAlpha(const TestDirectory& dir, const std::string& name, const std::string& conf) {
    const Testing::ExrRender render = Testing::renderExr(
        dir.path(), name, CORNELL,
        "bool renderstamp.use = false\nint progressive.timeLimit = 0\nint progressive.passLimit = 2\n"
        "bool adaptivity.enable = false\nint system.numThreads = 4\nint image.width = " +
            std::to_string(SIZE) + "\nint image.height = " + std::to_string(SIZE) + "\n" + conf,
        false, "-oAR");
    if (!render.image) {
        return {};
    }
    const Image& image = *render.image;
    EXPECT_EQ(image.descriptor().width, SIZE) << name;
    std::vector<float> alpha;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            alpha.push_back(image.getRgba(x, y).alpha());
        }
    }
    return alpha;
}

TEST(LightPathAlpha, TheLightTracerAndVcmLightTracingGiveTheRegionOpaqueAlike) {
    const TestDirectory dir;
    const struct {
        const char* name;
        std::string region;
        int opaque;
    } cases[] = {
        {"whole", "", SIZE * SIZE},
        {"region", "int image.region.startX = 4\nint image.region.startY = 2\nint image.region.endX = 12\n"
                   "int image.region.endY = 8\n",
         8 * 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> tracer = renderAlpha(dir, std::string(c.name) + "-lt", "int shading.renderEngine = 1\n" + c.region);
        const std::vector<float> vcm =
            renderAlpha(dir, std::string(c.name) + "-vcm", "int shading.renderEngine = 3\nint gi.vcm.mode = 1\n" + c.region);
        ASSERT_EQ(tracer.size(), std::size_t(SIZE * SIZE));
        ASSERT_EQ(vcm.size(), tracer.size());
        int opaque = 0;
        for (std::size_t i = 0; i < tracer.size(); ++i) {
            EXPECT_NEAR(tracer[i], vcm[i], 1e-5f) << "pixel " << i;
            if (tracer[i] > 0.5f) {
                EXPECT_NEAR(tracer[i], 1.f, 1e-5f) << "pixel " << i;
                ++opaque;
            } else {
                EXPECT_EQ(tracer[i], 0.f) << "pixel " << i;
            }
        }
        EXPECT_EQ(opaque, c.opaque);
    }
}

} // namespace
} // namespace Velmix

#include "core/components/frameBuffer/FrameSize.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

TEST(FrameSize, FramesWhoseBuffersDoNotFitAreRefusedNamingTheSettingsAndTheSize) {
    constexpr std::uint64_t GIB = std::uint64_t(1) << 30;
    struct Case {
        int width;
        int height;
        int elements;
        std::uint64_t memory;
        const char16_t* error;
    };
    const Case cases[] = {
        {640, 480, 0, 16 * GIB, nullptr},
        // 64 bytes per pixel without render elements, 16 more per element.
        {1024, 1024, 0, 64 * 1024 * 1024, nullptr},
        {1024, 1024, 1, 64 * 1024 * 1024,
         u"The frame of image.width 1024 x image.height 1024 pixels needs about 80 MiB for its buffers, more than "
         u"the 64 MiB of memory this machine has"},
        // Far beyond any memory: the size is computed without overflow.
        {10000000, 10000000, 2, 64 * GIB,
         u"The frame of image.width 10000000 x image.height 10000000 pixels needs about 8.53 PiB for its "
         u"buffers, more than the 64 GiB of memory this machine has"},
        {10000000, 10000000, 0, ~std::uint64_t(0), nullptr},
    };
    for (const Case& c : cases) {
        const Optional<String> error = FrameSize::tooLarge(c.width, c.height, c.elements, c.memory);
        if (c.error == nullptr) {
            EXPECT_FALSE(error.hasValue()) << c.width << " x " << c.height << ": " << error->toUtf8();
        } else {
            EXPECT_EQ(error.get(), String(c.error));
        }
    }
}

} // namespace
} // namespace Velmix

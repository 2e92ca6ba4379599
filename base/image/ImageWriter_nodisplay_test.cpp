// The 8-bit formats are written and read with no display in the environment (this program runs
// with DISPLAY unset): wxImage's handlers need no GUI.

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/image/ImageWriter.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace Velmix {
namespace {

TEST(ImageWriterNoDisplayTest, EveryEightBitFormatRoundTrips) {
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
    const TestDirectory dir;
    // One colour throughout, so that JPEG's chroma subsampling cannot blur it.
    TestImages::TestPicture picture(8, 8);
    picture.fill(Rgb(0.8f, 0.4f, 0.2f), 1.f);
    for (const char16_t* name : {u"a.png", u"a.jpg", u"a.bmp", u"a.gif", u"a.tga", u"a.tif"}) {
        const FilePath path = dir / name;
        saveImage(path, picture, false);
        const Image image(path, ImageFormat::FROM_FILE_NAME);
        EXPECT_EQ(image.descriptor().width, 8) << String(name).toUtf8();
        // The file holds display values; reading applies gamma 2.2.
        const Rgb c = image.getRgba(3, 5);
        EXPECT_NEAR(c[0], std::pow(0.8f, 2.2f), 0.02f) << String(name).toUtf8();
        EXPECT_NEAR(c[1], std::pow(0.4f, 2.2f), 0.02f) << String(name).toUtf8();
        EXPECT_NEAR(c[2], std::pow(0.2f, 2.2f), 0.02f) << String(name).toUtf8();
    }
}

} // namespace
} // namespace Velmix

#include "tools/imagecompare/ImageCompare.h"

#include "base/image/BitmapIterator.h"
#include "base/image/ImageWriter.h"
#include "base/io/FilePath.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

/// A picture of one colour, written to an EXR file and read back as the program reads renders.
class Flat : public Abstract::BitmapIterator {
public:
    Flat(int width, int height, float value) : m_size(width, height), m_value(value) {}
    Pixel getSize() const override { return m_size; }
    Rgb getPixel(const Pixel&, float& alpha) override {
        alpha = 1.f;
        return Rgb(m_value, m_value, m_value);
    }

private:
    Pixel m_size;
    float m_value;
};

Image flatImage(int width, int height, float value) {
    const TestDirectory folder;
    const FilePath path = folder / u"flat.exr";
    Flat picture(width, height, value);
    saveImage(path, picture, true, ImageFormat::EXR);
    return Image(path, ImageFormat::EXR);
}

TEST(ImageCompare, RelativeErrorWeighsEachPixelByItsReference) {
    struct Case {
        float reference, value;
        double expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.0},
        {1.f, 2.f, 1.0 / 1.01},
        {0.f, 0.1f, 1.0},
        {4.f, 3.f, 1.0 / 16.01},
    };
    for (const Case& c : cases) {
        const std::optional<double> error =
            ImageCompare::relativeMse(flatImage(3, 2, c.reference), flatImage(3, 2, c.value));
        ASSERT_TRUE(error.has_value());
        EXPECT_NEAR(*error, c.expected, 1e-6) << c.reference << " " << c.value;
    }
}

TEST(ImageCompare, ImagesOfOtherSizesAreNotCompared) {
    EXPECT_FALSE(ImageCompare::relativeMse(flatImage(3, 2, 1.f), flatImage(2, 3, 1.f)).has_value());
}

} // namespace
} // namespace Velmix

#pragma once
// Helpers of the image tests: fixtures, caught messages and an in-memory picture to save.

#include "base/common/Exception.h"
#include "base/common/String.h"
#include "base/image/BitmapIterator.h"
#include "base/image/Image.h"
#include "base/io/FilePath.h"

#include <functional>
#include <vector>

namespace Velmix::TestImages {

#ifdef VELMIX_TEST_DATA_DIR
/// A file under testdata/images/.
inline FilePath fixture(const char16_t* relative) {
    return FilePath(String::fromUtf8(VELMIX_TEST_DATA_DIR "/images/")) / String(relative);
}
#endif

/// The message of the Exception the call throws, or "(no exception)".
inline String messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return String(u"(no exception)");
}

/// Mean of the channel means over each cell of a cells x cells grid laid over the image, row by
/// row: two renders of one scene with different random samples agree cell by cell within noise.
/// With channel 0, 1 or 2: the means of that channel alone.
inline std::vector<double> cellMeans(const Image& image, int cells, int channel = -1) {
    const int w = image.descriptor().width;
    const int h = image.descriptor().height;
    std::vector<double> means;
    for (int cy = 0; cy < cells; ++cy) {
        for (int cx = 0; cx < cells; ++cx) {
            double sum = 0.0;
            int n = 0;
            for (int y = cy * h / cells; y < (cy + 1) * h / cells; ++y) {
                for (int x = cx * w / cells; x < (cx + 1) * w / cells; ++x) {
                    const Rgb c = image.getRgba(x, y);
                    sum += channel < 0    ? (double(c.r()) + double(c.g()) + double(c.b())) / 3.0
                           : channel == 0 ? double(c.r())
                           : channel == 1 ? double(c.g())
                                          : double(c.b());
                    ++n;
                }
            }
            means.push_back(n > 0 ? sum / n : 0.0);
        }
    }
    return means;
}

/// A picture held as rows from the top, with its alpha.
class TestPicture : public Abstract::BitmapIterator {
public:
    TestPicture(int width, int height) : m_width(width), m_height(height), m_pixels(std::size_t(width * height)) {}

    void set(int x, int y, const Rgb& colour, float alpha) { m_pixels[std::size_t(y * m_width + x)] = {colour, alpha}; }
    void fill(const Rgb& colour, float alpha) {
        for (auto& p : m_pixels) {
            p = {colour, alpha};
        }
    }

    /// How the colours relate to the alphas (straight unless set).
    void setAlphaKind(Alpha kind) { m_kind = kind; }

    Pixel getSize() const override { return Pixel(m_width, m_height); }
    Rgb getPixel(const Pixel& position, float& alpha) override {
        const Entry& e = m_pixels[std::size_t(position.y * m_width + position.x)];
        alpha = e.alpha;
        return e.colour;
    }
    Alpha alphaKind() const override { return m_kind; }

private:
    struct Entry {
        Rgb colour;
        float alpha = 1.f;
    };
    int m_width;
    int m_height;
    std::vector<Entry> m_pixels;
    Alpha m_kind = Alpha::STRAIGHT;
};

} // namespace Velmix::TestImages

#pragma once
// Drawings of the user interface against small golden pictures, region by region: the mean
// colour of every cell within a tolerance, so that a font's hinting or a pixel's rounding does
// not matter but a control that moved, lost its value or its enabled state does.
// VELMIX_UPDATE_GOLDEN=1 writes the goldens anew (look at them before committing them).

#include "base/image/Image.h"
#include "base/io/FilePath.h"
#include "host/ui/UiDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Velmix::Host::Testing {

/// A golden picture of testdata/host/ui.
inline FilePath uiGolden(const char* name) {
    return FilePath(String::fromUtf8(VELMIX_TEST_DATA_DIR)) / "host" / "ui" / name;
}

/// Cells of a width x height picture whose mean colour (0 to 255, from a(x, y, out) and
/// b(x, y, out)) differs by more than tolerance in a channel, listed in where.
template <typename ColourA, typename ColourB>
int cellsDiffering(int width, int height, int cell, double tolerance, ColourA a, ColourB b, std::string& where) {
    int differing = 0;
    for (int cy = 0; cy < height; cy += cell) {
        for (int cx = 0; cx < width; cx += cell) {
            double sumA[3] = {0, 0, 0}, sumB[3] = {0, 0, 0};
            int n = 0;
            for (int y = cy; y < std::min(cy + cell, height); ++y) {
                for (int x = cx; x < std::min(cx + cell, width); ++x) {
                    double pa[3], pb[3];
                    a(x, y, pa);
                    b(x, y, pb);
                    for (int k = 0; k < 3; ++k) {
                        sumA[k] += pa[k];
                        sumB[k] += pb[k];
                    }
                    ++n;
                }
            }
            for (int k = 0; k < 3; ++k) {
                if (std::fabs(sumA[k] - sumB[k]) / n > tolerance) {
                    ++differing;
                    where += " (" + std::to_string(cx) + "," + std::to_string(cy) + ")";
                    break;
                }
            }
        }
    }
    return differing;
}

/// An image pixel's display colour (0 to 255, by the image's gamma); row 0 at the top.
inline void displayColour(const Image& image, int x, int y, double (&out)[3]) {
    const double gamma = image.descriptor().gamma > 0.f ? double(image.descriptor().gamma) : 1.0;
    const Rgb c = image.getRgba(x, y);
    const double linear[3] = {c.r(), c.g(), c.b()};
    for (int k = 0; k < 3; ++k) {
        out[k] = 255.0 * std::pow(std::max(linear[k], 0.0), 1.0 / gamma);
    }
}

/// Cells whose mean colour differs by more than tolerance in a channel; -1 when the sizes differ.
inline int differingCells(const UiPicture& picture, const Image& reference, int cell, double tolerance,
                          std::string& where) {
    const Image::Descriptor& d = reference.descriptor();
    if (d.width != picture.width || d.height != picture.height) {
        return -1;
    }
    return cellsDiffering(
        picture.width, picture.height, cell, tolerance,
        [&](int x, int y, double (&out)[3]) {
            const DWORD c = picture.at(x, y);
            for (int k = 0; k < 3; ++k) {
                out[k] = double((c >> (8 * k)) & 0xff);
            }
        },
        [&](int x, int y, double (&out)[3]) { displayColour(reference, x, picture.height - 1 - y, out); }, where);
}

/// The picture against its golden (16 x 16 cells, 12 levels of 255).
inline void compareWithGolden(const UiPicture& picture, const char* name) {
    const FilePath path = uiGolden(name);
    if (std::getenv("VELMIX_UPDATE_GOLDEN")) {
        MSTR error;
        ASSERT_TRUE(SavePicture(picture, path, error));
        return;
    }
    const Image reference(path, ImageFormat::FROM_FILE_NAME);
    std::string where;
    const int differing = differingCells(picture, reference, 16, 12.0, where);
    EXPECT_EQ(differing, 0) << name << ": cells that differ:" << where;
}

} // namespace Velmix::Host::Testing

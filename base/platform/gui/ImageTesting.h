#pragma once
// Helpers for the image decoding tests: a picture encoded to file bytes in memory and the colour
// of one pixel.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>

namespace Velmix::Testing {

/// The picture as the bytes of a file of the given type.
inline std::vector<std::uint8_t> encodeImage(const wxImage& image, wxBitmapType type) {
    wxMemoryOutputStream stream;
    EXPECT_TRUE(image.SaveFile(stream, type));
    std::vector<std::uint8_t> bytes(stream.GetSize());
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

/// Red, green and blue of the pixel at (x, y).
inline std::array<int, 3> pixel(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

} // namespace Velmix::Testing

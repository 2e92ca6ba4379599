#pragma once
// Test and benchmark helper: writes a large OBJ file, a grid of quads split into triangles with
// mapping coordinates and one normal, as an exporter would.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Velmix::Testing {

/// Writes a grid of at least minTriangles triangles to path; returns the number of triangles
/// (0 when the file cannot be written).
inline std::int64_t writeGridObj(const std::string& path, std::int64_t minTriangles) {
    const int cells = int(std::ceil(std::sqrt(double(minTriangles) / 2.0)));
    const int side = cells + 1;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fprintf(file, "# %d x %d grid\n", cells, cells);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::fprintf(file, "v %.4f %.4f %.4f\n", x * 0.01, y * 0.01, 0.001 * ((x * 7 + y * 13) % 17));
        }
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::fprintf(file, "vt %.5f %.5f\n", double(x) / cells, double(y) / cells);
        }
    }
    std::fprintf(file, "vn 0 0 1\nusemtl 0\n");
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const int a = y * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
            std::fprintf(file, "f %d/%d/1 %d/%d/1 %d/%d/1\nf %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, b, b, c, c, a, a, c, c, d, d);
        }
    }
    const bool ok = std::fclose(file) == 0;
    return ok ? std::int64_t(cells) * cells * 2 : 0;
}

} // namespace Velmix::Testing

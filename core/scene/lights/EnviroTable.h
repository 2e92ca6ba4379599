#pragma once
// The environment rendered into a table of directions for importance sampling: width columns
// uniform in azimuth and height cells per column uniform in z, so every cell covers the same
// solid angle 4 pi / (width x height). Cell (x, y) stands for the direction of travel
// d = (sqrt(1 - z^2) cos phi, sqrt(1 - z^2) sin phi, z) with phi = 2 pi (x + 0.5) / width and
// z = 1 - 2 (y + 0.5) / height, and holds the radiance that arrives travelling along d (the
// environment seen along -d). Exists only while an environment light is built.

#include "base/geometry/Bitmap.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Float4.h"

#include <cstdint>

namespace Velmix {

class EnviroLookup;
class Scheduler;

class EnviroTable {
public:
    /// At most this many cells (2 GiB of colours); larger resolutions are refused.
    static constexpr std::int64_t MAX_CELLS = std::int64_t(1) << 27;

    struct Size {
        int width;
        int height;
    };

    /// The table size for lights.envResolution: (int)(res x 1.41) by (int)(res x 0.7092199), each at
    /// least 1, computed in 64 bits. Throws Exception naming the setting when the table would
    /// exceed MAX_CELLS.
    static Size sizeFor(int resolution);

    /// The cell's direction of travel.
    static Dir direction(int x, int y, int width, int height);
    /// The cell (column, row) of a direction of travel, clamped into the table.
    static void cellOf(const Dir& d, int width, int height, int& x, int& y);

    /// An empty table of the size.
    explicit EnviroTable(Size size);

    /// The table of lights.envResolution (id 114; another type throws the type-mismatch
    /// Exception) filled on the session's scheduler; writes the time it took with DEBUG_PRINT.
    static EnviroTable render(const EnviroLookup& lookup);

    /// Renders every cell from the environment at time 0.5 seen from the world origin, one
    /// column per index of a parallel loop on the scheduler (grain 50, priority 2; inline without
    /// a scheduler).
    void fill(const EnviroLookup& lookup, Scheduler* scheduler);

    /// The nine spherical-harmonic coefficients (L00, L1-1, L10, L11, L2-2, L2-1, L20, L21, L22) of
    /// the table's luminance over the directions the light arrives from.
    void computeSh9(float (&coefficients)[9]) const;

    /// Mean of (r + g + b) / 3 over the cells.
    float meanLuminance() const;

    int width() const { return m_cells.getWidth(); }
    int height() const { return m_cells.getHeight(); }
    Bitmap<Float4, 1>& cells() { return m_cells; }
    const Bitmap<Float4, 1>& cells() const { return m_cells; }

private:
    Bitmap<Float4, 1> m_cells;
};

} // namespace Velmix

#pragma once
// Turns an image into a distribution of 2D points proportional to its brightness without a
// per-pixel table: runs of (nearly) equal colour are merged into rectangles, each weighted by its
// area times its mean brightness, and a rectangle is drawn from their cumulative weights through
// a guide table; the caller places the point uniformly inside it.
//
// Thread rules: the owner sets the tolerance and calls build once on its thread; afterwards
// sample only reads and runs on all workers at once.

#include "base/common/Array.h"
#include "base/geometry/Bitmap.h"
#include "base/geometry/Float4.h"
#include "core/cameras/ImageRegion.h"

#include <utility>
#include <vector>

namespace Velmix {

class ImageRegionSampler {
public:
    /// Largest difference of the red, green or blue channel at which a pixel joins a rectangle.
    float tolerance = 0.f;

    /// Builds the rectangles from the image (scanned column by column in storage order) and
    /// returns the total weight of every rectangle found, also those of weight 0 or less, which
    /// are not kept. Without a rectangle of positive weight the single region (0, 0, 1, 1) of
    /// colour (1, 1, 1, 1) is kept. Overwrites the red channel of every merged pixel with
    /// -1e30: owners pass a scratch copy.
    float build(Bitmap<Float4, 1>& image);

    /// A region chosen with probability proportional to its weight, and u's position inside the
    /// chosen step of the cumulative table, in [0, 0.9999999]. u in [0, 1).
    std::pair<const ImageRegion*, float> sample(float u) const;

    int regionCount() const { return int(m_regions.size()); }
    const ImageRegion& region(int i) const { return m_regions[std::size_t(i)]; }

private:
    /// The guide cuts the total weight into 4 x regions + 1 cells; a cell's entry is the first
    /// region whose cumulative weight reaches the cell's start. Only every fourth cell's entry is
    /// stored (a table a quarter the size, which stays in a core's cache); this finds the entry of
    /// cell i in [begin, end), between the stored entries around it.
    int cellStart(int i, int begin, int end) const;

    std::vector<ImageRegion> m_regions;
    Array<float> m_cumulativeWeights;
    /// Guide entries of cells 0, 4, 8, ... (one per region and one more).
    Array<int> m_guide;
    float m_guideScale = 0.f;
};

} // namespace Velmix

#pragma once
// A direction distribution given by a table of intensities over vertical and horizontal angles
// (as an IES profile holds it), evaluated by bilinear interpolation.

#include "base/common/Array.h"
#include "base/geometry/Bitmap.h"
#include "base/image/ies/DirectionDistribution.h"

namespace Velmix {

class DirectionDistributionImpl final : public Abstract::DirectionDistribution {
public:
    /// Angles in degrees, ascending. The table is H x V (width = horizontal angles, height =
    /// vertical angles): the value of horizontal index h and vertical index v is element (h, v).
    /// Both angle lists must be non-empty.
    DirectionDistributionImpl(Array<float> verticalAngles, Array<float> horizontalAngles,
                              Bitmap<float, 1> intensities);

    float eval(const Dir& direction) const override;
    Resolution getResolution() const override;
    float getAverage() const override { return average; }
    Dir getPrincipalDirection() const override { return principalDirection; }
    Dir getHemisphereDirection() const override { return hemisphereDirection; }

    // Read by the host's beam drawing; never changed after construction.
    Array<float> verticalAngles;
    Array<float> horizontalAngles;
    Bitmap<float, 1> intensities;
    float average = 0.f;
    Dir principalDirection;
    Dir hemisphereDirection;
};

} // namespace Velmix

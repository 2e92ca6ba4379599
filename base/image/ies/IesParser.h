#pragma once
// Reader of IES photometric files (IESNA LM-63, 1991, 1995 and later editions).

#include "base/image/ies/IesLight.h"

namespace Velmix {

namespace Io {
class TextInputStream;
}

class IesParser {
public:
    /// Reads the profile: the header lines, the tilt block (skipped), the counts and factors, the
    /// angles and the candela table scaled by ballast factor x ballast-lamp factor x multiplier.
    /// Vertical angle 0 points straight down whatever the photometric type says. Throws Exception
    /// "Error in IES file: ..." naming the group that failed to read ("missing TILT line" for a
    /// file that ends before its TILT line).
    IesLight parseIesLight(Io::TextInputStream& stream) const;
};

} // namespace Velmix

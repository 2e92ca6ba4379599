#include "core/components/frameBuffer/FrameBufferPostProcess.h"

#include "core/components/frameBuffer/ToneCurve.h"

#include <cmath>

namespace Velmix {

Float4 FrameBufferPostProcess::mapColor(const Float4& value) const {
    const Float4 e = max((mapping.matrix * Rgb(value)).asFloat4() & xyzMask(), Float4());
    return ToneCurve::apply(mapping, e);
}

bool FrameBufferPostProcess::sameMapping(const ColorMapping& a, const ColorMapping& b) {
    if (!(std::fabs(a.invGamma - b.invGamma) < 1e-4f) ||
        !(std::fabs(a.highlightFactor - b.highlightFactor) < 1e-4f) ||
        a.contrastEnabled != b.contrastEnabled) {
        return false;
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!(std::fabs(a.matrix(r, c) - b.matrix(r, c)) < 1e-6f)) {
                return false;
            }
        }
    }
    return !a.contrastEnabled || std::fabs(a.contrastNegated - b.contrastNegated) < 1e-4f;
}

} // namespace Velmix

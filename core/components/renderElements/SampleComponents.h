#pragma once
// The light components of one camera sample, accumulated by the camera path and read by the
// render elements. Colours are in the renderer's wide-gamut linear RGB. The caller zeroes the
// record (clear) before each sample.

#include "base/geometry/Float4.h"

namespace Velmix {

struct alignas(16) SampleComponents {
    /// Shadow component (three channels).
    float shadows[3] = {0.f, 0.f, 0.f};
    /// Fraction of the sample that passes all surfaces to the background; alpha = 1 - it.
    float transparency = 0.f;
    /// Emitted light seen by the path, in two parts that every consumer adds.
    Float4 emission;
    Float4 emission2;
    /// Indirect and direct light per component: diffuse, translucency, reflect, refract.
    Float4 indirect[4];
    Float4 direct[4];
    /// Diffuse albedo of surfaces seen through reflection and refraction, times the throughput.
    Float4 visibleDiffuse;
    /// Path length beyond the first hit (first lane; the rest of the slot is unused).
    float pathLength = 0.f;
    float pathLengthPadding[3] = {0.f, 0.f, 0.f};
    /// The colour the path recorded for the hybrid feature.
    Float4 hybridColor;
    Float4 reserved;
    /// Direct and indirect light scattered in participating media.
    Float4 volumetricDirect;
    Float4 volumetricIndirect;

    void clear() { *this = SampleComponents(); }

    /// Emission, all indirect and direct components and both volumetric ones.
    Float4 beauty() const {
        Float4 sum = emission + emission2;
        for (int i = 0; i < 4; ++i) {
            sum += indirect[i] + direct[i];
        }
        return sum + volumetricDirect + volumetricIndirect;
    }
};

} // namespace Velmix

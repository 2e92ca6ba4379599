#pragma once
// The scene's volume shaders over one ray segment.

#include "base/common/Stack.h"
#include "base/geometry/FourLaneMath.h"
#include "core/api/VolumeShader.h"

namespace Velmix {

/// Runs every volume shader over the segment from .. to, in order: multiplies transmission by
/// each shader's transmission and, when radiance is given, adds the r, g, b of the light each
/// shader scatters towards the ray.
inline void shadeVolumeSegment(const Stack<Abstract::VolumeShader*>& shaders, const IShadeContext& context,
                               const Pos& from, const Pos& to, Float4& transmission, Float4* radiance = nullptr) {
    for (Abstract::VolumeShader* shader : shaders) {
        Rgb scattered;
        Rgb t(1.f, 1.f, 1.f, 1.f);
        shader->shade(context, from, to, scattered, t);
        transmission *= t.asFloat4();
        if (radiance != nullptr) {
            *radiance += scattered.asFloat4() & xyzMask();
        }
    }
}

} // namespace Velmix

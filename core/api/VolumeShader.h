#pragma once
// A host's volume shader. A scene takes ownership of the shaders added to it and deletes them.
// The core calls shade from all render threads at once.

#include "base/common/Memory.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Rgb.h"

namespace Velmix {

class IShadeContext;

namespace Abstract {

class VolumeShader : public Polymorphic {
public:
    /// The light the shader scatters towards the ray along the segment from to to (radiance)
    /// and the segment's transmission (which the caller starts at (1, 1, 1, 1)). A shader that
    /// does not override it neither emits nor attenuates.
    virtual void shade(const IShadeContext& context, const Pos& from, const Pos& to, Rgb& radiance,
                       Rgb& transmission) const {}
};

} // namespace Abstract
} // namespace Velmix

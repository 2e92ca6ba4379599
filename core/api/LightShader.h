#pragma once
// A host's light shader. A scene takes ownership of the shaders added to it and deletes them.
// The core calls illuminate from all render threads at once.

#include "base/common/Memory.h"
#include "base/geometry/Rgb.h"
#include "core/api/ExcludedNodes.h"

namespace Velmix {

class IShadeContext;

namespace Abstract {

class LightShader : public Polymorphic {
public:
    /// The shader's light at the shading point, split into the four BSDF components (diffuse,
    /// translucency, reflection, refraction), and the transmission of its path (the caller starts
    /// it at (1, 1, 1, 1); occlusion lowers it). A shader that does not override it gives no light.
    virtual void illuminate(const IShadeContext& context, Rgb (&light)[4], Rgb& transmission) const {}

    /// The instances the shader lights (included) or does not light; the frame's light setup
    /// copies it for every frame.
    ExcludedNodes includeExclude;
    /// The instances that cast the shader's shadows (included) or do not; the default, an empty
    /// exclude list, lets every instance cast them. The shader's shadow rays (traceShadow of the
    /// context it illuminates) pass through the instances it leaves out.
    ExcludedNodes shadowCasters;
};

} // namespace Abstract
} // namespace Velmix

#pragma once
// False colours that show, per shading point, the kind of primitive, material or BSDF that was
// hit, or a random colour per material, primitive or instance.
//
// Thread rules: eval is const and runs on all render threads at once.

#include "base/geometry/Rgb.h"

namespace Velmix {

class IShadeContext;

class DebugShader {
public:
    enum Mode : int {
        /// Triangle green, animated triangle blue, anything else red.
        PRIMITIVE_TYPE = 0,
        /// Native material green, layered material blue, anything else red.
        MATERIAL_TYPE = 1,
        /// No BSDF blue, Lambert green, anything else red.
        BSDF_TYPE = 2,
        /// A colour per material name.
        MATERIAL = 3,
        /// A colour per primitive object.
        PRIMITIVE = 4,
        /// A colour per instance id.
        INSTANCE = 5,
    };

    /// Black unless the context is the core's and hit a primitive (and, for the material modes,
    /// carries a material). Stops on a mode outside the table.
    Rgb eval(const IShadeContext& ctx) const;

    /// Mode value.
    int mode = PRIMITIVE_TYPE;
};

} // namespace Velmix

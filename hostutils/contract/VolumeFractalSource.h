#pragma once
// What the renderer plug-in reads of the utilities plug-in's volume fractal (VxFractal): the
// core's record through VolumeFractalSource, which the object derives from, and the ParamIDs of
// its block.

#include "core/api/VolumeFractalData.h"
#include "host/objects/HostTypes.h"

#include <string>
#include <vector>

namespace Velmix::Contract {

/// What the renderer plug-in reads of a volume fractal.
class VolumeFractalSource {
public:
    /// The record at t from the object's parameters (valid while the object lives and until the
    /// next call). Parameters that are not finite are replaced by their defaults; their names go
    /// to replaced when it is given. validity (may be null) is narrowed by every value read.
    virtual VolumeFractalData getVolumeFractalData(Host::TimeValue t, Host::Interval* validity,
                                                   std::vector<std::string>* replaced = nullptr) = 0;

protected:
    ~VolumeFractalSource() = default;
};

/// The volume fractal's parameters and the values of PREVIZ_TYPE.
struct FractalObjectParams {
    enum Param : Host::ParamID {
        MANDELBULB_POWER = 120,
        RAYMARCHING_STEPS = 121,
        ITERATION_STEPS = 122,
        PRECISION_STEPS = 123,
        CDG_EPSILON = 124,
        VALUE_ADAPTIVITY = 125,
        PREVIZ_TYPE = 126,
        POINT_PREVIZ_COUNT = 127,
        PREVIZ_RESOLUTION = 128,
        FRACTAL_TYPE = 129,
        BOX_S = 130,
        BOX_R = 131,
        BOX_F = 132,
        TEXMAP = 133,
    };
    enum Previz : int { SPHERE_ONLY = 0, FULL = 1, POINT_CLOUD = 2 };
};

} // namespace Velmix::Contract

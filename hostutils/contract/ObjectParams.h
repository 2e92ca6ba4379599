#pragma once
// The parameter blocks of the utilities plug-in's ray-switch and layered materials and of its
// displacement modifier as the renderer plug-in reads them: their ParamIDs, named once. Each
// class derives from its record here (the modifier's ids are also its own namespace-level names).

#include "host/objects/HostTypes.h"

namespace Velmix::Contract {

/// The ray-switch material (VelmixRaySwitchMtl).
struct RaySwitchMtlParams {
    /// Slot i's material is GI_MTL + i (the ray kinds of RaySwitchTexParams).
    enum Param : Host::ParamID {
        GI_MTL = 1600,
        REFLECT_MTL = 1601,
        REFRACT_MTL = 1602,
        DIRECT_MTL = 1603,
        /// The slot whose material supplies the displacement.
        DISPLACEMENT_SOURCE = 1604,
    };
};

/// The layered material (VelmixLayeredMtl): tables of layers, their amounts and masks.
struct LayeredMtlParams {
    enum Param : Host::ParamID { BASE_MTL = 1000, LAYERS = 1001, AMOUNTS = 1002, MIXMAPS = 1003 };
};

/// The displacement modifier (VelmixDisplacementMod).
enum DisplacementModParam : Host::ParamID {
    DM_TEXMAP = 100,
    DM_USE_WATER_LEVEL = 101,
    DM_WATER_LEVEL = 102,
    DM_LEVEL_MIN = 103,
    DM_LEVEL_MAX = 104,
    /// 0 the material's map, 1 the modifier's own.
    DM_MAP_SOURCE = 105,
};

} // namespace Velmix::Contract

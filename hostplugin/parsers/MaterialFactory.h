#pragma once
// Host materials into the core materials of one instance's material id (IMaterialSet): the
// dispatcher by material class, the wire material of nodes without one, the environment portal,
// the unsupported material, and the rule by which every colour or value slot of a converter
// becomes a core colour-or-map (createMapFromTexmap and the slot readers). Converters of this
// build: the Standard material, the product's physical material (NativeMtlConverter.h), its
// light, volume and shadow-catcher materials (SpecialMtlConverters.h) and the composite
// materials (CompositeConverters.h); wrappers (Shell, XRef) convert the material they stand for.
// A wrapper or composite that leads back to a material whose conversion is under way renders as
// unsupported, with a warning. The product's other materials have no converter yet: they render
// as unsupported materials with the warning of their class.
//
// Thread rules: called under the scene parser's lock (host materials and maps are read by one
// thread at a time); the core materials and maps made here are evaluated by the render workers.

#include "base/geometry/Rgb.h"
#include "core/api/ColorOrMap.h"
#include "core/api/IMaterialSet.h"
#include "host/objects/HostTypes.h"
#include "hostplugin/velmixApi/NodeRenderInfo.h"

#include <cstdint>

namespace Velmix {

namespace Host {
class IParamBlock2;
class INode;
class Mtl;
class StdMat2;
class Texmap;
} // namespace Host

class RenderParams;
struct TranslationContext;

/// A converted colour or value slot.
struct MapSlot {
    ColorOrMap value;
    /// The slot's map was a solid colour and was folded into the colour.
    bool folded = false;
};

IMaterialSet createMaterialSet(Host::Mtl* material, ObjState state, const RenderParams& params,
                               const TranslationContext* context, Host::INode* node, const Rgb* overrideColour);

/// The slot colour without a map when |amount| < 1e-6, strength < 1e-6 or no texmap; otherwise the
/// colour with a map bridge over the texmap (amount and strength as its multipliers).
MapSlot createMapFromTexmap(const RenderParams& params, Host::INode* node, Host::Texmap* texmap, const Rgb& colour,
                            std::uint32_t flags, float amount, float strength);
MapSlot createMonoMapFromTexmap(const RenderParams& params, Host::INode* node, Host::Texmap* texmap, float value,
                                std::uint32_t flags, float amount, float strength);
/// A colour parameter with its texmap, switch and amount parameters (0: the slot has none).
MapSlot createColorSlot(const RenderParams& params, Host::INode* node, Host::IParamBlock2* block, Host::ParamID colour,
                        Host::ParamID map, Host::ParamID mapSwitch, Host::ParamID mapAmount, float level,
                        std::uint32_t flags);
MapSlot createColorSlotWithLevel(const RenderParams& params, Host::INode* node, Host::IParamBlock2* block,
                                 Host::ParamID colour, Host::ParamID map, Host::ParamID mapSwitch,
                                 Host::ParamID mapAmount, Host::ParamID level, std::uint32_t flags);
MapSlot createValueSlot(const RenderParams& params, Host::INode* node, Host::IParamBlock2* block, Host::ParamID value,
                        Host::ParamID map, Host::ParamID mapSwitch, Host::ParamID mapAmount, float multiplier,
                        std::uint32_t flags);

/// The host's Standard material.
IMaterialSet createFromStandard(Host::StdMat2* material, ObjState state, const RenderParams& params,
                                const TranslationContext* context, Host::INode* node);

} // namespace Velmix

#pragma once
// Converters of the materials made of other materials: the product's ray-switch and layered
// materials and the host's Blend, Double Sided and Top/Bottom. Each converts its sub-materials
// through createMaterialSet (nesting resolves by recursion; the dispatcher refuses a material
// that leads back to one being converted) and then passes one sub-material's set through,
// stacks them into one core layered material, or (ray switch) picks a material per ray type.
//
// Thread rules: those of createMaterialSet (under the scene parser's lock).

#include "base/geometry/Rgb.h"
#include "core/api/IMaterialSet.h"
#include "hostplugin/velmixApi/NodeRenderInfo.h"

namespace Velmix {

namespace Host {
class INode;
class Mtl;
} // namespace Host

class RenderParams;
struct TranslationContext;

/// The arguments every converter hands on to the recursive conversions.
struct ConversionArgs {
    ObjState state;
    const RenderParams& params;
    const TranslationContext* context;
    Host::INode* node;
    const Rgb* overrideColour;
};

IMaterialSet createFromRaySwitch(Host::Mtl* material, const ConversionArgs& args);
IMaterialSet createFromLayered(Host::Mtl* material, const ConversionArgs& args);
IMaterialSet createFromBlend(Host::Mtl* material, const ConversionArgs& args);
IMaterialSet createFromDoublesided(Host::Mtl* material, const ConversionArgs& args);
IMaterialSet createFromTopBottom(Host::Mtl* material, const ConversionArgs& args);

/// Warns (code 30, outside material-editor renders) when a sub-material is a multi-material:
/// material ids are resolved only for the node's own material.
void warnMultiSubNesting(Host::Mtl* subMaterial, Host::INode* node, const char* outerName, const RenderParams& params);

} // namespace Velmix

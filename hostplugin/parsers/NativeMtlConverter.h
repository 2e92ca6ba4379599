#pragma once
// The product's physical material ("VelmixMtl") into the core's native material: one record filled
// from the material's parameter block by ParamID (colours with their levels, maps, switches and
// amounts; the remapped anisotropy and rotation; glass modes; the legacy modes of materials saved
// by earlier versions; the background overrides; the node's visibility and shadows).
//
// Thread rules: as the dispatcher's (MaterialFactory.h).

#include "core/api/IMaterialSet.h"
#include "hostplugin/velmixApi/NodeRenderInfo.h"

namespace Velmix {

namespace Host {
class INode;
class Mtl;
} // namespace Host

class RenderParams;
struct NativeMtlData;

/// The record of the material (its block read at the render's time). Logs the refraction-IOR
/// Falloff error outside the material editor.
NativeMtlData nativeMtlData(Host::Mtl* material, ObjState state, const RenderParams& params, Host::INode* node);
/// The material set of the physical material: the native material for the base ray type.
IMaterialSet createFromMtl(Host::Mtl* material, ObjState state, const RenderParams& params, Host::INode* node);

} // namespace Velmix

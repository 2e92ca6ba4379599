#pragma once
// Converters of the product's light, volume and shadow-catcher materials into the core's
// records. They read the materials' blocks by ParamID (the utilities plug-in's contract), fill
// one core record each and call no other converter. A light material that cannot light anything
// (no intensity, or an include/exclude list that leaves every object out) is converted as it is
// and warned about once per material and render.
//
// Thread rules: as createMaterialSet (under the scene parser's lock).

#include "core/api/IMaterialSet.h"
#include "core/api/ShadowCatcherMtlData.h"
#include "hostplugin/velmixApi/NodeRenderInfo.h"

namespace Velmix {

namespace Host {
class INode;
class Mtl;
} // namespace Host

class RenderParams;
struct TranslationContext;

IMaterialSet createFromLightMtl(Host::Mtl* material, ObjState state, const RenderParams& params,
                                const TranslationContext* context, Host::INode* node);
IMaterialSet createFromVolumeMtl(Host::Mtl* material, ObjState state, const RenderParams& params,
                                 const TranslationContext* context, Host::INode* node);
/// The shadow catcher's record, before the core turns it into its material.
ShadowCatcherMtlData shadowCatcherRecord(Host::Mtl* material, const RenderParams& params, Host::INode* node);
IMaterialSet createFromShadowCatcherMtl(Host::Mtl* material, ObjState state, const RenderParams& params,
                                        const TranslationContext* context, Host::INode* node);

} // namespace Velmix

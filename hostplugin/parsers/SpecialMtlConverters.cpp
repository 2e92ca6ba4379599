/*
 * Reads parameter block 0 of a light, volume or shadow-catcher material, fills a core record from
 * it and wraps the material made from that record in an IMaterialSet. The light and volume
 * converters fill a NativeMtlData; the catcher fills a ShadowCatcherMtlData in a separate
 * function, so that the record can be read on its own. Maps and colours are combined by shared
 * helpers, which return the value stored in the record. The node's ObjState then decides which
 * kinds of ray see the result, and for lights the material's own switches narrow this further.
 * Nothing is kept between calls.
 */
#include "hostplugin/parsers/SpecialMtlConverters.h"

#include "core/api/NativeMtlData.h"
#include "core/api/ShadowCatcherMtlData.h"
#include "host/app/Interface.h"
#include "host/materials/MtlBase.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/parsers/AuxiliaryMaps.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <set>

namespace Velmix {

namespace {

// Parameter ids of the product's materials (a contract with the utilities plug-in).
namespace LightPb {
// The tests set these parameters by literal number, so a constant changed here makes the matching
// table row fail. The same holds for the two blocks of ids below.
constexpr Host::ParamID AFFECT_ALPHA = 100, INTENSITY = 110, TEXMAP = 111, TEXMAP_ON = 112, COLOR = 113,
                        VISIBLE_REFL = 122, VISIBLE_DIRECT = 123, VISIBLE_REFRACT = 124, OPACITY_TEXMAP = 150,
                        OPACITY_TEXMAP_ON = 151, OCCLUDE_OTHER = 161, EMIT_LIGHT = 162, DIRECTIONALITY = 163,
                        EXCLUDE_LIST = 164, EXCLUDE_LIST_INCLUDE = 165, VISIBLE_IN_MASKS = 166,
                        SHADOWCATCHER_ILLUMINATOR = 167, TWOSIDED = 168, LEGACY_MODE = 169, LEGACY_REFLECTION = 170;
}
namespace VolumePb {
constexpr Host::ParamID ABSORPTION_DIST = 101, ABSORPTION_COLOR = 102, EMISSION_DIST = 201, EMISSION_COLOR = 202,
                        SCATTERING_COLOR = 203, SCATTERING_DIRECTIONALITY = 204, SCATTERING_TEXMAP = 205,
                        ABSORPTION_TEXMAP = 206, SCATTERING_TEXMAP_ON = 207, ABSORPTION_TEXMAP_ON = 208,
                        SINGLE_BOUNCE = 209;
}
namespace CatcherPb {
constexpr Host::ParamID BACKPLATE_COLOR = 301, BACKPLATE_TEXMAP = 302, ALPHA_MODE = 303, SHADOW_AMOUNT = 304,
                        REFLECT_LEVEL = 306, COLOR_REFLECT = 307, REFLECT_IOR = 308, REFLECT_GLOSSINESS = 309,
                        PROJECTION_MODE = 310, USE_ENVIRO_OFFSCREEN = 312, OFFSCREEN_COLOR = 313, OFFSCREEN_MAP = 350,
                        FRESNEL_IOR_TEXMAP = 351, REFLECT_GLOSSINESS_TEXMAP = 352, BUMP = 353,
                        REFLECT_COLOR_TEXMAP = 354, BUMP_AMOUNT = 355, PROJECT_REFLECTION_MAPS = 356;
}

// Slot 0 holds the one material, and the slots of visible follow a fixed order: 1 is reflection, 2
// refraction, 3 direct view. Slot 0 is visible whatever the node says. The volume and the catcher
// use this; the light fills its set itself because its switches also count.
IMaterialSet standardResult(const SharedPtr<IMaterial>& material, const ObjState& state) {
    IMaterialSet set;
    set.materials[0] = material;
    set.visible[0] = true;
    set.visible[1] = state.visibleReflect;
    set.visible[2] = state.visibleRefract;
    set.visible[3] = state.visibleDirect;
    return set;
}

// The host colour brings no alpha that is used here, so alpha is fixed at 1.
Rgb opaque(const Host::Color& c) { return Rgb(c.r, c.g, c.b, 1.f); }

/// Whether a geometry node of the scene is left out by the list (all of them when it includes none).
void collectGeometry(Host::INode* node, std::vector<Host::INode*>& out) {
    // Walks the tree below node depth first and appends to out without clearing it. The node
    // passed in is not tested itself, which suits the scene root.
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        Host::INode* child = node->GetChildNode(i);
        if (Host::Object* object = child->GetObjectRef();
            object && object->SuperClassID() == Host::GEOMOBJECT_CLASS_ID) {
            out.push_back(child);
        }
        // Descends even when the child is no geometry, so a mesh linked under a helper or a light
        // is found as well.
        collectGeometry(child, out);
    }
}

/// True when the include/exclude list leaves no object of the scene to light.
bool lightsNothing(const ExcludedNodes& list) {
    // An include list is judged by its length alone: empty means nothing is lit, one entry is
    // enough to count as lighting something.
    if (list.included) {
        return list.nodes.size() == 0;
    }
    // Excluding nothing lights everything, and this early return spares the walk over the scene in
    // the usual case.
    if (list.nodes.size() == 0) {
        return false;
    }
    Host::Interface* host = Host::GetCOREInterface();
    // Without a scene there is nothing to compare with, so the answer is false and no warning
    // follows.
    if (!host || !host->GetRootNode()) {
        return false;
    }
    std::vector<Host::INode*> geometry;
    collectGeometry(host->GetRootNode(), geometry);
    // A set keeps the test below cheap when both the list and the scene are long.
    const std::set<const void*> listed(list.nodes.begin(), list.nodes.end());
    for (Host::INode* node : geometry) {
        // One geometry node missing from the exclude list is enough. With Crate and Other in the
        // scene, excluding only Other returns false here, excluding both falls through to true.
        if (!listed.count(node)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The order of steps matters: emission is built first, then opacity, then emission is faded by
// that opacity, and only then may opacity be overwritten for lights that do not occlude. The
// record is complete before the first createMaterial call.
IMaterialSet createFromLightMtl(Host::Mtl* material, ObjState state, const RenderParams& params,
                                const TranslationContext*, Host::INode* node) {
    using namespace LightPb;
    const Host::TimeValue t = params.time;
    Host::IParamBlock2* block = material->GetParamBlock(0);
    const String name = Host::fromHost(material->GetName());
    const float intensity = block->GetFloat(INTENSITY, t);
    const bool emitLight = block->GetInt(EMIT_LIGHT, t) != 0;
    const bool occludeOther = block->GetInt(OCCLUDE_OTHER, t) != 0;
    // A map that is switched off is treated exactly like a missing one, so later tests need only
    // look at the pointer.
    Host::Texmap* opacityMap = block->GetInt(OPACITY_TEXMAP_ON, t) ? block->GetTexmap(OPACITY_TEXMAP, t) : nullptr;
    Host::Texmap* emissionMap = block->GetInt(TEXMAP_ON, t) ? block->GetTexmap(TEXMAP, t) : nullptr;
    // Negative radiance has no meaning: such a material (and one of intensity 0) emits nothing.
    const bool dark = !(intensity > 0.f);
    // With intensity 0 or -5 the emitted colour becomes black. The condition is written as a
    // negated comparison, so a NaN intensity counts as dark too.
    const float emitted = dark ? 0.f : intensity;
    const Host::Color c = block->GetColor(COLOR, t);

    NativeMtlData data;
    loadNodeListFromParamBlock(block, EXCLUDE_LIST, EXCLUDE_LIST_INCLUDE, data.emission.includeExclude);
    data.emission.glossiness = block->GetFloat(DIRECTIONALITY, t);
    data.name = name;
    data.gBufferId = std::int32_t(material->GetGBufID());
    data.alphaMode = block->GetInt(AFFECT_ALPHA, t) ? 0 : 2;
    // Colour times intensity is the plain value: white at intensity 3 gives 3 3 3. The texture, if
    // there is one, is attached to it.
    data.emission.color = createMapFromTexmap(params, node, emissionMap, opaque(c) * emitted, 0, emitted, 1.f).value;
    data.visibleInMasks = block->GetInt(VISIBLE_IN_MASKS, t) != 0;
    data.emission.shadowcatcherIlluminator = block->GetInt(SHADOWCATCHER_ILLUMINATOR, t) != 0;
    data.emission.twosided = block->GetInt(TWOSIDED, t) != 0;
    // A light that is switched off or dark is taken out of sampling; being dark does not change
    // its visibility.
    data.emission.disableSampling = !emitLight || dark;
    data.castsShadows = state.castsShadows;
    const float v = state.visibility;
    // The node's visibility becomes a grey opacity, 0.5 giving 0.5 0.5 0.5, with the opacity map
    // on top of it.
    data.opacity = createMapFromTexmap(params, node, opacityMap, Rgb(v, v, v, v),
                                       params.texmapFiltering == 1 ? std::uint32_t(UNFILTERED | IGNORE_ALPHA)
                                                                   : std::uint32_t(IGNORE_ALPHA),
                                       v, 1.f)
                       .value;
    // The emission has to fade together with the surface. The product map is made only if there is
    // something to fade by, so a fully visible light without an opacity map keeps a plain colour.
    if ((opacityMap || v < 1.f) && emitLight) {
        data.emission.color = ColorOrMap(data.emission.color.getColor(),
                                         makeShared<MultMap>(data.emission.color, data.opacity));
    }
    // Must come after the fade above. At visibility 0.5 the emission is already multiplied by 0.5
    // when opacity turns to 0; the other way round it would be multiplied by black.
    if (emitLight && !occludeOther) {
        data.opacity = ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr);
    }
    // A light that is switched off is meant to give no light and is not reported, and neither are
    // conversions for the material editor. Darkness is tested first, so at most one of the two
    // warnings is logged per conversion.
    if (!params.inMtlEdit && emitLight) {
        if (dark) {
            logObjectWarning(node, 32,
                             "Light material '" + name + "' has an intensity of " + toString(intensity) +
                                 " and emits no light (the intensity must be above 0).",
                             "Select object");
        } else if (lightsNothing(data.emission.includeExclude)) {
            logObjectWarning(node, 32,
                             "Light material '" + name +
                                 "' lights no object: its include/exclude list leaves every object out.",
                             "Select object");
        }
    }

    IMaterialSet set;
    set.materials[0] = data.createMaterial();
    // Slot 0 follows the emission switch alone, while the other three need both the node and the
    // material to agree.
    set.visible[0] = emitLight;
    set.visible[3] = state.visibleDirect && block->GetInt(VISIBLE_DIRECT, t) != 0;
    set.visible[1] = state.visibleReflect && block->GetInt(VISIBLE_REFL, t) != 0;
    set.visible[2] = state.visibleRefract && block->GetInt(VISIBLE_REFRACT, t) != 0;
    // Only a light that does not emit, with both legacy parameters on, gets a second material, in
    // the reflection slot. It is made from the same record with shadows turned off.
    if (!emitLight && block->GetInt(LEGACY_MODE, t) && block->GetInt(LEGACY_REFLECTION, t)) {
        data.castsShadows = false;
        set.materials[1] = data.createMaterial();
    }
    return set;
}

// The node's state only sets ray visibility here: its opacity and shadow flag do not reach the
// record, and neither does the material's G-buffer ID.
IMaterialSet createFromVolumeMtl(Host::Mtl* material, ObjState state, const RenderParams& params,
                                 const TranslationContext*, Host::INode* node) {
    using namespace VolumePb;
    const Host::TimeValue t = params.time;
    Host::IParamBlock2* block = material->GetParamBlock(0);
    NativeMtlData data;
    // The surface is fully transparent, so that only the medium inside shows.
    data.opacity = ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr);
    data.name = Host::fromHost(material->GetName());
    data.volume.attenuationColor =
        createColorSlot(params, node, block, ABSORPTION_COLOR, ABSORPTION_TEXMAP, ABSORPTION_TEXMAP_ON, 0, 1.f,
                        IGNORE_ALPHA)
            .value;
    data.volume.attenuationDist = block->GetFloat(ABSORPTION_DIST, t);
    data.volume.emissionColor = opaque(block->GetColor(EMISSION_COLOR, t));
    data.volume.emissionDist = block->GetFloat(EMISSION_DIST, t);
    data.volume.scatteringAlbedo =
        createColorSlot(params, node, block, SCATTERING_COLOR, SCATTERING_TEXMAP, SCATTERING_TEXMAP_ON, 0, 1.f,
                        IGNORE_ALPHA)
            .value;
    data.volume.meanCosine = block->GetFloat(SCATTERING_DIRECTIONALITY, t);
    data.volume.singleScatteringOnly = block->GetInt(SINGLE_BOUNCE, t) != 0;
    return standardResult(data.createMaterial(), state);
}

ShadowCatcherMtlData shadowCatcherRecord(Host::Mtl* material, const RenderParams& params, Host::INode* node) {
    using namespace CatcherPb;
    const Host::TimeValue t = params.time;
    Host::IParamBlock2* block = material->GetParamBlock(0);
    ShadowCatcherMtlData data;
    data.name = Host::fromHost(material->GetName());
    data.shadingMode = std::uint8_t(block->GetInt(ALPHA_MODE, t));
    data.projectionMode = block->GetInt(PROJECTION_MODE, t);
    data.projectAllMaps = block->GetInt(PROJECT_REFLECTION_MAPS, t) != 0;
    data.shadowAmount = block->GetFloat(SHADOW_AMOUNT, t);
    data.emission = createMapFromTexmap(params, node, block->GetTexmap(BACKPLATE_TEXMAP, 0),
                                        opaque(block->GetColor(BACKPLATE_COLOR, t)), IGNORE_ALPHA, 1.f, 1.f)
                        .value;
    // The 0 after the map id stands where the volume's calls pass an on/off parameter; the catcher
    // has none. The level scales the colour: white at level 0.5 gives 0.5 0.5 0.5, and level 0
    // gives black.
    data.reflectColor = createColorSlotWithLevel(params, node, block, COLOR_REFLECT, REFLECT_COLOR_TEXMAP, 0, 0,
                                                 REFLECT_LEVEL, IGNORE_ALPHA)
                            .value;
    data.reflectIor = createValueSlot(params, node, block, REFLECT_IOR, FRESNEL_IOR_TEXMAP, 0, 0, 1.f, IGNORE_ALPHA).value;
    data.reflectGlossiness =
        createValueSlot(params, node, block, REFLECT_GLOSSINESS, REFLECT_GLOSSINESS_TEXMAP, 0, 0, 1.f, IGNORE_ALPHA)
            .value;
    // Only the map is kept, because a bump without a texture has no meaning. An amount of 0 leaves
    // no map, even with a texture assigned.
    data.bump = createMonoMapFromTexmap(params, node, block->GetTexmap(BUMP, 0), 0.f, IGNORE_ALPHA,
                                        0.25f * block->GetFloat(BUMP_AMOUNT, 0), 1.f)
                    .value.getMap();
    // The sense is reversed: the parameter asks for the environment, the record asks for an
    // override of it. Colour and map are filled in either case.
    data.offscreenOverrideEnabled = block->GetInt(USE_ENVIRO_OFFSCREEN, t) == 0;
    data.offscreenOverride = createMapFromTexmap(params, node, block->GetTexmap(OFFSCREEN_MAP, 0),
                                                 opaque(block->GetColor(OFFSCREEN_COLOR, 0)), IGNORE_ALPHA, 1.f, 1.f)
                                 .value;
    return data;
}

IMaterialSet createFromShadowCatcherMtl(Host::Mtl* material, ObjState state, const RenderParams& params,
                                        const TranslationContext*, Host::INode* node) {
    return standardResult(shadowCatcherRecord(material, params, node).createMaterial(), state);
}

} // namespace Velmix

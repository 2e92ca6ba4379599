/*
 * Turns the host's composite materials (ray switch, layered, blend, double-sided, top/bottom) into
 * the core's material sets. Each converter reads parameter block 0 at the frame's time and hands
 * its sub-materials to createMaterialSet through convert(). The ray switch fills one slot per ray
 * type, while the others build one layered material for the base ray type and take visibility from
 * the node. The three two-material kinds share layeredPair and differ in which material lies on
 * top and in the mask between them.
 */
#include "hostplugin/parsers/CompositeConverters.h"

#include "base/common/Exception.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IShadeContext.h"
#include "core/api/LayeredMtlData.h"
#include "core/api/Map.h"
#include "core/api/NativeMtlData.h"
#include "host/materials/CompositeMaterials.h"
#include "host/materials/MtlBase.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/parsers/AuxiliaryMaps.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/ObjectParams.h"

#include <algorithm>
#include <map>

namespace Velmix {

namespace {

// These numbers index both arrays of a material set, and the ray switch adds them to a parameter
// id. Base has to be 0, because the helpers write slot 0 directly and the ray switch reads it back
// as BASE.
constexpr int BASE = int(RayType::Base);
constexpr int REFLECT = int(RayType::Reflect);
constexpr int REFRACT = int(RayType::Refract);
constexpr int DIRECT = int(RayType::Direct);

// Only the material changes; the sub-material inherits the node, its state and the override colour
// of the composite around it.
IMaterialSet convert(Host::Mtl* material, const ConversionArgs& a) {
    return createMaterialSet(material, a.state, a.params, a.context, a.node, a.overrideColour);
}

/// The created material for the base ray type, visibility from the node.
IMaterialSet standardFlags(const SharedPtr<IMaterial>& material, const ObjState& state) {
    // The slots of the other ray types stay empty, which readers such as createFromRaySwitch take
    // as "use the base material".
    IMaterialSet set;
    set.materials[0] = material;
    set.visible[REFLECT] = state.visibleReflect;
    set.visible[REFRACT] = state.visibleRefract;
    set.visible[DIRECT] = state.visibleDirect;
    return set;
}

/// A composite without any usable sub-material: a plain native material of its name.
IMaterialSet defaultMaterial(Host::Mtl* material) {
    NativeMtlData data;
    data.name = Host::fromHost(material->GetName());
    data.gBufferId = std::int32_t(material->GetGBufID());
    IMaterialSet set;
    set.materials[0] = data.createMaterial();
    return set;
}

/// The layered material of a base set's main material and one layer.
IMaterialSet twoLayers(const IMaterialSet& base, const IMaterialSet& layer, const ColorOrMap& mask,
                       const ObjState& state) {
    // Only the base ray type's material of each set goes in; the visibility of the result comes
    // from the node's state, not from the two sets.
    LayeredMtlData data;
    data.base = base.materials[0];
    data.layers.push(LayeredMtlData::Layer{layer.materials[0], mask});
    return standardFlags(data.createMaterial(), state);
}

// A slot that is switched off looks the same as an empty one, so callers need to test for null
// only.
Host::Mtl* switchedMaterial(Host::IParamBlock2* block, Host::ParamID material, Host::ParamID on, Host::TimeValue t) {
    return block->GetInt(on, t) != 0 ? block->GetMtl(material, t) : nullptr;
}

} // namespace

// Only reports: the callers go on and convert the sub-material. It stays silent in the material
// editor.
void warnMultiSubNesting(Host::Mtl* subMaterial, Host::INode* node, const char* outerName, const RenderParams& params) {
    if (params.inMtlEdit || !subMaterial || !subMaterial->IsMultiMtl()) {
        return;
    }
    logObjectWarning(node, 30,
                     "Nesting 'Multi/Sub-Object' materials inside '" + String(outerName) +
                         "' material is currently not supported.",
                     "Select object");
}

IMaterialSet createFromRaySwitch(Host::Mtl* material, const ConversionArgs& a) {
    constexpr const char* NAME = "Velmix RaySwitch";
    Host::IParamBlock2* block = material->GetParamBlock(0);
    const Host::TimeValue t = a.params.time;
    // A missing block is treated like empty slots, so the result is then invisible for each ray
    // type.
    Host::Mtl* gi = block ? block->GetMtl(Contract::RaySwitchMtlParams::GI_MTL, t) : nullptr;
    warnMultiSubNesting(gi, a.node, NAME, a.params);
    IMaterialSet result = convert(gi, a);
    // A slot material's own invisibility for its ray type is kept.
    result.visible[BASE] = gi != nullptr && result.visible[BASE];
    // The node's flags are the starting point; the loop below can only switch them off.
    result.visible[REFLECT] = a.state.visibleReflect;
    result.visible[REFRACT] = a.state.visibleRefract;
    result.visible[DIRECT] = a.state.visibleDirect;
    // A material used in several of the three slots is converted, and warned about, once.
    std::map<Host::Mtl*, IMaterialSet> converted;
    for (const int rayType : {REFLECT, REFRACT, DIRECT}) {
        // Relies on the slot parameters following the GI one in the order of the ray types.
        Host::Mtl* slot =
            block ? block->GetMtl(Host::ParamID(Contract::RaySwitchMtlParams::GI_MTL + rayType), t) : nullptr;
        if (!slot) {
            // An empty slot hides the object from these rays; it does not fall back to the GI
            // material.
            result.visible[rayType] = false;
            continue;
        }
        auto found = converted.find(slot);
        if (found == converted.end()) {
            warnMultiSubNesting(slot, a.node, NAME, a.params);
            found = converted.emplace(slot, convert(slot, a)).first;
        }
        const IMaterialSet& set = found->second;
        // A nested ray switch supplies its own material for this ray type, while a layered one
        // fills only the base slot, which is then used instead.
        result.materials[rayType] = set.materials[rayType] ? set.materials[rayType] : set.materials[BASE];
        result.visible[rayType] = result.visible[rayType] && set.visible[rayType];
    }
    return result;
}

IMaterialSet createFromLayered(Host::Mtl* material, const ConversionArgs& a) {
    constexpr const char* NAME = "Velmix Layered";
    using L = Contract::LayeredMtlParams;
    Host::IParamBlock2* block = material->GetParamBlock(0);
    const Host::TimeValue t = a.params.time;
    Host::Mtl* baseMaterial = block ? block->GetMtl(L::BASE_MTL, t) : nullptr;
    // The error does not stop the conversion: the empty base still goes through convert() and the
    // layers are added as usual.
    if (!baseMaterial && !a.params.inMtlEdit) {
        logObjectError(a.node, 34,
                       "Layered materials should not be used with empty 'base material' slot.\nOffending material: " +
                           Host::fromHost(material->GetName()),
                       "Select object");
    }
    warnMultiSubNesting(baseMaterial, a.node, NAME, a.params);
    const IMaterialSet base = convert(baseMaterial, a);
    LayeredMtlData data;
    data.base = base.materials[0];
    // The three tables can differ in length, so the shortest one decides, with a limit of 10:
    // lengths of 12, 12 and 9 give 9 rows.
    const int rows =
        block ? std::min({block->Count(L::LAYERS), block->Count(L::AMOUNTS), block->Count(L::MIXMAPS), 10}) : 0;
    for (int i = 0; i < rows; ++i) {
        Host::Texmap* mask = block->GetTexmap(L::MIXMAPS, t, i);
        const float amount = block->GetFloat(L::AMOUNTS, t, i);
        Host::Mtl* layer = block->GetMtl(L::LAYERS, t, i);
        // Without a mask, an amount of practically 0 (or not a number) would add an invisible
        // layer. With a mask the row is kept whatever the amount.
        if (!layer || (!mask && !(amount > 1e-6f))) {
            continue;
        }
        const ColorOrMap weight = createMonoMapFromTexmap(a.params, a.node, mask, amount, 0, 1.f, 1.f).value;
        warnMultiSubNesting(layer, a.node, NAME, a.params);
        data.layers.push(LayeredMtlData::Layer{convert(layer, a).materials[0], weight});
    }
    // With no layer left, the base's own set is returned whole, including its materials and
    // visibility for the other ray types.
    if (data.layers.isEmpty()) {
        return base;
    }
    return standardFlags(data.createMaterial(), a.state);
}

/// Both materials: the upper layered over the lower by the mask (made only then); one: that one
/// converted; neither: the composite's default material.
template <typename Mask>
IMaterialSet layeredPair(Host::Mtl* material, Host::Mtl* lower, Host::Mtl* upper, Mask mask, const ConversionArgs& a) {
    // The lower material becomes the base and the upper the layer weighted by the mask. With only
    // one of them, its set is passed on unchanged and the mask function is not called.
    if (lower && upper) {
        const IMaterialSet lowerSet = convert(lower, a);
        const IMaterialSet upperSet = convert(upper, a);
        return twoLayers(lowerSet, upperSet, mask(), a.state);
    }
    if (lower || upper) {
        return convert(lower ? lower : upper, a);
    }
    return defaultMaterial(material);
}

IMaterialSet createFromBlend(Host::Mtl* material, const ConversionArgs& a) {
    Host::IParamBlock2* block = material->GetParamBlock(0);
    if (!block) {
        return defaultMaterial(material);
    }
    const Host::TimeValue t = a.params.time;
    using P = Host::BlendMtl::Param;
    Host::Mtl* first = switchedMaterial(block, P::MATERIAL_1, P::MATERIAL_1_ON, t);
    Host::Mtl* second = switchedMaterial(block, P::MATERIAL_2, P::MATERIAL_2_ON, t);
    Host::Texmap* mask = block->GetInt(P::MASK_ON, t) != 0 ? block->GetTexmap(P::MASK, t) : nullptr;
    const float m = block->GetFloat(P::MIX_AMOUNT, t);
    // Without a mask the amount alone decides: 0 leaves only the first material, 1 only the
    // second, 0.3 both. If the one it selects is switched off, neither is used and the default
    // material results. With a mask both take part whatever the amount.
    const bool useFirst = first && (mask || m < 1.f);
    const bool useSecond = second && (mask || m > 0.f);
    if (useFirst) {
        warnMultiSubNesting(first, a.node, "Blend", a.params);
    }
    if (useSecond) {
        warnMultiSubNesting(second, a.node, "Blend", a.params);
    }
    return layeredPair(
        material, useFirst ? first : nullptr, useSecond ? second : nullptr,
        [&] { return createMonoMapFromTexmap(a.params, a.node, mask, m, 0, 1.f, 1.f).value; }, a);
}

IMaterialSet createFromDoublesided(Host::Mtl* material, const ConversionArgs& a) {
    Host::IParamBlock2* block = material->GetParamBlock(0);
    if (!block) {
        return defaultMaterial(material);
    }
    const Host::TimeValue t = a.params.time;
    using P = Host::DoubleSidedMtl::Param;
    Host::Mtl* facing = switchedMaterial(block, P::FACING, P::FACING_ON, t);
    Host::Mtl* back = switchedMaterial(block, P::BACK, P::BACK_ON, t);
    // Percent to fraction: 30 becomes 0.3. It matters only if both sides are present, since the
    // mask is not made otherwise.
    const float translucency = block->GetFloat(P::TRANSLUCENCY, t) * 0.01f;
    warnMultiSubNesting(facing, a.node, "Double Sided", a.params);
    warnMultiSubNesting(back, a.node, "Double Sided", a.params);
    // The back material is the base and the facing one lies over it; if one is missing, the other
    // serves both sides.
    return layeredPair(
        material, back, facing,
        [&] { return ColorOrMap(Rgb(0.f, 0.f, 0.f), makeShared<DoublesidedMap>(translucency)); }, a);
}

IMaterialSet createFromTopBottom(Host::Mtl* material, const ConversionArgs& a) {
    Host::IParamBlock2* block = material->GetParamBlock(0);
    if (!block) {
        return defaultMaterial(material);
    }
    const Host::TimeValue t = a.params.time;
    using P = Host::TopBottomMtl::Param;
    Host::Mtl* top = switchedMaterial(block, P::TOP, P::TOP_ON, t);
    Host::Mtl* bottom = switchedMaterial(block, P::BOTTOM, P::BOTTOM_ON, t);
    // Maps 0 to 100 onto -1 to 1: 50 gives 0, an even split, and 75 gives 0.5.
    const float position = block->GetFloat(P::POSITION, t) * 0.02f - 1.f;
    const bool local = block->GetInt(P::LOCAL, t) != 0;
    float blend = block->GetFloat(P::BLEND, t) * 0.01f;
    // Keeps the blend width above 0; written as a negated comparison, it also replaces a value
    // that is not a number.
    if (!(blend > 1e-6f)) {
        blend = 1e-6f;
    }
    warnMultiSubNesting(top, a.node, "Top/Bottom", a.params);
    warnMultiSubNesting(bottom, a.node, "Top/Bottom", a.params);
    // Bottom is the base and top the layer over it, so the map weights the top material.
    return layeredPair(
        material, bottom, top,
        [&] { return ColorOrMap(Rgb(0.f, 0.f, 0.f), makeShared<TopBottomMap>(position, blend, local)); }, a);
}

} // namespace Velmix

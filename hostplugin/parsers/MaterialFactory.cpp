/*
 * Turns a host material into an IMaterialSet for a node, and host textures into the colour-or-map
 * slots that such materials are built from. createMaterialSet is the dispatcher: it picks a
 * converter by class id or interface, and unwraps simple wrappers by calling itself on the
 * material they hold. A missing material on a node ends in the node's wire colour, an unrecognised
 * one in a red material. The slot functions all lead to createMapFromTexmap, which decides between
 * a constant and a live map. A per-thread chain of the materials under conversion stops wrappers
 * that lead back to themselves.
 */
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/parsers/NativeMtlConverter.h"
#include "hostplugin/parsers/SpecialMtlConverters.h"

#include "base/geometry/FourLaneMath.h"
#include "core/api/EnviroPortalMtlData.h"
#include "core/api/LayeredMtlData.h"
#include "core/api/NativeMtlData.h"
#include "core/api/ShadowCatcherMtlData.h"
#include "core/api/UnsupportedMtlData.h"
#include "host/materials/CompositeMaterials.h"
#include "host/materials/MtlBase.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/parsers/CompositeConverters.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/PluginTemplate/UvwContext.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/MtlParams.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Velmix {

namespace {

Host::Class_ID productClass(const char16_t* name) { return Contract::utilityClassId(name); }

// Fills slot 0 alone and leaves the visibility flags at whatever IMaterialSet starts with, so
// results made directly from this ignore the node's visibility settings. Use standardResult where
// those must count.
IMaterialSet single(const SharedPtr<IMaterial>& material) {
    IMaterialSet set;
    set.materials[0] = material;
    return set;
}

/// The standard result of converters: the material for the base ray type, visibility from the node.
IMaterialSet standardResult(const SharedPtr<IMaterial>& material, const ObjState& state) {
    IMaterialSet set = single(material);
    // Flag 0 is set whatever the state says; only flags 1 to 3 follow the node.
    set.visible[0] = true;
    set.visible[1] = state.visibleReflect;
    set.visible[2] = state.visibleRefract;
    set.visible[3] = state.visibleDirect;
    return set;
}

// Reads the node without a check, so the caller must have ruled out a null node. A null
// overrideColour means the node's own wire colour.
IMaterialSet wireMaterial(const ObjState& state, Host::INode* node, const Rgb* overrideColour) {
    NativeMtlData data;
    data.name = "wire_" + Host::fromHost(node->GetName());
    const Host::Point3 wire = Host::WireColorToPoint3(node->GetWireColor());
    const Rgb colour = overrideColour ? *overrideColour : Rgb(wire.x, wire.y, wire.z);
    data.diffuse = ColorOrMap(colour, nullptr);
    data.castsShadows = state.castsShadows;
    // The node's visibility becomes a grey opacity: a visibility of 0.25 gives a material that is
    // a quarter opaque.
    data.opacity = ColorOrMap(Rgb(state.visibility, state.visibility, state.visibility), nullptr);
    return standardResult(data.createMaterial(), state);
}

IMaterialSet unsupportedMaterial(Host::Mtl* material, const RenderParams& params, Host::INode* node) {
    Host::MSTR className;
    material->GetClassName(className);
    const bool multi = material->ClassID() == Host::MULTI_MATERIAL_CID;
    UnsupportedMtlData data;
    data.name = Host::fromHost(material->GetName());
    data.color = Rgb(1.f, 0.f, 0.f);
    data.text = (multi ? String("Unsupported MultiMtl nesting: ") : String("Unsupported mtl: ")) + Host::fromHost(className);
    // A nested multi-material gets the red material and its text but no log entry, and neither
    // does anything converted for the material editor.
    if (!params.inMtlEdit && !multi) {
        logObjectWarning(node, 32,
                         "Material type '" + Host::fromHost(className) + "' is not supported.\nOffending material: " +
                             Host::fromHost(material->GetName()),
                         "Select object");
    }
    return single(data.createMaterial());
}

// Declared ahead because the thread's slot below needs the type, while the class body in turn uses
// the slot.
class PathEntry;
/// The innermost material whose conversion is under way on this thread (translation runs on
/// several threads); each entry links to the one around it, so a wrapper or composite met again
/// leads back to itself. The entries live on the stack: the thread's slot is a plain pointer.
thread_local const PathEntry* conversionPath = nullptr;

/// One material entered for the time of the conversion of the materials it holds.
class PathEntry {
public:
    explicit PathEntry(Host::Mtl* material) : m_material(material), m_outer(conversionPath) {
        // Walks outwards from the innermost entry and stops at the first match. If A wraps B and B
        // wraps A, the chain is A, B when A is entered again, and the walk finds it at the second
        // step.
        for (const PathEntry* entry = m_outer; entry && !m_cycle; entry = entry->m_outer) {
            m_cycle = entry->m_material == material;
        }
        // A repeated material is not linked in, since it is already on the chain. The destructor
        // tests the same flag, so that it undoes only what was done here.
        if (!m_cycle) {
            conversionPath = this;
        }
    }
    ~PathEntry() {
        // Restoring the outer entry is right only if entries die in the reverse order of their
        // creation, which holds for locals on one thread's stack.
        if (!m_cycle) {
            conversionPath = m_outer;
        }
    }
    // A copy would restore the slot a second time, and the chain could be left pointing at an
    // entry that is gone.
    PathEntry(const PathEntry&) = delete;
    PathEntry& operator=(const PathEntry&) = delete;
    bool cycle() const { return m_cycle; }

private:
    Host::Mtl* m_material;
    const PathEntry* m_outer;
    bool m_cycle = false;
};

/// The red material of a wrapper that leads back to itself, with a warning naming it.
IMaterialSet wrapperCycle(Host::Mtl* material, const RenderParams& params, Host::INode* node) {
    UnsupportedMtlData data;
    data.name = Host::fromHost(material->GetName());
    data.color = Rgb(1.f, 0.f, 0.f);
    data.text = "Material wraps itself: " + data.name;
    if (!params.inMtlEdit) {
        logObjectWarning(node, 32,
                         "Material '" + data.name + "' leads back to itself through the materials it wraps and is "
                                                    "rendered as unsupported.",
                         "Select object");
    }
    return single(data.createMaterial());
}

/// The glossiness conversion of the Standard material: K = 10^7 / 16.118095^3.2.
float standardGlossiness(float g) {
    // Computed once, about 1370. A shininess of 0 gives a base near 0.0039 and a glossiness of
    // about 0.16; a shininess of 1 gives a base near 0.093 and about 0.38. The result rises with g
    // throughout that range.
    static const float K = float(1e7 / std::pow(16.118095, 3.2));
    const float base = (g * 121.6f + 5.4f) / K;
    return 1.f - std::exp(-powApprox(Float4(base), Float4(0.3125f))[0]);
}

} // namespace

// Here amount scales the texture's values, while strength is the share of the texture in the mix
// with colour. Callers pass a strength of 0 to switch a map off and still keep the constant.
MapSlot createMapFromTexmap(const RenderParams& params, Host::INode* node, Host::Texmap* texmap, const Rgb& colour,
                            std::uint32_t flags, float amount, float strength) {
    MapSlot slot;
    // The negated comparison also sends a NaN strength to the constant, which a plain "less than"
    // would let through. A negative amount still counts as a live map because its absolute value
    // is tested.
    if (std::fabs(amount) < 1e-6f || !(strength >= 1e-6f) || !texmap) {
        slot.value = ColorOrMap(colour, nullptr);
        return slot;
    }
    if (texmap->ClassID() == Contract::utilityClassId(u"VelmixColor")) {
        // The product's solid-colour map is a constant: its cached colour, blended over the slot's
        // colour as the map bridge would blend it at every point.
        Host::Interval valid = Host::FOREVER;
        // Update comes before the two evaluations so that they see the map as it is at
        // params.time.
        texmap->Update(params.time, valid);
        UvwContext sc(params.time);
        const Host::AColor c = texmap->EvalColor(sc);
        const float mono = texmap->EvalMono(sc);
        // If any of these values is not finite, nothing is folded and the code goes on to build a
        // live map below.
        if (std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(mono)) {
            const bool monoSlot = (flags & MONO) != 0;
            // Alpha counts only for colour slots that don't ignore it. It is clamped to 0..1 so
            // that the weights below can't leave that range through alpha alone.
            const float a = (flags & IGNORE_ALPHA) || monoSlot || !std::isfinite(c.a) ? 1.f : std::clamp(c.a, 0.f, 1.f);
            const float w = a * strength;
            const Rgb shown = monoSlot ? Rgb(mono, mono, mono) : Rgb(c.r, c.g, c.b);
            // With a slot colour of 0.2, a map colour of 0.8, amount 1, strength 0.5 and full
            // alpha, w is 0.5 and the result is 0.4 + 0.1 = 0.5. The fourth component stays that
            // of the slot's colour.
            slot.value = ColorOrMap(Rgb(shown.r() * amount * w + colour.r() * (1.f - w),
                                        shown.g() * amount * w + colour.g() * (1.f - w),
                                        shown.b() * amount * w + colour.b() * (1.f - w), colour.asFloat4()[3]),
                                    nullptr);
            // Set on this path alone, so a caller can tell a texture baked into the constant from
            // a slot that had no active texture.
            slot.folded = true;
            return slot;
        }
    }
    SharedPtr<Abstract::Map> map = makeShared<MaxMap>(const_cast<RenderParams&>(params), node, texmap, flags, amount,
                                                      strength);
    slot.value = ColorOrMap(colour, map);
    return slot;
}

// Spreads the value over all four components. The flags pass through unchanged: MONO is not added
// here, so a caller that wants mono evaluation must set it.
MapSlot createMonoMapFromTexmap(const RenderParams& params, Host::INode* node, Host::Texmap* texmap, float value,
                                std::uint32_t flags, float amount, float strength) {
    return createMapFromTexmap(params, node, texmap, Rgb(value, value, value, value), flags, amount, strength);
}

// An id of 0 for mapSwitch or mapAmount means that the material has no such parameter: the map
// then counts as on, or at full amount. Parameters that really have id 0 can't be used for these
// two.
MapSlot createColorSlot(const RenderParams& params, Host::INode* node, Host::IParamBlock2* block, Host::ParamID colour,
                        Host::ParamID map, Host::ParamID mapSwitch, Host::ParamID mapAmount, float level,
                        std::uint32_t flags) {
    const Host::TimeValue t = params.time;
    const Host::Color k = block->GetColor(colour, t);
    Host::Texmap* texmap = block->GetTexmap(map, t);
    const bool on = mapSwitch == 0 || block->GetInt(mapSwitch, t) != 0;
    const float amount = mapAmount == 0 ? 1.f : block->GetFloat(mapAmount, t);
    // The level scales both sides of the mix. With a colour of 0.8, a level of 0.5 and a map
    // amount of 0.25, the constant is 0.4 and the map's values are halved, then mixed in at a
    // quarter. A level of 0 drops the map altogether.
    return createMapFromTexmap(params, node, texmap, Rgb(k.r * level, k.g * level, k.b * level, level), flags, level,
                               on ? amount : 0.f);
}

// Reads the level from the block at the render time. Unlike the switch and the amount, a level id
// of 0 has no special meaning here.
MapSlot createColorSlotWithLevel(const RenderParams& params, Host::INode* node, Host::IParamBlock2* block,
                                 Host::ParamID colour, Host::ParamID map, Host::ParamID mapSwitch,
                                 Host::ParamID mapAmount, Host::ParamID level, std::uint32_t flags) {
    return createColorSlot(params, node, block, colour, map, mapSwitch, mapAmount, block->GetFloat(level, params.time),
                           flags);
}

// The single-number counterpart of createColorSlot, with the same meaning of 0 for the switch and
// amount ids. A value of 0.5 with a multiplier of 2 gives a constant of 1, and the map's values
// are doubled too.
MapSlot createValueSlot(const RenderParams& params, Host::INode* node, Host::IParamBlock2* block, Host::ParamID value,
                        Host::ParamID map, Host::ParamID mapSwitch, Host::ParamID mapAmount, float multiplier,
                        std::uint32_t flags) {
    const Host::TimeValue t = params.time;
    const float v = block->GetFloat(value, t);
    Host::Texmap* texmap = block->GetTexmap(map, t);
    const bool on = mapSwitch == 0 || block->GetInt(mapSwitch, t) != 0;
    const float amount = mapAmount == 0 ? 1.f : block->GetFloat(mapAmount, t);
    return createMonoMapFromTexmap(params, node, texmap, v * multiplier, flags, multiplier, on ? amount : 0.f);
}

IMaterialSet createFromStandard(Host::StdMat2* material, ObjState state, const RenderParams& params,
                                const TranslationContext*, Host::INode* node) {
    const Host::TimeValue t = params.time;
    const Host::Color d = material->GetDiffuseAt(t);
    const Host::Color s = material->GetSpecularAt(t);
    // Without a shader the level is 0, which makes the reflection colour below black.
    const float level = material->GetShader() ? material->GetShader()->GetSpecularLevel(t) : 0.f;
    NativeMtlData data;
    data.name = Host::fromHost(material->GetName());
    data.gBufferId = std::int32_t(material->GetGBufID());
    // Translates a standard map id to the material's own channel first. A channel that is switched
    // off yields null, which createMapFromTexmap turns into the plain constant.
    auto channelMap = [&](int id) {
        const int channel = material->StdIDToChannel(id);
        return material->SubTexmapOn(channel) ? material->GetSubTexmap(channel) : nullptr;
    };
    auto channelAmount = [&](int id) { return material->GetTexmapAmt(material->StdIDToChannel(id), t); };
    data.diffuse = createMapFromTexmap(params, node, channelMap(Host::ID_DI), Rgb(d.r, d.g, d.b, 1.f), 0, 1.f,
                                       channelAmount(Host::ID_DI))
                       .value;
    // Node visibility has to reach both the constant and the map: it is multiplied in here and
    // passed as the map's amount below. At opacity 0.8 and visibility 0.5 the constant is 0.4, and
    // a white map at full strength gives 0.5. At visibility 0 the map is dropped and the constant
    // is 0.
    const float opacity = material->GetOpacityAt(t) * state.visibility;
    data.opacity = createMapFromTexmap(params, node, channelMap(Host::ID_OP), Rgb(opacity, opacity, opacity, opacity),
                                       params.texmapFiltering == 1 ? std::uint32_t(UNFILTERED) : 0u, state.visibility,
                                       channelAmount(Host::ID_OP))
                       .value;
    // The channel's amount goes in as the scale of the map, not as a mix strength. Only the map
    // part is kept, so an empty channel or an amount of 0 leaves no bump.
    data.bump = createMonoMapFromTexmap(params, node, channelMap(Host::ID_BU), 0.f, IGNORE_ALPHA,
                                        0.25f * channelAmount(Host::ID_BU), 1.f)
                    .value.getMap();
    if (material->GetSelfIllumColorOnAt(t)) {
        const Host::Color c = material->GetSelfIllumColorAt(t);
        const ColorOrMap emission =
            createMapFromTexmap(params, node, channelMap(Host::ID_SI), Rgb(c.r, c.g, c.b, 1.f), 0, 1.f, 1.f).value;
        data.emission.color = emission;
        // A map counts as emitting without being evaluated; a constant has to be brighter than a
        // tiny threshold, so black self-illumination leaves the flag false.
        data.emission.disableSampling = emission.hasMap() || emission.getAverage() >= 1e-6f;
    }
    data.castsShadows = state.castsShadows;
    // Each channel is capped at 1: a level of 1.5 with a specular of 0.8 would otherwise give 1.2.
    data.reflect.color = ColorOrMap(Rgb(std::min(1.f, level * s.r), std::min(1.f, level * s.g), std::min(1.f, level * s.b)),
                                    nullptr);
    data.reflect.glossiness = NativeMtlData::scalar(standardGlossiness(material->GetShininessAt(t)));
    data.reflect.ior = NativeMtlData::scalar(999.f);
    return standardResult(data.createMaterial(), state);
}

// The order of the tests matters, since a material can match by class id, by interface and by C++
// type at once, and the first match wins. The override colour has an effect only where the
// conversion ends in the wire material, so it is handed on through each wrapper.
IMaterialSet createMaterialSet(Host::Mtl* material, ObjState state, const RenderParams& params,
                               const TranslationContext* context, Host::INode* node, const Rgb* overrideColour) {
    // With neither a material nor a node there is no wire colour to take, so a default material is
    // returned.
    if (!material && !node) {
        return single(NativeMtlData().createMaterial());
    }
    if (!material) {
        return wireMaterial(state, node, overrideColour);
    }
    const Host::Class_ID id = material->ClassID();
    // This and the next three kinds return before the PathEntry is made, so they are not put on
    // the conversion chain by this function.
    if (id == productClass(u"VelmixPortalMtl")) {
        return single(EnviroPortalMtlData().createMaterial());
    }
    if (id == productClass(u"VelmixLightMtl")) {
        return createFromLightMtl(material, state, params, context, node);
    }
    if (id == productClass(u"VelmixVolumeMtl")) {
        return createFromVolumeMtl(material, state, params, context, node);
    }
    if (id == productClass(u"VelmixShadowCatcherMtl")) {
        return createFromShadowCatcherMtl(material, state, params, context, node);
    }
    auto* xref = static_cast<Host::IXRefMaterial*>(material->GetInterface(Host::IXRefMaterial::ID));
    auto* extension = dynamic_cast<Host::MSMtlXtnd*>(material);
    // Lists the kinds whose conversion goes on to other materials. Only for these does a repeat on
    // the chain count as a cycle. A kind of wrapper added below must be added here too, or a loop
    // through it would recurse without end.
    const bool holdsMaterials = id == Host::SHELL_MATERIAL_CID || id == HostClassIds::FIRST_SUB_MTL ||
                                id == Host::BLEND_MATERIAL_CID || id == HostClassIds::RAY_SWITCH_MTL ||
                                id == HostClassIds::LAYERED_MTL || id == HostClassIds::TOP_BOTTOM_MTL ||
                                id == HostClassIds::DOUBLE_SIDED_MTL || xref != nullptr || extension != nullptr;
    // Must stay a named local: it keeps the material on the chain until the converters and
    // recursive calls below have returned.
    const PathEntry entry(material);
    if (holdsMaterials && entry.cycle()) {
        return wrapperCycle(material, params, node);
    }
    const ConversionArgs args{state, params, context, node, overrideColour};
    if (id == Host::BLEND_MATERIAL_CID) {
        return createFromBlend(material, args);
    }
    if (id == HostClassIds::RAY_SWITCH_MTL) {
        return createFromRaySwitch(material, args);
    }
    if (id == HostClassIds::LAYERED_MTL) {
        return createFromLayered(material, args);
    }
    if (extension) {
        // Without a delegate: the node's wire material.
        return createMaterialSet(extension->delegate(), state, params, context, node, overrideColour);
    }
    if (xref) {
        // A null source is passed on as it is, so after the warning the object ends in its wire
        // material.
        Host::Mtl* source = xref->GetSourceMaterial(true);
        if (!source && !params.inMtlEdit) {
            logObjectWarning(node, 32,
                             "XRef material '" + Host::fromHost(material->GetName()) + "' has no source material (file '" +
                                 Host::fromHost(xref->GetSourceFile()) + "'); the object renders without it.",
                             "Select object");
        }
        return createMaterialSet(source, state, params, context, node, overrideColour);
    }
    if (id == Host::SHELL_MATERIAL_CID) {
        Host::IParamBlock2* block = material->GetParamBlock(0);
        // The index picks which held material is rendered; without a parameter block it falls back
        // to the first.
        const int index = block ? block->GetInt(Host::ShellMtl::RENDER_INDEX, params.time) : 0;
        return createMaterialSet(material->GetSubMtl(index), state, params, context, node, overrideColour);
    }
    if (id == HostClassIds::FIRST_SUB_MTL) {
        return createMaterialSet(material->GetSubMtl(0), state, params, context, node, overrideColour);
    }
    if (id == HostClassIds::TOP_BOTTOM_MTL) {
        return createFromTopBottom(material, args);
    }
    if (id == HostClassIds::DOUBLE_SIDED_MTL) {
        return createFromDoublesided(material, args);
    }
    if (id == HostClassIds::EMISSION_ONLY_MTL) {
        NativeMtlData data;
        data.emission.disableSampling = true;
        // With no texture this is constant black. The result is made by single, so the node's
        // visibility flags are not applied.
        data.emission.color =
            createMapFromTexmap(params, node, material->GetSubTexmap(0), Rgb(0.f, 0.f, 0.f, 0.f), IGNORE_ALPHA, 1.f, 1.f)
                .value;
        return single(data.createMaterial());
    }
    if (id == productClass(u"VelmixMtl")) {
        Host::IParamBlock2* block = material->GetParamBlock(0);
        // Checks that the block really has the diffuse parameter before createFromMtl is called. A
        // block without it falls through to the unsupported material.
        if (block && block->IDtoIndex(MtlPb::COLOR_DIFFUSE) >= 0) {
            return createFromMtl(material, state, params, node);
        }
    }
    // Keeps a material with the product's class id that failed the check above from being
    // converted as a Standard one, should it also derive from StdMat2.
    if (id != productClass(u"VelmixMtl")) {
        if (auto* standard = dynamic_cast<Host::StdMat2*>(material)) {
            return createFromStandard(standard, state, params, context, node);
        }
    }
    return unsupportedMaterial(material, params, node);
}

} // namespace Velmix

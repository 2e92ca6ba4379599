/*
 * Fills one NativeMtlData record from a material's parameter block and the node's state, then
 * builds a material set from it. The reading steps share that record and run in a fixed order,
 * because later steps use what earlier ones stored: the diffuse step tests a legacy bit set with
 * the modes, and the absorption step tests the glass mode. Whether the opacity is grey travels
 * separately, as a return value handed to the colour step. The slot helpers receive the parameter
 * ids of a constant, its map, its switch and its amount together, so each step mostly chooses ids
 * and multipliers.
 */
#include "hostplugin/parsers/NativeMtlConverter.h"

#include "core/api/NativeMtlData.h"
#include "core/api/RaySwitcherMap.h"
#include "host/materials/MtlBase.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/MtlParams.h"

#include <cmath>

namespace Velmix {

using namespace MtlPb;

namespace {

/// Bits of NativeMtlData::bsdfFlags.
constexpr std::int32_t BSDF_LEGACY_NORMALIZATION = 1;
constexpr std::int32_t BSDF_DEFAULT = 2;
constexpr std::int32_t BSDF_LEGACY_A7 = 4;
/// Falloff maps in Fresnel mode (their parameter 8).
constexpr int FALLOFF_TYPE = 8;
constexpr int FALLOFF_FRESNEL = 2;

/// A slot's constant replaced by a grey value, its map kept.
ColorOrMap withGrey(const MapSlot& slot, float value) {
    // A folded slot is passed through as it is, so the grey value computed by the caller has no
    // effect on it.
    if (slot.folded) {
        return slot.value;
    }
    return ColorOrMap(Rgb(value, value, value, value), slot.value.getMap());
}

} // namespace

namespace {

/// The converter's reading of one material's parameter block, in the order of its steps.
struct NativeMtlReader {
    // The reader is filled by aggregate initialisation, so the order of these members must match
    // the initialiser in nativeMtlData.
    Host::Mtl* material;
    ObjState state;
    const RenderParams& params;
    Host::INode* node;
    Host::IParamBlock2* pb;
    Host::TimeValue t;
    // A reference to the caller's record: each step writes straight into it, and the record must
    // outlive the reader.
    NativeMtlData& data;

    /// The BSDF, its legacy modes, the ids and the alpha mode; false when the opacity is coloured.
    bool readModes() {
        bool greyOpacity = true;
        data.visibleInMasks = pb->GetInt(VISIBLE_IN_MASKS, t) != 0;
        data.name = Host::fromHost(material->GetName());
        data.reflect.bsdfType = pb->GetInt(BSDF, t);
        data.reflect.anisotropyOrientationMode = pb->GetInt(ANISOTROPY_ORIENTATION_MODE, t);
        data.reflect.anisotropyOrientationMappingChannel = pb->GetInt(ANISOTROPY_ORIENTATION_UVW_CHANNEL, t);
        data.gBufferId = pb->GetInt(GBUFFER_OVERRIDE, t);
        data.castsShadows = state.castsShadows;

        // The legacy switches count only while the legacy mode itself is on; otherwise they are
        // ignored even if set, and the opacity stays grey.
        if (pb->GetInt(LEGACY_MODE, t) != 0) {
            greyOpacity = pb->GetInt(LEGACY_COLORED_OPACITY, t) == 0;
            if (pb->GetInt(LEGACY_A7, t) != 0) {
                // Replaces the BSDF type read from the block above, so this has to come after that
                // read. The bit set next to it also selects the legacy split in
                // readDiffuseAndTranslucency.
                data.reflect.bsdfType = std::int32_t(BsdfType::Ashikhmin);
                data.bsdfFlags |= BSDF_LEGACY_A7;
            }
            if (pb->GetInt(LEGACY_BRDF_NORMALIZATION, t) != 0) {
                // Legacy normalization and the default bit exclude each other, while the A7 bit
                // survives: flags 6 (A7 and default) become 7 with the new bit and 5 once the
                // default bit is cleared.
                data.bsdfFlags = (data.bsdfFlags | BSDF_LEGACY_NORMALIZATION) & ~BSDF_DEFAULT;
            }
        }
        if (data.gBufferId == -1) {
            // No override: the material's own effects channel, as every other converter takes it.
            data.gBufferId = std::int32_t(material->GetGBufID());
        }
        // The render-wide solid setting wins over the material's own alpha mode.
        const int alpha = params.alphaAlwaysSolid ? ALPHA_SOLID : pb->GetInt(ALPHA_MODE, t);
        // The record holds the mode shifted up by 4, so a block value of 1 is stored as 5. The
        // forced solid mode gets the same shift.
        data.alphaMode = alpha + 4;
        return greyOpacity;
    }

    /// Diffuse and translucency (the legacy mode's translucency takes its share of the diffuse).
    void readDiffuseAndTranslucency() {
        // The legacy split keeps the two shares tied: with a translucency level of 0.3 and a
        // diffuse level of 0.8, the diffuse multiplier is (1 - 0.3) x 0.8 = 0.56. The translucency
        // level goes into its colour here, and the record's separate level field is left
        // untouched.
        if (data.bsdfFlags & BSDF_LEGACY_A7) {
            const float fraction = pb->GetFloat(LEVEL_TRANSLUCENCY, t);
            const float diffuse = pb->GetFloat(LEVEL_DIFFUSE, t);
            data.translucency.color =
                createColorSlotWithLevel(params, node, pb, COLOR_TRANSLUCENCY, TEXMAP_TRANSLUCENCY,
                                         TEXMAP_ON_TRANSLUCENCY, MAPAMOUNT_TRANSLUCENCY, LEVEL_TRANSLUCENCY, 0)
                    .value;
            data.diffuse = createColorSlot(params, node, pb, COLOR_DIFFUSE, TEXMAP_DIFFUSE, TEXMAP_ON_DIFFUSE,
                                           MAPAMOUNT_DIFFUSE, (1.f - fraction) * diffuse, 0)
                               .value;
        } else {
            // Outside the legacy split the colour is read with multiplier 1, because the level has
            // its own mappable slot below. Applying the level here too would count it twice.
            data.translucency.color = createColorSlot(params, node, pb, COLOR_TRANSLUCENCY, TEXMAP_TRANSLUCENCY,
                                                      TEXMAP_ON_TRANSLUCENCY, MAPAMOUNT_TRANSLUCENCY, 1.f, 0)
                                          .value;
            data.diffuse = createColorSlotWithLevel(params, node, pb, COLOR_DIFFUSE, TEXMAP_DIFFUSE, TEXMAP_ON_DIFFUSE,
                                                    MAPAMOUNT_DIFFUSE, LEVEL_DIFFUSE, 0)
                               .value;
            data.translucency.level =
                createValueSlot(params, node, pb, LEVEL_TRANSLUCENCY, TEXMAP_TRANSLUCENCY_FRACTION,
                                TEXMAP_ON_TRANSLUCENCY_FRACTION, MAPAMOUNT_TRANSLUCENCY_FRACTION, 1.f, 0)
                    .value;
        }
    }

    /// Opacity, reflection, refraction and self-illumination colours.
    void readColours(bool greyOpacity) {
        // Grey opacity requests a mono slot; only the legacy coloured-opacity switch lifts that.
        // The unfiltered flag is added independently, so both can be set at once.
        const std::uint32_t opacityFlags =
            (greyOpacity ? std::uint32_t(MONO) : 0u) | (params.texmapFiltering == 1 ? std::uint32_t(UNFILTERED) : 0u);
        // The node's visibility scales the material's opacity level: level 0.8 on a node with
        // visibility 0.5 gives a multiplier of 0.4.
        data.opacity =
            createColorSlot(params, node, pb, COLOR_OPACITY, TEXMAP_OPACITY, TEXMAP_ON_OPACITY, MAPAMOUNT_OPACITY,
                            pb->GetFloat(LEVEL_OPACITY, t) * state.visibility, opacityFlags)
                .value;

        data.reflect.color = createColorSlotWithLevel(params, node, pb, COLOR_REFLECT, TEXMAP_REFLECT,
                                                      TEXMAP_ON_REFLECT, MAPAMOUNT_REFLECT, LEVEL_REFLECT, 0)
                                 .value;
        data.refract.color = createColorSlotWithLevel(params, node, pb, COLOR_REFRACT, TEXMAP_REFRACT,
                                                      TEXMAP_ON_REFRACT, MAPAMOUNT_REFRACT, LEVEL_REFRACT, 0)
                                 .value;
        data.emission.color = createColorSlotWithLevel(params, node, pb, COLOR_SELF_ILLUM, TEXMAP_SELF_ILLUM,
                                                       TEXMAP_ON_SELF_ILLUM, MAPAMOUNT_SELF_ILLUM, LEVEL_SELF_ILLUM, 0)
                                  .value;
        // A map counts as emission whatever its constant is, since its values are not known here.
        // Without a map, an average below 1e-6 is treated as black and leaves the flag alone.
        if (data.emission.color.hasMap() || data.emission.color.getAverage() >= 1e-6f) {
            data.emission.disableSampling = true;
        }
    }

    /// Reflection glossiness, anisotropy and its rotation, the Fresnel index.
    void readReflection() {
        data.reflect.glossiness = createValueSlot(params, node, pb, REFLECT_GLOSSINESS, TEXMAP_REFLECT_GLOSSINESS,
                                                  TEXMAP_ON_REFLECT_GLOSSINESS, MAPAMOUNT_REFLECT_GLOSSINESS, 1.f, 0)
                                      .value;
        // Anisotropy and rotation are kept as whole slots rather than just their values, because
        // withGrey needs the folded flag to decide whether to remap.
        const MapSlot anisotropy = createValueSlot(params, node, pb, ANISOTROPY, TEXMAP_ANISOTROPY,
                                                   TEXMAP_ON_ANISOTROPY, MAPAMOUNT_ANISOTROPY, 1.f, 0);
        const MapSlot rotation = createValueSlot(params, node, pb, ANISOTROPY_ROTATION, TEXMAP_ANISOTROPY_ROTATION,
                                                 TEXMAP_ON_ANISOTROPY_ROTATION, MAPAMOUNT_ANISOTROPY_ROTATION, 1.f, 0);
        data.reflect.ior = createValueSlot(params, node, pb, FRESNEL_IOR, TEXMAP_FRESNEL_IOR, TEXMAP_ON_FRESNEL_IOR,
                                           MAPAMOUNT_FRESNEL_IOR, 1.f, 0)
                               .value;
        // -1..1 into the core's 0..1 (0.5 isotropic); degrees into turns.
        data.reflect.anisotropy = withGrey(anisotropy, (anisotropy.value.getAverage() + 1.f) * 0.5f);
        // A constant of 90 degrees becomes 0.25. Only the constant is divided; a map in the slot
        // is carried over without any rescaling here.
        data.reflect.anisoRotation = withGrey(rotation, rotation.value.getAverage() / 360.f);
    }

    /// The glass mode, refraction glossiness and index.
    void readRefraction() {
        // Thin takes precedence: the caustics switch is looked at only when it is off. The mode
        // must be settled before readBumpAndVolume, which skips absorption for thin glass.
        if (pb->GetInt(THIN, t) != 0) {
            data.refract.glassMode = std::int32_t(GlassMode::Thin);
        } else {
            data.refract.glassMode =
                std::int32_t(pb->GetInt(CAUSTICS, t) != 0 ? GlassMode::Caustics : GlassMode::Hybrid);
        }
        data.refract.glossiness = createValueSlot(params, node, pb, REFRACT_GLOSSINESS, TEXMAP_REFRACT_GLOSSINESS,
                                                  TEXMAP_ON_REFRACT_GLOSSINESS, MAPAMOUNT_REFRACT_GLOSSINESS, 1.f, 0)
                                      .value;
        data.refract.ior =
            createValueSlot(params, node, pb, IOR, TEXMAP_IOR, TEXMAP_ON_IOR, MAPAMOUNT_IOR, 1.f, 0).value;

        // Falloff in Fresnel mode cannot give a refractive index: the constant stays.
        Host::Texmap* iorMap = pb->GetTexmap(TEXMAP_IOR, t);
        // The class is checked first because the parameter number read below has this meaning only
        // for a Falloff map.
        if (iorMap && iorMap->ClassID() == HostClassIds::FALLOFF_MAP) {
            Host::IParamBlock2* falloff = iorMap->GetParamBlock(0);
            if (falloff && falloff->GetInt(FALLOFF_TYPE, t) == FALLOFF_FRESNEL) {
                // Replaces the slot value just read with its colour alone, so this must follow
                // that assignment.
                data.refract.ior = ColorOrMap(data.refract.ior.getColor(), nullptr);
                if (!params.inMtlEdit) {
                    logObjectError(
                        node, 9,
                        "Falloff map in Fresnel mode is not supported in Refract IOR slot.\nOffending material: " +
                            data.name,
                        "Select object");
                }
            }
        }
    }

    /// Bump, absorption and scattering.
    void readBumpAndVolume() {
        Host::Texmap* bump = pb->GetTexmap(TEXMAP_BUMP, t);
        // The block's amount is scaled to a quarter, so 0.4 reaches the bump map as 0.1.
        const float bumpAmount = 0.25f * pb->GetFloat(MAPAMOUNT_BUMP, t);
        // The absolute value lets negative amounts through. With no map, the switch off or an
        // amount near zero, the record's bump stays unset.
        if (bump && pb->GetInt(TEXMAP_ON_BUMP, t) != 0 && std::fabs(bumpAmount) > 1e-6f) {
            data.bump = createMonoMapFromTexmap(params, node, bump, 0.f, IGNORE_ALPHA, bumpAmount, 1.f).value.getMap();
        }

        const float distance = pb->GetFloat(ABSORPTION_DISTANCE, t);
        // A distance of zero means no absorption. In that case, and for thin glass, both
        // attenuation fields keep the record's initial values.
        if (distance != 0.f && data.refract.glassMode != std::int32_t(GlassMode::Thin)) {
            data.volume.attenuationColor = createColorSlot(params, node, pb, ABSORPTION_COLOR, TEXMAP_ABSORPTION,
                                                           TEXMAP_ON_ABSORPTION, MAPAMOUNT_ABSORPTION, 1.f, 0)
                                               .value;
            data.volume.attenuationDist = distance;
        }
        // The scattering values are read whatever the distance or glass mode, unlike the
        // absorption above.
        data.volume.meanCosine = pb->GetFloat(SCATTER_DIRECTIONALITY, t);
        data.volume.scatteringAlbedo = createColorSlot(params, node, pb, SCATTER_COLOR, TEXMAP_SCATTER_COLOR,
                                                       TEXMAP_ON_SCATTER_COLOR, MAPAMOUNT_SCATTER_COLOR, 1.f, 0)
                                           .value;
        data.volume.sssMode = pb->GetInt(SSS_MODE, t) != 0;
        data.volume.singleScatteringOnly = pb->GetInt(SINGLE_BOUNCE_ONLY, t) != 0;
    }

    /// The maps that reflected and refracted rays see in place of the background.
    void readBackgroundOverrides() {
        // A slot that is switched off counts as empty, so the tests below need only check the
        // pointer.
        Host::Texmap* reflectOverride =
            pb->GetInt(TEXMAP_ON_REFLECT_BG_OVERRIDE, t) != 0 ? pb->GetTexmap(TEXMAP_REFLECT_BG_OVERRIDE, t) : nullptr;
        Host::Texmap* refractOverride =
            pb->GetInt(TEXMAP_ON_REFRACT_BG_OVERRIDE, t) != 0 ? pb->GetTexmap(TEXMAP_REFRACT_BG_OVERRIDE, t) : nullptr;
        if (reflectOverride || refractOverride) {
            const Rgb white(1.f, 1.f, 1.f);
            // The switcher starts from plain white without a map, and each override is tied to one
            // ray type. With only a reflection override, no refraction override is registered.
            auto switcher = makeShared<RaySwitcherMap>(ColorOrMap(white, nullptr));
            if (reflectOverride) {
                switcher->addOverride(
                    createMapFromTexmap(params, node, reflectOverride, white, IGNORE_ALPHA, 1.f, 1.f).value,
                    RayType::Reflect);
            }
            if (refractOverride) {
                switcher->addOverride(
                    createMapFromTexmap(params, node, refractOverride, white, IGNORE_ALPHA, 1.f, 1.f).value,
                    RayType::Refract);
            }
            // Reached only when at least one override is active; otherwise bgOverride keeps its
            // initial value.
            data.bgOverride = switcher;
        }
    }
};

} // namespace

// The material must have a parameter block 0, which every step reads through. All values are taken
// at params.time, so an animated material gives the record of that one moment.
NativeMtlData nativeMtlData(Host::Mtl* material, ObjState state, const RenderParams& params, Host::INode* node) {
    NativeMtlData data;
    NativeMtlReader reader{material, state, params, node, material->GetParamBlock(0), params.time, data};
    // Has to run first: it returns the opacity kind that readColours needs and sets the legacy bit
    // that the next step tests.
    const bool greyOpacity = reader.readModes();
    reader.readDiffuseAndTranslucency();
    reader.readColours(greyOpacity);
    reader.readReflection();
    reader.readRefraction();
    reader.readBumpAndVolume();
    reader.readBackgroundOverrides();
    return data;
}

// Only material slot 0 is filled. The node's reflection, refraction and direct visibility go into
// the set's flags 1 to 3, while flag 0 is always on; the node's fractional visibility has already
// gone into the opacity.
IMaterialSet createFromMtl(Host::Mtl* material, ObjState state, const RenderParams& params, Host::INode* node) {
    IMaterialSet set;
    set.materials[0] = nativeMtlData(material, state, params, node).createMaterial();
    set.visible[0] = true;
    set.visible[1] = state.visibleReflect;
    set.visible[2] = state.visibleRefract;
    set.visible[3] = state.visibleDirect;
    return set;
}

} // namespace Velmix

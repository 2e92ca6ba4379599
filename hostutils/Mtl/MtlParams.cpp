// The physical material's descriptor, its parameter block "VelmixMtlPb" with every parameter,
// default, range and control, and the dialog templates of its four rollouts.

#include "hostutils/contract/MtlParams.h"

#include "host/objects/BlockClass.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/Mtl/Mtl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/PluginContract.h"

#include <limits>
#include <memory>

namespace Velmix {

namespace {

using namespace Host;
using namespace MtlPb;

// Ties the host's class description to the first entry of Contract::UTILITY_CLASSES, from which
// the internal name, superclass and class id are taken. That entry therefore has to stay the one
// for this material, because moving another class to index 0 would publish this one under a
// different identity.
class MtlClassDesc : public ClassDescCommon {
public:
    MtlClassDesc()
        : ClassDescCommon(u"Velmix", Contract::UTILITY_CLASSES[0].internalName, Contract::UTILITY_CLASSES[0].superClass,
                          Contract::UTILITY_CLASSES[0].id) {}
    // The cast to Animatable comes before the conversion to void*. A void* loses the type, so the
    // receiver has to turn it back into exactly the type it was made from; with several bases, the
    // address of Mtl itself could differ from that of its Animatable part. The new object is not
    // kept here, so ownership passes to the caller.
    void* Create(BOOL) override { return static_cast<Animatable*>(new Velmix::Mtl()); }
};

// Shared by the six level spinners, from diffuse to self illumination.
const MCHAR* const TIP_LEVEL =
    u"Both the constant color and texmap will be multiplied with this number. Setting 0.5 and using white color is "
    u"equal to using 50% gray color, or using texmap with output level 0.5";
const MCHAR* const TIP_AMOUNT =
    u"The mixing coefficient between the texture and constant color. 100% means only texture result is used, 0% "
    u"means only constant color is used, values in-between blend the texture with the constant color";
// The 999 named here is also the upper limit of the fresnelIor range in allParams, so the two have
// to change together.
const MCHAR* const TIP_FRESNEL_IOR =
    u"Index of refraction (IOR) for Fresnel reflections.\n\nThis controls the amount of material reflection in a "
    u"physically plausible way. Higher values create stronger reflection. Set to 999 to disable the fresnel effect "
    u"(i.e. to create a mirror-like material).";
// Shown on both the absorption color and the distance, since neither has a meaning without the
// other. The distance defaults to 0, the special value described here, so a new material starts
// without absorption.
const MCHAR* const TIP_ABSORPTION =
    u"Absorption is controlled by setting the \"color\" that an originally white ray will have after traveling the "
    u"specified \"distance\" in the medium. Lower distance values will make the effect stronger. Distance 0 is a "
    u"special value that will disable the effect completely.";
const MCHAR* const TIP_THIN = u"Simulates a thin glass plane. Such a material does not create caustics and is fast "
                              u"to render. Use this to create windows with only a single plane.";
const MCHAR* const TIP_CAUSTICS =
    u"Enables physically correct unbiased caustics. When off, faster, transparent shadows are used.";
const MCHAR* const TIP_ALPHA =
    u"This override allows to make the material show always opaque (solid) or always transparent in the alpha "
    u"channel. By default its alpha value will be derived from its opacity and refract components.";
// The -1 named here is both the default and the lower limit of gBufferOverride.
const MCHAR* const TIP_GBUFFER =
    u"If set to anything other than -1, then this value overrides the 3ds Max gbuffer property. This allows to set "
    u"values outside of 0-15 permitted in the 3ds Max property.";
const MCHAR* const TIP_MASKS =
    u"When disabled, the material will not show in any masking render element (ID, mask, source color, ...). It "
    u"will still show in the beauty and VxESSENTIAL render elements.";
const MCHAR* const TIP_ANISOTROPY =
    u"Anisotropy of the glossy reflection highlight. Zero value disables anisotropy (creates perfectly isotropic "
    u"highlight). Value -1 creates maximally anisotropic highlight in one axis, and value 1 creates maximally "
    u"anisotropic highlight in the perpendicular axis.";
const MCHAR* const TIP_ROTATION = u"Rotates the direction of anisotropic highlight. Value in degrees.";
const MCHAR* const TIP_DISP_MIN =
    u"Displacement distance applied to areas with black (0.0) texture. Measured in world-space units.";
const MCHAR* const TIP_DISP_MAX = u"Strength of the displacement effect. It is the world-space displacement distance "
                                  u"applied to areas with white (1.0) texture.";
const MCHAR* const TIP_WATER = u"Displacement cutoff threshold.\n\nAny microtriangles with displacement texture value "
                               u"below this level are removed.";
const MCHAR* const TIP_DIRECTIONALITY =
    u"Directionality of scattering.\n\n0 produces isotropic (\"diffuse\") scattering, positive values produce "
    u"forward scattering, and negative values produce backward scattering. Default value of 0 is suitable for most "
    u"media, with the exception of clouds, where higher positive number produces the effect of silver lining. "
    u"Values close to 1 or -1 increase the amount of image noise.";
const MCHAR* const TIP_SSS = u"Switches to algorithms optimized for dense, highly scattering media (that produce SSS "
                             u"effect). Will produce a speed boost for dense media, but currently is not implemented";
const MCHAR* const TIP_SCATTER =
    u"Strength and color tint of the volumetric scattering inside the material. Setting non-black value will enable "
    u"volumetric scattering/SSS effect for this material. Each time light scatters inside the material, it gets "
    u"multiplied by this value.";
const MCHAR* const TIP_SINGLE_BOUNCE =
    u"When enabled, only single bounce (direct lighting) will be scattered in the medium. This results in a biased "
    u"(darker), but faster rendering. Useful e.g. for rendering god rays.";
const MCHAR* const TIP_LEGACY =
    u"Preserves the look of materials saved in previous version of Velmix, even if the shading model changed "
    u"between versions. This checkbox is enabled automatically for materials saved with a previous version to "
    u"preserve their look.\n\nUncheck it to make your old materials use the latest shading model (which may "
    u"possibly change their look).";
// The two entries follow the radio values of anisotropyOrientationMode: 0 is the local axis and 1
// is UVW.
const MCHAR* const TIP_ORIENTATION =
    u"Specifies how to compute the base direction of the anisotropic highlight (before any user-specified rotation "
    u"offset/map is applied).\n\n- Local axis: the highlight direction rotates around local object Z axis. It will "
    u"stick with the object when it is rotated/moved.\n-UVW: the highlight direction follows the direction of U or V "
    u"mapping coordinate on the object surface. The mapping channel used for this is explicitly specified.";

// Stands for an open end of a float range, as in 0 to INF for the self illumination multiplier. It
// must not reach number() with TYPE_INT, where the limits are cast to int and an infinite value
// has no valid result.
constexpr float INF = std::numeric_limits<float>::infinity();

// Base of the live, non-map parameters: the other builders add a control to what it returns. The
// name and the local name are kept apart because they differ for some parameters, for example
// "colorReflect" and "colorReflection". Without a tooltip the field keeps whatever MakeParam gave
// it.
ParamDef param(ParamID id, const MCHAR* name, int type, const PB2Value& def, const MCHAR* local,
               const MCHAR* tooltip = nullptr) {
    ParamDef d = MakeParam(id, name, type, def, P_ANIMATABLE);
    d.local_name = local;
    if (tooltip) {
        d.tooltip = tooltip;
    }
    return d;
}

// Binds an RGBA parameter to one swatch control. No range is set, and the components are passed as
// floats, so 0.5, 0.5, 0.5 is middle gray.
ParamDef colour(ParamID id, const MCHAR* name, float r, float g, float b, const MCHAR* local, MapID map, int swatch,
                const MCHAR* tooltip = nullptr) {
    ParamDef d = param(id, name, TYPE_RGBA, ColorValue(r, g, b), local, tooltip);
    d.mapId = map;
    d.ctrlType = TYPE_COLORSWATCH;
    d.ctrlIds = {swatch};
    return d;
}

// Builds a numeric parameter with an edit box and its spinner. The default and limits always
// arrive as floats and are converted for TYPE_INT, so integer parameters need finite limits that
// fit an int. For example, gBufferOverride passes -1, -1, 9999 and ends up with integer default -1
// and range -1 to 9999.
ParamDef number(ParamID id, const MCHAR* name, int type, float def, float low, float high, const MCHAR* local,
                MapID map, int edit, int spin, const MCHAR* tooltip = nullptr) {
    // The value has to be made with the kind that matches the type; TYPE_WORLD is stored as a
    // float just like TYPE_FLOAT.
    ParamDef d = param(id, name, type, type == TYPE_INT ? IntValue(int(def)) : FloatValue(def), local, tooltip);
    d.mapId = map;
    d.ctrlType = TYPE_SPINNER;
    // The order matters: the edit box comes first, then its spinner.
    d.ctrlIds = {edit, spin};
    // World-unit values get the universe edit type, so that they are entered in scene units
    // instead of as bare floats.
    d.editType = type == TYPE_INT ? EDITTYPE_INT : type == TYPE_WORLD ? EDITTYPE_UNIVERSE : EDITTYPE_FLOAT;
    // NaN is the only float that differs from itself, so this test fails just for a NaN lower
    // limit, and the parameter then stays without a range. Only low is tested, so callers that
    // want no range pass NaN for both. An infinite limit passes the test and does set a range.
    if (low == low) {
        d.hasRange = true;
        // The limits share the value's kind: integer parameters fill the i members and the rest
        // fill f. Filling the wrong member would leave the limits unreadable for that type.
        if (type == TYPE_INT) {
            d.range_low.i = int(low);
            d.range_high.i = int(high);
        } else {
            d.range_low.f = low;
            d.range_high.f = high;
        }
    }
    return d;
}

// Builds a boolean parameter, stored as integer 0 or 1, with a single checkbox. DialogRows has a
// function of the same name that makes a dialog cell, which is why the templates below write
// DialogRows::check in full.
ParamDef check(ParamID id, const MCHAR* name, bool def, const MCHAR* local, MapID map, int box,
               const MCHAR* tooltip = nullptr) {
    ParamDef d = param(id, name, TYPE_BOOL, IntValue(def ? 1 : 0), local, tooltip);
    d.mapId = map;
    d.ctrlType = TYPE_SINGLECHECKBOX;
    d.ctrlIds = {box};
    return d;
}

// Keeps an id and its type declared without any control, range or usable default. All such
// parameters carry the same name, so only the id tells them apart. The type stays part of the
// declaration: 149 and 155, for instance, remain texmaps.
ParamDef removed(ParamID id, int type) {
    ParamDef d = MakeParam(id, u"removedParam", type, PB2Value(), P_OBSOLETE);
    d.local_name = u"removedParam";
    return d;
}

// A hidden on/off value, off by default. It gets no control and no local name, so it can be
// changed by code but not from the rollouts; legacyMode is the one legacy switch with a checkbox.
ParamDef legacyFlag(ParamID id, const MCHAR* name) {
    return MakeParam(id, name, TYPE_BOOL, IntValue(0), P_ANIMATABLE | P_INVISIBLE);
}

/// The controls of one slot's row in the Maps rollout.
struct MapsRow {
    // Key that joins this table with SLOT_PARAMS and MAP_SLOTS. It is not the position of the row.
    int slot;
    const MCHAR* label;
    int check;
    // Zero in edit and spin means that the slot has no amount; mapsTemplate then leaves a gap in
    // that column.
    int edit;
    int spin;
    int button;
};
// The order here is the order of the rows on screen, not the slot order. Slots 17 and 18 are shown
// after slot 12, so slot 17 sits at index 13 and slot 13 at index 15. The ids serve twice:
// mapsTemplate creates the controls with them and allParams binds the parameters to them.
const MapsRow MAPS_ROWS[] = {
    {0, u"Diffuse", 5458, 5157, 5158, 5441},          {1, u"Reflection", 5463, 5166, 5167, 5447},
    {2, u"Refl. glossiness", 5455, 5168, 5169, 5438}, {3, u"Anisotropy", 5452, 5152, 5153, 5435},
    {4, u"Aniso rotation", 5451, 5150, 5151, 5434},   {5, u"Fresnel IOR", 5460, 5159, 5160, 5444},
    {6, u"Refraction", 5464, 5170, 5171, 5448},       {7, u"Refr. glossiness", 5456, 5172, 5173, 5439},
    {8, u"IOR", 5461, 5161, 5162, 5445},              {9, u"Translucency", 5466, 5177, 5178, 5450},
    {10, u"Transl. fraction", 5468, 5180, 5182, 5470}, {11, u"Opacity", 5462, 5164, 5165, 5446},
    {12, u"Self Illumination", 5465, 5174, 5175, 5449}, {17, u"Vol. absorption", 5693, 5688, 5690, 5694},
    {18, u"Vol. scattering", 5695, 5689, 5691, 5696}, {13, u"Bump", 5457, 5154, 5155, 5440},
    {14, u"Displacement", 5459, 0, 0, 5443},          {15, u"Reflect BG override", 5453, 0, 0, 5436},
    {16, u"Refract BG override", 5454, 0, 0, 5437},
};

/// A slot's three parameters: map, switch and (when it has one) amount, with the display names.
struct SlotParams {
    int slot;
    const MCHAR* mapName;
    const MCHAR* mapLocal;
    const MCHAR* onName;
    const MCHAR* onLocal;
    // Zero means no amount parameter, and both amount names are then null. Slots 14, 15 and 16 are
    // like this, matching their zero edit and spin ids in MAPS_ROWS.
    ParamID amount;
    const MCHAR* amountName;
    const MCHAR* amountLocal;
};
// Names are written out because they follow no single pattern. Slot 3, for instance, uses
// "texmapOnAnisotropy" as the name of its switch and "texmapOnReflectAnisotropy" as the local
// name, so deriving one from the other would change names that are already in use.
const SlotParams SLOT_PARAMS[] = {
    {0, u"texmapDiffuse", u"texmapDiffuse", u"texmapOnDiffuse", u"texmapOnDiffuse", MAPAMOUNT_DIFFUSE,
     u"mapamountDiffuse", u"mapamountDiffuse"},
    {1, u"texmapReflect", u"texmapReflect", u"texmapOnReflect", u"texmapOnReflect", MAPAMOUNT_REFLECT,
     u"mapamountReflect", u"mapamountReflect"},
    {2, u"texmapReflectGlossiness", u"texmapReflectGlossiness", u"texmapOnReflectGlossiness",
     u"texmapOnReflectGlossiness", MAPAMOUNT_REFLECT_GLOSSINESS, u"mapamountReflectGlossiness",
     u"mapamountReflectGlossiness"},
    {3, u"texmapReflectAnisotropy", u"texmapReflectAnisotropy", u"texmapOnAnisotropy", u"texmapOnReflectAnisotropy",
     MAPAMOUNT_ANISOTROPY, u"mapamountAnisotropy", u"mapamountReflectAnisotropy"},
    {4, u"texmapReflectAnisotropyRotation", u"texmapReflectAnisotropyRotation", u"texmapOnAnisotropyRotation",
     u"texmapOnReflectAnisotropyRotation", MAPAMOUNT_ANISOTROPY_ROTATION, u"mapamountAnisotropyRotation",
     u"mapamountReflectAnisotropyRotation"},
    {5, u"texmapFresnelIor", u"texmapFresnelIor", u"texmapOnFresnelIor", u"texmapOnFresnelIor", MAPAMOUNT_FRESNEL_IOR,
     u"mapamountFresnelIor", u"mapamountFresnelIor"},
    {6, u"texmapRefract", u"texmapRefract", u"texmapOnRefract", u"texmapOnRefract", MAPAMOUNT_REFRACT,
     u"mapamountRefract", u"mapamountRefract"},
    {7, u"texmapRefractGlossiness", u"texmapRefractGlossiness", u"texmapOnRefractGlossiness",
     u"texmapOnRefractGlossiness", MAPAMOUNT_REFRACT_GLOSSINESS, u"mapamountRefractGlossiness",
     u"mapamountRefractGlossiness"},
    {8, u"texmapIor", u"texmapIor", u"texmapOnIor", u"texmapOnIor", MAPAMOUNT_IOR, u"mapamountIor", u"mapamountIor"},
    {9, u"texmapTranslucency", u"texmapTranslucency", u"texmapOnTranslucency", u"texmapOnTranslucency",
     MAPAMOUNT_TRANSLUCENCY, u"mapamountTranslucency", u"mapamountTranslucency"},
    {10, u"texmapTranslucencyFraction", u"texmapTranslucencyFraction", u"texmapOnTranslucencyFraction",
     u"texmapOnTranslucencyFraction", MAPAMOUNT_TRANSLUCENCY_FRACTION, u"mapamountTranslucencyFraction",
     u"mapamountTranslucencyFraction"},
    {11, u"texmapOpacity", u"texmapOpacity", u"texmapOnOpacity", u"texmapOnOpacity", MAPAMOUNT_OPACITY,
     u"mapamountOpacity", u"mapamountOpacity"},
    {12, u"texmapSelfIllum", u"texmapSelfIllumination", u"texmapOnSelfIllum", u"texmapOnSelfIllumination",
     MAPAMOUNT_SELF_ILLUM, u"mapamountSelfIllum", u"mapamountSelfIllumination"},
    {13, u"texmapBump", u"texmapBump", u"texmapOnBump", u"texmapOnBump", MAPAMOUNT_BUMP, u"mapamountBump",
     u"mapamountBump"},
    {14, u"texmapDisplace", u"texmapDisplacement", u"texmapOnDisplacement", u"texmapOnDisplacement", 0, nullptr,
     nullptr},
    {15, u"texmapReflectBgOverride", u"texmapReflectBgOverride", u"texmapOnReflectBgOverride",
     u"texmapOnReflectBgOverride", 0, nullptr, nullptr},
    {16, u"texmapRefractBgOverride", u"texmapRefractBgOverride", u"texmapOnRefractBgOverride",
     u"texmapOnRefractBgOverride", 0, nullptr, nullptr},
    {17, u"texmapAbsorption", u"texmapAbsorption", u"texmapOnAbsorption", u"texmapOnAbsorption", MAPAMOUNT_ABSORPTION,
     u"mapamountAbsorption", u"mapamountAbsorption"},
    {18, u"texmapScatterColor", u"texmapScatteringAlbedo", u"texmapOnScatterColor", u"texmapOnScatteringAlbedo",
     MAPAMOUNT_SCATTER_COLOR, u"mapamountScatterColor", u"mapamountScatteringColor"},
};

// Searches by slot number because the rows are in display order; indexing with 13 would return the
// absorption row instead of bump. A slot without a row gets the first one, Diffuse, and would
// share its controls, so a new entry in SLOT_PARAMS needs a row in MAPS_ROWS too.
const MapsRow& rowOf(int slot) {
    for (const MapsRow& row : MAPS_ROWS) {
        if (row.slot == slot) {
            return row;
        }
    }
    return MAPS_ROWS[0];
}

/// Every parameter by id, made once; the block adds them in its definition order.
std::vector<ParamDef> allParams() {
    // The order of insertion has no effect on the block, since getMtlCd picks the entries by id. A
    // parameter added here also has to be listed in DEFINITION_ORDER, or it never reaches the
    // block.
    std::vector<ParamDef> p;
    const MapID B = ROLLOUT_BASIC, V = ROLLOUT_VOLUME, A = ROLLOUT_ADVANCED, M = ROLLOUT_MAPS;
    p.push_back(colour(COLOR_DIFFUSE, u"colorDiffuse", 0.5f, 0.5f, 0.5f, u"colorDiffuse", B, 5100));
    p.push_back(colour(COLOR_REFLECT, u"colorReflect", 1, 1, 1, u"colorReflection", B, 5107));
    p.push_back(colour(COLOR_REFRACT, u"colorRefract", 1, 1, 1, u"colorRefraction", B, 5108));
    p.push_back(colour(COLOR_OPACITY, u"colorOpacity", 1, 1, 1, u"colorOpacity", B, 5106));
    p.push_back(colour(COLOR_TRANSLUCENCY, u"colorTranslucency", 1, 1, 1, u"colorTranslucency", B, 5110));
    p.push_back(colour(COLOR_SELF_ILLUM, u"colorSelfIllum", 1, 1, 1, u"colorSelfIllumination", A, 5109));
    p.push_back(number(LEVEL_DIFFUSE, u"levelDiffuse", TYPE_FLOAT, 1, 0, 1, u"levelDiffuse", B, 5186, 5187, TIP_LEVEL));
    // Reflection, refraction, translucency and self illumination pair a white color with level 0.
    // The level multiplies the color, so white times 0 gives nothing, and a new material shows
    // only its gray diffuse at level 1.
    p.push_back(number(LEVEL_REFLECT, u"levelReflect", TYPE_FLOAT, 0, 0, 1, u"levelReflect", B, 5190, 5191, TIP_LEVEL));
    p.push_back(number(LEVEL_REFRACT, u"levelRefract", TYPE_FLOAT, 0, 0, 1, u"levelRefract", B, 5192, 5193, TIP_LEVEL));
    p.push_back(number(LEVEL_OPACITY, u"levelOpacity", TYPE_FLOAT, 1, 0, 1, u"levelOpacity", B, 5188, 5189, TIP_LEVEL));
    p.push_back(number(LEVEL_TRANSLUCENCY, u"levelTranslucency", TYPE_FLOAT, 0, 0, 1, u"levelTranslucency", B, 5196,
                       5197, TIP_LEVEL));
    p.push_back(number(LEVEL_SELF_ILLUM, u"levelSelfIllum", TYPE_FLOAT, 0, 0, INF, u"multiplierSelfIllumination", A,
                       5194, 5195, TIP_LEVEL));
    // Maps, switches and amounts: the switches and maps of rollout 44 carry the caption accessor.
    for (const SlotParams& s : SLOT_PARAMS) {
        // MAP_SLOTS is indexed directly by slot and supplies the ids of the map and its switch,
        // whereas the amount id comes from SLOT_PARAMS.
        const MapSlotInfo& info = MAP_SLOTS[s.slot];
        const MapsRow& row = rowOf(s.slot);
        ParamDef map = MakeParam(info.texmap, s.mapName, TYPE_TEXMAP, PB2Value(), P_SUBANIM);
        map.local_name = s.mapLocal;
        // Ties the parameter to the material's sub-texture of the same number, so the slot numbers
        // cannot be reordered freely.
        map.subTexNo = s.slot;
        // Only the address is stored, so the accessor has to outlive the block that holds this
        // definition.
        map.accessor = &mapsAccessor();
        map.mapId = M;
        map.ctrlType = TYPE_TEXMAPBUTTON;
        map.ctrlIds = {row.button};
        p.push_back(map);
        // Each switch starts on, including those of the slots without an amount.
        ParamDef on = check(info.mapOn, s.onName, true, s.onLocal, M, row.check);
        on.accessor = &mapsAccessor();
        p.push_back(on);
        if (s.amount) {
            // Bump is a strength, not a blend between texture and constant. It therefore runs from
            // -99 to 99 and gets neither the percent display nor the mixing tooltip.
            const bool bump = s.amount == MAPAMOUNT_BUMP;
            ParamDef amount = number(s.amount, s.amountName, TYPE_FLOAT, 1.f, bump ? -99.f : 0.f, bump ? 99.f : 100.f,
                                     s.amountLocal, M, row.edit, row.spin, bump ? nullptr : TIP_AMOUNT);
            if (!bump) {
                // The value is stored as a fraction and shown as a percentage, so the default 1
                // appears as 100, which the tooltip describes as texture only.
                amount.dim = stdPercentDim;
            }
            // The rotation amount alone gets its own spinner scale; the other amounts keep the one
            // from MakeParam.
            if (s.amount == MAPAMOUNT_ANISOTROPY_ROTATION) {
                amount.scale = 5.f;
            }
            p.push_back(amount);
        }
    }
    p.push_back(number(REFLECT_GLOSSINESS, u"reflectGlossiness", TYPE_FLOAT, 1, 0, 1, u"reflectGlossiness", B, 5077,
                       5078));
    p.push_back(number(REFRACT_GLOSSINESS, u"refractGlossiness", TYPE_FLOAT, 1, 0, 1, u"refractGlossiness", B, 5079,
                       5080));
    // Goes up to 999, the value that turns the Fresnel effect off, while the refraction index
    // below stops at 10. Both start at 1.52 but are separate parameters.
    p.push_back(number(FRESNEL_IOR, u"fresnelIor", TYPE_FLOAT, 1.52f, 1, 999, u"fresnelIor", B, 5137, 5138,
                       TIP_FRESNEL_IOR));
    p.push_back(number(IOR, u"ior", TYPE_FLOAT, 1.52f, 1, 10, u"ior", B, 5144, 5145));
    p.push_back(number(ABSORPTION_DISTANCE, u"absorptionDistance", TYPE_WORLD, 0, 0, INF, u"absorptionDistnace", V,
                       5184, 5185, TIP_ABSORPTION));
    p.push_back(colour(ABSORPTION_COLOR, u"absorptionColor", 0.5f, 0.5f, 0.5f, u"absorptionColor", V, 5063,
                       TIP_ABSORPTION));
    p.push_back(removed(209, TYPE_BOOL));
    // Set up by hand because number() would give it a spinner. Each item pairs its caption with a
    // BSDF constant, so the stored value is that constant and not the position in the list. A
    // further model needs an item and, if its constant exceeds 3, a wider range.
    ParamDef bsdf = param(BSDF, u"bsdf", TYPE_INT, IntValue(BSDF_GGX), u"bsdf");
    bsdf.hasRange = true;
    bsdf.range_low.i = 0;
    bsdf.range_high.i = 3;
    bsdf.mapId = A;
    bsdf.ctrlType = TYPE_INT_COMBOBOX;
    bsdf.ctrlIds = {5081};
    bsdf.items = {{u"Phong", BSDF_PHONG}, {u"Ward", BSDF_WARD}, {u"Ashikhmin-Shirley", BSDF_ASHIKHMIN}, {u"GGX", BSDF_GGX}};
    p.push_back(bsdf);
    p.push_back(number(ANISOTROPY, u"anisotropy", TYPE_FLOAT, 0, -1, 1, u"reflectAnisotropy", B, 5026, 5028,
                       TIP_ANISOTROPY));
    p.push_back(number(ANISOTROPY_ROTATION, u"anisotropyRotation", TYPE_FLOAT, 0, 0, 360, u"reflectAnisotropyRotation",
                       B, 5023, 5025, TIP_ROTATION));
    p.push_back(removed(REMOVED_ROUND_EDGES_RADIUS, TYPE_WORLD));
    p.push_back(removed(REMOVED_ROUND_EDGES_SAMPLES, TYPE_INT));
    // Same pattern as the BSDF list: captions are paired with ALPHA constants, and the range has
    // to cover all of them.
    ParamDef alpha = param(ALPHA_MODE, u"alphaMode", TYPE_INT, IntValue(ALPHA_DEFAULT), u"alphaChannel", TIP_ALPHA);
    alpha.hasRange = true;
    alpha.range_low.i = 0;
    alpha.range_high.i = 2;
    alpha.mapId = A;
    alpha.ctrlType = TYPE_INT_COMBOBOX;
    alpha.ctrlIds = {5021};
    alpha.items = {{u"Default", ALPHA_DEFAULT}, {u"Always transparent", ALPHA_TRANSPARENT}, {u"Always solid", ALPHA_SOLID}};
    p.push_back(alpha);
    p.push_back(removed(203, TYPE_BOOL));
    p.push_back(number(GBUFFER_OVERRIDE, u"gBufferOverride", TYPE_INT, -1, -1, 9999, u"gBufferIdOverride", A, 5291, 5292,
                       TIP_GBUFFER));
    // Passed as both limits, this makes number() skip the range, so the displacement distances can
    // take any value, negative ones included. The water level between them instead passes -INF and
    // INF, which sets a range with open ends.
    const float none = std::numeric_limits<float>::quiet_NaN();
    p.push_back(number(DISPLACEMENT_MINIMUM, u"displacementMinimum", TYPE_WORLD, 0, none, none,
                       u"displacementMinLevel", B, 5285, 5286, TIP_DISP_MIN));
    p.push_back(number(DISPLACEMENT_WATER_LEVEL, u"displacementWaterLevel", TYPE_FLOAT, 0.5f, -INF, INF,
                       u"displacementWaterLevel", B, 5289, 5290, TIP_WATER));
    p.push_back(number(DISPLACEMENT_MAXIMUM, u"displacementMaximum", TYPE_WORLD, 1, none, none,
                       u"displacementMaxLevel", B, 5287, 5288, TIP_DISP_MAX));
    p.push_back(check(THIN, u"thin", false, u"thinNoRefraction", B, 5283, TIP_THIN));
    p.push_back(check(CAUSTICS, u"caustics", false, u"caustics", B, 5280, TIP_CAUSTICS));
    p.push_back(removed(REMOVED_INVISIBLE_IN_MASKS, TYPE_BOOL));
    p.push_back(legacyFlag(LEGACY_A7, u"legacyA7"));
    p.push_back(check(SSS_MODE, u"sssMode", false, u"optimizeForSss", V, 5717, TIP_SSS));
    p.push_back(colour(SCATTER_COLOR, u"scatterColor", 0, 0, 0, u"scatteringColor", V, 5715, TIP_SCATTER));
    // Stops at 0.99 on either side, short of the fully forward or backward values 1 and -1, near
    // which the tooltip warns of more noise.
    p.push_back(number(SCATTER_DIRECTIONALITY, u"scatterDirectionality", TYPE_FLOAT, 0, -0.99f, 0.99f,
                       u"scatteringDirectionality", V, 5714, 5716, TIP_DIRECTIONALITY));
    p.push_back(removed(313, TYPE_FLOAT));
    p.push_back(removed(REMOVED_ROUND_EDGES_RADIUS_MAP_ON, TYPE_BOOL));
    p.push_back(removed(REMOVED_ROUND_EDGES_RADIUS_MAP, TYPE_TEXMAP));
    p.push_back(check(VISIBLE_IN_MASKS, u"visibleInMasks", true, u"visibleInMasks", A, 5282, TIP_MASKS));
    p.push_back(check(SINGLE_BOUNCE_ONLY, u"singleBounceOnly", false, u"volumetricSingleBounceOnly", V, 5873,
                      TIP_SINGLE_BOUNCE));
    p.push_back(check(DISPLACEMENT_WATER_LEVEL_ON, u"displacementWaterLevelOn", false, u"displacementWaterLevelOn", B,
                      5865));
    p.push_back(legacyFlag(LEGACY_BRDF_NORMALIZATION, u"legacyBrdfNormalization"));
    p.push_back(check(LEGACY_MODE, u"legacyMode", false, u"legacyMode", A, 5284, TIP_LEGACY));
    p.push_back(legacyFlag(LEGACY_COLORED_OPACITY, u"legacyColoredOpacity"));
    ParamDef orientation = param(ANISOTROPY_ORIENTATION_MODE, u"anisotropyOrientationMode", TYPE_INT, IntValue(0),
                                 u"anisotropyOrientationMode", TIP_ORIENTATION);
    orientation.hasRange = true;
    orientation.range_low.i = 0;
    orientation.range_high.i = 1;
    orientation.mapId = A;
    orientation.ctrlType = TYPE_RADIO;
    // Control ids and radio values are matched by position: 5960 stores 0 and 16042 stores 1.
    // Reordering one list without the other would swap the two modes.
    orientation.ctrlIds = {5960, 16042};
    orientation.radioValues = {0, 1};
    p.push_back(orientation);
    p.push_back(number(ANISOTROPY_ORIENTATION_UVW_CHANNEL, u"anisotropyOrientationUvwChannel", TYPE_INT, 1, 0, 99,
                       u"anisotropyOrientationUvwChannel", A, 16029, 16031));
    p.push_back(removed(149, TYPE_TEXMAP));
    p.push_back(removed(155, TYPE_TEXMAP));
    return p;
}

/// The order in which the block declares its parameters (its parameter indices).
constexpr ParamID DEFINITION_ORDER[] = {
    101, 102, 103, 105, 106, 107, 121, 122, 123, 127, 126, 128, 141, 142, 143, 144, 145, 146, 147, 148, 149,
    150, 151, 152, 153, 154, 155, 156, 157, 158, 161, 162, 164, 163, 165, 166, 167, 168, 170, 171, 172, 173,
    174, 176, 177, 178, 290, 291, 293, 292, 294, 295, 296, 297, 299, 300, 301, 302, 303, 180, 181, 182, 183,
    188, 190, 209, 202, 194, 195, 196, 197, 201, 203, 205, 207, 206, 208, 210, 211, 212, 213, 159, 179, 304,
    214, 215, 216, 307, 306, 305, 310, 309, 308, 313, 312, 311, 314, 315, 316, 317, 318, 319, 400, 401};

// Dialog templates --------------------------------------------------------------------------

// Labels on the left, their swatch or spinner in one column, small map buttons at the right edge.
constexpr int W = 220;
// The label column of a group's own lines and of a group inside a group (the control column
// stays where it is).
constexpr int LABEL = 84;
// Four units narrower than LABEL to make up for the inset of the nested group, so that its
// controls line up with those outside. Change the two constants together.
constexpr int INNER_LABEL = 80;

using namespace DialogRows;

// Turns rows into a template of the common width. The width is set before LayOut is called, since
// that function receives the template and places the rows in it.
DialogTemplate page(int id, const MCHAR* title, const std::vector<Row>& rows) {
    DialogTemplate t;
    t.id = id;
    t.title = title;
    t.width = W;
    LayOut(t, rows);
    return t;
}

// The compact map button that stands beside a color or value, as opposed to the full-size button
// on the Maps page.
Cell small(int id) { return mapButton(id, 12, 10, u"M"); }

// The zero-width space takes up the rest of the line and so pushes the map button to the right
// edge. Passing 0 as the button id leaves the button out.
Row colourRow(const MCHAR* text, int swatchId, int button, int labelWidth = LABEL) {
    std::vector<Cell> cells = {label(text, labelWidth), swatch(swatchId, 40), space(0)};
    if (button) {
        cells.push_back(small(button));
    }
    return line(cells);
}

// Like colourRow, but with an edit box and spinner, and an optional unit after them such as "deg."
// for the rotation. The unit comes before the filling space, so it stays next to the number while
// the button keeps to the right edge.
Row spinnerRow(const MCHAR* text, int edit, int spin, int button, const MCHAR* unit = nullptr, int labelWidth = LABEL) {
    std::vector<Cell> cells = {label(text, labelWidth), spinner(edit, spin, 45)};
    if (unit) {
        cells.push_back(label(unit, 20));
    }
    cells.push_back(space(0));
    if (button) {
        cells.push_back(small(button));
    }
    return line(cells);
}

// The control ids have to equal the ones in allParams: 5100 is the swatch of colorDiffuse, and
// 5186 with 5187 edits levelDiffuse. The small map buttons are different, since the texmap
// parameters are bound to the Maps page: the diffuse map to 5441, not to 5424 here.
DialogTemplate basicTemplate() {
    return page(
        TEMPLATE_BASIC, u"Basic options",
        {group(u"Diffuse",
               {colourRow(u"Color:", 5100, 5424), spinnerRow(u"Level:", 5186, 5187, 0),
                group(u"Translucency", {colourRow(u"Color:", 5110, 5433, INNER_LABEL),
                                        spinnerRow(u"Fraction:", 5196, 5197, 5432, nullptr, INNER_LABEL)})}),
         group(u"Reflection",
               {colourRow(u"Color:", 5107, 5429), spinnerRow(u"Level:", 5190, 5191, 0),
                spinnerRow(u"Glossiness:", 5077, 5078, 5422), spinnerRow(u"Fresnel IOR:", 5137, 5138, 5426),
                spinnerRow(u"Anisotropy:", 5026, 5028, 5421), spinnerRow(u"Rotation:", 5023, 5025, 5420, u"deg.")}),
         group(u"Refraction", {colourRow(u"Color:", 5108, 5430), spinnerRow(u"Level:", 5192, 5193, 0),
                               spinnerRow(u"Glossiness:", 5079, 5080, 5423), spinnerRow(u"IOR:", 5144, 5145, 5427),
                               line({DialogRows::check(5280, u"Caustics (slow)", LABEL),
                                     DialogRows::check(5283, u"Thin (no refraction)", 100)})}),
         group(u"Opacity", {colourRow(u"Color:", 5106, 5428), spinnerRow(u"Level:", 5188, 5189, 0)}),
         group(u"Displacement", {line({label(u"Texture:", LABEL), space(0), small(5425)}),
                                 spinnerRow(u"Min level:", 5285, 5286, 0), spinnerRow(u"Max level:", 5287, 5288, 0),
                                 line({DialogRows::check(5865, u"Water lvl.:", LABEL), spinner(5289, 5290, 45)})})});
}

// Holds the controls of the parameters that allParams assigns to ROLLOUT_VOLUME, with the same id
// matching as on the basic page.
DialogTemplate volumeTemplate() {
    return page(TEMPLATE_VOLUME, u"Volumetric absorption and scattering",
                {group(u"Absorption", {colourRow(u"Color:", 5063, 5718), spinnerRow(u"Distance:", 5184, 5185, 0)}),
                 group(u"Scattering", {colourRow(u"Color:", 5715, 5698), spinnerRow(u"Directionality:", 5714, 5716, 0),
                                       line({DialogRows::check(5717, u"Optimize for SSS", 100)}),
                                       line({DialogRows::check(5873, u"Single bounce only", 100)})})});
}

// Holds the controls of ROLLOUT_ADVANCED. WS_GROUP on the first radio button opens a Windows
// control group that the second one joins by not having the style, which makes the two exclude
// each other.
DialogTemplate advancedTemplate() {
    return page(
        TEMPLATE_ADVANCED, u"Advanced options",
        {group(u"Self illumination", {spinnerRow(u"Multiplier:", 5194, 5195, 0), colourRow(u"Color:", 5109, 5431),
                                      // The note in two lines (static texts do not wrap).
                                      line({label(u"NOTE: Do NOT use this feature as the main light source")}),
                                      line({label(u"in your scene - use VelmixLightMtl instead.")})}),
         group(u"Anisotropy orientation", {line({radio(5960, u"Local axis", 80, WS_GROUP)}),
                                           line({radio(16042, u"UVW:", LABEL), spinner(16029, 16031, 45)})}),
         line({label(u"G-Buffer ID override (-1 = disabled):", 142), spinner(5291, 5292, 45)}),
         line({label(u"Alpha mode:", 88), list(5021, 100, 60)}),
         line({DialogRows::check(5282, u"Visible in masks", 100)}),
         line({label(5406, u"BSDF:", 88), list(5081, 100, 60)}), line({DialogRows::check(5284, u"Legacy mode", 100)})});
}

// Builds one line per entry of MAPS_ROWS, in table order. The header uses the column widths of the
// rows, 80 for the checkbox and 38 for the amount, so the captions stand above their columns.
DialogTemplate mapsTemplate() {
    std::vector<Row> rows = {line({space(80), label(u"Amount", 38), label(u"Map Type", 50)})};
    for (const MapsRow& row : MAPS_ROWS) {
        // A slot without an amount gets an empty cell of the same width, 38, which keeps its map
        // button in line with the others.
        rows.push_back(line({DialogRows::check(row.check, row.label, 80),
                             row.edit ? spinner(row.edit, row.spin, 38) : space(38), mapButton(row.button)}));
    }
    return page(TEMPLATE_MAPS, u"Maps", rows);
}

} // namespace

// Builds the descriptor and its parameter block on the first call and returns the same descriptor
// afterwards. The language runs each static's initialization once, even with several threads.
// Nothing called while the block is being built, mapsAccessor() included, may call this function
// again, because re-entering an unfinished static initialization is undefined.
ClassDescCommon* getMtlCd() {
    // Declared before the block, which receives its address. Statics are destroyed in reverse
    // order, so the descriptor also outlives the block.
    static MtlClassDesc desc;
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        // The leading 0 is the block id that mtlBlockDesc asks for. P_MULTIMAP allows the block to
        // spread over several rollouts, and VERSION is the value that goes with P_VERSION.
        auto b = std::make_unique<ParamBlockDesc2>(0, u"VelmixMtlPb", u"Mtl paramblock", &desc,
                                                   P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION, VERSION, 0);
        // Basic options and Maps start open, whereas the volume and advanced rollouts pass
        // APPENDROLL_CLOSED. The rollout ids are the mapId values used in allParams, and the
        // template ids are those set by the page functions.
        b->AddRollout(ParamRollout{ROLLOUT_BASIC, TEMPLATE_BASIC, u"Basic options", 0, 1, nullptr});
        b->AddRollout(ParamRollout{ROLLOUT_VOLUME, TEMPLATE_VOLUME, u"Volumetric absorption and scattering",
                                   APPENDROLL_CLOSED, 2, nullptr});
        b->AddRollout(ParamRollout{ROLLOUT_ADVANCED, TEMPLATE_ADVANCED, u"Advanced options", APPENDROLL_CLOSED, 3, nullptr});
        b->AddRollout(ParamRollout{ROLLOUT_MAPS, TEMPLATE_MAPS, u"Maps", 0, 4, nullptr});
        const std::vector<ParamDef> params = allParams();
        // The outer loop runs over the ids, so a parameter's index is its place in
        // DEFINITION_ORDER: 127 gets index 9 and 126 gets index 10. Inserting an id in the middle
        // shifts every later index. An id without a definition is skipped silently, and a
        // definition whose id is not listed is never added.
        for (ParamID id : DEFINITION_ORDER) {
            for (const ParamDef& d : params) {
                if (d.ID == id) {
                    b->AddParam(d);
                }
            }
        }
        // The rollouts above only name their templates by id, so the templates themselves are
        // registered here, under the utilities module, before the block is ready for use. The
        // temporary list lives until the loop ends, which keeps the references valid.
        for (const DialogTemplate& t : {basicTemplate(), volumeTemplate(), advancedTemplate(), mapsTemplate()}) {
            RegisterDialogTemplate(utilitiesModule(), t);
        }
        return b;
    }();
    (void)block;
    // Points to a static object, so callers must not delete it.
    return &desc;
}

// Goes through getMtlCd so that the block exists before it is looked up, whichever of the two
// functions is called first.
ParamBlockDesc2* mtlBlockDesc() { return getMtlCd()->GetParamBlockDescByID(0); }

} // namespace Velmix

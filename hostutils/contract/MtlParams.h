/*
 * Names the numeric ids of one parameter block as compile-time constants and ties the map-related
 * ones together in a table. Each filled row of MAP_SLOTS joins a map's id to the id of its switch,
 * to a button in a rollout and to a display name, and the row's position is the slot number. Code
 * goes from slot to ids by indexing the table, and from a map id back to its slot through
 * slotOfTexmap. Amount ids are not in the table, so a slot number alone does not lead to them.
 * Everything here is constant, so there is no state to set up and no order of calls.
 */
#pragma once
// The physical material's parameter block "VelmixMtlPb": its ParamIDs, the block version, the
// rollouts and the table of its 22 map slots. The ids, types and codes are shared with the
// renderer plug-in (which reads the block by ParamID) and with saved scenes, and never change.
// Header only, so that both plug-ins compile the same table.

#include "host/objects/HostTypes.h"

#include <cstdint>

namespace Velmix::MtlPb {

using Host::ParamID;

// Basic options.
constexpr ParamID COLOR_DIFFUSE = 101;
constexpr ParamID COLOR_REFLECT = 102;
constexpr ParamID COLOR_REFRACT = 103;
constexpr ParamID COLOR_OPACITY = 105;
constexpr ParamID COLOR_TRANSLUCENCY = 106;
constexpr ParamID COLOR_SELF_ILLUM = 107;
// Level ids do not follow the colour ids by a fixed step: diffuse goes from 101 to 121, but
// opacity goes from 105 to 127 and translucency from 106 to 126. Use the names, not arithmetic.
constexpr ParamID LEVEL_DIFFUSE = 121;
constexpr ParamID LEVEL_REFLECT = 122;
constexpr ParamID LEVEL_REFRACT = 123;
constexpr ParamID LEVEL_TRANSLUCENCY = 126;
constexpr ParamID LEVEL_OPACITY = 127;
constexpr ParamID LEVEL_SELF_ILLUM = 128;
constexpr ParamID REFLECT_GLOSSINESS = 180;
constexpr ParamID REFRACT_GLOSSINESS = 181;
constexpr ParamID FRESNEL_IOR = 182;
constexpr ParamID IOR = 183;
constexpr ParamID ABSORPTION_DISTANCE = 188;
constexpr ParamID ABSORPTION_COLOR = 190;
constexpr ParamID ANISOTROPY = 194;
constexpr ParamID ANISOTROPY_ROTATION = 195;
constexpr ParamID ALPHA_MODE = 201;
constexpr ParamID BSDF = 202;
constexpr ParamID GBUFFER_OVERRIDE = 205;
constexpr ParamID DISPLACEMENT_WATER_LEVEL = 206;
constexpr ParamID DISPLACEMENT_MINIMUM = 207;
constexpr ParamID DISPLACEMENT_MAXIMUM = 208;
constexpr ParamID THIN = 210;
constexpr ParamID CAUSTICS = 211;
constexpr ParamID LEGACY_A7 = 213;
constexpr ParamID SSS_MODE = 214;
constexpr ParamID SCATTER_COLOR = 215;
constexpr ParamID SCATTER_DIRECTIONALITY = 216;
constexpr ParamID VISIBLE_IN_MASKS = 314;
constexpr ParamID SINGLE_BOUNCE_ONLY = 315;
constexpr ParamID DISPLACEMENT_WATER_LEVEL_ON = 316;
constexpr ParamID LEGACY_BRDF_NORMALIZATION = 317;
constexpr ParamID LEGACY_MODE = 318;
constexpr ParamID LEGACY_COLORED_OPACITY = 319;
constexpr ParamID ANISOTROPY_ORIENTATION_MODE = 400;
constexpr ParamID ANISOTROPY_ORIENTATION_UVW_CHANNEL = 401;

// Maps, their switches and amounts.
constexpr ParamID TEXMAP_DIFFUSE = 141;
constexpr ParamID TEXMAP_REFLECT = 142;
constexpr ParamID TEXMAP_REFLECT_GLOSSINESS = 143;
constexpr ParamID TEXMAP_REFRACT = 144;
constexpr ParamID TEXMAP_REFRACT_GLOSSINESS = 145;
constexpr ParamID TEXMAP_OPACITY = 146;
constexpr ParamID TEXMAP_BUMP = 147;
constexpr ParamID TEXMAP_TRANSLUCENCY = 148;
constexpr ParamID TEXMAP_ANISOTROPY = 150;
constexpr ParamID TEXMAP_ANISOTROPY_ROTATION = 151;
constexpr ParamID TEXMAP_IOR = 152;
constexpr ParamID TEXMAP_FRESNEL_IOR = 153;
constexpr ParamID TEXMAP_DISPLACE = 154;
constexpr ParamID TEXMAP_REFLECT_BG_OVERRIDE = 156;
constexpr ParamID TEXMAP_REFRACT_BG_OVERRIDE = 157;
constexpr ParamID TEXMAP_SELF_ILLUM = 158;
constexpr ParamID TEXMAP_TRANSLUCENCY_FRACTION = 159;
// For the maps 141 to 159 the switch is the map id plus 20, for example bump 147 and 167.
// Absorption and scatter colour break this, with the switch directly after the map (305 and 306,
// 308 and 309), so take the pair from MAP_SLOTS instead of adding 20.
constexpr ParamID TEXMAP_ON_DIFFUSE = 161;
constexpr ParamID TEXMAP_ON_REFLECT = 162;
constexpr ParamID TEXMAP_ON_REFLECT_GLOSSINESS = 163;
constexpr ParamID TEXMAP_ON_REFRACT = 164;
constexpr ParamID TEXMAP_ON_REFRACT_GLOSSINESS = 165;
constexpr ParamID TEXMAP_ON_OPACITY = 166;
constexpr ParamID TEXMAP_ON_BUMP = 167;
constexpr ParamID TEXMAP_ON_TRANSLUCENCY = 168;
constexpr ParamID TEXMAP_ON_ANISOTROPY = 170;
constexpr ParamID TEXMAP_ON_ANISOTROPY_ROTATION = 171;
constexpr ParamID TEXMAP_ON_IOR = 172;
constexpr ParamID TEXMAP_ON_FRESNEL_IOR = 173;
constexpr ParamID TEXMAP_ON_DISPLACEMENT = 174;
constexpr ParamID TEXMAP_ON_REFLECT_BG_OVERRIDE = 176;
constexpr ParamID TEXMAP_ON_REFRACT_BG_OVERRIDE = 177;
constexpr ParamID TEXMAP_ON_SELF_ILLUM = 178;
constexpr ParamID TEXMAP_ON_TRANSLUCENCY_FRACTION = 179;
// Amounts have no single offset from their maps: diffuse is 141 and 290 (149 apart),
// self-illumination 158 and 303 (145 apart). Displacement and the two background overrides have no
// amount id.
constexpr ParamID MAPAMOUNT_DIFFUSE = 290;
constexpr ParamID MAPAMOUNT_REFLECT = 291;
constexpr ParamID MAPAMOUNT_REFLECT_GLOSSINESS = 292;
constexpr ParamID MAPAMOUNT_REFRACT = 293;
constexpr ParamID MAPAMOUNT_REFRACT_GLOSSINESS = 294;
constexpr ParamID MAPAMOUNT_OPACITY = 295;
constexpr ParamID MAPAMOUNT_BUMP = 296;
constexpr ParamID MAPAMOUNT_TRANSLUCENCY = 297;
constexpr ParamID MAPAMOUNT_ANISOTROPY = 299;
constexpr ParamID MAPAMOUNT_ANISOTROPY_ROTATION = 300;
constexpr ParamID MAPAMOUNT_IOR = 301;
constexpr ParamID MAPAMOUNT_FRESNEL_IOR = 302;
constexpr ParamID MAPAMOUNT_SELF_ILLUM = 303;
constexpr ParamID MAPAMOUNT_TRANSLUCENCY_FRACTION = 304;
// These two maps keep map, switch and amount in consecutive ids.
constexpr ParamID TEXMAP_ABSORPTION = 305;
constexpr ParamID TEXMAP_ON_ABSORPTION = 306;
constexpr ParamID MAPAMOUNT_ABSORPTION = 307;
constexpr ParamID TEXMAP_SCATTER_COLOR = 308;
constexpr ParamID TEXMAP_ON_SCATTER_COLOR = 309;
constexpr ParamID MAPAMOUNT_SCATTER_COLOR = 310;

// Parameters of earlier versions, kept so that their scenes load; read only by the upgrade.
constexpr ParamID REMOVED_ROUND_EDGES_RADIUS = 196;
// The removed ids stay taken: 311 and 312 directly follow MAPAMOUNT_SCATTER_COLOR, so a new
// parameter must not continue the run there.
constexpr ParamID REMOVED_ROUND_EDGES_SAMPLES = 197;
constexpr ParamID REMOVED_INVISIBLE_IN_MASKS = 212;
constexpr ParamID REMOVED_ROUND_EDGES_RADIUS_MAP = 311;
constexpr ParamID REMOVED_ROUND_EDGES_RADIUS_MAP_ON = 312;

/// The block's version; 1983712 to 1983718 are the earlier ones the upgrade converts, and
/// versions up to RECOGNISED_VERSION_END count as current.
constexpr int VERSION = 1983719;
constexpr int FIRST_VERSIONED = 1983712;
// A literal 100 above VERSION; it does not move when VERSION is raised.
constexpr int RECOGNISED_VERSION_END = 1983819;

// Rollouts (map ids) and their dialog templates.
constexpr int ROLLOUT_BASIC = 54;
constexpr int ROLLOUT_VOLUME = 38;
constexpr int ROLLOUT_ADVANCED = 85;
constexpr int ROLLOUT_MAPS = 44;
constexpr int TEMPLATE_BASIC = 5504;
constexpr int TEMPLATE_VOLUME = 5697;
constexpr int TEMPLATE_ADVANCED = 5505;
constexpr int TEMPLATE_MAPS = 5506;

// Values of the lists.
constexpr int BSDF_PHONG = 0;
constexpr int BSDF_WARD = 1;
constexpr int BSDF_ASHIKHMIN = 2;
constexpr int BSDF_GGX = 3;
constexpr int ALPHA_DEFAULT = 0;
constexpr int ALPHA_SOLID = 1;
constexpr int ALPHA_TRANSPARENT = 2;

/// One map slot: its map and switch parameters, the small button beside the control it maps
/// (rollout and control id, 0 for none) and its name in the material editor.
struct MapSlotInfo {
    // 0 marks an unused slot. The braces of MAP_SLOTS reject a constant that does not fit in 16
    // bits, so an id that is too large fails to compile.
    std::uint16_t texmap;
    std::uint16_t mapOn;
    std::int32_t rollout;
    // 0 together with rollout 0, as for bump and the two environment slots: the slot has a map and
    // a switch but no small button.
    std::uint16_t buttonId;
    // Points to a string literal, so nobody frees it; null in the unused slots, so test it before
    // reading it as text.
    const char16_t* name;
};

// Counts the three empty rows at the end too; 19 slots are filled. A row too many fails to
// compile, but a missing one is silently filled with zeros.
constexpr int SLOT_COUNT = 22;
// Row indices into MAP_SLOTS that nothing checks against the table: inserting or moving a row
// above them means changing these two as well.
constexpr int SLOT_REFLECT_ENV = 15;
constexpr int SLOT_REFRACT_ENV = 16;

// Row order is the slot numbering and differs from id order: anisotropy (150) is slot 3, while
// refraction (144) is slot 6.
inline constexpr MapSlotInfo MAP_SLOTS[SLOT_COUNT] = {
    {TEXMAP_DIFFUSE, TEXMAP_ON_DIFFUSE, ROLLOUT_BASIC, 5424, u"Diffuse color"},
    {TEXMAP_REFLECT, TEXMAP_ON_REFLECT, ROLLOUT_BASIC, 5429, u"Refl. color"},
    {TEXMAP_REFLECT_GLOSSINESS, TEXMAP_ON_REFLECT_GLOSSINESS, ROLLOUT_BASIC, 5422, u"Refl. gloss."},
    {TEXMAP_ANISOTROPY, TEXMAP_ON_ANISOTROPY, ROLLOUT_BASIC, 5421, u"Anisotropy"},
    {TEXMAP_ANISOTROPY_ROTATION, TEXMAP_ON_ANISOTROPY_ROTATION, ROLLOUT_BASIC, 5420, u"Aniso rot."},
    {TEXMAP_FRESNEL_IOR, TEXMAP_ON_FRESNEL_IOR, ROLLOUT_BASIC, 5426, u"Fresnel IOR"},
    {TEXMAP_REFRACT, TEXMAP_ON_REFRACT, ROLLOUT_BASIC, 5430, u"Refr. color"},
    {TEXMAP_REFRACT_GLOSSINESS, TEXMAP_ON_REFRACT_GLOSSINESS, ROLLOUT_BASIC, 5423, u"Refr. gloss."},
    {TEXMAP_IOR, TEXMAP_ON_IOR, ROLLOUT_BASIC, 5427, u"IOR"},
    {TEXMAP_TRANSLUCENCY, TEXMAP_ON_TRANSLUCENCY, ROLLOUT_BASIC, 5433, u"Transl. color"},
    {TEXMAP_TRANSLUCENCY_FRACTION, TEXMAP_ON_TRANSLUCENCY_FRACTION, ROLLOUT_BASIC, 5432, u"Transl. frac."},
    {TEXMAP_OPACITY, TEXMAP_ON_OPACITY, ROLLOUT_BASIC, 5428, u"Opacity color"},
    {TEXMAP_SELF_ILLUM, TEXMAP_ON_SELF_ILLUM, ROLLOUT_ADVANCED, 5431, u"Self illum."},
    {TEXMAP_BUMP, TEXMAP_ON_BUMP, 0, 0, u"Bump"},
    {TEXMAP_DISPLACE, TEXMAP_ON_DISPLACEMENT, ROLLOUT_BASIC, 5425, u"Displacement"},
    {TEXMAP_REFLECT_BG_OVERRIDE, TEXMAP_ON_REFLECT_BG_OVERRIDE, 0, 0, u"Refl. env."},
    {TEXMAP_REFRACT_BG_OVERRIDE, TEXMAP_ON_REFRACT_BG_OVERRIDE, 0, 0, u"Refr. env."},
    {TEXMAP_ABSORPTION, TEXMAP_ON_ABSORPTION, ROLLOUT_VOLUME, 5718, u"Absorb. color"},
    {TEXMAP_SCATTER_COLOR, TEXMAP_ON_SCATTER_COLOR, ROLLOUT_VOLUME, 5698, u"Scatter color"},
    {0, 0, 0, 0, nullptr},
    {0, 0, 0, 0, nullptr},
    {0, 0, 0, 0, nullptr},
};

/// The slot whose map parameter is id; -1 for none.
constexpr int slotOfTexmap(ParamID id) {
    for (int i = 0; i < SLOT_COUNT; ++i) {
        // The test against 0 keeps id 0 from matching the empty rows, which would otherwise return
        // slot 19. For example, 147 gives 13, while the switch id 167 gives -1 because only the
        // map column is compared.
        if (MAP_SLOTS[i].texmap != 0 && MAP_SLOTS[i].texmap == id) {
            return i;
        }
    }
    // Callers must check for -1 before indexing MAP_SLOTS with the result.
    return -1;
}

} // namespace Velmix::MtlPb

/*
 * Builds the record that tells how a node is displaced and rendered, and defines the order in
 * which such records are sorted. The constructor follows the displacement material through its
 * wrappers, lets the first displacement modifier found on the node overwrite the result, and then
 * drops a map whose levels are both about zero. Material and modifier alike hand their map to
 * setDisplacementMap, which looks through a vector wrapper and fills in the vector fields. In the
 * comparisons a displacement without a map counts as none, whatever its other fields hold.
 */
#include "hostplugin/velmixApi/NodeRenderInfo.h"

#include "host/materials/CompositeMaterials.h"
#include "host/materials/MtlBase.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/ObjectParams.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace Velmix {

namespace {

constexpr float MINUS_INFINITY = -std::numeric_limits<float>::infinity();

// Parameters of the product's material that carry its displacement.
constexpr Host::ParamID MTL_DISPLACEMENT_ON = 174;
constexpr Host::ParamID MTL_WATER_LEVEL = 206;
constexpr Host::ParamID MTL_MINIMUM = 207;
constexpr Host::ParamID MTL_MAXIMUM = 208;
constexpr Host::ParamID MTL_WATER_LEVEL_ON = 316;
constexpr int MTL_DISPLACEMENT_SUBMAP = 14;

// The equality test is needed for a water level that is off: minus infinity minus itself is NaN,
// which would fail the tolerance test. 0.3 and 0.30005 count as equal, 0.3 and 0.301 do not.
bool closeEnough(float a, float b) { return a == b || std::fabs(a - b) < 1e-4f; }

// Falls back to the first block when none has the id. The result can still be null, so callers
// check it.
Host::IParamBlock2* blockWithId(Host::Animatable* object, Host::BlockID id) {
    Host::IParamBlock2* block = object->GetParamBlockByID(id);
    return block ? block : object->GetParamBlock(0);
}

/// The fields after the map, in the record's order: negative, 0 or positive.
int compareFields(const DisplacementInfo& a, const DisplacementInfo& b) {
    const float fa[3] = {a.levelMin, a.levelMax, a.waterLevel};
    const float fb[3] = {b.levelMin, b.levelMax, b.waterLevel};
    // Levels are compared with a tolerance, the remaining fields exactly. For 0 to 2 against 0 to
    // 3 the minimums match, the maximums decide and the result is -1.
    for (int i = 0; i < 3; ++i) {
        if (!closeEnough(fa[i], fb[i])) {
            return fa[i] < fb[i] ? -1 : 1;
        }
    }
    const auto rest = [](const DisplacementInfo& d) {
        return std::make_tuple(d.flagA, d.flagB, d.vectorMode, d.mapChannel, d.vectorFlag, d.vectorScale);
    };
    if (rest(a) != rest(b)) {
        return rest(a) < rest(b) ? -1 : 1;
    }
    return 0;
}

} // namespace

NodeRenderInfo::NodeRenderInfo(Host::INode* node, Host::Mtl* material, Host::Mtl* displacementMaterial,
                               const Host::Color* colour, Host::TimeValue t) {
    keyObject = material ? static_cast<const void*>(material) : static_cast<const void*>(node);
    // Must run before the modifier is applied, which overwrites the levels but may leave this map
    // in place.
    displacement = resolveMaterialDisplacement(displacementMaterial, t);
    const Stack<Host::Modifier*> modifiers = findModifiers(node, HostClassIds::DISPLACEMENT_MOD);
    if (!modifiers.isEmpty()) {
        applyDisplacementModifier(modifiers[0], t, displacement);
    }
    // Each level is tested by itself, not their difference: 0 to 0 loses its map, 0.5 to 0.5 keeps
    // it. The test comes after the modifier because that may have replaced the levels.
    if (std::fabs(displacement.levelMin) < 1e-6f && std::fabs(displacement.levelMax) < 1e-6f) {
        displacement.map = nullptr;
    }
    // Without a node the defaults stay: visible to all rays, casting shadows, visibility 1.
    if (node) {
        objState.visibleDirect = node->GetPrimaryVisibility() != 0;
        objState.visibleReflect = objState.visibleRefract = node->GetSecondaryVisibility() != 0;
        objState.castsShadows = node->CastShadows() != 0;
        objState.visibility = node->GetVisibility(t);
    }
    if (colour && !material) {
        instanceColor[0] = colour->r;
        instanceColor[1] = colour->g;
        instanceColor[2] = colour->b;
        instanceColor[3] = 1.f;
    }
}

bool displacementDiffers(const DisplacementInfo& a, const DisplacementInfo& b) {
    if (a.map != b.map) {
        return true;
    }
    return a.map && compareFields(a, b) != 0;
}

bool displacementLess(const DisplacementInfo& a, const DisplacementInfo& b) {
    if (!a.map && !b.map) {
        return false;
    }
    // A null map takes part in this order too. std::less orders pointers to unrelated objects
    // consistently, which the built-in comparison does not promise.
    if (a.map != b.map) {
        return std::less<const void*>()(a.map, b.map);
    }
    return compareFields(a, b) < 0;
}

bool renderInfoLess(const NodeRenderInfo& a, const NodeRenderInfo& b) {
    // The fourth lane is left out because the constructor sets it only together with these three.
    for (int i = 0; i < 3; ++i) {
        if (a.instanceColor[i] != b.instanceColor[i]) {
            return a.instanceColor[i] < b.instanceColor[i];
        }
    }
    if (a.keyObject != b.keyObject) {
        return std::less<const void*>()(a.keyObject, b.keyObject);
    }
    // Asking for a difference first lets records with matching displacements, or with no map on
    // either side, go on to the visibility fields.
    if (displacementDiffers(a.displacement, b.displacement)) {
        return displacementLess(a.displacement, b.displacement);
    }
    const auto visibility = [](const ObjState& s) {
        return std::make_tuple(s.visibleDirect, s.visibleReflect, s.visibleRefract, s.castsShadows, s.visibility);
    };
    return visibility(a.objState) < visibility(b.objState);
}

DisplacementInfo resolveMaterialDisplacement(Host::Mtl* material, Host::TimeValue t) {
    DisplacementInfo info;
    // Materials that lead back to themselves end here without displacement (the conversion
    // reports them).
    thread_local int depth = 0;
    // A material that is its own base enters 64 times, at depths 0 to 63; the next call returns
    // the empty info, which is passed back unchanged.
    if (!material || depth >= 64) {
        return info;
    }
    ++depth;
    // Undoes the increment on every return below, after a recursive call in the return statement
    // has finished. Without it the thread's depth would creep up to the limit.
    const struct Leave {
        ~Leave() { --depth; }
    } leave;
    const Host::Class_ID id = material->ClassID();
    if (id == Contract::PHYSICAL_MTL_CLASS_ID) {
        Host::IParamBlock2* block = material->GetParamBlock(0);
        if (!block || !block->GetInt(MTL_DISPLACEMENT_ON, t)) {
            return info;
        }
        setDisplacementMap(material->GetSubTexmap(MTL_DISPLACEMENT_SUBMAP), t, info);
        // The levels are read even when the slot is empty.
        info.levelMin = block->GetFloat(MTL_MINIMUM, t);
        info.waterLevel = block->GetInt(MTL_WATER_LEVEL_ON, t) ? block->GetFloat(MTL_WATER_LEVEL, t) : MINUS_INFINITY;
        info.levelMax = block->GetFloat(MTL_MAXIMUM, t);
        return info;
    }
    if (auto* standard = dynamic_cast<Host::StdMat2*>(material)) {
        const int channel = standard->StdIDToChannel(Host::ID_DP);
        setDisplacementMap(standard->GetSubTexmap(channel), t, info);
        // With the map switched off, the map stays set but both levels stay 0, so the
        // NodeRenderInfo constructor drops it.
        if (info.map && standard->SubTexmapOn(channel)) {
            info.levelMax = standard->GetTexmapAmt(channel, t);
            info.levelMin = 0.f;
            info.waterLevel = 0.f;
        }
        return info;
    }
    if (id == HostClassIds::LAYERED_MTL) {
        // A null sub-material is caught by the check at the top, so the wrappers pass theirs on
        // unchecked.
        return resolveMaterialDisplacement(material->GetSubMtl(0), t);
    }
    if (id == Host::BLEND_MATERIAL_CID) {
        Host::IParamBlock2* block = blockWithId(material, 0);
        if (block && block->GetInt(Host::BlendMtl::MATERIAL_1_ON, t) != 0) {
            return resolveMaterialDisplacement(block->GetMtl(Host::BlendMtl::MATERIAL_1, t), t);
        }
        return info;
    }
    if (auto* extension = dynamic_cast<Host::MSMtlXtnd*>(material)) {
        return resolveMaterialDisplacement(extension->delegate(), t);
    }
    if (auto* xref = static_cast<Host::IXRefMaterial*>(material->GetInterface(Host::IXRefMaterial::ID))) {
        return resolveMaterialDisplacement(xref->GetSourceMaterial(true), t);
    }
    if (id == Host::SHELL_MATERIAL_CID) {
        Host::IParamBlock2* block = material->GetParamBlock(0);
        return block ? resolveMaterialDisplacement(material->GetSubMtl(block->GetInt(Host::ShellMtl::RENDER_INDEX, t)), t) : info;
    }
    if (id == HostClassIds::RAY_SWITCH_MTL) {
        Host::IParamBlock2* block = blockWithId(material, 0);
        if (!block) {
            return info;
        }
        const int source = block->GetInt(Contract::RaySwitchMtlParams::DISPLACEMENT_SOURCE, t);
        return resolveMaterialDisplacement(material->GetSubMtl(source), t);
    }
    return info;
}

void applyDisplacementModifier(Host::Modifier* modifier, Host::TimeValue t, DisplacementInfo& info) {
    Host::IParamBlock2* block = modifier->GetParamBlock(0);
    if (!block) {
        return;
    }
    using namespace Contract;
    info.waterLevel = block->GetInt(DM_USE_WATER_LEVEL, t) ? block->GetFloat(DM_WATER_LEVEL, t) : MINUS_INFINITY;
    info.levelMin = block->GetFloat(DM_LEVEL_MIN, t);
    info.levelMax = block->GetFloat(DM_LEVEL_MAX, t);
    // With any other source the material's map stays, with its vector fields, and only gets the
    // new levels.
    if (block->GetInt(DM_MAP_SOURCE, t) == 1) {
        // The modifier's own map brings its own vector fields: a height map after a material's
        // vector map must not displace as a vector map, and a vector wrapper is looked through.
        const DisplacementInfo defaults;
        info.vectorMode = defaults.vectorMode;
        info.mapChannel = defaults.mapChannel;
        info.vectorFlag = defaults.vectorFlag;
        info.vectorScale = defaults.vectorScale;
        // An empty slot clears the map; the material's map does not step in.
        setDisplacementMap(block->GetTexmap(DM_TEXMAP, t), t, info);
    }
    info.flagA = info.flagB = true;
}

void setDisplacementMap(Host::Texmap* map, Host::TimeValue t, DisplacementInfo& info) {
    info.map = map;
    if (!map) {
        return;
    }
    // For a plain map only the map and this mode change. Channel, flag and scale keep what the
    // caller had in info.
    info.vectorMode = 0;
    if (map->ClassID() != HostClassIds::VECTOR_DISPLACEMENT_MOD) {
        return;
    }
    info.map = map->GetSubTexmap(2);
    if (!info.map) {
        return;
    }
    Host::IParamBlock2* block = map->GetParamBlock(0);
    if (!block) {
        return;
    }
    using V = HostClassIds::VectorDisplacementParams;
    info.vectorFlag = block->GetInt(V::SIGNED, t) != 0;
    info.vectorScale = block->GetFloat(V::SCALE, t);
    if (block->GetInt(V::SPACE, t) == V::TANGENT_SPACE) {
        // If no UV generator is found there is no channel to name, and the mode stays 0.
        if (Host::UVGen* uvGen = findUVGen(info.map)) {
            info.vectorMode = 1;
            info.mapChannel = uvGen->GetMapChannel();
        }
    } else {
        info.vectorMode = 2;
    }
}

// Searches depth first: the map's own generator wins, then the first one found below a sub-map
// that is switched on.
Host::UVGen* findUVGen(Host::Texmap* map) {
    if (!map) {
        return nullptr;
    }
    if (Host::UVGen* own = map->GetTheUVGen()) {
        return own;
    }
    for (int i = 0; i < map->NumSubTexmaps(); ++i) {
        if (map->SubTexmapOn(i)) {
            if (Host::UVGen* found = findUVGen(map->GetSubTexmap(i))) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace Velmix

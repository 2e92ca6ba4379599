/*
 * Holds the physical material's behaviour outside rendering, with the parameter block as the store
 * for nearly everything it answers. Slot indices go through MAP_SLOTS to the ids of a map and its
 * switch, and the slot methods, drag managers and captions all share that route. The shading
 * queries compute simple values from colour and level pairs in the block. Load registers a
 * callback that later passes the block and its saved version to the upgrade, which rewrites old
 * values in place. Requirements are cached, and change messages or Update drop the cache.
 */
#include "hostutils/Mtl/Mtl.h"

#include "host/app/Interface.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/SaveLoad.h"
#include "hostutils/contract/MapParams.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>

namespace Velmix {

using namespace MtlPb;

namespace {

float mean(const Host::Color& c) { return (c.r + c.g + c.b) / 3.f; }

/// The upgrade of the material's block, once the scene has loaded.
class MtlPostLoad : public Host::PostLoadCallback {
public:
    explicit MtlPostLoad(Mtl* material) : m_material(material) {}
    void proc(Host::ILoad*) override {
        Host::IParamBlock2* block = m_material->GetParamBlockByID(0);
        if (block) {
            if (auto* info = static_cast<Host::IParamBlock2PostLoadInfo*>(
                    block->GetInterface(Host::IParamBlock2PostLoadInfo::ID))) {
                upgradeMtlBlock(block, info->GetVersion());
            }
        }
        // Load allocates this object with new and nothing else here frees it, so it deletes itself
        // even when there was no block to upgrade. No member may be used after this.
        delete this;
    }

private:
    Mtl* m_material;
};

/// The former built-in rounded edges become a rounded-edges map in the bump slot.
void moveRoundEdgesIntoMap(Host::IParamBlock2* block) {
    const float radius = block->GetFloat(REMOVED_ROUND_EDGES_RADIUS);
    // Written as a negated test so that a NaN radius leaves here too, along with zero and negative
    // ones.
    if (!(radius > 0.f)) {
        return;
    }
    Host::Texmap* radiusMap = block->GetTexmap(REMOVED_ROUND_EDGES_RADIUS_MAP);
    const int radiusMapOn = block->GetInt(REMOVED_ROUND_EDGES_RADIUS_MAP_ON);
    const int samples = block->GetInt(REMOVED_ROUND_EDGES_SAMPLES);
    // The bump slot's map, switch and amount must be read before the writes at the end, which
    // overwrite all three.
    Host::Texmap* bump = block->GetTexmap(TEXMAP_BUMP);
    const int bumpOn = block->GetInt(TEXMAP_ON_BUMP);
    const float bumpAmount = block->GetFloat(MAPAMOUNT_BUMP);
    auto* map = static_cast<Host::Texmap*>(
        Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::utilityClassId(u"VelmixRoundEdges")));
    Host::IParamBlock2* edges = map ? map->GetParamBlock(0) : nullptr;
    // A rounded-edges map that cannot hold the feature (and the old bump map) leaves the material
    // as it is: nothing of it is lost.
    using E = Contract::RoundEdgesTexParams;
    if (!edges || edges->IDtoIndex(E::RADIUS) < 0 || edges->IDtoIndex(E::MAP_ADDITIONAL_BUMP) < 0) {
        // Nothing refers to the new map yet, so it has to be deleted here.
        if (map) {
            map->DeleteThis();
        }
        return;
    }
    edges->SetValue(E::RADIUS, 0, radius);
    edges->SetValue(E::SAMPLES, 0, samples);
    edges->SetValue(E::MAP_RADIUS, 0, radiusMap);
    edges->SetValue(E::MAP_ON_RADIUS, 0, radiusMapOn != 0 ? 1 : 0);
    edges->SetValue(E::MAP_ADDITIONAL_BUMP, 0, bump);
    edges->SetValue(E::MAP_ON_ADDITIONAL, 0, bumpOn != 0 ? 1 : 0);
    edges->SetValue(E::MAP_STRENGTH_ADDITIONAL, 0, bumpAmount);
    // The old switch and amount now act inside the new map, so the slot itself becomes on with
    // amount 1. Keeping the old amount here as well would apply it twice: 0.5 inside and 0.5
    // outside would give 0.25.
    block->SetValue(TEXMAP_ON_BUMP, 0, 1);
    block->SetValue(MAPAMOUNT_BUMP, 0, 1.f);
    block->SetValue(TEXMAP_BUMP, 0, map);
}

} // namespace

// The steps are cumulative: a block enters at its own version and also takes the steps for later
// ones, so 1983714 skips the first three and runs the rest. Some steps scale the stored value, so
// a second run on the same block would change it again.
void upgradeMtlBlock(Host::IParamBlock2* block, int v) {
    // Current blocks, and blocks of later versions than this one knows, stay as stored.
    if (v >= VERSION) {
        return;
    }
    // Two views of the version: w turns anything before the first versioned block into 0 for the
    // legacy decision at the end, while from lifts it to just below that version for the step
    // comparisons.
    const int w = v < FIRST_VERSIONED ? 0 : v;
    const int from = std::max(v, FIRST_VERSIONED - 1);
    if (from < FIRST_VERSIONED) {
        block->SetValue(LEGACY_A7, 0, 1);
        // A stored distance of 2 becomes about 2.885.
        block->SetValue(ABSORPTION_DISTANCE, 0, block->GetFloat(ABSORPTION_DISTANCE) * 1.442695f);
    }
    if (from <= 1983712) {
        block->SetValue(VISIBLE_IN_MASKS, 0, block->GetInt(REMOVED_INVISIBLE_IN_MASKS) == 0 ? 1 : 0);
    }
    if (from <= 1983713) {
        for (const MapSlotInfo& slot : MAP_SLOTS) {
            // Only a switch that is off with an empty slot is turned on; one that is off beside a
            // map stays off. SetSubTexmap leaves switches alone, so a map put into such a slot
            // later would otherwise count as off.
            if (slot.mapOn > 0 && !block->GetTexmap(slot.texmap) && block->GetInt(slot.mapOn) == 0) {
                block->SetValue(slot.mapOn, 0, 1);
            }
        }
    }
    if (from <= 1983714) {
        block->SetValue(DISPLACEMENT_WATER_LEVEL_ON, 0, 1);
        // Replaces whatever was stored, so a block saved with BSDF_WARD also ends up with GGX.
        block->SetValue(BSDF, 0, BSDF_GGX);
    }
    if (from <= 1983715) {
        block->SetValue(LEGACY_BRDF_NORMALIZATION, 0, 1);
    }
    if (from <= 1983716) {
        Host::Texmap* bump = block->GetTexmap(TEXMAP_BUMP);
        // Normal maps keep their amount; with another map 0.5 becomes 2. This has to precede the
        // rounded-edges move, which puts a map of a different class in the slot with amount 1:
        // scaling afterwards would make that 4 and leave the old amount inside unscaled.
        if (bump && bump->ClassID() != Contract::utilityClassId(u"VelmixNormal")) {
            block->SetValue(MAPAMOUNT_BUMP, 0, block->GetFloat(MAPAMOUNT_BUMP) * 4.f);
        }
    }
    if (from <= 1983717) {
        block->SetValue(LEGACY_COLORED_OPACITY, 0, 1);
    }
    moveRoundEdgesIntoMap(block);
    if (w > 1983717) {
        return;
    }
    // The stored mode must be read before it is set to 1 below. With mode 0, a 1983716 block ends
    // with LEGACY_A7 and LEGACY_BRDF_NORMALIZATION both 0, whereas a 1983715 block keeps the
    // normalization flag set above. An unversioned block keeps both flags.
    if (w >= FIRST_VERSIONED && block->GetInt(LEGACY_MODE) == 0) {
        block->SetValue(LEGACY_A7, 0, 0);
        if (w >= 1983716) {
            block->SetValue(LEGACY_BRDF_NORMALIZATION, 0, 0);
        }
    }
    block->SetValue(LEGACY_MODE, 0, 1);
}

Array<TexmapSlot> MtlTraits::texmapSlots() {
    // Slots without a name keep a default entry, so positions in the array still match slot
    // indices.
    Array<TexmapSlot> slots(SLOT_COUNT, TexmapSlot());
    for (int i = 0; i < SLOT_COUNT; ++i) {
        if (MAP_SLOTS[i].name) {
            slots[i] = TexmapSlot(MAP_SLOTS[i].name, MAP_SLOTS[i].texmap, MAP_SLOTS[i].mapOn);
        }
    }
    return slots;
}

Host::ReferenceTarget* SmallTexmapDrag::GetInstance(Host::HWND, Host::POINT, Host::SClass_ID) {
    return material ? material->GetSubTexmap(slot) : nullptr;
}

void SmallTexmapDrag::Drop(Host::ReferenceTarget* dropThis, Host::HWND, Host::POINT, Host::SClass_ID, Host::DADMgr*,
                           Host::BOOL) {
    if (!material) {
        return;
    }
    Host::Texmap* map = dropThis && dropThis->SuperClassID() == Host::TEXMAP_CLASS_ID
                            ? static_cast<Host::Texmap*>(dropThis)
                            : nullptr;
    material->SetSubTexmap(slot, map);
}

Mtl::Mtl() {
    for (int i = 0; i < SLOT_COUNT; ++i) {
        // The managers point back at this object, so they are valid only while it stays at this
        // address.
        dragManagers[std::size_t(i)].material = this;
        dragManagers[std::size_t(i)].slot = i;
    }
}

Mtl::~Mtl() {
    for (Host::ICustButton*& button : buttons) {
        if (button) {
            Host::ReleaseICustButton(button);
            button = nullptr;
        }
    }
}

Host::Texmap* Mtl::GetSubTexmap(int i) {
    if (i < 0 || i >= SLOT_COUNT || MAP_SLOTS[i].texmap == 0 || !pblock) {
        return nullptr;
    }
    return pblock->GetTexmap(MAP_SLOTS[i].texmap);
}

void Mtl::SetSubTexmap(int i, Host::Texmap* map) {
    if (i < 0 || i >= SLOT_COUNT || MAP_SLOTS[i].texmap == 0 || !pblock) {
        return;
    }
    pblock->SetValue(MAP_SLOTS[i].texmap, 0, map);
    pblock->GetDesc()->InvalidateUI();
}

int Mtl::SubTexmapOn(int i) {
    if (i < 0 || i >= SLOT_COUNT || MAP_SLOTS[i].mapOn == 0 || !pblock) {
        return 0;
    }
    return GetSubTexmap(i) && pblock->GetInt(MAP_SLOTS[i].mapOn) != 0 ? 1 : 0;
}

int Mtl::MapSlotType(int i) {
    return i == SLOT_REFLECT_ENV || i == SLOT_REFRACT_ENV ? Host::MAPSLOT_ENVIRON : Host::MAPSLOT_TEXTURE;
}

Host::MSTR Mtl::GetSubTexmapSlotName(int i) {
    return i >= 0 && i < SLOT_COUNT && MAP_SLOTS[i].name ? Host::MSTR(MAP_SLOTS[i].name) : Host::MSTR();
}

Host::Color Mtl::GetDiffuse(int, Host::BOOL) {
    return pblock->GetColor(COLOR_DIFFUSE) * pblock->GetFloat(LEVEL_DIFFUSE);
}

Host::Color Mtl::GetSpecular(int, Host::BOOL) {
    return pblock->GetColor(COLOR_REFLECT) * pblock->GetFloat(LEVEL_REFLECT);
}

float Mtl::GetShininess(int, Host::BOOL) { return std::max(pblock->GetFloat(REFLECT_GLOSSINESS), 0.01f); }

float Mtl::GetShinStr(int, Host::BOOL) {
    // The index part reaches its cap at 16. An index of 1.6 with glossiness 0.8 gives 0.1 * 10 *
    // 0.8 = 0.8.
    return std::min(pblock->GetFloat(FRESNEL_IOR) * 0.0625f, 1.f) * 10.f *
           std::max(pblock->GetFloat(REFLECT_GLOSSINESS), 0.05f);
}

float Mtl::GetXParency(int, Host::BOOL) {
    const float opacity = pblock->GetFloat(LEVEL_OPACITY) * mean(pblock->GetColor(COLOR_OPACITY));
    const float refraction = mean(pblock->GetColor(COLOR_REFRACT) * pblock->GetFloat(LEVEL_REFRACT));
    // Opacity 0.5 without refraction gives 0.45. Full opacity with full white refraction is capped
    // at 0.99 and gives 0.891.
    return std::min(1.f - opacity + refraction, 0.99f) * 0.9f;
}

Host::Color Mtl::GetSelfIllumColor(int, Host::BOOL) {
    return pblock->GetColor(COLOR_SELF_ILLUM) * std::max(pblock->GetFloat(LEVEL_SELF_ILLUM), 0.f);
}

float Mtl::GetSelfIllum(int mtlNum, Host::BOOL backFace) { return mean(GetSelfIllumColor(mtlNum, backFace)); }

void Mtl::SetDiffuse(Host::Color c, Host::TimeValue t) {
    pblock->SetValue(COLOR_DIFFUSE, t, c);
    // GetDiffuse multiplies colour by level, so an old level of 0.5 would otherwise return half
    // the colour just set.
    pblock->SetValue(LEVEL_DIFFUSE, t, 1.f);
}

void Mtl::SetAmbient(Host::Color, Host::TimeValue) { VELMIX_STOP(); }
void Mtl::SetSpecular(Host::Color, Host::TimeValue) { VELMIX_STOP(); }
void Mtl::SetShininess(float, Host::TimeValue) { VELMIX_STOP(); }

Host::ULONG Mtl::LocalRequirements(int) {
    const Host::Color opacity = pblock->GetColor(COLOR_OPACITY) * pblock->GetFloat(LEVEL_OPACITY);
    const Host::Color refraction = pblock->GetColor(COLOR_REFRACT) * pblock->GetFloat(LEVEL_REFRACT);
    const float t = mean(Host::Color(1.f - opacity.r + refraction.r, 1.f - opacity.g + refraction.g,
                                     1.f - opacity.b + refraction.b));
    const Host::ULONG base = MTLREQ_2SIDE | MTLREQ_TRANSP | MTLREQ_BUMPUV | MTLREQ_BGCOL | MTLREQ_PHONG;
    // An opaque material without refraction has t = 0 and reports only the base bits; grey opacity
    // of 0.9 gives about 0.1 and adds the viewport transparency bit.
    return t > 0.f ? base | MTLREQ_TRANSP_IN_VP : base;
}

Host::ULONG Mtl::Requirements(int) {
    // One cached value serves every index, since LocalRequirements ignores its argument.
    if (!m_requirementsValid) {
        // The layer's maps add no requirements of their own.
        m_cachedRequirements = LocalRequirements(-1);
        m_requirementsValid = true;
    }
    return m_cachedRequirements;
}

Host::RefResult Mtl::NotifyRefChanged(const Host::Interval&, Host::RefTargetHandle target, Host::PartID& part,
                                      Host::RefMessage message, Host::BOOL) {
    if (message == Host::REFMSG_TARGET_DELETED || message == Host::REFMSG_SUBANIM_STRUCTURE_CHANGED) {
        m_requirementsValid = false;
    } else if (message == Host::REFMSG_CHANGE && part != 0) {
        m_requirementsValid = false;
        // Only the block's own messages go on to the displacement check, because it asks the block
        // which parameter changed last. A change from another target just drops the cache.
        if (target && target == pblock) {
            checkDisplacement();
        }
    }
    return Host::REF_SUCCEED;
}

void Mtl::checkDisplacement() {
    const Host::ParamID id = pblock->LastNotifyParamID();
    Host::Texmap* displacement = pblock->GetTexmap(TEXMAP_DISPLACE);
    Host::Interface* core = Host::GetCOREInterface();
    const int on = pblock->GetInt(TEXMAP_ON_DISPLACEMENT, core ? core->GetTime() : 0);
    // The id must belong to a map slot before it is used to fetch a map below.
    if (!on || !displacement || slotOfTexmap(id) < 0) {
        return;
    }
    // Maps are compared, not ids, so writing the same map into another slot also notifies
    // dependents while it is the enabled displacement map.
    if (pblock->GetTexmap(id) == displacement) {
        NotifyDependents(Host::FOREVER, 0, REFMSG_MTL_DISPLACEMENT_CHANGED);
    }
}

void Mtl::Update(Host::TimeValue t, Host::Interval& valid) {
    m_requirementsValid = false;
    for (int i = 0; i < NumSubTexmaps(); ++i) {
        if (Host::Texmap* map = GetSubTexmap(i)) {
            map->Update(t, valid);
        }
    }
}

Host::IOResult Mtl::Load(Host::ILoad* iload) {
    // The upgrade waits until the scene has loaded because it inspects the maps in the slots,
    // including the bump map's class.
    iload->RegisterPostLoadCallback(new MtlPostLoad(this));
    return TexmapTemplate<MtlTraits>::Load(iload);
}

const Host::MCHAR* Mtl::slotCaption(int slot) {
    // This test also covers a bad index and a missing block, so the switch can be read below
    // without further checks.
    if (!GetSubTexmap(slot)) {
        return u" ";
    }
    return pblock->GetInt(MAP_SLOTS[slot].mapOn) != 0 ? u"M" : u"m";
}

} // namespace Velmix

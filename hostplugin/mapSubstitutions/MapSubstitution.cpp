#include "hostplugin/mapSubstitutions/MapSubstitution.h"

#include "host/materials/MtlBase.h"
#include "host/materials/ProceduralMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/ParamBlock2.h"
#include "host/objects/SuspendAll.h"
#include "hostplugin/mapSubstitutions/FalloffSubstituteTex.h"
#include "hostplugin/mapSubstitutions/ParticleAgeSubstituteTex.h"
#include "hostutils/contract/PluginContract.h"

#include <set>

namespace Velmix {

namespace {

constexpr Host::Class_ID NORMAL_TEX_CID = Contract::utilityClassId(u"VelmixNormal");

/// The normal map's ParamIDs and the Normal Bump's they take their values from.
constexpr std::pair<Host::ParamID, Host::ParamID> NORMAL_PARAMS[] = {
    {501, 0}, {503, 7}, {504, 8}, {505, 9}, {508, 1}, {509, 5},
};
constexpr Host::ParamID NORMAL_BUMP_NORMAL_ON = 4;

Host::IParamBlock2* blockOf(Host::Texmap* map) {
    Host::ReferenceTarget* block = map->NumRefs() > 0 ? map->GetReference(0) : nullptr;
    return block && block->SuperClassID() == Host::PARAMETER_BLOCK2_CLASS_ID ? static_cast<Host::IParamBlock2*>(block)
                                                                              : nullptr;
}

Host::Texmap* fromNormalBump(Host::Texmap* normalBump) {
    auto* created = static_cast<Host::Animatable*>(Host::CreateInstance(Host::TEXMAP_CLASS_ID, NORMAL_TEX_CID));
    if (!created) {
        return nullptr;
    }
    // An object of another kind under this id is deleted here, since nothing refers to it yet.
    auto* normal = dynamic_cast<Host::Texmap*>(created);
    if (!normal) {
        created->DeleteThis();
        return nullptr;
    }
    for (int i = 0; i < 2 && i < normalBump->NumSubTexmaps() && i < normal->NumSubTexmaps(); ++i) {
        normal->SetSubTexmap(i, normalBump->GetSubTexmap(i));
    }
    Host::IParamBlock2* from = blockOf(normalBump);
    Host::IParamBlock2* to = blockOf(normal);
    if (from && to) {
        for (const auto& [id, sourceId] : NORMAL_PARAMS) {
            to->Assign(id, from, sourceId);
        }
        // The normal map gets no switch for slot 0 from the copied parameters, so a switched-off
        // normal is carried over as an empty slot; the additional bump in slot 1 stays.
        if (from->GetInt(NORMAL_BUMP_NORMAL_ON, 0) == 0 && normal->NumSubTexmaps() > 0) {
            normal->SetSubTexmap(0, nullptr);
        }
    }
    return normal;
}

/// walked: the maps whose slots were already walked. A map met again is not walked again, so that
/// the slots hold only maps of the copy or replacements made in this pass, never looked up anew
/// (a replacement may sit where a released map of the copy was).
Host::Texmap* substituteTree(Host::Texmap* map, SubstitutionCache& cache, std::set<Host::Texmap*>& walked) {
    if (!map) {
        return nullptr;
    }
    Host::Texmap* replacement = nullptr;
    if (auto found = cache.find(map); found != cache.end()) {
        replacement = found->second;
    } else if ((replacement = convertMap(map))) {
        cache.emplace(map, replacement);
    }
    Host::Texmap* n = replacement ? replacement : map;
    // Marked before its slots are walked, so a map shared by two slots is walked once and the
    // second slot just gets n.
    if (!walked.insert(n).second) {
        return n;
    }
    for (int i = 0; i < n->NumSubTexmaps(); ++i) {
        Host::Texmap* sub = n->GetSubTexmap(i);
        Host::Texmap* result = substituteTree(sub, cache, walked);
        // Unchanged slots are not set again; setting one drops the slot's reference to the
        // replaced map.
        if (result != sub) {
            n->SetSubTexmap(i, result);
        }
    }
    return n;
}

} // namespace

Host::Texmap* convertMap(Host::Texmap* map) {
    const Host::Class_ID id = map->ClassID();
    if (id == Host::PARTICLEAGE_TEXMAP_CID) {
        return ParticleAgeSubstituteTex::fromHostParticleAge(map);
    }
    if (id == Host::FALLOFF_TEXMAP_CID) {
        return FalloffSubstituteTex::fromHostFalloff(map);
    }
    if (id == Host::NORMALBUMP_TEXMAP_CID) {
        return fromNormalBump(map);
    }
    return nullptr;
}

Host::Texmap* substituteMaps(Host::Texmap* root, SubstitutionCache& cache) {
    // Suspends only when nothing has done so yet, so a caller's own suspension is still in force
    // afterwards.
    Host::SuspendAll suspend(!Host::theHold.IsSuspended());
    std::set<Host::Texmap*> walked;
    Host::Texmap* result = substituteTree(root, cache, walked);
    // A null root gives a null result and so never reaches the release.
    if (result != root) {
        root->MaybeAutoDelete();
    }
    return result;
}

} // namespace Velmix

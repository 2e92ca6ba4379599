/*
 * Finds out whether an image file below a normal map's first slot was loaded with an unsuitable
 * gamma. It settles the expected gamma from the normal map, gathers the maps below slot 0 into a
 * set, and compares each image's gamma until one differs.
 */
#include "hostutils/NormalTex/NormalMapGamma.h"

#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "hostutils/BitmapTex/BitmapTex.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>
#include <cwctype>

namespace Velmix {

namespace {

/// The normal map's own switch that adds the gamma back.
constexpr Host::ParamID ADD_GAMMA = 502;

// The size test comes first because the unsigned subtraction would wrap round for a text shorter
// than the ending.
bool endsWith(const std::u16string& text, const std::u16string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// The set doubles as the visited mark: a map already in it is not entered again, so shared maps
// are walked once and a loop of maps ends.
void collectSubTexmaps(Host::Texmap* map, std::set<Host::Texmap*>& maps) {
    if (!map || !maps.insert(map).second) {
        return;
    }
    for (int i = 0; i < map->NumSubTexmaps(); ++i) {
        collectSubTexmaps(map->GetSubTexmap(i), maps);
    }
}

bool hasWrongNormalMapGamma(Host::Texmap* normalMap, Host::TimeValue t) {
    if (!normalMap) {
        return false;
    }
    float expected = 1.f;
    if (normalMap->ClassID() == Contract::UTILITY_CLASSES[19].id) {
        Host::IParamBlock2* block = normalMap->GetParamBlock(0);
        if (block && block->GetInt(ADD_GAMMA, t) != 0) {
            expected = 2.2f;
        }
    }
    std::set<Host::Texmap*> maps;
    // Only slot 0 is searched; a map in a later slot, such as an additional bump, has no
    // influence.
    if (normalMap->NumSubTexmaps() > 0) {
        collectSubTexmaps(normalMap->GetSubTexmap(0), maps);
    }
    // The set is ordered by address, which does not matter, because a single mismatch decides the
    // answer.
    for (Host::Texmap* map : maps) {
        Host::MSTR name;
        float gamma = 1.f;
        // The interface is asked first, so a map that offers it is judged by its own answer
        // whatever its class.
        if (auto* image = static_cast<ImageGammaInterface*>(map->GetInterface(IMAGE_GAMMA_INTERFACE))) {
            name = image->getResolvedFileName(t);
            gamma = image->getEffectiveGamma();
        } else if (auto* bitmap = map->ClassID() == getBitmapTexCd()->ClassID() ? dynamic_cast<BitmapTex*>(map) : nullptr) {
            // Nothing loaded answers gamma 0; its name is skipped below only when empty.
            if (!bitmap->isLoaded()) {
                continue;
            }
            name = Host::toHost(bitmap->getResolvedFileName(t));
            gamma = bitmap->getEffectiveGamma();
        } else if (map->ClassID() == Host::BITMAP_TEXMAP_CID) {
            // The host's bitmap map reads files as they are stored: gamma 1.
            const Host::MCHAR* file = static_cast<Host::BitmapTex*>(map)->GetMapName();
            name = file ? file : u"";
        } else {
            continue;
        }
        // Lower-casing a copy lets "A.EXR" match the endings below.
        std::u16string lower(name.c_str());
        for (char16_t& c : lower) {
            c = char16_t(std::towlower(wint_t(c)));
        }
        if (lower.empty() || endsWith(lower, u".exr") || endsWith(lower, u".hdr")) {
            continue;
        }
        // With 1.0 expected, a gamma of 2.2 counts as wrong and 1.00005 does not.
        if (std::fabs(gamma - expected) >= 1e-4f) {
            return true;
        }
    }
    return false;
}

} // namespace Velmix

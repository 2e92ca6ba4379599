#include "hostutils/PluginTemplate/NormalMapGamma.h"

#include "host/materials/MtlBase.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ParamBlock2.h"
#include "hostutils/contract/ImageGamma.h"
#include "hostutils/contract/MapParams.h"

#include <cmath>
#include <cwctype>
#include <string>

namespace Velmix {

namespace {

bool endsWith(const std::u16string& text, const std::u16string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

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
    if (normalMap->ClassID() == Contract::NORMAL_MAP_CLASS_ID) {
        Host::IParamBlock2* block = normalMap->GetParamBlock(0);
        if (block && block->GetInt(Contract::NormalTexParams::ADD_GAMMA, t) != 0) {
            expected = 2.2f;
        }
    }
    std::set<Host::Texmap*> maps;
    if (normalMap->NumSubTexmaps() > 0) {
        collectSubTexmaps(normalMap->GetSubTexmap(0), maps);
    }
    for (Host::Texmap* map : maps) {
        Host::MSTR name;
        float gamma = 1.f;
        if (auto* image = static_cast<Contract::ImageGammaInterface*>(map->GetInterface(Contract::IMAGE_GAMMA_INTERFACE))) {
            name = image->getResolvedFileName(t);
            gamma = image->getEffectiveGamma();
        } else if (map->ClassID() == Host::BITMAP_TEXMAP_CID) {
            const Host::MCHAR* file = static_cast<Host::BitmapTex*>(map)->GetMapName();
            name = file ? file : u"";
        } else {
            continue;
        }
        std::u16string lower(name.c_str());
        for (char16_t& c : lower) {
            c = char16_t(std::towlower(wint_t(c)));
        }
        if (lower.empty() || endsWith(lower, u".exr") || endsWith(lower, u".hdr")) {
            continue;
        }
        if (std::fabs(gamma - expected) >= NORMAL_MAP_GAMMA_TOLERANCE) {
            return true;
        }
    }
    return false;
}

} // namespace Velmix

#pragma once
// Whether an image under a normal map is loaded with another gamma than the normal map expects
// (1.0, or 2.2 when the normal map adds the gamma back itself). The normal map shows the answer
// as a warning in its rollout.
//
// Thread rules: the host's main thread; no state between calls.

#include "host/materials/MtlBase.h"
#include "host/objects/Animatable.h"

#include <set>

namespace Velmix {

/// What an image map tells the check: the interface by which a map reports the file it loaded and
/// the gamma it loaded it with. The product's bitmap map answers it; so may any image map.
constexpr Host::Interface_ID IMAGE_GAMMA_INTERFACE(0x5f1c2a71, 0x3e6b9d04);

class ImageGammaInterface : public Host::BaseInterface {
public:
    Host::Interface_ID GetID() override { return IMAGE_GAMMA_INTERFACE; }
    /// The file the map's image came from, resolved; empty when none is loaded.
    virtual Host::MSTR getResolvedFileName(Host::TimeValue t) = 0;
    /// The gamma the image was loaded with.
    virtual float getEffectiveGamma() = 0;
};

/// Inserts map and, once each, every map below it.
void collectSubTexmaps(Host::Texmap* map, std::set<Host::Texmap*>& maps);

/// True when a map under sub-map 0 of normalMap loaded a file (other than EXR or HDR) with a gamma
/// that differs from the expected one by 0.0001 or more.
bool hasWrongNormalMapGamma(Host::Texmap* normalMap, Host::TimeValue t);

} // namespace Velmix

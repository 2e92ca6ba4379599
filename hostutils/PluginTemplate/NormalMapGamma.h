#pragma once
// Whether an image under a normal map is loaded with another gamma than the normal map expects
// (1.0, or 2.2 when the product's normal map adds the gamma back itself). Both plug-ins compile it
// in: the normal map shows the answer as a warning in its rollout, the renderer warns when a
// render meets such a map. An image map tells its file and gamma through
// Contract::ImageGammaInterface; the host's own bitmap map reads its files as they are stored
// (gamma 1).
//
// Thread rules: the host's main thread or a translation thread while the maps stay still; no
// state between calls.

#include "host/objects/HostTypes.h"

#include <set>

namespace Velmix {

namespace Host {
class Texmap;
} // namespace Host

/// Inserts map and, through the host's sub-map slots, every map below it not yet in the set; a
/// null map inserts nothing.
void collectSubTexmaps(Host::Texmap* map, std::set<Host::Texmap*>& maps);

/// The gap between the expected and the loaded gamma from which a normal map is warned about.
constexpr float NORMAL_MAP_GAMMA_TOLERANCE = 1e-4f;

/// True when a map under sub-map 0 of normalMap loaded a file (other than EXR or HDR) with a gamma
/// that differs from the expected one by NORMAL_MAP_GAMMA_TOLERANCE or more; maps that loaded
/// nothing are skipped.
bool hasWrongNormalMapGamma(Host::Texmap* normalMap, Host::TimeValue t);

} // namespace Velmix

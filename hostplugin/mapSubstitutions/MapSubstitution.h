#pragma once
// The map substitution pass: in a private copy of a map tree, the host maps the renderer cannot
// evaluate through its shade contexts are replaced (Falloff and Particle Age by their substitute
// maps, Normal Bump by the utilities plug-in's normal map), at any depth and the root included.
// A map used at several places is converted once and all places share the replacement. The pass
// records no undo; the user's own maps are never touched (it must be given a copy).
//
// Thread rules: the host's thread, before the copy is evaluated.

#include <map>

namespace Velmix {

namespace Host {
class Texmap;
}

/// Maps already converted in one pass (original to replacement); only successful conversions.
using SubstitutionCache = std::map<Host::Texmap*, Host::Texmap*>;

/// Replaces the substituted maps of the tree under root (a copy the caller owns) and answers the
/// root to use; when that is not root, root has been released. Null only for a null root.
Host::Texmap* substituteMaps(Host::Texmap* root, SubstitutionCache& cache);

/// The replacement of one map by its class, or null when the map has none (or its conversion
/// gives nothing, as the Normal Bump's without the utilities plug-in).
Host::Texmap* convertMap(Host::Texmap* map);

} // namespace Velmix

#pragma once
// A stretch of a traced ray inside a scattering medium that the path step may pick as a scattering
// event.

#include "base/geometry/Float4.h"

#include <cstdint>

namespace Velmix {

struct MediumCandidate {
    /// Transmittance from the ray origin to the start of the stretch.
    Float4 pathTransmittance;
    /// Weight of the event among the ray's events.
    float importance = 0.f;
    /// Distance of the start from the ray origin.
    float start = 0.f;
    float length = 0.f;
    /// The hit whose media state holds the medium.
    std::int32_t mediaIndex = 0;
    /// The medium is that state's behind record (else its current one).
    std::uint8_t useBehind = 0;
};

} // namespace Velmix

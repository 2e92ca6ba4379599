#pragma once

#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/image/ies/DirectionDistribution.h"

namespace Velmix {

/// What an IES profile gives a light: its beam shape and the file's descriptive header.
struct IesLight {
    SharedPtr<Abstract::DirectionDistribution> distribution;
    /// Every line before the TILT line, the first included, joined without separators.
    String header;
};

} // namespace Velmix

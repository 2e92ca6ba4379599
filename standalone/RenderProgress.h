#pragma once
// The one-line render status shown on a terminal while a render runs.

#include "base/common/String.h"

namespace Velmix {

class IStats;

namespace RenderProgress {

/// While rendering (stage 7): "Rendering | pass <passes> | <h:mm:ss> | <samples/s> samples/s";
/// in another stage its title and the elapsed time; before the first stage "Starting".
String statusText(const IStats& stats);

} // namespace RenderProgress
} // namespace Velmix

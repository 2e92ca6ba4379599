#pragma once
// The one-line render status shown on a terminal while a render runs.

#include "base/common/Optional.h"
#include "base/common/String.h"

namespace Velmix {

class IStats;

namespace RenderProgress {

/// While rendering (stage 7): "Rendering | pass <passes> | <h:mm:ss> | <samples/s> samples/s",
/// with " | <whole percent>%" after the pass when the progress is known; in another stage its title and
/// the elapsed time; before the first stage "Starting".
String statusText(const IStats& stats, const Optional<float>& progress = Optional<float>());

} // namespace RenderProgress
} // namespace Velmix

#pragma once
// The standalone renderer's two dialogs outside its frame-buffer window: the open-file dialog of
// a run without arguments and the box that shows a failure. Both show only with a graphical
// toolkit running on the main thread; otherwise they do nothing.

#include "base/common/Optional.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "base/widgets/EnviroConfig.h"

#include <iosfwd>

namespace Velmix::StandaloneDialogs {

/// The scene file the user picks; empty when cancelled or without a display.
Optional<String> askSceneFile();

/// A modal error box with the text, titled "Velmix Error".
void showErrorBox(const String& text);

/// The end of a benchmark render: the result text on out and, with a display, the result dialog
/// in the job's colours (modal) from which the user can copy and submit it.
void showBenchmarkResult(const EnviroConfig& skin, const FilePath& reportFile, double cpuSpeedGHz, std::ostream& out);

} // namespace Velmix::StandaloneDialogs

#pragma once
// The standalone renderer's record of one render run: what the scene read fills (SceneJob) and
// what the entry, the render driver and the window share. Owned by the entry for the whole run;
// the driver and the window hold its address. It owns none of the core objects it points to.

#include "base/io/FilePath.h"
#include "base/widgets/EnviroConfig.h"
#include "core/api/FrameShape.h"
#include "core/api/WindowHandle.h"
#include "standalone/SceneJob.h"

namespace Velmix {

struct StandaloneJob : SceneJob {
    /// The "-o" outputs are written only while set; cancelling the render clears it, and every
    /// render the driver starts sets it again.
    bool saveOutputs = true;
    /// The shown frame-buffer window; null while none is shown.
    WindowHandle vfbWindowHandle;
    /// The colours of the window and its dialogs.
    EnviroConfig skin;
    /// The frame as the core set it up (ICore::setupFrame): size, region and colour mapping.
    FrameShape frame;
    /// The run renders a pack file (benchmark run).
    bool benchmark = false;
    /// Where a benchmark run's scene report goes.
    FilePath reportFile{u"stats.xml"};
};

} // namespace Velmix

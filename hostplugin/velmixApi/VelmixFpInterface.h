#pragma once
// The renderer's scripting interface "VelmixFp": a static published interface attached to the
// renderer's class descriptor, from plug-in load to unload. Scripts (and `fakehost --call`) show
// and query the frame buffer, resume and export renders, start and stop interactive rendering,
// read statistics and load the distributed-rendering node list through it. Every operation
// answers a code instead of raising: 0 success, 1 the current renderer is not a VelmixMax, further
// small codes per operation (see each one). The renderer class's side implements it
// (maxApi/VelmixFp.h); the windows and the render flow call it through velmixFp().
//
// The operations act on the host's current renderer (startInteractive* on the production
// renderer) when it is a VelmixMax, and on the plug-in environment (main core, main frame buffer,
// current frame-buffer window, active render).
//
// Thread rules: the user-interface thread; the standalone renderer started by exportScene runs
// as a process of its own and is not waited for.

#include "base/common/String.h"
#include "host/app/FunctionPublishing.h"
#include "hostutils/contract/PluginContract.h"

#include <array>

namespace Velmix {

class CameraData;

namespace Host {
class Bitmap;
class ViewExp;
} // namespace Host

/// The interface's identity.
constexpr Host::Interface_ID VELMIX_FP_ID = Contract::VELMIX_FP_INTERFACE_ID;

/// Result codes shared by several operations.
namespace FpResult {
constexpr int OK = 0;
/// The current (or production) renderer is not the product's.
constexpr int NOT_VELMIX = 1;
/// A render job is open: the host-render wrappers do not start a second one.
constexpr int RENDER_RUNNING = 3;
/// The host render did not complete (refused, failed or cancelled).
constexpr int RENDER_FAILED = 4;
} // namespace FpResult

class VelmixFp : public Host::FPInterface {
public:
    enum : Host::FunctionID {
        SHOW_VFB = 100,
        RESUME_RENDER = 101,
        LOAD_AND_RESUME = 102,
        DUMP_VFB = 103,
        PARSE_VIEWEXP_INTERNAL = 104,
        SET_DISPLAYED_CHANNEL = 105,
        GET_VFB_CONTENT = 106,
        RESET_SETTINGS = 107,
        RENDER_ELEMENTS = 108,
        EXPORT_SCENE = 109,
        GET_VELMIX_VERSION = 110,
        GET_STATISTIC = 111,
        GET_BLACKBODY_COLOR = 113,
        LOAD_DR_IP_FILE = 114,
        START_INTERACTIVE = 115,
        START_INTERACTIVE_DOCKED = 116,
        STOP_RENDER = 117,
    };

    /// 0 shown or hidden, 1 the window refused.
    virtual int showVfb(bool show) = 0;
    /// loadAndResume with no file: continues from the frame buffer's content.
    virtual int resumeRender() = 0;
    /// Renders once more resuming from the EXR (empty: from the frame buffer). 0 done, 1 not a
    /// VelmixMax, 3 a render is running, 4 the render did not complete.
    virtual int loadAndResume(const String& exrFilename) = 0;
    /// The main frame buffer as EXR (render-stamp codes in the path expanded); a running render
    /// goes on. 0 written, 1 failed.
    virtual int dumpVfb(const String& exrFilename) = 0;
    /// Fills camera from the host view; 0. Published but not dispatched: the utilities plug-in
    /// calls it on the interface found through GetInterface.
    virtual int parseViewexp_INTERNAL(Host::ViewExp& view, CameraData& camera) = 0;
    /// Channel 0 beauty, 1 alpha, n >= 2 render element n - 2. 0 done, 1 out of range.
    virtual int setDisplayedChannel(int channel) = 0;
    /// A new host bitmap of the channel (the caller owns it); null when out of range.
    virtual Host::Bitmap* getVfbContent(int channel, bool toneMapping, bool renderStamp) = 0;
    /// The renderer's settings back to their defaults. 0 done, 1 not a VelmixMax.
    virtual int resetSettings() = 0;
    /// Renders the render elements only (shading off). 0 done, 1 not a VelmixMax, 3 a render is
    /// running, 4 the render did not complete.
    virtual int renderElements(bool useAntialiasing) = 0;
    /// Exports the scene to filename through a render; with renderImmediately starts the
    /// installed standalone renderer on it. 0 done, 1 not a VelmixMax, no file name or no export
    /// written, 2 standalone renderer not installed, 3 a render is running, 4 the render did not
    /// complete, 5 the standalone renderer could not be started.
    virtual int exportScene(const String& filename, bool renderImmediately) = 0;
    /// The core library's version and the plug-in's build time.
    virtual String getVelmixVersion() = 0;
    /// 0 passes, 1 unique primitives, 2 instanced primitives, 3 rays per second, 4 rays per
    /// sample, 5 total time (ms), 6 rendering time (ms); NaN for any other id.
    virtual double getStatistic(int statisticId) = 0;
    /// The black-body colour (linear sRGB, largest component 1); NaN components outside
    /// 1000..99000 K or for a temperature that is not finite.
    virtual std::array<float, 3> getBlackbodyColor(float temperature) = 0;
    /// The node list from a text file: a regular file of at most 1 MiB (a link, a device, a FIFO or
    /// a larger file is not read). 0 loaded, 1 not loaded (list unchanged; an error naming the file
    /// goes to the log), 2 not a VelmixMax.
    virtual int loadDrIpFile(const String& filename) = 0;
    /// startInteractiveSession(false) / (true).
    virtual int startInteractive() = 0;
    virtual int startInteractiveDocked() = 0;
    /// 0 stop requested (an interactive session then ends), 1 no render running.
    virtual int stopRender() = 0;
};

/// The process's published instance (built on first use, attached to the renderer's class
/// descriptor by the plug-in's start-up; the renderer class implements it).
VelmixFp& velmixFp();

/// Codes of startInteractiveSession (startInteractive and startInteractiveDocked).
namespace InteractiveStart {
constexpr int STARTED = 0;
constexpr int NOT_VELMIX = 1;
constexpr int RENDER_RUNNING = 2;
constexpr int NO_DOCKED_PANEL = 3;
constexpr int OPEN_FAILED = 4;
constexpr int RENDER_FAILED = 5;
/// The view to render has no area (a window of width or height 0 and no output size).
constexpr int NO_VIEW_SIZE = 6;
} // namespace InteractiveStart

} // namespace Velmix

#pragma once
// The renderer's scripting interface "VelmixFp": a static published interface attached to the
// renderer's class descriptor, from plug-in load to unload. Scripts (and `fakehost --call`) show
// and query the frame buffer, resume and export renders, start and stop interactive rendering,
// read statistics and load the distributed-rendering node list through it. Every operation
// answers a code instead of raising: 0 success, 1 the current renderer is not a VelmixMax, further
// small codes per operation (see each one). VelmixFpImp holds no state: any code of the plug-in
// may call the operations on a temporary VelmixFpImp.
//
// The operations act on the host's current renderer (startInteractive* on the production
// renderer) when it is a VelmixMax, and on the plug-in environment (main core, main frame buffer,
// current frame-buffer window, active render).
//
// Thread rules: the user-interface thread; the standalone renderer started by exportScene runs
// as a process of its own and is not waited for.

#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "host/app/FunctionPublishing.h"

#include <array>

namespace Velmix {

class CameraData;
class MaxSettings;

namespace Host {
class Bitmap;
class ViewExp;
} // namespace Host

/// The interface's identity.
constexpr Host::Interface_ID VELMIX_FP_ID(0x0AB39874, 0x00937C45);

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

class VelmixFpImp : public VelmixFp {
public:
    VelmixFpImp();

    Host::FPInterfaceDesc* GetDesc() override;
    /// Runs function fid with the parameters by position; FPS_NO_SUCH_FUNCTION for 104 and for
    /// unknown ids; fewer parameters than the function reads fail with the out-of-range text.
    Host::FPStatus Invoke(Host::FunctionID fid, Host::FPValue& result, Host::FPParams* params) override;

    int showVfb(bool show) override;
    int resumeRender() override;
    int loadAndResume(const String& exrFilename) override;
    int dumpVfb(const String& exrFilename) override;
    int parseViewexp_INTERNAL(Host::ViewExp& view, CameraData& camera) override;
    int setDisplayedChannel(int channel) override;
    Host::Bitmap* getVfbContent(int channel, bool toneMapping, bool renderStamp) override;
    int resetSettings() override;
    int renderElements(bool useAntialiasing) override;
    int exportScene(const String& filename, bool renderImmediately) override;
    String getVelmixVersion() override;
    double getStatistic(int statisticId) override;
    std::array<float, 3> getBlackbodyColor(float temperature) override;
    int loadDrIpFile(const String& filename) override;
    int startInteractive() override;
    int startInteractiveDocked() override;
    int stopRender() override;
};

/// The process's published instance (built on first use, attached to the renderer's class
/// descriptor by the plug-in's start-up).
VelmixFpImp& velmixFp();

/// Codes of startInteractiveSession.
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

/// The index-th argument of a published function's call (params may be null: no arguments);
/// throws Exception when the call has fewer arguments.
const Host::FPValue& fpArgument(const Host::FPParams* params, std::size_t index);

/// Starts interactive rendering on the production renderer, docked or in the frame-buffer
/// window, and returns when the session ended: 0 started (and ended), 1 the production renderer
/// is not a VelmixMax, 2 a render is already running, 3 docked asked without the docked panel,
/// 4 the renderer's Open failed, 5 its Render failed, 6 no view size. A job that opened is always
/// closed; when Open fails the interactive flags are put back.
int startInteractiveSession(bool docked);

/// Stores the node list text (one node a line: "address (resolved name)", "#" lines kept whole)
/// into dr.slaveAddresses and dr.slaveResolvedNames. The name runs from the first "(" to the last
/// ")"; a line with a "(" after that, or whose address would start with "#", is all address, so
/// that the address box's text of the tables reads back as the same tables. Lines are split at
/// "\n" and trimmed; empty
/// lines at the end are dropped, so that a list written with a line end after every entry reads
/// back as the same list. The tables are written only when they differ.
void parseDrSlaveList(const String& text, MaxSettings& settings);

/// The standalone renderer as installed: the folder of the current user's registry value
/// "StandaloneInstallPath" under "SOFTWARE/VelmixRenderer" (the installer's record) joined with
/// "Velmix"; empty when the value is missing or the folder holds no such file.
FilePath installedStandalone();

/// Starts executable with sceneFile as its one argument (an argument vector, no shell), prints
/// "Running standalone..." first and does not wait for it. False (with the reason logged) when
/// the process could not be started.
bool runStandalone(const String& sceneFile, const FilePath& executable);

} // namespace Velmix

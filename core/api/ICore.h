#pragma once
// The exported interface of the core library: library start-up and shut-down, making and
// deleting cores, and everything a host does with a core (scenes, frame buffers, render
// sessions, the error window).
//
// Thread rules: the statics run on the host's user-interface thread. Of a core's operations,
// renderFrame runs on the host's render thread; stopRender, cancelRender, resetStop and the
// queries may be called from the user-interface thread meanwhile; the rest run on the
// user-interface thread while no frame renders.

#include "base/common/Array.h"
#include "base/common/Function.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "core/api/ErrorFilter.h"
#include "core/api/WindowHandle.h"

namespace Velmix {

class IDistributedRender;
class IFrameBuffer;
struct FrameShape;
class IRenderElement;
class IScene;
class IStats;
class IWxVfb;
class LogMessage;
class Scheduler;
struct HostRenderInfo;
struct MaterialPreviewParams;
struct RenderElementData;

namespace Abstract {
class Logger;
class Settings;
} // namespace Abstract

/// The host application; every host of this system passes HOST.
enum class ApplicationId : int {
    HOST = 3,
};

/// What the window-event callback is told about a window of the library.
enum class WindowEvent : int {
    CREATED = 0,
    CLOSING = 1,
    CONTENT_CHANGING = 2,
    CONTENT_CHANGED = 3,
};

using MainWindowHandleProvider = Function<WindowHandle()>;
using WindowEventCallback = Function<void(WindowHandle, WindowEvent)>;

class ICore : public Polymorphic {
public:
    /// Starts the library: the base library, the wxWidgets assertion handler, the render-setting
    /// descriptors, the ray-tracing device, the EXR thread count and the texture sweep timer.
    /// Call once per process before anything else of the core. Needs no display.
    static void initLib(ApplicationId id);
    /// Stops what initLib started, in reverse; call once at the end, after every core is gone.
    static void shutdownLib();
    /// "1.4 (hotfix 1)".
    static String getLibVersion();
    /// A new core; name becomes part of its worker-thread names. Passes exceptions on.
    static ICore* createInstance(const String& name);
    /// Deletes a core made by createInstance; null does nothing.
    static void destroyInstance(ICore* core);
    static bool is3zurevVersion();
    /// Stores the provider of the host's main window (the parent of the core's windows); an
    /// empty pointer clears it. The previous one is released after the new one is stored.
    static void setMainWindowHandleProvider(const SharedPtr<MainWindowHandleProvider>& provider);
    /// The same for the callback told about the library's windows.
    static void setWindowEventCallback(const SharedPtr<WindowEventCallback>& callback);

    virtual IStats* getStats() = 0;
    virtual IWxVfb* getVfb() = 0;
    /// The core's worker pool; hosts may submit their own parallel work.
    virtual Scheduler* getScheduler() = 0;
    virtual IDistributedRender* getDistributedRender() = 0;
    virtual IScene* createScene() = 0;
    /// Deletes a scene made by createScene; null does nothing.
    virtual void destroyScene(IScene* scene) = 0;
    virtual IFrameBuffer* createFrameBuffer() = 0;
    /// Deletes a frame buffer made by createFrameBuffer; null does nothing.
    virtual void destroyFrameBuffer(IFrameBuffer* frameBuffer) = 0;
    virtual SharedPtr<IRenderElement> createRenderElement(const RenderElementData& data) = 0;
    /// Sets the next frame up: reads the settings once into the frame's record (a value of
    /// another type throws the Exception; values outside their ranges are reported to the logger,
    /// clamped and written back into the settings), refuses a frame whose buffers cannot fit in
    /// the machine's memory (Exception naming image.width and image.height) and shapes the frame
    /// buffer from the record: the host's render elements (shared), the side elements the
    /// settings ask for, the size, the splat buffer of the light-path engines and the colour
    /// mapping; accumulated pixels survive an unchanged size and element count. The render stamp
    /// is off until the host sets it again. Returns the frame's size, region and colour mapping.
    /// When a session over these settings and this frame buffer is open, or is the next one
    /// opened, its next renderFrame renders this record without reading the settings again:
    /// settings changed in between reach the frame after it.
    virtual FrameShape setupFrame(Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                                  const Array<SharedPtr<IRenderElement>>& elements, Abstract::Logger* logger) = 0;
    /// Opens a render session over the host's objects, which must outlive it.
    virtual void beginSession(IScene* scene, Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                              Abstract::Logger* logger, const HostRenderInfo& info) = 0;
    /// Renders one frame of the open session (the host's render thread); returns when the frame
    /// is finished, stopped or cancelled. The frame's settings are the record of the last
    /// setupFrame for the session when none rendered since, else read now as setupFrame reads
    /// them (the frame buffer keeps its shape). A frame that fails (a setting, a component the
    /// settings name that this core lacks, an exception in any task) logs the reason as an error
    /// to the session's logger, ends like any frame (in-render-frame flag cleared) and throws
    /// the Exception on. Without an open session it throws.
    virtual void renderFrame() = 0;
    /// Without an open session, the five state operations below do nothing or answer false.
    virtual void cancelRender() = 0;
    /// Requests a stop unless the render is cancelled.
    virtual void stopRender() = 0;
    virtual bool isCancelled() const = 0;
    /// True after a stop request and after a cancel.
    virtual bool isStopRequested() const = 0;
    virtual void resetStop() = 0;
    virtual bool isInRenderFrame() const = 0;
    virtual void endSession() = 0;
    /// Reads every scene setting from the host's settings; the first Exception the host throws
    /// ends the check silently.
    virtual void checkSettings(Abstract::Settings* settings) = 0;
    /// Throws Exception when the scene's camera cannot be rendered (CameraData::isValid), naming
    /// the reason; renderFrame checks the same before any work. A null scene is not checked.
    virtual void checkScene(IScene* scene) = 0;
    /// Fills the scene and settings with the material-preview scene.
    virtual void setupMaterialPreview(const MaterialPreviewParams& params, IScene* scene,
                                      Abstract::Settings* settings) = 0;
    /// Shows the message in the process's error window.
    virtual void showErrorWindow(const LogMessage& message) = 0;
    /// The error window's display filter, shared by every core of the process.
    virtual void setErrorFilter(ErrorFilter filter) = 0;
    virtual ErrorFilter getErrorFilter() const = 0;
    /// Forgets the messages the user chose to ignore.
    virtual void clearIgnoredMessages() = 0;
};

} // namespace Velmix

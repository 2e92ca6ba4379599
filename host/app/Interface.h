#pragma once
// The host's core interface: what plug-ins ask of the running host (its modes, windows, system
// log, scene root, selection, time, render settings and renderer, environment) and the
// interfaces it registers (filters, material-browser filter manager, gamma). GetCOREInterface()
// and its revisions give the same object; the host program installs it (SetCOREInterface).
//
// Thread rules: the user-interface thread, except the LogSys, which any thread may use.

#include "host/app/FunctionPublishing.h"
#include "host/objects/Animatable.h"
#include "host/objects/ExclList.h"
#include "host/objects/HostMath.h"
#include "host/objects/Tab.h"

namespace Velmix::Host {

class BitmapInfo;
class INode;
class IRenderElementMgr;
class ShadowType;
class ViewExp;
class ViewWindow;
class LogSys;
class MtlBase;
class Renderer;
class Texmap;
struct ViewParams;
class RendParams;
class RendProgressCallback;
class Object;

/// The host's version value: release number in bits 16-31 (19000), API and SDK revisions below.
constexpr DWORD HOST_RELEASE = 19000;
constexpr DWORD Get3ZUREVVersion() { return (HOST_RELEASE << 16) | (1u << 8) | 1u; }
/// The release number of a version value.
constexpr DWORD ReleaseOfVersion(DWORD version) { return version >> 16; }

// Unit types of Interface::GetMasterScale.
constexpr int UNITS_INCHES = 0;
constexpr int UNITS_FEET = 1;
constexpr int UNITS_MILES = 2;
constexpr int UNITS_MILLIMETERS = 3;
constexpr int UNITS_CENTIMETERS = 4;
constexpr int UNITS_METERS = 5;
constexpr int UNITS_KILOMETERS = 6;

// System-log entry types.
constexpr DWORD SYSLOG_ERROR = 0x10002;
constexpr DWORD SYSLOG_WARN = 0x10003;
constexpr DWORD SYSLOG_INFO = 0x10004;

/// The host's system log.
class LogSys {
public:
    virtual ~LogSys();
    virtual DWORD LogTypes() { return 0xffffffff; }
    virtual void SetLogTypes(DWORD types) {}
    /// One entry: format and its arguments as FormatHostText (HostText.h) reads them. Text that
    /// may hold a "%" goes in as the argument of a "%s", never as the format.
    virtual void LogEntry(DWORD type, BOOL dialogue, const MCHAR* title, const MCHAR* format, ...) = 0;
};

/// Decides which nodes the viewports show.
class DisplayFilterCallback {
public:
    virtual ~DisplayFilterCallback();
    virtual const MCHAR* GetName() = 0;
    virtual BOOL IsVisible(SClass_ID superClass, Class_ID classId, INode* node) { return 1; }
};

/// Decides which nodes the user can select.
class SelectFilterCallback {
public:
    virtual ~SelectFilterCallback();
    virtual const MCHAR* GetName() = 0;
    virtual DWORD IsFiltered(SClass_ID superClass, Class_ID classId, INode* node) { return 0; }
};

/// Display gamma of the host.
class GammaMgr {
public:
    BOOL IsEnabled() const { return m_enabled ? 1 : 0; }
    float GetDisplayGamma() const { return m_displayGamma; }
    void Enable(BOOL on) { m_enabled = on != 0; }
    void SetDisplayGamma(float gamma) { m_displayGamma = gamma; }

private:
    bool m_enabled = true;
    float m_displayGamma = 2.2f;
};

extern GammaMgr gammaMgr;

/// Told when the host's current time changes (registered with RegisterTimeChangeCallback).
class TimeChangeCallback {
public:
    virtual ~TimeChangeCallback();
    virtual void TimeChanged(TimeValue t) = 0;
};

/// Told each time the host redraws its viewports (registered with RegisterRedrawViewsCallback).
class RedrawViewsCallback {
public:
    virtual ~RedrawViewsCallback();
    virtual void proc(class Interface* host) = 0;
};

class Interface {
public:
    virtual ~Interface();

    // Modes and windows.
    /// The host's main window; null when the host runs without one.
    virtual HWND GetMAXHWnd() = 0;
    /// Whether the host runs as a network render server.
    virtual BOOL IsNetRenderMode() = 0;
    /// Whether the host runs without dialogs (checkServerMode: count server mode as quiet).
    virtual BOOL GetQuietMode(BOOL checkServerMode = 1) = 0;
    /// Windows of plug-ins that the host should treat as its own.
    virtual void RegisterDlgWnd(HWND window) = 0;
    virtual int UnRegisterDlgWnd(HWND window) = 0;
    virtual void RegisterDisplayFilter(DisplayFilterCallback* filter) = 0;
    virtual void UnRegisterDisplayFilter(DisplayFilterCallback* filter) = 0;
    virtual void RegisterSelectFilter(SelectFilterCallback* filter) = 0;
    virtual void UnRegisterSelectFilter(SelectFilterCallback* filter) = 0;
    /// Shows a modal message box (text to the host's output when there are no dialogs).
    virtual void MessageBox(const MCHAR* text, const MCHAR* title) = 0;
    /// The progress display of a long operation on this thread: started with a title (and a bar
    /// when dispBar), moved on in percent, ended. While it shows, the user may ask to cancel
    /// (GetCancel) until SetCancel(0) takes the request back. False when it cannot be shown.
    virtual bool ProgressStart(const MCHAR* title, BOOL dispBar = 1) { return false; }
    virtual void ProgressUpdate(int percent, BOOL showPercent = 1, const MCHAR* title = nullptr) {}
    virtual void ProgressEnd() {}
    virtual BOOL GetCancel() { return 0; }
    virtual void SetCancel(BOOL cancel) {}
    /// The material/map browser over parent (flags: BROWSE_MATSONLY, BROWSE_MAPSONLY): the chosen
    /// material or map (null for "None" or none); cancel when the user closed it. The layer
    /// answers what the host program set (ParamMap2.h, SetBrowserChoice).
    virtual ReferenceTarget* DoMaterialBrowseDlg(HWND parent, DWORD flags, BOOL& newMat, BOOL& cancel);
    /// Gives a new material or map a name no other has had in this process ("Material #n",
    /// "Map #n"), as the material editor names what it creates.
    virtual void AssignNewName(MtlBase* material);
    /// The include/exclude dialog over list; 1 when the user confirmed (the list is then the
    /// edited one), 0 when cancelled.
    virtual BOOL DoExclusionListDialog(ExclList* list, BOOL showShadowOptions = 1) = 0;
    /// How long one scene unit is in the unit type (UNITS_INCHES ... UNITS_KILOMETERS).
    virtual double GetMasterScale(int unitType) = 0;
    /// Lets the host run its queued user-interface work.
    virtual void ProcessEvents() = 0;
    virtual LogSys* Log() = 0;

    // Scene.
    virtual INode* GetRootNode() = 0;
    virtual INode* GetINodeByHandle(ULONG handle) = 0;
    /// The first node of that name (depth first); null when none.
    virtual INode* GetINodeByName(const MCHAR* name) = 0;
    virtual INode* CreateObjectNode(Object* object, const MCHAR* name = nullptr) = 0;
    virtual TimeValue GetTime() = 0;
    /// Sets the current time; the time-change callbacks hear of a change.
    virtual void SetTime(TimeValue t) = 0;
    /// Callbacks told of time changes and viewport redraws; registering one twice keeps one entry.
    virtual void RegisterTimeChangeCallback(TimeChangeCallback* callback) {}
    virtual void UnRegisterTimeChangeCallback(TimeChangeCallback* callback) {}
    virtual void RegisterRedrawViewsCallback(RedrawViewsCallback* callback) {}
    virtual void UnRegisterRedrawViewsCallback(RedrawViewsCallback* callback) {}
    /// Deletes a node of the scene with its children: NOTIFY_SCENE_PRE_DELETED_NODE for each
    /// (call parameter: the node), then its dependents hear REFMSG_TARGET_DELETED.
    virtual void DeleteNode(INode* node, BOOL redraw = 1) {}
    /// The animation range (the active time segment): frames 0 to 100 unless set.
    virtual Interval GetAnimRange() { return Interval(0, 100 * GetTicksPerFrame()); }
    /// Takes a range that starts before it ends; others are ignored.
    virtual void SetAnimRange(Interval range) {}
    virtual const MCHAR* GetCurFileName() = 0;
    virtual const MCHAR* GetCurFilePath() = 0;
    /// Saves the scene; 0 on failure.
    virtual int SaveToFile(const MCHAR* path, BOOL useNewFile = 0, BOOL quiet = 0) = 0;
    /// Opens a scene file, replacing the scene; 0 on failure (the scene stays).
    virtual int LoadFromFile(const MCHAR* path) = 0;
    /// The reason the last save or open failed.
    virtual const MCHAR* GetLastFileError() = 0;

    // Selection.
    virtual int GetSelNodeCount() = 0;
    virtual INode* GetSelNode(int i) = 0;
    virtual void SelectNodeTab(INodeTab& nodes, BOOL select, BOOL redraw = 1) = 0;
    virtual void ClearNodeSelection(BOOL redraw = 1) = 0;

    // Rendering.
    virtual int GetRendWidth() = 0;
    virtual int GetRendHeight() = 0;
    virtual void SetRendWidth(int width) = 0;
    virtual void SetRendHeight(int height) = 0;
    /// Whether the host wants a rendered-frame window.
    virtual BOOL GetRendShowVFB() = 0;
    virtual BOOL GetRendHidden() = 0;
    virtual BOOL GetRendAtmosphere() = 0;
    virtual BOOL GetRendDisplacement() = 0;
    /// Tells the host that a renderer saw its render options change.
    virtual void RenderOptionsChanged() {}
    /// The area to render: 0 the view, 1 selected, 2 region, 3 crop, 4 blow-up, 5 blow-up by
    /// selection, 6 region by selection (the active viewport's rectangles, ViewExp13).
    virtual int GetRenderType() { return 0; }
    virtual void SetRenderType(int areaMode) {}
    /// The render output (file name and format).
    virtual BitmapInfo& GetRendFileBI() = 0;
    /// The current (production) renderer; with create, the host makes one when there is none.
    virtual Renderer* GetCurrentRenderer(bool create = true) = 0;
    virtual Renderer* GetProductionRenderer(bool create = true) = 0;
    /// The renderer of a render setting (0 production).
    virtual Renderer* GetRenderer(int renderSetting, bool create = true) = 0;
    /// The renderer in use for rendering now (the material browser's filter asks it).
    virtual Renderer* GetRendererInUse(bool create = true) = 0;
    virtual void AssignCurRenderer(Renderer* renderer) = 0;
    /// Asks a running render to stop.
    virtual void AbortRender() = 0;
    /// Renders one frame at t with the current renderer through the given view node (null: the
    /// active viewport's camera, or the viewport's own view when it has none); the image goes to
    /// the render output when it is set, unless the renderer exported the frame's scene instead
    /// (FrameRendParams::exportedScene). 0 when the renderer fails or the progress callback
    /// answered abort (nothing is written then); 1 on success.
    virtual int RenderOneFrame(TimeValue t, INode* viewNode = nullptr, RendProgressCallback* progress = nullptr) = 0;

    // Environment.
    virtual Texmap* GetEnvironmentMap() = 0;
    virtual void SetEnvironmentMap(Texmap* map) = 0;
    virtual BOOL GetUseEnvironmentMap() = 0;
    virtual void SetUseEnvironmentMap(BOOL use) = 0;
    virtual Point3 GetBackGround(TimeValue t, Interval& valid) = 0;
    virtual void SetBackGround(TimeValue t, const Point3& colour) = 0;
    virtual int NumAtmospheric() { return 0; }
    virtual ReferenceTarget* GetAtmospheric(int i) { return nullptr; }
    /// The shadow generator of lights that use the global shadow settings; null for none.
    virtual ShadowType* GetGlobalShadowGenerator() { return nullptr; }
    /// The render elements of the render settings (0: production).
    virtual IRenderElementMgr* GetRenderElementMgr(int renderSetting) { return nullptr; }

    // Viewports.
    /// The active viewport's view; null when there is none.
    virtual ViewExp* GetActiveViewExp() { return nullptr; }
    /// Lists an extended view; the caller keeps it alive until it unregisters it.
    virtual void RegisterViewWindow(ViewWindow* view) {}
    virtual void UnRegisterViewWindow(ViewWindow* view) {}
    /// The viewport's menu at a client point of the window.
    virtual void PutUpViewMenu(HWND window, int x, int y) {}
    /// Switches the host's keyboard shortcuts off and on (a window that takes keys itself).
    virtual void DisableAccelerators() {}
    virtual void EnableAccelerators() {}
};

using Interface7 = Interface;
using Interface10 = Interface;
using Interface11 = Interface;
using Interface12 = Interface;
using Interface14 = Interface;

/// The host's core interface; null before the host installed it.
Interface* GetCOREInterface();
inline Interface7* GetCOREInterface7() { return GetCOREInterface(); }
inline Interface10* GetCOREInterface10() { return GetCOREInterface(); }
inline Interface11* GetCOREInterface11() { return GetCOREInterface(); }
inline Interface12* GetCOREInterface12() { return GetCOREInterface(); }
inline Interface14* GetCOREInterface14() { return GetCOREInterface(); }
/// The host program installs its implementation (null uninstalls it).
void SetCOREInterface(Interface* coreInterface);

} // namespace Velmix::Host

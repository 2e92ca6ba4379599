#pragma once
// The headless host: the core interface over one scene (root node, renderer, environment),
// selection, time, render settings, system log, message boxes, registered filters and windows,
// the material-browser filter manager, the loaded plug-ins and the host's own published
// functions ("fakehost"). The programs fakehost and fakehostcmd run one of these.
//
// Thread rules: the user-interface thread (the one that made it), except Log() entries.

#include "base/io/FilePath.h"
#include "host/app/Interface.h"
#include "host/app/PluginLoader.h"
#include "host/materials/Bitmap.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/Viewports.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmix::Host {

class HostMtlEditor;
class HostRollupWindow;
class ToneOperator;

/// One scripted mouse event of a creation or a pick: a press (point), a move or an abort, at a
/// screen point of the active viewport.
struct MouseEvent {
    enum Kind { POINT, MOVE, ABORT };
    Kind kind = POINT;
    IPoint2 at;
};

class HostApplication : public IObjParam {
public:
    struct Options {
        /// The host's plug-in configuration folder (the bitmap manager's folder 9).
        FilePath configDirectory;
        /// No dialogs: message boxes and the system log's dialogue flag only print.
        bool quiet = true;
        /// Runs as a network render server.
        bool netRender = false;
        /// Where system-log entries and message boxes go besides memory (null: nowhere).
        std::FILE* output = stderr;
    };

    explicit HostApplication(const Options& options);
    /// Shuts down: notification 73, the scene deleted, the plug-ins unloaded.
    ~HostApplication() override;

    // Interface.
    HWND GetMAXHWnd() override { return nullptr; }
    BOOL IsNetRenderMode() override { return m_options.netRender ? 1 : 0; }
    BOOL GetQuietMode(BOOL checkServerMode = 1) override;
    void RegisterDlgWnd(HWND window) override;
    int UnRegisterDlgWnd(HWND window) override;
    void RegisterDisplayFilter(DisplayFilterCallback* filter) override;
    void UnRegisterDisplayFilter(DisplayFilterCallback* filter) override;
    void RegisterSelectFilter(SelectFilterCallback* filter) override;
    void UnRegisterSelectFilter(SelectFilterCallback* filter) override;
    void MessageBox(const MCHAR* text, const MCHAR* title) override;
    BOOL DoExclusionListDialog(ExclList* list, BOOL showShadowOptions = 1) override;
    /// Scene units are millimetres.
    double GetMasterScale(int unitType) override;
    bool ProgressStart(const MCHAR* title, BOOL dispBar = 1) override;
    void ProgressUpdate(int percent, BOOL showPercent = 1, const MCHAR* title = nullptr) override;
    void ProgressEnd() override;
    BOOL GetCancel() override { return m_cancel ? 1 : 0; }
    void SetCancel(BOOL cancel) override { m_cancel = cancel != 0; }
    /// What the progress display showed: its title, whether it is showing, every percent it was
    /// moved to since it started.
    struct Progress {
        MSTR title;
        bool showing = false;
        std::vector<int> percents;
    };
    const Progress& progress() const { return m_progress; }
    /// The user asks to cancel once the progress display reaches percent (a negative value: never).
    void cancelProgressAt(int percent) { m_cancelAt = percent; }
    /// Sets the system unit (millimetres per scene unit; 1 unless set) and, when it changed,
    /// tells the NOTIFY_UNITS_CHANGE callbacks. A value that is not positive and finite is
    /// ignored.
    void setUnitScale(double millimetresPerUnit);
    void ProcessEvents() override;
    LogSys* Log() override;

    INode* GetRootNode() override { return m_root; }
    INode* GetINodeByHandle(ULONG handle) override;
    INode* GetINodeByName(const MCHAR* name) override;
    INode* CreateObjectNode(Object* object, const MCHAR* name = nullptr) override;
    TimeValue GetTime() override { return m_time; }
    void SetTime(TimeValue t) override;
    void RegisterTimeChangeCallback(TimeChangeCallback* callback) override;
    void UnRegisterTimeChangeCallback(TimeChangeCallback* callback) override;
    void RegisterRedrawViewsCallback(RedrawViewsCallback* callback) override;
    void UnRegisterRedrawViewsCallback(RedrawViewsCallback* callback) override;
    void DeleteNode(INode* node, BOOL redraw = 1) override;
    /// Runs after the queued work each time the host processes its events (a scripted user
    /// acting while a render keeps the host responsive); empty: none. Not run re-entrantly.
    void setIdleHook(std::function<void()> hook) { m_idleHook = std::move(hook); }
    Interval GetAnimRange() override { return m_animRange; }
    void SetAnimRange(Interval range) override {
        if (range.Start() < range.End()) {
            m_animRange = range;
        }
    }
    const MCHAR* GetCurFileName() override { return m_fileName.c_str(); }
    const MCHAR* GetCurFilePath() override { return m_filePath.c_str(); }
    int SaveToFile(const MCHAR* path, BOOL useNewFile = 0, BOOL quiet = 0) override;
    int LoadFromFile(const MCHAR* path) override;
    const MCHAR* GetLastFileError() override { return m_lastFileError.c_str(); }

    int GetSelNodeCount() override;
    INode* GetSelNode(int i) override;
    void SelectNodeTab(INodeTab& nodes, BOOL select, BOOL redraw = 1) override;
    void ClearNodeSelection(BOOL redraw = 1) override;

    int GetRendWidth() override { return m_renderWidth; }
    int GetRendHeight() override { return m_renderHeight; }
    void SetRendWidth(int width) override { m_renderWidth = width; }
    void SetRendHeight(int height) override { m_renderHeight = height; }
    BOOL GetRendShowVFB() override { return m_showVfb ? 1 : 0; }
    BOOL GetRendHidden() override { return 0; }
    BOOL GetRendAtmosphere() override { return 1; }
    BOOL GetRendDisplacement() override { return 1; }
    BitmapInfo& GetRendFileBI() override { return m_output; }
    int GetRenderType() override { return m_areaMode; }
    void SetRenderType(int areaMode) override { m_areaMode = areaMode; }
    Renderer* GetCurrentRenderer(bool create = true) override;
    Renderer* GetProductionRenderer(bool create = true) override { return GetCurrentRenderer(create); }
    Renderer* GetRenderer(int renderSetting, bool create = true) override { return GetCurrentRenderer(create); }
    Renderer* GetRendererInUse(bool create = true) override { return GetCurrentRenderer(create); }
    void AssignCurRenderer(Renderer* renderer) override;
    void AbortRender() override { m_abortRequested = true; }
    int RenderOneFrame(TimeValue t, INode* viewNode = nullptr, RendProgressCallback* progress = nullptr) override;
    /// The files the next RenderOneFrame would write that cannot be written (Bitmap::CanWrite),
    /// each as "render output FILE: REASON" or "render element output FILE: REASON": the
    /// command-line renderer checks them before it renders a frame. (RenderOneFrame itself cannot
    /// refuse them first: a renderer that exports the frame's scene writes no image.)
    std::vector<MSTR> UnwritableRenderOutputs();
    /// The scene file the last frame of RenderOneFrame was exported to instead of rendered; empty
    /// after a rendered frame.
    const MSTR& LastFrameExport() const { return m_lastFrameExport; }

    Texmap* GetEnvironmentMap() override;
    void SetEnvironmentMap(Texmap* map) override;
    BOOL GetUseEnvironmentMap() override { return m_useEnvironmentMap ? 1 : 0; }
    void SetUseEnvironmentMap(BOOL use) override { m_useEnvironmentMap = use != 0; }
    Point3 GetBackGround(TimeValue t, Interval& valid) override { return m_background; }
    void SetBackGround(TimeValue t, const Point3& colour) override { m_background = colour; }
    int NumAtmospheric() override { return int(m_atmospherics.size()); }
    ReferenceTarget* GetAtmospheric(int i) override;
    IRenderElementMgr* GetRenderElementMgr(int renderSetting) override;
    ViewExp* GetActiveViewExp() override { return &m_viewport; }
    void RegisterViewWindow(ViewWindow* view) override;
    void UnRegisterViewWindow(ViewWindow* view) override;
    void PutUpViewMenu(HWND window, int x, int y) override { ++m_viewMenus; }
    void DisableAccelerators() override { m_acceleratorsEnabled = false; }
    void EnableAccelerators() override { m_acceleratorsEnabled = true; }

    // IObjParam: the command panel, pick modes and redraws.
    HWND AddRollupPage(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title, LPARAM param = 0,
                       DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) override;
    void DeleteRollupPage(HWND page) override;
    IRollupWindow* GetCommandPanelRollup() override;
    void SetPickMode(PickModeCallback* mode) override;
    void ClearPickMode() override;
    PickModeCallback* GetCurPickMode() override { return m_pickMode; }
    /// Draws the scene into the active viewport's recording.
    void RedrawViews(TimeValue t, DWORD flags = 0, ReferenceTarget* change = nullptr) override;

    // The host's own.
    const Options& options() const { return m_options; }
    PluginManager& plugins() { return m_plugins; }
    /// Loads a plug-in library; false with the reason written to the output.
    bool loadPlugin(const FilePath& path, MSTR& error);
    /// Empties the scene (notification 5 first).
    void resetScene();
    void setShowVfb(bool show) { m_showVfb = show; }
    void setNetRender(bool on) { m_options.netRender = on; }
    void setQuiet(bool on) { m_options.quiet = on; }
    /// What the include/exclude dialog does (the layer has no dialogs): edits the list and
    /// answers whether the user confirmed. Without one the dialog is cancelled.
    void setExclusionDialog(std::function<bool(ExclList&)> answer) { m_exclusionDialog = std::move(answer); }
    /// The render's exposure control, handed to renderers with every frame (null: none); the
    /// host keeps it and deletes the one it replaces.
    void setExposureControl(ToneOperator* control);
    ToneOperator* exposureControl() const { return m_exposureControl; }
    /// A renderer of the class with that internal or class name, made current; false when none.
    bool assignRendererByName(const MSTR& name);
    /// The system log's last entries ("title [kind]: text"), oldest first: the last LOG_LINES_KEPT
    /// of them (every entry is printed as it is made).
    std::vector<MSTR> logLines() const;
    static constexpr std::size_t LOG_LINES_KEPT = 2000;
    /// Entries made so far, the ones no longer kept included.
    std::size_t logLineCount() const;
    /// The kept entries from the one of that number on (logLineCount before they were made).
    std::vector<MSTR> logLinesSince(std::size_t number) const;
    std::vector<MSTR> messageBoxes() const { return m_messageBoxes; }
    int registeredWindowCount() const { return int(m_windows.size()); }
    int displayFilterCount() const { return int(m_displayFilters.size()); }
    int selectFilterCount() const { return int(m_selectFilters.size()); }
    /// The lines "superclass class-id name (module)" of every listed class.
    std::vector<MSTR> classLines() const;
    /// Adds an atmospheric effect to the scene (not saved with it); the host keeps it.
    void addAtmospheric(ReferenceTarget* effect);
    /// Removes every atmospheric effect (those nothing else holds are deleted).
    void clearAtmospherics();
    /// The active viewport, for the program to set up.
    HostViewport& viewport() { return m_viewport; }
    /// Shows the registered extended view of that name in the active viewport (a child window of
    /// the given client size); null when no such view exists or it cannot be made.
    HWND openExtendedView(const MSTR& name, int width, int height);
    /// Switches the viewport back, destroying the extended view's window.
    void closeExtendedView();
    HWND extendedViewWindow() const { return m_extendedWindow; }
    /// The names of the registered extended views, in registration order.
    std::vector<MSTR> extendedViewNames() const;
    int viewMenuCount() const { return m_viewMenus; }
    bool acceleratorsEnabled() const { return m_acceleratorsEnabled; }

    // The user interface (stage D).
    /// The command panel's rollups.
    HostRollupWindow& commandPanel();
    /// Opens the object's parameters in the command panel (the one edited before is closed).
    void editInCommandPanel(Animatable* object);
    /// Closes the command panel's object.
    void endCommandPanelEdit();
    Animatable* commandPanelObject() const { return m_panelObject; }
    HostMtlEditor& materialEditor();
    /// Creates an object of the class by mouse as a user does in the active viewport: the
    /// object's creation callback gets the events (press, moves, press ...); a node holds it with
    /// the callback's transform. CREATE_STOP ends it (the node); CREATE_ABORT, an abort event or
    /// running out of events while the callback continues removes it. Null with error set when
    /// nothing was created.
    INode* createByMouse(ClassDesc* desc, const std::vector<MouseEvent>& events, MSTR& error);
    /// A click of the current pick mode at a screen point; false when no mode is on or nothing
    /// pickable is there. The mode ends when its Pick answers so.
    bool pickAt(IPoint2 at);
    /// A click that selects at a screen point (outside pick modes): the selection becomes the
    /// node hit there, with its target when the click was on the line to it (PickSelection);
    /// cleared when nothing is hit. Returns the selected nodes.
    INodeTab selectAt(IPoint2 at);

private:
    class SceneHolder;
    class SystemLog;
    class FilterManager;
    class Published;
    class EffectHolder;

    void takeScene(struct SceneContents& scene);
    void print(const MSTR& line);

    Options m_options;
    PluginManager m_plugins;
    INode* m_root = nullptr;
    std::unique_ptr<SceneHolder> m_holder;
    std::unique_ptr<SystemLog> m_log;
    std::unique_ptr<FilterManager> m_filterManager;
    std::unique_ptr<Published> m_published;
    std::vector<ULONG> m_selection;
    std::vector<HWND> m_windows;
    std::vector<DisplayFilterCallback*> m_displayFilters;
    std::vector<SelectFilterCallback*> m_selectFilters;
    std::vector<MSTR> m_messageBoxes;
    std::function<bool(ExclList&)> m_exclusionDialog;
    ToneOperator* m_exposureControl = nullptr;
    TimeValue m_time = 0;
    std::vector<TimeChangeCallback*> m_timeCallbacks;
    std::vector<RedrawViewsCallback*> m_redrawCallbacks;
    std::function<void()> m_idleHook;
    bool m_inIdleHook = false;
    Interval m_animRange{0, 100 * GetTicksPerFrame()};
    double m_millimetresPerUnit = 1.0;
    Progress m_progress;
    bool m_cancel = false;
    int m_cancelAt = -1;
    MSTR m_fileName;
    MSTR m_filePath;
    MSTR m_lastFileError;
    int m_renderWidth = 640;
    int m_renderHeight = 480;
    int m_areaMode = 0;
    MSTR m_lastFrameExport;
    bool m_showVfb = true;
    bool m_useEnvironmentMap = false;
    bool m_abortRequested = false;
    Point3 m_background;
    BitmapInfo m_output;
    std::vector<ReferenceTarget*> m_atmospherics;
    std::unique_ptr<EffectHolder> m_effects;
    IRenderElementMgr* m_renderElements = nullptr;
    HostViewport m_viewport;
    std::vector<ViewWindow*> m_viewWindows;
    ViewWindow* m_extendedView = nullptr;
    HWND m_viewportWindow = nullptr;
    HWND m_extendedWindow = nullptr;
    int m_viewMenus = 0;
    bool m_acceleratorsEnabled = true;
    std::unique_ptr<HostRollupWindow> m_commandPanel;
    std::unique_ptr<HostMtlEditor> m_mtlEditor;
    Animatable* m_panelObject = nullptr;
    PickModeCallback* m_pickMode = nullptr;
};

/// Registers the layer's own classes in the class directory (nodes, parameter blocks, meshes,
/// derived objects, the camera, controllers and the default renderer). Safe to call twice.
void RegisterBuiltinClasses();

} // namespace Velmix::Host

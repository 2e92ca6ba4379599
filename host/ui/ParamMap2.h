#pragma once
// Parameter maps: the controls of a rollout bound to the parameters of a block. A map is made
// for one rollout of a block's descriptor (ParamRollout) from its dialog template; every
// parameter whose control lives in that rollout (ParamDef::mapId, ctrlType, ctrlIds) shows its
// value, and a user's change of the control writes the parameter at the map's time (with its
// dimension: a percent shows 100 for a stored 1; an angle shows degrees of stored radians).
// Writes to the block from anywhere update the controls of every map on it. Map and material
// buttons take drops of maps and materials (a drop between two slots of one block instances,
// copies or swaps them as the drop choice says), node buttons pick nodes, file buttons ask for a
// file through the host's file dialog (HostFileDialogs).
//
// The automatic user interface: ClassDesc2::CreateParamDlgs (material editor) and
// ClassDesc2::BeginEditParams (command panel) make one map per rollout of every block descriptor
// marked P_AUTO_UI; a user procedure (ParamMap2UserDlgProc) sees the rollout's messages after the
// map handled them, with WM_PAINT where plug-ins apply their enabling rules.
//
// Thread rules: the user-interface thread.

#include "host/app/Interface.h"
#include "host/materials/MtlBrowserFilter.h"
#include "host/objects/ParamBlock2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/RollupWindow.h"

#include <functional>
#include <vector>

namespace Velmix::Host {

class IMtlParams;
class IObjParam;
class IParamMap2;
class Mtl;
class MtlBase;
class Texmap;

/// How a parameter's stored value is shown.
class ParamDimension {
public:
    virtual ~ParamDimension();
    /// Stored to shown.
    virtual float Convert(float value) { return value; }
    /// Shown to stored.
    virtual float UnConvert(float value) { return value; }
};
extern ParamDimension* defaultDim;
extern ParamDimension* stdPercentDim;
extern ParamDimension* stdAngleDim;
extern ParamDimension* stdWorldDim;

/// Decides which values a node parameter takes.
class PBValidator {
public:
    virtual ~PBValidator();
    virtual BOOL Validate(PB2Value& value) = 0;
};

/// A plug-in's procedure for a rollout of a parameter map.
class ParamMap2UserDlgProc {
public:
    virtual ~ParamMap2UserDlgProc();
    /// The rollout's messages; t the map's time.
    virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    /// The map ends (or replaces the procedure).
    virtual void DeleteThis() = 0;
    virtual void SetThing(ReferenceTarget* thing) {}
    virtual void Update(TimeValue t) {}
    virtual void SetParamBlock(IParamBlock2* block) {}
};

class IParamMap2 {
public:
    virtual ~IParamMap2();
    virtual HWND GetHWnd() = 0;
    virtual IParamBlock2* GetParamBlock() = 0;
    /// Binds the map to another block of the same descriptor (the controls show its values).
    virtual void SetParamBlock(IParamBlock2* block) = 0;
    virtual MapID GetMapID() = 0;
    virtual ParamBlockDesc2* GetDesc() = 0;
    /// Replaces the user procedure (the old one's DeleteThis runs); a new one receives
    /// WM_INITDIALOG at once when the rollout exists.
    virtual void SetUserDlgProc(ParamMap2UserDlgProc* procedure = nullptr) = 0;
    virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
    /// Shows the values again (all, or one parameter's controls).
    virtual void Invalidate() = 0;
    virtual void Invalidate(ParamID id, int tabIndex = -1) = 0;
    /// Enables, shows or retitles a parameter's controls (tabIndex -1: every entry).
    virtual void Enable(ParamID id, BOOL onOff, int tabIndex = -1) = 0;
    virtual void Show(ParamID id, BOOL showHide, int tabIndex = -1) = 0;
    virtual void SetText(ParamID id, const MCHAR* text, int tabIndex = -1) = 0;
    virtual void SetTooltip(ParamID id, BOOL onOff, const MCHAR* text, int tabIndex = -1) = 0;
    virtual TimeValue GetTime() = 0;
    virtual void SetTime(TimeValue t) = 0;
    /// Sends WM_PAINT through the map (enabling rules of the user procedure).
    virtual void RedrawViews(TimeValue t) {}
};

/// The editor dialog a material or map gives the material editor.
class ParamDlg {
public:
    virtual ~ParamDlg();
    virtual Class_ID ClassID() = 0;
    virtual void SetThing(ReferenceTarget* thing) = 0;
    virtual ReferenceTarget* GetThing() = 0;
    virtual void SetTime(TimeValue t) = 0;
    virtual void ReloadDialog() = 0;
    /// Ends the dialog: its rollouts go.
    virtual void DeleteThis() = 0;
    virtual void ActivateDlg(BOOL onOff) = 0;
    virtual int FindSubTexFromHWND(HWND window) { return -1; }
    virtual int FindSubMtlFromHWND(HWND window) { return -1; }
};

/// The automatic editor dialog: one map per rollout, plus dialogs added to it.
class IAutoMParamDlg : public ParamDlg {
public:
    virtual int NumDlgs() = 0;
    virtual ParamDlg* GetDlg(int i) = 0;
    /// Adds a dialog that ends with this one (a map's coordinate generator).
    virtual void AddDlg(ParamDlg* dialog) = 0;
    virtual int NumMaps() = 0;
    virtual IParamMap2* GetMap(int i) = 0;
};

/// The material editor as materials and maps see it.
class IMtlParams {
public:
    virtual ~IMtlParams();
    virtual HWND AddRollupPage(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title,
                               LPARAM param = 0, DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
    virtual void DeleteRollupPage(HWND page) = 0;
    virtual IRollupWindow* GetMtlEditorRollup() = 0;
    virtual TimeValue GetTime() = 0;
    /// The edited material changed (the sample is redrawn).
    virtual void MtlChanged() = 0;
    virtual BOOL IsRollupPanelOpen(HWND page) = 0;
};

/// A map of one rollout into a rollup window (the material editor's through imp, the command
/// panel's through ip, or any rollup window). Null when the template is unknown.
IParamMap2* CreateMParamMap2(IParamBlock2* block, IMtlParams* imp, HINSTANCE module, int templateId,
                             const MCHAR* title, DWORD flags, ParamMap2UserDlgProc* procedure = nullptr);
/// category places the page among the command panel's rollouts (RollupWindow.h).
IParamMap2* CreateCPParamMap2(IParamBlock2* block, IObjParam* ip, HINSTANCE module, int templateId,
                              const MCHAR* title, DWORD flags, ParamMap2UserDlgProc* procedure = nullptr,
                              int category = ROLLUP_CAT_STANDARD);
IParamMap2* CreateRParamMap2(IParamBlock2* block, IRollupWindow* rollup, HINSTANCE module, int templateId,
                             const MCHAR* title, DWORD flags, ParamMap2UserDlgProc* procedure = nullptr);
/// The same for the rollout id of the block's descriptor (its template, title and flags).
IParamMap2* CreateRollupParamMap2(IParamBlock2* block, IRollupWindow* rollup, HINSTANCE module, MapID id);
/// Ends a map: its rollout page is deleted and its procedure's DeleteThis runs.
void DestroyMParamMap2(IParamMap2* map);
void DestroyCPParamMap2(IParamMap2* map);
void DestroyRParamMap2(IParamMap2* map);
/// Live maps (for tests).
int LiveParamMapCount();

/// The material/map browser as the layer answers it: the object a user would choose, set by the
/// host program (null: the user cancels). flags name what may be chosen.
void SetBrowserChoice(std::function<ReferenceTarget*(DWORD flags)> choice);
/// What the browser gives; cancelled when the user closed it without choice.
ReferenceTarget* BrowseForMtlOrMap(DWORD flags, bool& cancelled);

/// What file dialogs answer (the program's chosen file; empty: cancelled).
void SetFileDialogChoice(std::function<MSTR(const MSTR& title, const MSTR& filter, bool save)> choice);
MSTR AskForFile(const MSTR& title, const MSTR& filter, bool save);
/// What dialogs that open several files answer (the program's chosen files; none: cancelled).
void SetFilesDialogChoice(std::function<std::vector<MSTR>(const MSTR& title, const MSTR& filter)> choice);
std::vector<MSTR> AskForFiles(const MSTR& title, const MSTR& filter);

} // namespace Velmix::Host

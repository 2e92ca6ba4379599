#pragma once
// The command panel and the viewport modes as objects being edited or created see them: the
// host's IObjParam (an Interface with the command panel's rollup window, pick modes and viewport
// redraws), pick-mode callbacks with their node filters, and the mouse callback of creation.
//
// Thread rules: the user-interface thread.

#include "host/app/Interface.h"
#include "host/ui/RollupWindow.h"

namespace Velmix::Host {

class INode;
class ViewExp;

/// Decides which nodes a pick takes.
class PickNodeCallback {
public:
    virtual ~PickNodeCallback();
    virtual BOOL Filter(INode* node) = 0;
};

/// A pick mode: the host asks it to hit test under the cursor and hands it the pick.
class PickModeCallback {
public:
    virtual ~PickModeCallback();
    /// Whether something pickable is under m (the callback usually asks vpt->PickNode).
    virtual BOOL HitTest(IObjParam* ip, HWND window, ViewExp* vpt, IPoint2 m, int flags) = 0;
    /// The user picked at the last hit test; TRUE ends the mode.
    virtual BOOL Pick(IObjParam* ip, ViewExp* vpt) = 0;
    /// A right click; TRUE ends the mode.
    virtual BOOL RightClick(IObjParam* ip, ViewExp* vpt) { return 1; }
    virtual void EnterMode(IObjParam* ip) {}
    virtual void ExitMode(IObjParam* ip) {}
    virtual PickNodeCallback* GetFilter() { return nullptr; }
    virtual BOOL AllowMultiSelect() { return 0; }
};

// Mouse messages of creation callbacks.
constexpr int MOUSE_ABORT = 0;
constexpr int MOUSE_IDLE = 1;
constexpr int MOUSE_POINT = 2;
constexpr int MOUSE_MOVE = 3;
constexpr int MOUSE_DBLCLICK = 4;
constexpr int MOUSE_INIT = 5;
constexpr int MOUSE_UNINIT = 6;
constexpr int MOUSE_FREEMOVE = 7;
constexpr int MOUSE_KEYBOARD = 8;
constexpr int MOUSE_PROPCLICK = 9;
constexpr int MOUSE_SNAPCLICK = 10;
// Answers of creation callbacks.
constexpr int CREATE_CONTINUE = 1;
constexpr int CREATE_STOP = 0;
constexpr int CREATE_ABORT = -1;
// Snap flags of ViewExp::SnapPoint.
constexpr DWORD SNAP_IN_3D = 0x0;
constexpr DWORD SNAP_IN_PLANE = 0x1;

/// Creation by mouse: the host calls proc for every mouse message while the user creates.
/// point counts the presses; mat is the new node's transform (relative to the construction
/// plane) that the callback places.
class CreateMouseCallBack {
public:
    virtual ~CreateMouseCallBack();
    virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
    virtual int override(int mode) { return mode; }
    virtual BOOL TolerateOrthoMode() { return 0; }
};

/// The command panel's interface to objects being edited.
class IObjParam : public Interface {
public:
    /// A page in the command panel; its dialog.
    virtual HWND AddRollupPage(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title,
                               LPARAM param = 0, DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
    virtual void DeleteRollupPage(HWND page) = 0;
    virtual IRollupWindow* GetCommandPanelRollup() = 0;
    /// Enters a pick mode (the current one is left first).
    virtual void SetPickMode(PickModeCallback* mode) = 0;
    virtual void ClearPickMode() = 0;
    virtual PickModeCallback* GetCurPickMode() = 0;
    /// Redraws the viewports at t.
    virtual void RedrawViews(TimeValue t, DWORD flags = 0, ReferenceTarget* change = nullptr) = 0;
};

inline IObjParam* GetCOREInterfaceAsObjParam() { return dynamic_cast<IObjParam*>(GetCOREInterface()); }

} // namespace Velmix::Host

#pragma once
// The host's custom controls as plug-ins see them: spinners linked to edits, custom edits,
// custom buttons (push or check type, with right-click notification and a drag-and-drop manager),
// colour swatches; and drag and drop of materials and maps between controls (DADMgr). A control
// holds its value, limits, text and enabled state; it is reached from its window with GetISpinner,
// GetICustEdit, GetICustButton and GetIColorSwatch, and given back with the matching Release
// (the interface stays usable until then, even after its window is gone, and then does nothing).
//
// Notifications to the control's parent, as plug-in dialog procedures expect them:
//   spinner changed by the user  CC_SPINNER_CHANGE (wParam: id, high word 1 while dragging;
//                                 lParam: the ISpinnerControl), then CC_SPINNER_BUTTONUP
//                                 (high word 1: accepted)
//   custom edit Enter             WM_CUSTEDIT_ENTER (wParam: id; lParam: the edit's window)
//   custom button click           WM_COMMAND (id, BN_CLICKED); a right click, when switched on,
//                                 WM_COMMAND (id, BN_RIGHTCLICK)
//   colour swatch set             CC_COLOR_CHANGE (wParam: id, high word 1 when final; lParam:
//                                 the IColorSwatch)
//
// Thread rules: the user-interface thread.

#include "host/objects/Animatable.h"
#include "host/objects/HostMath.h"
#include "host/ui/Dialogs.h"

namespace Velmix::Host {

class ReferenceTarget;

constexpr UINT CC_SPINNER_CHANGE = WM_USER + 600;
constexpr UINT CC_SPINNER_BUTTONDOWN = WM_USER + 601;
constexpr UINT CC_SPINNER_BUTTONUP = WM_USER + 603;
constexpr UINT CC_COLOR_CHANGE = WM_USER + 611;
constexpr UINT WM_CUSTEDIT_ENTER = WM_USER + 685;
constexpr int BN_RIGHTCLICK = 8183;
/// Posted to the material editor: step into sub-map wParam of the material in lParam.
constexpr UINT WM_TEXMAP_BUTTON = 0x4402;

using COLORREF = DWORD;
constexpr COLORREF RGB(int r, int g, int b) { return COLORREF(r & 0xff) | (COLORREF(g & 0xff) << 8) | (COLORREF(b & 0xff) << 16); }
constexpr int GetRValue(COLORREF c) { return int(c & 0xff); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xff); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xff); }

struct POINT {
    int x = 0;
    int y = 0;
};

/// What every custom control offers.
class ICustomControl {
public:
    virtual ~ICustomControl();
    virtual HWND GetHwnd() = 0;
    virtual void Enable(BOOL onOff = 1) = 0;
    virtual void Disable() { Enable(0); }
    virtual BOOL IsEnabled() = 0;
    /// Enables the control exactly when sub-animatable subNum of owner may be edited (the layer
    /// locks nothing, so it enables the control when owner exists).
    virtual void UpdateEnableState(Animatable* owner, int subNum) = 0;
    /// The control's tooltip (shown in drawings, not otherwise).
    virtual void SetTooltip(bool enable, const MCHAR* text) = 0;
};

enum EditSpinnerType : int {
    EDITTYPE_INT = 0,
    EDITTYPE_FLOAT = 1,
    EDITTYPE_UNIVERSE = 2,
    EDITTYPE_POS_INT = 3,
    EDITTYPE_POS_FLOAT = 4,
    EDITTYPE_POS_UNIVERSE = 5,
    EDITTYPE_TIME = 6,
};

class ISpinnerControl : public ICustomControl {
public:
    virtual float GetFVal() = 0;
    virtual int GetIVal() = 0;
    virtual void SetAutoScale(BOOL on = 1) = 0;
    /// The value step of one drag unit (automatic scaling off).
    virtual void SetScale(float scale) = 0;
    /// Sets the value (clamped to the limits); notify sends CC_SPINNER_CHANGE.
    virtual void SetValue(int value, int notify) = 0;
    virtual void SetValue(float value, int notify) = 0;
    virtual void SetLimits(int min, int max, int limitCurrent = 1) = 0;
    virtual void SetLimits(float min, float max, int limitCurrent = 1) = 0;
    /// The edit that shows the value; its text follows the value and Enter in it sets the value.
    virtual void LinkToEdit(HWND edit, EditSpinnerType type) = 0;
    /// What a right click resets the value to.
    virtual void SetResetValue(float value) = 0;
    virtual void SetResetValue(int value) = 0;
    /// Shows "" instead of the value (several objects with different values).
    virtual void SetIndeterminate(BOOL on = 1) = 0;
    virtual BOOL IsIndeterminate() = 0;
    /// Shown keyed (animated at the current time).
    virtual void SetKeyBrackets(BOOL on) = 0;
    // The layer's own: what the control holds.
    virtual float MinFloat() = 0;
    virtual float MaxFloat() = 0;
    virtual bool IntegerMode() = 0;
    virtual EditSpinnerType EditType() = 0;
    virtual HWND LinkedEdit() = 0;
};

class ICustEdit : public ICustomControl {
public:
    virtual void GetText(MCHAR* buffer, int size) = 0;
    virtual void GetText(MSTR& text) = 0;
    virtual int GetTextLength() = 0;
    virtual void SetText(const MCHAR* text) = 0;
    virtual void SetText(int value) = 0;
    /// The number with precision decimals.
    virtual void SetText(float value, int precision = 3) = 0;
    /// The text as a number; valid false when it is not one.
    virtual int GetInt(BOOL* valid = nullptr) = 0;
    virtual float GetFloat(BOOL* valid = nullptr) = 0;
    virtual BOOL HasFocus() = 0;
    /// Whether Enter is reported (WM_CUSTEDIT_ENTER; on by default).
    virtual void WantReturn(BOOL yes) = 0;
    /// Whether the last change ended with Enter (cleared when asked).
    virtual BOOL GotReturn() = 0;
    virtual void SetReadOnly(BOOL yes) = 0;
};

class DADMgr;

enum CustButType : int {
    CBT_PUSH = 0,
    CBT_CHECK = 1,
};

class ICustButton : public ICustomControl {
public:
    virtual void GetText(MCHAR* buffer, int size) = 0;
    virtual void GetText(MSTR& text) = 0;
    virtual void SetText(const MCHAR* text) = 0;
    virtual void SetType(CustButType type) = 0;
    virtual CustButType GetType() = 0;
    virtual void SetCheck(BOOL checked) = 0;
    virtual BOOL IsChecked() = 0;
    /// Whether a pressed check-type button shows the highlight colour.
    virtual void SetCheckHighlight(BOOL highlight) = 0;
    virtual void SetHighlightColor(COLORREF colour) = 0;
    /// Whether a right click sends WM_COMMAND (id, BN_RIGHTCLICK).
    virtual void SetRightClickNotify(BOOL notify) = 0;
    virtual BOOL GetRightClickNotify() = 0;
    /// The drag-and-drop manager of the button (not owned); null for none.
    virtual void SetDADMgr(DADMgr* manager) = 0;
    virtual DADMgr* GetDADMgr() = 0;
};

class IColorSwatch : public ICustomControl {
public:
    /// Sets the colour; notify sends CC_COLOR_CHANGE.
    virtual COLORREF SetColor(const AColor& colour, int notify = 0) = 0;
    virtual COLORREF SetColor(const Color& colour, int notify = 0) = 0;
    virtual COLORREF SetColor(COLORREF colour, int notify = 0) = 0;
    virtual COLORREF GetColor() = 0;
    virtual AColor GetAColor() = 0;
    virtual void SetUseAlpha(BOOL on) = 0;
    virtual BOOL GetUseAlpha() = 0;
    /// The title of the host's colour picker.
    virtual void SetTitle(const MCHAR* title) = 0;
    virtual const MCHAR* GetTitle() = 0;
};

/// The control's interface (null when the window is not such a control); give it back with
/// the Release function.
ISpinnerControl* GetISpinner(HWND window);
void ReleaseISpinner(ISpinnerControl* control);
ICustEdit* GetICustEdit(HWND window);
void ReleaseICustEdit(ICustEdit* control);
ICustButton* GetICustButton(HWND window);
void ReleaseICustButton(ICustButton* control);
IColorSwatch* GetIColorSwatch(HWND window);
void ReleaseIColorSwatch(IColorSwatch* control);
/// Interfaces handed out and not released yet (for tests).
int OutstandingCustomControls();

/// Base of objects the host asks for interfaces.
class InterfaceServer {
public:
    virtual ~InterfaceServer();
    virtual BaseInterface* GetInterface(Interface_ID id) { return nullptr; }
};

constexpr int OWNER_MEDIT_SAMPLE = 0;
constexpr int OWNER_NODE = 1;
constexpr int OWNER_MTL_TEX = 2;
constexpr int OWNER_SCENE = 3;
constexpr int OWNER_BROWSE_NEW = 4;

/// Drag and drop of materials and maps: a control offers what may be dragged from it and decides
/// what may be dropped on it.
class DADMgr : public InterfaceServer {
public:
    /// The superclass of what a drag from the window takes; 0 for nothing.
    virtual SClass_ID GetDragType(HWND window, POINT p) = 0;
    /// Whether dropThis (of superclass type, dragged from `from`) may be dropped on `to`.
    virtual BOOL OkToDrop(ReferenceTarget* dropThis, HWND from, HWND to, POINT p, SClass_ID type,
                          BOOL isNew = 0) = 0;
    virtual int SlotOwner() { return OWNER_MTL_TEX; }
    /// What a drag from the window takes.
    virtual ReferenceTarget* GetInstance(HWND window, POINT p, SClass_ID type) = 0;
    /// dropThis arrives on the window; source is the manager it came from.
    virtual void Drop(ReferenceTarget* dropThis, HWND window, POINT p, SClass_ID type, DADMgr* source = nullptr,
                      BOOL sourceClone = 0) = 0;
    virtual BOOL IsNew(HWND window, POINT p, SClass_ID type) { return 0; }
    /// A drag from one window of this manager to another is handed to LocalDragAndDrop.
    virtual BOOL LetMeHandleLocalDAD() { return 0; }
    virtual void LocalDragAndDrop(HWND from, HWND to, POINT p) {}
    virtual BOOL AutoTooltip() { return 0; }
    virtual BOOL CopyOnly(HWND window, POINT p, SClass_ID type) { return 0; }
};

/// How a map dragged between two slots of one object arrives (the host's drop choice).
enum class DropChoice { INSTANCE, COPY, SWAP };

/// Drags from one control to another as a user does: the source's manager gives the object, the
/// target's manager must accept it, then drops it (or handles it as a local drag). The object is
/// cloned first when choice is COPY. False, and nothing changes, when the source offers nothing,
/// the target has no manager, refuses it, or either control is disabled.
bool DragAndDrop(HWND from, HWND to, DropChoice choice = DropChoice::INSTANCE);
/// The choice of the drag in progress (the managers of swapping slots ask for it).
DropChoice CurrentDropChoice();
/// Drops an object from outside (the material browser) on a control.
bool DropOnControl(ReferenceTarget* object, HWND to);

namespace Detail {
/// Makes the state of a custom control window from its template entry (Dialogs.cpp).
void AttachCustomControl(HWND window, const DialogControl& control);
/// The user's actions on custom controls (UiScript.h).
bool UserSetSpinner(HWND window, float value);
bool UserRightClickSpinner(HWND window);
bool UserClickCustButton(HWND window, bool right);
bool UserTypeCustEdit(HWND window, const MSTR& text, bool enter);
bool UserSetSwatch(HWND window, const AColor& colour);
/// The text a custom control shows (drawings); empty for none.
MSTR CustomControlText(HWND window);
/// A swatch's colour, a spinner's value, a button's check state.
bool CustomControlColour(HWND window, AColor& colour);
bool CustomButtonChecked(HWND window);
const MSTR& CustomControlTooltip(HWND window);
} // namespace Detail

} // namespace Velmix::Host

#pragma once
// Dialogs of the headless host: dialog templates that a module registers under its own ids (in
// place of resources), dialogs built from them with one child window per control, the standard
// controls (static text and picture, group box, push button, check box, radio button, combo box,
// list box, edit, link) and the messages through which a dialog procedure reads and sets them.
// The layer's custom controls (CustomControls.h) live in the same templates.
//
// A dialog procedure sees what it would see from a window system: WM_INITDIALOG with its
// parameter, WM_COMMAND with the control id and notification code when a control changes,
// WM_NOTIFY from links, WM_PAINT when the dialog is painted, WM_DESTROY when it goes. Controls
// change through UiScript.h (a test or fakehost acting as the user) or through the messages
// below; a change a procedure makes itself (BM_SETCHECK, CB_SETCURSEL, SetWindowText) notifies
// nobody, as on the platform the dialogs come from.
//
// Thread rules: the user-interface thread.

#include "host/ui/HostWindows.h"

#include <vector>

namespace Velmix::Host {

using DLGPROC = INT_PTR (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_SETCURSOR = 0x0020;
/// Files were dropped on a window that accepts them (wParam: the HDROP).
constexpr UINT WM_DROPFILES = 0x0233;

constexpr WPARAM MAKEWPARAM(int low, int high) {
    return WPARAM((std::uint32_t(high & 0xffff) << 16) | std::uint32_t(low & 0xffff));
}
constexpr int LOWORD(WPARAM value) { return int(value & 0xffff); }
constexpr int HIWORD(WPARAM value) { return int((value >> 16) & 0xffff); }

// Notification codes (high word of WM_COMMAND's wParam).
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int LBN_SELCHANGE = 1;
constexpr int EN_SETFOCUS = 0x0100;
constexpr int EN_KILLFOCUS = 0x0200;
constexpr int EN_CHANGE = 0x0300;

// Link notifications (WM_NOTIFY).
struct NMHDR {
    HWND hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    UINT code = 0;
};
constexpr UINT NM_CLICK = UINT(-2);
constexpr UINT NM_RETURN = UINT(-4);

// Button messages and states.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// Combo and list box messages; CB_ERR / LB_ERR for no item.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr LRESULT CB_ERR = -1;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr LRESULT LB_ERR = -1;

// Dialog results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Control classes of templates.
extern const MCHAR* const WC_STATIC;    // u"Static"
extern const MCHAR* const WC_BUTTON;    // u"Button": push button, check box, radio, group box by style
extern const MCHAR* const WC_COMBOBOX;  // u"ComboBox"
extern const MCHAR* const WC_LISTBOX;   // u"ListBox"
extern const MCHAR* const WC_EDIT;      // u"Edit"
extern const MCHAR* const WC_LINK;      // u"SysLink"
// The layer's custom controls (CustomControls.h).
extern const MCHAR* const CUSTEDITWINDOWCLASS;     // u"CustEdit"
extern const MCHAR* const SPINNERWINDOWCLASS;      // u"SpinnerControl"
extern const MCHAR* const CUSTBUTTONWINDOWCLASS;   // u"CustButton"
extern const MCHAR* const COLORSWATCHWINDOWCLASS;  // u"ColorSwatch"

// Styles of template controls.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_READONLY = 0x800;
/// Starts a new group of radio buttons (a radio button without it joins the radio buttons just
/// before it in the template).
constexpr DWORD WS_GROUP = 0x00020000;
/// The control starts hidden or disabled.
constexpr DWORD WS_HIDDEN = 0x00100000;
constexpr DWORD WS_DISABLED = 0x08000000;

/// One control of a template; position and size in dialog units.
struct DialogControl {
    int id = 0;
    MSTR className;
    MSTR text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    DWORD style = 0;
};

/// A control of a template, in dialog units.
inline DialogControl MakeDialogControl(int id, const MCHAR* className, const MCHAR* text, int x, int y, int width,
                                       int height, DWORD style = 0) {
    return DialogControl{id, className, text, x, y, width, height, style};
}

/// A dialog template: its id in its module, size in dialog units, title and controls in tab order.
struct DialogTemplate {
    int id = 0;
    int width = 0;
    int height = 0;
    MSTR title;
    std::vector<DialogControl> controls;
};

/// Pixels of one dialog unit (x: 3/2, y: 13/8, the base units of an 8-point face).
constexpr int DialogUnitsToPixelsX(int units) { return units * 3 / 2; }
constexpr int DialogUnitsToPixelsY(int units) { return units * 13 / 8; }

/// Registers the window classes of dialogs, controls and tooltips (done by the host at start and
/// by the first template or dialog; safe to call again).
void RegisterHostControlClasses();
/// Registers (or replaces) the template under its id for the module (null: the layer's own).
void RegisterDialogTemplate(HINSTANCE module, const DialogTemplate& dialogTemplate);
/// The template; null when the module registered none of that id.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id);
/// Forgets every template of the module (its library unloads).
void UnregisterDialogTemplates(HINSTANCE module);

/// A modeless dialog of the template as a child of parent (null: a top-level window): WM_INITDIALOG
/// reaches procedure with param after every control exists. Null when the template is unknown.
HWND CreateDialogParam(HINSTANCE module, int templateId, HWND parent, DLGPROC procedure, LPARAM param);
/// A modal dialog: made like CreateDialogParam, then the host's modal-dialog driver (below) acts
/// as the user until a procedure calls EndDialog; without a driver, or when the driver leaves it
/// open, the dialog ends with IDCANCEL. The dialog is destroyed; its result is returned (-1 when
/// the template is unknown).
INT_PTR DialogBoxParam(HINSTANCE module, int templateId, HWND parent, DLGPROC procedure, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
/// What acts as the user in modal dialogs (a test or a fakehost script): called with the open
/// dialog and its template id. Null removes it.
void SetModalDialogDriver(void (*driver)(HWND dialog, int templateId, void* context), void* context);
/// Destroys the window with its children, each told with WM_DESTROY first (children before
/// their parent are freed, after the parent was told).
BOOL DestroyWindow(HWND window);

/// A control made in an existing dialog, as a template's control would be (its place and size in
/// pixels, in the dialog's client area); null when the class is none of the layer's controls.
HWND CreateControlWindow(HWND dialog, const MCHAR* className, const MCHAR* text, DWORD style, int x, int y,
                         int width, int height, int id);

/// The control of that id; null when the dialog has none.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
/// The dialog's template id; 0 for other windows.
int DialogTemplateId(HWND dialog);
/// Whether the window is a dialog made from a template.
bool IsDialogWindow(HWND window);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, const MCHAR* text);
/// The control's text into buffer (see GetWindowText).
UINT GetDlgItemText(HWND dialog, int id, MCHAR* buffer, int size);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
/// Checks the radio button check among first to last and clears the others.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
/// Sends WM_PAINT to the dialog (and marks it painted); the procedures' enabling rules run there.
void PaintDialog(HWND dialog);

/// The files of one drop (WM_DROPFILES), valid while the message is handled.
struct HostDrop {
    std::vector<MSTR> files;
};
using HDROP = HostDrop*;
/// File index of the drop into file (size characters with the terminating 0; cut to fit) and its
/// length; index 0xFFFFFFFF gives the number of files; null file gives the length only.
UINT DragQueryFileW(HDROP drop, UINT index, MCHAR* file, UINT size);

/// A combo or list box's items: texts, item data and the selected index (-1 for none).
struct ListItem {
    MSTR text;
    LRESULT data = 0;
};
std::vector<ListItem> ListControlItems(HWND control);
int ListControlSelection(HWND control);
/// Whether a check box or radio button is checked.
bool ButtonChecked(HWND control);
/// A button's kind by its style: BS_PUSHBUTTON, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_GROUPBOX.
DWORD ButtonKind(HWND control);
/// The template control a window was made from (null for other windows).
const DialogControl* ControlTemplate(HWND control);

// The layer's own work when a user acts on a standard control (UiScript.h calls these).
/// A click on a push button, check box or radio button: the state changes as its kind says, then
/// WM_COMMAND (id, BN_CLICKED) goes to the parent. False for a disabled or hidden control.
bool ClickDialogButton(HWND control);
/// Selects item index of a combo or list box and notifies the parent (CBN_SELCHANGE).
bool SelectListItem(HWND control, int index);
/// Replaces an edit's text as typing does: EN_SETFOCUS, EN_CHANGE, and with leaveFocus
/// EN_KILLFOCUS.
bool TypeIntoEdit(HWND control, const MSTR& text, bool leaveFocus);
/// A click on a link: WM_NOTIFY (NM_CLICK) to the parent.
bool ClickLink(HWND control);

// Tooltip windows: a window of class TOOLTIPS_CLASS (CreateHostWindow with the owner as parent)
// keeps one text per tool window; the texts are shown in drawings, not otherwise.
extern const MCHAR* const TOOLTIPS_CLASS;  // u"tooltips_class32"
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr UINT TTF_IDISHWND = 0x1;
constexpr UINT TTF_SUBCLASS = 0x10;
constexpr UINT TTF_TRANSPARENT = 0x100;
constexpr WPARAM TTDT_AUTOPOP = 2;
constexpr WPARAM TTDT_INITIAL = 3;
/// A tool of TTM_ADDTOOLW and TTM_UPDATETIPTEXTW (lParam): uId is the tool's window with
/// TTF_IDISHWND.
struct TOOLINFOW {
    UINT cbSize = sizeof(TOOLINFOW);
    UINT uFlags = 0;
    HWND hwnd = nullptr;
    std::uintptr_t uId = 0;
    HostRect rect;
    HINSTANCE hinst = nullptr;
    const MCHAR* lpszText = nullptr;
};
/// The tooltip text a tooltip window holds for a tool window; empty for none.
MSTR TooltipText(HWND tooltipWindow, HWND tool);
/// The tooltip window's delays (TTDT_AUTOPOP, TTDT_INITIAL; -1 when never set) and maximum width.
int TooltipDelay(HWND tooltipWindow, WPARAM which);

// Pictures. A module registers its bitmaps under ids (in place of resources); LoadBitmap makes
// a new bitmap of one, which the caller owns until DeleteObject. A static control with SS_BITMAP
// shows the bitmap that STM_SETIMAGE (IMAGE_BITMAP) gives it, at its top left, at its own size.
constexpr DWORD SS_BITMAP = 0xE;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
constexpr WPARAM IMAGE_BITMAP = 0;
/// A picture: width x height colours 0x00bbggrr, rows from the top.
struct HostBitmap {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};
using HBITMAP = HostBitmap*;
/// Registers (or replaces) the module's bitmap of that id.
void RegisterBitmapResource(HINSTANCE module, int id, const HostBitmap& bitmap);
/// A new bitmap of the module's resource; null when the module registered none of that id.
HBITMAP LoadBitmap(HINSTANCE module, int id);
/// Frees a bitmap of LoadBitmap; false for one that is not (or no longer) alive.
BOOL DeleteObject(HBITMAP bitmap);
/// How many bitmaps LoadBitmap has made of the module's resource so far.
int BitmapLoadCount(HINSTANCE module, int id);
/// The live bitmap an SS_BITMAP static shows; null for none (or one deleted meanwhile).
const HostBitmap* StaticControlImage(HWND control);

// Message boxes. Without a display nobody answers, so a box answers what the host program set
// (SetMessageBoxAnswer) or, by default, IDOK for a box with only OK and IDCANCEL for one that
// offers a choice, so that nothing is done that a user did not choose.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
int MessageBox(HWND owner, const MCHAR* text, const MCHAR* caption, UINT type);
/// The answer of later boxes (0: back to the default); the boxes shown, "caption: text".
void SetMessageBoxAnswer(int answer);
std::vector<MSTR> MessageBoxesShown();

} // namespace Velmix::Host

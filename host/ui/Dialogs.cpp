/*
 * Builds dialogs from registered templates and answers the messages that read and change their
 * controls, without a real display. Window classes are bound once to procedures here, and each of
 * those that needs state finds it through the window's data pointer. Creating a dialog copies the
 * template, attaches the dialog state, makes the child controls in template order and then sends
 * WM_INITDIALOG. Simulated user actions change a control's state first and notify the parent
 * afterwards, so a handler reads the new state. Templates, bitmaps and the modal driver share one
 * locked registry and message boxes have a lock of their own, while window and control state has
 * no lock.
 */
#include "host/ui/Dialogs.h"

#include "host/ui/ControlState.h"
#include "host/ui/CustomControls.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace Velmix::Host {

const MCHAR* const WC_STATIC = u"Static";
const MCHAR* const WC_BUTTON = u"Button";
const MCHAR* const WC_COMBOBOX = u"ComboBox";
const MCHAR* const WC_LISTBOX = u"ListBox";
const MCHAR* const WC_EDIT = u"Edit";
const MCHAR* const WC_LINK = u"SysLink";
const MCHAR* const CUSTEDITWINDOWCLASS = u"CustEdit";
const MCHAR* const SPINNERWINDOWCLASS = u"SpinnerControl";
const MCHAR* const CUSTBUTTONWINDOWCLASS = u"CustButton";
const MCHAR* const COLORSWATCHWINDOWCLASS = u"ColorSwatch";
const MCHAR* const TOOLTIPS_CLASS = u"tooltips_class32";

namespace {

constexpr const MCHAR* DIALOG_CLASS = u"HostDialog";

// Attached to the dialog window as its data. EndDialog writes ended and result, and DialogBoxParam
// reads them once the driver has returned.
struct DialogState {
    DLGPROC procedure = nullptr;
    int templateId = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
};

/// A standard control: check state, items and selection, focus of an edit.
class StandardControl : public Detail::ControlBase {
public:
    bool checked = false;
    std::vector<ListItem> items;
    // Either -1 or a valid index into items; whatever inserts, deletes, clears or selects must
    // keep it so.
    int selection = -1;
    // Remembers focus between TypeIntoEdit calls, so that EN_SETFOCUS is sent on entering the edit
    // and not for each change.
    bool focused = false;
    /// The picture of an SS_BITMAP static (STM_SETIMAGE).
    HBITMAP image = nullptr;
};

// The maps are keyed by module and id together, so two modules can use the same id without
// clashing. The mutex is not recursive: nothing that may call back into these functions can run
// while it is held.
struct Registry {
    std::mutex lock;
    std::map<std::pair<HINSTANCE, int>, DialogTemplate> templates;
    std::map<std::pair<HINSTANCE, int>, HostBitmap> bitmaps;
    // Counts successful loads and is not lowered by DeleteObject.
    std::map<std::pair<HINSTANCE, int>, int> bitmapLoads;
    /// Every bitmap LoadBitmap made that is not deleted yet.
    std::map<HBITMAP, std::unique_ptr<HostBitmap>> loaded;
    void (*driver)(HWND, int, void*) = nullptr;
    void* driverContext = nullptr;
};

// The registry is allocated once and never destroyed, so it stays usable for code that runs during
// program exit.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

// The class is checked before the cast because the data pointer has no type of its own: on a
// tooltip or control window it points to something else.
DialogState* dialogState(HWND window) {
    if (!IsDialogWindow(window)) {
        return nullptr;
    }
    return static_cast<DialogState*>(HostWindowData(window));
}

// Gives null for custom controls as well, since they share ControlBase but are not
// StandardControl. Callers use that to leave them alone.
StandardControl* standard(HWND window) {
    Detail::ControlBase* base = Detail::ControlOf(window);
    return base ? dynamic_cast<StandardControl*>(base) : nullptr;
}

// Forwards to the procedure given at creation. A message that arrives before CreateDialogParam has
// attached the state, or for a dialog with no procedure, is answered with 0.
LRESULT dialogProcedure(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    DialogState* state = dialogState(window);
    if (!state || !state->procedure) {
        return 0;
    }
    return state->procedure(window, message, wParam, lParam);
}

// Serves combo and list boxes alike: their message numbers differ but the meaning is the same, and
// CB_ERR and LB_ERR are both -1. Nothing here notifies the parent; that is left to SelectListItem.
LRESULT listMessage(StandardControl& c, unsigned message, WPARAM wParam, LPARAM lParam) {
    const int count = int(c.items.size());
    // Going through a signed type turns a wParam of -1 into index -1, which the range checks below
    // then recognise.
    const int index = int(std::intptr_t(wParam));
    switch (message) {
    case CB_ADDSTRING:
    case LB_ADDSTRING:
        c.items.push_back(ListItem{lParam ? MSTR(reinterpret_cast<const MCHAR*>(lParam)) : MSTR(), 0});
        // count was taken before the push, so it is the index of the new item: adding to a list of
        // three returns 3.
        return count;
    case CB_INSERTSTRING:
    case LB_INSERTSTRING: {
        // An index outside 0 to count, such as -1, appends instead of failing.
        const int at = index < 0 || index > count ? count : index;
        c.items.insert(c.items.begin() + at, ListItem{lParam ? MSTR(reinterpret_cast<const MCHAR*>(lParam)) : MSTR(), 0});
        // Keeps the same item selected when one goes in at or before it: with item 2 selected,
        // inserting at 1 moves the selection to 3. With no selection, -1 is below every position
        // and stays.
        if (c.selection >= at) {
            ++c.selection;
        }
        return at;
    }
    case CB_DELETESTRING:
    case LB_DELETESTRING:
        if (index < 0 || index >= count) {
            return CB_ERR;
        }
        c.items.erase(c.items.begin() + index);
        // Deleting the selected item leaves nothing selected. Deleting an earlier one shifts the
        // selection down: with item 2 selected, deleting item 0 gives 1.
        if (c.selection == index) {
            c.selection = -1;
        } else if (c.selection > index) {
            --c.selection;
        }
        return count - 1;
    case CB_GETCOUNT:
    case LB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
    case LB_GETCURSEL:
        return c.selection < 0 ? CB_ERR : c.selection;
    case CB_SETCURSEL:
    case LB_SETCURSEL:
        // Passing -1 is the way to clear the selection; it returns CB_ERR although the clearing
        // took effect.
        if (index < 0 || index >= count) {
            c.selection = -1;
            return CB_ERR;
        }
        c.selection = index;
        return index;
    case CB_GETITEMDATA:
    case LB_GETITEMDATA:
        return index < 0 || index >= count ? CB_ERR : c.items[std::size_t(index)].data;
    case CB_SETITEMDATA:
    case LB_SETITEMDATA:
        if (index < 0 || index >= count) {
            return CB_ERR;
        }
        c.items[std::size_t(index)].data = lParam;
        return 1;
    case CB_GETLBTEXTLEN:
    case LB_GETTEXTLEN:
        // The length leaves out the terminating 0, so a buffer for the text message needs one
        // character more.
        return index < 0 || index >= count ? CB_ERR : LRESULT(c.items[std::size_t(index)].text.size());
    case CB_GETLBTEXT:
    case LB_GETTEXT: {
        // No buffer size comes with this message: the caller must provide room for the text and
        // its terminating 0, as told by the length message.
        if (index < 0 || index >= count || !lParam) {
            return CB_ERR;
        }
        const MSTR& text = c.items[std::size_t(index)].text;
        MCHAR* out = reinterpret_cast<MCHAR*>(lParam);
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = 0;
        return LRESULT(text.size());
    }
    case CB_RESETCONTENT:
    case LB_RESETCONTENT:
        c.items.clear();
        c.selection = -1;
        return 0;
    default:
        return 0;
    }
}

// Handles check state and pictures for all standard classes and passes the rest to listMessage,
// which answers 0 to what it does not know. The control's class is not tested, so a message is
// applied to whichever standard control receives it.
LRESULT controlProcedure(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    StandardControl* c = standard(window);
    if (!c) {
        return 0;
    }
    switch (message) {
    case BM_GETCHECK:
        return c->checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // Any value other than BST_CHECKED clears the check. Other radio buttons of the group are
        // left as they are; CheckRadioButton and ClickDialogButton take care of those.
        c->checked = wParam == BST_CHECKED;
        return 0;
    case STM_SETIMAGE: {
        if (wParam != IMAGE_BITMAP) {
            return 0;
        }
        // The control stores the handle without owning it. The previous one is handed back, so the
        // caller can delete it.
        HBITMAP previous = c->image;
        c->image = reinterpret_cast<HBITMAP>(lParam);
        return LRESULT(previous);
    }
    case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? LRESULT(c->image) : 0;
    default:
        return listMessage(*c, message, wParam, lParam);
    }
}

// Answers 0 to whatever reaches it; the state of a custom control comes from
// Detail::AttachCustomControl, called in makeControl.
LRESULT customProcedure(HWND, unsigned, WPARAM, LPARAM) { return 0; }

// One per tooltip window: texts by tool window, delays by the TTDT_ value, and a maximum width
// that is -1 until set.
struct TooltipState {
    std::map<HWND, MSTR> texts;
    std::map<WPARAM, int> delays;
    int maxWidth = -1;
};

LRESULT tooltipProcedure(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    auto* state = static_cast<TooltipState*>(HostWindowData(window));
    // The state is made on the first message a tooltip window receives, which is why TooltipText
    // and TooltipDelay must cope with a window that has none yet.
    if (!state) {
        auto made = std::make_shared<TooltipState>();
        state = made.get();
        SetHostWindowData(window, made);
    }
    // Valid only for the two messages that carry a tool; for the others lParam is a plain number
    // and must not be dereferenced.
    const auto* tool = reinterpret_cast<const TOOLINFOW*>(lParam);
    switch (message) {
    case TTM_ADDTOOLW:
    case TTM_UPDATETIPTEXTW:
        if (!tool) {
            return 0;
        }
        {
            // With TTF_IDISHWND the tool is the window in uId, otherwise hwnd. Tools without the
            // flag that name the same hwnd therefore share one text, and the last one set wins.
            HWND key = (tool->uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool->uId) : tool->hwnd;
            // An update does not create a tool: for an unknown key it returns 0 and stores
            // nothing, while adding a known key replaces its text.
            if (message == TTM_UPDATETIPTEXTW && !state->texts.count(key)) {
                return 0;
            }
            state->texts[key] = tool->lpszText ? MSTR(tool->lpszText) : MSTR();
        }
        return 1;
    case TTM_SETDELAYTIME:
        // The delay is the low 16 bits read as signed: 500 stays 500, and 0xFFFF becomes -1.
        state->delays[wParam] = int(std::int16_t(lParam & 0xffff));
        return 0;
    case TTM_SETMAXTIPWIDTH: {
        const int old = state->maxWidth;
        state->maxWidth = int(lParam);
        return old;
    }
    default:
        return 0;
    }
}

struct MessageBoxes {
    std::mutex lock;
    // 0 stands for no set answer, so MessageBox picks its default.
    int answer = 0;
    std::vector<MSTR> shown;
};

MessageBoxes& messageBoxes() {
    static auto* boxes = new MessageBoxes();
    return *boxes;
}

// Called from several entry points; call_once makes the later calls do nothing. It has to run
// before a window of one of these classes is created.
void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterHostWindowClass(DIALOG_CLASS, dialogProcedure, nullptr);
        RegisterHostWindowClass(TOOLTIPS_CLASS, tooltipProcedure, nullptr);
        for (const MCHAR* name : {WC_STATIC, WC_BUTTON, WC_COMBOBOX, WC_LISTBOX, WC_EDIT, WC_LINK}) {
            RegisterHostWindowClass(name, controlProcedure, nullptr);
        }
        for (const MCHAR* name : {CUSTEDITWINDOWCLASS, SPINNERWINDOWCLASS, CUSTBUTTONWINDOWCLASS, COLORSWATCHWINDOWCLASS}) {
            RegisterHostWindowClass(name, customProcedure, nullptr);
        }
    });
}

bool isCustomClass(const MSTR& name) {
    return name == CUSTEDITWINDOWCLASS || name == SPINNERWINDOWCLASS || name == CUSTBUTTONWINDOWCLASS ||
           name == COLORSWATCHWINDOWCLASS;
}

// The mask is needed because the style also carries bits such as WS_GROUP, which would defeat a
// plain comparison.
bool isRadio(const DialogControl& control) {
    return control.className == WC_BUTTON && (control.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

/// The radio buttons of the group that holds control (siblings in template order).
std::vector<HWND> radioGroup(HWND control) {
    std::vector<HWND> group;
    HWND parent = GetParent(control);
    const int n = HostWindowChildCount(parent);
    std::vector<HWND> current;
    bool found = false;
    for (int i = 0; i < n; ++i) {
        HWND child = HostWindowChild(parent, i);
        Detail::ControlBase* c = Detail::ControlOf(child);
        const bool radio = c && isRadio(c->control);
        // A group ends at a control that is not a radio button and at a radio button with
        // WS_GROUP. For A (WS_GROUP), B, C (WS_GROUP), D, asking for B returns A and B on reaching
        // C; asking for D drops A and B at C and returns C and D.
        if (!radio || (c->control.style & WS_GROUP)) {
            if (found) {
                return current;
            }
            current.clear();
        }
        if (radio) {
            current.push_back(child);
            found = found || child == control;
        }
    }
    return found ? current : group;
}

} // namespace

namespace Detail {

ControlBase::~ControlBase() = default;

bool IsControlClass(const MSTR& className) {
    return className == WC_STATIC || className == WC_BUTTON || className == WC_COMBOBOX || className == WC_LISTBOX ||
           className == WC_EDIT || className == WC_LINK || isCustomClass(className);
}

// Filters by class before casting, since dialogs and tooltips keep other types behind the same
// data pointer. The stored pointer must be that of a ControlBase; makeControl sees to it.
ControlBase* ControlOf(HWND window) {
    if (!IsHostWindow(window) || !IsControlClass(HostWindowClassName(window))) {
        return nullptr;
    }
    return static_cast<ControlBase*>(HostWindowData(window));
}

// The parent's handler runs inside this call and may destroy the control, so a caller must take
// care with control state it uses afterwards.
LRESULT NotifyParent(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(control);
    return parent ? SendHostMessage(parent, message, wParam, lParam) : 0;
}

bool UserCanReach(HWND control) { return IsHostWindow(control) && IsWindowEnabled(control) && IsWindowVisible(control); }

} // namespace Detail

void RegisterHostControlClasses() { registerClasses(); }

MSTR TooltipText(HWND tooltipWindow, HWND tool) {
    if (!IsHostWindow(tooltipWindow) || MSTR(HostWindowClassName(tooltipWindow)) != TOOLTIPS_CLASS) {
        return MSTR();
    }
    auto* state = static_cast<TooltipState*>(HostWindowData(tooltipWindow));
    if (!state) {
        return MSTR();
    }
    auto found = state->texts.find(tool);
    return found == state->texts.end() ? MSTR() : found->second;
}

int TooltipDelay(HWND tooltipWindow, WPARAM which) {
    if (!IsHostWindow(tooltipWindow) || MSTR(HostWindowClassName(tooltipWindow)) != TOOLTIPS_CLASS) {
        return -1;
    }
    auto* state = static_cast<TooltipState*>(HostWindowData(tooltipWindow));
    if (!state) {
        return -1;
    }
    auto found = state->delays.find(which);
    return found == state->delays.end() ? -1 : found->second;
}

int MessageBox(HWND, const MCHAR* text, const MCHAR* caption, UINT type) {
    MessageBoxes& boxes = messageBoxes();
    std::lock_guard<std::mutex> guard(boxes.lock);
    // Every box is recorded, whichever answer it gets; a null caption or text counts as empty.
    boxes.shown.push_back(MSTR(caption ? caption : u"") + u": " + (text ? text : u""));
    if (boxes.answer) {
        return boxes.answer;
    }
    // The low four bits hold the button set and the rest are extras such as the icon: MB_YESNO
    // with MB_ICONQUESTION is 0x24, which masks to 4 and gives IDNO.
    const UINT kind = type & 0xf;
    return kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : IDCANCEL;
}

void SetMessageBoxAnswer(int answer) {
    MessageBoxes& boxes = messageBoxes();
    std::lock_guard<std::mutex> guard(boxes.lock);
    boxes.answer = answer;
}

std::vector<MSTR> MessageBoxesShown() {
    MessageBoxes& boxes = messageBoxes();
    std::lock_guard<std::mutex> guard(boxes.lock);
    return boxes.shown;
}

void RegisterDialogTemplate(HINSTANCE module, const DialogTemplate& dialogTemplate) {
    registerClasses();
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.templates[{module, dialogTemplate.id}] = dialogTemplate;
}

// The pointer leads into the registry and outlives the lock. Adding other templates does not move
// it, but registering the same id again changes what it points to and unregistering the module
// invalidates it.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.templates.find({module, id});
    return found == r.templates.end() ? nullptr : &found->second;
}

void UnregisterDialogTemplates(HINSTANCE module) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.templates.begin(); it != r.templates.end();) {
        // erase returns the following entry, so the loop must not advance again after a removal.
        it = it->first.first == module ? r.templates.erase(it) : std::next(it);
    }
}

/// A control window of the template entry in the dialog, at a place and size in pixels.
HWND makeControl(HWND dialog, const DialogControl& control, int x, int y, int w, int h) {
    // A class that is not a known control gets a Static window, while the stored template entry
    // keeps the class name as written.
    const MSTR className = Detail::IsControlClass(control.className) ? control.className : MSTR(WC_STATIC);
    HWND window = CreateHostWindowAt(className.c_str(), control.text.c_str(), dialog, x, y, w, h);
    // GetDlgItem finds controls by this value, so it must be set before WM_INITDIALOG reaches the
    // procedure.
    SetWindowLongPtr(window, GWLP_ID, control.id);
    // The hidden and disabled styles are turned into window state here, because UserCanReach asks
    // the window and not the style.
    if (control.style & WS_HIDDEN) {
        ShowWindow(window, SW_HIDE);
    }
    if (control.style & WS_DISABLED) {
        EnableWindow(window, 0);
    }
    if (isCustomClass(className)) {
        Detail::AttachCustomControl(window, control);
    } else {
        auto c = std::make_shared<StandardControl>();
        c->control = control;
        c->window = window;
        // The cast to ControlBase comes before the one to void because ControlOf turns the void
        // pointer back into a ControlBase. The shared pointer still destroys the object as a
        // StandardControl.
        SetHostWindowData(window, std::static_pointer_cast<void>(std::shared_ptr<Detail::ControlBase>(c)));
    }
    return window;
}

HWND CreateDialogParam(HINSTANCE module, int templateId, HWND parent, DLGPROC procedure, LPARAM param) {
    registerClasses();
    const DialogTemplate* found = FindDialogTemplate(module, templateId);
    if (!found) {
        return nullptr;
    }
    // Works on a copy, so a procedure that registers or unregisters templates while handling a
    // message cannot change the one being built.
    const DialogTemplate dialogTemplate = *found;
    HWND dialog = CreateHostWindowAt(DIALOG_CLASS, dialogTemplate.title.c_str(), parent, 0, 0,
                                     DialogUnitsToPixelsX(dialogTemplate.width), DialogUnitsToPixelsY(dialogTemplate.height));
    auto state = std::make_shared<DialogState>();
    state->procedure = procedure;
    state->templateId = templateId;
    SetHostWindowData(dialog, state);
    // Controls are made in template order, and radioGroup depends on that order among the children
    // to tell groups apart.
    for (const DialogControl& control : dialogTemplate.controls) {
        makeControl(dialog, control, DialogUnitsToPixelsX(control.x), DialogUnitsToPixelsY(control.y),
                    DialogUnitsToPixelsX(control.width), DialogUnitsToPixelsY(control.height));
    }
    // Sent last, so the procedure can already look up and fill every control.
    SendHostMessage(dialog, WM_INITDIALOG, 0, param);
    return dialog;
}

HWND CreateControlWindow(HWND dialog, const MCHAR* className, const MCHAR* text, DWORD style, int x, int y,
                         int width, int height, int id) {
    if (!IsDialogWindow(dialog) || !className || !Detail::IsControlClass(className)) {
        return nullptr;
    }
    // The template entry keeps the place in dialog units, as a template would have it.
    const DialogControl control = MakeDialogControl(id, className, text ? text : u"", x * 2 / 3, y * 8 / 13,
                                                    width * 2 / 3, height * 8 / 13, style);
    // The window takes the caller's exact pixels, since converting through dialog units rounds: 31
    // pixels across are stored as 20 units, which would come back as 30.
    return makeControl(dialog, control, x, y, width, height);
}

void RegisterBitmapResource(HINSTANCE module, int id, const HostBitmap& bitmap) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.bitmaps[{module, id}] = bitmap;
}

HBITMAP LoadBitmap(HINSTANCE module, int id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.bitmaps.find({module, id});
    if (found == r.bitmaps.end()) {
        return nullptr;
    }
    ++r.bitmapLoads[{module, id}];
    // Each load is a separate copy with its own handle. Registering the resource again leaves
    // bitmaps already loaded unchanged.
    auto made = std::make_unique<HostBitmap>(found->second);
    HBITMAP handle = made.get();
    r.loaded[handle] = std::move(made);
    return handle;
}

BOOL DeleteObject(HBITMAP bitmap) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The handle is looked up and not dereferenced, so null or an unknown pointer just returns 0.
    return r.loaded.erase(bitmap) ? 1 : 0;
}

int BitmapLoadCount(HINSTANCE module, int id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.bitmapLoads.find({module, id});
    return found == r.bitmapLoads.end() ? 0 : found->second;
}

const HostBitmap* StaticControlImage(HWND control) {
    StandardControl* c = standard(control);
    if (!c || c->control.className != WC_STATIC || (c->control.style & SS_TYPEMASK) != SS_BITMAP || !c->image) {
        return nullptr;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The control may still hold a handle that was deleted meanwhile, so it is returned only if
    // the registry lists it as alive.
    return r.loaded.count(c->image) ? c->image : nullptr;
}

// Function and context are stored under one lock, so DialogBoxParam reads a matching pair.
void SetModalDialogDriver(void (*driver)(HWND, int, void*), void* context) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.driver = driver;
    r.driverContext = context;
}

INT_PTR DialogBoxParam(HINSTANCE module, int templateId, HWND parent, DLGPROC procedure, LPARAM param) {
    HWND dialog = CreateDialogParam(module, templateId, parent, procedure, param);
    if (!dialog) {
        return -1;
    }
    DialogState* state = dialogState(dialog);
    state->modal = true;
    void (*driver)(HWND, int, void*) = nullptr;
    void* context = nullptr;
    {
        // The lock is released before the driver runs: the driver may open dialogs or load
        // bitmaps, which take the same mutex and would deadlock.
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        driver = r.driver;
        context = r.driverContext;
    }
    // A procedure may call EndDialog while handling WM_INITDIALOG; the driver is then skipped and
    // that result stands.
    if (driver && !state->ended) {
        driver(dialog, templateId, context);
    }
    // Looked up again because the driver may have destroyed the dialog, and its state with it.
    // That case counts as IDCANCEL.
    state = dialogState(dialog);
    const INT_PTR result = state && state->ended ? state->result : IDCANCEL;
    DestroyWindow(dialog);
    return result;
}

// Only records the result; the window stays until DialogBoxParam destroys it after the driver
// returns. A second call replaces the first result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* state = dialogState(dialog);
    if (!state) {
        return 0;
    }
    state->ended = true;
    state->result = result;
    return 1;
}

BOOL DestroyWindow(HWND window) {
    if (!IsHostWindow(window)) {
        return 0;
    }
    // The window is told while its children still exist, so its handler can still read their
    // contents.
    SendHostMessage(window, WM_DESTROY, 0, 0);
    // The count is read afresh on each pass because a child's WM_DESTROY handler may itself remove
    // windows. Children go from last to first.
    while (HostWindowChildCount(window) > 0) {
        DestroyWindow(HostWindowChild(window, HostWindowChildCount(window) - 1));
    }
    return DestroyHostWindow(window) ? 1 : 0;
}

// Searches direct children only; if several share an id, the first one wins.
HWND GetDlgItem(HWND dialog, int id) {
    const int n = HostWindowChildCount(dialog);
    for (int i = 0; i < n; ++i) {
        HWND child = HostWindowChild(dialog, i);
        if (GetWindowLongPtr(child, GWLP_ID) == id) {
            return child;
        }
    }
    return nullptr;
}

int GetDlgCtrlID(HWND control) { return int(GetWindowLongPtr(control, GWLP_ID)); }

int DialogTemplateId(HWND dialog) {
    DialogState* state = dialogState(dialog);
    return state ? state->templateId : 0;
}

bool IsDialogWindow(HWND window) { return IsHostWindow(window) && MSTR(HostWindowClassName(window)) == DIALOG_CLASS; }

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendHostMessage(window, message, wParam, lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostHostMessage(window, message, wParam, lParam) ? 1 : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendHostMessage(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const MCHAR* text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowText(control, text) : 0;
}

UINT GetDlgItemText(HWND dialog, int id, MCHAR* buffer, int size) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // Leaves an empty string when there is no such control, so the caller does not read old
        // buffer contents.
        if (buffer && size > 0) {
            buffer[0] = 0;
        }
        return 0;
    }
    return UINT(GetWindowText(control, buffer, size));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!standard(control)) {
        return 0;
    }
    SendHostMessage(control, BM_SETCHECK, check, 0);
    return 1;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    // 0 equals BST_UNCHECKED, so a missing or custom control reads as unchecked.
    return standard(control) ? UINT(SendHostMessage(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    // Ids in the range that have no standard control are passed over, and the return value is 1
    // regardless.
    for (int id = first; id <= last; ++id) {
        CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
    }
    return 1;
}

void PaintDialog(HWND dialog) {
    InvalidateHostWindow(dialog, false);
    SendHostMessage(dialog, WM_PAINT, 0, 0);
}

std::vector<ListItem> ListControlItems(HWND control) {
    StandardControl* c = standard(control);
    return c ? c->items : std::vector<ListItem>();
}

int ListControlSelection(HWND control) {
    StandardControl* c = standard(control);
    // -1 means either nothing selected or not a standard control.
    return c ? c->selection : -1;
}

bool ButtonChecked(HWND control) {
    StandardControl* c = standard(control);
    return c ? c->checked : Detail::CustomButtonChecked(control);
}

DWORD ButtonKind(HWND control) {
    Detail::ControlBase* c = Detail::ControlOf(control);
    // BS_PUSHBUTTON is also the answer for windows that are not standard buttons, so this cannot
    // be used to test whether a window is one.
    return c && c->control.className == WC_BUTTON ? (c->control.style & BS_TYPEMASK) : BS_PUSHBUTTON;
}

const DialogControl* ControlTemplate(HWND control) {
    Detail::ControlBase* c = Detail::ControlOf(control);
    // Points into the control's own state and must not be used once that state is gone.
    return c ? &c->control : nullptr;
}

bool ClickDialogButton(HWND control) {
    StandardControl* c = standard(control);
    if (!c || c->control.className != WC_BUTTON || !Detail::UserCanReach(control)) {
        return false;
    }
    switch (c->control.style & BS_TYPEMASK) {
    case BS_GROUPBOX:
        return false;
    case BS_AUTOCHECKBOX:
        c->checked = !c->checked;
        break;
    case BS_AUTORADIOBUTTON:
        // The clicked button is part of its own group, so this one pass checks it and clears the
        // others.
        for (HWND other : radioGroup(control)) {
            if (StandardControl* o = standard(other)) {
                o->checked = other == control;
            }
        }
        break;
    default:
        break;
    }
    Detail::NotifyParent(control, WM_COMMAND, MAKEWPARAM(c->control.id, BN_CLICKED), LPARAM(control));
    return true;
}

bool SelectListItem(HWND control, int index) {
    StandardControl* c = standard(control);
    if (!c || (c->control.className != WC_COMBOBOX && c->control.className != WC_LISTBOX) ||
        !Detail::UserCanReach(control) || index < 0 || index >= int(c->items.size())) {
        return false;
    }
    // CBN_SELCHANGE and LBN_SELCHANGE are both 1, so one code below serves both classes. The
    // notification goes out even if the item was already selected.
    c->selection = index;
    Detail::NotifyParent(control, WM_COMMAND, MAKEWPARAM(c->control.id, CBN_SELCHANGE), LPARAM(control));
    return true;
}

bool TypeIntoEdit(HWND control, const MSTR& text, bool leaveFocus) {
    StandardControl* c = standard(control);
    if (!c || c->control.className != WC_EDIT || (c->control.style & ES_READONLY) || !Detail::UserCanReach(control)) {
        return false;
    }
    // Copied up front because the handlers notified below may destroy the control, and its state
    // with it.
    const int id = c->control.id;
    if (!c->focused) {
        c->focused = true;
        Detail::NotifyParent(control, WM_COMMAND, MAKEWPARAM(id, EN_SETFOCUS), LPARAM(control));
    }
    SetWindowText(control, text.c_str());
    Detail::NotifyParent(control, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), LPARAM(control));
    // The EN_CHANGE handler may have destroyed the control, so the window is checked before its
    // state is touched again.
    if (leaveFocus && IsHostWindow(control)) {
        c->focused = false;
        Detail::NotifyParent(control, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(control));
    }
    return true;
}

bool ClickLink(HWND control) {
    StandardControl* c = standard(control);
    if (!c || c->control.className != WC_LINK || !Detail::UserCanReach(control)) {
        return false;
    }
    // The header lives on the stack, so the parent may use the pointer only while handling the
    // message.
    NMHDR header{control, std::uintptr_t(c->control.id), NM_CLICK};
    Detail::NotifyParent(control, WM_NOTIFY, WPARAM(c->control.id), LPARAM(&header));
    return true;
}

} // namespace Velmix::Host

namespace Velmix::Host {

UINT DragQueryFileW(HDROP drop, UINT index, MCHAR* file, UINT size) {
    if (!drop) {
        return 0;
    }
    // Must come before the range check, which would otherwise answer 0 for this index.
    if (index == 0xFFFFFFFFu) {
        return UINT(drop->files.size());
    }
    if (index >= drop->files.size()) {
        return 0;
    }
    const MSTR& name = drop->files[index];
    if (file && size > 0) {
        // One character is kept for the terminating 0: a six-character name with size 4 copies 3
        // characters and returns 3. The test for size above 0 keeps size - 1 from wrapping around.
        const std::size_t n = std::min<std::size_t>(name.size(), size - 1);
        std::copy_n(name.data(), n, file);
        file[n] = 0;
        return UINT(n);
    }
    return UINT(name.size());
}

} // namespace Velmix::Host

/*
 * Keeps the state behind spinners, edits, buttons and swatches, and plays user actions on them.
 * AttachCustomControl builds a state object and stores it as its window's data; later calls find
 * it again through ControlOf and a dynamic_cast to the expected kind. Plug-ins reach it through
 * counted interfaces held in one shared table, while the User functions work on borrowed pointers
 * and report to the parent window by message. A spinner and its edit refer to each other by window
 * handle, so a value set on one side shows up on the other. Since a message handler may destroy
 * windows, code that goes on after a notification has to test the window again first.
 */
#include "host/ui/CustomControls.h"

#include "host/ui/ControlState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace Velmix::Host {

ICustomControl::~ICustomControl() = default;
InterfaceServer::~InterfaceServer() = default;

namespace {

MSTR fromAscii(const std::string& text) { return MSTR(text.begin(), text.end()); }

// Gives one byte per character. Characters beyond ASCII become '?', which no number contains, so
// parseNumber rejects a text with one in it.
std::string toAscii(const MSTR& text) {
    std::string out;
    for (MCHAR c : text) {
        out += c < 128 ? char(c) : '?';
    }
    return out;
}

MSTR formatFloat(float value, int precision) {
    // The longest result fits: a float has at most 39 digits before the point, and with sign,
    // point, 9 decimals and the ending zero that makes 51 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(precision, 0, 9), double(value));
    return fromAscii(buffer);
}

/// Parses a number the way an edit takes one: optional spaces, then the whole rest a number.
bool parseNumber(const MSTR& text, double& value) {
    const std::string ascii = toAscii(text);
    const char* begin = ascii.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    // strtod took nothing, as for an empty text or "abc".
    if (end == begin) {
        return false;
    }
    // Trailing spaces are allowed, other trailing text is not: "12 " gives 12, but "12 mm" stops
    // at the 'm' and fails. The finite test also turns down "inf", "nan" and numbers too large for
    // a double. value is written even when the result is false, so callers must look at the result
    // first.
    while (*end == ' ') {
        ++end;
    }
    return *end == 0 && std::isfinite(value);
}

/// The common part of the custom controls: window, enabled state and tooltip.
template <typename Interface>
class CustomControl : public Detail::ControlBase, public Interface {
public:
    // An interface that was handed out can outlive its window, hence the window test here and
    // before each use of the handle. The stored state stays readable after that.
    HWND GetHwnd() override { return IsHostWindow(window) ? window : nullptr; }
    void Enable(BOOL onOff) override {
        if (IsHostWindow(window)) {
            EnableWindow(window, onOff);
        }
    }
    BOOL IsEnabled() override { return IsHostWindow(window) ? IsWindowEnabled(window) : 0; }
    void UpdateEnableState(Animatable* owner, int subNum) override { Enable(owner ? 1 : 0); }
    void SetTooltip(bool enable, const MCHAR* text) override { tooltip = enable && text ? MSTR(text) : MSTR(); }
    int id() const { return control.id; }

    MSTR tooltip;
};

class SpinnerImpl;

/// Copies text into a caller's buffer of size units, cut to fit and ended by a zero.
void copyText(const MSTR& text, MCHAR* buffer, int size) {
    if (!buffer || size <= 0) {
        return;
    }
    // One unit is kept back for the zero: with size 4, "spinner" arrives as "spi".
    const int n = std::min(int(text.size()), size - 1);
    std::copy(text.begin(), text.begin() + n, buffer);
    buffer[n] = 0;
}

// Holds the text only; numbers are parsed from it each time they are asked for, so there is no
// second value to keep in step.
class CustEditImpl : public CustomControl<ICustEdit> {
public:
    void GetText(MCHAR* buffer, int size) override { copyText(text, buffer, size); }
    void GetText(MSTR& out) override { out = text; }
    int GetTextLength() override { return int(text.size()); }
    void SetText(const MCHAR* value) override { setText(value ? MSTR(value) : MSTR()); }
    void SetText(int value) override { setText(fromAscii(std::to_string(value))); }
    void SetText(float value, int precision) override { setText(formatFloat(value, precision)); }
    int GetInt(BOOL* valid) override {
        double v = 0.0;
        const bool ok = parseNumber(text, v);
        if (valid) {
            *valid = ok ? 1 : 0;
        }
        // Clamped before the cast because converting an out-of-range double to int is undefined.
        // The cast drops the fraction ("2.7" gives 2, "-2.7" gives -2), unlike the spinner, which
        // rounds. A text that is no number also gives 0, and only valid tells it from "0".
        return ok ? int(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
    }
    float GetFloat(BOOL* valid) override {
        double v = 0.0;
        const bool ok = parseNumber(text, v);
        if (valid) {
            *valid = ok ? 1 : 0;
        }
        return ok ? float(v) : 0.f;
    }
    BOOL HasFocus() override { return focused ? 1 : 0; }
    void WantReturn(BOOL yes) override { wantReturn = yes != 0; }
    // Reading clears the flag, so a second call after the same Enter returns 0.
    BOOL GotReturn() override {
        const bool got = gotReturn;
        gotReturn = false;
        return got ? 1 : 0;
    }
    void SetReadOnly(BOOL yes) override { readOnly = yes != 0; }

    // Common end of all text changes. It sends the parent no EN_CHANGE of its own;
    // UserTypeCustEdit does that for typed text, so a spinner can rewrite the text without looking
    // like a user.
    void setText(const MSTR& value) {
        text = value;
        if (IsHostWindow(window)) {
            SetWindowText(window, text.c_str());
        }
    }

    MSTR text;
    // Raised by UserTypeCustEdit before its first notification and lowered before EN_KILLFOCUS, so
    // a parent asking HasFocus while handling EN_CHANGE gets 1.
    bool focused = false;
    bool wantReturn = true;
    bool gotReturn = false;
    bool readOnly = false;
    // Set by SpinnerImpl::LinkToEdit. It is a handle, not a pointer, and is looked up again when
    // Enter is typed.
    HWND spinner = nullptr;
};

// Keeps two values, fvalue and ivalue; integer decides which one is read, set and shown. Limits
// are floats in both modes.
class SpinnerImpl : public CustomControl<ISpinnerControl> {
public:
    float GetFVal() override { return integer ? float(ivalue) : fvalue; }
    int GetIVal() override { return integer ? ivalue : toInt(fvalue); }
    // Clamps first because lround has no defined result outside its range. Halves round away from
    // zero: 2.5 gives 3, -2.5 gives -3.
    static int toInt(double v) { return int(std::lround(std::clamp(v, -2147483648.0, 2147483647.0))); }
    void SetAutoScale(BOOL on) override { autoScale = on != 0; }
    void SetScale(float s) override { scale = s; }
    void SetValue(int value, int notify) override {
        if (integer) {
            // std::clamp needs an upper bound not below the lower one, and the inner max ensures
            // it. With limits -10 to -5, linking as EDITTYPE_POS_INT raises minimum to 0 while
            // maximum stays -5; the range becomes 0 to 0 and the value 0.
            ivalue = std::clamp(value, toInt(minimum), std::max(toInt(minimum), toInt(maximum)));
        } else {
            fvalue = std::clamp(float(value), minimum, maximum);
        }
        changed(notify != 0);
    }
    void SetValue(float value, int notify) override {
        // std::clamp lets a NaN through, so it would be stored. It is dropped here with value,
        // text and indeterminate state unchanged and no message sent.
        if (std::isnan(value)) {
            return;
        }
        if (integer) {
            SetValue(toInt(value), notify);
            return;
        }
        fvalue = std::clamp(value, minimum, maximum);
        changed(notify != 0);
    }
    void SetLimits(int min, int max, int limitCurrent) override { SetLimits(float(min), float(max), limitCurrent); }
    void SetLimits(float min, float max, int limitCurrent) override {
        // Limits may come in either order: (10, 0) gives 0 to 10. Without limitCurrent the present
        // value may lie outside them until the next SetValue. Both stored values are clamped
        // whatever the mode, and the parent is not told.
        minimum = std::min(min, max);
        maximum = std::max(min, max);
        if (limitCurrent) {
            fvalue = std::clamp(fvalue, minimum, maximum);
            ivalue = toInt(std::clamp(double(ivalue), double(minimum), double(maximum)));
            showValue();
        }
    }
    // Decides the mode as well as the edit. Nothing is copied between fvalue and ivalue when the
    // mode changes, so link first and set the value afterwards: a value set in float mode stays in
    // fvalue while an integer link shows ivalue.
    void LinkToEdit(HWND edit, EditSpinnerType type) override {
        editType = type;
        integer = type == EDITTYPE_INT || type == EDITTYPE_POS_INT || type == EDITTYPE_TIME;
        if (type == EDITTYPE_POS_INT || type == EDITTYPE_POS_FLOAT || type == EDITTYPE_POS_UNIVERSE) {
            minimum = std::max(minimum, 0.f);
        }
        linkedEdit = edit;
        // The link back lets Enter in the edit find this spinner. A window of another kind is
        // still remembered as linkedEdit, but showValue writes nothing to it.
        if (Detail::ControlBase* base = Detail::ControlOf(edit)) {
            if (auto* e = dynamic_cast<CustEditImpl*>(base)) {
                e->spinner = window;
            }
        }
        showValue();
    }
    void SetResetValue(float value) override { resetValue = value; }
    void SetResetValue(int value) override { resetValue = float(value); }
    void SetIndeterminate(BOOL on) override {
        indeterminate = on != 0;
        showValue();
    }
    BOOL IsIndeterminate() override { return indeterminate ? 1 : 0; }
    void SetKeyBrackets(BOOL on) override { keyBrackets = on != 0; }
    float MinFloat() override { return minimum; }
    float MaxFloat() override { return maximum; }
    bool IntegerMode() override { return integer; }
    EditSpinnerType EditType() override { return editType; }
    HWND LinkedEdit() override { return IsHostWindow(linkedEdit) ? linkedEdit : nullptr; }

    // Floats show three decimals whatever the step: 1.5 becomes "1.500".
    MSTR valueText() const {
        if (indeterminate) {
            return MSTR();
        }
        return integer ? fromAscii(std::to_string(ivalue)) : formatFloat(fvalue, 3);
    }
    // Goes straight to the edit's setText, which does not call back into the spinner, so the two
    // cannot chase each other.
    void showValue() {
        if (Detail::ControlBase* base = Detail::ControlOf(linkedEdit)) {
            if (auto* e = dynamic_cast<CustEditImpl*>(base)) {
                e->setText(valueText());
            }
        }
    }
    // The indeterminate state must be cleared before showValue, or the edit would stay empty. The
    // message goes out even if clamping left the value as it was.
    void changed(bool notify) {
        indeterminate = false;
        showValue();
        if (notify && IsHostWindow(window)) {
            // The cast matters: the ISpinnerControl part lies at another address than the whole
            // object, and the receiver turns the LPARAM straight back into an ISpinnerControl
            // pointer.
            Detail::NotifyParent(window, CC_SPINNER_CHANGE, MAKEWPARAM(id(), 0), LPARAM(static_cast<ISpinnerControl*>(this)));
        }
    }
    /// A user's change: the value, then the change and the release of the arrows.
    void userChange(float value) {
        // Set without notifying, so that the parent gets one CC_SPINNER_CHANGE, between button
        // down and button up, and already reads the new value at button down.
        SetValue(value, 0);
        // A local copy, because a handler may destroy the window and this object with it; the
        // tests below then read no member.
        HWND self = window;
        Detail::NotifyParent(self, CC_SPINNER_BUTTONDOWN, MAKEWPARAM(id(), 0), LPARAM(static_cast<ISpinnerControl*>(this)));
        if (IsHostWindow(self)) {
            Detail::NotifyParent(self, CC_SPINNER_CHANGE, MAKEWPARAM(id(), 0), LPARAM(static_cast<ISpinnerControl*>(this)));
        }
        if (IsHostWindow(self)) {
            Detail::NotifyParent(self, CC_SPINNER_BUTTONUP, MAKEWPARAM(id(), 1), LPARAM(static_cast<ISpinnerControl*>(this)));
        }
    }

    float fvalue = 0.f;
    int ivalue = 0;
    bool integer = false;
    // Limits until SetLimits is called. In integer mode toInt turns them into -2147483648 and
    // 2147483647.
    float minimum = -1e30f;
    float maximum = 1e30f;
    float resetValue = 0.f;
    bool autoScale = false;
    float scale = 0.1f;
    bool indeterminate = false;
    bool keyBrackets = false;
    EditSpinnerType editType = EDITTYPE_FLOAT;
    HWND linkedEdit = nullptr;
};

class CustButtonImpl : public CustomControl<ICustButton> {
public:
    void GetText(MCHAR* buffer, int size) override { copyText(text, buffer, size); }
    void GetText(MSTR& out) override { out = text; }
    void SetText(const MCHAR* value) override {
        text = value ? MSTR(value) : MSTR();
        if (IsHostWindow(window)) {
            SetWindowText(window, text.c_str());
        }
    }
    void SetType(CustButType t) override { type = t; }
    CustButType GetType() override { return type; }
    // Stores the state for either button type and sends nothing; CustomButtonChecked reports it
    // for CBT_CHECK only.
    void SetCheck(BOOL on) override { checked = on != 0; }
    BOOL IsChecked() override { return checked ? 1 : 0; }
    void SetCheckHighlight(BOOL on) override { highlight = on != 0; }
    void SetHighlightColor(COLORREF colour) override { highlightColour = colour; }
    void SetRightClickNotify(BOOL on) override { rightClickNotify = on != 0; }
    BOOL GetRightClickNotify() override { return rightClickNotify ? 1 : 0; }
    void SetDADMgr(DADMgr* manager) override { dad = manager; }
    DADMgr* GetDADMgr() override { return dad; }

    MSTR text;
    CustButType type = CBT_PUSH;
    bool checked = false;
    bool highlight = true;
    COLORREF highlightColour = RGB(255, 200, 0);
    bool rightClickNotify = false;
    DADMgr* dad = nullptr;
};

class ColorSwatchImpl : public CustomControl<IColorSwatch> {
public:
    // Each channel is cut to 0..1, scaled and rounded, and alpha is dropped: 0.5 gives 127.5, so
    // 128, and 1.7 gives 255. The stored colour itself is not cut, so GetAColor can return values
    // beyond 1.
    static COLORREF toRef(const AColor& c) {
        auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
        return RGB(byte(c.r), byte(c.g), byte(c.b));
    }
    // The other overloads end here with alpha 1. The colour is stored before the message, so a
    // handler reads the new one; the caller gets the former one back.
    COLORREF SetColor(const AColor& c, int notify) override {
        const COLORREF old = toRef(colour);
        colour = c;
        if (notify && IsHostWindow(window)) {
            Detail::NotifyParent(window, CC_COLOR_CHANGE, MAKEWPARAM(id(), 1), LPARAM(static_cast<IColorSwatch*>(this)));
        }
        return old;
    }
    COLORREF SetColor(const Color& c, int notify) override { return SetColor(AColor(c.r, c.g, c.b, 1.f), notify); }
    COLORREF SetColor(COLORREF c, int notify) override {
        return SetColor(AColor(GetRValue(c) / 255.f, GetGValue(c) / 255.f, GetBValue(c) / 255.f, 1.f), notify);
    }
    COLORREF GetColor() override { return toRef(colour); }
    AColor GetAColor() override { return colour; }
    void SetUseAlpha(BOOL on) override { useAlpha = on != 0; }
    BOOL GetUseAlpha() override { return useAlpha ? 1 : 0; }
    void SetTitle(const MCHAR* t) override { title = t ? MSTR(t) : MSTR(); }
    const MCHAR* GetTitle() override { return title.c_str(); }

    AColor colour{0.f, 0.f, 0.f, 1.f};
    bool useAlpha = false;
    MSTR title;
};

/// Interfaces handed out: they keep their control alive until released.
std::map<const void*, std::pair<std::shared_ptr<Detail::ControlBase>, int>>& handedOut() {
    // Allocated once and never freed, so an interface released while static objects are being
    // destroyed still finds the map.
    static auto* map = new std::map<const void*, std::pair<std::shared_ptr<Detail::ControlBase>, int>>();
    return *map;
}

template <typename Impl, typename Interface>
Interface* acquire(HWND window) {
    Detail::ControlBase* base = Detail::ControlOf(window);
    Impl* impl = base ? dynamic_cast<Impl*>(base) : nullptr;
    if (!impl) {
        return nullptr;
    }
    // Converted to the interface before it becomes a map key: its address differs from that of
    // impl, and release searches with the interface pointer the caller holds.
    Interface* iface = impl;
    auto& entry = handedOut()[iface];
    // Needs a state already owned by a shared_ptr, which AttachCustomControl sees to. Getting the
    // same control twice leaves one entry with count 2, which takes two releases to remove.
    entry.first = impl->shared_from_this();
    ++entry.second;
    return iface;
}

// Null or unknown pointers are not in the map and are ignored. Erasing the entry gives up its
// share of the control, which destroys the control if its window no longer holds it.
void release(const void* iface) {
    auto& map = handedOut();
    auto found = map.find(iface);
    if (found != map.end() && --found->second.second <= 0) {
        map.erase(found);
    }
}

// Borrowed and uncounted, unlike acquire: the pointer is good only while something else, normally
// the window, keeps the control alive.
template <typename Impl>
Impl* implOf(HWND window) {
    Detail::ControlBase* base = Detail::ControlOf(window);
    return base ? dynamic_cast<Impl*>(base) : nullptr;
}

// Stays INSTANCE outside a drag; DragAndDrop changes it for the length of one drag.
DropChoice g_dropChoice = DropChoice::INSTANCE;

} // namespace

ISpinnerControl* GetISpinner(HWND window) { return acquire<SpinnerImpl, ISpinnerControl>(window); }
void ReleaseISpinner(ISpinnerControl* control) { release(control); }
ICustEdit* GetICustEdit(HWND window) { return acquire<CustEditImpl, ICustEdit>(window); }
void ReleaseICustEdit(ICustEdit* control) { release(control); }
ICustButton* GetICustButton(HWND window) { return acquire<CustButtonImpl, ICustButton>(window); }
void ReleaseICustButton(ICustButton* control) { release(control); }
IColorSwatch* GetIColorSwatch(HWND window) { return acquire<ColorSwatchImpl, IColorSwatch>(window); }
void ReleaseIColorSwatch(IColorSwatch* control) { release(control); }

int OutstandingCustomControls() {
    int n = 0;
    for (const auto& [iface, entry] : handedOut()) {
        // Adds up the counts, not the entries: one spinner fetched twice counts as 2.
        n += entry.second;
    }
    return n;
}

DropChoice CurrentDropChoice() { return g_dropChoice; }

bool DragAndDrop(HWND from, HWND to, DropChoice choice) {
    CustButtonImpl* source = implOf<CustButtonImpl>(from);
    CustButtonImpl* target = implOf<CustButtonImpl>(to);
    if (!source || !target || from == to || !source->dad || !target->dad || !Detail::UserCanReach(from) ||
        !Detail::UserCanReach(to)) {
        return false;
    }
    DADMgr* sourceManager = source->dad;
    DADMgr* targetManager = target->dad;
    const POINT p{};
    const SClass_ID type = sourceManager->GetDragType(from, p);
    ReferenceTarget* object = type ? sourceManager->GetInstance(from, p, type) : nullptr;
    if (!object) {
        return false;
    }
    // Saved and put back at the end, so a drag started from inside a manager's call leaves the
    // outer drag's choice intact. The refusals above return before the choice is changed.
    const DropChoice previous = g_dropChoice;
    g_dropChoice = choice;
    bool dropped = false;
    // A local drag skips both OkToDrop and the cloning below. A manager that handles it has to ask
    // CurrentDropChoice to learn whether to share, copy or swap.
    if (sourceManager == targetManager && targetManager->LetMeHandleLocalDAD()) {
        targetManager->LocalDragAndDrop(from, to, p);
        dropped = true;
    } else if (targetManager->OkToDrop(object, from, to, p, type, 0)) {
        // Cloned only after the target has accepted the original, so a refusal leaves no copy
        // behind. SWAP passes the object itself, like INSTANCE, and differs only through
        // CurrentDropChoice.
        ReferenceTarget* arriving = choice == DropChoice::COPY ? CloneRefHierarchy(object) : object;
        if (arriving) {
            targetManager->Drop(arriving, to, p, type, sourceManager, choice == DropChoice::COPY ? 1 : 0);
            dropped = true;
            // A copy nobody took is not kept.
            if (arriving != object && arriving->Dependents().empty()) {
                // Reached only for a clone without dependents; the source's own object is kept out
                // by the first test.
                arriving->MaybeAutoDelete();
            }
        }
    }
    g_dropChoice = previous;
    return dropped;
}

bool DropOnControl(ReferenceTarget* object, HWND to) {
    CustButtonImpl* target = implOf<CustButtonImpl>(to);
    if (!object || !target || !target->dad || !Detail::UserCanReach(to)) {
        return false;
    }
    const POINT p{};
    // With no control to drag from, the source window and manager are null, the type comes from
    // the object itself and isNew is 1. The object is handed over uncloned.
    if (!target->dad->OkToDrop(object, nullptr, to, p, object->SuperClassID(), 1)) {
        return false;
    }
    target->dad->Drop(object, to, p, object->SuperClassID(), nullptr, 0);
    return true;
}

namespace Detail {

// Class names other than the first three end up as a swatch, so the caller must pass custom
// control classes only. Initial text is written to the field directly, as the state has no window
// yet.
void AttachCustomControl(HWND window, const DialogControl& control) {
    std::shared_ptr<ControlBase> state;
    const MSTR& name = control.className;
    if (name == SPINNERWINDOWCLASS) {
        state = std::make_shared<SpinnerImpl>();
    } else if (name == CUSTEDITWINDOWCLASS) {
        auto edit = std::make_shared<CustEditImpl>();
        edit->text = control.text;
        edit->readOnly = (control.style & ES_READONLY) != 0;
        state = edit;
    } else if (name == CUSTBUTTONWINDOWCLASS) {
        auto button = std::make_shared<CustButtonImpl>();
        button->text = control.text;
        state = button;
    } else {
        state = std::make_shared<ColorSwatchImpl>();
    }
    state->control = control;
    state->window = window;
    // The window becomes an owner of the state. The void pointer holds the address of the
    // ControlBase part, so whoever reads it back must cast to ControlBase and not to the concrete
    // class.
    SetHostWindowData(window, std::static_pointer_cast<void>(state));
}

bool UserSetSpinner(HWND window, float value) {
    SpinnerImpl* spinner = implOf<SpinnerImpl>(window);
    // NaN is refused here because SetValue would ignore it while userChange still sent its three
    // messages. A value outside the limits is accepted and clamped: 25 with limits 0 to 10 sets 10
    // and returns true.
    if (!spinner || !UserCanReach(window) || std::isnan(value)) {
        return false;
    }
    spinner->userChange(value);
    return true;
}

bool UserRightClickSpinner(HWND window) {
    SpinnerImpl* spinner = implOf<SpinnerImpl>(window);
    if (!spinner || !UserCanReach(window)) {
        return false;
    }
    // Takes the same path as a typed value, so the reset value is clamped, rounded in integer mode
    // and reported with the same messages.
    spinner->userChange(spinner->resetValue);
    return true;
}

bool UserClickCustButton(HWND window, bool right) {
    CustButtonImpl* button = implOf<CustButtonImpl>(window);
    if (!button || !UserCanReach(window)) {
        return false;
    }
    if (right) {
        if (!button->rightClickNotify) {
            return false;
        }
        NotifyParent(window, WM_COMMAND, MAKEWPARAM(button->id(), BN_RIGHTCLICK), LPARAM(window));
        return true;
    }
    // Switched before BN_CLICKED goes out, so the handler's IsChecked already gives the new state.
    if (button->type == CBT_CHECK) {
        button->checked = !button->checked;
    }
    NotifyParent(window, WM_COMMAND, MAKEWPARAM(button->id(), BN_CLICKED), LPARAM(window));
    return true;
}

// Without enter only the text changes and a linked spinner keeps its value. Example: "12.5" with
// Enter, linked to a float spinner limited to 0 to 10, sends EN_CHANGE, sets the spinner to 10,
// rewrites the edit as "10.000", then sends CC_SPINNER_CHANGE, CC_SPINNER_BUTTONUP,
// WM_CUSTEDIT_ENTER and EN_KILLFOCUS.
bool UserTypeCustEdit(HWND window, const MSTR& text, bool enter) {
    CustEditImpl* edit = implOf<CustEditImpl>(window);
    if (!edit || edit->readOnly || !UserCanReach(window)) {
        return false;
    }
    const int id = edit->id();
    edit->focused = true;
    edit->setText(text);
    NotifyParent(window, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), LPARAM(window));
    if (enter && IsHostWindow(window)) {
        // Set before the spinner's messages, so their handlers can already ask GotReturn. It is
        // set even when wantReturn is off, which holds back only WM_CUSTEDIT_ENTER.
        edit->gotReturn = true;
        if (SpinnerImpl* spinner = implOf<SpinnerImpl>(edit->spinner)) {
            BOOL valid = 0;
            const float value = edit->GetFloat(&valid);
            if (valid && UserCanReach(edit->spinner)) {
                // Notification is off because the change message follows by hand. Unlike
                // userChange, this path sends no button down.
                spinner->SetValue(value, 0);
                NotifyParent(edit->spinner, CC_SPINNER_CHANGE, MAKEWPARAM(spinner->id(), 0),
                             LPARAM(static_cast<ISpinnerControl*>(spinner)));
                if (IsHostWindow(edit->spinner)) {
                    NotifyParent(edit->spinner, CC_SPINNER_BUTTONUP, MAKEWPARAM(spinner->id(), 1),
                                 LPARAM(static_cast<ISpinnerControl*>(spinner)));
                }
            } else {
                // The text is no number, or the spinner is out of the user's reach: the edit goes
                // back to the spinner's present value, so "abc" over 3 becomes "3.000" again.
                spinner->showValue();
            }
        }
        // The window is tested before edit is read, since the messages just sent may have closed
        // the dialog.
        if (IsHostWindow(window) && edit->wantReturn) {
            NotifyParent(window, WM_CUSTEDIT_ENTER, WPARAM(id), LPARAM(window));
        }
    }
    if (IsHostWindow(window)) {
        edit->focused = false;
        NotifyParent(window, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(window));
    }
    return true;
}

bool UserSetSwatch(HWND window, const AColor& colour) {
    ColorSwatchImpl* swatch = implOf<ColorSwatchImpl>(window);
    if (!swatch || !UserCanReach(window)) {
        return false;
    }
    swatch->SetColor(colour, 1);
    return true;
}

MSTR CustomControlText(HWND window) {
    // May be null; a dynamic_cast of null gives null, so such windows, like swatches, fall through
    // to the empty text.
    ControlBase* base = ControlOf(window);
    if (auto* edit = dynamic_cast<CustEditImpl*>(base)) {
        return edit->text;
    }
    if (auto* button = dynamic_cast<CustButtonImpl*>(base)) {
        return button->text;
    }
    if (auto* spinner = dynamic_cast<SpinnerImpl*>(base)) {
        // Built from the value, not read from the linked edit, so text typed there without Enter
        // does not appear.
        return spinner->valueText();
    }
    return MSTR();
}

bool CustomControlColour(HWND window, AColor& colour) {
    // colour is left untouched when the window is no swatch.
    if (auto* swatch = implOf<ColorSwatchImpl>(window)) {
        colour = swatch->colour;
        return true;
    }
    return false;
}

bool CustomButtonChecked(HWND window) {
    auto* button = implOf<CustButtonImpl>(window);
    return button && button->type == CBT_CHECK && button->checked;
}

const MSTR& CustomControlTooltip(HWND window) {
    // The function returns a reference, so the empty case needs an object that outlives the call.
    // A reference to a control's own tooltip lasts only as long as that control.
    static const MSTR none;
    ControlBase* base = ControlOf(window);
    // tooltip sits in the template, not in ControlBase, and its instantiations are unrelated
    // types, so each has to be tried. A new kind of control needs its own branch here.
    if (auto* c = dynamic_cast<CustomControl<ISpinnerControl>*>(base)) {
        return c->tooltip;
    }
    if (auto* c = dynamic_cast<CustomControl<ICustEdit>*>(base)) {
        return c->tooltip;
    }
    if (auto* c = dynamic_cast<CustomControl<ICustButton>*>(base)) {
        return c->tooltip;
    }
    if (auto* c = dynamic_cast<CustomControl<IColorSwatch>*>(base)) {
        return c->tooltip;
    }
    return none;
}

} // namespace Detail

} // namespace Velmix::Host

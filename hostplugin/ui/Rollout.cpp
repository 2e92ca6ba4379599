#include "hostplugin/ui/Rollout.h"

#include "base/common/Exception.h"
#include "host/app/Interface.h"
#include "host/objects/HostText.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"

#include <set>

namespace Velmix {

using namespace Host;

TimeValue currentHostTime() {
    Interface* core = GetCOREInterface();
    return core ? core->GetTime() : 0;
}

namespace Abstract {

Rollout::Rollout(MaxSettings* settings, int dialogTemplateId, int index, int tab, const String& title)
    : m_settings(settings), m_dialogTemplateId(dialogTemplateId), m_index(index), m_title(title), m_tab(tab) {}

Rollout::~Rollout() {
    std::set<Widget*> distinct;
    for (const auto& entry : m_widgetsByParam) {
        distinct.insert(entry.second);
    }
    for (const auto& entry : m_widgetsByControl) {
        distinct.insert(entry.second);
    }
    for (Widget* widget : distinct) {
        delete widget;
    }
    m_widgetsByParam.clear();
    m_widgetsByControl.clear();
    m_tooltips.clear();
}

void Rollout::registerWidget(Widget* widget, const std::vector<int>& parameterIds, const std::vector<int>& controlIds,
                             const String& tooltip) {
    try {
        widget->loadFromSettings(*m_settings, currentHostTime());
    } catch (...) {
        // Entered first so that the rollout still owns the widget.
        for (int id : parameterIds) {
            m_widgetsByParam[short(id)] = widget;
        }
        for (int id : controlIds) {
            m_widgetsByControl[id] = widget;
        }
        throw;
    }
    for (int id : parameterIds) {
        m_widgetsByParam[short(id)] = widget;
    }
    for (int id : controlIds) {
        m_widgetsByControl[id] = widget;
    }
    if (!tooltip.isEmpty()) {
        for (int id : controlIds) {
            setTooltip(tooltip, id);
        }
    }
}

Spinner* Rollout::addSpinner(int id, int editId, int spinnerId, const String& tooltip, float scale, bool worldUnits) {
    auto* widget = new Spinner(id, m_window, editId, spinnerId, scale, worldUnits, *m_settings);
    registerWidget(widget, {id}, {editId, spinnerId}, tooltip);
    return widget;
}

TimeSpinner* Rollout::addTimeSpinner(int id, int hoursEdit, int hoursSpinner, int minutesEdit, int minutesSpinner,
                                     int secondsEdit, int secondsSpinner, const String& tooltip) {
    const int edits[3] = {hoursEdit, minutesEdit, secondsEdit};
    const int spinners[3] = {hoursSpinner, minutesSpinner, secondsSpinner};
    auto* widget = new TimeSpinner(id, m_window, edits, spinners, *m_settings);
    std::vector<int> controls;
    for (int i = 0; i < 3; ++i) {
        if (edits[i] != 0) {
            controls.push_back(edits[i]);
            controls.push_back(spinners[i]);
        }
    }
    registerWidget(widget, {id}, controls, tooltip);
    return widget;
}

Button* Rollout::addButton(int controlId, ButtonCallback callback, bool rightClick, const String& tooltip) {
    auto* widget = new Button(m_window, controlId, *this, std::move(callback));
    int pseudo = -1;
    while (m_widgetsByParam.count(short(pseudo))) {
        --pseudo;
    }
    registerWidget(widget, {pseudo}, {controlId}, tooltip);
    widget->button()->SetRightClickNotify(rightClick ? 1 : 0);
    return widget;
}

Listbox* Rollout::addListbox(int id, int controlId, const std::vector<ListboxItem>& items, const String& tooltip) {
    auto* widget = new Listbox(id, m_window, controlId, items);
    registerWidget(widget, {id}, {controlId}, tooltip);
    return widget;
}

MtlMapButton* Rollout::addMtlMapButton(int id, int controlId, int mode, const String& tooltip) {
    auto* widget = new MtlMapButton(id, m_window, controlId, mode);
    registerWidget(widget, {id}, {controlId}, tooltip);
    return widget;
}

Checkbox* Rollout::addCheckbox(int id, int controlId, const String& tooltip) {
    auto* widget = new Checkbox(id, m_window, controlId);
    registerWidget(widget, {id}, {controlId}, tooltip);
    return widget;
}

Colorswatch* Rollout::addColorswatch(int id, int controlId, const String& title, const String& tooltip) {
    auto* widget = new Colorswatch(id, m_window, controlId, title);
    registerWidget(widget, {id}, {controlId}, tooltip);
    return widget;
}

Radio* Rollout::addRadio(int id, const std::vector<RadioItem>& items) {
    auto* widget = new Radio(id, m_window, items);
    std::vector<int> controls;
    for (const RadioItem& item : items) {
        controls.push_back(item.controlId);
    }
    registerWidget(widget, {id}, controls, String());
    for (const RadioItem& item : items) {
        if (!item.tooltip.isEmpty()) {
            setTooltip(item.tooltip, item.controlId);
        }
    }
    return widget;
}

Textedit* Rollout::addTextedit(int id, int controlId, const String& tooltip) {
    auto* widget = new Textedit(id, m_window, controlId, *m_settings);
    registerWidget(widget, {id}, {controlId}, tooltip);
    return widget;
}

Textarea* Rollout::addTextarea(int id, int controlId) {
    auto* widget = new Textarea(id, m_window, controlId);
    registerWidget(widget, {id}, {controlId}, String());
    return widget;
}

void Rollout::applyDelays(HWND tooltipWindow) const {
    if (m_tooltipsEnabled) {
        SendMessage(tooltipWindow, TTM_SETDELAYTIME, TTDT_AUTOPOP, 32767);
        SendMessage(tooltipWindow, TTM_SETDELAYTIME, TTDT_INITIAL, LPARAM(-1));
    } else {
        SendMessage(tooltipWindow, TTM_SETDELAYTIME, TTDT_AUTOPOP, 0);
        SendMessage(tooltipWindow, TTM_SETDELAYTIME, TTDT_INITIAL, 32767);
    }
}

void Rollout::setTooltip(const String& text, int controlId) {
    HWND control = GetDlgItem(m_window, controlId);
    if (!control) {
        return;
    }
    String shown = text;
    shown.replace(u"\r\n", u"\n");
    shown.replace(u"\n", u"\r\n");
    const MSTR hostText = toHost(shown);
    TOOLINFOW tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS | TTF_TRANSPARENT;
    tool.hwnd = m_window;
    tool.uId = std::uintptr_t(control);
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        tool.hinst = environment->moduleInstance();
    }
    tool.lpszText = hostText.c_str();
    auto found = m_tooltips.find(control);
    if (found == m_tooltips.end()) {
        HWND tooltipWindow = CreateHostWindow(TOOLTIPS_CLASS, u"", m_window);
        SendMessage(tooltipWindow, TTM_ADDTOOLW, 0, LPARAM(&tool));
        SendMessage(tooltipWindow, TTM_SETMAXTIPWIDTH, 0, 300);
        m_tooltips[control] = TooltipEntry{tooltipWindow, shown, controlId};
        applyDelays(tooltipWindow);
    } else {
        SendMessage(found->second.tooltipWindow, TTM_UPDATETIPTEXTW, 0, LPARAM(&tool));
    }
}

void Rollout::setTooltipsEnabled(bool enabled) {
    if (enabled == m_tooltipsEnabled) {
        return;
    }
    m_tooltipsEnabled = enabled;
    for (const auto& entry : m_tooltips) {
        applyDelays(entry.second.tooltipWindow);
    }
}

String Rollout::tooltipOf(int controlId) const {
    HWND control = GetDlgItem(m_window, controlId);
    auto found = m_tooltips.find(control);
    if (found == m_tooltips.end()) {
        return String();
    }
    return fromHost(TooltipText(found->second.tooltipWindow, control));
}

Widget* Rollout::widgetByParam(int id) const {
    auto found = m_widgetsByParam.find(short(id));
    return found == m_widgetsByParam.end() ? nullptr : found->second;
}

Widget* Rollout::widgetByControl(int controlId) const {
    auto found = m_widgetsByControl.find(controlId);
    return found == m_widgetsByControl.end() ? nullptr : found->second;
}

void Rollout::enableParam(int id, bool enabled) {
    if (Widget* widget = widgetByParam(id)) {
        widget->setEnabled(enabled);
    }
}

void Rollout::enableButton(int controlId, bool enabled) {
    if (Widget* widget = widgetByControl(controlId)) {
        widget->setEnabled(enabled);
    }
}

void Rollout::showControl(int controlId, bool shown) {
    HWND control = GetDlgItem(m_window, controlId);
    if (control && (IsWindowVisible(control) != 0) != shown) {
        ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
    }
}

} // namespace Abstract

namespace {

/// Shows what went wrong in a rollout's handler; the host's window procedure never sees it.
void reportRolloutError(Abstract::Rollout& rollout, const String& what) {
    logError(3, "Render settings (" + rollout.title() + "): " + what, LogAttachment(), 0);
    MessageBox(rollout.window(), toHost(what).c_str(), u"Velmix renderer error", MB_OK);
}

void reloadWidget(Abstract::Rollout& rollout, Abstract::Widget* widget) {
    try {
        widget->loadFromSettings(rollout.settings(), currentHostTime());
    } catch (const std::exception&) {
        // The first report said what is wrong with this setting.
    }
}

} // namespace

INT_PTR rolloutDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* rollout = reinterpret_cast<Abstract::Rollout*>(GetWindowLongPtr(window, GWLP_USERDATA));
    if (message == WM_INITDIALOG) {
        rollout = reinterpret_cast<Abstract::Rollout*>(lParam);
        SetWindowLongPtr(window, GWLP_USERDATA, LONG_PTR(rollout));
        rollout->setWindow(window);
        try {
            rollout->create();
        } catch (const std::exception& e) {
            reportRolloutError(*rollout, String::fromUtf8(e.what()));
        }
        return 1;
    }
    if (!rollout) {
        return 0;
    }
    Abstract::Widget* widget = nullptr;
    try {
        switch (message) {
        case WM_DESTROY:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            return 1;
        case WM_PAINT:
            rollout->onPaint();
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header && (header->code == NM_CLICK || header->code == NM_RETURN)) {
                rollout->onCommand(LOWORD(wParam));
            }
            return 1;
        }
        case WM_COMMAND:
        case CC_SPINNER_CHANGE:
        case CC_SPINNER_BUTTONUP:
        case CC_COLOR_CHANGE:
        case WM_CUSTEDIT_ENTER:
            widget = rollout->widgetByControl(LOWORD(wParam));
            if (widget) {
                widget->handleMessage(message, wParam, lParam);
                widget->saveToSettings(rollout->settings(), currentHostTime());
            }
            rollout->onCommand(LOWORD(wParam));
            return 1;
        default:
            return 0;
        }
    } catch (const std::exception& e) {
        reportRolloutError(*rollout, String::fromUtf8(e.what()));
        if (widget) {
            reloadWidget(*rollout, widget);
        }
        return 1;
    }
}

} // namespace Velmix

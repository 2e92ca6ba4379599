#pragma once
// A page of the render-settings dialog: a dialog template whose controls are bound to settings by
// widgets. The rollout keeps its widgets by parameter id and by control id (a button, which has
// no setting, under the first free negative id), one tooltip per control, and adds its own
// enabling rules (updateEnabled), visibility rules (onPaint) and commands (onCommand).
// rolloutDlgProc is the dialog procedure of every page: it makes the widgets when the page is
// created and routes control messages to them; an error inside (a setting of the wrong type, a
// value the setting refuses) is shown to the user and the widget shows its setting again.
//
// Thread rules: the host's user-interface thread.

#include "base/common/String.h"
#include "hostplugin/ui/Widgets.h"

#include <map>
#include <vector>

namespace Velmix {

class MaxSettings;

namespace Abstract {

class Rollout {
public:
    struct TooltipEntry {
        Host::HWND tooltipWindow = nullptr;
        String text;
        int controlId = 0;
    };

    Rollout(MaxSettings* settings, int dialogTemplateId, int index, int tab, const String& title);
    Rollout(const Rollout&) = delete;
    Rollout& operator=(const Rollout&) = delete;
    virtual ~Rollout();

    virtual void onCommand(int controlId) {}
    /// Re-applies the enabling rules from the current settings.
    virtual void updateEnabled() {}
    /// Re-applies the visibility rules.
    virtual void onPaint() {}
    /// Makes the widgets once the page window exists.
    virtual void create() = 0;

    Spinner* addSpinner(int id, int editId, int spinnerId, const String& tooltip, float scale = 1.f, bool worldUnits = false);
    TimeSpinner* addTimeSpinner(int id, int hoursEdit, int hoursSpinner, int minutesEdit, int minutesSpinner,
                                int secondsEdit, int secondsSpinner, const String& tooltip);
    Button* addButton(int controlId, ButtonCallback callback, bool rightClick, const String& tooltip);
    Listbox* addListbox(int id, int controlId, const std::vector<ListboxItem>& items, const String& tooltip);
    MtlMapButton* addMtlMapButton(int id, int controlId, int mode, const String& tooltip);
    Checkbox* addCheckbox(int id, int controlId, const String& tooltip);
    Colorswatch* addColorswatch(int id, int controlId, const String& title, const String& tooltip);
    Radio* addRadio(int id, const std::vector<RadioItem>& items);
    Textedit* addTextedit(int id, int controlId, const String& tooltip);
    Textarea* addTextarea(int id, int controlId);
    /// Loads the widget's setting, enters it under every id and attaches the tooltip to each
    /// control; the rollout owns the widget.
    void registerWidget(Widget* widget, const std::vector<int>& parameterIds, const std::vector<int>& controlIds,
                        const String& tooltip);
    /// Attaches or replaces the tooltip of a control ("\n" becomes "\r\n").
    void setTooltip(const String& text, int controlId);
    void setTooltipsEnabled(bool enabled);

    Widget* widgetByParam(int id) const;
    Widget* widgetByControl(int controlId) const;
    /// Enables or disables the widget of a parameter (nothing when the rollout has none).
    void enableParam(int id, bool enabled);
    /// Enables or disables the button of a control.
    void enableButton(int controlId, bool enabled);
    /// Shows or hides a control (only when its visibility differs).
    void showControl(int controlId, bool shown);

    MaxSettings& settings() const { return *m_settings; }
    Host::HWND window() const { return m_window; }
    void setWindow(Host::HWND window) { m_window = window; }
    int dialogTemplateId() const { return m_dialogTemplateId; }
    int index() const { return m_index; }
    int tab() const { return m_tab; }
    const String& title() const { return m_title; }
    bool tooltipsEnabled() const { return m_tooltipsEnabled; }
    const std::map<Host::HWND, TooltipEntry>& tooltips() const { return m_tooltips; }
    const std::map<short, Widget*>& widgetsByParam() const { return m_widgetsByParam; }
    const std::map<int, Widget*>& widgetsByControl() const { return m_widgetsByControl; }
    /// The tooltip of a control; empty when it has none.
    String tooltipOf(int controlId) const;

private:
    void applyDelays(Host::HWND tooltipWindow) const;

    bool m_tooltipsEnabled = false;
    MaxSettings* m_settings;
    Host::HWND m_window = nullptr;
    int m_dialogTemplateId;
    int m_index;
    String m_title;
    int m_tab;
    std::map<Host::HWND, TooltipEntry> m_tooltips;
    std::map<short, Widget*> m_widgetsByParam;
    std::map<int, Widget*> m_widgetsByControl;
};

} // namespace Abstract

/// The dialog procedure of every rollout page (the rollout is WM_INITDIALOG's parameter).
Host::INT_PTR rolloutDlgProc(Host::HWND window, Host::UINT message, Host::WPARAM wParam, Host::LPARAM lParam);

/// The host's current animation time.
Host::TimeValue currentHostTime();

} // namespace Velmix

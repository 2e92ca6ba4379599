#pragma once
// Settings widgets: each binds one group of controls of a rollout page to one render setting,
// addressed by its parameter id through the settings bridge. A widget shows its setting
// (loadFromSettings, without a change notification), writes a user's edit back when the value
// differs (saveToSettings) and enables or disables its controls. A setting of another type than
// the widget needs throws Exception "Property KEY is FOUND, not WANTED".
//
// Thread rules: the host's user-interface thread.

#include "base/common/Memory.h"
#include "base/common/String.h"
#include "host/ui/CustomControls.h"

#include <functional>
#include <vector>

namespace Velmix {

class MaxSettings;
class PropertyValue;

namespace Abstract {

class Rollout;

class Widget : public Polymorphic {
public:
    virtual void setEnabled(bool enabled) = 0;
    virtual void saveToSettings(MaxSettings& settings, Host::TimeValue t) {}
    virtual void loadFromSettings(MaxSettings& settings, Host::TimeValue t) {}
    virtual void handleMessage(Host::UINT message, Host::WPARAM wParam, Host::LPARAM lParam) {}
};

} // namespace Abstract

struct ListboxItem {
    int value = 0;
    String label;
};

struct RadioItem {
    int value = 0;
    int controlId = 0;
    String tooltip;
};

/// The settings key of a parameter id (its descriptor's key, else its block name, else the id).
String settingKey(int id);
/// Throws the widget type error unless value is of type wanted.
void checkWidgetType(int id, const PropertyValue& value, int wanted);

using ButtonCallback = std::function<void(Abstract::Rollout&, bool)>;

class Spinner : public Abstract::Widget {
public:
    Spinner(int id, Host::HWND window, int editId, int spinnerId, float scale, bool worldUnits, MaxSettings& settings);
    ~Spinner() override;
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;
    Host::ISpinnerControl* control() { return m_spinner; }

private:
    Host::ISpinnerControl* m_spinner = nullptr;
    /// The setting is an int.
    bool m_intSetting = false;
    /// Integer display (an int setting shown unscaled).
    bool m_integerMode = false;
    double m_scale = 1.0;
    Host::HWND m_edit = nullptr;
    int m_id = 0;
    // An int setting's limits (the shown value is clamped into them before writing).
    int m_minimum = 0;
    int m_maximum = 0;
    bool m_limited = false;
};

class TimeSpinner : public Abstract::Widget {
public:
    TimeSpinner(int id, Host::HWND window, const int editIds[3], const int spinnerIds[3], MaxSettings& settings);
    ~TimeSpinner() override;
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;

private:
    /// Hours, minutes, seconds; null when absent.
    Host::ISpinnerControl* m_fields[3] = {nullptr, nullptr, nullptr};
    int m_id = 0;
};

class Button : public Abstract::Widget {
public:
    Button(Host::HWND window, int controlId, Abstract::Rollout& rollout, ButtonCallback callback);
    ~Button() override;
    void setEnabled(bool enabled) override;
    void handleMessage(Host::UINT message, Host::WPARAM wParam, Host::LPARAM lParam) override;
    Host::ICustButton* button() { return m_button; }

private:
    Host::ICustButton* m_button = nullptr;
    Abstract::Rollout* m_rollout;
    ButtonCallback m_callback;
};

class Listbox : public Abstract::Widget {
public:
    Listbox(int id, Host::HWND window, int controlId, const std::vector<ListboxItem>& items);
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;

private:
    Host::HWND m_combo = nullptr;
    int m_id = 0;
};

class MtlMapButtonImpl;

class MtlMapButton : public Abstract::Widget {
public:
    /// mode 0: material; 1: map for an environment slot; 2: map for a texture slot.
    MtlMapButton(int id, Host::HWND window, int controlId, int mode);
    ~MtlMapButton() override;
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;
    void handleMessage(Host::UINT message, Host::WPARAM wParam, Host::LPARAM lParam) override;

private:
    MtlMapButtonImpl* m_impl;
    int m_id = 0;
};

class Checkbox : public Abstract::Widget {
public:
    Checkbox(int id, Host::HWND window, int controlId) : m_controlId(controlId), m_window(window), m_id(id) {}
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;

private:
    int m_controlId;
    Host::HWND m_window;
    int m_id;
};

class Colorswatch : public Abstract::Widget {
public:
    Colorswatch(int id, Host::HWND window, int controlId, const String& title);
    ~Colorswatch() override;
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;

private:
    Host::IColorSwatch* m_swatch = nullptr;
    int m_id;
};

class Radio : public Abstract::Widget {
public:
    Radio(int id, Host::HWND window, std::vector<RadioItem> items) : m_window(window), m_items(std::move(items)), m_id(id) {}
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;

private:
    Host::HWND m_window;
    std::vector<RadioItem> m_items;
    int m_id;
};

class Textedit : public Abstract::Widget {
public:
    Textedit(int id, Host::HWND window, int controlId, MaxSettings& settings);
    ~Textedit() override;
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;
    void handleMessage(Host::UINT message, Host::WPARAM wParam, Host::LPARAM lParam) override;

private:
    void store(MaxSettings& settings, Host::TimeValue t);
    Host::ICustEdit* m_edit = nullptr;
    int m_id;
    MaxSettings* m_settings;
};

class Textarea : public Abstract::Widget {
public:
    Textarea(int id, Host::HWND window, int controlId);
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;
    void handleMessage(Host::UINT message, Host::WPARAM wParam, Host::LPARAM lParam) override;

private:
    Host::HWND m_edit = nullptr;
    int m_id;
    bool m_focused = false;
};

/// The distributed-rendering slave list: one line per slave, the address and, when known, its
/// resolved name in parentheses; bound to dr.slaveAddresses and dr.slaveResolvedNames.
class IpBox : public Abstract::Widget {
public:
    IpBox(Host::HWND window, int controlId);
    void setEnabled(bool enabled) override;
    void saveToSettings(MaxSettings& settings, Host::TimeValue t) override;
    void loadFromSettings(MaxSettings& settings, Host::TimeValue t) override;
    void handleMessage(Host::UINT message, Host::WPARAM wParam, Host::LPARAM lParam) override;

    /// The box's text for the two lists (lines joined by "\r\n", no line end after the last).
    static String format(const std::vector<String>& addresses, const std::vector<String>& names);

private:
    Host::HWND m_edit = nullptr;
    bool m_editing = false;
};

/// The two slave lists of the settings (equally long: the shorter one padded with "").
void readSlaveLists(MaxSettings& settings, std::vector<String>& addresses, std::vector<String>& names);
/// Writes both lists (each only when it differs from the stored one).
void writeSlaveLists(MaxSettings& settings, const std::vector<String>& addresses, const std::vector<String>& names);

} // namespace Velmix

/*
 * Moves render settings between dialog controls and MaxSettings, with one class per kind of
 * control. Loading reads the raw stored value, checks its type and pushes it into the control;
 * saving reads the control, fetches the stored value again and, in most classes, writes only if
 * the two differ, so an untouched control leaves its setting alone. The text widgets hold back
 * saving while the user is typing in them. Custom controls obtained through the host's GetI...
 * functions are released again by the widget that obtained them, while plain window handles are
 * only looked up. The slave list box works on two parallel string lists in the renderer's
 * parameter block instead of a single value.
 */
#include "hostplugin/ui/Widgets.h"

#include "base/common/Exception.h"
#include "core/api/PropertyDescriptor.h"
#include "host/app/Interface.h"
#include "host/materials/MtlBase.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/settings/DrSlaveList.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

using namespace Host;

namespace {

// Falls back to time 0 when the host interface is not available.
TimeValue currentTime() {
    Interface* core = GetCOREInterface();
    return core ? core->GetTime() : 0;
}

/// The renderer's parameter-block definition of a parameter; null when the block has none.
const ParamDef* blockDefinition(MaxSettings& settings, int id) {
    // The index test has to come first: GetParamDef yields a definition and not a status, so an id
    // the block lacks must be caught here. The returned pointer is borrowed from the block and
    // must not be freed.
    IParamBlock2* block = settings.getBlock();
    if (!block || block->IDtoIndex(ParamID(id)) < 0) {
        return nullptr;
    }
    return &block->GetParamDef(ParamID(id));
}

} // namespace

// Used here to name a setting in error texts; a parameter without a descriptor appears as its
// number.
String settingKey(int id) {
    if (const PropertyDescriptor* descriptor = PropertyDescriptor::get(id)) {
        return descriptor->key;
    }
    return toString(id);
}

// Runs before the typed getters such as getInt or getString, so that a setting of an unexpected
// type ends in a readable error naming the key and both types.
void checkWidgetType(int id, const PropertyValue& value, int wanted) {
    if (value.getType() != wanted) {
        throw Exception("Property " + settingKey(id) + " is " + propertyTypeName(value.getType()) + ", not " +
                        propertyTypeName(wanted));
    }
}

// ---- Spinner

Spinner::Spinner(int id, HWND window, int editId, int spinnerId, float scale, bool worldUnits, MaxSettings& settings)
    : m_scale(scale), m_id(id) {
    // The type, default and limits come from the property descriptor if there is one, otherwise
    // from the parameter block. The block route accepts only float and world-unit parameters and
    // always yields a FLOAT setting.
    int type = PropertyValue::NONE;
    PropertyValue defaultValue, minimum, maximum;
    if (const PropertyDescriptor* descriptor = PropertyDescriptor::get(id)) {
        type = descriptor->type;
        defaultValue = descriptor->defaultValue;
        minimum = descriptor->minValue;
        maximum = descriptor->maxValue;
    } else {
        const ParamDef* def = blockDefinition(settings, id);
        if (!def || (def->type != TYPE_FLOAT && def->type != TYPE_WORLD)) {
            VELMIX_STOP();
        }
        type = PropertyValue::FLOAT;
        defaultValue = PropertyValue(def->def.f);
        // A block parameter without a range gets limits so wide that they do not restrict normal
        // input.
        minimum = PropertyValue(def->hasRange ? def->range_low.f : -1e30f);
        maximum = PropertyValue(def->hasRange ? def->range_high.f : 1e30f);
    }
    // The edit is kept as a bare window handle, whereas the spinner is an acquired interface that
    // the destructor gives back.
    m_edit = GetDlgItem(window, editId);
    m_spinner = GetISpinner(GetDlgItem(window, spinnerId));
    if (!m_spinner) {
        throw Exception("Spinner control " + toString(spinnerId) + " of " + settingKey(id) + " is missing");
    }
    if (type == PropertyValue::INT) {
        m_intSetting = true;
        checkWidgetType(id, defaultValue, PropertyValue::INT);
        // Either limit of a whole-number setting may be absent, which shows as a value of another
        // type. A missing side gets the wide fallback below, and saveToSettings recognises these
        // same two numbers as "no limit".
        const bool hasMin = minimum.getType() == PropertyValue::INT;
        const bool hasMax = maximum.getType() == PropertyValue::INT;
        if (hasMin || hasMax) {
            if (hasMin) {
                checkWidgetType(id, minimum, PropertyValue::INT);
            }
            if (hasMax) {
                checkWidgetType(id, maximum, PropertyValue::INT);
            }
        }
        m_limited = hasMin && hasMax;
        m_minimum = hasMin ? minimum.getInt() : -1073741824;
        m_maximum = hasMax ? maximum.getInt() : 1073741823;
        if (m_scale == 1.0) {
            // Whole numbers shown as they are stored.
            m_integerMode = true;
            m_spinner->LinkToEdit(m_edit, EDITTYPE_INT);
            m_spinner->SetResetValue(defaultValue.getInt());
            // The displayed range never exceeds the two fallback numbers, even if the descriptor
            // allows more.
            m_spinner->SetLimits(std::max(m_minimum, -1073741824), std::min(m_maximum, 1073741823), 1);
        } else {
            // A scaled whole number (thousands of photons) is shown as a fraction, its limits
            // rounded inward so that every shown value is one the setting accepts.
            m_spinner->LinkToEdit(m_edit, EDITTYPE_FLOAT);
            // The stored number is divided by the scale for display. With scale 1000, a default of
            // 20000 shows as 20, and limits of 500 to 2500 become 1 to 2, since 0.5 is rounded up
            // and 2.5 down.
            m_spinner->SetResetValue(float(defaultValue.getInt() / m_scale));
            m_spinner->SetLimits(float(std::ceil(m_minimum / m_scale)), float(std::floor(m_maximum / m_scale)), 1);
        }
    } else if (type == PropertyValue::FLOAT) {
        checkWidgetType(id, defaultValue, PropertyValue::FLOAT);
        checkWidgetType(id, maximum, PropertyValue::FLOAT);
        checkWidgetType(id, minimum, PropertyValue::FLOAT);
        // World-unit settings use the host's unit-aware edit type, so lengths appear in the user's
        // display units. Float limits are divided by the scale without rounding.
        m_spinner->LinkToEdit(m_edit, worldUnits ? EDITTYPE_UNIVERSE : EDITTYPE_FLOAT);
        m_spinner->SetResetValue(float(defaultValue.getFloat() / m_scale));
        m_spinner->SetLimits(float(minimum.getFloat() / m_scale), float(maximum.getFloat() / m_scale), 1);
    }
    m_spinner->SetAutoScale(1);
    if (IParamBlock2* block = settings.getBlock()) {
        m_spinner->UpdateEnableState(block, block->IDtoIndex(ParamID(id)));
    }
}

Spinner::~Spinner() { ReleaseISpinner(m_spinner); }

// Switches the spinner and its edit separately. The edit interface is acquired for this one call
// and released at once, so nothing is held between calls.
void Spinner::setEnabled(bool enabled) {
    m_spinner->Enable(enabled ? 1 : 0);
    // The linked edit follows the spinner.
    if (ICustEdit* edit = GetICustEdit(m_edit)) {
        edit->Enable(enabled ? 1 : 0);
        ReleaseICustEdit(edit);
    }
}

// Mirrors the constructor's three display forms: a plain int, an int divided by the scale, or a
// float divided by the scale. The form must match the edit type linked there.
void Spinner::loadFromSettings(MaxSettings& settings, TimeValue t) {
    const PropertyValue value = settings.getValueRaw(m_id, t);
    if (m_intSetting) {
        checkWidgetType(m_id, value, PropertyValue::INT);
        if (m_integerMode) {
            m_spinner->SetValue(value.getInt(), 0);
        } else {
            m_spinner->SetValue(float(value.getInt() / m_scale), 0);
        }
    } else {
        checkWidgetType(m_id, value, PropertyValue::FLOAT);
        m_spinner->SetValue(float(value.getFloat() / m_scale), 0);
    }
}

void Spinner::saveToSettings(MaxSettings& settings, TimeValue t) {
    const PropertyValue current = settings.getValueRaw(m_id, t);
    if (m_intSetting) {
        checkWidgetType(m_id, current, PropertyValue::INT);
        // Rounding to the nearest integer undoes the float error of the display. With scale 1000,
        // a stored 1234 is shown as 1.234, which as a float is slightly smaller; multiplied back
        // it gives about 1233.99997, and truncation would turn that into 1233 and change an
        // unedited setting.
        long long wanted = m_integerMode ? (long long)m_spinner->GetIVal()
                                         : std::llround(double(m_spinner->GetFVal()) * m_scale);
        // Clamping happens in long long, before the value is narrowed to int. It is left out when
        // neither side has a real limit.
        if (m_limited || m_minimum != -1073741824 || m_maximum != 1073741823) {
            wanted = std::clamp<long long>(wanted, m_minimum, m_maximum);
        }
        if (int(wanted) != current.getInt()) {
            settings.setValue(m_id, PropertyValue(int(wanted)));
        }
    } else {
        checkWidgetType(m_id, current, PropertyValue::FLOAT);
        const float wanted = float(double(m_spinner->GetFVal()) * m_scale);
        // Two ordered comparisons stand in for "not equal": if either value is NaN both are false,
        // so nothing is written.
        if (wanted < current.getFloat() || wanted > current.getFloat()) {
            settings.setValue(m_id, PropertyValue(wanted));
        }
    }
}

// ---- TimeSpinner

TimeSpinner::TimeSpinner(int id, HWND window, const int editIds[3], const int spinnerIds[3], MaxSettings& settings)
    : m_id(id) {
    // Default and limits in whole seconds; the setting itself is stored in milliseconds. They stay
    // 0 if neither a descriptor nor a block definition exists.
    int d = 0, l = 0, h = 0;
    if (const PropertyDescriptor* descriptor = PropertyDescriptor::get(id)) {
        checkWidgetType(id, descriptor->defaultValue, PropertyValue::INT);
        checkWidgetType(id, descriptor->minValue, PropertyValue::INT);
        checkWidgetType(id, descriptor->maxValue, PropertyValue::INT);
        d = descriptor->defaultValue.getInt() / 1000;
        l = descriptor->minValue.getInt() / 1000;
        h = descriptor->maxValue.getInt() / 1000;
    } else if (const ParamDef* def = blockDefinition(settings, id)) {
        d = def->def.i / 1000;
        l = def->range_low.i / 1000;
        h = def->range_high.i / 1000;
    }
    for (int i = 0; i < 3; ++i) {
        // An edit id of 0 marks a field the page does not have. Its pointer stays null, and the
        // other methods test for that before each use.
        if (editIds[i] != 0) {
            m_fields[i] = GetISpinner(GetDlgItem(window, spinnerIds[i]));
            if (m_fields[i]) {
                m_fields[i]->LinkToEdit(GetDlgItem(window, editIds[i]), EDITTYPE_INT);
            }
        }
    }
    const bool hours = m_fields[0] != nullptr, minutes = m_fields[1] != nullptr;
    if (hours) {
        // The default is split over the fields that exist: 5400 seconds give 1 hour, 30 minutes
        // and 0 seconds.
        m_fields[0]->SetResetValue(d / 3600);
        m_fields[0]->SetLimits(l / 3600, h / 3600 - (minutes ? 1 : 0), 1);
    }
    if (minutes) {
        m_fields[1]->SetResetValue((d / 60) % 60);
        m_fields[1]->SetLimits(0, hours ? 59 : h / 60 - 1, 1);
    }
    if (m_fields[2]) {
        m_fields[2]->SetResetValue(d % 60);
        m_fields[2]->SetLimits(l, minutes ? 59 : h, 1);
    }
}

TimeSpinner::~TimeSpinner() {
    for (ISpinnerControl* field : m_fields) {
        if (field) {
            ReleaseISpinner(field);
        }
    }
}

void TimeSpinner::setEnabled(bool enabled) {
    for (ISpinnerControl* field : m_fields) {
        if (field) {
            field->Enable(enabled ? 1 : 0);
            if (ICustEdit* edit = GetICustEdit(field->LinkedEdit())) {
                edit->Enable(enabled ? 1 : 0);
                ReleaseICustEdit(edit);
            }
        }
    }
}

// Splits milliseconds into the fields present; a missing field's share moves down to the next
// smaller one. For 5025000 ms all three fields show 1, 23 and 45. Without an hours field, minutes
// show 83; without a minutes field but with hours, seconds show 45 + 60 * 23 = 1425. With seconds
// alone the result is 5025.
void TimeSpinner::loadFromSettings(MaxSettings& settings, TimeValue t) {
    const PropertyValue value = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, value, PropertyValue::INT);
    const int v = value.getInt();
    const int hours = v / 3600000;
    int minutes = v / 60000;
    // Hours are taken out of the minutes only when an hours field shows them. The minutes count is
    // computed even without a minutes field, because the seconds below need it.
    if (m_fields[0]) {
        minutes -= 60 * hours;
    }
    int seconds = v / 1000 - (v / 60000) * 60;
    if (!m_fields[1]) {
        seconds += 60 * minutes;
    }
    const int shown[3] = {hours, minutes, seconds};
    for (int i = 0; i < 3; ++i) {
        if (m_fields[i]) {
            m_fields[i]->SetValue(shown[i], 0);
        }
    }
}

void TimeSpinner::saveToSettings(MaxSettings& settings, TimeValue) {
    // The reverse of loading: 1 hour, 23 minutes and 45 seconds give 3600000 + 1380000 + 45000 =
    // 5025000 ms. Absent fields add 0. The LL factors keep the sum in 64 bits, so the clamp sees
    // the true total before it is narrowed to int.
    const long long total = (m_fields[2] ? m_fields[2]->GetIVal() * 1000LL : 0) +
                            (m_fields[1] ? m_fields[1]->GetIVal() * 60000LL : 0) +
                            (m_fields[0] ? m_fields[0]->GetIVal() * 3600000LL : 0);
    settings.setValue(m_id, PropertyValue(int(std::clamp<long long>(total, INT32_MIN, INT32_MAX))));
}

// ---- Button

Button::Button(HWND window, int controlId, Abstract::Rollout& rollout, ButtonCallback callback)
    : m_button(GetICustButton(GetDlgItem(window, controlId))), m_rollout(&rollout), m_callback(std::move(callback)) {
    if (!m_button) {
        throw Exception("Button control " + toString(controlId) + " is missing");
    }
}

Button::~Button() { ReleaseICustButton(m_button); }

void Button::setEnabled(bool enabled) { m_button->Enable(enabled ? 1 : 0); }

// The callback's flag tells the two clicks apart: true for a left click, false for a right click.
// Other notifications are ignored. The rollout is held by pointer, so it must outlive the button.
void Button::handleMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) {
        return;
    }
    if (HIWORD(wParam) == BN_CLICKED) {
        m_callback(*m_rollout, true);
    } else if (HIWORD(wParam) == BN_RIGHTCLICK) {
        m_callback(*m_rollout, false);
    }
}

// ---- Listbox

Listbox::Listbox(int id, HWND window, int controlId, const std::vector<ListboxItem>& items)
    : m_combo(GetDlgItem(window, controlId)), m_id(id) {
    SendMessage(m_combo, CB_RESETCONTENT, 0, 0);
    for (const ListboxItem& item : items) {
        const MSTR label = toHost(item.label);
        // The item value is attached at the index the combo box returns, not at the loop position,
        // because a sorted combo box may insert the label elsewhere.
        const LRESULT index = SendMessage(m_combo, CB_ADDSTRING, 0, LPARAM(label.c_str()));
        SendMessage(m_combo, CB_SETITEMDATA, WPARAM(index), LPARAM(item.value));
    }
}

void Listbox::setEnabled(bool enabled) { EnableWindow(m_combo, enabled ? 1 : 0); }

// Searches by the attached item value, since the setting stores that value and not a position in
// the list.
void Listbox::loadFromSettings(MaxSettings& settings, TimeValue t) {
    const PropertyValue value = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, value, PropertyValue::INT);
    const int count = int(SendMessage(m_combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (int(SendMessage(m_combo, CB_GETITEMDATA, WPARAM(i), 0)) == value.getInt()) {
            SendMessage(m_combo, CB_SETCURSEL, WPARAM(i), 0);
            return;
        }
    }
    // No entry carries the stored value: the first one is selected and the user gets a message
    // box. Loading does not change the setting itself.
    SendMessage(m_combo, CB_SETCURSEL, 0, 0);
    Interface* core = GetCOREInterface();
    MessageBox(core ? core->GetMAXHWnd() : nullptr, u"Error in listbox", u"WTF", MB_OK);
}

void Listbox::saveToSettings(MaxSettings& settings, TimeValue t) {
    const LRESULT index = SendMessage(m_combo, CB_GETCURSEL, 0, 0);
    // With nothing selected there is no value to store, so the setting is left as it is.
    if (index == CB_ERR) {
        return;
    }
    const int wanted = int(SendMessage(m_combo, CB_GETITEMDATA, WPARAM(index), 0));
    const PropertyValue current = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, current, PropertyValue::INT);
    if (wanted != current.getInt()) {
        settings.setValue(m_id, PropertyValue(wanted));
    }
}

// ---- MtlMapButton

class MtlMapButtonImpl : public DADMgr {
public:
    MtlMapButtonImpl(int mode, int controlId, HWND window)
        : mode(mode), controlId(controlId), window(window), button(GetICustButton(GetDlgItem(window, controlId))) {
        if (!button) {
            throw Exception("Map button control " + toString(controlId) + " is missing");
        }
        // The button keeps a pointer to this object from here on, which is why the destructor
        // detaches it before releasing the button.
        button->SetDADMgr(this);
        updateText();
    }
    ~MtlMapButtonImpl() override {
        button->SetDADMgr(nullptr);
        ReleaseICustButton(button);
    }
    SClass_ID type() const { return mode == 0 ? MATERIAL_CLASS_ID : TEXMAP_CLASS_ID; }
    ReferenceTarget* held() const { return mode == 0 ? static_cast<ReferenceTarget*>(material) : map; }
    // Casts without checking, so callers must pass null or an object of the class type() reports.
    // The browser path tests this itself, and drops are filtered by OkToDrop.
    void hold(ReferenceTarget* target) {
        if (mode == 0) {
            material = static_cast<Mtl*>(target);
        } else {
            map = static_cast<Texmap*>(target);
        }
        updateText();
    }
    void updateText() {
        ReferenceTarget* object = held();
        button->SetText(object ? static_cast<MtlBase*>(object)->GetName().c_str() : u"None");
    }

    // An empty button reports class 0, so there is nothing to drag from it.
    SClass_ID GetDragType(HWND, POINT) override { return held() ? type() : 0; }
    BOOL OkToDrop(ReferenceTarget*, HWND, HWND, POINT, SClass_ID dropType, BOOL) override {
        return dropType == type() ? 1 : 0;
    }
    ReferenceTarget* GetInstance(HWND, POINT, SClass_ID) override { return held(); }
    void Drop(ReferenceTarget* dropThis, HWND, POINT, SClass_ID, DADMgr*, BOOL) override {
        hold(dropThis);
        // A drop is announced to the dialog window as a command from this control. SendMessage
        // returns only after the command has been processed, so the flag covers the whole round
        // trip and handleMessage does not open the material browser if the command reaches it.
        dropping = true;
        SendMessage(window, WM_COMMAND, MAKEWPARAM(controlId, 0), LPARAM(button->GetHwnd()));
        dropping = false;
    }

    int mode;
    int controlId;
    HWND window;
    Texmap* map = nullptr;
    Mtl* material = nullptr;
    ICustButton* button;
    bool dropping = false;
};

MtlMapButton::MtlMapButton(int id, HWND window, int controlId, int mode)
    : m_impl(new MtlMapButtonImpl(mode, controlId, window)), m_id(id) {}

MtlMapButton::~MtlMapButton() { delete m_impl; }

void MtlMapButton::setEnabled(bool enabled) { m_impl->button->Enable(enabled ? 1 : 0); }

// Materials and maps are references, not property values, so they use their own accessors on the
// settings and no type check. saveToSettings compares object identity, not content.
void MtlMapButton::loadFromSettings(MaxSettings& settings, TimeValue) {
    if (m_impl->mode == 0) {
        m_impl->hold(settings.getMtlParam(m_id));
    } else {
        m_impl->hold(settings.getTexmapParam(m_id));
    }
}

void MtlMapButton::saveToSettings(MaxSettings& settings, TimeValue) {
    if (m_impl->mode == 0) {
        if (m_impl->material != settings.getMtlParam(m_id)) {
            settings.setMtlParam(m_id, m_impl->material);
        }
    } else if (m_impl->map != settings.getTexmapParam(m_id)) {
        settings.setTexmapParam(m_id, m_impl->map);
    }
}

// The message content is not examined: a call outside a drop opens the material browser. The
// choice is only held here and reaches the setting through saveToSettings.
void MtlMapButton::handleMessage(UINT, WPARAM, LPARAM) {
    if (m_impl->dropping) {
        return;
    }
    Interface* core = GetCOREInterface();
    if (!core) {
        return;
    }
    BOOL isNew = 0, cancelled = 0;
    ReferenceTarget* chosen = core->DoMaterialBrowseDlg(m_impl->window, m_impl->mode == 0 ? 13 : 14, isNew, cancelled);
    // Cancelling keeps the held object. A null choice without cancelling goes on to hold() and
    // empties the button, which then reads "None".
    if (cancelled) {
        return;
    }
    if (chosen && chosen->SuperClassID() != m_impl->type()) {
        return;
    }
    if (chosen && m_impl->mode != 0) {
        // The map is told what kind of slot it now sits in: environment for mode 1, texture for
        // mode 2. Maps without a generator, or with another kind of generator, yield null from the
        // cast and are left alone.
        if (auto* uv = dynamic_cast<StdUVGen*>(static_cast<Texmap*>(chosen)->GetTheUVGen())) {
            uv->SetSlotType(m_impl->mode == 1 ? MAPSLOT_ENVIRON : MAPSLOT_TEXTURE);
        }
    }
    m_impl->hold(chosen);
}

// ---- Checkbox, Colorswatch, Radio

void Checkbox::setEnabled(bool enabled) { EnableWindow(GetDlgItem(m_window, m_controlId), enabled ? 1 : 0); }

void Checkbox::loadFromSettings(MaxSettings& settings, TimeValue t) {
    const PropertyValue value = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, value, PropertyValue::BOOL);
    CheckDlgButton(m_window, m_controlId, value.getBool() ? BST_CHECKED : BST_UNCHECKED);
}

void Checkbox::saveToSettings(MaxSettings& settings, TimeValue t) {
    // Only a fully checked box counts as true; an indeterminate state would be saved as false.
    const bool wanted = IsDlgButtonChecked(m_window, m_controlId) == BST_CHECKED;
    const PropertyValue current = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, current, PropertyValue::BOOL);
    if (wanted != current.getBool()) {
        settings.setValue(m_id, PropertyValue(wanted));
    }
}

Colorswatch::Colorswatch(int id, HWND window, int controlId, const String& title)
    : m_swatch(GetIColorSwatch(GetDlgItem(window, controlId))), m_id(id) {
    if (!m_swatch) {
        throw Exception("Colour swatch control " + toString(controlId) + " is missing");
    }
    m_swatch->SetColor(AColor(0.f, 0.f, 0.f, 1.f), 0);
    m_swatch->SetTitle(toHost(title).c_str());
}

Colorswatch::~Colorswatch() { ReleaseIColorSwatch(m_swatch); }

void Colorswatch::setEnabled(bool enabled) { m_swatch->Enable(enabled ? 1 : 0); }

void Colorswatch::loadFromSettings(MaxSettings& settings, TimeValue t) {
    const PropertyValue value = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, value, PropertyValue::VEC3);
    const Float4 v = value.getVector();
    // Only three components belong to the setting; alpha is fixed at 1 for display and ignored
    // when saving.
    m_swatch->SetColor(AColor(v[0], v[1], v[2], 1.f), 0);
}

void Colorswatch::saveToSettings(MaxSettings& settings, TimeValue t) {
    const AColor colour = m_swatch->GetAColor();
    const PropertyValue current = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, current, PropertyValue::VEC3);
    const Float4 v = current.getVector();
    // An exact comparison is enough here: a colour the user has not touched should come back with
    // the components that were loaded.
    if (colour.r != v[0] || colour.g != v[1] || colour.b != v[2]) {
        settings.setValue(m_id, PropertyValue(colour.r, colour.g, colour.b));
    }
}

void Radio::setEnabled(bool enabled) {
    for (const RadioItem& item : m_items) {
        EnableWindow(GetDlgItem(m_window, item.controlId), enabled ? 1 : 0);
    }
}

void Radio::loadFromSettings(MaxSettings& settings, TimeValue t) {
    const PropertyValue value = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, value, PropertyValue::INT);
    // Every button is set explicitly, because CheckDlgButton does not clear the others in the
    // group.
    for (const RadioItem& item : m_items) {
        CheckDlgButton(m_window, item.controlId, value.getInt() == item.value ? BST_CHECKED : BST_UNCHECKED);
    }
}

void Radio::saveToSettings(MaxSettings& settings, TimeValue t) {
    int wanted = -1;
    for (const RadioItem& item : m_items) {
        if (IsDlgButtonChecked(m_window, item.controlId) == BST_CHECKED) {
            wanted = item.value;
            break;
        }
    }
    const PropertyValue current = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, current, PropertyValue::INT);
    if (wanted != current.getInt()) {
        settings.setValue(m_id, PropertyValue(wanted));
    }
}

// ---- Text widgets

Textedit::Textedit(int id, HWND window, int controlId, MaxSettings& settings)
    : m_edit(GetICustEdit(GetDlgItem(window, controlId))), m_id(id), m_settings(&settings) {
    if (!m_edit) {
        throw Exception("Edit control " + toString(controlId) + " is missing");
    }
}

Textedit::~Textedit() { ReleaseICustEdit(m_edit); }

void Textedit::setEnabled(bool enabled) { m_edit->Enable(enabled ? 1 : 0); }

void Textedit::loadFromSettings(MaxSettings& settings, TimeValue t) {
    const PropertyValue value = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, value, PropertyValue::STRING);
    m_edit->SetText(toHost(value.getString()).c_str());
}

// Shared by the regular save and the Enter key; writes the text only if it differs from the stored
// string.
void Textedit::store(MaxSettings& settings, TimeValue t) {
    MSTR text;
    m_edit->GetText(text);
    const PropertyValue current = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, current, PropertyValue::STRING);
    if (fromHost(text) != current.getString()) {
        settings.setValue(m_id, PropertyValue(fromHost(text)));
    }
}

void Textedit::saveToSettings(MaxSettings& settings, TimeValue t) {
    // While the edit has the focus the text may be half typed, so it is not stored. Pressing Enter
    // stores it at once through handleMessage.
    if (!m_edit->HasFocus()) {
        store(settings, t);
    }
}

void Textedit::handleMessage(UINT message, WPARAM, LPARAM) {
    if (message == WM_CUSTEDIT_ENTER) {
        // Messages bring neither settings nor a time, hence the settings pointer kept by the
        // constructor and the host's current time. The settings must outlive this widget.
        store(*m_settings, currentTime());
    }
}

namespace {

String windowText(HWND window) {
    std::vector<MCHAR> buffer(512);
    while (true) {
        const int length = GetWindowText(window, buffer.data(), int(buffer.size()));
        // GetWindowText cuts long text without an error and returns at most the buffer size minus
        // 1. A result that full may be incomplete, so the buffer is doubled and the text read
        // again: with 512 characters, a length of 510 is accepted but 511 leads to a retry with
        // 1024.
        if (length < int(buffer.size()) - 1) {
            return String(buffer.data(), length);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

Textarea::Textarea(int id, HWND window, int controlId) : m_edit(GetDlgItem(window, controlId)), m_id(id) {}

void Textarea::setEnabled(bool enabled) { EnableWindow(m_edit, enabled ? 1 : 0); }

void Textarea::loadFromSettings(MaxSettings& settings, TimeValue t) {
    const PropertyValue value = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, value, PropertyValue::STRING);
    SetWindowText(m_edit, toHost(value.getString()).c_str());
}

// Tracks the focus for saveToSettings and turns the host's keyboard shortcuts off while the user
// types, since letters would otherwise trigger commands. Each focus gain must be matched by a
// loss, or the shortcuts stay off.
void Textarea::handleMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) {
        return;
    }
    Interface* core = GetCOREInterface();
    if (HIWORD(wParam) == EN_SETFOCUS) {
        m_focused = true;
        if (core) {
            core->DisableAccelerators();
        }
    } else if (HIWORD(wParam) == EN_KILLFOCUS) {
        m_focused = false;
        if (core) {
            core->EnableAccelerators();
        }
    }
}

void Textarea::saveToSettings(MaxSettings& settings, TimeValue t) {
    // Unfinished text is not stored; a save after the focus has left picks it up.
    if (m_focused) {
        return;
    }
    const String text = windowText(m_edit);
    const PropertyValue current = settings.getValueRaw(m_id, t);
    checkWidgetType(m_id, current, PropertyValue::STRING);
    if (text != current.getString()) {
        settings.setValue(m_id, PropertyValue(text));
    }
}

// ---- IpBox

void readSlaveLists(MaxSettings& settings, std::vector<String>& addresses, std::vector<String>& names) {
    // Both lists are emptied first, so without a parameter block the caller gets two empty lists
    // and not its old content.
    addresses.clear();
    names.clear();
    IParamBlock2* block = settings.getBlock();
    if (!block) {
        return;
    }
    const ParamID ids[2] = {ParamID(RendererSetting::DR_SLAVE_ADDRESSES), ParamID(RendererSetting::DR_SLAVE_RESOLVED_NAMES)};
    std::vector<String>* lists[2] = {&addresses, &names};
    for (int l = 0; l < 2; ++l) {
        const int count = block->Count(ids[l]);
        for (int i = 0; i < count; ++i) {
            const MCHAR* text = block->GetStr(ids[l], 0, i);
            // A null entry in the block becomes an empty string, which keeps the positions of both
            // lists aligned.
            lists[l]->push_back(text ? String(text) : String());
        }
    }
    // Entry i of one list belongs to entry i of the other. Three addresses with one name therefore
    // end up with two empty names.
    while (addresses.size() < names.size()) {
        addresses.emplace_back();
    }
    while (names.size() < addresses.size()) {
        names.emplace_back();
    }
}

void writeSlaveLists(MaxSettings& settings, const std::vector<String>& addresses, const std::vector<String>& names) {
    IParamBlock2* block = settings.getBlock();
    if (!block) {
        return;
    }
    const ParamID ids[2] = {ParamID(RendererSetting::DR_SLAVE_ADDRESSES), ParamID(RendererSetting::DR_SLAVE_RESOLVED_NAMES)};
    const std::vector<String>* lists[2] = {&addresses, &names};
    for (int l = 0; l < 2; ++l) {
        const std::vector<String>& list = *lists[l];
        // Each list is compared on its own, and a differing count settles it without looking at
        // entries. With equal counts the loop stops at the first difference, and its indexes are
        // valid in both the block and the list.
        bool same = block->Count(ids[l]) == int(list.size());
        for (int i = 0; same && i < int(list.size()); ++i) {
            const MCHAR* text = block->GetStr(ids[l], 0, i);
            same = (text ? String(text) : String()) == list[std::size_t(i)];
        }
        if (same) {
            continue;
        }
        // The count is set first so that every index written below exists; it also drops surplus
        // entries when the list has become shorter.
        block->SetCount(ids[l], int(list.size()));
        for (int i = 0; i < int(list.size()); ++i) {
            block->SetValue(ids[l], 0, toHost(list[std::size_t(i)]).c_str(), i);
        }
    }
}

// Addresses a and b with names n and "" give "a (n)\r\nb". The addresses decide the number of
// lines; surplus names are ignored. The two-character line break is what a Windows multi-line edit
// control needs.
String IpBox::format(const std::vector<String>& addresses, const std::vector<String>& names) {
    String text;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) {
            text += u"\r\n";
        }
        text += addresses[i];
        if (i < names.size() && !names[i].isEmpty()) {
            text += u" (" + names[i] + u")";
        }
    }
    return text;
}

IpBox::IpBox(HWND window, int controlId) : m_edit(GetDlgItem(window, controlId)) {}

void IpBox::setEnabled(bool enabled) { EnableWindow(m_edit, enabled ? 1 : 0); }

// Works like Textarea::handleMessage: the focus decides whether saving is allowed and whether the
// host's shortcuts are active.
void IpBox::handleMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) {
        return;
    }
    Interface* core = GetCOREInterface();
    if (HIWORD(wParam) == EN_SETFOCUS) {
        m_editing = true;
        if (core) {
            core->DisableAccelerators();
        }
    } else if (HIWORD(wParam) == EN_KILLFOCUS) {
        m_editing = false;
        if (core) {
            core->EnableAccelerators();
        }
    }
}

void IpBox::loadFromSettings(MaxSettings& settings, TimeValue) {
    std::vector<String> addresses, names;
    readSlaveLists(settings, addresses, names);
    SetWindowText(m_edit, toHost(format(addresses, names)).c_str());
}

void IpBox::saveToSettings(MaxSettings& settings, TimeValue) {
    // A list that is still being edited is not parsed, as a partly typed line would be taken for a
    // slave.
    if (m_editing) {
        return;
    }
    // The box's raw text, including names in parentheses, goes to the parser together with the
    // settings; nothing is compared here.
    parseDrSlaveList(windowText(m_edit), settings);
}

} // namespace Velmix

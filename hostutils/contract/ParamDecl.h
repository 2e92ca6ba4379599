#pragma once
// Declaring a parameter-block row with its control in one line: its id, scripting name, type,
// default, range, display name and the control of its rollout. Both plug-ins declare their
// blocks with these (the utilities plug-in's maps and materials, the renderer plug-in's render
// elements), so that each row is written once.

#include "host/objects/BlockClass.h"
#include "host/objects/ParamBlock2.h"
#include "host/ui/CustomControls.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace Velmix::ParamDecl {

inline Host::ParamDef& withTooltip(Host::ParamDef& d, const Host::MCHAR* tooltip) {
    if (tooltip) {
        d.tooltip = tooltip;
    }
    return d;
}

inline Host::ParamDef withTooltip(Host::ParamDef&& d, const Host::MCHAR* tooltip) {
    withTooltip(d, tooltip);
    return std::move(d);
}

/// A row without a control of its own.
inline Host::ParamDef plain(Host::ParamID id, const Host::MCHAR* name, int type, const Host::PB2Value& def,
                            const Host::MCHAR* display, int flags = Host::P_ANIMATABLE) {
    Host::ParamDef d = Host::MakeParam(id, name, type, def, flags);
    d.local_name = display;
    return d;
}

/// A float (or world-unit) spinner with its edit.
inline Host::ParamDef spinner(Host::ParamID id, const Host::MCHAR* name, int type, float def, float low, float high,
                              int edit, int spin, const Host::MCHAR* display, int flags = Host::P_ANIMATABLE) {
    Host::ParamDef d = Host::MakeParam(id, name, type, Host::FloatValue(def), flags);
    d.local_name = display;
    d.ctrlType = Host::TYPE_SPINNER;
    d.editType = type == Host::TYPE_WORLD ? Host::EDITTYPE_UNIVERSE : Host::EDITTYPE_FLOAT;
    d.ctrlIds = {edit, spin};
    d.hasRange = true;
    d.range_low.f = low;
    d.range_high.f = high;
    return d;
}

/// An integer spinner with its edit; scale is the value step (SPIN_AUTOSCALE: the host's).
inline Host::ParamDef intSpinner(Host::ParamID id, const Host::MCHAR* name, int def, int low, int high, int edit,
                                 int spin, const Host::MCHAR* display, int flags = Host::P_ANIMATABLE,
                                 float scale = Host::SPIN_AUTOSCALE) {
    Host::ParamDef d = Host::MakeParam(id, name, Host::TYPE_INT, Host::IntValue(def), flags);
    d.local_name = display;
    d.ctrlType = Host::TYPE_SPINNER;
    d.editType = Host::EDITTYPE_INT;
    d.ctrlIds = {edit, spin};
    d.scale = scale;
    d.hasRange = true;
    d.range_low.i = low;
    d.range_high.i = high;
    return d;
}

/// A switch; control 0 leaves it without a check box.
inline Host::ParamDef checkbox(Host::ParamID id, const Host::MCHAR* name, bool def, int control,
                               const Host::MCHAR* display, int flags = Host::P_ANIMATABLE) {
    Host::ParamDef d = Host::MakeParam(id, name, Host::TYPE_BOOL, Host::IntValue(def ? 1 : 0), flags);
    d.local_name = display;
    if (control != 0) {
        d.ctrlType = Host::TYPE_SINGLECHECKBOX;
        d.ctrlIds = {control};
    }
    return d;
}

inline Host::ParamDef swatch(Host::ParamID id, const Host::MCHAR* name, float r, float g, float b, int control,
                             const Host::MCHAR* display) {
    Host::ParamDef d = Host::MakeParam(id, name, Host::TYPE_RGBA, Host::ColorValue(r, g, b), Host::P_ANIMATABLE);
    d.local_name = display;
    d.ctrlType = Host::TYPE_COLORSWATCH;
    d.ctrlIds = {control};
    return d;
}

/// A map button; subTexNo -1 when the map is no sub-map of its owner.
inline Host::ParamDef mapButton(Host::ParamID id, const Host::MCHAR* name, int subTexNo, int control,
                                const Host::MCHAR* display) {
    Host::ParamDef d = Host::MakeParam(id, name, Host::TYPE_TEXMAP, Host::PB2Value(), Host::P_SUBANIM);
    d.local_name = display;
    d.ctrlType = Host::TYPE_TEXMAPBUTTON;
    d.ctrlIds = {control};
    d.subTexNo = subTexNo;
    return d;
}

/// An integer drop-down list whose items carry their stored values.
inline Host::ParamDef comboBox(Host::ParamID id, const Host::MCHAR* name, int def, int low, int high, int control,
                               std::initializer_list<std::pair<const Host::MCHAR*, int>> items,
                               const Host::MCHAR* display) {
    Host::ParamDef d = Host::MakeParam(id, name, Host::TYPE_INT, Host::IntValue(def), Host::P_ANIMATABLE);
    d.local_name = display;
    d.ctrlType = Host::TYPE_INT_COMBOBOX;
    d.ctrlIds = {control};
    d.hasRange = true;
    d.range_low.i = low;
    d.range_high.i = high;
    for (const auto& [text, value] : items) {
        d.items.emplace_back(Host::MSTR(text), value);
    }
    return d;
}

/// An integer list box whose items carry their stored values.
inline Host::ParamDef listBox(Host::ParamID id, const Host::MCHAR* name, int def, int low, int high, int control,
                              std::initializer_list<std::pair<const Host::MCHAR*, int>> items,
                              const Host::MCHAR* display) {
    Host::ParamDef d = comboBox(id, name, def, low, high, control, items, display);
    d.ctrlType = Host::TYPE_INTLISTBOX;
    d.editType = Host::EDITTYPE_INT;
    return d;
}

/// An integer shown as radio buttons: buttons[i] stores values[i].
inline Host::ParamDef radio(Host::ParamID id, const Host::MCHAR* name, int def, int low, int high,
                            std::vector<int> buttons, std::vector<int> values, const Host::MCHAR* display) {
    Host::ParamDef d = Host::MakeParam(id, name, Host::TYPE_INT, Host::IntValue(def), Host::P_ANIMATABLE);
    d.local_name = display;
    d.ctrlType = Host::TYPE_RADIO;
    d.ctrlIds = std::move(buttons);
    d.editType = Host::EDITTYPE_INT;
    d.radioValues = std::move(values);
    d.hasRange = true;
    d.range_low.i = low;
    d.range_high.i = high;
    return d;
}

/// A node table edited by its "+" button (which adds picked nodes; 0: no control); the list
/// itself is shown by its rollout's own button caption.
inline Host::ParamDef nodeList(Host::ParamID id, const Host::MCHAR* name, int addButton, const Host::MCHAR* display,
                               Host::PBAccessor* accessor = nullptr) {
    Host::ParamDef d = Host::MakeParam(id, name, Host::TYPE_INODE_TAB, Host::PB2Value(), Host::P_VARIABLE_SIZE);
    d.local_name = display;
    d.accessor = accessor;
    if (addButton != 0) {
        d.ctrlType = Host::TYPE_NODELISTBOX;
        d.ctrlIds = {-1, addButton};
    }
    return d;
}

} // namespace Velmix::ParamDecl

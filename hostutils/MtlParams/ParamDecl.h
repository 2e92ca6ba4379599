#pragma once
// Small helpers of the product's own materials: declaring a parameter with its control in one
// line, and the load-time conversion of values saved by a block version outside the range a
// class accepts.

#include "host/objects/BlockClass.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/SaveLoad.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"

#include <initializer_list>
#include <utility>

namespace Velmix::MtlParams {

inline Host::ParamDef& withTooltip(Host::ParamDef& d, const Host::MCHAR* tooltip) {
    if (tooltip) {
        d.tooltip = tooltip;
    }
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

/// An integer spinner with its edit.
inline Host::ParamDef intSpinner(Host::ParamID id, const Host::MCHAR* name, int def, int low, int high, int edit,
                                 int spin, const Host::MCHAR* display, int flags = Host::P_ANIMATABLE) {
    Host::ParamDef d = Host::MakeParam(id, name, Host::TYPE_INT, Host::IntValue(def), flags);
    d.local_name = display;
    d.ctrlType = Host::TYPE_SPINNER;
    d.editType = Host::EDITTYPE_INT;
    d.ctrlIds = {edit, spin};
    d.hasRange = true;
    d.range_low.i = low;
    d.range_high.i = high;
    return d;
}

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

/// The block version the material's block was saved with; -1 when the block was not loaded from
/// a file (or its post-load information is gone).
inline int savedBlockVersion(Host::IParamBlock2* block) {
    if (!block) {
        return -1;
    }
    Host::BaseInterface* found = block->GetInterface(Host::IParamBlock2PostLoadInfo::ID);
    return found ? static_cast<Host::IParamBlock2PostLoadInfo*>(found)->GetVersion() : -1;
}

/// Runs convert(block) once after the scene has loaded when the saved block version lies outside
/// [accepted, accepted + 100]; then deletes itself.
template <typename Material, typename Convert>
class VersionUpgrade : public Host::PostLoadCallback {
public:
    VersionUpgrade(Material* material, int accepted, Convert convert)
        : m_material(material), m_accepted(accepted), m_convert(convert) {}
    void proc(Host::ILoad*) override {
        Host::IParamBlock2* block = m_material->GetParamBlock(0);
        if (block && block->GetInterface(Host::IParamBlock2PostLoadInfo::ID)) {
            const int version = savedBlockVersion(block);
            if (unsigned(version - m_accepted) > 100u) {
                m_convert(block);
            }
        }
        delete this;
    }

private:
    Material* m_material;
    int m_accepted;
    Convert m_convert;
};

template <typename Material, typename Convert>
void registerVersionUpgrade(Host::ILoad* iload, Material* material, int accepted, Convert convert) {
    iload->RegisterPostLoadCallback(new VersionUpgrade<Material, Convert>(material, accepted, convert));
}

/// Enables the control when its state differs from the wanted one.
inline void enableControl(Host::HWND dialog, int id, bool enabled) {
    Host::HWND control = Host::GetDlgItem(dialog, id);
    if (control && (Host::IsWindowEnabled(control) != 0) != enabled) {
        Host::EnableWindow(control, enabled ? 1 : 0);
    }
}

} // namespace Velmix::MtlParams

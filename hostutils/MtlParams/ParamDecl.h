#pragma once
// Small helpers of the product's own materials: the rows' declarations (one line per parameter
// with its control, shared with the renderer plug-in in hostutils/contract/ParamDecl.h), and the
// load-time conversion of values saved by a block version outside the range a class accepts.

#include "host/objects/BlockClass.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/SaveLoad.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "hostutils/contract/ParamDecl.h"

namespace Velmix::MtlParams {

using namespace ParamDecl;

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

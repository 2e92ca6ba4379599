// The physical material's additions to its automatic rollouts: the small map buttons beside the
// colour and value controls (caption, click into the slot's map, drops of maps), the enabling
// rules applied on each repaint, and the controls shown only in a development environment.

#include "base/common/Utils.h"
#include "host/objects/ClassDesc.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/Mtl/Mtl.h"

namespace Velmix {

using namespace MtlPb;

namespace {

/// The procedure of one of the rollouts 54, 85 and 38. The small buttons of the rollout belong
/// to the material it shows: they go to the new material when the editor shows another one.
class MtlDlgProc : public Host::ParamMap2UserDlgProc {
public:
    MtlDlgProc(Mtl* material, Host::HWND editor, int rollout) : m_material(material), m_editor(editor), m_rollout(rollout) {}
    ~MtlDlgProc() override { releaseButtons(); }

    Host::INT_PTR DlgProc(Host::TimeValue t, Host::IParamMap2*, Host::HWND window, Host::UINT message, Host::WPARAM wParam,
                          Host::LPARAM) override {
        switch (message) {
        case Host::WM_INITDIALOG:
            m_window = window;
            takeButtons();
            if (!Utils::isDevelopmentEnviro()) {
                // The BSDF choice and "Optimize for SSS" are for development only.
                for (int id : {5081, 5406, 5717}) {
                    if (m_rollout == (id == 5717 ? ROLLOUT_VOLUME : ROLLOUT_ADVANCED)) {
                        Host::ShowWindow(Host::GetDlgItem(window, id), Host::SW_HIDE);
                    }
                }
            }
            break;
        case Host::WM_PAINT:
            applyEnablingRules(t);
            break;
        case Host::WM_COMMAND: {
            const int id = Host::LOWORD(wParam);
            for (int slot = 0; slot < SLOT_COUNT; ++slot) {
                if (MAP_SLOTS[slot].buttonId != 0 && std::int16_t(MAP_SLOTS[slot].buttonId) == std::int16_t(id)) {
                    Host::PostMessage(m_editor, Host::WM_TEXMAP_BUTTON, Host::WPARAM(slot), Host::LPARAM(m_material));
                    break;
                }
            }
            break;
        }
        case Host::WM_DESTROY:
            releaseButtons();
            m_window = nullptr;
            break;
        default:
            break;
        }
        return 0;
    }
    void DeleteThis() override { delete this; }
    void SetThing(Host::ReferenceTarget* thing) override {
        releaseButtons();
        m_material = dynamic_cast<Mtl*>(thing);
        if (m_window) {
            takeButtons();
        }
    }

private:
    bool ownSlot(int slot) const { return MAP_SLOTS[slot].rollout == m_rollout && MAP_SLOTS[slot].buttonId != 0; }

    void takeButtons() {
        if (!m_material || !m_window) {
            return;
        }
        for (int slot = 0; slot < SLOT_COUNT; ++slot) {
            if (!ownSlot(slot)) {
                continue;
            }
            Host::ICustButton*& held = m_material->buttons[std::size_t(slot)];
            if (held) {
                Host::ReleaseICustButton(held);
            }
            held = Host::GetICustButton(Host::GetDlgItem(m_window, MAP_SLOTS[slot].buttonId));
            if (held) {
                SmallTexmapDrag& drag = m_material->dragManagers[std::size_t(slot)];
                drag.material = m_material;
                drag.slot = slot;
                held->SetDADMgr(&drag);
                held->SetText(m_material->slotCaption(slot));
            }
        }
    }

    void releaseButtons() {
        if (!m_material) {
            return;
        }
        for (int slot = 0; slot < SLOT_COUNT; ++slot) {
            Host::ICustButton*& held = m_material->buttons[std::size_t(slot)];
            if (ownSlot(slot) && held) {
                held->SetDADMgr(nullptr);
                Host::ReleaseICustButton(held);
                held = nullptr;
            }
        }
    }

    void enable(int id, bool wanted) {
        Host::HWND control = Host::GetDlgItem(m_window, id);
        if (control && (Host::IsWindowEnabled(control) != 0) != wanted) {
            Host::EnableWindow(control, wanted ? 1 : 0);
        }
    }

    void applyEnablingRules(Host::TimeValue t) {
        Host::IParamBlock2* block = m_material ? m_material->pblock : nullptr;
        if (!block || !m_window) {
            return;
        }
        if (m_rollout == ROLLOUT_BASIC) {
            enable(5290, block->GetInt(DISPLACEMENT_WATER_LEVEL_ON, t) != 0);
            enable(5283, block->GetInt(CAUSTICS, t) == 0);
            enable(5280, block->GetInt(THIN, t) == 0);
        } else if (m_rollout == ROLLOUT_ADVANCED) {
            enable(5284, block->GetInt(LEGACY_A7, t) != 0 || block->GetInt(LEGACY_BRDF_NORMALIZATION) != 0 ||
                             block->GetInt(LEGACY_COLORED_OPACITY) != 0);
            enable(16031, block->GetInt(ANISOTROPY_ORIENTATION_MODE) == 1);
        }
    }

    Mtl* m_material;
    Host::HWND m_editor;
    int m_rollout;
    Host::HWND m_window = nullptr;
};

/// Keeps the small buttons' captions current when a slot's map or switch is written.
class MapsPBAccessor : public Host::PBAccessor {
public:
    void Set(Host::PB2Value& value, Host::ReferenceMaker* owner, Host::ParamID id, int, Host::TimeValue) override {
        auto* material = dynamic_cast<Mtl*>(owner);
        if (!material) {
            return;
        }
        for (int slot = 0; slot < SLOT_COUNT; ++slot) {
            const MapSlotInfo& info = MAP_SLOTS[slot];
            Host::ICustButton* button = material->buttons[std::size_t(slot)];
            if (!button || (info.texmap != id && info.mapOn != id)) {
                continue;
            }
            // The value being written is not stored yet: the caption takes it in place of the
            // block's.
            const bool hasMap = info.texmap == id ? value.r != nullptr : material->GetSubTexmap(slot) != nullptr;
            const bool on = info.mapOn == id ? value.i != 0 : material->pblock->GetInt(info.mapOn) != 0;
            button->SetText(!hasMap ? u" " : on ? u"M" : u"m");
        }
    }
};

} // namespace

Host::PBAccessor& mapsAccessor() {
    static MapsPBAccessor accessor;
    return accessor;
}

Host::ParamDlg* Mtl::CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) {
    ClassDescCommon* desc = getMtlCd();
    Host::ParamDlg* dialog = desc->CreateParamDlgs(editor, params, this);
    desc->RestoreRolloutState();
    for (int rollout : {ROLLOUT_BASIC, ROLLOUT_ADVANCED, ROLLOUT_VOLUME}) {
        desc->SetUserDlgProc(mtlBlockDesc(), rollout, new MtlDlgProc(this, editor, rollout));
    }
    desc->RestoreRolloutState();
    return dialog;
}

} // namespace Velmix

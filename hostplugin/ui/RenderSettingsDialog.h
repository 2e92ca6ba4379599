#pragma once
// The renderer's page of the host's render setup window. It places the rollouts the tab manager
// chooses on the renderer's three tabs ("Scene", "Performance", "System"), refreshes the control
// of a changed setting, and remembers in SystemSettings.ini which pages the user left open
// ("RenderRollupStatus", one character per rollout index, '1' open) and whether tooltips are on
// ("TooltipsOn"). Controls write their settings at once; closing the window with Cancel puts every
// parameter the user changed meanwhile back as it was when the dialog opened.
//
// Thread rules: the host's user-interface thread.

#include "host/app/RenderDialog.h"
#include "hostplugin/ui/Rollout.h"

#include <map>
#include <memory>

namespace Velmix {

class MaxSettings;
class TabManager;
class ProductRenderer;

/// "RenderRollupStatus" before the user changed anything.
extern const char* const DEFAULT_ROLLUP_STATUS;

class VelmixRendParamDlg : public Host::RendParamDlg {
public:
    VelmixRendParamDlg(Host::IRendParams* params, bool activeRender, ProductRenderer* renderer);
    ~VelmixRendParamDlg() override;

    void AcceptParams() override;
    /// Puts back every parameter that differs from its value when the dialog opened.
    void RejectParams() override;
    void DeleteThis() override { delete this; }

    /// Places the rollout on its tab (takes it; deleted at once when its tab does not exist).
    void addRollout(Abstract::Rollout* rollout);
    /// Records the page's open state, removes the page and deletes the rollout.
    void removeRollout(int index);
    /// The rollup window of tab 0, 1 or 2; null when the window shows no renderer tabs.
    Host::IRollupWindow* tabRollupWindow(int tab);
    void setTooltipsEnabled(bool on);
    bool tooltipsEnabled() const { return m_tooltipsOn; }
    void setRolloutOpen(int index, bool open);
    /// Whether the page of a placed rollout is open.
    bool isRolloutOpen(int index);
    /// Refreshes the control bound to the setting (the first rollout that shows it).
    void onPropertyChanged(int id);
    /// Shows the render-engine and solver rollouts the settings ask for.
    void updateRollouts();
    /// Every placed rollout applies its visibility rules again (Rollout::onPaint).
    void repaintRollouts();

    /// The placed rollout of an index; null when it is not placed.
    Abstract::Rollout* rollout(int index) const;
    bool holdsRollout(int index) const { return m_rollouts.count(index) != 0; }
    TabManager* tabManager() { return m_tabManager.get(); }
    Host::IRendParams* rendParams() { return m_params; }
    MaxSettings& settings();
    ProductRenderer* renderer() { return m_renderer; }
    /// The renderer is going away: the dialog no longer refers to it.
    void forgetRenderer() { m_renderer = nullptr; }

private:
    struct Placed {
        std::unique_ptr<Abstract::Rollout> rollout;
        Host::HWND window = nullptr;
    };
    String rollupStatus();

    ProductRenderer* m_renderer;
    Host::IRendParams* m_params;
    std::unique_ptr<TabManager> m_tabManager;
    bool m_tooltipsOn = true;
    std::map<int, Placed> m_rollouts;
    /// The renderer's parameters when the dialog opened (null for a dialog of an active render).
    Host::IParamBlock2* m_snapshot = nullptr;
};

/// A parameter of the renderer changed: the open dialog (if any) shows it again. An error is
/// logged, never thrown.
void refreshSettingsDialog(VelmixRendParamDlg* dialog, int id);
/// A setting that the dialog's layout depends on changed: the open dialog (if any) shows the
/// rollouts the settings ask for. An error is logged, never thrown.
void updateSettingsDialogRollouts(VelmixRendParamDlg* dialog);

} // namespace Velmix

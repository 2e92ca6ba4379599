/*
 * Runs the settings dialog over a map of placed rollouts, ordered by index. The constructor keeps
 * a copy of the parameters and then lets the tab manager choose rollouts, which come in through
 * addRollout and leave through removeRollout. Both work on the rollup window of the rollout's tab
 * and share the stored status string, which is read when a page is placed and written when it is
 * removed. RejectParams copies the kept parameters back, so it has to run before the destructor
 * deletes them.
 */
#include "hostplugin/ui/RenderSettingsDialog.h"

#include "base/common/Exception.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/ui/SceneFilters.h"
#include "hostplugin/ui/TabManager.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/ProductRenderer.h"

namespace Velmix {

using namespace Host;

// Read by position: rollouts 0 to 4, 6, 7 and 9 start open, while 5, 8 and 10 to 16 start rolled
// up.
const char* const DEFAULT_ROLLUP_STATUS = "11111011010000000";

namespace {

/// Whether two entries of a parameter hold the same value (read at time 0).
bool sameEntry(IParamBlock2& a, IParamBlock2& b, ParamID id, int type, int i) {
    // The table flag is masked off, so that a table of floats is compared like a single float,
    // entry by entry. Values are compared exactly, without a tolerance.
    switch (type & ~TYPE_TAB) {
    case TYPE_FLOAT:
    case TYPE_ANGLE:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD:
        return a.GetFloat(id, 0, i) == b.GetFloat(id, 0, i);
    case TYPE_RGBA:
    case TYPE_POINT3:
    case TYPE_FRGBA: {
        const AColor x = a.GetAColor(id, 0, i), y = b.GetAColor(id, 0, i);
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    case TYPE_STRING:
    case TYPE_FILENAME: {
        const MCHAR* x = a.GetStr(id, 0, i);
        const MCHAR* y = b.GetStr(id, 0, i);
        // A null string and an empty one count as equal.
        return MSTR(x ? x : u"") == MSTR(y ? y : u"");
    }
    case TYPE_MTL:
    case TYPE_TEXMAP:
    case TYPE_INODE:
    case TYPE_REFTARG:
        return a.GetReferenceTarget(id, 0, i) == b.GetReferenceTarget(id, 0, i);
    default:
        return a.GetInt(id, 0, i) == b.GetInt(id, 0, i);
    }
}

/// Copies every parameter of from into to that differs (values, keys and table sizes).
void copyDifferingParameters(IParamBlock2& from, IParamBlock2& to) {
    for (int index = 0; index < from.NumParams(); ++index) {
        const ParamID id = from.IndextoID(index);
        const int type = from.GetParamDef(id).type;
        const int count = from.Count(id);
        // A different table size is already a difference. An entry with keys on either side is
        // treated as different too, because sameEntry reads time 0 only and would miss a change at
        // another time.
        bool same = to.Count(id) == count;
        for (int i = 0; same && i < count; ++i) {
            same = sameEntry(from, to, id, type, i) && from.IsAnimated(id, i) == to.IsAnimated(id, i) &&
                   !from.IsAnimated(id, i);
        }
        if (same) {
            continue;
        }
        // The size is set first, so that the entries assigned below exist and surplus ones of a
        // longer table are dropped.
        if (type & TYPE_TAB) {
            to.SetCount(id, count);
        }
        for (int i = 0; i < count; ++i) {
            to.Assign(id, &from, id, i);
        }
    }
}

} // namespace

VelmixRendParamDlg::VelmixRendParamDlg(IRendParams* params, bool activeRender, ProductRenderer* renderer)
    : m_renderer(renderer), m_params(params) {
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        m_tooltipsOn = environment->getSystemSetting("TooltipsOn").toLower() != String("false");
    }
    // A dialog for an active render gets neither snapshot nor tab manager. RejectParams and
    // updateRollouts test for that and do nothing.
    if (activeRender) {
        return;
    }
    // Taken before any rollout exists, so no control can have changed a value yet.
    if (IParamBlock2* block = renderer->settings().getBlock()) {
        m_snapshot = new IParamBlock2(block->GetDesc());
        copyDifferingParameters(*block, *m_snapshot);
    }
    try {
        m_tabManager = std::make_unique<TabManager>(this, &renderer->settings());
    } catch (const std::exception& e) {
        // A setting outside its choices (an engine of a newer version): the dialog stays empty
        // and says why; the host never sees the exception.
        logError(3, "Render settings: " + String::fromUtf8(e.what()), LogAttachment(), 0);
        while (!m_rollouts.empty()) {
            removeRollout(m_rollouts.begin()->first);
        }
    }
}

VelmixRendParamDlg::~VelmixRendParamDlg() {
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        environment->setSystemSetting("TooltipsOn", m_tooltipsOn ? "true" : "false");
        environment->saveSystemSettings();
    }
    // The pages are removed while m_params and the tabs can still be reached, since removeRollout
    // reads each page's open state from its window. It erases the entry it is given, which ends
    // the loop.
    while (!m_rollouts.empty()) {
        removeRollout(m_rollouts.begin()->first);
    }
    m_tabManager.reset();
    if (m_snapshot) {
        m_snapshot->DeleteAllRefsFromMe();
        delete m_snapshot;
    }
    if (m_renderer && m_renderer->keptParamDialog() == this) {
        m_renderer->forgetParamDialog();
    }
}

MaxSettings& VelmixRendParamDlg::settings() { return m_renderer->settings(); }

void VelmixRendParamDlg::AcceptParams() {}

void VelmixRendParamDlg::RejectParams() {
    if (!m_snapshot || !m_renderer) {
        return;
    }
    if (IParamBlock2* block = m_renderer->settings().getBlock()) {
        copyDifferingParameters(*m_snapshot, *block);
    }
}

IRollupWindow* VelmixRendParamDlg::tabRollupWindow(int tab) {
    if (tab < 0 || tab > 2) {
        VELMIX_STOP();
    }
    ITabbedDialog* tabs = m_params ? m_params->GetTabDialog() : nullptr;
    // The first of the three renderer pages is probed for all tabs: if it is absent, the window
    // shows no renderer tabs. Tab 1 then maps to TABS[3].
    if (!tabs || !tabs->GetPage(VelmixTabDialogObject::TABS[2].pageId)) {
        return nullptr;
    }
    ITabPage* page = tabs->GetPage(VelmixTabDialogObject::TABS[2 + tab].pageId);
    return page ? page->GetRollout() : nullptr;
}

String VelmixRendParamDlg::rollupStatus() {
    MaxEnvironment* environment = MaxEnvironment::get();
    return environment ? environment->getSystemSetting("RenderRollupStatus") : String();
}

void VelmixRendParamDlg::addRollout(Abstract::Rollout* rollout) {
    // Ownership is taken before anything can fail, so both early returns below delete the rollout.
    std::unique_ptr<Abstract::Rollout> owned(rollout);
    IRollupWindow* rollup = tabRollupWindow(rollout->tab());
    if (!rollup) {
        return;
    }
    rollout->setTooltipsEnabled(m_tooltipsOn);
    MaxEnvironment* environment = MaxEnvironment::get();
    String status = rollupStatus();
    // A missing or too short status is replaced as a whole, which also keeps the lookup by rollout
    // index below inside the string.
    if (status.length() < ROLLOUT_COUNT) {
        status = DEFAULT_ROLLUP_STATUS;
        if (environment) {
            environment->setSystemSetting("RenderRollupStatus", status);
            environment->saveSystemSettings();
        }
    }
    DWORD flags = status[rollout->index()] == u'1' ? 0 : APPENDROLL_CLOSED;
    if (rollout->index() == 3) {
        flags |= ROLLUP_NOBORDER;
    }
    const MSTR title = toHost(rollout->title());
    const int page = rollup->AppendRollup(environment ? environment->moduleInstance() : nullptr,
                                          rollout->dialogTemplateId(), rolloutDlgProc, title.c_str(),
                                          LPARAM(rollout), flags, 0);
    if (page < 0) {
        return;
    }
    // The window procedure was given the raw rollout pointer. Moving the unique_ptr into the map
    // leaves the object where it is, so that pointer stays good until removeRollout.
    Placed& placed = m_rollouts[rollout->index()];
    placed.rollout = std::move(owned);
    placed.window = rollup->GetPanelDlg(page);
    rollup->UpdateLayout();
    placed.rollout->updateEnabled();
}

void VelmixRendParamDlg::removeRollout(int index) {
    auto found = m_rollouts.find(index);
    if (found == m_rollouts.end()) {
        return;
    }
    IRollupWindow* rollup = tabRollupWindow(found->second.rollout->tab());
    const int page = rollup ? rollup->GetPanelIndex(found->second.window) : -1;
    if (page >= 0) {
        String status = rollupStatus();
        // Fills a short status from the default up to this index. With "01" stored and index 5
        // removed, "1110" is appended and character 5 is then overwritten with the page's state.
        while (status.length() <= index) {
            status += DEFAULT_ROLLUP_STATUS[std::min(status.length(), ROLLOUT_COUNT - 1)];
        }
        status[index] = rollup->IsPanelOpen(page) ? u'1' : u'0';
        if (MaxEnvironment* environment = MaxEnvironment::get()) {
            environment->setSystemSetting("RenderRollupStatus", status);
            environment->saveSystemSettings();
        }
        // The page goes before the rollout is erased, because its window procedure still holds the
        // rollout's pointer.
        rollup->DeleteRollup(page, 1);
    }
    m_rollouts.erase(found);
    if (rollup) {
        rollup->UpdateLayout();
    }
}

void VelmixRendParamDlg::setTooltipsEnabled(bool on) {
    if (on == m_tooltipsOn) {
        return;
    }
    // Kept in memory only; the destructor stores it.
    m_tooltipsOn = on;
    for (auto& entry : m_rollouts) {
        entry.second.rollout->setTooltipsEnabled(on);
    }
}

void VelmixRendParamDlg::setRolloutOpen(int index, bool open) {
    auto found = m_rollouts.find(index);
    if (found == m_rollouts.end()) {
        return;
    }
    if (IRollupWindow* rollup = tabRollupWindow(found->second.rollout->tab())) {
        const int page = rollup->GetPanelIndex(found->second.window);
        if (page >= 0) {
            rollup->SetPanelOpen(page, open ? 1 : 0, 1);
            rollup->UpdateLayout();
        }
    }
}

bool VelmixRendParamDlg::isRolloutOpen(int index) {
    auto found = m_rollouts.find(index);
    if (found == m_rollouts.end()) {
        return false;
    }
    IRollupWindow* rollup = tabRollupWindow(found->second.rollout->tab());
    const int page = rollup ? rollup->GetPanelIndex(found->second.window) : -1;
    return page >= 0 && rollup->IsPanelOpen(page);
}

void VelmixRendParamDlg::onPropertyChanged(int id) {
    for (auto& entry : m_rollouts) {
        // The map is walked in index order, so a setting shown by two rollouts is refreshed in the
        // one with the lower index.
        if (Abstract::Widget* widget = entry.second.rollout->widgetByParam(id)) {
            try {
                widget->loadFromSettings(settings(), currentHostTime());
            } catch (const std::exception& e) {
                MessageBox(entry.second.window, toHost(String::fromUtf8(e.what())).c_str(), u"Velmix renderer error",
                           MB_OK);
            }
            return;
        }
    }
}

void VelmixRendParamDlg::updateRollouts() {
    if (m_tabManager) {
        m_tabManager->update();
    }
}

void VelmixRendParamDlg::repaintRollouts() {
    for (auto& entry : m_rollouts) {
        entry.second.rollout->onPaint();
    }
}

Abstract::Rollout* VelmixRendParamDlg::rollout(int index) const {
    auto found = m_rollouts.find(index);
    return found == m_rollouts.end() ? nullptr : found->second.rollout.get();
}

void refreshSettingsDialog(VelmixRendParamDlg* dialog, int id) {
    if (!dialog) {
        return;
    }
    try {
        dialog->onPropertyChanged(id);
    } catch (const std::exception& e) {
        logError(3, "Render settings: " + String::fromUtf8(e.what()), LogAttachment(), 0);
    }
}

void updateSettingsDialogRollouts(VelmixRendParamDlg* dialog) {
    if (!dialog) {
        return;
    }
    try {
        dialog->updateRollouts();
    } catch (const std::exception& e) {
        logError(3, "Render settings: " + String::fromUtf8(e.what()), LogAttachment(), 0);
    }
}

} // namespace Velmix

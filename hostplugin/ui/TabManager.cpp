/*
 * Chooses which rollouts the render-settings dialog holds and keeps them in step with the selected
 * render engine and solvers. A fixed catalogue numbers the rollouts; engine and solver values map
 * to those numbers, and update() compares the result with the numbers it stored last time, so that
 * a rollout is swapped only when its number changes. The documentation export uses the same
 * dialog: it opens one rollout after another, writes the position and help text of the controls to
 * a script file and saves a picture.
 */
#include "hostplugin/ui/TabManager.h"

#include "base/common/Exception.h"
#include "base/io/TextFileWriter.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingEnums.h"
#include "core/api/SettingIds.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "host/ui/UiDrawing.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/ui/RenderSettingsDialog.h"
#include "hostplugin/ui/Rollouts.h"
#include "hostplugin/ui/SceneFilters.h"

#include <set>

namespace Velmix {

using namespace Host;

namespace {

// A row's position must equal its first number, because rolloutInfo() looks rows up by position.
// The numbers returned by engineRolloutOf() and solverRolloutOf() are positions here too: engine 3
// gives 14, the VcmRollout row.
const RolloutInfo CATALOGUE[ROLLOUT_COUNT] = {
    {0, "MainRollout", "General Settings", 3333, 275, 213, 0},
    {1, "CameraRollout", "Camera/Exposure/Tone Mapping", 3327, 275, 195, 0},
    {2, "EnvironmentRollout", "Scene Environment", 3325, 275, 115, 0},
    {3, "PerformanceRolloutSticky", "Performance Sticky", 3445, 275, 55, 1},
    {4, "PerformanceRollout", "Performance Settings", 3444, 275, 149, 1},
    {5, "DevelRollout", "Development/Experimental Stuff", 3328, 275, 287, 1},
    {6, "SystemRollout", "System Settings", 3446, 275, 55, 2},
    {7, "FramebufferRollout", "Frame Buffer", 3330, 275, 192, 2},
    {8, "DrRollout", "Distributed Rendering", 3329, 275, 120, 2},
    {9, "AboutRollout", "About Velmix Renderer", 3324, 275, 128, 2},
    {10, "UhdCacheRollout", "UHD Cache", 3443, 275, 85, 1},
    {11, "IcRollout", "Irradiance Caching", 3332, 275, 126, 1},
    {12, "PhotonMapRollout", "Photon Mapping", 3334, 275, 35, 1},
    {13, "PpmRollout", "Progressive Photon Mapping Render Engine", 3335, 275, 33, 1},
    {14, "VcmRollout", "[EXPERIMENTAL] Bidirectional Pathtracing/VCM Render Engine", 3337, 275, 61, 1},
    {15, "VplRollout", "Virtual Point Lights Solver", 3338, 275, 30, 1},
    {16, "ProgressiveVplRollout", "Virtual Point Lights Render Engine", 3336, 275, 15, 1},
};

int settingInt(MaxSettings& settings, int id) { return settings.getValueRaw(id, currentHostTime()).getInt(); }

} // namespace

const RolloutInfo& rolloutInfo(int index) {
    if (index < 0 || index >= ROLLOUT_COUNT) {
        VELMIX_STOP();
    }
    return CATALOGUE[index];
}

// -1 means the engine has no rollout of its own. The results 13, 14 and 16 never overlap with the
// solver rollouts 10, 11, 12 and 15, so update() can swap the engine's rollout independently.
int engineRolloutOf(int engine) {
    switch (engine) {
    case 0:
    case 1:
    case 2:
        return -1;
    case 3:
        return 14;
    case 4:
        return 16;
    case 5:
        return 13;
    default:
        VELMIX_STOP();
    }
}

int solverRolloutOf(int solver) {
    switch (solver) {
    case 0:
    case 1:
        return -1;
    case 2:
        return 12;
    case 3:
        return 15;
    case 4:
        return 10;
    case 5:
        return 11;
    default:
        VELMIX_STOP();
    }
}

TabManager::TabManager(VelmixRendParamDlg* dialog, MaxSettings* settings) : m_dialog(dialog), m_settings(settings) {
    for (int index : {0, 1, 2, 3, 4}) {
        showRollout(index, true);
    }
    // Rollout 4 has to be added before this lookup. Without it the dialog keeps what the loop
    // above added, and update() is not run here.
    auto* performance = dynamic_cast<PerformanceRollout*>(m_dialog->rollout(4));
    if (!performance) {
        return;
    }
    performance->applyDevelMode();
    for (int index : {6, 7, 9, 8}) {
        showRollout(index, true);
    }
    update();
}

void TabManager::showRollout(int which, bool show) {
    if (which < 0) {
        // Negative arguments name a slot instead of a rollout: -1 the primary solver, -2 the
        // secondary, any other the engine. The slot's stored number is used, so callers hide
        // before they overwrite it and show afterwards.
        which = which == -1 ? m_primary : which == -2 ? m_secondary : m_engine;
        if (which == -1) {
            return;
        }
    }
    // Showing a held rollout or hiding an absent one does nothing, so repeated calls are harmless.
    if (show && !m_dialog->holdsRollout(which)) {
        m_dialog->addRollout(createRollout(which, m_settings, this, m_dialog));
    } else if (!show && m_dialog->holdsRollout(which)) {
        m_dialog->removeRollout(which);
    }
}

void TabManager::update() {
    const int engine = settingInt(*m_settings, Setting::SHADING_RENDER_ENGINE);
    const int engineIndex = engineRolloutOf(engine);
    if (engineIndex != m_engine) {
        showRollout(-3, false);
        m_engine = engineIndex;
        showRollout(-3, true);
    }
    const int primary = settingInt(*m_settings, Setting::SHADING_PRIMARY_SOLVER);
    const int secondary = settingInt(*m_settings, Setting::SHADING_SECONDARY_SOLVER);
    const bool progressive = engine == int(RenderEngineType::PROGRESSIVE);
    const int primaryIndex = progressive ? solverRolloutOf(primary) : -1;
    // The secondary solver gets a rollout only beside primary solvers 1, 3 and 5, and not when
    // both are the same, since one rollout then serves both.
    const int secondaryIndex = progressive && primary != 0 && primary != 2 && primary != 4 && secondary != primary
                                   ? solverRolloutOf(secondary)
                                   : -1;
    // The secondary slot goes first. If primary 3 with secondary 4 becomes primary 4, rollout 10
    // is removed here and added again below as the primary's; in the reverse order the removal
    // would come last and take it away.
    if (secondaryIndex != m_secondary) {
        showRollout(-2, false);
        m_secondary = secondaryIndex;
        showRollout(-2, true);
    }
    if (primaryIndex != m_primary) {
        // The old primary rollout may now belong to the secondary solver. Going from primary 3,
        // secondary 4 to primary 5, secondary 3, rollout 15 must stay while 11 is added.
        if (m_primary != m_secondary) {
            showRollout(-1, false);
        }
        m_primary = primaryIndex;
        showRollout(-1, true);
    }
    // Runs after the swaps so that rollouts just added get their enabled state too.
    for (int index = 0; index < ROLLOUT_COUNT; ++index) {
        if (Abstract::Rollout* rollout = m_dialog->rollout(index)) {
            rollout->updateEnabled();
        }
    }
}

// ---- Settings documentation

int nextDocumentationEntryId() {
    // Runs on across rollouts and repeated exports in one process, so no id is given twice: 42, 43
    // and so on.
    static int counter = 42;
    return counter++;
}

String escapeHelpText(const String& text) {
    String escaped = text;
    // The pair goes first, otherwise one line end would become two breaks.
    escaped.replace(u"\r\n", u"<br/>");
    // Lone line ends would end the script string.
    escaped.replace(u"\r", u"<br/>");
    escaped.replace(u"\n", u"<br/>");
    // Backslashes are doubled before the quotes are escaped; the other way round, the backslash
    // put before an apostrophe would itself be doubled and the apostrophe would end the script
    // string.
    escaped.replace(u"\\", u"\\\\");
    escaped.replace(u"'", u"\\'");
    escaped.replace(u"\"", u"&quot;");
    escaped.replace(u"\u2028", u"<br/>");
    escaped.replace(u"\u2029", u"<br/>");
    // These patterns have doubled backslashes because the text has already been through the
    // doubling above.
    escaped.replace(u"\\\\Bexil\\\\", u"\\\\[username]\\\\");
    escaped.replace(u"\\\\2013 - 64bit\\\\", u"\\\\[maxversion]\\\\");
    return escaped;
}

namespace {

/// The help text's scripting part of a parameter: its scripting name, display name and, for a
/// float setting, its bounds.
String parameterHelp(MaxSettings& settings, int id) {
    IParamBlock2* block = settings.getBlock();
    // The id must be known to the block before GetParamDef() is asked. The empty result lets the
    // caller append it without a check.
    if (id < 0 || !block || block->IDtoIndex(ParamID(id)) < 0) {
        return String();
    }
    const ParamDef& def = block->GetParamDef(ParamID(id));
    String name = fromHost(def.int_name);
    name.replace(u".", u"_");
    // This text is added after escapeHelpText() has run, so the literals carry their own backslash
    // before each quote.
    String help = "<div class=\\\"maxscript\\\">Maxscript name: " + name + " (" + fromHost(def.local_name) +
                  ").</div>";
    const PropertyDescriptor* descriptor = PropertyDescriptor::get(id);
    if (descriptor && descriptor->type == PropertyValue::FLOAT && descriptor->minValue.getType() == PropertyValue::FLOAT &&
        descriptor->maxValue.getType() == PropertyValue::FLOAT) {
        help += "<div class=\\\"bounds\\\">Minimum value: " + toString(descriptor->minValue.getFloat()) +
                ", maximum value: " + toString(descriptor->maxValue.getFloat()) + ".</div>";
    }
    return help;
}

} // namespace

std::vector<DocumentedControl> describeRollout(Abstract::Rollout& rollout) {
    // The set merges controls that have a widget with those that only have a tooltip, lists each
    // once and sorts them by control id.
    std::set<int> controls;
    for (const auto& entry : rollout.widgetsByControl()) {
        controls.insert(entry.first);
    }
    for (const auto& entry : rollout.tooltips()) {
        controls.insert(entry.second.controlId);
    }
    std::vector<DocumentedControl> described;
    for (int id : controls) {
        HWND control = GetDlgItem(rollout.window(), id);
        if (!control) {
            continue;
        }
        const HostRect bounds = HostWindowBounds(control);
        DocumentedControl entry;
        entry.top = bounds.top;
        entry.left = bounds.left;
        entry.width = bounds.right - bounds.left;
        entry.height = bounds.bottom - bounds.top;
        entry.text = escapeHelpText(rollout.tooltipOf(id));
        if (Abstract::Widget* widget = rollout.widgetByControl(id)) {
            // Searches the parameter map backwards, from widget to id; the first parameter bound
            // to the widget supplies the help.
            for (const auto& byParam : rollout.widgetsByParam()) {
                if (byParam.second == widget) {
                    entry.text += parameterHelp(rollout.settings(), byParam.first);
                    break;
                }
            }
        }
        described.push_back(entry);
    }
    return described;
}

void TabManager::exportDocumentation(const FilePath& folder) {
    TextFileWriter writer;
    writer.open(folder / "3zurev-settings-data.js", TextFileWriter::REPLACE_WHEN_CLOSED);
    writer << String("var ROLLOUTS = Array(\n");
    for (int index = 0; index < ROLLOUT_COUNT; ++index) {
        m_dialog->setRolloutOpen(index, false);
    }
    bool first = true;
    for (int index = 0; index < ROLLOUT_COUNT; ++index) {
        // Exports 0 to 10 and 14, which leaves out 11, 12, 13, 15 and 16.
        if (index > 10 && index != 14) {
            continue;
        }
        if (!first) {
            writer << String(",\n");
        }
        first = false;
        // Remembers that the rollout was added just for the export, so that it is removed again
        // below and the dialog keeps its former set.
        const bool created = !m_dialog->holdsRollout(index);
        if (created) {
            m_dialog->addRollout(createRollout(index, m_settings, this, m_dialog));
        }
        Abstract::Rollout* rollout = m_dialog->rollout(index);
        if (!rollout) {
            throw Exception("The rollout \"" + String(rolloutInfo(index).title) +
                            "\" cannot be shown (the render settings have no such tab)");
        }
        m_dialog->setRolloutOpen(index, true);
        if (ITabbedDialog* tabs = m_dialog->rendParams() ? m_dialog->rendParams()->GetTabDialog() : nullptr) {
            // The first two TABS entries are not rollout pages, hence the offset: tab 1 gives
            // TABS[3], "Performance".
            if (ITabPage* page = tabs->GetPage(VelmixTabDialogObject::TABS[2 + rollout->tab()].pageId)) {
                tabs->SetCurrentPage(page);
            }
        }
        PaintDialog(rollout->window());
        const std::vector<DocumentedControl> controls = describeRollout(*rollout);
        String list;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const DocumentedControl& c = controls[i];
            if (i > 0) {
                list += ",\n";
            }
            // The text goes between single quotes unchanged, as describeRollout() has escaped it
            // already; the title below still needs escaping.
            list += "    { 'top': " + toString(c.top) + ", 'left': " + toString(c.left) + ", 'width': " +
                    toString(c.width) + ", 'height': " + toString(c.height) + ", 'id': " +
                    toString(nextDocumentationEntryId()) + ", 'text': '" + c.text + "', 'editable': false }";
        }
        list += "\n";
        writer << "Array('" + toString(index) + ".png', '" + escapeHelpText(rollout->title()) + "',Array(\n" + list +
                      "))";
        const UiPicture picture = DrawDialog(rollout->window());
        MSTR error;
        if (!SavePicture(picture, folder / (toString(index) + ".png"), error)) {
            throw Exception(fromHost(error));
        }
        m_dialog->setRolloutOpen(index, false);
        if (created) {
            m_dialog->removeRollout(index);
        }
    }
    writer << String(");");
    writer.close();
}

} // namespace Velmix

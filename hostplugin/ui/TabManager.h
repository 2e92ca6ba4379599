#pragma once
// Decides which rollouts the render-settings dialog shows: nine always, the development rollout
// while the machine-wide switch "EnableDevelDebugMode" is on, and the rollouts of the current
// render engine and global-illumination solvers. It also writes the settings documentation: a
// script "3zurev-settings-data.js" that lists the documented rollouts with, per control, its
// place on the rollout's picture and its help text, and one PNG picture per rollout.
//
// Thread rules: the host's user-interface thread.

#include "base/io/FilePath.h"
#include "hostplugin/ui/Rollout.h"

#include <vector>

namespace Velmix {

class MaxSettings;
class VelmixRendParamDlg;

/// One row of the rollout catalogue.
struct RolloutInfo {
    int index;
    const char* className;
    const char* title;
    int templateId;
    int width;
    int height;
    int tab;
};
const RolloutInfo& rolloutInfo(int index);
constexpr int ROLLOUT_COUNT = 17;

class TabManager;

/// A new rollout of catalogue row index; any other index is an internal error.
Abstract::Rollout* createRollout(int index, MaxSettings* settings, TabManager* tabManager, VelmixRendParamDlg* dialog);

/// The engine rollout of shading.renderEngine (-1: none); STOP for an unknown engine.
int engineRolloutOf(int engine);
/// The solver rollout of a GI solver value (-1: none); STOP for an unknown solver.
int solverRolloutOf(int solver);

class TabManager {
public:
    TabManager(VelmixRendParamDlg* dialog, MaxSettings* settings);
    /// which: a catalogue index, or -1, -2, -3 for the primary solver's, secondary solver's and
    /// engine's rollout.
    void showRollout(int which, bool show);
    /// Shows the engine and solver rollouts the settings ask for, then refreshes every rollout's
    /// enabled state.
    void update();
    /// Writes the documentation into folder; throws Exception when the script cannot be written.
    void exportDocumentation(const FilePath& folder);

    int primarySolverRollout() const { return m_primary; }
    int secondarySolverRollout() const { return m_secondary; }
    int engineRollout() const { return m_engine; }
    VelmixRendParamDlg* dialog() { return m_dialog; }

private:
    VelmixRendParamDlg* m_dialog;
    MaxSettings* m_settings;
    int m_primary = -1;
    int m_secondary = -1;
    int m_engine = -1;
};

/// A documented control: its place on the rollout's picture and its help text.
struct DocumentedControl {
    int top = 0, left = 0, width = 0, height = 0;
    String text;
};
/// The controls of a rollout with a widget or a tooltip, in control-id order.
std::vector<DocumentedControl> describeRollout(Abstract::Rollout& rollout);
/// A text as the body of a single-quoted script string: line breaks as "<br/>", backslashes and
/// quotes escaped, the example user folder and host version as placeholders.
String escapeHelpText(const String& text);
/// The next number of the process-wide control-entry counter (from 42).
int nextDocumentationEntryId();

} // namespace Velmix

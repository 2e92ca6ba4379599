#pragma once
// The seventeen rollouts of the render-settings dialog. Each is a table of rows: a control group
// of its dialog template bound to one setting (check box, spinner, list, radio group, colour
// swatch, material or map slot, text), a button with its action, or a control without a widget.
// The rows make the page's widgets; a layout of group boxes and lines places the rows' controls
// on the page's template (labels beside their controls, the texts as the tables give them). The
// subclasses add the enabling rules, visibility rules and commands of their page.
//
// Thread rules: the host's user-interface thread.

#include "hostplugin/ui/Rollout.h"
#include "hostplugin/ui/TabManager.h"

#include <vector>

namespace Velmix {

class VelmixRendParamDlg;

struct RolloutRow {
    enum Kind {
        CHECK,
        SPINNER,
        TIME_SPINNER,
        LIST,
        RADIO,
        SWATCH,
        MTL_MAP,
        TEXT,
        TEXT_AREA,
        BUTTON,
        IP_BOX,
        /// A check box that is no widget (the rollout reads it itself).
        PLAIN_CHECK,
        LABEL,
        READ_ONLY_TEXT,
    };
    Kind kind = CHECK;
    /// The bound setting (0: none).
    int id = 0;
    /// CHECK, LIST, SWATCH, MTL_MAP, TEXT, TEXT_AREA, BUTTON, IP_BOX, PLAIN_CHECK, LABEL,
    /// READ_ONLY_TEXT: {control}; SPINNER: {edit, spinner[, label]}; TIME_SPINNER: {hours edit,
    /// hours spinner, minutes edit, minutes spinner, seconds edit, seconds spinner}.
    std::vector<int> controls;
    String label;
    String tooltip;
    std::vector<ListboxItem> items;
    /// Items of a list outside a development environment (0: all).
    int itemsOutsideDevelopment = 0;
    std::vector<RadioItem> radio;
    std::vector<String> radioLabels;
    float scale = 1.f;
    bool worldUnits = false;
    /// MTL_MAP: 0 material, 1 environment map, 2 texture map; SWATCH: unused.
    int mode = 0;
    String swatchTitle;
    ButtonCallback action;
    bool rightClick = false;
    /// Only in a development environment (elsewhere the control is hidden and has no widget).
    bool developmentOnly = false;
};

/// A rollout made from its rows.
class TableRollout : public Abstract::Rollout {
public:
    TableRollout(MaxSettings* settings, int index, std::vector<RolloutRow> rows);
    void create() override;
    const std::vector<RolloutRow>& rows() const { return m_rows; }

protected:
    bool boolSetting(int id) const;
    int intSetting(int id) const;
    float floatSetting(int id) const;

private:
    std::vector<RolloutRow> m_rows;
};

/// The rows of a catalogue index (for the template and for tests).
std::vector<RolloutRow> rolloutRows(int index);
/// Registers the templates of every rollout with the plug-in module (once per module).
void registerRolloutTemplates();
/// "N object(s) included..." / "... excluded..." of a node-list button.
String nodeListLabel(int count, bool include);
/// The tooltip of the shutter-speed spinner for a frame rate and shutter speed.
String shutterTooltip(double framesPerSecond, double shutterSpeed);
/// The text of the About rollout.
String aboutVersionText();

class MainRollout : public TableRollout {
public:
    explicit MainRollout(MaxSettings* settings);
    void updateEnabled() override;
    void onPaint() override;
};

class CameraRollout : public TableRollout {
public:
    explicit CameraRollout(MaxSettings* settings);
    void onCommand(int controlId) override;
    void updateEnabled() override;
    void onPaint() override;
};

class EnvironmentRollout : public TableRollout {
public:
    explicit EnvironmentRollout(MaxSettings* settings);
    void updateEnabled() override;
};

class PerformanceRolloutSticky : public TableRollout {
public:
    explicit PerformanceRolloutSticky(MaxSettings* settings);
    void updateEnabled() override;
};

class PerformanceRollout : public TableRollout {
public:
    PerformanceRollout(MaxSettings* settings, TabManager* tabManager);
    void create() override;
    void onCommand(int controlId) override;
    void updateEnabled() override;
    /// Stores the development switch from its check box and shows or hides rollout 5.
    void applyDevelMode();

private:
    TabManager* m_tabManager;
};

class DevelRollout : public TableRollout {
public:
    DevelRollout(MaxSettings* settings, TabManager* tabManager);
    void updateEnabled() override;

private:
    TabManager* m_tabManager;
};

class SystemRollout : public TableRollout {
public:
    SystemRollout(MaxSettings* settings, VelmixRendParamDlg* dialog);
    void create() override;
    void onCommand(int controlId) override;

private:
    VelmixRendParamDlg* m_dialog;
};

class FramebufferRollout : public TableRollout {
public:
    explicit FramebufferRollout(MaxSettings* settings);
    void updateEnabled() override;
};

class DrRollout : public TableRollout {
public:
    explicit DrRollout(MaxSettings* settings);
};

class AboutRollout : public TableRollout {
public:
    explicit AboutRollout(MaxSettings* settings);
    void create() override;
};

class UhdCacheRollout : public TableRollout {
public:
    explicit UhdCacheRollout(MaxSettings* settings);
    void updateEnabled() override;
};

class VcmRollout : public TableRollout {
public:
    explicit VcmRollout(MaxSettings* settings);
    void updateEnabled() override;
};

} // namespace Velmix

// The scatter's four rollouts: Objects (the two node lists with the density and frequency of the
// selected row), Scattering (count or density, generator, type, collisions, the conversion to
// geometry), Transformations (ranges, uniform scaling, scale maps) and Display (preview type,
// displayed share, icon size, automatic updates, "Update now").

#include "hostutils/Scatter/ScatterObject.h"

#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <limits>

namespace Velmix {

namespace {

using namespace Host;
using C = Scatter;

// Finds the scatter a rollout currently edits by way of the owner of its parameter block. The
// result is null without a map or block, or when the owner is another class; the dialog procedures
// below then do nothing.
Scatter* scatterOfMap(IParamMap2* map) {
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    return block ? dynamic_cast<Scatter*>(block->GetOwner()) : nullptr;
}

// With no row selected the list box answers LB_ERR, which is -1, so callers test for row >= 0
// before they index a table.
int selectedRow(HWND window, int list) {
    return int(SendMessage(GetDlgItem(window, list), LB_GETCURSEL, 0, 0));
}

/// Objects: the spinners show and write the density of the selected distribution row and the
/// frequency of the selected scattered row.
class ScatterObjectDlgProc : public ParamMap2UserDlgProc {
public:
    // Looks the scatter up again for each message, because this one object serves whichever
    // scatter is open. It returns 0 on every path, also for messages it has acted on.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        Scatter* scatter = scatterOfMap(map);
        if (!scatter) {
            return 0;
        }
        IParamBlock2* block = scatter->pblock;
        switch (message) {
        case WM_INITDIALOG: {
            // Select the first rows before showSelected runs below, so that the spinners open with
            // real values. An empty list keeps no selection and its spinner is left as it is.
            SendMessage(GetDlgItem(window, C::IDC_SCATTERED_LIST), LB_SETCURSEL, 0, 0);
            SendMessage(GetDlgItem(window, C::IDC_DISTRIBUTION_LIST), LB_SETCURSEL, 0, 0);
            constexpr float inf = std::numeric_limits<float>::infinity();
            // The object outlives its dialogs, so spinners still held from an earlier one are
            // given back before the pointers are overwritten.
            release();
            m_frequency = GetISpinner(GetDlgItem(window, C::IDC_FREQUENCY_SPIN));
            m_density = GetISpinner(GetDlgItem(window, C::IDC_DISTRIBUTION_DENSITY_SPIN));
            if (m_frequency) {
                m_frequency->LinkToEdit(GetDlgItem(window, C::IDC_FREQUENCY_EDIT), EDITTYPE_FLOAT);
                m_frequency->SetLimits(0.f, inf, 0);
                m_frequency->SetTooltip(true, u"Relative frequency of the currently selected scattered object");
            }
            if (m_density) {
                m_density->LinkToEdit(GetDlgItem(window, C::IDC_DISTRIBUTION_DENSITY_EDIT), EDITTYPE_FLOAT);
                m_density->SetLimits(0.f, inf, 0);
                m_density->SetTooltip(true,
                                      u"Relative density of scattering on the currently selected distribution object");
            }
            showSelected(t, window, block);
            break;
        }
        // This message comes as the mouse moves over the dialog, so it serves to poll the lists:
        // once another row is selected, the spinners take over its values without a handler for
        // the list's own selection message.
        case WM_SETCURSOR:
            showSelected(t, window, block);
            break;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                const int id = LOWORD(wParam);
                if (id == C::IDC_DISTRIBUTION_LIST_DIALOG || id == C::IDC_SCATTERED_LIST_DIALOG) {
                    const ParamID table = id == C::IDC_DISTRIBUTION_LIST_DIALOG ? C::DISTRIBUTION_OBJECTS
                                                                                : C::SCATTERED_OBJECTS;
                    // The rollout must be told afterwards, so that its list is redrawn from the
                    // edited table.
                    editExclusionList(block, table, 0);
                    map->Invalidate(table);
                }
            }
            break;
        case CC_SPINNER_CHANGE: {
            const int id = LOWORD(wParam);
            if (id != C::IDC_FREQUENCY_SPIN && id != C::IDC_DISTRIBUTION_DENSITY_SPIN) {
                break;
            }
            const bool frequency = id == C::IDC_FREQUENCY_SPIN;
            ISpinnerControl* spinner = frequency ? m_frequency : m_density;
            const ParamID table = frequency ? C::SCATTERED_FREQUENCY : C::DISTRIBUTION_DENSITY;
            // The list row is used directly as the table index, so list and table must keep the
            // same order. The row is also checked against the table's own count, which guards
            // against a list longer than the value table.
            const int row = selectedRow(window, frequency ? C::IDC_SCATTERED_LIST : C::IDC_DISTRIBUTION_LIST);
            // Without a selected row there is nothing to write.
            if (spinner && row >= 0 && row < block->Count(table)) {
                // Store first, then regenerate, so that the new points are made with the new
                // value.
                block->SetValue(table, t, spinner->GetFVal(), row);
                scatter->regenerate(t);
            }
            break;
        }
        case WM_DESTROY:
            release();
            break;
        default:
            break;
        }
        return 0;
    }
    // Does nothing because the procedures are globals of this file, not heap objects; deleting one
    // here would be undefined behaviour. The same holds for the three classes below.
    void DeleteThis() override {}

private:
    // Copies the selected rows' values into the spinners. The 0 passed to SetValue suppresses the
    // change notification; with it, each mouse move would come back as CC_SPINNER_CHANGE, write
    // the value again and regenerate the scatter. A missing spinner or a row outside the table is
    // skipped.
    void showSelected(TimeValue t, HWND window, IParamBlock2* block) {
        const int scattered = selectedRow(window, C::IDC_SCATTERED_LIST);
        if (m_frequency && scattered >= 0 && scattered < block->Count(C::SCATTERED_FREQUENCY)) {
            m_frequency->SetValue(block->GetFloat(C::SCATTERED_FREQUENCY, t, scattered), 0);
        }
        const int distribution = selectedRow(window, C::IDC_DISTRIBUTION_LIST);
        if (m_density && distribution >= 0 && distribution < block->Count(C::DISTRIBUTION_DENSITY)) {
            m_density->SetValue(block->GetFloat(C::DISTRIBUTION_DENSITY, t, distribution), 0);
        }
    }
    // Clearing the pointers lets this run at both WM_INITDIALOG and WM_DESTROY without releasing a
    // spinner twice.
    void release() {
        if (m_frequency) {
            ReleaseISpinner(m_frequency);
        }
        if (m_density) {
            ReleaseISpinner(m_density);
        }
        m_frequency = m_density = nullptr;
    }

    // Held from WM_INITDIALOG to WM_DESTROY and null outside that time. There is one pair only, so
    // it belongs to the dialog opened last.
    ISpinnerControl* m_frequency = nullptr;
    ISpinnerControl* m_density = nullptr;
};

/// Scattering: count or density by the mode; the conversion after a warning.
class DistributionDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        Scatter* scatter = scatterOfMap(map);
        if (!scatter) {
            return 0;
        }
        if (message == WM_INITDIALOG) {
            // The button interface is needed only to set the tooltip, so it is released at once.
            if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_CONVERT))) {
                button->SetTooltip(true, u"Replicates this scatter with 3ds Max instances. This is usable only for "
                                         u"small number of objects.");
                ReleaseICustButton(button);
            }
        }
        // Repeating this on each repaint makes the controls follow a change of mode without a
        // handler for the radio buttons. Mode 0 enables the count, mode 1 the density, and another
        // value would disable both.
        if (message == WM_PAINT || message == WM_INITDIALOG) {
            const int mode = scatter->pblock->GetInt(C::INSTANCES_MODE, t);
            MtlParams::enableControl(window, C::IDC_COUNT_SPIN, mode == 0);
            MtlParams::enableControl(window, C::IDC_DENSITY_SPIN, mode == 1);
        } else if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == C::IDC_CONVERT) {
            const int answer = Host::MessageBox(window,
                                                u"Really convert this scatter to 3ds Max objects? Converting large "
                                                u"number of scatter instances to geometry can slow down or freeze "
                                                u"3ds Max.",
                                                u"Velmix warning", MB_OKCANCEL);
            // Cancelling or closing the warning leaves the scatter as it was.
            if (answer == IDOK) {
                scatter->convertToGeometry(t);
            }
        }
        return 0;
    }
    void DeleteThis() override {}
};

/// Transformations: the y and z scales and maps only without uniform scaling.
class TransformDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM, LPARAM) override {
        Scatter* scatter = scatterOfMap(map);
        if (scatter && (message == WM_PAINT || message == WM_INITDIALOG)) {
            // The X controls are not in the list below, so they stay usable in both modes.
            const bool free = scatter->pblock->GetInt(C::UNIFORM_SCALING, t) == 0;
            for (int id : {int(C::IDC_SCALE_MIN_Y_SPIN), int(C::IDC_SCALE_MIN_Z_SPIN), int(C::IDC_SCALE_MAX_Y_SPIN),
                           int(C::IDC_SCALE_MAX_Z_SPIN), int(C::IDC_SCALE_MAP_Y), int(C::IDC_SCALE_MAP_Z)}) {
                MtlParams::enableControl(window, id, free);
            }
        }
        return 0;
    }
    void DeleteThis() override {}
};

/// Display: the points share only for the point-cloud preview; "Update now".
class VizDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        Scatter* scatter = scatterOfMap(map);
        if (!scatter) {
            return 0;
        }
        if (message == WM_PAINT || message == WM_INITDIALOG) {
            MtlParams::enableControl(window, C::IDC_POINTS_SPIN,
                                     scatter->pblock->GetInt(C::PREVIZ_TYPE, t) == int(ScatterPreview::POINT_CLOUD));
        } else if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == C::IDC_UPDATE_NOW) {
            // Regenerate before notifying, so that dependents which react to the change find the
            // new points.
            scatter->regenerate(t);
            scatter->NotifyDependents(FOREVER, 0, REFMSG_CHANGE);
        }
        return 0;
    }
    void DeleteThis() override {}
};

// One instance per rollout serves every scatter. Only the first holds state, its two spinners; the
// others read all they need from the parameter block at each message.
ScatterObjectDlgProc g_objectsProc;
DistributionDlgProc g_distributionProc;
TransformDlgProc g_transformProc;
VizDlgProc g_vizProc;

// Gives the four rollouts the same width. Each template function below passes the result to LayOut
// with its rows and then registers it.
DialogTemplate page(int id, const MCHAR* title) {
    DialogTemplate t;
    t.id = id;
    t.width = 108;
    t.title = title;
    return t;
}

using namespace DialogRows;

const Spacing PAGE{.side = 4, .groupIndent = 2};

// The default label and the spinner take 50 + 43 = 93 of the page's 108 units, so a wider label
// needs checking against that.
Row value(const MCHAR* text, int edit, int spin, int labelWidth = 50) {
    return line({label(text, labelWidth), spinner(edit, spin, 43)});
}

/// A node list with its add, remove and pick buttons.
std::vector<Row> nodeList(const MCHAR* title, int list, int add, int remove, int pick) {
    // Always three rows: title, list and buttons. The ids come from the caller, so both node lists
    // share one layout.
    return {line({label(title)}), line({control(list, WC_LISTBOX, u"", 0, 60)}),
            line({button(add, u"+", 20), button(remove, u"-", 20), button(pick, u"[...]", 24)}, 1)};
}

// ScatterObjectDlgProc finds these lists and spinners by id, so an id changed here must change
// there too. Each spinner row follows the list whose selected row it edits.
void objectsTemplate() {
    DialogTemplate t = page(C::TEMPLATE_OBJECTS, u"Objects");
    std::vector<Row> rows = nodeList(u"Distribute on objects:", C::IDC_DISTRIBUTION_LIST, C::IDC_DISTRIBUTION_ADD,
                                     C::IDC_DISTRIBUTION_DELETE, C::IDC_DISTRIBUTION_LIST_DIALOG);
    rows.push_back(value(u"Density:", C::IDC_DISTRIBUTION_DENSITY_EDIT, C::IDC_DISTRIBUTION_DENSITY_SPIN, 44));
    // The returned vector lives until the loop ends, so its rows can be moved out rather than
    // copied.
    for (Row& row : nodeList(u"Instanced objects:", C::IDC_SCATTERED_LIST, C::IDC_SCATTERED_ADD,
                             C::IDC_SCATTERED_DELETE, C::IDC_SCATTERED_LIST_DIALOG)) {
        rows.push_back(std::move(row));
    }
    rows.push_back(value(u"Frequency:", C::IDC_FREQUENCY_EDIT, C::IDC_FREQUENCY_SPIN, 44));
    LayOut(t, rows, PAGE);
    RegisterDialogTemplate(utilitiesModule(), t);
}

// The two mode radio buttons are 50 wide like the default label of value(), which gives their rows
// the same widths as the seed row. The count and density spinners carry the ids that
// DistributionDlgProc enables by mode.
void scatteringTemplate() {
    DialogTemplate t = page(C::TEMPLATE_SCATTERING, u"Scattering");
    LayOut(t,
           {line({label(u"Scatter type:", 44), list(C::IDC_SCATTER_TYPE, 0, 40)}),
            line({label(u"Rand generator:", 54), list(C::IDC_RANDOM_TYPE, 0, 40)}),
            value(u"Random seed:", C::IDC_SEED_EDIT, C::IDC_SEED_SPIN),
            line({radio(C::IDC_MODE_COUNT, u"  Count:", 50), spinner(C::IDC_COUNT_EDIT, C::IDC_COUNT_SPIN, 43)}),
            line({radio(C::IDC_MODE_DENSITY, u"Density:", 50), spinner(C::IDC_DENSITY_EDIT, C::IDC_DENSITY_SPIN, 43)}),
            line({label(u"Density:", 34), button(C::IDC_DENSITY_MAP, u"None")}),
            group(u"Avoid collisions", {line({check(C::IDC_COLLISION_DETECT, u"Enable", 60)}),
                                        value(u"Spacing [%]:", C::IDC_SPACING_EDIT, C::IDC_SPACING_SPIN, 46)}),
            line({check(C::IDC_ENABLE, u"Enable", 60)}),
            line({button(C::IDC_CONVERT, u"Convert to max geometry", 0, 14)})},
           PAGE);
    RegisterDialogTemplate(utilitiesModule(), t);
}

void transformationsTemplate() {
    DialogTemplate t = page(C::TEMPLATE_TRANSFORMATIONS, u"Transformations");
    std::vector<Row> rows = {line({check(C::IDC_ALIGN_NORMALS, u"Align frame to normal")})};
    // Three groups of two columns (From:, To:) of X, Y, Z spinners.
    struct Group {
        const MCHAR* title;
        int from;
        int to;
    };
    // Only the first id of each column is listed. The other five are counted up from it, so the
    // ids of a column must stay consecutive: X edit, X spinner, then the same for Y and Z.
    const Group groups[] = {{u"Rotation [degrees]", C::IDC_ROTATE_MIN_X, C::IDC_ROTATE_MAX_X},
                            {u"Translation", C::IDC_TRANSLATE_MIN_X, C::IDC_TRANSLATE_MAX_X},
                            {u"Scale", C::IDC_SCALE_MIN_X, C::IDC_SCALE_MAX_X}};
    for (const Group& g : groups) {
        std::vector<Row> axes = {line({space(12), label(u"From:", 40), label(u"To:", 40)})};
        const MCHAR* names[3] = {u"X:", u"Y:", u"Z:"};
        // For k = 1 the "From" column uses from + 2 for the Y edit and from + 3 for its spinner.
        // The scale ids must match this, as TransformDlgProc disables the Y and Z spinners by
        // name.
        for (int k = 0; k < 3; ++k) {
            axes.push_back(line({label(names[k], 12), spinner(g.from + 2 * k, g.from + 2 * k + 1, 40),
                                 spinner(g.to + 2 * k, g.to + 2 * k + 1, 40)}));
        }
        rows.push_back(group(g.title, axes));
    }
    rows.push_back(line({check(C::IDC_UNIFORM, u"Uniform", 60)}));
    const struct {
        const MCHAR* text;
        int id;
    } maps[] = {{u"X axis:", C::IDC_SCALE_MAP_X}, {u"Y axis:", C::IDC_SCALE_MAP_Y}, {u"Z axis:", C::IDC_SCALE_MAP_Z}};
    for (const auto& map : maps) {
        rows.push_back(line({label(map.text, 30), button(map.id, u"None")}));
    }
    LayOut(t, rows, PAGE);
    RegisterDialogTemplate(utilitiesModule(), t);
}

// VizDlgProc acts on two of these controls: it enables the points spinner by preview type and
// answers the update button.
void displayTemplate() {
    DialogTemplate t = page(C::TEMPLATE_DISPLAY, u"Display");
    LayOut(t,
           {line({label(u"Previz type:", 44), list(C::IDC_PREVIZ, 0, 70)}),
            value(u"Displayed [%]:", C::IDC_DISPLAYED_EDIT, C::IDC_DISPLAYED_SPIN),
            value(u"Icon size:", C::IDC_ICON_SIZE_EDIT, C::IDC_ICON_SIZE_SPIN),
            value(u"Points [%]:", C::IDC_POINTS_EDIT, C::IDC_POINTS_SPIN),
            line({check(C::IDC_AUTOMATIC_UPDATES, u"Update automatically")}),
            line({button(C::IDC_UPDATE_NOW, u"Update now", 0, 14)})},
           PAGE);
    RegisterDialogTemplate(utilitiesModule(), t);
}

} // namespace

// These four hand out pointers to the globals above; the caller does not own them and must not
// delete them.
ParamMap2UserDlgProc* scatterObjectsDlgProc() { return &g_objectsProc; }
ParamMap2UserDlgProc* scatterDistributionDlgProc() { return &g_distributionProc; }
ParamMap2UserDlgProc* scatterTransformDlgProc() { return &g_transformProc; }
ParamMap2UserDlgProc* scatterVizDlgProc() { return &g_vizProc; }

// Each call lays out one rollout and registers it with utilitiesModule() under its own template
// id, so the four do not depend on one another's order.
void registerScatterTemplates() {
    objectsTemplate();
    scatteringTemplate();
    transformationsTemplate();
    displayTemplate();
}

} // namespace Velmix

// The scatter's four rollouts: Objects (the two node lists with the density and frequency of the
// selected row), Scattering (count or density, generator, type, collisions, the conversion to
// geometry), Transformations (ranges, uniform scaling, scale maps) and Display (preview type,
// displayed share, icon size, automatic updates, "Update now").

#include "hostutils/Scatter/ScatterObject.h"

#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <limits>

namespace Velmix {

namespace {

using namespace Host;
using C = Scatter;

Scatter* scatterOfMap(IParamMap2* map) {
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    return block ? dynamic_cast<Scatter*>(block->GetOwner()) : nullptr;
}

int selectedRow(HWND window, int list) {
    return int(SendMessage(GetDlgItem(window, list), LB_GETCURSEL, 0, 0));
}

/// Objects: the spinners show and write the density of the selected distribution row and the
/// frequency of the selected scattered row.
class ScatterObjectDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        Scatter* scatter = scatterOfMap(map);
        if (!scatter) {
            return 0;
        }
        IParamBlock2* block = scatter->pblock;
        switch (message) {
        case WM_INITDIALOG: {
            SendMessage(GetDlgItem(window, C::IDC_SCATTERED_LIST), LB_SETCURSEL, 0, 0);
            SendMessage(GetDlgItem(window, C::IDC_DISTRIBUTION_LIST), LB_SETCURSEL, 0, 0);
            constexpr float inf = std::numeric_limits<float>::infinity();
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
        case WM_SETCURSOR:
            showSelected(t, window, block);
            break;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                const int id = LOWORD(wParam);
                if (id == C::IDC_DISTRIBUTION_LIST_DIALOG || id == C::IDC_SCATTERED_LIST_DIALOG) {
                    const ParamID table = id == C::IDC_DISTRIBUTION_LIST_DIALOG ? C::DISTRIBUTION_OBJECTS
                                                                                : C::SCATTERED_OBJECTS;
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
            const int row = selectedRow(window, frequency ? C::IDC_SCATTERED_LIST : C::IDC_DISTRIBUTION_LIST);
            // Without a selected row there is nothing to write.
            if (spinner && row >= 0 && row < block->Count(table)) {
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
    void DeleteThis() override {}

private:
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
    void release() {
        if (m_frequency) {
            ReleaseISpinner(m_frequency);
        }
        if (m_density) {
            ReleaseISpinner(m_density);
        }
        m_frequency = m_density = nullptr;
    }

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
            if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_CONVERT))) {
                button->SetTooltip(true, u"Replicates this scatter with 3ds Max instances. This is usable only for "
                                         u"small number of objects.");
                ReleaseICustButton(button);
            }
        }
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
            scatter->regenerate(t);
            scatter->NotifyDependents(FOREVER, 0, REFMSG_CHANGE);
        }
        return 0;
    }
    void DeleteThis() override {}
};

ScatterObjectDlgProc g_objectsProc;
DistributionDlgProc g_distributionProc;
TransformDlgProc g_transformProc;
VizDlgProc g_vizProc;

DialogControl label(const MCHAR* text, int x, int y, int width = 40) {
    return MakeDialogControl(0, WC_STATIC, text, x, y, width, 10);
}
DialogControl edit(int id, int x, int y, int width = 34) {
    return MakeDialogControl(id, CUSTEDITWINDOWCLASS, u"", x, y, width, 10);
}
DialogControl spin(int id, int x, int y) { return MakeDialogControl(id, SPINNERWINDOWCLASS, u"", x, y, 7, 10); }
DialogControl button(int id, const MCHAR* text, int x, int y, int width, int height = 12) {
    return MakeDialogControl(id, CUSTBUTTONWINDOWCLASS, text, x, y, width, height);
}

DialogTemplate page(int id, const MCHAR* title, int height) {
    DialogTemplate t;
    t.id = id;
    t.width = 108;
    t.height = height;
    t.title = title;
    return t;
}

void objectsTemplate() {
    DialogTemplate t = page(C::TEMPLATE_OBJECTS, u"Objects", 222);
    auto& c = t.controls;
    c.push_back(label(u"Distribute on objects:", 4, 4, 100));
    c.push_back(MakeDialogControl(C::IDC_DISTRIBUTION_LIST, WC_LISTBOX, u"", 4, 16, 100, 60));
    c.push_back(button(C::IDC_DISTRIBUTION_ADD, u"+", 4, 79, 20));
    c.push_back(button(C::IDC_DISTRIBUTION_DELETE, u"-", 26, 79, 20));
    c.push_back(button(C::IDC_DISTRIBUTION_LIST_DIALOG, u"[...]", 48, 79, 24));
    c.push_back(label(u"Density:", 4, 95));
    c.push_back(edit(C::IDC_DISTRIBUTION_DENSITY_EDIT, 50, 94));
    c.push_back(spin(C::IDC_DISTRIBUTION_DENSITY_SPIN, 85, 94));
    c.push_back(label(u"Instanced objects:", 4, 112, 100));
    c.push_back(MakeDialogControl(C::IDC_SCATTERED_LIST, WC_LISTBOX, u"", 4, 124, 100, 60));
    c.push_back(button(C::IDC_SCATTERED_ADD, u"+", 4, 187, 20));
    c.push_back(button(C::IDC_SCATTERED_DELETE, u"-", 26, 187, 20));
    c.push_back(button(C::IDC_SCATTERED_LIST_DIALOG, u"[...]", 48, 187, 24));
    c.push_back(label(u"Frequency:", 4, 205));
    c.push_back(edit(C::IDC_FREQUENCY_EDIT, 50, 204));
    c.push_back(spin(C::IDC_FREQUENCY_SPIN, 85, 204));
    RegisterDialogTemplate(utilitiesModule(), t);
}

void scatteringTemplate() {
    DialogTemplate t = page(C::TEMPLATE_SCATTERING, u"Scattering", 186);
    auto& c = t.controls;
    c.push_back(label(u"Scatter type:", 4, 5, 44));
    c.push_back(MakeDialogControl(C::IDC_SCATTER_TYPE, WC_COMBOBOX, u"", 50, 3, 54, 40));
    c.push_back(label(u"Rand generator:", 4, 21, 50));
    c.push_back(MakeDialogControl(C::IDC_RANDOM_TYPE, WC_COMBOBOX, u"", 56, 19, 48, 40));
    c.push_back(label(u"Random seed:", 4, 37, 50));
    c.push_back(edit(C::IDC_SEED_EDIT, 56, 36));
    c.push_back(spin(C::IDC_SEED_SPIN, 91, 36));
    c.push_back(MakeDialogControl(C::IDC_MODE_COUNT, WC_BUTTON, u"  Count:", 4, 52, 44, 10, BS_AUTORADIOBUTTON));
    c.push_back(edit(C::IDC_COUNT_EDIT, 56, 52));
    c.push_back(spin(C::IDC_COUNT_SPIN, 91, 52));
    c.push_back(MakeDialogControl(C::IDC_MODE_DENSITY, WC_BUTTON, u"Density:", 4, 67, 44, 10, BS_AUTORADIOBUTTON));
    c.push_back(edit(C::IDC_DENSITY_EDIT, 56, 67));
    c.push_back(spin(C::IDC_DENSITY_SPIN, 91, 67));
    c.push_back(label(u"Density:", 4, 84));
    c.push_back(button(C::IDC_DENSITY_MAP, u"None", 40, 82, 64));
    c.push_back(MakeDialogControl(0, WC_BUTTON, u"Avoid collisions", 2, 98, 104, 40, BS_GROUPBOX));
    c.push_back(
        MakeDialogControl(C::IDC_COLLISION_DETECT, WC_BUTTON, u"Enable", 8, 109, 60, 10, BS_AUTOCHECKBOX));
    c.push_back(label(u"Spacing [%]:", 8, 124, 44));
    c.push_back(edit(C::IDC_SPACING_EDIT, 56, 123));
    c.push_back(spin(C::IDC_SPACING_SPIN, 91, 123));
    c.push_back(MakeDialogControl(C::IDC_ENABLE, WC_BUTTON, u"Enable", 4, 144, 60, 10, BS_AUTOCHECKBOX));
    c.push_back(button(C::IDC_CONVERT, u"Convert to max geometry", 4, 160, 100, 14));
    RegisterDialogTemplate(utilitiesModule(), t);
}

void transformationsTemplate() {
    DialogTemplate t = page(C::TEMPLATE_TRANSFORMATIONS, u"Transformations", 300);
    auto& c = t.controls;
    c.push_back(MakeDialogControl(C::IDC_ALIGN_NORMALS, WC_BUTTON, u"Align frame to normal", 4, 4, 100, 10,
                                  BS_AUTOCHECKBOX));
    // Three groups of two columns (From:, To:) of X, Y, Z spinners.
    struct Group {
        const MCHAR* title;
        int from;
        int to;
    };
    const Group groups[] = {{u"Rotation [degrees]", C::IDC_ROTATE_MIN_X, C::IDC_ROTATE_MAX_X},
                            {u"Translation", C::IDC_TRANSLATE_MIN_X, C::IDC_TRANSLATE_MAX_X},
                            {u"Scale", C::IDC_SCALE_MIN_X, C::IDC_SCALE_MAX_X}};
    int y = 18;
    for (const Group& g : groups) {
        c.push_back(MakeDialogControl(0, WC_BUTTON, g.title, 2, y, 104, 64, BS_GROUPBOX));
        c.push_back(label(u"From:", 20, y + 10, 30));
        c.push_back(label(u"To:", 64, y + 10, 30));
        const MCHAR* axes[3] = {u"X:", u"Y:", u"Z:"};
        for (int k = 0; k < 3; ++k) {
            const int row = y + 22 + 13 * k;
            c.push_back(label(axes[k], 6, row + 1, 12));
            c.push_back(edit(g.from + 2 * k, 18, row, 30));
            c.push_back(spin(g.from + 2 * k + 1, 49, row));
            c.push_back(edit(g.to + 2 * k, 62, row, 30));
            c.push_back(spin(g.to + 2 * k + 1, 93, row));
        }
        y += 68;
    }
    c.push_back(MakeDialogControl(C::IDC_UNIFORM, WC_BUTTON, u"Uniform", 4, y, 60, 10, BS_AUTOCHECKBOX));
    const struct {
        const MCHAR* text;
        int id;
    } maps[] = {{u"X axis:", C::IDC_SCALE_MAP_X}, {u"Y axis:", C::IDC_SCALE_MAP_Y}, {u"Z axis:", C::IDC_SCALE_MAP_Z}};
    for (int k = 0; k < 3; ++k) {
        c.push_back(label(maps[k].text, 4, y + 16 + 15 * k, 30));
        c.push_back(button(maps[k].id, u"None", 36, y + 14 + 15 * k, 68));
    }
    RegisterDialogTemplate(utilitiesModule(), t);
}

void displayTemplate() {
    DialogTemplate t = page(C::TEMPLATE_DISPLAY, u"Display", 112);
    auto& c = t.controls;
    c.push_back(label(u"Previz type:", 4, 5, 44));
    c.push_back(MakeDialogControl(C::IDC_PREVIZ, WC_COMBOBOX, u"", 50, 3, 54, 70));
    c.push_back(label(u"Displayed [%]:", 4, 21, 50));
    c.push_back(edit(C::IDC_DISPLAYED_EDIT, 56, 20));
    c.push_back(spin(C::IDC_DISPLAYED_SPIN, 91, 20));
    c.push_back(label(u"Icon size:", 4, 36, 50));
    c.push_back(edit(C::IDC_ICON_SIZE_EDIT, 56, 35));
    c.push_back(spin(C::IDC_ICON_SIZE_SPIN, 91, 35));
    c.push_back(label(u"Points [%]:", 4, 51, 50));
    c.push_back(edit(C::IDC_POINTS_EDIT, 56, 50));
    c.push_back(spin(C::IDC_POINTS_SPIN, 91, 50));
    c.push_back(MakeDialogControl(C::IDC_AUTOMATIC_UPDATES, WC_BUTTON, u"Update automatically", 4, 67, 100, 10,
                                  BS_AUTOCHECKBOX));
    c.push_back(button(C::IDC_UPDATE_NOW, u"Update now", 4, 83, 100, 14));
    RegisterDialogTemplate(utilitiesModule(), t);
}

} // namespace

ParamMap2UserDlgProc* scatterObjectsDlgProc() { return &g_objectsProc; }
ParamMap2UserDlgProc* scatterDistributionDlgProc() { return &g_distributionProc; }
ParamMap2UserDlgProc* scatterTransformDlgProc() { return &g_transformProc; }
ParamMap2UserDlgProc* scatterVizDlgProc() { return &g_vizProc; }

void registerScatterTemplates() {
    objectsTemplate();
    scatteringTemplate();
    transformationsTemplate();
    displayTemplate();
}

} // namespace Velmix

#include "hostplugin/renderElements/ElementRollouts.h"

#include "base/common/Utils.h"
#include "host/objects/HostText.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace Velmix {

namespace {

using namespace Host;

// ---- Dialog templates

class TemplateBuilder {
public:
    TemplateBuilder(int id, int height, const MCHAR* title) {
        m_t.id = id;
        m_t.width = 275;
        m_t.height = height;
        m_t.title = title;
    }
    TemplateBuilder& label(const MCHAR* text, int x, int y, int w = 80, int h = 10) {
        return add(0, WC_STATIC, text, x, y, w, h);
    }
    TemplateBuilder& group(const MCHAR* text, int x, int y, int w, int h) {
        return add(0, WC_BUTTON, text, x, y, w, h, BS_GROUPBOX);
    }
    TemplateBuilder& check(int id, const MCHAR* text, int x, int y, int w = 120) {
        return add(id, WC_BUTTON, text, x, y, w, 10, BS_AUTOCHECKBOX);
    }
    TemplateBuilder& radio(int id, const MCHAR* text, int x, int y, bool first, int w = 120) {
        return add(id, WC_BUTTON, text, x, y, w, 9, BS_AUTORADIOBUTTON | (first ? WS_GROUP : 0));
    }
    TemplateBuilder& spinner(int edit, int spin, int x, int y) {
        add(edit, CUSTEDITWINDOWCLASS, u"", x, y, 40, 10);
        return add(spin, SPINNERWINDOWCLASS, u"", x + 41, y, 8, 10);
    }
    TemplateBuilder& button(int id, const MCHAR* text, int x, int y, int w) {
        return add(id, CUSTBUTTONWINDOWCLASS, text, x, y, w, 12);
    }
    TemplateBuilder& combo(int id, int x, int y, int w) { return add(id, WC_COMBOBOX, u"", x, y, w, 60); }
    TemplateBuilder& swatch(int id, int x, int y) { return add(id, COLORSWATCHWINDOWCLASS, u"", x, y, 30, 12); }
    TemplateBuilder& add(int id, const MCHAR* cls, const MCHAR* text, int x, int y, int w, int h, DWORD style = 0) {
        m_t.controls.push_back(MakeDialogControl(id, cls, text, x, y, w, h, style));
        return *this;
    }
    void registerFor(HINSTANCE module) { RegisterDialogTemplate(module, m_t); }

private:
    DialogTemplate m_t;
};

/// One channel's rows of the mask rollout at y: object id, material id, node list.
void maskRows(TemplateBuilder& t, int y, int objectOn, int objectEdit, int materialOn, int materialEdit, int nodesOn,
              int listButton, int addButton) {
    t.check(objectOn, u"Object GBuf ID:", 14, y, 84).spinner(objectEdit, objectEdit + 1, 100, y);
    t.check(materialOn, u"Material GBuf ID:", 14, y + 13, 84).spinner(materialEdit, materialEdit + 1, 100, y + 13);
    t.check(nodesOn, u"Manual selection:", 14, y + 26, 84).button(listButton, u"List...", 100, y + 25, 110);
    t.button(addButton, u"+", 212, y + 25, 14);
}

void registerTemplates(HINSTANCE module) {
    {
        TemplateBuilder t(DLG_COMPONENTS, 95, u"Shading components");
        t.group(u"Include material components", 4, 2, 267, 50);
        const MCHAR* heads[] = {u"Diffuse", u"Reflect", u"Refract", u"Translucency"};
        for (int c = 0; c < 4; ++c) {
            t.label(heads[c], 50 + 52 * c, 12, 50);
        }
        t.label(u"Direct", 10, 24, 36).label(u"Indirect", 10, 37, 36);
        for (int c = 0; c < 4; ++c) {
            t.check(3073 + c, u"", 60 + 52 * c, 24, 12);
            t.check(3078 + c, u"", 60 + 52 * c, 37, 12);
        }
        t.check(3077, u"Include Emission", 6, 56).check(3449, u"Direct volumetrics", 6, 69);
        t.check(3450, u"Indirect volumetrics", 6, 82);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_ID, 57, u"Masking by ID");
        t.label(u"What ID to display:", 6, 2, 120);
        t.radio(3138, u"Primitive ID", 14, 12, true).radio(3137, u"Material ID", 14, 21, false);
        t.radio(3136, u"Instance ID", 14, 30, false).radio(3135, u"Geometry group ID", 14, 39, false);
        t.radio(3139, u"Source node ID", 14, 48, false);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_MASK, 270, u"Velmix Mask element");
        t.radio(3260, u"Monochromatic mode:", 6, 4, true).radio(3261, u"RGB mode:", 6, 62, false);
        t.group(u"", 2, 0, 271, 58);
        maskRows(t, 16, 3249, 3247, 3243, 3241, 3246, 3245, 3244);
        t.group(u"", 2, 58, 271, 192);
        const MCHAR* channels[] = {u"R channel", u"G channel", u"B channel"};
        const int ids[3][7] = {{3259, 3257, 3253, 3251, 3256, 3255, 3254},
                               {3240, 3238, 3234, 3232, 3237, 3236, 3235},
                               {3231, 3229, 3225, 3223, 3228, 3227, 3226}};
        for (int c = 0; c < 3; ++c) {
            const int y = 74 + 58 * c;
            t.group(channels[c], 8, y, 259, 54);
            maskRows(t, y + 10, ids[c][0], ids[c][1], ids[c][2], ids[c][3], ids[c][4], ids[c][5], ids[c][6]);
        }
        t.label(u"Multiple conditions mixing:", 6, 254, 100).combo(3250, 110, 252, 110);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_RAW_COMPONENT, 50, u"Raw component render element");
        t.label(u"Which raw lighting component to show:", 6, 2, 160);
        t.radio(3213, u"Diffuse", 14, 12, true).radio(3214, u"Reflect", 14, 21, false);
        t.radio(3215, u"Refract", 14, 30, false).radio(3216, u"Translucency", 14, 39, false);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_SOURCE_COLOR, 60, u"Source (Raw) Color");
        t.label(u"Which color/texture to show:", 6, 2, 160);
        t.radio(3279, u"Diffuse", 14, 11, true).radio(3281, u"Reflect", 14, 20, false);
        t.radio(3282, u"Refract", 14, 29, false).radio(3283, u"Translucency", 14, 38, false);
        t.radio(3280, u"Opacity", 14, 47, false);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_TEXMAP, 51, u"Texmap Render Element");
        t.label(u"Texmap:", 6, 5, 40).button(3270, u"None", 60, 3, 200);
        t.button(3268, u"Include/Exclude...", 6, 19, 150).button(3266, u"+", 160, 19, 14);
        t.check(3291, u"Override background color:", 6, 36, 120).swatch(3061, 130, 35);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_UVW, 20, u"Velmix UVW Coords");
        t.label(u"Channel ID:", 6, 5, 50).spinner(3271, 3272, 60, 4);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_ZDEPTH, 52, u"Velmix Z-depth");
        t.check(3398, u"Clip output to 0-1 range", 6, 2);
        t.label(u"Min Z (white):", 6, 15, 60).spinner(3264, 3265, 70, 14);
        t.check(3399, u"Use camera environment range", 130, 15, 140);
        t.label(u"Max Z (black):", 6, 27, 60).spinner(3262, 3263, 70, 26);
        t.check(3400, u"Override enviro distance:", 6, 39, 100).spinner(3267, 3269, 110, 39);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_ALBEDO, 79, u"Albedo render element");
        t.label(u"The element shows the total percentage of incoming light that is reflected or scattered by the "
                u"material in any way (diffuse, reflection, refraction, translucency).",
                6, 2, 263, 24);
        t.label(u"Objects displayed in red have very high albedo and very bright diffuse and/or translucency "
                u"component.",
                6, 28, 263, 16);
        t.label(u"Such materials, when applied to major portions of the scene (walls, floors, ceilings) can cause "
                u"problems: excessive render times, noise, overall bad result with washed-up look.",
                6, 46, 263, 30);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_BEAUTY, 20, u"Beauty");
        t.label(u"Denoise amount:", 6, 5, 60).spinner(3703, 3704, 70, 4);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_SAMPLING_FOCUS, 20, u"Sampling focus");
        t.label(u"Intensity:", 6, 5, 60).spinner(3705, 3706, 70, 4);
        t.registerFor(module);
    }
    {
        TemplateBuilder t(DLG_VELOCITY, 39, u"Velocity");
        t.label(u"Mode:", 6, 4, 50).combo(3711, 60, 2, 80);
        t.label(u"Multiplier:", 6, 16, 50).spinner(3707, 3708, 60, 15);
        t.label(u"Offset:", 6, 28, 50).spinner(3709, 3710, 60, 27);
        t.registerFor(module);
    }
}

// ---- Dialog procedures

void enableSpinner(HWND window, int id, bool enable) {
    if (ISpinnerControl* spinner = GetISpinner(GetDlgItem(window, id))) {
        if ((spinner->IsEnabled() != 0) != enable) {
            spinner->Enable(enable ? 1 : 0);
        }
        ReleaseISpinner(spinner);
    }
}

void enableControl(HWND window, int id, bool enable) {
    HWND control = GetDlgItem(window, id);
    if (control && (IsWindowEnabled(control) != 0) != enable) {
        EnableWindow(control, enable ? 1 : 0);
    }
}

void setButtonText(HWND window, int id, const String& text) {
    if (ICustButton* button = GetICustButton(GetDlgItem(window, id))) {
        button->SetText(toHost(text).c_str());
        ReleaseICustButton(button);
    }
}

/// The mask rollout: monochrome or RGB controls enabled by "mode", the "List..." captions and
/// their include/exclude editors.
class MaskDlgProc final : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        switch (message) {
        case WM_INITDIALOG:
            m_applied[window] = -1;
            break;
        case WM_PAINT: {
            if (!block) {
                break;
            }
            const int mode = block->GetInt(203, 0);
            int& applied = m_applied[window];
            if (mode != applied) {
                applied = mode;
                for (int id : {3249, 3243, 3246, 3245, 3244}) {
                    enableControl(window, id, mode == 0);
                }
                for (int id : {3248, 3242}) {
                    enableSpinner(window, id, mode == 0);
                }
                for (int id : {3259, 3253, 3256, 3255, 3254, 3240, 3234, 3237, 3236, 3235, 3231, 3225, 3228, 3227,
                               3226}) {
                    enableControl(window, id, mode == 1);
                }
                for (int id : {3258, 3252, 3239, 3233, 3230, 3224}) {
                    enableSpinner(window, id, mode == 1);
                }
            }
            for (const ListButton& b : LIST_BUTTONS) {
                setButtonText(window, b.button, getExclusionListLabel(block, b.list, b.include));
            }
            break;
        }
        case WM_COMMAND:
            if (block && HIWORD(wParam) == BN_CLICKED) {
                for (const ListButton& b : LIST_BUTTONS) {
                    if (LOWORD(wParam) == b.button) {
                        editExclusionList(block, b.list, b.include);
                    }
                }
            }
            break;
        case WM_DESTROY:
            m_applied.erase(window);
            break;
        default:
            break;
        }
        return 0;
    }
    void DeleteThis() override {}

private:
    struct ListButton {
        int button;
        ParamID list;
        ParamID include;
    };
    static constexpr ListButton LIST_BUTTONS[] = {{3245, 208, 232}, {3255, 540, 560}, {3236, 541, 561}, {3227, 542, 562}};
    /// The mode last applied per open rollout (-1 before the first paint).
    std::map<HWND, int> m_applied;
};

/// The ID rollout: "Source node ID" only in a development environment.
class IdDlgProc final : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2*, HWND window, UINT message, WPARAM, LPARAM) override {
        if (message == WM_INITDIALOG && !Utils::isDevelopmentEnviro()) {
            ShowWindow(GetDlgItem(window, 3139), SW_HIDE);
        }
        return 0;
    }
    void DeleteThis() override {}
};

/// The Z-depth rollout: the range spinners follow "useCameraEnvironmentRange", the distance
/// spinner "overrideEnviroDistance".
class ZDepthDlgProc final : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (message == WM_PAINT && block) {
            const bool cameraRange = block->GetInt(198, t) != 0;
            enableSpinner(window, 3265, !cameraRange);
            enableSpinner(window, 3263, !cameraRange);
            enableSpinner(window, 3269, block->GetInt(1204, t) != 0);
        }
        return 0;
    }
    void DeleteThis() override {}
};

/// The texmap rollout: the "Include/Exclude..." caption and its editor.
class TexmapReDlgProc final : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (!block) {
            return 0;
        }
        if (message == WM_PAINT) {
            setButtonText(window, 3268, getExclusionListLabel(block, 261, 262));
        } else if (message == WM_COMMAND && LOWORD(wParam) == 3268 && HIWORD(wParam) == BN_CLICKED) {
            editExclusionList(block, 261, 262);
            if (block->GetDesc()) {
                block->GetDesc()->InvalidateUI();
            }
            setButtonText(window, 3268, getExclusionListLabel(block, 261, 262));
        }
        return 0;
    }
    void DeleteThis() override {}
};

MaskDlgProc g_maskDlgProc;
IdDlgProc g_idDlgProc;
ZDepthDlgProc g_zDepthDlgProc;
TexmapReDlgProc g_texmapReDlgProc;

// ---- Rollouts and control bindings

struct RolloutEntry {
    std::u16string_view block;
    int dialog;
    const MCHAR* title;
    ParamMap2UserDlgProc* procedure;
};

const RolloutEntry ROLLOUTS[] = {
    {u"componentsPb", DLG_COMPONENTS, u"Shading components", nullptr},
    {u"idPb", DLG_ID, u"Masking by ID", &g_idDlgProc},
    {u"maskPb", DLG_MASK, u"Velmix Mask element", &g_maskDlgProc},
    {u"rawComponentPb", DLG_RAW_COMPONENT, u"Raw component render element", nullptr},
    {u"sourceColorPb", DLG_SOURCE_COLOR, u"Source (Raw) Color", nullptr},
    {u"texmapElementPb", DLG_TEXMAP, u"Texmap Render Element", &g_texmapReDlgProc},
    {u"uvwCoordsPb", DLG_UVW, u"Velmix UVW Coords", nullptr},
    {u"zDepthPb", DLG_ZDEPTH, u"Velmix Z-depth", &g_zDepthDlgProc},
    {u"albedoPb", DLG_ALBEDO, u"Albedo render element", nullptr},
    {u"beautyPb", DLG_BEAUTY, u"Beauty", nullptr},
    {u"samplingFocusPb", DLG_SAMPLING_FOCUS, u"Sampling focus", nullptr},
    {u"velocityPb", DLG_VELOCITY, u"Velocity", nullptr},
};

struct RowControl {
    int type = TYPE_NO_CONTROL;
    std::vector<int> ids{};
    int editType = EDITTYPE_FLOAT;
    float scale = SPIN_AUTOSCALE;
    std::vector<int> radioValues{};
    std::vector<std::pair<MSTR, int>> items{};
};

RowControl checkBox(int id) { return RowControl{TYPE_SINGLECHECKBOX, {id}}; }
RowControl intSpinner(int edit) { return RowControl{TYPE_SPINNER, {edit, edit + 1}, EDITTYPE_INT, 1.f}; }
RowControl spinner(int edit, int spin, int editType) { return RowControl{TYPE_SPINNER, {edit, spin}, editType}; }
RowControl radio(std::vector<int> ids, std::vector<int> values) {
    return RowControl{TYPE_RADIO, std::move(ids), EDITTYPE_INT, SPIN_AUTOSCALE, std::move(values)};
}
RowControl listBox(int id, std::vector<std::pair<MSTR, int>> items) {
    return RowControl{TYPE_INTLISTBOX, {id}, EDITTYPE_INT, SPIN_AUTOSCALE, {}, std::move(items)};
}
/// A node table edited by its "+" button (adds picked nodes); the list itself is shown by the
/// rollout's own button caption.
RowControl nodeAdd(int addButton) { return RowControl{TYPE_NODELISTBOX, {-1, addButton}}; }

using Key = std::pair<std::u16string, ParamID>;

std::map<Key, RowControl> buildControls() {
    std::map<Key, RowControl> c;
    const int componentChecks[] = {3073, 3074, 3075, 3076, 3078, 3079, 3080, 3081, 3077, 3449, 3450};
    for (int i = 0; i < 11; ++i) {
        c[{u"componentsPb", ParamID(610 + i)}] = checkBox(componentChecks[i]);
    }
    c[{u"idPb", 600}] = radio({3138, 3135, 3136, 3137, 3139}, {0, 1, 2, 3, 4});
    c[{u"rawComponentPb", 607}] = radio({3213, 3214, 3215, 3216}, {0, 2, 3, 1});
    c[{u"sourceColorPb", 605}] = radio({3279, 3281, 3282, 3283, 3280}, {0, 2, 3, 1, 4});
    c[{u"uvwCoordsPb", 202}] = intSpinner(3271);
    c[{u"beautyPb", 700}] = spinner(3703, 3704, EDITTYPE_FLOAT);
    c[{u"samplingFocusPb", 701}] = spinner(3705, 3706, EDITTYPE_FLOAT);
    c[{u"zDepthPb", 200}] = spinner(3264, 3265, EDITTYPE_UNIVERSE);
    c[{u"zDepthPb", 201}] = spinner(3262, 3263, EDITTYPE_UNIVERSE);
    c[{u"zDepthPb", 199}] = checkBox(3398);
    c[{u"zDepthPb", 198}] = checkBox(3399);
    c[{u"zDepthPb", 1204}] = checkBox(3400);
    c[{u"zDepthPb", 1203}] = spinner(3267, 3269, EDITTYPE_UNIVERSE);
    c[{u"velocityPb", 70}] = spinner(3707, 3708, EDITTYPE_FLOAT);
    c[{u"velocityPb", 71}] = spinner(3709, 3710, EDITTYPE_FLOAT);
    c[{u"velocityPb", 72}] = listBox(3711, {{u"World", 0}, {u"Camera", 1}});

    c[{u"maskPb", 203}] = radio({3260, 3261}, {0, 1});
    c[{u"maskPb", 228}] = listBox(3250, {{u"Union (OR)", 0}, {u"Intersection (AND)", 1}});
    c[{u"maskPb", 204}] = intSpinner(3247);
    c[{u"maskPb", 205}] = checkBox(3249);
    c[{u"maskPb", 206}] = intSpinner(3241);
    c[{u"maskPb", 207}] = checkBox(3243);
    c[{u"maskPb", 208}] = nodeAdd(3244);
    c[{u"maskPb", 209}] = checkBox(3246);
    const int objectEdit[] = {3257, 3238, 3229};
    const int objectOn[] = {3259, 3240, 3231};
    const int materialEdit[] = {3251, 3232, 3223};
    const int materialOn[] = {3253, 3234, 3225};
    const int nodesAdd[] = {3254, 3235, 3226};
    const int nodesOn[] = {3256, 3237, 3228};
    for (int ch = 0; ch < 3; ++ch) {
        c[{u"maskPb", ParamID(500 + ch)}] = intSpinner(objectEdit[ch]);
        c[{u"maskPb", ParamID(510 + ch)}] = checkBox(objectOn[ch]);
        c[{u"maskPb", ParamID(520 + ch)}] = intSpinner(materialEdit[ch]);
        c[{u"maskPb", ParamID(530 + ch)}] = checkBox(materialOn[ch]);
        c[{u"maskPb", ParamID(540 + ch)}] = nodeAdd(nodesAdd[ch]);
        c[{u"maskPb", ParamID(550 + ch)}] = checkBox(nodesOn[ch]);
    }

    c[{u"texmapElementPb", 260}] = RowControl{TYPE_TEXMAPBUTTON, {3270}};
    c[{u"texmapElementPb", 261}] = nodeAdd(3266);
    c[{u"texmapElementPb", 263}] = checkBox(3291);
    c[{u"texmapElementPb", 264}] = RowControl{TYPE_COLORSWATCH, {3061}};
    return c;
}

const std::map<Key, RowControl>& controls() {
    static const std::map<Key, RowControl> table = buildControls();
    return table;
}

} // namespace

std::unique_ptr<ElementBlock> makeElementBlock(RenderElementClassDescBase& desc, const char16_t* blockName,
                                               const char16_t* localName) {
    for (const RolloutEntry& entry : ROLLOUTS) {
        if (entry.block == blockName) {
            static std::once_flag registered;
            std::call_once(registered, [&desc] { registerTemplates(desc.HInstance()); });
            return std::make_unique<ElementBlock>(desc, blockName, localName,
                                                  ElementBlock::Rollout{entry.dialog, entry.title, entry.procedure});
        }
    }
    return std::make_unique<ElementBlock>(desc, blockName, localName);
}

Host::ParamDef withElementControl(const char16_t* blockName, Host::ParamDef def) {
    const auto found = controls().find(Key{blockName, def.ID});
    if (found == controls().end()) {
        return def;
    }
    const RowControl& c = found->second;
    def.ctrlType = c.type;
    def.ctrlIds = c.ids;
    def.editType = c.editType;
    def.scale = c.scale;
    def.radioValues = c.radioValues;
    def.items = c.items;
    return def;
}

} // namespace Velmix

/*
 * Binds dialog controls in rollouts to the entries of parameter blocks, so that a stored value and
 * its control follow each other. A descriptor says which controls belong to a parameter; the map
 * turns that into a table from window to parameter, fills the controls from the block and writes
 * user input back. Window messages enter through one dialog procedure, which finds the map from
 * the window and checks it against a shared list of live maps. Changes to a block travel the other
 * way, through that same list, to the maps that show it. Creation functions for the command panel,
 * material editor and render settings build on one common routine, and a map must be closed before
 * it is deleted.
 */
#include "base/geometry/MathConstants.h"
#include "host/ui/ParamMap2.h"

#include "host/app/RenderDialog.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Node.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/Viewports.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Velmix::Host {

ParamDimension::~ParamDimension() = default;
PBValidator::~PBValidator() = default;
ParamMap2UserDlgProc::~ParamMap2UserDlgProc() = default;
IParamMap2::~IParamMap2() = default;
ParamDlg::~ParamDlg() = default;
IMtlParams::~IMtlParams() = default;
PickNodeCallback::~PickNodeCallback() = default;
PickModeCallback::~PickModeCallback() = default;
CreateMouseCallBack::~CreateMouseCallBack() = default;

namespace {

// Converts between the stored fraction and the percentage on screen: a stored 0.25 is shown as 25,
// and an entered 50 is stored as 0.5.
class PercentDim : public ParamDimension {
public:
    float Convert(float value) override { return value * 100.f; }
    float UnConvert(float value) override { return value / 100.f; }
};
// Stores radians and shows degrees: an entered 90 is stored as about 1.5708. Both directions use
// the same factor, so a value survives the round trip except for float rounding.
class AngleDim : public ParamDimension {
public:
    float Convert(float value) override { return value * (180.f / Math::PI); }
    float UnConvert(float value) override { return value / (180.f / Math::PI); }
};

// A plain ParamDimension serves both the default and the world dimension; the two are separate
// objects, so they can be told apart by address.
ParamDimension g_defaultDim;
PercentDim g_percentDim;
AngleDim g_angleDim;
ParamDimension g_worldDim;

// The function object is made on first use and never freed, so it does not depend on the order of
// static initialisation and still exists while other static objects are destroyed at exit. It
// starts empty, and callers test it before calling.
std::function<ReferenceTarget*(DWORD)>& browserChoice() {
    static auto* choice = new std::function<ReferenceTarget*(DWORD)>();
    return *choice;
}

std::function<MSTR(const MSTR&, const MSTR&, bool)>& fileChoice() {
    static auto* choice = new std::function<MSTR(const MSTR&, const MSTR&, bool)>();
    return *choice;
}

std::function<std::vector<MSTR>(const MSTR&, const MSTR&)>& filesChoice() {
    static auto* choice = new std::function<std::vector<MSTR>(const MSTR&, const MSTR&)>();
    return *choice;
}

// Decides whether a value goes through the int or the float overloads of the block. Booleans,
// indices and time values count as int here, so initControls(), show() and writeNumber() must all
// ask this function to agree on the type.
bool isIntType(int type) {
    const int base = BaseType(type);
    return base == TYPE_INT || base == TYPE_BOOL || base == TYPE_INDEX || base == TYPE_RADIOBTN_INDEX ||
           base == TYPE_TIMEVALUE;
}

// Types listed here take three spinners for an entry, one for each of the first three components.
bool isPointType(int type) {
    const int base = BaseType(type);
    return base == TYPE_POINT3 || base == TYPE_RGBA || base == TYPE_FRGBA || base == TYPE_POINT4;
}

// Builds the text of a button or list line. A material or map named "Wood" of class "Bitmap" gives
// "Wood (Bitmap)"; with an empty name only the class name is left, and null gives "None". The
// superclass ID is tested first because the static casts rely on it.
MSTR objectName(ReferenceTarget* target) {
    if (!target) {
        return u"None";
    }
    if (target->SuperClassID() == BASENODE_CLASS_ID) {
        return static_cast<INode*>(target)->GetName();
    }
    if (target->SuperClassID() == MATERIAL_CLASS_ID || target->SuperClassID() == TEXMAP_CLASS_ID) {
        MSTR name = static_cast<MtlBase*>(target)->GetName();
        MSTR className;
        target->GetClassName(className);
        if (name.empty()) {
            return className;
        }
        return className.empty() ? name : name + u" (" + className + u")";
    }
    MSTR className;
    target->GetClassName(className);
    return className;
}

// A dimension set on the parameter wins over the one implied by its type. The result converts
// between stored and shown values, so reading and writing must both use it.
ParamDimension* dimOf(const ParamDef& d) {
    if (d.dim) {
        return d.dim;
    }
    const int base = BaseType(d.type);
    return base == TYPE_PCNT_FRAC ? stdPercentDim : base == TYPE_ANGLE ? stdAngleDim : defaultDim;
}

class HostParamMap;

// The maps that exist at the moment, in order of creation. The constructor adds a map and the
// destructor removes it, so finding a pointer here shows that it may be dereferenced. The list
// itself is never freed, which lets a map be destroyed late during exit.
std::vector<HostParamMap*>& liveMaps() {
    static auto* maps = new std::vector<HostParamMap*>();
    return *maps;
}

/// One control (or control group) bound to one entry of a parameter.
struct Binding {
    ParamID id = 0;
    int tabIndex = 0;
    /// Component of a point or colour spinner; -1 for the whole value.
    int component = -1;
    /// Index among the radio buttons; 1 add and 2 remove button of a node list.
    int role = 0;
};

class ButtonDrop;

LRESULT mapDialogProcedure(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

// Ties one rollout window to one block. The block may be exchanged or become null during the map's
// life, while the descriptor taken from the first block stays; a replacement block therefore has
// to use the same descriptor. A map made without a block has no descriptor and binds no controls.
class HostParamMap : public IParamMap2 {
public:
    HostParamMap(IParamBlock2* block, MapID id, ParamMap2UserDlgProc* procedure)
        : m_block(block), m_desc(block ? block->GetDesc() : nullptr), m_id(id), m_procedure(procedure) {
        liveMaps().push_back(this);
    }
    // Leaves the live list first, so that a message arriving during the rest of the teardown is
    // ignored by mapDialogProcedure(). The rollout window is not removed here; close() does that
    // and has to run earlier. The procedure belongs to the map and is released last through
    // DeleteThis().
    ~HostParamMap() override {
        std::erase(liveMaps(), this);
        releaseControls();
        if (m_procedure) {
            m_procedure->DeleteThis();
        }
    }

    // Passes the map itself as the dialog's creation parameter; mapDialogProcedure() picks it up
    // on WM_INITDIALOG, which is where m_window is set and the controls are bound. A negative
    // index from the rollup means failure.
    bool open(IRollupWindow* rollup, HINSTANCE module, int templateId, const MCHAR* title, DWORD flags,
              int category = ROLLUP_CAT_STANDARD) {
        m_rollup = rollup;
        const int index =
            rollup->AppendRollup(module, templateId, mapDialogProcedure, title, LPARAM(this), flags, category);
        return index >= 0;
    }
    // Looks the panel index up at this moment because it can shift as other rollouts come and go.
    // Without a window, for example after WM_DESTROY was handled, nothing is removed, so a second
    // call does no harm.
    void close() {
        if (m_rollup && m_window) {
            const int index = m_rollup->GetPanelIndex(m_window);
            if (index >= 0) {
                m_rollup->DeleteRollup(index, 1);
            }
        }
        m_window = nullptr;
    }

    HWND GetHWnd() override { return m_window; }
    IParamBlock2* GetParamBlock() override { return m_block; }
    // Tells the procedure about the block before the controls are refreshed. With a null block
    // show() returns early, so the controls keep the last values they displayed.
    void SetParamBlock(IParamBlock2* block) override {
        m_block = block;
        if (m_procedure) {
            m_procedure->SetParamBlock(block);
        }
        Invalidate();
    }
    MapID GetMapID() override { return m_id; }
    ParamBlockDesc2* GetDesc() override { return m_desc; }
    // Takes ownership of the new procedure and releases the old one. Setting the same procedure
    // again returns early, because otherwise it would be released and then used.
    void SetUserDlgProc(ParamMap2UserDlgProc* procedure) override {
        if (procedure == m_procedure) {
            return;
        }
        if (m_procedure) {
            m_procedure->DeleteThis();
        }
        m_procedure = procedure;
        // A procedure attached to an open dialog has missed WM_INITDIALOG, so it is sent one here,
        // with both message parameters zero. If the window is not open yet, the normal message
        // reaches it later.
        if (m_procedure && m_window) {
            m_procedure->DlgProc(m_time, this, m_window, WM_INITDIALOG, 0, 0);
            PaintDialog(m_window);
        }
    }
    ParamMap2UserDlgProc* GetUserDlgProc() override { return m_procedure; }
    void Invalidate() override {
        for (const auto& [control, binding] : m_bindings) {
            show(control, binding);
        }
    }
    // A negative tabIndex refreshes the controls of all entries of the parameter; otherwise only
    // those of that one entry.
    void Invalidate(ParamID id, int tabIndex) override {
        for (const auto& [control, binding] : m_bindings) {
            if (binding.id == id && (tabIndex < 0 || binding.tabIndex == tabIndex)) {
                show(control, binding);
            }
        }
    }
    void Enable(ParamID id, BOOL onOff, int tabIndex) override {
        forControls(id, tabIndex, [&](HWND w) { EnableWindow(w, onOff); });
    }
    void Show(ParamID id, BOOL showHide, int tabIndex) override {
        forControls(id, tabIndex, [&](HWND w) { ShowWindow(w, showHide ? SW_SHOW : SW_HIDE); });
    }
    void SetText(ParamID id, const MCHAR* text, int tabIndex) override {
        forControls(id, tabIndex, [&](HWND w) {
            if (ICustButton* button = GetICustButton(w)) {
                button->SetText(text);
                ReleaseICustButton(button);
            } else {
                SetWindowText(w, text);
            }
        });
    }
    void SetTooltip(ParamID id, BOOL onOff, const MCHAR* text, int tabIndex) override {
        forControls(id, tabIndex, [&](HWND w) { setTooltip(w, onOff ? text : nullptr); });
    }
    TimeValue GetTime() override { return m_time; }
    // Values are read and written at m_time, so a new time means that animated parameters may show
    // something else. An unchanged time skips the refresh.
    void SetTime(TimeValue t) override {
        if (t != m_time) {
            m_time = t;
            Invalidate();
        }
    }
    void RedrawViews(TimeValue t) override {
        if (m_window) {
            PaintDialog(m_window);
        }
    }

    // The rollout's messages.
    INT_PTR handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void dropped(ButtonDrop& drop, ReferenceTarget* object, DADMgr* source);
    // Returns null for a missing block as well as for an empty slot, so callers cannot tell the
    // two apart.
    ReferenceTarget* targetAt(const Binding& b) {
        ReferenceTarget* target = nullptr;
        Interval valid = FOREVER;
        if (m_block) {
            m_block->GetValue(b.id, m_time, target, valid, b.tabIndex);
        }
        return target;
    }
    bool setTarget(const Binding& b, ReferenceTarget* target) {
        return m_block && m_block->SetValue(b.id, m_time, target, b.tabIndex);
    }
    IParamBlock2* block() const { return m_block; }
    // Set for maps in the material editor and null elsewhere. write() uses it to decide whether a
    // click on a filled map button steps into the map or opens the browser.
    IMtlParams* imp = nullptr;
    IObjParam* ip = nullptr;

private:
    friend LRESULT mapDialogProcedure(HWND, unsigned, WPARAM, LPARAM);
    void initControls();
    void releaseControls();
    void show(HWND control, const Binding& b);
    void write(HWND control, const Binding& b, UINT message, WPARAM wParam);
    void writeNumber(const Binding& b, float shown);
    // Applies f to the matching controls and also to the edit field linked to a spinner, so that
    // hiding or disabling a spinner takes its number field along. A negative tabIndex matches all
    // entries.
    template <typename F>
    void forControls(ParamID id, int tabIndex, F f) {
        for (const auto& [control, binding] : m_bindings) {
            if (binding.id == id && (tabIndex < 0 || binding.tabIndex == tabIndex)) {
                f(control);
                if (HWND edit = linkedEdit(control)) {
                    f(edit);
                }
            }
        }
    }
    HWND linkedEdit(HWND spinnerWindow) {
        auto found = m_edits.find(spinnerWindow);
        return found == m_edits.end() ? nullptr : found->second;
    }
    // Tries the custom control kinds one after another, since a window handle does not say which
    // it is. Null text switches the tooltip off. Each interface obtained is released again, and
    // plain windows are left unchanged.
    void setTooltip(HWND w, const MCHAR* text) {
        if (ICustButton* b = GetICustButton(w)) {
            b->SetTooltip(text != nullptr, text);
            ReleaseICustButton(b);
        } else if (ISpinnerControl* s = GetISpinner(w)) {
            s->SetTooltip(text != nullptr, text);
            ReleaseISpinner(s);
        } else if (IColorSwatch* c = GetIColorSwatch(w)) {
            c->SetTooltip(text != nullptr, text);
            ReleaseIColorSwatch(c);
        } else if (ICustEdit* e = GetICustEdit(w)) {
            e->SetTooltip(text != nullptr, text);
            ReleaseICustEdit(e);
        }
    }
    const ParamDef* def(ParamID id) { return m_desc ? m_desc->FindParamDef(id) : nullptr; }

    IParamBlock2* m_block;
    ParamBlockDesc2* m_desc;
    MapID m_id;
    ParamMap2UserDlgProc* m_procedure;
    IRollupWindow* m_rollup = nullptr;
    HWND m_window = nullptr;
    TimeValue m_time = 0;
    // The key is the window that sends the notifications. For a spinner that is the spinner
    // itself, not its edit field.
    std::map<HWND, Binding> m_bindings;
    // Maps a spinner window to the edit field linked to it; a spinner without an edit field has no
    // entry.
    std::map<HWND, HWND> m_edits;
    // Owns the drag-and-drop managers. The buttons hold raw pointers to them, so the buttons must
    // be detached before this vector is cleared.
    std::vector<std::unique_ptr<ButtonDrop>> m_drops;
    // The last pick mode started from this map. It stays allocated after the mode has ended and is
    // replaced by the next pick or dropped by releaseControls().
    std::unique_ptr<PickModeCallback> m_pick;
    // True while show() sets a control. Setting a control can send the same notification as user
    // input, and handle() uses this flag to keep such an echo from being written back to the
    // block.
    bool m_showing = false;
};

/// The drag-and-drop manager of a map, material or node button of a map.
class ButtonDrop : public DADMgr {
public:
    ButtonDrop(HostParamMap& map, const Binding& binding, SClass_ID type) : map(map), binding(binding), type(type) {}
    // An empty slot returns 0, so there is nothing to drag from it.
    SClass_ID GetDragType(HWND, POINT) override { return map.targetAt(binding) ? type : 0; }
    // Both the announced type and the real superclass of the object must fit the slot: a texture
    // map is refused on a material button, and the other way round.
    BOOL OkToDrop(ReferenceTarget* dropThis, HWND, HWND, POINT, SClass_ID dropType, BOOL) override {
        return dropThis && dropType == type && dropThis->SuperClassID() == type ? 1 : 0;
    }
    ReferenceTarget* GetInstance(HWND, POINT, SClass_ID) override { return map.targetAt(binding); }
    // Hands the work to the map, because a swap involves the source slot as well as this one.
    void Drop(ReferenceTarget* dropThis, HWND, POINT, SClass_ID, DADMgr* source, BOOL) override {
        map.dropped(*this, dropThis, source);
    }

    HostParamMap& map;
    Binding binding;
    SClass_ID type;
};

/// Picks a node for a node button or a node list of a map.
class MapNodePick : public PickModeCallback, public PickNodeCallback {
public:
    MapNodePick(HostParamMap& map, const Binding& binding, HWND button, bool append)
        : map(map), binding(binding), button(button), append(append) {}
    BOOL HitTest(IObjParam*, HWND, ViewExp* vpt, IPoint2 m, int) override {
        return vpt && vpt->PickNode(m, this) ? 1 : 0;
    }
    // Append mode adds the node to the end of a list parameter, while the other mode replaces the
    // single entry of the binding. With no node under the cursor nothing is written.
    BOOL Pick(IObjParam*, ViewExp* vpt) override {
        INode* node = vpt ? vpt->GetClosestHit() : nullptr;
        if (node && map.block()) {
            if (append) {
                map.block()->Append(binding.id, 1, &node);
            } else {
                map.setTarget(binding, node);
            }
        }
        return 1;
    }
    void EnterMode(IObjParam*) override { check(true); }
    void ExitMode(IObjParam*) override { check(false); }
    PickNodeCallback* GetFilter() override { return this; }
    // A validator on the parameter has the last word. Without one all nodes are accepted, and null
    // is refused before the validator could see it.
    BOOL Filter(INode* node) override {
        const ParamDef* d = map.GetDesc() ? map.GetDesc()->FindParamDef(binding.id) : nullptr;
        if (!node) {
            return 0;
        }
        if (d && d->validator) {
            PB2Value v;
            v.r = node;
            return d->validator->Validate(v);
        }
        return 1;
    }
    // Keeps the button pressed while the mode runs. The button is looked up from its window at
    // each call, so a button that no longer exists is skipped.
    void check(bool on) {
        if (ICustButton* b = GetICustButton(button)) {
            b->SetCheck(on ? 1 : 0);
            ReleaseICustButton(b);
        }
    }

    HostParamMap& map;
    Binding binding;
    HWND button;
    bool append;
};

// The entry point for all messages of a map's rollout. WM_INITDIALOG carries the map in lParam and
// stores it in the window's user data; later messages read it from there. Messages that come
// before that find null and return 0.
LRESULT mapDialogProcedure(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    HostParamMap* map = nullptr;
    if (message == WM_INITDIALOG) {
        map = reinterpret_cast<HostParamMap*>(lParam);
        SetWindowLongPtr(window, GWLP_USERDATA, lParam);
        map->m_window = window;
        // The controls are bound and filled before handle() passes WM_INITDIALOG on, so the
        // procedure finds them ready.
        map->initControls();
    } else {
        map = reinterpret_cast<HostParamMap*>(GetWindowLongPtr(window, GWLP_USERDATA));
    }
    // The pointer in the user data may outlast the map. It is only compared with the live list
    // here, not dereferenced, and messages for a deleted map end with 0.
    if (!map || std::find(liveMaps().begin(), liveMaps().end(), map) == liveMaps().end()) {
        return 0;
    }
    return map->handle(window, message, wParam, lParam);
}

// Walks through the parameters of the descriptor that belong to this map ID and records which
// window stands for which entry, component or role. How the control IDs are read depends on the
// control type. A control that does not exist in the template is skipped.
void HostParamMap::initControls() {
    if (!m_desc) {
        return;
    }
    for (int i = 0; i < m_desc->Count(); ++i) {
        const ParamDef& d = m_desc->GetParamDefByIndex(i);
        if (d.mapId != m_id || d.ctrlType == TYPE_NO_CONTROL || (d.flags & P_OBSOLETE)) {
            continue;
        }
        const std::vector<int>& ids = d.ctrlIds;
        // Records a control under its window. If two parameters name the same control, the later
        // one replaces the earlier binding.
        auto bind = [&](int controlId, const Binding& b) {
            if (HWND w = GetDlgItem(m_window, controlId)) {
                m_bindings[w] = b;
                if (!d.tooltip.empty()) {
                    setTooltip(w, d.tooltip.c_str());
                }
            }
        };
        switch (d.ctrlType) {
        case TYPE_SPINNER: {
            const int components = isPointType(d.type) ? 3 : 1;
            const int group = 2 * components;
            // The IDs come in pairs of edit field and spinner, three pairs for an entry of a point
            // type. For a point parameter, k = 8 gives entry 8 / 6 = 1 and component (8 % 6) / 2 =
            // 1, the y spinner of the second entry. An unpaired ID at the end is ignored.
            for (std::size_t k = 0; k + 1 < ids.size(); k += 2) {
                const int entry = int(k) / group;
                const int component = components == 1 ? -1 : int(k % std::size_t(group)) / 2;
                // A pair of zeros leaves an entry or component without controls, yet still counts,
                // so that the pairs after it keep their positions.
                if (ids[k] == 0 && ids[k + 1] == 0) {
                    continue;
                }
                HWND edit = GetDlgItem(m_window, ids[k]);
                HWND spin = GetDlgItem(m_window, ids[k + 1]);
                ISpinnerControl* s = GetISpinner(spin);
                if (!s) {
                    continue;
                }
                const bool integer = isIntType(d.type);
                s->LinkToEdit(edit, EditSpinnerType(integer ? EDITTYPE_INT : d.editType));
                ParamDimension* dim = dimOf(d);
                // Limits go to the spinner unchanged, so they are given in displayed units. The
                // default further down is a stored value and is converted: a fraction of 0.25
                // resets the spinner to 25.
                if (d.hasRange) {
                    if (integer) {
                        s->SetLimits(d.range_low.i, d.range_high.i, 0);
                    } else if (components == 1) {
                        s->SetLimits(d.range_low.f, d.range_high.f, 0);
                    } else {
                        s->SetLimits(d.range_low.p[component], d.range_high.p[component], 0);
                    }
                }
                const float reset = integer ? float(d.def.i) : components == 1 ? d.def.f : d.def.p[component];
                s->SetResetValue(integer ? reset : dim->Convert(reset));
                if (d.scale == SPIN_AUTOSCALE) {
                    s->SetAutoScale(1);
                } else {
                    s->SetScale(d.scale);
                }
                if (!d.tooltip.empty()) {
                    s->SetTooltip(true, d.tooltip.c_str());
                }
                ReleaseISpinner(s);
                // Bound directly, not through bind(), because the edit field has to be recorded
                // beside the spinner.
                m_bindings[spin] = Binding{d.ID, entry, component, 0};
                if (edit) {
                    m_edits[spin] = edit;
                }
            }
            break;
        }
        case TYPE_RADIO:
            // The buttons of a group share one value, so the position goes into the role and the
            // tab index stays 0.
            for (std::size_t k = 0; k < ids.size(); ++k) {
                bind(ids[k], Binding{d.ID, 0, -1, int(k)});
            }
            break;
        case TYPE_INT_COMBOBOX:
        case TYPE_INTLISTBOX:
            for (std::size_t k = 0; k < ids.size(); ++k) {
                HWND combo = GetDlgItem(m_window, ids[k]);
                // Emptying the control first keeps items from the template out of the list.
                SendMessage(combo, CB_RESETCONTENT, 0, 0);
                for (std::size_t item = 0; item < d.items.size(); ++item) {
                    // The data is attached at the index the control returns, since a sorting
                    // control may place the text elsewhere. It is the number that write() stores:
                    // for the items Low = 10 and High = 20, choosing High stores 20 with
                    // TYPE_INT_COMBOBOX and position 1 with TYPE_INTLISTBOX.
                    const LRESULT at = SendMessage(combo, CB_ADDSTRING, 0, LPARAM(d.items[item].first.c_str()));
                    SendMessage(combo, CB_SETITEMDATA, WPARAM(at),
                                d.ctrlType == TYPE_INT_COMBOBOX ? LPARAM(d.items[item].second) : LPARAM(item));
                }
                bind(ids[k], Binding{d.ID, int(k), -1, 0});
            }
            break;
        case TYPE_NODELISTBOX:
            // Takes at most three IDs, in the order list, add button, remove button; that position
            // becomes the role.
            for (std::size_t k = 0; k < ids.size() && k < 3; ++k) {
                bind(ids[k], Binding{d.ID, 0, -1, int(k)});
            }
            break;
        case TYPE_TEXMAPBUTTON:
        case TYPE_MTLBUTTON:
        case TYPE_PICKNODEBUTTON:
        case TYPE_CHECKBUTTON:
        case TYPE_FILEOPENBUTTON:
            for (std::size_t k = 0; k < ids.size(); ++k) {
                HWND w = GetDlgItem(m_window, ids[k]);
                const Binding b{d.ID, int(k), -1, 0};
                bind(ids[k], b);
                if (ICustButton* button = GetICustButton(w)) {
                    // A check button keeps its pressed state. Pick buttons need this too, because
                    // MapNodePick shows a running pick mode that way.
                    if (d.ctrlType == TYPE_CHECKBUTTON || d.ctrlType == TYPE_PICKNODEBUTTON) {
                        button->SetType(CBT_CHECK);
                    }
                    if (d.ctrlType == TYPE_TEXMAPBUTTON || d.ctrlType == TYPE_MTLBUTTON) {
                        // The manager is stored in m_drops first, so the button gets a pointer to
                        // an object that the map owns until releaseControls().
                        m_drops.push_back(std::make_unique<ButtonDrop>(
                            *this, b, d.ctrlType == TYPE_TEXMAPBUTTON ? TEXMAP_CLASS_ID : MATERIAL_CLASS_ID));
                        button->SetDADMgr(m_drops.back().get());
                    }
                    ReleaseICustButton(button);
                }
            }
            break;
        default:
            for (std::size_t k = 0; k < ids.size(); ++k) {
                bind(ids[k], Binding{d.ID, int(k), -1, 0});
            }
            break;
        }
        // The default case above has already bound the swatches; this step adds what only they
        // need. The title falls back to the internal name when there is no localised one, and
        // alpha is offered only for TYPE_FRGBA.
        if (d.ctrlType == TYPE_COLORSWATCH) {
            for (int controlId : ids) {
                if (IColorSwatch* c = GetIColorSwatch(GetDlgItem(m_window, controlId))) {
                    c->SetTitle(d.local_name.empty() ? d.int_name.c_str() : d.local_name.c_str());
                    c->SetUseAlpha(BaseType(d.type) == TYPE_FRGBA ? 1 : 0);
                    ReleaseIColorSwatch(c);
                }
            }
        }
    }
    // One refresh at the end fills all the controls from the block.
    Invalidate();
}

// Runs on WM_DESTROY and again from the destructor; the second run finds empty containers and does
// nothing.
void HostParamMap::releaseControls() {
    for (const auto& [control, binding] : m_bindings) {
        if (ICustButton* button = GetICustButton(control)) {
            // The button must let go of its manager before m_drops frees it below.
            button->SetDADMgr(nullptr);
            ReleaseICustButton(button);
        }
    }
    m_bindings.clear();
    m_drops.clear();
    if (m_pick) {
        // The application keeps a raw pointer to the current pick mode, so the mode is ended
        // before the object is freed. A mode started elsewhere is left running.
        if (IObjParam* objParam = GetCOREInterfaceAsObjParam(); objParam && objParam->GetCurPickMode() == m_pick.get()) {
            objParam->ClearPickMode();
        }
        m_pick.reset();
    }
}

// Copies one value from the block into its control, at the map's time. It does nothing when the
// parameter is unknown, the block is null or the window is already gone.
void HostParamMap::show(HWND control, const Binding& b) {
    const ParamDef* d = def(b.id);
    if (!d || !m_block || !IsHostWindow(control)) {
        return;
    }
    // Raised only after the early return above, and lowered at the one exit below. A new return
    // inside the switch would leave it set and block all later user input.
    m_showing = true;
    Interval valid = FOREVER;
    switch (d->ctrlType) {
    case TYPE_SPINNER:
        if (ISpinnerControl* s = GetISpinner(control)) {
            if (isIntType(d->type)) {
                int v = 0;
                m_block->GetValue(b.id, m_time, v, valid, b.tabIndex);
                s->SetValue(v, 0);
            } else {
                float v = 0.f;
                // A component spinner reads the whole point and shows its own part of it.
                if (b.component >= 0) {
                    Point3 p;
                    m_block->GetValue(b.id, m_time, p, valid, b.tabIndex);
                    v = p[b.component];
                } else {
                    m_block->GetValue(b.id, m_time, v, valid, b.tabIndex);
                }
                s->SetValue(dimOf(*d)->Convert(v), 0);
            }
            // Marks the spinner when the parameter is animated.
            s->SetKeyBrackets(m_block->IsAnimated(b.id, b.tabIndex));
            ReleaseISpinner(s);
        }
        break;
    case TYPE_SINGLECHECKBOX: {
        int v = 0;
        m_block->GetValue(b.id, m_time, v, valid, b.tabIndex);
        SendMessage(control, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    }
    case TYPE_CHECKBUTTON:
        if (ICustButton* button = GetICustButton(control)) {
            int v = 0;
            m_block->GetValue(b.id, m_time, v, valid, b.tabIndex);
            button->SetCheck(v ? 1 : 0);
            ReleaseICustButton(button);
        }
        break;
    case TYPE_RADIO: {
        int v = 0;
        m_block->GetValue(b.id, m_time, v, valid, 0);
        // A button stands for the listed value at its position, or for the position itself when
        // the list is too short: with the values 5 and 9, the second button means 9 and a third
        // would mean 2. write() uses the same rule.
        const int mine = b.role < int(d->radioValues.size()) ? d->radioValues[std::size_t(b.role)] : b.role;
        SendMessage(control, BM_SETCHECK, v == mine ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    }
    case TYPE_COLORSWATCH:
        if (IColorSwatch* c = GetIColorSwatch(control)) {
            AColor v;
            m_block->GetValue(b.id, m_time, v, valid, b.tabIndex);
            c->SetColor(v, 0);
            ReleaseIColorSwatch(c);
        }
        break;
    case TYPE_EDITBOX:
        if (ICustEdit* e = GetICustEdit(control)) {
            const MCHAR* text = nullptr;
            m_block->GetValue(b.id, m_time, text, valid, b.tabIndex);
            e->SetText(text ? text : u"");
            ReleaseICustEdit(e);
        } else {
            const MCHAR* text = nullptr;
            m_block->GetValue(b.id, m_time, text, valid, b.tabIndex);
            SetWindowText(control, text ? text : u"");
        }
        break;
    case TYPE_INT_COMBOBOX:
    case TYPE_INTLISTBOX: {
        int v = 0;
        m_block->GetValue(b.id, m_time, v, valid, b.tabIndex);
        const LRESULT count = SendMessage(control, CB_GETCOUNT, 0, 0);
        // If no item carries the stored value, -1 clears the selection, so no wrong choice is
        // displayed.
        LRESULT selected = -1;
        for (LRESULT i = 0; i < count; ++i) {
            if (SendMessage(control, CB_GETITEMDATA, WPARAM(i), 0) == v) {
                selected = i;
                break;
            }
        }
        SendMessage(control, CB_SETCURSEL, WPARAM(selected), 0);
        break;
    }
    case TYPE_TEXMAPBUTTON:
    case TYPE_MTLBUTTON:
    case TYPE_PICKNODEBUTTON:
        if (ICustButton* button = GetICustButton(control)) {
            button->SetText(objectName(targetAt(b)).c_str());
            ReleaseICustButton(button);
        }
        break;
    case TYPE_FILEOPENBUTTON:
        if (ICustButton* button = GetICustButton(control)) {
            const MCHAR* text = nullptr;
            m_block->GetValue(b.id, m_time, text, valid, b.tabIndex);
            MSTR name = text ? MSTR(text) : MSTR();
            // Shows only the file name, with either kind of slash: "maps/wood.png" becomes
            // "wood.png". The block keeps the full path.
            const std::size_t slash = name.find_last_of(u"/\\");
            if (slash != MSTR::npos) {
                name = name.substr(slash + 1);
            }
            button->SetText(name.empty() ? u"None" : name.c_str());
            ReleaseICustButton(button);
        }
        break;
    case TYPE_NODELISTBOX:
        // Only the list itself has content to refresh; the add and remove buttons do not. The
        // selected index is remembered because emptying the list loses it.
        if (b.role == 0) {
            const LRESULT selected = SendMessage(control, LB_GETCURSEL, 0, 0);
            SendMessage(control, LB_RESETCONTENT, 0, 0);
            for (int i = 0; i < m_block->Count(b.id); ++i) {
                // The temporary name lives until SendMessage() has returned, which is long enough
                // for the list to take the text.
                SendMessage(control, LB_ADDSTRING, 0, LPARAM(objectName(m_block->GetINode(b.id, m_time, i)).c_str()));
            }
            SendMessage(control, LB_SETCURSEL, WPARAM(selected), 0);
        }
        break;
    default:
        break;
    }
    m_showing = false;
}

// Stores a number from a spinner, converted back from displayed units. It compares with the block
// first and writes only a real change, so a button-up that repeats the last change does not cause
// a second write.
void HostParamMap::writeNumber(const Binding& b, float shown) {
    const ParamDef* d = def(b.id);
    if (!d || !m_block) {
        return;
    }
    Interval valid = FOREVER;
    if (isIntType(d->type)) {
        // Clamping happens in double, which holds both int limits exactly, and comes before
        // rounding so that the result fits. Halves round away from zero: 2.5 becomes 3 and -2.5
        // becomes -3.
        const int value = int(std::lround(std::clamp(double(shown), -2147483648.0, 2147483647.0)));
        int old = 0;
        // If the old value cannot be read, the new one is written anyway.
        if (!m_block->GetValue(b.id, m_time, old, valid, b.tabIndex) || old != value) {
            m_block->SetValue(b.id, m_time, value, b.tabIndex);
        }
        return;
    }
    const float value = dimOf(*d)->UnConvert(shown);
    if (b.component >= 0) {
        // The block stores the point as a whole, so the other two components are read back and
        // written unchanged beside the new one.
        Point3 p;
        m_block->GetValue(b.id, m_time, p, valid, b.tabIndex);
        if (p[b.component] != value) {
            float xyz[3] = {p.x, p.y, p.z};
            xyz[b.component] = value;
            m_block->SetValue(b.id, m_time, Point3(xyz[0], xyz[1], xyz[2]), b.tabIndex);
        }
        return;
    }
    float old = 0.f;
    if (!m_block->GetValue(b.id, m_time, old, valid, b.tabIndex) || old != value) {
        m_block->SetValue(b.id, m_time, value, b.tabIndex);
    }
}

// The counterpart of show(): takes the user's input from a control and stores it in the block.
// Each control type reacts only to its own notifications; other messages pass without effect.
void HostParamMap::write(HWND control, const Binding& b, UINT message, WPARAM wParam) {
    const ParamDef* d = def(b.id);
    if (!d || !m_block) {
        return;
    }
    const int code = HIWORD(wParam);
    switch (d->ctrlType) {
    case TYPE_SPINNER:
        if (message == CC_SPINNER_CHANGE || message == CC_SPINNER_BUTTONUP) {
            if (ISpinnerControl* s = GetISpinner(control)) {
                // The number is read and the interface released before the block changes, so no
                // spinner interface is held while the change spreads.
                const float shown = s->GetFVal();
                ReleaseISpinner(s);
                writeNumber(b, shown);
            }
        }
        break;
    case TYPE_SINGLECHECKBOX:
        if (message == WM_COMMAND && code == BN_CLICKED) {
            m_block->SetValue(b.id, m_time, SendMessage(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0, b.tabIndex);
        }
        break;
    case TYPE_CHECKBUTTON:
        if (message == WM_COMMAND && code == BN_CLICKED) {
            if (ICustButton* button = GetICustButton(control)) {
                const int on = button->IsChecked() ? 1 : 0;
                ReleaseICustButton(button);
                m_block->SetValue(b.id, m_time, on, b.tabIndex);
            }
        }
        break;
    case TYPE_RADIO:
        if (message == WM_COMMAND && code == BN_CLICKED) {
            const int value = b.role < int(d->radioValues.size()) ? d->radioValues[std::size_t(b.role)] : b.role;
            m_block->SetValue(b.id, m_time, value, 0);
        }
        break;
    case TYPE_COLORSWATCH:
        if (message == CC_COLOR_CHANGE) {
            if (IColorSwatch* c = GetIColorSwatch(control)) {
                const AColor colour = c->GetAColor();
                ReleaseIColorSwatch(c);
                if (BaseType(d->type) == TYPE_FRGBA) {
                    m_block->SetValue(b.id, m_time, colour, b.tabIndex);
                } else {
                    // Types other than TYPE_FRGBA receive a colour without alpha, so the swatch's
                    // alpha is dropped.
                    m_block->SetValue(b.id, m_time, Color(colour.r, colour.g, colour.b), b.tabIndex);
                }
            }
        }
        break;
    case TYPE_EDITBOX:
        // Text is stored on Enter or when the field loses focus, not at each keystroke. The
        // comparison below then avoids a write when the field is merely left; a null string in the
        // block counts as empty.
        if (message == WM_CUSTEDIT_ENTER || (message == WM_COMMAND && code == EN_KILLFOCUS)) {
            MSTR text;
            if (ICustEdit* e = GetICustEdit(control)) {
                e->GetText(text);
                ReleaseICustEdit(e);
            } else {
                text = HostWindowText(control);
            }
            const MCHAR* old = m_block->GetStr(b.id, m_time, b.tabIndex);
            if (text != (old ? old : u"")) {
                m_block->SetValue(b.id, m_time, text.c_str(), b.tabIndex);
            }
        }
        break;
    case TYPE_INT_COMBOBOX:
    case TYPE_INTLISTBOX:
        if (message == WM_COMMAND && code == CBN_SELCHANGE) {
            const LRESULT index = SendMessage(control, CB_GETCURSEL, 0, 0);
            if (index >= 0) {
                m_block->SetValue(b.id, m_time, int(SendMessage(control, CB_GETITEMDATA, WPARAM(index), 0)), b.tabIndex);
            }
        }
        break;
    case TYPE_TEXMAPBUTTON:
    case TYPE_MTLBUTTON:
        if (message == WM_COMMAND && code == BN_CLICKED) {
            ReferenceTarget* current = targetAt(b);
            // Stepping in needs a filled slot, the material editor and a known sub-map number.
            // Otherwise the click goes on to the browser, which is also the way to fill an empty
            // slot.
            if (current && imp && d->ctrlType == TYPE_TEXMAPBUTTON && d->subTexNo >= 0) {
                // A click on a slot that holds a map steps into it.
                HWND editor = GetParent(m_rollup ? m_rollup->GetHwnd() : nullptr);
                // Entries of a table follow each other from the first sub-map number: with
                // subTexNo 2, the entry with index 3 is slot 5.
                const int slot = d->subTexNo + (IsTabType(d->type) ? b.tabIndex : 0);
                // Posted rather than sent, so the editor handles it after this handler has
                // returned and may then change the rollouts.
                PostMessage(editor, WM_TEXMAP_BUTTON, WPARAM(slot), LPARAM(m_block->GetOwner()));
                break;
            }
            bool cancelled = false;
            ReferenceTarget* chosen =
                BrowseForMtlOrMap(d->ctrlType == TYPE_TEXMAPBUTTON ? BROWSE_MAPSONLY : BROWSE_MATSONLY, cancelled);
            const SClass_ID wanted = d->ctrlType == TYPE_TEXMAPBUTTON ? TEXMAP_CLASS_ID : MATERIAL_CLASS_ID;
            // The browser may return an object of the other kind, so the superclass is checked
            // before it is stored.
            if (!cancelled && (!chosen || chosen->SuperClassID() == wanted)) {
                setTarget(b, chosen);
            }
        }
        break;
    case TYPE_PICKNODEBUTTON:
    case TYPE_NODELISTBOX:
        if (message == WM_COMMAND && code == BN_CLICKED) {
            IObjParam* objParam = GetCOREInterfaceAsObjParam();
            // The remove button acts on the current selection of the list, whose control is the
            // first ID of the parameter. Without a selection nothing is deleted.
            if (d->ctrlType == TYPE_NODELISTBOX && b.role == 2) {
                HWND list = GetDlgItem(m_window, d->ctrlIds.empty() ? 0 : d->ctrlIds[0]);
                const LRESULT selected = SendMessage(list, LB_GETCURSEL, 0, 0);
                if (selected >= 0) {
                    m_block->Delete(b.id, int(selected), 1);
                }
                break;
            }
            if (d->ctrlType == TYPE_NODELISTBOX && b.role != 1) {
                break;
            }
            if (!objParam) {
                break;
            }
            // A click while a pick from this map is running ends that pick and starts no new one,
            // even when the click is on another node button of the same map.
            if (m_pick && objParam->GetCurPickMode() == m_pick.get()) {
                objParam->ClearPickMode();
                break;
            }
            // The previous pick object is freed by this assignment. The check above has made sure
            // that it is not the current mode.
            m_pick = std::make_unique<MapNodePick>(*this, b, control, d->ctrlType == TYPE_NODELISTBOX);
            objParam->SetPickMode(m_pick.get());
        }
        break;
    case TYPE_FILEOPENBUTTON:
        if (message == WM_COMMAND && code == BN_CLICKED) {
            const MSTR file = AskForFile(d->caption.empty() ? d->int_name : d->caption, d->fileTypes, false);
            // An empty result means that no file was chosen, and the stored path stays as it is.
            if (!file.empty()) {
                m_block->SetValue(b.id, m_time, file.c_str(), b.tabIndex);
            }
        }
        break;
    default:
        break;
    }
}

// Writes the user's input to the block first and then passes the message to the procedure, which
// therefore already sees the new value.
INT_PTR HostParamMap::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == CC_SPINNER_CHANGE || message == CC_SPINNER_BUTTONUP ||
        message == CC_COLOR_CHANGE || message == WM_CUSTEDIT_ENTER) {
        // These messages carry the control's ID in the low word of wParam.
        HWND control = GetDlgItem(window, LOWORD(wParam));
        auto found = m_bindings.find(control);
        if (found != m_bindings.end() && !m_showing) {
            write(control, found->second, message, wParam);
        }
    }
    if (message == WM_DESTROY) {
        // The procedure sees WM_DESTROY while the controls are still bound. Only then are they
        // released and m_window cleared, which also tells close() that there is no panel left to
        // remove.
        INT_PTR result = m_procedure ? m_procedure->DlgProc(m_time, this, window, message, wParam, lParam) : 0;
        releaseControls();
        m_window = nullptr;
        return result;
    }
    // The write above can have side effects that close the window, so it is tested again before
    // the procedure is called.
    if (!m_procedure || !IsHostWindow(window)) {
        return 0;
    }
    return m_procedure->DlgProc(m_time, this, window, message, wParam, lParam);
}

/// Keeps a target alive while it changes slots (a target left without dependents is deleted).
class TargetKeeper : public ReferenceMaker {
public:
    // Takes a real reference, so the target has at least one dependent as long as this object
    // exists.
    explicit TargetKeeper(ReferenceTarget* target) { ReplaceReference(0, target); }
    // Must happen in this destructor: once it has ended, the overrides that give access to
    // m_target can no longer be reached.
    ~TargetKeeper() override { DeleteAllRefsFromMe(); }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return m_target; }
    void SetReference(int, RefTargetHandle target) override { m_target = target; }

private:
    ReferenceTarget* m_target = nullptr;
};

// Puts a dropped object into a slot. A swap needs a source button whose map shows the same block;
// in all other cases the object just goes into the target slot, and the source keeps what it had.
void HostParamMap::dropped(ButtonDrop& drop, ReferenceTarget* object, DADMgr* source) {
    auto* from = dynamic_cast<ButtonDrop*>(source);
    if (CurrentDropChoice() == DropChoice::SWAP && from && from->map.block() == m_block) {
        // The slots trade their contents; the target's old map goes to the source slot.
        TargetKeeper keepOld(targetAt(drop.binding));
        TargetKeeper keepNew(object);
        ReferenceTarget* old = targetAt(drop.binding);
        setTarget(drop.binding, object);
        from->map.setTarget(from->binding, old);
        return;
    }
    setTarget(drop.binding, object);
}

// The common way to make a map with an open rollout. It returns null without a rollup, without the
// dialog template or when the rollout cannot be added. The caller owns the result and ends it with
// one of the Destroy functions.
IParamMap2* createMap(IParamBlock2* block, IRollupWindow* rollup, HINSTANCE module, int templateId, const MCHAR* title,
                      DWORD flags, ParamMap2UserDlgProc* procedure, IMtlParams* imp, IObjParam* ip, MapID id,
                      int category = ROLLUP_CAT_STANDARD) {
    if (!rollup || !FindDialogTemplate(module, templateId)) {
        return nullptr;
    }
    auto* map = new HostParamMap(block, id, procedure);
    // Set before open(), because the dialog's first messages can arrive during that call.
    map->imp = imp;
    map->ip = ip;
    if (!map->open(rollup, module, templateId, title, flags, category)) {
        delete map;
        return nullptr;
    }
    return map;
}

// Finds the map ID for callers that know only the template. If several rollouts share a template,
// the first one counts; without a match the ID is 0.
MapID mapIdForTemplate(IParamBlock2* block, int templateId) {
    ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
    if (desc) {
        for (int i = 0; i < desc->NumRollouts(); ++i) {
            if (desc->GetRollout(i).dialogTemplate == templateId) {
                return desc->GetRollout(i).id;
            }
        }
    }
    return 0;
}

/// The material editor's automatic dialog.
class AutoMParamDlg : public IAutoMParamDlg {
public:
    AutoMParamDlg(ClassDesc2* cd, ReferenceTarget* thing, IMtlParams* imp) : m_cd(cd), m_thing(thing), m_imp(imp) {}
    Class_ID ClassID() override { return m_cd->ClassID(); }
    // Reuses the open rollouts for another object. Each map gets the block with the same
    // descriptor ID from the new object, or null if there is none, and its procedure is then told
    // about the object.
    void SetThing(ReferenceTarget* thing) override {
        m_thing = thing;
        for (IParamMap2* map : m_maps) {
            ParamBlockDesc2* desc = map->GetDesc();
            map->SetParamBlock(thing && desc ? thing->GetParamBlockByID(desc->ID) : nullptr);
            if (map->GetUserDlgProc()) {
                map->GetUserDlgProc()->SetThing(thing);
            }
        }
        // A secondary dialog edits a part of the thing (a map's coordinates): the thing hands
        // it that part, else the dialog takes the thing itself.
        auto* owner = dynamic_cast<MtlBase*>(thing);
        for (ParamDlg* dlg : m_dialogs) {
            if (!owner || !owner->SetDlgThing(dlg)) {
                dlg->SetThing(thing);
            }
        }
    }
    ReferenceTarget* GetThing() override { return m_thing; }
    void SetTime(TimeValue t) override {
        for (IParamMap2* map : m_maps) {
            map->SetTime(t);
        }
        for (ParamDlg* dlg : m_dialogs) {
            dlg->SetTime(t);
        }
    }
    void ReloadDialog() override {
        for (IParamMap2* map : m_maps) {
            map->Invalidate();
        }
        for (ParamDlg* dlg : m_dialogs) {
            dlg->ReloadDialog();
        }
    }
    void DeleteThis() override {
        // The secondary dialogs go first, then the maps with their rollouts, and the object itself
        // last.
        for (ParamDlg* dlg : m_dialogs) {
            dlg->DeleteThis();
        }
        for (IParamMap2* map : m_maps) {
            DestroyMParamMap2(map);
        }
        delete this;
    }
    void ActivateDlg(BOOL) override {}
    int NumDlgs() override { return int(m_dialogs.size()); }
    ParamDlg* GetDlg(int i) override { return i >= 0 && i < NumDlgs() ? m_dialogs[std::size_t(i)] : nullptr; }
    void AddDlg(ParamDlg* dialog) override {
        if (dialog) {
            m_dialogs.push_back(dialog);
        }
    }
    int NumMaps() override { return int(m_maps.size()); }
    IParamMap2* GetMap(int i) override { return i >= 0 && i < NumMaps() ? m_maps[std::size_t(i)] : nullptr; }

    std::vector<IParamMap2*> m_maps;

private:
    ClassDesc2* m_cd;
    ReferenceTarget* m_thing;
    IMtlParams* m_imp;
    std::vector<ParamDlg*> m_dialogs;
};

/// The rollouts of a descriptor in their order (a descriptor without any has none).
std::vector<ParamRollout> orderedRollouts(ParamBlockDesc2* desc) {
    std::vector<ParamRollout> rollouts;
    for (int i = 0; i < desc->NumRollouts(); ++i) {
        rollouts.push_back(desc->GetRollout(i));
    }
    std::stable_sort(rollouts.begin(), rollouts.end(), [](const ParamRollout& a, const ParamRollout& b) { return a.order < b.order; });
    return rollouts;
}

} // namespace

// These pointers are constant-initialised with the addresses of static objects, so they are
// already set when dynamic initialisation of other static objects runs.
ParamDimension* defaultDim = &g_defaultDim;
ParamDimension* stdPercentDim = &g_percentDim;
ParamDimension* stdAngleDim = &g_angleDim;
ParamDimension* stdWorldDim = &g_worldDim;

// Refreshes the open maps of this descriptor, for one parameter or, with a negative ID, for all.
// The counter rises even when no map is open. The loop runs over a copy, so the list may change
// during a refresh.
void ParamBlockDesc2::InvalidateUI(int id) {
    ++m_invalidations;
    for (HostParamMap* map : std::vector<HostParamMap*>(liveMaps())) {
        if (map->GetDesc() == this) {
            if (id < 0) {
                map->Invalidate();
            } else {
                map->Invalidate(ParamID(id), -1);
            }
        }
    }
}

// A rollout with a known ID is replaced in place and keeps its position; a new one is added at the
// end.
void ParamBlockDesc2::AddRollout(const ParamRollout& rollout) {
    if (ParamRollout* existing = FindRollout(rollout.id)) {
        *existing = rollout;
    } else {
        m_rollouts.push_back(rollout);
    }
}

// The result points into m_rollouts, so it should not be kept across a call that adds a rollout.
ParamRollout* ParamBlockDesc2::FindRollout(MapID id) {
    for (ParamRollout& rollout : m_rollouts) {
        if (rollout.id == id) {
            return &rollout;
        }
    }
    return nullptr;
}

namespace Detail {

void ParamBlockChanged(IParamBlock2* block) {
    for (HostParamMap* map : std::vector<HostParamMap*>(liveMaps())) {
        // Refreshing or painting can run code that destroys other maps. The copied list may then
        // hold dead pointers, so each map is looked up again before it is used.
        if (std::find(liveMaps().begin(), liveMaps().end(), map) != liveMaps().end() && map->GetParamBlock() == block) {
            map->Invalidate();
            if (HWND window = map->GetHWnd()) {
                PaintDialog(window);
            }
        }
    }
}

// Cuts the maps loose from a block that is going away. They stay open and keep their descriptor,
// so a later SetParamBlock() can give them a new block.
void ParamBlockDeleted(IParamBlock2* block) {
    for (HostParamMap* map : liveMaps()) {
        if (map->GetParamBlock() == block) {
            map->SetParamBlock(nullptr);
        }
    }
}

} // namespace Detail

// Without a material editor the rollup is null, and createMap() returns null. The command panel
// version below works the same way.
IParamMap2* CreateMParamMap2(IParamBlock2* block, IMtlParams* imp, HINSTANCE module, int templateId, const MCHAR* title,
                             DWORD flags, ParamMap2UserDlgProc* procedure) {
    return createMap(block, imp ? imp->GetMtlEditorRollup() : nullptr, module, templateId, title, flags, procedure, imp,
                     nullptr, mapIdForTemplate(block, templateId));
}

IParamMap2* CreateCPParamMap2(IParamBlock2* block, IObjParam* ip, HINSTANCE module, int templateId, const MCHAR* title,
                              DWORD flags, ParamMap2UserDlgProc* procedure, int category) {
    return createMap(block, ip ? ip->GetCommandPanelRollup() : nullptr, module, templateId, title, flags, procedure,
                     nullptr, ip, mapIdForTemplate(block, templateId), category);
}

IParamMap2* CreateRParamMap2(IParamBlock2* block, IRollupWindow* rollup, HINSTANCE module, int templateId,
                             const MCHAR* title, DWORD flags, ParamMap2UserDlgProc* procedure) {
    return createMap(block, rollup, module, templateId, title, flags, procedure, nullptr, nullptr,
                     mapIdForTemplate(block, templateId));
}

// Takes template, title, flags and procedure from the descriptor's rollout, so here the caller
// needs just the map ID. An unknown ID or a missing block gives null.
IParamMap2* CreateRollupParamMap2(IParamBlock2* block, IRollupWindow* rollup, HINSTANCE module, MapID id) {
    ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
    ParamRollout* rollout = desc ? desc->FindRollout(id) : nullptr;
    if (!rollout) {
        return nullptr;
    }
    return createMap(block, rollup, module, rollout->dialogTemplate, rollout->title.c_str(), rollout->flags,
                     rollout->procedure, nullptr, nullptr, id);
}

// Closes before deleting, so that a WM_DESTROY sent while the rollout is removed still finds a
// live map and reaches its procedure. Null and other implementations of the interface are ignored
// by the cast.
void DestroyMParamMap2(IParamMap2* map) {
    if (auto* m = dynamic_cast<HostParamMap*>(map)) {
        m->close();
        delete m;
    }
}

void DestroyCPParamMap2(IParamMap2* map) { DestroyMParamMap2(map); }
void DestroyRParamMap2(IParamMap2* map) { DestroyMParamMap2(map); }

// Counts maps until they are deleted, whether or not their window is still open.
int LiveParamMapCount() { return int(liveMaps().size()); }

void SetBrowserChoice(std::function<ReferenceTarget*(DWORD)> choice) { browserChoice() = std::move(choice); }

// Calls the installed browser function. No function counts as cancelled, and so does a null
// result; cancelled is therefore true exactly when null is returned.
ReferenceTarget* BrowseForMtlOrMap(DWORD flags, bool& cancelled) {
    if (!browserChoice()) {
        cancelled = true;
        return nullptr;
    }
    ReferenceTarget* chosen = browserChoice()(flags);
    cancelled = chosen == nullptr;
    // A material or map the browser makes gets its name there, as one made in the editor does.
    if (chosen && (chosen->SuperClassID() == TEXMAP_CLASS_ID || chosen->SuperClassID() == MATERIAL_CLASS_ID)) {
        auto* made = static_cast<MtlBase*>(chosen);
        // An object that already has a name keeps it, so choosing an existing material does not
        // rename it.
        if (made->GetName().empty() && GetCOREInterface()) {
            GetCOREInterface()->AssignNewName(made);
        }
    }
    return chosen;
}

// The two flags are opposites: an object sets newMat, and no object sets cancel. The parent window
// is not used.
ReferenceTarget* Interface::DoMaterialBrowseDlg(HWND, DWORD flags, BOOL& newMat, BOOL& cancel) {
    bool cancelled = false;
    ReferenceTarget* chosen = BrowseForMtlOrMap(flags, cancelled);
    newMat = chosen ? 1 : 0;
    cancel = cancelled ? 1 : 0;
    return chosen;
}

void SetFileDialogChoice(std::function<MSTR(const MSTR&, const MSTR&, bool)> choice) { fileChoice() = std::move(choice); }

// Returns an empty name when no dialog function is installed, which callers treat like a dialog
// closed without a choice.
MSTR AskForFile(const MSTR& title, const MSTR& filter, bool save) {
    return fileChoice() ? fileChoice()(title, filter, save) : MSTR();
}

void SetFilesDialogChoice(std::function<std::vector<MSTR>(const MSTR&, const MSTR&)> choice) {
    filesChoice() = std::move(choice);
}

std::vector<MSTR> AskForFiles(const MSTR& title, const MSTR& filter) {
    return filesChoice() ? filesChoice()(title, filter) : std::vector<MSTR>();
}

// The automatic user interface of class descriptors.

void ClassDesc2::BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG, Animatable*) {
    // Counted before the early return, because EndEditParams() lowers the count without conditions
    // and the two must balance.
    ++m_editParamsCalls;
    if (!ip || !obj) {
        return;
    }
    for (ParamBlockDesc2* desc : m_blockDescs) {
        if (!(desc->flags & P_AUTO_UI)) {
            continue;
        }
        IParamBlock2* block = obj->GetParamBlockByID(desc->ID);
        for (const ParamRollout& rollout : orderedRollouts(desc)) {
            IParamMap2* map = createMap(block, ip->GetCommandPanelRollup(), HInstance(), rollout.dialogTemplate,
                                        rollout.title.c_str(), rollout.flags, rollout.procedure, nullptr, ip, rollout.id);
            if (map) {
                m_panelMaps.emplace_back(obj, map);
            }
        }
    }
}

// Closes only the maps opened for this object; those of other objects being edited stay. erase()
// returns the next position, so the iterator advances only when nothing was removed.
void ClassDesc2::EndEditParams(IObjParam*, ReferenceMaker* obj, ULONG, Animatable*) {
    --m_editParamsCalls;
    for (auto it = m_panelMaps.begin(); it != m_panelMaps.end();) {
        if (it->first == obj) {
            DestroyCPParamMap2(it->second);
            it = m_panelMaps.erase(it);
        } else {
            ++it;
        }
    }
}

// Builds the material editor's rollouts and returns one dialog that owns them. Maps that cannot be
// created are left out, so the dialog may have none. The caller ends it through DeleteThis().
ParamDlg* ClassDesc2::CreateParamDlgs(HWND, IMtlParams* params, ReferenceTarget* obj) {
    if (!params || !obj) {
        return nullptr;
    }
    auto* dialog = new AutoMParamDlg(this, obj, params);
    for (ParamBlockDesc2* desc : m_blockDescs) {
        if (!(desc->flags & P_AUTO_UI)) {
            continue;
        }
        IParamBlock2* block = obj->GetParamBlockByID(desc->ID);
        for (const ParamRollout& rollout : orderedRollouts(desc)) {
            IParamMap2* map = createMap(block, params->GetMtlEditorRollup(), HInstance(), rollout.dialogTemplate,
                                        rollout.title.c_str(), rollout.flags, rollout.procedure, params, nullptr, rollout.id);
            if (map) {
                dialog->m_maps.push_back(map);
            }
        }
    }
    return dialog;
}

// The same for the render settings, with the rollup of the render element. The maps get no
// material editor, so a click on a filled map button opens the browser and does not step into the
// map.
ParamDlg* ClassDesc2::CreateParamDialogs(IRendParams* ip, ReferenceTarget* obj) {
    IRollupWindow* rollup = ip ? ip->GetElementRollup() : nullptr;
    if (!rollup || !obj) {
        return nullptr;
    }
    auto* dialog = new AutoMParamDlg(this, obj, nullptr);
    for (ParamBlockDesc2* desc : m_blockDescs) {
        if (!(desc->flags & P_AUTO_UI)) {
            continue;
        }
        IParamBlock2* block = obj->GetParamBlockByID(desc->ID);
        for (const ParamRollout& rollout : orderedRollouts(desc)) {
            IParamMap2* map = createMap(block, rollup, HInstance(), rollout.dialogTemplate, rollout.title.c_str(),
                                        rollout.flags, rollout.procedure, nullptr, nullptr, rollout.id);
            if (map) {
                dialog->m_maps.push_back(map);
            }
        }
    }
    return dialog;
}

// Searches from the newest map backwards and skips those without a window, so when several maps
// show the same rollout the one opened last is returned.
IParamMap2* ClassDesc2::GetParamMap(ParamBlockDesc2* desc, MapID id) {
    for (auto it = liveMaps().rbegin(); it != liveMaps().rend(); ++it) {
        if ((*it)->GetDesc() == desc && (*it)->GetMapID() == id && (*it)->GetHWnd()) {
            return *it;
        }
    }
    return nullptr;
}

// An open map takes the procedure at once, and the rollout's own entry then stays unchanged.
// Without an open map it is stored in the rollout, where it is used when the next map is created.
void ClassDesc2::SetUserDlgProc(ParamBlockDesc2* desc, MapID id, ParamMap2UserDlgProc* procedure) {
    if (IParamMap2* map = GetParamMap(desc, id)) {
        map->SetUserDlgProc(procedure);
    } else if (ParamRollout* rollout = desc ? desc->FindRollout(id) : nullptr) {
        rollout->procedure = procedure;
    }
}

} // namespace Velmix::Host

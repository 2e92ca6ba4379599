// The mask element (white where a point meets conditions on object id, material id and a node
// list; one mask or three in red, green and blue) and the texmap element (any host map as an
// output, limited to or excluding a node list), with their rows, rollouts and dialog procedures.

#include "core/api/ExcludedNodes.h"
#include "core/api/IShadeContext.h"
#include "core/api/RenderElementData.h"
#include "host/objects/BlockClass.h"
#include "host/ui/ParamMap2.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/renderElements/ElementClasses.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/contract/ParamDecl.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Velmix {

namespace {

using Host::ParamID;

/// One monochrome condition or one colour channel.
struct MaskCondition {
    // Node addresses, used only as keys to compare with the hit's instance value; nothing in this
    // type looks inside a node.
    std::set<const void*> nodes;
    // Decides how nodes is read: true matches the listed nodes, false matches the others. It has
    // no effect while the list is empty.
    bool includeNodes = true;
    // -1 switches the condition off. 0 is a real id, since the rollout's ids start at 0.
    int materialId = -1;
    int objectId = -1;
    // True when one matching condition is enough, false when each condition in use has to match.
    bool unionMode = true;

    // An empty node list counts as no condition even in exclude mode, where it could otherwise be
    // taken to match every node.
    bool inactive() const { return materialId == -1 && nodes.empty() && objectId == -1; }

    // Tests the hit against each condition in use and joins the results by unionMode. For example,
    // with objectId 5 and node A listed for inclusion, a hit on A with object id 3 gives 1 as a
    // union, because the node matches, and 0 as an intersection, because the object id does not.
    float eval(const IShadeContext& ctx) const {
        // Needed for the intersection: with no condition in use, none of its tests below could
        // fail and the mask would be white everywhere.
        if (inactive()) {
            return 0.f;
        }
        // The cast gives null when the instance data is absent or of another type; the object
        // condition then cannot match, while the other two still can.
        const auto* data = dynamic_cast<const MaxInstanceData*>(ctx.getInstanceData());
        const Optional<std::int32_t> materialGBufferId = hitMaterialGBufferId(ctx);
        const bool objectMatch = objectId != -1 && data && data->objectId == objectId;
        const bool materialMatch = materialId != -1 && materialGBufferId && *materialGBufferId == materialId;
        // The instance value holds the node's address as an integer; it is turned back into a
        // pointer so that it compares with the keys of the set.
        const void* node = reinterpret_cast<const void*>(std::uintptr_t(ctx.getInstanceValue()));
        // Matches when being listed agrees with the include flag. With A listed, include mode
        // matches A and not B; exclude mode matches B and not A.
        const bool nodeMatch = !nodes.empty() && (nodes.count(node) != 0) == includeNodes;
        if (unionMode) {
            return materialMatch || nodeMatch || objectMatch ? 1.f : 0.f;
        }
        // A condition that is not in use is passed over here, so it can neither pass nor fail the
        // intersection.
        if ((materialId != -1 && !materialMatch) || (!nodes.empty() && !nodeMatch) || (objectId != -1 && !objectMatch)) {
            return 0.f;
        }
        return 1.f;
    }
};

// Holds its conditions by value and reads no parameter block while evaluating, so later edits in
// the rollout do not reach a map already made. Evaluation changes no member.
class MaskTexmap final : public ElementMap {
public:
    /// Monochrome.
    explicit MaskTexmap(MaskCondition mono) : ElementMap(u"MaskTexmap"), m_mono(std::move(mono)), m_monochrome(true) {}
    MaskTexmap(MaskCondition red, MaskCondition green, MaskCondition blue)
        : ElementMap(u"MaskTexmap"), m_channels{std::move(red), std::move(green), std::move(blue)}, m_monochrome(false) {}

protected:
    Rgb elementColor(const IShadeContext& ctx) const override {
        // Without a surface there are no ids or node to test, so such points are black in both
        // modes.
        if (!isSurfaceHit(ctx)) {
            return Rgb(0.f, 0.f, 0.f);
        }
        if (m_monochrome) {
            const float v = m_mono.eval(ctx);
            return Rgb(v, v, v);
        }
        // The channels are independent of each other: a point that meets red's and blue's
        // conditions but not green's comes out as (1, 0, 1).
        return Rgb(m_channels[0].eval(ctx), m_channels[1].eval(ctx), m_channels[2].eval(ctx));
    }

private:
    // Only the conditions of the chosen mode are filled by the constructors; the others keep their
    // defaults, which are inactive, and are not evaluated.
    MaskCondition m_mono;
    MaskCondition m_channels[3];
    bool m_monochrome;
};

// Rows of "maskPb".
enum MaskRow : ParamID {
    MODE = 203,
    // 0 is the union and 1 the intersection, as the list box in maskElementEntry offers them.
    OPERATION = 228,
    OBJECT_MONO = 204,
    OBJECT_MONO_ON = 205,
    MATERIAL_MONO = 206,
    MATERIAL_MONO_ON = 207,
    NODES_MONO = 208,
    NODES_MONO_ON = 209,
    NODES_MONO_INCLUDE = 232,
    // From here on each id is the first of three in a row for red, green and blue, reached by
    // adding the channel's index 0 to 2. The ids just above each base are therefore taken.
    OBJECT_RGB = 500,
    OBJECT_RGB_ON = 510,
    MATERIAL_RGB = 520,
    MATERIAL_RGB_ON = 530,
    NODES_RGB = 540,
    NODES_RGB_ON = 550,
    NODES_RGB_INCLUDE = 560,
};

// Rows of "texmapElementPb".
enum TexmapRow : ParamID {
    TEXMAP = 260,
    EXCLUDED_OBJECTS = 261,
    INCLUDE_MODE = 262,
    OVERRIDE_BACKGROUND = 263,
    OVERRIDE_BACKGROUND_COLOR = 264,
};

// Turns the rows of its block into a MaskTexmap that the core evaluates for each point.
class MaskElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;

    // Reads the rows at the frame's time and hands over a new map each time it is called, so
    // animated ids are fixed per frame. The condition method does the reading for both modes and
    // differs only in the row ids it is given.
    void getAdditionalSettings(const RenderParams& params, RenderElementData& data) override {
        const Host::TimeValue t = params.frameTime;
        const bool unionMode = m_block->GetInt(OPERATION, t) == 0;
        data.typeName = u"Texmap";
        // Set whatever the rows say, while the texmap element has a switch for it. The other
        // colour itself is left as the caller passed it.
        data.missUsesColor = true;
        if (m_block->GetInt(MODE, t) == 0) {
            data.map = SharedPtr<Abstract::Map>(new MaskTexmap(
                condition(t, unionMode, OBJECT_MONO, OBJECT_MONO_ON, MATERIAL_MONO, MATERIAL_MONO_ON, NODES_MONO,
                          NODES_MONO_ON, NODES_MONO_INCLUDE)));
            return;
        }
        MaskCondition channels[3];
        for (int c = 0; c < 3; ++c) {
            // The channel's index is added to each base: for blue (c = 2) the object rows are 502
            // and 512, the material rows 522 and 532, and the node rows 542, 552 and 562.
            channels[c] = condition(t, unionMode, ParamID(OBJECT_RGB + c), ParamID(OBJECT_RGB_ON + c),
                                    ParamID(MATERIAL_RGB + c), ParamID(MATERIAL_RGB_ON + c), ParamID(NODES_RGB + c),
                                    ParamID(NODES_RGB_ON + c), ParamID(NODES_RGB_INCLUDE + c));
        }
        data.map = SharedPtr<Abstract::Map>(new MaskTexmap(channels[0], channels[1], channels[2]));
    }

private:
    MaskCondition condition(Host::TimeValue t, bool unionMode, ParamID object, ParamID objectOn, ParamID material,
                            ParamID materialOn, ParamID nodes, ParamID nodesOn, ParamID include) const {
        // Maps switched-off rows to the values that MaskCondition takes as not in use, -1 or an
        // empty set, so that eval needs no separate switches.
        MaskCondition c;
        c.unionMode = unionMode;
        // The stored number counts only while its switch is on. The row's range starts at 0, so an
        // id chosen in the rollout cannot be mistaken for -1.
        c.objectId = m_block->GetInt(objectOn, t) != 0 ? m_block->GetInt(object, t) : -1;
        c.materialId = m_block->GetInt(materialOn, t) != 0 ? m_block->GetInt(material, t) : -1;
        // With the switch on but no node in the list, the set stays empty and the condition still
        // counts as not in use.
        if (m_block->GetInt(nodesOn, t) != 0) {
            ExcludedNodes list;
            loadNodeListFromParamBlock(m_block, nodes, include, list);
            c.nodes.insert(list.nodes.begin(), list.nodes.end());
            c.includeNodes = list.included;
        }
        return c;
    }
};

// Hands a host map to the core together with the node list that limits it and the colour for the
// background. The filtering by node is passed on as data here, whereas the mask element does it
// inside its own map.
class TexmapElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;

    void getAdditionalSettings(const RenderParams& params, RenderElementData& data) override {
        const Host::TimeValue t = params.frameTime;
        Host::Texmap* texmap = m_block->GetTexmap(TEXMAP, t);
        if (!texmap) {
            data.typeName = String();
            // Only a final render writes the warning; an interactive one returns without a word,
            // as it may well be started while the map is still to be chosen.
            if (!params.interactive) {
                logWarning(49,
                           "Render element " + data.instanceName +
                               " has no texture map: it is left out of the render and no file is written for it.",
                           LogAttachment(), 0);
            }
            return;
        }
        ExcludedNodes list;
        loadNodeListFromParamBlock(m_block, EXCLUDED_OBJECTS, INCLUDE_MODE, list);
        // The array gets its full length first and is then filled by index. Each id is the node's
        // address widened to 64 bits, the same kind of identity that the mask compares with the
        // instance value.
        data.nodeIds = Array<std::uint64_t>(list.nodes.size());
        for (int i = 0; i < int(list.nodes.size()); ++i) {
            data.nodeIds[i] = std::uint64_t(reinterpret_cast<std::uintptr_t>(list.nodes[i]));
        }
        // Says how nodeIds is meant: the map is limited to these nodes, or kept away from them.
        data.includeList = list.included;
        data.missUsesColor = m_block->GetInt(OVERRIDE_BACKGROUND, t) != 0;
        const Host::Color colour = m_block->GetColor(OVERRIDE_BACKGROUND_COLOR, t);
        // The colour is filled in even when the override is off, because missUsesColor carries the
        // switch. The row has no alpha, so the result is opaque.
        data.otherColor = Float4(colour.r, colour.g, colour.b, 1.f);
        data.map = SharedPtr<Abstract::Map>(new MaxMap(const_cast<RenderParams&>(params), nullptr, texmap, 0, 1.f, 1.f));
    }
};

/// The node lists and include switches of both elements: a change repaints the element's rollout,
/// so that the list buttons show the new count.
class NodeListAccessor : public Host::PBAccessor {
public:
    // A list changes through TabChanged and an include switch through Set, so both are needed to
    // keep the captions right. Neither alters the value that is being stored.
    void Set(Host::PB2Value&, Host::ReferenceMaker* owner, ParamID, int, Host::TimeValue) override { invalidate(owner); }
    void TabChanged(Host::tab_changes, int, Host::ReferenceMaker* owner, ParamID, int, int) override {
        invalidate(owner);
    }

private:
    static void invalidate(Host::ReferenceMaker* owner) {
        // The owner arrives as a general reference maker; the cast gives null for anything but one
        // of these elements, and the call is then ignored.
        auto* element = dynamic_cast<VelmixRenderElement*>(owner);
        if (element && element->paramBlock() && element->paramBlock()->GetDesc()) {
            // Causes the repaint in which the dialog procedures build the captions anew from the
            // block.
            element->paramBlock()->GetDesc()->InvalidateUI();
        }
    }
};

// The parameter rows keep the address of their accessor, so the accessors are objects of static
// duration and hold no state of any one element.
NodeListAccessor g_maskAccessor;
NodeListAccessor g_texmapAccessor;

// Works on its own copy of the row and returns it, so it can wrap a row inside an initializer
// list. Only the accessor's address is kept, which must stay valid as long as the row is used.
Host::ParamDef withAccessor(Host::ParamDef def, Host::PBAccessor& accessor) {
    def.accessor = &accessor;
    return def;
}

using namespace Host;
using namespace ElementUi;

/// The controls of one condition of the mask rollout: the monochrome one or a channel's.
struct ConditionControls {
    // The two edits stand for their spinners too: a spinner's id is its edit's id plus 1. The
    // layout, the enabling code and the parameter rows all rely on this, so the id after each edit
    // must stay free for it.
    int objectOn, objectEdit, materialOn, materialEdit, nodesOn, nodesList, nodesAdd;
};
constexpr ConditionControls MONO_CONTROLS = {3249, 3247, 3243, 3241, 3246, 3245, 3244};
// In the order red, green, blue; the index is also the offset of the channel's rows. Green, at
// index 1, has the node-list button 3236 and the rows 541 and 561.
constexpr ConditionControls CHANNEL_CONTROLS[3] = {{3259, 3257, 3253, 3251, 3256, 3255, 3254},
                                                   {3240, 3238, 3234, 3232, 3237, 3236, 3235},
                                                   {3231, 3229, 3225, 3223, 3228, 3227, 3226}};

/// One condition's lines: object id, material id, node list (each spinner after its edit).
std::vector<DialogRows::Row> conditionRows(const ConditionControls& k) {
    namespace R = DialogRows;
    // The buttons are created with fixed captions; the paint handler replaces that of the list
    // button with the count of nodes.
    return {R::line({R::check(k.objectOn, u"Object GBuf ID:", 84), R::spinner(k.objectEdit, k.objectEdit + 1, 49)}),
            R::line({R::check(k.materialOn, u"Material GBuf ID:", 84),
                     R::spinner(k.materialEdit, k.materialEdit + 1, 49)}),
            R::line({R::check(k.nodesOn, u"Manual selection:", 84), R::button(k.nodesList, u"List...", 110),
                     R::button(k.nodesAdd, u"+", 14)})};
}

/// The mode choice (its two radios together, the monochrome one first), the monochrome condition,
/// the channels' conditions and the mixing.
std::vector<DialogRows::Row> maskRows() {
    namespace R = DialogRows;
    std::vector<R::Row> channels;
    const MCHAR* titles[] = {u"R channel", u"G channel", u"B channel"};
    for (int c = 0; c < 3; ++c) {
        channels.push_back(R::group(titles[c], conditionRows(CHANNEL_CONTROLS[c])));
    }
    // Only the first radio starts a group, so the two modes exclude each other. The three channel
    // groups are placed inside one untitled frame, level with the frame of the monochrome
    // condition.
    return {R::line({R::radio(3260, u"Monochromatic mode:", 0, WS_GROUP), R::radio(3261, u"RGB mode:")}),
            R::group(u"", conditionRows(MONO_CONTROLS)), R::group(u"", std::move(channels)),
            R::line({R::label(u"Multiple conditions mixing:", 100), R::list(3250, 110, 60)})};
}

/// The mask rollout: monochrome or RGB controls enabled by "mode", the "List..." captions and
/// their include/exclude editors.
class MaskDlgProc final : public ParamMap2UserDlgProc {
public:
    // One object serves all open mask rollouts, so what it remembers is kept per window. Painting
    // brings the controls in line with the block, a click opens a list's editor, and the first and
    // last messages of a window create and drop its entry.
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        switch (message) {
        case WM_INITDIALOG:
            // -1 is no valid mode, so the first paint finds a difference and sets each control,
            // whichever mode the block holds.
            m_applied[window] = -1;
            break;
        case WM_PAINT: {
            if (!block) {
                break;
            }
            const int mode = block->GetInt(MODE, 0);
            int& applied = m_applied[window];
            // Enabling a control can itself cause painting, so it is done only when the mode has
            // changed. Going from 0 to 1 disables the monochrome controls and enables those of the
            // three channels; the next paint in mode 1 skips this part.
            if (mode != applied) {
                applied = mode;
                enableCondition(window, MONO_CONTROLS, mode == 0);
                for (const ConditionControls& k : CHANNEL_CONTROLS) {
                    enableCondition(window, k, mode == 1);
                }
            }
            for (const ListButton& b : LIST_BUTTONS) {
                // Done in every paint, unlike the enabling, because a list can change while the
                // mode stays the same.
                setButtonText(window, b.button, getExclusionListLabel(block, b.list, b.include));
            }
            break;
        }
        case WM_COMMAND:
            if (block && HIWORD(wParam) == BN_CLICKED) {
                for (const ListButton& b : LIST_BUTTONS) {
                    if (LOWORD(wParam) == b.button) {
                        // No caption is set here. Storing the list and its switch calls the rows'
                        // accessor, which invalidates the rollout, and the paint that follows
                        // renews the text.
                        editExclusionList(block, b.list, b.include);
                    }
                }
            }
            break;
        case WM_DESTROY:
            // A window handle can be used again after the window is gone. An entry left behind
            // would keep the old mode for the new window, and the map would grow with each rollout
            // opened.
            m_applied.erase(window);
            break;
        default:
            break;
        }
        return 0;
    }
    // Empty because the procedure is a static object shared by the rollouts and was not allocated
    // for one of them; deleting it would be an error.
    void DeleteThis() override {}

private:
    static void enableCondition(HWND window, const ConditionControls& k, bool enable) {
        // Check boxes and buttons are plain windows for this purpose, while the spinners below
        // have to be switched through their own interface. The edit fields are not touched
        // directly.
        for (int id : {k.objectOn, k.materialOn, k.nodesOn, k.nodesList, k.nodesAdd}) {
            enableControl(window, id, enable);
        }
        for (int id : {k.objectEdit + 1, k.materialEdit + 1}) {
            enableSpinner(window, id, enable);
        }
    }

    // Ties a list button to the two rows it shows and edits; the paint and the click handler walk
    // the same table, so a new list needs one entry here.
    struct ListButton {
        int button;
        ParamID list;
        ParamID include;
    };
    static constexpr ListButton LIST_BUTTONS[] = {
        {MONO_CONTROLS.nodesList, NODES_MONO, NODES_MONO_INCLUDE},
        {CHANNEL_CONTROLS[0].nodesList, ParamID(NODES_RGB + 0), ParamID(NODES_RGB_INCLUDE + 0)},
        {CHANNEL_CONTROLS[1].nodesList, ParamID(NODES_RGB + 1), ParamID(NODES_RGB_INCLUDE + 1)},
        {CHANNEL_CONTROLS[2].nodesList, ParamID(NODES_RGB + 2), ParamID(NODES_RGB_INCLUDE + 2)}};
    /// The mode last applied per open rollout (-1 before the first paint).
    std::map<HWND, int> m_applied;
};

constexpr int TEXMAP_INCLUDE_EXCLUDE = 3268;

/// The texmap rollout: the "Include/Exclude..." caption and its editor.
class TexmapReDlgProc final : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        // Without a block there is nothing to show or edit, so no message goes further.
        if (!block) {
            return 0;
        }
        if (message == WM_PAINT) {
            setButtonText(window, TEXMAP_INCLUDE_EXCLUDE, getExclusionListLabel(block, EXCLUDED_OBJECTS, INCLUDE_MODE));
        } else if (message == WM_COMMAND && LOWORD(wParam) == TEXMAP_INCLUDE_EXCLUDE && HIWORD(wParam) == BN_CLICKED) {
            editExclusionList(block, EXCLUDED_OBJECTS, INCLUDE_MODE);
            // The redraw is asked for whatever the editor's outcome was, and the caption below is
            // set at once, without waiting for the paint.
            if (block->GetDesc()) {
                block->GetDesc()->InvalidateUI();
            }
            setButtonText(window, TEXMAP_INCLUDE_EXCLUDE, getExclusionListLabel(block, EXCLUDED_OBJECTS, INCLUDE_MODE));
        }
        return 0;
    }
    void DeleteThis() override {}
};

// The rollouts made below keep the address of their procedure, so these objects have to last as
// long as the class entries do.
MaskDlgProc g_maskDlgProc;
TexmapReDlgProc g_texmapReDlgProc;

} // namespace

// Builds the rows and ties each to its control by the same tables that lay out the rollout and
// that the dialog procedure uses. The rows go object ids first, then material ids, then node
// lists, each with the monochrome one before the three channels.
ElementClassEntry maskElementEntry() {
    using namespace ParamDecl;
    // An integer row from 0 up to high with the default 0. The spinner is again the edit's id plus
    // 1, as in conditionRows; the two have to agree or the row would be bound to a control that
    // does not exist.
    const auto count = [](ParamID id, const char16_t* name, int high, int edit, const char16_t* display) {
        return intSpinner(id, name, 0, 0, high, edit, edit + 1, display, P_ANIMATABLE, 1.f);
    };
    // The row's own control is the "+" button, which adds a node; the list button beside it
    // belongs to the dialog procedure. The accessor makes an added node show up in the caption.
    const auto nodes = [](ParamID id, const char16_t* name, int addButton, const char16_t* display) {
        return nodeList(id, name, addButton, display, &g_maskAccessor);
    };
    // The control id 0 means that no check box in the rollout shows this switch; the
    // include/exclude editor sets it. The default is true, so a new mask's lists read as included,
    // while the texmap element starts with excluded.
    const auto includeMode = [](ParamID id, const char16_t* name, const char16_t* display) {
        return withAccessor(checkbox(id, name, true, 0, display, 0x21), g_maskAccessor);
    };
    std::vector<ParamDef> rows = {
        radio(MODE, u"mode", 0, 0, 1, {3260, 3261}, {0, 1}, u"mode"),
        listBox(OPERATION, u"operation", 0, 0, 1, 3250, {{u"Union (OR)", 0}, {u"Intersection (AND)", 1}},
                u"multipleConditionsMixing"),
        count(OBJECT_MONO, u"objectMono", 9001, MONO_CONTROLS.objectEdit, u"monoObjectGBuffer"),
        checkbox(OBJECT_MONO_ON, u"objectMonoOn", false, MONO_CONTROLS.objectOn, u"monoObjectGBufferUse"),
    };
    // A channel's rows are named after it: "objectR", "objectROn", "rObjectGBuffer", ...
    const auto name = [](const char16_t* head, int c, const char16_t* tail = u"") {
        const char16_t* channels[] = {u"R", u"G", u"B"};
        return std::u16string(head) + channels[c] + tail;
    };
    const auto display = [](int c, const char16_t* tail) {
        const char16_t* channels[] = {u"r", u"g", u"b"};
        return std::u16string(channels[c]) + tail;
    };
    // For green (c = 1) this adds row 501, "objectG", with edit 3238 and the display name
    // "gObjectGBuffer", and row 511, "objectGOn", with check box 3240.
    for (int c = 0; c < 3; ++c) {
        const ConditionControls& k = CHANNEL_CONTROLS[c];
        rows.push_back(count(ParamID(OBJECT_RGB + c), name(u"object", c).c_str(), 9001, k.objectEdit,
                             display(c, u"ObjectGBuffer").c_str()));
        rows.push_back(checkbox(ParamID(OBJECT_RGB_ON + c), name(u"object", c, u"On").c_str(), false, k.objectOn,
                                display(c, u"ObjectGBufferUse").c_str()));
    }
    rows.push_back(count(MATERIAL_MONO, u"materialMono", 9999, MONO_CONTROLS.materialEdit, u"monoMaterialGBuffer"));
    rows.push_back(
        checkbox(MATERIAL_MONO_ON, u"materialMonoOn", false, MONO_CONTROLS.materialOn, u"monoMaterialGBufferUse"));
    // Material ids reach 9999 where object ids stop at 9001. For blue (c = 2) the rows are 522,
    // "materialB", with edit 3223, and 532, "materialBOn", with check box 3225.
    for (int c = 0; c < 3; ++c) {
        const ConditionControls& k = CHANNEL_CONTROLS[c];
        rows.push_back(count(ParamID(MATERIAL_RGB + c), name(u"material", c).c_str(), 9999, k.materialEdit,
                             display(c, u"MaterialGBuffer").c_str()));
        rows.push_back(checkbox(ParamID(MATERIAL_RGB_ON + c), name(u"material", c, u"On").c_str(), false,
                                k.materialOn, display(c, u"MaterialGBufferUse").c_str()));
    }
    rows.push_back(nodes(NODES_MONO, u"nodesMono", MONO_CONTROLS.nodesAdd, u"monoManualSelection"));
    rows.push_back(checkbox(NODES_MONO_ON, u"nodesMonoOn", false, MONO_CONTROLS.nodesOn, u"monoManualSelectionUse"));
    rows.push_back(includeMode(NODES_MONO_INCLUDE, u"nodesMonoIncludeMod", u"monoManualSelectionIncludeMode"));
    // Three rows per channel: the nodes, the switch that puts them to use and the include mode.
    // For green these are 541, 551 and 561; the first two have controls, the third does not.
    for (int c = 0; c < 3; ++c) {
        const ConditionControls& k = CHANNEL_CONTROLS[c];
        rows.push_back(nodes(ParamID(NODES_RGB + c), name(u"nodes", c).c_str(), k.nodesAdd,
                             display(c, u"ManualSelection").c_str()));
        rows.push_back(checkbox(ParamID(NODES_RGB_ON + c), name(u"nodes", c, u"On").c_str(), false, k.nodesOn,
                                display(c, u"ManualSelectionUse").c_str()));
        rows.push_back(includeMode(ParamID(NODES_RGB_INCLUDE + c), name(u"nodes", c, u"IncludeMod").c_str(),
                                   display(c, u"ManualSelectionIncludeMode").c_str()));
    }
    // Mask and texmap elements share the core's element type, as both give the core a map to
    // evaluate; the class id and the class name keep them apart in the host.
    return catalogueEntry<MaskElement>({Class_ID(0x65ad627c, 0x68853451), u"VxMasking_Mask", u"texmap", u"maskPb",
                                        u"Mask PB"},
                                       rows, {3318, u"Velmix Mask element", maskRows(), &g_maskDlgProc});
}

// The list and its include switch carry the accessor, so both kinds of change renew the caption.
// The include switch has no control of its own and starts as false: an empty list then excludes
// nothing and the map applies to all nodes.
ElementClassEntry texmapElementEntry() {
    using namespace ParamDecl;
    const std::vector<ParamDef> rows = {
        mapButton(TEXMAP, u"texmap", -1, 3270, u"texmap"),
        nodeList(EXCLUDED_OBJECTS, u"excludedObjects", 3266, u"excludedObjects", &g_texmapAccessor),
        withAccessor(checkbox(INCLUDE_MODE, u"includeMode", false, 0, u"includeMode", 0x21), g_texmapAccessor),
        checkbox(OVERRIDE_BACKGROUND, u"overrideBackground", false, 3291, u"overrideBackgroundEnable"),
        swatch(OVERRIDE_BACKGROUND_COLOR, u"overrideBackgroundColor", 0.f, 0.f, 0.f, 3061, u"overrideBackgroundColor"),
    };
    namespace R = DialogRows;
    // The ids here have to match those in the rows above, which bind 3270, 3266, 3291 and 3061.
    // The include/exclude button belongs to no row; TexmapReDlgProc answers its clicks and writes
    // its caption.
    std::vector<R::Row> controls = {
        R::line({R::label(u"Texmap:", 40), R::button(3270, u"None", 200)}),
        R::line({R::button(TEXMAP_INCLUDE_EXCLUDE, u"Include/Exclude...", 150), R::button(3266, u"+", 14)}),
        R::line({R::check(3291, u"Override background color:", 120), R::swatch(3061, 30, 12)}),
    };
    return catalogueEntry<TexmapElement>({Class_ID(0x075ad642, 0x387596cd), u"VxTexmap", u"texmap",
                                          u"texmapElementPb", u"Paramblock texmap"},
                                         rows, {3321, u"Texmap Render Element", std::move(controls), &g_texmapReDlgProc});
}

} // namespace Velmix

/*
 * Implements an ambient occlusion texture map, which mixes an occluded and an unoccluded colour
 * (or the maps set in their place) by the occlusion found at the shaded point. The parameter block
 * holds what the user edits; Update turns it into the shader state and the cached colours, maps
 * and distance. EvalColor, EvalMono and exportMap read only those cached values, so Update or
 * copyCache has to fill them first. The dialog template and the parameter block are built
 * separately and meet only through the shared control ids, so a control changed in one has to be
 * changed in the other.
 */
#include "hostutils/AoTex/AoTex.h"

#include "base/common/Exception.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/ExcludedNodes.h"
#include "core/api/IShadeContext.h"
#include "host/materials/ShadeContext.h"
#include "host/ui/CustomControls.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/LightMtl/LightMtl.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/EnumNames.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/contract/PluginContract.h"
#include "hostutils/contract/RenderShadePoint.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace Velmix {

namespace {

using namespace Host;
using C = AoTex;

constexpr int CLASS_INDEX = 5;
constexpr int BLOCK_VERSION = 1983712;

TableClassDesc<AoTex> g_aoTexCd(TEXMAP_CAT_3D, CLASS_INDEX);

/// Names the exclusion list on its button and edits it on a click.
class AoTexDlgProc : public ParamMap2UserDlgProc {
public:
    // Returns 0 on each path, so handled messages are not reported as consumed. The window needs
    // no state here: the list and its include flag are read from the block again each time.
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (!block) {
            return 0;
        }
        if (message == WM_PAINT) {
            // The label is rebuilt on each paint, so it follows the current list. The control
            // obtained here has to be handed back with ReleaseICustButton.
            if (ICustButton* button = GetICustButton(GetDlgItem(window, C::IDC_INCLUDE_EXCLUDE))) {
                button->SetText(exclusionListLabel(block, C::EXCLUDE_LIST, C::INCLUDE_MODE).c_str());
                ReleaseICustButton(button);
            }
        } else if (message == WM_COMMAND && LOWORD(wParam) == C::IDC_INCLUDE_EXCLUDE && HIWORD(wParam) == BN_CLICKED) {
            editExclusionList(block, C::EXCLUDE_LIST, C::INCLUDE_MODE);
            // Causes the repaint in which the WM_PAINT branch gives the button its new label.
            map->Invalidate();
        }
        return 0;
    }
    // Empty because the one instance is the static g_dlgProc, which is not on the heap and serves
    // each dialog of this class.
    void DeleteThis() override {}
};

AoTexDlgProc g_dlgProc;

// Describes the rollout's controls and registers them under C::TEMPLATE, the id that the block's
// rollout refers to. The control ids used here are the ones AoTexBlock binds to parameters.
void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 216;
    t.title = u"Velmix Ambient Occlusion Texmap";
    using namespace DialogRows;
    std::vector<Row> rows;
    // One row for each value that a map can replace or scale. A spinOrButton of 0 marks a colour
    // row: the loop below then builds a swatch from swatchOrEdit, and otherwise an edit field with
    // its spinner.
    const struct {
        const char16_t* label;
        int swatchOrEdit, spinOrButton, button, on;
    } slots[] = {
        {u"Occluded color:", C::IDC_COLOR_OCCLUDED, 0, C::IDC_TEXMAP_OCCLUDED, C::IDC_TEXMAP_OCCLUDED_ON},
        {u"Unoccluded color:", C::IDC_COLOR_UNOCCLUDED, 0, C::IDC_TEXMAP_UNOCCLUDED, C::IDC_TEXMAP_UNOCCLUDED_ON},
        {u"Max distance:", C::IDC_DISTANCE_EDIT, C::IDC_DISTANCE_SPIN, C::IDC_TEXMAP_DISTANCE,
         C::IDC_TEXMAP_DISTANCE_ON},
    };
    for (const auto& slot : slots) {
        rows.push_back(
            line({label(slot.label, 64),
                  slot.spinOrButton ? spinner(slot.swatchOrEdit, slot.spinOrButton) : swatch(slot.swatchOrEdit, 41),
                  mapButton(slot.button), check(slot.on, u"", 10)}));
    }
    rows.push_back(line({label(u"Color spread:", 64), spinner(C::IDC_SPREAD_EDIT, C::IDC_SPREAD_SPIN),
                         label(u"Max samples:", 50), spinner(C::IDC_SAMPLES_EDIT, C::IDC_SAMPLES_SPIN)}));
    rows.push_back(
        line({label(u"Ray directionality:", 64), spinner(C::IDC_DIRECTIONALITY_EDIT, C::IDC_DIRECTIONALITY_SPIN),
              space(4), check(C::IDC_INVERT, u"Invert normals")}));
    rows.push_back(line({label(u"Direction offsets:")}));
    rows.push_back(line({label(u"X:", 10), spinner(C::IDC_OFFSET_X_EDIT, C::IDC_OFFSET_X_SPIN), space(12),
                         label(u"Y:", 10), spinner(C::IDC_OFFSET_Y_EDIT, C::IDC_OFFSET_Y_SPIN), space(12),
                         label(u"Z:", 10), spinner(C::IDC_OFFSET_Z_EDIT, C::IDC_OFFSET_Z_SPIN)}));
    // WS_GROUP on the first radio button starts the group in which the four buttons exclude each
    // other. Their order on screen differs from the order of their stored values, which AoTexBlock
    // assigns by control id.
    rows.push_back(
        group(u"Excludes",
              {line({column(130, {line({radio(C::IDC_NO_EXCLUDES, u"No excludes", 0, WS_GROUP)}),
                                  line({radio(C::IDC_USE_LIST, u"Use exclude list:")}),
                                  line({radio(C::IDC_SAME_ONLY, u"Only the same object occludes")}),
                                  line({radio(C::IDC_OTHER_ONLY, u"Only other objects occlude")})}),
                     column(0, {line({}, 10), line({button(C::IDC_INCLUDE_EXCLUDE, u"[Include/exclude...]")})})})}));
    LayOut(t, rows);
    RegisterDialogTemplate(utilitiesModule(), t);
}

using MtlParams::intSpinner;

// Declares the parameters with their defaults, ranges and controls. The ranges matter to Update,
// which computes with the values without checking them again.
struct AoTexBlock {
    ParamBlockDesc2 desc{0, u"VelmixAoPb", u"AO paramblock", &g_aoTexCd, P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION,
                         BLOCK_VERSION, 0};
    AoTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Ambient Occlusion Texmap", 0, 0, &g_dlgProc});
        desc.AddParam(swatch(C::COLOR_OCCLUDED, u"colorOccluded", 0.f, 0.f, 0.f, C::IDC_COLOR_OCCLUDED,
                             u"colorOccluded"));
        desc.AddParam(swatch(C::COLOR_UNOCCLUDED, u"colorUnoccluded", 1.f, 1.f, 1.f, C::IDC_COLOR_UNOCCLUDED,
                             u"colorUnoccluded"));
        // Default 16 samples, limited to 4..999.
        ParamDef d = intSpinner(C::SAMPLES_COUNT, u"samplesCount", 16, 4, 999, C::IDC_SAMPLES_EDIT,
                                C::IDC_SAMPLES_SPIN, u"maxSamples");
        desc.AddParam(withTooltip(d, u"How many samples to use. Higher value will render slower, but will produce "
                                     u"clean results faster. Even low value will eventually converge to a clean "
                                     u"image."));
        // The lower limit is above zero, so the distance itself is positive before a distance map
        // scales it.
        d = spinner(C::MAX_DISTANCE, u"maxDistance", TYPE_WORLD, 100.f, 0.0001f, 10000000.f, C::IDC_DISTANCE_EDIT,
                    C::IDC_DISTANCE_SPIN, u"maxDistance");
        desc.AddParam(withTooltip(d, u"Limits the maximum distance a ray travels before it is assumed it left the "
                                     u"scene. Low values make it possible to use AO even in closed environments"));
        d = spinner(C::RAY_DIRECTIONALITY, u"rayDirectionality", TYPE_FLOAT, 0.f, 0.f, 1.f,
                    C::IDC_DIRECTIONALITY_EDIT, C::IDC_DIRECTIONALITY_SPIN, u"rayDirectionality");
        desc.AddParam(withTooltip(d, u"How much will be the tested rays concentrated around the normal. With low "
                                     u"value, all directions will be considered equally. Increasing the value causes "
                                     u"the shader to be more dependent on whether the direction directly above the "
                                     u"surface is occluded or not."));
        // The sign chooses the branch of occlusionExponent: 0 gives a linear mix, a positive
        // spread an exponent below 1, a negative one an exponent above 1.
        d = spinner(C::COLOR_SPREAD, u"colorSpread", TYPE_FLOAT, 0.f, -1.f, 1.f, C::IDC_SPREAD_EDIT,
                    C::IDC_SPREAD_SPIN, u"colorSpread");
        desc.AddParam(withTooltip(d, u"Changes how rapidly does the occluded color replace the un-occluded one when "
                                     u"increasing the occlusion."));
        d = checkbox(C::INVERT, u"invert", false, C::IDC_INVERT, u"invert");
        desc.AddParam(withTooltip(d, u"Inverts the ray direction, causing the occlusion to be computed from below the "
                                     u"surface, not above."));
        // The numbers 0, 1 and 2 of the three map buttons are sub-map slots. Update fetches the
        // colour maps with GetSubTexmap(0) and GetSubTexmap(1), so the numbering has to stay in
        // step with it and with texmapSlots.
        desc.AddParam(mapButton(C::TEXMAP_OCCLUDED, u"texmapOccluded", 0, C::IDC_TEXMAP_OCCLUDED, u"texmapOccluded"));
        desc.AddParam(mapButton(C::TEXMAP_UNOCCLUDED, u"texmapUnoccluded", 1, C::IDC_TEXMAP_UNOCCLUDED,
                                u"texmapUnoccluded"));
        desc.AddParam(mapButton(C::TEXMAP_DISTANCE, u"texmapDistance", 2, C::IDC_TEXMAP_DISTANCE,
                                u"texmapMaxDistance"));
        // Has no control of its own (control id 0). The dialog procedure passes it with the node
        // list to the list editor and to the button's label.
        desc.AddParam(checkbox(C::INCLUDE_MODE, u"includeMod", false, 0, u"excludeIncludeMode",
                               P_ANIMATABLE | P_RESET_DEFAULT));
        d = MakeParam(C::EXCLUDE_LIST, u"excludeList", TYPE_INODE_TAB, PB2Value(), P_VARIABLE_SIZE);
        d.local_name = u"excludeList";
        desc.AddParam(d);
        d = MakeParam(C::EXCLUDE_MODE, u"excludeMode", TYPE_INT, IntValue(0), P_ANIMATABLE);
        d.local_name = u"excludesMode";
        d.ctrlType = TYPE_RADIO;
        // Control ids and radioValues pair up by position: "Only other objects occlude" stores 2
        // and "Only the same object occludes" stores 3. Swapping entries in one list alone would
        // change the meaning of stored values.
        d.ctrlIds = {C::IDC_NO_EXCLUDES, C::IDC_USE_LIST, C::IDC_OTHER_ONLY, C::IDC_SAME_ONLY};
        d.radioValues = {0, 1, 2, 3};
        d.hasRange = true;
        d.range_low.i = 0;
        d.range_high.i = 3;
        d.tooltip = u"Different ways to limit the effect.\r\n\r\n-\"None\" calculates full occlusion.\r\n-\"Use exclude "
                    u"list\" excludes particular selected objects.\r\n-\"Only the same object occludes\" calculates "
                    u"the occlusion only using the same object, completely ignoring all neighbouring objects.\r\n-"
                    u"\"Only other objects occlude\" is the exact opposite of the previous one.";
        desc.AddParam(d);
        desc.AddParam(checkbox(C::TEXMAP_OCCLUDED_ON, u"texmapOccludedOn", true, C::IDC_TEXMAP_OCCLUDED_ON,
                               u"texmapOccludedOn"));
        desc.AddParam(checkbox(C::TEXMAP_UNOCCLUDED_ON, u"texmapUnoccludedOn", true, C::IDC_TEXMAP_UNOCCLUDED_ON,
                               u"texmapUnoccludedOn"));
        desc.AddParam(checkbox(C::TEXMAP_DISTANCE_ON, u"texmapDistanceOn", true, C::IDC_TEXMAP_DISTANCE_ON,
                               u"texmapMaxDistanceOn"));
        // The helper describes a single number with one edit field and spinner. This parameter is
        // a point, so the default and the control list are replaced below, with one pair each for
        // X, Y and Z; the range -10..10 is kept.
        d = spinner(C::DIRECTION_OFFSETS, u"directionOffsets", TYPE_POINT3, 0.f, -10.f, 10.f, C::IDC_OFFSET_X_EDIT,
                    C::IDC_OFFSET_X_SPIN, u"directionOffsets");
        d.def = PB2Value();
        d.ctrlIds = {C::IDC_OFFSET_X_EDIT, C::IDC_OFFSET_X_SPIN, C::IDC_OFFSET_Y_EDIT,
                     C::IDC_OFFSET_Y_SPIN, C::IDC_OFFSET_Z_EDIT, C::IDC_OFFSET_Z_SPIN};
        desc.AddParam(withTooltip(d, u"Offsets the generated rays in either of the world XYZ axes. This is useful "
                                     u"e.g. when simulating wear from leaking water."));
    }
};

// Defined after g_aoTexCd and g_dlgProc, whose addresses its constructor uses: objects in one
// source file are constructed in the order of their definition.
AoTexBlock g_block;

// Linear mix of all four channels, where a is the weight of o: 1 gives o, 0 gives u. With o black,
// u white and a = 0.25 the colour channels become 0.75.
AColor blend(const AColor& o, const AColor& u, float a) {
    return AColor(o.r * a + u.r * (1.f - a), o.g * a + u.g * (1.f - a), o.b * a + u.b * (1.f - a),
                  o.a * a + u.a * (1.f - a));
}

} // namespace

ClassDescCommon* getAoTexCd() { return &g_aoTexCd; }

// The order is the slot order: occluded, unoccluded, distance.
Array<TexmapSlot> AoTexTraits::texmapSlots() {
    return {{u"Occluded color", 10, 16}, {u"Unoccluded color", 11, 17}, {u"AO Distance", 12, 18}};
}

// Turns the colour spread into the exponent applied to the occlusion. Both branches give 1 at 0,
// so the curve has no jump there, and the result is always positive. A spread of 1 gives 1/21,
// about 0.048; 0.5 gives 1/6; -0.5 gives 1.625; -1 gives 21.
float AoTex::occlusionExponent(float x) {
    return x >= 0.f ? 1.f / (20.f * x * x + 1.f) : 20.f * std::fabs(x * x * x * x * x) + 1.f;
}

// Fills the cache for time t and narrows valid to the span in which it holds. Without a parameter
// block it leaves both the cache and the interval as they are.
void AoTex::Update(TimeValue t, Interval& valid) {
    if (!pblock) {
        return;
    }
    m_shader.mixExponent = occlusionExponent(pblock->GetFloat(COLOR_SPREAD, t));
    m_shader.samples = pblock->GetInt(SAMPLES_COUNT, t);
    // The tenth power keeps the exponent small over most of the range and lets it rise steeply
    // near the end: 0 gives 0, 0.5 about 0.98, 0.9 about 348 and 1 gives 999.
    m_shader.phongExponent = std::pow(pblock->GetFloat(RAY_DIRECTIONALITY, t), 10.f) * 999.f;
    m_shader.invert = pblock->GetInt(INVERT, t) != 0;
    const Point3 offset = pblock->GetPoint3(DIRECTION_OFFSETS, t);
    m_shader.offset = Dir(offset.x, offset.y, offset.z);
    m_maxDistance = pblock->GetFloat(MAX_DISTANCE, t);
    // A map that is switched off is cached as null, the same as an empty slot, so the later code
    // tests only the pointer.
    m_distanceMap = pblock->GetInt(TEXMAP_DISTANCE_ON, 0) != 0 ? pblock->GetTexmap(TEXMAP_DISTANCE, t) : nullptr;
    const Color occluded = pblock->GetColor(COLOR_OCCLUDED, t);
    const Color unoccluded = pblock->GetColor(COLOR_UNOCCLUDED, t);
    // The block's colours have no alpha; 1 makes them opaque.
    m_colorOccluded = AColor(occluded.r, occluded.g, occluded.b, 1.f);
    m_colorUnoccluded = AColor(unoccluded.r, unoccluded.g, unoccluded.b, 1.f);
    m_occludedMap = pblock->GetInt(TEXMAP_OCCLUDED_ON, 0) != 0 ? GetSubTexmap(0) : nullptr;
    m_unoccludedMap = pblock->GetInt(TEXMAP_UNOCCLUDED_ON, 0) != 0 ? GetSubTexmap(1) : nullptr;
    // The shader's mode names what is left out, the dialog's text what remains: 2, "Only other
    // objects occlude", becomes SAME, and 3 becomes OTHER. The parameter's range 0..3 matches the
    // cases.
    switch (pblock->GetInt(EXCLUDE_MODE, t)) {
    case 0:
        m_shader.excludeMode = AoShader::LIST;
        // "No excludes" is the list mode with an empty list. Setting it also drops the nodes that
        // an earlier update loaded.
        m_shader.setExcludeList(ExcludedNodes());
        break;
    case 1: {
        m_shader.excludeMode = AoShader::LIST;
        ExcludedNodes nodes;
        loadNodeListFromParamBlock(pblock, EXCLUDE_LIST, INCLUDE_MODE, nodes);
        m_shader.setExcludeList(nodes);
        break;
    }
    case 2: m_shader.excludeMode = AoShader::SAME; break;
    case 3: m_shader.excludeMode = AoShader::OTHER; break;
    default: throw Exception(u"Internal error in AoTex (line 170)");
    }
    // Maps in use are brought to time t before they are evaluated, and each can shorten the
    // interval. Those switched off are null here and do not affect it.
    for (Texmap* map : {m_occludedMap, m_unoccludedMap, m_distanceMap}) {
        if (map) {
            map->Update(t, valid);
        }
    }
    valid &= pblock->GetValidity(t);
}

// Takes over the evaluated state of another instance without an Update. The source's map pointers
// only tell whether a map is in use; the maps themselves come from this instance's own block, so a
// copy does not evaluate through the source's maps. Without a block they are null.
void AoTex::copyCache(const AoTex& from) {
    m_shader = from.m_shader;
    m_colorOccluded = from.m_colorOccluded;
    m_colorUnoccluded = from.m_colorUnoccluded;
    m_maxDistance = from.m_maxDistance;
    m_occludedMap = from.m_occludedMap && pblock ? pblock->GetTexmap(TEXMAP_OCCLUDED, 0) : nullptr;
    m_unoccludedMap = from.m_unoccludedMap && pblock ? pblock->GetTexmap(TEXMAP_UNOCCLUDED, 0) : nullptr;
    m_distanceMap = from.m_distanceMap && pblock ? pblock->GetTexmap(TEXMAP_DISTANCE, 0) : nullptr;
}

// Computes the occlusion a and mixes the two colours with it. A result already cached for this map
// in the shade context is returned at once, which saves tracing the rays again.
AColor AoTex::EvalColor(ShadeContext& sc) {
    AColor cached;
    if (sc.GetCache(this, cached)) {
        return cached;
    }
    // Full occlusion is the fallback: with neither a render surface point nor the material editor,
    // the occluded colour is returned.
    float a = 1.f;
    if (const IShadeContext* core = renderSurfacePointOf(sc)) {
        float distance = m_maxDistance;
        if (m_distanceMap) {
            // The map scales the maximum distance and does not replace it: a map value of 0.5 with
            // a distance of 100 gives 50.
            distance *= m_distanceMap->EvalMono(sc);
        }
        a = m_shader.eval(*core, distance);
    } else if (sc.InMtlEditor()) {
        // The editor's preview traces no rays. It shows a square gradient instead, from unoccluded
        // at the centre of the UV tile to occluded at its edges, shaped by the colour spread. At
        // (0.75, 0.5) d is 0.5, and with exponent 1 so is a. Coordinates outside the tile give d
        // above 1, hence the clamp.
        const Point3 uvw = sc.UVW(0);
        const float d = std::max(std::fabs(2.f * uvw.x - 1.f), std::fabs(2.f * uvw.y - 1.f));
        a = std::clamp(std::pow(d, m_shader.mixExponent), 0.f, 1.f);
    }
    const AColor u = m_unoccludedMap ? m_unoccludedMap->EvalColor(sc) : m_colorUnoccluded;
    const AColor o = m_occludedMap ? m_occludedMap->EvalColor(sc) : m_colorOccluded;
    const AColor result = blend(o, u, a);
    sc.PutCache(this, result);
    return result;
}

// Mean of the three colour channels, without alpha: (0.9, 0.6, 0.3) gives 0.6. It goes through
// EvalColor and so shares its cache.
float AoTex::EvalMono(ShadeContext& sc) {
    const AColor c = EvalColor(sc);
    return (c.r + c.g + c.b) / 3.f;
}

// The template is registered before the base class builds the dialog, because the rollout finds it
// by its id.
ParamDlg* AoTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<AoTexTraits>::CreateParamDlg(editor, params);
}

// Writes the map as a mix: "a" is the unoccluded side, "b" the occluded one, and "amountB" holds
// the occlusion map that weighs b, matching blend. It writes the cached state, not the parameter
// block.
bool AoTex::exportMap(IResourceManager&, const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) {
    element.addAttribute(u"class", u"Mix");
    element.addChild(u"operation", u"mix");
    element.addAttribute(u"originalMapClass", u"AoTex");
    XmlWriterNode& ao = element.addChild(u"amountB").addChild(u"map");
    m_shader.exportMap(ao);
    ao.addChild(u"maxDistance", toString(m_maxDistance));
    // Children are handed out in the order unoccluded, occluded, distance.
    XmlWriterNode* distance = m_distanceMap ? &ao.addChild(u"mappedDistance").addChild(u"map") : nullptr;
    ao.addChild(u"excludeMode", aoExcludeModeName(m_shader.excludeMode));
    const ExcludedList& list = m_shader.getExcludeList();
    // The nodes are written only in list mode. SAME and OTHER leave the shader's earlier list in
    // place, so the mode has to be tested as well as the list.
    if (m_shader.excludeMode == AoShader::LIST && list.isInForce()) {
        XmlWriterNode& nodes = ao.addChild(u"includeExclude");
        for (const void* node : list.nodes) {
            char text[32];
            // A node is identified by its address as 16 upper-case hexadecimal digits, padded with
            // zeros: 0x1A2B becomes 0000000000001A2B. With the terminator that takes 17 of the 32
            // characters.
            std::snprintf(text, sizeof(text), "%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(node));
            nodes.addChild(list.included ? u"included" : u"excluded", String(text));
        }
    }
    exportChild(m_unoccludedMap, Rgb(m_colorUnoccluded.r, m_colorUnoccluded.g, m_colorUnoccluded.b),
                element.addChild(u"a").addChild(u"map"));
    exportChild(m_occludedMap, Rgb(m_colorOccluded.r, m_colorOccluded.g, m_colorOccluded.b),
                element.addChild(u"b").addChild(u"map"));
    // The element was created earlier to keep its place before excludeMode; its content is filled
    // in last to keep the order of the children.
    if (distance) {
        exportChild(m_distanceMap, Rgb(0.f, 0.f, 0.f), *distance);
    }
    return true;
}

} // namespace Velmix

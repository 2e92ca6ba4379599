// The renderer's render elements in class-list order: each element class (what it tells the core
// about itself, reading its block by its rows' ParamIDs) and its catalogue row (names, rows with
// their controls, rollout). The mask and texmap elements are in MaskTexmapElements.cpp.

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/system/SystemInfo.h"
#include "core/api/ICore.h"
#include "core/api/IShadeContext.h"
#include "core/api/RenderElementData.h"
#include "core/api/TextShader.h"
#include "host/objects/BlockClass.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/ui/ParamMap2.h"
#include "hostplugin/renderElements/ElementClasses.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/ParamDecl.h"

#include <limits>
#include <vector>

namespace Velmix {

namespace {

using Host::ParamID;
using Data = RenderElementData;
// Builds one fixed list of render element classes and answers three questions from it: how many
// classes to offer, which descriptor sits at an index, and whether a class ID belongs to the list.
// Three append functions fill the list on first use, joining an element type to its names and,
// where it has them, parameter rows and a rollout. When asked for its settings, an element copies
// block values read at the frame time, or fixed choices, into RenderElementData; two elements
// attach a map that computes their colour. Parameter and control IDs tie rows, rollouts and reads
// together, and an entry's position is its class index.
constexpr float INF = std::numeric_limits<float>::infinity();

// Elements ----------------------------------------------------------------------------------

/// The elements that show fixed shading components.
enum class Preset { DIRECT, INDIRECT, REFLECT, REFRACT, TRANSLUCENCY, EMISSION, VOLUMETRICS };

// P is a compile-time constant, so an instantiation carries one fixed choice and reads nothing
// from its block. A new preset needs an enumerator, a case in the switch, an alias and a catalogue
// entry; without the case the element would compile but turn nothing on.
template <Preset P>
class PresetComponentsElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    // Only turns switches on and never clears one, so a switch that is already true in data stays
    // true beside the preset's own.
    void getAdditionalSettings(const RenderParams&, Data& data) override {
        // A scattering component has two switches, at c and at 4 + c. This holds only while the
        // core keeps the two sets four apart and in the same component order.
        const auto both = [&data](int c) {
            data.components[c] = true;
            data.components[4 + c] = true;
        };
        switch (P) {
        case Preset::DIRECT:
            // This preset is the diffuse part alone. Reflection, refraction and translucency have
            // presets of their own below, which turn on both switches of their component.
            data.components[Data::DIRECT_DIFFUSE] = true;
            break;
        case Preset::INDIRECT:
            data.components[Data::INDIRECT_DIFFUSE] = true;
            break;
        case Preset::REFLECT:
            both(COMPONENT_REFLECTION);
            break;
        case Preset::REFRACT:
            both(COMPONENT_REFRACTION);
            break;
        case Preset::TRANSLUCENCY:
            both(COMPONENT_TRANSLUCENCY);
            break;
        case Preset::EMISSION:
            data.components[Data::EMISSION] = true;
            break;
        case Preset::VOLUMETRICS:
            // The two volumetric switches are named one by one because the four-apart pairing is
            // used only for the scattering components.
            data.components[Data::VOLUMETRIC_DIRECT] = true;
            data.components[Data::VOLUMETRIC_INDIRECT] = true;
            break;
        }
    }
};

using DirectElement = PresetComponentsElement<Preset::DIRECT>;
using IndirectElement = PresetComponentsElement<Preset::INDIRECT>;
using ReflectElement = PresetComponentsElement<Preset::REFLECT>;
using RefractElement = PresetComponentsElement<Preset::REFRACT>;
using TranslucencyElement = PresetComponentsElement<Preset::TRANSLUCENCY>;
using EmissionElement = PresetComponentsElement<Preset::EMISSION>;
using VolumetricsElement = PresetComponentsElement<Preset::VOLUMETRICS>;

/// The component switches' rows in block order, each with its check box and the core's switch.
struct ComponentRow {
    // Block ID under which the switch is stored. The catalogue row declares it and
    // ComponentsElement reads it, both from this field, so they cannot drift apart.
    ParamID id;
    const char16_t* name;
    // Dialog ID of the check box. It is used twice: to bind the parameter and to place the box in
    // the rollout.
    int control;
    // Index into Data::components. It is held apart from the row's position, so the block order
    // need not match the core's order.
    int coreSwitch;
};
// Position matters here: componentRolloutRows takes rows 0 to 3 as the direct components, 4 to 7
// as the indirect ones in the same order, 8 as emission, and 9 and 10 as volumetrics. Control IDs
// do not follow the position (row 4 is 3078, after 3077 went to row 8), so look them up rather
// than compute them. If the core's count grew without a new row here, the array would end in a
// zeroed row with a null name.
constexpr ComponentRow COMPONENT_ROWS[Data::COMPONENT_SWITCH_COUNT] = {
    {610, u"addDirectDiffuse", 3073, Data::DIRECT_DIFFUSE},
    {611, u"addDirectReflect", 3074, Data::DIRECT_REFLECT},
    {612, u"addDirectRefract", 3075, Data::DIRECT_REFRACT},
    {613, u"addDirectTranslucency", 3076, Data::DIRECT_TRANSLUCENCY},
    {614, u"addIndirectDiffuse", 3078, Data::INDIRECT_DIFFUSE},
    {615, u"addIndirectReflect", 3079, Data::INDIRECT_REFLECT},
    {616, u"addIndirectRefract", 3080, Data::INDIRECT_REFRACT},
    {617, u"addIndirectTranslucency", 3081, Data::INDIRECT_TRANSLUCENCY},
    {618, u"addEmission", 3077, Data::EMISSION},
    {619, u"addDirectVolumetrics", 3449, Data::VOLUMETRIC_DIRECT},
    {620, u"addIndirectVolumetrics", 3450, Data::VOLUMETRIC_INDIRECT},
};

// Unlike the presets, this writes both true and false, so the block decides each switch in the
// table whatever data held before.
class ComponentsElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        for (const ComponentRow& row : COMPONENT_ROWS) {
            // Any non-zero integer counts as on. The value is read at the frame's time, so an
            // animated switch can differ between frames.
            data.components[row.coreSwitch] = m_block->GetInt(row.id, params.frameTime) != 0;
        }
    }
};

class IdElement : public VelmixRenderElement {
public:
    // The catalogue row uses this same enumerator, so the declared parameter and the one read here
    // stay the same. The other elements with parameters of their own follow the same pattern.
    enum Param : ParamID { WHAT = 600 };
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        // The stored number goes to the core untranslated, so the values listed in the catalogue's
        // radio row must be the numbers the core expects.
        data.idMode = m_block->GetInt(WHAT, params.frameTime);
    }
};

/// The ID rollout: "Source node ID" only in a development environment.
class IdDlgProc final : public Host::ParamMap2UserDlgProc {
public:
    // Public because the catalogue uses it twice, in the radio row and in the choice label, and
    // the ID must match the button hidden below.
    static constexpr int SOURCE_NODE_BUTTON = 3139;
    Host::INT_PTR DlgProc(Host::TimeValue, Host::IParamMap2*, Host::HWND window, Host::UINT message, Host::WPARAM,
                          Host::LPARAM) override {
        // The button is hidden once, when the dialog is created. Only the button goes: a block
        // that already holds value 4 keeps it, and IdElement still passes it on.
        if (message == Host::WM_INITDIALOG && !Utils::isDevelopmentEnviro()) {
            Host::ShowWindow(Host::GetDlgItem(window, SOURCE_NODE_BUTTON), Host::SW_HIDE);
        }
        return 0;
    }
    // Does nothing because the one instance is a namespace-scope object, not a heap allocation.
    // Deleting it here would be undefined behaviour.
    void DeleteThis() override {}
};

class UvwCoordinatesElement : public VelmixRenderElement {
public:
    enum Param : ParamID { CHANNEL = 202 };
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        // No range check is made here; the limits of 1 to 99 come from the spinner row in the
        // catalogue.
        data.mapChannel = m_block->GetInt(CHANNEL, params.frameTime);
    }
};

// Both normals entries share this class and the same u"Normals" name, so this flag is what
// distinguishes them in the settings.
template <bool shading>
class NormalsElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams&, Data& data) override { data.shadingNormals = shading; }
};
using NormalsShadingElement = NormalsElement<true>;
using NormalsGeometryElement = NormalsElement<false>;

class SourceColorElement : public VelmixRenderElement {
public:
    enum Param : ParamID { WHICH = 605 };
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        // The radio row offers values 0 to 4, so narrowing to eight bits loses nothing.
        data.sourceComponent = std::uint8_t(m_block->GetInt(WHICH, params.frameTime));
    }
};

class RawComponentElement : public VelmixRenderElement {
public:
    enum Param : ParamID { WHICH = 607 };
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        // The mask keeps the low eight bits, which the cast would do as well. The values offered,
        // 0 to 3, pass unchanged.
        data.rawComponent = std::uint8_t(m_block->GetInt(WHICH, params.frameTime) & 0xff);
    }
};

class BeautyElement : public VelmixRenderElement {
public:
    enum Param : ParamID { BLEND = 700 };
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        // The spinner row limits this to 0 to 1, and its default of 0 is what an untouched element
        // passes on.
        data.virtualBlend = m_block->GetFloat(BLEND, params.frameTime);
    }
};

class SamplingFocusElement : public VelmixRenderElement {
public:
    enum Param : ParamID { INTENSITY = 701 };
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        // The spinner's lower limit is 0.001, so a value set through it stays above zero.
        data.focusScale = m_block->GetFloat(INTENSITY, params.frameTime);
    }
};

class ZDepthElement : public VelmixRenderElement {
public:
    enum Param : ParamID {
        USE_CAMERA_RANGE = 198,
        CLIPPING = 199,
        MIN_Z = 200,
        MAX_Z = 201,
        MISS_DEPTH = 1203,
        USE_MISS_DEPTH = 1204,
    };
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        const Host::TimeValue t = params.frameTime;
        // The typed range is written first and acts as the fallback. The camera block below
        // replaces it only when all of its conditions hold.
        data.depthMin = m_block->GetFloat(MIN_Z, t);
        data.depthMax = m_block->GetFloat(MAX_Z, t);
        data.depthClamp = m_block->GetInt(CLIPPING, t) != 0;
        // The distance is passed even when the override is off; useMissDepth tells the core
        // whether it counts.
        data.missDepth = m_block->GetFloat(MISS_DEPTH, t);
        data.useMissDepth = m_block->GetInt(USE_MISS_DEPTH, t) != 0;
        // The view may have no node, as the null test allows for, and then the typed range stays
        // in force although the option is on.
        if (m_block->GetInt(USE_CAMERA_RANGE, t) != 0 && params.viewNode) {
            Host::Object* object = params.viewNode->EvalWorldState(t).obj;
            // The super class test is what makes the static_cast below valid. A view through some
            // other kind of object, or a node that evaluates to none, keeps the typed range.
            if (object && object->SuperClassID() == Host::CAMERA_CLASS_ID) {
                auto* camera = static_cast<Host::CameraObject*>(object);
                camera->UpdateTargDistance(t, params.viewNode);
                // Index 0 is the near end of the camera's environment range and index 1 the far
                // end. Both are replaced together, so the range never mixes a typed limit with a
                // camera one.
                data.depthMin = camera->GetEnvRange(t, 0);
                data.depthMax = camera->GetEnvRange(t, 1);
            }
        }
    }
};

// The Z-depth rollout's spinners.
constexpr int ZDEPTH_MIN_EDIT = 3264, ZDEPTH_MAX_EDIT = 3262, ZDEPTH_MISS_EDIT = 3267, ZDEPTH_MISS_SPIN = 3269;

/// The Z-depth rollout: the range spinners follow "useCameraEnvironmentRange", the distance
/// spinner "overrideEnviroDistance".
class ZDepthDlgProc final : public Host::ParamMap2UserDlgProc {
public:
    // Keeps no state between calls: it reads the block afresh, so one instance can serve any
    // number of open rollouts.
    Host::INT_PTR DlgProc(Host::TimeValue t, Host::IParamMap2* map, Host::HWND window, Host::UINT message, Host::WPARAM,
                          Host::LPARAM) override {
        Host::IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        // The spinners are refreshed on paint rather than at creation, so they catch up with the
        // block whenever the rollout is redrawn. A map that is null or has no block leaves them as
        // they are.
        if (message == Host::WM_PAINT && block) {
            const bool cameraRange = block->GetInt(ZDepthElement::USE_CAMERA_RANGE, t) != 0;
            // For the two range fields the spinner ID is the edit ID plus one, for example 3264
            // and 3265. The miss distance breaks that pattern with 3267 and 3269, hence its own
            // spinner constant.
            ElementUi::enableSpinner(window, ZDEPTH_MIN_EDIT + 1, !cameraRange);
            ElementUi::enableSpinner(window, ZDEPTH_MAX_EDIT + 1, !cameraRange);
            ElementUi::enableSpinner(window, ZDEPTH_MISS_SPIN, block->GetInt(ZDepthElement::USE_MISS_DEPTH, t) != 0);
        }
        return 0;
    }
    // Empty for the same reason as in IdDlgProc: the object has static lifetime.
    void DeleteThis() override {}
};

class VelocityElement : public VelmixRenderElement {
public:
    enum Param : ParamID { MULTIPLIER = 70, OFFSET = 71, MODE = 72 };
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        const Host::TimeValue t = params.frameTime;
        // The block is read only when the renderer reports velocity without blur. The early return
        // keeps the type name and skips the warning.
        if (params.velocityWithoutBlur) {
            data.velocityScale = m_block->GetFloat(MULTIPLIER, t);
            data.velocityOffset = m_block->GetFloat(OFFSET, t);
            // Mode 1 is "Camera" in the catalogue's list and gives true; mode 0, "World", gives
            // false.
            data.velocityScreenSpace = m_block->GetInt(MODE, t) == 1;
            return;
        }
        // With blur active the type name is replaced by a default-built string, and scale, offset
        // and space are left as they came in.
        data.typeName = String();
        // Interactive rendering stays silent; only the message depends on this test, as the type
        // name has already been replaced.
        if (!params.interactive) {
            logWarning(42,
                       "Velocity render element cannot be combined with motion blur effect. The render element will "
                       "not be shown until motion blur is disabled.",
                       LogAttachment(), 0);
        }
    }
};

/// The node's wire colour (or a scattered instance's colour) at surface hits.
class WireColorTexmap final : public ElementMap {
public:
    WireColorTexmap() : ElementMap(u"WireColorTexmap") {}

protected:
    Rgb elementColor(const IShadeContext& ctx) const override {
        // dynamic_cast turns a null pointer or another kind of instance data into null, so a miss,
        // a hit without data and a hit with foreign data all end as black.
        const auto* data = isSurfaceHit(ctx) ? dynamic_cast<const MaxInstanceData*>(ctx.getInstanceData()) : nullptr;
        return data ? Rgb(data->instanceColor[0], data->instanceColor[1], data->instanceColor[2]) : Rgb(0.f, 0.f, 0.f);
    }
};

class WireColorElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams&, Data& data) override {
        // Set to true here, while DrDebugElement sets it to false. The map itself returns black
        // wherever there is no surface hit.
        data.missUsesColor = true;
        // A new map is made on each call and the shared pointer in data owns it, so the element
        // keeps no reference to clean up.
        data.map = SharedPtr<Abstract::Map>(new WireColorTexmap());
    }
};

/// The rendering computer's name and the core's version as a watermark over the whole image.
class TextTexmap final : public Abstract::Map {
public:
    // The text is put together once, so it names the computer on which this object is constructed,
    // and evaluation only draws the finished string.
    TextTexmap() { m_shader.setText("Computer: " + getComputerName() + ", Velmix " + ICore::getLibVersion()); }
    Rgb evalColor(const IShadeContext& ctx, void*, float& alpha) const override {
        alpha = 1.f;
        return m_shader.eval(ctx);
    }
    // The map serves colour lookups only. A scalar or bump query means it was plugged in where it
    // does not belong, so both stop instead of returning an invented value.
    float evalMono(const IShadeContext&, void*, float&) const override { VELMIX_STOP(); }
    Dir evalBump(const IShadeContext&, void*) const override { VELMIX_STOP(); }
    bool exportXml(IResourceManager&, XmlWriterNode& node) const override {
        m_shader.exportXml(node);
        return true;
    }
    String getName() const override { return "DrDebugTexmap"; }

private:
    TextShader m_shader;
};

class DrDebugElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams&, Data& data) override {
        data.missUsesColor = false;
        // The map must be constructed here, on the rendering computer, for the watermark to carry
        // that computer's name.
        data.map = SharedPtr<Abstract::Map>(new TextTexmap());
    }
};

/// The components rollout: a table of direct and indirect check boxes under the component heads,
/// each column's direct box before its indirect one, and the emission and volumetrics boxes.
std::vector<DialogRows::Row> componentRolloutRows() {
    namespace R = DialogRows;
    // The blank cell is as wide as the "Direct" and "Indirect" column in the table, 36, so the
    // heads start above the first column of boxes.
    std::vector<R::Cell> heads = {R::space(36)};
    std::vector<R::Cell> table = {
        R::column(36, {R::line({R::label(u"Direct", 36)}), R::line({R::label(u"Indirect", 36)})})};
    // The order must match rows 0 to 3 of COMPONENT_ROWS, since the same index picks both the head
    // and the boxes under it.
    const Host::MCHAR* names[] = {u"Diffuse", u"Reflect", u"Refract", u"Translucency"};
    for (int c = 0; c < 4; ++c) {
        heads.push_back(R::label(names[c], 50));
        // For c = 1 this places control 3074 (direct reflect) above 3079 (indirect reflect, row
        // 5). The boxes have no text of their own, so the head and the side label are all that
        // names them.
        table.push_back(R::column(50, {R::line({R::space(10), R::check(COMPONENT_ROWS[c].control, u"", 12)}),
                                       R::line({R::space(10), R::check(COMPONENT_ROWS[4 + c].control, u"", 12)})}));
    }
    // Rows 8 to 10 have no direct and indirect pair and stand below the group as labelled lines.
    return {R::group(u"Include material components", {R::line(std::move(heads)), R::line(std::move(table))}),
            R::line({R::check(COMPONENT_ROWS[8].control, u"Include Emission")}),
            R::line({R::check(COMPONENT_ROWS[9].control, u"Direct volumetrics")}),
            R::line({R::check(COMPONENT_ROWS[10].control, u"Indirect volumetrics")})};
}

// The class list -----------------------------------------------------------------------------

IdDlgProc g_idDlgProc;
// The catalogue's rollouts take the addresses of these two objects, so they must live as long as
// the list does.
ZDepthDlgProc g_zDepthDlgProc;

// The lighting components, the masks and the texmap element.
void appendComponentsAndMasks(std::vector<ElementClassEntry>& list) {
    using namespace ParamDecl;
    using Host::Class_ID;
    using Host::TYPE_FLOAT;
    using Host::TYPE_WORLD;
    namespace R = DialogRows;
    // The order of the push_back calls sets the class indices. The seven preset entries share the
    // name u"components", so their switches, class IDs and display names tell them apart.
    list.push_back(catalogueEntry<DirectElement>(
        {Class_ID(0x65cc627c, 0x68029ed1), u"VxESSENTIAL_Direct", u"components", u"directPb", u"DirectPb"}));
    list.push_back(catalogueEntry<IndirectElement>({Class_ID(0x65cc637c, 0x680a5ed1), u"VxESSENTIAL_Indirect",
                                                    u"components", u"indirectPb", u"Indirect lighting pb"}));
    list.push_back(catalogueEntry<ReflectElement>(
        {Class_ID(0x65cc657c, 0x68eeeed1), u"VxESSENTIAL_Reflect", u"components", u"reflectPb", u"Reflection pb"}));
    list.push_back(catalogueEntry<RefractElement>(
        {Class_ID(0x65cc677c, 0x6802ffd1), u"VxESSENTIAL_Refract", u"components", u"refractPb", u"Refraction PB"}));
    list.push_back(catalogueEntry<TranslucencyElement>({Class_ID(0x65cc627c, 0x68a25ed1), u"VxESSENTIAL_Translucency",
                                                        u"components", u"translucencyPb", u"Translucency PB"}));
    list.push_back(catalogueEntry<EmissionElement>(
        {Class_ID(0x655da27c, 0x680d5ed1), u"VxESSENTIAL_Emission", u"components", u"EmissionPb", u"Emission PB"}));
    // Class IDs are compared as a pair. Many entries share the first half 0x65cc627c and differ
    // only in the second, so a new entry needs a pair not yet in the list.
    list.push_back(catalogueEntry<WireColorElement>(
        {Class_ID(0x65cc627c, 0x68025ed1), u"VxMasking_WireColor", u"texmap", u"wireColorPb", u"Wire color PB"}));
    // Controls and values match by position, while the choices are shown in another order. The
    // default 2 selects control 3136, "Instance ID"; 3137, "Material ID", is listed second but
    // stores 3.
    list.push_back(catalogueEntry<IdElement>(
        {Class_ID(0x065cdedc, 0x87525ee1), u"VxMasking_ID", u"id", u"idPb", u"ID PB"},
        {radio(IdElement::WHAT, u"what", 2, 0, 4, {3138, 3135, 3136, 3137, IdDlgProc::SOURCE_NODE_BUTTON},
               {0, 1, 2, 3, 4}, u"whatIdToDisplay")},
        {3317, u"Masking by ID",
         choiceRows(u"What ID to display:", {{3138, u"Primitive ID"},
                                              {3137, u"Material ID"},
                                              {3136, u"Instance ID"},
                                              {3135, u"Geometry group ID"},
                                              {IdDlgProc::SOURCE_NODE_BUTTON, u"Source node ID"}}),
         &g_idDlgProc}));
    // The entry arrives complete, but its place in the sequence is decided here, as for the texmap
    // entry at the end.
    list.push_back(maskElementEntry());
    // The base class is used directly because this element has no settings of its own to pass.
    list.push_back(catalogueEntry<VelmixRenderElement>(
        {Class_ID(0x8566687c, 0x123137c1), u"VxShading_Alpha", u"alpha", u"alphaPb", u"Alpha render element PB"}));
    {
        std::vector<Host::ParamDef> rows;
        for (const ComponentRow& row : COMPONENT_ROWS) {
            // Every switch defaults to on, so a new element starts with all components included. A
            // row added to the table gets its parameter here, but its check box must still be
            // placed in componentRolloutRows.
            rows.push_back(checkbox(row.id, row.name, true, row.control, row.name));
        }
        list.push_back(catalogueEntry<ComponentsElement>(
            {Class_ID(0x06583736, 0x6ceceee1), u"VxShading_Components", u"Components", u"componentsPb",
             u"Components PB"},
            rows,
            {3316, u"Shading components", componentRolloutRows()}));
    }
    list.push_back(catalogueEntry<VelmixRenderElement>(
        {Class_ID(0x65cc627c, 0x68025ea1), u"VxShading_Shadows", u"shadows", u"shadowsPb", u"Shadows lighting PB"}));
    list.push_back(texmapElementEntry());
}

// Geometry and shading data, the raw components and volumetrics.
void appendGeometryAndShading(std::vector<ElementClassEntry>& list) {
    using namespace ParamDecl;
    using Host::Class_ID;
    using Host::TYPE_FLOAT;
    using Host::TYPE_WORLD;
    namespace R = DialogRows;
    list.push_back(catalogueEntry<NormalsShadingElement>({Class_ID(0x65cc627c, 0x68025ea8),
                                                          u"VxGeometry_NormalsShading", u"Normals", u"shadingNormalPb",
                                                          u"Shading normal PB"}));
    list.push_back(catalogueEntry<NormalsGeometryElement>({Class_ID(0x65cc627d, 0x68025ea9),
                                                           u"VxGeometry_NormalsGeometry", u"Normals",
                                                           u"geometryNormalPb", u"Geometry normal PB"}));
    list.push_back(catalogueEntry<VelmixRenderElement>({Class_ID(0x65cc627c, 0x68025eb1),
                                                        u"VxGeometry_NormalsDotProduct", u"NormalsDotProduct",
                                                        u"dotProductPb", u"Dot product PB"}));
    list.push_back(catalogueEntry<VelmixRenderElement>({Class_ID(0x8543187c, 0x123557c1), u"VxGeometry_WorldPosition",
                                                        u"WorldPosition", u"worldPositionPb",
                                                        u"World Position element"}));
    // Control IDs 3398 to 3400 and the spinner IDs occur in both the rows and the rollout and must
    // agree. The range limits start at 0 and have no upper bound, while the miss distance may be
    // negative, hence its -INF lower limit.
    list.push_back(catalogueEntry<ZDepthElement>(
        {Class_ID(0x65cc627c, 0x78125ea1), u"VxGeometry_ZDepth", u"zdepth", u"zDepthPb", u"ZDepth Pb"},
        {spinner(ZDepthElement::MIN_Z, u"minZ", TYPE_WORLD, 0.f, 0.f, INF, ZDEPTH_MIN_EDIT, ZDEPTH_MIN_EDIT + 1,
                 u"minZ"),
         spinner(ZDepthElement::MAX_Z, u"maxZ", TYPE_WORLD, 100.f, 0.f, INF, ZDEPTH_MAX_EDIT, ZDEPTH_MAX_EDIT + 1,
                 u"maxZ"),
         checkbox(ZDepthElement::CLIPPING, u"clipping", true, 3398, u"clipOutput"),
         checkbox(ZDepthElement::USE_CAMERA_RANGE, u"useCameraEnvironmentRange", false, 3399,
                  u"useCameraEnvironmentRange"),
         checkbox(ZDepthElement::USE_MISS_DEPTH, u"overrideEnviroDistance", false, 3400, u"overrideEnviroDist"),
         spinner(ZDepthElement::MISS_DEPTH, u"enviroDistance", TYPE_WORLD, 1000.f, -INF, INF, ZDEPTH_MISS_EDIT,
                 ZDEPTH_MISS_SPIN, u"enviroDistance")},
        {3323,
         u"Velmix Z-depth",
         {R::line({R::check(3398, u"Clip output to 0-1 range")}),
          R::line({R::label(u"Min Z (white):", 60), R::spinner(ZDEPTH_MIN_EDIT, ZDEPTH_MIN_EDIT + 1, 49),
                   R::check(3399, u"Use camera environment range")}),
          R::line({R::label(u"Max Z (black):", 60), R::spinner(ZDEPTH_MAX_EDIT, ZDEPTH_MAX_EDIT + 1, 49)}),
          R::line({R::check(3400, u"Override enviro distance:", 100),
                   R::spinner(ZDEPTH_MISS_EDIT, ZDEPTH_MISS_SPIN, 49)})},
         &g_zDepthDlgProc}));
    // Channels run from 1 to 99 and start at 1. The parameter is animatable, which is why the
    // element reads it at the frame's time.
    list.push_back(catalogueEntry<UvwCoordinatesElement>(
        {Class_ID(0x65cc627c, 0x68d25e51), u"VxGeometry_UvwCoords", u"MapCoords", u"uvwCoordsPb", u"UvwCoords PB"},
        {intSpinner(UvwCoordinatesElement::CHANNEL, u"uvwChannel", 1, 1, 99, 3271, 3272, u"channelId",
                    Host::P_ANIMATABLE, 1.f)},
        {3322, u"Velmix UVW Coords", {R::line({R::label(u"Channel ID:", 50), R::spinner(3271, 3272, 49)})}}));
    // The stored values do not follow the display order: "Reflect" stores 2, "Refract" 3 and
    // "Translucency" 1. Sorting the two lists separately would silently change which colour a
    // saved choice shows.
    list.push_back(catalogueEntry<SourceColorElement>(
        {Class_ID(0x65cc627c, 0x68025ee1), u"VxShading_SourceColor", u"SourceColor", u"sourceColorPb",
         u"Source color PB"},
        {radio(SourceColorElement::WHICH, u"which", 0, 0, 4, {3279, 3281, 3282, 3283, 3280}, {0, 2, 3, 1, 4},
               u"whichColorToShow")},
        {3320, u"Source (Raw) Color",
         choiceRows(u"Which color/texture to show:", {{3279, u"Diffuse"},
                                                       {3281, u"Reflect"},
                                                       {3282, u"Refract"},
                                                       {3283, u"Translucency"},
                                                       {3280, u"Opacity"}})}));
    // The empty braces mean no parameter rows; they are needed to reach the rollout argument,
    // which holds explanatory text only.
    list.push_back(catalogueEntry<VelmixRenderElement>(
        {Class_ID(0x85431ddc, 0x1acdc7c1), u"VxShading_Albedo", u"albedo", u"albedoPb", u"Albedo PB"}, {},
        {3339,
         u"Albedo render element",
         {R::line({R::label(u"The element shows the total percentage of incoming light that is reflected or scattered by "
                     u"the material in any way (diffuse, reflection, refraction, translucency).",
                              0, 24)}),
          R::line({R::label(u"Objects displayed in red have very high albedo and very bright diffuse and/or translucency "
                     u"component.",
                              0, 16)}),
          R::line({R::label(u"Such materials, when applied to major portions of the scene (walls, floors, ceilings) can "
                     u"cause problems: excessive render times, noise, overall bad result with washed-up look.",
                              0, 30)})}}));
    // Numbered as in the source colour entry, with "Translucency" last on screen but stored as 1.
    list.push_back(catalogueEntry<RawComponentElement>(
        {Class_ID(0x6226845c, 0xace95ee1), u"VxShading_RawComponent", u"RawComponent", u"rawComponentPb",
         u"Raw component PB"},
        {radio(RawComponentElement::WHICH, u"which", 0, 0, 3, {3213, 3214, 3215, 3216}, {0, 2, 3, 1},
               u"whichRawLightingComponentToShow")},
        {3319, u"Raw component render element",
         choiceRows(u"Which raw lighting component to show:",
                    {{3213, u"Diffuse"}, {3214, u"Reflect"}, {3215, u"Refract"}, {3216, u"Translucency"}})}));
    list.push_back(catalogueEntry<VolumetricsElement>({Class_ID(0x65cc627c, 0x06611681), u"VxESSENTIAL_Volumetrics",
                                                       u"components", u"VolumetricsPb",
                                                       u"Volumetrics render element pb"}));
}

// Information elements, the beauty, velocity and the coordinate checks.
void appendInfoAndMotion(std::vector<ElementClassEntry>& list) {
    using namespace ParamDecl;
    using Host::Class_ID;
    using Host::TYPE_FLOAT;
    using Host::TYPE_WORLD;
    namespace R = DialogRows;
    list.push_back(catalogueEntry<DrDebugElement>({Class_ID(0x65cc6278, 0x68125ed1), u"VxInfo_NetworkRenderDebugging",
                                                   u"texmap", u"drDebugPb",
                                                   u"Distributed rendering debug element PB"}));
    list.push_back(catalogueEntry<VelmixRenderElement>(
        {Class_ID(0x8543197c, 0x7c4dfbca), u"VxInfo_RenderStamp", u"RenderStamp", u"renderStampPb", u"Render stamp"}));
    // The parameter is called beautyBlend in the block but appears as "Denoise amount" in the
    // rollout.
    list.push_back(catalogueEntry<BeautyElement>(
        {Class_ID(0x65cc627c, 0x75fc34fd), u"VxShading_Beauty", u"VirtualBeauty", u"beautyPb", u"Beauty PB"},
        {spinner(BeautyElement::BLEND, u"beautyBlend", TYPE_FLOAT, 0.f, 0.f, 1.f, 3703, 3704, u"denoiseAmount")},
        {3447, u"Beauty", {R::line({R::label(u"Denoise amount:", 60), R::spinner(3703, 3704, 49)})}}));
    list.push_back(catalogueEntry<SamplingFocusElement>(
        {Class_ID(0x65cc627c, 0x3b615958), u"VxInfo_SamplingFocus", u"SamplingFocus", u"samplingFocusPb",
         u"Sampling focus PB"},
        {spinner(SamplingFocusElement::INTENSITY, u"samplingFocusIntensity", TYPE_FLOAT, 0.3f, 0.001f, 1000.f, 3705,
                 3706, u"intensity")},
        {3448, u"Sampling focus", {R::line({R::label(u"Intensity:", 60), R::spinner(3705, 3706, 49)})}}));
    // The ID is a shared named constant, unlike the literal pairs of the other entries here.
    // Multiplier and offset are unbounded both ways, so a negative multiplier can be entered, and
    // the mode starts at 1, "Camera".
    list.push_back(catalogueEntry<VelocityElement>(
        {HostClassIds::VELOCITY_ELEMENT, u"VxGeometry_Velocity", u"velocity", u"velocityPb",
         u"Velocity Render Element PB"},
        {withTooltip(spinner(VelocityElement::MULTIPLIER, u"multiplier", TYPE_FLOAT, 1.f, -INF, INF, 3707, 3708,
                             u"Output multiplier"),
                     u"Intensity multiplier that scales the velocity globally up or down"),
         withTooltip(spinner(VelocityElement::OFFSET, u"offset", TYPE_FLOAT, 0.f, -INF, INF, 3709, 3710, u"offset"),
                     u"Constant offset added to the velocity pass. Some postprocessing tools require offset 0.5 "
                     u"to bring negative values to positive ones."),
         withTooltip(listBox(VelocityElement::MODE, u"mode", 1, 0, 1, 3711, {{u"World", 0}, {u"Camera", 1}}, u"mode"),
                     u"Velocity element mode. In 'Camera' mode the movement relative to screen is shown, with "
                     u"movement to right being red, and movement up being green. Both object and camera movement "
                     u"is taken into account. In 'World' mode the object movement in world space (XYZ represented "
                     u"as RGB) is shown. Camera movement is ignored in this mode.")},
        {3449,
         u"Velocity",
         {R::line({R::label(u"Mode:", 50), R::list(3711, 80, 60)}),
          R::line({R::label(u"Multiplier:", 50), R::spinner(3707, 3708, 49)}),
          R::line({R::label(u"Offset:", 50), R::spinner(3709, 3710, 49)})}}));
    // This entry and the next are for development only and must stay at the end. The class count
    // leaves such entries out but the indices do not close up, so one placed earlier would push an
    // ordinary class beyond the reported count.
    list.push_back(catalogueEntry<VelmixRenderElement>({Class_ID(0x65cc627c, 0x68025e41), u"VxGeometry_PrimitiveCoords",
                                                        u"PrimitiveCoords", u"primitiveCoordsPb",
                                                        u"Primitive Coords PB"},
                                                       {}, {}, true));
    list.push_back(catalogueEntry<VelmixRenderElement>({Class_ID(0x65cc627c, 0x69025ea1),
                                                        u"VxGeometry_NormalsDiscrepancy", u"NormalsDiscrepancy",
                                                        u"normalsDiscrepancyPb", u"Normals discrepancy PB"},
                                                       {}, {}, true));
}

// The three calls run in class-list order; swapping them would renumber the classes.
std::vector<ElementClassEntry> buildCatalogue() {
    std::vector<ElementClassEntry> list;
    appendComponentsAndMasks(list);
    appendGeometryAndShading(list);
    appendInfoAndMotion(list);
    return list;
}

// Built on the first call and constant afterwards. C++ makes the initialisation of a local static
// thread-safe, and as the vector never changes again, descriptor pointers taken from it stay
// valid.
const std::vector<ElementClassEntry>& catalogue() {
    static const std::vector<ElementClassEntry> list = buildCatalogue();
    return list;
}

} // namespace

// Counts the classes to offer in the present environment. If only the last two of the thirty
// entries are marked, the result is 28 outside development, and indices 0 to 27 reach exactly the
// ordinary classes.
int renderElementClassCount() {
    int count = 0;
    for (const ElementClassEntry& entry : catalogue()) {
        count += entry.developmentOnly && !Utils::isDevelopmentEnviro() ? 0 : 1;
    }
    return count;
}

// The catalogue keeps ownership of the descriptor, so the caller must not delete the result.
Host::ClassDesc* renderElementClassDesc(int index) {
    // The limit is the full list, not renderElementClassCount, so a development-only class can
    // still be fetched by index in any environment. An index outside the list stops instead of
    // returning null.
    if (index < 0 || index >= int(catalogue().size())) {
        VELMIX_STOP();
    }
    return catalogue()[std::size_t(index)].desc.get();
}

// Compares with the complete list, development-only entries included, so the answer does not
// depend on the environment.
bool isCatalogueElement(Host::Class_ID id) {
    for (const ElementClassEntry& entry : catalogue()) {
        if (entry.desc->ClassID() == id) {
            return true;
        }
    }
    return false;
}

} // namespace Velmix

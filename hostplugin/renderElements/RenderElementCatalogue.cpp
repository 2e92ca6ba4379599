// The renderer's render elements in class-list order, with their own parameter rows and what
// each tells the core about itself (the mask and texmap elements are in MaskTexmapElements.cpp).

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
#include "hostplugin/renderElements/ElementClasses.h"
#include "hostplugin/renderElements/ElementRollouts.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/HostClassIds.h"

#include <limits>
#include <vector>

namespace Velmix {

namespace {

using Host::ParamID;
using Data = RenderElementData;
constexpr float INF = std::numeric_limits<float>::infinity();

// Rows --------------------------------------------------------------------------------------

Host::ParamDef row(ParamID id, const char16_t* name, int type, const Host::PB2Value& def, const char16_t* local) {
    Host::ParamDef d = Host::MakeParam(id, name, type, def, Host::P_ANIMATABLE);
    d.local_name = local;
    return d;
}

Host::ParamDef boolRow(ParamID id, const char16_t* name, bool def, const char16_t* local) {
    return row(id, name, Host::TYPE_BOOL, Host::IntValue(def ? 1 : 0), local);
}

Host::ParamDef intRow(ParamID id, const char16_t* name, int def, int low, int high, const char16_t* local) {
    Host::ParamDef d = row(id, name, Host::TYPE_INT, Host::IntValue(def), local);
    d.hasRange = true;
    d.range_low = Host::IntValue(low);
    d.range_high = Host::IntValue(high);
    return d;
}

Host::ParamDef floatRow(ParamID id, const char16_t* name, int type, float def, float low, float high,
                        const char16_t* local) {
    Host::ParamDef d = row(id, name, type, Host::FloatValue(def), local);
    d.hasRange = true;
    d.range_low = Host::FloatValue(low);
    d.range_high = Host::FloatValue(high);
    return d;
}

// Elements ----------------------------------------------------------------------------------

/// The elements that show fixed shading components.
enum class Preset { DIRECT, INDIRECT, REFLECT, REFRACT, TRANSLUCENCY, EMISSION, VOLUMETRICS };

template <Preset P>
class PresetComponentsElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams&, Data& data) override {
        const auto both = [&data](int c) {
            data.components[c] = true;
            data.components[4 + c] = true;
        };
        switch (P) {
        case Preset::DIRECT:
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

/// Rows 610-620 in the order of the core's component switches.
constexpr ParamID COMPONENT_ROWS[Data::COMPONENT_SWITCH_COUNT] = {
    610, // direct diffuse
    613, // direct translucency
    611, // direct reflection
    612, // direct refraction
    614, // indirect diffuse
    617, // indirect translucency
    615, // indirect reflection
    616, // indirect refraction
    618, // emission
    619, // direct volumetrics
    620, // indirect volumetrics
};

class ComponentsElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        for (int i = 0; i < Data::COMPONENT_SWITCH_COUNT; ++i) {
            data.components[i] = m_block->GetInt(COMPONENT_ROWS[i], params.frameTime) != 0;
        }
    }
};

class IdElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        data.idMode = m_block->GetInt(600, params.frameTime);
    }
};

class UvwCoordinatesElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        data.mapChannel = m_block->GetInt(202, params.frameTime);
    }
};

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
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        data.sourceComponent = std::uint8_t(m_block->GetInt(605, params.frameTime));
    }
};

class RawComponentElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        data.rawComponent = std::uint8_t(m_block->GetInt(607, params.frameTime) & 0xff);
    }
};

class BeautyElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        data.virtualBlend = m_block->GetFloat(700, params.frameTime);
    }
};

class SamplingFocusElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        data.focusScale = m_block->GetFloat(701, params.frameTime);
    }
};

class ZDepthElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        const Host::TimeValue t = params.frameTime;
        data.depthMin = m_block->GetFloat(200, t);
        data.depthMax = m_block->GetFloat(201, t);
        data.depthClamp = m_block->GetInt(199, t) != 0;
        data.missDepth = m_block->GetFloat(1203, t);
        data.useMissDepth = m_block->GetInt(1204, t) != 0;
        if (m_block->GetInt(198, t) != 0 && params.viewNode) {
            Host::Object* object = params.viewNode->EvalWorldState(t).obj;
            if (object && object->SuperClassID() == Host::CAMERA_CLASS_ID) {
                auto* camera = static_cast<Host::CameraObject*>(object);
                camera->UpdateTargDistance(t, params.viewNode);
                data.depthMin = camera->GetEnvRange(t, 0);
                data.depthMax = camera->GetEnvRange(t, 1);
            }
        }
    }
};

class VelocityElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams& params, Data& data) override {
        const Host::TimeValue t = params.frameTime;
        if (params.velocityWithoutBlur) {
            data.velocityScale = m_block->GetFloat(70, t);
            data.velocityOffset = m_block->GetFloat(71, t);
            data.velocityScreenSpace = m_block->GetInt(72, t) == 1;
            return;
        }
        data.typeName = String();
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
        const auto* data = isSurfaceHit(ctx) ? dynamic_cast<const MaxInstanceData*>(ctx.getInstanceData()) : nullptr;
        return data ? Rgb(data->instanceColor[0], data->instanceColor[1], data->instanceColor[2]) : Rgb(0.f, 0.f, 0.f);
    }
};

class WireColorElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;
    void getAdditionalSettings(const RenderParams&, Data& data) override {
        data.missUsesColor = true;
        data.map = SharedPtr<Abstract::Map>(new WireColorTexmap());
    }
};

/// The rendering computer's name and the core's version as a watermark over the whole image.
class TextTexmap final : public Abstract::Map {
public:
    TextTexmap() { m_shader.setText("Computer: " + getComputerName() + ", Velmix " + ICore::getLibVersion()); }
    Rgb evalColor(const IShadeContext& ctx, void*, float& alpha) const override {
        alpha = 1.f;
        return m_shader.eval(ctx);
    }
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
        data.map = SharedPtr<Abstract::Map>(new TextTexmap());
    }
};

// The class list -----------------------------------------------------------------------------

template <typename T>
ElementClassEntry makeEntry(Host::Class_ID id, const char16_t* name, const char16_t* coreType, const char16_t* blockName,
                const char16_t* localName, std::vector<Host::ParamDef> rows = {}) {
    auto desc = std::make_unique<RenderElementClassDesc<T, false>>(id, name, coreType);
    std::unique_ptr<ElementBlock> block = makeElementBlock(*desc, blockName, localName);
    for (const Host::ParamDef& d : rows) {
        block->block().AddParam(withElementControl(blockName, d));
    }
    return ElementClassEntry{std::move(desc), std::move(block)};
}

std::vector<Host::ParamDef> componentRows() {
    const char16_t* names[] = {u"addDirectDiffuse",      u"addDirectReflect",     u"addDirectRefract",
                               u"addDirectTranslucency", u"addIndirectDiffuse",   u"addIndirectReflect",
                               u"addIndirectRefract",    u"addIndirectTranslucency", u"addEmission",
                               u"addDirectVolumetrics",  u"addIndirectVolumetrics"};
    std::vector<Host::ParamDef> rows;
    for (int i = 0; i < 11; ++i) {
        rows.push_back(boolRow(ParamID(610 + i), names[i], true, names[i]));
    }
    return rows;
}

std::vector<ElementClassEntry> buildCatalogue() {
    using Host::Class_ID;
    using Host::TYPE_FLOAT;
    using Host::TYPE_WORLD;
    std::vector<ElementClassEntry> list;
    list.push_back(makeEntry<DirectElement>(Class_ID(0x65cc627c, 0x68029ed1), u"VxESSENTIAL_Direct", u"components",
                                            u"directPb", u"DirectPb"));
    list.push_back(makeEntry<IndirectElement>(Class_ID(0x65cc637c, 0x680a5ed1), u"VxESSENTIAL_Indirect",
                                              u"components", u"indirectPb", u"Indirect lighting pb"));
    list.push_back(makeEntry<ReflectElement>(Class_ID(0x65cc657c, 0x68eeeed1), u"VxESSENTIAL_Reflect", u"components",
                                             u"reflectPb", u"Reflection pb"));
    list.push_back(makeEntry<RefractElement>(Class_ID(0x65cc677c, 0x6802ffd1), u"VxESSENTIAL_Refract", u"components",
                                             u"refractPb", u"Refraction PB"));
    list.push_back(makeEntry<TranslucencyElement>(Class_ID(0x65cc627c, 0x68a25ed1), u"VxESSENTIAL_Translucency",
                                                  u"components", u"translucencyPb", u"Translucency PB"));
    list.push_back(makeEntry<EmissionElement>(Class_ID(0x655da27c, 0x680d5ed1), u"VxESSENTIAL_Emission",
                                              u"components", u"EmissionPb", u"Emission PB"));
    list.push_back(makeEntry<WireColorElement>(Class_ID(0x65cc627c, 0x68025ed1), u"VxMasking_WireColor", u"texmap",
                                               u"wireColorPb", u"Wire color PB"));
    list.push_back(makeEntry<IdElement>(Class_ID(0x065cdedc, 0x87525ee1), u"VxMasking_ID", u"id", u"idPb", u"ID PB",
                                        {intRow(600, u"what", 2, 0, 4, u"whatIdToDisplay")}));
    list.push_back(makeMaskEntry());
    list.push_back(makeEntry<VelmixRenderElement>(Class_ID(0x8566687c, 0x123137c1), u"VxShading_Alpha", u"alpha",
                                                  u"alphaPb", u"Alpha render element PB"));
    list.push_back(makeEntry<ComponentsElement>(Class_ID(0x06583736, 0x6ceceee1), u"VxShading_Components",
                                                u"Components", u"componentsPb", u"Components PB", componentRows()));
    list.push_back(makeEntry<VelmixRenderElement>(Class_ID(0x65cc627c, 0x68025ea1), u"VxShading_Shadows",
                                                  u"shadows", u"shadowsPb", u"Shadows lighting PB"));
    list.push_back(makeTexmapEntry());
    list.push_back(makeEntry<NormalsShadingElement>(Class_ID(0x65cc627c, 0x68025ea8), u"VxGeometry_NormalsShading",
                                                    u"Normals", u"shadingNormalPb", u"Shading normal PB"));
    list.push_back(makeEntry<NormalsGeometryElement>(Class_ID(0x65cc627d, 0x68025ea9), u"VxGeometry_NormalsGeometry",
                                                     u"Normals", u"geometryNormalPb", u"Geometry normal PB"));
    list.push_back(makeEntry<VelmixRenderElement>(Class_ID(0x65cc627c, 0x68025eb1), u"VxGeometry_NormalsDotProduct",
                                                  u"NormalsDotProduct", u"dotProductPb", u"Dot product PB"));
    list.push_back(makeEntry<VelmixRenderElement>(Class_ID(0x8543187c, 0x123557c1), u"VxGeometry_WorldPosition",
                                                  u"WorldPosition", u"worldPositionPb", u"World Position element"));
    list.push_back(makeEntry<ZDepthElement>(
        Class_ID(0x65cc627c, 0x78125ea1), u"VxGeometry_ZDepth", u"zdepth", u"zDepthPb", u"ZDepth Pb",
        {floatRow(200, u"minZ", TYPE_WORLD, 0.f, 0.f, INF, u"minZ"),
         floatRow(201, u"maxZ", TYPE_WORLD, 100.f, 0.f, INF, u"maxZ"), boolRow(199, u"clipping", true, u"clipOutput"),
         boolRow(198, u"useCameraEnvironmentRange", false, u"useCameraEnvironmentRange"),
         boolRow(1204, u"overrideEnviroDistance", false, u"overrideEnviroDist"),
         floatRow(1203, u"enviroDistance", TYPE_WORLD, 1000.f, -INF, INF, u"enviroDistance")}));
    list.push_back(makeEntry<UvwCoordinatesElement>(Class_ID(0x65cc627c, 0x68d25e51), u"VxGeometry_UvwCoords",
                                                    u"MapCoords", u"uvwCoordsPb", u"UvwCoords PB",
                                                    {intRow(202, u"uvwChannel", 1, 1, 99, u"channelId")}));
    list.push_back(makeEntry<SourceColorElement>(Class_ID(0x65cc627c, 0x68025ee1), u"VxShading_SourceColor",
                                                 u"SourceColor", u"sourceColorPb", u"Source color PB",
                                                 {intRow(605, u"which", 0, 0, 4, u"whichColorToShow")}));
    list.push_back(makeEntry<VelmixRenderElement>(Class_ID(0x85431ddc, 0x1acdc7c1), u"VxShading_Albedo", u"albedo",
                                                  u"albedoPb", u"Albedo PB"));
    list.push_back(makeEntry<RawComponentElement>(Class_ID(0x6226845c, 0xace95ee1), u"VxShading_RawComponent",
                                                  u"RawComponent", u"rawComponentPb", u"Raw component PB",
                                                  {intRow(607, u"which", 0, 0, 3, u"whichRawLightingComponentToShow")}));
    list.push_back(makeEntry<VolumetricsElement>(Class_ID(0x65cc627c, 0x06611681), u"VxESSENTIAL_Volumetrics",
                                                 u"components", u"VolumetricsPb", u"Volumetrics render element pb"));
    list.push_back(makeEntry<DrDebugElement>(Class_ID(0x65cc6278, 0x68125ed1), u"VxInfo_NetworkRenderDebugging",
                                             u"texmap", u"drDebugPb", u"Distributed rendering debug element PB"));
    list.push_back(makeEntry<VelmixRenderElement>(Class_ID(0x8543197c, 0x7c4dfbca), u"VxInfo_RenderStamp",
                                                  u"RenderStamp", u"renderStampPb", u"Render stamp"));
    list.push_back(makeEntry<BeautyElement>(Class_ID(0x65cc627c, 0x75fc34fd), u"VxShading_Beauty", u"VirtualBeauty",
                                            u"beautyPb", u"Beauty PB",
                                            {floatRow(700, u"beautyBlend", TYPE_FLOAT, 0.f, 0.f, 1.f, u"denoiseAmount")}));
    list.push_back(makeEntry<SamplingFocusElement>(
        Class_ID(0x65cc627c, 0x3b615958), u"VxInfo_SamplingFocus", u"SamplingFocus", u"samplingFocusPb",
        u"Sampling focus PB", {floatRow(701, u"samplingFocusIntensity", TYPE_FLOAT, 0.3f, 0.001f, 1000.f, u"intensity")}));
    {
        Host::ParamDef multiplier = floatRow(70, u"multiplier", TYPE_FLOAT, 1.f, -INF, INF, u"Output multiplier");
        multiplier.tooltip = u"Intensity multiplier that scales the velocity globally up or down";
        Host::ParamDef offset = floatRow(71, u"offset", TYPE_FLOAT, 0.f, -INF, INF, u"offset");
        offset.tooltip = u"Constant offset added to the velocity pass. Some postprocessing tools require offset 0.5 "
                         u"to bring negative values to positive ones.";
        Host::ParamDef mode = intRow(72, u"mode", 1, 0, 1, u"mode");
        mode.tooltip = u"Velocity element mode. In 'Camera' mode the movement relative to screen is shown, with "
                       u"movement to right being red, and movement up being green. Both object and camera movement "
                       u"is taken into account. In 'World' mode the object movement in world space (XYZ represented "
                       u"as RGB) is shown. Camera movement is ignored in this mode.";
        list.push_back(makeEntry<VelocityElement>(HostClassIds::VELOCITY_ELEMENT, u"VxGeometry_Velocity", u"velocity",
                                                  u"velocityPb", u"Velocity Render Element PB",
                                                  {multiplier, offset, mode}));
    }
    list.push_back(makeEntry<VelmixRenderElement>(Class_ID(0x65cc627c, 0x68025e41), u"VxGeometry_PrimitiveCoords",
                                                  u"PrimitiveCoords", u"primitiveCoordsPb", u"Primitive Coords PB"));
    list.push_back(makeEntry<VelmixRenderElement>(Class_ID(0x65cc627c, 0x69025ea1), u"VxGeometry_NormalsDiscrepancy",
                                                  u"NormalsDiscrepancy", u"normalsDiscrepancyPb",
                                                  u"Normals discrepancy PB"));
    return list;
}

const std::vector<ElementClassEntry>& catalogue() {
    static const std::vector<ElementClassEntry> list = buildCatalogue();
    return list;
}

} // namespace

int renderElementClassCount() { return Utils::isDevelopmentEnviro() ? 30 : 28; }

Host::ClassDesc* renderElementClassDesc(int index) {
    if (index < 0 || index >= 30) {
        VELMIX_STOP();
    }
    return catalogue()[std::size_t(index)].desc.get();
}

bool isCatalogueElement(Host::Class_ID id) {
    for (const ElementClassEntry& entry : catalogue()) {
        if (entry.desc->ClassID() == id) {
            return true;
        }
    }
    return false;
}

} // namespace Velmix

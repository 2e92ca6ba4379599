// The mask element (white where a point meets conditions on object id, material id and a node
// list; one mask or three in red, green and blue) and the texmap element (any host map as an
// output, limited to or excluding a node list).

#include "core/api/ExcludedNodes.h"
#include "core/api/IShadeContext.h"
#include "core/api/RenderElementData.h"
#include "host/objects/BlockClass.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/renderElements/ElementClasses.h"
#include "hostplugin/renderElements/ElementRollouts.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <cstdint>
#include <set>

namespace Velmix {

namespace {

using Host::ParamID;

/// One monochrome condition or one colour channel.
struct MaskCondition {
    std::set<const void*> nodes;
    bool includeNodes = true;
    int materialId = -1;
    int objectId = -1;
    bool unionMode = true;

    bool inactive() const { return materialId == -1 && nodes.empty() && objectId == -1; }

    float eval(const IShadeContext& ctx) const {
        if (inactive()) {
            return 0.f;
        }
        const auto* data = dynamic_cast<const MaxInstanceData*>(ctx.getInstanceData());
        const Optional<std::int32_t> materialGBufferId = hitMaterialGBufferId(ctx);
        const bool objectMatch = objectId != -1 && data && data->objectId == objectId;
        const bool materialMatch = materialId != -1 && materialGBufferId && *materialGBufferId == materialId;
        const void* node = reinterpret_cast<const void*>(std::uintptr_t(ctx.getInstanceValue()));
        const bool nodeMatch = !nodes.empty() && (nodes.count(node) != 0) == includeNodes;
        if (unionMode) {
            return materialMatch || nodeMatch || objectMatch ? 1.f : 0.f;
        }
        if ((materialId != -1 && !materialMatch) || (!nodes.empty() && !nodeMatch) || (objectId != -1 && !objectMatch)) {
            return 0.f;
        }
        return 1.f;
    }
};

class MaskTexmap final : public ElementMap {
public:
    /// Monochrome.
    explicit MaskTexmap(MaskCondition mono) : ElementMap(u"MaskTexmap"), m_mono(std::move(mono)), m_monochrome(true) {}
    MaskTexmap(MaskCondition red, MaskCondition green, MaskCondition blue)
        : ElementMap(u"MaskTexmap"), m_channels{std::move(red), std::move(green), std::move(blue)}, m_monochrome(false) {}

protected:
    Rgb elementColor(const IShadeContext& ctx) const override {
        if (!isSurfaceHit(ctx)) {
            return Rgb(0.f, 0.f, 0.f);
        }
        if (m_monochrome) {
            const float v = m_mono.eval(ctx);
            return Rgb(v, v, v);
        }
        return Rgb(m_channels[0].eval(ctx), m_channels[1].eval(ctx), m_channels[2].eval(ctx));
    }

private:
    MaskCondition m_mono;
    MaskCondition m_channels[3];
    bool m_monochrome;
};

// Rows of "maskPb".
enum MaskRow : ParamID {
    MODE = 203,
    OPERATION = 228,
    OBJECT_MONO = 204,
    OBJECT_MONO_ON = 205,
    MATERIAL_MONO = 206,
    MATERIAL_MONO_ON = 207,
    NODES_MONO = 208,
    NODES_MONO_ON = 209,
    NODES_MONO_INCLUDE = 232,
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

class MaskElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;

    void getAdditionalSettings(const RenderParams& params, RenderElementData& data) override {
        const Host::TimeValue t = params.frameTime;
        const bool unionMode = m_block->GetInt(OPERATION, t) == 0;
        data.typeName = u"Texmap";
        data.missUsesColor = true;
        if (m_block->GetInt(MODE, t) == 0) {
            data.map = SharedPtr<Abstract::Map>(new MaskTexmap(
                condition(t, unionMode, OBJECT_MONO, OBJECT_MONO_ON, MATERIAL_MONO, MATERIAL_MONO_ON, NODES_MONO,
                          NODES_MONO_ON, NODES_MONO_INCLUDE)));
            return;
        }
        MaskCondition channels[3];
        for (int c = 0; c < 3; ++c) {
            channels[c] = condition(t, unionMode, ParamID(OBJECT_RGB + c), ParamID(OBJECT_RGB_ON + c),
                                    ParamID(MATERIAL_RGB + c), ParamID(MATERIAL_RGB_ON + c), ParamID(NODES_RGB + c),
                                    ParamID(NODES_RGB_ON + c), ParamID(NODES_RGB_INCLUDE + c));
        }
        data.map = SharedPtr<Abstract::Map>(new MaskTexmap(channels[0], channels[1], channels[2]));
    }

private:
    MaskCondition condition(Host::TimeValue t, bool unionMode, ParamID object, ParamID objectOn, ParamID material,
                            ParamID materialOn, ParamID nodes, ParamID nodesOn, ParamID include) const {
        MaskCondition c;
        c.unionMode = unionMode;
        c.objectId = m_block->GetInt(objectOn, t) != 0 ? m_block->GetInt(object, t) : -1;
        c.materialId = m_block->GetInt(materialOn, t) != 0 ? m_block->GetInt(material, t) : -1;
        if (m_block->GetInt(nodesOn, t) != 0) {
            ExcludedNodes list;
            loadNodeListFromParamBlock(m_block, nodes, include, list);
            c.nodes.insert(list.nodes.begin(), list.nodes.end());
            c.includeNodes = list.included;
        }
        return c;
    }
};

class TexmapElement : public VelmixRenderElement {
public:
    using VelmixRenderElement::VelmixRenderElement;

    void getAdditionalSettings(const RenderParams& params, RenderElementData& data) override {
        const Host::TimeValue t = params.frameTime;
        Host::Texmap* texmap = m_block->GetTexmap(TEXMAP, t);
        if (!texmap) {
            data.typeName = String();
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
        data.nodeIds = Array<std::uint64_t>(list.nodes.size());
        for (int i = 0; i < int(list.nodes.size()); ++i) {
            data.nodeIds[i] = std::uint64_t(reinterpret_cast<std::uintptr_t>(list.nodes[i]));
        }
        data.includeList = list.included;
        data.missUsesColor = m_block->GetInt(OVERRIDE_BACKGROUND, t) != 0;
        const Host::Color colour = m_block->GetColor(OVERRIDE_BACKGROUND_COLOR, t);
        data.otherColor = Float4(colour.r, colour.g, colour.b, 1.f);
        data.map = SharedPtr<Abstract::Map>(new MaxMap(const_cast<RenderParams&>(params), nullptr, texmap, 0, 1.f, 1.f));
    }
};

/// The node lists and include switches of both elements: a change repaints the element's rollout,
/// so that the list buttons show the new count.
class NodeListAccessor : public Host::PBAccessor {
public:
    void Set(Host::PB2Value&, Host::ReferenceMaker* owner, ParamID, int, Host::TimeValue) override { invalidate(owner); }
    void TabChanged(Host::tab_changes, int, Host::ReferenceMaker* owner, ParamID, int, int) override {
        invalidate(owner);
    }

private:
    static void invalidate(Host::ReferenceMaker* owner) {
        auto* element = dynamic_cast<VelmixRenderElement*>(owner);
        if (element && element->paramBlock() && element->paramBlock()->GetDesc()) {
            element->paramBlock()->GetDesc()->InvalidateUI();
        }
    }
};

NodeListAccessor g_maskAccessor;
NodeListAccessor g_texmapAccessor;

Host::ParamDef withAccessor(Host::ParamDef def, Host::PBAccessor& accessor) {
    def.accessor = &accessor;
    return def;
}

Host::ParamDef row(ParamID id, const char16_t* name, int type, const Host::PB2Value& def, const char16_t* local,
                   int flags = Host::P_ANIMATABLE) {
    Host::ParamDef d = Host::MakeParam(id, name, type, def, flags);
    d.local_name = local;
    return d;
}

Host::ParamDef intRow(ParamID id, const char16_t* name, int def, int high, const char16_t* local) {
    Host::ParamDef d = row(id, name, Host::TYPE_INT, Host::IntValue(def), local);
    d.hasRange = true;
    d.range_low = Host::IntValue(0);
    d.range_high = Host::IntValue(high);
    return d;
}

Host::ParamDef boolRow(ParamID id, const char16_t* name, bool def, const char16_t* local,
                       int flags = Host::P_ANIMATABLE) {
    return row(id, name, Host::TYPE_BOOL, Host::IntValue(def ? 1 : 0), local, flags);
}

Host::ParamDef nodeListRow(ParamID id, const char16_t* name, const char16_t* local) {
    return row(id, name, Host::TYPE_INODE_TAB, Host::PB2Value(), local, Host::P_VARIABLE_SIZE);
}

} // namespace

ElementClassEntry makeMaskEntry() {
    auto desc = std::make_unique<RenderElementClassDesc<MaskElement, false>>(Host::Class_ID(0x65ad627c, 0x68853451),
                                                                             u"VxMasking_Mask", u"texmap");
    std::unique_ptr<ElementBlock> block = makeElementBlock(*desc, u"maskPb", u"Mask PB");
    Host::ParamBlockDesc2& block2 = block->block();
    const auto add = [&block2](const Host::ParamDef& d) { block2.AddParam(withElementControl(u"maskPb", d)); };
    add(intRow(MODE, u"mode", 0, 1, u"mode"));
    add(intRow(OPERATION, u"operation", 0, 1, u"multipleConditionsMixing"));
    add(intRow(OBJECT_MONO, u"objectMono", 0, 9001, u"monoObjectGBuffer"));
    add(boolRow(OBJECT_MONO_ON, u"objectMonoOn", false, u"monoObjectGBufferUse"));
    const char16_t* objectNames[] = {u"objectR", u"objectG", u"objectB"};
    const char16_t* objectOnNames[] = {u"objectROn", u"objectGOn", u"objectBOn"};
    const char16_t* objectLocal[] = {u"rObjectGBuffer", u"gObjectGBuffer", u"bObjectGBuffer"};
    const char16_t* objectOnLocal[] = {u"rObjectGBufferUse", u"gObjectGBufferUse", u"bObjectGBufferUse"};
    for (int c = 0; c < 3; ++c) {
        add(intRow(ParamID(OBJECT_RGB + c), objectNames[c], 0, 9001, objectLocal[c]));
        add(boolRow(ParamID(OBJECT_RGB_ON + c), objectOnNames[c], false, objectOnLocal[c]));
    }
    add(intRow(MATERIAL_MONO, u"materialMono", 0, 9999, u"monoMaterialGBuffer"));
    add(boolRow(MATERIAL_MONO_ON, u"materialMonoOn", false, u"monoMaterialGBufferUse"));
    const char16_t* materialNames[] = {u"materialR", u"materialG", u"materialB"};
    const char16_t* materialOnNames[] = {u"materialROn", u"materialGOn", u"materialBOn"};
    const char16_t* materialLocal[] = {u"rMaterialGBuffer", u"gMaterialGBuffer", u"bMaterialGBuffer"};
    const char16_t* materialOnLocal[] = {u"rMaterialGBufferUse", u"gMaterialGBufferUse", u"bMaterialGBufferUse"};
    for (int c = 0; c < 3; ++c) {
        add(intRow(ParamID(MATERIAL_RGB + c), materialNames[c], 0, 9999, materialLocal[c]));
        add(boolRow(ParamID(MATERIAL_RGB_ON + c), materialOnNames[c], false, materialOnLocal[c]));
    }
    add(withAccessor(nodeListRow(NODES_MONO, u"nodesMono", u"monoManualSelection"), g_maskAccessor));
    add(boolRow(NODES_MONO_ON, u"nodesMonoOn", false, u"monoManualSelectionUse"));
    add(withAccessor(
        boolRow(NODES_MONO_INCLUDE, u"nodesMonoIncludeMod", true, u"monoManualSelectionIncludeMode", 0x21),
        g_maskAccessor));
    const char16_t* nodeNames[] = {u"nodesR", u"nodesG", u"nodesB"};
    const char16_t* nodeOnNames[] = {u"nodesROn", u"nodesGOn", u"nodesBOn"};
    const char16_t* nodeIncludeNames[] = {u"nodesRIncludeMod", u"nodesGIncludeMod", u"nodesBIncludeMod"};
    const char16_t* nodeLocal[] = {u"rManualSelection", u"gManualSelection", u"bManualSelection"};
    const char16_t* nodeOnLocal[] = {u"rManualSelectionUse", u"gManualSelectionUse", u"bManualSelectionUse"};
    const char16_t* nodeIncludeLocal[] = {u"rManualSelectionIncludeMode", u"gManualSelectionIncludeMode",
                                          u"bManualSelectionIncludeMode"};
    for (int c = 0; c < 3; ++c) {
        add(withAccessor(nodeListRow(ParamID(NODES_RGB + c), nodeNames[c], nodeLocal[c]), g_maskAccessor));
        add(boolRow(ParamID(NODES_RGB_ON + c), nodeOnNames[c], false, nodeOnLocal[c]));
        add(withAccessor(
            boolRow(ParamID(NODES_RGB_INCLUDE + c), nodeIncludeNames[c], true, nodeIncludeLocal[c], 0x21),
            g_maskAccessor));
    }
    return ElementClassEntry{std::move(desc), std::move(block)};
}

ElementClassEntry makeTexmapEntry() {
    auto desc = std::make_unique<RenderElementClassDesc<TexmapElement, false>>(Host::Class_ID(0x075ad642, 0x387596cd),
                                                                               u"VxTexmap", u"texmap");
    std::unique_ptr<ElementBlock> block = makeElementBlock(*desc, u"texmapElementPb", u"Paramblock texmap");
    Host::ParamBlockDesc2& block2 = block->block();
    const auto add = [&block2](const Host::ParamDef& d) {
        block2.AddParam(withElementControl(u"texmapElementPb", d));
    };
    add(row(TEXMAP, u"texmap", Host::TYPE_TEXMAP, Host::PB2Value(), u"texmap", Host::P_SUBANIM));
    add(withAccessor(nodeListRow(EXCLUDED_OBJECTS, u"excludedObjects", u"excludedObjects"), g_texmapAccessor));
    add(withAccessor(boolRow(INCLUDE_MODE, u"includeMode", false, u"includeMode", 0x21), g_texmapAccessor));
    add(boolRow(OVERRIDE_BACKGROUND, u"overrideBackground", false, u"overrideBackgroundEnable"));
    add(row(OVERRIDE_BACKGROUND_COLOR, u"overrideBackgroundColor", Host::TYPE_RGBA, Host::ColorValue(0, 0, 0),
                   u"overrideBackgroundColor"));
    return ElementClassEntry{std::move(desc), std::move(block)};
}

} // namespace Velmix

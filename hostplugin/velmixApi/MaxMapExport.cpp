// The host map tree of a map bridge written as the core's XML map classes for the scene export:
// the Bitmap map becomes "Texture", the Checker a "Mix" over a "checker", maps that only pass a
// sub-map on write that sub-map, every texture output its "ToneMap" (and "curve") wrappers and
// every coordinate generator its "uvMap". A host map of any other class is written as a red
// "Solid" and reported (code -5).

#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "host/HostText.h"
#include "host/MtlBase.h"
#include "host/ParamBlock2.h"
#include "host/TextureMaps.h"
#include "hostplugin/core/RenderParams.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/MaxMap.h"
#include "hostutils/HostClassIds.h"

#include <cmath>

namespace Velmix {

namespace {

String text(float value) { return toString(value); }

String vector(float x, float y, float z) { return toString(x) + " " + toString(y) + " " + toString(z); }

/// The child "child" holding "map", which the rest of the export writes into.
XmlWriterNode& wrap(XmlWriterNode& element) { return element.addChild("child").addChild("map"); }

// Callers pass 0 to 2, computed from the tiling flags, so the error text marks a value outside
// that range.
String wrapModeName(int mode) {
    switch (mode) {
    case 2:
        return "Mirror";
    case 1:
        return "Repeat";
    case 0:
        return "Clamp";
    default:
        return "[ERROR]";
    }
}

// Writes one map tree at a fixed time. For each map the steps go from the outside in: the texture
// output's wrappers, the bitmap's channel wrapper, the map's own class, then its coordinates. A
// wrapper sets the class of the element it was given and hands back a new inner "map" element for
// the next step; a step with nothing to write hands back the same element. That keeps any element
// from receiving two classes, so later steps must write into the returned element, not the one
// passed in.
class Exporter {
public:
    Exporter(Host::TimeValue t, IResourceManager& resources, std::uint32_t flags)
        : m_t(t), m_resources(resources), m_flags(flags) {}

    void exportHostMap(Host::Texmap* map, const Host::AColor& fallback, XmlWriterNode& element);

private:
    XmlWriterNode& exportTextureOutput(Host::StdTexoutGen* output, XmlWriterNode& element);
    XmlWriterNode& exportBitmapChannels(Host::Texmap* map, XmlWriterNode& element);
    XmlWriterNode& exportColorOrMapSlot(Host::IParamBlock2* block, Host::ParamID colour, Host::ParamID mapId,
                                        Host::ParamID switchId, const String& name, XmlWriterNode& parent);
    void exportUvCoordinates(Host::StdUVGen& uv, XmlWriterNode& element);
    void exportXyzCoordinates(Host::StdXYZGen& xyz, XmlWriterNode& element);
    String blurText(float blur) const;

    Host::TimeValue m_t;
    IResourceManager& m_resources;
    std::uint32_t m_flags;
};

// Values that change nothing are left out, and the "ToneMap" class is set only if at least one
// child was written. A map with a neutral output and no curve therefore adds no nesting.
XmlWriterNode& Exporter::exportTextureOutput(Host::StdTexoutGen* output, XmlWriterNode& element) {
    if (!output) {
        return element;
    }
    bool wrapped = false;
    const float offset = output->GetRGBOff(m_t);
    if (offset != 0.f) {
        element.addChild("offset", vector(offset, offset, offset));
        wrapped = true;
    }
    // Both factors scale the colour, so their product decides: an output level of 2 with an RGB
    // amount of 0.5 gives 1 and writes no multiplier.
    const float level = output->GetOutputLevel(m_t) * output->GetRGBAmt(m_t);
    if (level != 1.f) {
        element.addChild("multiplier", vector(level, level, level));
        wrapped = true;
    }
    if (output->GetInvert()) {
        element.addChild("invert", "true");
        wrapped = true;
    }
    if (output->GetClamp()) {
        element.addChild("clamp", "true");
        wrapped = true;
    }
    XmlWriterNode* current = &element;
    if (wrapped) {
        current->addAttribute("class", "ToneMap");
        current = &wrap(*current);
    }
    // The curve is nested inside the tone map if there is one; otherwise the given element itself
    // becomes the "curve".
    if (output->GetFlag(Host::TEXOUT_COLOR_MAP)) {
        // The output's curve sampled on its own: a copy without level, offset, clamp and invert.
        auto* clone = static_cast<Host::StdTexoutGen*>(Host::CloneRefHierarchy(output));
        // The scene's own output must stay unchanged, so the neutral values are set on the copy.
        // Left in place, level, offset, clamp and invert would be baked into the points and then
        // count a second time through the tone map around them.
        clone->SetRGBAmt(0, 1.f);
        clone->SetRGBOff(0, 0.f);
        clone->SetOutputLevel(0, 1.f);
        clone->SetBumpAmt(0, 1.f);
        clone->SetClamp(0);
        clone->SetInvert(0);
        clone->SetFlag(Host::TEXOUT_ALPHA_RGB, 0);
        // Gives 21 evenly spaced points from 0 to 1, both ends included; i = 10 samples the curve
        // at 0.5.
        for (int i = 0; i <= 20; ++i) {
            const float x = 0.05f * float(i);
            current->addChild("point", text(clone->Filter(x))).addAttribute("position", text(x));
        }
        current->addAttribute("class", "curve");
        current = &wrap(*current);
        // The copy was needed for sampling alone and nothing else holds it, so it is released
        // here.
        clone->MaybeAutoDelete();
    }
    return *current;
}

// Adds a "Channel" wrapper when a bitmap's outputs differ from the plain case: alpha source 0 and
// neither the mono nor the RGB output taken from alpha. Maps of other classes pass through
// unchanged, and the class check must come first because the cast below relies on it.
XmlWriterNode& Exporter::exportBitmapChannels(Host::Texmap* map, XmlWriterNode& element) {
    if (map->ClassID() != Host::BITMAP_TEXMAP_CID) {
        return element;
    }
    auto* bitmap = static_cast<Host::BitmapTex*>(map);
    const int source = bitmap->GetAlphaSource();
    const bool monoAsAlpha = bitmap->GetMonoOutput() == 1;
    const bool rgbAsAlpha = bitmap->GetRGBOutput() == 1;
    if (source == 0 && !monoAsAlpha && !rgbAsAlpha) {
        return element;
    }
    element.addAttribute("class", "Channel");
    // With RGB taken from alpha, all three colour channels read "A" and no alpha source is
    // written. Otherwise source 3 gives "One" and any other nonzero source "RgbIntensity".
    if (rgbAsAlpha) {
        element.addChild("rSource", "A");
        element.addChild("gSource", "A");
        element.addChild("bSource", "A");
    } else if (source != 0) {
        element.addChild("alphaSource", source == 3 ? "One" : "RgbIntensity");
    }
    if (monoAsAlpha) {
        element.addChild("monoSource", "A");
    }
    return wrap(element);
}

// Writes one slot as a nested map. A slot that is switched off is treated like an empty one: the
// null map makes exportHostMap write the slot's colour as a "Solid", so the output has a map
// either way.
XmlWriterNode& Exporter::exportColorOrMapSlot(Host::IParamBlock2* block, Host::ParamID colour, Host::ParamID mapId,
                                              Host::ParamID switchId, const String& name, XmlWriterNode& parent) {
    const Host::Color c = block->GetColor(colour, m_t);
    const bool on = block->GetInt(switchId, m_t) != 0;
    Host::Texmap* map = on ? block->GetTexmap(mapId, m_t) : nullptr;
    XmlWriterNode& slot = parent.addChild(name);
    exportHostMap(map, Host::AColor(c.r, c.g, c.b, 1.f), slot.addChild("map"));
    return slot;
}

// The unfiltered flag overrides the map's own blur, whatever its value.
String Exporter::blurText(float blur) const { return (m_flags & UNFILTERED) ? String("0") : text(blur); }

void Exporter::exportUvCoordinates(Host::StdUVGen& uv, XmlWriterNode& element) {
    XmlWriterNode& node = element.addChild("uvMap");
    node.addChild("mapChannel", toString(uv.GetMapChannel()));
    const float angle = uv.GetWAng(m_t);
    if (angle != 0.f) {
        // Converts radians to degrees: an angle of about 1.5708 is written as about 90.
        node.addChild("rotateZ", text(angle * 57.295776f));
    }
    const float u = uv.GetUOffs(m_t), v = uv.GetVOffs(m_t);
    if (u != 0.f || v != 0.f) {
        node.addChild("offset", vector(u, v, 0.f));
    }
    const float su = uv.GetUScl(m_t), sv = uv.GetVScl(m_t);
    if (su != 1.f || sv != 1.f) {
        node.addChild("scale", vector(su, sv, 1.f));
    }
    const float blur = uv.GetBlur(m_t);
    // A blur of 1 is normally left out, but an unfiltered export has to write its "0" even then,
    // or the override would be lost.
    if ((m_flags & UNFILTERED) || blur != 1.f) {
        node.addChild("blur", blurText(blur));
    }
    node.addChild("mode", uv.GetSlotType() == Host::MAPSLOT_ENVIRON ? "forceEnviro" : "uvw");
    const int mapping = uv.GetCoordMapping();
    if (mapping == 0 || mapping == 4) {
        node.addChild("enviroMode", "screen");
    }
    const int tiling = uv.GetTextureTiling();
    // Mirror is tested before wrap, so an axis with both flags set is written as "Mirror"; one
    // with neither becomes "Clamp". U and V are decided separately.
    node.addChild("wrapModeU", wrapModeName(tiling & Host::U_MIRROR ? 2 : tiling & Host::U_WRAP ? 1 : 0));
    node.addChild("wrapModeV", wrapModeName(tiling & Host::V_MIRROR ? 2 : tiling & Host::V_WRAP ? 1 : 0));
    node.addChild("enviroRotate", "-90");
    node.addChild("useRealWorldScale", toString(uv.GetUseRealWorldScale() == 1));
}

// The counterpart of exportUvCoordinates for maps with a three-dimensional generator: the
// coordinate system chooses the mode, and offset and scale are left out when they are 0 and 1 on
// all three axes.
void Exporter::exportXyzCoordinates(Host::StdXYZGen& xyz, XmlWriterNode& element) {
    XmlWriterNode& node = element.addChild("uvMap");
    switch (xyz.GetCoordSystem()) {
    case Host::XYZ_OBJECT:
        node.addChild("mode", "local");
        break;
    case Host::XYZ_MAP_CHANNEL:
        node.addChild("mode", "uvw");
        node.addChild("mapChannel", toString(xyz.GetMapChannel()));
        break;
    // Vertex colours are read as a "uvw" map on channel 0, so no separate mode is needed.
    case Host::XYZ_VERTEX_COLOR:
        node.addChild("mode", "uvw");
        node.addChild("mapChannel", "0");
        break;
    case Host::XYZ_WORLD:
        node.addChild("mode", "world");
        break;
    default:
        VELMIX_STOP();
    }
    const float o[3] = {xyz.GetOffs(0, m_t), xyz.GetOffs(1, m_t), xyz.GetOffs(2, m_t)};
    if (o[0] != 0.f || o[1] != 0.f || o[2] != 0.f) {
        node.addChild("offset", vector(o[0], o[1], o[2]));
    }
    const float s[3] = {xyz.GetScl(0, m_t), xyz.GetScl(1, m_t), xyz.GetScl(2, m_t)};
    if (s[0] != 1.f || s[1] != 1.f || s[2] != 1.f) {
        node.addChild("scale", vector(s[0], s[1], s[2]));
    }
    const float blur = xyz.GetBlur(m_t);
    if ((m_flags & UNFILTERED) || blur != 1.f) {
        node.addChild("blur", blurText(blur));
    }
}

// Writes a map and, by recursion, its sub-maps into the element. The fallback is used only where
// there is no map, and its alpha is dropped because a "Solid" takes three numbers.
void Exporter::exportHostMap(Host::Texmap* map, const Host::AColor& fallback, XmlWriterNode& element) {
    if (!map) {
        element.addAttribute("class", "Solid");
        element.setValue(vector(fallback.r, fallback.g, fallback.b));
        return;
    }
    Host::StdTexoutGen* output = nullptr;
    // The texture output is found by class among the map's references, since its position differs
    // between map classes; the search ends at the first one. Without one, output stays null and
    // exportTextureOutput adds nothing.
    for (int i = 0; i < map->NumRefs() && !output; ++i) {
        Host::ReferenceTarget* target = map->GetReference(i);
        if (target && target->ClassID() == Host::STDTEXOUT_CID) {
            output = static_cast<Host::StdTexoutGen*>(target);
        }
    }
    XmlWriterNode* current = &exportTextureOutput(output, element);
    current = &exportBitmapChannels(map, *current);
    bool success = false;
    bool keepUv = true;
    const Host::Class_ID id = map->ClassID();
    if (id == Host::BITMAP_TEXMAP_CID) {
        auto* bitmap = static_cast<Host::BitmapTex*>(map);
        Host::MSTR path;
        current->addAttribute("originalMapClass", "Bmtex");
        if (bitmap->GetFullFilePath(path)) {
            current->addAttribute("class", "Texture");
            current->addChild("image", m_resources.exportFile(Host::fromHost(path)));
            current->addChild("bumpStrength", "0.01");
        } else {
            // A file that cannot be found: black, with a warning naming it (nothing is lost
            // silently; the name stays in the message).
            current->addAttribute("class", "Solid");
            current->setValue(vector(0.f, 0.f, 0.f));
            // A constant black does not depend on coordinates, so none are written. The case still
            // counts as handled, which keeps it from falling through to the red error colour.
            keepUv = false;
            logWarning(-5, "Cannot find the bitmap file of map " + Host::fromHost(map->GetName()) + ": " +
                               Host::fromHost(bitmap->GetMapName()) + "; it is exported black.",
                       LogAttachment(), 0);
        }
        success = true;
    } else if (id == Host::CHECKER_TEXMAP_CID) {
        Host::IParamBlock2* block = map->GetParamBlock(0);
        current->addAttribute("class", "Mix");
        current->addAttribute("originalMapClass", "Checker");
        current->addChild("operation", "mix");
        // The checker pattern serves as the mixing amount between slots "a" and "b", which hold
        // the map's two colours or the sub-maps that replace them.
        XmlWriterNode& checker = current->addChild("amountB").addChild("map");
        checker.addAttribute("class", "checker");
        checker.addChild("size", "1");
        exportColorOrMapSlot(block, Host::CheckerTex::COLOR1, Host::CheckerTex::MAP1, Host::CheckerTex::MAP1_ON, "a",
                             *current);
        exportColorOrMapSlot(block, Host::CheckerTex::COLOR2, Host::CheckerTex::MAP2, Host::CheckerTex::MAP2_ON, "b",
                             *current);
        success = true;
    } else if (id == HostClassIds::OUTPUT_MAP) {
        // The map's own output wrappers are already written, so the sub-map lands inside them. An
        // empty slot becomes black here, not the caller's fallback. Returning at once leaves
        // coordinates to the sub-map, which writes its own.
        exportHostMap(map->GetSubTexmap(0), Host::AColor(0.f, 0.f, 0.f, 0.f), *current);
        return;
    } else if (id == HostClassIds::PASS_THROUGH_MAPS[0] || id == HostClassIds::PASS_THROUGH_MAPS[1]) {
        // Here the caller's fallback is handed on, so an empty pass-through map in a checker slot
        // shows that slot's colour.
        exportHostMap(map->GetSubTexmap(0), fallback, *current);
        return;
    }
    if (success) {
        if (keepUv) {
            // A dynamic_cast of null gives null, so a map without a UV generator is tried for an
            // XYZ one, and a map with neither gets no "uvMap".
            if (auto* uv = dynamic_cast<Host::StdUVGen*>(map->GetTheUVGen())) {
                exportUvCoordinates(*uv, *current);
            } else if (auto* xyz = dynamic_cast<Host::StdXYZGen*>(map->GetTheXYZGen())) {
                exportXyzCoordinates(*xyz, *current);
            }
        }
        return;
    }
    // Reached by classes none of the branches handled. The red goes into the innermost element, so
    // wrappers already written around it stay valid.
    Host::MSTR className;
    map->GetClassName(className);
    logError(-5, "Cannot export map: " + Host::fromHost(className), LogAttachment(), 0);
    current->addAttribute("class", "Solid");
    current->setValue(vector(1.f, 0.f, 0.f));
}

} // namespace

// Puts the bridge's own multipliers outside everything the host map writes. The result is true
// even if a map was replaced by red or black; such cases show up only in the log.
bool MaxMap::exportXml(IResourceManager& resources, XmlWriterNode& node) const {
    XmlWriterNode* current = &node;
    const bool alphaWritten = !m_ignoreAlpha && m_alphaMultiplier != 1.f;
    if (m_colorMultiplier != 1.f || alphaWritten) {
        current->addAttribute("class", "ToneMap");
        // The colour multiplier is written even if only alpha needs the wrapper: colour 1 with
        // alpha 0.5 gives three ones and an "alphaMultiplier" of 0.5.
        current->addChild("multiplier", vector(m_colorMultiplier, m_colorMultiplier, m_colorMultiplier));
        if (alphaWritten) {
            current->addChild("alphaMultiplier", text(m_alphaMultiplier));
        }
        current = &wrap(*current);
    }
    // A bridge without a host map is written as solid black through the fallback.
    Exporter(m_params->time, resources, m_flags).exportHostMap(m_texmap, Host::AColor(0.f, 0.f, 0.f, 0.f), *current);
    return true;
}

} // namespace Velmix

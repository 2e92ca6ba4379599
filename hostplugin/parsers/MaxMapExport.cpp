// The host map tree of a map bridge written as the core's XML map classes for the scene export:
// the Bitmap map becomes "Texture", the Checker, Mix, Noise, RGB Multiply and Falloff maps "Mix"
// elements over their amount, the Gradient and Cellular maps "Interpolation" ramps, the Vertex
// Color map a "Data" element; maps that only pass a sub-map on write that sub-map, every texture
// output its "ToneMap" (and "curve") wrappers and every coordinate generator its "uvMap". The
// utilities plug-in's maps write themselves (ExportableTexmap). A host map of any other class,
// or one that cannot be expressed, is written as a red "Solid" and reported (code -5).

#include "base/geometry/MathConstants.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "host/materials/MtlBase.h"
#include "host/materials/ProceduralMaps.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/mapSubstitutions/FalloffSubstituteTex.h"
#include "hostplugin/mapSubstitutions/ParticleAgeSubstituteTex.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/MapParams.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

String text(float value) { return toString(value); }

// Three numbers separated by single spaces, the form that every colour, offset, scale and
// multiplier in this export is written in: (1, 0, 0) gives the texts of 1, 0 and 0 in that order.
String vector(float x, float y, float z) { return toString(x) + " " + toString(y) + " " + toString(z); }

/// The child "child" holding "map", which the rest of the export writes into.
XmlWriterNode& wrap(XmlWriterNode& element) { return element.addChild("child").addChild("map"); }

// The mode is this export's own numbering, made from the host tiling bits in exportUvCoordinates:
// 2 mirrors, 1 repeats, 0 clamps. That caller passes no other value, so the default text marks a
// mistake in new code.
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

/// The float of a parameter at t (tab index 0).
float getParamBlockFloat(Host::IParamBlock2* block, Host::ParamID id, Host::TimeValue t) {
    // Starts at 0 so that a caller gets a defined number even if GetValue writes nothing; its
    // result is not looked at. The validity interval is only there because the call needs one, and
    // is dropped.
    float value = 0.f;
    Host::Interval valid = Host::FOREVER;
    block->GetValue(id, t, value, valid, 0);
    return value;
}

/// The utilities plug-in's bitmap map, whose parameter 102 chooses screen mapping.
constexpr Host::Class_ID PRODUCT_BITMAP_CID = Contract::utilityClassId(u"VelmixBitmap");

// Walks a host map tree recursively and writes one nested XML element per map. exportHostMap is
// the entry for every map: it writes the output and channel wrappers, lets the map or
// convertHostMap fill the innermost element, then adds the coordinates there. Sub-maps come back
// to exportHostMap through exportColorOrMapSlot. The rule shared by the helpers that return an
// element is that it is the one to go on writing into, and that its class has not been set yet.
class Exporter {
public:
    // Keeps a reference to resources, so the exporter must not outlive it. exportXml makes one as
    // a temporary for a single call.
    Exporter(Host::TimeValue t, IResourceManager& resources, std::uint32_t flags)
        : m_t(t), m_resources(resources), m_flags(flags) {}

    void exportHostMap(Host::Texmap* map, const Host::AColor& fallback, XmlWriterNode& element);

private:
    XmlWriterNode& exportTextureOutput(Host::StdTexoutGen* output, XmlWriterNode& element);
    XmlWriterNode& exportBitmapChannels(Host::Texmap* map, XmlWriterNode& element);
    XmlWriterNode& exportColorOrMapSlot(Host::IParamBlock2* block, Host::ParamID colour, Host::ParamID mapId,
                                        Host::ParamID switchId, const String& name, XmlWriterNode& parent);
    /// A host map of a class the export knows into element; false (with reasons when there are
    /// any) when it cannot be written.
    bool convertHostMap(Host::Texmap* map, XmlWriterNode& element, bool& keepUv, String& reasons);
    bool exportFalloff(Host::Texmap* map, XmlWriterNode& element, String& reasons);
    void exportUvCoordinates(Host::StdUVGen& uv, Host::Texmap* map, XmlWriterNode& element);
    void exportXyzCoordinates(Host::StdXYZGen& xyz, XmlWriterNode& element);
    String blurText(float blur) const;

    // The one time at which all animated parameters of the tree are read, so that the exported
    // maps belong to the same frame.
    Host::TimeValue m_t;
    IResourceManager& m_resources;
    // The slot flags of the root map, applied to the whole tree below it. Only UNFILTERED is read
    // here, for the blur.
    std::uint32_t m_flags;
};

// Returns the element that the map itself must be written into: element when the output changes
// nothing, otherwise the "map" inside the innermost wrapper. The ToneMap is outermost and the
// curve lies inside it, so the curve works on the raw map result and level and offset come after
// it.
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
    // Level and RGB amount are both plain factors, so they are folded into one. An output level of
    // 2 with an amount of 0.5 gives 1, and no multiplier is written.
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
        // The class is set only once some setting differs from its neutral value. Without that,
        // element stays without a class and is free for the curve or the map itself.
        current->addAttribute("class", "ToneMap");
        current = &wrap(*current);
    }
    if (output->GetFlag(Host::TEXOUT_COLOR_MAP)) {
        // The output's curve sampled on its own: a copy without level, offset, clamp and invert.
        auto* clone = static_cast<Host::StdTexoutGen*>(Host::CloneRefHierarchy(output));
        // Level, offset, clamp and invert are already in the ToneMap written above. Sampling the
        // curve with them still active would apply them twice. Changing the copy leaves the
        // scene's own output untouched.
        clone->SetRGBAmt(0, 1.f);
        clone->SetRGBOff(0, 0.f);
        clone->SetOutputLevel(0, 1.f);
        clone->SetBumpAmt(0, 1.f);
        clone->SetClamp(0);
        clone->SetInvert(0);
        clone->SetFlag(Host::TEXOUT_ALPHA_RGB, 0);
        // Samples the curve at 21 even positions from 0 to 1. Each x is computed from the integer
        // i rather than summed up, so rounding errors do not build up; i = 10 gives 0.5.
        for (int i = 0; i <= 20; ++i) {
            const float x = 0.05f * float(i);
            current->addChild("point", text(clone->Filter(x))).addAttribute("position", text(x));
        }
        current->addAttribute("class", "curve");
        // The points belong to the curve element, so current may move into the child only after
        // the loop has added them.
        current = &wrap(*current);
        // The copy has no owner in the scene and is released here, after the last Filter call on
        // it.
        clone->MaybeAutoDelete();
    }
    return *current;
}

// Adds a "Channel" wrapper only when a Bitmap map departs from the defaults: alpha from the file,
// and colour and mono not taken from alpha. It is called with the element returned by
// exportTextureOutput, so it sits inside the ToneMap and the curve and picks channels before they
// act.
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
    // Colour taken from alpha goes first: in that case the alpha source is not written, even if it
    // is not 0. Otherwise source 3 becomes "One" and any other non-zero source "RgbIntensity".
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

// Writes one colour-with-optional-map slot as a child called name. The map is used only if its
// switch is on and a map is set; otherwise exportHostMap receives null and writes the colour as a
// "Solid". The slot itself is returned, not the "map" inside it, so that ramp callers can add a
// "position" attribute to it.
XmlWriterNode& Exporter::exportColorOrMapSlot(Host::IParamBlock2* block, Host::ParamID colour, Host::ParamID mapId,
                                              Host::ParamID switchId, const String& name, XmlWriterNode& parent) {
    const Host::Color c = block->GetColor(colour, m_t);
    const bool on = block->GetInt(switchId, m_t) != 0;
    Host::Texmap* map = on ? block->GetTexmap(mapId, m_t) : nullptr;
    XmlWriterNode& slot = parent.addChild(name);
    exportHostMap(map, Host::AColor(c.r, c.g, c.b, 1.f), slot.addChild("map"));
    return slot;
}

// With UNFILTERED the blur is forced to 0 whatever the map says. For the same reason both
// coordinate exports write the blur when that flag is set, even at the value of 1 that they
// otherwise leave out.
String Exporter::blurText(float blur) const { return (m_flags & UNFILTERED) ? String("0") : text(blur); }

// Offset, scale, angle and blur are written only when they differ from 0, 1, 0 and 1; the channel,
// the modes and the wrap modes are written every time.
void Exporter::exportUvCoordinates(Host::StdUVGen& uv, Host::Texmap* map, XmlWriterNode& element) {
    XmlWriterNode& node = element.addChild("uvMap");
    node.addChild("mapChannel", toString(uv.GetMapChannel()));
    const float angle = uv.GetWAng(m_t);
    if (angle != 0.f) {
        // The host angle is in radians and the XML takes degrees: PI / 2 is written as 90.
        node.addChild("rotateZ", text(angle * (180.f / Math::PI)));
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
    if ((m_flags & UNFILTERED) || blur != 1.f) {
        node.addChild("blur", blurText(blur));
    }
    node.addChild("mode", uv.GetSlotType() == Host::MAPSLOT_ENVIRON ? "forceEnviro" : "uvw");
    const int mapping = uv.GetCoordMapping();
    using B = Contract::BitmapTexParams;
    Host::IParamBlock2* bitmapBlock = map->ClassID() == PRODUCT_BITMAP_CID ? map->GetParamBlock(0) : nullptr;
    // The utilities plug-in's bitmap keeps its mapping choice in its parameter block, so its
    // generator's own mapping is not consulted; without a block it counts as not screen. For other
    // maps, coordinate mappings 0 and 4 mean screen.
    const bool screen = map->ClassID() == PRODUCT_BITMAP_CID
                            ? bitmapBlock && bitmapBlock->GetInt(B::ENVIRO_MAPPING, m_t) == B::SCREEN
                            : mapping == 0 || mapping == 4;
    if (screen) {
        node.addChild("enviroMode", "screen");
    }
    const int tiling = uv.GetTextureTiling();
    // Mirror is tested before wrap, so it wins if both bits are set. U and V are decided
    // separately: U_WRAP alone gives "Repeat" for U and "Clamp" for V.
    node.addChild("wrapModeU", wrapModeName(tiling & Host::U_MIRROR ? 2 : tiling & Host::U_WRAP ? 1 : 0));
    node.addChild("wrapModeV", wrapModeName(tiling & Host::V_MIRROR ? 2 : tiling & Host::V_WRAP ? 1 : 0));
    node.addChild("enviroRotate", "-90");
    node.addChild("useRealWorldScale", toString(uv.GetUseRealWorldScale() == 1));
}

// The counterpart of exportUvCoordinates for maps with a 3D generator. The coordinate system
// chooses the mode, and offset, scale and blur again appear only when they are not neutral.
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
    case Host::XYZ_VERTEX_COLOR:
        node.addChild("mode", "uvw");
        // Vertex colours are addressed as map channel 0, so this case needs no mode of its own.
        node.addChild("mapChannel", "0");
        break;
    case Host::XYZ_WORLD:
        node.addChild("mode", "world");
        break;
    default:
        // Reached only by a coordinate system outside the four cases above; a new one needs its
        // own case here.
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

// Writes a "Mix" whose "amountB" holds a chain of optional Curve, then ToneMap or Fresnel, then
// the Falloff itself. Type and direction are both checked before the first write, so on false
// element is still untouched and the caller can turn it into the red "Solid".
bool Exporter::exportFalloff(Host::Texmap* map, XmlWriterNode& element, String& reasons) {
    Host::IParamBlock2* block = map->GetParamBlock(0);
    const int type = block->GetInt(Host::FalloffTex::TYPE, m_t);
    const int direction = block->GetInt(Host::FalloffTex::DIRECTION, m_t);
    // Direction also indexes the DIRECTIONS table below. Index 3 is an empty entry there and must
    // be refused here, as must anything outside 0 to 9.
    const bool directionOk = direction >= 0 && direction <= 9 && direction != 3;
    const bool typeOk = type >= 0 && type <= 2;
    if (!directionOk) {
        reasons = typeOk ? "Unsupported FalloffDirection" : "Unsupported FalloffDirection, Unsupported FalloffType";
        return false;
    }
    if (!typeOk) {
        reasons = "Unsupported FalloffType";
        return false;
    }
    element.addAttribute("class", "Mix");
    element.addChild("operation", "mix");
    // From here e is the innermost element of the chain, still without a class. Each stage sets
    // its class on e, adds its children, and then moves e inwards with wrap, so the order of the
    // stages is the order of nesting.
    XmlWriterNode* e = &element.addChild("amountB").addChild("map");
    // The substitute of a Falloff keeps the same parameters and holds its curve elsewhere.
    const int curveRef = map->ClassID() == FalloffSubstituteTex::CLASS_ID ? FalloffSubstituteTex::CURVE_REF : 6;
    if (auto* curves = dynamic_cast<Host::ICurveCtl*>(map->GetReference(curveRef))) {
        // The mix curve, mirrored in both axes, unless it is the straight line from 0 to 1.
        Host::ICurve* curve = curves->GetControlCurve(0);
        // The straight line is its own mirror image, since 1 - (1 - x) = x, so leaving it out
        // changes nothing.
        const bool straight = curve && curve->GetNumPts() == 2 && curve->GetPoint(m_t, 0).p.y == 0.f &&
                              curve->GetPoint(m_t, 1).p.y == 1.f && !(curve->GetPoint(m_t, 0).flags & 1) &&
                              !(curve->GetPoint(m_t, 1).flags & 1);
        if (curve && !straight) {
            e->addAttribute("class", "Curve");
            for (int i = 0; i <= 50; ++i) {
                const float x = 0.02f * float(i);
                // Each sample is turned round in position and value: if the curve gives 0.1 at
                // 0.2, the point 0.9 is written at position 0.8. The points therefore run from
                // position 1 down to 0.
                e->addChild("point", text(1.f - curve->GetValue(m_t, x))).addAttribute("position", text(1.f - x));
            }
            e = &wrap(*e);
        }
    }
    switch (type) {
    case 0:
        e->addAttribute("class", "ToneMap");
        // Maps the range -1 to 1 of the inner value onto 1 to 0: -1 gives 1, 0 gives 0.5 and 1
        // gives 0.
        e->addChild("multiplier", vector(-0.5f, -0.5f, -0.5f));
        e->addChild("offset", vector(0.5f, 0.5f, 0.5f));
        e = &wrap(*e);
        // Written after e has moved, so it belongs to the inner Falloff element and not to the
        // ToneMap. It keeps negative values, which the scaling above needs to cover its full
        // range.
        e->addChild("absValue", "0");
        break;
    case 2:
        e->addAttribute("class", "Fresnel");
        e->addChild("ior", text(getParamBlockFloat(block, 12, m_t)));
        e = &wrap(*e);
        break;
    default:
        break;
    }
    static const struct {
        const char* mode;
        const char* axis;
    } DIRECTIONS[10] = {{"view", "0 0 1"},  {"view", "1 0 0"},  {"view", "0 1 0"},  {"", ""},
                        {"local", "1 0 0"}, {"local", "0 1 0"}, {"local", "0 0 1"}, {"world", "1 0 0"},
                        {"world", "0 1 0"}, {"world", "0 0 1"}};
    e->addAttribute("class", "Falloff");
    e->addChild("axis", DIRECTIONS[direction].axis);
    e->addChild("mode", DIRECTIONS[direction].mode);
    element.addAttribute("originalMapClass", "Falloff");
    // The first slot (colour 0, map 2, switch 3) goes to "b" for types 0 and 1 but to "a" for type
    // 2, and the second slot takes the other side. This choice belongs together with the direction
    // of the amount built above; changing one without the other swaps the two colours.
    if (type == 2) {
        exportColorOrMapSlot(block, 0, 2, 3, "a", element);
        exportColorOrMapSlot(block, 4, 6, 7, "b", element);
    } else {
        exportColorOrMapSlot(block, 0, 2, 3, "b", element);
        exportColorOrMapSlot(block, 4, 6, 7, "a", element);
    }
    return true;
}

// Picks the XML form by class ID. Every path that returns false does so before writing to element,
// which the caller relies on when it then sets the class to "Solid". keepUv is only ever cleared,
// so it must come in as true.
bool Exporter::convertHostMap(Host::Texmap* map, XmlWriterNode& element, bool& keepUv, String& reasons) {
    const Host::Class_ID id = map->ClassID();
    Host::IParamBlock2* block = map->GetParamBlock(0);
    if (id == Host::BITMAP_TEXMAP_CID) {
        auto* bitmap = static_cast<Host::BitmapTex*>(map);
        Host::MSTR path;
        element.addAttribute("originalMapClass", "Bmtex");
        if (bitmap->GetFullFilePath(path)) {
            element.addAttribute("class", "Texture");
            element.addChild("image", m_resources.exportFile(Host::fromHost(path)));
            element.addChild("bumpStrength", "0.01");
        } else {
            // A file that cannot be found: black, with a warning naming it (nothing is lost
            // silently; the name stays in the message).
            element.addAttribute("class", "Solid");
            element.setValue(vector(0.f, 0.f, 0.f));
            // A plain black element has no use for texture coordinates, so the caller is told not
            // to add them.
            keepUv = false;
            logWarning(-5, missingBitmapText(map, Host::fromHost(bitmap->GetMapName()), false) + "; it is exported black.",
                       LogAttachment(), 0);
        }
        return true;
    }
    if (id == Host::CHECKER_TEXMAP_CID) {
        element.addAttribute("class", "Mix");
        element.addAttribute("originalMapClass", "Checker");
        element.addChild("operation", "mix");
        XmlWriterNode& checker = element.addChild("amountB").addChild("map");
        checker.addAttribute("class", "checker");
        checker.addChild("size", "1");
        exportColorOrMapSlot(block, Host::CheckerTex::COLOR1, Host::CheckerTex::MAP1, Host::CheckerTex::MAP1_ON, "a",
                             element);
        exportColorOrMapSlot(block, Host::CheckerTex::COLOR2, Host::CheckerTex::MAP2, Host::CheckerTex::MAP2_ON, "b",
                             element);
        return true;
    }
    if (!block) {
        return false;
    }
    if (id == Host::CELLULAR_TEXMAP_CID) {
        element.addAttribute("class", "Interpolation");
        // The child made by wrap holds the value that is looked up in the ramp; the three "point"
        // slots beside it hold the colours at 0, 0.5 and 1.
        XmlWriterNode& noise = wrap(element);
        noise.addAttribute("class", "noise");
        noise.addChild("type", "cellular");
        noise.addChild("size", text(getParamBlockFloat(block, 10, m_t)));
        exportColorOrMapSlot(block, 0, 3, 6, "point", element).addAttribute("position", "0");
        exportColorOrMapSlot(block, 1, 4, 7, "point", element).addAttribute("position", "0.5");
        exportColorOrMapSlot(block, 2, 5, 8, "point", element).addAttribute("position", "1");
        return true;
    }
    if (id == Host::FALLOFF_TEXMAP_CID || id == FalloffSubstituteTex::CLASS_ID) {
        return exportFalloff(map, element, reasons);
    }
    if (id == Host::MIX_TEXMAP_CID) {
        element.addAttribute("class", "Mix");
        element.addChild("operation", "mix");
        element.addAttribute("originalMapClass", "MaxMix");
        using P = Host::MixTex::Param;
        exportColorOrMapSlot(block, P::COLOR1, P::MAP1, P::MAP1_ON, "a", element);
        exportColorOrMapSlot(block, P::COLOR2, P::MAP2, P::MAP2_ON, "b", element);
        const float k = getParamBlockFloat(block, P::MIX_AMOUNT, m_t);
        Host::Texmap* mask = block->GetInt(P::MASK_ON, m_t) ? map->GetSubTexmap(2) : nullptr;
        // Without an active mask the fixed mix amount is used as a grey: k = 0.3 becomes a "Solid"
        // of 0.3 in all three components. With a mask, k is passed along but not written.
        exportHostMap(mask, Host::AColor(k, k, k, k), element.addChild("amountB").addChild("map"));
        return true;
    }
    if (id == Host::NOISE_TEXMAP_CID) {
        element.addAttribute("class", "Mix");
        element.addChild("operation", "mix");
        element.addAttribute("originalMapClass", "Noise");
        using P = Host::NoiseTex::Param;
        const float lo = getParamBlockFloat(block, P::THRESHOLD_LOW, m_t);
        const float hi = getParamBlockFloat(block, P::THRESHOLD_HIGH, m_t);
        XmlWriterNode* noise = &element.addChild("amountB").addChild("map");
        if (lo != 0.f || hi != 1.f) {
            // Stretches the threshold range to 0 to 1. Low 0.25 and high 0.75 give d = 2 and an
            // offset of -0.5, so 0.25 becomes 0 and 0.75 becomes 1. The lower bound of 1e-6
            // prevents a division by zero when both thresholds are equal and makes a very steep
            // step instead.
            const float d = 1.f / std::max(std::fabs(hi - lo), 1e-6f);
            noise->addAttribute("class", "ToneMap");
            noise->addAttribute("clamp", "true");
            // The inner element is made first but noise moves to it only at the end, because
            // multiplier and offset still belong to the ToneMap.
            XmlWriterNode& inner = wrap(*noise);
            noise->addChild("multiplier", vector(d, d, d));
            noise->addChild("offset", vector(-d * lo, -d * lo, -d * lo));
            noise = &inner;
        }
        noise->addAttribute("class", "Noise");
        noise->addChild("type", "perlin");
        noise->addChild("size", text(getParamBlockFloat(block, P::SIZE, m_t)));
        exportColorOrMapSlot(block, P::COLOR1, P::MAP1, P::MAP1_ON, "a", element);
        exportColorOrMapSlot(block, P::COLOR2, P::MAP2, P::MAP2_ON, "b", element);
        return true;
    }
    if (id == Host::GRADIENT_TEXMAP_CID) {
        element.addAttribute("class", "interpolation");
        element.addAttribute("originalMapClass", "MaxGradient");
        using P = Host::GradientTex::Param;
        // The host's colours run against the ramp: colour 3 is at position 0 and colour 1 at
        // position 1, with colour 2 at its own adjustable position between them.
        exportColorOrMapSlot(block, P::COLOR3, P::MAP3, P::MAP3_ON, "point", element).addAttribute("position", "0");
        exportColorOrMapSlot(block, P::COLOR2, P::MAP2, P::MAP2_ON, "point", element)
            .addAttribute("position", text(getParamBlockFloat(block, P::COLOR2_POS, m_t)));
        exportColorOrMapSlot(block, P::COLOR1, P::MAP1, P::MAP1_ON, "point", element).addAttribute("position", "1");
        XmlWriterNode& gradient = wrap(element);
        gradient.addAttribute("class", "gradient");
        gradient.addChild("mode", block->GetInt(P::TYPE, m_t) ? "radial" : "v");
        return true;
    }
    if (id == Host::RGBMULT_TEXMAP_CID) {
        element.addAttribute("class", "Mix");
        element.addChild("operation", "mul");
        element.addAttribute("originalMapClass", "RgbMult");
        using P = Host::RgbMultTex::Param;
        exportColorOrMapSlot(block, P::COLOR1, P::MAP1, P::MAP1_ON, "a", element);
        exportColorOrMapSlot(block, P::COLOR2, P::MAP2, P::MAP2_ON, "b", element);
        return true;
    }
    if (id == Host::VERTEXCOLOR_TEXMAP_CID) {
        element.addAttribute("class", "Data");
        element.addChild("mode", "UVW");
        element.addAttribute("originalMapClass", "VertexColor");
        XmlWriterNode& uv = element.addChild("uvMap");
        uv.addChild("mode", "uvw");
        uv.addChild("mapChannel", toString(block->GetInt(Host::VertexColorTex::MAP_CHANNEL, m_t)));
        return true;
    }
    return false;
}

// Writes map, or fallback as a "Solid" when map is null, into element, which must not have a class
// yet. Only the red, green and blue of fallback are written; its alpha is ignored here. It calls
// itself for every sub-map, so the depth of the recursion is that of the map tree.
void Exporter::exportHostMap(Host::Texmap* map, const Host::AColor& fallback, XmlWriterNode& element) {
    if (!map) {
        element.addAttribute("class", "Solid");
        element.setValue(vector(fallback.r, fallback.g, fallback.b));
        return;
    }
    auto* exportable = dynamic_cast<Contract::ExportableTexmap*>(map);
    Host::StdTexoutGen* output = nullptr;
    if (exportable) {
        output = dynamic_cast<Host::StdTexoutGen*>(exportable->getTextureOutput());
    } else {
        // Other maps are searched for their output among their references, and the first one of
        // the right class ends the search. Empty references are skipped. If there is none, output
        // stays null and no wrapper is written.
        for (int i = 0; i < map->NumRefs() && !output; ++i) {
            Host::ReferenceTarget* target = map->GetReference(i);
            if (target && target->ClassID() == Host::STDTEXOUT_CID) {
                output = static_cast<Host::StdTexoutGen*>(target);
            }
        }
    }
    XmlWriterNode* current = &exportTextureOutput(output, element);
    current = &exportBitmapChannels(map, *current);
    bool success = false;
    bool keepUv = true;
    String reasons;
    const Host::Class_ID id = map->ClassID();
    if (exportable) {
        // One exporter per call, for the children of this map with this export's settings.
        const Contract::ChildMapExporter exportChild = [this](Host::Texmap* child, const Rgb& colour,
                                                              XmlWriterNode& node) {
            exportHostMap(child, Host::AColor(colour.r(), colour.g(), colour.b(), 1.f), node);
        };
        success = exportable->exportMap(m_resources, exportChild, *current);
    } else if (id == HostClassIds::OUTPUT_MAP) {
        // The map's own output has already been written as wrappers, so only its sub-map remains.
        // It returns early because the sub-map writes its own coordinates; an empty slot becomes
        // black.
        exportHostMap(map->GetSubTexmap(0), Host::AColor(0.f, 0.f, 0.f, 0.f), *current);
        return;
    } else if (id == HostClassIds::PASS_THROUGH_MAPS[0] || id == HostClassIds::PASS_THROUGH_MAPS[1]) {
        // Here an empty sub-map slot takes the caller's fallback, as if the slot above had no map
        // at all.
        exportHostMap(map->GetSubTexmap(0), fallback, *current);
        return;
    } else {
        success = convertHostMap(map, *current, keepUv, reasons);
    }
    if (success) {
        if (keepUv) {
            // Coordinates go into the map's own element, inside all wrappers. Both casts give null
            // for a missing generator, so a map with neither simply gets no "uvMap".
            if (auto* uv = dynamic_cast<Host::StdUVGen*>(map->GetTheUVGen())) {
                exportUvCoordinates(*uv, map, *current);
            } else if (auto* xyz = dynamic_cast<Host::StdXYZGen*>(map->GetTheXYZGen())) {
                exportXyzCoordinates(*xyz, *current);
            }
        }
        return;
    }
    Host::MSTR className;
    map->GetClassName(className);
    if (id == ParticleAgeSubstituteTex::CLASS_ID) {
        // Named as the user's map it stands in for.
        className = u"Particle Age";
    }
    logError(-5, "Cannot export map: " + Host::fromHost(className) + (reasons.isEmpty() ? String() : " (" + reasons + ")"),
             LogAttachment(), 0);
    // The wrappers already written stay around the red element, and the rest of the tree is still
    // exported.
    current->addAttribute("class", "Solid");
    current->setValue(vector(1.f, 0.f, 0.f));
}

} // namespace

bool MaxMap::exportXml(IResourceManager& resources, XmlWriterNode& node) const {
    XmlWriterNode* current = &node;
    const bool alphaWritten = !m_ignoreAlpha && m_alphaMultiplier != 1.f;
    // An alpha multiplier that differs from 1 is enough to need the ToneMap, even with a colour
    // factor of 1. With IGNORE_ALPHA it is left out: colour 1 and alpha 0.5 then write no wrapper.
    if (m_colorMultiplier != 1.f || alphaWritten) {
        current->addAttribute("class", "ToneMap");
        current->addChild("multiplier", vector(m_colorMultiplier, m_colorMultiplier, m_colorMultiplier));
        if (alphaWritten) {
            current->addChild("alphaMultiplier", text(m_alphaMultiplier));
        }
        current = &wrap(*current);
    }
    // A bridge without a host map is written as a black "Solid". Maps that cannot be exported are
    // reported inside this call and do not change the result.
    Exporter(m_params->time, resources, m_flags).exportHostMap(m_texmap, Host::AColor(0.f, 0.f, 0.f, 0.f), *current);
    return true;
}

} // namespace Velmix

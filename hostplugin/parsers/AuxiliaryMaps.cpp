/*
 * Evaluates three helper maps at a shading point and writes their XML form. The product map
 * resolves each operand through operandValue and multiplies the results; the two weight maps read
 * nothing but the shading context and their own parameters, and return a single number. An
 * evaluation that a map does not offer ends in VELMIX_STOP, so a caller must pick the kind that
 * fits the map.
 */
#include "hostplugin/parsers/AuxiliaryMaps.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "core/api/IShadeContext.h"

#include <algorithm>

namespace Velmix {

namespace {

/// An operand in linear sRGB: its map over its colour by the map's alpha, mixed in the wide gamut.
Rgb operandValue(const ColorOrMap& operand, const IShadeContext& ctx, void* cache) {
    Rgb wide = operand.getWideColor();
    if (operand.hasMap()) {
        float alpha = 1.f;
        const Rgb m = operand.getMap()->evalColor(ctx, cache, alpha);
        // Negative channels are cut to zero before the mix, so they cannot pull down the colour
        // underneath.
        const Rgb mapped = max(linRGB2linWideRGBMatrix * m, Rgb(0.f, 0.f, 0.f, 0.f));
        wide = mapped * alpha + wide * (1.f - alpha);
    }
    return linWideRGB2linRGBMatrix * wide;
}

} // namespace

Rgb MultMap::evalColor(const IShadeContext& ctx, void* cache, float& alpha) const {
    const Rgb b = operandValue(m_b, ctx, cache);
    const Rgb a = operandValue(m_a, ctx, cache);
    // The result is opaque because operandValue has already used up each map's own alpha.
    alpha = 1.f;
    return Rgb(a.r() * b.r(), a.g() * b.g(), a.b() * b.b());
}

float MultMap::evalMono(const IShadeContext&, void*, float&) const { VELMIX_STOP(); }
Dir MultMap::evalBump(const IShadeContext&, void*) const { VELMIX_STOP(); }

bool MultMap::exportXml(IResourceManager& resources, XmlWriterNode& node) const {
    node.addAttribute(u"class", u"Mix");
    resources.exportMap(m_a, false, node.addChild(u"a"));
    resources.exportMap(m_b, false, node.addChild(u"b"));
    node.addChild(u"operation", u"mul");
    return true;
}

Rgb TopBottomMap::evalColor(const IShadeContext&, void*, float&) const { VELMIX_STOP(); }

float TopBottomMap::evalMono(const IShadeContext& ctx, void*, float& alpha) const {
    alpha = 1.f;
    Dir n = ctx.getShadingNormal();
    float z = n.z();
    if (m_local) {
        // A normal goes into object space by the transpose of the object-to-world linear part.
        const AffineTm tm = ctx.getInstanceTm();
        // Only the linear part is read, so moving the object changes nothing.
        const Dir local(tm(0, 0) * n.x() + tm(1, 0) * n.y() + tm(2, 0) * n.z(),
                        tm(0, 1) * n.x() + tm(1, 1) * n.y() + tm(2, 1) * n.z(),
                        tm(0, 2) * n.x() + tm(1, 2) * n.y() + tm(2, 2) * n.z());
        // Object scale changes the length, so the vector is normalised before z is compared: at a
        // uniform scale of 2, z would come out doubled. A vector that cannot be normalised falls
        // back to +z.
        z = normalizedOr(local, Dir(0.f, 0.f, 1.f)).z();
    }
    // With position 0.2 and blend 0.1, z = 0.25 gives 0.15 / 0.2 = 0.75. A blend of 0 would divide
    // by zero.
    return std::clamp((z - m_position + m_blend) / (2.f * m_blend), 0.f, 1.f);
}

Dir TopBottomMap::evalBump(const IShadeContext&, void*) const { VELMIX_STOP(); }

bool TopBottomMap::exportXml(IResourceManager&, XmlWriterNode& node) const {
    node.addAttribute(u"class", u"ToneMap");
    node.addAttribute(u"originalMapClass", u"TopBottomMap");
    node.addChild(u"offset", u"0.5 0.5 0.5");
    node.addChild(u"multiplier", u"0.5 0.5 0.5");
    XmlWriterNode& map = node.addChild(u"child").addChild(u"map");
    map.addAttribute(u"class", u"Falloff");
    map.addAttribute(u"originalMapClass", u"TopBottomMap");
    map.addChild(u"mode", m_local ? u"local" : u"world");
    map.addChild(u"axis", u"0 0 1");
    map.addChild(u"absValue", u"0");
    return true;
}

Rgb DoublesidedMap::evalColor(const IShadeContext&, void*, float&) const { VELMIX_STOP(); }

float DoublesidedMap::evalMono(const IShadeContext& ctx, void*, float& alpha) const {
    alpha = 1.f;
    // Without a primitive the point counts as front, whatever the back-face state.
    const bool back = ctx.getPrimitive() && ctx.isBackFace();
    return back ? m_translucency : 1.f - m_translucency;
}

Dir DoublesidedMap::evalBump(const IShadeContext&, void*) const { VELMIX_STOP(); }

} // namespace Velmix

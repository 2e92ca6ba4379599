/*
 * Blends each of two colour-or-map operands in the wide-gamut space, converts both to linear RGB
 * and multiplies them channel by channel. The XML export describes the same product as a node with
 * two operand children. Mono and bump evaluation stop instead of returning a value.
 */
#include "hostplugin/parsers/MultMap.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"

namespace Velmix {

namespace {

/// The operand in the wide-gamut space: its map's colour (cut at 0) over its own by the map's alpha.
Rgb wideValue(const ColorOrMap& operand, const IShadeContext& ctx, void* cache) {
    if (!operand.hasMap()) {
        return operand.getWideColor();
    }
    float alpha = 1.f;
    const Rgb m = operand.getMap()->evalColor(ctx, cache, alpha);
    const Rgb wide = max(linRGB2linWideRGBMatrix * m, Rgb(0.f, 0.f, 0.f, 0.f));
    // With a map alpha of 0.25, a quarter comes from the map and three quarters from the operand's
    // own colour, which is not cut at 0.
    return wide * alpha + operand.getWideColor() * (1.f - alpha);
}

} // namespace

Rgb MultMap::evalColor(const IShadeContext& ctx, void* cache, float& alpha) const {
    // Converted back before the product, because a channel-wise product depends on the colour
    // space.
    const Rgb b = linWideRGB2linRGBMatrix * wideValue(m_b, ctx, cache);
    const Rgb a = linWideRGB2linRGBMatrix * wideValue(m_a, ctx, cache);
    alpha = 1.f;
    return Rgb(a.r() * b.r(), a.g() * b.g(), a.b() * b.b());
}

float MultMap::evalMono(const IShadeContext&, void*, float&) const { VELMIX_STOP(); }

Dir MultMap::evalBump(const IShadeContext&, void*) const { VELMIX_STOP(); }

bool MultMap::exportXml(IResourceManager& resources, XmlWriterNode& node) const {
    node.addAttribute("class", "Mix");
    resources.exportMap(m_a, true, node.addChild("a"));
    resources.exportMap(m_b, true, node.addChild("b"));
    node.addChild("operation", "mul");
    return true;
}

} // namespace Velmix

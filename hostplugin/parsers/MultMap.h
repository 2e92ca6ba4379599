#pragma once
// The product of two colour-or-maps, as a core map: the light material's emission faded by its
// opacity. Only a colour is ever asked of it.
//
// Thread rules: evaluated from every render worker at once; holds no mutable state (its maps
// must be safe for concurrent evaluation).

#include "core/api/ColorOrMap.h"
#include "core/api/Map.h"

namespace Velmix {

class MultMap : public Abstract::Map {
public:
    MultMap(ColorOrMap a, ColorOrMap b) : m_a(std::move(a)), m_b(std::move(b)) {}

    /// a x b, each operand its map blended over its own colour by the map's alpha; alpha 1.
    Rgb evalColor(const IShadeContext& ctx, void* cache, float& alpha) const override;
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override;
    Dir evalBump(const IShadeContext& ctx, void* cache) const override;
    /// A "Mix" map multiplying the two operands.
    bool exportXml(IResourceManager& resources, XmlWriterNode& node) const override;
    String getName() const override { return "LightMtl opacity helper"; }

    const ColorOrMap& a() const { return m_a; }
    const ColorOrMap& b() const { return m_b; }

private:
    ColorOrMap m_a;
    ColorOrMap m_b;
};

} // namespace Velmix

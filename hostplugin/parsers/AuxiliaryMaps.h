#pragma once
// Three small core maps that let the material converters express host materials the core has no
// material for: MultMap (the product of two colour-or-maps: a light material's opacity),
// TopBottomMap (a blend weight from the surface orientation: Top/Bottom) and DoublesidedMap (a
// weight from the side that was hit: Double Sided). Each answers only the evaluations its
// converter asks for; the others are unreachable and stop.
//
// Thread rules: immutable after construction; evaluated from every render worker at once.

#include "core/api/ColorOrMap.h"
#include "core/api/Map.h"

namespace Velmix {

class MultMap final : public Abstract::Map {
public:
    MultMap(const ColorOrMap& a, const ColorOrMap& b) : m_a(a), m_b(b) {}
    /// The channel product of the operands (each its map blended over its colour by the map's
    /// alpha, in the wide gamut); alpha 1.
    Rgb evalColor(const IShadeContext& ctx, void* cache, float& alpha) const override;
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override;
    Dir evalBump(const IShadeContext& ctx, void* cache) const override;
    /// A "Mix" map of the operands with the operation "mul".
    bool exportXml(IResourceManager& resources, XmlWriterNode& node) const override;
    String getName() const override { return String(u"LightMtl opacity helper"); }

    const ColorOrMap& a() const { return m_a; }
    const ColorOrMap& b() const { return m_b; }

private:
    ColorOrMap m_a;
    ColorOrMap m_b;
};

class TopBottomMap final : public Abstract::Map {
public:
    /// blend at least 1e-6 (the converter's floor).
    TopBottomMap(float position, float blend, bool local) : m_position(position), m_blend(blend), m_local(local) {}
    Rgb evalColor(const IShadeContext& ctx, void* cache, float& alpha) const override;
    /// 0 where the normal's z (in object space when local) lies at or below position - blend,
    /// 1 at or above position + blend, linear between; alpha 1.
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override;
    Dir evalBump(const IShadeContext& ctx, void* cache) const override;
    /// A "ToneMap" over a "Falloff" map along z (position and blend have no form there).
    bool exportXml(IResourceManager& resources, XmlWriterNode& node) const override;
    String getName() const override { return String(u"Top/Bottom map"); }

private:
    float m_position;
    float m_blend;
    bool m_local;
};

class DoublesidedMap final : public Abstract::Map {
public:
    explicit DoublesidedMap(float translucency) : m_translucency(translucency) {}
    Rgb evalColor(const IShadeContext& ctx, void* cache, float& alpha) const override;
    /// translucency on the back side of a hit primitive, 1 - translucency otherwise; alpha 1.
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override;
    Dir evalBump(const IShadeContext& ctx, void* cache) const override;
    /// Nothing: false.
    bool exportXml(IResourceManager& resources, XmlWriterNode& node) const override { return false; }
    String getName() const override { return String(u"Doublesided map"); }

private:
    float m_translucency;
};

} // namespace Velmix

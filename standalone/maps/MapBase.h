#pragma once
// Base of the standalone's own texture maps. Every map is built once while the inputs are read,
// never changes afterwards and is evaluated by all render threads at once; the evaluation cache
// is only passed on to the maps a map evaluates.
//
// The standalone's maps have no XML form of their own: exportXml stops with the unreachable-branch
// exception, so a scene export that reaches one of them ends there.

#include "core/scene/materials/maps/Map.h"

#include "base/common/String.h"

namespace Velmix {

class MapBase : public Abstract::Map {
public:
    /// Stops: the standalone's maps are never written back.
    bool exportXml(IResourceManager& resources, XmlWriterNode& node) const override;
    /// The class name ("SolidMap", "TextureMap", ...).
    String getName() const override { return m_name; }

protected:
    explicit MapBase(const String& name) : m_name(name) {}

    /// The average of the map's own colour: (r k + g k) + b k with k = 0.33333334; alpha as the
    /// colour's.
    float monoFromColor(const IShadeContext& ctx, void* cache, float& alpha) const;
    /// No perturbation.
    static Dir noBump() { return Dir(0.f, 0.f, 0.f); }

private:
    String m_name;
};

} // namespace Velmix

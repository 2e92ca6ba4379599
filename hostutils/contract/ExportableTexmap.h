#pragma once
// How a map of the utilities plug-in writes itself into the core's XML scene export. The renderer
// plug-in reaches the interface from a host Texmap by a dynamic downcast, so a map class derives
// from it in addition to its host base; both plug-ins include this header, neither links the other.
//
// Frame of the element a map fills: attribute "class" (the core map class) first, then
// "originalMapClass" (the map's own class name); one child element per parameter with the value as
// its text; one element per child slot holding an empty "map" element that the ChildMapExporter
// fills (the slot's texmap, null when empty or switched off, and its fallback colour).

#include "base/geometry/Rgb.h"

#include <functional>

namespace Velmix {
class IResourceManager;
class XmlWriterNode;
} // namespace Velmix

namespace Velmix::Host {
class Texmap;
class TextureOutput;
} // namespace Velmix::Host

namespace Velmix::Contract {

/// Exports one child map (null: the fallback colour) into the given, still empty "map" element.
/// Returns when that element is complete, so children are written depth first.
using ChildMapExporter = std::function<void(Host::Texmap* child, const Rgb& fallback, XmlWriterNode& element)>;

class ExportableTexmap {
public:
    /// Writes the map into element; true when element now describes the map.
    virtual bool exportMap(IResourceManager& resources, const ChildMapExporter& exportChild, XmlWriterNode& element) = 0;
    /// The texture output whose settings the exporter applies around the map's element, or null.
    virtual Host::TextureOutput* getTextureOutput() = 0;

protected:
    ~ExportableTexmap() = default;
};

} // namespace Velmix::Contract

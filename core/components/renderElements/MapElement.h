#pragma once
// "Texmap": a texture map evaluated at the first hit, limited to listed instances (include list)
// or to unlisted ones (exclude list); other instances, and misses when asked, show a constant
// colour.

#include "base/common/Array.h"
#include "base/common/SharedPtr.h"
#include "core/components/renderElements/RenderElement.h"

#include <cstdint>
#include <vector>

namespace Velmix {

namespace Abstract {
class Map;
}

class MapElement final : public Abstract::RenderElement {
public:
    /// nodeIds: instance values (the value each instance was added with).
    MapElement(const String& instanceName, const SharedPtr<Abstract::Map>& map,
               const Array<std::uint64_t>& nodeIds, bool includeList, bool missUsesColor,
               const Float4& otherColor);

    bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const override;
    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;

private:
    SharedPtr<Abstract::Map> m_map;
    Array<std::uint64_t> m_nodeIds;
    bool m_includeList;
    bool m_missUsesColor;
    Float4 m_color;
    /// m_nodeIds sorted, for lookups.
    std::vector<std::uint64_t> m_sortedIds;
};

} // namespace Velmix

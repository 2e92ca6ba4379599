#include "core/components/renderElements/MapElement.h"

#include "core/api/ColorOrMap.h"
#include "core/api/IResourceManager.h"
#include "core/api/Map.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/ShadeContext.h"

#include <algorithm>

namespace Velmix {

MapElement::MapElement(const String& instanceName, const SharedPtr<Abstract::Map>& map,
                       const Array<std::uint64_t>& nodeIds, bool includeList, bool missUsesColor,
                       const Float4& otherColor)
    : RenderElement(FLAG_ANTIALIASED, instanceName, u"Texmap"), m_map(map), m_nodeIds(nodeIds),
      m_includeList(includeList), m_missUsesColor(missUsesColor), m_color(otherColor),
      m_sortedIds(nodeIds.begin(), nodeIds.end()) {
    std::sort(m_sortedIds.begin(), m_sortedIds.end());
    m_sortedIds.erase(std::unique(m_sortedIds.begin(), m_sortedIds.end()), m_sortedIds.end());
}

bool MapElement::writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const {
    resources.exportMap(ColorOrMap(Rgb(0.f, 0.f, 0.f), m_map), false, node);
    return true;
}

Float4 MapElement::evalSample(const ShadeContext& context, const SampleComponents&) const {
    if (context.primitive != nullptr && context.instance != nullptr) {
        const bool found =
            std::binary_search(m_sortedIds.begin(), m_sortedIds.end(), context.instance->getValue());
        if (found != m_includeList) {
            return m_color;
        }
    } else if (context.primitive == nullptr && m_missUsesColor) {
        return m_color;
    }
    if (!m_map) {
        return m_color;
    }
    float alpha = 1.f;
    return m_map->evalColor(context, nullptr, alpha).asFloat4();
}

} // namespace Velmix

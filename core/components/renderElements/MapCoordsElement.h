#pragma once
// "MapCoords": the interpolated mapping coordinates of one channel at the first hit (the
// barycentric coordinates where the geometry has no mapping data).

#include "core/components/renderElements/RenderElement.h"
#include "core/scene/ShadeContext.h"

#include <cstdint>

namespace Velmix {

class MapCoordsElement final : public Abstract::RenderElement {
public:
    MapCoordsElement(const String& instanceName, std::int32_t channel)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"MapCoords"), m_channel(channel) {}

    bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const override;

    Float4 evalSample(const ShadeContext& context, const SampleComponents&) const override {
        if (context.primitive == nullptr) {
            return Float4();
        }
        return context.getMapCoords(m_channel);
    }

private:
    std::int32_t m_channel;
};

} // namespace Velmix

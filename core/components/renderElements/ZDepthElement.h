#pragma once
// "ZDepth": the distance of the first hit mapped linearly so that the minimal distance gives 1
// and the maximal distance 0, optionally clamped to [0, 1]; misses use the miss distance
// (+infinity unless set).

#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class ZDepthElement final : public Abstract::RenderElement {
public:
    ZDepthElement(const String& instanceName, float depthMin, float depthMax, bool clamp, bool useMissDepth,
                  float missDepth);

    bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const override;
    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;

    float minimal() const { return m_minimal; }
    float inverseRange() const { return m_inverseRange; }

private:
    float m_minimal;
    float m_inverseRange;
    float m_missDepth;
    bool m_clamp;
};

} // namespace Velmix

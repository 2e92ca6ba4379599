#include "core/components/renderElements/ZDepthElement.h"

#include "base/xml/XmlWriterNode.h"
#include "core/components/renderElements/ElementText.h"
#include "core/scene/ShadeContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {

ZDepthElement::ZDepthElement(const String& instanceName, float depthMin, float depthMax, bool clamp,
                             bool useMissDepth, float missDepth)
    : RenderElement(FLAG_ANTIALIASED, instanceName, u"ZDepth"), m_minimal(depthMin), m_clamp(clamp) {
    const float range = depthMax - depthMin;
    if (std::fabs(range) >= 1e-4f) {
        m_inverseRange = 1.f / range;
    } else {
        m_inverseRange = 1.f / ((range < 0.f ? -1.f : 1.f) * 1e-4f);
    }
    m_missDepth = useMissDepth ? missDepth : std::numeric_limits<float>::infinity();
}

bool ZDepthElement::writeXmlParams(IResourceManager&, XmlWriterNode& node) const {
    node.addChild(u"minimalT", floatText(m_minimal));
    node.addChild(u"maximalT", floatText(1.f / m_inverseRange + m_minimal));
    return true;
}

Float4 ZDepthElement::evalSample(const ShadeContext& context, const SampleComponents&) const {
    const bool hit = context.primitive != nullptr;
    const float t = hit ? (context.position - context.rayOrigin).length() : m_missDepth;
    float z = 1.f - (t - m_minimal) * m_inverseRange;
    if (m_clamp || (!hit && std::isinf(m_missDepth))) {
        z = std::clamp(z, 0.f, 1.f);
    }
    return Float4(z);
}

} // namespace Velmix

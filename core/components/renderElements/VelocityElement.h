#pragma once
// "Velocity": how far the first hit point moves over the shutter, in world space or in image
// pixels: the point carried from the start to the end of the interval with its instance's motion
// keys (and, for moving triangles, the vertex motion); value = offset + scale x motion. Misses
// give the offset.

#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class VelocityElement final : public Abstract::RenderElement {
public:
    VelocityElement(const String& instanceName, bool screenSpace, float scale, float offset)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"Velocity"), m_scale(scale), m_offset(offset),
          m_screenSpace(screenSpace) {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;

private:
    float m_scale;
    Float4 m_offset;
    bool m_screenSpace;
};

} // namespace Velmix

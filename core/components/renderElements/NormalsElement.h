#pragma once
// "Normals": the first surface's shading (or geometric) normal remapped to 0.5 (1 + n).

#include "core/components/renderElements/RenderElement.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

class NormalsElement final : public Abstract::RenderElement {
public:
    NormalsElement(const String& instanceName, bool shadingNormals)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"Normals"), m_shadingNormals(shadingNormals) {}

    bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const override;

    Float4 evalSample(const ShadeContext& context, const SampleComponents&) const override {
        if (context.primitive == nullptr) {
            return Float4();
        }
        const Dir& n = m_shadingNormals ? context.shadingNormal : context.geometricNormal;
        return (0.5f * (Float4(1.f) + n.asFloat4())) & xyzMask();
    }

private:
    bool m_shadingNormals;
};

} // namespace Velmix

#include "core/scene/materials/maps/UnsupportedMap.h"

#include "base/common/Exception.h"

namespace Velmix {

Rgb UnsupportedMap::evalColor(const IShadeContext& ctx, void*, float& alpha) const {
    alpha = 1.f;
    return m_shader.eval(ctx);
}

float UnsupportedMap::evalMono(const IShadeContext&, void*, float&) const {
    VELMIX_STOP();
}

Dir UnsupportedMap::evalBump(const IShadeContext&, void*) const {
    VELMIX_STOP();
}

bool UnsupportedMap::exportXml(IResourceManager&, XmlWriterNode& node) const {
    m_shader.exportXml(node);
    return true;
}

} // namespace Velmix

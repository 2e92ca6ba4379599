#include "core/scene/materials/maps/DiffuseScMap.h"

#include "base/common/Exception.h"

namespace Velmix {

Rgb DiffuseScMap::evalColor(const IShadeContext& ctx, void* cache, float& alpha) const {
    const Rgb c = m_source->evalColor(ctx, cache, alpha);
    return Rgb(clamp((c * m_scale).asFloat4(), Float4(0.01f), Float4(1.f)) & xyzMask());
}

float DiffuseScMap::evalMono(const IShadeContext&, void*, float&) const {
    VELMIX_STOP();
}

Dir DiffuseScMap::evalBump(const IShadeContext&, void*) const {
    VELMIX_STOP();
}

} // namespace Velmix

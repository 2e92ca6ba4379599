#include "standalone/maps/MapBase.h"

#include "base/common/Exception.h"

namespace Velmix {

bool MapBase::exportXml(IResourceManager&, XmlWriterNode&) const {
    VELMIX_STOP();
}

float MapBase::monoFromColor(const IShadeContext& ctx, void* cache, float& alpha) const {
    return evalColor(ctx, cache, alpha).average();
}

} // namespace Velmix

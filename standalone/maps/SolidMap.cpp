#include "standalone/maps/SolidMap.h"

namespace Velmix {

Rgb SolidMap::evalColor(const IShadeContext&, void*, float& alpha) const {
    alpha = 1.f;
    return m_color;
}

float SolidMap::evalMono(const IShadeContext&, void*, float& alpha) const {
    alpha = 1.f;
    return m_color.average();
}

} // namespace Velmix

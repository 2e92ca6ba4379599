#include "core/scene/lights/Light.h"

namespace Velmix::Abstract {

Light::~Light() = default;

} // namespace Velmix::Abstract

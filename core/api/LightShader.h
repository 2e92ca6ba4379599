#pragma once
// A host's light shader. A scene takes ownership of the shaders added to it and deletes them.

#include "base/common/Memory.h"

namespace Velmix::Abstract {

class LightShader : public Polymorphic {};

} // namespace Velmix::Abstract

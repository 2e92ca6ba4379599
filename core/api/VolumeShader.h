#pragma once
// A host's volume shader. A scene takes ownership of the shaders added to it and deletes them.

#include "base/common/Memory.h"

namespace Velmix::Abstract {

class VolumeShader : public Polymorphic {};

} // namespace Velmix::Abstract

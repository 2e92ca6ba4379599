#pragma once
// A host's data attached to one instance; the instance owns it and deletes it with itself.

#include "base/common/Memory.h"

namespace Velmix::Abstract {

class InstanceData : public Polymorphic {};

} // namespace Velmix::Abstract

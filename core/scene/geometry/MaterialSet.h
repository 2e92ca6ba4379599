#pragma once
// The materials of one material id of an instance, one per ray type in the order of
// RaySwitcherMap::SLOT_NAMES. An empty slot makes the surface invisible to that ray type.

#include "base/common/SharedPtr.h"
#include "core/api/RayType.h"
#include "core/scene/materials/Material.h"

namespace Velmix {

struct MaterialSet {
    SharedPtr<Abstract::Material> slots[RAY_TYPE_COUNT];
};

} // namespace Velmix

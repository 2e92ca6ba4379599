#pragma once
// The core library's render-setting descriptors: 140 static objects built when the library is
// loaded, in one fixed order (the registration order, getNth order and the order of settings
// files). PropertyDescriptor::registerCoreDescriptors registers them.

#include "core/api/PropertyDescriptor.h"

namespace Velmix::Detail {

inline constexpr int CORE_DESCRIPTORS_COUNT = 140;

/// The index-th core descriptor in table order, 0 <= index < CORE_DESCRIPTORS_COUNT.
PropertyDescriptor& coreDescriptor(int index);

/// The core descriptor with that id; throws the STOP exception when the table has none.
PropertyDescriptor& coreDescriptorById(int id);

} // namespace Velmix::Detail

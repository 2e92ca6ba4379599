#pragma once
// The host's store of render-setting values, addressed by property id. The core reads values
// from its render and worker threads while no one writes them.

#include "base/common/Memory.h"
#include "core/api/PropertyValue.h"

namespace Velmix::Abstract {

class Settings : public Polymorphic {
public:
    /// The value stored under the id, in the type it was stored with. Readers check the type
    /// (PropertyValue::checkType) before using the value. May throw Exception for an unknown id.
    virtual PropertyValue get(int id) const = 0;
    /// Stores a value under the id, keeping the type it is given.
    virtual void set(int id, const PropertyValue& value) = 0;
};

} // namespace Velmix::Abstract

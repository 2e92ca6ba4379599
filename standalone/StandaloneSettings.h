#pragma once
// The standalone renderer's settings: one typed value per registered setting, checked against
// the setting's descriptor (type always, range for ints and floats) when it is stored.
//
// Thread rules: any number of readers (the core's render thread and workers) may run beside a
// writer (the main thread); each call is atomic.

#include "core/api/Settings.h"

#include <map>
#include <shared_mutex>

namespace Velmix {

class StandaloneSettings : public Abstract::Settings {
public:
    /// Every setting registered now, at its default.
    StandaloneSettings();

    /// A copy of the stored value; "Property not found: " + key for a setting registered after
    /// this object was made (the id in decimal when no setting has it).
    PropertyValue get(int id) const override;
    /// Stores a copy. A value of another type than its setting's throws "Property <key> is <given
    /// type>, not <setting's type>"; an int or float outside the setting's range (NaN included)
    /// throws "Illegal value of property <key>: '<value>'; required: Between <min> and <max>".
    /// A failed call keeps the stored value.
    void set(int id, const PropertyValue& value) override;

private:
    mutable std::shared_mutex m_lock;
    std::map<int, PropertyValue> m_values;
};

} // namespace Velmix

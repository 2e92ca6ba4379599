/*
 * Keeps one value per setting in a map that the constructor fills from the registered descriptors.
 * Its defaults and later writes take the same path through the setter, which compares the type and
 * then the range; readers share the lock and get a copy.
 */
#include "standalone/StandaloneSettings.h"

#include "base/common/Exception.h"
#include "core/api/PropertyDescriptor.h"

#include <mutex>

namespace Velmix {

namespace {

[[noreturn]] void throwNotFound(int id) {
    const PropertyDescriptor* d = PropertyDescriptor::get(id);
    throw Exception("Property not found: " + (d ? d->key : toString(id)));
}

} // namespace

StandaloneSettings::StandaloneSettings() {
    for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
        const PropertyDescriptor* d = PropertyDescriptor::getNth(i);
        set(d->id, d->defaultValue);
    }
}

PropertyValue StandaloneSettings::get(int id) const {
    std::shared_lock lock(m_lock);
    const auto found = m_values.find(id);
    if (found == m_values.end()) {
        throwNotFound(id);
    }
    return found->second;
}

void StandaloneSettings::set(int id, const PropertyValue& value) {
    const PropertyDescriptor* d = PropertyDescriptor::get(id);
    if (!d) {
        throwNotFound(id);
    }
    if (value.getType() != d->type) {
        throw Exception("Property " + d->key + " is " + propertyTypeName(value.getType()) + ", not " +
                        propertyTypeName(d->type));
    }
    if (const Optional<String> error = d->rangeError(value)) {
        throw Exception(error.get());
    }
    // The checks that can refuse a value run before the lock is taken, so a refused value never
    // reaches the map and readers wait only for the assignment.
    std::unique_lock lock(m_lock);
    m_values[id] = value;
}

} // namespace Velmix

#include "standalone/StandaloneSettings.h"

#include "base/common/Exception.h"
#include "core/api/PropertyDescriptor.h"

#include <mutex>

namespace Velmix {

namespace {

[[noreturn]] void throwRange(const PropertyDescriptor& d, const String& value, const String& min, const String& max) {
    throw Exception("Illegal value of property " + d.key + ": '" + value + "'; required: Between " + min + " and " +
                    max);
}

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
        throw Exception("Property TODO is " + propertyTypeName(value.getType()) + ", not " +
                        propertyTypeName(d->type));
    }
    if (d->type == PropertyValue::INT && d->hasRange()) {
        const int v = value.getInt();
        const int min = d->minValue.getInt();
        const int max = d->maxValue.getInt();
        if (v < min || v > max) {
            throwRange(*d, toString(v), toString(min), toString(max));
        }
    } else if (d->type == PropertyValue::FLOAT && d->hasRange()) {
        const float v = value.getFloat();
        const float min = d->minValue.getFloat();
        const float max = d->maxValue.getFloat();
        if (!(v >= min) || v > max) {
            throwRange(*d, toString(v), toString(min), toString(max));
        }
    }
    std::unique_lock lock(m_lock);
    m_values[id] = value;
}

} // namespace Velmix

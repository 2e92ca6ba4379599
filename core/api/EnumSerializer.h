#pragma once
// Name conversions of the enumeration settings: value to name, name (or decimal number) to value,
// and each enumeration's smallest and largest value. Stateless; callable from any thread.

#include "base/common/Array.h"
#include "base/common/SharedPtr.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingEnums.h"

#include <climits>

namespace Velmix {

/// The name of the first entry with that value; "[ERROR]" when none has it.
String enumToString(ArrayView<const EnumEntry> table, int value);

namespace Detail {
/// The value whose name equals text with ASCII letters folded; INT_MAX when none matches (an
/// empty text matches nothing).
int enumFromString(ArrayView<const EnumEntry> table, const String& text);
int enumMinValue(ArrayView<const EnumEntry> table);
int enumMaxValue(ArrayView<const EnumEntry> table);
String serializeEnum(ArrayView<const EnumEntry> table, const PropertyValue& value);
PropertyValue deserializeEnum(ArrayView<const EnumEntry> table, const String& text);
} // namespace Detail

template <typename E>
String enumToString(int value) {
    return enumToString(ArrayView<const EnumEntry>(EnumTable<E>::ENTRIES), value);
}

template <typename E>
int enumFromString(const String& text) {
    return Detail::enumFromString(ArrayView<const EnumEntry>(EnumTable<E>::ENTRIES), text);
}

template <typename E>
int enumMinValue() {
    return Detail::enumMinValue(ArrayView<const EnumEntry>(EnumTable<E>::ENTRIES));
}

template <typename E>
int enumMaxValue() {
    return Detail::enumMaxValue(ArrayView<const EnumEntry>(EnumTable<E>::ENTRIES));
}

template <typename E>
class EnumSerializer final : public PropertyDescriptor::AbstractSerializer {
public:
    /// The value's name; an empty String for a value without a name. Throws the type-mismatch
    /// Exception for a value that is not an int.
    String toString(const PropertyValue& value) const override {
        return Detail::serializeEnum(ArrayView<const EnumEntry>(EnumTable<E>::ENTRIES), value);
    }

    /// A decimal int at the start of the text (blanks skipped, the rest ignored; any int is taken,
    /// named or not); otherwise the trimmed text as a name, case ignored; type NONE when neither.
    PropertyValue fromString(const String& text) const override {
        return Detail::deserializeEnum(ArrayView<const EnumEntry>(EnumTable<E>::ENTRIES), text);
    }
};

} // namespace Velmix
